/*
 * Encodes the load events for the pipe. Each method reserves the event's exact size with Room,
 * writes the tag and fields through U8, U32 and Str, and leaves the bytes in m_buf. Row events are
 * flushed only once the buffer reaches kPipeChunk. Opened, StepEnded and StepFailed flush at once,
 * so the other side gets them without waiting for more rows.
 */
#include "catalogue/LoaderPipe.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace loaderpipe {

PipeWriter::PipeWriter(int fd) : m_fd(fd)
{
    m_buf.reserve(2 * kPipeChunk);
}

void PipeWriter::Opened(bool ok)
{
    char* p = Room(2);
    p = U8(p, TAG_OPENED);
    U8(p, ok ? 1 : 0);
    Flush();
}

void PipeWriter::StepBegun(LoadStep step, std::size_t rowHint)
{
    char* p = Room(6);
    p = U8(p, TAG_BEGUN);
    p = U8(p, std::uint8_t(step));
    // A row hint above UINT32_MAX is sent as UINT32_MAX.
    U32(p, std::uint32_t(std::min<std::size_t>(rowHint, UINT32_MAX)));
}

void PipeWriter::PriceRow(const PriceRecord& rec)
{
    std::uint32_t bits;
    // The float's bits are sent unchanged, as a u32.
    std::memcpy(&bits, &rec.fPrice, sizeof bits);
    char* p = Room(1 + 4 + StrSize(rec.strName) + StrSize(rec.strModel) + StrSize(rec.strUnit) + 4 + 4);
    p = U8(p, TAG_PRICE);
    p = U32(p, std::uint32_t(rec.nSeq));
    p = Str(p, rec.strName);
    p = Str(p, rec.strModel);
    p = Str(p, rec.strUnit);
    p = U32(p, std::uint32_t(rec.nPackQty));
    U32(p, bits);
    MaybeFlush();
}

void PipeWriter::TextRow(const DisplayTextRow& row)
{
    char* p = Room(1 + 4 + 4 + StrSize(row.strText));
    p = U8(p, TAG_TEXT);
    p = U32(p, std::uint32_t(row.nKind));
    p = U32(p, std::uint32_t(row.nLine));
    Str(p, row.strText);
    MaybeFlush();
}

void PipeWriter::StepEnded(LoadStep step)
{
    char* p = Room(2);
    p = U8(p, TAG_ENDED);
    U8(p, std::uint8_t(step));
    Flush();
}

void PipeWriter::StepFailed(LoadStep step, const std::string& description)
{
    char* p = Room(2 + StrSize(description));
    p = U8(p, TAG_FAILED);
    p = U8(p, std::uint8_t(step));
    Str(p, description);
    Flush();
}

void PipeWriter::Flush()
{
    const char* p = m_buf.data();
    std::size_t left = m_buf.size();
    while (left > 0) {
        ssize_t n = write(m_fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns nothing, or fails with any error other than EINTR, ends the
        // process. After a partial write, the loop continues from where the write stopped.
        if (n <= 0)
            _exit(1);  // the program stopped listening
        p += n;
        left -= std::size_t(n);
    }
    m_buf.clear();
}

char* PipeWriter::U32(char* p, std::uint32_t v)
{
    // Little-endian: 0x01020304 goes out as the bytes 04 03 02 01.
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    std::memcpy(p, b, 4);
    return p + 4;
}

char* PipeWriter::Str(char* p, const std::string& s)
{
    p = U32(p, std::uint32_t(s.size()));
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

}  // namespace loaderpipe
