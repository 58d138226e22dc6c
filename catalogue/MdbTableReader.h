#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <mdbtools.h>

// One table of an open Jet database, read row by row in the order the file stores the rows.
// Fields are taken by position from each row's raw bytes: the null bits, numbers as stored and
// text as stored. libmdb's bound text can not serve here: it shows NULL and the empty text alike,
// rounds floats to eight digits and formats numbers in the process locale.
//
// Every failure throws DatabaseError with a description that names the table, row and column.
class MdbTableReader {
public:
    // Takes ownership of table, whose columns must have been read. fileSize bounds the row
    // count that the table definition claims.
    MdbTableReader(MdbHandle* mdb, MdbTableDef* table, std::size_t fileSize);
    ~MdbTableReader();
    MdbTableReader(const MdbTableReader&) = delete;
    MdbTableReader& operator=(const MdbTableReader&) = delete;

    std::size_t ColumnCount() const { return m_columns.size(); }
    // The number of rows the table definition announces; only a hint for reserving space.
    std::size_t RowCountHint() const;

    // A damaged page or a file cut short does not stop the reading: libmdb passes over what it
    // cannot read, and the table just looks shorter. These two compare the table with what its
    // definition announces and throw DatabaseError naming the table and the counts.
    // The pages the table's usage map gives must all lie within the file.
    void RequirePagesWithinFile() const;
    // Reads on to the end (rows the caller passed over by its own rules count as read) and
    // requires as many rows as the definition announces.
    void RequireAnnouncedRows();

    // Schema checks, made before the first row: at least count columns; column col holds a
    // number (any numeric type) or something that reads as text.
    void RequireColumns(std::size_t count) const;
    void RequireNumber(std::size_t col) const;
    void RequireText(std::size_t col) const;

    // Moves to the next row; false after the last one.
    bool Next();
    // Goes back before the first row: the next Next reads the first row again, also after
    // another table of the file took the page buffer meanwhile.
    void Rewind();
    // 1 for the first row returned by Next.
    std::size_t RowNumber() const { return m_rowNumber; }

    bool IsNull(std::size_t col) const;
    // Numbers of the declared types are taken bit for bit; other numeric types are converted
    // (to the nearest value, ties to even). A value that does not fit throws.
    std::int32_t Int32(std::size_t col) const;
    float Single(std::size_t col) const;
    // The value as GBK text. Text columns are decoded from their stored form; numbers, dates,
    // Yes/No and GUIDs are written out in a locale-independent form.
    void Text(std::size_t col, std::string& gbk) const;

    // Builds the code page table that text decoding uses, which otherwise happens at the first
    // text: done before a process forks, the copies share it.
    static void PrepareTextDecoding();

private:
    struct FieldBytes {
        const unsigned char* data;
        std::size_t size;
    };

    const MdbColumn& Column(std::size_t col) const { return *m_columns[col]; }
    std::string Where(std::size_t col) const;
    std::string ColumnLabel(std::size_t col) const;
    [[noreturn]] void Damaged(std::size_t col) const;
    FieldBytes Bytes(std::size_t col, std::size_t minSize) const;
    double NumberAsDouble(std::size_t col) const;
    void ReadMemo(std::size_t col, std::string& raw) const;
    void DecodeText(const unsigned char* data, std::size_t size, std::string& gbk) const;

    MdbHandle* m_mdb;
    MdbTableDef* m_table;
    std::size_t m_fileSize;
    std::vector<MdbColumn*> m_columns;
    std::vector<MdbField> m_fields;
    bool m_started = false;
    bool m_finished = false;
    unsigned int m_pageRow = 0;
    std::size_t m_rowNumber = 0;
    // Scratch buffers reused from row to row.
    mutable std::u16string m_utf16;
    mutable std::string m_raw;
    mutable std::string m_gbk;
};
