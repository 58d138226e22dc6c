#pragma once
#include <string>

// The settings the window and its workers use, read together on the user-interface thread: at
// start and again whenever they change. Each worker is handed a copy of what it needs as it
// starts, and no paint reads the store: the store is a file with its own parser, and reading it
// from several threads at once (or on every paint) is neither cheap nor safe.
struct RunSettings {
    std::string strCheckUrl;  // the global strings' addresses, as built from the server base
    std::string strDownloadUrl;
    std::string strCaFile;      // UpdateCaFile: empty for the system's store
    std::string strPublicKeys;  // UpdatePublicKey: empty when updates are not verified
    std::string strCopyright;   // GBK, for the footer and the About box
};

// Reads them now, the addresses from the global strings (InitGlobalStrings), the rest from the
// settings store. On the user-interface thread.
RunSettings ReadRunSettings();
