// quorvel: the desktop program.
#include <QApplication>
#include <cstdio>

#include "app/CQuorvelApp.h"
#include "config/GlobalStrings.h"
#include "app/ScreenshotMode.h"

int main(int argc, char* argv[])
{
    const ScreenshotRequest screenshot = PrepareScreenshot(argc, argv);
    if (!screenshot.strError.isEmpty()) {
        std::fprintf(stderr, "quorvel: %s\nusage: quorvel [--screenshot FILE.png [--size WxH]]\n",
                     qPrintable(screenshot.strError));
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
