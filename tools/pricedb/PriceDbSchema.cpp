/*
 * Supplies the fixed column lists of the price tables and the text table and fills such a table
 * from rows held in memory. Each table is created through JetDatabaseWriter::AddTable, and each
 * row is passed to JetTable::AddRow as an array of cells in column order. The text cells point
 * into the caller's row strings, which outlive each AddRow call.
 */
#include "tools/pricedb/PriceDbSchema.h"

#include <array>

namespace pricedb {

std::vector<JetColumn> PriceTableColumns()
{
    return {
        {"序号", JetType::Long},   {"产品名称", JetType::Text, 255}, {"型号规格", JetType::Text, 255},
        {"单位", JetType::Text, 255}, {"装箱数", JetType::Long},     {"面价", JetType::Single},
    };
}

std::vector<JetColumn> TextTableColumns()
{
    return {{"类别", JetType::Long}, {"行号", JetType::Long}, {"内容", JetType::Text, 255}};
}

bool AddPriceTable(JetDatabaseWriter& db, const std::string& name, const std::vector<ProductRow>& rows,
                   std::string* error)
{
    JetTable* table = db.AddTable(name, PriceTableColumns(), error);
    if (!table)
        return false;
    for (const ProductRow& r : rows) {
        const std::array cells{JetCell::Int(r.nSeq),  JetCell::Text(r.strName),    JetCell::Text(r.strModel),
                               JetCell::Text(r.strUnit), JetCell::Int(r.nPackQty), JetCell::Single(r.fPrice)};
        // rowCount() counts only accepted rows, so the failing row's 1-based number is rowCount()
        // + 1; the writer's message gets the table name and that number in front.
        if (!table->AddRow(cells, error)) {
            if (error)
                *error = name + " row " + std::to_string(table->rowCount() + 1) + ": " + *error;
            return false;
        }
    }
    return true;
}

bool AddTextTable(JetDatabaseWriter& db, const std::vector<TextRow>& rows, std::string* error)
{
    JetTable* table = db.AddTable(kTextTable, TextTableColumns(), error);
    if (!table)
        return false;
    for (const TextRow& r : rows) {
        const std::array cells{JetCell::Int(r.nKind), JetCell::Int(r.nLine), JetCell::Text(r.strText)};
        if (!table->AddRow(cells, error)) {
            if (error)
                *error = std::string(kTextTable) + " row " + std::to_string(table->rowCount() + 1) + ": " + *error;
            return false;
        }
    }
    return true;
}

}  // namespace pricedb
