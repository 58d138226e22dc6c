#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/CatalogueSnapshot.h"
#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "export/ExportRecords.h"
#include "export/PriceChangeExport.h"
#include "platform/CodePage.h"
#include "query/CatalogueQueries.h"

// quorvel-cli export FILE [--search TEXT | --changes] [--replace]: writes the list into the sheet
// "最新价格" of the workbook FILE, as the window's "导出结果" does: the search view's rows for TEXT
// ("*" for every product), or without --search every product, as "显示全部" lists them. With
// --changes the price-adjustment list goes into the sheet "调价列表" instead, as the list's
// "导出调价列表" writes it. FILE is made or updated in place as the window's export would. An
// existing FILE that is not a workbook is replaced only with --replace, where the window would
// ask.
int RunExportCommand(const CliContext& context, const std::vector<std::string>& args)
{
    std::string file;
    std::string search;
    bool searching = false;
    bool changes = false;
    bool replace = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--replace") {
            replace = true;
        } else if (word == "--changes") {
            changes = true;
        } else if (word == "--search" || word.starts_with("--search=")) {
            if (word == "--search") {
                if (i + 1 >= args.size()) {
                    std::fprintf(stderr, "quorvel-cli: --search needs a text\n");
                    return CLI_USAGE;
                }
                search = args[++i];
            } else {
                search = word.substr(9);
            }
            searching = true;
        } else if (word.starts_with("--") || !file.empty()) {
            std::fprintf(stderr, "quorvel-cli: export takes a file name, --search TEXT or --changes, and --replace\n");
            return CLI_USAGE;
        } else {
            file = word;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "quorvel-cli: export needs the name of the workbook to write\n");
        return CLI_USAGE;
    }
    if (searching && changes) {
        std::fprintf(stderr, "quorvel-cli: export takes either --search or --changes\n");
        return CLI_USAGE;
    }
    if (searching && search.empty()) {
        std::fprintf(stderr, "请输入型号规格信息\n");
        return CLI_USAGE;
    }

    CliCatalogue loaded;
    const int status = LoadCliCatalogue(context.strDbPath, loaded);
    if (!loaded.bLoaded)
        return status;
    if (changes && status != CLI_OK) {
        std::fprintf(stderr, "%s\n", kMsgPriceChangesUnavailable);
        return status;
    }
    const CatalogueSnapshotPtr catalogue = CatalogueSnapshot::FromCatalogue(std::move(loaded.catalogue));
    const PriceTable& prices = catalogue->Prices();
    RowIndices rows;
    if (changes)
        rows = AllRows(catalogue->PriceChanges()->size());
    else
        rows = searching ? SearchRows(prices, codepage::Utf8ToGbk(search)) : AllRows(prices.size());
    if (rows.empty()) {
        // The window does nothing for an empty list; here the file asked for is not written.
        std::fprintf(stderr, "quorvel-cli: the list is empty, nothing was exported\n");
        return CLI_FAILED;
    }
    std::string error;
    const ExcelExporter::OtherFile other = replace ? ExcelExporter::OtherFile::Replace : ExcelExporter::OtherFile::Refuse;
    const ExportOutcome outcome = changes ? ExportPriceChanges(file, *catalogue->PriceChanges(), rows, other, error)
                                          : ExportRecords(file, prices.Records(), rows, other, error);
    if (outcome != ExportOutcome::Written) {
        std::fprintf(stderr, "%s\n", error.c_str());
        if (outcome == ExportOutcome::NotAWorkbook)
            std::fprintf(stderr, "quorvel-cli: %s is not a workbook; add --replace to replace it with one\n",
                         file.c_str());
        return CLI_FAILED;
    }
    std::printf("%zu\t%s\n", rows.size(), file.c_str());
    return status;
}
