// quorvel: the desktop program.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "app/PhoneLookupSwitch.h"
#include "app/ScreenshotMode.h"
#include "app/SingleInstance.h"
#include "config/DatabasePath.h"
#include "config/GlobalStrings.h"
#include "config/QtTranslations.h"
#include "platform/LargeBlocks.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvel [--data-dir DIR] [--screenshot FILE.png [--size WxH]]\n"
    "       quorvel --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Shows the price list price.mdb of the current directory, or, when it is not there, of the\n"
    "data folder (the DataDir setting, else $XDG_DATA_HOME/Quorvel or ~/.local/share/Quorvel).\n"
    "\n"
    "  --data-dir DIR         keep price.mdb in DIR (made when missing)\n"
    "  --screenshot FILE.png  load it off screen, write the window to FILE.png and exit\n"
    "  --size WxH             the screen size for --screenshot (default 1280x800)\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Qt's own options (such as -platform) are accepted too.\n";

bool TakesValue(const char* arg)
{
    return std::strcmp(arg, "--screenshot") == 0 || std::strcmp(arg, "--size") == 0 ||
           std::strcmp(arg, "--data-dir") == 0;
}

// --help or --version among the arguments (not as the value of an option), answered before Qt
// starts so that both work without a display; nullptr when neither is asked for.
const char* InformationAskedFor(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (TakesValue(argv[i]))
            ++i;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
                 std::strcmp(argv[i], "--version") == 0)
            return argv[i];
    }
    return nullptr;
}

// The folder of --data-dir DIR or --data-dir=DIR: empty when not given, nothing when given
// without a folder.
std::optional<std::string> DataDirArgument(int argc, char* argv[])
{
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0) {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return std::nullopt;
            dir = argv[++i];
        } else if (std::strncmp(argv[i], "--data-dir=", 11) == 0) {
            if (argv[i][11] == '\0')
                return std::nullopt;
            dir = argv[i] + 11;
        } else if (TakesValue(argv[i])) {
            ++i;
        }
    }
    return dir;
}

}  // namespace

int main(int argc, char* argv[])
{
    ReturnLargeBlocksWhenFreed();
    if (const char* asked = InformationAskedFor(argc, argv)) {
        if (std::strcmp(asked, "--version") == 0)
            std::printf("quorvel %s\n", QUORVEL_VERSION);
        else
            std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    ScreenshotRequest screenshot = PrepareScreenshot(argc, argv);
    if (!screenshot.strError.isEmpty()) {
        std::fprintf(stderr, "quorvel: %s\n%s", qPrintable(screenshot.strError), kUsage);
        return 2;
    }
    const std::optional<std::string> dataDir = DataDirArgument(argc, argv);
    if (!dataDir) {
        std::fprintf(stderr, "quorvel: --data-dir needs a folder\n%s", kUsage);
        return 2;
    }
    // The picture goes where it was asked for, not into the data folder.
    if (screenshot.bActive)
        screenshot.strFile = QDir::current().absoluteFilePath(screenshot.strFile);
    std::string why;
    const bool inDataFolder = EnterDataFolder(*dataDir, why);
    InitGlobalStrings();
    QApplication qtApp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norwenda"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    InstallQtChineseTranslations(qtApp);
    if (!inDataFolder) {
        std::fprintf(stderr, "quorvel: %s\n", why.c_str());
        // Started from a menu, nobody reads the terminal.
        if (!screenshot.bActive) {
            uithread::Open();
            ShowMessageBox(QStringLiteral("无法使用数据文件夹!\n") + QString::fromStdString(why));
        }
        return 1;
    }
    // One window per user and data folder; a picture taken off screen is no window.
    std::unique_ptr<SingleInstance> single;
    if (!screenshot.bActive) {
        // The folder by its real path: two names of it (a link, "..") are the same folder.
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::canonical(".", ec);
        if (ec)
            folder = QDir::currentPath().toStdString();
        single = std::make_unique<SingleInstance>(folder.string());
        switch (single->Claim(why)) {
        case SingleInstance::Role::HandedOver: return 0;
        case SingleInstance::Role::Busy:
            std::fprintf(stderr, "quorvel: %s\n", why.c_str());
            uithread::Open();
            ShowMessageBox(QString::fromStdString(why));
            return 1;
        case SingleInstance::Role::Failed: std::fprintf(stderr, "quorvel: %s\n", why.c_str()); break;
        case SingleInstance::Role::First: break;
        }
    }
    CQuorvelApp app;
    app.m_bOfferDownloadWhenMissing = !screenshot.bActive;
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    if (single)
        QObject::connect(single.get(), &SingleInstance::activationRequested,
                         [&app] { SingleInstance::BringForward(app.m_pMainWnd); });
    if (screenshot.bActive)
        TakeScreenshotWhenLoaded(app, screenshot);
    else  // 手机查价 as the user left it; a picture taken off screen serves nobody
        app.m_pMainWnd->m_pPhoneLookup->RestoreAtStart();
    const int code = QApplication::exec();
    // The window is gone: a start from now on opens a new one instead of handing over to us.
    single.reset();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
