// Feeds arbitrary bytes as price.mdb to the loader, read in this process so that a fault in
// libmdb or in our reader shows up here; then reads tHisPrice alone, as the reader's second
// process does, and every other table of the file field by field.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/CatalogueReader.h"
#include "catalogue/DatabaseError.h"
#include "catalogue/MdbDatabase.h"
#include "catalogue/PriceDatabase.h"

namespace {

class DiscardingSink : public CatalogueSink {
public:
    void CurrentPricesLoaded(std::vector<PriceRecord>, bool) override {}
    void DisplayTextsLoaded(std::vector<DisplayTextRow>) override {}
    void PreviousPricesLoaded(PreviousPrices, bool) override {}
    void LoadFailed(std::string) override {}
};

class DiscardingRows : public CatalogueRows {
public:
    void StepBegun(LoadStep, std::size_t) override {}
    void PriceRow(const PriceRecord&) override {}
    void TextRow(const DisplayTextRow&) override {}
    void StepEnded(LoadStep) override {}
    void StepFailed(LoadStep, const std::string&) override {}
};

void ReadEveryTable(const std::string& path)
{
    std::unique_ptr<MdbDatabase> db = MdbDatabase::Open(path);
    if (!db)
        return;
    DiscardingRows rows;
    ReadPreviousPrices(*db, rows);
    std::string text;
    for (const std::string& name : db->TableNames()) {
        try {
            std::unique_ptr<MdbTableReader> table = db->OpenTable(name);
            while (table->Next()) {
                for (std::size_t col = 0; col < table->ColumnCount(); ++col) {
                    try {
                        if (table->IsNull(col))
                            continue;
                        table->Text(col, text);
                        table->Int32(col);
                        table->Single(col);
                    } catch (const DatabaseError&) {
                    }
                }
            }
        } catch (const DatabaseError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int fd = memfd_create("price.mdb", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;

    PriceDatabase db(PriceDatabase::Isolation::InProcess);
    DiscardingSink sink;
    if (db.Open(path))
        db.LoadCatalogue(sink);
    db.Close();
    ReadEveryTable(path);
    return 0;
}
