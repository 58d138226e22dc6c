#pragma once
// The application object: owns the catalogue and everything shared, starts the main window and
// the load of price.mdb, and tears them down at the end.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QString>

#include "catalogue/CatalogueSink.h"
#include "catalogue/CatalogueSnapshot.h"
#include "catalogue/LoadAbort.h"
#include "catalogue/PriceDatabase.h"
#include "config/RunSettings.h"
#include "export/ExcelExporter.h"
#include "lookup/PhoneLookup.h"
#include "update/ReleaseCheck.h"
#include "update/UpdateWorkers.h"

class CMainFrame;

// The catalogue is an immutable snapshot, replaced whole on the user-interface thread only: a
// load builds a successor for each finished table on its own thread and queues it for that
// thread. Every load carries a number; what a superseded load still hands over is dropped there,
// so the catalogue on screen is always that of the latest load, whichever load ends last.
class CQuorvelApp {
public:
    CQuorvelApp();
    ~CQuorvelApp();
    CQuorvelApp(const CQuorvelApp&) = delete;
    CQuorvelApp& operator=(const CQuorvelApp&) = delete;

    // Creates the main window, starts the load and shows the window maximised. False ends the
    // program at once.
    bool InitInstance();
    // After the window has gone. Returns the exit code.
    int ExitInstance();

    // The loading thread: opens price.mdb in the current directory, loads it, closes it.
    void LoadThreadProc();

    // A load has finished: the catalogue's commands may run. Read from any thread.
    std::atomic<bool> m_bDataLoaded{false};

    // The catalogue as the latest load left it. On the user-interface thread; what it returns
    // stays valid, and unchanged, for as long as the caller holds it.
    const CatalogueSnapshotPtr& Catalogue() const { return m_pCatalogue; }
    // Puts another catalogue in place (for the tests, which fill it themselves). On the
    // user-interface thread.
    void SetCatalogue(CatalogueSnapshotPtr pCatalogue);

    // Loads the database at path into the catalogue as a new load that supersedes any other,
    // with m_bDataLoaded cleared until it ends. On a worker thread; returns when the load has
    // ended (its tables are then queued for the user-interface thread). False when the file did
    // not open: m_bDataLoaded is then as it was before and the catalogue unchanged, and the user
    // has been told why, or, with bOfferDownload and no file at path, asked whether to download
    // one (and told why only when they said no). With the setting UpdatePublicKey and a
    // signature beside the file, a load that completed then checks the file against it.
    bool LoadDatabase(PriceDatabase& db, const std::string& path, bool bOfferDownload = false);

    // Whether the load at start asks to download a price database that is not there, instead of
    // only saying that it did not open. The window sets it; the screenshot mode, which has nobody
    // to answer, does not.
    bool m_bOfferDownloadWhenMissing = false;
    // Whether the user has already agreed to the update the running data-version check may offer
    // (they asked for the download at the first run); true once, then cleared. On the
    // user-interface thread.
    bool TakeAgreedUpdate() { return std::exchange(m_bUpdateAgreed, false); }

    // The header's texts from the database (the date also into the catalogue). From any thread;
    // a caller off the user-interface thread returns once the header has taken the text.
    void SetPriceDate(const std::string& strDate);
    void SetContactPhone(const std::string& strPhone);

    // Asks the frame to build the price-adjustment list when its view has no rows yet.
    void EnsurePriceChangeList();

    // Whether the latest load that ran to its end ended in an error: its tables may be partial
    // and the previous prices missing. Stays until a load completes. On the user-interface
    // thread.
    bool LoadFailed() const { return m_bLoadFailed; }

    // The text of the message the catalogue's commands answer while the catalogue cannot be read:
    // still loading, or the database did not open. On the user-interface thread.
    QString NotLoadedMessage() const;

    // The settings the window and its workers use, as read at start or by the latest
    // ReloadSettings. On the user-interface thread; workers take copies when they start.
    const RunSettings& Settings() const { return m_settings; }
    // Reads the settings again after they changed (the server address from the store too) and
    // shows what changed. On the user-interface thread; running workers keep what they took.
    void ReloadSettings();

    // Runs the About box.
    void OnAppAbout();

    // Posts a private message to the main frame; from any thread, dropped once the frame is gone.
    void PostMainFrameMessage(int nMessage, std::uintptr_t wParam = 0, std::string strText = {});

    // Called by the frame as it goes.
    void MainFrameDestroyed(CMainFrame* pFrame);

    // Whether the load started at start-up still runs.
    bool LoaderRunning() const { return m_bLoaderRunning; }

    CMainFrame* m_pMainWnd = nullptr;
    // Raised as the program ends: a load still under way stops at once instead of being waited for.
    LoadAbort m_loadAbort;
    PriceDatabase m_db;
    // The workbook export, driven by the frame's OnExport on the user-interface thread.
    ExcelExporter m_excel;

    // Size against which download progress is computed; the server announces the real one.
    std::atomic<std::int32_t> m_nExpectedDownloadSize{10394624};
    // The release statement of the running check, handed over by its worker just before
    // UM_VERSION_REPLY; user-interface thread only.
    ReleaseCheck m_releaseCheck;
    // The data-version check and the download; stopped and waited for when the program ends.
    UpdateWorkers m_updateWorkers;
    // Path and reason when the latest load's file did not open; on the user-interface thread.
    std::string m_strOpenFailure;
    // 手机查价's server and what it serves: the catalogue of the latest load that completed, or
    // why there is none (a load that ended in an error serves the error, never part of a list).
    // On the user-interface thread.
    PhoneLookup m_phoneLookup;

private:
    static void RejoinSignature(const std::string& path);
    class LoadHandOver;

    // On the user-interface thread: numbers a new load and clears m_bDataLoaded.
    std::uint64_t BeginLoad();
    // On the user-interface thread: whether load number n is still the latest one.
    bool IsCurrentLoad(std::uint64_t n) const { return n == m_nLoadNumber; }

    // The hand-overs of load n, on the user-interface thread: each puts the load's next
    // snapshot in place and does what that table's arrival does on screen.
    void TakeCurrentPrices(std::uint64_t n, CatalogueSnapshotPtr pCatalogue, bool complete);
    void TakeDisplayTexts(std::uint64_t n, CatalogueSnapshotPtr pCatalogue, const std::vector<DisplayTextRow>& rows);
    void TakePreviousPrices(std::uint64_t n, CatalogueSnapshotPtr pCatalogue, bool complete);
    // How load n ended: the header's date and the price-adjustment list follow it.
    void TakeLoadOutcome(std::uint64_t n, bool complete);
    // Load n's file no longer matches the maker's signature beside it: the header says so, and
    // the user is told once.
    void TakeSignatureMismatch(std::uint64_t n);

    // Asks whether to download the missing database and, on yes, starts the data update as the
    // header's link does; false when the user said no. On the loading thread.
    bool OfferDownload();

    // The header's labels for the price date and the telephone, on the user-interface thread.
    void ShowPriceDate(const std::string& strDate);
    void ShowContactPhone(const std::string& strPhone);

    CatalogueSnapshotPtr m_pCatalogue = CatalogueSnapshot::Empty();  // on the user-interface thread only
    // On the user-interface thread only.
    RunSettings m_settings;

    std::mutex m_frameMutex;  // guards m_pMainWnd for the posts of other threads
    std::thread m_loadThread;
    std::atomic<bool> m_bLoaderRunning{false};
    std::uint64_t m_nLoadNumber = 0;  // on the user-interface thread only
    bool m_bUpdateAgreed = false;     // on the user-interface thread only
    bool m_bLoadFailed = false;       // on the user-interface thread only
};

// The one application object.
CQuorvelApp& QuorvelApp();
