#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "config/DataFolderLock.h"
#include "config/DatabasePath.h"
#include "quote/QuoteIssuer.h"

namespace {

const quote::IssuerField* FieldNamed(const std::string& key)
{
    for (const quote::IssuerField& f : quote::kIssuerFields)
        if (key == f.key)
            return &f;
    return nullptr;
}

int Usage()
{
    std::fprintf(stderr, "quorvel-cli: issuer takes set KEY VALUE... or show; keys are name address contact phone "
                         "email taxid bank account logo stamp (logo and stamp: a PNG file; an empty value clears)\n");
    return CLI_USAGE;
}

}  // namespace

// quorvel-cli issuer set KEY VALUE… | issuer show: the issuer (我方信息) the quotes carry, kept in
// the user's data folder as the window keeps it.
int RunIssuerCommand(const CliContext&, const std::vector<std::string>& args)
{
    if (args.empty())
        return Usage();
    const std::string folder = UserDataFolder();
    quote::QuoteIssuer issuer;
    std::string error, notice;
    // Read, change and replace as one step: the window's 我方信息 may be saved at the same moment.
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    const std::optional<DataFolderLock> lock = DataFolderLock::Acquire(folder, &error);
    if (!lock) {
        std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
        return CLI_FAILED;
    }
    if (!quote::LoadIssuer(folder, issuer, error, notice)) {
        std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
        return CLI_FAILED;
    }
    if (!notice.empty())
        std::fprintf(stderr, "quorvel-cli: %s\n", notice.c_str());
    if (args[0] == "show" && args.size() == 1) {
        TsvWriter out(stdout);
        for (const quote::IssuerField& f : quote::kIssuerFields)
            out.Row({f.key, issuer.*f.field});
        return out.Flush() ? CLI_OK : ReportOutputFailure();
    }
    if (args[0] != "set" || args.size() < 3 || (args.size() - 1) % 2 != 0)
        return Usage();
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const quote::IssuerField* field = FieldNamed(args[i]);
        if (!field)
            return Usage();
        std::string value = args[i + 1];
        // An image named relative to where the command runs, as a shell user means it.
        if ((field->field == &quote::QuoteIssuer::strLogo || field->field == &quote::QuoteIssuer::strStamp) &&
            !value.empty())
            value = std::filesystem::absolute(value).string();
        issuer.*field->field = value;
    }
    if (!quote::SaveIssuer(folder, issuer, error)) {
        std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
        return CLI_FAILED;
    }
    return CLI_OK;
}
