#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QFont>
#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTabWidget>

#include "FeError.h"
#include "FeMainQueue.h"
#include "FeObservable.h"
#include "FeObserverToken.h"
#include "FeValue.h"
#include "PXGeneralTableView.h"
#include "TLBlowfishContext.h"
#include "TWAccountsController.h"
#include "TWSetPasswordController.h"
#include "TWSortDescriptor.h"
#include "TWTableColumn.h"

class FeSqlite;
class TLEAccount;
class TLECategory;
class TLEClass;
class TLBulkWork;
class TLECurrency;
class TLETransaction;
class TLETransactionType;
class TLBalanceManager;
class TLPayeesList;
class TLRegister;
class TWEditTransactionsController;
class TWShowColumnsController;
class TLTransferController;
class TWUpcomingTransactionsSheet;

// The one open database with its main window. Opening (the constructor) migrates the file and
// fills a new one with the default lists; the document then holds the cached lists the windows
// and sheets read, the payees list, the register table's columns and the database password's
// Blowfish context, keeps the lists current for the list editors, and routes the main window's
// menu actions (its action table) to the controllers that carry them out. Actions whose
// controller is not part of the main window are refused by menu validation.
//
// While the document lives its connection is the default database. The interface
// "TLDesktopDocument" builds the main window with the document as owner and then sends
// awakeFromNib; until then the document works without any window. The document owns its
// connection, lists and tables; the window's objects belong to whoever instantiated the interface
// (the outlets are guarded and read as none once gone). Cached lists hold records of the
// connection without owning them; they are released before the connection.
//
// Failures: SQLite errors while opening raise FeSqliteException out of the constructor, which then
// leaves no default database and no open connection behind. A failed or refused migration is no
// exception: canMigrate() answers false and the document holds no connection. Actions stop their
// exceptions at their edge and show them as alerts. Main thread only.
class TLDesktopDocument : public QObject, public fe::Observable {
    Q_OBJECT

public:
    static constexpr const char* kEnabledColumnsKey = "com.quenvik.tellomar.enabled_columns";
    static constexpr int kColumnCount = 10;
    // The register table's column identifiers; a column's tag is its index here.
    static const std::array<const char*, kColumnCount> kColumnIdentifiers;
    static constexpr int kRegisterPanel = 0;
    static constexpr int kReportPanel = 1;
    static constexpr int kBudgetPanel = 2;
    static constexpr int kReconcilePanel = 3;
    static constexpr double kShowUpcomingDelay = 0.01;

    // Opens the file at `path` (made when missing) as the default database and migrates it.
    explicit TLDesktopDocument(const std::string& path, QObject* parent = nullptr);
    ~TLDesktopDocument() override;

    bool canMigrate() const { return m_canMigrate; }
    // The migration's error; none when it succeeded or the schema was too old.
    const std::optional<fe::Error>& migrationError() const { return m_migrationError; }
    // The schema version of the connection; 0 without one.
    int schemaVersion() const;
    std::string path() const;
    // Whether the file did not exist before it was opened.
    bool newDatabase() const { return m_newDatabase; }
    const std::shared_ptr<FeSqlite>& database() const { return m_database; }

    QMainWindow* mainWindow() const { return m_mainWindow; }
    void bringMainWindowToFront();
    // Closes every visible window of the application but those that outlive the document (the
    // property kKeepOpenProperty set true: the sync progress panel, the sync window, the first-run
    // wizard). Closing the main window this way does not end the application; the user's close box
    // does.
    void closeWindows();
    static constexpr const char* kKeepOpenProperty = "twKeepOpenWithoutDocument";
    // When the connection is the default database the slot is emptied; the connection and the
    // migration error are released.
    void closeDatabase();
    // Once the upcoming-transactions sheet is attached: when schedules are due or in their
    // reminder days, an alert sheet asks whether to view them; View widens the sheet's cut-off
    // and shows it 0.01 s later. The completion and the delayed show die with the document.
    void promptIfScheduledTransactionsAreDue();
    // Whether any occurrence is due now or in its reminder days.
    static bool scheduledTransactionsAreDue();

    // Shared objects.
    // The register of the open database (also TLRegister::sharedRegister while the document
    // lives); none after a failed migration.
    TLRegister* registerObject() const { return m_register.get(); }
    TLPayeesList* payees() const { return m_payees.get(); }
    const std::vector<TLEClass*>& classes() const { return m_classes; }
    const std::vector<TLECategory*>& categoriesTree() const { return m_categoriesTree; }
    const std::vector<TLECategory*>& categoriesFlat() const { return m_categories; }
    const std::vector<TLECurrency*>& currencies() const { return m_currencies; }
    const std::vector<TLETransactionType*>& transactionTypes() const { return m_transactionTypes; }
    const std::vector<std::string>& debitTypeNames() const { return m_debitTypeNames; }
    const fe::Array& frequencies() const { return m_frequencies; }
    const std::vector<std::string>& banks() const { return m_banks; }
    const fe::Array& accountTypes() const { return m_accountTypes; }
    void setAccountTypes(fe::Array accountTypes);
    // The register's accounts, which the accounts list shows, in identifier order; observers of
    // "accounts" hear of changes.
    std::vector<TLEAccount*> accounts() const;
    static TWSortDescriptors sortByNameDescriptors();

    // The database password's context; none without a password.
    const TLBlowfishContextPtr& blowfishContext() const { return m_blowfishContext; }
    // Replaces the context.
    void setBlowfishContext(TLBlowfishContextPtr context);
    // Replaces the context; when asked, every stored login is first re-enciphered from the
    // current context to the new one (one unit of work). The same context does nothing.
    void setBlowfishContext(TLBlowfishContextPtr context, bool updateAccounts);
    // The password operations of the open database (see TWPasswordApplication). A successful
    // check remembers the context it verified; setPassword re-enciphers from it, in one
    // transaction with the new check value, and takes the new context. setPassword without a
    // verified check is an internal inconsistency.
    bool hasPassword() const;
    bool checkPassword(const std::string& password, bool updateContext);
    void setPassword(const std::string& password);

    // The main window's tab: 0 register, 1 report, 2 budget, 3 reconcile. Observers of
    // "activePanel" and "showingAccounts" hear of a change; the same value does nothing.
    int activePanel() const { return m_activePanel; }
    void setActivePanel(int panel);
    bool showingAccounts() const { return m_activePanel == kRegisterPanel; }

    // The balance displays of the selected account and of all accounts (made with the main window).
    TLBalanceManager* accountBalances() const { return m_accountBalances.get(); }
    TLBalanceManager* masterBalances() const { return m_masterBalances.get(); }

    // Refreshing.
    // The register recomputes every balance.
    void updateBalances();
    // The register's rows are read again.
    void updateTransactions();
    // On the register panel only: that transaction becomes the register's selection.
    void selectTransaction(TLETransaction* transaction);
    // The register's "register.balancesChanged": the accounts list redraws.
    void balancesChanged();
    void tableViewSelectionDidChange();
    void updatePayees() {}
    void categoriesChanged();
    void categoryIconChanged();

    // The list editors' upkeep.
    void updateClasses();
    void updateTransactionTypes();
    void updateCategories();
    // Each delete soft-deletes the item and makes every non-deleted transaction and split that uses
    // it forget it (a category takes its subcategories along, and they are forgotten too), found by
    // query so that records never loaded count as well. All of it is one unit of writes with the
    // notifications of transactions and splits off, so the balances are computed once; on a
    // failure the file and the records are left as they were and the failure is raised. Then the
    // cached list is refreshed.
    void deleteClass(TLEClass* transactionClass);
    void deleteTransactionType(TLETransactionType* type);
    void deleteCategory(TLECategory* category);
    // A new category of that name under `parent` (none: top level), saved.
    TLECategory* createCategory(const std::string& name, TLECategory* parent);
    void setParent(TLECategory* parent, TLECategory* category);
    void removeTopLevelCategory(TLECategory* category);

    // Register columns.
    void setupRegisterColumns();
    void toggleColumnByTag(int tag);
    // Shows exactly the tags listed (none: every column) and sets the menu items and check boxes.
    void showColumns(const std::optional<std::vector<int>>& tags);
    std::vector<int> currentlyEnabledColumns() const;
    static void saveColumnsPreference(const std::vector<int>& tags);
    // The enabled columns the user default lists; none when the key is absent.
    static std::optional<std::vector<int>> columnsPreference();
    // The header menu's action: toggles the item's column and writes the preference at once.
    void toggleColumn(QAction* item);
    void updateColumnsDialog();
    void updateColumnsFromDialog();
    // The columns the interface defined, by identifier.
    const std::map<std::string, TWTableColumn>& registerColumns() const { return m_registerColumns; }

    // Actions.
    void removeAccount();
    // The action table: whether the menu item of `action` (a selector such as "removeAccount:")
    // can be chosen now; unknown actions and actions without their controller cannot.
    bool validateMenuItem(const std::string& action) const;
    // Runs the action when it validates; answers whether it ran.
    bool performAction(const std::string& action, QObject* sender = nullptr);
    // Every action of the menu bar, with its menu, title and shortcut, in menu order.
    struct MenuItem {
        const char* menu;
        const char* action;  // none: a separator
        const char* title;
        const char* shortcut;
    };
    static const std::vector<MenuItem>& menuItems();

    // Display preferences (see TWDisplayPreferences).
    static QFont preferredFont();
    static std::vector<QColor> rowColors();
    static bool showDecimals();

    // Outlets, set by the interface before awakeFromNib.
    void setMainWindow(QMainWindow* window) { m_mainWindow = window; }
    void setMainWindowTabView(QTabWidget* tabView) { m_mainWindowTabView = tabView; }
    QTabWidget* mainWindowTabView() const { return m_mainWindowTabView; }
    void setAccountsTable(PXGeneralTableView* table) { m_accountsTable = table; }
    PXGeneralTableView* accountsTable() const { return m_accountsTable; }
    void setTransactionsTable(PXGeneralTableView* table) { m_transactionsTable = table; }
    PXGeneralTableView* transactionsTable() const { return m_transactionsTable; }
    void setColumnsContextMenu(QMenu* menu) { m_columnsContextMenu = menu; }
    QMenu* columnsContextMenu() const { return m_columnsContextMenu; }
    // The column sheet's check boxes, index = tag.
    void setColumnsMatrix(const std::array<QCheckBox*, kColumnCount>& cells);
    QCheckBox* columnsMatrixCell(int tag) const;
    void setAccountsController(TWAccountsController* controller) { m_accountsController = controller; }
    TWAccountsController* accountsController() const { return m_accountsController; }
    void setEditTransactionsController(TWEditTransactionsController* controller);
    TWEditTransactionsController* editTransactionsController() const;
    void setShowColumnsController(TWShowColumnsController* controller);
    void setTransferController(TLTransferController* controller);
    TLTransferController* transferController() const;
    TWShowColumnsController* showColumnsController() const;
    void setSetPasswordController(TWSetPasswordController* controller) { m_setPasswordController = controller; }
    TWSetPasswordController* setPasswordController() const { return m_setPasswordController; }
    // Not owned; the sheet detaches itself (nullptr) before it goes.
    void setUpcomingTransactionsController(TWUpcomingTransactionsSheet* controller) { m_upcomingTransactionsController = controller; }

    // The interface has been built with the document as owner.
    void awakeFromNib();
    // The main window's close box (not closeWindows): the application ends by its normal way.
    void mainWindowWillClose();
    bool isClosingWindows() const { return m_closingWindows; }

protected:
    std::vector<std::string> keysAffectedBy(const std::string& key) const override;

private:
    struct Action {
        std::function<bool()> isEnabled;
        std::function<void(QObject* sender)> perform;
    };

    void open(const std::string& path);
    std::vector<TLETransaction*> transactionsUsing(const char* transactionColumn, const char* splitColumn,
                                                   const std::vector<int64_t>& identifiers);
    static void keepWithSplits(TLBulkWork& work, const std::vector<TLETransaction*>& transactions);
    void releaseFields();
    void buildActionTable();
    TLEAccount* selectedAccount() const;
    void loadAccountTypes();
    static fe::Array loadFromBundle(const std::string& resource, const std::string& keyName, const fe::Dictionary& defaultValue);
    void redrawRegister();
    void setMenuItemState(int tag, bool on);

    std::shared_ptr<FeSqlite> m_database;
    bool m_canMigrate = false;
    std::optional<fe::Error> m_migrationError;
    int m_activePanel = kRegisterPanel;

    QPointer<QMainWindow> m_mainWindow;
    QPointer<QTabWidget> m_mainWindowTabView;
    QPointer<PXGeneralTableView> m_accountsTable;
    QPointer<PXGeneralTableView> m_transactionsTable;
    QPointer<QMenu> m_columnsContextMenu;
    std::array<QPointer<QCheckBox>, kColumnCount> m_columnsMatrix;
    QPointer<TWAccountsController> m_accountsController;
    QPointer<TWEditTransactionsController> m_editTransactionsController;
    QPointer<TWShowColumnsController> m_showColumnsController;
    QPointer<TLTransferController> m_transferController;
    QPointer<TWSetPasswordController> m_setPasswordController;
    TWUpcomingTransactionsSheet* m_upcomingTransactionsController = nullptr;

    std::unique_ptr<TLPayeesList> m_payees;
    std::vector<TLECategory*> m_categories;
    std::vector<TLEClass*> m_classes;
    std::vector<TLECurrency*> m_currencies;
    std::vector<TLETransactionType*> m_transactionTypes;
    std::vector<std::string> m_debitTypeNames;
    std::vector<TLECategory*> m_categoriesTree;
    fe::Array m_frequencies;
    std::vector<std::string> m_banks;
    fe::Array m_accountTypes;

    std::map<std::string, TWTableColumn> m_registerColumns;
    std::unique_ptr<TLRegister> m_register;
    fe::ObserverToken m_balancesObserver;
    fe::ObserverToken m_accountsObserver;
    std::map<std::string, int> m_identifierToTag;
    std::map<int, std::string> m_tagToIdentifier;

    // The displays go before the register (declared above), which goes before the connection.
    std::unique_ptr<TLBalanceManager> m_accountBalances;
    std::unique_ptr<TLBalanceManager> m_masterBalances;

    TLBlowfishContextPtr m_blowfishContext;
    // The context the last successful password check verified, for setPassword.
    std::optional<TLBlowfishContextPtr> m_verifiedContext;
    bool m_newDatabase = false;

    std::map<std::string, Action> m_actions;
    bool m_closingWindows = false;
    fe::MainQueue::DelayedTask m_showUpcoming;
};
