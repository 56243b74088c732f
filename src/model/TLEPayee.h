#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

class TLECategory;
class TLEClass;
class TLESplit;
class TLETransaction;
class TLETransactionType;

// A payee as the user names it, with its budget and its memorized transaction. Stored in table
// payees.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLEPayee : public FeEntity<TLEPayee> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLEPayee*> payees() { return findAll(); }
    static std::vector<TLEPayee*> payeesWithDeleted() { return findAllWithDeleted(); }
    // ASCII case is ignored; wildcard characters match only themselves.
    static std::vector<TLEPayee*> findAllByName(const std::string& value) { return findAllBy("name", value); }
    static std::vector<TLEPayee*> findAllWithDeletedByName(const std::string& value) { return findAllWithDeletedBy("name", value); }
    static TLEPayee* findFirstByName(const std::string& value) { return findFirstBy("name", value); }
    static std::vector<TLEPayee*> findAllByPalmRecordId(int value) { return findAllBy("palmRecordId", value); }
    static std::vector<TLEPayee*> findAllWithDeletedByPalmRecordId(int value) { return findAllWithDeletedBy("palmRecordId", value); }
    static TLEPayee* findFirstByPalmRecordId(int value) { return findFirstBy("palmRecordId", value); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeField(m_name, std::move(name), "name"); }
    double budgetAmount() const { return m_budgetAmount; }
    void setBudgetAmount(double budgetAmount) { changeField(m_budgetAmount, budgetAmount, "budgetAmount"); }
    // The record's number on the handheld; stored and merged only.
    int palmRecordId() const { return m_palmRecordId; }
    void setPalmRecordId(int palmRecordId) { changeField(m_palmRecordId, palmRecordId, "palmRecordId"); }
    // The payee's memorized transaction (kind 2), saved before the payee.
    TLETransaction* memorizedTransaction() const { return m_memorizedTransaction.get(); }
    void setMemorizedTransaction(TLETransaction* memorizedTransaction);

    // Negative, zero or positive as this record sorts before, with or after `other` (text ignoring case, none dates first).
    int compareByName(const TLEPayee& other) const { return compareByKey("name", other); }

    // The entity's rules follow here, defined in TLEPayeeLogic.cpp.

    // The payee of that name: none for an empty name; else the first non-deleted payee whose name
    // is the same ignoring ASCII case (wildcard characters match only themselves); else a new
    // payee of that name, with its memorized transaction, saved only when `save` is set (unsaved it
    // waits in the new-record set).
    static TLEPayee* findOrCreateByName(const std::string& name, bool save = false);
    // A new unsaved payee named "new payee", for the payees window.
    static TLEPayee* createUntitledPayee();

    // A payee made without a memorized transaction gets a new, unsaved one of kind 2.
    void postCreate(const fe::Dictionary& initialValues) override;

    // Replaces the memorized transaction by a copy of `transaction` (its amount, memo, class,
    // category, type and splits; no date, account or payee name; kind 2) and saves the payee. The
    // old copy goes with all its splits, loaded or not, in the same SQL transaction as the new
    // one; on failure the file, the payee and its old copy stay as they were. The transaction
    // must be one of this payee's: its payee name equal to the payee's ignoring ASCII case (else
    // fe::InternalInconsistency "don't memorize another payee's transaction").
    void memorize(TLETransaction* transaction);

    // What the memorized transaction holds, for filling a new or downloaded transaction; none
    // (0.0, an empty list) without a memorized transaction.
    TLECategory* category() const;
    // The memorized transaction's transactionClass.
    TLEClass* payeeClass() const;
    TLETransactionType* type() const;
    std::optional<std::string> memo() const;
    std::vector<TLESplit*> splits() const;
    double amount() const;

private:
    friend class FeEntity<TLEPayee>;
    TLEPayee() = default;

    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    double m_budgetAmount = 0.0;
    int m_palmRecordId = 0;
    FeLink<TLETransaction> m_memorizedTransaction;
};
