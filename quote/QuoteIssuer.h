#pragma once
// 我方信息: who sends the quote. Kept as UTF-8 JSON in the user's data folder (issuer.json),
// replaced atomically; the logo and the stamp are copies of the user's PNG files kept beside it,
// so that moving or deleting the originals does not take them off the quotes.
//
//     {"format": "quorvel-issuer", "version": 1, "name": "…", "address": "…", …,
//      "logo": "issuer-logo.png", "stamp": "issuer-stamp.png"}

#include <array>
#include <optional>
#include <string>

namespace quote {

struct QuoteIssuer {
    std::string strName;     // 公司名称
    std::string strAddress;  // 地址
    std::string strContact;  // 联系人
    std::string strPhone;    // 电话
    std::string strEmail;    // 邮箱
    std::string strTaxId;    // 税号
    std::string strBank;     // 开户行
    std::string strAccount;  // 账号
    std::string strLogo;     // the kept logo's full path, or empty
    std::string strStamp;    // the kept stamp's full path, or empty

    bool operator==(const QuoteIssuer&) const = default;
    bool Empty() const { return *this == QuoteIssuer(); }
};

// The fields by the keys of the file and the command line, with the label the outputs print.
struct IssuerField {
    const char* key;
    const char* label;
    std::string QuoteIssuer::*field;
};
inline const std::array<IssuerField, 10> kIssuerFields = {{
    {"name", "公司名称", &QuoteIssuer::strName},
    {"address", "地址", &QuoteIssuer::strAddress},
    {"contact", "联系人", &QuoteIssuer::strContact},
    {"phone", "电话", &QuoteIssuer::strPhone},
    {"email", "邮箱", &QuoteIssuer::strEmail},
    {"taxid", "税号", &QuoteIssuer::strTaxId},
    {"bank", "开户行", &QuoteIssuer::strBank},
    {"account", "账号", &QuoteIssuer::strAccount},
    {"logo", "标志", &QuoteIssuer::strLogo},
    {"stamp", "印章", &QuoteIssuer::strStamp},
}};

// The issuer kept in folder; an empty one when none was kept. A file that cannot be read as an
// issuer is put aside (issuer.json.damaged…) and an empty issuer comes back, with what happened
// in notice. False, with the reason in error, only when the file cannot be read at all.
bool LoadIssuer(const std::string& folder, QuoteIssuer& issuer, std::string& error, std::string& notice);

// Keeps issuer in folder (made when missing). A logo or stamp given as a path outside the folder
// is checked to be an image and copied in first. False with the reason, and nothing changed.
bool SaveIssuer(const std::string& folder, QuoteIssuer issuer, std::string& error);

inline constexpr const char* kIssuerFile = "issuer.json";

// The issuer as a numbered quote keeps it: the same texts, and the logo and stamp copied into
// the quotes folder's kKeptIssuerImages under names made from their content, which a later logo
// or stamp never replaces. A quote reopened from 历史报价单 thus goes out as it was sent. kept
// gets the texts and the names of the copies; an image that cannot be read or copied is left
// off (as the outputs leave off one that does not load), with the reason in error.
bool KeepIssuerForQuote(const std::string& folder, const QuoteIssuer& issuer, QuoteIssuer& kept, std::string& error);
// A kept issuer with its images' names as paths in folder's quotes folder, for the outputs.
QuoteIssuer KeptIssuerInFolder(const std::string& folder, const QuoteIssuer& kept);
// True for what a kept issuer may name as its logo or stamp: a file name, no path.
bool IsKeptImageName(const std::string& name);

inline constexpr const char* kKeptIssuerImages = "issuer-images";

}  // namespace quote
