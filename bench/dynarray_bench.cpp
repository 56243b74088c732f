// bench-links: fe_persistence
// A live array over 100,000 register-like rows: what a rebuild costs, and what one edit costs
// with the array open (a date moved, a row created, a row moved out of the filtered account).
#include <benchmark/benchmark.h>

#include <any>
#include <memory>
#include <string>

#include "FeBase.h"
#include "FeDynamicArray.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"

namespace {

constexpr int kRows = 100000;
constexpr int kAccounts = 8;
constexpr const char* kColumns = "SELECT identifier,date,account,deleted,modified FROM rows";

// Just enough of a stored entity for the array: a date to sort by and an account to filter by.
class BenchRow : public FeBase {
public:
    static const FeEntityClass& entityClass()
    {
        static const FeEntityClass sClass("BenchRow", [] { return std::unique_ptr<FeBase>(new BenchRow); });
        return sClass;
    }
    const FeEntityClass& entity() const override { return entityClass(); }

    static BenchRow* create(double date, int64_t account)
    {
        auto* row = static_cast<BenchRow*>(entityClass().create());
        row->setDate(date);
        row->setAccount(account);
        return row;
    }
    static std::vector<BenchRow*> rows()
    {
        return FeBase::findAll<BenchRow>(std::string(kColumns) + " WHERE deleted = 0 ORDER BY identifier");
    }

    double date() const { return m_date; }
    void setDate(double date) { changeValue(m_date, date, "date"); }
    int64_t account() const { return m_account; }
    void setAccount(int64_t account) { changeValue(m_account, account, "account"); }
    int compareByDate(const BenchRow& other) const { return m_date < other.m_date ? -1 : (m_date > other.m_date ? 1 : 0); }

    void bindToStatement(FeSqliteStatement& s) const override
    {
        s.bindInt64(m_identifier, 1);
        s.bindDouble(m_date, 2);
        s.bindInt64(m_account, 3);
        s.bindBool(m_deleted, 4);
        s.bindBool(m_modified, 5);
    }

protected:
    int64_t insertRow(FeSqlite& db) override
    {
        write(db, "INSERT INTO rows (date, account, deleted, modified) VALUES (?2, ?3, ?4, ?5)");
        return db.lastInsertRowId();
    }
    void replaceRow(FeSqlite& db) override
    {
        write(db, "REPLACE INTO rows (identifier, date, account, deleted, modified) VALUES (?1, ?2, ?3, ?4, ?5)");
    }
    void writeDeletedFlag(FeSqlite& db) override
    {
        auto s = db.statement("UPDATE rows SET deleted = ?2 WHERE identifier = ?1");
        s->bindInt64(m_identifier, 1);
        s->bindBool(m_deleted, 2);
        s->execute();
    }
    void deleteRow(FeSqlite& db) override
    {
        auto s = db.statement("DELETE FROM rows WHERE identifier = ?1");
        s->bindInt64(m_identifier, 1);
        s->execute();
    }
    bool reloadRow(FeSqlite& db) override
    {
        auto s = db.statement(std::string(kColumns) + " WHERE identifier = ?1");
        s->bindInt64(m_identifier, 1);
        if (!s->step()) return false;
        updateFromStatement(*s);
        m_hasModifiedData = false;
        return true;
    }
    void readRow(const FeSqliteStatement& s) override
    {
        m_identifier = s.int64Value(s.selectIndexForProperty("identifier"));
        m_date = s.doubleValue(s.selectIndexForProperty("date"));
        m_account = s.int64Value(s.selectIndexForProperty("account"));
        m_deleted = s.boolValue(s.selectIndexForProperty("deleted"));
        m_modified = s.boolValue(s.selectIndexForProperty("modified"));
    }
    void updateFromStatement(const FeSqliteStatement& s) override
    {
        setDate(s.doubleValue(s.selectIndexForProperty("date")));
        setAccount(s.int64Value(s.selectIndexForProperty("account")));
        setDeleted(s.boolValue(s.selectIndexForProperty("deleted")));
        setModified(s.boolValue(s.selectIndexForProperty("modified")));
    }

private:
    void write(FeSqlite& db, const char* sql) const
    {
        auto s = db.statement(sql);
        bindToStatement(*s);
        s->execute();
    }

    double m_date = 0;
    int64_t m_account = 0;
};

// An in-memory file of kRows rows over kAccounts accounts, all read once. Ten years of dates in the
// order they were entered, as in a real file: mostly chronological, every seventh row back-dated by
// up to two months.
double entryDate(int i)
{
    double date = 600000000.0 + i * 3150.0;
    return i % 7 == 0 ? date - (i * 7919 % 60) * 86400.0 : date;
}

class Household {
public:
    Household() : m_db(FeSqlite::open(":memory:"))
    {
        FeSqlite::setDefaultDatabase(m_db);
        m_db->execute("CREATE TABLE rows (identifier integer PRIMARY KEY, date real, account integer, deleted integer, modified integer)");
        FeTransaction transaction;
        for (int i = 0; i < kRows; ++i) BenchRow::create(entryDate(i), i % kAccounts)->save();
        transaction.commit();
        BenchRow::rows();
    }
    ~Household() { FeSqlite::setDefaultDatabase(nullptr); }

    std::unique_ptr<FeDynamicArray> array(bool filtered) const
    {
        auto array = std::make_unique<FeDynamicArray>(BenchRow::entityClass(), FeDynamicArray::finder(&BenchRow::rows),
                                                      FeDynamicArray::comparator(&BenchRow::compareByDate), "date");
        if (filtered) {
            array->setIncludeSelector(
                [](const FeBase& record, const std::any& account) {
                    const int64_t* wanted = std::any_cast<int64_t>(&account);
                    return wanted && static_cast<const BenchRow&>(record).account() == *wanted;
                },
                "account", true);
            array->setIncludeObject(int64_t{1});
        }
        return array;
    }

private:
    std::shared_ptr<FeSqlite> m_db;
};

Household& household()
{
    static Household sHousehold;
    return sHousehold;
}

// The finder alone, for comparison: what every rebuild spends before the array does anything.
void BM_FinderAllRows(benchmark::State& state)
{
    household();
    for (auto _ : state) benchmark::DoNotOptimize(BenchRow::rows());
}
BENCHMARK(BM_FinderAllRows)->Unit(benchmark::kMillisecond);

void BM_RebuildAllRows(benchmark::State& state)
{
    auto array = household().array(false);
    for (auto _ : state) array->updateArray();
    state.counters["rows"] = static_cast<double>(array->count());
}
BENCHMARK(BM_RebuildAllRows)->Unit(benchmark::kMillisecond);

void BM_RebuildOneAccount(benchmark::State& state)
{
    auto array = household().array(true);
    for (auto _ : state) array->setIncludeObject(int64_t{1});
    state.counters["rows"] = static_cast<double>(array->count());
}
BENCHMARK(BM_RebuildOneAccount)->Unit(benchmark::kMillisecond);

// One date edit, mid-history, with both arrays open; the edit is saved as the register would.
void BM_MoveOneRowByDate(benchmark::State& state)
{
    auto all = household().array(false);
    auto account = household().array(true);
    auto* row = static_cast<BenchRow*>(account->objectAtIndex(account->count() / 2));
    bool forward = true;
    for (auto _ : state) {
        row->setDate(row->date() + (forward ? 400.0 : -400.0) * 86400.0);
        row->save();
        forward = !forward;
    }
}
BENCHMARK(BM_MoveOneRowByDate)->Unit(benchmark::kMicrosecond);

// A key change of a row outside every array: the cost every other setter pays.
void BM_KeyChangeOfANonMember(benchmark::State& state)
{
    auto all = household().array(true);
    BenchRow* outsider = BenchRow::create(0, 99);
    double date = 0;
    for (auto _ : state) outsider->setDate(date += 1);
}
BENCHMARK(BM_KeyChangeOfANonMember)->Unit(benchmark::kNanosecond);

// A new row saved and deleted again with both arrays open.
void BM_CreateAndDeleteOneRow(benchmark::State& state)
{
    auto all = household().array(false);
    auto account = household().array(true);
    for (auto _ : state) {
        BenchRow* row = BenchRow::create(entryDate(kRows / 2), 1);
        row->save();
        row->deleteRecord();
    }
    state.counters["rows"] = static_cast<double>(all->count());
}
BENCHMARK(BM_CreateAndDeleteOneRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
