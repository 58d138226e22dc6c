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
    U8(TAG_OPENED);
    U8(ok ? 1 : 0);
    Flush();
}

void PipeWriter::StepBegun(LoadStep step, std::size_t rowHint)
{
    U8(TAG_BEGUN);
    U8(std::uint8_t(step));
    U32(std::uint32_t(std::min<std::size_t>(rowHint, UINT32_MAX)));
}

void PipeWriter::PriceRow(const PriceRecord& rec)
{
    U8(TAG_PRICE);
    U32(std::uint32_t(rec.nSeq));
    Str(rec.strName);
    Str(rec.strModel);
    Str(rec.strUnit);
    U32(std::uint32_t(rec.nPackQty));
    std::uint32_t bits;
    std::memcpy(&bits, &rec.fPrice, sizeof bits);
    U32(bits);
    MaybeFlush();
}

void PipeWriter::TextRow(const DisplayTextRow& row)
{
    U8(TAG_TEXT);
    U32(std::uint32_t(row.nKind));
    U32(std::uint32_t(row.nLine));
    Str(row.strText);
    MaybeFlush();
}

void PipeWriter::StepEnded(LoadStep step)
{
    U8(TAG_ENDED);
    U8(std::uint8_t(step));
    Flush();
}

void PipeWriter::StepFailed(LoadStep step, const std::string& description)
{
    U8(TAG_FAILED);
    U8(std::uint8_t(step));
    Str(description);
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
        if (n <= 0)
            _exit(1);  // the program stopped listening
        p += n;
        left -= std::size_t(n);
    }
    m_buf.clear();
}

void PipeWriter::U32(std::uint32_t v)
{
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    m_buf.append(b, 4);
}

void PipeWriter::Str(const std::string& s)
{
    U32(std::uint32_t(s.size()));
    m_buf.append(s);
}

}  // namespace loaderpipe
