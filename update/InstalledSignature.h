#pragma once
// Whether the installed price list still matches the maker's signature kept beside it
// (price.mdb.sig). The structure checks of a load cannot see a flipped bit in a price; this can.

#include <string>

enum class InstalledSignature {
    NotChecked,  // no signature beside the list, no key set, or the list cannot be read
    Verified,    // under one of the keys
    Mismatch,    // the list or its signature has changed since the maker signed it
};

// Checks the file at path against path + ".sig" under the keys of the setting UpdatePublicKey
// (keysSetting, as the setting holds it: read it on the user-interface thread and hand it over).
// A signature file that is there but not a signature counts as a mismatch; a key setting that is
// not usable leaves the list unchecked (the update reports that one). Reads the whole file: call
// it off the user-interface thread. why tells what was found.
InstalledSignature CheckInstalledSignature(const std::string& path, const std::string& keysSetting, std::string& why);
