#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/CatalogueRows.h"

// One pipe from quorvel-mdb-reader (see catalogue/LoaderPipe.h): its events turned back into
// calls of CatalogueRows. Whatever the other end sends, a replay ends either with StepEnded of
// its last step or with a failure: the reader's own, or one for a stream that broke off, held
// nonsense, went silent for the silence limit, or was cancelled. The failure is returned, not
// replayed, so that the reader can be stopped before anyone hears of it.
class LoaderStream {
public:
    struct Failure {
        LoadStep step = STEP_CURRENT_PRICES;
        std::string description;
    };

    LoaderStream() = default;
    ~LoaderStream() { Close(); }
    LoaderStream(const LoaderStream&) = delete;
    LoaderStream& operator=(const LoaderStream&) = delete;

    // Takes over fd. A readable cancelFd or abortFd (not owned, -1 for none) ends a replay under
    // way.
    void Attach(int fd, std::chrono::milliseconds silenceLimit, int cancelFd = -1, int abortFd = -1);
    void Close();

    // The first event of a load: whether the reader could open the file. False when the stream
    // ended or broke before it.
    bool ReadOpened(bool& ok);
    // Replays the events of steps first to last into rows; true when step last ended, otherwise
    // failure says where and why (rows has not had its StepFailed).
    bool Replay(CatalogueRows& rows, LoadStep first, LoadStep last, Failure& failure);

private:
    enum class Event { Replayed, Ended, Failed, Broken };
    Event ReplayEvent(std::uint8_t tag, CatalogueRows& rows, LoadStep& step, LoadStep first, LoadStep last,
                      Failure& failure);
    bool ReadStep(LoadStep& step, LoadStep first, LoadStep last);
    std::string FailureDescription() const;

    bool Fill();
    bool ReadBytes(void* out, std::size_t size);
    bool ReadU8(std::uint8_t& v) { return ReadBytes(&v, 1); }
    bool ReadU32(std::uint32_t& v);
    bool ReadString(std::string& s);

    int m_fd = -1;
    int m_cancelFd = -1;
    int m_abortFd = -1;
    std::chrono::milliseconds m_silenceLimit{0};
    bool m_timedOut = false;
    std::vector<char> m_buffer;  // bytes from the reader; unread ones from m_begin to m_end
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    PriceRecord m_rec;  // reused from row to row: its texts keep their room
    DisplayTextRow m_text;
};
