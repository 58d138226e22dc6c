#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <pthread.h>

#include "catalogue/CatalogueSnapshot.h"
#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "lookup/LookupAccess.h"
#include "lookup/LookupServer.h"

namespace {

struct ServeOptions {
    std::string strBind = "127.0.0.1";
    int nPort = 8080;
    std::string strCode;  // empty: a random one
};

bool ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word != "--bind" && word != "--port" && word != "--pin") {
            std::fprintf(stderr, "quorvel-cli: serve: unknown option %s\n", word.c_str());
            return false;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "quorvel-cli: %s needs a value\n", word.c_str());
            return false;
        }
        const std::string& value = args[++i];
        if (word == "--bind") {
            options.strBind = value;
        } else if (word == "--pin") {
            if (value.empty() || value.size() > 64) {
                std::fprintf(stderr, "quorvel-cli: --pin takes a code of 1 to 64 characters\n");
                return false;
            }
            options.strCode = value;
        } else {
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), options.nPort);
            if (ec != std::errc() || end != value.data() + value.size() || options.nPort < 0 || options.nPort > 65535) {
                std::fprintf(stderr, "quorvel-cli: --port takes a number from 0 to 65535\n");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// quorvel-cli serve [--bind ADDR] [--port N] [--pin CODE]: the lookup server over the database
// until SIGINT or SIGTERM. The first line printed is its address, the second its access code.
int RunServeCommand(const CliContext& context, const std::vector<std::string>& args)
{
    ServeOptions options;
    if (!ParseServeOptions(args, options))
        return CLI_USAGE;
    CliCatalogue loaded;
    const int status = LoadCliCatalogue(context.strDbPath, loaded);
    if (!loaded.bLoaded)
        return status;
    if (options.strCode.empty())
        options.strCode = LookupAccess::RandomCode();

    // The server's threads inherit the mask: the signals wait for this thread's sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    LookupServer server(options.strCode);
    if (status == CLI_OK)
        server.Publish(CatalogueSnapshot::FromCatalogue(std::move(loaded.catalogue)));
    else  // what a load that failed part-way read is no price list to answer from
        server.PublishError("价格数据不完整：读取价格数据库时出错，请在电脑上重新更新数据。");
    std::string error;
    if (!server.Start(options.strBind, options.nPort, error)) {
        std::fprintf(stderr, "quorvel-cli: serve: %s\n", error.c_str());
        return CLI_FAILED;
    }
    std::printf("%s\n访问码: %s\n", server.Url().c_str(), options.strCode.c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return CLI_OK;
}
