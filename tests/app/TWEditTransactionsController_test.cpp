/*
 * Tests the controller behind the register's table: which rows it lists for the chosen account,
 * how status, search text and sort order narrow or arrange them, and what deleting or editing
 * several rows does. The fixture joins a real table view, table model and accounts controller to a
 * register, while a recording class takes the place of the transaction sheet. Typically a test
 * adds its rows, attaches the register and then acts through the controller or the widgets.
 * Objects in memory and rows in the file are both checked, and the number of balance posts shows
 * how often the register recomputed.
 */
#include "TWEditTransactionsController.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "FeNotificationCenter.h"
#include "TLEPayee.h"
#include "TLRegisterTestSupport.h"
#include "TWAccountsController.h"
#include "TWTransactionSheet.h"

namespace {

const QString kSplitTransferMessage =
    "This transaction was created as a transfer from a split transaction. In order to change it, you must go to the "
    "orginal source transaction";

// The transaction sheet as the register sees it: every call recorded.
class RecordingSheet : public TWTransactionSheet {
public:
    // The calls go into the list as text, so one comparison covers which calls came, their order
    // and whether the transaction was new.
    void setAccount(TLEAccount* account) override { calls.push_back("setAccount " + (account ? *account->name() : "none")); }
    void setTransaction(TLETransaction* t, bool isNew) override
    {
        transaction = t;
        calls.push_back(std::string("setTransaction ") + (isNew ? "new" : "existing"));
    }
    void showPanel(QObject*) override { calls.push_back("showPanel"); }
    std::vector<std::string> calls;
    TLETransaction* transaction = nullptr;
};

class TWEditTransactionsControllerTest : public TLRegisterTest {
protected:
    void SetUp() override
    {
        TLRegisterTest::SetUp();
        accounts = std::make_unique<TWAccountsController>();
        accounts->setContent({checking, savings});
        accounts->setSelectedObjects({checking});

        using C = TWSortDescriptor::Comparison;
        model.addTableColumn({.identifier = "statusImage", .width = 24, .sortDescriptorPrototype = TWSortDescriptor{"status", true}});
        model.addTableColumn({.identifier = "date", .sortDescriptorPrototype = TWSortDescriptor{"transactionDate", true}});
        model.addTableColumn({.identifier = "payeeName", .sortDescriptorPrototype = TWSortDescriptor{"payeeName", true, C::CaseInsensitiveCompare}});
        model.addTableColumn({.identifier = "realAmount", .sortDescriptorPrototype = TWSortDescriptor{"realAmount", true}});
        model.addTableColumn({.identifier = "balance", .sortDescriptorPrototype = TWSortDescriptor{"transactionDate", true}});
        model.addTableColumn({.identifier = "category"});
        table = new PXGeneralTableView(&window);
        table->setTableModel(&model);
        table->resize(600, 400);
        window.resize(600, 400);

        controller.setTableView(table);
        controller.setAccountsController(accounts.get());
        controller.setEditOneTransactionController(&sheet);
        // Called last, as after loading an interface file, when the table, the accounts and the
        // sheet are already connected.
        controller.awakeFromNib();
    }
    void TearDown() override
    {
        // The controller is a member and lives on past this function, so it lets go of its data
        // source before the base class takes its fixture down.
        controller.setTransactionDataSource(nullptr);
        TLRegisterTest::TearDown();
    }
    // Attaches the register (as the document does once its database is open).
    void attach() { controller.setRegister(reg.get()); }
    // Joins the payee names in row order, so one string checks both which rows are listed and how
    // they are sorted.
    std::string payees() const
    {
        std::string out;
        for (TLETransaction* t : controller.arrangedObjects()) out += (out.empty() ? "" : ",") + t->payeeName().value_or("");
        return out;
    }
    void select(const std::vector<TLETransaction*>& transactions) { controller.setSelectedTransactions(transactions); }
    QPoint cellCentre(int row, const std::string& identifier)
    {
        return table->visualRect(model.index(row, model.columnWithIdentifier(identifier))).center();
    }
    // A click first, as a real double click begins with one.
    void doubleClick(int row, const std::string& identifier)
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, identifier));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, identifier));
    }
    int balanceNotifications(const std::function<void()>& action)
    {
        // The observer lives as long as this call, so posts from setting up or from later steps
        // aren't counted. A single recomputation makes two posts, hence the 2 in the tests below.
        int posts = 0;
        fe::ObserverToken token = reg->addBalancesObserver([&](const fe::Notification&) { ++posts; });
        action();
        return posts;
    }

    // Members are destroyed in reverse order: the controller goes first, while the sheet, accounts
    // and model it points to still exist, and the window goes last and takes the table, its child,
    // with it.
    QWidget window;
    PXGeneralTableView* table = nullptr;
    TWTableModel model;
    std::unique_ptr<TWAccountsController> accounts;
    RecordingSheet sheet;
    TWEditTransactionsController controller;
};

TEST_F(TWEditTransactionsControllerTest, RowsAreTheSelectedAccountsRegisterAndFollowAnotherChoiceAtOnce)
{
    for (int i = 0; i < 3; ++i) add(checking, -1 - i, i + 1, "C" + std::to_string(i));
    for (int i = 0; i < 5; ++i) add(savings, 1 + i, i + 1, "S" + std::to_string(i));
    // Hidden rows belong to the accounts too but must not be listed, which the counts of 3 and 5
    // below show.
    addHidden(checking, 1, "template");
    addHidden(savings, 2, "memorized");
    attach();
    EXPECT_EQ("C0,C1,C2", payees());
    EXPECT_EQ(3, model.rowCount());
    // No event loop runs between the new choice and the check, so the rows have to be replaced
    // within this call.
    accounts->setSelectedObjects({savings});
    EXPECT_EQ("S0,S1,S2,S3,S4", payees());
    EXPECT_EQ(5, model.rowCount());
    accounts->setSelectionIndexes({});
    EXPECT_EQ(0, model.rowCount());
}

TEST_F(TWEditTransactionsControllerTest, TheStatusPopupsTagsAreTheStatusFilters)
{
    add(checking, -1, 1, "open", "", 0);
    add(checking, -2, 2, "cleared", "", 1);
    add(checking, -3, 3, "reconciled", "", 2);
    TLETransaction* downloaded = add(checking, -4, 4, "downloaded", "", 0);
    // This row has status 0 like the first one; accepted is what sets it apart, and filter 4 below
    // finds it by that.
    downloaded->setAccepted(1);
    downloaded->saveTransaction();
    attach();
    QComboBox popup(&window);
    controller.setStatusPopup(&popup);
    ASSERT_EQ(6, popup.count());
    std::vector<int> tags;
    for (int i = 0; i < popup.count(); ++i) tags.push_back(popup.itemData(i).toInt());
    EXPECT_EQ((std::vector<int>{-1, 0, 1, 2, 3, 4}), tags);

    // Tag 1 lists the rows whose status isn't 1, which leaves out the cleared one and keeps
    // statuses 0, 2 and 0.
    popup.setCurrentIndex(popup.findData(1));
    EXPECT_EQ("open,reconciled,downloaded", payees());
    popup.setCurrentIndex(popup.findData(4));
    EXPECT_EQ("downloaded", payees());
    popup.setCurrentIndex(popup.findData(-1));
    EXPECT_EQ(4, model.rowCount());
}

TEST_F(TWEditTransactionsControllerTest, TheSearchRunsOnceAfterThePauseNotPerKeystroke)
{
    fe::ScopedManualClock clock;
    add(checking, -900, 1, "Rent Co", "monthly");
    add(checking, -40, 2, "Market", "food");
    add(checking, -15, 3, "Cinema", "film");
    attach();
    QLineEdit search(&window);
    controller.setSearchField(&search);
    QSignalSpy rebuilds(&controller, &TWArrayControllerBase::contentChanged);

    for (const char* text : {"f", "fo", "foo"}) {
        search.setText(text);
        // Each key comes 0.1 s after the one before and starts the pause anew. After the loop 0.1
        // s have passed since foo; 0.19 more make 0.29 and nothing happens, and 0.02 more make
        // 0.31, past the pause, so one search runs.
        fe::MainQueue::advance(clock, 0.1);
    }
    EXPECT_EQ(0, rebuilds.count());
    EXPECT_EQ(3, model.rowCount());
    fe::MainQueue::advance(clock, 0.19);
    EXPECT_EQ(0, rebuilds.count());
    fe::MainQueue::advance(clock, 0.02);
    EXPECT_EQ(1, rebuilds.count());
    // The word foo is found inside food, the memo of Market, so a part of a word is enough and the
    // memo is searched as well as the payee.
    EXPECT_EQ("Market", payees());

    // Words are split at spaces and a row needs to match one of them. The extra spaces must not
    // yield an empty word, which would match Cinema too.
    search.setText("  rent   food ");
    fe::MainQueue::advance(clock, TWEditTransactionsController::kSearchDelay);
    EXPECT_EQ("Rent Co,Market", payees());
}

TEST_F(TWEditTransactionsControllerTest, ASortClickSortsByTheColumnAndLeavesNothingSelected)
{
    add(checking, -5, 2, "b");
    add(checking, -50, 1, "c");
    add(checking, 20, 3, "a");
    attach();
    select({controller.arrangedObjects()[0], controller.arrangedObjects()[2]});
    ASSERT_EQ(2u, controller.selectedTransactions().size());
    // A click on a header reorders the rows, so a selection kept by row number would end up on
    // other transactions; here both the controller and the table drop it.
    model.headerClicked(model.columnWithIdentifier("payeeName"));
    EXPECT_EQ("a,b,c", payees());
    EXPECT_TRUE(controller.selectedTransactions().empty());
    EXPECT_TRUE(table->selectedRowIndexes().empty());

    select({controller.arrangedObjects()[1]});
    model.headerClicked(model.columnWithIdentifier("realAmount"));
    EXPECT_EQ("c,b,a", payees());
    EXPECT_TRUE(table->selectedRowIndexes().empty());
    ASSERT_EQ(2u, model.sortDescriptors().size());
    EXPECT_EQ("payeeName", model.sortDescriptors()[1].key);  // the earlier one follows
}

TEST_F(TWEditTransactionsControllerTest, ADoubleClickOnTheStatusCellTogglesClearedOnlyAndElsewhereOpensTheSheet)
{
    TLETransaction* cleared = add(checking, -1, 1, "cleared", "", 1);
    TLETransaction* reconciled = add(checking, -2, 2, "reconciled", "", 2);
    TLETransaction* voided = add(checking, -3, 3, "void", "", 3);
    attach();
    window.show();
    ASSERT_EQ("cleared,reconciled,void", payees());

    doubleClick(0, "statusImage");
    EXPECT_EQ(0, cleared->status());
    EXPECT_EQ(1, count("SELECT count(*) FROM transactions WHERE status = 0"));
    doubleClick(0, "statusImage");
    EXPECT_EQ(1, cleared->status());
    // Status 2 and 3 must survive the double click; the toggle goes between 1 and 0. The cell also
    // must not open the sheet, whatever the status.
    doubleClick(1, "statusImage");
    doubleClick(2, "statusImage");
    EXPECT_EQ(2, reconciled->status());
    EXPECT_EQ(3, voided->status());
    EXPECT_TRUE(sheet.calls.empty());

    doubleClick(1, "payeeName");
    EXPECT_EQ((std::vector<std::string>{"setAccount Checking", "setTransaction existing", "showPanel"}), sheet.calls);
    EXPECT_EQ(reconciled, sheet.transaction);
}

TEST_F(TWEditTransactionsControllerTest, AddHandsANewUnsavedTransactionOfTheAccountToTheSheet)
{
    attach();
    controller.add();
    EXPECT_EQ((std::vector<std::string>{"setAccount Checking", "setTransaction new", "showPanel"}), sheet.calls);
    ASSERT_NE(nullptr, sheet.transaction);
    EXPECT_TRUE(sheet.transaction->newRecord());
    EXPECT_EQ(checking, sheet.transaction->account());
    EXPECT_EQ(0, model.rowCount());  // not a row until its first save
    sheet.transaction->setDate(day(1));
    sheet.transaction->saveTransaction();
    EXPECT_EQ(1, model.rowCount());

    accounts->setSelectionIndexes({});
    sheet.calls.clear();
    // With no account chosen there is nothing to put the transaction in: add returns quietly,
    // while newObject throws.
    controller.add();
    EXPECT_TRUE(sheet.calls.empty());
    EXPECT_THROW(controller.newObject(), fe::InternalInconsistency);
}

TEST_F(TWEditTransactionsControllerTest, ALoneSplitTransferTwinIsNotDeleted)
{
    TLETransaction* owner = addSplitTransfer(checking, savings, 20, 1);
    TLETransaction* twin = splitTwinOf(owner);
    ASSERT_NE(nullptr, twin);
    accounts->setSelectedObjects({savings});
    attach();
    select({twin});
    // A lone twin brings no question at all, just a message with OK; taking it away would leave
    // the owner's split without its other side.
    int before = liveRows();
    controller.remove();
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(kSplitTransferMessage, m_seam->alerts()[0].messageText);
    EXPECT_EQ(QStringList{"OK"}, m_seam->alerts()[0].buttons);
    EXPECT_EQ(before, liveRows());
    EXPECT_FALSE(twin->isDeleted());
}

TEST_F(TWEditTransactionsControllerTest, DeletingSeveralRowsSkipsSplitTwinsAndDeletesEveryOtherOnceWithItsTransfer)
{
    TLETransaction* owner = addSplitTransfer(checking, savings, 20, 1);
    TLETransaction* twin = splitTwinOf(owner);
    TLETransaction* plain = add(savings, -4, 2, "plain");
    TLETransaction* transfer = add(savings, -30, 3, "moved", "", 0, checking->category());
    TLETransaction* otherSide = transfer->transferTransaction();
    ASSERT_NE(nullptr, otherSide);
    // Both sides of the whole transfer are rows of this register and both are selected.
    otherSide->setAccount(savings);
    otherSide->setPayeeName(std::string("other side"));
    otherSide->setDate(day(3));
    otherSide->saveTransaction();
    TLETransaction* kept = add(savings, 9, 4, "kept");
    accounts->setSelectedObjects({savings});
    attach();
    ASSERT_EQ(5, model.rowCount());
    select({twin, plain, transfer, otherSide});
    ASSERT_EQ(4u, controller.selectedTransactions().size());

    m_seam->answerAlert(0);  // Cancel
    controller.remove();
    EXPECT_EQ(5, model.rowCount());

    m_seam->answerAlert(1);  // Delete
    // A row that went with an earlier row's transfer is skipped, not deleted again.
    int posts = balanceNotifications([&] { EXPECT_TRUE(TWExceptionGuard::run([&] { controller.remove(); })); });
    // Split is the payee of the twin, which stays with its owner and the owner's two splits; the
    // three other selected rows are gone.
    EXPECT_EQ("Split,kept", payees());
    EXPECT_FALSE(isLiveInFile(plain));
    EXPECT_FALSE(isLiveInFile(transfer));
    EXPECT_FALSE(isLiveInFile(otherSide));
    EXPECT_TRUE(isLiveInFile(twin));
    EXPECT_TRUE(isLiveInFile(owner));
    EXPECT_TRUE(isLiveInFile(kept));
    EXPECT_EQ(2, count("SELECT count(*) FROM splits WHERE deleted = 0"));
    EXPECT_EQ(2, posts);  // one recomputation

    std::vector<TWAlert> alerts = m_seam->alerts();
    // The cancelled question is the first alert and the confirmed one the second; the message
    // about the skipped twin comes after.
    ASSERT_EQ(3u, alerts.size());
    EXPECT_EQ("Are you sure you want to delete the selected transactions?", alerts[1].messageText);
    EXPECT_EQ((QStringList{"Cancel", "Delete"}), alerts[1].buttons);
    EXPECT_EQ(kSplitTransferMessage, alerts[2].messageText);
    EXPECT_EQ(QStringList{"OK"}, alerts[2].buttons);
}

TEST_F(TWEditTransactionsControllerTest, ARowThatWentWithAnEarlierRowsTransferIsNotDeletedAgain)
{
    // Both sides of a transfer in one register: the second goes with the first.
    TLETransaction* first = add(checking, -30, 1, "first", "", 0, savings->category());
    TLETransaction* second = first->transferTransaction();
    ASSERT_NE(nullptr, second);
    second->setAccount(checking);
    second->saveTransaction();
    attach();
    ASSERT_EQ(2, model.rowCount());
    select(controller.arrangedObjects());
    m_seam->answerAlert(1);
    // run gives true when no exception came out of remove, so a second delete of the vanished row
    // that threw would fail here.
    EXPECT_TRUE(TWExceptionGuard::run([&] { controller.remove(); }));
    EXPECT_EQ(0, model.rowCount());
    EXPECT_EQ(0, liveRows());
}

TEST_F(TWEditTransactionsControllerTest, BulkCategorySkipsSplitTwinsKeepsTheSelectionAndRecomputesOnce)
{
    TLETransaction* owner = addSplitTransfer(checking, savings, 20, 1);
    TLETransaction* twin = splitTwinOf(owner);
    TLETransaction* a = add(savings, -4, 2, "a");
    TLETransaction* b = add(savings, -6, 3, "b");
    accounts->setSelectedObjects({savings});
    attach();
    select({twin, a, b});
    TLECategory* twinCategory = twin->category();

    // The category of a twin follows the split that made it, so the twin is passed over without
    // stopping the batch. Two posts mean one recomputation for both edits, not one for each row.
    int posts = balanceNotifications([&] { controller.setCategory(rent); });
    EXPECT_EQ(2, posts);
    EXPECT_EQ(rent, a->category());
    EXPECT_EQ(rent, b->category());
    EXPECT_EQ(twinCategory, twin->category());
    EXPECT_EQ(2, count("SELECT count(*) FROM transactions WHERE category_id = " + std::to_string(rent->identifier())));
    EXPECT_EQ((std::vector<TLETransaction*>{twin, a, b}), controller.selectedTransactions());
    EXPECT_EQ(3u, table->selectedRowIndexes().size());
}

TEST_F(TWEditTransactionsControllerTest, BulkEditsOfClassAndPayeeApplyTheItemsRecord)
{
    TLETransaction* a = add(checking, -4, 2, "a");
    TLETransaction* b = add(checking, -6, 3, "b");
    // The names contain a colon and a space, so an edit that cut the name out of a text instead of
    // using the record could shorten it.
    TLEClass* home = TLEClass::create({{"name", "Home: garden"}});
    home->save();
    TLEPayee* payee = TLEPayee::create({{"name", "Grocer: north"}});
    payee->save();
    attach();
    select({a, b});
    controller.setTransactionClass(home);
    controller.setPayee(payee);
    EXPECT_EQ(home, a->transactionClass());
    EXPECT_EQ(home, b->transactionClass());
    EXPECT_EQ("Grocer: north", b->payeeName().value_or(""));
    EXPECT_EQ(2, count("SELECT count(*) FROM transactions WHERE payee_name = 'Grocer: north'"));
    EXPECT_EQ(2u, controller.selectedTransactions().size());
}

TEST_F(TWEditTransactionsControllerTest, BulkStatusChangesSplitTwinsToo)
{
    TLETransaction* owner = addSplitTransfer(checking, savings, 20, 1);
    TLETransaction* twin = splitTwinOf(owner);
    TLETransaction* a = add(savings, -4, 2, "a");
    accounts->setSelectedObjects({savings});
    attach();
    select({twin, a});
    int posts = balanceNotifications([&] { controller.setStatus(1); });
    EXPECT_EQ(2, posts);
    EXPECT_EQ(1, twin->status());
    EXPECT_EQ(1, a->status());
    // Status is a row's own, unlike the category, so the twin is changed along with a. The owner
    // in Checking isn't, or this would count three.
    EXPECT_EQ(2, count("SELECT count(*) FROM transactions WHERE status = 1"));
    EXPECT_EQ((std::vector<TLETransaction*>{twin, a}), controller.selectedTransactions());
}

TEST_F(TWEditTransactionsControllerTest, AFailedBulkEditLeavesTheFileAndTheRowsAsBefore)
{
    TLETransaction* a = add(checking, -4, 1, "a", "", 0, food);
    TLETransaction* b = add(checking, -6, 2, "b", "", 0, food);
    TLETransaction* c = add(checking, -8, 3, "c", "", 0, food);
    attach();
    // The failure hits the middle row, so a may already be written by then and has to be taken
    // back. The trigger works because a save of an existing row reaches the table as an INSERT.
    m_db->db()->execute("CREATE TRIGGER fail_b BEFORE INSERT ON transactions WHEN NEW.identifier = " +
                        std::to_string(b->identifier()) + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    select({a, b, c});
    std::vector<std::string> before = tl::test::rowsOf(*m_db->db(), "SELECT * FROM transactions ORDER BY identifier");

    EXPECT_FALSE(TWExceptionGuard::run([&] { controller.setCategory(rent); }));
    EXPECT_EQ(before, tl::test::rowsOf(*m_db->db(), "SELECT * FROM transactions ORDER BY identifier"));
    // The objects must go back to food as well as the file, or the table would show a category
    // that was not saved.
    EXPECT_EQ(food, a->category());
    EXPECT_EQ(food, b->category());
    EXPECT_EQ(food, c->category());
    EXPECT_EQ("a,b,c", payees());
    ASSERT_FALSE(m_seam->alerts().empty());
    EXPECT_TRUE(m_seam->alerts().back().messageText.contains("injected failure"));
    m_db->db()->execute("DROP TRIGGER fail_b");
}

TEST_F(TWEditTransactionsControllerTest, EditAndDeleteButtonsFollowTheSelection)
{
    add(checking, -1, 1, "a");
    attach();
    QPushButton edit(&window);
    QPushButton remove(&window);
    controller.setEditButton(&edit);
    controller.setDeleteButton(&remove);
    EXPECT_FALSE(edit.isEnabled());
    // The selection is made in the table view, so the buttons have to follow it through the
    // controller; the menu items go by the same rule.
    table->selectRowIndexes({0});
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_TRUE(remove.isEnabled());
    EXPECT_TRUE(controller.validateMenuItem("remove:"));
    table->deselectAll();
    EXPECT_FALSE(remove.isEnabled());
    EXPECT_FALSE(controller.validateMenuItem("edit:"));
}

}  // namespace
