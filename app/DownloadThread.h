#pragma once
// The window's side of the database download: the worker that downloads, swaps and reloads,
// showing its progress in the header's data-version link.

#include <atomic>
#include <optional>
#include <string>

#include "update/DatabaseDownload.h"

class CQuorvelApp;
class DownloadLock;

// Starts the download of the database the server offers (offeredVersion, vouched for by the
// release statement when there is one), unless one is running already (then the user is told).
// On the user-interface thread, after the user agreed.
void StartDownload(CQuorvelApp& app, const std::string& offeredVersion,
                   const std::optional<ReleaseStatement>& statement = std::nullopt);

// The download worker. A good download replaces price.mdb and reloads the catalogue, with
// m_bDataLoaded cleared during the load; the link reads "数据版本(已最新)" from then on. Any
// failure leaves price.mdb as it was, says why in a message box and puts the link back to
// "数据版本检测". options come from StartDownload, read on the user-interface thread; stop ends
// the transfer early (the program closes), silently. Returns 0.
int DownloadThreadProc(CQuorvelApp& app, DownloadOptions options, const DownloadLock& lock,
                       const std::atomic<bool>& stop);
