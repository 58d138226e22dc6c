#include "update/SignatureCheck.h"

#include <gtest/gtest.h>

#include "tests/update/UpdateTestFiles.h"

namespace {

ed25519::PrivateKey NewKey()
{
    std::string why;
    std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Generate(why);
    EXPECT_TRUE(key) << why;
    return std::move(*key);
}

std::span<const unsigned char> Bytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

TEST(SignatureText, OneLineOfTheBase64Of64Bytes)
{
    ed25519::Signature signature{};
    for (std::size_t i = 0; i < signature.size(); ++i)
        signature[i] = static_cast<unsigned char>(i * 7 + 1);
    const std::string line = ed25519::EncodeBase64(signature);
    ASSERT_EQ(line.size(), 88u);
    // The same 64 bytes with a bit set in the last character's unused low bits: base64 decoders
    // read it, but one signature has one text.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string loose = line;
    loose[85] = alphabet[alphabet.find(line[85]) | 1];
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    } cases[] = {
        {"the line alone", line, true},
        {"with a line feed", line + "\n", true},
        {"with CR LF and blanks", "  " + line + " \r\n", true},
        {"empty", "", false},
        {"blank", " \n", false},
        {"two lines", line + "\n" + line + "\n", false},
        {"a line break inside", line.substr(0, 44) + "\n" + line.substr(44), false},
        {"63 bytes", ed25519::EncodeBase64(std::span(signature).first(63)), false},
        {"65 bytes", line.substr(0, 86) + "AAAA", false},
        {"not base64", std::string(86, '*') + "==", false},
        {"padding bits set", loose, false},
        {"too long for a signature file", line + std::string(5000, ' '), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        std::optional<ed25519::Signature> parsed = ParseSignatureText(c.text, why);
        EXPECT_EQ(parsed.has_value(), c.valid) << why;
        if (parsed)
            EXPECT_EQ(*parsed, signature);
        else
            EXPECT_FALSE(why.empty());
    }
}

TEST(SignatureText, PublicKeysSeparatedByCommas)
{
    const std::string a = ed25519::EncodeBase64(NewKey().Public());
    const std::string b = ed25519::EncodeBase64(NewKey().Public());
    struct Case {
        std::string setting;
        std::optional<std::size_t> keys;  // nothing: the setting is unusable
    } cases[] = {
        {"", 0},
        {" \t", 0},
        {a, 1},
        {" " + a + " , " + b + " ", 2},
        {a + "," + b, 2},
        {a + ",", std::nullopt},
        {"," + a, std::nullopt},
        {a + ";" + b, std::nullopt},
        {a.substr(1), std::nullopt},
        {ed25519::EncodeBase64(std::array<unsigned char, 31>{}), std::nullopt},
        {a + "," + a.substr(0, 43) + "!", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string why;
        std::optional<std::vector<ed25519::PublicKey>> keys = ParsePublicKeys(c.setting, why);
        ASSERT_EQ(keys.has_value(), c.keys.has_value()) << why;
        if (keys) {
            EXPECT_EQ(keys->size(), *c.keys);
        }
    }
}

TEST(SignatureCheck, TheFileMustBeSignedByOneOfTheKeys)
{
    ed25519::PrivateKey maker = NewKey();
    ed25519::PrivateKey next = NewKey();
    ed25519::PrivateKey stranger = NewKey();
    ScratchFolder folder;
    const std::string path = folder.File("price.mdb");
    const std::string bytes(100000, 'p');
    WriteBytes(path, bytes);
    std::string why;
    const ed25519::Signature byMaker = *maker.Sign(Bytes(bytes), why);
    const ed25519::Signature byNext = *next.Sign(Bytes(bytes), why);
    const ed25519::Signature byStranger = *stranger.Sign(Bytes(bytes), why);
    const std::vector<ed25519::PublicKey> keys{maker.Public(), next.Public()};

    EXPECT_EQ(VerifyFileSignature(path, byMaker, keys, why), SignatureVerdict::Verified);
    EXPECT_EQ(VerifyFileSignature(path, byNext, keys, why), SignatureVerdict::Verified);
    EXPECT_EQ(VerifyFileSignature(path, byStranger, keys, why), SignatureVerdict::Mismatch);
    EXPECT_EQ(why, "the signature does not match the file under any of the 2 public keys");
    EXPECT_EQ(VerifyFileSignature(path, byNext, {maker.Public()}, why), SignatureVerdict::Mismatch);

    // One byte changed anywhere, or one byte more, and the signature no longer holds.
    for (std::size_t at : {std::size_t(0), bytes.size() / 2, bytes.size() - 1}) {
        std::string changed = bytes;
        changed[at] = 'q';
        WriteBytes(path, changed);
        EXPECT_EQ(VerifyFileSignature(path, byMaker, keys, why), SignatureVerdict::Mismatch) << at;
    }
    WriteBytes(path, bytes + "p");
    EXPECT_EQ(VerifyFileSignature(path, byMaker, keys, why), SignatureVerdict::Mismatch);

    // An empty file has a signature too; a missing one cannot be read.
    WriteBytes(path, "");
    EXPECT_EQ(VerifyFileSignature(path, *maker.Sign({}, why), keys, why), SignatureVerdict::Verified);
    EXPECT_EQ(VerifyFileSignature(folder.File("missing"), byMaker, keys, why), SignatureVerdict::Unreadable);
}
