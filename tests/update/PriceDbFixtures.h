#pragma once
// Price databases for the update tests, written by quorvel-pricedb ($QUORVEL_PRICEDB).

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tests/support/ChildProcess.h"

// Writes a price database of the given number of products, dated date (YYYY-MM-DD; no date
// text when empty), to path; CSV files are left beside it. Which tables it has can be chosen.
// False when the writer failed.
inline bool MakePriceDatabase(const std::string& path, const std::string& date, int products,
                              bool withTexts = true, bool withHistory = true)
{
    const char* writer = std::getenv("QUORVEL_PRICEDB");
    if (!writer)
        return false;
    std::ofstream prices(path + ".new.csv");
    prices << "seq,name,model,unit,qty,price\n";
    for (int i = 1; i <= products; ++i)
        prices << i << ",阀门" << i << ",DN" << i << "-" << date << ",个," << (i % 50 + 1) << ","
               << (i % 1000) + 0.25 << "\n";
    prices.close();
    std::ofstream texts(path + ".texts.csv");
    texts << "kind,line,text\n1,1,关于\n";
    if (!date.empty())
        texts << "4,1," << date << "\n";
    texts << "5,1,400-000-0000\n";
    texts.close();

    std::vector<std::string> args{writer, "build", path, "--new", path + ".new.csv"};
    if (withHistory)
        args.insert(args.end(), {"--history", path + ".new.csv"});
    if (withTexts)
        args.insert(args.end(), {"--texts", path + ".texts.csv"});
    testsupport::ChildProcess process(args);
    int status = process.Wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
