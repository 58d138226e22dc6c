// Times the window on a catalogue of 200,000 products read from a price.mdb that quorvel-pricedb
// writes: how long after start the search view first paints rows, how long a full-list query
// takes through the frame, how long each repaint takes while paging through the whole list, and
// how much memory the process held at its peak, and each keystroke in the filter bar until the
// list is repainted (in the list's order and sorted by price), opening the bar, a click on a
// column's title and the memory the filter's and the sort's data add. Goals: first rows within
// 300 ms of start; scrolling stays smooth (a repaint well under the 16 ms of a 60 Hz frame); a
// keystroke within one frame (16 ms); a sort by price within 30 ms, by name within 300 ms; the
// match data within 30 MB; at most 100 MB.
// Then the keystrokes again while phones search the same catalogue through 手机查价's server on
// 127.0.0.1, in turns with quiet rounds: ten phones as people type (a search every 150 ms each),
// then phones that search as fast as the server answers, and those again against a server that
// does not give way (the window's runs its threads at a lower priority). Goal: the keystroke
// figures unchanged.
// Run: bench_window [products]  (QUORVEL_PRICEDB or the build's tool path).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <time.h>
#include <vector>

#include <httplib.h>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "lookup/LookupServer.h"
#include "platform/LargeBlocks.h"
#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "skin/CNavWnd.h"
#include "tests/support/Fixture.h"
#include "views/CSearchWnd.h"

namespace {

void WriteCatalogueCsv(const std::string& path, int products, bool history)
{
    std::ofstream out(path);
    out << "seq,name,model,unit,qty,price\n";
    const char* series[] = {"NXB", "DZ47", "NM1", "CJX2", "NXC", "JR36", "LW5D", "NXZ", "RT18", "NH40"};
    const char* names[] = {"小型断路器", "交流接触器", "热过载继电器", "熔断器底座"};
    std::mt19937 rng(7);
    for (int i = 0; i < products; ++i) {
        const int cents = 100 + static_cast<int>(rng() % 100000);
        out << i + 1 << ',' << names[i % 4] << ',' << series[i % 10] << '-' << 16 + (i / 10) % 1000 << ' '
            << 1 + (i / 10000) % 4 << "P C" << i / 40000 << '-' << i % 10 << ",只,10,"
            << (history && i % 100 == 0 ? cents + 50 : cents) / 100.0 << '\n';
    }
}

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Processor time of the calling thread: on a busy machine the fair figure beside the wall time.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Processor time of the whole process, all its threads (not the reader, a process of its own).
double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs the event loop until done() holds or limitMs have passed since start. It sleeps until
// the next event as the program's own loop does: a loop that polled would keep a processor busy
// that the load needs (two on the development machine), and lengthen what it measures.
template <class Done>
void WaitUntil(const QElapsedTimer& start, int limitMs, Done done)
{
    QTimer wake;  // wakes the wait now and then to look at the limit
    wake.start(50);
    while (!done() && start.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A line of /proc/self/status in megabytes ("VmHWM": the peak resident set), 0 when unknown.
double StatusMegabytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1) / 1024.0;
    return 0;
}

// Phones searching the lookup server on 127.0.0.1 from threads of their own until stopped, each
// waiting pauseMs between searches (0: none).
class Phones {
public:
    Phones(int port, const std::string& code, int count, int pauseMs)
    {
        for (int p = 0; p < count; ++p)
            m_threads.emplace_back([this, port, code, pauseMs, p] { Search(port, code, pauseMs, p); });
    }
    ~Phones() { Stop(); }

    void Stop()
    {
        m_bStop = true;
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
    }
    std::size_t Answered() const { return m_ms.size(); }
    int Failed() const { return m_nFailed; }
    double MedianMs()
    {
        std::sort(m_ms.begin(), m_ms.end());
        return m_ms.empty() ? 0 : m_ms[m_ms.size() / 2];
    }

private:
    void Search(int port, const std::string& code, int pauseMs, int phone)
    {
        // What a phone types, key by key, as the page asks after each.
        static const char* const kTyped[] = {"d", "dl", "dlq", "n", "nx", "nxb", "nxb-", "nxb-16", "c", "c1", "c1-", "*"};
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        const httplib::Headers headers{{LookupServer::kCodeHeader, code}};
        for (std::size_t i = static_cast<std::size_t>(phone); !m_bStop; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::string query = kTyped[i % std::size(kTyped)];
            const auto res = client.Get("/api/find?q=" + httplib::detail::encode_query_param(query), headers);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (res && res->status == 200) {
                std::lock_guard lock(m_mutex);
                m_ms.push_back(ms);
            } else {
                ++m_nFailed;
            }
            if (pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }

    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nFailed{0};
    std::mutex m_mutex;
    std::vector<double> m_ms;
    std::vector<std::thread> m_threads;
};

}  // namespace

int main(int argc, char** argv)
{
    ReturnLargeBlocksWhenFreed();  // as the program's own main does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUORVEL_PRICEDB"))
        qputenv("QUORVEL_PRICEDB", QUORVEL_PRICEDB_TOOL);
    const int products = argc > 1 ? std::atoi(argv[1]) : 200000;
    QApplication qtApp(argc, argv);
    testsupport::TempDir dir;
    WriteCatalogueCsv(dir.File("new.csv"), products, false);
    WriteCatalogueCsv(dir.File("his.csv"), products, true);
    testsupport::WriteTextFile(dir.path(), "text.csv", "kind,line,text\n4,1,2026-12-01\n");
    const testsupport::ToolRun build = testsupport::RunPriceDb(
        {"build", dir.File("price.mdb"), "--new", dir.File("new.csv"), "--history", dir.File("his.csv"), "--texts",
         dir.File("text.csv")});
    if (build.exitCode != 0) {
        std::fprintf(stderr, "quorvel-pricedb failed: %s\n", build.output().c_str());
        return 1;
    }
    QDir::setCurrent(QString::fromStdString(dir.path()));
    SetMessageBoxHandler([](const QString& text, MessageButtons) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return MessageAnswer::Ok;
    });

    CQuorvelApp app;
    QElapsedTimer start;
    start.start();
    const double cpuAtStart = ProcessCpuMs();
    app.InitInstance();
    CMainFrame* frame = app.m_pMainWnd;
    frame->resize(1280, 900);
    CSearchWnd* view = frame->m_pSearchWnd;
    WaitUntil(start, 60000, [view] { return view->m_list.GetItemCount() != 0; });
    view->m_list.viewport()->repaint();
    const double firstRows = Ms(start);
    const double firstRowsCpu = ProcessCpuMs() - cpuAtStart;
    WaitUntil(start, 60000, [&app] { return bool(app.m_bDataLoaded); });
    const double loaded = Ms(start);

    QElapsedTimer t;
    t.start();
    SendPrivateMessage(frame, UM_SHOW_ALL);
    view->m_list.viewport()->repaint();
    const double showAll = Ms(t);

    frame->m_pNavWnd->m_editSearch.setText(QStringLiteral("c1-"));
    t.restart();
    SendPrivateMessage(frame, UM_SEARCH);
    view->m_list.viewport()->repaint();
    const double search = Ms(t);
    const int searchRows = view->m_list.GetItemCount();
    SendPrivateMessage(frame, UM_SHOW_ALL);

    QScrollBar* bar = view->m_list.verticalScrollBar();
    const int pages = 300;
    const int step = std::max(1, bar->maximum() / pages);
    double worst = 0;
    t.restart();
    for (int i = 0; i < pages; ++i) {
        QElapsedTimer one;
        one.start();
        bar->setValue(std::min(bar->maximum(), i * step));
        view->m_list.viewport()->repaint();
        worst = std::max(worst, Ms(one));
    }
    const double perPage = Ms(t) / pages;

    // Opening the bar makes what the filter reads of the table (once per table); the memory it
    // and the title clicks add is the match data.
    const double rssBeforeFilter = StatusMegabytes("VmRSS");
    t.restart();
    view->OpenFilter();
    view->m_list.viewport()->repaint();
    const double openBar = Ms(t);
    view->CloseFilter();

    // A title click sorts the whole list and repaints it; the first click on a text column also
    // places each of its texts in pinyin order, once.
    struct TitleClick {
        const char* label;
        int column;
        double ms = 0, cpu = 0;
    };
    TitleClick clicks[] = {{"price", 6}, {"name", 2}, {"model", 3}, {"name again", 2}};
    for (TitleClick& click : clicks) {
        t.restart();
        const double cpuStart = ThreadCpuMs();
        view->OnTitleClicked(click.column);
        view->m_list.viewport()->repaint();
        click.ms = Ms(t);
        click.cpu = ThreadCpuMs() - cpuStart;
        view->OnTitleClicked(click.column);
        view->OnTitleClicked(click.column);  // back to the list's own order
    }
    const double rssAfterSorts = StatusMegabytes("VmRSS");

    // The filter bar: each keystroke filters every row and repaints the list before the next.
    // Typed as a user types, over the list in its own order and sorted by price.
    struct Typing {
        const char* label;
        int sortColumn;  // -1: the list's own order
    };
    struct Keystrokes {
        double worst = 0;
        double total = 0;
        double cpu = 0;  // processor time of this thread, which filters and paints
        double cpuWorst = 0;
        int count = 0;
    };
    const Typing typings[2] = {{"list order", -1}, {"sorted by price", 6}};
    const QString queries[] = {QStringLiteral("jlc"), QStringLiteral("dz47 c1"), QStringLiteral("nxb-16 2p")};
    auto typeQueries = [&](Keystrokes (&typed)[2]) {
        for (int i = 0; i < 2; ++i) {
            if (typings[i].sortColumn >= 0)
                view->OnTitleClicked(typings[i].sortColumn);
            view->OpenFilter();
            QLineEdit& edit = view->m_filterBar.m_editFilter;
            for (const QString& query : queries) {
                edit.clear();
                for (const QChar ch : query) {
                    QElapsedTimer one;
                    one.start();
                    const double cpuStart = ThreadCpuMs();
                    edit.insert(QString(ch));
                    view->m_list.viewport()->repaint();
                    const double ms = Ms(one);
                    typed[i].worst = std::max(typed[i].worst, ms);
                    typed[i].total += ms;
                    typed[i].cpu += ThreadCpuMs() - cpuStart;
                    typed[i].cpuWorst = std::max(typed[i].cpuWorst, ThreadCpuMs() - cpuStart);
                    ++typed[i].count;
                }
            }
            view->CloseFilter();
            if (typings[i].sortColumn >= 0) {
                view->OnTitleClicked(typings[i].sortColumn);
                view->OnTitleClicked(typings[i].sortColumn);  // back to the list's own order
            }
        }
    };
    Keystrokes typed[2];
    typeQueries(typed);

    // The same keystrokes while phones search the window's catalogue, in turns with quiet rounds
    // (the machine may be shared: a quiet round before and after each loaded one shows the drift).
    std::string lookupError;
    const bool serving = app.m_phoneLookup.Start("127.0.0.1", "246810", lookupError);
    if (!serving)
        std::fprintf(stderr, "the lookup server did not start: %s\n", lookupError.c_str());
    // The last round's server answers at the program's own priority, as quorvel-cli serve does,
    // over the same catalogue: what the window's lower priority for its server is worth.
    LookupServer evenServer("246810");
    evenServer.Publish(app.Catalogue());
    const bool servingEven = evenServer.Start("127.0.0.1", 0, lookupError);
    struct PhoneRound {
        PhoneRound(const char* l, int p, int ms, bool low) : label(l), phones(p), pauseMs(ms), bLowPriority(low) {}
        const char* label;
        int phones;
        int pauseMs;
        bool bLowPriority;
        Keystrokes quietBefore[2], loaded[2], quietAfter[2];
        std::size_t answered = 0;
        int failed = 0;
        double medianMs = 0, seconds = 0;
    };
    PhoneRound rounds[] = {{"10 phones typing (a search each 150 ms)", 10, 150, true},
                           {"4 phones searching flat out", 4, 0, true},
                           {"4 phones flat out, server at normal priority", 4, 0, false}};
    for (PhoneRound& round : serving && servingEven ? std::span(rounds) : std::span<PhoneRound>()) {
        typeQueries(round.quietBefore);
        QElapsedTimer phoneTime;
        phoneTime.start();
        const int port = round.bLowPriority ? app.m_phoneLookup.Port() : evenServer.Port();
        Phones phones(port, "246810", round.phones, round.pauseMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every phone under way
        typeQueries(round.loaded);
        phones.Stop();
        round.seconds = Ms(phoneTime) / 1000.0;
        round.answered = phones.Answered();
        round.failed = phones.Failed();
        round.medianMs = phones.MedianMs();
        typeQueries(round.quietAfter);
    }
    app.m_phoneLookup.Stop();
    evenServer.Stop();

    std::printf("products                       %d\n", products);
    std::printf("first rows painted after start %.1f ms (%.1f ms processor, the reader's not counted; goal <= 300)\n",
                firstRows, firstRowsCpu);
    std::printf("whole load ended after start   %.1f ms\n", loaded);
    std::printf("show all + repaint             %.1f ms\n", showAll);
    std::printf("search \"c1-\" + repaint         %.1f ms (%d rows)\n", search, searchRows);
    std::printf("repaint per scrolled page      %.2f ms average, %.2f ms worst over %d pages\n", perPage, worst,
                pages);
    for (int i = 0; i < 2; ++i)
        std::printf("filter keystroke + repaint     %.2f ms average (%.2f ms processor), %.2f ms worst (%.2f ms "
                    "processor) over %d keys, %s (goal <= 16)\n",
                    typed[i].total / typed[i].count, typed[i].cpu / typed[i].count, typed[i].worst, typed[i].cpuWorst,
                    typed[i].count, typings[i].label);
    auto printKeys = [](const char* label, const Keystrokes (&keys)[2]) {
        for (int i = 0; i < 2; ++i)
            std::printf("  %-14s %-16s %.2f ms average (%.2f ms processor), %.2f ms worst (%.2f ms processor)\n",
                        label, i == 0 ? "list order" : "sorted by price", keys[i].total / keys[i].count,
                        keys[i].cpu / keys[i].count, keys[i].worst, keys[i].cpuWorst);
    };
    for (const PhoneRound& round : serving && servingEven ? std::span(rounds) : std::span<PhoneRound>()) {
        std::printf("filter keystroke + repaint while %s: %zu searches answered (%.0f a second, median %.1f ms), "
                    "%d failed\n",
                    round.label, round.answered, static_cast<double>(round.answered) / round.seconds, round.medianMs,
                    round.failed);
        printKeys("quiet before", round.quietBefore);
        printKeys("phones search", round.loaded);
        printKeys("quiet after", round.quietAfter);
    }
    std::printf("open the filter bar + repaint  %.1f ms (the match data made)\n", openBar);
    for (const TitleClick& click : clicks)
        std::printf("title click %-10s + repaint %.1f ms (%.1f ms processor)\n", click.label, click.ms, click.cpu);
    std::printf("match data and sort ranks      %.1f MB more resident (goal <= 30)\n", rssAfterSorts - rssBeforeFilter);
    std::printf("peak memory                    %.1f MB (now %.1f MB)\n", StatusMegabytes("VmHWM"),
                StatusMegabytes("VmRSS"));
    return 0;
}
