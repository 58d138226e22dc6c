#pragma once
// quorvel --screenshot FILE [--size WxH]: starts as usual on price.mdb in the current
// directory, waits for the load to end, writes the main window as a PNG and exits. It renders
// off screen, on a screen of exactly the asked size with the window maximised on it, so it
// works the same with or without a display. With QT_SCALE_FACTOR=2 the window keeps that size
// and the picture has twice the pixels each way, as on a HiDPI screen.

#include <QSize>
#include <QString>

class CQuorvelApp;

struct ScreenshotRequest {
    bool bActive = false;
    QString strFile;
    QSize size{1280, 800};
    QString strError;  // a bad command line: say this and stop
};

// Reads the options before the QApplication exists and, when a screenshot is asked for,
// points Qt at an off-screen display of the requested size.
ScreenshotRequest PrepareScreenshot(int argc, char* argv[]);

// After InitInstance: waits for the load, saves the window and ends the event loop with the
// program's exit code (0 once the file is written).
void TakeScreenshotWhenLoaded(CQuorvelApp& app, const ScreenshotRequest& request);
