#pragma once
#include <optional>
#include <string>

// Where the price database lives: the process's current directory followed by "/price.mdb"
// (not the directory of the executable), however long that path is.
std::string CurrentDatabasePath();

// The folder that holds price.mdb, the first of:
// - explicitDir (the command line's --data-dir) when not empty, relative to the current directory;
// - the DataDir setting when set ("~/" and any other relative path start from the home folder);
// - the current directory when price.mdb is there;
// - the user's data folder, UserDataFolder().
// The folder chosen is created (mode 0700) when missing, and must be a folder the program can
// enter. Returns its absolute path, or nothing with why naming the folder and the reason.
std::optional<std::string> ChooseDataFolder(const std::string& explicitDir, std::string& why);

// ChooseDataFolder, then that folder becomes the current directory, so that price.mdb, the
// download and its temporary file are all found there. False with why when either step failed.
bool EnterDataFolder(const std::string& explicitDir, std::string& why);

// The user's data folder for Quorvel: $XDG_DATA_HOME/Quorvel when that variable holds an absolute
// path, else ~/.local/share/Quorvel.
std::string UserDataFolder();

// The folder a stored setting names: the same wherever the program starts, so "~/" and any
// other relative path start from the home folder.
std::string StoredFolder(const std::string& text);
