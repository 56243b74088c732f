/*
 * Pins the SQL text, parameter numbers, keys and finders of twelve tables, then checks that
 * records can be saved, linked and read back through them. The expected literals stand once in
 * kEntities. One test derives the numbers from the CREATE text and the next reads them from the
 * field table of each entity class, so text and class have to agree with the same row. The
 * remaining tests run mainly on migrated databases: a detached read from a second one, a cascade
 * of saves followed by a reopen, and the change flags of an account.
 */
#include "TLSchema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeDetachedRecords.h"
#include "FeEntityTable.h"
#include "FeSqlite.h"
#include "FeTransaction.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLEFinancialInstitute.h"
#include "TLEPayee.h"
#include "TLEPayeeLookupItem.h"
#include "TLEScheduledTransaction.h"
#include "TLESetting.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"

using tl::test::MigratedDatabase;
using tl::test::ScopedDefaultDatabase;
using tl::test::TempFolder;

namespace {

// The expectations for one table. table points to the accessor function, so filling kEntities
// builds no field table yet. numbering and keys can order the same columns differently: payees has
// memorized_transaction_id before deleted, while memorizedTransaction is the last key.
struct EntityRow {
    const FeEntityTable& (*table)();
    const char* entity;
    const char* tableName;
    const char* createSql;
    // Every column in the order of its table definition, with its parameter number.
    const char* numbering;
    const char* keys;
};

// The parameter numbers every statement of a table uses; stored files and the handheld's copy
// depend on them.
const EntityRow kEntities[] = {
    {&TLECurrency::entityTable, "Currency", "currencies", TLSchema::kCreateCurrencies,
     "identifier ?4, symbol ?1, currency_id ?2, conversion ?3, deleted ?5, modified ?6",
     "identifier, symbol, currencyId, conversion, deleted, modified"},
    {&TLESetting::entityTable, "Setting", "settings", TLSchema::kCreateSettings,
     "identifier ?3, name ?1, value ?2, deleted ?4, modified ?5",
     "identifier, name, value, deleted, modified"},
    {&TLETransactionType::entityTable, "TransactionType", "transaction_types", TLSchema::kCreateTransactionTypes,
     "identifier ?8, uid ?1, name ?2, debit_type ?3, check_type ?4, built_in ?5, "
     "well_known_uid ?6, palm_record_id ?7, deleted ?9, modified ?10",
     "identifier, uid, name, debitType, checkType, builtIn, wellKnownUid, palmRecordId, deleted, "
     "modified"},
    {&TLEClass::entityTable, "Class", "classes", TLSchema::kCreateClasses,
     "identifier ?6, uid ?1, name ?2, well_known_uid ?3, budget_amount ?4, palm_record_id ?5, "
     "deleted ?7, modified ?8",
     "identifier, uid, name, wellKnownUid, budgetAmount, palmRecordId, deleted, modified"},
    {&TLEPayee::entityTable, "Payee", "payees", TLSchema::kCreatePayees,
     "identifier ?6, uid ?1, name ?2, budget_amount ?3, palm_record_id ?4, "
     "memorized_transaction_id ?5, deleted ?7, modified ?8",
     "identifier, uid, name, budgetAmount, palmRecordId, deleted, modified, memorizedTransaction"},
    {&TLECategory::entityTable, "Category", "categories", TLSchema::kCreateCategories,
     "identifier ?8, uid ?1, name ?2, parent_uid ?3, well_known_uid ?4, icon_index ?5, "
     "budget_amount ?6, palm_record_id ?7, deleted ?9, modified ?10, parent_id ?11",
     "identifier, uid, name, parentUid, wellKnownUid, iconIndex, budgetAmount, palmRecordId, "
     "deleted, modified, parent"},
    {&TLEAccount::entityTable, "Account", "accounts", TLSchema::kAccountsDefinition,
     "identifier ?44, uid ?1, name ?2, name_modified ?3, type_index ?4, type_index_modified ?5, "
     "bank ?6, bank_modified ?7, number ?8, number_modified ?9, specific ?10, "
     "specific_modified ?11, beginning_balance ?12, beginning_balance_modified ?13, "
     "icon_index ?14, icon_index_modified ?15, include_in_master_balance ?16, "
     "include_in_master_balance_modified ?17, online ?18, online_modified ?19, "
     "last_ending_balance ?20, last_ending_balance_modified ?21, last_statement_closing_date ?22, "
     "last_statement_closing_date_modified ?23, current_beginning_balance ?24, "
     "current_beginning_balance_modified ?25, current_ending_balance ?26, "
     "current_ending_balance_modified ?27, current_online_ending_balance ?28, "
     "current_online_ending_balance_modified ?29, current_statement_date ?30, "
     "current_statement_date_modified ?31, online_login ?32, online_login_modified ?33, "
     "fi_uid ?34, fi_uid_modified ?35, bank_id ?36, bank_id_modified ?37, dt_end ?38, "
     "dt_end_modified ?39, currency_id ?40, currency_modified ?41, category_id ?42, "
     "category_modified ?43, deleted ?45, modified ?46",
     "identifier, uid, name, nameModified, typeIndex, typeIndexModified, bank, bankModified, "
     "number, numberModified, specific, specificModified, beginningBalance, "
     "beginningBalanceModified, iconIndex, iconIndexModified, includeInMasterBalance, "
     "includeInMasterBalanceModified, online, onlineModified, lastEndingBalance, "
     "lastEndingBalanceModified, lastStatementClosingDate, lastStatementClosingDateModified, "
     "currentBeginningBalance, currentBeginningBalanceModified, currentEndingBalance, "
     "currentEndingBalanceModified, currentOnlineEndingBalance, "
     "currentOnlineEndingBalanceModified, currentStatementDate, currentStatementDateModified, "
     "onlineLogin, onlineLoginModified, fiUid, fiUidModified, bankId, bankIdModified, dtEnd, "
     "dtEndModified, currencyModified, categoryModified, deleted, modified, currency, category"},
    {&TLESplit::entityTable, "Split", "splits", TLSchema::kCreateSplits,
     "identifier ?7, amount ?1, memo ?2, split_index ?3, transfer_uid ?4, split_class_id ?5, "
     "category_id ?6, deleted ?8, modified ?9, transaction_id ?10",
     "identifier, amount, memo, splitIndex, transferUid, deleted, modified, splitClass, category, "
     "transaction"},
    {&TLETransaction::entityTable, "Transaction", "transactions", TLSchema::kCreateTransactions,
     "identifier ?23, uid ?1, palm_record_id ?2, amount ?3, memo ?4, payee_name ?5, date ?6, "
     "specific ?7, pending_reconcile ?8, status ?9, base_amount ?10, accepted ?11, kind ?12, "
     "split_transfer ?13, split_transfer_index ?14, transfer_uid ?15, fit_id ?16, "
     "payee_lookup_item_uid ?17, match_uid ?18, transaction_class_id ?19, category_id ?20, "
     "original_currency_id ?21, type_id ?22, deleted ?24, modified ?25, account_id ?26",
     "identifier, uid, palmRecordId, amount, memo, payeeName, date, specific, pendingReconcile, "
     "status, baseAmount, accepted, kind, splitTransfer, splitTransferIndex, transferUid, fitId, "
     "payeeLookupItemUid, matchUid, deleted, modified, transactionClass, category, "
     "originalCurrency, type, account"},
    {&TLEScheduledTransaction::entityTable, "ScheduledTransaction", "scheduled_transactions", TLSchema::kCreateScheduledTransactions,
     "identifier ?10, uid ?1, palm_record_id ?2, date ?3, next_date ?4, frequency ?5, "
     "repeat_count ?6, entry_type ?7, alarm_days_before ?8, transaction_id ?9, deleted ?11, "
     "modified ?12",
     "identifier, uid, palmRecordId, date, nextDate, frequency, repeatCount, entryType, "
     "alarmDaysBefore, deleted, modified, transaction"},
    {&TLEFinancialInstitute::entityTable, "FinancialInstitute", "financial_institutes", TLSchema::kCreateFinancialInstitutes,
     "identifier ?12, i_uid ?1, name ?2, last_update ?3, last_profile_update ?4, info_version ?5, "
     "url ?6, org ?7, fid ?8, app_id ?9, app_ver ?10, profile ?11, deleted ?13, modified ?14",
     "identifier, iUid, name, lastUpdate, lastProfileUpdate, infoVersion, url, org, fid, appId, "
     "appVer, profile, deleted, modified"},
    {&TLEPayeeLookupItem::entityTable, "PayeeLookupItem", "payee_lookup_items", TLSchema::kCreatePayeeLookupItems,
     "identifier ?5, uid ?1, name ?2, user_name ?3, palm_record_id ?4, deleted ?6, modified ?7",
     "identifier, uid, name, userName, palmRecordId, deleted, modified"},
};

// Renders pairs in the form of EntityRow::numbering: {"identifier", 4} and {"symbol", 1} become
// "identifier ?4, symbol ?1". The order is kept as given, so comparing the result checks the
// column order as well as the numbers.
std::string joined(const std::vector<std::pair<std::string, int>>& numbered)
{
    std::string out;
    for (const auto& [column, parameter] : numbered)
        out += (out.empty() ? "" : ", ") + column + " ?" + std::to_string(parameter);
    return out;
}

std::string joined(const std::vector<std::string>& keys)
{
    std::string out;
    for (const std::string& key : keys) out += (out.empty() ? "" : ", ") + key;
    return out;
}

}  // namespace

// Derives the numbers from the CREATE text alone, with no entity class involved. The expected rows
// show the pattern: a table's own columns count from 1 in definition order, then come identifier,
// deleted and modified, and a link to an owning record takes the last number. For splits that
// gives amount ?1 to category_id ?6, identifier ?7, deleted ?8, modified ?9 and transaction_id
// ?10, although identifier stands first in the table.
TEST(TLSchema, NumberingRuleGivesEveryTableItsParameters)
{
    // Keeps the loop from covering fewer tables unnoticed; a thirteenth table needs its own row
    // and this number raised.
    ASSERT_EQ(12u, std::size(kEntities));
    for (const EntityRow& row : kEntities) {
        SCOPED_TRACE(row.tableName);
        EXPECT_EQ(row.numbering, joined(FeEntityTable::numberColumns(row.createSql)));
    }
}

// Compares what each entity class declares with the same literals, so a field added to a class
// needs its CREATE text, numbering and keys changed together.
TEST(TLSchema, EachFieldTableIsItsTablesDefinition)
{
    for (const EntityRow& row : kEntities) {
        SCOPED_TRACE(row.tableName);
        // Making the table checks its fields against the CREATE text column for column.
        const FeEntityTable& table = row.table();
        EXPECT_EQ(row.entity, table.name());
        EXPECT_EQ(row.tableName, table.tableName());
        EXPECT_EQ(row.createSql, table.createTableSqlText());
        std::vector<std::pair<std::string, int>> fields;
        for (const FeField& f : table.fields()) fields.emplace_back(f.column, f.parameter);
        EXPECT_EQ(row.numbering, joined(fields));
        // Links are listed after the plain keys: for an account, currency and category follow
        // modified, although currency_id ?40 and category_id ?42 stand before deleted ?45 in the
        // table.
        EXPECT_EQ(row.keys, joined(table.keys()));
    }
}

// Accounts have two texts: kCreateAccounts, and kAccountsDefinition, which also holds the online
// ending balance with its flag and is the one the field table has to match. Building the second
// from the first makes a change to only one of them fail here.
TEST(TLSchema, AccountsDefinitionPlacesTheOnlineBalanceAfterTheEndingBalance)
{
    std::string expected = TLSchema::kCreateAccounts;
    // The marker ends in the comma and space, so the insertion point falls between two complete
    // column definitions. It has to occur in kCreateAccounts: otherwise find returns npos, and
    // adding the length wraps round to a small, meaningless offset.
    const std::string after = "current_ending_balance_modified integer, ";
    expected.insert(expected.find(after) + after.size(),
                    "current_online_ending_balance real, current_online_ending_balance_modified integer, ");
    EXPECT_EQ(expected, TLSchema::kAccountsDefinition);
    const FeEntityTable& accounts = TLEAccount::entityTable();
    EXPECT_EQ(46u, accounts.columns().size());
    // A statement keeps the table-wide numbers even when it uses just two of them: identifier,
    // deleted and modified follow 43 other columns as ?44 to ?46 and do not restart at ?1.
    EXPECT_EQ("UPDATE accounts SET deleted = ?45 WHERE identifier = ?44", accounts.updateDeletedSql());
}

// Works in two directions: the count catches a field that gained a finder without being listed,
// and the loop compares the SQL of every listed one. Conditions use the column's table-wide
// parameter number.
TEST(TLSchema, FindersExistForTheListedColumnsOnly)
{
    struct Finder {
        const FeEntityTable& (*table)();
        const char* key;
        const char* condition;
    };
    const Finder finders[] = {
        {&TLEAccount::entityTable, "name", "name LIKE ?2 ESCAPE '\\'"},
        {&TLEAccount::entityTable, "uid", "uid = ?1"},
        {&TLECategory::entityTable, "name", "name LIKE ?2 ESCAPE '\\'"},
        {&TLECategory::entityTable, "palmRecordId", "palm_record_id = ?7"},
        {&TLECategory::entityTable, "parent", "parent_id = ?11"},
        {&TLECategory::entityTable, "parentUid", "parent_uid = ?3"},
        {&TLECategory::entityTable, "uid", "uid = ?1"},
        {&TLECurrency::entityTable, "currencyId", "currency_id = ?2"},
        {&TLECurrency::entityTable, "symbol", "symbol LIKE ?1 ESCAPE '\\'"},
        {&TLEPayee::entityTable, "name", "name LIKE ?2 ESCAPE '\\'"},
        {&TLEPayee::entityTable, "palmRecordId", "palm_record_id = ?4"},
        {&TLESetting::entityTable, "name", "name LIKE ?1 ESCAPE '\\'"},
        {&TLESplit::entityTable, "transaction", "transaction_id = ?10"},
        {&TLETransaction::entityTable, "account", "account_id = ?26"},
        {&TLETransaction::entityTable, "uid", "uid = ?1"},
        {&TLETransactionType::entityTable, "name", "name LIKE ?2 ESCAPE '\\'"},
        {&TLETransactionType::entityTable, "palmRecordId", "palm_record_id = ?7"},
        {&TLETransactionType::entityTable, "uid", "uid = ?1"},
        {&TLETransactionType::entityTable, "wellKnownUid", "well_known_uid = ?6"},
        {&TLEFinancialInstitute::entityTable, "iUid", "i_uid = ?1"},
        {&TLEFinancialInstitute::entityTable, "name", "name LIKE ?2 ESCAPE '\\'"},
        {&TLEPayeeLookupItem::entityTable, "name", "name LIKE ?2 ESCAPE '\\'"},
    };
    size_t expected = 0;
    for (const EntityRow& row : kEntities) {
        const FeEntityTable& table = row.table();
        for (const FeField& f : table.fields()) {
            bool has = f.hasFinder || f.role == FeFieldRole::BelongsTo;
            // Class is kept out of both sides of the comparison: no row of finders names it
            // either.
            if (has && table.name() != "Class") ++expected;
        }
    }
    EXPECT_EQ(std::size(finders), expected);
    for (const Finder& finder : finders) {
        const FeEntityTable& table = finder.table();
        SCOPED_TRACE(table.name() + "." + finder.key);
        // Names and symbols are matched with LIKE and an escape character, so that % and _ can be
        // searched literally, while ids use plain equality. deleted = 0 passes over rows that are
        // only marked as deleted, and the order by identifier makes the lowest one win when
        // several rows match.
        const std::string select = "SELECT " + table.selectList() + " FROM " + table.tableName() + " WHERE ";
        EXPECT_EQ(select + finder.condition + " AND deleted = 0 ORDER BY identifier LIMIT 1", table.findFirstBySql(finder.key));
    }
}

TEST(TLSchema, AccountReadsAVersion18CopyWithItsOwnColumnList)
{
    TempFolder folder;
    std::shared_ptr<FeSqlite> handheld = FeSqlite::open(folder.file("handheld.db"));
    {
        // migrateTo takes no database argument, so the handheld file is made the default one for
        // this block. The transaction is declared after the scope and therefore ends before it.
        ScopedDefaultDatabase scope(handheld);
        FeTransaction transaction(handheld);
        ASSERT_TRUE(TLEMigrationHandler::migrateTo(18));
        transaction.commit();
    }
    // The row identifier is 3 and the currency's own currency_id is 7, while accounts.currency_id
    // below holds the row identifier. Reading 7 back through account->currency() shows that the
    // link was followed by row and not by the column of the same name.
    handheld->execute("INSERT INTO currencies (identifier, symbol, currency_id, conversion, deleted, modified) "
                      "VALUES (3, 'kr', 7, 1.0, 0, 0)");
    handheld->execute("INSERT INTO accounts (identifier, name, name_modified, currency_id, deleted, modified) "
                      "VALUES (9, 'Wallet', 1, 3, 0, 1)");

    MigratedDatabase desktop;
    // Collects the records read here, including the currency reached later through the account's
    // link. None of them joins the class's existing objects, which stay empty.
    FeDetachedRecords owner;
    TLEAccount* account = TLEAccount::find(9, handheld, owner);
    ASSERT_NE(nullptr, account);
    EXPECT_EQ("Wallet", account->name());
    EXPECT_TRUE(account->nameModified());
    EXPECT_EQ(0.0, account->currentOnlineEndingBalance());
    ASSERT_NE(nullptr, account->currency());
    EXPECT_EQ(7, account->currency()->currencyId());
    EXPECT_TRUE(owner.contains(account->currency()));
    EXPECT_TRUE(TLEAccount::existingObjects().empty());
    // The stored row has modified = 1, yet the freshly read record reports no modified data, so
    // the column and this check must not be taken for the same thing.
    EXPECT_FALSE(account->hasModifiedData());
}

// Builds a web of records, saves it through four of them and reopens the file to see what was
// stored. Links are set from either end: setAccount is called on the child, addSplit on the owner,
// and both have to read back from both sides.
TEST(TLSchema, EntitiesSaveAndReadTheirLinksAndLists)
{
    TempFolder folder;
    const std::string path = folder.file("links.db");
    {
        MigratedDatabase db(path);
        TLECurrency* krone = TLECurrency::create({{"symbol", "kr"}, {"currencyId", 7}, {"conversion", 1.0}});
        TLECategory* food = TLECategory::create({{"name", "Food"}});
        TLECategory* dining = TLECategory::create({{"name", "Dining"}});
        dining->setParent(food);
        TLEClass* business = TLEClass::create({{"name", "Business"}});
        TLETransactionType* check = TLETransactionType::create({{"name", "Check"}, {"debitType", true}});
        TLEAccount* account = TLEAccount::create({{"name", "Checking"}});
        account->setCurrency(krone);
        account->setCategory(food);

        TLETransaction* t = TLETransaction::create({{"amount", 12.5}, {"payeeName", "Grocer"}});
        t->setType(check);
        t->setOriginalCurrency(krone);
        t->setAccount(account);
        TLESplit* split = TLESplit::create({{"amount", 2.5}, {"splitIndex", 1}});
        split->setCategory(dining);
        split->setSplitClass(business);
        t->addSplit(split);
        TLEPayee* payee = TLEPayee::create({{"name", "Grocer"}});
        payee->setMemorizedTransaction(t);
        TLEScheduledTransaction* schedule = TLEScheduledTransaction::create({{"frequency", 3}});
        schedule->setTransaction(t);

        // Has-one targets are saved first, cached children after.
        account->save();
        payee->save();
        schedule->save();
        dining->save();
        // save() was not called on either of these. They were reached through the transaction: the
        // split as its child, and the class as the split's has-one target.
        EXPECT_FALSE(split->newRecord());
        EXPECT_FALSE(business->newRecord());
        // setParent alone has put dining in its parent's list; nothing was added to food directly.
        EXPECT_EQ((std::vector<TLECategory*>{dining}), food->children());
    }
    MigratedDatabase reopened(path);
    std::vector<TLEAccount*> accounts = TLEAccount::accounts();
    ASSERT_EQ(1u, accounts.size());
    TLEAccount* account = accounts[0];
    EXPECT_EQ("kr", account->currency()->symbol());
    EXPECT_EQ("Food", account->category()->name());
    ASSERT_EQ(1u, account->transactions().size());
    TLETransaction* t = account->transactions()[0];
    // Compares pointers: following a link back must end at the same object, not at an equal copy.
    // The check of the shared currency below relies on the same rule.
    EXPECT_EQ(account, t->account());
    EXPECT_EQ("Check", t->type()->name());
    EXPECT_EQ(account->currency(), t->originalCurrency());
    ASSERT_EQ(1u, t->splits().size());
    TLESplit* split = t->splits()[0];
    EXPECT_EQ(t, split->transaction());
    EXPECT_EQ("Dining", split->category()->name());
    EXPECT_EQ("Food", split->category()->parent()->name());
    EXPECT_EQ("Business", split->splitClass()->name());
    // Finds Grocer despite the capitals, because the name finder uses LIKE, which in SQLite
    // ignores the case of ASCII letters.
    EXPECT_EQ(t, TLEPayee::findFirstByName("GROCER")->memorizedTransaction());
    EXPECT_EQ(t, TLEScheduledTransaction::scheduledTransactions()[0]->transaction());
    EXPECT_EQ(7, TLECurrency::findFirstByCurrencyId(7)->currencyId());
    EXPECT_EQ(1u, TLESplit::findAllByTransactionId(t->identifier()).size());
}

// Many account columns have a flag of their own beside the row-wide modified flag. A setter raises
// it when the value really changes, so setting "Checking" again does nothing, and the generic
// setValueForKey has to behave the same way as the named setters.
TEST(TLSchema, AccountSettersRaiseTheirColumnsChangeFlag)
{
    MigratedDatabase db;
    TLEAccount* account = TLEAccount::create({{"name", "Checking"}});
    TLECurrency* krone = TLECurrency::create({{"symbol", "kr"}});
    account->save();
    EXPECT_FALSE(account->nameModified());
    EXPECT_FALSE(account->modified());

    // uid has no flag column of its own, so the row's modified flag is what shows this change.
    account->setUid(fe::Data{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_TRUE(account->modified());
    account->setName("Checking");
    EXPECT_FALSE(account->nameModified());
    account->setName("Savings");
    EXPECT_TRUE(account->nameModified());
    account->setCurrency(krone);
    EXPECT_TRUE(account->currencyModified());
    account->setValueForKey("bank", fe::Value("Northern"));
    EXPECT_TRUE(account->bankModified());
    // The flag can be lowered by itself; the name keeps its new value.
    account->setNameModified(false);
    EXPECT_FALSE(account->nameModified());
    EXPECT_EQ("Savings", account->name());
    EXPECT_FALSE(account->typeIndexModified());
    EXPECT_FALSE(account->categoryModified());

    account->save();
    // Changes the row without going through the object. findAll then refreshes the account already
    // in memory, and since loading is not an edit, the new name arrives with the flag still at the
    // stored 0.
    db->execute("UPDATE accounts SET name = 'Loan', name_modified = 0");
    TLEAccount::findAll();
    EXPECT_EQ("Loan", account->name());
    EXPECT_FALSE(account->nameModified());
}
