#include "catalogue/CatalogueReader.h"

#include <new>

#include "catalogue/DatabaseError.h"
#include "catalogue/PriceCatalogue.h"

const char* LoadStatement(LoadStep step)
{
    switch (step) {
    case STEP_CURRENT_PRICES: return "SELECT * FROM tNewPrice";
    case STEP_DISPLAY_TEXTS: return "SELECT * FROM tText";
    case STEP_PREVIOUS_PRICES: return "SELECT * FROM tHisPrice";
    }
    return "";
}

namespace {

enum PriceColumn : std::size_t { COL_SEQ, COL_NAME, COL_MODEL, COL_UNIT, COL_PACK_QTY, COL_PRICE, PRICE_COLUMNS };
enum TextColumn : std::size_t { COL_KIND, COL_LINE, COL_TEXT, TEXT_COLUMNS };

void CheckPriceSchema(const MdbTableReader& t)
{
    t.RequireColumns(PRICE_COLUMNS);
    for (std::size_t col : {COL_SEQ, COL_PACK_QTY, COL_PRICE})
        t.RequireNumber(col);
    for (std::size_t col : {COL_NAME, COL_MODEL, COL_UNIT})
        t.RequireText(col);
}

void ReadPriceRow(const MdbTableReader& t, PriceRecord& rec)
{
    if (!t.IsNull(COL_SEQ))
        rec.nSeq = t.Int32(COL_SEQ);
    if (!t.IsNull(COL_NAME))
        t.Text(COL_NAME, rec.strName);
    if (!t.IsNull(COL_MODEL))
        t.Text(COL_MODEL, rec.strModel);
    if (!t.IsNull(COL_UNIT))
        t.Text(COL_UNIT, rec.strUnit);
    if (!t.IsNull(COL_PACK_QTY))
        rec.nPackQty = t.Int32(COL_PACK_QTY);
    if (!t.IsNull(COL_PRICE))
        rec.fPrice = t.Single(COL_PRICE);
}

int LineCount(int kind)
{
    switch (kind) {
    case TEXT_ABOUT: return kAboutLines;
    case TEXT_CONTACT: return kContactLines;
    case TEXT_MANUAL: return kManualLines;
    default: return 1;  // kinds 4 and 5 take any line number
    }
}

bool HasNull(const MdbTableReader& t)
{
    for (std::size_t col = 0; col < PRICE_COLUMNS; ++col)
        if (t.IsNull(col))
            return true;
    return false;
}

class Loader {
public:
    Loader(MdbDatabase& db, CatalogueRows& rows) : m_db(db), m_rows(rows) {}

    bool ReadCurrentPricesAndTexts()
    {
        return Step(STEP_CURRENT_PRICES, [this](MdbTableReader& t) { ReadPrices(t); })
            && Step(STEP_DISPLAY_TEXTS, [this](MdbTableReader& t) { ReadTexts(t); });
    }

    bool ReadPreviousPrices()
    {
        return Step(STEP_PREVIOUS_PRICES, [this](MdbTableReader& t) { ReadPrices(t); });
    }

    // For a loader that starts at tHisPrice: the row buffer does not yet hold what tNewPrice
    // left in it.
    void StartWithoutCurrentPrices() { m_bBufferUnknown = true; }

private:
    template <typename ReadRows>
    bool Step(LoadStep step, ReadRows readRows)
    {
        static const char* const kTables[] = {"tNewPrice", "tText", "tHisPrice"};
        try {
            std::unique_ptr<MdbTableReader> table = m_db.OpenTable(kTables[step]);
            if (step == STEP_DISPLAY_TEXTS) {
                table->RequireColumns(TEXT_COLUMNS);
                table->RequireNumber(COL_KIND);
                table->RequireNumber(COL_LINE);
                table->RequireText(COL_TEXT);
            } else {
                CheckPriceSchema(*table);
            }
            m_rows.StepBegun(step, table->RowCountHint());
            readRows(*table);
            // A table that lost pages or rows must not pass for a shorter list: a dealer would
            // see products missing and prices changed that did not change. Checked after the
            // rows, so that what could be read is still handed over, marked incomplete.
            table->RequirePagesWithinFile();
            table->RequireAnnouncedRows();
            // Without it the header has no date and any offered version looks newer.
            if (step == STEP_DISPLAY_TEXTS && m_strPriceDate.empty())
                throw DatabaseError("tText: no price date (kind 4)");
            m_rows.StepEnded(step);
            return true;
        } catch (const DatabaseError& e) {
            m_rows.StepFailed(step, e.what());
        } catch (const std::bad_alloc&) {
            m_rows.StepFailed(step, "内存不足");
        }
        return false;
    }

    void ReadPrices(MdbTableReader& t)
    {
        bool more = t.Next();
        // A first row without NULLs sets every field of the buffer, whatever it held before.
        if (more && m_bBufferUnknown && HasNull(t)) {
            m_rec = LastCurrentPrice();
            t.Rewind();
            more = t.Next();
        }
        m_bBufferUnknown = false;
        for (; more; more = t.Next()) {
            ReadPriceRow(t, m_rec);
            m_rows.PriceRow(m_rec);
        }
    }

    // The row buffer as reading tNewPrice leaves it. Should tNewPrice fail, the load ends there
    // and these rows are never handed over, so what was read so far is as good as anything.
    PriceRecord LastCurrentPrice()
    {
        PriceRecord rec;
        try {
            std::unique_ptr<MdbTableReader> table = m_db.OpenTable("tNewPrice");
            CheckPriceSchema(*table);
            while (table->Next())
                ReadPriceRow(*table, rec);
        } catch (const DatabaseError&) {
        }
        return rec;
    }

    void ReadTexts(MdbTableReader& t)
    {
        while (t.Next()) {
            if (!t.IsNull(COL_KIND))
                m_text.nKind = t.Int32(COL_KIND);
            if (m_text.nKind < TEXT_ABOUT || m_text.nKind > TEXT_CONTACT_PHONE)
                break;
            if (!t.IsNull(COL_LINE))
                m_text.nLine = t.Int32(COL_LINE);
            if (m_text.nLine < 1)
                break;
            if (!t.IsNull(COL_TEXT))
                t.Text(COL_TEXT, m_text.strText);
            int kind = m_text.nKind;
            if (kind >= TEXT_PRICE_DATE || m_text.nLine <= LineCount(kind)) {
                m_rows.TextRow(m_text);
                if (kind == TEXT_PRICE_DATE)
                    m_strPriceDate = m_text.strText;  // the last one is the one shown
            }
        }
    }

    MdbDatabase& m_db;
    CatalogueRows& m_rows;
    PriceRecord m_rec;              // the row buffer of both price tables
    bool m_bBufferUnknown = false;  // m_rec lacks what tNewPrice would have left in it
    DisplayTextRow m_text;          // kind, line and text of the tText rows
    std::string m_strPriceDate;     // as the last tText row of kind 4 gave it
};

}  // namespace

bool ReadCatalogue(MdbDatabase& db, CatalogueRows& rows)
{
    Loader loader(db, rows);
    return loader.ReadCurrentPricesAndTexts() && loader.ReadPreviousPrices();
}

bool ReadCurrentPricesAndTexts(MdbDatabase& db, CatalogueRows& rows)
{
    return Loader(db, rows).ReadCurrentPricesAndTexts();
}

bool ReadPreviousPrices(MdbDatabase& db, CatalogueRows& rows)
{
    Loader loader(db, rows);
    loader.StartWithoutCurrentPrices();
    return loader.ReadPreviousPrices();
}
