/*
 * Holds an open database together with what the main window shows of it: the register, the cached
 * lists, the register's columns and the password context. The constructor opens and migrates the
 * file and fills the caches; awakeFromNib then connects the window's tables and controllers, which
 * must have been set by that time. Menu commands go by name through a table of enable tests and
 * actions. Edits to categories, classes and types change the records first and then rebuild the
 * cached list. On closing, everything that refers to records is let go before the database.
 */
#include "TLDesktopDocument.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QWidget>

#include "FeEntityClass.h"
#include "FeException.h"
#include "FeLog.h"
#include "FePropertyList.h"
#include "FeResources.h"
#include "FeSqlite.h"
#include "FeUserDefaults.h"
#include "TLDatabasePassword.h"
#include "TLBulkWork.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLESplit.h"
#include "TLEMigrationHandler.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLPayeesList.h"
#include "TLBalanceManager.h"
#include "TLRegister.h"
#include "TLUpcomingList.h"
#include "TWAccountsController.h"
#include "TWColorDefaults.h"
#include "TWDisplayPreferences.h"
#include "TWEditTransactionsController.h"
#include "TWExceptionGuard.h"
#include "TWInteraction.h"
#include "TWSetPasswordController.h"
#include "TWShowColumnsController.h"
#include "TLTransferController.h"
#include "TWStrings.h"
#include "TWTableModel.h"
#include "TWUndoManager.h"
#include "TWUpcomingTransactionsSheet.h"

// The position in this array is the column's tag. The tag also indexes the check boxes and the
// context menu and is what the saved column preference holds, so moving an entry changes the
// meaning of stored preferences: tag 4 is "date".
const std::array<const char*, TLDesktopDocument::kColumnCount> TLDesktopDocument::kColumnIdentifiers = {
    "realAmount", "balance", "category", "transactionClass", "date", "icon", "memo", "payeeName", "statusImage", "type",
};

namespace {

// Puts an entity class's notification switch back as it was, also when an exception passes.
class NotificationSwitch {
public:
    // setEnableNotification answers the earlier setting, which the destructor puts back. Nested
    // switches therefore unwind to the outer one's state, not simply to on.
    NotificationSwitch(const FeEntityClass& entity, bool enable) : m_entity(entity), m_previous(entity.setEnableNotification(enable)) {}
    ~NotificationSwitch()
    {
        try {
            m_entity.setEnableNotification(m_previous);
        } catch (const std::exception& e) {
            // Turning them back on tells every observer at once; one that fails must not take the
            // exception already in flight with it.
            fe::logError(fe::format("restoring the notifications: %s", e.what()));
        }
    }
    // A copy would restore the setting a second time, perhaps after someone else has changed it.
    NotificationSwitch(const NotificationSwitch&) = delete;
    NotificationSwitch& operator=(const NotificationSwitch&) = delete;

private:
    const FeEntityClass& m_entity;
    bool m_previous;
};

// Sets a flag for a scope.
class FlagScope {
public:
    // Restores the earlier value instead of false, so an inner scope does not end an outer one.
    // The flag is held by reference and must outlive the scope.
    explicit FlagScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_previous; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

// Takes a three-way compare method of the record class; a negative answer puts the first record
// ahead. The stable sort leaves records that compare equal in the order they were fetched.
template <class T>
void sortWith(std::vector<T*>& records, int (T::*compare)(const T&) const)
{
    std::stable_sort(records.begin(), records.end(), [compare](const T* a, const T* b) { return (a->*compare)(*b) < 0; });
}

}  // namespace

// A constructor that throws gets no destructor call, so a failing open is cleaned up here in the
// same order as in the destructor. The action table can be built before anything is open because
// its functions look at the members when they are called.
TLDesktopDocument::TLDesktopDocument(const std::string& path, QObject* parent) : QObject(parent)
{
    buildActionTable();
    try {
        open(path);
    } catch (...) {
        releaseFields();
        closeDatabase();
        throw;
    }
}

TLDesktopDocument::~TLDesktopDocument()
{
    // The delayed showing of the upcoming panel must not fire while the document is being taken
    // apart.
    m_showUpcoming.cancel();
    releaseFields();
    closeDatabase();
}

// Opens the file, migrates it, then fills the caches and builds the register. A failed migration
// does not throw: it leaves a document without database or register, marked by m_canMigrate, and
// the methods that need either test for it. Other failures leave as exceptions for the constructor
// to clean up.
void TLDesktopDocument::open(const std::string& path)
{
    m_database = FeSqlite::open(path);
    m_newDatabase = m_database->newDatabase();
    // The entity calls below are given no database, so the default one has to be set before the
    // migration and the list queries.
    FeSqlite::setDefaultDatabase(m_database);

    // A too old file leaves the error untouched, so an empty domain tells the two failures apart.
    fe::Error error;
    m_canMigrate = TLEMigrationHandler::migrate(&error);
    if (!m_canMigrate) {
        if (!error.domain.empty()) m_migrationError = error;
        FeSqlite::setDefaultDatabase(nullptr);
        m_database.reset();
        return;
    }
    // The migration has seeded a new file with the default lists in their order, and given the
    // accounts of an existing one their transfer categories. No file type or creator code is set:
    // nothing on this platform reads them.

    // The duplicate clean-up comes before the currencies are cached, so that the cached list never
    // holds a copy it deletes.
    TLECurrency::removeDupCurrencies();
    m_currencies = TLECurrency::currencies();
    updateTransactionTypes();
    updateClasses();
    updateCategories();

    // One document at a time, so no other register is left: the document's is the shared one.
    m_register = std::make_unique<TLRegister>();
    // Both observers are in place before the updateBalances call at the end, so that what it
    // announces reaches the document.
    m_balancesObserver = m_register->addBalancesObserver([this](const fe::Notification&) { balancesChanged(); });
    // accounts() reads straight from the register, so the register's change is announced again
    // under the document's own key for observers that know just the document.
    m_accountsObserver = m_register->observeValue("accounts", [this](fe::Observable&, const std::string&) {
        willChangeValueForKey("accounts");
        didChangeValueForKey("accounts");
    });

    willChangeValueForKey("payees");
    m_payees = std::make_unique<TLPayeesList>();
    didChangeValueForKey("payees");

    m_register->updateBalances();
}

// Also runs after an open that failed half-way, so it must cope with members that were not filled
// yet. The order matters: users of the register first, then the register, then the lists of record
// pointers; closeDatabase follows.
void TLDesktopDocument::releaseFields()
{
    // The window's accounts list lets go of the records before the connection takes them away.
    if (m_accountsController) m_accountsController->setContent({});
    // The displays and the register's rows let go of the register before it goes.
    m_accountBalances.reset();
    m_masterBalances.reset();
    // The editing controller holds a plain pointer to the register, which is destroyed a few lines
    // further down.
    if (m_editTransactionsController) m_editTransactionsController->setRegister(nullptr);
    m_registerColumns.clear();
    m_identifierToTag.clear();
    m_tagToIdentifier.clear();
    m_balancesObserver.reset();
    m_accountsObserver.reset();
    m_register.reset();
    m_payees.reset();
    m_categories.clear();
    m_classes.clear();
    m_currencies.clear();
    m_transactionTypes.clear();
    m_debitTypeNames.clear();
    m_categoriesTree.clear();
    m_frequencies.clear();
    m_banks.clear();
    m_accountTypes.clear();
    m_blowfishContext.reset();
    m_verifiedContext.reset();
}

void TLDesktopDocument::closeDatabase()
{
    if (m_database) {
        // Clears the default only while it is still this document's database, so a database that
        // has since been made the default stays in place.
        if (FeSqlite::defaultDatabase() == m_database) FeSqlite::setDefaultDatabase(nullptr);
        m_database.reset();
    }
    m_migrationError.reset();
}

int TLDesktopDocument::schemaVersion() const { return m_database ? m_database->schemaVersion() : 0; }

std::string TLDesktopDocument::path() const { return m_database ? m_database->path() : std::string(); }

std::vector<std::string> TLDesktopDocument::keysAffectedBy(const std::string& key) const
{
    // A change of the active panel is announced for "showingAccounts" too, since that value
    // depends on it.
    if (key == "activePanel") return {"showingAccounts"};
    return {};
}

void TLDesktopDocument::bringMainWindowToFront()
{
    if (!m_mainWindow) return;
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

// Closes the visible top-level windows except those marked with the keep-open property. The flag
// makes mainWindowWillClose return early, so closing the main window from here does not quit the
// application.
void TLDesktopDocument::closeWindows()
{
    FlagScope closing(m_closingWindows);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->property(kKeepOpenProperty).toBool()) window->close();
}

void TLDesktopDocument::mainWindowWillClose()
{
    // Reached by the user closing the window, this goes on to quit; reached from closeWindows, it
    // must not.
    if (m_closingWindows) return;
    TWInteraction::current().terminate();
}

// Reminders count as well as transactions already due; one entry in either list is enough.
bool TLDesktopDocument::scheduledTransactionsAreDue()
{
    return !TLUpcomingList::remind().empty() || !TLUpcomingList::due().empty();
}

void TLDesktopDocument::promptIfScheduledTransactionsAreDue()
{
    if (!m_upcomingTransactionsController || !m_database || !scheduledTransactionsAreDue()) return;
    QWidget* window = m_transactionsTable ? m_transactionsTable->window() : m_mainWindow.data();
    // The answer comes after this method has returned, and the document may be gone by then. The
    // weak pointer is tested in the callback and again after the delay.
    QPointer<TLDesktopDocument> self(this);
    TWInteraction::current().beginAlertSheet(
        window,
        {TWStrings::tr("There are one or more scheduled transactions to review. Would you like to view them now?"),
         {},
         {TWStrings::tr("View"), TWStrings::tr("Cancel")}},
        [self](int button) {
            // Button numbers follow the order of the titles: 0 is View, 1 is Cancel.
            if (!self || button != 0 || !self->m_upcomingTransactionsController) return;
            // Widens the limit before the panel is shown, so that the user who chose View does not
            // meet an empty list.
            self->m_upcomingTransactionsController->adjustLimitToShowAtLeastOne();
            // Drops a showing still waiting from an earlier prompt, so the panel is opened once.
            self->m_showUpcoming.cancel();
            self->m_showUpcoming = TWExceptionGuard::postAfter(kShowUpcomingDelay, [self] {
                if (self && self->m_upcomingTransactionsController) self->m_upcomingTransactionsController->showPanel(nullptr);
            });
        });
}

void TLDesktopDocument::setAccountTypes(fe::Array accountTypes)
{
    // The online set-up's copy goes with its controller, which this window does not have yet.
    m_accountTypes = std::move(accountTypes);
}

std::vector<TLEAccount*> TLDesktopDocument::accounts() const
{
    return m_register ? m_register->accounts() : std::vector<TLEAccount*>();
}

TWSortDescriptors TLDesktopDocument::sortByNameDescriptors()
{
    return {{"name", true, TWSortDescriptor::Comparison::CaseInsensitiveCompare}};
}

void TLDesktopDocument::setBlowfishContext(TLBlowfishContextPtr context) { m_blowfishContext = std::move(context); }

// Switches to another context, re-enciphering the stored logins on request. The logins come first:
// if that throws, the document still holds the context that matches them. The same context pointer
// means nothing to do.
void TLDesktopDocument::setBlowfishContext(TLBlowfishContextPtr context, bool updateAccounts)
{
    if (context == m_blowfishContext) return;
    if (updateAccounts) TLDatabasePassword::reencipherLogins(m_blowfishContext, context);
    setBlowfishContext(std::move(context));
}

bool TLDesktopDocument::hasPassword() const { return TLDatabasePassword::hasPassword(); }

bool TLDesktopDocument::checkPassword(const std::string& password, bool updateContext)
{
    // The outer optional tells a match from a miss, so the pointer inside is passed on without
    // being tested.
    std::optional<TLBlowfishContextPtr> verified = TLDatabasePassword::checkPassword(password);
    if (!verified) {
        // A context is only ever installed from a match, so a wrong password changes nothing.
        m_verifiedContext.reset();
        return false;
    }
    // Kept apart from the active context: with updateContext false the password is proved and
    // nothing else changes, which is what the password sheet needs before setPassword.
    m_verifiedContext = *verified;
    if (updateContext) setBlowfishContext(*verified);
    return true;
}

void TLDesktopDocument::setPassword(const std::string& password)
{
    // Without this check the logins could be re-enciphered from a context that does not match the
    // stored ones.
    FE_ASSERT(m_verifiedContext.has_value(), "setPassword needs the old password checked first");
    TLBlowfishContextPtr old = *m_verifiedContext;
    // A verification serves one change. It is dropped before the call that may throw, so a retry
    // has to check the old password again.
    m_verifiedContext.reset();
    // The check value and the re-enciphered logins land together or not at all; on a failure the
    // document keeps its old context.
    setBlowfishContext(TLDatabasePassword::setPassword(password, old));
}

// Leaves at once when the panel is already active, so observers hear of real changes alone and a
// tab view reporting its own new index causes no loop.
void TLDesktopDocument::setActivePanel(int panel)
{
    if (panel == m_activePanel) return;
    willChangeValueForKey("activePanel");
    m_activePanel = panel;
    didChangeValueForKey("activePanel");
    // The report, budget and reconciliation tabs tell their controllers here once the window has
    // them.
    if (m_mainWindowTabView) {
        // Moving the tabs from code would send currentChanged as if the user had clicked; the
        // blocker holds that back.
        QSignalBlocker block(m_mainWindowTabView);
        m_mainWindowTabView->setCurrentIndex(m_activePanel);
    }
}

void TLDesktopDocument::updateBalances()
{
    if (m_register) m_register->updateBalances();
}

void TLDesktopDocument::balancesChanged()
{
    // One transaction can move several balances, so the whole accounts table is redrawn instead of
    // looking for the rows concerned.
    if (m_accountsTable && m_accountsTable->tableModel()) m_accountsTable->tableModel()->redrawAll();
}

void TLDesktopDocument::tableViewSelectionDidChange()
{
    // The balance display follows the accounts table; with no selection it is given null.
    if (m_accountBalances) m_accountBalances->setAccount(selectedAccount());
}

void TLDesktopDocument::updateTransactions()
{
    // The reconciliation panel's rows join here once the window has them.
    if (m_editTransactionsController) m_editTransactionsController->updateTransactions();
}

// Works while the register tab is in front and is ignored on the others. A null transaction clears
// the selection.
void TLDesktopDocument::selectTransaction(TLETransaction* transaction)
{
    if (m_activePanel != kRegisterPanel || !m_editTransactionsController) return;
    m_editTransactionsController->setSelectedTransactions(transaction ? std::vector<TLETransaction*>{transaction}
                                                                      : std::vector<TLETransaction*>{});
}

void TLDesktopDocument::setEditTransactionsController(TWEditTransactionsController* controller)
{
    m_editTransactionsController = controller;
}

void TLDesktopDocument::setShowColumnsController(TWShowColumnsController* controller) { m_showColumnsController = controller; }

void TLDesktopDocument::setTransferController(TLTransferController* controller) { m_transferController = controller; }

TLTransferController* TLDesktopDocument::transferController() const { return m_transferController; }

TWEditTransactionsController* TLDesktopDocument::editTransactionsController() const { return m_editTransactionsController; }

TWShowColumnsController* TLDesktopDocument::showColumnsController() const { return m_showColumnsController; }

void TLDesktopDocument::redrawRegister()
{
    if (m_transactionsTable && m_transactionsTable->tableModel()) m_transactionsTable->tableModel()->redrawAll();
}

void TLDesktopDocument::categoriesChanged() { redrawRegister(); }

void TLDesktopDocument::categoryIconChanged() { redrawRegister(); }

void TLDesktopDocument::updateClasses() { m_classes = TLEClass::classes(); }

void TLDesktopDocument::updateTransactionTypes() { m_transactionTypes = TLETransactionType::transactionTypes(); }

// Finds the live transactions that refer to one of the identifiers, either themselves or through a
// live split. Column names are pasted into the SQL, so they must be fixed names from the code. For
// identifiers 3 and 5 on "category_id" the first test reads "category_id IN (3,5)". A null
// splitColumn leaves out the search through splits.
std::vector<TLETransaction*> TLDesktopDocument::transactionsUsing(const char* transactionColumn, const char* splitColumn,
                                                                  const std::vector<int64_t>& identifiers)
{
    std::vector<TLETransaction*> users;
    // With no identifiers the query would read "IN ()" and could match nothing anyway.
    if (identifiers.empty() || !m_database) return users;
    std::string list;
    for (int64_t identifier : identifiers) list += (list.empty() ? "" : ",") + std::to_string(identifier);
    // Read from the rows, so that transactions and splits never loaded count as well.
    std::string sql = std::string("SELECT identifier FROM transactions WHERE deleted = 0 AND (") + transactionColumn +
                      " IN (" + list + ")";
    if (splitColumn)
        sql += std::string(" OR identifier IN (SELECT transaction_id FROM splits WHERE deleted = 0 AND ") + splitColumn +
               " IN (" + list + "))";
    // The closing bracket keeps the OR inside "deleted = 0 AND (...)"; without the pair, a deleted
    // transaction with a matching split would be found too.
    sql += ") ORDER BY identifier";
    for (const std::vector<std::string>& row : m_database->statement(sql)->execute())
        if (TLETransaction* transaction = TLETransaction::find(std::stoll(row.at(0)))) users.push_back(transaction);
    return users;
}

// Deletes the class and clears it from the transactions and splits that used it, as one piece of
// bulk work. commit is reached when all steps have returned; an exception skips it and the
// rebuilding of the list. deleteTransactionType and deleteCategory follow the same pattern.
void TLDesktopDocument::deleteClass(TLEClass* transactionClass)
{
    if (!transactionClass) return;
    {
        TLBulkWork work({&TLETransaction::entityClass(), &TLESplit::entityClass()});
        // Records are handed to keep before they are changed, here the class and below its users
        // with their splits.
        work.keep(transactionClass);
        const std::vector<TLETransaction*> users =
            transactionsUsing("transaction_class_id", "split_class_id", {transactionClass->identifier()});
        keepWithSplits(work, users);
        transactionClass->deleteRecord();
        for (TLETransaction* transaction : users) transaction->forgetTransactionClass(transactionClass);
        work.commit();
    }
    // Outside the block on purpose: the cached list is read again after the bulk work has ended.
    updateClasses();
}

void TLDesktopDocument::deleteTransactionType(TLETransactionType* type)
{
    if (!type) return;
    {
        // Splits carry no type of their own, so the transactions' entity is enough here and the
        // search gets a null split column.
        TLBulkWork work({&TLETransaction::entityClass()});
        work.keep(type);
        const std::vector<TLETransaction*> users = transactionsUsing("type_id", nullptr, {type->identifier()});
        for (TLETransaction* transaction : users) work.keep(transaction);
        type->deleteRecord();
        for (TLETransaction* transaction : users) transaction->forgetTransactionType(type);
        work.commit();
    }
    updateTransactionTypes();
}

void TLDesktopDocument::deleteCategory(TLECategory* category)
{
    if (!category) return;
    {
        TLBulkWork work({&TLETransaction::entityClass(), &TLESplit::entityClass()});
        work.keep(category);
        // The subcategories go with it; the transactions that file under them forget them too.
        std::vector<TLECategory*> gone = category->deleteWithSubcategories();
        // Joins the category to its subcategories, so that one query covers the whole branch:
        // category 4 with subcategories 9 and 12 searches for 4, 9 and 12.
        gone.insert(gone.begin(), category);
        std::vector<int64_t> identifiers;
        for (TLECategory* c : gone) identifiers.push_back(c->identifier());
        const std::vector<TLETransaction*> users = transactionsUsing("category_id", "category_id", identifiers);
        keepWithSplits(work, users);
        // A transaction and its splits may be filed under different members of the branch, so each
        // user is asked to forget all of them.
        for (TLETransaction* transaction : users)
            for (TLECategory* c : gone) transaction->forgetCategory(c);
        work.commit();
    }
    updateCategories();
}

// forgetCategory and forgetTransactionClass may change splits as well as the transaction, so both
// are registered with the work beforehand.
void TLDesktopDocument::keepWithSplits(TLBulkWork& work, const std::vector<TLETransaction*>& transactions)
{
    for (TLETransaction* transaction : transactions) {
        work.keep(transaction);
        for (TLESplit* split : transaction->splits()) work.keep(split);
    }
}

// Rebuilds the tree of top-level categories, sorted by name, and the flat list, sorted by full
// name. Sorting happens before the change is announced, so observers do not see the list in its
// fetched order. The register is redrawn because its rows show category names.
void TLDesktopDocument::updateCategories()
{
    willChangeValueForKey("categoriesTree");
    m_categoriesTree = TLECategory::parentCategories();
    sortWith(m_categoriesTree, &TLECategory::compareByName);
    didChangeValueForKey("categoriesTree");
    willChangeValueForKey("categoriesFlat");
    m_categories = TLECategory::categories();
    sortWith(m_categories, &TLECategory::compareByFullName);
    didChangeValueForKey("categoriesFlat");
    // The categories editor reloads its outline here once the window has one.
    redrawRegister();
}

TLECategory* TLDesktopDocument::createCategory(const std::string& name, TLECategory* parent)
{
    // The parent is set before the save, so the category is written once, in its final place, and
    // the rebuilt lists already contain it there.
    TLECategory* category = TLECategory::create({{"name", name}});
    category->safeSetParent(parent);
    category->save();
    updateCategories();
    return category;
}

void TLDesktopDocument::setParent(TLECategory* parent, TLECategory* category)
{
    category->safeSetParent(parent);
    category->save();
    updateCategories();
}

// Takes the category out of the cached tree alone; the record stays, and the next updateCategories
// builds the tree afresh. A category that is not at the top level changes nothing.
void TLDesktopDocument::removeTopLevelCategory(TLECategory* category)
{
    auto it = std::find(m_categoriesTree.begin(), m_categoriesTree.end(), category);
    if (it == m_categoriesTree.end()) return;
    willChangeValueForKey("categoriesTree");
    m_categoriesTree.erase(it);
    didChangeValueForKey("categoriesTree");
}

void TLDesktopDocument::setColumnsMatrix(const std::array<QCheckBox*, kColumnCount>& cells)
{
    for (int tag = 0; tag < kColumnCount; ++tag) m_columnsMatrix[static_cast<size_t>(tag)] = cells[static_cast<size_t>(tag)];
}

// Answers null for a tag out of range as well as for a check box that was not set, so callers need
// a single test.
QCheckBox* TLDesktopDocument::columnsMatrixCell(int tag) const
{
    if (tag < 0 || tag >= kColumnCount) return nullptr;
    return m_columnsMatrix[static_cast<size_t>(tag)];
}

// Menu items are found by position, which has to match the column tags. A missing menu or a tag
// beyond its items is ignored.
void TLDesktopDocument::setMenuItemState(int tag, bool on)
{
    if (!m_columnsContextMenu) return;
    const QList<QAction*> items = m_columnsContextMenu->actions();
    if (tag < 0 || tag >= items.size()) return;
    // Setting the check mark from code should not reach the item's listeners as if the user had
    // changed it.
    QSignalBlocker block(items[tag]);
    items[tag]->setChecked(on);
}

// Fills the tag tables, remembers each column's definition, connects the context menu and applies
// the saved choice. It expects the table to still have its full set of columns, and to be called
// once per menu: a second call would connect the items again and one click would toggle twice.
void TLDesktopDocument::setupRegisterColumns()
{
    m_identifierToTag.clear();
    m_tagToIdentifier.clear();
    for (int tag = 0; tag < kColumnCount; ++tag) {
        m_identifierToTag[kColumnIdentifiers[static_cast<size_t>(tag)]] = tag;
        m_tagToIdentifier[tag] = kColumnIdentifiers[static_cast<size_t>(tag)];
    }
    if (!m_transactionsTable || !m_transactionsTable->tableModel()) return;
    m_transactionsTable->setFont(preferredFont());
    TWTableModel* model = m_transactionsTable->tableModel();
    const QList<QAction*> items = m_columnsContextMenu ? m_columnsContextMenu->actions() : QList<QAction*>();
    for (int i = 0; i < model->columnCount(); ++i) {
        const TWTableColumn& column = model->tableColumn(i);
        // A copy is kept because removing a column takes it out of the model; toggleColumnByTag
        // adds it back from here.
        m_registerColumns[column.identifier] = column;
        // The interface defines the columns in tag order, so the item at the same index is the
        // column's.
        if (i < items.size()) {
            QAction* item = items[i];
            connect(item, &QAction::triggered, this, TWExceptionGuard::wrap([this, item] { performAction("toggleColumn:", item); }));
        }
    }
    // Has to come last: a column hidden before its definition was copied could not be shown again.
    showColumns(columnsPreference());
}

// Removes the column when the model has it, otherwise adds it back from the remembered definition.
// An unknown tag, or an identifier the interface did not define, changes nothing. The preference
// is left to the caller to save.
void TLDesktopDocument::toggleColumnByTag(int tag)
{
    auto known = m_tagToIdentifier.find(tag);
    if (known == m_tagToIdentifier.end() || !m_transactionsTable || !m_transactionsTable->tableModel()) return;
    TWTableModel* model = m_transactionsTable->tableModel();
    const std::string& identifier = known->second;
    if (model->columnWithIdentifier(identifier) >= 0) {
        setMenuItemState(tag, false);
        model->removeTableColumn(identifier);
    } else if (auto column = m_registerColumns.find(identifier); column != m_registerColumns.end()) {
        setMenuItemState(tag, true);
        model->addTableColumn(column->second);
    }
}

// Brings the table, the dialog's check boxes and the menu marks to the same state. No value means
// all columns, while an empty list means none.
void TLDesktopDocument::showColumns(const std::optional<std::vector<int>>& tags)
{
    TWTableModel* model = m_transactionsTable ? m_transactionsTable->tableModel() : nullptr;
    for (int tag = 0; tag < kColumnCount; ++tag) {
        const bool wanted = !tags || std::find(tags->begin(), tags->end(), tag) != tags->end();
        const bool present = model && model->columnWithIdentifier(kColumnIdentifiers[static_cast<size_t>(tag)]) >= 0;
        // Toggles on a difference alone. With columns 0 and 4 present and 4 and 7 wanted, 0 is
        // removed, 4 is left in place and 7 is added.
        if (wanted != present) toggleColumnByTag(tag);
        if (QCheckBox* cell = columnsMatrixCell(tag)) cell->setChecked(wanted);
        setMenuItemState(tag, wanted);
    }
}

// The tags come out in ascending order, whatever order the columns have on screen. Without a table
// model the list is empty.
std::vector<int> TLDesktopDocument::currentlyEnabledColumns() const
{
    std::vector<int> tags;
    TWTableModel* model = m_transactionsTable ? m_transactionsTable->tableModel() : nullptr;
    if (!model) return tags;
    for (int tag = 0; tag < kColumnCount; ++tag)
        if (model->columnWithIdentifier(kColumnIdentifiers[static_cast<size_t>(tag)]) >= 0) tags.push_back(tag);
    return tags;
}

void TLDesktopDocument::saveColumnsPreference(const std::vector<int>& tags)
{
    fe::Array value;
    for (int tag : tags) value.emplace_back(tag);
    fe::UserDefaults::standard().setObject(kEnabledColumnsKey, std::move(value));
}

std::optional<std::vector<int>> TLDesktopDocument::columnsPreference()
{
    const fe::Array* stored = fe::UserDefaults::standard().objectForKey(kEnabledColumnsKey).array();
    // Nothing stored, or something that is not an array, gives no value and so shows all columns.
    // A stored empty array is a real choice and hides them all.
    if (!stored) return std::nullopt;
    std::vector<int> tags;
    // Elements that are not numbers are skipped and the rest still apply.
    for (const fe::Value& tag : *stored)
        if (tag.isNumber()) tags.push_back(tag.toInt());
    return tags;
}

void TLDesktopDocument::toggleColumn(QAction* item)
{
    if (!item) return;
    // The item's data must hold its tag, equal to its position in the menu. An item without data
    // reads as 0 and would toggle "realAmount".
    toggleColumnByTag(item->data().toInt());
    saveColumnsPreference(currentlyEnabledColumns());
}

// Loads the check boxes from the columns now in the table, so the dialog starts from what is shown
// and not from the stored preference.
void TLDesktopDocument::updateColumnsDialog()
{
    TWTableModel* model = m_transactionsTable ? m_transactionsTable->tableModel() : nullptr;
    for (int tag = 0; tag < kColumnCount; ++tag)
        if (QCheckBox* cell = columnsMatrixCell(tag))
            cell->setChecked(model && model->columnWithIdentifier(kColumnIdentifiers[static_cast<size_t>(tag)]) >= 0);
}

// Applies the dialog's choice and stores it. A tag without a check box counts as unchecked, so its
// column is hidden.
void TLDesktopDocument::updateColumnsFromDialog()
{
    std::vector<int> tags;
    for (int tag = 0; tag < kColumnCount; ++tag)
        if (QCheckBox* cell = columnsMatrixCell(tag); cell && cell->isChecked()) tags.push_back(tag);
    showColumns(tags);
    saveColumnsPreference(tags);
}

TLEAccount* TLDesktopDocument::selectedAccount() const
{
    return m_accountsController ? m_accountsController->selectedAccount() : nullptr;
}

void TLDesktopDocument::removeAccount()
{
    TLEAccount* account = selectedAccount();
    if (!account) return;
    const int answer = TWInteraction::current().runModalAlert(
        {TWStrings::tr("Are you sure you want to delete this account?"), {}, {TWStrings::tr("Cancel"), TWStrings::tr("Delete")}});
    // Delete is button 1; Cancel, at 0, and any other answer leave the account alone.
    if (answer != 1) return;
    try {
        // Keeps observers from being told of transactions one by one during the deletion. It ends
        // with the try block, so notifications are back on before the catch block reports an
        // error.
        NotificationSwitch quiet(TLETransaction::entityClass(), false);
        if (m_transactionsTable) {
            // The table lets go of its selection and position before the rows under them
            // disappear.
            m_transactionsTable->scrollToTop();
            m_transactionsTable->deselectAll();
        }
        account->deleteAccount();
    } catch (...) {
        // deleteAccount has left the file and the records as they were.
        TWExceptionGuard::report(std::current_exception());
    }
    // Runs after a failed deletion too. Earlier undo steps could refer to the account or its
    // transactions, so none are kept.
    TWUndoManager::clear(m_accountsTable);
}

QFont TLDesktopDocument::preferredFont() { return TWDisplayPreferences::preferredFont(); }

std::vector<QColor> TLDesktopDocument::rowColors() { return TWDisplayPreferences::rowColors(); }

bool TLDesktopDocument::showDecimals() { return TWDisplayPreferences::showDecimals(); }

// Turns a property list holding an array into dictionaries, one per element, each a copy of
// defaultValue with the element under keyName. With the key "name", the elements A and B become
// {name: A} and {name: B}. A missing file or a list of another kind gives an empty array.
fe::Array TLDesktopDocument::loadFromBundle(const std::string& resource, const std::string& keyName,
                                            const fe::Dictionary& defaultValue)
{
    fe::Array list;
    const std::string path = fe::resourcePath(resource + ".plist");
    // With an error code passed in, exists reports a failure as false instead of throwing.
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return list;
    std::optional<fe::Value> read = fe::PropertyList::readFile(path);
    const fe::Array* elements = read ? read->array() : nullptr;
    if (!elements) return list;
    for (const fe::Value& element : *elements) {
        fe::Dictionary entry = defaultValue;
        entry[keyName] = element;
        list.emplace_back(std::move(entry));
    }
    return list;
}

// Unlike loadFromBundle, this takes the elements as they are, without wrapping them. When the file
// is missing or is not an array, an empty list replaces the previous one.
void TLDesktopDocument::loadAccountTypes()
{
    fe::Array types;
    const std::string path = fe::resourcePath("account_types.plist");
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        if (std::optional<fe::Value> read = fe::PropertyList::readFile(path); read && read->array()) types = *read->array();
    setAccountTypes(std::move(types));
}

// Finishes the set-up once the window's tables, menu and controllers have been handed over. The
// steps depend on each other: the first account is selected before the balance display asks for
// it, and the columns are set up before the sorting looks for one.
void TLDesktopDocument::awakeFromNib()
{
    // The reconciliation controller gets the document and the register here once the window has it.
    if (m_editTransactionsController) m_editTransactionsController->setRegister(m_register.get());
    FE_ASSERT(m_transactionsTable != nullptr, "_transactionsTable != nil");
    loadAccountTypes();
    m_debitTypeNames = {TWStrings::tr("Deposit").toStdString(), TWStrings::tr("Withdrawal").toStdString()};
    m_frequencies = loadFromBundle("frequencies", "name", {});
    m_banks = {"Bank of America",
               "First Tech Credit Union",
               "Wells Fargo",
               "Bank One (Chicago)",
               "Bank One (Michigan and Florida)",
               "Bank One (Ohio)",
               "Citibank",
               "Citi Cards",
               "Downey Savings and Loan",
               "USAA Federal Savings Bank"};
    fe::UserDefaults& defaults = fe::UserDefaults::standard();
    // Written when no readable colour is stored, so a colour already chosen is kept.
    if (!TWColorDefaults::colorForKey(defaults, TWDisplayPreferences::kGradientKey))
        defaults.setString(TWDisplayPreferences::kGradientKey,
                           TWColorDefaults::textForComponents(0.6015625, 0.66796875, 0.71484375, 1.0));
    m_transactionsTable->setHeaderMenu(m_columnsContextMenu);
    if (m_accountsTable) m_accountsTable->setDoubleAction([this] { performAction("showAccountInfo:", m_accountsTable); });
    if (m_accountsController && m_accountsController->count() > 0) m_accountsController->setSelectionIndex(0);
    setupRegisterColumns();
    // Sorts by date unless the table already has an order. If the saved preference hides the date
    // column, the lookup gives a negative index and no order is set.
    if (TWTableModel* model = m_transactionsTable->tableModel(); model && model->sortDescriptors().empty()) {
        const int date = model->columnWithIdentifier("date");
        if (date >= 0 && model->tableColumn(date).sortDescriptorPrototype)
            model->setSortDescriptors({*model->tableColumn(date).sortDescriptorPrototype});
    }
    // After a failed migration there is no register, and the balance displays stay null;
    // tableViewSelectionDidChange tests for that.
    if (m_register) {
        m_accountBalances = std::make_unique<TLBalanceManager>(m_register.get(), nullptr);
        m_masterBalances = std::make_unique<TLBalanceManager>(m_register.get(), nullptr);
        // Gives the first display its starting account; later selections arrive through
        // tableViewSelectionDidChange. The master display is not given one here.
        m_accountBalances->setAccount(selectedAccount());
    }
}

// Each entry pairs an enable test with the action. The actions use their controllers without
// testing them again, so they must be run through performAction, which asks the enable test first.
// The tests read the members at call time, so a controller set after construction enables its
// items.
void TLDesktopDocument::buildActionTable()
{
    // Only actions whose controller this window has; every other menu item validates as disabled.
    m_actions["removeAccount:"] = {[this] { return selectedAccount() != nullptr; }, [this](QObject*) { removeAccount(); }};
    // A sender that is not a QAction becomes null in the cast, and toggleColumn ignores null.
    m_actions["toggleColumn:"] = {[this] { return m_transactionsTable != nullptr; },
                                  [this](QObject* sender) { toggleColumn(qobject_cast<QAction*>(sender)); }};
    m_actions["setOrChangePassword:"] = {
        [this] { return m_database && m_setPasswordController && m_setPasswordController->application(); },
        [this](QObject* sender) { m_setPasswordController->setOrChangePassword(sender); }};
    m_actions["showUpcomingTransactions:"] = {[this] { return m_upcomingTransactionsController != nullptr; },
                                              [this](QObject* sender) { m_upcomingTransactionsController->showPanel(sender); }};
    m_actions["terminate:"] = {[] { return true; }, [](QObject*) { TWInteraction::current().terminate(); }};
    // Adding and editing need the transaction sheet as well.
    m_actions["newTransaction:"] = {
        [this] {
            return m_editTransactionsController && m_editTransactionsController->editOneTransactionController() &&
                   selectedAccount() != nullptr;
        },
        [this](QObject*) { m_editTransactionsController->add(); }};
    m_actions["editTransaction:"] = {
        [this] {
            return m_editTransactionsController && m_editTransactionsController->editOneTransactionController() &&
                   m_editTransactionsController->validateMenuItem("edit:");
        },
        [this](QObject*) { m_editTransactionsController->edit(); }};
    m_actions["deleteTransaction:"] = {
        [this] { return m_editTransactionsController && m_editTransactionsController->validateMenuItem("remove:"); },
        [this](QObject*) { m_editTransactionsController->remove(); }};
    m_actions["transfer:"] = {[this] { return m_transferController != nullptr && m_database != nullptr; },
                              [this](QObject* sender) { m_transferController->showPanel(sender); }};
    m_actions["editColumnsToShow:"] = {[this] { return m_showColumnsController != nullptr; },
                                       [this](QObject* sender) { m_showColumnsController->showPanel(sender); }};
}

bool TLDesktopDocument::validateMenuItem(const std::string& action) const
{
    auto it = m_actions.find(action);
    // An unknown name answers false, which lets the menu list commands that have no entry in the
    // table.
    return it != m_actions.end() && it->second.isEnabled();
}

bool TLDesktopDocument::performAction(const std::string& action, QObject* sender)
{
    // Tested again at the moment of use, since a shortcut or double click may arrive after the
    // state has changed. Passing it also guarantees that the entry exists for at() below.
    if (!validateMenuItem(action)) return false;
    m_actions.at(action).perform(sender);
    return true;
}

// Describes the menus in display order: menu, action name, title and shortcut, where an empty
// shortcut means none. Entries with null texts divide the groups, so callers must test the action
// for null before using it as a name. The action names must match the keys in buildActionTable
// exactly, colon included, or the item stays disabled.
const std::vector<TLDesktopDocument::MenuItem>& TLDesktopDocument::menuItems()
{
    static const std::vector<MenuItem> sItems = {
        {"File", "newAccount:", "New Account...", "Ctrl+Shift+N"},
        {"File", "showAccountInfo:", "Account Info...", "Ctrl+I"},
        {"File", "removeAccount:", "Delete Account...", ""},
        {"File", nullptr, nullptr, nullptr},
        {"File", "importQif:", "Import QIF...", ""},
        {"File", "importCsv:", "Import CSV...", ""},
        {"File", "importOfx:", "Import OFX...", ""},
        {"File", "exportQif:", "Export QIF...", ""},
        {"File", "exportCsv:", "Export CSV...", ""},
        {"File", nullptr, nullptr, nullptr},
        {"File", "setOrChangePassword:", "Set Password...", ""},
        {"File", nullptr, nullptr, nullptr},
        {"File", "printSpecial:", "Print...", "Ctrl+P"},
        {"File", nullptr, nullptr, nullptr},
        {"File", "terminate:", "Quit Tellomar", "Ctrl+Q"},
        {"Transactions", "newTransaction:", "New Transaction", "Ctrl+N"},
        {"Transactions", "editTransaction:", "Edit Transaction", "Ctrl+E"},
        {"Transactions", "deleteTransaction:", "Delete Transaction", "Ctrl+Backspace"},
        {"Transactions", "transfer:", "Transfer...", "Ctrl+T"},
        {"Transactions", nullptr, nullptr, nullptr},
        {"Transactions", "adjustEndingBalance:", "Adjust Ending Balance...", ""},
        {"Transactions", "purgeTransactions:", "Purge Transactions...", ""},
        {"Transactions", nullptr, nullptr, nullptr},
        {"Transactions", "showUpcomingTransactions:", "Upcoming Transactions...", "Ctrl+U"},
        {"View", "editColumnsToShow:", "Columns...", ""},
        {"View", nullptr, nullptr, nullptr},
        {"View", "showPayees:", "Payees", ""},
        {"View", "showCategories:", "Categories", ""},
        {"View", "showClasses:", "Classes", ""},
        {"View", "showCurrencies:", "Currencies", ""},
        {"View", "showTransactionTypes:", "Transaction Types", ""},
        {"View", "showScheduledTransactions:", "Scheduled Transactions", ""},
        {"View", "showIcons:", "Icons", ""},
        {"View", nullptr, nullptr, nullptr},
        {"View", "calculateCurrency:", "Currency Calculator...", ""},
        {"Online", "downloadBankList:", "Download Bank List", ""},
        {"Online", "showOnlineSetupForCurrentAccount:", "Online Setup...", ""},
        {"Online", "goOnlineAll:", "Go Online", "Ctrl+G"},
    };
    return sItems;
}
