/*
 * Reads the register tables of a database and lists, as sentences, each way in which linked
 * transfers disagree. The Checker loads everything into memory in its constructor, then run() goes
 * through the transactions and after them the splits, following links by UID through an index. A
 * transfer is either two whole transactions that link to each other, or a split and a twin
 * transaction that links back to the split's owner. The checks collect faults instead of stopping,
 * so one broken record can give several lines. The database is read with SELECTs only.
 */
#include "TLTransferChecker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "FeDecimal.h"
#include "FeException.h"
#include "FeKeyedArchive.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"

namespace {

using Uid = fe::Data;

// A live transaction of kind 0 (or NULL). splitTransfer marks the twin of a split, and
// splitTransferIndex then repeats that split's slot.
struct Row {
    int64_t identifier = 0;
    Uid uid;
    double amount = 0;
    bool splitTransfer = false;
    int splitTransferIndex = 0;
    std::optional<Uid> link;
    int64_t category = 0;
    int64_t type = 0;
    int64_t account = 0;
};

// A split has no account or direction of its own; both are taken from the transaction that owns
// it.
struct Split {
    int64_t identifier = 0;
    int64_t transaction = 0;
    int splitIndex = 0;
    std::optional<Uid> link;
    int64_t category = 0;
    double amount = 0;
};

// `category` is the transfer category that the other side of a transfer into this account must
// carry.
struct Account {
    std::string name;
    int64_t currency = 0;
    int64_t category = 0;
};

// NULL, empty and all-zero data all mean "not linked", so the checks need to test only for a
// missing value.
std::optional<Uid> linkOf(const std::optional<fe::Data>& data)
{
    if (!data || data->empty()) return std::nullopt;
    if (std::all_of(data->begin(), data->end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
    return data;
}

// Bytes outside A to Z stay as they are, so accented letters in UTF-8 are compared exactly.
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

class Checker {
public:
    explicit Checker(FeSqlite& db) : m_db(db) { load(); }

    std::vector<std::string> run()
    {
        for (const Row& row : m_rows) checkRow(row);
        for (const Split& split : m_splits) checkSplit(split);
        // Moves the list out, so a Checker is good for one run; check() makes a new one each time.
        return std::move(m_faults);
    }

private:
    void load()
    {
        // Stays 1 when the setting is missing, cannot be unarchived or holds 0.
        int baseCurrencyId = 1;
        {
            auto s = m_db.statement("SELECT value FROM settings WHERE name = 'baseCurrencyId' AND IFNULL(deleted, 0) = 0 "
                                    "ORDER BY identifier LIMIT 1");
            if (s->step())
                if (std::optional<fe::Data> bytes = s->dataValue(0))
                    if (std::optional<fe::Value> value = fe::KeyedArchive::unarchive(*bytes))
                        if (int id = value->toInt(); id != 0) baseCurrencyId = id;
        }
        {
            auto s = m_db.statement("SELECT identifier, currency_id, conversion FROM currencies");
            while (s->step()) {
                double rate = s->doubleValue(2);
                // The base currency counts as 1 whatever its row says. A zero, negative or
                // non-finite rate also becomes 1, which keeps the division in converted() defined.
                if (s->intValue(1) == baseCurrencyId || !std::isfinite(rate) || rate <= 0) rate = 1.0;
                m_rates[s->int64Value(0)] = rate;
            }
        }
        {
            // Deleted accounts are left out, so a category naming one names nothing and account()
            // answers null for it. The identifier order decides which of two accounts with the
            // same name is found.
            auto s = m_db.statement("SELECT identifier, name, currency_id, category_id FROM accounts "
                                    "WHERE IFNULL(deleted, 0) = 0 ORDER BY identifier");
            while (s->step()) {
                Account a;
                a.name = s->textValue(1).value_or("");
                a.currency = s->int64Value(2);
                a.category = s->int64Value(3);
                m_accountOrder.push_back(s->int64Value(0));
                m_accounts[s->int64Value(0)] = a;
            }
        }
        {
            // Read without a filter on deletion, so a live transaction's category keeps its name
            // even if the category was deleted.
            auto s = m_db.statement("SELECT identifier, name FROM categories");
            while (s->step()) m_categoryNames[s->int64Value(0)] = s->textValue(1).value_or("");
        }
        {
            auto s = m_db.statement("SELECT identifier, debit_type FROM transaction_types");
            while (s->step()) m_debitTypes[s->int64Value(0)] = s->boolValue(1);
        }
        {
            auto s = m_db.statement(
                "SELECT identifier, uid, amount, split_transfer, split_transfer_index, transfer_uid, category_id, type_id, "
                "account_id FROM transactions WHERE IFNULL(deleted, 0) = 0 AND IFNULL(kind, 0) = 0 ORDER BY identifier");
            while (s->step()) {
                Row r;
                r.identifier = s->int64Value(0);
                r.uid = s->dataValue(1).value_or(fe::Data());
                r.amount = s->doubleValue(2);
                r.splitTransfer = s->boolValue(3);
                r.splitTransferIndex = s->intValue(4);
                r.link = linkOf(s->dataValue(5));
                r.category = s->int64Value(6);
                r.type = s->int64Value(7);
                r.account = s->int64Value(8);
                // Stores positions, not pointers, because m_rows may still move its elements while
                // it grows.
                m_byIdentifier[r.identifier] = m_rows.size();
                m_rows.push_back(std::move(r));
            }
            // Rows without a UID are left out, as no link can name them. The index keeps
            // duplicates so that partner() can report them.
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (!m_rows[i].uid.empty()) m_byUid.emplace(m_rows[i].uid, i);
        }
        {
            // The join repeats the conditions of the transaction query, so each split read here
            // has its owner in m_rows. checkSplit asserts this.
            auto s = m_db.statement(
                "SELECT s.identifier, s.transaction_id, s.split_index, s.transfer_uid, s.category_id, s.amount FROM splits s "
                "JOIN transactions t ON t.identifier = s.transaction_id WHERE IFNULL(s.deleted, 0) = 0 "
                "AND IFNULL(t.deleted, 0) = 0 AND IFNULL(t.kind, 0) = 0 ORDER BY s.identifier");
            while (s->step()) {
                Split sp;
                sp.identifier = s->int64Value(0);
                sp.transaction = s->int64Value(1);
                sp.splitIndex = s->intValue(2);
                sp.link = linkOf(s->dataValue(3));
                sp.category = s->int64Value(4);
                sp.amount = s->doubleValue(5);
                m_splits.push_back(std::move(sp));
            }
        }
    }

    void fault(std::string text) { m_faults.push_back(std::move(text)); }

    static std::string name(const Row& r) { return fe::format("transaction %lld", static_cast<long long>(r.identifier)); }
    static std::string name(const Split& s)
    {
        return fe::format("split %lld (slot %d) of transaction %lld", static_cast<long long>(s.identifier), s.splitIndex,
                          static_cast<long long>(s.transaction));
    }

    // The live register transaction of that UID, or null; a UID held twice is a fault of its own.
    const Row* partner(const Uid& uid, const std::string& who)
    {
        auto [first, last] = m_byUid.equal_range(uid);
        if (first == last) return nullptr;
        // Reports the duplicate but goes on with the first entry, the one with the lowest
        // identifier, so that the other checks still run.
        if (std::next(first) != last) fault(who + ": its link names more than one live transaction");
        return &m_rows[first->second];
    }

    const Row* row(int64_t identifier) const
    {
        auto it = m_byIdentifier.find(identifier);
        return it == m_byIdentifier.end() ? nullptr : &m_rows[it->second];
    }

    // A type that is not in the table counts as not debit.
    bool isDebit(const Row& r) const
    {
        auto it = m_debitTypes.find(r.type);
        return it != m_debitTypes.end() && it->second;
    }

    const Account* account(int64_t identifier) const
    {
        auto it = m_accounts.find(identifier);
        return it == m_accounts.end() ? nullptr : &it->second;
    }

    // 0 for an account that is not live, so two such accounts count as having the same currency.
    int64_t currencyOf(int64_t accountId) const
    {
        const Account* a = account(accountId);
        return a ? a->currency : 0;
    }

    double rateOf(int64_t currency) const
    {
        auto it = m_rates.find(currency);
        return it == m_rates.end() ? 1.0 : it->second;
    }

    // The amount as the other side must hold it: unconverted within one currency, else converted
    // as a money converts and rounded half-up to hundredths.
    fe::Decimal converted(double amount, int64_t fromAccount, int64_t toAccount) const
    {
        const int64_t from = currencyOf(fromAccount);
        const int64_t to = currencyOf(toAccount);
        fe::Decimal value = fe::Decimal::fromDouble(amount);
        // Returned unrounded: within one currency 12.345 must be matched by exactly 12.345.
        if (from == to) return value;
        // Rates count units per unit of the base currency. From rate 1 to rate 1.25 the factor is
        // 0.8, and 100 / 0.8 gives 125.00.
        const fe::Decimal factor = fe::Decimal::fromDouble(rateOf(from) / rateOf(to));
        return (value / factor).rounded(2, fe::Decimal::Rounding::HalfUp);
    }

    // Holds in one direction only, because of the rounding. With rates 1 and 0.3, 10.01 becomes
    // 3.00, but 3.00 converts back to 10.00, not 10.01.
    bool amountFollows(double source, int64_t sourceAccount, double target, int64_t targetAccount) const
    {
        return converted(source, sourceAccount, targetAccount) == fe::Decimal::fromDouble(target);
    }

    // The live account other than `own` that a bracketed category names, or 0.
    int64_t accountNamedBy(int64_t category, int64_t own) const
    {
        auto it = m_categoryNames.find(category);
        if (category == 0 || it == m_categoryNames.end()) return 0;
        const std::string& text = it->second;
        if (text.size() < 2 || text[0] != '[') return 0;
        // Cuts off the first and last characters: "[Cash]" is looked up as "cash".
        const std::string wanted = asciiLower(text.substr(1, text.size() - 2));
        for (int64_t id : m_accountOrder)
            if (asciiLower(m_accounts.at(id).name) == wanted) return id == own ? 0 : id;
        return 0;
    }

    // With a category "[Savings]" and Savings being account 2, the twin must exist and be in
    // account 2. A category that names no other live account asks for nothing here.
    void checkCategory(const std::string& who, int64_t category, int64_t own, const Row* twin)
    {
        const int64_t named = accountNamedBy(category, own);
        if (named == 0) return;
        if (!twin)
            fault(who + fe::format(": its category names account %lld but it has no twin", static_cast<long long>(named)));
        else if (twin->account != named)
            fault(who + fe::format(": its category names account %lld but its twin %lld is in account %lld",
                                   static_cast<long long>(named), static_cast<long long>(twin->identifier),
                                   static_cast<long long>(twin->account)));
    }

    void checkLinkCategory(const std::string& who, int64_t category, const Row& twin)
    {
        // Skipped when the twin's account is not live, as there is then no transfer category to
        // compare with.
        const Account* a = account(twin.account);
        if (a && category != a->category)
            fault(who + fe::format(": its category %lld is not the transfer category %lld of its twin's account",
                                   static_cast<long long>(category), static_cast<long long>(a->category)));
    }

    // Money leaving one account must arrive in another: the accounts have to differ and exactly
    // one side has to be a debit.
    void checkSides(const std::string& who, int64_t ownAccount, bool ownDebit, const Row& twin)
    {
        if (twin.account == ownAccount)
            fault(who + fe::format(": its link leads into its own account %lld", static_cast<long long>(ownAccount)));
        if (ownDebit == isDebit(twin))
            fault(who + fe::format(": its twin %lld goes in the same direction", static_cast<long long>(twin.identifier)));
    }

    void checkRow(const Row& r)
    {
        const std::string who = name(r);
        if (!r.link) {
            if (r.splitTransfer) fault(who + ": marked as a split twin but has no link");
            // 0 and -1 both pass as "no slot" for an unlinked row; 2, say, is a fault.
            if (r.splitTransferIndex != 0 && r.splitTransferIndex != -1)
                fault(who + fe::format(": unlinked with split transfer index %d", r.splitTransferIndex));
            checkCategory(who, r.category, r.account, nullptr);
            return;
        }
        const Row* p = partner(*r.link, who);
        if (!p) {
            fault(who + ": its link names no live transaction");
            // A dead link is treated like no link, so a category naming an account adds a second
            // fault.
            checkCategory(who, r.category, r.account, nullptr);
            return;
        }
        checkLinkCategory(who, r.category, *p);
        checkCategory(who, r.category, r.account, p);
        if (r.splitTransfer) {
            // Directions and amounts of a split twin are checked from its split.
            // The twin of a split: its owner must hold a live split in its slot that links back.
            const Split* owning = nullptr;
            // The owner may have several splits, so the match needs both the owner's identifier
            // and a link to this row's UID. If more than one matches, the last one is compared.
            for (const Split& s : m_splits)
                if (s.transaction == p->identifier && s.link && *s.link == r.uid) owning = &s;
            if (!owning) {
                fault(who + fe::format(": split twin of transaction %lld, which has no split linking to it",
                                       static_cast<long long>(p->identifier)));
                // Without the owning split there is no slot to compare.
                return;
            }
            if (owning->splitIndex != r.splitTransferIndex)
                fault(who + fe::format(": split transfer index %d, but its split is in slot %d", r.splitTransferIndex,
                                       owning->splitIndex));
            return;
        }
        if (r.splitTransferIndex != 0) fault(who + fe::format(": whole-transfer side with split transfer index %d", r.splitTransferIndex));
        if (p->splitTransfer) {
            fault(who + fe::format(": links to the split twin %lld as a whole transfer", static_cast<long long>(p->identifier)));
            return;
        }
        // The sides are checked here as well, because the pair is not mutual and the twin's own
        // pass would not cover this row.
        if (!p->link || *p->link != r.uid) {
            fault(who + fe::format(": its twin %lld does not link back", static_cast<long long>(p->identifier)));
            checkSides(who, r.account, isDebit(r), *p);
            return;
        }
        // A sound pair is checked once, from its first row.
        if (p->identifier < r.identifier) return;
        // A row linked to itself also gets here, since its identifier is not smaller than its own,
        // and fails both tests of checkSides.
        checkSides(who, r.account, isDebit(r), *p);
        // Either side may have been the one adjusted last.
        if (!amountFollows(r.amount, r.account, p->amount, p->account) &&
            !amountFollows(p->amount, p->account, r.amount, r.account))
            fault(who + fe::format(": amount %s and its twin %lld's %s differ after conversion",
                                   fe::Decimal::fromDouble(r.amount).toString().c_str(), static_cast<long long>(p->identifier),
                                   fe::Decimal::fromDouble(p->amount).toString().c_str()));
    }

    void checkSplit(const Split& s)
    {
        const std::string who = name(s);
        const Row* owner = row(s.transaction);
        // Holds because both queries apply the same conditions to the transaction; the code below
        // uses owner without further tests.
        FE_ASSERT(owner != nullptr, "a live split's transaction was read");
        if (!s.link) {
            checkCategory(who, s.category, owner->account, nullptr);
            return;
        }
        const Row* twin = partner(*s.link, who);
        if (!twin) {
            fault(who + ": its link names no live transaction");
            checkCategory(who, s.category, owner->account, nullptr);
            return;
        }
        // The owner stands in for the split here: its account and its direction are compared with
        // the twin's.
        checkSides(who, owner->account, isDebit(*owner), *twin);
        checkLinkCategory(who, s.category, *twin);
        checkCategory(who, s.category, owner->account, twin);
        // The twin links to the owning transaction's UID, not to the split, so the slot number is
        // what tells the owner's splits apart.
        if (!twin->link || *twin->link != owner->uid)
            fault(who + fe::format(": its twin %lld does not link back to the transaction", static_cast<long long>(twin->identifier)));
        if (!twin->splitTransfer || twin->splitTransferIndex != s.splitIndex)
            fault(who + fe::format(": its twin %lld has split transfer %d and index %d", static_cast<long long>(twin->identifier),
                                   twin->splitTransfer ? 1 : 0, twin->splitTransferIndex));
        // Checked from the split to the twin only, unlike a whole transfer, where either direction
        // will do.
        if (!amountFollows(s.amount, owner->account, twin->amount, twin->account))
            fault(who + fe::format(": amount %s, its twin %lld holds %s", fe::Decimal::fromDouble(s.amount).toString().c_str(),
                                   static_cast<long long>(twin->identifier),
                                   fe::Decimal::fromDouble(twin->amount).toString().c_str()));
    }

    // Held by reference, so the database must outlive the Checker.
    FeSqlite& m_db;
    std::map<int64_t, double> m_rates;
    std::map<int64_t, Account> m_accounts;
    // Account identifiers as read; accountNamedBy walks them to make its choice predictable.
    std::vector<int64_t> m_accountOrder;
    std::map<int64_t, std::string> m_categoryNames;
    std::map<int64_t, bool> m_debitTypes;
    // Not changed after load(), so the Row pointers that partner() and row() hand out stay valid
    // during the run.
    std::vector<Row> m_rows;
    std::map<int64_t, size_t> m_byIdentifier;
    std::multimap<Uid, size_t> m_byUid;
    std::vector<Split> m_splits;
    std::vector<std::string> m_faults;
};

}  // namespace

std::vector<std::string> TLTransferChecker::check(FeSqlite& database) { return Checker(database).run(); }

// An empty string means no faults; otherwise one fault per line, with no newline at the end.
std::string TLTransferChecker::report(FeSqlite& database)
{
    std::string out;
    for (const std::string& line : check(database)) out += (out.empty() ? "" : "\n") + line;
    return out;
}
