#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

class TLETransaction;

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

private:
    friend class FeEntity<TLEPayee>;
    TLEPayee() = default;

    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    double m_budgetAmount = 0.0;
    int m_palmRecordId = 0;
    FeLink<TLETransaction> m_memorizedTransaction;
};
