// bench-links: tl_model temp_folder
// Transactions: sorting a register of 100,000 transactions in balance order (comparing records, and
// comparing keys taken once), and reading every live split in one query against loading each
// transaction's splits on first use.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "TLEMigrationHandler.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TempFolder.h"

namespace {

constexpr int kTransactions = 100000;
// One transaction in five is split, into two to four parts.
constexpr int kSplitEvery = 5;

// Ten years of a household's register: a few transactions a day, a third of them checks with
// rising numbers, the rest of six named types; one in five split.
std::string makeFile(const fe::test::TempFolder& folder)
{
    const std::string path = folder.file("bench.sqlite");
    auto db = FeSqlite::open(path);
    FeSqlite::setDefaultDatabase(db);
    if (!TLEMigrationHandler::migrate(nullptr, {{"transaction types", [] { TLETransactionType::loadDefaults(); }}}))
        throw std::runtime_error("migration failed");
    std::vector<int64_t> types;
    for (TLETransactionType* type : TLETransactionType::transactionTypes()) types.push_back(type->identifier());
    FeSqlite::setDefaultDatabase(nullptr);

    std::mt19937 random(42);
    FeTransaction transaction(db);
    db->execute("INSERT INTO accounts (identifier, name, deleted, modified) VALUES (1, 'Checking', 0, 0)");
    auto insert = db->statement(TLETransaction::entityTable().insertSql());
    auto insertSplit = db->statement(TLESplit::entityTable().insertSql());
    int check = 100;
    for (int i = 0; i < kTransactions; ++i) {
        insert->reset();
        uint8_t uid[8] = {0x12, 0x34, 0, 0, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                          static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        insert->bindData(std::span<const uint8_t>(uid, 8), 1);
        insert->bindDouble(static_cast<double>(random() % 100000) / 100.0, 3);
        insert->bindText("Payee " + std::to_string(random() % 500), 5);
        // About 27 a day, so that many days hold checks and other types together.
        insert->bindDate(fe::Date::fromReference(600000000.0 + (i / 27) * 86400.0), 6);
        const bool isCheck = random() % 3 == 0;
        insert->bindInt64(isCheck ? types[0] : types[1 + random() % (types.size() - 1)], 22);
        // Statements keep their bindings across rows: every row binds its own text.
        insert->bindText(isCheck ? std::to_string(check++) : std::string(), 7);
        insert->bindInt(0, 12);
        insert->bindBool(false, 24);
        insert->bindBool(false, 25);
        insert->bindInt64(1, 26);
        insert->execute();
        const int64_t identifier = db->lastInsertRowId();
        if (i % kSplitEvery != 0) continue;
        const int parts = 2 + static_cast<int>(random() % 3);
        for (int slot = 0; slot < parts; ++slot) {
            insertSplit->reset();
            insertSplit->bindDouble(10.0 + slot, 1);
            insertSplit->bindText("part " + std::to_string(slot), 2);
            insertSplit->bindInt(slot, 3);
            insertSplit->bindBool(false, 8);
            insertSplit->bindBool(false, 9);
            insertSplit->bindInt64(identifier, 10);
            insertSplit->execute();
        }
    }
    transaction.commit();
    return path;
}

const std::string& benchFile()
{
    static fe::test::TempFolder folder{"tl-transaction-bench"};
    static const std::string path = makeFile(folder);
    return path;
}

class DefaultDatabase {
public:
    DefaultDatabase() : m_db(FeSqlite::open(benchFile())) { FeSqlite::setDefaultDatabase(m_db); }
    ~DefaultDatabase() { FeSqlite::setDefaultDatabase(nullptr); }

private:
    std::shared_ptr<FeSqlite> m_db;
};

void BM_BalanceOrderSortComparingRecords(benchmark::State& state)
{
    DefaultDatabase db;
    const std::vector<TLETransaction*> loaded = TLETransaction::transactions();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TLETransaction*> list = loaded;
        state.ResumeTiming();
        std::sort(list.begin(), list.end(), [](TLETransaction* a, TLETransaction* b) { return a->compareForBalanceOrder(*b) < 0; });
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["transactions"] = static_cast<double>(loaded.size());
}
BENCHMARK(BM_BalanceOrderSortComparingRecords)->Unit(benchmark::kMillisecond);

void BM_BalanceOrderSortComparingKeys(benchmark::State& state)
{
    DefaultDatabase db;
    const std::vector<TLETransaction*> loaded = TLETransaction::transactions();
    for (auto _ : state) {
        // Taking the keys is part of the work: they are made once per sort.
        std::vector<std::pair<TLBalanceOrderKey, TLETransaction*>> keyed;
        keyed.reserve(loaded.size());
        for (TLETransaction* t : loaded) keyed.emplace_back(t->balanceOrderKey(), t);
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(keyed.data());
    }
    state.counters["transactions"] = static_cast<double>(loaded.size());
}
BENCHMARK(BM_BalanceOrderSortComparingKeys)->Unit(benchmark::kMillisecond);

// Both start from a fresh connection with every transaction read, as the register has them.
void BM_AllLiveSplitsInOneQuery(benchmark::State& state)
{
    std::unique_ptr<DefaultDatabase> db;
    size_t splits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.reset();
        db = std::make_unique<DefaultDatabase>();
        TLETransaction::transactions();
        state.ResumeTiming();
        splits = TLESplit::splits().size();
    }
    state.counters["splits"] = static_cast<double>(splits);
}
BENCHMARK(BM_AllLiveSplitsInOneQuery)->Unit(benchmark::kMillisecond);

void BM_SplitsLoadedPerTransaction(benchmark::State& state)
{
    std::unique_ptr<DefaultDatabase> db;
    size_t splits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.reset();
        db = std::make_unique<DefaultDatabase>();
        std::vector<TLETransaction*> list = TLETransaction::transactions();
        state.ResumeTiming();
        splits = 0;
        for (TLETransaction* t : list) splits += t->splits().size();
    }
    state.counters["splits"] = static_cast<double>(splits);
}
BENCHMARK(BM_SplitsLoadedPerTransaction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
