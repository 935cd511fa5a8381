// clopwright_bankgen: synthesises the built-in sound bank and its compiled-in directory.
//   clopwright_bankgen --bank <sounds.bin> --table <BankDirectoryTable.cpp> [--report <takes.tsv> | -]
//   [--profiles <profiles.tsv>]
#include "BankLayout.h"
#include "Report.h"

#include <cstdio>
#include <exception>
#include <string>

// Builds the bank in memory once, then derives the outputs from that same list of entries, so the
// sound file and its directory describe the same takes. The bank file is written first, the
// directory source second, and the optional report last. An exception from any of these steps ends
// the run with status 1, while missing paths give status 2 before any synthesis starts.
int main(int argc, char** argv)
{
    std::string bankPath, tablePath, reportPath, profilePath;
    bool report = false;
    // Options are read in name and value pairs. A last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--bank")
            bankPath = argv[i + 1];
        else if (option == "--table")
            tablePath = argv[i + 1];
        else if (option == "--report")
        {
            report = true;
            reportPath = argv[i + 1];
        }
        else if (option == "--profiles")
            profilePath = argv[i + 1];
    }
    if (bankPath.empty() || tablePath.empty())
    {
        std::fprintf(stderr, "usage: %s --bank <sounds.bin> --table <BankDirectoryTable.cpp>\n", argv[0]);
        return 2;
    }
    try
    {
        const auto entries = bankgen::buildBank();
        bankgen::writeBankFile(entries, bankPath);
        bankgen::writeDirectorySource(entries, tablePath);
        if (report)
            bankgen::printReport(entries, reportPath == "-" ? std::string() : reportPath, profilePath);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bankgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
