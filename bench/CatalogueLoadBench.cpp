// Loading a large price database: time and peak memory, against mdb-export of the same three
// tables, one after another, in the same run.
//
//     bench_catalogue_load [--products N] [--runs R] [--keep FILE]
//
// Targets for 200,000 products: the load (both price tables and the texts) in at most half the
// wall time of mdb-export and at most 0.7 times its processor time, the loading process under
// 150 MB at its peak. Beside them, for information: the same load with what it precomputes for the
// queries (the snapshot, the folded models, the price-adjustment list), as the window waits for it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalogue/CatalogueFiller.h"
#include "catalogue/CatalogueSnapshot.h"
#include "catalogue/PriceDatabase.h"
#include "tools/pricedb/JetDatabaseWriter.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using pricedb::JetCell;
using pricedb::JetType;

const char* const kMaterials[] = {"不锈钢", "铸铁", "碳钢", "黄铜", "PVC", "铸钢", "锻钢", "球墨铸铁"};
const char* const kKinds[] = {"球阀", "闸阀", "截止阀", "止回阀", "蝶阀", "法兰", "弯头", "三通", "过滤器", "安全阀"};
const char* const kUnits[] = {"个", "台", "只", "套", "件"};

// tNewPrice and tHisPrice of products rows, about one previous price in ten different, and tText.
void WriteCatalogue(const std::string& path, int products)
{
    pricedb::JetDatabaseWriter db;
    std::string error;
    std::vector<pricedb::JetColumn> columns = {{"seq", JetType::Long},  {"name", JetType::Text},
                                               {"model", JetType::Text}, {"unit", JetType::Text},
                                               {"qty", JetType::Long},   {"price", JetType::Single}};
    pricedb::JetTable* current = db.AddTable("tNewPrice", columns, &error);
    pricedb::JetTable* previous = db.AddTable("tHisPrice", columns, &error);
    pricedb::JetTable* texts = db.AddTable(
        "tText", {{"kind", JetType::Long}, {"line", JetType::Long}, {"text", JetType::Text}}, &error);
    if (!current || !previous || !texts) {
        std::fprintf(stderr, "cannot define the tables: %s\n", error.c_str());
        std::exit(1);
    }
    std::mt19937 random(1);
    for (int i = 0; i < products; ++i) {
        std::string name = std::string(kMaterials[random() % std::size(kMaterials)]) + kKinds[random() % std::size(kKinds)];
        std::string model = "Q" + std::to_string(40 + random() % 60) + "F-" + std::to_string(10 + random() % 30) + "P DN"
            + std::to_string(15 + random() % 300) + "-" + std::to_string(i);
        const char* unit = kUnits[random() % std::size(kUnits)];
        float price = float(random() % 1000000) / 100.0f;
        std::int32_t qty = std::int32_t(1 + random() % 100);
        JetCell row[] = {JetCell::Int(i + 1), JetCell::Text(name), JetCell::Text(model), JetCell::Text(unit), JetCell::Int(qty),
                         JetCell::Single(price)};
        current->AddRow(row, &error);
        if (i % 20 != 0) {  // some products are new in this list
            if (i % 10 == 1)
                row[5] = JetCell::Single(price * 0.95f);
            previous->AddRow(row, &error);
        }
    }
    for (int line = 1; line <= 5; ++line) {
        JetCell row[] = {JetCell::Int(1), JetCell::Int(line), JetCell::Text("关于我们：阀门与管件的制造商")};
        texts->AddRow(row, &error);
    }
    JetCell date[] = {JetCell::Int(4), JetCell::Int(1), JetCell::Text("2026-12-01")};
    texts->AddRow(date, &error);
    if (!db.WriteFile(path, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs a program and returns what it printed (nothing when it failed).
std::string RunCapture(const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return out;
}

// Peak resident memory of this process so far, in kB.
long PeakRssKb()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    long kb = 0;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    if (f)
        std::fclose(f);
    return kb;
}

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// --measure-load PATH child|in-process|snapshot: one load as the program makes it at start, in a
// fresh process. Prints the wall time from Open to Close, the processor time of the process and
// its reader, the peak memory of the process (the catalogue's owner) and the rows loaded.
// "snapshot" reads as "child" does and then also builds what a load precomputes for the queries
// before the window may use it: the snapshot with the folded models and the price-adjustment list.
int MeasureLoad(const std::string& path, const std::string& mode)
{
    PriceCatalogue catalogue;
    CatalogueFiller filler(catalogue);
    double cpuBefore = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
    auto start = Clock::now();
    PriceDatabase db(mode == "in-process" ? PriceDatabase::Isolation::InProcess
                                          : PriceDatabase::Isolation::ChildProcess);
    if (!db.Open(path) || !db.LoadCatalogue(filler))
        return 1;
    db.Close();
    std::size_t rows = catalogue.m_vecPrices.size() + catalogue.m_mapHistory.size();
    CatalogueSnapshotPtr snapshot;
    if (mode == "snapshot") {
        snapshot = CatalogueSnapshot::FromCatalogue(std::move(catalogue));
        snapshot->Prices().Models();
        snapshot->PriceChanges();
    }
    double wall = Seconds(Clock::now() - start);
    double cpu = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    std::printf("%.4f %.4f %ld %zu\n", wall, cpu, PeakRssKb(), rows);
    // The program keeps what it loaded: taking 400,000 records apart again is no part of a
    // load, and would only weigh on this process when it is timed from outside.
    std::fflush(stdout);
    std::_Exit(0);
}

// --measure-export PATH: mdb-export of the three tables to /dev/null, one after the other.
int MeasureExport(const std::string& path)
{
    auto start = Clock::now();
    for (const char* table : {"tNewPrice", "tText", "tHisPrice"}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::string program = "/usr/bin/mdb-export";
        char* argv[] = {program.data(), const_cast<char*>(path.c_str()), const_cast<char*>(table), nullptr};
        pid_t pid = 0;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }
    std::printf("%.4f %.4f 0 0\n", Seconds(Clock::now() - start), CpuSeconds(RUSAGE_CHILDREN));
    return 0;
}

struct Series {
    std::vector<double> wall, cpu;
    long peakKb = 0;
    std::size_t rows = 0;

    void Measure(const std::vector<std::string>& args)
    {
        double w = 0, c = 0;
        long kb = 0;
        std::size_t n = 0;
        std::string out = RunCapture(args);
        if (std::sscanf(out.c_str(), "%lf %lf %ld %zu", &w, &c, &kb, &n) != 4) {
            std::fprintf(stderr, "measurement failed: %s\n", args[1].c_str());
            std::exit(1);
        }
        wall.push_back(w);
        cpu.push_back(c);
        peakKb = std::max(peakKb, kb);
        rows = n;
    }

    void Print(const char* what) const
    {
        std::printf("%-44s wall median %.3f s (best %.3f), processor time median %.3f s\n", what, Median(wall),
                    *std::min_element(wall.begin(), wall.end()), Median(cpu));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int products = 200000;
    int runs = 5;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--measure-load" && i + 2 < argc)
            return MeasureLoad(argv[i + 1], argv[i + 2]);
        if (a == "--measure-export" && i + 1 < argc)
            return MeasureExport(argv[i + 1]);
        if (a == "--products" && i + 1 < argc)
            products = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--products N] [--runs R] [--keep FILE]\n", argv[0]);
            return 2;
        }
    }
    std::string dir = std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = keep.empty() ? dir + "/price.mdb" : keep;
    auto made = Clock::now();
    WriteCatalogue(path, products);
    std::printf("database: %d products, %.1f MB, written in %.2f s\n", products,
                double(std::filesystem::file_size(path)) / 1e6, Seconds(Clock::now() - made));

    // Each measurement in a fresh process, as the program loads at start; the three kinds take
    // turns so that a busy machine weighs on all of them alike.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    Series child, here, snapshot, exported;
    for (int r = 0; r < runs; ++r) {
        child.Measure({self, "--measure-load", path, "child"});
        here.Measure({self, "--measure-load", path, "in-process"});
        snapshot.Measure({self, "--measure-load", path, "snapshot"});
        exported.Measure({self, "--measure-export", path});
    }
    std::printf("rows loaded: %zu (both price tables), %d runs each\n", child.rows, runs);
    child.Print("load, reader in a child (the program's way)");
    here.Print("load, reader in the same process");
    snapshot.Print("load and the queries' snapshot built");
    exported.Print("mdb-export of tNewPrice, tText and tHisPrice");
    std::printf("peak memory of the process holding the catalogue: %.1f MB (reader in a child), %.1f MB (same process), "
                "%.1f MB (with the snapshot)\n",
                child.peakKb / 1024.0, here.peakKb / 1024.0, snapshot.peakKb / 1024.0);
    const double wallRatio = Median(child.wall) / Median(exported.wall);
    const double cpuRatio = Median(child.cpu) / Median(exported.cpu);
    std::printf("load against mdb-export (medians): wall %.2fx, processor time %.2fx\n", wallRatio, cpuRatio);
    bool ok = wallRatio <= 0.5 && cpuRatio <= 0.7 && child.peakKb < 150 * 1024;
    std::printf("targets (wall at most 0.5x, processor time at most 0.7x, under 150 MB): %s\n", ok ? "met" : "MISSED");
    if (keep.empty())
        std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
