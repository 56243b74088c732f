/*
 * Tests the split editor that hangs off the one-transaction sheet, from its row values to the
 * saved records. The fixture saves a transaction of 100 in Checking; a test opens the panel on it,
 * changes cells through the controller or the table model, and ends by closing the panel, which
 * saves, or cancelling it. The figures to watch are the transaction value, the splits total and
 * the remainder between them. Saved results are checked both in the record and in the database.
 */
#include "TLSplitsController.h"

#include <QPushButton>
#include <QtTest/QTest>

#include "FeDecimal.h"
#include "TLESplit.h"
#include "TLTransactionSheetTestSupport.h"
#include "TWComboBox.h"
#include "TWEditOneTransactionController.h"
#include "TWPanel.h"

namespace {

class TLSplitsControllerTest : public TLSheetTest {
protected:
    void SetUp() override
    {
        TLSheetTest::SetUp();
        // The splits controller belongs to the sheet and is fetched from it, so the sheet has to
        // be built first.
        sheet = TWBuildEditOneTransactionController(window, document.get());
        splits = sheet->splitsController();
        checking = account("Checking");
        transaction = checking->createTransaction();
        transaction->setPayeeName(std::string("Store"));
        // The amount equals the 100.0 that the tests pass to setupDirect, so the stored record and
        // the panel start out in agreement.
        transaction->setAmount(100.0);
        transaction->save();
    }
    // Immediate-save mode, as the scheduled window opens it.
    void setupDirect(double amount, fe::Dictionary initial = {})
    {
        // Without a dictionary of its own a test gets one complete first row: the amount, a memo
        // and a category. Passing one replaces this default entirely, so a row given only an
        // amount has neither memo nor category.
        if (initial.empty()) initial = {{TLSplitAmountKey, amount}, {TLSplitMemoKey, "note"}, {TLSplitCategoryNameKey, "Groceries"}};
        splits->setup(transaction, amount, nullptr, initial);
        splits->showPanel();
        processEvents();
    }
    // Two fixed places make totals comparable as text, for example "-40.00".
    std::string decimal(const fe::Decimal& value) { return value.toFixedString(2); }
    QString label(const char* name) { return splits->panel()->findChild<QLabel*>(name)->text(); }

    TWEditOneTransactionController* sheet = nullptr;
    TLSplitsController* splits = nullptr;
    TLEAccount* checking = nullptr;
    TLETransaction* transaction = nullptr;
};

TEST_F(TLSplitsControllerTest, AnUnsplitTransactionOpensWithOneRowOfItsAmountAndNineEmptyOnes)
{
    setupDirect(100.0);
    ASSERT_EQ(10u, splits->splitValues().size());
    EXPECT_EQ(fe::Value(100.0), splits->objectValue(TLSplitAmountKey, 0));
    EXPECT_EQ(fe::Value("note"), splits->objectValue(TLSplitMemoKey, 0));
    EXPECT_EQ(fe::Value("Groceries"), splits->objectValue(TLSplitCategoryNameKey, 0));
    // Unused rows are empty dictionaries, not rows with a zero amount. That difference decides
    // whether a row later takes the remainder.
    for (int row = 1; row < 10; ++row) EXPECT_TRUE(splits->splitValues()[static_cast<size_t>(row)].empty()) << row;
    EXPECT_EQ("0.00", decimal(splits->remainder()));
    EXPECT_EQ(QStringLiteral("100.00"), label("splitsTotal"));
    EXPECT_EQ(QStringLiteral("0.00"), label("splitsRemainder"));
    // The table shows the rows.
    auto* table = splits->panel()->findChild<QTableView*>("splitsTable");
    EXPECT_EQ(10, table->model()->rowCount());
    // Column 0 holds the amount, shown with two decimals.
    EXPECT_EQ(QStringLiteral("100.00"), table->model()->index(0, 0).data().toString());
    splits->cancelPanel();
}

TEST_F(TLSplitsControllerTest, TheRemainderFillsTheNextRowAndAdjustAndClearMoveTheTotals)
{
    setupDirect(100.0);
    // Lowering the first row from 100 to 60 leaves 100 - 60 = 40 to be distributed.
    splits->setObjectValue(60.0, TLSplitAmountKey, 0);
    EXPECT_EQ("40.00", decimal(splits->remainder()));
    // Row 1 has no amount yet, so giving it a category also fills in the open 40 and brings the
    // remainder to zero.
    splits->setObjectValue(std::string("Dining Out"), TLSplitCategoryNameKey, 1);
    EXPECT_EQ(fe::Value(40.0), splits->objectValue(TLSplitAmountKey, 1));
    EXPECT_EQ("0.00", decimal(splits->remainder()));
    // A row with an amount keeps it.
    splits->setObjectValue(std::string("memo"), TLSplitMemoKey, 1);
    EXPECT_EQ(fe::Value(40.0), splits->objectValue(TLSplitAmountKey, 1));
    // Splits that do not add up are accepted; Adjust makes the total follow them.
    splits->setObjectValue(80.0, TLSplitAmountKey, 1);
    // The rows now hold 60 + 80 = 140 against a transaction value of 100, hence a remainder of
    // -40. The value itself stays put until Adjust is pressed.
    EXPECT_EQ("-40.00", decimal(splits->remainder()));
    EXPECT_EQ("100.00", decimal(splits->transactionValue()));
    splits->panel()->findChild<QPushButton*>("adjustButton")->click();
    EXPECT_EQ("140.00", decimal(splits->transactionValue()));
    EXPECT_EQ("0.00", decimal(splits->remainder()));
    splits->panel()->findChild<QPushButton*>("clearButton")->click();
    for (const fe::Dictionary& row : splits->splitValues()) EXPECT_TRUE(row.empty());
    // Clear empties the rows but keeps the adjusted total, so the whole 140 is open again.
    EXPECT_EQ("140.00", decimal(splits->remainder()));
    splits->cancelPanel();
}

TEST_F(TLSplitsControllerTest, ThirdsAddUpExactlyAndLeaveNoJunkSplit)
{
    // The three amounts 33.33, 33.33 and 33.34 make exactly 100.00 in decimal arithmetic. Summing
    // binary doubles could leave a tiny remainder, which the next row would pick up as an amount.
    setupDirect(100.0, {{TLSplitAmountKey, 33.33}});
    splits->setObjectValue(33.33, TLSplitAmountKey, 1);
    splits->setObjectValue(33.34, TLSplitAmountKey, 2);
    EXPECT_EQ("100.00", decimal(splits->splitsTotal()));
    EXPECT_TRUE(splits->remainder().isZero());
    // A category in an empty row takes the remainder: exactly nothing.
    splits->setObjectValue(std::string("Gifts"), TLSplitCategoryNameKey, 3);
    EXPECT_EQ(fe::Value(0.0), splits->objectValue(TLSplitAmountKey, 3));
    splits->closePanel();
    EXPECT_FALSE(splits->panel()->isSheet());
    // Four rows were filled in, but the one with a zero amount is not saved as a split, although
    // it has a category.
    EXPECT_EQ(3u, transaction->splits().size());
    EXPECT_EQ(3, count("SELECT COUNT(*) FROM splits WHERE deleted = 0 AND transaction_id = " +
                       std::to_string(transaction->identifier())));
    EXPECT_EQ(100.0, transaction->amount());
}

TEST_F(TLSplitsControllerTest, TheImmediateSaveWritesTheSplitsAndTheTotalAtOnce)
{
    setupDirect(100.0);
    splits->setObjectValue(60.0, TLSplitAmountKey, 0);
    // A category name in square brackets stands for a transfer to the account of that name; the
    // Savings register gains its row from it below.
    splits->setObjectValue(std::string("[Savings]"), TLSplitCategoryNameKey, 1);
    splits->setObjectValue(70.0, TLSplitAmountKey, 1);
    // The rows hold 60 + 70 = 130. Adjusting before closing makes 130 the amount that is saved in
    // place of 100.
    splits->adjust();
    splits->closePanel();
    EXPECT_EQ(130.0, transaction->amount());
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM transactions WHERE deleted = 0 AND amount = 130"));
    EXPECT_EQ(2, count("SELECT COUNT(*) FROM splits WHERE deleted = 0 AND transaction_id = " +
                       std::to_string(transaction->identifier())));
    EXPECT_EQ(1, registerRows(account("Savings")));
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLSplitsControllerTest, AFailedImmediateSaveLeavesFileAndRecordsAndKeepsTheSheetUp)
{
    // Taken after the fixture saved its transaction and before the panel opens, so an equal dump
    // later means that the failed save left nothing behind.
    const std::string before = fileContents();
    failInserts("splits");
    setupDirect(100.0);
    splits->setObjectValue(60.0, TLSplitAmountKey, 0);
    splits->setObjectValue(std::string("[Savings]"), TLSplitCategoryNameKey, 1);
    splits->closePanel();
    // After the failure the panel is still up as a sheet with one alert raised, and the record in
    // memory is as unsplit as the file. The test must therefore cancel it itself.
    EXPECT_TRUE(splits->panel()->isSheet());
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(before, fileContents());
    EXPECT_FALSE(transaction->hasSplits());
    EXPECT_EQ(100.0, transaction->amount());
    splits->cancelPanel();
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLSplitsControllerTest, CellsAreEditedThroughTheTableWithComboBoxesForCategoryAndClass)
{
    setupDirect(100.0);
    auto* table = splits->panel()->findChild<QTableView*>("splitsTable");
    QAbstractItemModel* model = table->model();
    // Typed amounts read as plain decimals; what does not read leaves the cell.
    EXPECT_TRUE(model->setData(model->index(0, 0), QStringLiteral("1,060.50")));
    EXPECT_EQ(fe::Value(1060.5), splits->objectValue(TLSplitAmountKey, 0));
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("ten")));
    EXPECT_EQ(fe::Value(1060.5), splits->objectValue(TLSplitAmountKey, 0));

    // Row 1 is still empty and column 2 is the category, so this edit also sets off the filling of
    // the remainder.
    const QModelIndex category = model->index(1, 2);
    table->setCurrentIndex(category);
    table->edit(category);
    processEvents();
    auto* editor = table->findChild<TWComboBox*>();
    ASSERT_NE(nullptr, editor);
    EXPECT_TRUE(editor->isCellEditor());
    // The lower-case beginning is completed to the full name "Dining Out" while typing.
    QTest::keyClicks(editor->lineEdit(), "dining");
    EXPECT_EQ(QStringLiteral("Dining Out"), editor->currentText());
    // Moving to another cell ends the edit and commits the editor's text to the row.
    table->setCurrentIndex(model->index(2, 0));
    processEvents();
    EXPECT_EQ(fe::Value("Dining Out"), splits->objectValue(TLSplitCategoryNameKey, 1));
    // The row took the remainder.
    EXPECT_EQ(fe::Value(-960.5), splits->objectValue(TLSplitAmountKey, 1));
    splits->cancelPanel();
}

}  // namespace
