/*
 * Seeds the built-in transaction types, brings missing ones back and keeps a user type's UID in
 * line with its flags. Seeding and restoring read the same property list, and withdrawal and
 * deposit depend on the rows it provides. A change of direction runs through setTypeIndex,
 * setDebitType and updateUid in that order, since updateUid reads the flag just set.
 */
#include "TLETransactionType.h"

#include <optional>

#include "FeException.h"
#include "FeLocalized.h"
#include "FePropertyList.h"
#include "FeResources.h"
#include "FeSqlite.h"
#include "FeWriteScope.h"
#include "TLUid.h"

namespace {

constexpr char kResourceName[] = "transaction_types.plist";
constexpr char kBuiltInMessage[] = "You can not edit the built-in transaction types.";

fe::Array readSeedList()
{
    const std::string path = fe::resourcePath(kResourceName);
    std::string error;
    std::optional<fe::Value> list = fe::PropertyList::readFile(path, &error);
    // A list that cannot be read or is no array stops here, with the path and the reason in the
    // message.
    FE_ASSERT(list && list->array(), "array != nil (%s: %s)", path.c_str(), list ? "not an array" : error.c_str());
    return *list->array();
}

}  // namespace

void TLETransactionType::loadDefaults() { FeBase::load(entityTable(), fe::resourcePath(kResourceName)); }

void TLETransactionType::restoreBuiltInTypes()
{
    FeWriteScope scope(requireDefaultDatabase());
    for (const fe::Value& seed : readSeedList()) {
        const fe::Dictionary* values = seed.dictionary();
        FE_ASSERT(values != nullptr, "seed records must be dictionaries");
        const int id = seed["wellKnownUid"].toInt();
        // Seeds without a well-known id or not marked built-in are passed over, so a deletion of
        // such a type lasts.
        if (id == 0 || !seed["builtIn"].toBool()) continue;
        const fe::Data uid = UID_WellKnownAsData(static_cast<uint16_t>(id));
        if (findFirstByUid(uid)) continue;
        std::vector<TLETransactionType*> rows = findAllWithDeletedByUid(uid);
        if (!rows.empty()) {
            // Undeleting brings back the existing row instead of adding a second one with the same
            // UID.
            rows.front()->undelete();
        } else {
            // A new row takes the next identifier, so it comes last in the list of types.
            create(*values)->save();
        }
    }
    scope.release();
}

TLETransactionType* TLETransactionType::withdrawal()
{
    // Found by UID, so the name stored in the row does not matter.
    TLETransactionType* type = findFirstByUid(UID_WellKnownAsData(kTransTypeWithdrawalUID));
    FE_ASSERT(type != nullptr, "Withdrawal transaction type should always exist");
    return type;
}

TLETransactionType* TLETransactionType::deposit()
{
    TLETransactionType* type = findFirstByUid(UID_WellKnownAsData(kTransTypeDepositUID));
    FE_ASSERT(type != nullptr, "Deposit transaction type should always exist");
    return type;
}

TLETransactionType* TLETransactionType::findOrCreateByName(const std::string& name)
{
    if (name.empty()) return nullptr;
    if (TLETransactionType* found = findFirstByName(name)) return found;
    return create({{"name", name}});
}

void TLETransactionType::postCreate(const fe::Dictionary&)
{
    m_uid = m_wellKnownUid != 0 ? UID_WellKnownAsData(static_cast<uint16_t>(m_wellKnownUid)) : UID_CreateAsData();
}

void TLETransactionType::setTypeIndex(int index)
{
    // A built-in type's direction is part of its well-known UID: it never changes.
    if (m_builtIn) return;
    setDebitType(index != 0);
    updateUid();
}

void TLETransactionType::updateUid()
{
    if (m_builtIn) return;
    // A type without a UID starts from zero bytes, of which only the two flag bits can then be
    // set.
    CUID bytes{};
    if (m_uid) UID_CopyFromData(bytes, *m_uid);
    uint8_t flags = bytes[6];
    // For a debit that is no check type, byte 6 goes from 0x15 to 0x95; once it is no debit, it
    // returns to 0x15.
    flags = m_debitType ? (flags | kTransTypeDebitFlag) : (flags & ~kTransTypeDebitFlag);
    flags = m_checkType ? (flags | kTransTypeCheckFlag) : (flags & ~kTransTypeCheckFlag);
    bytes[6] = flags;
    setUid(UID_ToData(bytes));
}

bool TLETransactionType::commonValidate(fe::Error* error) const
{
    if (!m_builtIn) return true;
    if (error) *error = fe::Error{fe::kValidationErrorDomain, 2, fe::localized(kBuiltInMessage)};
    return false;
}

std::vector<std::string> TLETransactionType::keysAffectedBy(const std::string& key) const
{
    // typeIndex is computed from debitType, so a change of the one is a change of the other.
    if (key == "debitType") return {"typeIndex"};
    return {};
}
