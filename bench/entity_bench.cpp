// bench-links: tl_model temp_folder
// The entity layer over SQLite: reading rows into records (first read and re-read of mapped
// records) and saving new records.
#include <benchmark/benchmark.h>

#include <string>

#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "TLEClass.h"
#include "TempFolder.h"

namespace {

constexpr int kRows = 100000;
constexpr int kSaves = 10000;

// Inserts the rows by binding the statement directly, without making any records, so that a later
// read is the first to build them. One transaction spans all the inserts.
void fill(const std::string& path)
{
    auto db = FeSqlite::open(path);
    db->execute(TLEClass::createTableSqlText());
    FeTransaction transaction(db);
    for (int i = 0; i < kRows; ++i) {
        auto s = db->statement(TLEClass::entityTable().insertSql());
        // The last four bytes hold the row number, highest byte first, which makes each uid
        // different: row 300 ends in 0, 0, 1, 44.
        uint8_t uid[8] = {1, 2, 0, 0, static_cast<uint8_t>(i >> 24), static_cast<uint8_t>(i >> 16),
                          static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        s->bindData(std::span<const uint8_t>(uid, 8), 1);
        s->bindText("Class number " + std::to_string(i), 2);
        s->bindInt(0, 3);
        s->bindDouble(i * 1.5, 4);
        s->bindInt(i, 5);
        // Parameter 6 is skipped above, and SQLite takes an unbound parameter as NULL.
        s->bindBool(false, 7);
        s->bindBool(true, 8);
        s->execute();
    }
    transaction.commit();
}

void BM_FirstRead(benchmark::State& state)
{
    fe::test::TempFolder folder{"fe-entity-bench"};
    std::string path = folder.file("bench.sqlite");
    fill(path);
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass opens the file anew, outside the timed part, so that only the reading is
        // measured.
        auto db = FeSqlite::open(path);
        FeSqlite::setDefaultDatabase(db);
        state.ResumeTiming();
        std::vector<TLEClass*> classes = TLEClass::classes();
        benchmark::DoNotOptimize(classes.data());
        state.PauseTiming();
        FeSqlite::setDefaultDatabase(nullptr);
        db.reset();
        state.ResumeTiming();
    }
    // The counter is divided by the measured time: 10 passes in 2 seconds make 500,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstRead)->Unit(benchmark::kMillisecond);

void BM_ReRead(benchmark::State& state)
{
    fe::test::TempFolder folder{"fe-entity-bench"};
    std::string path = folder.file("bench.sqlite");
    fill(path);
    auto db = FeSqlite::open(path);
    FeSqlite::setDefaultDatabase(db);
    // This untimed read builds the records, so that the loop meets rows that are already mapped.
    // The database stays open throughout for the same reason.
    TLEClass::classes();
    for (auto _ : state) {
        std::vector<TLEClass*> classes = TLEClass::classes();
        benchmark::DoNotOptimize(classes.data());
    }
    FeSqlite::setDefaultDatabase(nullptr);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReRead)->Unit(benchmark::kMillisecond);

void BM_SaveNewInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each pass keeps the table empty at the start; otherwise later passes
        // would insert into a growing file.
        fe::test::TempFolder folder{"fe-entity-bench"};
        auto db = FeSqlite::open(folder.file("bench.sqlite"));
        db->execute(TLEClass::createTableSqlText());
        FeSqlite::setDefaultDatabase(db);
        state.ResumeTiming();
        {
            FeTransaction transaction;
            for (int i = 0; i < kSaves; ++i) {
                TLEClass* c = TLEClass::create({{"name", "Class " + std::to_string(i)}, {"budgetAmount", i * 2.0}});
                c->save();
            }
            transaction.commit();
        }
        state.PauseTiming();
        FeSqlite::setDefaultDatabase(nullptr);
        db.reset();
        state.ResumeTiming();
    }
    state.counters["saves/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kSaves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveNewInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
