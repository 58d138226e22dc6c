#include "config/DatabasePath.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "config/Settings.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDatabaseFileName[] = "price.mdb";
constexpr char kFolderName[] = "Quorvel";

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

// dir made when missing, the last step with mode 0700 (it holds the user's own data); false with
// why when it cannot be made or entered.
bool MakeFolder(const fs::path& dir, std::string& why)
{
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        fs::create_directories(dir.parent_path(), error);
        if (!error && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            error.assign(errno, std::generic_category());
        if (!error && !fs::is_directory(dir))
            error.assign(ENOTDIR, std::generic_category());
        if (error) {
            why = "cannot create the data folder " + dir.string() + ": " + error.message();
            return false;
        }
    }
    if (::access(dir.c_str(), X_OK) != 0) {
        why = "cannot enter the data folder " + dir.string() + ": " + Reason(errno);
        return false;
    }
    return true;
}

// The current directory when price.mdb is there (a damaged file or a broken link counts: it
// is reported as such rather than passed over); nothing otherwise.
std::optional<fs::path> CurrentFolderWithDatabase()
{
    std::error_code error;
    const fs::path dir = fs::current_path(error);
    if (error || !fs::exists(fs::symlink_status(dir / kDatabaseFileName, error)))
        return std::nullopt;
    return dir;
}

}  // namespace

std::string CurrentDatabasePath()
{
    std::error_code error;
    fs::path dir = fs::current_path(error);
    // A current directory that no longer exists has no name; the relative name still reaches
    // whatever the process can see there.
    if (error)
        return kDatabaseFileName;
    return dir.native() + "/" + kDatabaseFileName;
}

std::string StoredFolder(const std::string& text)
{
    if (text == "~")
        return HomeFolder();
    if (text.starts_with("~/"))
        return (fs::path(HomeFolder()) / text.substr(2)).string();
    return (fs::path(HomeFolder()) / text).string();  // an absolute text replaces the home folder
}

std::string UserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is not valid and is ignored, as every XDG program does.
    const fs::path base = data != nullptr && *data == '/' ? fs::path(data) : fs::path(HomeFolder()) / ".local/share";
    return (base / kFolderName).string();
}

std::optional<std::string> ChooseDataFolder(const std::string& explicitDir, std::string& why)
{
    fs::path dir;
    std::error_code error;
    if (!explicitDir.empty()) {
        dir = fs::absolute(explicitDir, error);
        if (error) {
            why = "cannot use the data folder " + explicitDir + ": " + error.message();
            return std::nullopt;
        }
    } else if (const std::string stored = settings::DataDir(); !stored.empty()) {
        dir = StoredFolder(stored);
    } else if (std::optional<fs::path> current = CurrentFolderWithDatabase()) {
        return current->string();
    } else {
        dir = UserDataFolder();
    }
    dir = dir.lexically_normal();
    if (dir.has_relative_path() && !dir.has_filename())
        dir = dir.parent_path();  // "/x/y/" names the folder y
    if (!MakeFolder(dir, why))
        return std::nullopt;
    return dir.string();
}

bool EnterDataFolder(const std::string& explicitDir, std::string& why)
{
    const std::optional<std::string> dir = ChooseDataFolder(explicitDir, why);
    if (!dir)
        return false;
    if (::chdir(dir->c_str()) != 0) {
        why = "cannot enter the data folder " + *dir + ": " + Reason(errno);
        return false;
    }
    return true;
}
