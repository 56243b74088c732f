/*
 * Drives the transfer sheet as a user would and checks what reaches the file. A case calls show
 * with the account to select, picks the other side with choose, enters a sum with typeAmount, then
 * confirms or cancels. A completed transfer must leave a register row in both accounts; a refused
 * or failed one must leave the rows alone and the sheet up. The document, the window and the clock
 * come from TLSheetTest, whose SetUp therefore has to run before the controllers are built.
 */
#include "TLTransferController.h"

#include <QPushButton>
#include <QtTest/QTest>

#include "TLECurrency.h"
#include "TLRegister.h"
#include "TLTransactionSheetTestSupport.h"
#include "TWAccountsController.h"
#include "TWPanel.h"

namespace {

class TLTransferControllerTest : public TLSheetTest {
protected:
    void SetUp() override
    {
        TLSheetTest::SetUp();
        accounts = new TWAccountsController(window);
        accounts->setContent(TLEAccount::accounts());
        transfer = TLBuildTransferController(window, accounts);
    }
    void show(TLEAccount* selected)
    {
        // A case may have added or deleted accounts since SetUp, so the list is filled again
        // before the selection. The selection in turn must precede showPanel, because the sheet
        // starts from the selected account.
        accounts->setContent(TLEAccount::accounts());
        accounts->selectAccount(selected);
        transfer->showPanel();
        processEvents();
    }
    void choose(QComboBox* popup, TLEAccount* account)
    {
        // Items are found by the account identifier in their data, so equal names cannot confuse
        // the choice.
        const int index = popup->findData(QVariant::fromValue<qlonglong>(account->identifier()));
        ASSERT_GE(index, 0);
        popup->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so it is sent by
        // hand.
        emit popup->activated(index);
    }
    void typeAmount(const char* text)
    {
        TWTextField* field = transfer->fields().amountField;
        field->setFocus();
        // Selecting the old text makes the typed keys replace it.
        field->selectAll();
        QTest::keyClicks(field, text);
        // The focus stays in the field, so the end of the edit has to be signalled by hand.
        emit field->editingFinished();
    }
    TLEAccount* newAccount(const std::string& name, TLECurrency* currency = nullptr)
    {
        TLEAccount* account = TLEAccount::createNewAccount();
        account->setName(name);
        if (currency) account->setCurrency(currency);
        account->saveAndUpdateCategory();
        return account;
    }
    bool isUp() const { return transfer->panel()->isSheet(); }

    TWAccountsController* accounts = nullptr;
    TLTransferController* transfer = nullptr;
};

TEST_F(TLTransferControllerTest, SetUpSelectsTheSelectedAccountAndAnotherAndStartsAtZeroNow)
{
    TLEAccount* savings = account("Savings");
    show(savings);
    EXPECT_EQ(savings, transfer->fromAccount());
    ASSERT_NE(nullptr, transfer->toAccount());
    EXPECT_NE(savings, transfer->toAccount());
    // The manual clock stands still between the two readings, so they can be compared exactly.
    EXPECT_EQ(fe::Date::now(), transfer->date());
    EXPECT_EQ(0.0, transfer->amount());
    EXPECT_EQ(0, transfer->status());
    transfer->cancelPanel();
}

TEST_F(TLTransferControllerTest, AClearedTransferInAnotherCurrencyIsClearedOnBothSides)
{
    TLECurrency* euro = nullptr;
    for (TLECurrency* currency : TLECurrency::currencies())
        if (currency->currencyId() == 2) euro = currency;
    ASSERT_NE(nullptr, euro);
    // At a rate of 0.8, the 25.00 leaving Checking must arrive as 25 * 0.8 = 20 in the euro
    // account.
    euro->setConversion(0.8);
    euro->save();
    TLEAccount* checking = account("Checking");
    TLEAccount* euros = newAccount("Euro Account", euro);
    show(checking);
    choose(transfer->fields().toAccountPopUp, euros);
    typeAmount("25.00");
    transfer->fields().clearedCheckbox->setChecked(true);
    transfer->panel()->findChild<QPushButton*>("ok")->click();
    EXPECT_FALSE(isUp());
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM transactions WHERE kind = 0 AND deleted = 0 AND status = 1 AND amount = 25 "
                       "AND payee_name = 'Transfer' AND account_id = " + std::to_string(checking->identifier())));
    EXPECT_EQ(1, count("SELECT COUNT(*) FROM transactions WHERE kind = 0 AND deleted = 0 AND status = 1 AND amount = 20 "
                       "AND account_id = " + std::to_string(euros->identifier())));
    EXPECT_EQ(-25.0, TLRegister::sharedRegister().clearedBalanceForAccount(*checking)->amount().toDouble());
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLTransferControllerTest, TheSameAccountOnBothSidesIsRefusedAndTheSheetStaysUp)
{
    TLEAccount* checking = account("Checking");
    show(checking);
    choose(transfer->fields().toAccountPopUp, checking);
    typeAmount("5");
    // Taken after the sheet is filled in, so the comparisons cover just closePanel and
    // cancelPanel.
    const std::string before = fileContents();
    transfer->closePanel();
    EXPECT_TRUE(isUp());
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(QStringLiteral("You can't transfer to and from the same account."), m_seam->alerts().front().messageText);
    EXPECT_EQ(before, fileContents());
    transfer->cancelPanel();
    EXPECT_EQ(before, fileContents());
}

TEST_F(TLTransferControllerTest, WithOneAccountTheToPopupShowsItAndOKIsRefused)
{
    TLEAccount* only = account("Checking");
    // With no other account to offer, both sides show the same one, and OK meets the refusal.
    for (TLEAccount* other : TLEAccount::accounts())
        if (other != only) other->deleteAccount();
    show(only);
    EXPECT_EQ(only, transfer->fromAccount());
    EXPECT_EQ(only, transfer->toAccount());
    typeAmount("5");
    transfer->closePanel();
    EXPECT_TRUE(isUp());
    EXPECT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(0, count("SELECT COUNT(*) FROM transactions WHERE deleted = 0"));
    transfer->cancelPanel();
}

TEST_F(TLTransferControllerTest, TwoAccountsOfOneNameAreTakenFromTheItemData)
{
    // Both accounts show as "Joint", so only the identifier in the item data tells them apart. A
    // lookup by name could put both rows in one account; one row in each rules that out.
    TLEAccount* first = newAccount("Joint");
    TLEAccount* second = TLEAccount::createNewAccount();
    second->setName(std::string("Joint"));
    second->save();
    second->createCategory();
    second->save();
    ASSERT_NE(first, second);
    show(first);
    choose(transfer->fields().toAccountPopUp, second);
    typeAmount("8");
    transfer->closePanel();
    EXPECT_FALSE(isUp());
    EXPECT_EQ(1, registerRows(first));
    EXPECT_EQ(1, registerRows(second));
    EXPECT_EQ("", transferFaults());
}

TEST_F(TLTransferControllerTest, AFailedTransferLeavesNothingAndKeepsTheSheetUp)
{
    TLEAccount* checking = account("Checking");
    show(checking);
    typeAmount("5");
    const std::string before = fileContents();
    // The text was taken first, and the temporary trigger is not part of it. From here each insert
    // into transactions aborts, so closePanel fails while saving.
    failInserts("transactions");
    transfer->closePanel();
    EXPECT_TRUE(isUp());
    EXPECT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ(before, fileContents());
    // The account object in memory must not keep the failed row either.
    EXPECT_TRUE(checking->transactions().empty());
    transfer->cancelPanel();
}

}  // namespace
