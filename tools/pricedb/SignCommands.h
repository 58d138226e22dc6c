#pragma once
// quorvel-pricedb keygen and sign: the maker's Ed25519 key and the signatures Quorvel verifies.

#include <string>

namespace pricedb {

// Writes a new private key to keyFile (PEM, mode 0600; an existing file is never overwritten)
// and prints the public key as the setting UpdatePublicKey takes it. Returns the exit status.
int RunKeygen(const std::string& keyFile);

// Writes file + ".sig": one line, the base64 of the Ed25519 signature of the file's bytes under
// the key in keyFile. Returns the exit status.
int RunSign(const std::string& keyFile, const std::string& file);

}  // namespace pricedb
