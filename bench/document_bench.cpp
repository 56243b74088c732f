// bench-links: tw_app household temp_folder bench_support
// bench-test: --transactions 2000 --category-uses 200 --benchmark_min_time=0.01
//
// The open document on a generated household. The figures, one line each with the size:
//   open      a TLDesktopDocument on the file, from closed until every balance is known (each
//             account's balance and cleared balance, and the two master balances);
//   delete    deleteCategory of a category that M transactions use (one in ten of them through a
//             split only), on a fresh copy of the file, until every balance is known again;
//   memory    the peak resident size (getrusage ru_maxrss) after the open, and after the open and
//             the delete, each in a process of its own.
//
//   document_bench [--transactions N] [--category-uses M] [--seed S] [benchmark flags]
//
// N defaults to 100,000 and M to 10,000; build in Release for figures worth comparing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "TLDesktopDocument.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEMigrationHandler.h"
#include "TLHousehold.h"
#include "TLRegister.h"
#include "TempFolder.h"

namespace {

struct Settings {
    int transactions = 100000;
    int categoryUses = 10000;
    uint32_t seed = 1;
};

// The generated file, the copy prepared for the delete and the category it deletes.
struct Files {
    std::unique_ptr<fe::test::TempFolder> folder;
    std::string household;
    std::string prepared;
    std::string scratch;
    int64_t category = 0;
};
Files gFiles;

// Reads every figure the register keeps for the accounts, so that none is left to compute.
void readEveryBalance(TLRegister& reg)
{
    for (TLEAccount* account : reg.accounts()) {
        benchmark::DoNotOptimize(reg.balanceForAccount(*account));
        benchmark::DoNotOptimize(reg.clearedBalanceForAccount(*account));
    }
    benchmark::DoNotOptimize(reg.masterBalance());
    benchmark::DoNotOptimize(reg.masterClearedBalance());
}

std::unique_ptr<TLDesktopDocument> openDocument(const std::string& path)
{
    auto document = std::make_unique<TLDesktopDocument>(path);
    if (!document->canMigrate() || !document->registerObject()) throw std::runtime_error("the file did not open");
    readEveryBalance(*document->registerObject());
    return document;
}

// A copy of the household with a new category "Renovation" that `uses` transactions use: nine in
// ten of them directly (transactions without splits), the others through one of their splits.
// Transfers keep their accounts' categories.
int64_t prepareCategoryFile(const std::string& from, const std::string& to, int uses)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    const std::string answer = bench::inChild("document_bench", [&] {
        std::shared_ptr<FeSqlite> database = FeSqlite::open(to);
        FeSqlite::setDefaultDatabase(database);
        if (!TLEMigrationHandler::migrate()) throw std::runtime_error("the file did not open");
        TLECategory* category = TLECategory::create({{"name", "Renovation"}});
        category->save();
        const std::string id = std::to_string(category->identifier());
        const int throughSplits = uses / 10;
        const std::string notTransfer =
            "(category_id IS NULL OR category_id NOT IN (SELECT category_id FROM accounts WHERE category_id IS NOT NULL))";
        database->execute("UPDATE transactions SET category_id = " + id +
                          " WHERE identifier IN (SELECT identifier FROM transactions WHERE deleted = 0 AND kind = 0 AND " +
                          notTransfer + " AND identifier NOT IN (SELECT transaction_id FROM splits WHERE deleted = 0) " +
                          "ORDER BY identifier LIMIT " + std::to_string(uses - throughSplits) + ")");
        database->execute("UPDATE splits SET category_id = " + id +
                          " WHERE identifier IN (SELECT min(s.identifier) FROM splits s JOIN transactions t ON t.identifier = "
                          "s.transaction_id WHERE s.deleted = 0 AND t.deleted = 0 AND t.kind = 0 AND " +
                          std::string("(s.category_id IS NULL OR s.category_id NOT IN (SELECT category_id FROM accounts WHERE "
                                      "category_id IS NOT NULL)) GROUP BY s.transaction_id ORDER BY s.transaction_id LIMIT ") +
                          std::to_string(throughSplits) + ")");
        const int64_t users =
            database
                ->statement("SELECT count(*) FROM transactions WHERE deleted = 0 AND (category_id = " + id +
                            " OR identifier IN (SELECT transaction_id FROM splits WHERE deleted = 0 AND category_id = " + id + "))")
                ->executeSingleIntegerResult();
        FeSqlite::setDefaultDatabase(nullptr);
        if (users != uses)
            throw std::runtime_error("the household has room for " + std::to_string(users) + " users of the category, not " +
                                     std::to_string(uses));
        return id;
    });
    return std::stoll(answer);
}

void BM_Open(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<TLDesktopDocument> document = openDocument(gFiles.household);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}

void BM_DeleteCategory(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(gFiles.prepared, gFiles.scratch, std::filesystem::copy_options::overwrite_existing);
        std::unique_ptr<TLDesktopDocument> document = openDocument(gFiles.scratch);
        TLECategory* category = TLECategory::find(gFiles.category);
        if (!category) throw std::runtime_error("the category is missing");
        state.ResumeTiming();
        document->deleteCategory(category);
        readEveryBalance(*document->registerObject());
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}

Settings parse(int& argc, char** argv)
{
    Settings settings;
    bench::takeOptions(argc, argv,
                       {{"--transactions", settings.transactions}, {"--category-uses", settings.categoryUses}, {"--seed", settings.seed}});
    if (settings.transactions <= 0 || settings.categoryUses <= 0) throw std::runtime_error("sizes must be positive");
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Settings settings = parse(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

        gFiles.folder = std::make_unique<fe::test::TempFolder>("tl-document-bench");
        gFiles.household = gFiles.folder->file("household.sqlite");
        gFiles.prepared = gFiles.folder->file("category.sqlite");
        gFiles.scratch = gFiles.folder->file("scratch.sqlite");
        bench::inChild("document_bench", [&] {
            TLHouseholdGenerator::generate(gFiles.household, {settings.transactions, settings.seed});
            return std::string();
        });
        gFiles.category = prepareCategoryFile(gFiles.household, gFiles.prepared, settings.categoryUses);

        const double openPeak = std::stod(bench::inChild("document_bench", [] {
                                    std::unique_ptr<TLDesktopDocument> document = openDocument(gFiles.household);
                                    return std::to_string(bench::peakKilobytes());
                                })) / 1024.0;
        double beforeDelete = 0.0;
        double afterDelete = 0.0;
        std::filesystem::copy_file(gFiles.prepared, gFiles.scratch, std::filesystem::copy_options::overwrite_existing);
        std::sscanf(bench::inChild("document_bench", [] {
                        std::unique_ptr<TLDesktopDocument> document = openDocument(gFiles.scratch);
                        const long before = bench::peakKilobytes();
                        document->deleteCategory(TLECategory::find(gFiles.category));
                        readEveryBalance(*document->registerObject());
                        return std::to_string(before) + " " + std::to_string(bench::peakKilobytes());
                    }).c_str(),
                    "%lf %lf", &beforeDelete, &afterDelete);

        const std::string n = std::to_string(settings.transactions);
        const std::string m = std::to_string(settings.categoryUses);
        benchmark::RegisterBenchmark(("open/" + n).c_str(), BM_Open)->Unit(benchmark::kMillisecond);
        // Each run needs a fresh copy and an open, which are not timed but take longer than the
        // delete itself: a few runs are enough.
        benchmark::RegisterBenchmark(("delete-category/" + m).c_str(), BM_DeleteCategory)->Unit(benchmark::kMillisecond)->Iterations(3);

        bench::Capture capture;
        benchmark::RunSpecifiedBenchmarks(&capture);
        benchmark::Shutdown();

        auto figure = [&](const std::string& name) { return capture.figure(name); };
        std::printf("\n");
        std::printf("open %s transactions until every balance is known: %.1f ms, peak memory %.1f MB\n", n.c_str(),
                    figure("open/" + n), openPeak);
        std::printf("delete a category used by %s of %s transactions until every balance is known: %.1f ms, peak memory "
                    "%.1f MB (%.1f MB after the open)\n",
                    m.c_str(), n.c_str(), figure("delete-category/" + m), afterDelete / 1024.0, beforeDelete / 1024.0);
        gFiles = Files();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "document_bench: %s\n", e.what());
        return 1;
    }
}
