// Writes a household database (see TLHousehold.h) and reports what it holds.
//
//   household-generate [--transactions N] [--seed S] [--out PATH] [--check] [--keep]
//
// Without --out the file goes into a new private folder, removed at the end unless --keep is given
// (the path is printed). --check runs the transfer checks on the written file and fails on a fault.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "FeSqlite.h"
#include "TLHousehold.h"
#include "TLTransferChecker.h"
#include "TempFolder.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: household-generate [--transactions N] [--seed S] [--out PATH] [--check] [--keep]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    TLHouseholdGenerator::Options options;
    std::string out;
    bool check = false;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--transactions" && i + 1 < argc)
            options.transactions = std::atoi(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--check")
            check = true;
        else if (arg == "--keep")
            keep = true;
        else
            return usage();
    }
    if (options.transactions <= 0) return usage();
    try {
        std::unique_ptr<fe::test::TempFolder> folder;
        if (out.empty()) {
            folder = std::make_unique<fe::test::TempFolder>("tl-household");
            out = folder->file("household.sqlite");
        }
        TLHouseholdSummary s = TLHouseholdGenerator::generate(out, options);
        std::printf("%s\n", out.c_str());
        std::printf("transactions %d, accounts %d, currencies %d, categories %d, payee names %d, payee records %d\n",
                    s.transactions, s.accounts, s.currencies, s.categories, s.payeeNames, s.payeeRecords);
        std::printf("split transactions %d, whole transfers %d, split transfers %d, checks %d, void %d, downloaded %d\n",
                    s.splitTransactions, s.wholeTransfers, s.splitTransfers, s.checks, s.voids, s.downloaded);
        std::printf("busiest account %lld with %d transactions\n", static_cast<long long>(s.busiestAccount),
                    s.busiestAccountTransactions);
        int status = 0;
        if (check) {
            std::shared_ptr<FeSqlite> database = FeSqlite::open(out);
            std::string faults = TLTransferChecker::report(*database);
            if (!faults.empty()) {
                std::fprintf(stderr, "transfer faults:\n%s\n", faults.c_str());
                status = 1;
            } else {
                std::printf("transfer checks passed\n");
            }
        }
        if (folder && keep) {
            folder->keep();
            std::printf("kept %s\n", folder->path().c_str());
        }
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "household-generate: %s\n", e.what());
        return 1;
    }
}
