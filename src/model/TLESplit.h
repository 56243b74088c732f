#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

class TLECategory;
class TLEClass;
class TLETransaction;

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

private:
    friend class FeEntity<TLESplit>;
    TLESplit() = default;

    double m_amount = 0.0;
    std::optional<std::string> m_memo;
    int m_splitIndex = 0;
    std::optional<fe::Data> m_transferUid;
    FeLink<TLEClass> m_splitClass;
    FeLink<TLECategory> m_category;
    FeLink<TLETransaction> m_transaction;
};
