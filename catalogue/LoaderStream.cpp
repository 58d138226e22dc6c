/*
 * Turns the bytes of one reader pipe back into CatalogueRows calls. Fill pulls bytes into a
 * growing buffer and waits with poll on the pipe, the cancel descriptor and the abort descriptor,
 * so a silence, a cancel or an abort ends a read as a failure. ReadBytes, ReadU32 and ReadString
 * decode little-endian numbers and length-prefixed strings from that buffer. ReplayEvent decodes
 * one tagged event, and Replay loops over events until the last step ends, the reader reports a
 * failure, or the stream breaks. Attach must come before any read.
 */
#include "catalogue/LoaderStream.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalogue/LoaderPipe.h"

using namespace loaderpipe;

void LoaderStream::Attach(int fd, std::chrono::milliseconds silenceLimit, int cancelFd, int abortFd)
{
    // Closing first frees a descriptor from an earlier attach and drops any bytes still buffered
    // from it.
    Close();
    m_fd = fd;
    m_cancelFd = cancelFd;
    m_abortFd = abortFd;
    m_silenceLimit = silenceLimit;
    // Cleared so that a new load's failure text does not come from the last load's timeout.
    m_timedOut = false;
}

void LoaderStream::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_begin = m_end = 0;
}

bool LoaderStream::ReadOpened(bool& ok)
{
    std::uint8_t tag = 0, answer = 0;
    if (!ReadU8(tag) || tag != TAG_OPENED || !ReadU8(answer))
        return false;
    // Only an answer of exactly 1 counts as opened; any other byte value means the reader could
    // not open the file.
    ok = answer == 1;
    return true;
}

bool LoaderStream::Replay(CatalogueRows& rows, LoadStep first, LoadStep last, Failure& failure)
{
    // Where a reader that stops would leave the load: the step under way, or the next one.
    LoadStep step = first;
    std::uint8_t tag = 0;
    while (m_fd >= 0 && ReadU8(tag)) {
        switch (ReplayEvent(tag, rows, step, first, last, failure)) {
        case Event::Replayed: continue;
        case Event::Ended: return true;
        case Event::Failed: return false;
        // Broken only leaves the switch; the break below then leaves the loop, so a stream that
        // ended, timed out or held nonsense gets the failure built after the loop.
        case Event::Broken: break;
        }
        break;
    }
    // step is where the load stood when the stream stopped: after StepEnded of step 2 with last 4,
    // step is already 3, so the failure is reported for step 3.
    failure = {step, FailureDescription()};
    return false;
}

LoaderStream::Event LoaderStream::ReplayEvent(std::uint8_t tag, CatalogueRows& rows, LoadStep& step, LoadStep first,
                                              LoadStep last, Failure& failure)
{
    std::uint32_t a = 0, b = 0, c = 0;
    switch (tag) {
    case TAG_BEGUN:
        if (!ReadStep(step, first, last) || !ReadU32(a))
            return Event::Broken;
        rows.StepBegun(step, a);
        return Event::Replayed;
    case TAG_PRICE:
        if (!ReadU32(a) || !ReadString(m_rec.strName) || !ReadString(m_rec.strModel) || !ReadString(m_rec.strUnit) ||
            !ReadU32(b) || !ReadU32(c))
            return Event::Broken;
        m_rec.nSeq = std::int32_t(a);
        m_rec.nPackQty = std::int32_t(b);
        // The price travels as the raw bits of a float and is copied back bit for bit, not
        // converted as a number.
        std::memcpy(&m_rec.fPrice, &c, sizeof c);
        rows.PriceRow(m_rec);
        return Event::Replayed;
    case TAG_TEXT:
        if (!ReadU32(a) || !ReadU32(b) || !ReadString(m_text.strText))
            return Event::Broken;
        m_text.nKind = std::int32_t(a);
        m_text.nLine = std::int32_t(b);
        rows.TextRow(m_text);
        return Event::Replayed;
    case TAG_ENDED: {
        // The step number comes from the stream and may differ from the current step; any value
        // from first to last is accepted.
        LoadStep ended = step;
        if (!ReadStep(ended, first, last))
            return Event::Broken;
        rows.StepEnded(ended);
        if (ended == last)
            return Event::Ended;
        // The next expected step follows the one just ended: ending step 2 makes step 3 current,
        // and the failure step moves with it.
        step = LoadStep(ended + 1);
        return Event::Replayed;
    }
    case TAG_FAILED: {
        LoadStep failed = step;
        std::string description;
        if (!ReadStep(failed, first, last) || !ReadString(description))
            return Event::Broken;
        failure = {failed, std::move(description)};
        return Event::Failed;
    }
    default: return Event::Broken;
    }
}

bool LoaderStream::ReadStep(LoadStep& step, LoadStep first, LoadStep last)
{
    std::uint8_t value = 0;
    // A step byte outside first..last marks the whole stream as broken rather than being clamped.
    if (!ReadU8(value) || value < first || value > last)
        return false;
    step = LoadStep(value);
    return true;
}

std::string LoaderStream::FailureDescription() const
{
    if (m_timedOut)
        return "读取数据库文件超时，文件可能已损坏";
    return "读取数据库文件时出错，文件可能已损坏";
}

bool LoaderStream::Fill()
{
    if (m_fd < 0)
        return false;
    // Keep the unread bytes at the front and read straight into the free space behind them.
    if (m_begin > 0) {
        // Compaction example: with m_begin 10 and m_end 30, the 20 unread bytes move to offset 0
        // and m_end becomes 20.
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // Doubling, or growing to m_end plus one chunk if that is larger, leaves at least kPipeChunk
    // bytes free for the read below.
    if (m_buffer.size() - m_end < kPipeChunk)
        m_buffer.resize(std::max(m_buffer.size() * 2, m_end + kPipeChunk));
    for (;;) {
        // poll() passes over a descriptor of -1.
        pollfd p[3] = {{m_fd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}, {m_abortFd, POLLIN, 0}};
        // The timeout restarts on every wait, so the silence limit measures the gap between
        // chunks, not the length of the whole load.
        int r = poll(p, 3, int(m_silenceLimit.count()));
        if (r < 0 && errno == EINTR)
            continue;
        // Only a poll that timed out sets m_timedOut, which switches FailureDescription to its
        // timeout text.
        if (r == 0) {
            m_timedOut = true;
            return false;
        }
        // A readable cancel or abort descriptor ends the read even when data is waiting on the
        // pipe as well.
        if (r < 0 || (p[1].revents & POLLIN) || (p[2].revents & POLLIN))
            return false;
        ssize_t n = read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 means the reader closed its end of the pipe.
        if (n <= 0)
            return false;
        m_end += std::size_t(n);
        return true;
    }
}

bool LoaderStream::ReadBytes(void* out, std::size_t size)
{
    while (m_end - m_begin < size)
        if (!Fill())
            return false;
    std::memcpy(out, m_buffer.data() + m_begin, size);
    m_begin += size;
    return true;
}

bool LoaderStream::ReadU32(std::uint32_t& v)
{
    unsigned char b[4];
    if (!ReadBytes(b, 4))
        return false;
    // Bytes arrive least significant first: 01 00 00 00 decodes to 1.
    v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
}

bool LoaderStream::ReadString(std::string& s)
{
    std::uint32_t size = 0;
    // The length is checked against kLongestText before any waiting, so a garbage length can
    // neither stall the read nor grow the buffer without limit.
    if (!ReadU32(size) || size > kLongestText)
        return false;
    while (m_end - m_begin < size)
        if (!Fill())
            return false;
    s.assign(m_buffer.data() + m_begin, size);
    m_begin += size;
    return true;
}
