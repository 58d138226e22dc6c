#include "update/DownloadThread.h"

#include <QString>
#include <filesystem>
#include <memory>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "app/DatabasePath.h"
#include "app/GlobalStrings.h"
#include "catalogue/PriceDatabase.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "skin/CNavWnd.h"
#include "update/DatabaseDownload.h"
#include "update/DownloadLock.h"

namespace {

// Ours: two downloads at once would share the temporary file and the catalogue.
constexpr char kMsgUpdateRunning[] = "数据正在更新中，请稍后再试！";

// The header's data-version link shows the progress; set on the user-interface thread.
void SetDataVersionText(CQuorvelApp& app, const std::string& text)
{
    uithread::Post([&app, text] {
        if (app.m_pMainWnd)
            app.m_pMainWnd->m_pNavWnd->m_stcDataVersion.setText(QString::fromStdString(text));
    });
}

void Reload(CQuorvelApp& app, const std::string& dbPath)
{
    // A database object of its own: the frame may close the application's m_db as it goes,
    // and it must not do so under a reload on this thread.
    PriceDatabase db;
    if (!db.Open(dbPath)) {
        ShowMessageBox(QStringLiteral("初始化数据库接口失败!"));
        return;
    }
    app.m_bDataLoaded = false;
    db.LoadCatalogue(app);  // hands each table to the user-interface thread, views refreshed
    // Queued behind the tables handed over, as at start.
    uithread::Post([&app] { app.m_bDataLoaded = true; });
    db.Close();
}

}  // namespace

void StartDownload(CQuorvelApp& app)
{
    std::string dbPath = CurrentDatabasePath();
    std::string why;
    bool busy = false;
    std::optional<DownloadLock> lock =
        DownloadLock::TryAcquire(std::filesystem::path(dbPath).parent_path().string(), &why, &busy);
    if (!lock) {
        // A folder that cannot be opened fails like any other download: silently.
        if (busy)
            ShowMessageBox(QString::fromUtf8(kMsgUpdateRunning));
        return;
    }
    // The lock goes with the worker and is held through the reload.
    auto held = std::make_shared<DownloadLock>(std::move(*lock));
    if (app.m_updateWorkers.DownloadRunning())
        ShowMessageBox(QString::fromUtf8(kMsgUpdateRunning));
    else
        app.m_updateWorkers.StartDownload(
            [&app, held](const std::atomic<bool>& stop) { DownloadThreadProc(app, *held, stop); });
}

int DownloadThreadProc(CQuorvelApp& app, const DownloadLock& lock, const std::atomic<bool>& stop)
{
    std::filesystem::path dbPath = CurrentDatabasePath();
    DownloadOptions options;
    options.strUrl = g_strDownloadUrl;
    options.strDirectory = dbPath.parent_path().string();
    options.strDatabaseFileName = dbPath.filename().string();
    options.strTempFileName = g_strTempFileName;
    options.nExpectedSize = app.m_nExpectedDownloadSize;
    options.pCancel = &stop;
    options.onProgress = [&app](const std::string& text) { SetDataVersionText(app, text); };

    DownloadResult result = DownloadDatabase(options, lock);
    // Failures of the download are silent: price.mdb is as it was, the link keeps its text.
    if (result.ShouldReload() && !stop)
        Reload(app, dbPath.string());
    return 0;
}
