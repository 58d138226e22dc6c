#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's settings. Each has a compiled default that the settings store of organisation
// "Norwenda", application "Quorvel" (QSettings) may override. The program only reads them, but
// for the window's own state (column widths, placement), which it writes back when it closes.
// Texts come back as GBK, like every text the program shows.
namespace settings {

inline constexpr char kOrganisation[] = "Norwenda";
inline constexpr char kApplication[] = "Quorvel";

// Keys in the settings store.
inline constexpr char kServerBaseKey[] = "ServerBase";
inline constexpr char kCopyrightKey[] = "CopyrightNotice";
inline constexpr char kContactPhoneKey[] = "ContactPhone";
inline constexpr char kUpdateCaFileKey[] = "UpdateCaFile";
inline constexpr char kDataDirKey[] = "DataDir";
inline constexpr char kUpdatePublicKeyKey[] = "UpdatePublicKey";
inline constexpr char kSearchColumnWidthsKey[] = "SearchColumnWidths";
inline constexpr char kCheckColumnWidthsKey[] = "CheckColumnWidths";
inline constexpr char kWindowGeometryKey[] = "WindowGeometry";
inline constexpr char kWindowMaximizedKey[] = "WindowMaximized";
inline constexpr char kExportFolderKey[] = "ExportFolder";
inline constexpr char kNewestReleaseKey[] = "NewestReleaseSigned";

// Compiled defaults (UTF-8).
inline constexpr char kDefaultServerBase[] = "http://update.norwenda.example/";
inline constexpr char kDefaultCopyright[] = "Copyright © Ostrel Electric Co., Ltd. 版权所有";
inline constexpr char kDefaultContactPhone[] = "400-820-1234";

// The base address of the maker's update server, ending in a slash. A stored value that is not
// an http or https address is passed over in favour of the default.
std::string ServerBase();
// The maker's copyright notice (GBK), for the window's footer and the About dialog.
std::string CopyrightNotice();
// The maker's contact telephone (GBK), shown until the database supplies one.
std::string ContactPhone();
// The folder that holds price.mdb, as stored (blanks trimmed); empty when not set.
std::string DataDir();
// The CA file (a path to PEM certificates) that an https update server's certificate must chain
// to; empty when not set: the system's store.
std::string UpdateCaFile();
// The maker's public keys for signed price lists: base64 keys separated by commas, as stored
// (blanks trimmed); empty when not set: updates are not verified.
std::string UpdatePublicKey();

// When the newest release statement this installation has verified was signed (seconds since
// 1970, UTC); 0 when none. Kept so that an older statement (a stale mirror, a replay) is
// refused. Read and written on the user-interface thread (the command line's main thread).
std::int64_t NewestReleaseSigned();
// Stores signedAt unless a newer time is stored already.
void RememberReleaseSigned(std::int64_t signedAt);

// Column widths as the user left them under key, one per column in list order ("0,50,100"),
// nothing when absent or not a list of widths from 0 to 4000 px. A list may be shorter or longer
// than the list's columns are now: the caller takes what matches.
std::optional<std::vector<int>> ColumnWidths(const char* key);
void SetColumnWidths(const char* key, const std::vector<int>& widths);

// Where the main window stood when it was last closed: its normal (not maximised) rectangle and
// whether it was maximised. Nothing when never stored or not readable.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool bMaximized = true;
};
std::optional<WindowPlacement> StoredWindowPlacement();
void SetWindowPlacement(const WindowPlacement& placement);

// The folder the last export, PDF or workbook was saved in (UTF-8), where the save dialog opens
// next time; empty when none is stored.
std::string ExportFolder();
void SetExportFolder(const std::string& folder);
// Where a save dialog opens: the folder last used while it still exists; before that (a new
// user) the user's documents folder (XDG DOCUMENTS) when it exists, else the home folder. Never
// the program's own data folder, which a user does not look in.
std::string SaveDialogFolder();

// text as a server base address: trimmed, with a trailing slash added when it lacks one;
// nothing when it is not an http:// or https:// address with a host.
std::optional<std::string> NormaliseServerBase(std::string_view text);

}  // namespace settings
