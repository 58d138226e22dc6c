// quorvel --screenshot: the real program, started in a folder with or without price.mdb.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/Fixture.h"

namespace {

// Runs the program with its current directory in dir, as a user starts it beside price.mdb.
testsupport::ToolRun RunIn(const std::string& dir, const std::vector<std::string>& args)
{
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    testsupport::ToolRun run;
    try {
        run = testsupport::RunTool(QUORVEL_PROGRAM, args);
    } catch (...) {
        std::filesystem::current_path(old);
        throw;
    }
    std::filesystem::current_path(old);
    return run;
}

// Sets an environment variable for the programs a test starts, and puts it back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// The largest difference of one colour channel between two equally large images.
int LargestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int red = std::abs(qRed(p) - qRed(q));
            const int green = std::abs(qGreen(p) - qGreen(q));
            const int blue = std::abs(qBlue(p) - qBlue(q));
            largest = std::max({largest, red, green, blue});
        }
    }
    return largest;
}

// Of the 2 x 2 blocks of device pixels in r (even coordinates) that hold dark text, the share that
// is not one colour: a text drawn at one pixel and enlarged has none, a sharp one many.
double SharpTextShare(const QImage& img, const QRect& r)
{
    int withText = 0;
    int sharp = 0;
    for (int y = r.top() & ~1; y + 1 <= r.bottom(); y += 2) {
        for (int x = r.left() & ~1; x + 1 <= r.right(); x += 2) {
            const QRgb block[] = {img.pixel(x, y), img.pixel(x + 1, y), img.pixel(x, y + 1), img.pixel(x + 1, y + 1)};
            if (std::none_of(std::begin(block), std::end(block), [](QRgb c) { return qGray(c) < 100; }))
                continue;
            ++withText;
            sharp += std::any_of(std::begin(block), std::end(block), [&](QRgb c) { return c != block[0]; });
        }
    }
    return withText == 0 ? 0.0 : static_cast<double>(sharp) / withText;
}

// Dark pixels (text) in a rectangle; the empty list has only its grey grid there.
int DarkPixels(const QImage& img, const QRect& r)
{
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(img.pixel(x, y)) < 60;
    return dark;
}

}  // namespace

TEST(Screenshot, ShowsTheWindowAfterTheLoadAtTheAskedSize)
{
    testsupport::TempDir loaded;
    testsupport::MakeDatabase(loaded.path(),
                              "seq,name,model,unit,qty,price\n"
                              "1,交流接触器,CJX2-0910,台,20,45.5\n"
                              "2,交流接触器,CJX2-1210,台,20,52\n"
                              "3,小型断路器,NXB-63 C16,只,120,13.8\n",
                              std::nullopt, "kind,line,text\n4,1,2026-12-01\n5,1,400-820-1234\n");
    testsupport::TempDir empty;

    for (const char* size : {"820x600", "1920x1040"}) {
        SCOPED_TRACE(size);
        const std::string file = loaded.File(std::string("shot-") + size + ".png");
        const testsupport::ToolRun run = RunIn(loaded.path(), {"--screenshot", file, "--size", size});
        ASSERT_EQ(run.exitCode, 0) << run.output();
        EXPECT_NE(run.out.find("written"), std::string::npos);
        const QImage shot(QString::fromStdString(file));
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(QString::number(shot.width()) + "x" + QString::number(shot.height()), QString(size));
    }

    // Against the same window without a database: the rows and the date from the database.
    const std::string emptyFile = empty.File("shot.png");
    const testsupport::ToolRun run = RunIn(empty.path(), {"--screenshot", emptyFile, "--size", "820x600"});
    ASSERT_EQ(run.exitCode, 0) << run.output();
    EXPECT_NE(run.err.find("初始化数据库接口失败!"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("did not end"), std::string::npos) << run.err;  // the failed open ends the wait
    const QImage withData(QString::fromStdString(loaded.File("shot-820x600.png")));
    const QImage withoutData(QString::fromStdString(emptyFile));
    ASSERT_EQ(withoutData.size(), QSize(820, 600));
    const QRect rows(214, 190, 580, 60);  // the first rows of the search view's list
    EXPECT_GT(DarkPixels(withData, rows), 200);
    EXPECT_EQ(DarkPixels(withoutData, rows), 0);
    const QRect date(10, 10, 190, 20);
    EXPECT_NE(withData.copy(date), withoutData.copy(date));
}

TEST(Screenshot, HiDpiScreenDoublesThePixelsAndKeepsTheLayout)
{
    testsupport::TempDir dir;
    testsupport::MakeDatabase(dir.path(),
                              "seq,name,model,unit,qty,price\n"
                              "1,交流接触器,CJX2-0910,台,20,45.5\n"
                              "2,小型断路器,NXB-63 C16,只,120,13.8\n",
                              std::nullopt, "kind,line,text\n4,1,2026-12-01\n5,1,400-820-1234\n");
    constexpr int kW = 820;
    constexpr int kH = 600;
    // Skin images copied 1:1, where the window of 820 x 600 puts them (left, top of the window)
    // and the part of the image that shows there (the panel buttons carry their captions on the
    // left part, the minimise button is a pixel narrower than its image).
    struct Placed {
        int nId;
        QPoint at;
        QRect part;
    };
    const Placed placed[] = {
        {131, {0, 66}, {0, 0, 287, 84}},
        {137, {kW - 155, 66}, {0, 0, 6, 84}},
        {132, {104, 37}, {0, 0, 9, 29}},
        {132, {335, 37}, {0, 0, 9, 29}},
        {149, {290, 94}, {0, 0, 71, 30}},
        {136, {kW - 233, 98}, {0, 0, 53, 22}},
        {138, {kW - 120, 94}, {0, 0, 84, 26}},
        {133, {kW - 87, 5}, {0, 0, 22, 23}},
        {134, {kW - 57, 5}, {0, 0, 23, 23}},
        {135, {kW - 28, 5}, {0, 0, 23, 23}},
        {147, {0, 150}, {0, 0, 194, 44}},
        {145, {6 + 130, 150 + 65}, {130, 0, 52, 36}},
        {145, {6 + 130, 150 + 155}, {130, 0, 52, 36}},
    };
    // JPEG decoders may round a colour differently; a misplaced or enlarged image is far off.
    constexpr int kTolerance = 8;

    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const std::string file = dir.File("shot-" + std::to_string(scale) + ".png");
        testsupport::ToolRun run;
        {
            ScopedEnv factor("QT_SCALE_FACTOR", std::to_string(scale).c_str());
            run = RunIn(dir.path(), {"--screenshot", file, "--size", "820x600"});
        }
        ASSERT_EQ(run.exitCode, 0) << run.output();
        const QImage shot = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), QSize(kW, kH) * scale);

        const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        auto source = [&](int nId) {
            return QImage(QStringLiteral(QUORVEL_SOURCE_DIR "/res/skin/%1%2.jpg").arg(nId).arg(suffix))
                .convertToFormat(QImage::Format_RGB32);
        };
        for (const Placed& p : placed) {
            SCOPED_TRACE(p.nId);
            const QImage image = source(p.nId);
            ASSERT_FALSE(image.isNull());
            const QRect part(p.part.topLeft() * scale, p.part.size() * scale);
            const QRect inShot(p.at * scale, p.part.size() * scale);
            EXPECT_LE(LargestDifference(shot.copy(inShot), image.copy(part)), kTolerance);
        }
        // The header's background, stretched: a column clear of controls holds its rows.
        const QImage background = source(130);
        for (int y = 0; y < 150 * scale; ++y) {
            if (y >= 44 * scale && y < 66 * scale)
                continue;  // the contact line's row
            EXPECT_LE(LargestDifference(shot.copy(650 * scale, y, 1, 1), background.copy(0, y, 1, 1)), kTolerance)
                << "row " << y;
        }
        // Texts are drawn at the screen's density, not enlarged from a one-pixel drawing.
        if (scale == 2) {
            const QRect rows(214 * scale, 190 * scale, 580 * scale, 40 * scale);  // the list's first rows
            EXPECT_GT(SharpTextShare(shot, rows), 0.5);
            const QRect links(30 * scale, 44 * scale, 780 * scale, 18 * scale);  // links and contact line
            EXPECT_GT(SharpTextShare(shot, links), 0.5);
        }
    }
}

TEST(Screenshot, BadCommandLinesStopBeforeAnythingStarts)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("shot.png");
    const std::vector<std::vector<std::string>> cases = {
        {"--screenshot", file, "--size", "800x600"},   // below the window's minimum
        {"--screenshot", file, "--size", "1024"},
        {"--screenshot", file, "--size", "99999x800"},
        {"--screenshot", file, "--size"},
        {"--screenshot"},
        {"--size", "1024x768"},                          // a size without a screenshot
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const testsupport::ToolRun run = RunIn(dir.path(), args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: quorvel"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}
