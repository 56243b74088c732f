// The main road through the main window, offscreen, with real widgets and keyboard and mouse input:
// New in the register, the transaction sheet filled from a memorized payee, a transfer, a check,
// a split, the transfer sheet, and every way of cancelling.
#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest/QTest>

#include "PXGeneralTableView.h"
#include "TLDesktopDocument.h"
#include "TLESplit.h"
#include "TLSplitsController.h"
#include "TLTransactionSheetTestSupport.h"
#include "TLTransferController.h"
#include "TWAccountsController.h"
#include "TWEditOneTransactionController.h"
#include "TWEditTransactionsController.h"
#include "TWInterfaceRegistry.h"
#include "TWPanel.h"
#include "TWTableModel.h"

namespace {

// Each test prepares its data first and then calls build(), which creates the window and fills
// `sheet` and `splits`. The helpers for clicking, typing and reading cells work only after that.
// They run the event loop after input, so the next check sees its effect.
class TLMainWindowEditingTest : public TLSheetTest {
protected:
    void SetUp() override
    {
        TLSheetTest::SetUp();
        checking = account("Checking");
        savings = account("Savings");
        // Saved before the window exists, this makes 1006 the next number for a check.
        checking->setLastCheckNumber(1005);
        checking->save();
    }
    void TearDown() override
    {
        // The widgets refer to the document, so they go before the base class tears it down. The
        // test covers a run that ended before build() made them.
        if (m_objects) m_objects->deleteAll();
        TLSheetTest::TearDown();
    }
    // The main window, shown and active, with `selected` chosen in the accounts list.
    void build(TLEAccount* selected)
    {
        // The document is passed as the owner, and the main window and controllers are reached
        // through it afterwards, so this has to come first.
        m_objects = TWInterfaceRegistry::standard().instantiate("TLDesktopDocument", document.get());
        QMainWindow* main = document->mainWindow();
        ASSERT_NE(nullptr, main);
        main->resize(1000, 700);
        main->show();
        // Keyboard input needs an active window, and the events that show and activate it must be
        // handled before focus can be set.
        main->activateWindow();
        processEvents();
        sheet = main->findChild<TWEditOneTransactionController*>("editOneTransactionController");
        ASSERT_NE(nullptr, sheet);
        splits = sheet->splitsController();
        selectAccount(selected);
    }
    void selectAccount(TLEAccount* selected)
    {
        document->accountsController()->selectAccount(selected);
        // The register follows the selection, so pending events are handled before its rows are
        // read.
        processEvents();
    }
    QPushButton* button(QWidget* in, const char* name)
    {
        auto* found = in->findChild<QPushButton*>(name);
        // A fatal assertion cannot be used in a function that returns a value, so a missing button
        // is only recorded here, with its name.
        EXPECT_NE(nullptr, found) << name;
        return found;
    }
    void click(QWidget* in, const char* name)
    {
        QTest::mouseClick(button(in, name), Qt::LeftButton);
        processEvents();
    }
    TWPanel* sheetPanel() const { return sheet->panel(); }
    bool sheetShown() const { return sheetPanel()->isVisible(); }
    const TWEditOneTransactionController::Fields& fields() const { return sheet->fields(); }
    // Types into a field of a sheet and leaves it with Tab, as the user would.
    void typeAndTab(QWidget* field, const char* text)
    {
        // The sheets are windows of their own, so the one holding the field has to be active
        // before the field can take the focus.
        field->window()->activateWindow();
        field->setFocus(Qt::TabFocusReason);
        processEvents();
        QWidget* target = field;
        // An editable combo box takes its text through an inner line edit, so the keys go there.
        // Other fields receive them directly.
        if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit()) target = box->lineEdit();
        // With everything selected, typing replaces the old value instead of adding to it.
        if (auto* line = qobject_cast<QLineEdit*>(target)) line->selectAll();
        QTest::keyClicks(target, text);
        // Leaving the field is what commits it; completing a name and filling in from a memorized
        // payee are checked only after this.
        QTest::keyClick(target, Qt::Key_Tab);
        processEvents();
    }
    void chooseType(const char* name)
    {
        fields().type->setFocus(Qt::TabFocusReason);
        // Typing a name on the focused list picks the matching entry, so neither a line edit nor
        // Tab is involved.
        QTest::keyClicks(fields().type, name);
        processEvents();
    }
    // The register table's cell text of a row under a column identifier.
    QString cell(int row, const char* identifier)
    {
        TWTableModel* model = document->transactionsTable()->tableModel();
        // Looking the column up by identifier keeps the tests independent of column order. An
        // unknown identifier records a failure and gives an empty string.
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->tableColumn(column).identifier == identifier) return model->index(row, column).data().toString();
        ADD_FAILURE() << identifier;
        return {};
    }
    int rows() { return document->transactionsTable()->tableModel()->rowCount(); }
    // Starts editing a cell with the edit key, replaces its text by typing and ends with Return.
    void editCell(QTableView* table, int row, int column, const char* text)
    {
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentIndex(table->model()->index(row, column));
        // F2 opens the cell's editor, which then holds the keyboard focus and can be found that
        // way.
        QTest::keyClick(table, Qt::Key_F2);
        processEvents();
        QWidget* editor = QApplication::focusWidget();
        // If the table still has the focus, no editor opened and the keys would act on the table
        // itself, so the helper stops.
        ASSERT_NE(table, editor);
        // Selecting all first makes the typed text replace the cell's content; Return then commits
        // it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        processEvents();
    }

    TLEAccount* checking = nullptr;
    TLEAccount* savings = nullptr;
    TWEditOneTransactionController* sheet = nullptr;
    TLSplitsController* splits = nullptr;
    // Stays empty until build() runs, which TearDown relies on.
    std::optional<TWInterfaceObjects> m_objects;
};

TEST_F(TLMainWindowEditingTest, NewWithAMemorizedPayeeAndATransferCategoryGivesTheRowAndItsTwin)
{
    memorized(checking, "Grocer", 42.5, "Groceries", "Personal", "weekly shop");
    // Deleting the transaction leaves the payee's remembered values behind, so the register starts
    // empty while "Grocer" can still fill the sheet.
    checking->transactions().front()->deleteTransaction();
    build(checking);
    ASSERT_EQ(0, rows());

    click(document->mainWindow(), "newButton");
    ASSERT_TRUE(sheetShown());
    // Four small letters are enough: leaving the field completes the name and brings in the
    // amount, category, class and memo remembered for it.
    typeAndTab(fields().payee, "groc");
    EXPECT_EQ(QStringLiteral("Grocer"), fields().payee->currentText());
    EXPECT_EQ(42.5, sheet->amount());
    EXPECT_EQ(QStringLiteral("Groceries"), fields().category->currentText());
    EXPECT_EQ(QStringLiteral("Personal"), fields().transactionClass->currentText());
    EXPECT_EQ(QStringLiteral("weekly shop"), fields().memo->text());
    EXPECT_TRUE(fields().amount->text().contains(QStringLiteral("42.50")));

    // Square brackets mark the category that stands for another account, so this turns the
    // purchase into a transfer. The remembered category is replaced and the completion again
    // ignores case.
    typeAndTab(fields().category, "[sav");
    EXPECT_EQ(std::optional<std::string>("[Savings]"), sheet->category());
    click(sheetPanel(), "ok");
    EXPECT_FALSE(sheetShown());

    ASSERT_EQ(1, rows());
    EXPECT_EQ(QStringLiteral("Grocer"), cell(0, "payeeName"));
    // Only the digits are compared, so the sign and any currency mark around them are left open.
    EXPECT_TRUE(cell(0, "balance").contains(QStringLiteral("42.50"))) << cell(0, "balance").toStdString();
    EXPECT_EQ(QStringLiteral("[Savings]"), cell(0, "category"));
    // The saved row is selected in the register.
    ASSERT_EQ(1u, document->editTransactionsController()->selectedTransactions().size());

    // The other side must exist as a row of its own: same payee and amount, but with its category
    // naming the account the money came from.
    selectAccount(savings);
    ASSERT_EQ(1, rows());
    EXPECT_EQ(QStringLiteral("Grocer"), cell(0, "payeeName"));
    EXPECT_TRUE(cell(0, "balance").contains(QStringLiteral("42.50")));
    EXPECT_EQ(QStringLiteral("[Checking]"), cell(0, "category"));
    // An empty text means that no mismatch between the two sides of any transfer was found.
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLMainWindowEditingTest, ACheckIsProposedTheNextNumberAndTheAccountRemembersIt)
{
    build(checking);
    click(document->mainWindow(), "newButton");
    chooseType("Check");
    EXPECT_EQ(std::optional<std::string>("Check"), sheet->type());
    EXPECT_TRUE(fields().checkNumber->isVisible());
    // The account's last number is 1005, so choosing the type proposes 1005 + 1 = 1006.
    EXPECT_EQ(QStringLiteral("1006"), fields().checkNumber->text());
    typeAndTab(fields().payee, "Plumber");
    typeAndTab(fields().amount, "80");
    click(sheetPanel(), "ok");
    // The account takes over the number when the sheet is confirmed. The query after it shows that
    // the account's row was saved too, with the number as text.
    EXPECT_EQ(1006, checking->lastCheckNumber());
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM accounts WHERE name = 'Checking' AND specific = '1006'"));
    ASSERT_EQ(1, rows());
    // For a check the register's type column shows the number in place of the type's name.
    EXPECT_EQ(QStringLiteral("1006"), cell(0, "type"));

    // The sheet is reused for another account: no number comes along.
    selectAccount(savings);
    click(document->mainWindow(), "newButton");
    EXPECT_EQ(std::nullopt, sheet->checkNumber());
    EXPECT_FALSE(fields().checkNumber->isVisible());
    click(sheetPanel(), "cancel");
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLMainWindowEditingTest, OneHundredSplitSixtyFortyLeavesTwoSplits)
{
    build(checking);
    click(document->mainWindow(), "newButton");
    typeAndTab(fields().payee, "Store");
    typeAndTab(fields().amount, "100.00");
    click(sheetPanel(), "splitButton");
    ASSERT_TRUE(splits->panel()->isVisible());
    // Only one of the two panels shows at a time: the transaction sheet hides while the splits are
    // edited and returns after OK.
    EXPECT_FALSE(sheetShown());

    auto* table = splits->panel()->findChild<QTableView*>("splitsTable");
    ASSERT_NE(nullptr, table);
    // The first split starts with the whole amount. In this table column 0 holds the amount and
    // column 2 the category.
    EXPECT_EQ(QStringLiteral("100.00"), table->model()->index(0, 0).data().toString());
    editCell(table, 0, 0, "60");
    // Lowering the first split from 100 to 60 leaves 100 - 60 = 40 to be assigned.
    EXPECT_EQ(QStringLiteral("40.00"), splits->panel()->findChild<QLabel*>("splitsRemainder")->text());
    // Only a category is entered in the second row. It is completed from its first letters, and
    // the row takes the remaining 40.00 without an amount being typed.
    editCell(table, 1, 2, "Din");
    EXPECT_EQ(QStringLiteral("Dining Out"), table->model()->index(1, 2).data().toString());
    EXPECT_EQ(QStringLiteral("40.00"), table->model()->index(1, 0).data().toString());
    click(splits->panel(), "ok");
    ASSERT_TRUE(sheetShown());
    EXPECT_EQ(QString::fromStdString(TWEditOneTransactionController::splitMarker()), fields().category->currentText());
    // With splits present the category field shows a marker and is locked, since the categories
    // now belong to the splits.
    EXPECT_FALSE(fields().category->isEnabled());
    click(sheetPanel(), "ok");

    ASSERT_EQ(1, rows());
    // Saving selects the new row, which is how the test gets hold of the transaction and its
    // identifier.
    TLETransaction* saved = document->editTransactionsController()->selectedTransaction();
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(2, count("SELECT COUNT(*) FROM splits WHERE deleted = 0 AND transaction_id = " + std::to_string(saved->identifier())));
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM splits WHERE deleted = 0 AND amount = 60 AND transaction_id = " +
                       std::to_string(saved->identifier())));
    EXPECT_EQ(QString::fromStdString(TWEditOneTransactionController::splitMarker()), cell(0, "category"));
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLMainWindowEditingTest, TheTransferSheetMovesMoneyBetweenAccounts)
{
    build(checking);
    // The action is sent by name, as a menu would, and the result says whether the document
    // handled it.
    ASSERT_TRUE(document->performAction("transfer:"));
    processEvents();
    TLTransferController* transfer = document->transferController();
    ASSERT_TRUE(transfer->panel()->isVisible());
    // The source account is proposed from the selection in the accounts list.
    EXPECT_EQ(checking, transfer->fromAccount());
    typeAndTab(transfer->fields().amountField, "30");
    QTest::mouseClick(transfer->fields().clearedCheckbox, Qt::LeftButton);
    click(transfer->panel(), "ok");
    EXPECT_FALSE(transfer->panel()->isVisible());
    ASSERT_EQ(1, rows());
    EXPECT_EQ(QStringLiteral("Transfer"), cell(0, "payeeName"));
    // Both sides, cleared.
    EXPECT_EQ(2, count("SELECT COUNT(*) FROM transactions WHERE deleted = 0 AND status = 1 AND amount = 30"));
    EXPECT_EQ(2, count("SELECT COUNT(*) FROM transactions WHERE deleted = 0"));
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLMainWindowEditingTest, EveryCancelPathLeavesTheFileAsItWas)
{
    // This transfer gives the later steps a saved row to edit, and one whose twin would also
    // change if a cancelled edit leaked through.
    TLETransaction* existing = checking->transferTo(savings, fe::Date::now(), 55.0, "Rent", 0);
    memorized(checking, "Grocer", 42.5, "Groceries", "", "");
    build(checking);
    // Taken after the window is built, so whatever building it writes does not count as a change
    // made by cancelling.
    const std::string before = fileContents();
    const int shown = rows();

    // New, typed into, then Cancel, Escape and the close box.
    for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(path);
        click(document->mainWindow(), "newButton");
        ASSERT_TRUE(sheetShown());
        typeAndTab(fields().payee, "Grocer");
        // A transfer category is chosen on purpose: a save by mistake would add a row in both
        // accounts.
        typeAndTab(fields().category, "[Savings]");
        if (path == 0) click(sheetPanel(), "cancel");
        // Escape is sent to a field inside the sheet, so it has to travel from there to the panel.
        if (path == 1) QTest::keyClick(fields().memo, Qt::Key_Escape);
        if (path == 2) sheetPanel()->close();
        processEvents();
        EXPECT_FALSE(sheetShown());
        EXPECT_EQ(before, fileContents());
        EXPECT_EQ(shown, rows());
    }

    // Edit by double click, split in the split sheet with OK, then Cancel the transaction sheet.
    document->editTransactionsController()->setSelectedTransactions({existing});
    ASSERT_EQ(existing, document->editTransactionsController()->selectedTransaction());
    click(document->mainWindow(), "editButton");
    ASSERT_TRUE(sheetShown());
    EXPECT_EQ(existing, sheet->currentTransaction());
    typeAndTab(fields().amount, "70");
    click(sheetPanel(), "splitButton");
    // The splits are set through the controller's data methods here, without going through cell
    // editors.
    splits->setObjectValue(20.0, TLSplitAmountKey, 0);
    splits->setObjectValue(std::string("Gifts"), TLSplitCategoryNameKey, 1);
    click(splits->panel(), "ok");
    // OK in the split sheet hands the splits to the transaction sheet only. Cancelling that one
    // must drop them together with the amount of 70.
    click(sheetPanel(), "cancel");
    EXPECT_EQ(before, fileContents());
    // The transaction object in memory has to be unchanged as well; comparing the file alone would
    // miss an edit that was never saved.
    EXPECT_EQ(55.0, existing->amount());
    EXPECT_FALSE(existing->hasSplits());

    // The split sheet's own Cancel, then the sheet's.
    click(document->mainWindow(), "editButton");
    click(sheetPanel(), "splitButton");
    // Here the edit is dropped one level earlier, and the transaction sheet comes back for its own
    // Cancel.
    splits->setObjectValue(1.0, TLSplitAmountKey, 0);
    click(splits->panel(), "cancel");
    ASSERT_TRUE(sheetShown());
    click(sheetPanel(), "cancel");

    // Delete and Purge answered with Cancel, and the transfer sheet cancelled.
    click(document->mainWindow(), "editButton");
    // The answer is queued before the click, because the question is asked while the click is
    // being handled.
    m_seam->answerAlert(0);
    click(sheetPanel(), "deleteButton");
    m_seam->answerAlert(0);
    click(sheetPanel(), "purgeButton");
    // Both refusals leave the sheet open, so it still has to be cancelled itself.
    click(sheetPanel(), "cancel");
    document->performAction("transfer:");
    processEvents();
    typeAndTab(document->transferController()->fields().amountField, "12");
    click(document->transferController()->panel(), "cancel");

    EXPECT_EQ(before, fileContents());
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLMainWindowEditingTest, ADoubleClickOnARowOpensTheSheetOnIt)
{
    // The transaction is made and saved before the window is built, so the register loads it like
    // any row already in the file.
    TLETransaction* existing = checking->createTransaction();
    existing->setPayeeName(std::string("Cafe"));
    existing->setAmount(4.5);
    existing->save();
    build(checking);
    ASSERT_EQ(1, rows());
    PXGeneralTableView* table = document->transactionsTable();
    TWTableModel* model = table->tableModel();
    int payeeColumn = 0;
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->tableColumn(column).identifier == "payeeName") payeeColumn = column;
    // visualRect() gives viewport coordinates, so the mouse events go to the viewport and not to
    // the table widget.
    const QRect rect = table->visualRect(model->index(0, payeeColumn));
    // A single click comes first, as with a real mouse, so the row can be selected before the
    // double click opens it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    processEvents();
    ASSERT_TRUE(sheetShown());
    // The sheet must work on the very object in the register, not on a new transaction or a copy.
    EXPECT_EQ(existing, sheet->currentTransaction());
    EXPECT_FALSE(sheet->isNew());
    typeAndTab(fields().memo, "with cake");
    click(sheetPanel(), "ok");
    // Confirming changes that same object, and the register shows the new memo without being
    // reloaded by the test.
    EXPECT_EQ(std::optional<std::string>("with cake"), existing->memo());
    EXPECT_EQ(QStringLiteral("with cake"), cell(0, "memo"));
}

}  // namespace
