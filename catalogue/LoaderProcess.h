#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

#include "catalogue/CatalogueRows.h"
#include "catalogue/CatalogueSink.h"
#include "catalogue/LoaderStream.h"

class LoadAbort;

// Reads a price database in a child process, the program quorvel-mdb-reader, and replays its
// rows here.
//
// libmdb trusts the file: a damaged or hostile price.mdb can make it read out of bounds or loop
// for ever (in its catalogue and property parsing, before a single price is read). A child
// process keeps that away from the program: if the child dies or goes silent, the load ends in
// an error and the program carries on. The child only streams finished rows back through pipes;
// it never touches the program's own state.
//
// The two price tables are read at the same time: the reader sends tNewPrice and tText through
// one pipe while a copy of it sends tHisPrice through another.
//
// The reader is looked for, in this order: the path in the environment variable
// QUORVEL_MDB_READER (when set, nothing else is tried); beside the running program; where the
// build tree made it.
class LoaderProcess {
public:
    enum class StartResult {
        Opened,     // the child opened the database; Replay or Load streams its rows
        NotOpened,  // missing, unreadable, not an Access database, or the child died opening it
        NoProcess,  // no reader program was found, or it could not be started
    };

    // The child is stopped when it sends nothing for this long, or at once when abort (if any,
    // outliving this) is raised; an aborted load is not told to anyone.
    explicit LoaderProcess(std::chrono::milliseconds silenceLimit, const LoadAbort* abort = nullptr);
    ~LoaderProcess();
    LoaderProcess(const LoaderProcess&) = delete;
    LoaderProcess& operator=(const LoaderProcess&) = delete;

    StartResult Start(const std::string& path);
    // After NotOpened: whether the reader itself said the file does not open (rather than
    // dying or saying nothing).
    bool AnsweredOpen() const { return m_bAnsweredOpen; }
    // Replays the load's events into rows, in table order, ending with StepEnded of the last
    // table or a StepFailed (also for a child that died or went silent). Returns true when all
    // tables were read.
    bool Replay(CatalogueRows& rows);
    // The load as CatalogueAssembler hands it to sink after Replay, with the previous prices
    // assembled on a thread of their own while the current prices arrive. Every call reaches
    // sink on the calling thread, in the same order. Returns true when all tables were read.
    bool Load(CatalogueSink& sink);
    // Ends the child (if it still runs) and reaps it. Safe to call again.
    void Stop();

    // Where the reader program is; empty when none is found.
    static std::string ReaderPath();

private:
    bool Spawn(const std::string& reader, const std::string& path);
    void Cancel();
    void Finish();

    bool Aborted() const;

    std::chrono::milliseconds m_silenceLimit;
    const LoadAbort* m_pAbort;
    pid_t m_pid = -1;
    bool m_bAnsweredOpen = false;
    LoaderStream m_current;   // the answer to opening, tNewPrice and tText
    LoaderStream m_previous;  // tHisPrice
    int m_cancelFd = -1;      // readable once the previous prices are no longer wanted
};
