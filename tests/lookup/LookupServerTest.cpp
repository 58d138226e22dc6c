// The lookup server over real price databases (made by quorvel-pricedb) and over snapshots made
// here, asked over HTTP on 127.0.0.1 by cpp-httplib's client; answers read back by Qt's JSON
// parser.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "catalogue/CatalogueSnapshot.h"
#include "lookup/LookupAccess.h"
#include "lookup/LookupServer.h"
#include "platform/CodePage.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/Fixture.h"

namespace {

constexpr char kCode[] = "204815";

httplib::Headers WithCode(const std::string& code = kCode)
{
    return {{LookupServer::kCodeHeader, code}};
}

QJsonObject ParseJson(const std::string& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
    return doc.object();
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find(separator, begin)) != std::string::npos; begin = end + 1)
        parts.push_back(text.substr(begin, end - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

std::string S(const QJsonValue& value)
{
    return value.isDouble() ? std::to_string(value.toInt()) : value.toString().toStdString();
}

// A snapshot of count products named name-0, name-1, …
CatalogueSnapshotPtr Products(const std::string& model, int count)
{
    std::vector<PriceRecord> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({i + 1, codepage::Utf8ToGbk("断路器"), model + "-" + std::to_string(i),
                        codepage::Utf8ToGbk("个"), 10, 1.5f + static_cast<float>(i)});
    return CatalogueSnapshot::Empty()->WithCurrentPrices(std::move(rows), true);
}

// A server of our own on a free port of 127.0.0.1.
struct RunningServer {
    LookupServer server{kCode};
    RunningServer()
    {
        std::string error;
        if (!server.Start("127.0.0.1", 0, error))
            throw std::runtime_error(error);
    }
    httplib::Client Client() const
    {
        httplib::Client client("127.0.0.1", server.Port());
        client.set_read_timeout(20, 0);
        return client;
    }
};

// quorvel-cli serve on a database, and a client for it.
struct ServeProcess {
    testsupport::ChildProcess process;
    int port = 0;
    explicit ServeProcess(const std::string& db)
        : process({QUORVEL_CLI, "--db", db, "serve", "--port", "0", "--pin", kCode},
                  testsupport::ChildProcess::Errors::Separate)
    {
        const std::string url = process.ReadLine();
        const std::size_t colon = url.rfind(':');
        EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
        EXPECT_EQ(process.ReadLine(), std::string("访问码: ") + kCode);
        port = colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
    }
    httplib::Client Client() const
    {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(20, 0);
        return client;
    }
};

}  // namespace

// The rows and their order are those of quorvel-cli find, for the price list and the
// price-adjustment list, with pinyin, separators, several terms and no terms.
TEST(LookupServer, AnswersTheRowsOfFindInItsOrder)
{
    testsupport::TempDir dir;
    const std::string db = dir.File("price.mdb");
    ASSERT_EQ(testsupport::RunPriceDb({"demo", db, "--products", "2000"}).exitCode, 0);
    ServeProcess serve(db);
    httplib::Client client = serve.Client();

    for (const bool changes : {false, true}) {
        for (const std::string query : {"", "dlq", "DZ47", "断路器 2p", "nxb63", "ＮＸＢ-63", "球阀 dn5", "zzzzqqq"}) {
            SCOPED_TRACE((changes ? "changes: " : "prices: ") + query);
            std::vector<std::string> args{"--db", db, "find", "--", query};
            if (changes)
                args.insert(args.begin() + 3, "--changes");
            const testsupport::ToolRun find = testsupport::RunTool(QUORVEL_CLI, args);
            ASSERT_EQ(find.exitCode, 0) << find.err;
            std::vector<std::string> lines = Split(find.out, '\n');
            lines.erase(lines.begin());  // the titles
            if (!lines.empty() && lines.back().empty())
                lines.pop_back();

            const auto res = client.Get("/api/find?limit=500&q=" + httplib::detail::encode_query_param(query) +
                                            (changes ? "&changes=1" : ""),
                                        WithCode());
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200) << res->body;
            const QJsonObject answer = ParseJson(res->body);
            EXPECT_EQ(answer["date"].toString(), "2026-01-01");
            EXPECT_EQ(answer["total"].toInt(), static_cast<int>(lines.size()));
            const QJsonArray rows = answer["rows"].toArray();
            ASSERT_EQ(rows.size(), std::min<qsizetype>(500, static_cast<qsizetype>(lines.size())));
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const QJsonObject row = rows[i].toObject();
                const std::vector<std::string> cells = Split(lines[static_cast<std::size_t>(i)], '\t');
                // find's columns: 序列, 产品名称, 型号规格, then 单位, 装箱数, 面价(元) or
                // 原列表价(元), 现列表价(元), 差额(元), 涨幅.
                const std::vector<std::string> got =
                    changes
                        ? std::vector{S(row["name"]),  S(row["model"]), S(row["old"]),
                                      S(row["price"]), S(row["diff"]),  S(row["pct"])}
                        : std::vector{S(row["name"]), S(row["model"]), S(row["unit"]), S(row["pack"]), S(row["price"])};
                ASSERT_EQ(got, std::vector(cells.begin() + 1, cells.end())) << "row " << i;
            }
            if (query == "dlq" && !changes) {  // the pinyin initials mark 断路器 (小型断路器) in the name
                EXPECT_EQ(rows[0].toObject()["marks"].toObject()["name"].toArray()[0].toArray(), QJsonArray({2, 5}));
            }
        }
    }
    serve.process.Signal(SIGTERM);
    EXPECT_EQ(serve.process.ExitCode(), 0);
}

// Every request needs the code; the page's ?pin= sets a cookie that stands for it afterwards;
// ten wrong codes from one address lock it out for a minute, the right code included.
TEST(LookupServer, AccessCodeCookieAndLockOut)
{
    RunningServer running;
    running.server.Publish(Products("A", 3));
    httplib::Client client = running.Client();

    struct Case {
        const char* path;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases{
        {"/api/find?q=a", {}, 401},
        {"/api/find?q=a&pin=204815", {}, 401},  // the API takes the header or the cookie only
        {"/api/find?q=a", WithCode("204816"), 401},
        {"/api/find?q=a", WithCode("2048150"), 401},
        {"/api/find?q=a", {{"Cookie", "x=1; quorvel_pin=204814"}}, 401},
        {"/api/find?q=a", WithCode(), 200},
        {"/api/find?q=a", {{"Cookie", "x=1; quorvel_pin=204815"}}, 200},
        {"/", {}, 401},
        {"/lookup.js", {}, 401},
        {"/lookup.js", WithCode(), 200},
        {"/?pin=204815", {}, 200},
        {"/../../etc/passwd", WithCode(), 404},
        {"/price.mdb", WithCode(), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto res = client.Get(c.path, c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
    }
    const auto page = client.Get("/?pin=204815");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Set-Cookie").rfind("quorvel_pin=204815;", 0), 0u);
    EXPECT_NE(page->body.find("<title>手机查价</title>"), std::string::npos);
    EXPECT_EQ(client.Post("/api/find", "q=a", "application/x-www-form-urlencoded")->status, 404);
    EXPECT_EQ(running.server.ServedClients(), 1u);

    // Three wrong codes so far; seven more lock the address out, and the right code then fails too.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(client.Get("/api/find", WithCode("000000"))->status, 401);
    const auto locked = client.Get("/api/find", WithCode());
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->status, 429);
    EXPECT_EQ(locked->get_header_value("Retry-After"), "60");
}

// The lock-out's clock: wrong codes older than a minute do not count, and the lock ends after a
// minute; another address is not affected.
TEST(LookupServer, LockOutCountsOneMinute)
{
    using namespace std::chrono;
    LookupAccess access(kCode);
    const auto t0 = LookupAccess::Clock::now();
    EXPECT_EQ(access.Check("10.0.0.2", "1", t0), LookupAccess::Verdict::WrongCode);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(access.Check("10.0.0.2", "1", t0 + seconds(30 + i)), LookupAccess::Verdict::WrongCode);
    // The first wrong code has left the window: nine within the minute, still in.
    EXPECT_EQ(access.Check("10.0.0.2", "1", t0 + seconds(61)), LookupAccess::Verdict::WrongCode);
    EXPECT_EQ(access.Check("10.0.0.2", kCode, t0 + seconds(61)), LookupAccess::Verdict::Allowed);
    EXPECT_EQ(access.Check("10.0.0.2", "1", t0 + seconds(62)), LookupAccess::Verdict::WrongCode);
    EXPECT_EQ(access.Check("10.0.0.2", kCode, t0 + seconds(62)), LookupAccess::Verdict::LockedOut);
    EXPECT_EQ(access.Check("10.0.0.3", kCode, t0 + seconds(62)), LookupAccess::Verdict::Allowed);
    EXPECT_EQ(access.Check("10.0.0.2", kCode, t0 + seconds(121)), LookupAccess::Verdict::LockedOut);
    EXPECT_EQ(access.Check("10.0.0.2", kCode, t0 + seconds(122)), LookupAccess::Verdict::Allowed);
    EXPECT_EQ(access.Check("10.0.0.2", "", t0 + seconds(122)), LookupAccess::Verdict::NoCode);

    EXPECT_TRUE(LookupAccess::SameCode("123456", "123456"));
    for (const char* other : {"", "12345", "1234567", "123457", "023456"})
        EXPECT_FALSE(LookupAccess::SameCode("123456", other)) << other;
    const std::string code = LookupAccess::RandomCode();
    EXPECT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
}

// 50 rows unless limit says otherwise, at most 500; hostile bytes in the query or in the
// catalogue's own texts still give JSON that parses back to the same texts.
TEST(LookupServer, LimitsAndHostileBytes)
{
    RunningServer running;
    std::vector<PriceRecord> rows;
    for (int i = 0; i < 800; ++i)
        rows.push_back({i + 1, "name", "M-" + std::to_string(i), "pc", 1, 2.0f});
    const std::string tricky = "\"q\\<script>&\x01\t\x7f";
    rows.push_back({801, tricky, "M-\xff\xfe", codepage::Utf8ToGbk("个"), 1, 2.0f});
    running.server.Publish(CatalogueSnapshot::Empty()->WithCurrentPrices(std::move(rows), true));
    httplib::Client client = running.Client();

    struct Case {
        std::string query;
        int status;
        int shown;
    };
    const std::vector<Case> cases{
        {"q=m", 200, 50},
        {"q=m&limit=7", 200, 7},
        {"q=m&limit=500", 200, 500},
        {"q=m&limit=100000", 200, 500},
        {"q=m&limit=0", 400, -1},
        {"q=m&limit=-3", 400, -1},
        {"q=m&limit=2x", 400, -1},
        {"q=%22q%5C%3Cscript", 200, 1},
        {"q=%FF%FE%00%01", 200, -1},
        {"q=%00", 200, -1},
        {"q=" + std::string(300, 'a'), 400, -1},
        {"q=%E2%80%A8'%22);", 200, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto res = client.Get("/api/find?" + c.query, WithCode());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(res->body.find('<'), std::string::npos);  // safe inside a page too
        const QJsonObject answer = ParseJson(res->body);
        if (c.status != 200) {
            EXPECT_FALSE(answer["error"].toString().isEmpty());
        } else if (c.shown >= 0) {
            EXPECT_EQ(answer["rows"].toArray().size(), c.shown);
        }
    }
    const auto res = client.Get("/api/find?q=%22q%5C%3Cscript", WithCode());
    const QJsonObject row = ParseJson(res->body)["rows"].toArray()[0].toObject();
    EXPECT_EQ(row["name"].toString().toStdString(), codepage::GbkToUtf8(tricky));
    EXPECT_EQ(row["unit"].toString(), QStringLiteral("个"));
    EXPECT_EQ(row["marks"].toObject()["name"].toArray()[0].toArray(), QJsonArray({0, 10}));
}

// A load that ended in an error is served as that error, not as the rows it read; a server not
// given a catalogue yet says it is still loading.
TEST(LookupServer, ServesTheErrorOfAFailedLoad)
{
    testsupport::TempDir dir;
    for (const testsupport::DamagedDatabase& damaged : testsupport::MakeDamagedDatabases(dir.path())) {
        SCOPED_TRACE(damaged.name);
        ServeProcess serve(damaged.path);
        httplib::Client client = serve.Client();
        const auto res = client.Get("/api/find?q=", WithCode());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        const QJsonObject answer = ParseJson(res->body);
        EXPECT_TRUE(answer["error"].toString().contains(QStringLiteral("价格数据不完整")));
        EXPECT_FALSE(answer.contains("rows"));
    }
    RunningServer running;
    const auto res = running.Client().Get("/api/find?q=", WithCode());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(ParseJson(res->body)["error"].toString(), QStringLiteral("数据还在加载中，请稍等！"));
}

// Phones keep asking while loads put new catalogues in place: every answer is whole and comes
// from one catalogue, never a mix.
TEST(LookupServer, AnswersWhileAReloadSwapsTheCatalogue)
{
    RunningServer running;
    const CatalogueSnapshotPtr a = Products("A", 300);
    const CatalogueSnapshotPtr b = Products("B", 700);
    running.server.Publish(a);
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; !done; ++i) {
            // A new snapshot now and then, so that one a request still holds may be let go meanwhile.
            running.server.Publish(i % 2 ? a : i % 10 == 0 ? Products("B", 700) : b);
            if (i % 7 == 0)
                running.server.PublishError("数据还在加载中，请稍等！");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::thread> phones;
    std::atomic<int> answered{0}, fromA{0}, fromB{0}, wrong{0};
    for (int p = 0; p < 4; ++p) {
        phones.emplace_back([&] {
            httplib::Client client = running.Client();
            for (int i = 0; i < 60; ++i) {
                const auto res = client.Get("/api/find?q=&limit=500", WithCode());
                if (!res) {
                    ++wrong;
                    continue;
                }
                ++answered;
                if (res->status == 503)
                    continue;
                const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
                const QJsonArray rows = answer["rows"].toArray();
                const QString first = rows.isEmpty() ? QString() : rows[0].toObject()["model"].toString();
                const int total = answer["total"].toInt();
                const QString last = rows.isEmpty() ? QString() : rows.last().toObject()["model"].toString();
                const bool isA = total == 300 && rows.size() == 300 && first == "A-0" && last == "A-299";
                const bool isB = total == 700 && rows.size() == 500 && first == "B-0" && last == "B-499";
                isA ? ++fromA : isB ? ++fromB : ++wrong;
            }
        });
    }
    for (std::thread& phone : phones)
        phone.join();
    done = true;
    loader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(answered, 240);
    EXPECT_GT(fromA + fromB, 0);
}

// A port another server listens on is refused, never shared: two servers on one port would split
// the phones between two access codes.
TEST(LookupServer, APortInUseIsNotShared)
{
    RunningServer first;
    LookupServer second("111111");
    std::string error;
    EXPECT_FALSE(second.Start("127.0.0.1", first.server.Port(), error));
    EXPECT_NE(error.find(std::to_string(first.server.Port())), std::string::npos) << error;
    // Once it has stopped, its port is free again at once.
    const int port = first.server.Port();
    first.server.Stop();
    EXPECT_TRUE(second.Start("127.0.0.1", port, error)) << error;
}
