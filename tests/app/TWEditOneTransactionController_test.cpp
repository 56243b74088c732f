/*
 * Drives the sheet that edits one transaction, from its fields and buttons down to the database. A
 * test opens the sheet on a new or saved transaction, types into the fields, and ends with OK or a
 * cancel; the sheet holds what was typed as working values, and OK writes them. The tests then
 * compare the sheet, the transaction object, the account and payee, the register's rows and
 * balances, and the database itself. Several take a snapshot of the file first, since a cancel or
 * a failed OK has to leave it exactly as it was.
 */
#include "TWEditOneTransactionController.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest/QTest>

#include "FeCalendar.h"
#include "FeDecimal.h"
#include "TLECurrency.h"
#include "TLESplit.h"
#include "TLRegister.h"
#include "TLSplitsController.h"
#include "TLTransactionSheetTestSupport.h"
#include "TWPanel.h"

namespace {

class TWEditOneTransactionControllerTest : public TLSheetTest {
protected:
    void SetUp() override
    {
        TLSheetTest::SetUp();
        sheet = TWBuildEditOneTransactionController(window, document.get());
        checking = account("Checking");
        savings = account("Savings");
        // The check tests count from this number: the sheet proposes 1005 + 1 = 1006 for the next
        // check, and 1005 still standing at the end shows that no number was remembered.
        checking->setLastCheckNumber(1005);
        checking->save();
    }
    TLETransaction* openNew(TLEAccount* in)
    {
        TLETransaction* transaction = in->createTransaction();
        sheet->setAccount(in);
        sheet->setTransaction(transaction, true);
        sheet->showPanel();
        processEvents();
        return transaction;
    }
    void openExisting(TLETransaction* transaction)
    {
        sheet->setAccount(transaction->account());
        sheet->setTransaction(transaction, false);
        sheet->showPanel();
        processEvents();
    }
    const TWEditOneTransactionController::Fields& fields() const { return sheet->fields(); }
    // Types into a combo box and ends its editing with Return, as the user would.
    static void typeInto(TWComboBox* box, const char* text)
    {
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        // Key clicks change the text but send no Return, so the end of the editing is signalled by
        // hand; the payee box commits its name at that point.
        emit box->lineEdit()->editingFinished();
    }
    static void typeInto(QLineEdit* field, const char* text)
    {
        field->setFocus();
        field->selectAll();
        // Clicking the keys of an empty text sends nothing, so the selected text is removed with
        // Backspace; without it a field could not be emptied.
        if (!*text) QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        emit field->editingFinished();
    }
    void chooseType(const char* name)
    {
        const int index = fields().type->findText(QString::fromLatin1(name));
        ASSERT_GE(index, 0) << name;
        fields().type->setCurrentIndex(index);
        // Qt sends activated for a choice made by the user and not for setCurrentIndex, so the
        // signal is emitted here to make this count as one.
        emit fields().type->activated(index);
    }
    bool sheetIsUp() const { return sheet->panel()->isSheet(); }
    void clickOK() { sheet->panel()->findChild<QPushButton*>("ok")->click(); }
    void clickCancel() { sheet->panel()->findChild<QPushButton*>("cancel")->click(); }
    double balance(TLEAccount* in) { return TLRegister::sharedRegister().balanceForAccount(*in)->amount().toDouble(); }

    TWEditOneTransactionController* sheet = nullptr;
    TLEAccount* checking = nullptr;
    TLEAccount* savings = nullptr;
};

TEST_F(TWEditOneTransactionControllerTest, ATypedPayeeFillsANewTransactionFromItsMemorizedOne)
{
    memorized(checking, "Grocer", 42.5, "Groceries", "Personal", "weekly shop");
    openNew(checking);
    typeInto(fields().payee, "Grocer");
    EXPECT_EQ(std::optional<std::string>("Grocer"), sheet->payeeName());
    EXPECT_EQ(42.5, sheet->amount());
    EXPECT_EQ(std::optional<std::string>("Groceries"), sheet->category());
    EXPECT_EQ(std::optional<std::string>("Personal"), sheet->transactionClass());
    EXPECT_EQ(std::optional<std::string>("weekly shop"), sheet->memo());
    EXPECT_EQ(std::optional<std::string>("Withdrawal"), sheet->type());
    // The fields show it.
    EXPECT_EQ(QStringLiteral("Groceries"), fields().category->currentText());
    EXPECT_EQ(QStringLiteral("weekly shop"), fields().memo->text());
    EXPECT_TRUE(fields().category->isEnabled());
    clickCancel();
    EXPECT_FALSE(sheetIsUp());
}

TEST_F(TWEditOneTransactionControllerTest, AutoFillKeepsATypedAmountAndNeedsAnEmptyPreviousName)
{
    memorized(checking, "Grocer", 42.5, "Groceries", "", "");
    memorized(checking, "Baker", 7.0, "Dining Out", "", "");
    openNew(checking);
    // An amount of 10 set before the payee outlives the fill: the memorized 42.5 is passed over
    // while the category is still taken.
    sheet->setAmount(10.0);
    sheet->setPayeeName(std::string("Grocer"));
    EXPECT_EQ(10.0, sheet->amount());
    EXPECT_EQ(std::optional<std::string>("Groceries"), sheet->category());
    // A name changed to another fills nothing.
    sheet->setPayeeName(std::string("Baker"));
    EXPECT_EQ(std::optional<std::string>("Groceries"), sheet->category());
    sheet->cancelPanel();
}

TEST_F(TWEditOneTransactionControllerTest, WildcardsInATypedPayeeMatchOnlyThemselves)
{
    memorized(checking, "ABC", 42.5, "Groceries", "", "");
    openNew(checking);
    // In an SQL LIKE pattern an underscore stands for one character, so an unescaped A_C would
    // find ABC and fill in 42.5. The amount has to stay 0.
    sheet->setPayeeName(std::string("A_C"));
    EXPECT_EQ(0.0, sheet->amount());
    EXPECT_EQ(std::nullopt, sheet->category());
    sheet->cancelPanel();
    openNew(checking);
    sheet->setPayeeName(std::string("abc"));
    EXPECT_EQ(42.5, sheet->amount());
    sheet->cancelPanel();
}

TEST_F(TWEditOneTransactionControllerTest, TheAccountsOwnTransferCategoryMakesNoTwin)
{
    openNew(checking);
    typeInto(fields().amount, "5");
    // In brackets is the transfer category of an account, here the very account the transaction is
    // in. Treating it as a transfer would put a second row into Checking.
    typeInto(fields().category, "[Checking]");
    clickOK();
    EXPECT_EQ(1, registerRows(checking));
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM transactions WHERE deleted = 0"));
    // NULL and a blob of eight zero bytes both count as no link to another transaction. No payee
    // was typed either, so no memorized copy adds to the count above.
    EXPECT_EQ(0, count("SELECT COUNT(*) FROM transactions WHERE deleted = 0 AND transfer_uid IS NOT NULL AND "
                       "transfer_uid != zeroblob(8)"));
}

TEST_F(TWEditOneTransactionControllerTest, PerKeystrokeTypingStillFillsOnceEditingEnds)
{
    memorized(checking, "Grocer", 42.5, "Groceries", "", "");
    openNew(checking);
    // "G" alone is never committed: the payee box completes and commits the whole name at the end.
    fields().payee->setFocus();
    QTest::keyClicks(fields().payee->lineEdit(), "G");
    // Committing each key would make G the previous name, and as a name changed to another fills
    // nothing, the finished Grocer would then bring no values.
    EXPECT_EQ(std::nullopt, sheet->payeeName());
    EXPECT_EQ(QStringLiteral("Grocer"), fields().payee->currentText());
    emit fields().payee->lineEdit()->editingFinished();
    EXPECT_EQ(42.5, sheet->amount());
    sheet->cancelPanel();
}

TEST_F(TWEditOneTransactionControllerTest, ATransferCategoryMakesTheTwinAndTheRowCountsInBothBalances)
{
    openNew(checking);
    typeInto(fields().payee, "Landlord");
    typeInto(fields().amount, "250.00");
    typeInto(fields().category, "[Savings]");
    // Counting starts after the fields are filled, so it covers OK alone. The four saved records
    // share one recomputation, which posts twice.
    int posts = 0;
    fe::ObserverToken observer = TLRegister::sharedRegister().addBalancesObserver([&](const fe::Notification&) { ++posts; });
    clickOK();
    // The transaction, its twin, the payee and its memorized copy are announced once.
    EXPECT_EQ(2, posts);
    EXPECT_FALSE(sheetIsUp());
    EXPECT_EQ(1, registerRows(checking));
    EXPECT_EQ(1, registerRows(savings));
    EXPECT_EQ(-250.0, balance(checking));
    EXPECT_EQ(250.0, balance(savings));
    EXPECT_EQ("", transferFaults());
    // The payee exists and remembers the transaction.
    TLEPayee* payee = TLEPayee::findFirstByName("Landlord");
    ASSERT_NE(nullptr, payee);
    EXPECT_EQ(250.0, payee->amount());
    // Kind 2 is a memorized copy, so this finds the payee's one and not the transaction or its
    // twin.
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM transactions WHERE kind = 2 AND deleted = 0 AND amount = 250"));
}

TEST_F(TWEditOneTransactionControllerTest, ACheckIsProposedTheNextNumberAndTheAccountRemembersTheSavedOne)
{
    openNew(checking);
    EXPECT_FALSE(sheet->checkNumberShown());
    chooseType("Check");
    EXPECT_TRUE(sheet->checkNumberShown());
    EXPECT_TRUE(fields().checkNumber->isVisibleTo(sheet->panel()));
    EXPECT_EQ(std::optional<int>(1006), sheet->checkNumber());
    EXPECT_EQ(QStringLiteral("1006"), fields().checkNumber->text());
    typeInto(fields().amount, "12.00");
    clickOK();
    EXPECT_EQ(1006, checking->lastCheckNumber());
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM accounts WHERE name = 'Checking' AND specific = '1006'"));

    // A new check starts from the next one; a number typed over it is remembered instead.
    TLETransaction* second = openNew(checking);
    chooseType("Check");
    // 1006 was saved by the OK above, so the next proposal is 1007. Typing 1010 over it leaves a
    // gap, and the account goes on from the typed number.
    EXPECT_EQ(std::optional<int>(1007), sheet->checkNumber());
    typeInto(fields().checkNumber, "1010");
    clickOK();
    EXPECT_EQ(1010, checking->lastCheckNumber());
    EXPECT_EQ("1010", second->specific().value_or(""));
    EXPECT_EQ("", transferFaults());
}

TEST_F(TWEditOneTransactionControllerTest, AReusedSheetCarriesNoCheckNumberAndAnEmptyOneIsNeverRemembered)
{
    openNew(checking);
    chooseType("Check");
    EXPECT_EQ(std::optional<int>(1006), sheet->checkNumber());
    clickCancel();
    // A savings withdrawal after it: no number at all.
    openNew(savings);
    // SetUp gives savings no last check number, so a 1006 here would be left over from the
    // cancelled check, in a sheet that is used again.
    EXPECT_EQ(std::nullopt, sheet->checkNumber());
    chooseType("Check");
    EXPECT_EQ(std::nullopt, sheet->checkNumber());
    clickCancel();

    // A check whose number is emptied keeps the account's last number.
    openNew(checking);
    chooseType("Check");
    // An empty number is a check without one. On OK it must not overwrite the account's 1005, nor
    // may the proposed 1006 be remembered in its place.
    typeInto(fields().checkNumber, "");
    EXPECT_EQ(std::nullopt, sheet->checkNumber());
    typeInto(fields().amount, "5");
    clickOK();
    EXPECT_EQ(1005, checking->lastCheckNumber());
}

TEST_F(TWEditOneTransactionControllerTest, ANonCheckTypeClearsTheCheckNumberOnOK)
{
    TLETransaction* check = checking->createTransaction();
    check->setType(TLETransactionType::findFirstByName("Check"));
    check->setCheckNumber(900);
    check->setAmount(3.0);
    check->save();
    openExisting(check);
    EXPECT_EQ(std::optional<int>(900), sheet->checkNumber());
    chooseType("Withdrawal");
    clickOK();
    EXPECT_EQ("", check->specific().value_or(""));
    EXPECT_EQ(1005, checking->lastCheckNumber());
}

TEST_F(TWEditOneTransactionControllerTest, UntouchedFieldsGiveBackExactlyWhatTheyWereGiven)
{
    TLETransaction* transaction = checking->createTransaction();
    transaction->setPayeeName(std::string("Exact"));
    // Three decimals, and below a date with a fraction of a second, are more than a field may
    // show. Storing the shown text would round them, so an unedited field has to hand back the
    // value it was given.
    transaction->setAmount(12.345);
    transaction->setDate(fe::Date::fromReference(800000123.75));
    transaction->save();
    openExisting(transaction);
    // Focus passing through every field ends their editing without a change.
    for (QWidget* field : std::initializer_list<QWidget*>{fields().amount, fields().payee, fields().category, fields().memo}) {
        field->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(field)) emit line->editingFinished();
    }
    EXPECT_FALSE(sheet->isTransactionModified());
    clickOK();
    EXPECT_EQ(12.345, transaction->amount());
    EXPECT_EQ(std::optional<fe::Date>(fe::Date::fromReference(800000123.75)), transaction->date());
}

TEST_F(TWEditOneTransactionControllerTest, ThePickedDayKeepsTheTimeOfDay)
{
    TLETransaction* transaction = openNew(checking);
    const fe::LocalDateTime before = fe::Calendar::localFields(*transaction->date());
    // The date field picks a day without a time, so the sheet joins the picked day with the hour
    // and minute of the date it was given.
    fields().date->setDate(QDate(2020, 3, 4));
    const fe::LocalDateTime after = fe::Calendar::localFields(*sheet->date());
    EXPECT_EQ(2020, after.year);
    EXPECT_EQ(4, after.day);
    EXPECT_EQ(before.hour, after.hour);
    EXPECT_EQ(before.minute, after.minute);
    sheet->cancelPanel();
}

TEST_F(TWEditOneTransactionControllerTest, TwoOKsForOnePayeeLeaveOneMemorizedRowWithTheSecondValues)
{
    openNew(checking);
    typeInto(fields().payee, "Chemist");
    typeInto(fields().amount, "9.99");
    typeInto(fields().category, "Healthcare");
    clickOK();
    openNew(checking);
    // The order matters here. Typing the payee fills in the memorized values, and an amount typed
    // before that is kept, so 15.00 stands instead of the earlier 9.99.
    typeInto(fields().amount, "15.00");
    typeInto(fields().payee, "Chemist");
    typeInto(fields().memo, "second visit");
    clickOK();
    const std::string memorizedRows =
        "SELECT COUNT(*) FROM transactions WHERE kind = 2 AND deleted = 0 AND identifier IN (SELECT memorized_transaction_id "
        "FROM payees WHERE name = 'Chemist')";
    EXPECT_EQ(1, count(memorizedRows));
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM payees WHERE name = 'Chemist'"));
    TLEPayee* payee = TLEPayee::findFirstByName("Chemist");
    ASSERT_NE(nullptr, payee);
    EXPECT_EQ(15.0, payee->amount());
    EXPECT_EQ(std::optional<std::string>("second visit"), payee->memo());
    EXPECT_EQ("", transferFaults());
}

TEST_F(TWEditOneTransactionControllerTest, EveryCancelOfANewTransactionLeavesTheFileAsItWas)
{
    memorized(checking, "Grocer", 42.5, "Groceries", "Personal", "weekly");
    const std::string before = fileContents();
    for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(path);
        TLETransaction* transaction = openNew(checking);
        typeInto(fields().payee, "Grocer");
        typeInto(fields().category, "[Savings]");
        // The three inputs set up the things that a cancel must not write: values taken from the
        // memorized transaction, a twin in Savings and the check number 1006.
        chooseType("Check");
        if (path == 0) clickCancel();
        if (path == 1) sheet->panel()->reject();  // Escape
        if (path == 2) sheet->panel()->close();   // the close box
        EXPECT_FALSE(sheetIsUp());
        EXPECT_EQ(before, fileContents());
        // The discarded transaction never joined its account.
        for (TLETransaction* t : checking->transactions()) EXPECT_NE(transaction, t);
    }
    EXPECT_EQ(1005, checking->lastCheckNumber());
}

TEST_F(TWEditOneTransactionControllerTest, CancelAfterAutoFillFromAMemorizedSplitTransferWritesNothingAnywhere)
{
    TLETransaction* source = checking->createTransaction();
    source->setPayeeName(std::string("Payroll"));
    source->setType(TLETransactionType::deposit());
    source->setAmount(1000.0);
    // The two splits add up to the whole amount, 200 + 800 = 1000. The 200 is a transfer and has a
    // twin in Savings; the 800 has none.
    source->updateSplitAtIndex(0, TLECategory::findFirstByName("[Savings]"), nullptr, std::string("to savings"), 200.0);
    source->updateSplitAtIndex(1, TLECategory::findOrCreateByFullName("Salary"), nullptr, std::nullopt, 800.0);
    source->save();
    TLEPayee::findOrCreateByName("Payroll")->memorize(source);
    ASSERT_EQ("", transferFaults());
    const std::string before = fileContents();
    const int checkingRows = registerRows(checking);
    const int savingsRows = registerRows(savings);

    TLETransaction* transaction = openNew(checking);
    typeInto(fields().payee, "Payroll");
    // The copied splits wait in the sheet and not in the transaction, so a cancel has nothing to
    // undo. While they wait, the marker takes the place of the category, and category and class
    // are locked.
    ASSERT_TRUE(sheet->pendingSplits());
    EXPECT_EQ(std::optional<std::string>(TWEditOneTransactionController::splitMarker()), sheet->category());
    EXPECT_FALSE(fields().category->isEnabled());
    EXPECT_FALSE(fields().transactionClass->isEnabled());
    EXPECT_FALSE(transaction->hasSplits());
    clickCancel();
    EXPECT_EQ(checkingRows, registerRows(checking));
    EXPECT_EQ(savingsRows, registerRows(savings));
    EXPECT_EQ(before, fileContents());

    // OK instead applies the memorized splits with their twin.
    openNew(checking);
    typeInto(fields().payee, "Payroll");
    clickOK();
    EXPECT_EQ(checkingRows + 1, registerRows(checking));
    EXPECT_EQ(savingsRows + 1, registerRows(savings));
    // The highest identifier among the rows of kind 0 is the transaction just saved; without that
    // condition its memorized copy of kind 2 could be picked instead.
    EXPECT_EQ(2, count("SELECT COUNT(*) FROM splits WHERE deleted = 0 AND transaction_id = (SELECT MAX(identifier) FROM "
                       "transactions WHERE kind = 0 AND account_id = " + std::to_string(checking->identifier()) + ")"));
    EXPECT_EQ("", transferFaults());
}

TEST_F(TWEditOneTransactionControllerTest, SplitOKThenTransactionCancelWritesNothing)
{
    TLETransaction* transaction = checking->createTransaction();
    transaction->setPayeeName(std::string("Store"));
    transaction->setAmount(100.0);
    transaction->save();
    const std::string before = fileContents();
    openExisting(transaction);
    sheet->panel()->findChild<QPushButton*>("splitButton")->click();
    processEvents();
    TLSplitsController* splits = sheet->splitsController();
    ASSERT_TRUE(splits->panel()->isSheet());
    // The two sheets take turns on the window: while the splits are open, the transaction sheet
    // must be down, hidden or waiting for the window.
    EXPECT_FALSE(sheetIsUp() && !sheet->panel()->isWaitingForWindow() && sheet->panel()->isVisible());
    splits->setObjectValue(60.0, TLSplitAmountKey, 0);
    splits->setObjectValue(std::string("[Savings]"), TLSplitCategoryNameKey, 1);
    // The second split was given a category but no amount; it gets what is left, 100 - 60 = 40.
    EXPECT_EQ(fe::Value(40.0), splits->objectValue(TLSplitAmountKey, 1));
    splits->closePanel();
    processEvents();
    ASSERT_TRUE(sheetIsUp());
    EXPECT_EQ(std::optional<std::string>(TWEditOneTransactionController::splitMarker()), sheet->category());
    EXPECT_FALSE(fields().category->isEnabled());
    EXPECT_FALSE(transaction->hasSplits());
    EXPECT_EQ(before, fileContents());
    clickCancel();
    EXPECT_EQ(before, fileContents());
    EXPECT_FALSE(transaction->hasSplits());

    // The same with OK: 100.00 split 60/40 leaves two splits, the 40 a transfer to Savings.
    openExisting(transaction);
    sheet->split();
    splits->setObjectValue(60.0, TLSplitAmountKey, 0);
    splits->setObjectValue(std::string("[Savings]"), TLSplitCategoryNameKey, 1);
    splits->closePanel();
    clickOK();
    ASSERT_EQ(2u, transaction->splits().size());
    EXPECT_EQ(2, count("SELECT COUNT(*) FROM splits WHERE deleted = 0 AND transaction_id = " +
                       std::to_string(transaction->identifier())));
    EXPECT_EQ(1, registerRows(savings));
    EXPECT_EQ("", transferFaults());
}

TEST_F(TWEditOneTransactionControllerTest, DeleteOrPurgeOnANewTransactionOnlyCancelsTheSheet)
{
    TLETransaction* kept = checking->createTransaction();
    kept->setAmount(30.0);
    kept->save();
    const double before = balance(checking);
    // Purging a saved transaction moves its amount into the beginning balance, as the next test
    // shows. A new one with 75 typed in must not change that balance.
    const double beginning = checking->beginningBalance();
    const std::string file = fileContents();
    for (const char* button : {"deleteButton", "purgeButton"}) {
        SCOPED_TRACE(button);
        openNew(checking);
        typeInto(fields().amount, "75");
        // Answer 1 agrees to the deletion in case a question comes up, so the test can't pass just
        // because the question was declined.
        m_seam->answerAlert(1);
        sheet->panel()->findChild<QPushButton*>(button)->click();
        EXPECT_FALSE(sheetIsUp());
        EXPECT_EQ(before, balance(checking));
        EXPECT_EQ(beginning, checking->beginningBalance());
        EXPECT_EQ(file, fileContents());
    }
}

TEST_F(TWEditOneTransactionControllerTest, DeleteAndPurgeOfASavedTransfer)
{
    TLETransaction* transfer = checking->transferTo(savings, fe::Date::now(), 20.0, "Move", 0);
    openExisting(transfer);
    m_seam->answerAlert(1);
    sheet->destroy();
    EXPECT_FALSE(sheetIsUp());
    EXPECT_EQ(0, registerRows(checking));
    EXPECT_EQ(0, registerRows(savings));
    EXPECT_EQ("", transferFaults());

    TLETransaction* purged = checking->transferTo(savings, fe::Date::now(), 20.0, "Move", 0);
    openExisting(purged);
    m_seam->answerAlert(1);
    sheet->purge();
    // Unlike the deletion above, which took both sides, purging removes this side alone. Savings
    // keeps its row, the beginning balance of Checking goes from 0 to -20 in place of the purged
    // row, and the remaining row must not count as a broken transfer.
    EXPECT_EQ(0, registerRows(checking));
    EXPECT_EQ(1, registerRows(savings));
    EXPECT_EQ(-20.0, checking->beginningBalance());
    EXPECT_EQ("", transferFaults());

    // Cancel in the question deletes nothing.
    TLETransaction* third = checking->createTransaction();
    third->setAmount(1.0);
    third->save();
    openExisting(third);
    m_seam->answerAlert(0);
    sheet->destroy();
    EXPECT_TRUE(sheetIsUp());
    EXPECT_EQ(1, registerRows(checking));
    sheet->cancelPanel();
}

TEST_F(TWEditOneTransactionControllerTest, TheBaseAmountIsTheCalculatorsOnlyUntilAnAmountIsTyped)
{
    TLECurrency* euro = nullptr;
    for (TLECurrency* currency : TLECurrency::currencies())
        if (currency->currencyId() == 2) euro = currency;
    ASSERT_NE(nullptr, euro);

    TLETransaction* first = openNew(checking);
    sheet->setOriginalCurrency(euro, 50.0, 54.35);
    // The calculator hands over both amounts: 50 in euros and 54.35 in the account's currency. On
    // OK the 50 becomes the base amount and the 54.35 the amount.
    EXPECT_EQ(54.35, sheet->amount());
    EXPECT_TRUE(sheet->originalFromCalculator());
    clickOK();
    EXPECT_EQ(euro, first->originalCurrency());
    EXPECT_EQ(50.0, first->baseAmount());
    EXPECT_EQ(54.35, first->amount());

    TLETransaction* second = openNew(checking);
    sheet->setOriginalCurrency(euro, 50.0, 54.35);
    typeInto(fields().amount, "60.00");
    // A typed amount breaks the link to the calculator. The euro and its 50 are dropped, and the
    // base amount is then the typed 60 in the account's currency.
    EXPECT_FALSE(sheet->originalFromCalculator());
    clickOK();
    EXPECT_EQ(checking->currency(), second->originalCurrency());
    EXPECT_EQ(60.0, second->baseAmount());

    // An edit of the first without the calculator stores the working amount again.
    openExisting(first);
    // The flag belongs to this opening of the sheet and isn't read from the saved euro, so a plain
    // OK replaces 50 euros by 54.35 in the account's currency.
    EXPECT_FALSE(sheet->originalFromCalculator());
    clickOK();
    EXPECT_EQ(checking->currency(), first->originalCurrency());
    EXPECT_EQ(54.35, first->baseAmount());
}

TEST_F(TWEditOneTransactionControllerTest, AnSQLFailureAtOKLeavesTheFileAndKeepsTheSheetUp)
{
    memorized(checking, "Grocer", 42.5, "Groceries", "", "");
    TLETransaction* existing = checking->transferTo(savings, fe::Date::now(), 10.0, "Rent", 0);
    const std::string before = fileContents();
    const double checkingBalance = balance(checking);
    // The memorized copy is written last: everything before it must go back too.
    failInserts("transactions", "NEW.kind = 2");

    openNew(checking);
    typeInto(fields().payee, "Grocer");
    // This replaces the category from the fill, so that OK has a twin to write as well; it and the
    // check number must be taken back when the memorized copy fails.
    typeInto(fields().category, "[Savings]");
    chooseType("Check");
    clickOK();
    EXPECT_TRUE(sheetIsUp());
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(QStringLiteral("injected failure"), m_seam->alerts().back().messageText);
    EXPECT_EQ(before, fileContents());
    // Undoing the database alone would not be enough: the account object must forget 1006 too, or
    // the next check would be proposed 1007.
    EXPECT_EQ(1005, checking->lastCheckNumber());
    EXPECT_EQ(checkingBalance, balance(checking));
    // The working values survive for another try, which lands once the fault is gone.
    EXPECT_EQ(std::optional<std::string>("Grocer"), sheet->payeeName());
    document->database()->execute("DROP TRIGGER fail_transactions");
    clickOK();
    EXPECT_FALSE(sheetIsUp());
    EXPECT_EQ(1006, checking->lastCheckNumber());
    // One row is the twin of the earlier Rent transfer, the other that of this transaction; a
    // third would mean that the failed try had left something behind.
    EXPECT_EQ(2, registerRows(savings));
    EXPECT_EQ("", transferFaults());

    // An edit that fails is given back its values in memory.
    failInserts("transactions", "NEW.kind = 2");
    const std::string beforeEdit = fileContents();
    openExisting(existing);
    typeInto(fields().amount, "99.00");
    typeInto(fields().memo, "changed");
    clickOK();
    EXPECT_TRUE(sheetIsUp());
    EXPECT_EQ(beforeEdit, fileContents());
    EXPECT_EQ(10.0, existing->amount());
    EXPECT_EQ(std::nullopt, existing->memo());
    // The twin is a second object that shares the amount, so it has to stand at 10 again along
    // with the edited one.
    EXPECT_EQ(10.0, existing->transferTransaction()->amount());
    sheet->cancelPanel();
    EXPECT_EQ("", transferFaults());
}

TEST_F(TWEditOneTransactionControllerTest, ASplitTransferTwinIsNeverWrittenFromTheSheet)
{
    TLETransaction* owner = checking->createTransaction();
    owner->setPayeeName(std::string("Owner"));
    owner->setAmount(50.0);
    owner->updateSplitAtIndex(0, TLECategory::findFirstByName("[Savings]"), nullptr, std::nullopt, 50.0);
    owner->save();
    TLETransaction* twin = owner->splits().front()->transferTransaction();
    ASSERT_NE(nullptr, twin);
    ASSERT_TRUE(twin->splitTransfer());
    const std::string before = fileContents();

    openExisting(twin);
    EXPECT_FALSE(fields().payee->isEnabled());
    // With nothing changed, OK has nothing to write and closes without a word. A change to the
    // memo instead brings the message, closes the sheet and is dropped.
    clickOK();
    EXPECT_FALSE(sheetIsUp());
    EXPECT_TRUE(m_seam->alerts().empty());

    openExisting(twin);
    typeInto(fields().memo, "edited");
    clickOK();
    EXPECT_FALSE(sheetIsUp());
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(QStringLiteral("This transaction was created as a transfer from a split transaction. In order to change it, you "
                             "must go to the orginal source transaction"),
              m_seam->alerts().front().messageText);
    EXPECT_EQ(before, fileContents());
    EXPECT_EQ(std::nullopt, twin->memo());
}

}  // namespace
