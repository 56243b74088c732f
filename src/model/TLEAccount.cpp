/*
 * Maps an account object to its row in the accounts table and keeps the per-column change flags in
 * step with the fields. The entity table pairs each property key with a member, a column and a
 * parameter number. The link and transaction-list methods pass their work to the base class by
 * those same keys, so a key spelt differently here and in the table would not find its entry. A
 * field setter that changes a value leads to didChangeKey, which looks the key up in a second
 * table and raises the companion flag. A new flagged column therefore needs an entry in both
 * tables.
 */
#include "TLEAccount.h"

#include <array>
#include <string_view>

#include "TLECategory.h"
#include "TLECurrency.h"
#include "TLETransaction.h"
#include "TLSchema.h"
#include "TLUid.h"

namespace {

// Makes a fresh uid on each call. The entity table is given this function and not a ready value,
// because the table is built once and a value made at that moment would be the same for every
// account.
fe::Value newUid() { return fe::Value(UID_CreateAsData()); }

// The handheld's copy may still have the version-18 layout: its reader names only those columns,
// and binds the identifier at that layout's number.
const char* kVersion18FindSql =
    "SELECT identifier,uid,name,name_modified,type_index,type_index_modified,bank,bank_modified,"
    "number,number_modified,specific,specific_modified,beginning_balance,"
    "beginning_balance_modified,icon_index,icon_index_modified,include_in_master_balance,"
    "include_in_master_balance_modified,online,online_modified,last_ending_balance,"
    "last_ending_balance_modified,last_statement_closing_date,"
    "last_statement_closing_date_modified,current_beginning_balance,"
    "current_beginning_balance_modified,current_ending_balance,current_ending_balance_modified,"
    "current_statement_date,current_statement_date_modified,online_login,online_login_modified,"
    "fi_uid,fi_uid_modified,bank_id,bank_id_modified,dt_end,dt_end_modified,currency_id,"
    "currency_modified,category_id,category_modified,deleted,"
    "modified FROM accounts WHERE identifier = ?42 ORDER BY identifier LIMIT 1";

}  // namespace

// Builds the table on the first call and hands back the same one afterwards, so the reference
// stays good for the rest of the program. Building on demand also avoids depending on the order in
// which static objects of different source files are initialised.
const FeEntityTable& TLEAccount::entityTable()
{
    // The numbers run without a gap: 1 to 43 for the attributes and links, then 44 for the
    // identifier, 45 for deleted and 46 for modified. The version-18 statement lacks the two
    // online-ending-balance columns, 28 and 29, which leaves 41 before the identifier and so makes
    // it 42 there. Inserting a column shifts every later number, but the version-18 text and its
    // 42 must stay as they are. The currency, category and transaction tables are named by
    // function, so this expression does not need them built first.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("Account", "accounts", &make)
            .identifier(44)
            .attribute<&TLEAccount::m_uid>("uid", "uid", 1, FeFinder::By, &newUid)
            .attribute<&TLEAccount::m_name>("name", "name", 2, FeFinder::By)
            .attribute<&TLEAccount::m_nameModified>("nameModified", "name_modified", 3)
            .attribute<&TLEAccount::m_typeIndex>("typeIndex", "type_index", 4)
            .attribute<&TLEAccount::m_typeIndexModified>("typeIndexModified", "type_index_modified", 5)
            .attribute<&TLEAccount::m_bank>("bank", "bank", 6)
            .attribute<&TLEAccount::m_bankModified>("bankModified", "bank_modified", 7)
            .attribute<&TLEAccount::m_number>("number", "number", 8)
            .attribute<&TLEAccount::m_numberModified>("numberModified", "number_modified", 9)
            .attribute<&TLEAccount::m_specific>("specific", "specific", 10)
            .attribute<&TLEAccount::m_specificModified>("specificModified", "specific_modified", 11)
            .attribute<&TLEAccount::m_beginningBalance>("beginningBalance", "beginning_balance", 12)
            .attribute<&TLEAccount::m_beginningBalanceModified>("beginningBalanceModified", "beginning_balance_modified", 13)
            .attribute<&TLEAccount::m_iconIndex>("iconIndex", "icon_index", 14)
            .attribute<&TLEAccount::m_iconIndexModified>("iconIndexModified", "icon_index_modified", 15)
            .attribute<&TLEAccount::m_includeInMasterBalance>("includeInMasterBalance", "include_in_master_balance", 16)
            .attribute<&TLEAccount::m_includeInMasterBalanceModified>("includeInMasterBalanceModified", "include_in_master_balance_modified", 17)
            .attribute<&TLEAccount::m_online>("online", "online", 18)
            .attribute<&TLEAccount::m_onlineModified>("onlineModified", "online_modified", 19)
            .attribute<&TLEAccount::m_lastEndingBalance>("lastEndingBalance", "last_ending_balance", 20)
            .attribute<&TLEAccount::m_lastEndingBalanceModified>("lastEndingBalanceModified", "last_ending_balance_modified", 21)
            .attribute<&TLEAccount::m_lastStatementClosingDate>("lastStatementClosingDate", "last_statement_closing_date", 22)
            .attribute<&TLEAccount::m_lastStatementClosingDateModified>("lastStatementClosingDateModified", "last_statement_closing_date_modified", 23)
            .attribute<&TLEAccount::m_currentBeginningBalance>("currentBeginningBalance", "current_beginning_balance", 24)
            .attribute<&TLEAccount::m_currentBeginningBalanceModified>("currentBeginningBalanceModified", "current_beginning_balance_modified", 25)
            .attribute<&TLEAccount::m_currentEndingBalance>("currentEndingBalance", "current_ending_balance", 26)
            .attribute<&TLEAccount::m_currentEndingBalanceModified>("currentEndingBalanceModified", "current_ending_balance_modified", 27)
            .attribute<&TLEAccount::m_currentOnlineEndingBalance>("currentOnlineEndingBalance", "current_online_ending_balance", 28)
            .attribute<&TLEAccount::m_currentOnlineEndingBalanceModified>("currentOnlineEndingBalanceModified", "current_online_ending_balance_modified", 29)
            .attribute<&TLEAccount::m_currentStatementDate>("currentStatementDate", "current_statement_date", 30)
            .attribute<&TLEAccount::m_currentStatementDateModified>("currentStatementDateModified", "current_statement_date_modified", 31)
            .attribute<&TLEAccount::m_onlineLogin>("onlineLogin", "online_login", 32)
            .attribute<&TLEAccount::m_onlineLoginModified>("onlineLoginModified", "online_login_modified", 33)
            .attribute<&TLEAccount::m_fiUid>("fiUid", "fi_uid", 34)
            .attribute<&TLEAccount::m_fiUidModified>("fiUidModified", "fi_uid_modified", 35)
            .attribute<&TLEAccount::m_bankId>("bankId", "bank_id", 36)
            .attribute<&TLEAccount::m_bankIdModified>("bankIdModified", "bank_id_modified", 37)
            .attribute<&TLEAccount::m_dtEnd>("dtEnd", "dt_end", 38)
            .attribute<&TLEAccount::m_dtEndModified>("dtEndModified", "dt_end_modified", 39)
            .hasOne<&TLEAccount::m_currency>("currency", "currency_id", 40, &TLECurrency::entityTable)
            .attribute<&TLEAccount::m_currencyModified>("currencyModified", "currency_modified", 41)
            .hasOne<&TLEAccount::m_category>("category", "category_id", 42, &TLECategory::entityTable)
            .attribute<&TLEAccount::m_categoryModified>("categoryModified", "category_modified", 43)
            .deleted(45)
            .modified(46)
            .children<&TLEAccount::m_transactions>("transactions", &TLETransaction::entityTable, "account")
            .createTable(TLSchema::kAccountsDefinition)
            .detachedFindSql(kVersion18FindSql, 42));
    return sTable;
}

// The key must be the one given to hasOne, and it is also the key that didChangeKey looks up to
// raise currencyModified.
void TLEAccount::setCurrency(TLECurrency* currency) { setLinkForKey("currency", currency); }

void TLEAccount::setCategory(TLECategory* category) { setLinkForKey("category", category); }

std::vector<TLETransaction*> TLEAccount::transactions() { return childrenAs<TLETransaction>("transactions"); }

// Unlike transactions, this does not answer the cached list, so records marked deleted can appear
// here and nowhere in the other.
std::vector<TLETransaction*> TLEAccount::transactionsWithDeleted() { return childrenWithDeletedAs<TLETransaction>("transactions"); }

// Works from the child's side: the table names "account" as the link in the transaction that this
// list mirrors. The list has no entry among the flags below, so adding or removing a transaction
// raises no change flag of the account.
void TLEAccount::addTransaction(TLETransaction* transaction) { addChild("transactions", transaction); }

void TLEAccount::removeTransaction(TLETransaction* transaction) { removeChild("transactions", transaction); }

// Changes only the list. Called alone, it would leave the transaction's own account link as it was
// and the two sides would disagree; addTransaction is the call that starts from the link.
void TLEAccount::addingTransaction(TLETransaction* transaction) { addingChild("transactions", transaction); }

void TLEAccount::removingTransaction(TLETransaction* transaction) { removingChild("transactions", transaction); }

// Raises a flag but never lowers one. For example, setName with a new name arrives here as "name"
// and sets m_nameModified to true. A later setNameModified(false) arrives as "nameModified", which
// matches no row, so the flag stays down. The order matters to code that copies values without
// marking them: set the field first, then lower its flag, since the reverse order raises it again.
void TLEAccount::didChangeKey(std::string_view key)
{
    // The flag of each column from name to dt_end and of the two links.
    struct Flag {
        std::string_view key;
        // A pointer to member, not to a particular account's flag, so one shared table serves
        // every account; it is applied to this account in the loop below.
        bool TLEAccount::*member;
        const char* flagKey;
    };
    // 21 rows: 19 columns, numbered in value and flag pairs from 2 to 39, plus the two links. The
    // size must grow with the rows: too many rows do not compile, while too few leave a trailing
    // row with an empty key and a null member pointer.
    static const std::array<Flag, 21> kFlags{{
        {"name", &TLEAccount::m_nameModified, "nameModified"},
        {"typeIndex", &TLEAccount::m_typeIndexModified, "typeIndexModified"},
        {"bank", &TLEAccount::m_bankModified, "bankModified"},
        {"number", &TLEAccount::m_numberModified, "numberModified"},
        {"specific", &TLEAccount::m_specificModified, "specificModified"},
        {"beginningBalance", &TLEAccount::m_beginningBalanceModified, "beginningBalanceModified"},
        {"iconIndex", &TLEAccount::m_iconIndexModified, "iconIndexModified"},
        {"includeInMasterBalance", &TLEAccount::m_includeInMasterBalanceModified, "includeInMasterBalanceModified"},
        {"online", &TLEAccount::m_onlineModified, "onlineModified"},
        {"lastEndingBalance", &TLEAccount::m_lastEndingBalanceModified, "lastEndingBalanceModified"},
        {"lastStatementClosingDate", &TLEAccount::m_lastStatementClosingDateModified, "lastStatementClosingDateModified"},
        {"currentBeginningBalance", &TLEAccount::m_currentBeginningBalanceModified, "currentBeginningBalanceModified"},
        {"currentEndingBalance", &TLEAccount::m_currentEndingBalanceModified, "currentEndingBalanceModified"},
        {"currentOnlineEndingBalance", &TLEAccount::m_currentOnlineEndingBalanceModified, "currentOnlineEndingBalanceModified"},
        {"currentStatementDate", &TLEAccount::m_currentStatementDateModified, "currentStatementDateModified"},
        {"onlineLogin", &TLEAccount::m_onlineLoginModified, "onlineLoginModified"},
        {"fiUid", &TLEAccount::m_fiUidModified, "fiUidModified"},
        {"bankId", &TLEAccount::m_bankIdModified, "bankIdModified"},
        {"dtEnd", &TLEAccount::m_dtEndModified, "dtEndModified"},
        {"currency", &TLEAccount::m_currencyModified, "currencyModified"},
        {"category", &TLEAccount::m_categoryModified, "categoryModified"},
    }};
    for (const Flag& flag : kFlags) {
        // Keys without a row, such as "uid" and the flags' own keys, fall through the whole loop
        // and change nothing. That keeps raising a flag from raising another in turn.
        if (flag.key != key) continue;
        // Goes through changeValue under the flag's own key and does not assign the member
        // directly, so the flag is changed as a property in its own right.
        changeValue(this->*flag.member, true, flag.flagKey);
        // Each key has a single row, so there is nothing more to find after a match.
        return;
    }
}
