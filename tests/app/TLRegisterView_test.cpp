/*
 * Drives the register table's context menu against a real document, without popping the menu up.
 * The fixture opens a document, loads its interface and saves two transactions in the selected
 * account. Each test then asks the table for the menu at a row's centre, picks items by tag or
 * title and triggers them. What the click selected and what an item changed is read back through
 * the edit controller, which shares its selection with the table.
 */
#include "TLRegisterView.h"

#include <QAction>
#include <QMenu>

#include "TLDocumentTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLEPayee.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLMainWindow.h"
#include "TWAccountsController.h"
#include "TWEditTransactionsController.h"
#include "TWInterfaceRegistry.h"

namespace {

class TLRegisterViewTest : public TLDocumentTest {
protected:
    void SetUp() override
    {
        TLDocumentTest::SetUp();
        open();
        // The document is the owner the interface is loaded for, so this comes before the window,
        // table and controllers are read from it.
        m_objects = TWInterfaceRegistry::standard().instantiate("TLDesktopDocument", document.get());
        document->mainWindow()->show();
        table = qobject_cast<TLRegisterView*>(document->transactionsTable());
        ASSERT_NE(nullptr, table);
        controller = document->editTransactionsController();
        account = document->accountsController()->selectedAccount();
        ASSERT_NE(nullptr, account);
        // Two saved withdrawals give the account rows 0 and 1, the rows the tests click on. The
        // row count below proves that both arrived.
        for (const char* payee : {"Grocer", "Garage"}) {
            TLETransaction* t = account->createTransaction();
            t->setAmount(10);
            t->setType(TLETransactionType::withdrawal());
            t->setPayeeName(std::string(payee));
            t->saveTransaction();
        }
        ASSERT_EQ(2, table->model()->rowCount());
    }
    void TearDown() override
    {
        // The optional is still empty if SetUp ended early. The interface objects go before the
        // base class takes down the document they were loaded for.
        if (m_objects) m_objects->deleteAll();
        TLDocumentTest::TearDown();
    }
    QPoint rowCentre(int row) { return table->visualRect(table->model()->index(row, 0)).center(); }
    static QMenu* submenu(QMenu* menu, int tag)
    {
        QAction* item = TLRegisterView::itemWithTag(menu, tag);
        // A missing tag and an item without a submenu both come back as null.
        return item ? item->menu() : nullptr;
    }
    static QStringList titles(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions()) out << a->text();
        return out;
    }
    static QAction* item(QMenu* menu, const QString& title)
    {
        for (QAction* a : menu->actions())
            if (a->text() == title) return a;
        return nullptr;
    }

    std::optional<TWInterfaceObjects> m_objects;
    TLRegisterView* table = nullptr;
    TWEditTransactionsController* controller = nullptr;
    TLEAccount* account = nullptr;
};

TEST_F(TLRegisterViewTest, ARightClickSelectsTheRowAndRebuildsTheThreeSubmenus)
{
    // Saved after the table was set up, so "Bakery" can reach the payee submenu only if the click
    // builds it from the current records.
    TLEPayee* payee = TLEPayee::create({{"name", "Bakery"}});
    payee->save();
    QMenu* menu = table->menuForEvent(rowCentre(1));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(std::vector<int>{1}, table->selectedRowIndexes());

    QStringList categories = titles(submenu(menu, TLRegisterView::kCategoriesTag));
    QStringList expected;
    for (TLECategory* c : document->categoriesFlat()) expected << QString::fromStdString(c->fullName());
    EXPECT_EQ(expected, categories);
    EXPECT_TRUE(categories.contains("Auto:Fuel"));
    EXPECT_TRUE(titles(submenu(menu, TLRegisterView::kPayeesTag)).contains("Bakery"));
    EXPECT_EQ(static_cast<qsizetype>(TLEClass::classes().size()), titles(submenu(menu, TLRegisterView::kClassesTag)).size());

    // Rebuilt, not added to, at the next click.
    size_t before = submenu(menu, TLRegisterView::kCategoriesTag)->actions().size();
    table->menuForEvent(rowCentre(0));
    EXPECT_EQ(before, submenu(menu, TLRegisterView::kCategoriesTag)->actions().size());
}

TEST_F(TLRegisterViewTest, AnItemAppliesItsOwnRecordEvenWhenItsTitleHoldsTheSeparator)
{
    QMenu* menu = table->menuForEvent(rowCentre(0));
    TLETransaction* row = controller->selectedTransaction();
    ASSERT_NE(nullptr, row);
    // An unchanged count after the trigger shows that the item applied the existing "Auto:Fuel"
    // record. Parsing the title at its colon could have created a category instead.
    const size_t categories = TLECategory::categories().size();
    QAction* fuel = item(submenu(menu, TLRegisterView::kCategoriesTag), "Auto:Fuel");
    ASSERT_NE(nullptr, fuel);
    fuel->trigger();
    ASSERT_NE(nullptr, row->category());
    EXPECT_EQ("Auto:Fuel", row->category()->fullName());
    EXPECT_EQ(categories, TLECategory::categories().size());

    TLEClass* first = TLEClass::classes().front();
    item(submenu(menu, TLRegisterView::kClassesTag), QString::fromStdString(*first->name()))->trigger();
    EXPECT_EQ(first, row->transactionClass());
    // Applying a category and then a class must leave the clicked row as the sole selection.
    EXPECT_EQ((std::vector<TLETransaction*>{row}), controller->selectedTransactions());
}

TEST_F(TLRegisterViewTest, TheStatusItemsCarryTheirStatusAndEditAndDeleteFollowTheSelection)
{
    QMenu* menu = table->menuForEvent(rowCentre(1));
    TLETransaction* row = controller->selectedTransaction();
    QMenu* status = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == "Status") status = a->menu();
    ASSERT_NE(nullptr, status);
    // The item carries the number 3 for "Void", and that number must land in the record.
    item(status, "Void")->trigger();
    EXPECT_EQ(3, row->status());
    // The menu is not shown here, so the signal is emitted by hand to make the items recompute
    // their enabled state from the selection.
    emit menu->aboutToShow();
    EXPECT_TRUE(item(menu, "Delete Transaction")->isEnabled());
    table->deselectAll();
    emit menu->aboutToShow();
    EXPECT_FALSE(item(menu, "Delete Transaction")->isEnabled());
    EXPECT_FALSE(item(menu, "Edit Transaction...")->isEnabled());
}

}  // namespace
