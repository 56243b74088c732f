// bench-links: bw_sync handheld_simulator
// The handheld merge of a generated household (50,000 register transactions in twelve accounts
// over ten years, one to three splits each, transfers, subcategories, several currencies, payees
// with memorized transactions, schedules with templates) with the handheld's copy of it in which
// 1%, then every row, changed: the seconds for checking the received file, merging (purge and
// clean-up included) and copying the result over the handheld's file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BWFileReplacer.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "HandheldDatabase.h"
#include "SyncLogicClass.h"
#include "TLEMigrationHandler.h"

namespace {

constexpr int kTransactions = 50000;
constexpr int kAccounts = 12;
constexpr int kTopCategories = 20;
constexpr int kSubcategories = 100;
constexpr int kPayees = 500;
constexpr int kSchedules = 30;

class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bw-merge-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

fe::Data uidOf(int table, int identifier)
{
    const uint64_t value = (uint64_t(table) << 32) | uint32_t(identifier);
    fe::Data bytes(8);
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(value >> (56 - 8 * i));
    return bytes;
}

// The same household every time (a fixed seed), so that the handheld's copy has the desktop's rows.
void fill(FeSqlite& db)
{
    std::mt19937 random(42);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    FeTransaction transaction(db.shared_from_this());
    auto run = [&](const std::string& sql, const std::function<void(FeSqliteStatement&)>& bind) {
        auto s = db.statement(sql);
        s->reset();
        bind(*s);
        s->step();
    };
    const char* symbols[] = {"$", "E", "L", "Y", "F"};
    for (int i = 1; i <= 5; ++i)
        run("INSERT INTO currencies (identifier, symbol, currency_id, conversion, deleted, modified) VALUES (?1, ?2, ?1, ?3, 0, 0)",
            [&](FeSqliteStatement& s) {
                s.bindInt(i, 1);
                s.bindText(symbols[i - 1], 2);
                s.bindDouble(1.0 + i * 0.1, 3);
            });
    for (int i = 1; i <= 10; ++i)
        run("INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (?1, ?2, ?3, 0, 0)", [&](FeSqliteStatement& s) {
            s.bindInt(i, 1);
            s.bindData(uidOf(2, i), 2);
            s.bindText("Class " + std::to_string(i), 3);
        });
    for (int i = 1; i <= 6; ++i)
        run("INSERT INTO transaction_types (identifier, uid, name, debit_type, deleted, modified) VALUES (?1, ?2, ?3, ?4, 0, 0)",
            [&](FeSqliteStatement& s) {
                s.bindInt(i, 1);
                s.bindData(uidOf(3, i), 2);
                s.bindText("Type " + std::to_string(i), 3);
                s.bindBool(i % 2 == 0, 4);
            });
    const int categories = kTopCategories + kSubcategories + kAccounts;
    for (int i = 1; i <= categories; ++i)
        run("INSERT INTO categories (identifier, uid, name, parent_id, icon_index, budget_amount, deleted, modified) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0)",
            [&](FeSqliteStatement& s) {
                s.bindInt(i, 1);
                s.bindData(uidOf(4, i), 2);
                s.bindText(i > kTopCategories + kSubcategories ? "[Account " + std::to_string(i) + "]" : "Category " + std::to_string(i), 3);
                s.bindInt(i > kTopCategories && i <= kTopCategories + kSubcategories ? (i % kTopCategories) + 1 : 0, 4);
                s.bindInt(i % 30, 5);
                s.bindDouble(i * 12.5, 6);
            });
    for (int i = 1; i <= kAccounts; ++i)
        run("INSERT INTO accounts (identifier, uid, name, type_index, bank, beginning_balance, currency_id, category_id, "
            "current_online_ending_balance, deleted, modified) VALUES (?1, ?2, ?3, ?4, 'Bank', ?5, ?6, ?7, 0, 0, 0)",
            [&](FeSqliteStatement& s) {
                s.bindInt(i, 1);
                s.bindData(uidOf(5, i), 2);
                s.bindText("Account " + std::to_string(i), 3);
                s.bindInt(i % 5, 4);
                s.bindDouble(1000.0 * i, 5);
                s.bindInt(i % 4 == 0 ? 2 : 1, 6);
                s.bindInt(kTopCategories + kSubcategories + i, 7);
            });
    for (int i = 1; i <= 5; ++i)
        run("INSERT INTO financial_institutes (identifier, i_uid, name, url, deleted, modified) VALUES (?1, ?2, ?3, 'https://bank.example/ofx', 0, 0)",
            [&](FeSqliteStatement& s) {
                s.bindInt(i, 1);
                s.bindInt(1000 + i, 2);
                s.bindText("Institution " + std::to_string(i), 3);
            });
    for (int i = 1; i <= 200; ++i)
        run("INSERT INTO payee_lookup_items (identifier, uid, name, user_name, deleted, modified) VALUES (?1, ?2, ?3, ?4, 0, 0)",
            [&](FeSqliteStatement& s) {
                s.bindInt(i, 1);
                s.bindData(uidOf(6, i), 2);
                s.bindText("BANK TEXT " + std::to_string(i), 3);
                s.bindText("Payee " + std::to_string(i % kPayees + 1), 4);
            });

    auto insertTransaction = db.statement(
        "INSERT INTO transactions (identifier, uid, amount, memo, payee_name, date, status, base_amount, kind, transfer_uid, "
        "transaction_class_id, category_id, original_currency_id, type_id, deleted, modified, account_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?3, ?8, ?9, ?10, ?11, ?12, ?13, 0, 0, ?14)");
    auto insertSplit = db.statement(
        "INSERT INTO splits (amount, memo, split_index, split_class_id, category_id, deleted, modified, transaction_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, 0, 0, ?6)");
    const int64_t start = 200000000;  // seconds since 2001: 2007
    const int64_t tenYears = int64_t(3652) * 86400;
    const int total = kTransactions + kPayees + kSchedules;
    for (int i = 1; i <= total; ++i) {
        const int kind = i <= kTransactions ? 0 : (i <= kTransactions + kPayees ? 2 : 1);
        const double amount = -double(pick(50000)) / 100.0;
        const bool transfer = kind == 0 && pick(20) == 0;
        insertTransaction->reset();
        insertTransaction->clearBindings();
        insertTransaction->bindInt64(i, 1);
        insertTransaction->bindData(uidOf(7, i), 2);
        insertTransaction->bindDouble(amount, 3);
        insertTransaction->bindText("memo " + std::to_string(i % 997), 4);
        insertTransaction->bindText("Payee " + std::to_string(pick(kPayees) + 1), 5);
        insertTransaction->bindInt64(start + tenYears * std::min(i, kTransactions) / kTransactions, 6);
        insertTransaction->bindInt(pick(3), 7);
        insertTransaction->bindInt(kind, 8);
        if (transfer) insertTransaction->bindData(uidOf(7, i % kTransactions + 1), 9);
        insertTransaction->bindInt(pick(10) + 1, 10);
        insertTransaction->bindInt(pick(kTopCategories + kSubcategories) + 1, 11);
        insertTransaction->bindInt(pick(5) + 1, 12);
        insertTransaction->bindInt(pick(6) + 1, 13);
        insertTransaction->bindInt(pick(kAccounts) + 1, 14);
        insertTransaction->step();
        const int splits = 1 + pick(3);
        for (int k = 0; k < splits; ++k) {
            insertSplit->reset();
            insertSplit->clearBindings();
            insertSplit->bindDouble(amount / splits, 1);
            insertSplit->bindText("split " + std::to_string(k), 2);
            insertSplit->bindInt(k, 3);
            insertSplit->bindInt(pick(10) + 1, 4);
            insertSplit->bindInt(pick(kTopCategories + kSubcategories) + 1, 5);
            insertSplit->bindInt64(i, 6);
            insertSplit->step();
        }
    }
    for (int i = 1; i <= kPayees; ++i)
        run("INSERT INTO payees (identifier, uid, name, memorized_transaction_id, deleted, modified) VALUES (?1, ?2, ?3, ?4, 0, 0)",
            [&](FeSqliteStatement& s) {
                s.bindInt(i, 1);
                s.bindData(uidOf(8, i), 2);
                s.bindText("Payee " + std::to_string(i), 3);
                s.bindInt(kTransactions + i, 4);
            });
    for (int i = 1; i <= kSchedules; ++i)
        run("INSERT INTO scheduled_transactions (identifier, uid, date, next_date, frequency, transaction_id, deleted, modified) "
            "VALUES (?1, ?2, ?3, ?3, ?4, ?5, 0, 0)",
            [&](FeSqliteStatement& s) {
                s.bindInt(i, 1);
                s.bindData(uidOf(9, i), 2);
                s.bindInt64(start + tenYears, 3);
                s.bindInt(i % 8, 4);
                s.bindInt(kTransactions + kPayees + i, 5);
            });
    transaction.commit();
}

// Every `every`-th row of every table changed on the handheld.
void change(FeSqlite& db, int every)
{
    FeTransaction transaction(db.shared_from_this());
    const std::string where = " WHERE identifier % " + std::to_string(every) + " = 0";
    db.execute("UPDATE currencies SET conversion = conversion * 1.01, modified = 1" + where);
    db.execute("UPDATE classes SET name = name || ' (changed)', modified = 1" + where);
    db.execute("UPDATE transaction_types SET name = name || ' (changed)', modified = 1" + where);
    db.execute("UPDATE categories SET budget_amount = budget_amount + 1, modified = 1" + where);
    db.execute("UPDATE accounts SET bank = 'Other bank', modified = 1" + where);
    db.execute("UPDATE financial_institutes SET url = 'https://other.example/ofx', modified = 1" + where);
    db.execute("UPDATE payee_lookup_items SET user_name = 'Someone', modified = 1" + where);
    db.execute("UPDATE transactions SET memo = 'changed on the go', amount = amount - 1, modified = 1" + where);
    db.execute("UPDATE splits SET amount = amount - 1, modified = 1 WHERE transaction_id % " + std::to_string(every) + " = 0");
    db.execute("UPDATE payees SET name = name || ' (changed)', modified = 1" + where);
    db.execute("UPDATE scheduled_transactions SET frequency = 3, modified = 1" + where);
    transaction.commit();
}

struct Files {
    std::string desktop;
    std::string handheld;
};

Files makeFiles(const BenchFolder& folder, int every)
{
    Files files{folder.file("desktop-" + std::to_string(every)), folder.file("handheld-" + std::to_string(every))};
    {
        std::shared_ptr<FeSqlite> desktop = FeSqlite::open(files.desktop);
        FeSqlite::setDefaultDatabase(desktop);
        TLEMigrationHandler::migrateTo(19);
        FeSqlite::setDefaultDatabase(nullptr);
        fill(*desktop);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!HandheldDatabase::make("Bench", "0001", 19, bytes, error)) throw std::runtime_error(error);
    std::ofstream(files.handheld, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        std::shared_ptr<FeSqlite> handheld = FeSqlite::open(files.handheld);
        fill(*handheld);
        change(*handheld, every);
    }
    return files;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MergeHousehold(benchmark::State& state)
{
    const int every = int(state.range(0));
    BenchFolder folder;
    const Files pristine = makeFiles(folder, every);
    const std::string desktop = folder.file("desktop.tldatabase");
    const std::string handheld = folder.file("handheld.db");
    double check = 0, merge = 0, copy = 0;
    for (auto _ : state) {
        std::filesystem::copy_file(pristine.desktop, desktop, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(pristine.handheld, handheld, std::filesystem::copy_options::overwrite_existing);
        auto start = std::chrono::steady_clock::now();
        SyncLogicClass logic(handheld);
        check = secondsSince(start);
        logic.setDesktopDB(desktop);
        if (logic.fileStatus() != 0 || logic.checkForSamePassword() != 0) {
            state.SkipWithError("the files were refused");
            return;
        }
        start = std::chrono::steady_clock::now();
        if (logic.performiPhoneSync(0) != 0) {
            state.SkipWithError("the merge failed");
            return;
        }
        const double synchronised = secondsSince(start);
        // The copy that ended the merge, once more on its own.
        start = std::chrono::steady_clock::now();
        BWFileReplacer::replaceWithCopy(desktop, folder.file("copy.db"));
        copy = secondsSince(start);
        merge = synchronised - copy;
        state.SetIterationTime(check + synchronised);
    }
    state.counters["check_s"] = check;
    state.counters["merge_s"] = merge;
    state.counters["copy_s"] = copy;
    std::printf("every %d-th row changed: checking %.3f s, merging %.3f s, copying %.3f s\n", every, check, merge, copy);
}

BENCHMARK(BM_MergeHousehold)->Arg(100)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
