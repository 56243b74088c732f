/*
 * Tests the desktop document together with the window, tables and menus that are instantiated for
 * it. The base fixture opens a document on demand, passes it to the interface registry and keeps
 * the resulting objects, and the tests then drive widgets and compare them with the document, the
 * stored defaults and the database. Derived fixtures add an account with three transactions and a
 * notification observer, or a manual clock and a recording sheet for the due prompt. Alerts go
 * through m_seam, where a test can set the answer before the call that raises the alert. Tests
 * that build more than once, or drop the document early, manage the lifetime of the interface
 * objects themselves.
 */
#include "TLMainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QTabWidget>

#include "FeCalendar.h"
#include "FeDate.h"
#include "FeException.h"
#include "FeSqliteException.h"
#include "TLDocumentTestSupport.h"
#include "TLEAccount.h"
#include "TLBalanceManager.h"
#include "TLETransaction.h"
#include "TLRegister.h"
#include "TLETransactionType.h"
#include "TWAccountsController.h"
#include "TWColorDefaults.h"
#include "TWInterfaceRegistry.h"
#include "TWTableModel.h"
#include "TWTestPasswordApplication.h"
#include "TWUpcomingTransactionsSheet.h"
#include "TLEScheduledTransaction.h"

namespace {

class TLMainWindowTest : public TLDocumentTest {
protected:
    // The interface objects go before the base teardown, because they were instantiated around the
    // document. A test that did not build, or that has reset m_objects itself, leaves the optional
    // empty and skips this step.
    void TearDown() override
    {
        if (m_objects) m_objects->deleteAll();
        TLDocumentTest::TearDown();
    }
    // Opens a document only if there is none, so a second call builds a new interface around the
    // same document. Callers that build again first delete the earlier objects, since the
    // assignment below replaces the only handle to them.
    TLMainWindow& build()
    {
        if (!document) open();
        m_objects = TWInterfaceRegistry::standard().instantiate("TLDesktopDocument", document.get());
        auto* window = m_objects->first<TLMainWindow>();
        EXPECT_NE(nullptr, window);
        return *window;
    }
    TWTableModel& registerModel() { return *document->transactionsTable()->tableModel(); }
    std::vector<std::string> shownColumns()
    {
        std::vector<std::string> ids;
        for (const TWTableColumn& column : registerModel().tableColumns()) ids.push_back(column.identifier);
        return ids;
    }
    QAction* menuAction(const char* selector) { return document->mainWindow()->menuBar()->findChild<QAction*>(selector); }
    // Uses the tag as a position in the menu, which holds only while the items stand in tag order.
    // The first test checks this by comparing each item's data with its position.
    QAction* columnItem(int tag) { return document->columnsContextMenu()->actions().at(tag); }
    // Yields a null value when the key is absent, which differs from an empty array: the latter
    // means that no column is enabled.
    fe::Value storedColumns() { return defaults().objectForKey(TLDesktopDocument::kEnabledColumnsKey); }

    std::optional<TWInterfaceObjects> m_objects;
};

TEST_F(TLMainWindowTest, TheInterfaceBuildsTheWindowItsTablesAndMenus)
{
    TLMainWindow& window = build();
    EXPECT_EQ(&window, document->mainWindow());
    ASSERT_NE(nullptr, document->mainWindowTabView());
    EXPECT_EQ(4, document->mainWindowTabView()->count());
    ASSERT_NE(nullptr, document->transactionsTable());
    // With nothing stored, all columns appear, in the order of kColumnIdentifiers.
    EXPECT_EQ(std::vector<std::string>(TLDesktopDocument::kColumnIdentifiers.begin(), TLDesktopDocument::kColumnIdentifiers.end()),
              shownColumns());
    EXPECT_EQ(10u, document->registerColumns().size());
    EXPECT_EQ(document->columnsContextMenu(), document->transactionsTable()->headerMenu());
    // One tag number ties together three things: the column identifier, the header menu item and
    // the check box in the column sheet.
    for (int tag = 0; tag < TLDesktopDocument::kColumnCount; ++tag) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(tag, columnItem(tag)->data().toInt());
        EXPECT_TRUE(columnItem(tag)->isChecked());
        ASSERT_NE(nullptr, document->columnsMatrixCell(tag));
        EXPECT_TRUE(document->columnsMatrixCell(tag)->isChecked());
    }
    // Sorted in balance order by the date column's prototype.
    ASSERT_EQ(1u, registerModel().sortDescriptors().size());
    EXPECT_EQ("transactionDate", registerModel().sortDescriptors().front().key);

    // The accounts list, by name, its first row selected.
    TWAccountsController* accounts = document->accountsController();
    ASSERT_NE(nullptr, accounts);
    // The equal size shows that the controller neither filters nor repeats accounts.
    ASSERT_EQ(document->accounts().size(), accounts->arrangedObjects().size());
    EXPECT_EQ(accounts->arrangedObjects().front(), accounts->selectedAccount());
    // Starts at 1 so that each name is compared with the one before it. The comparison ignores
    // case and accepts equal names.
    for (size_t i = 1; i < accounts->arrangedObjects().size(); ++i)
        EXPECT_LE(strcasecmp(accounts->arrangedObjects()[i - 1]->name()->c_str(), accounts->arrangedObjects()[i]->name()->c_str()), 0);

    // Each account shows the register's balance.
    TLEAccount* first = accounts->arrangedObjects().front();
    // A beginning balance other than zero, saved to the record, has to reach the table cell
    // through the register.
    first->setBeginningBalance(-42.0);
    first->save();
    const QModelIndex balance = document->accountsTable()->tableModel()->index(0, 1);
    // The expected text comes from the register itself, so the test does not fix a money format.
    // The check for a non-empty text below keeps two empty strings from passing as a match.
    EXPECT_EQ(QString::fromStdString(document->registerObject()->balanceForAccount(*first)->styledValue().text),
              balance.data(Qt::DisplayRole).toString());
    EXPECT_NE(QString(), balance.data(Qt::DisplayRole).toString());

    // The lists read from the bundle and the fixed ones.
    EXPECT_EQ((std::vector<std::string>{"Deposit", "Withdrawal"}), document->debitTypeNames());
    EXPECT_EQ(10u, document->banks().size());
    EXPECT_EQ("Bank of America", document->banks().front());
    ASSERT_EQ(10u, document->frequencies().size());
    // Frequencies are dictionaries with a name, while account types are plain strings, hence the
    // different shapes of the expected values.
    EXPECT_EQ(fe::Value(fe::Dictionary{{"name", "Weekly"}}), document->frequencies()[1]);
    ASSERT_FALSE(document->accountTypes().empty());
    EXPECT_EQ(fe::Value("Checking"), document->accountTypes().front());
}

TEST_F(TLMainWindowTest, TheGradientColourIsStoredOnlyWhenThereIsNone)
{
    build();
    EXPECT_EQ(fe::Value("RGBA 0.6015625 0.66796875 0.71484375 1"), defaults().objectForKey("gradient"));
    // The document stays open, and only the interface is torn down, so the second build runs the
    // same start-up code against a colour that already exists.
    m_objects->deleteAll();
    m_objects.reset();
    // Differs from the default colour, so that an overwrite during the second build would show.
    defaults().setString("gradient", "RGBA 1 0 0 1");
    build();
    EXPECT_EQ(fe::Value("RGBA 1 0 0 1"), defaults().objectForKey("gradient"));
}

TEST_F(TLMainWindowTest, TheStoredTagsChooseTheColumns)
{
    struct Case {
        const char* name;
        // No value stands for a missing key and gives all columns, while an empty array is a real
        // choice and gives none.
        std::optional<fe::Array> stored;
        std::vector<std::string> columns;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt,
         std::vector<std::string>(TLDesktopDocument::kColumnIdentifiers.begin(), TLDesktopDocument::kColumnIdentifiers.end())},
        {"three", fe::Array{0, 4, 7}, {"realAmount", "date", "payeeName"}},
        {"none", fe::Array{}, {}},
    };
    // The cases share one document, so each pass sets or removes the key before building, and
    // deletes the interface left by the pass before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults().setObject(TLDesktopDocument::kEnabledColumnsKey, *c.stored);
        else
            defaults().removeObject(TLDesktopDocument::kEnabledColumnsKey);
        if (m_objects) m_objects->deleteAll();
        build();
        EXPECT_EQ(c.columns, shownColumns());
        for (int tag = 0; tag < TLDesktopDocument::kColumnCount; ++tag) {
            // Derives the expected tick from the column names. For the stored tags 0, 4 and 7 it
            // is true for realAmount, date and payeeName and false for the other tags.
            const bool on = std::find(c.columns.begin(), c.columns.end(), TLDesktopDocument::kColumnIdentifiers[tag]) != c.columns.end();
            EXPECT_EQ(on, columnItem(tag)->isChecked()) << tag;
            EXPECT_EQ(on, document->columnsMatrixCell(tag)->isChecked()) << tag;
        }
        // Building only reads the setting: an absent key must still be absent afterwards, not
        // filled with the full list.
        EXPECT_EQ(c.stored ? fe::Value(*c.stored) : fe::Value(), storedColumns());
    }
}

TEST_F(TLMainWindowTest, TheHeaderMenuWritesAtOnceTheCheckBoxesOnlyThroughTheDialog)
{
    defaults().setObject(TLDesktopDocument::kEnabledColumnsKey, fe::Array{0, 4, 7});
    build();
    columnItem(6)->trigger();
    // The stored tags are kept in ascending order, so 6 goes between 4 and 7 and not at the end.
    EXPECT_EQ(fe::Value(fe::Array{0, 4, 6, 7}), storedColumns());
    // The table keeps its own order: the new memo column, tag 6, is appended after payeeName, tag
    // 7, although the stored list has them the other way round.
    EXPECT_EQ((std::vector<std::string>{"realAmount", "date", "payeeName", "memo"}), shownColumns());
    EXPECT_TRUE(columnItem(6)->isChecked());
    columnItem(0)->trigger();
    EXPECT_EQ(fe::Value(fe::Array{4, 6, 7}), storedColumns());
    EXPECT_FALSE(columnItem(0)->isChecked());

    // The column sheet: ticking boxes writes nothing; the dialog's OK writes them.
    document->updateColumnsDialog();
    // The boxes now reflect 4, 6 and 7, including both changes made through the header menu.
    EXPECT_TRUE(document->columnsMatrixCell(6)->isChecked());
    EXPECT_FALSE(document->columnsMatrixCell(0)->isChecked());
    document->columnsMatrixCell(1)->setChecked(true);
    document->columnsMatrixCell(7)->setChecked(false);
    // Still the old list, although boxes 1 and 7 have been changed by now.
    EXPECT_EQ(fe::Value(fe::Array{4, 6, 7}), storedColumns());
    document->updateColumnsFromDialog();
    // From 4, 6 and 7, adding 1 and dropping 7 gives 1, 4 and 6. The enabled columns and the
    // header menu must follow the same result.
    EXPECT_EQ(fe::Value(fe::Array{1, 4, 6}), storedColumns());
    EXPECT_EQ((std::vector<int>{1, 4, 6}), document->currentlyEnabledColumns());
    EXPECT_TRUE(columnItem(1)->isChecked());
    EXPECT_FALSE(columnItem(7)->isChecked());
}

TEST_F(TLMainWindowTest, MenuItemsOfAbsentControllersAreDisabled)
{
    build();
    for (const char* absent : {"newAccount:", "showAccountInfo:", "importQif:", "exportCsv:", "printSpecial:",
                               "purgeTransactions:", "showPayees:", "calculateCurrency:",
                               "goOnlineAll:", "showUpcomingTransactions:", "setOrChangePassword:"}) {
        SCOPED_TRACE(absent);
        ASSERT_NE(nullptr, menuAction(absent));
        EXPECT_FALSE(menuAction(absent)->isEnabled());
        // Performing the action directly is refused as well, so the check does not depend on the
        // menu item being greyed out.
        EXPECT_FALSE(document->performAction(absent));
    }
    EXPECT_FALSE(document->validateMenuItem("noSuchAction:"));
    EXPECT_TRUE(menuAction("editColumnsToShow:")->isEnabled());
    EXPECT_TRUE(menuAction("removeAccount:")->isEnabled());
    // The transaction and transfer sheets are part of the window.
    EXPECT_TRUE(menuAction("newTransaction:")->isEnabled());
    EXPECT_TRUE(menuAction("transfer:")->isEnabled());
    // With no account selected there is nothing to remove, and the item follows the selection
    // without an explicit validation call.
    document->accountsController()->selectAccount(nullptr);
    EXPECT_FALSE(menuAction("removeAccount:")->isEnabled());

    // Set Password joins once the application is there.
    TWTestPasswordApplication application;
    document->setPasswordController()->setApplication(&application);
    // Attaching the application is followed by an explicit validation before the item is expected
    // to be enabled.
    static_cast<TLMainWindow*>(document->mainWindow())->validateMenuActions();
    EXPECT_TRUE(menuAction("setOrChangePassword:")->isEnabled());
    menuAction("setOrChangePassword:")->trigger();
    EXPECT_TRUE(document->setPasswordController()->setPasswordPanel()->isVisible());
    document->setPasswordController()->cancelPanel();
    // The application lives on this test's stack, so the controller's pointer to it is cleared
    // before it goes out of scope.
    document->setPasswordController()->setApplication(nullptr);
}

TEST_F(TLMainWindowTest, TheBalanceDisplaysShowTheSelectedAccountAndTheMasterAndFollowTheirIndex)
{
    TLMainWindow& window = build();
    auto* accountBalance = window.findChild<QLabel*>("accountBalance");
    auto* accountIndex = window.findChild<QComboBox*>("accountBalanceIndex");
    auto* masterBalance = window.findChild<QLabel*>("masterBalance");
    ASSERT_TRUE(accountBalance && accountIndex && masterBalance);
    TWAccountsController* accounts = document->accountsController();
    ASSERT_GE(accounts->arrangedObjects().size(), 2u);
    TLEAccount* first = accounts->arrangedObjects()[0];
    TLEAccount* second = accounts->arrangedObjects()[1];
    // Status separates the two balances: index 0 counts all three kinds of entry here, index 1
    // only those with status 1. The first account therefore has 40 + 2.5 = 42.5 at index 0 and 40
    // at index 1.
    for (auto [account, amount, status] : {std::tuple{first, 40.0, 1}, std::tuple{first, 2.5, 0}, std::tuple{second, 7.0, 0}}) {
        TLETransaction* t = account->createTransaction();
        t->setAmount(amount);
        t->setType(TLETransactionType::deposit());
        t->setStatus(status);
        t->saveTransaction();
    }
    auto money = [](double amount) { return QString::fromStdString(TLMoney::moneyWithAmount(amount).description()); };
    EXPECT_EQ(money(42.5), accountBalance->text());
    accountIndex->setCurrentIndex(1);
    EXPECT_EQ(1, document->accountBalances()->index());
    EXPECT_EQ(money(40), accountBalance->text());
    // The chosen index survives the change of account. The second account has only a deposit with
    // status 0, so index 1 shows zero until index 0 brings back its 7.
    accounts->selectAccount(second);
    EXPECT_EQ(money(0), accountBalance->text());
    accountIndex->setCurrentIndex(0);
    EXPECT_EQ(money(7), accountBalance->text());
    EXPECT_FALSE(accountBalance->styleSheet().contains("red"));
    TLETransaction* spent = second->createTransaction();
    // The amount is entered as a positive number and the withdrawal type makes it count against
    // the balance: 7 - 10 = -3.
    spent->setAmount(10);
    spent->setType(TLETransactionType::withdrawal());
    spent->saveTransaction();
    EXPECT_EQ(money(-3), accountBalance->text());
    EXPECT_TRUE(accountBalance->styleSheet().contains("red"));  // negative amounts in red
    // Takes the balance back to 7, which clears the red, and leaves the second account with a
    // single transaction for the row count at the end.
    spent->deleteWithTransfer();
    EXPECT_FALSE(accountBalance->styleSheet().contains("red"));
    bool allInMaster = true;
    for (TLEAccount* a : {first, second}) allInMaster = allInMaster && a->includeInMasterBalance();
    // The sum 42.5 + 7 = 49.5 holds only if both accounts count towards the master balance. The
    // comparison after this block applies either way.
    if (allInMaster) {
        EXPECT_EQ(money(49.5), masterBalance->text());
    }
    EXPECT_EQ(QString::fromStdString(document->masterBalances()->balance()->text), masterBalance->text());
    // The register shows the selected account's rows.
    EXPECT_EQ(1, document->transactionsTable()->model()->rowCount());
}

TEST_F(TLMainWindowTest, TheRegisterLetsGoOfItsRowsBeforeTheDatabaseCloses)
{
    build();
    TLEAccount* account = document->accountsController()->selectedAccount();
    TLETransaction* t = account->createTransaction();
    t->setAmount(3);
    t->saveTransaction();
    ASSERT_EQ(1, document->transactionsTable()->model()->rowCount());
    // Only the document goes here, while the window in m_objects lives on. The table is then
    // looked up by object name through the window, as the document's accessors are gone.
    document.reset();
    EXPECT_EQ(0, m_objects->first<TLMainWindow>()->findChild<PXGeneralTableView*>("transactionsTable")->model()->rowCount());
}

TEST_F(TLMainWindowTest, TheUsersCloseBoxEndsTheApplicationCloseWindowsDoesNot)
{
    TLMainWindow& window = build();
    document->bringMainWindowToFront();
    EXPECT_TRUE(window.isVisible());
    // Hiding the window from code must not count as a request to quit, so the terminate count
    // stays at 0 until window.close() below raises it to 1.
    document->closeWindows();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(0, m_seam->terminateCount());

    document->bringMainWindowToFront();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(1, m_seam->terminateCount());
}

TEST_F(TLMainWindowTest, TabsAndTheActivePanelFollowEachOther)
{
    build();
    // Tested in both directions: a change of tab updates the document's panel, and setting the
    // panel moves the tab.
    document->mainWindowTabView()->setCurrentIndex(2);
    EXPECT_EQ(2, document->activePanel());
    document->setActivePanel(1);
    EXPECT_EQ(1, document->mainWindowTabView()->currentIndex());
}

TEST_F(TLMainWindowTest, AWindowWithoutTheRegisterTableIsAnInternalInconsistency)
{
    // Opens the document without building the interface, so no register table is connected when
    // awakeFromNib runs.
    open();
    EXPECT_THROW(document->awakeFromNib(), fe::InternalInconsistency);
}

// Starts each removal test with a selected account holding three saved transactions, and counts
// the change notifications sent after that point.
class TLRemoveAccountTest : public TLMainWindowTest {
protected:
    void SetUp() override
    {
        TLMainWindowTest::SetUp();
        build();
        account = document->accountsController()->selectedAccount();
        ASSERT_NE(nullptr, account);
        for (int i = 0; i < 3; ++i) {
            TLETransaction* transaction = TLETransaction::create();
            transaction->setAccount(account);
            transaction->setAmount(10.0 + i);
            transaction->save();
        }
        // Registered after the three saves, so the counters start at zero for the removal itself.
        // The null object lets notifications from the entity class and from single records both
        // arrive.
        changed = TLETransaction::entityClass().notificationCenter().addObserver(
            "changed", nullptr, [this](const fe::Notification& n) {
                // A notification whose object is the entity class stands for one collective
                // change, any other for a change to a single record.
                if (n.object == &TLETransaction::entityClass()) ++classChanges; else ++recordChanges;
            });
    }
    // Reads the database rather than the objects in memory. Removed transactions keep no claim
    // here once their deleted flag is set.
    int liveTransactions() { return count("SELECT count(*) FROM transactions WHERE deleted = 0 AND account_id = " + std::to_string(account->identifier())); }

    TLEAccount* account = nullptr;
    fe::ObserverToken changed;
    int classChanges = 0;
    int recordChanges = 0;
};

TEST_F(TLRemoveAccountTest, CancelChangesNothing)
{
    // Answers are button positions: 0 is Cancel and 1 is Delete, in the order in which the texts
    // list them after the message.
    m_seam->answerAlert(0);
    // True means that the action was carried out as a command, even though the user then cancelled
    // it.
    EXPECT_TRUE(document->performAction("removeAccount:"));
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(QStringList({"Are you sure you want to delete this account?", "Cancel", "Delete"}), m_seam->texts());
    EXPECT_FALSE(account->isDeleted());
    EXPECT_EQ(3, liveTransactions());
    EXPECT_EQ(0, classChanges + recordChanges);
}

TEST_F(TLRemoveAccountTest, DeleteRemovesTheAccountAndItsTransactionsWithOneChange)
{
    const size_t before = document->accounts().size();
    m_seam->answerAlert(1);
    document->removeAccount();
    EXPECT_TRUE(account->isDeleted());
    EXPECT_EQ(0, liveTransactions());
    // Three transactions go, yet observers hear of it once, through the class, and not once per
    // record. The switch must be on again afterwards.
    EXPECT_EQ(1, classChanges);
    EXPECT_EQ(0, recordChanges);
    EXPECT_TRUE(TLETransaction::entityClass().notificationsEnabled());
    EXPECT_EQ(before - 1, document->accounts().size());
    EXPECT_EQ(before - 1, document->accountsController()->arrangedObjects().size());
}

TEST_F(TLRemoveAccountTest, AFailingDeleteRestoresTheSwitchAndIsShown)
{
    // Makes any update of the accounts table fail, so the removal breaks off with an error. The
    // account and its three transactions must then remain as they were.
    document->database()->execute("CREATE TRIGGER refuse BEFORE UPDATE ON accounts BEGIN SELECT RAISE(ABORT, 'refused'); END");
    m_seam->answerAlert(1);
    document->removeAccount();
    EXPECT_TRUE(TLETransaction::entityClass().notificationsEnabled());
    EXPECT_FALSE(account->isDeleted());
    EXPECT_EQ(3, liveTransactions());
    // The first alert is the confirmation, the second carries the trigger's own message.
    ASSERT_EQ(2u, m_seam->alerts().size());
    EXPECT_EQ("refused", m_seam->alerts()[1].messageText);

    // A switch that was off before stays off.
    TLETransaction::setEnableNotification(false);
    m_seam->answerAlert(1);
    document->removeAccount();
    EXPECT_FALSE(TLETransaction::entityClass().notificationsEnabled());
    // The switch belongs to the entity class and outlasts this fixture, so it is turned on again
    // for later tests.
    TLETransaction::setEnableNotification(true);
}

// The upcoming-transactions sheet as the prompt sees it.
class RecordingSheet : public TWUpcomingTransactionsSheet {
public:
    // Both overrides record a word and skip the base behaviour, so calls gives the order of the
    // steps without a panel opening.
    void adjustLimitToShowAtLeastOne() override { calls.push_back("adjust"); }
    void showPanel(QObject*) override { calls.push_back("show"); }
    std::vector<std::string> calls;
};

class TLDuePromptTest : public TLMainWindowTest {
protected:
    void SetUp() override
    {
        TLMainWindowTest::SetUp();
        build();
        // The recording sheet takes the controller's place after the build, so the prompt talks to
        // it.
        document->setUpcomingTransactionsController(&sheet);
    }
    // With the defaults, a schedule has no alarm days and becomes due on the day of its next date.
    void schedule(fe::Date next, int entryType = 0, int alarmDays = 0)
    {
        TLEScheduledTransaction* s = TLEScheduledTransaction::create();
        s->setFrequency(1);
        s->setRepeatCount(TLEScheduledTransaction::kRepeatUntilStopped);
        s->setNextDate(next);
        s->setEntryType(entryType);
        s->setAlarmDaysBefore(alarmDays);
        s->save();
    }

    // As a member it is set before SetUp runs, so the document is also opened and built at 9:00 on
    // 12 March 2025.
    fe::ScopedManualClock clock{fe::Calendar::dateFromLocal(2025, 3, 12, 9, 0, 0)};
    RecordingSheet sheet;
};

TEST_F(TLDuePromptTest, NothingDueShowsNothing)
{
    schedule(fe::Calendar::dateFromLocal(2025, 3, 14));
    document->promptIfScheduledTransactionsAreDue();
    // Lets a second pass so that a prompt or sheet queued for later would have come up before the
    // checks.
    fe::MainQueue::advance(clock, 1.0);
    EXPECT_TRUE(m_seam->alerts().empty());
    EXPECT_TRUE(sheet.calls.empty());
}

TEST_F(TLDuePromptTest, ViewWidensTheSheetAndShowsItAHundredthOfASecondLater)
{
    // Only a reminder: three days ahead with five reminder days.
    schedule(fe::Calendar::dateFromLocal(2025, 3, 15), 2, 5);
    m_seam->answerAlert(0);
    document->promptIfScheduledTransactionsAreDue();
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(QStringList({"There are one or more scheduled transactions to review. Would you like to view them now?",
                           "View", "Cancel"}),
              m_seam->texts());
    EXPECT_EQ(document->mainWindow(), m_seam->entries().front().window);
    // Delivers the answer without moving the clock: the limit is adjusted at once, while the show
    // still waits for its delay.
    fe::MainQueue::runPending();
    EXPECT_EQ(std::vector<std::string>{"adjust"}, sheet.calls);
    // 0.02 s is past the delay of a hundredth of a second, so the show follows the adjustment.
    fe::MainQueue::advance(clock, 0.02);
    EXPECT_EQ((std::vector<std::string>{"adjust", "show"}), sheet.calls);
}

TEST_F(TLDuePromptTest, CancelAndAGoneDocumentDoNothing)
{
    // Due at 18:00 while the clock says 9:00: the day decides, not the hour.
    schedule(fe::Calendar::dateFromLocal(2025, 3, 12, 18, 0, 0));
    m_seam->answerAlert(1);
    document->promptIfScheduledTransactionsAreDue();
    fe::MainQueue::advance(clock, 1.0);
    EXPECT_EQ(1u, m_seam->alerts().size());
    EXPECT_TRUE(sheet.calls.empty());

    // The answer comes after the document has gone.
    document->promptIfScheduledTransactionsAreDue();
    // The answer is still queued when the interface and then the document are destroyed, so
    // running the queue afterwards must not reach the sheet.
    m_objects->deleteAll();
    m_objects.reset();
    document.reset();
    fe::MainQueue::advance(clock, 1.0);
    EXPECT_TRUE(sheet.calls.empty());
}

TEST_F(TLDuePromptTest, TheShowWaitingForItsDelayDiesWithTheDocument)
{
    schedule(fe::Calendar::dateFromLocal(2025, 3, 12, 18, 0, 0));
    document->promptIfScheduledTransactionsAreDue();
    // No answer is set in this test, yet the sheet is adjusted, so the default answer acts as
    // View. The show is now queued but not yet run.
    fe::MainQueue::runPending();
    EXPECT_EQ(std::vector<std::string>{"adjust"}, sheet.calls);
    m_objects->deleteAll();
    m_objects.reset();
    document.reset();
    fe::MainQueue::advance(clock, 1.0);
    EXPECT_EQ(std::vector<std::string>{"adjust"}, sheet.calls);
}

TEST_F(TLDuePromptTest, NoSheetNoPrompt)
{
    document->setUpcomingTransactionsController(nullptr);
    schedule(fe::Calendar::dateFromLocal(2025, 3, 12, 18, 0, 0));
    // Establishes that something is due, so the silence that follows comes from the absent sheet.
    EXPECT_TRUE(TLDesktopDocument::scheduledTransactionsAreDue());
    document->promptIfScheduledTransactionsAreDue();
    EXPECT_TRUE(m_seam->alerts().empty());
}

}  // namespace
