/*
 * Tests the signature layer: the strict text forms of a signature file and of the comma-separated
 * public key setting, and the file check that accepts a file only if one listed key signed its
 * exact bytes. The StrictEd25519 tests pin rules beyond plain Ed25519. A signature's S must lie
 * below the group order and its R must not be of small order. Public keys must be canonically
 * encoded and not of small order. Hex helpers build keys, messages and signatures from fixed byte
 * strings.
 */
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
    // Distinct byte values, so a byte decoded into the wrong place would not compare equal.
    for (std::size_t i = 0; i < signature.size(); ++i)
        signature[i] = static_cast<unsigned char>(i * 7 + 1);
    const std::string line = ed25519::EncodeBase64(signature);
    // 64 bytes are 21 groups of three plus one byte, so base64 gives 84 characters, then two for
    // the last byte, then two padding signs: 88 in all.
    ASSERT_EQ(line.size(), 88u);
    // The same 64 bytes with a bit set in the last character's unused low bits: base64 decoders
    // read it, but one signature has one text.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string loose = line;
    // Character 85 holds the last two bits of byte 63 in its top bits, and its low four bits are
    // unused. Setting bit 0 therefore changes the text but not the decoded bytes, and the parser
    // must refuse it.
    loose[85] = alphabet[alphabet.find(line[85]) | 1];
    // Surrounding blanks and one line ending are allowed. Everything else is exact: one line with
    // no break inside, exactly 64 decoded bytes, real base64, zero padding bits, and a file-length
    // limit that 5000 trailing blanks exceed.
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
        // An accepted text must decode to exactly the 64 bytes written, and a refused one must
        // give a reason.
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
    // An empty or blank setting is valid and gives zero keys. A stray comma, another separator, a
    // cut-short key, a 31-byte key or a bad character makes the whole setting unusable, even next
    // to a good key.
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
    // Two listed keys, either of which may sign, and a third key outside the list.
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
    // The mismatch reason counts the keys that were tried.
    EXPECT_EQ(why, "the signature does not match the file under any of the 2 public keys");
    // Only the list passed in counts: a key dropped from it no longer verifies its own signatures.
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
    // Signing an empty span gives a valid signature for a zero-byte file, so an empty file is not
    // refused for being empty.
    EXPECT_EQ(VerifyFileSignature(path, *maker.Sign({}, why), keys, why), SignatureVerdict::Verified);
    // A missing file is reported as Unreadable, kept apart from Mismatch.
    EXPECT_EQ(VerifyFileSignature(folder.File("missing"), byMaker, keys, why), SignatureVerdict::Unreadable);
}

namespace {

// Reads the first 2N hex digits, two per byte, so hex must hold at least that many.
template <std::size_t N>
std::array<unsigned char, N> FromHex(const std::string& hex)
{
    std::array<unsigned char, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// Sized by the text instead, so an empty string gives an empty message, as in the first vector.
std::vector<unsigned char> HexBytes(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The eight points of small order, each encoded canonically.
const char* const kSmallOrderPoints[] = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
};

// RFC 8032, section 7.1, tests 1 to 3: public key, message, signature.
struct Rfc8032Vector {
    const char* key;
    const char* message;
    const char* signature;
} const kRfc8032[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027beceea1ec40a"},
};

// S + L, little-endian: the second form of a signature that a lax verifier accepts too.
ed25519::Signature WithSPlusL(ed25519::Signature signature)
{
    // Little-endian like S, which fills the upper 32 bytes of the signature; R in the lower half
    // stays as it is.
    const auto order = FromHex<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        // Adds byte by byte, lowest first. For example, 0x20 + 0xed + 0 is 0x10d, which stores
        // 0x0d and carries 1 to the next byte. A carry out of the last byte is dropped.
        unsigned sum = signature[32 + i] + order[i] + carry;
        signature[32 + i] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
    }
    return signature;
}

}  // namespace

TEST(StrictEd25519, Rfc8032VectorsVerifyAndTheirSecondFormsDoNot)
{
    // Each vector must verify and count as strict. The same signature with S raised by the order
    // fails both, so Verify applies the bound on S itself.
    for (const Rfc8032Vector& v : kRfc8032) {
        SCOPED_TRACE(v.key);
        const auto key = FromHex<32>(v.key);
        const auto signature = FromHex<64>(v.signature);
        const std::vector<unsigned char> message = HexBytes(v.message);
        EXPECT_TRUE(ed25519::Verify(message, signature, key));
        EXPECT_TRUE(ed25519::IsStrictSignature(signature));
        const ed25519::Signature lax = WithSPlusL(signature);
        EXPECT_FALSE(ed25519::IsStrictSignature(lax));
        EXPECT_FALSE(ed25519::Verify(message, lax, key));
        std::string why;
        // The vector keys also pass the key checks of the setting parser.
        EXPECT_TRUE(ParsePublicKeys(ed25519::EncodeBase64(key), why)) << why;
    }
}

TEST(StrictEd25519, SmallOrderKeysAreRefusedAndMakeNoSignatureVerify)
{
    // With a small-order key and R the identity, S = 0 satisfies the verification equation for
    // every message: the forgery the key allowed.
    const ed25519::Signature forged = FromHex<64>(std::string(kSmallOrderPoints[0]) + std::string(64, '0'));
    // Both the direct check and the setting parser refuse each point as a key, naming small order.
    // The forged signature does not verify under it either.
    for (const char* hex : kSmallOrderPoints) {
        SCOPED_TRACE(hex);
        const auto point = FromHex<32>(hex);
        std::string why;
        EXPECT_FALSE(ed25519::IsStrictPublicKey(point, why));
        EXPECT_FALSE(ParsePublicKeys(ed25519::EncodeBase64(point), why));
        EXPECT_NE(why.find("small order"), std::string::npos) << why;
        EXPECT_FALSE(ed25519::Verify(HexBytes("af82"), forged, point));
        // A small-order R refuses a signature whatever the key.
        ed25519::Signature withR = FromHex<64>(kRfc8032[2].signature);
        // Puts the point in R, the first 32 bytes, and keeps the S of a valid signature.
        std::copy(point.begin(), point.end(), withR.begin());
        EXPECT_FALSE(ed25519::IsStrictSignature(withR));
    }
    std::string why;
    EXPECT_FALSE(ParsePublicKeys("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", why));
}

TEST(StrictEd25519, NonCanonicalKeyEncodingsAreRefused)
{
    const char* const cases[] = {
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // y = p
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // y = p + 1
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // y = 2^255 - 1
        "0100000000000000000000000000000000000000000000000000000000000080",  // x = 0 with a sign
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // the same for y = -1
    };
    // Each encoding must be refused with a reason that mentions canonical encoding.
    for (const char* hex : cases) {
        SCOPED_TRACE(hex);
        std::string why;
        EXPECT_FALSE(ed25519::IsStrictPublicKey(FromHex<32>(hex), why));
        EXPECT_NE(why.find("canonical"), std::string::npos) << why;
    }
    // Fresh keys pass.
    std::string why;
    // A generated key passes, so the checks do not refuse every key.
    EXPECT_TRUE(ed25519::IsStrictPublicKey(NewKey().Public(), why)) << why;
}
