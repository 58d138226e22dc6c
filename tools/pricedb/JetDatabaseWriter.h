#pragma once
// Writes Access 2000 (Jet 4) database files: tables of Long Integer, Single and Text columns
// (and a few other fixed-size types), any number of rows, NULLs allowed, no indexes.
//
//     pricedb::JetDatabaseWriter db;
//     JetTable* t = db.AddTable("tText", {{"kind", JetType::Long}, {"text", JetType::Text, 255}}, &err);
//     t->AddRow(std::array{JetCell::Int(1), JetCell::Text("关于")}, &err);
//     db.WriteFile("out.mdb", &err);
//
// Rows are encoded as they are added, so a table holds about the size of its file pages.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/pricedb/JetTable.h"

namespace pricedb {

class JetDatabaseWriter {
public:
    JetDatabaseWriter();
    ~JetDatabaseWriter();
    JetDatabaseWriter(const JetDatabaseWriter&) = delete;
    JetDatabaseWriter& operator=(const JetDatabaseWriter&) = delete;

    // The creation date stamped into the file. The writer reads no clock, so the same content
    // always gives the same bytes; the default is 2024-01-01.
    void SetCreationDate(int year, int month, int day);

    // A new, empty table owned by the writer, written in the order added. Returns nullptr, with
    // the reason in error, when the definition is unusable or the name is taken.
    JetTable* AddTable(std::string name, std::vector<JetColumn> columns, std::string* error);

    // Writes the database to path: complete or not at all (see WriteFileAtomically).
    bool WriteFile(const std::string& path, std::string* error);

    // Writes the database to an open stream, from its current position.
    bool WriteTo(std::FILE* out, std::string* error);

private:
    std::vector<std::unique_ptr<JetTable>> m_tables;
    double m_created;
};

// Days since 1899-12-30, the day count Access stores dates and times as.
double AccessDate(int year, int month, int day);

}  // namespace pricedb
