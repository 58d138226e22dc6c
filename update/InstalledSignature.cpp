/*
 * Checks an installed file against the signature text kept at path + ".sig": it parses the key
 * setting, reads at most one byte past the signature-file limit, parses that text and verifies the
 * mapped file under the keys. Each outcome maps onto one of the three InstalledSignature values.
 */
#include "update/InstalledSignature.h"

#include <fstream>

#include "update/SignatureCheck.h"

InstalledSignature CheckInstalledSignature(const std::string& path, const std::string& keysSetting, std::string& why)
{
    std::optional<std::vector<ed25519::PublicKey>> keys = ParsePublicKeys(keysSetting, why);
    // An unusable setting and an empty one both leave the list unchecked. For the unusable one,
    // why keeps ParsePublicKeys' reason.
    if (!keys || keys->empty())
        return InstalledSignature::NotChecked;
    std::ifstream in(path + ".sig", std::ios::binary);
    if (!in) {
        why = "no signature beside the list";
        return InstalledSignature::NotChecked;
    }
    // One more byte than a signature file may hold is enough to refuse it.
    std::string text(kMaxSignatureFileBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // gcount is what was actually read: a 90-byte file leaves 90 bytes, and an oversized one
    // leaves limit + 1, which ParseSignatureText refuses by length.
    text.resize(std::size_t(in.gcount()));
    std::optional<ed25519::Signature> signature = ParseSignatureText(text, why);
    if (!signature)
        return InstalledSignature::Mismatch;
    switch (VerifyFileSignature(path, *signature, *keys, why)) {
    case SignatureVerdict::Verified: return InstalledSignature::Verified;
    case SignatureVerdict::Mismatch: return InstalledSignature::Mismatch;
    case SignatureVerdict::Unreadable: return InstalledSignature::NotChecked;
    }
    return InstalledSignature::NotChecked;
}
