#pragma once
// The application object: owns the catalogue and everything shared, starts the main window and
// the load of price.mdb, and tears them down at the end.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "catalogue/CatalogueSink.h"
#include "catalogue/PriceCatalogue.h"
#include "catalogue/PriceDatabase.h"
#include "export/ExcelExporter.h"
#include "update/UpdateWorkers.h"

class CMainFrame;

// The catalogue is written on the user-interface thread only: the loader hands each finished
// table over through the CatalogueSink calls, which queue the change for that thread.
class CQuorvelApp : public PriceCatalogue, public CatalogueSink {
public:
    CQuorvelApp();
    ~CQuorvelApp();
    CQuorvelApp(const CQuorvelApp&) = delete;
    CQuorvelApp& operator=(const CQuorvelApp&) = delete;

    // Creates the main window, starts the load and shows the window maximised. False ends the
    // program at once.
    bool InitInstance();
    // After the window has gone; pauses 1000 ms when no load has finished. Returns the exit code.
    int ExitInstance();

    // The loading thread: opens price.mdb in the current directory, loads it, closes it.
    void LoadThreadProc();

    // The header's texts from the database. From any thread; a caller off the user-interface
    // thread returns once the header has taken the text.
    void SetPriceDate(const std::string& strDate);
    void SetContactPhone(const std::string& strPhone);

    // Asks the frame to build the price-adjustment list when its view has no rows yet.
    void EnsurePriceChangeList();

    // Runs the About box.
    void OnAppAbout();

    // Posts a private message to the main frame; from any thread, dropped once the frame is gone.
    void PostMainFrameMessage(int nMessage, std::uintptr_t wParam = 0);

    // Called by the frame as it goes.
    void MainFrameDestroyed(CMainFrame* pFrame);

    // CatalogueSink, called on the loading thread.
    void CurrentPricesLoaded(std::vector<PriceRecord> prices, bool complete) override;
    void DisplayTextsLoaded(std::vector<DisplayTextRow> rows) override;
    void PreviousPricesLoaded(HistoryMap history, bool complete) override;
    void LoadFailed(std::string message) override;

    CMainFrame* m_pMainWnd = nullptr;
    PriceDatabase m_db;
    // The workbook export, driven by the frame's OnExport on the user-interface thread.
    ExcelExporter m_excel;

    // Size against which download progress is computed; the server announces the real one.
    std::atomic<std::int32_t> m_nExpectedDownloadSize{10394624};
    // The data-version check and the download; stopped and waited for when the program ends.
    UpdateWorkers m_updateWorkers;

private:
    std::mutex m_frameMutex;  // guards m_pMainWnd for the posts of other threads
    std::thread m_loadThread;
    std::atomic<bool> m_bLoaderRunning{false};
};

// The one application object.
CQuorvelApp& QuorvelApp();
