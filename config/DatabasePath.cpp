#include "config/DatabasePath.h"

#include <filesystem>
#include <system_error>

std::string CurrentDatabasePath()
{
    std::error_code error;
    std::filesystem::path dir = std::filesystem::current_path(error);
    // A current directory that no longer exists has no name; the relative name still reaches
    // whatever the process can see there.
    if (error)
        return "price.mdb";
    return dir.native() + "/price.mdb";
}
