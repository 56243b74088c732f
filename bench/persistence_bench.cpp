// bench-links: fe_persistence temp_folder
// Throughput of the SQLite layer as the entity code uses it: every statement prepared for one use.
#include <benchmark/benchmark.h>

#include <string>

#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "TempFolder.h"

namespace {

constexpr int kRows = 100000;

// An `integer PRIMARY KEY` is SQLite's own row id, so inserts can leave `identifier` out and get
// the next number.
const char* kCreate =
    "CREATE TABLE transactions (identifier integer PRIMARY KEY, uid blob, amount real, memo text, payee_name text, "
    "date real, status integer, deleted integer, modified integer, account_id integer)";
// The numbers are bind positions, and 7 is not among them. insertRow must use the same ones: 1 to
// 6, then 8 to 10.
const char* kInsert =
    "INSERT INTO transactions (uid, amount, memo, payee_name, date, status, deleted, modified, account_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?8, ?9, ?10)";

// Opens no transaction itself. Inside a caller's FeTransaction the row waits for that commit;
// without one SQLite commits it at once.
void insertRow(FeSqlite& db, int i)
{
    auto s = db.statement(kInsert);
    s->reset();
    // The last four bytes hold `i`, highest byte first, so rows of one file get different uids:
    // 258 ends in 0, 0, 1, 2.
    uint8_t uid[8] = {0, 1, 2, 3, static_cast<uint8_t>(i >> 24), static_cast<uint8_t>(i >> 16),
                      static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    s->bindData(std::span<const uint8_t>(uid, 8), 1);
    // Amounts run from -12.34 down to -111.34 and repeat after 100 rows.
    s->bindDouble(-12.34 - i % 100, 2);
    s->bindText("groceries and a few other things", 3);
    s->bindText("Corner Shop", 4);
    // Rows lie one hour apart, so 100,000 of them span a little over eleven years.
    s->bindDate(fe::Date::fromReference(600000000.0 + i * 3600.0), 5);
    s->bindInt(i % 3, 6);
    s->bindBool(false, 8);
    s->bindBool(true, 9);
    s->bindInt64(1 + i % 7, 10);
    s->execute();
}

void BM_InsertsInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        // The clock stands still while the new file and its table are made, so each pass starts
        // from an empty table.
        state.PauseTiming();
        fe::test::TempFolder folder{"fe-bench"};
        auto db = FeSqlite::open(folder.file("bench.sqlite"));
        db->execute(kCreate);
        state.ResumeTiming();
        FeTransaction transaction(db);
        for (int i = 0; i < kRows; ++i) insertRow(*db, i);
        transaction.commit();
    }
    // Three passes of 100,000 rows count as 300,000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InsertsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AutocommitInserts(benchmark::State& state)
{
    fe::test::TempFolder folder{"fe-bench"};
    auto db = FeSqlite::open(folder.file("bench.sqlite"));
    db->execute(kCreate);
    // Counts on across the loop, so each insert of a run gets its own uid.
    int i = 0;
    for (auto _ : state) insertRow(*db, i++);
    state.SetItemsProcessed(state.iterations());
    state.counters["inserts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutocommitInserts)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ReadThroughGetters(benchmark::State& state)
{
    fe::test::TempFolder folder{"fe-bench"};
    auto db = FeSqlite::open(folder.file("bench.sqlite"));
    db->execute(kCreate);
    {
        // Filling the table happens before the measured loop, in one transaction so that it isn't
        // committed row by row.
        FeTransaction transaction(db);
        for (int i = 0; i < kRows; ++i) insertRow(*db, i);
        transaction.commit();
    }
    for (auto _ : state) {
        auto s = db->statement(
            "SELECT identifier,uid,amount,memo,payee_name,date,status,deleted,modified,account_id FROM transactions "
            "WHERE deleted = 0 ORDER BY identifier");
        double total = 0;
        size_t bytes = 0;
        while (s->step()) {
            // The column is looked up by name for each value of each row, and that cost is part of
            // the measurement.
            total += static_cast<double>(s->int64Value(s->selectIndexForProperty("identifier")));
            // The results can be dereferenced because insertRow gives every column a value.
            bytes += s->dataValue(s->selectIndexForProperty("uid"))->size();
            total += s->doubleValue(s->selectIndexForProperty("amount"));
            bytes += s->textValue(s->selectIndexForProperty("memo"))->size();
            bytes += s->textValue(s->selectIndexForProperty("payee_name"))->size();
            total += s->dateValue(s->selectIndexForProperty("date"))->sinceReference();
            total += s->intValue(s->selectIndexForProperty("status"));
            total += s->boolValue(s->selectIndexForProperty("deleted"));
            total += s->boolValue(s->selectIndexForProperty("modified"));
            total += static_cast<double>(s->int64Value(s->selectIndexForProperty("account_id")));
        }
        // Using both sums keeps the compiler from dropping the reads. Each row adds 51 to `bytes`:
        // 8 for the uid, 32 for the memo and 11 for the payee.
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadThroughGetters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
