#pragma once
#include <optional>
#include <string>
#include <string_view>

// The program's settings. Each has a compiled default that the settings store of organisation
// "Norwenda", application "Quorvel" (QSettings) may override. The program only reads them.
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

// text as a server base address: trimmed, with a trailing slash added when it lacks one;
// nothing when it is not an http:// or https:// address with a host.
std::optional<std::string> NormaliseServerBase(std::string_view text);

}  // namespace settings
