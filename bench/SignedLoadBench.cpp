// What checking the installed list against its signature costs a start of the window on a demo
// list of 200,000 products: the same file is started with the setting UpdatePublicKey empty (no
// check, the anchor) and set (the check runs once the load has ended), in turns. Reported as
// medians: when the first rows were painted (goal: nothing added), when the load ended, and when
// the loading thread was done (with the check); and the check alone.
// Run: bench_signed_load [products] [rounds]  (QUORVEL_PRICEDB or the build's tool path).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/Settings.h"
#include "platform/LargeBlocks.h"
#include "platform/MessageBox.h"
#include "tests/support/Fixture.h"
#include "update/InstalledSignature.h"
#include "views/CSearchWnd.h"

namespace {

double Ms(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Sleeps until the next event, as the program's own loop does, until done() or 60 s.
template <class Done>
void WaitUntil(const QElapsedTimer& start, Done done)
{
    QTimer wake;
    wake.start(20);
    while (!done() && start.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

struct Start {
    double firstRows = 0;
    double loaded = 0;
    double loaderDone = 0;
};

Start TimeOneStart()
{
    CQuorvelApp app;
    QElapsedTimer start;
    start.start();
    app.InitInstance();
    CMainFrame* frame = app.m_pMainWnd;
    frame->resize(1280, 900);
    CSearchWnd* view = frame->m_pSearchWnd;
    Start s;
    WaitUntil(start, [view] { return view->m_list.GetItemCount() != 0; });
    view->m_list.viewport()->repaint();
    s.firstRows = Ms(start);
    WaitUntil(start, [&app] { return bool(app.m_bDataLoaded); });
    s.loaded = Ms(start);
    WaitUntil(start, [&app] { return !app.LoaderRunning(); });
    s.loaderDone = Ms(start);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    ReturnLargeBlocksWhenFreed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUORVEL_PRICEDB"))
        qputenv("QUORVEL_PRICEDB", QUORVEL_PRICEDB_TOOL);
    const int products = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    QApplication qtApp(argc, argv);
    testsupport::TempDir dir;
    const std::string db = dir.File("price.mdb");
    if (testsupport::RunPriceDb({"demo", db, "--products", std::to_string(products)}).exitCode != 0)
        return 1;
    const testsupport::ToolRun keygen = testsupport::RunPriceDb({"keygen", dir.File("maker.pem")});
    if (keygen.exitCode != 0 || testsupport::RunPriceDb({"sign", dir.File("maker.pem"), db}).exitCode != 0)
        return 1;
    const std::string key = keygen.out.substr(0, keygen.out.find('\n'));
    std::filesystem::create_directories(dir.File("settings"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.File("settings")));
    QDir::setCurrent(QString::fromStdString(dir.path()));
    int told = 0;
    SetMessageBoxHandler([&told](const QString& text, MessageButtons) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        ++told;
        return MessageAnswer::Ok;
    });

    std::vector<double> firstRows[2], loaded[2], loaderDone[2], checkAlone;
    for (int round = 0; round < rounds; ++round) {
        for (int signedRun = 0; signedRun < 2; ++signedRun) {
            QSettings(settings::kOrganisation, settings::kApplication)
                .setValue(settings::kUpdatePublicKeyKey, QString::fromStdString(signedRun ? key : ""));
            const Start s = TimeOneStart();
            firstRows[signedRun].push_back(s.firstRows);
            loaded[signedRun].push_back(s.loaded);
            loaderDone[signedRun].push_back(s.loaderDone);
        }
        QElapsedTimer t;
        t.start();
        std::string why;
        if (CheckInstalledSignature(db, key, why) != InstalledSignature::Verified)
            std::fprintf(stderr, "the check failed: %s\n", why.c_str());
        checkAlone.push_back(Ms(t));
    }
    std::printf("products %d, file %.1f MB, %d rounds, medians (unchecked / checked)\n", products,
                static_cast<double>(std::filesystem::file_size(db)) / 1048576.0, rounds);
    std::printf("first rows painted after start  %.1f / %.1f ms (goal: nothing added)\n", Median(firstRows[0]),
                Median(firstRows[1]));
    std::printf("whole load ended after start    %.1f / %.1f ms\n", Median(loaded[0]), Median(loaded[1]));
    std::printf("loading thread done after start %.1f / %.1f ms (the check runs after the load)\n",
                Median(loaderDone[0]), Median(loaderDone[1]));
    std::printf("the check alone                 %.1f ms\n", Median(checkAlone));
    return told == 0 ? 0 : 1;
}
