/*
 * Turns one account's transactions into sorted register rows and supplies the value of each cell.
 * A live array filters the account's transactions; updateSortedArray copies its contents, sorts
 * the copy by the table's descriptors and drops the row index, which is built again at the next
 * look-up. Changes arrive by two paths: a setter runs updateTransactions, which rebuilds the live
 * array with a new filter, while a change in the records calls arrayChanged directly. The
 * m_rebuilding flag keeps the first path from also running the second, so the delegate hears once,
 * after the rows are sorted.
 */
#include "TLTransactionDataSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "FeException.h"
#include "FeSqlite.h"
#include "FeUnicode.h"
#include "TLAccountAndFilter.h"
#include "TLBalanceOrderKey.h"
#include "TLEAccount.h"
#include "TLETransaction.h"
#include "TLImageProvider.h"
#include "TLRegister.h"

namespace {

std::shared_ptr<const TLImage> imageNamed(TLImageProvider* images, const char* name)
{
    return images ? images->imageNamed(name) : nullptr;
}

// A missing text becomes an empty cell, while a text that is present but empty stays a text.
TLColumnValue textOrNothing(const std::optional<std::string>& text)
{
    if (!text) return std::monostate{};
    return *text;
}

// One descriptor's key of every row, read once so that the sort compares plain values.
class SortKeys {
public:
    // Picks one kind of comparison from the key and fills the one vector that kind uses, in the
    // order of the rows given. The keys are a snapshot: compare takes positions in that same row
    // order, and the register is read here and not kept.
    SortKeys(const TLTransactionDataSource::SortDescriptor& descriptor, const std::vector<TLETransaction*>& rows,
             TLRegister* reg)
        : m_ascending(descriptor.ascending)
    {
        const std::string& key = descriptor.key;
        if (key == "transactionDate") {
            m_kind = Kind::BalanceOrder;
            m_orders.reserve(rows.size());
            for (TLETransaction* t : rows) m_orders.push_back(t->balanceOrderKey());
        } else if (key == "date") {
            numbers(rows, [](TLETransaction& t) {
                // A transaction without a date counts as earlier than any dated one, so it comes
                // first when ascending and last when descending.
                return t.date() ? t.date()->sinceReference() : -std::numeric_limits<double>::infinity();
            });
        } else if (key == "realAmount") {
            numbers(rows, [](TLETransaction& t) { return t.realAmount(); });
        } else if (key == "balance") {
            // Without a register the keys are all 0, so the rows tie here and the next descriptor,
            // or else their former order, decides.
            numbers(rows, [reg](TLETransaction& t) { return reg ? reg->balanceAmountForTransaction(t) : 0.0; });
        } else if (key == "status" || key == "statusImage") {
            numbers(rows, [](TLETransaction& t) { return static_cast<double>(t.status()); });
        } else if (key == "type") {
            // Set before texts() is called, which keeps this kind if it finds it and otherwise
            // marks the keys as plain text.
            m_kind = Kind::NumericText;
            texts(rows, false, [](TLETransaction& t) { return t.typeAsString(); });
        } else if (key == "category") {
            texts(rows, descriptor.ignoresCase, [](TLETransaction& t) { return t.categoryFullNameForDisplay().value_or(""); });
        } else if (key == "transactionClass") {
            texts(rows, descriptor.ignoresCase, [](TLETransaction& t) { return t.classNameForDisplay().value_or(""); });
        } else if (key == "payeeName") {
            texts(rows, descriptor.ignoresCase, [](TLETransaction& t) { return t.payeeName().value_or(""); });
        } else if (key == "memo") {
            texts(rows, descriptor.ignoresCase, [](TLETransaction& t) { return t.memo().value_or(""); });
        } else {
            m_kind = Kind::Value;
            m_values.reserve(rows.size());
            for (TLETransaction* t : rows) m_values.push_back(t->valueForKey(key));
        }
    }

    // In the descriptor's direction.
    int compare(size_t a, size_t b) const
    {
        // Takes two positions in the row order the keys were read in and gives a negative, zero or
        // positive result; zero passes the decision to the next descriptor.
        int order = 0;
        switch (m_kind) {
        case Kind::BalanceOrder: order = m_orders[a].compare(m_orders[b]); break;
        case Kind::Number: order = m_numbers[a] < m_numbers[b] ? -1 : (m_numbers[b] < m_numbers[a] ? 1 : 0); break;
        case Kind::Text: order = m_texts[a].compare(m_texts[b]); break;
        case Kind::NumericText: order = TLBalanceOrderKey::compareNumericIgnoringCase(m_texts[a], m_texts[b]); break;
        case Kind::Value: order = compareValues(m_values[a], m_values[b]); break;
        }
        // Reversing the sign turns the whole order round, including the place of missing values: a
        // null value leads when ascending and trails when descending.
        return m_ascending ? order : -order;
    }

private:
    enum class Kind { BalanceOrder, Number, Text, NumericText, Value };

    template <class F>
    void numbers(const std::vector<TLETransaction*>& rows, F read)
    {
        m_kind = Kind::Number;
        m_numbers.reserve(rows.size());
        for (TLETransaction* t : rows) m_numbers.push_back(read(*t));
    }
    template <class F>
    void texts(const std::vector<TLETransaction*>& rows, bool ignoresCase, F read)
    {
        if (m_kind != Kind::NumericText) m_kind = Kind::Text;
        m_texts.reserve(rows.size());
        // Case is folded here, once per row, so the many comparisons of a sort work on ready
        // strings.
        for (TLETransaction* t : rows) m_texts.push_back(ignoresCase ? fe::foldCase(read(*t)) : read(*t));
    }
    // Nothing first, then numbers by value, texts by their bytes, dates by instant.
    static int compareValues(const fe::Value& a, const fe::Value& b)
    {
        // Two nulls tie, and a null comes before a value of another kind. After this line both
        // values are present.
        if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
        if (a.isNumber() && b.isNumber()) {
            double x = a.toDouble();
            double y = b.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        if (a.string() && b.string()) return a.string()->compare(*b.string());
        if (a.date() && b.date()) return *a.date() < *b.date() ? -1 : (*b.date() < *a.date() ? 1 : 0);
        // Values that share no comparison above are ordered by the position of their kind in the
        // enumeration, so a column of mixed kinds still falls into groups.
        return static_cast<int>(a.kind()) - static_cast<int>(b.kind());
    }

    bool m_ascending;
    Kind m_kind = Kind::Value;
    std::vector<TLBalanceOrderKey> m_orders;
    std::vector<double> m_numbers;
    std::vector<std::string> m_texts;
    std::vector<fe::Value> m_values;
};

}  // namespace

TLTransactionDataSource::TLTransactionDataSource(TLRegister* reg, TLImageProvider* images)
    : m_register(reg),
      m_uncleared(imageNamed(images, "transaction_uncleared")),
      m_reconciled(imageNamed(images, "transaction_reconciled")),
      m_cleared(imageNamed(images, "transaction_cleared")),
      m_voided(imageNamed(images, "transaction_voided")),
      m_split(imageNamed(images, "split"))
{
    m_database = FeSqlite::defaultDatabase();
    // The array asks candidates() for its input through this callback, so a rebuild sees the
    // account set at that time. The callback holds this object, which is why the array must not
    // outlive it.
    m_transactions = std::make_unique<FeDynamicArray>(
        TLETransaction::entityClass(), [this] { return candidates(); },
        FeDynamicArray::comparator(&TLETransaction::compareByDate), "date");
    m_transactions->setIncludeSelector(TLAccountAndFilter::includeTest(), "account", true);
    m_transactions->setIncludeObject(TLAccountAndFilter::filter("", nullptr, m_status));
    updateSortedArray();
    // The delegate is set last, once the rows have been sorted for the first time, so the steps
    // above do not call back into a half-built object.
    m_transactions->setDelegate(this);
}

// The live array is destroyed after this body, together with the other members; without a delegate
// it can no longer call arrayChanged on an object being taken down.
TLTransactionDataSource::~TLTransactionDataSource() { m_transactions->setDelegate(nullptr); }

std::vector<FeBase*> TLTransactionDataSource::candidates() const
{
    TLEAccount* account = m_account.get();
    if (account == nullptr) return {};
    std::vector<TLETransaction*> own = account->transactions();
    // The range constructor converts each transaction pointer to its base type, which a plain copy
    // of the vector could not do.
    return std::vector<FeBase*>(own.begin(), own.end());
}

void TLTransactionDataSource::setAccount(TLEAccount* account)
{
    if (m_account.get() == account) return;
    m_account = account;
    updateTransactions();
}

void TLTransactionDataSource::setFilterString(std::string filterString)
{
    if (filterString == m_filterString) return;
    m_filterString = std::move(filterString);
    updateTransactions();
}

void TLTransactionDataSource::setFilterStatus(int status)
{
    if (status == m_status) return;
    m_status = status;
    updateTransactions();
}

void TLTransactionDataSource::setSortDescriptors(std::vector<SortDescriptor> descriptors)
{
    // The rows are sorted from the live array each time, so the same descriptors over unchanged
    // rows give the same order: only the work is saved.
    if (descriptors == m_sortDescriptors && m_sortedIsCurrent) return;
    // Getting here with equal descriptors means the live array has changed since the last sort, so
    // the rows are sorted again all the same.
    m_sortDescriptors = std::move(descriptors);
    updateSortedArray();
}

const std::vector<TLETransaction*>& TLTransactionDataSource::transactions() const
{
    static const std::vector<TLETransaction*> kNone;
    // The rows are plain pointers to records of the connection, so they must not be handed out
    // once it is gone. The empty list is static because the result is returned by reference.
    return m_database.expired() ? kNone : m_transactionsSorted;
}

TLETransaction* TLTransactionDataSource::transactionAtRow(int row) const
{
    const std::vector<TLETransaction*>& rows = transactions();
    // The negative test comes first: converted to size_t, -1 would be a huge number. With three
    // rows, 0 to 2 are valid and 3 gives null.
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return nullptr;
    return rows[static_cast<size_t>(row)];
}

int TLTransactionDataSource::rowOfTransaction(const TLETransaction* transaction) const
{
    // Builds the map from transaction to row at the first look-up after a sort. For rows A, B, C
    // it holds 0, 1, 2, so looking up C gives 2 without a search through the rows. Whatever
    // replaces m_transactionsSorted must clear m_rowIndexValid, as updateSortedArray does.
    if (!m_rowIndexValid) {
        m_rowIndex.clear();
        const std::vector<TLETransaction*>& rows = transactions();
        m_rowIndex.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) m_rowIndex.emplace(rows[i], static_cast<int>(i));
        m_rowIndexValid = true;
    }
    auto found = m_rowIndex.find(transaction);
    return found == m_rowIndex.end() ? -1 : found->second;
}

void TLTransactionDataSource::updateTransactions()
{
    // Ties the rows to the connection that is the default now; transactions() shows nothing once
    // that one has gone.
    m_database = FeSqlite::defaultDatabase();
    // Setting the include object rebuilds the live array; the rows are sorted and the delegate is
    // told once, after the rebuild.
    std::shared_ptr<const TLAccountAndFilter> filter = TLAccountAndFilter::filter(m_filterString, m_account.get(), m_status);
    // The terms are looked for in the splits too: read them for every row together, not one query
    // per row.
    if (TLEAccount* account = m_account.get(); account && !filter->terms().empty())
        TLETransaction::loadSplitsOf(account->transactions());
    // While this is set, arrayChanged just marks the sorted rows as out of date, so the rebuild
    // does not sort and notify on its own.
    m_rebuilding = true;
    try {
        m_transactions->setIncludeObject(std::move(filter));
    } catch (...) {
        // The flag has to fall on failure too, or later changes of the records would no longer
        // reach the rows or the delegate.
        m_rebuilding = false;
        throw;
    }
    m_rebuilding = false;
    updateSortedArray();
    // Comes after the sort because a delegate is likely to read transactions() at once and must
    // find the new order there.
    if (m_delegate) m_delegate->arrayChanged();
}

void TLTransactionDataSource::updateSortedArray()
{
    std::vector<TLETransaction*> rows;
    const std::vector<FeBase*>& live = m_transactions->array();
    rows.reserve(live.size());
    // The downcast holds because the live array is made for the transaction class and candidates()
    // supplies nothing but transactions.
    for (FeBase* record : live) rows.push_back(static_cast<TLETransaction*>(record));
    sortRows(rows);
    m_transactionsSorted = std::move(rows);
    m_rowIndexValid = false;
    m_sortedIsCurrent = true;
}

void TLTransactionDataSource::sortRows(std::vector<TLETransaction*>& rows) const
{
    // Without descriptors the rows keep the order of the live array, which is by date.
    if (m_sortDescriptors.empty() || rows.size() < 2) return;
    std::vector<SortKeys> keys;
    keys.reserve(m_sortDescriptors.size());
    for (const SortDescriptor& descriptor : m_sortDescriptors) keys.emplace_back(descriptor, rows, m_register);
    // Positions are sorted instead of the rows, because the keys are found by original position.
    // For amounts 30, 10, 20 ascending, 0, 1, 2 becomes 1, 2, 0, and the rows are then picked in
    // that order.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // The first descriptor that tells two rows apart decides. If none does, neither is less,
        // and the stable sort leaves them in live array order.
        for (const SortKeys& k : keys)
            if (int c = k.compare(a, b); c != 0) return c < 0;
        return false;
    });
    std::vector<TLETransaction*> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(rows[i]);
    rows = std::move(sorted);
}

std::shared_ptr<const TLImage> TLTransactionDataSource::imageForStatus(int status) const
{
    switch (status) {
    case 0: return m_uncleared;
    case 2: return m_reconciled;
    case 3: return m_voided;
    default: return m_cleared;
    }
}

// The register columns:
// - "balance": the running balance after the transaction in its styled form; none without a
//   register or when the transaction is not counted;
// - "realAmount": the signed amount as money, styled (right-aligned, red when negative);
// - "statusImage": none (the register table shows its own image);
// - "type": the check number for check types, else the type's name;
// - "category": the category's full name for display ("-SPLIT-" with splits, ...);
// - "transactionClass": the class's name (none with splits);
// - "icon": the transaction's icon;
// - any other: the transaction's key-value value ("date", "memo", "payeeName", ...).
TLColumnValue TLTransactionDataSource::objectValueForIdentifier(std::string_view identifier, TLETransaction& transaction,
                                                                TLRegister* reg)
{
    FE_ASSERT(!identifier.empty(), "objectValueForIdentifier must not be called with a nil key");
    if (identifier == "balance") {
        if (!reg) return std::monostate{};
        std::optional<TLStyledValue> balance = reg->balanceForTransaction(transaction);
        if (!balance) return std::monostate{};
        return *balance;
    }
    if (identifier == "realAmount") return transaction.realAmountAsMoney().styledValue();
    if (identifier == "statusImage") return std::monostate{};
    if (identifier == "type") return transaction.typeAsString();
    if (identifier == "category") return textOrNothing(transaction.categoryFullNameForDisplay());
    if (identifier == "transactionClass") return textOrNothing(transaction.classNameForDisplay());
    if (identifier == "icon") {
        std::shared_ptr<const TLImage> icon = transaction.icon();
        if (!icon) return std::monostate{};
        return icon;
    }
    // The remaining identifiers are passed to the record as keys. A null value is turned into the
    // empty alternative, so callers have one form of nothing to test for.
    fe::Value value = transaction.valueForKey(identifier);
    if (value.isNull()) return std::monostate{};
    return value;
}

TLColumnValue TLTransactionDataSource::objectValue(std::string_view identifier, int row) const
{
    TLETransaction* transaction = transactionAtRow(row);
    if (!transaction) return std::monostate{};
    return objectValue(identifier, *transaction);
}

TLColumnValue TLTransactionDataSource::objectValue(std::string_view identifier, TLETransaction& transaction) const
{
    // Handled before the shared function, which gives nothing for this column.
    if (identifier == "statusImage") {
        std::shared_ptr<const TLImage> image = imageForStatus(transaction.status());
        if (!image) return std::monostate{};
        return image;
    }
    // Without a split image the cell falls back to the transaction's own icon.
    if (identifier == "icon" && transaction.hasSplits() && m_split) return m_split;
    return objectValueForIdentifier(identifier, transaction, m_register);
}

void TLTransactionDataSource::arrayChanged()
{
    // Cleared before the early return, so that even if a rebuild fails afterwards,
    // setSortDescriptors will not take the old rows for current ones.
    m_sortedIsCurrent = false;
    if (m_rebuilding) return;
    updateSortedArray();
    if (m_delegate) m_delegate->arrayChanged();
}
