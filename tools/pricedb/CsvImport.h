#pragma once
#include <string>
#include <vector>

#include "tools/pricedb/JetDatabaseWriter.h"

namespace pricedb {

// Adds table tableName to db from the CSV file at path. The header row names the columns; the
// first types.size() columns get those types, any further ones are Text (readers that take
// columns by position ignore them). Long and Single fields are decimal numbers ("-12",
// "12.5", "1e3"; spaces around them are ignored); an unquoted empty field is NULL and a quoted
// one the empty text. On bad input returns false with "path:line: reason" (or "path: reason")
// in error.
bool ImportCsvTable(JetDatabaseWriter& db, const std::string& tableName, const std::vector<JetType>& types,
                    const std::string& path, std::string* error);

}  // namespace pricedb
