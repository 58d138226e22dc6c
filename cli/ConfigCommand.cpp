// quorvel-cli config: the settings the window's settings dialog edits, with the same checks.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "config/SettingChecks.h"

namespace {

// Keys go on one line in EditableSettings order, after "settings:".
void PrintKeys(std::FILE* out)
{
    std::fprintf(out, "settings:");
    for (const settings::EditableSetting& setting : settings::EditableSettings())
        std::fprintf(out, " %s", setting.key);
    std::fprintf(out, "\n");
}

int Usage()
{
    std::fprintf(stderr, "usage: quorvel-cli config list | get KEY | set KEY VALUE | unset KEY\n");
    PrintKeys(stderr);
    return CLI_USAGE;
}

// Prints the complaint and the valid keys itself; callers only turn null into CLI_USAGE.
const settings::EditableSetting* SettingNamed(const std::string& key)
{
    const settings::EditableSetting* setting = settings::FindEditableSetting(key);
    if (!setting) {
        std::fprintf(stderr, "quorvel-cli: no such setting %s\n", key.c_str());
        PrintKeys(stderr);
    }
    return setting;
}

// A value that passed its check but could not be stored is a failure, exit status 1, not a usage
// error.
int Store(const settings::EditableSetting& setting, const std::string& text)
{
    std::string why;
    if (!settings::StoreSettingText(setting, text, why)) {
        std::fprintf(stderr, "quorvel-cli: %s\n", why.c_str());
        return CLI_FAILED;
    }
    return CLI_OK;
}

}  // namespace

int RunConfigCommand(const CliContext&, const std::vector<std::string>& args)
{
    if (args.empty())
        return Usage();
    const std::string& verb = args[0];
    // Each verb needs its exact number of words; "set KEY" without a value, say, falls through to
    // Usage.
    if (verb == "list" && args.size() == 1) {
        // One setting a line, "KEY<TAB>VALUE"; a setting not stored has an empty value.
        for (const settings::EditableSetting& setting : settings::EditableSettings())
            if (std::printf("%s\t%s\n", setting.key, settings::StoredSettingText(setting).value_or("").c_str()) < 0)
                return ReportOutputFailure();
        // printf can succeed into the buffer, so only the flush shows a write failure still held
        // there.
        return std::fflush(stdout) == 0 ? CLI_OK : ReportOutputFailure();
    }
    if (verb == "get" && args.size() == 2) {
        const settings::EditableSetting* setting = SettingNamed(args[1]);
        if (!setting)
            return CLI_USAGE;
        const std::optional<std::string> text = settings::StoredSettingText(*setting);
        // Exits 1 with nothing on standard output or standard error.
        if (!text)
            return CLI_FAILED;  // not set: the default applies
        if (std::printf("%s\n", text->c_str()) < 0 || std::fflush(stdout) != 0)
            return ReportOutputFailure();
        return CLI_OK;
    }
    if (verb == "set" && args.size() == 3) {
        const settings::EditableSetting* setting = SettingNamed(args[1]);
        if (!setting)
            return CLI_USAGE;
        // CheckSettingValue gives a reason only for a value it refuses; nothing is stored then.
        if (const std::optional<std::string> why = settings::CheckSettingValue(*setting, args[2])) {
            std::fprintf(stderr, "quorvel-cli: %s: %s\n", setting->key, why->c_str());
            return CLI_USAGE;
        }
        return Store(*setting, args[2]);
    }
    if (verb == "unset" && args.size() == 2) {
        const settings::EditableSetting* setting = SettingNamed(args[1]);
        // Unset stores the empty text and skips CheckSettingValue.
        return setting ? Store(*setting, "") : CLI_USAGE;
    }
    return Usage();
}
