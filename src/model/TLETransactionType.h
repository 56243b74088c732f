#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

// A transaction type (check, withdrawal, deposit, ...): the direction of its amounts and whether
// it numbers checks. Stored in table transaction_types.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLETransactionType : public FeEntity<TLETransactionType> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLETransactionType*> transactionTypes() { return findAll(); }
    static std::vector<TLETransactionType*> transactionTypesWithDeleted() { return findAllWithDeleted(); }
    static std::vector<TLETransactionType*> findAllByUid(const fe::Data& value) { return findAllBy("uid", value); }
    static std::vector<TLETransactionType*> findAllWithDeletedByUid(const fe::Data& value) { return findAllWithDeletedBy("uid", value); }
    static TLETransactionType* findFirstByUid(const fe::Data& value) { return findFirstBy("uid", value); }
    // ASCII case is ignored; wildcard characters match only themselves.
    static std::vector<TLETransactionType*> findAllByName(const std::string& value) { return findAllBy("name", value); }
    static std::vector<TLETransactionType*> findAllWithDeletedByName(const std::string& value) { return findAllWithDeletedBy("name", value); }
    static TLETransactionType* findFirstByName(const std::string& value) { return findFirstBy("name", value); }
    static std::vector<TLETransactionType*> findAllByWellKnownUid(int value) { return findAllBy("wellKnownUid", value); }
    static std::vector<TLETransactionType*> findAllWithDeletedByWellKnownUid(int value) { return findAllWithDeletedBy("wellKnownUid", value); }
    static TLETransactionType* findFirstByWellKnownUid(int value) { return findFirstBy("wellKnownUid", value); }
    static std::vector<TLETransactionType*> findAllByPalmRecordId(int value) { return findAllBy("palmRecordId", value); }
    static std::vector<TLETransactionType*> findAllWithDeletedByPalmRecordId(int value) { return findAllWithDeletedBy("palmRecordId", value); }
    static TLETransactionType* findFirstByPalmRecordId(int value) { return findFirstBy("palmRecordId", value); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeField(m_name, std::move(name), "name"); }
    // Amounts of this type are taken from the balance.
    bool debitType() const { return m_debitType; }
    void setDebitType(bool debitType) { changeField(m_debitType, debitType, "debitType"); }
    // Transactions of this type carry a check number.
    bool checkType() const { return m_checkType; }
    void setCheckType(bool checkType) { changeField(m_checkType, checkType, "checkType"); }
    // A seeded type whose name and direction cannot be edited.
    bool builtIn() const { return m_builtIn; }
    void setBuiltIn(bool builtIn) { changeField(m_builtIn, builtIn, "builtIn"); }
    int wellKnownUid() const { return m_wellKnownUid; }
    void setWellKnownUid(int wellKnownUid) { changeField(m_wellKnownUid, wellKnownUid, "wellKnownUid"); }
    // The record's number on the handheld; stored and merged only.
    int palmRecordId() const { return m_palmRecordId; }
    void setPalmRecordId(int palmRecordId) { changeField(m_palmRecordId, palmRecordId, "palmRecordId"); }

    // Negative, zero or positive as this record sorts before, with or after `other` (text ignoring case, none dates first).
    int compareByName(const TLETransactionType& other) const { return compareByKey("name", other); }

    // The entity's rules follow here, defined in TLETransactionTypeLogic.cpp.

private:
    friend class FeEntity<TLETransactionType>;
    TLETransactionType() = default;

    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    bool m_debitType = false;
    bool m_checkType = false;
    bool m_builtIn = false;
    int m_wellKnownUid = 0;
    int m_palmRecordId = 0;
};
