// The maker's side: quorvel-pricedb keygen and sign, read back by the openssl command line (an
// independent Ed25519), and quorvel-update-server handing out the signature.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>

#include "tests/update/PriceDbFixtures.h"
#include "tests/update/TestCertificates.h"
#include "tests/support/ChildProcess.h"
#include "tests/update/UpdateTestFiles.h"
#include "update/SignatureCheck.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    int status = -1;
    std::string output;
};

ProgramRun RunProgram(std::vector<std::string> args)
{
    // Reading until the child closes its output before waiting keeps a chatty program from
    // blocking on a full pipe while the test waits for it to exit.
    testsupport::ChildProcess process(args, true);
    ProgramRun run;
    run.output = process.ReadAll();
    int status = process.Wait();
    // A program killed by a signal reports -1, so it never matches the expected statuses 0, 1 or
    // 2.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun Pricedb(std::vector<std::string> args)
{
    // The path of the tool comes from the environment variable QUORVEL_PRICEDB and becomes the
    // first argument.
    args.insert(args.begin(), std::getenv("QUORVEL_PRICEDB"));
    return RunProgram(args);
}

// The public key in the setting's form as openssl derives it from the private key file: the
// last 32 bytes of its DER SubjectPublicKeyInfo.
std::string OpensslPublicKey(const ScratchFolder& folder, const std::string& keyFile)
{
    const std::string der = folder.File("public.der");
    // On any failure this returns an empty string, so the comparison with keygen's output fails
    // instead of crashing.
    if (!RunOpenssl({"pkey", "-in", keyFile, "-pubout", "-outform", "DER", "-out", der}))
        return "";
    std::string bytes = ReadBytes(der).value_or("");
    if (bytes.size() < 32)
        return "";
    // An Ed25519 SubjectPublicKeyInfo is 44 bytes: a 12-byte header and the 32-byte raw key at its
    // end.
    bytes = bytes.substr(bytes.size() - 32);
    return ed25519::EncodeBase64({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

std::string FirstLine(const std::string& text)
{
    // With no line feed, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\n'));
}

}  // namespace

TEST(SigningTool, KeygenWritesAPrivateKeyOnceAndSignMakesWhatOpensslVerifies)
{
    ScratchFolder folder;
    const std::string key = folder.File("maker.pem");
    ProgramRun keygen = Pricedb({"keygen", key});
    ASSERT_EQ(keygen.status, 0) << keygen.output;
    // keygen prints the public key, in the setting's form, as the first line of its output.
    const std::string publicKey = FirstLine(keygen.output);
    EXPECT_EQ(publicKey, OpensslPublicKey(folder, key));
    struct stat info {};
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so only owner read
    // and write may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A key is never written over: the price lists it signed would have no key left.
    const std::string keyBytes = *ReadBytes(key);
    ProgramRun again = Pricedb({"keygen", key});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.output.find("never overwritten") != std::string::npos) << again.output;
    // The second keygen must leave the file byte for byte as it was.
    EXPECT_EQ(ReadBytes(key), keyBytes);

    const std::string file = folder.File("price.mdb");
    ASSERT_TRUE(MakePriceDatabase(file, "2013-05-01", 500));
    ProgramRun sign = Pricedb({"sign", key, file});
    ASSERT_EQ(sign.status, 0) << sign.output;
    const std::string line = ReadBytes(file + ".sig").value_or("");
    // A 64-byte signature in Base64 is 22 groups of 4 characters, which is 88 with padding, plus
    // the line feed makes 89.
    ASSERT_EQ(line.size(), 89u);
    EXPECT_EQ(line.back(), '\n');
    ed25519::Signature signature{};
    ASSERT_TRUE(ed25519::DecodeBase64(line.substr(0, 88), signature));
    // openssl's -sigfile takes the raw 64 bytes, not the Base64 line.
    WriteBytes(folder.File("sig.bin"), std::string(signature.begin(), signature.end()));
    ASSERT_TRUE(RunOpenssl({"pkey", "-in", key, "-pubout", "-out", folder.File("public.pem")}));
    // -rawin is needed because Ed25519 signs the message itself, not a digest of it.
    EXPECT_TRUE(RunOpenssl({"pkeyutl", "-verify", "-pubin", "-inkey", folder.File("public.pem"), "-rawin", "-in",
                            file, "-sigfile", folder.File("sig.bin")}));
    // Adding a single byte must be enough to make the same signature fail.
    WriteBytes(folder.File("changed"), *ReadBytes(file) + "x");
    EXPECT_FALSE(RunOpenssl({"pkeyutl", "-verify", "-pubin", "-inkey", folder.File("public.pem"), "-rawin", "-in",
                             folder.File("changed"), "-sigfile", folder.File("sig.bin")}));

    // A key openssl made signs as well; what is no Ed25519 key does not.
    ASSERT_TRUE(RunOpenssl({"genpkey", "-algorithm", "ed25519", "-out", folder.File("openssl.pem")}));
    // This run replaces price.mdb.sig with one made under openssl.pem, and the last refresh case
    // depends on that.
    EXPECT_EQ(Pricedb({"sign", folder.File("openssl.pem"), file}).status, 0);
    TestCertificate ca;
    ASSERT_TRUE(MakeTestCa(folder, "ca", ca));
    // Status 1 marks a failure while running; status 2 marks arguments the tool refuses before
    // doing any work, such as a missing file operand, an extra operand, or --expires values 0 and
    // 3651.
    struct Case { std::vector<std::string> args; int status; } failures[] = {
        {{"sign", ca.strKey, file}, 1},
        {{"sign", folder.File("missing.pem"), file}, 1},
        {{"sign", key, folder.File("missing.mdb")}, 1},
        {{"keygen", folder.File("no/such/folder/key.pem")}, 1},
        {{"sign", key}, 2},
        {{"keygen", key, "extra"}, 2},
        {{"sign", key, file, "--expires", "0"}, 2},
        {{"sign", key, file, "--expires", "3651"}, 2},
        {{"refresh", key, folder.File("no-such-folder")}, 1},
        // refresh never vouches for a list its key did not sign.
        {{"refresh", key, folder.Path().string()}, 1},  // price.mdb.sig is openssl.pem's now
    };
    for (const Case& c : failures) {
        ProgramRun run = Pricedb(c.args);
        // The arguments are printed so a failing case can be told apart from the others.
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args) << run.output;
    }
}

TEST(SigningTool, TheServerHandsOutTheMakersSignatureOrSignsItself)
{
    ScratchFolder folder;
    const std::string db = folder.File("price.mdb");
    ASSERT_TRUE(MakePriceDatabase(db, "2013-05-01", 500));
    const std::string key = folder.File("maker.pem");
    ASSERT_EQ(Pricedb({"keygen", key}).status, 0);
    const std::string publicKey = OpensslPublicKey(folder, key);
    std::string why;
    // The optional is dereferenced without a check, so the key from keygen must parse.
    std::vector<ed25519::PublicKey> keys = *ParsePublicKeys(publicKey, why);

    auto fetch = [](testsupport::ChildProcess& server) {
        // With --port 0 the server takes a free port and prints it as its first line, which is
        // read here.
        httplib::Client client("127.0.0.1", std::atoi(server.ReadLine().c_str()));
        httplib::Result result = client.Get("/price/price.mdb.sig");
        // A request that never gets an answer reads as status 0, so it cannot pass for the
        // expected 404.
        return result ? std::make_pair(result->status, result->body) : std::make_pair(0, std::string());
    };
    auto verifies = [&](const std::string& line) {
        std::optional<ed25519::Signature> signature = ParseSignatureText(line, why);
        return signature && VerifyFileSignature(db, *signature, keys, why) == SignatureVerdict::Verified;
    };
    {
        testsupport::ChildProcess plain({QUORVEL_UPDATE_SERVER, "--root", folder.Path().string(), "--port", "0"});
        // Before anything is signed, and without --sign-key, there is no signature to hand out.
        EXPECT_EQ(fetch(plain).first, 404);
    }
    // sign also writes release.json and release.json.sig beside the list, and the loop below
    // fetches both.
    ASSERT_EQ(Pricedb({"sign", key, db}).status, 0);
    {
        testsupport::ChildProcess plain({QUORVEL_UPDATE_SERVER, "--root", folder.Path().string(), "--port", "0"});
        const int port = std::atoi(plain.ReadLine().c_str());
        httplib::Client client("127.0.0.1", port);
        for (const char* name : {"price.mdb.sig", "release.json", "release.json.sig"}) {
            SCOPED_TRACE(name);
            httplib::Result result = client.Get(std::string("/price/") + name);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 200);
            // Each file must be served unchanged, compared byte for byte with the file on disk.
            EXPECT_EQ(result->body, ReadBytes(folder.File(name)));
        }
        // The statement verifies under the maker's key and names the list's version.
        const std::string statement = *ReadBytes(folder.File("release.json"));
        std::optional<ed25519::Signature> signature = ParseSignatureText(*ReadBytes(folder.File("release.json.sig")), why);
        ASSERT_TRUE(signature) << why;
        EXPECT_TRUE(ed25519::Verify({reinterpret_cast<const unsigned char*>(statement.data()), statement.size()},
                                    *signature, keys.front()));
        // The list's date 2013-05-01 appears in the statement as the version 20130501.
        EXPECT_NE(statement.find("\"version\":\"20130501\""), std::string::npos) << statement;
    }
    // With the maker's file gone, any signature served next must come from the server's own
    // --sign-key.
    fs::remove(db + ".sig");
    {
        testsupport::ChildProcess signing(
            {QUORVEL_UPDATE_SERVER, "--root", folder.Path().string(), "--port", "0", "--sign-key", key});
        const int port = std::atoi(signing.ReadLine().c_str());
        httplib::Client client("127.0.0.1", port);
        httplib::Result first = client.Get("/price/price.mdb.sig");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->status, 200);
        EXPECT_TRUE(verifies(first->body)) << first->body;
        // A new list put in place is signed anew.
        ASSERT_TRUE(MakePriceDatabase(db, "2013-06-01", 400));
        httplib::Result second = client.Get("/price/price.mdb.sig");
        ASSERT_TRUE(second);
        EXPECT_NE(second->body, first->body);
        EXPECT_TRUE(verifies(second->body)) << second->body;
    }
    // Keys and certificates it cannot use stop it at once.
    TestCertificate ca;
    ASSERT_TRUE(MakeTestCa(folder, "ca", ca));
    struct Case { std::vector<std::string> args; } refused[] = {
        {{"--sign-key", folder.File("missing.pem")}},
        {{"--sign-key", ca.strKey}},
        {{"--cert", ca.strCert}},
        {{"--cert", ca.strCert, "--key", key}},
        {{"--cert", folder.File("missing.pem"), "--key", ca.strKey}},
        {{"--threads", "0"}},
    };
    for (const Case& c : refused) {
        std::vector<std::string> args{QUORVEL_UPDATE_SERVER, "--root", folder.Path().string(), "--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A server that starts after all prints its port first, and is ended with the process.
        testsupport::ChildProcess server(args, true);
        std::string said = server.ReadLine();
        // rfind with position 0 only checks for the prefix: the first line must be the server's
        // error message, not a port number.
        ASSERT_EQ(said.rfind("quorvel-update-server: ", 0), 0u) << testing::PrintToString(c.args) << said;
        int status = server.Wait();
        // Every refused configuration must end with status 2, not just any failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << testing::PrintToString(c.args) << said;
    }
}
