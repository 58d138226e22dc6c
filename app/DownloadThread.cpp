#include "app/DownloadThread.h"

#include <QString>
#include <filesystem>
#include <memory>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "config/DatabasePath.h"
#include "config/GlobalStrings.h"
#include "catalogue/PriceDatabase.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "skin/CNavWnd.h"
#include "update/DatabaseDownload.h"
#include "update/DownloadLock.h"
#include "update/VersionCheck.h"

namespace {

// The header's data-version link shows the progress; it is set on the user-interface thread,
// in the order asked for, and at once when asked there.
void SetDataVersionText(CQuorvelApp& app, const std::string& text)
{
    auto apply = [&app, text] {
        if (app.m_pMainWnd)
            app.m_pMainWnd->m_pNavWnd->SetDataVersionText(text);
    };
    if (uithread::IsUiThread())
        apply();
    else
        uithread::Post(apply);
}

// Every failure after the user agreed is told once, and the link is ready for another try. The
// link is back before the box appears, so nothing on screen still claims progress.
void ReportFailure(CQuorvelApp& app, const DownloadResult& result)
{
    SetDataVersionText(app, kTextDataVersionCheck);
    ShowMessageBox(QString::fromStdString(UpdateFailureMessage(result)));
}

void Reload(CQuorvelApp& app, const std::string& dbPath)
{
    // A database object of its own: the frame may close the application's m_db as it goes,
    // and it must not do so under a reload on this thread. The reload supersedes a load that
    // still runs; the tables reach the views as at start.
    PriceDatabase db;
    app.LoadDatabase(db, dbPath);
}

}  // namespace

void StartDownload(CQuorvelApp& app, const std::string& offeredVersion,
                   const std::optional<ReleaseStatement>& statement)
{
    std::string dbPath = CurrentDatabasePath();
    std::string why;
    bool busy = false;
    std::optional<DownloadLock> lock =
        DownloadLock::TryAcquire(std::filesystem::path(dbPath).parent_path().string(), &why, &busy);
    if (!lock) {
        // Busy: the running update owns the link and will say how it ended.
        if (busy) {
            ShowMessageBox(QString::fromUtf8(kMsgUpdateRunning));
        } else {
            DownloadResult result;
            result.outcome = DownloadOutcome::FolderUnavailable;
            result.strDetail = why;
            ReportFailure(app, result);
        }
        return;
    }
    // What the worker needs is taken here, on the user-interface thread; the lock goes with it
    // and is held through the reload.
    DownloadOptions options;
    options.strUrl = app.Settings().strDownloadUrl;
    options.strDirectory = std::filesystem::path(dbPath).parent_path().string();
    options.strDatabaseFileName = std::filesystem::path(dbPath).filename().string();
    options.strTempFileName = g_strTempFileName;
    options.strCaFile = app.Settings().strCaFile;
    options.strPublicKeys = app.Settings().strPublicKeys;
    options.strOfferedVersion = offeredVersion;
    options.strInstalledVersion = LocalVersion(app.Catalogue()->PriceDate());
    options.statement = statement;
    auto held = std::make_shared<DownloadLock>(std::move(*lock));
    if (app.m_updateWorkers.DownloadRunning())
        ShowMessageBox(QString::fromUtf8(kMsgUpdateRunning));
    else
        app.m_updateWorkers.StartDownload(
            [&app, held, options](const std::atomic<bool>& stop) { DownloadThreadProc(app, options, *held, stop); });
}

int DownloadThreadProc(CQuorvelApp& app, DownloadOptions options, const DownloadLock& lock,
                       const std::atomic<bool>& stop)
{
    const std::filesystem::path dbPath = std::filesystem::path(options.strDirectory) / options.strDatabaseFileName;
    options.nExpectedSize = app.m_nExpectedDownloadSize;
    options.pCancel = &stop;
    options.onProgress = [&app](const std::string& text) { SetDataVersionText(app, text); };

    DownloadResult result = DownloadDatabase(options, lock);
    if (stop)
        return 0;  // the program is closing: nobody left to tell
    if (result.outcome == DownloadOutcome::Replaced) {
        // Only now is the new file in place; the reload follows at once.
        SetDataVersionText(app, kTextDataVersionLatest);
        Reload(app, dbPath.string());
        return 0;
    }
    // price.mdb is as it was. After a failed swap the old file is loaded again all the same.
    ReportFailure(app, result);
    if (result.ShouldReload())
        Reload(app, dbPath.string());
    return 0;
}
