#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/CatalogueRows.h"

// Reads a price database in a child process, the program quorvel-mdb-reader, and replays its
// rows here.
//
// libmdb trusts the file: a damaged or hostile price.mdb can make it read out of bounds or loop
// for ever (in its catalogue and property parsing, before a single price is read). A child
// process keeps that away from the program: if the child dies or goes silent, the load ends in
// an error and the program carries on. The child only streams finished rows back through a pipe;
// it never touches the program's own state.
//
// The reader is looked for, in this order: the path in the environment variable
// QUORVEL_MDB_READER (when set, nothing else is tried); beside the running program; where the
// build tree made it.
class LoaderProcess {
public:
    enum class StartResult {
        Opened,     // the child opened the database; Replay streams its rows
        NotOpened,  // missing, unreadable, not an Access database, or the child died opening it
        NoProcess,  // no reader program was found, or it could not be started
    };

    // The child is stopped when it sends nothing for this long.
    explicit LoaderProcess(std::chrono::milliseconds silenceLimit);
    ~LoaderProcess();
    LoaderProcess(const LoaderProcess&) = delete;
    LoaderProcess& operator=(const LoaderProcess&) = delete;

    StartResult Start(const std::string& path);
    // After NotOpened: whether the reader itself said the file does not open (rather than
    // dying or saying nothing).
    bool AnsweredOpen() const { return m_bAnsweredOpen; }
    // Replays the load's events into rows, ending with StepEnded of the last table or a
    // StepFailed (also for a child that died or went silent). Returns true when all tables were read.
    bool Replay(CatalogueRows& rows);
    // Ends the child (if it still runs) and reaps it. Safe to call again.
    void Stop();

    enum class RowCount {
        AllPresent,   // every price table yields the rows its definition announces
        RowsMissing,  // a table yields fewer: its pages are missing
        Unreadable,   // the tables cannot be read at all, or the reader died
        TimedOut,     // the reader did not finish within the limit
        NoProcess,    // no reader program was found, or it could not be started
    };
    // Counts, in the reader program, the rows of the three price tables against the counts their
    // definitions announce. A load cannot tell a cut tText from a short one (it stops at its
    // first empty line), this can.
    static RowCount CountRows(const std::string& path, std::chrono::milliseconds limit);

    // Where the reader program is; empty when none is found.
    static std::string ReaderPath();

private:
    bool Fill();
    bool ReadBytes(void* out, std::size_t size);
    bool ReadU8(std::uint8_t& v) { return ReadBytes(&v, 1); }
    bool ReadU32(std::uint32_t& v);
    bool ReadString(std::string& s);
    std::string FailureDescription();

    std::chrono::milliseconds m_silenceLimit;
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_timedOut = false;
    bool m_bAnsweredOpen = false;
    std::vector<char> m_buffer;  // bytes from the child; unread ones from m_begin to m_end
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};
