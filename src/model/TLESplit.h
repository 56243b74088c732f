#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"
#include "TLMoney.h"
#include "TLTransferWork.h"

class TLECategory;
class TLEClass;
class TLETransaction;
class TLImage;

// One part of a split transaction: an amount with its own category, class and memo. Stored in
// table splits; no UID. Its class and category are saved before it; it belongs to its transaction.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLESplit : public FeEntity<TLESplit> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLESplit*> splits() { return findAll(); }
    static std::vector<TLESplit*> splitsWithDeleted() { return findAllWithDeleted(); }
    static std::vector<TLESplit*> findAllByTransactionId(int64_t identifier) { return findAllBy("transaction", identifier); }
    static std::vector<TLESplit*> findAllWithDeletedByTransactionId(int64_t identifier) { return findAllWithDeletedBy("transaction", identifier); }
    static TLESplit* findFirstByTransactionId(int64_t identifier) { return findFirstBy("transaction", identifier); }

    double amount() const { return m_amount; }
    void setAmount(double amount) { changeField(m_amount, amount, "amount"); }
    const std::optional<std::string>& memo() const { return m_memo; }
    void setMemo(std::optional<std::string> memo) { changeField(m_memo, std::move(memo), "memo"); }
    // The split's slot within its transaction, 0 to 9.
    int splitIndex() const { return m_splitIndex; }
    void setSplitIndex(int splitIndex) { changeField(m_splitIndex, splitIndex, "splitIndex"); }
    // The UID of the split's transfer twin, or none.
    const std::optional<fe::Data>& transferUid() const { return m_transferUid; }
    void setTransferUid(std::optional<fe::Data> transferUid) { changeField(m_transferUid, std::move(transferUid), "transferUid"); }
    TLEClass* splitClass() const { return m_splitClass.get(); }
    void setSplitClass(TLEClass* splitClass);
    TLECategory* category() const { return m_category.get(); }
    void setCategory(TLECategory* category);
    // The owning transaction, which caches its splits.
    TLETransaction* transaction() const { return m_transaction.get(); }
    void setTransaction(TLETransaction* transaction);

    // Negative, zero or positive as this record sorts before, with or after `other`.
    int compareBySplitIndex(const TLESplit& other) const { return compareByKey("splitIndex", other); }

    // The entity's rules follow here, defined in TLESplitLogic.cpp.

    // The merge's reader: the non-deleted splits of a transaction identifier in another database,
    // identifier order, detached into `owner`. Fails "default database not set" without a database.
    static std::vector<TLESplit*> findAllByTransactionId(int64_t identifier, const std::shared_ptr<FeSqlite>& database,
                                                         FeDetachedRecords& owner);

    // The transaction's payee name and icon.
    std::optional<std::string> payeeName() const;
    std::shared_ptr<const TLImage> icon() const;
    // The category's full name / the class's name (none without one).
    std::optional<std::string> categoryFullNameForDisplay() const;
    std::optional<std::string> classNameForDisplay() const;
    // The signed amount by the owning transaction's type; in its account's currency.
    double realAmount() const;
    TLMoney realAmountAsMoney() const;
    // Drops the category / class when it is the given one, and saves. A split whose transfer
    // category goes also loses its twin link.
    void forgetCategory(TLECategory* category);
    void forgetSplitClass(TLEClass* splitClass);
    // The memo contains the text ignoring case, or the category or class does.
    bool containsText(const std::string& text) const;
    // An editing row of this split: "memo" (when set), "amount", "splitClassName" (when set),
    // "splitCategoryName" (the full name, when set).
    fe::Dictionary dictionaryForEditing() const;

    // Transfers (see TLETransaction). The twin: a new one held by this edit, or the live
    // transaction of transferUid.
    TLETransaction* transferTransaction();
    // transferUid := the given transaction's UID (none with none); the category stays.
    void setTransferTransaction(TLETransaction* transaction);
    // Sets the category: the old twin goes, a transfer category of another account makes a new twin
    // (a split of a register transaction only). The twin writes wait for the transaction's save.
    void setCategoryAndAdjustTransfer(TLECategory* category);
    // The twin takes the split's amount converted into its account's currency.
    void updateTransferAmount();
    // The twin takes the payee, date and status; a twin reconciled in its account keeps status 2.
    void updateTransfer(std::optional<std::string> payee, std::optional<fe::Date> date, int status);
    // Detaches the twin (no link, no category, splitTransfer NO, index -1) and saves it.
    void purge();
    // Clears the link and drops the edit's twin work; the category stays. Not saved.
    void detachTransfer();

protected:
    // Saved alone (not with its transaction), a split lands its own twin work.
    void saveHasOneReferences() override;
    void saveHasManyReferences() override;

private:
    friend class FeEntity<TLESplit>;
    friend class TLETransaction;
    TLESplit() = default;

    bool ownerIsSaving() const;

    double m_amount = 0.0;
    std::optional<std::string> m_memo;
    int m_splitIndex = 0;
    std::optional<fe::Data> m_transferUid;
    FeLink<TLEClass> m_splitClass;
    FeLink<TLECategory> m_category;
    FeLink<TLETransaction> m_transaction;

    TLTransferWork m_transferWork;
};

// The keys of the split sheet's editing rows.
inline constexpr const char TLSplitAmountKey[] = "amount";
inline constexpr const char TLSplitMemoKey[] = "memo";
inline constexpr const char TLSplitCategoryNameKey[] = "splitCategoryName";
inline constexpr const char TLSplitClassNameKey[] = "splitClassName";
