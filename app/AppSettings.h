#pragma once
// The program's settings: QSettings of organisation "Norwenda", application "Quorvel", each with
// a built-in default that applies when the setting is absent. Nothing is ever written there by
// the program.

#include <QString>
#include <string>

namespace settings {

// The base address of the maker's update server, an HTTP address that always ends in '/'.
std::string ServerBase();

// The maker's copyright notice (footer of the main window and the About dialog).
QString CopyrightNotice();

// The maker's telephone number shown in the header until the database supplies one.
QString ContactPhone();

}  // namespace settings
