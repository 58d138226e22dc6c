// quorvel: the desktop program.
#include <QApplication>

#include "app/CQuorvelApp.h"
#include "app/GlobalStrings.h"

int main(int argc, char* argv[])
{
    InitGlobalStrings();
    QApplication qtApp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Norwenda"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    CQuorvelApp app;
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    const int code = QApplication::exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
