/*
 * Brings the handheld's rows into the desktop file, table by table, and writes rows to the desktop
 * only. Merger loads the desktop rows of a table, matches handheld rows to them by key, then
 * inserts, writes over or removes. Each matched or inserted row of the general tables and of the
 * transactions is noted in a map from handheld to desktop identifier, and later rows translate
 * their links through these maps, so the order of the tables matters. Transactions carry their
 * splits along, and payees and scheduled transactions carry their own transaction. Removed rows
 * are deleted when a pass ends.
 */
#include "BWDatabaseMerge.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BWDatabaseCleaner.h"
#include "BWRowCodec.h"
#include "FeEntityTable.h"
#include "FeException.h"
#include "FeField.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLEFinancialInstitute.h"
#include "TLEPayee.h"
#include "TLEPayeeLookupItem.h"
#include "TLEScheduledTransaction.h"
#include "TLESetting.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLSchema.h"

namespace {

constexpr const char kBaseCurrencyIdKey[] = "baseCurrencyId";
constexpr const char kBaseCurrencyIdPlainKey[] = "baseCurrencyIdPlain";

// How the rows of a table are recognised across the two files.
enum class KeyKind {
    Bytes,    // equal bytes (uid); none matches nothing
    Integer,  // equal integers (currency id, directory uid); a NULL desktop value matches nothing
    Name,     // equal text ignoring ASCII case, as an escaped LIKE compares; none matches nothing
};

// Folds A to Z only, so "SHOP" and "Shop" share a key, while "CAFÉ" becomes "cafÉ" and does not
// match "café".
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The handheld's rows of a table, deleted ones included, in identifier order; accounts with the
// version-18 columns, which every handheld file has (the online ending balance reads 0).
std::string handheldSelectSql(const FeEntityTable& table)
{
    if (&table != &TLEAccount::entityTable()) return table.findAllWithDeletedSql();
    std::string columns = "identifier";
    // The identifier already stands first in the list, so it is left out here to avoid selecting
    // it twice.
    for (const auto& numbered : FeEntityTable::numberColumns(TLSchema::kCreateAccounts))
        if (numbered.first != "identifier") columns += "," + numbered.first;
    return "SELECT " + columns + " FROM accounts  ORDER BY identifier";
}

// Splits soft-deleted on the handheld are left out. When their transaction is replaced, the
// desktop's live splits go and only these come back, which is how such a deletion crosses.
const char kHandheldSplitsSql[] = "SELECT identifier,transaction_id FROM splits WHERE deleted = 0 ORDER BY identifier";

// The kind must fit the type the cell holds, or std::get throws. An integer cell always yields a
// key, so 0 is matched like any other number.
std::optional<std::string> keyOfCell(const BWRow::Cell& cell, KeyKind kind)
{
    switch (kind) {
    case KeyKind::Bytes: {
        const auto& data = std::get<std::optional<fe::Data>>(cell);
        if (!data) return std::nullopt;
        return std::string(data->begin(), data->end());
    }
    case KeyKind::Integer: return std::to_string(std::get<int>(cell));
    case KeyKind::Name: {
        const auto& text = std::get<std::optional<std::string>>(cell);
        if (!text) return std::nullopt;
        return asciiLower(*text);
    }
    }
    return std::nullopt;
}

// Has to build the same text as keyOfCell for the same value, since the two are compared as map
// keys. The NULL test comes first because the text branch dereferences its optional.
std::optional<std::string> keyOfColumn(const FeSqliteStatement& s, int column, KeyKind kind)
{
    if (s.isNull(column)) return std::nullopt;
    switch (kind) {
    case KeyKind::Bytes: {
        std::optional<fe::Data> data = s.dataValue(column);
        return std::string(data->begin(), data->end());
    }
    case KeyKind::Integer: return std::to_string(s.intValue(column));
    case KeyKind::Name: return asciiLower(*s.textValue(column));
    }
    return std::nullopt;
}

// The three writes of one table on the desktop, each prepared once.
class TableWriter {
public:
    // The codec is held by reference and must outlive the writer; the owners declare it just
    // before the writer.
    TableWriter(FeSqlite& database, const BWRowCodec& codec) : m_database(database), m_codec(codec) {}

    int64_t insert(const BWRow& row)
    {
        FeSqliteStatement& s = prepared(m_insert, m_codec.table().insertSql());
        m_codec.bind(s, row);
        s.step();
        // Read at once, because the next insert on this connection, into whatever table, replaces
        // it.
        return m_database.lastInsertRowId();
    }
    void replace(const BWRow& row)
    {
        // The row must already carry the desktop identifier; writeOver sets it.
        FeSqliteStatement& s = prepared(m_replace, m_codec.table().replaceSql());
        m_codec.bind(s, row);
        s.step();
    }
    void remove(int64_t identifier)
    {
        FeSqliteStatement& s = prepared(m_delete, m_codec.table().deleteSql());
        s.bindInt64(identifier, m_codec.table().identifierParameter());
        s.step();
    }

private:
    FeSqliteStatement& prepared(std::unique_ptr<FeSqliteStatement>& slot, const std::string& sql)
    {
        if (!slot) slot = m_database.statement(sql);
        // SQLite refuses to bind to a statement that has been stepped and not reset. Bindings
        // survive a reset, so they are cleared as well, or a parameter left unbound would keep the
        // previous row's value.
        slot->reset();
        slot->clearBindings();
        return *slot;
    }

    FeSqlite& m_database;
    const BWRowCodec& m_codec;
    std::unique_ptr<FeSqliteStatement> m_insert;
    std::unique_ptr<FeSqliteStatement> m_replace;
    std::unique_ptr<FeSqliteStatement> m_delete;
};

// What the merge keeps of a desktop row.
struct DesktopRow {
    bool deleted = false;
    // Empty for a NULL column; such a row is kept in `rows` but cannot be matched.
    std::optional<std::string> key;
    // The one link the merge follows in this table: a category's parent, a transaction's account,
    // a payee's or scheduled transaction's transaction.
    int64_t link = 0;
    // A desktop account's online ending balance and its flag, kept when the handheld's row is
    // written over it.
    double onlineBalance = 0.0;
    bool onlineBalanceModified = false;
};

// One merged table: its rows on both sides and the identifier map from handheld to desktop.
struct Table {
    // Members are initialised in declaration order, so `codec` is ready for the writer and the
    // indexes. Without a link name both linkIndex and linkColumn stay empty, and the loading code
    // tests for that.
    Table(FeSqlite& desktop, const FeEntityTable& entity, std::string keyName, KeyKind keyKind, std::string linkName = {})
        : codec(entity), writer(desktop, codec), keyKind(keyKind), keyIndex(codec.index(keyName)),
          keyColumn(entity.field(keyName).column)
    {
        if (!linkName.empty()) {
            linkIndex = codec.index(linkName);
            linkColumn = entity.field(linkName).column;
        }
    }

    // The writer refers to this member and Merger keeps the table's address, so a Table must stay
    // where it was built.
    BWRowCodec codec;
    TableWriter writer;
    KeyKind keyKind;
    size_t keyIndex;
    std::string keyColumn;
    std::optional<size_t> linkIndex;
    std::string linkColumn;

    // Desktop rows by identifier, and their identifiers by key in identifier order. Removed rows
    // leave both at once; their rows are deleted when the table's pass ends.
    std::unordered_map<int64_t, DesktopRow> rows;
    // A list, since several desktop rows may share one key; the passes handle every one of them.
    std::unordered_map<std::string, std::vector<int64_t>> byKey;
    // If handheld row 3 matched desktop row 7, the map holds 3 to 7 and mapped(3) gives 7. A
    // handheld row that did not cross has no entry, and links to it become 0.
    std::unordered_map<int64_t, int64_t> map;
    // Emptied by endPass, whereas hadRemovals stays set for the last link check in run.
    std::vector<int64_t> removed;
    bool hadRemovals = false;

    std::optional<std::string> keyOf(const BWRow& row) const { return keyOfCell(row.cells[keyIndex], keyKind); }

    void add(int64_t identifier, DesktopRow row)
    {
        // The key is used before the row is moved away. Loading in identifier order keeps these
        // lists in that order.
        if (row.key) byKey[*row.key].push_back(identifier);
        rows[identifier] = std::move(row);
    }
    // The desktop identifier of a handheld link, 0 when the target did not make it across.
    int64_t mapped(int64_t handheld) const
    {
        if (handheld == 0) return 0;
        auto it = map.find(handheld);
        return it == map.end() ? 0 : it->second;
    }
};

// Good for one run: the maps and lists start empty and are not reset. It stores pointers to its
// own tables, so it must not be copied or moved.
class Merger {
public:
    Merger(std::shared_ptr<FeSqlite> desktop, std::shared_ptr<FeSqlite> handheld)
        : m_desktop(std::move(desktop)), m_handheld(std::move(handheld)),
          m_currencies(*m_desktop, TLECurrency::entityTable(), "currencyId", KeyKind::Integer),
          m_classes(*m_desktop, TLEClass::entityTable(), "uid", KeyKind::Bytes),
          m_types(*m_desktop, TLETransactionType::entityTable(), "uid", KeyKind::Bytes),
          m_categories(*m_desktop, TLECategory::entityTable(), "uid", KeyKind::Bytes, "parent"),
          m_accounts(*m_desktop, TLEAccount::entityTable(), "uid", KeyKind::Bytes),
          m_institutions(*m_desktop, TLEFinancialInstitute::entityTable(), "iUid", KeyKind::Integer),
          m_lookupItems(*m_desktop, TLEPayeeLookupItem::entityTable(), "name", KeyKind::Name),
          m_transactions(*m_desktop, TLETransaction::entityTable(), "uid", KeyKind::Bytes, "account"),
          m_payees(*m_desktop, TLEPayee::entityTable(), "name", KeyKind::Name, "memorizedTransaction"),
          m_schedules(*m_desktop, TLEScheduledTransaction::entityTable(), "uid", KeyKind::Bytes, "transaction"),
          m_splitCodec(TLESplit::entityTable()), m_splitWriter(*m_desktop, m_splitCodec),
          m_kindIndex(m_transactions.codec.index("kind")), m_splitTransactionIndex(m_splitCodec.index("transaction")),
          m_onlineBalanceIndex(m_accounts.codec.index("currentOnlineEndingBalance")),
          m_onlineBalanceModifiedIndex(m_accounts.codec.index("currentOnlineEndingBalanceModified"))
    {
        // Splits and settings are not registered. A link to a table absent from this map is
        // written as 0.
        for (Table* table : {&m_currencies, &m_classes, &m_types, &m_categories, &m_accounts, &m_institutions, &m_lookupItems,
                             &m_transactions, &m_payees, &m_schedules})
            m_byEntity[&table->codec.table()] = table;
    }

    void run()
    {
        // Must come before the accounts pass, because removing an account removes its transactions
        // and, through this list, their splits.
        loadSplits();
        // A link is translated by whatever its target's map holds at that moment, so a link to a
        // table whose pass comes later turns into 0. Accounts, for one, have to run before
        // transactions.
        mergeTable(m_currencies);
        mergeTable(m_classes);
        mergeTable(m_types);
        mergeTable(m_categories);
        mergeTable(m_accounts);
        mergeTable(m_institutions);
        mergeTable(m_lookupItems);
        mergeTransactions();
        mergeOwners(m_payees);
        mergeOwners(m_schedules);
        mergeBaseCurrency();
        // A map entry may have been made before a later row of the same key removed its target.
        std::vector<const FeEntityTable*> removedTables;
        // For example, live handheld row 4 maps to desktop row 9, then deleted handheld row 6 with
        // the same key removes row 9. The entry 4 to 9 remains, and rows of later tables may have
        // been written with that link.
        for (const auto& [entity, table] : m_byEntity)
            if (table->hadRemovals) removedTables.push_back(entity);
        if (!removedTables.empty()) BWDatabaseCleaner::clearLinksToMissingRows(*m_desktop, removedTables);
    }

private:
    // Every desktop row of the table: identifier, key, flags and the followed link.
    void loadDesktop(Table& t)
    {
        const FeEntityTable& entity = t.codec.table();
        // Columns 0 to 2 are fixed and the rest follow in the order `next` reads them. A category
        // has its parent in column 3; an account has no followed link, so its balance is column 3
        // and the flag column 4.
        std::string sql = "SELECT identifier," + t.keyColumn + ",deleted";
        if (!t.linkColumn.empty()) sql += "," + t.linkColumn;
        if (&t == &m_accounts) sql += ",current_online_ending_balance,current_online_ending_balance_modified";
        sql += " FROM " + entity.tableName() + " ORDER BY identifier";
        auto s = m_desktop->statement(sql);
        while (s->step()) {
            DesktopRow row;
            row.key = keyOfColumn(*s, 1, t.keyKind);
            row.deleted = s->boolValue(2);
            int next = 3;
            if (!t.linkColumn.empty()) row.link = s->int64Value(next++);
            if (&t == &m_accounts) {
                row.onlineBalance = s->doubleValue(next++);
                row.onlineBalanceModified = s->boolValue(next++);
            }
            t.add(s->int64Value(0), std::move(row));
        }
    }

    std::unique_ptr<FeSqliteStatement> handheldRows(const Table& t)
    {
        return m_handheld->statement(handheldSelectSql(t.codec.table()));
    }

    // A handheld row made ready for the desktop: links through the maps, modified cleared.
    BWRow prepared(const Table& t, const BWRow& handheld)
    {
        // The copy still carries the handheld's identifier; writeOver replaces it when the row
        // goes over an existing one.
        BWRow row = handheld;
        const std::vector<FeField>& fields = t.codec.table().fields();
        for (size_t index : t.codec.linkIndexes()) {
            auto target = m_byEntity.find(&fields[index].target());
            const int64_t link = t.codec.link(handheld, index);
            // A category whose parent has a higher identifier gets 0 here for now, and mergeTable
            // repairs it after the loop.
            t.codec.setLink(row, index, target == m_byEntity.end() ? 0 : target->second->mapped(link));
        }
        // The row now agrees with the handheld, so it must not count as a desktop change.
        t.codec.setModified(row, false);
        if (&t == &m_accounts) {
            // A new account starts at 0; for an existing one writeOver puts the desktop's own
            // values back.
            row.cells[m_onlineBalanceIndex] = 0.0;
            row.cells[m_onlineBalanceModifiedIndex] = false;
        }
        return row;
    }

    DesktopRow desktopRowOf(const Table& t, const BWRow& row) const
    {
        DesktopRow d;
        d.deleted = t.codec.deleted(row);
        d.key = t.keyOf(row);
        // The balance fields are not filled in here, so writeOver carries them over itself.
        if (t.linkIndex) d.link = t.codec.link(row, *t.linkIndex);
        return d;
    }

    int64_t insert(Table& t, const BWRow& row)
    {
        const int64_t identifier = t.writer.insert(row);
        // Makes the new row matchable at once. If the handheld has both "Shop" and "shop" as
        // lookup items, the second finds the first one's copy instead of creating another.
        t.add(identifier, desktopRowOf(t, row));
        return identifier;
    }

    // Writes `row` under the desktop row's identifier (never under the handheld's, which may be
    // another record's here).
    void writeOver(Table& t, BWRow row, int64_t desktop)
    {
        // The row must still be in `rows`; at() throws otherwise. `old` is a reference into the
        // map, so the new record is built completely before it is overwritten.
        DesktopRow& old = t.rows.at(desktop);
        t.codec.setIdentifier(row, desktop);
        if (&t == &m_accounts) {
            row.cells[m_onlineBalanceIndex] = old.onlineBalance;
            row.cells[m_onlineBalanceModifiedIndex] = old.onlineBalanceModified;
        }
        t.writer.replace(row);
        DesktopRow updated = desktopRowOf(t, row);
        updated.onlineBalance = old.onlineBalance;
        updated.onlineBalanceModified = old.onlineBalanceModified;
        // The key cannot change: the rows matched by it.
        old = std::move(updated);
        // Adds the transaction under its present account and leaves the entry under the former
        // one. A repeated entry does no harm, as remove ignores identifiers that are gone.
        if (&t == &m_transactions) m_transactionsByAccount[old.link].push_back(desktop);
    }

    // Takes a desktop row out of the merge at once and deletes it when the pass ends, with the
    // children that go with it.
    void remove(Table& t, int64_t identifier)
    {
        // An identifier already removed is ignored, which lets duplicates and cascades reach the
        // same row twice.
        auto it = t.rows.find(identifier);
        if (it == t.rows.end()) return;
        if (it->second.key) {
            // This changes the list in byKey itself, so callers go through a copy of their
            // matches.
            std::vector<int64_t>& same = t.byKey[*it->second.key];
            same.erase(std::remove(same.begin(), same.end(), identifier), same.end());
        }
        t.rows.erase(it);
        t.removed.push_back(identifier);
        t.hadRemovals = true;
        if (&t == &m_accounts) {
            auto list = m_transactionsByAccount.find(identifier);
            if (list == m_transactionsByAccount.end()) return;
            // Moved out and dropped from the map first, so no list remains for an account that no
            // longer exists.
            std::vector<int64_t> transactions = std::move(list->second);
            m_transactionsByAccount.erase(list);
            for (int64_t transaction : transactions) {
                auto row = m_transactions.rows.find(transaction);
                // A transaction written over since may belong to another account now.
                if (row != m_transactions.rows.end() && row->second.link == identifier) remove(m_transactions, transaction);
            }
        } else if (&t == &m_transactions) {
            // Splits are deleted in the file right away, soft-deleted ones included, while the
            // transaction's row waits for the end of the pass.
            removeSplits(identifier, true);
        } else if (&t == &m_categories) {
            // Collected before any is removed, because the recursion erases from `rows` and would
            // invalidate this iteration. With 2 under 1, 3 under 2 and 1 under 3, removing 1
            // removes 2, then 3, and then stops, since 1 has already left `rows`.
            std::vector<int64_t> children;
            for (const auto& [child, row] : t.rows)
                if (row.link == identifier) children.push_back(child);
            // The hash map has no useful order; sorting makes the order of deletion repeatable.
            std::sort(children.begin(), children.end());
            // Each category left `rows` before its children are looked for, so a loop ends.
            for (int64_t child : children) remove(t, child);
        }
    }

    void endPass(Table& t)
    {
        // Until here the removed rows are still in the file, so an insert in the same pass cannot
        // be given one of their identifiers.
        for (int64_t identifier : t.removed) t.writer.remove(identifier);
        std::vector<const FeEntityTable*> targets;
        if (!t.removed.empty()) targets.push_back(&t.codec.table());
        // Transactions removed along with their accounts are deleted now, before the transactions
        // pass inserts new ones.
        if (&t == &m_accounts && !m_transactions.removed.empty()) {
            for (int64_t identifier : m_transactions.removed) m_transactions.writer.remove(identifier);
            targets.push_back(&m_transactions.codec.table());
        }
        t.removed.clear();
        // Left in the list, these identifiers would be deleted again after the transactions pass,
        // when SQLite may have given them to new rows.
        if (&t == &m_accounts) m_transactions.removed.clear();
        if (!targets.empty()) BWDatabaseCleaner::clearLinksToMissingRows(*m_desktop, targets);
        // Desktop rows that kept their own changes lose the flag too; after its pass the table has
        // no pending changes.
        m_desktop->execute(t.codec.table().clearModifiedSql());
    }

    // The rule every table follows (the owners of a transaction through the hooks of mergeOwners).
    void mergeTable(Table& t)
    {
        // A handheld row without a match is inserted unless deleted. A deleted one removes its
        // matches, a modified one is written over the live matches, and an unmodified one leaves
        // them as they are.
        loadDesktop(t);
        if (&t == &m_accounts) loadTransactionsByAccount();
        // Categories whose parent had not crossed yet when they were written.
        std::vector<std::pair<int64_t, std::pair<BWRow, int64_t>>> orphans;
        auto s = handheldRows(t);
        while (s->step()) {
            const BWRow handheld = t.codec.read(*s);
            const int64_t id = t.codec.identifier(handheld);
            const bool deleted = t.codec.deleted(handheld);
            const std::optional<std::string> key = t.keyOf(handheld);
            // A copy, because removals below change the list in byKey.
            std::vector<int64_t> matches;
            if (key) {
                auto found = t.byKey.find(*key);
                if (found != t.byKey.end()) matches = found->second;
            }
            auto noteOrphan = [&](int64_t desktop) {
                // Called for categories only, since it relies on linkIndex being set. If handheld
                // category 2 has parent 5 and 5 has not been read yet, the row is written with
                // parent 0 and kept here together with the 5.
                const int64_t parent = t.codec.link(handheld, *t.linkIndex);
                if (parent != 0 && t.mapped(parent) == 0) orphans.push_back({desktop, {prepared(t, handheld), parent}});
            };
            if (matches.empty()) {
                // Deleted on the handheld and unknown to the desktop: there is nothing to carry
                // over.
                if (deleted) continue;
                const int64_t desktop = insert(t, prepared(t, handheld));
                t.map[id] = desktop;
                if (&t == &m_categories) noteOrphan(desktop);
                continue;
            }
            std::optional<int64_t> survivor;
            for (int64_t desktop : matches) {
                auto row = t.rows.find(desktop);
                if (row == t.rows.end()) continue;  // gone with an earlier match
                if (deleted) {
                    remove(t, desktop);
                    continue;
                }
                // A soft-deleted desktop row is not written over, so the desktop's deletion wins
                // over a change on the handheld.
                if (t.codec.modified(handheld) && !row->second.deleted) {
                    writeOver(t, prepared(t, handheld), desktop);
                    if (&t == &m_categories) noteOrphan(desktop);
                }
                // Links to the handheld row go to the first live match, which is the lowest loaded
                // identifier. If every match is deleted there is no map entry, and such links
                // become 0.
                if (!survivor && !t.rows.at(desktop).deleted) survivor = desktop;
            }
            if (survivor) t.map[id] = *survivor;
        }
        for (auto& [desktop, orphan] : orphans) {
            // A later handheld row may have removed the category, or its parent may never have
            // crossed; the link then stays as written.
            auto row = t.rows.find(desktop);
            const int64_t parent = t.mapped(orphan.second);
            if (row == t.rows.end() || parent == 0) continue;
            t.codec.setLink(orphan.first, *t.linkIndex, parent);
            writeOver(t, std::move(orphan.first), desktop);
        }
        endPass(t);
    }

    void loadTransactionsByAccount()
    {
        // Loads the transactions ahead of their own pass, which therefore must not load them
        // again, or byKey would list each one twice.
        loadDesktop(m_transactions);
        for (const auto& [identifier, row] : m_transactions.rows) m_transactionsByAccount[row.link].push_back(identifier);
        for (auto& [account, transactions] : m_transactionsByAccount) std::sort(transactions.begin(), transactions.end());
    }

    // The desktop's splits by transaction, and the identifiers of the handheld's live splits by
    // transaction (their rows are read one by one when they cross).
    void loadSplits()
    {
        auto desktop = m_desktop->statement("SELECT identifier,transaction_id,deleted FROM splits ORDER BY identifier");
        // The flag is kept beside each identifier so that removeSplits can tell live splits from
        // soft-deleted ones.
        while (desktop->step())
            m_desktopSplits[desktop->int64Value(1)].push_back({desktop->int64Value(0), desktop->boolValue(2)});
        auto handheld = m_handheld->statement(kHandheldSplitsSql);
        while (handheld->step()) m_handheldSplits[handheld->int64Value(1)].push_back(handheld->int64Value(0));
    }

    // Hard-deletes a desktop transaction's splits: every one, or the live ones only.
    void removeSplits(int64_t transaction, bool all)
    {
        auto it = m_desktopSplits.find(transaction);
        if (it == m_desktopSplits.end()) return;
        std::vector<std::pair<int64_t, bool>> kept;
        // With split 4 live and split 5 deleted, replacing the transaction removes 4 and keeps 5;
        // removing the transaction takes both.
        for (const auto& [split, deleted] : it->second) {
            if (all || !deleted) m_splitWriter.remove(split);
            else kept.emplace_back(split, deleted);
        }
        if (kept.empty()) m_desktopSplits.erase(it);
        else it->second = std::move(kept);
    }

    // The handheld's live splits of a handheld transaction, written for a desktop transaction.
    void copySplits(int64_t handheldTransaction, int64_t desktopTransaction)
    {
        auto it = m_handheldSplits.find(handheldTransaction);
        if (it == m_handheldSplits.end()) return;
        // Prepared on first use and reused for later splits, so it needs a reset before each
        // binding.
        if (!m_findSplit) m_findSplit = m_handheld->statement(m_splitCodec.table().findSql());
        const std::vector<FeField>& fields = m_splitCodec.table().fields();
        for (int64_t split : it->second) {
            m_findSplit->reset();
            m_findSplit->bindInt64(split, m_splitCodec.table().identifierParameter());
            if (!m_findSplit->step()) continue;
            BWRow row = m_splitCodec.read(*m_findSplit);
            for (size_t index : m_splitCodec.linkIndexes()) {
                auto target = m_byEntity.find(&fields[index].target());
                const int64_t link = m_splitCodec.link(row, index);
                m_splitCodec.setLink(row, index, target == m_byEntity.end() ? 0 : target->second->mapped(link));
            }
            // Overrides what the map gave for this link: mergeTransactions enters a new
            // transaction only after its splits are written, and mergeOwners enters none.
            m_splitCodec.setLink(row, m_splitTransactionIndex, desktopTransaction);
            m_splitCodec.setModified(row, false);
            const int64_t written = m_splitWriter.insert(row);
            // Recorded as live, so a later replacement or removal of this transaction finds the
            // new split.
            m_desktopSplits[desktopTransaction].push_back({written, false});
        }
    }

    int64_t insertTransaction(const BWRow& handheld)
    {
        const int64_t desktop = insert(m_transactions, prepared(m_transactions, handheld));
        m_transactionsByAccount[m_transactions.rows.at(desktop).link].push_back(desktop);
        // The handheld row is passed by its own identifier, since its splits are filed under that
        // and not under the new one.
        copySplits(m_transactions.codec.identifier(handheld), desktop);
        return desktop;
    }

    void replaceTransaction(const BWRow& handheld, int64_t desktop)
    {
        // Must precede copySplits, which records its rows as live; in the other order the fresh
        // copies would be deleted. The transaction keeps its desktop identifier, so links to it
        // still hold.
        removeSplits(desktop, false);
        writeOver(m_transactions, prepared(m_transactions, handheld), desktop);
        copySplits(m_transactions.codec.identifier(handheld), desktop);
    }

    void mergeTransactions()
    {
        // Its desktop rows were loaded in the accounts pass, and those of removed accounts are
        // already gone.
        Table& t = m_transactions;
        auto s = handheldRows(t);
        while (s->step()) {
            const BWRow handheld = t.codec.read(*s);
            const int64_t id = t.codec.identifier(handheld);
            const bool deleted = t.codec.deleted(handheld);
            // Templates and memorized transactions come with their scheduled transaction or payee.
            const bool inRegister = std::get<int>(handheld.cells[m_kindIndex]) == 0;
            const std::optional<std::string> key = t.keyOf(handheld);
            std::vector<int64_t> matches;
            if (key) {
                auto found = t.byKey.find(*key);
                if (found != t.byKey.end()) matches = found->second;
            }
            if (matches.empty()) {
                // Other kinds are not inserted here; mergeOwners inserts them when an owner needs
                // them.
                if (!deleted && inRegister) t.map[id] = insertTransaction(handheld);
                continue;
            }
            std::optional<int64_t> survivor;
            for (int64_t desktop : matches) {
                auto row = t.rows.find(desktop);
                if (row == t.rows.end()) continue;
                if (deleted) {
                    remove(t, desktop);
                    continue;
                }
                // For other kinds the content is left to mergeOwners, but deletion and the map
                // entry apply to them as well.
                if (inRegister && t.codec.modified(handheld) && !row->second.deleted) replaceTransaction(handheld, desktop);
                if (!survivor && !t.rows.at(desktop).deleted) survivor = desktop;
            }
            if (survivor) t.map[id] = *survivor;
        }
        endPass(t);
    }

    // A handheld transaction by identifier; none when it is missing or deleted.
    std::optional<BWRow> handheldTransaction(int64_t identifier)
    {
        if (identifier == 0) return std::nullopt;
        if (!m_findTransaction) m_findTransaction = m_handheld->statement(m_transactions.codec.table().findSql());
        m_findTransaction->reset();
        m_findTransaction->bindInt64(identifier, m_transactions.codec.table().identifierParameter());
        if (!m_findTransaction->step()) return std::nullopt;
        BWRow row = m_transactions.codec.read(*m_findTransaction);
        // A deleted transaction counts as none, so its owner is written with link 0.
        if (m_transactions.codec.deleted(row)) return std::nullopt;
        return row;
    }

    // Payees and scheduled transactions: the common rule, each bringing its own transaction.
    void mergeOwners(Table& t)
    {
        loadDesktop(t);
        auto s = handheldRows(t);
        while (s->step()) {
            const BWRow handheld = t.codec.read(*s);
            const bool deleted = t.codec.deleted(handheld);
            const std::optional<BWRow> transaction = handheldTransaction(t.codec.link(handheld, *t.linkIndex));
            const std::optional<std::string> key = t.keyOf(handheld);
            std::vector<int64_t> matches;
            if (key) {
                auto found = t.byKey.find(*key);
                if (found != t.byKey.end()) matches = found->second;
            }
            if (matches.empty()) {
                if (deleted) continue;
                // The transaction goes in before its owner, whose row needs the new identifier.
                // That identifier is set directly because no map entry is made for it.
                const int64_t written = transaction ? insertTransaction(*transaction) : 0;
                BWRow row = prepared(t, handheld);
                t.codec.setLink(row, *t.linkIndex, written);
                insert(t, row);
                continue;
            }
            // Editing only the attached transaction also counts as a change of the owner.
            const bool changed = t.codec.modified(handheld) || (transaction && m_transactions.codec.modified(*transaction));
            for (int64_t desktop : matches) {
                auto found = t.rows.find(desktop);
                if (found == t.rows.end()) continue;
                if (deleted) {
                    remove(t, desktop);
                    continue;
                }
                if (!changed || found->second.deleted) continue;
                // The handheld's transaction goes under the desktop copy's, when that is there.
                const int64_t existing = found->second.link;
                int64_t written = 0;
                if (transaction) {
                    // The desktop's transaction may have been removed in an earlier pass. If the
                    // owner links to 40 and 40 is still there, the handheld's content is written
                    // under 40; otherwise it is inserted under a new identifier and the owner
                    // links to that. Without a handheld transaction the link becomes 0.
                    if (existing != 0 && m_transactions.rows.count(existing)) {
                        replaceTransaction(*transaction, existing);
                        written = existing;
                    } else {
                        written = insertTransaction(*transaction);
                    }
                }
                BWRow row = prepared(t, handheld);
                t.codec.setLink(row, *t.linkIndex, written);
                writeOver(t, std::move(row), desktop);
            }
        }
        endPass(t);
    }

    // Only the base currency crosses, and only when the handheld changed its currency row.
    void mergeBaseCurrency()
    {
        // A base of 0 means there is no currency row to look up, so the plain setting is copied as
        // it stands.
        const int base = TLESetting::intValueForName(kBaseCurrencyIdKey, m_handheld);
        if (base == 0) {
            // Unlike the read beside it, the write names no database; syncTables insists that the
            // desktop is the default one.
            TLESetting::setValue(TLESetting::valueForName(kBaseCurrencyIdPlainKey, m_handheld), kBaseCurrencyIdPlainKey);
            return;
        }
        const FeEntityTable& currencies = TLECurrency::entityTable();
        auto s = m_handheld->statement(currencies.findFirstBySql("currencyId"));
        s->bindInt(base, currencies.field("currencyId").parameter);
        if (!s->step()) return;
        // The flag comes from the handheld's own row. It is still as the handheld left it, since
        // the passes clear flags on the desktop only.
        if (!m_currencies.codec.modified(m_currencies.codec.read(*s))) return;
        // Through the currency, which drops its cached base id.
        TLECurrency::setBaseCurrencyId(base);
    }

    // Declared first because the tables are built from it, and destroyed last, after the
    // statements that belong to the two connections.
    std::shared_ptr<FeSqlite> m_desktop;
    std::shared_ptr<FeSqlite> m_handheld;
    Table m_currencies;
    Table m_classes;
    Table m_types;
    Table m_categories;
    Table m_accounts;
    Table m_institutions;
    Table m_lookupItems;
    Table m_transactions;
    Table m_payees;
    Table m_schedules;
    std::unordered_map<const FeEntityTable*, Table*> m_byEntity;

    BWRowCodec m_splitCodec;
    TableWriter m_splitWriter;
    size_t m_kindIndex;
    size_t m_splitTransactionIndex;
    size_t m_onlineBalanceIndex;
    size_t m_onlineBalanceModifiedIndex;
    // Desktop transactions by account (entries go stale when a transaction moves; checked on use).
    std::unordered_map<int64_t, std::vector<int64_t>> m_transactionsByAccount;
    // By desktop transaction: split identifier and deleted flag, kept in step with each split
    // written or removed.
    std::unordered_map<int64_t, std::vector<std::pair<int64_t, bool>>> m_desktopSplits;
    std::unordered_map<int64_t, std::vector<int64_t>> m_handheldSplits;
    std::unique_ptr<FeSqliteStatement> m_findSplit;
    std::unique_ptr<FeSqliteStatement> m_findTransaction;
};

}  // namespace

// Builds texts only and touches no database. A query that Merger gains on the handheld has to be
// added here by hand.
std::vector<std::string> BWDatabaseMerge::handheldSqlTexts()
{
    std::vector<std::string> texts;
    for (const FeEntityTable* table : {&TLECurrency::entityTable(), &TLEClass::entityTable(), &TLETransactionType::entityTable(),
                                       &TLECategory::entityTable(), &TLEAccount::entityTable(),
                                       &TLEFinancialInstitute::entityTable(), &TLEPayeeLookupItem::entityTable(),
                                       &TLETransaction::entityTable(), &TLEPayee::entityTable(),
                                       &TLEScheduledTransaction::entityTable(), &TLESetting::entityTable(),
                                       &TLESplit::entityTable()})
        texts.push_back(handheldSelectSql(*table));
    texts.push_back(kHandheldSplitsSql);
    texts.push_back(TLESplit::entityTable().findSql());
    texts.push_back(TLETransaction::entityTable().findSql());
    texts.push_back(TLECurrency::entityTable().findFirstBySql("currencyId"));
    texts.push_back(TLESetting::entityTable().findFirstBySql("name"));
    return texts;
}

void BWDatabaseMerge::syncTables(const std::shared_ptr<FeSqlite>& desktop, const std::shared_ptr<FeSqlite>& handheld)
{
    FE_ASSERT(desktop != nullptr && handheld != nullptr, "default database not set");
    // mergeBaseCurrency writes through setters that take no database.
    FE_ASSERT(FeSqlite::defaultDatabase() == desktop, "the desktop database must be the default database");
    // The merge reads and rewrites pages all over both files: with SQLite's small default cache
    // the transaction's changes would spill to the file long before the commit.
    desktop->execute("PRAGMA cache_size = -65536");
    // A negative size is in KiB, so each connection may hold 64 MiB of pages. The setting lasts as
    // long as the connection.
    handheld->execute("PRAGMA cache_size = -65536");
    // Neither this function nor Merger begins a transaction, so taking back a merge that throws
    // halfway depends on one opened by the caller.
    Merger(desktop, handheld).run();
}
