#include "WorkbookTool.h"

#include "platform/CodePage.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace exporttest {
namespace {

const std::string kTool = std::string(QUORVEL_SOURCE_DIR) + "/tests/export/workbook_tool.py";

bool RunCapture(const std::vector<std::string>& argv, std::string& out, std::string& err)
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    // Read both pipes; the tool's error output is small, so reading it after stdout is safe
    // only if stdout closes first: read them alternately until both end.
    char buf[65536];
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        fd_set fds;
        FD_ZERO(&fds);
        if (outOpen)
            FD_SET(outPipe[0], &fds);
        if (errOpen)
            FD_SET(errPipe[0], &fds);
        if (select(std::max(outPipe[0], errPipe[0]) + 1, &fds, nullptr, nullptr, nullptr) < 0)
            break;
        if (outOpen && FD_ISSET(outPipe[0], &fds)) {
            ssize_t n = read(outPipe[0], buf, sizeof buf);
            if (n <= 0)
                outOpen = false;
            else
                out.append(buf, static_cast<std::size_t>(n));
        }
        if (errOpen && FD_ISSET(errPipe[0], &fds)) {
            ssize_t n = read(errPipe[0], buf, sizeof buf);
            if (n <= 0)
                errOpen = false;
            else
                err.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

}  // namespace

QJsonValue Tool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"/usr/bin/python3", kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out, err;
    bool ok = RunCapture(argv, out, err);
    EXPECT_TRUE(ok) << "workbook_tool.py " << args.front() << " failed:\n" << err;
    if (!ok)
        return {};
    QJsonParseError perr;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + out + "]"), &perr);
    EXPECT_EQ(perr.error, QJsonParseError::NoError) << out;
    return doc.array().at(0);
}

QJsonObject Read(const std::string& path)
{
    return Tool({"read", path}).toObject();
}

std::vector<std::string> Faults(const std::string& path)
{
    std::vector<std::string> out;
    for (const QJsonValue& v : Tool({"check", path}).toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

std::vector<std::string> DiffOutside(const std::string& a, const std::string& b, const std::string& sheet)
{
    std::vector<std::string> out;
    for (const QJsonValue& v : Tool({"same", a, b, sheet}).toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

void Make(const std::string& kind, const std::string& out, const std::string& arg)
{
    Tool({"make", kind, out, arg});
}

QJsonObject SheetNamed(const QJsonObject& book, const QString& name)
{
    for (const QJsonValue& s : book["sheets"].toArray())
        if (s.toObject()["name"].toString() == name)
            return s.toObject();
    ADD_FAILURE() << "no sheet " << name.toStdString();
    return {};
}

QStringList SheetNames(const QJsonObject& book)
{
    QStringList names;
    for (const QJsonValue& s : book["sheets"].toArray())
        names << s.toObject()["name"].toString();
    return names;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

ScratchDir::ScratchDir()
{
    char tmpl[] = "/tmp/quorvel-export-XXXXXX";
    const char* p = mkdtemp(tmpl);
    if (p == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = p;
}

ScratchDir::~ScratchDir()
{
    chmod(m_path.c_str(), 0700);
    nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> ScratchDir::Entries() const
{
    std::vector<std::string> out;
    if (DIR* d = opendir(m_path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

ExportRow Record(int seq, const std::string& name, const std::string& model, const std::string& unit, int pack,
                 double price)
{
    return ExportRow{seq, codepage::Utf8ToGbk(name), codepage::Utf8ToGbk(model), codepage::Utf8ToGbk(unit), pack,
                     price};
}

std::vector<ExportRow> SampleRecords(int n, int nameRepeat)
{
    static const char* const kNames[] = {"不锈钢合页", "静音滑轨", "铝合金拉手", "液压闭门器", "磁吸门碰"};
    static const char* const kUnits[] = {"个", "副", "套", "只"};
    std::vector<ExportRow> out;
    for (int k = 0; k < n; ++k) {
        std::string name;
        for (int i = 0; i < nameRepeat; ++i)
            name += kNames[(k + i) % 5];
        out.push_back(Record(1000 + k, name + std::to_string(k), "QV-" + std::to_string(k) + "/A", kUnits[k % 4],
                             6 + k % 50, (50 + k % 997 * 137) / 100.0));
    }
    return out;
}

}  // namespace exporttest
