#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"
#include "FeError.h"

// The well-known ids of the built-in types (a UID of six zero bytes and the id, big-endian). The
// high byte carries the flags below, as byte 6 of every type's UID does; the low byte numbers the
// type. The unknown type's id gives the nil UID, which no stored type has.
inline constexpr uint16_t kTransTypeUnknownUID = 0;
inline constexpr uint16_t kTransTypeCheckUID = 0xC001;
inline constexpr uint16_t kTransTypeWithdrawalUID = 0x8002;
inline constexpr uint16_t kTransTypeDepositUID = 0x0003;
inline constexpr uint16_t kTransTypeChargeUID = 0x8004;
inline constexpr uint16_t kTransTypePaymentUID = 0x0005;
inline constexpr uint16_t kTransTypeATMUID = 0x8006;
inline constexpr uint16_t kTransTypeEFTUID = 0x8007;
// Byte 6 of a type's UID: set exactly when the type is a debit / a check type (once updateUid ran).
inline constexpr uint8_t kTransTypeDebitFlag = 0x80;
inline constexpr uint8_t kTransTypeCheckFlag = 0x40;

// A transaction type (check, withdrawal, deposit, ...): the direction of its amounts and whether
// it numbers checks. Stored in table transaction_types. The built-in types come from the list
// "transaction_types.plist" with well-known UIDs; their order is a contract (an account's default
// type is picked by position, see TLEAccount). A built-in type's name and direction cannot change;
// the user's types carry a new UID whose byte 6 updateUid brings in line with the flags. Types are
// never copied.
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

    TLETransactionType(const TLETransactionType&) = delete;
    TLETransactionType& operator=(const TLETransactionType&) = delete;

    // Seeds the built-in types of a new database from "transaction_types.plist", in its order, each
    // saved at once.
    static void loadDefaults();
    // The repair at every opening of a file: each built-in type of the list without a non-deleted
    // row of its well-known UID comes back, its soft-deleted row undeleted, else created anew (a new
    // row takes the next identifier, so it comes last in the list of types). One write; nothing is
    // written when every built-in type is there.
    static void restoreBuiltInTypes();
    // The built-in Withdrawal and Deposit types; an assertion fails when the file lacks them.
    static TLETransactionType* withdrawal();
    static TLETransactionType* deposit();
    // None for an empty name; else the first non-deleted type of that name (ASCII case ignored,
    // wildcards match only themselves); else a new unsaved user type of that name, neither debit
    // nor check (byte 6 of its UID not yet brought in line).
    static TLETransactionType* findOrCreateByName(const std::string& name);

    // Gives a new type its UID: the well-known one when wellKnownUid is set (any "uid" of the
    // initial values is replaced), else a new one.
    void postCreate(const fe::Dictionary& initialValues) override;

    // The direction as the editor's popup shows it: 1 for a debit type, 0 otherwise. Setting it
    // sets debitType (non-zero is a debit) and runs updateUid; a built-in type is left alone.
    int typeIndex() const { return m_debitType ? 1 : 0; }
    void setTypeIndex(int index);
    // Writes bits 0x80 (debit) and 0x40 (check) of byte 6 of the UID from the flags, leaving every
    // other bit alone; nothing for a built-in type, whose UID is its well-known one.
    void updateUid();

    // Key-value validation of the editable keys: a user type takes any value; a built-in type
    // refuses every change (domain kValidationErrorDomain, code 2), filling `error` when given.
    bool validateName(const std::optional<std::string>& name, fe::Error* error) const { return commonValidate(error); }
    bool validateDebitType(bool debitType, fe::Error* error) const { return commonValidate(error); }
    bool validateTypeIndex(int typeIndex, fe::Error* error) const { return commonValidate(error); }
    bool commonValidate(fe::Error* error) const;

protected:
    std::vector<std::string> keysAffectedBy(const std::string& key) const override;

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
