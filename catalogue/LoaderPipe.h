#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/CatalogueRows.h"

// The streams between quorvel-mdb-reader and LoaderProcess: one record per event of the load,
// numbers little-endian, texts as a u32 byte count and the bytes. A load comes through two
// pipes read at the same time: the first carries the answer to opening the file, then tNewPrice
// and tText; the second tHisPrice, read by a second reader process meanwhile.
namespace loaderpipe {

enum Tag : std::uint8_t {
    TAG_OPENED = 'O',  // u8 ok
    TAG_BEGUN = 'B',   // u8 step, u32 row hint
    TAG_PRICE = 'P',   // u32 seq, str name, str model, str unit, u32 pack, u32 price bits
    TAG_TEXT = 'T',    // u32 kind, u32 line, str text
    TAG_ENDED = 'E',   // u8 step
    TAG_FAILED = 'F',  // u8 step, str description
};

// Large pieces and a large pipe: each hand-over between the two processes costs a wake-up, which
// on a busy machine can take milliseconds.
constexpr std::size_t kPipeChunk = 256 * 1024;
constexpr int kPipeSize = 1024 * 1024;
// No text of a price database comes near this; a longer one means the stream is broken.
constexpr std::uint32_t kLongestText = 256u << 20;

// The reader's side: encodes the events and writes them to fd in large pieces. When the other
// side stops listening the process ends at once (exit status 1): nobody wants the rest.
class PipeWriter : public CatalogueRows {
public:
    explicit PipeWriter(int fd);

    void Opened(bool ok);
    void StepBegun(LoadStep step, std::size_t rowHint) override;
    void PriceRow(const PriceRecord& rec) override;
    void TextRow(const DisplayTextRow& row) override;
    void StepEnded(LoadStep step) override;
    void StepFailed(LoadStep step, const std::string& description) override;
    void Flush();

private:
    void MaybeFlush()
    {
        if (m_buf.size() >= kPipeChunk)
            Flush();
    }
    // Room for size more bytes at the end of the buffer: an event is written in one piece.
    char* Room(std::size_t size)
    {
        std::size_t at = m_buf.size();
        m_buf.resize(at + size);
        return m_buf.data() + at;
    }
    static char* U8(char* p, std::uint8_t v)
    {
        *p = char(v);
        return p + 1;
    }
    static char* U32(char* p, std::uint32_t v);
    static char* Str(char* p, const std::string& s);
    static std::size_t StrSize(const std::string& s) { return 4 + s.size(); }

    int m_fd;
    std::string m_buf;
};

}  // namespace loaderpipe
