// bench-links: tl_model household temp_folder bench_support
// bench-test: --transactions 2000 --small-transactions 200 --benchmark_min_time=0.01
//
// The register's balance model on generated households. The figures, one line each with the size:
//   open      a file from closed until every balance is known (with a bare SQLite read of the same
//             rows, sorted and summed, beside it);
//   save      one edited amount in the busiest account, mid-history, with the register rows of that
//             account open, until its balances read back, in a small and a large file, and the
//             ratio of the two (with SQLite's commit of a one-row update beside it);
//   recompute a full updateBalances;
//   memory    the peak resident size after the open (in a process of its own).
//
//   register_bench [--transactions N] [--small-transactions M] [--seed S] [benchmark flags]
//
// N defaults to 100,000 and M to 1,000; build in Release for figures worth comparing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FeDynamicArray.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "TLAccountAndFilter.h"
#include "TLEAccount.h"
#include "TLEMigrationHandler.h"
#include "TLETransaction.h"
#include "TLHousehold.h"
#include "TLRegister.h"
#include "TempFolder.h"

namespace {

struct Settings {
    int transactions = 100000;
    int smallTransactions = 1000;
    uint32_t seed = 1;
};

// The files, one per size, made once in a private folder.
struct Files {
    std::unique_ptr<fe::test::TempFolder> folder;
    std::map<int, std::string> paths;
    std::map<int, TLHouseholdSummary> summaries;
};
Files gFiles;

void generate(int transactions, uint32_t seed)
{
    std::string path = gFiles.folder->file("household-" + std::to_string(transactions) + ".sqlite");
    std::string answer = bench::inChild("register_bench", [&] {
        TLHouseholdSummary s = TLHouseholdGenerator::generate(path, {transactions, seed});
        return std::to_string(s.transactions) + " " + std::to_string(s.busiestAccount) + " " +
               std::to_string(s.busiestAccountTransactions);
    });
    TLHouseholdSummary summary;
    long long busiest = 0;
    std::sscanf(answer.c_str(), "%d %lld %d", &summary.transactions, &busiest, &summary.busiestAccountTransactions);
    summary.busiestAccount = busiest;
    gFiles.paths[transactions] = path;
    gFiles.summaries[transactions] = summary;
}

// An open document's model: the file migrated as at every open, and its register.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) : m_database(FeSqlite::open(path))
    {
        FeSqlite::setDefaultDatabase(m_database);
        if (!TLEMigrationHandler::migrate()) throw std::runtime_error("the file did not open");
        m_register = std::make_unique<TLRegister>();
    }
    ~OpenFile()
    {
        m_rows.reset();
        m_register.reset();
        FeSqlite::setDefaultDatabase(nullptr);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    TLRegister& reg() { return *m_register; }
    FeSqlite& database() { return *m_database; }
    // The register view's rows of the account: every transaction by date, filtered.
    void openRows(TLEAccount* account)
    {
        m_rows = std::make_unique<FeDynamicArray>(TLETransaction::entityClass(), FeDynamicArray::finder(&TLETransaction::transactions),
                                                  FeDynamicArray::comparator(&TLETransaction::compareByDate), "date");
        m_rows->setIncludeSelector(TLAccountAndFilter::includeTest(), "account", true);
        m_rows->setIncludeObject(TLAccountAndFilter::filter("", account));
    }
    size_t rowCount() const { return m_rows ? m_rows->count() : 0; }

private:
    std::shared_ptr<FeSqlite> m_database;
    std::unique_ptr<TLRegister> m_register;
    std::unique_ptr<FeDynamicArray> m_rows;
};

void BM_Open(benchmark::State& state, int size)
{
    const std::string& path = gFiles.paths.at(size);
    for (auto _ : state) {
        auto file = std::make_unique<OpenFile>(path);
        benchmark::DoNotOptimize(file->reg().masterBalance());
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
}

// What the open has to beat: the same rows read with SQLite alone, sorted into balance order by
// date and identifier, and summed per account in hundredths.
void BM_SqliteBaseline(benchmark::State& state, int size)
{
    std::shared_ptr<FeSqlite> database = FeSqlite::open(gFiles.paths.at(size));
    for (auto _ : state) {
        std::unique_ptr<FeSqliteStatement> statement = database->statement(
            "SELECT t.account_id, t.date, t.amount, y.debit_type, t.status FROM transactions t LEFT JOIN transaction_types y "
            "ON y.identifier = t.type_id WHERE t.deleted = 0 AND t.kind = 0 AND t.status <> 3 ORDER BY t.account_id, t.date, "
            "t.identifier");
        std::map<int64_t, int64_t> sums;
        int64_t runningTotal = 0;
        while (statement->step()) {
            int64_t cents = static_cast<int64_t>(statement->doubleValue(2) * 100.0 + 0.5);
            int64_t& sum = sums[statement->int64Value(0)];
            sum += statement->boolValue(3) ? -cents : cents;
            runningTotal += sum;
        }
        benchmark::DoNotOptimize(runningTotal);
    }
}

TLETransaction* midHistory(TLEAccount* account)
{
    std::vector<TLETransaction*> rows = account->transactions();
    std::sort(rows.begin(), rows.end(), [](const TLETransaction* a, const TLETransaction* b) {
        return a->compareForBalanceOrder(*b) < 0;
    });
    for (size_t i = rows.size() / 2; i < rows.size(); ++i)
        if (!TLETransaction::isLinkUid(rows[i]->transferUid()) && !rows[i]->hasSplits() && rows[i]->kind() == 0)
            return rows[i];
    throw std::runtime_error("no plain transaction in the busiest account");
}

void BM_Save(benchmark::State& state, int size)
{
    OpenFile file(gFiles.paths.at(size));
    TLEAccount* account = TLEAccount::find(gFiles.summaries.at(size).busiestAccount);
    file.openRows(account);
    TLETransaction* transaction = midHistory(account);
    const double amount = transaction->amount();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        transaction->setAmount(flip ? amount + 1 : amount);
        transaction->save();
        benchmark::DoNotOptimize(file.reg().balanceForTransaction(*transaction));
        benchmark::DoNotOptimize(file.reg().balanceForAccount(*account));
        benchmark::DoNotOptimize(file.reg().masterBalance());
    }
    state.counters["rows"] = static_cast<double>(file.rowCount());
}

// What a save costs SQLite alone: one row updated in its own transaction.
void BM_SqliteCommit(benchmark::State& state, int size)
{
    std::shared_ptr<FeSqlite> database = FeSqlite::open(gFiles.paths.at(size));
    const int64_t identifier = database->statement("SELECT MIN(identifier) FROM transactions")->executeSingleIntegerResult();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        std::unique_ptr<FeSqliteStatement> update = database->statement("UPDATE transactions SET memo = ?1 WHERE identifier = ?2");
        update->bindText(flip ? "a" : "b", 1);
        update->bindInt64(identifier, 2);
        update->execute();
    }
}

void BM_UpdateBalances(benchmark::State& state, int size)
{
    OpenFile file(gFiles.paths.at(size));
    for (auto _ : state) {
        file.reg().updateBalances();
        benchmark::DoNotOptimize(file.reg().masterBalance());
    }
}

Settings parse(int& argc, char** argv)
{
    Settings settings;
    bench::takeOptions(argc, argv,
                       {{"--transactions", settings.transactions}, {"--small-transactions", settings.smallTransactions},
                        {"--seed", settings.seed}});
    if (settings.transactions <= 0 || settings.smallTransactions <= 0)
        throw std::runtime_error("sizes must be positive");
    return settings;
}

double peakMegabytesAfterOpen(int size)
{
    std::string answer = bench::inChild("register_bench", [&] {
        OpenFile file(gFiles.paths.at(size));
        file.reg().masterBalance();
        return std::to_string(bench::peakKilobytes());
    });
    return std::stod(answer) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Settings settings = parse(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

        const int large = settings.transactions;
        const int small = settings.smallTransactions;
        gFiles.folder = std::make_unique<fe::test::TempFolder>("tl-register-bench");
        generate(large, settings.seed);
        if (small != large) generate(small, settings.seed);
        const double peak = peakMegabytesAfterOpen(large);

        const std::string l = std::to_string(large);
        const std::string s = std::to_string(small);
        benchmark::RegisterBenchmark(("open/" + l).c_str(), BM_Open, large)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("sqlite-read/" + l).c_str(), BM_SqliteBaseline, large)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("save/" + s).c_str(), BM_Save, small)->Unit(benchmark::kMillisecond);
        if (small != large) benchmark::RegisterBenchmark(("save/" + l).c_str(), BM_Save, large)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("sqlite-commit/" + l).c_str(), BM_SqliteCommit, large)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("recompute/" + l).c_str(), BM_UpdateBalances, large)->Unit(benchmark::kMillisecond);

        bench::Capture capture;
        benchmark::RunSpecifiedBenchmarks(&capture);
        benchmark::Shutdown();

        auto figure = [&](const std::string& name) { return capture.figure(name); };
        std::printf("\n");
        std::printf("open %d transactions: %.1f ms (SQLite read, sort and sums: %.1f ms)\n", large, figure("open/" + l),
                    figure("sqlite-read/" + l));
        std::printf("save %d transactions: %.3f ms\n", small, figure("save/" + s));
        std::printf("save %d transactions: %.3f ms (SQLite commit of one row: %.3f ms)\n", large, figure("save/" + l),
                    figure("sqlite-commit/" + l));
        if (figure("save/" + s) > 0)
            std::printf("save ratio %d/%d: %.2f\n", large, small, figure("save/" + l) / figure("save/" + s));
        std::printf("updateBalances %d transactions: %.2f ms\n", large, figure("recompute/" + l));
        std::printf("peak memory after open %d transactions: %.1f MB\n", large, peak);
        gFiles = Files();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "register_bench: %s\n", e.what());
        return 1;
    }
}
