#include "app/ScreenshotMode.h"

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "platform/MessageBox.h"

namespace {

// Screens larger than this are surely a typing error.
constexpr int kLargestSide = 16384;
// A load that has not ended by then will not: take the window as it is.
constexpr auto kLoadTimeout = std::chrono::minutes(2);

std::string& ScreenConfigPath()
{
    static std::string path;
    return path;
}

// QT_SCALE_FACTOR as Qt reads it; anything that is not a positive number leaves the scale at 1.
double ScaleFactor()
{
    const QByteArray text = qgetenv("QT_SCALE_FACTOR");
    bool ok = false;
    const double factor = text.toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

// The offscreen platform reads its screens from a JSON file named in the platform option. Its
// sizes are in device pixels, which Qt divides by QT_SCALE_FACTOR: scaled up here, the window
// keeps the asked size in its own pixels and the picture shows it as a HiDPI screen does.
bool UseOffscreenScreen(QSize size)
{
    size = (QSizeF(size) * ScaleFactor()).toSize();
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvel-screen-" +
                       std::to_string(getpid()) + ".json";
    std::ofstream out(path, std::ios::trunc);
    out << "{ \"screens\": [ { \"name\": \"shot\", \"x\": 0, \"y\": 0, \"width\": " << size.width()
        << ", \"height\": " << size.height() << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
        << "\"dpr\": 1 } ] }\n";
    out.close();
    if (!out)
        return false;
    ScreenConfigPath() = path;
    const std::string platform = "offscreen:configfile=" + path;
    return setenv("QT_QPA_PLATFORM", platform.c_str(), 1) == 0;
}

}  // namespace

ScreenshotRequest PrepareScreenshot(int argc, char* argv[])
{
    ScreenshotRequest request;
    bool sizeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--screenshot") || arg == QLatin1String("--size")) {
            if (i + 1 >= argc) {
                request.strError = arg + QStringLiteral(" needs a value");
                return request;
            }
            const QString value = QString::fromLocal8Bit(argv[++i]);
            if (arg == QLatin1String("--screenshot")) {
                request.bActive = true;
                request.strFile = value;
                continue;
            }
            sizeGiven = true;
            static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
            const QRegularExpressionMatch m = form.match(value);
            const QSize size = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
            if (!m.hasMatch() || size.width() < CMainFrame::kMinWidth || size.height() < CMainFrame::kMinHeight ||
                size.width() > kLargestSide || size.height() > kLargestSide) {
                request.strError = QStringLiteral("--size wants WIDTHxHEIGHT, at least %1x%2, for example 1920x1040")
                                       .arg(CMainFrame::kMinWidth)
                                       .arg(CMainFrame::kMinHeight);
                return request;
            }
            request.size = size;
        }
    }
    if (sizeGiven && !request.bActive)
        request.strError = QStringLiteral("--size goes with --screenshot FILE");
    else if (request.bActive && request.strFile.isEmpty())
        request.strError = QStringLiteral("--screenshot needs a file name");
    else if (request.bActive && !UseOffscreenScreen(request.size))
        request.strError = QStringLiteral("cannot set up the off-screen display");
    return request;
}

void TakeScreenshotWhenLoaded(CQuorvelApp& app, const ScreenshotRequest& request)
{
    if (!ScreenConfigPath().empty()) {
        std::remove(ScreenConfigPath().c_str());  // read when the QApplication was made
        ScreenConfigPath().clear();
    }
    // The picture is of the maximised window, wherever the user last left it.
    if (CMainFrame* frame = app.m_pMainWnd)
        frame->showMaximized();
    // Nobody is there to answer a message box: show its text on the terminal instead.
    SetMessageBoxHandler([](const QString& text, MessageButtons buttons) {
        std::fprintf(stderr, "quorvel: %s\n", qPrintable(text));
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    });

    auto* poll = new QTimer(QCoreApplication::instance());
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, poll, [&app, request, poll, started] {
        const bool timedOut = std::chrono::steady_clock::now() - started > kLoadTimeout;
        // A load ends either with the loaded flag or with a file that did not open.
        if (!app.m_bDataLoaded && app.m_strOpenFailure.empty() && !timedOut)
            return;
        poll->stop();
        poll->deleteLater();
        if (timedOut)
            std::fprintf(stderr, "quorvel: the load did not end; the window is taken as it is\n");
        // The loader posts its last messages before it sets the flag: let them be handled and
        // the window repaint.
        QTimer::singleShot(200, QCoreApplication::instance(), [&app, request] {
            int code = 1;
            if (CMainFrame* frame = app.m_pMainWnd) {
                const QImage image = frame->grab().toImage();
                if (image.save(request.strFile, "PNG")) {
                    std::printf("quorvel: %s written (%dx%d)\n", qPrintable(request.strFile), image.width(),
                                image.height());
                    code = 0;
                } else {
                    std::fprintf(stderr, "quorvel: cannot write %s\n", qPrintable(request.strFile));
                }
            }
            QCoreApplication::exit(code);
        });
    });
    poll->start(50);
}
