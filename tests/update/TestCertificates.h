#pragma once
// Certificates for the HTTPS tests, made at test time with the openssl command line: a CA, and
// a server certificate for 127.0.0.1 that it signs. Nothing of them is kept in the sources.

#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/update/UpdateTestFiles.h"

inline bool RunOpenssl(std::vector<std::string> args)
{
    args.insert(args.begin(), "/usr/bin/openssl");
    testsupport::ChildProcess process(args, true);
    process.ReadAll();
    int status = process.Wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct TestCertificate {
    std::string strCert;  // PEM
    std::string strKey;   // PEM
};

// A self-signed CA named name, its files in folder.
inline bool MakeTestCa(const ScratchFolder& folder, const std::string& name, TestCertificate& ca)
{
    ca = {folder.File(name + ".pem"), folder.File(name + ".key")};
    return RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", ca.strKey, "-out", ca.strCert, "-days", "2", "-subj", "/CN=" + name});
}

// A server certificate for 127.0.0.1 signed by ca.
inline bool MakeServerCertificate(const ScratchFolder& folder, const TestCertificate& ca, TestCertificate& server)
{
    server = {folder.File("server.pem"), folder.File("server.key")};
    const std::string request = folder.File("server.csr");
    const std::string extensions = folder.File("server.ext");
    WriteBytes(extensions, "subjectAltName=IP:127.0.0.1\n");
    return RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                       server.strKey, "-out", request, "-subj", "/CN=127.0.0.1"}) &&
           RunOpenssl({"x509", "-req", "-in", request, "-CA", ca.strCert, "-CAkey", ca.strKey, "-CAcreateserial",
                       "-out", server.strCert, "-days", "2", "-extfile", extensions});
}
