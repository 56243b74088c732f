#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

class TLEAccount;
class TLECategory;
class TLEClass;
class TLECurrency;
class TLESplit;
class TLETransactionType;

// A transaction of an account's register (kind 0), a schedule's template (1) or a payee's
// memorized transaction (2). Stored in table transactions. Its class, category, original currency
// and type are saved before it; it belongs to its account and caches its splits.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLETransaction : public FeEntity<TLETransaction> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLETransaction*> transactions() { return findAll(); }
    static std::vector<TLETransaction*> transactionsWithDeleted() { return findAllWithDeleted(); }
    static std::vector<TLETransaction*> findAllByUid(const fe::Data& value) { return findAllBy("uid", value); }
    static std::vector<TLETransaction*> findAllWithDeletedByUid(const fe::Data& value) { return findAllWithDeletedBy("uid", value); }
    static TLETransaction* findFirstByUid(const fe::Data& value) { return findFirstBy("uid", value); }
    static std::vector<TLETransaction*> findAllByAccountId(int64_t identifier) { return findAllBy("account", identifier); }
    static std::vector<TLETransaction*> findAllWithDeletedByAccountId(int64_t identifier) { return findAllWithDeletedBy("account", identifier); }
    static TLETransaction* findFirstByAccountId(int64_t identifier) { return findFirstBy("account", identifier); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    // The record's number on the handheld; stored and merged only.
    int palmRecordId() const { return m_palmRecordId; }
    void setPalmRecordId(int palmRecordId) { changeField(m_palmRecordId, palmRecordId, "palmRecordId"); }
    double amount() const { return m_amount; }
    void setAmount(double amount) { changeField(m_amount, amount, "amount"); }
    const std::optional<std::string>& memo() const { return m_memo; }
    void setMemo(std::optional<std::string> memo) { changeField(m_memo, std::move(memo), "memo"); }
    const std::optional<std::string>& payeeName() const { return m_payeeName; }
    void setPayeeName(std::optional<std::string> payeeName) { changeField(m_payeeName, std::move(payeeName), "payeeName"); }
    const std::optional<fe::Date>& date() const { return m_date; }
    void setDate(std::optional<fe::Date> date) { changeField(m_date, std::move(date), "date"); }
    // The check number as decimal text.
    const std::optional<std::string>& specific() const { return m_specific; }
    void setSpecific(std::optional<std::string> specific) { changeField(m_specific, std::move(specific), "specific"); }
    bool pendingReconcile() const { return m_pendingReconcile; }
    void setPendingReconcile(bool pendingReconcile) { changeField(m_pendingReconcile, pendingReconcile, "pendingReconcile"); }
    int status() const { return m_status; }
    void setStatus(int status) { changeField(m_status, status, "status"); }
    // The amount as typed, in originalCurrency.
    double baseAmount() const { return m_baseAmount; }
    void setBaseAmount(double baseAmount) { changeField(m_baseAmount, baseAmount, "baseAmount"); }
    int accepted() const { return m_accepted; }
    void setAccepted(int accepted) { changeField(m_accepted, accepted, "accepted"); }
    // 0 register, 1 template of a schedule, 2 memorized.
    int kind() const { return m_kind; }
    void setKind(int kind) { changeField(m_kind, kind, "kind"); }
    bool splitTransfer() const { return m_splitTransfer; }
    void setSplitTransfer(bool splitTransfer) { changeField(m_splitTransfer, splitTransfer, "splitTransfer"); }
    int splitTransferIndex() const { return m_splitTransferIndex; }
    void setSplitTransferIndex(int splitTransferIndex) { changeField(m_splitTransferIndex, splitTransferIndex, "splitTransferIndex"); }
    const std::optional<fe::Data>& transferUid() const { return m_transferUid; }
    void setTransferUid(std::optional<fe::Data> transferUid) { changeField(m_transferUid, std::move(transferUid), "transferUid"); }
    // The bank's id of a downloaded transaction.
    const std::optional<std::string>& fitId() const { return m_fitId; }
    void setFitId(std::optional<std::string> fitId) { changeField(m_fitId, std::move(fitId), "fitId"); }
    const std::optional<fe::Data>& payeeLookupItemUid() const { return m_payeeLookupItemUid; }
    void setPayeeLookupItemUid(std::optional<fe::Data> payeeLookupItemUid) { changeField(m_payeeLookupItemUid, std::move(payeeLookupItemUid), "payeeLookupItemUid"); }
    const std::optional<fe::Data>& matchUid() const { return m_matchUid; }
    void setMatchUid(std::optional<fe::Data> matchUid) { changeField(m_matchUid, std::move(matchUid), "matchUid"); }
    TLEClass* transactionClass() const { return m_transactionClass.get(); }
    void setTransactionClass(TLEClass* transactionClass);
    TLECategory* category() const { return m_category.get(); }
    void setCategory(TLECategory* category);
    TLECurrency* originalCurrency() const { return m_originalCurrency.get(); }
    void setOriginalCurrency(TLECurrency* originalCurrency);
    TLETransactionType* type() const { return m_type.get(); }
    void setType(TLETransactionType* type);
    // The account, which caches its transactions.
    TLEAccount* account() const { return m_account.get(); }
    void setAccount(TLEAccount* account);

    // The cached non-deleted splits (loaded on first use, identifier order); the fresh list of all.
    std::vector<TLESplit*> splits();
    std::vector<TLESplit*> splitsWithDeleted();
    // Set or clear the child's transaction link (which moves it between the cached lists).
    void addSplit(TLESplit* split);
    void removeSplit(TLESplit* split);
    // The list side of that change: append when absent (loading the list) / take out of a loaded list.
    void addingSplit(TLESplit* split);
    void removingSplit(TLESplit* split);

    // The entity's rules follow here, defined in TLETransactionLogic.cpp.

private:
    friend class FeEntity<TLETransaction>;
    TLETransaction() = default;

    std::optional<fe::Data> m_uid;
    int m_palmRecordId = 0;
    double m_amount = 0.0;
    std::optional<std::string> m_memo;
    std::optional<std::string> m_payeeName;
    std::optional<fe::Date> m_date;
    std::optional<std::string> m_specific;
    bool m_pendingReconcile = false;
    int m_status = 0;
    double m_baseAmount = 0.0;
    int m_accepted = 0;
    int m_kind = 0;
    bool m_splitTransfer = false;
    int m_splitTransferIndex = 0;
    std::optional<fe::Data> m_transferUid;
    std::optional<std::string> m_fitId;
    std::optional<fe::Data> m_payeeLookupItemUid;
    std::optional<fe::Data> m_matchUid;
    FeLink<TLEClass> m_transactionClass;
    FeLink<TLECategory> m_category;
    FeLink<TLECurrency> m_originalCurrency;
    FeLink<TLETransactionType> m_type;
    FeLink<TLEAccount> m_account;
    FeChildren m_splits;
};
