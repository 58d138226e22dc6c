#pragma once
// quorvel-pricedb keygen and sign: the maker's Ed25519 key and the signatures Quorvel verifies.

#include <string>

namespace pricedb {

// Writes a new private key to keyFile (PEM, mode 0600; an existing file is never overwritten)
// and prints the public key as the setting UpdatePublicKey takes it. Returns the exit status.
int RunKeygen(const std::string& keyFile);

// How long a release statement is believed, unless told otherwise.
inline constexpr int kDefaultExpiryDays = 30;
inline constexpr int kMaxExpiryDays = 3650;

// Writes file + ".sig": one line, the base64 of the Ed25519 signature of the file's bytes under
// the key in keyFile. When the file is a price list with a price date, also writes the release
// statement release.json beside it and its signature release.json.sig, expiring after
// expiryDays. Returns the exit status.
int RunSign(const std::string& keyFile, const std::string& file, int expiryDays);

// Signs a new release statement for directory/price.mdb without touching the list (a maker's
// daily job), after checking that the list's own signature holds under the key. Returns the
// exit status.
int RunRefresh(const std::string& keyFile, const std::string& directory, int expiryDays);

}  // namespace pricedb
