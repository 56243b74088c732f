#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "FeDynamicArray.h"
#include "FeLink.h"
#include "FeValue.h"
#include "TLMoney.h"

class FeSqlite;
class TLEAccount;
class TLETransaction;
class TLImage;
class TLImageProvider;
class TLRegister;

// One register cell as the core gives it, free of any widget type: nothing, a text, a money in its
// styled form, a key-value value (a date, a number, ...) or an image.
using TLColumnValue = std::variant<std::monostate, std::string, TLStyledValue, fe::Value, std::shared_ptr<const TLImage>>;

// Told after the rows of a TLTransactionDataSource changed on their own (a transaction was created,
// changed, deleted or undeleted). Not owned by the data source.
class TLTransactionDataSourceDelegate {
public:
    virtual ~TLTransactionDataSourceDelegate() = default;
    virtual void arrayChanged() = 0;
};

// The rows of the register: the register transactions (kind 0) of one account that pass the search
// text and the status filter (TLAccountAndFilter), kept current by a live array sorted by date, and
// shown sorted by the table's sort descriptors. Also the value of every register column for a
// transaction (objectValueForIdentifier), which printing and the matching of downloads use too.
//
// Sorting reads each row's key once per descriptor and then compares plain values: "transactionDate"
// sorts in balance order (so running balances read in order), "date" by date, amounts and balances
// as numbers, the texts of the text columns by the descriptor's comparison; any other key by the
// transaction's key-value value. The sort is stable.
//
// Ownership: the account and the register are not owned (the account through a link; the register
// must outlive the data source). The rows are records of the default connection's identity map; once
// that connection is gone the rows read as empty. The delegate is not owned.
//
// Main thread only, like the records. Finder failures (SQLite exceptions) pass through.
class TLTransactionDataSource : public FeDynamicArrayDelegate {
public:
    // The table's order of the rows: the key (see above), the direction, and for texts whether case
    // is ignored.
    struct SortDescriptor {
        std::string key;
        bool ascending = true;
        bool ignoresCase = false;
        bool operator==(const SortDescriptor&) const = default;
    };
    static constexpr int kNoStatusFilter = -1;

    // Rows of no account until setAccount. Images come from `images` (none without one).
    explicit TLTransactionDataSource(TLRegister* reg, TLImageProvider* images = nullptr);
    ~TLTransactionDataSource() override;
    TLTransactionDataSource(const TLTransactionDataSource&) = delete;
    TLTransactionDataSource& operator=(const TLTransactionDataSource&) = delete;

    TLRegister* registerObject() const { return m_register; }
    void setDelegate(TLTransactionDataSourceDelegate* delegate) { m_delegate = delegate; }
    TLTransactionDataSourceDelegate* delegate() const { return m_delegate; }

    // Each setter does nothing when the value is unchanged, else updateTransactions.
    TLEAccount* account() const { return m_account.get(); }
    void setAccount(TLEAccount* account);
    const std::string& filterString() const { return m_filterString; }
    void setFilterString(std::string filterString);
    // TLAccountAndFilter's status filter: 0 cleared, 1 not cleared, 2 reconciled, 3 not reconciled,
    // 4 downloaded; -1 nothing.
    int filterStatus() const { return m_status; }
    void setFilterStatus(int status);

    // The table's sort descriptors: the rows are sorted by them from now on (the table then
    // deselects all rows and reloads).
    const std::vector<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(std::vector<SortDescriptor> descriptors);

    // The shown rows in order.
    const std::vector<TLETransaction*>& transactions() const;
    int numberOfRows() const { return static_cast<int>(transactions().size()); }
    // The row's transaction; null outside the rows.
    TLETransaction* transactionAtRow(int row) const;
    // The row of a transaction among the shown rows, -1 when it is not shown. O(1) after the first
    // look-up since the rows last changed.
    int rowOfTransaction(const TLETransaction* transaction) const;

    // A new filter from the search text, the account and the status filter; the live array rebuilds
    // (reading the account's transactions), then updateSortedArray and the delegate's arrayChanged.
    void updateTransactions();
    // The rows become the live array's contents sorted by the sort descriptors.
    void updateSortedArray();

    // Status 0 the uncleared image, 2 the reconciled one, 3 the voided one, any other the cleared one.
    std::shared_ptr<const TLImage> imageForStatus(int status) const;
    const std::shared_ptr<const TLImage>& splitImage() const { return m_split; }

    // The value of a register column for a transaction (see the column list in the source). "balance"
    // needs a register: none without one. An empty identifier raises fe::InternalInconsistency
    // "objectValueForIdentifier must not be called with a nil key".
    static TLColumnValue objectValueForIdentifier(std::string_view identifier, TLETransaction& transaction, TLRegister* reg);
    // A cell of the register table: the status image for "statusImage", the split image for "icon"
    // when the transaction has splits, else the column value with this data source's register.
    TLColumnValue objectValue(std::string_view identifier, int row) const;
    TLColumnValue objectValue(std::string_view identifier, TLETransaction& transaction) const;

    // FeDynamicArrayDelegate: the live array changed; updateSortedArray, then the delegate is told.
    void arrayChanged() override;

private:
    // The live array's candidates: the account's own cached transactions (the filter refuses every
    // other anyway), none without an account.
    std::vector<FeBase*> candidates() const;
    void sortRows(std::vector<TLETransaction*>& rows) const;

    TLRegister* m_register;
    FeLink<TLEAccount> m_account;
    std::unique_ptr<FeDynamicArray> m_transactions;
    std::vector<TLETransaction*> m_transactionsSorted;
    std::string m_filterString;
    int m_status = kNoStatusFilter;
    std::vector<SortDescriptor> m_sortDescriptors;
    std::shared_ptr<const TLImage> m_uncleared;
    std::shared_ptr<const TLImage> m_reconciled;
    std::shared_ptr<const TLImage> m_cleared;
    std::shared_ptr<const TLImage> m_voided;
    std::shared_ptr<const TLImage> m_split;
    TLTransactionDataSourceDelegate* m_delegate = nullptr;

    std::weak_ptr<FeSqlite> m_database;
    // The live array is being rebuilt by updateTransactions, which tells the delegate itself.
    bool m_rebuilding = false;
    // The rows were sorted from the live array's present contents with the present descriptors.
    bool m_sortedIsCurrent = false;
    // Row of each shown transaction, built on demand after the rows change.
    mutable std::unordered_map<const TLETransaction*, int> m_rowIndex;
    mutable bool m_rowIndexValid = false;
};
