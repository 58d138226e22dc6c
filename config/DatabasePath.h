#pragma once
#include <string>

// Where the price database lives: the process's current directory followed by "/price.mdb"
// (not the directory of the executable), however long that path is.
std::string CurrentDatabasePath();
