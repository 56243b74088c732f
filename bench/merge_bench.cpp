// bench-links: bw_sync household temp_folder bench_support
// bench-test: --transactions 1000
//
// The handheld merge of a generated household (TLHouseholdGenerator: ten years, eight accounts in
// three currencies, splits, transfers, payees with their memorized transactions) with the
// handheld's copy of it, as the last sync left it on both sides but without the desktop's indexes,
// in which 1%, then every row, changed. For each it prints the seconds for checking the received
// file, for merging (purge and clean-up included) and for copying the result over the handheld's
// file.
//
//   merge_bench [--transactions N] [--seed S] [benchmark flags]
//
// N defaults to 50,000; build in Release for figures worth comparing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BWFileReplacer.h"
#include "BenchSupport.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "SyncLogicClass.h"
#include "TLHousehold.h"
#include "TempFolder.h"

namespace {

struct Settings {
    int transactions = 50000;
    uint32_t seed = 1;
};

// Every name here is pasted into an UPDATE on the `modified` column, so a table listed without
// that column would make the statement fail.
const char* const kTables[] = {"accounts", "categories", "classes", "currencies", "financial_institutes", "payees",
                               "scheduled_transactions", "splits", "transactions", "transaction_types",
                               "payee_lookup_items", "settings"};

// `folder` is null until generate() fills it, so nothing may build a path from it earlier. The
// keys of `handhelds` are the same numbers that BM_Merge gets as `every`: 100 and 1.
struct Files {
    std::unique_ptr<fe::test::TempFolder> folder;
    std::string desktop;
    std::map<int, std::string> handhelds;  // by the share of changed rows: every n-th
};
Files gFiles;

// What a sync leaves: nothing marked changed.
void markSynchronised(FeSqlite& db)
{
    // The WHERE clause leaves rows that are already 0 unwritten.
    for (const char* table : kTables) db.execute(std::string("UPDATE ") + table + " SET modified = 0 WHERE modified = 1");
}

// The handheld's copy: the same rows, no indexes, the device's identity, every n-th row changed.
std::string makeHandheld(int every)
{
    // The share is part of the name, so the two copies, handheld-100 and handheld-1, lie side by
    // side in the folder.
    const std::string path = gFiles.folder->file("handheld-" + std::to_string(every));
    std::filesystem::copy_file(gFiles.desktop, path);
    std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
    FeTransaction transaction(db);
    // SQLite keeps a NULL `sql` for the indexes it makes itself for UNIQUE and PRIMARY KEY
    // constraints, and refuses to drop those. The filter leaves just the ones made by CREATE
    // INDEX.
    for (const std::vector<std::string>& index :
         db->statement("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")->execute())
        db->execute("DROP INDEX " + index[0]);
    // Both settings rows go in with `modified` 0, so they don't count among the changed rows.
    db->execute("INSERT INTO settings (name, value, deleted, modified) VALUES ('HHDeviceName', CAST('Bench' AS BLOB), 0, 0)");
    db->execute("INSERT INTO settings (name, value, deleted, modified) VALUES ('HHDeviceUniqueSerial', CAST('0001' AS BLOB), 0, 0)");
    // With 100 this picks identifiers 100, 200, 300 and so on, and a table whose identifiers all
    // stay below 100 gets no change. With 1 the remainder is 0 for every integer, so every row
    // matches.
    const std::string where = " WHERE identifier % " + std::to_string(every) + " = 0";
    db->execute("UPDATE currencies SET conversion = conversion * 1.01, modified = 1" + where);
    db->execute("UPDATE classes SET name = name || ' (changed)', modified = 1" + where);
    db->execute("UPDATE transaction_types SET name = name || ' (changed)', modified = 1" + where);
    db->execute("UPDATE categories SET budget_amount = budget_amount + 1, modified = 1" + where);
    db->execute("UPDATE accounts SET bank = 'Other bank', modified = 1" + where);
    db->execute("UPDATE financial_institutes SET url = 'https://other.example/ofx', modified = 1" + where);
    db->execute("UPDATE payee_lookup_items SET user_name = 'Someone', modified = 1" + where);
    db->execute("UPDATE transactions SET memo = 'changed on the go', amount = amount - 1, modified = 1" + where);
    // Splits are picked by their transaction and not by their own identifier, so the ones changed
    // belong to the transactions changed just above.
    db->execute("UPDATE splits SET amount = amount - 1, modified = 1 WHERE transaction_id % " + std::to_string(every) + " = 0");
    db->execute("UPDATE payees SET budget_amount = budget_amount + 1, modified = 1" + where);
    db->execute("UPDATE scheduled_transactions SET frequency = 3, modified = 1" + where);
    transaction.commit();
    return path;
}

// The order matters: the marks are cleared in the desktop file first, and the handheld copies are
// taken from it afterwards. That way a row marked in a copy is one that makeHandheld changed.
void generate(const Settings& settings)
{
    gFiles.folder = std::make_unique<fe::test::TempFolder>("bw-merge-bench");
    gFiles.desktop = gFiles.folder->file("household.tldatabase");
    // The braces fill Options in the order of its members, the transaction count and then the
    // seed.
    TLHouseholdGenerator::generate(gFiles.desktop, {settings.transactions, settings.seed});
    {
        // The inner block lets go of the transaction and the connection before makeHandheld copies
        // the file by its path.
        std::shared_ptr<FeSqlite> db = FeSqlite::open(gFiles.desktop);
        FeTransaction transaction(db);
        markSynchronised(*db);
        transaction.commit();
    }
    for (int every : {100, 1}) gFiles.handhelds[every] = makeHandheld(every);
}

// The steady clock never goes back, so a change of the system time during a run can't distort a
// figure.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds from one pass, with `merge` worked out by subtraction and not clocked by itself.
struct Figures {
    double check = 0;
    double merge = 0;
    double copy = 0;
};
// Filled at the end of BM_Merge, by share. A run that fails returns before that and leaves no
// entry, so main prints no line for it.
std::map<int, Figures> gFigures;
// Carries a failure to the exit code, since SkipWithError just marks the run in the benchmark's
// own report.
bool gFailed = false;

// Each pass works on scratch copies, so the files in gFiles stay as generate() left them. Time is
// counted by hand, which keeps the copying and the status checks out of the result.
void BM_Merge(benchmark::State& state, int every)
{
    const std::string desktop = gFiles.folder->file("desktop.tldatabase");
    const std::string handheld = gFiles.folder->file("received.db");
    Figures figures;
    for (auto _ : state) {
        // Both shares use the same scratch names, so the second run has to overwrite what the
        // first one left.
        std::filesystem::copy_file(gFiles.desktop, desktop, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(gFiles.handhelds.at(every), handheld, std::filesystem::copy_options::overwrite_existing);
        auto start = std::chrono::steady_clock::now();
        // The clock for `check` covers this constructor alone; setting the desktop file and asking
        // for the status come after it is read.
        SyncLogicClass logic(handheld);
        figures.check = secondsSince(start);
        logic.setDesktopDB(desktop);
        if (logic.fileStatus() != 0 || logic.checkForSamePassword() != 0) {
            gFailed = true;
            // Google Benchmark allows leaving the loop early only once SkipWithError has been
            // called.
            state.SkipWithError("the files were refused");
            return;
        }
        start = std::chrono::steady_clock::now();
        if (logic.performiPhoneSync(0) != 0) {
            gFailed = true;
            state.SkipWithError("the merge failed");
            return;
        }
        const double synchronised = secondsSince(start);
        // The copy that ended the sync, once more on its own.
        start = std::chrono::steady_clock::now();
        if (!BWFileReplacer::replaceWithCopy(desktop, gFiles.folder->file("copy.db"))) {
            gFailed = true;
            state.SkipWithError("the copy failed");
            return;
        }
        figures.copy = secondsSince(start);
        // The sync's time includes its closing copy, so the repeated copy's time is taken off.
        // With 2.0 s for the sync and 0.3 s for the copy, merging comes to 1.7 s.
        figures.merge = synchronised - figures.copy;
        // The sync counts whole and the repeated copy is left out: a check of 0.5 s and a sync of
        // 2.0 s report 2.5 s.
        state.SetIterationTime(figures.check + synchronised);
    }
    state.counters["check_s"] = figures.check;
    state.counters["merge_s"] = figures.merge;
    state.counters["copy_s"] = figures.copy;
    gFigures[every] = figures;
}

Settings parse(int& argc, char** argv)
{
    Settings settings;
    // This has to run before the benchmark library sees the arguments, because
    // ReportUnrecognizedArguments would reject `--transactions` and `--seed` if they were still
    // there.
    bench::takeOptions(argc, argv, {{"--transactions", settings.transactions}, {"--seed", settings.seed}});
    if (settings.transactions <= 0) throw std::runtime_error("the size must be positive");
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const Settings settings = parse(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
        // Comes after the argument checks, so a mistyped flag ends the program with 2 before any
        // household is written.
        generate(settings);
        const std::string size = std::to_string(settings.transactions);
        // The last argument is handed to BM_Merge as `every`: 100 for 1% and 1 for all rows.
        // UseManualTime makes the library report what SetIterationTime was given.
        benchmark::RegisterBenchmark(("merge/" + size + "/1%-changed").c_str(), BM_Merge, 100)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark(("merge/" + size + "/all-changed").c_str(), BM_Merge, 1)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::printf("\n");
        // The map sorts its keys upwards, 1 before 100, so walking it backwards prints the 1% line
        // first, in the order the runs were registered.
        for (auto it = gFigures.rbegin(); it != gFigures.rend(); ++it) {
            const auto& [every, figures] = *it;
            std::printf("%d transactions, %s of the rows changed: checking %.3f s, merging %.3f s, copying %.3f s\n",
                        settings.transactions, every == 1 ? "all" : "1%", figures.check, figures.merge, figures.copy);
        }
        return gFailed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "merge_bench: %s\n", e.what());
        return 1;
    }
}
