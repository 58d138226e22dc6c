#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "catalogue/CatalogueSink.h"

class LoadAbort;
class LoaderProcess;
class MdbDatabase;

// The local price database price.mdb: opened, read into the catalogue and closed again in one
// go on the loading thread. The loader reports through a CatalogueSink and never touches the
// live catalogue itself.
class PriceDatabase {
public:
    enum class Isolation {
        ChildProcess,  // read by quorvel-mdb-reader: a damaged file can not take the program down
        InProcess,     // read here (for the fuzzer and for comparisons)
    };

    // A child that sends nothing for silenceLimit (a reader caught in a loop) is stopped.
    explicit PriceDatabase(Isolation isolation = Isolation::ChildProcess,
                           std::chrono::milliseconds silenceLimit = std::chrono::seconds(10));
    ~PriceDatabase();
    PriceDatabase(const PriceDatabase&) = delete;
    PriceDatabase& operator=(const PriceDatabase&) = delete;

    // True when the file is an Access database whose catalogue could be read. False also when
    // the reader program can not be found or started. Shows nothing; the caller reports
    // "初始化数据库接口失败!", with GetOpenReason() as the reason.
    bool Open(const std::string& path);
    // Why the last Open failed, in a few words of Chinese for the user (文件不存在, 不是 Access
    // 数据库, 没有读取权限, …), UTF-8; empty after a successful Open.
    const std::string& GetOpenReason() const { return m_strOpenReason; }
    // The same in English (the system's text where it has one), the command line's detail.
    const std::string& GetOpenError() const { return m_strOpenError; }
    // Reads tNewPrice, tText and tHisPrice in that order, handing each finished table to sink.
    // A failure ends the load with sink.LoadFailed("导入数据库出错：<statement>,<description>")
    // and false. Requires a successful Open.
    bool LoadCatalogue(CatalogueSink& sink);
    // Releases whatever is open. Safe to call again when nothing is open.
    void Close();
    // Later opens and loads end at once, told to nobody, when abort is raised (it must outlive
    // them). Only a load in the reader process can be ended so.
    void SetAbort(const LoadAbort* abort) { m_pAbort = abort; }

private:
    Isolation m_isolation;
    std::chrono::milliseconds m_silenceLimit;
    const LoadAbort* m_pAbort = nullptr;
    std::unique_ptr<LoaderProcess> m_pProcess;   // the child reading the file
    std::unique_ptr<MdbDatabase> m_pConnection;  // the file, when read in this process
    std::string m_strOpenError;
    std::string m_strOpenReason;
};
