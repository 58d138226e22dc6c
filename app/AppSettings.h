#pragma once
// The window's texts that are settings (QSettings of organisation "Norwenda", application
// "Quorvel"), each with a built-in default that applies when the setting is absent. Nothing is
// ever written there by the program.

#include <QString>

namespace uisettings {

// The maker's copyright notice (footer of the main window and the About dialog).
QString CopyrightNotice();

// The maker's telephone number shown in the header until the database supplies one.
QString ContactPhone();

}  // namespace uisettings
