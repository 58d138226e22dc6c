// quorvel: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/CQuorvelApp.h"
#include "config/GlobalStrings.h"
#include "app/ScreenshotMode.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvel [--screenshot FILE.png [--size WxH]]\n"
    "       quorvel --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Shows the price list price.mdb of the current directory.\n"
    "\n"
    "  --screenshot FILE.png  load it off screen, write the window to FILE.png and exit\n"
    "  --size WxH             the screen size for --screenshot (default 1280x800)\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Qt's own options (such as -platform) are accepted too.\n";

// --help or --version among the arguments (not as the value of an option), answered before Qt
// starts so that both work without a display; nullptr when neither is asked for.
const char* InformationAskedFor(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 || std::strcmp(argv[i], "--size") == 0)
            ++i;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
                 std::strcmp(argv[i], "--version") == 0)
            return argv[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (const char* asked = InformationAskedFor(argc, argv)) {
        if (std::strcmp(asked, "--version") == 0)
            std::printf("quorvel %s\n", QUORVEL_VERSION);
        else
            std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    const ScreenshotRequest screenshot = PrepareScreenshot(argc, argv);
    if (!screenshot.strError.isEmpty()) {
        std::fprintf(stderr, "quorvel: %s\n%s", qPrintable(screenshot.strError), kUsage);
        return 2;
    }
    InitGlobalStrings();
    QApplication qtApp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norwenda"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    CQuorvelApp app;
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    if (screenshot.bActive)
        TakeScreenshotWhenLoaded(app, screenshot);
    const int code = QApplication::exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
