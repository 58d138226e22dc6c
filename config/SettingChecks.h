#pragma once
// The settings a user may edit (in the window's settings dialog and with `quorvel-cli config`),
// and the checks a value must pass before it is stored. Both editors use these, so a value one
// of them refuses the other refuses too, for the same reason.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace settings {

enum class SettingKind {
    ServerAddress,  // an http:// or https:// address with a host
    PublicKeys,     // base64 Ed25519 keys separated by commas
    File,           // an existing file that can be read
    Folder,         // a folder that exists, or can be made when its parent exists
    TaxRate,        // a percentage from 0 to 100 with up to two decimals
    NumberPrefix,   // the start of quote numbers, which name the quote's files
};

struct EditableSetting {
    const char* key;    // in the settings store
    const char* label;  // UTF-8, as the dialog shows it
    SettingKind kind;
};

// The editable settings, in the dialog's order.
std::span<const EditableSetting> EditableSettings();
// The editable setting stored under key, or nullptr.
const EditableSetting* FindEditableSetting(std::string_view key);

// Why text cannot be stored as setting's value (UTF-8, to show as it stands), or nothing when it
// can. Blanks around it do not count. An empty text always passes: it removes the setting, and
// the compiled default applies again.
std::optional<std::string> CheckSettingValue(const EditableSetting& setting, std::string_view text);

// The setting's text as stored (a list joined by commas as it was written), or nothing when the
// store does not hold it.
std::optional<std::string> StoredSettingText(const EditableSetting& setting);
// Stores text trimmed, or removes the setting when text is blank; text must have passed
// CheckSettingValue. False when the store could not be written (why says so).
bool StoreSettingText(const EditableSetting& setting, std::string_view text, std::string& why);

}  // namespace settings
