/*
 * Checks the rows and column values that the register table gets from its data source.
 * Transactions are added to an account, a source built on the register is pointed at that account,
 * and its rows are compared as a comma-separated list of payees. Filters, search terms and sort
 * descriptors act on those rows, while cell values come either from a row of the source or from a
 * static lookup on a single transaction. The register supplies the running balances, so these
 * depend on date order and not on the order of entry.
 */
#include "TLTransactionDataSource.h"

#include <gtest/gtest.h>

#include <set>

#include "FeException.h"
#include "TLRegisterTestSupport.h"
#include "TWImageProvider.h"

namespace {

// The fixture is its own delegate, so a test that registers it can count change messages in
// changes.
class TLTransactionDataSourceTest : public TLRegisterTest, public TLTransactionDataSourceDelegate {
protected:
    void arrayChanged() override { ++changes; }

    // The payees of the rows, in row order.
    static std::string payees(const TLTransactionDataSource& source)
    {
        std::string out;
        for (TLETransaction* t : source.transactions()) out += (out.empty() ? "" : ",") + t->payeeName().value_or("");
        return out;
    }
    // Flattens the alternatives of a column value into text. A plain string stays bare, while an
    // fe::Value goes through its description, which puts strings in quotes; "Food" and
    // "\"Market\"" therefore also differ in type. An empty value reads "(nil)".
    static std::string text(const TLColumnValue& value)
    {
        if (const auto* s = std::get_if<std::string>(&value)) return *s;
        if (const auto* styled = std::get_if<TLStyledValue>(&value)) return styled->text + (styled->red ? " (red)" : "");
        if (const auto* v = std::get_if<fe::Value>(&value)) return v->description();
        if (std::holds_alternative<std::shared_ptr<const TLImage>>(value)) return "(image)";
        return "(nil)";
    }

    int changes = 0;
    // Passed by address to the source in the image test. As a member it outlives that local
    // source.
    TWImageProvider images;
};

TEST_F(TLTransactionDataSourceTest, RowsAreTheRegisterTransactionsOfTheAccountAndFollowItAtOnce)
{
    for (int i = 0; i < 3; ++i) add(checking, -10 - i, i + 1, "C" + std::to_string(i));
    for (int i = 0; i < 5; ++i) add(savings, 20 + i, i + 1, "S" + std::to_string(i));
    // These two lie in the same account but must not appear among its rows.
    addHidden(checking, 1, "template");
    addHidden(checking, 2, "memorized");

    TLTransactionDataSource source(reg.get());
    source.setDelegate(this);
    EXPECT_EQ(0, source.numberOfRows());  // no account: no rows
    source.setAccount(checking);
    EXPECT_EQ("C0,C1,C2", payees(source));
    // Setting the account sends one change message; setting the same account again below sends
    // none, so the count goes from 1 to 2 with Savings and stays there.
    EXPECT_EQ(1, changes);
    source.setAccount(savings);
    EXPECT_EQ("S0,S1,S2,S3,S4", payees(source));
    source.setAccount(savings);  // unchanged: nothing
    EXPECT_EQ(2, changes);

    // A saved transaction joins the rows by itself; an unsaved one does not.
    TLETransaction* unsaved = savings->createTransaction();
    unsaved->setPayeeName("new");
    EXPECT_EQ(5, source.numberOfRows());
    // Day 9 is later than days 1 to 5 of the other Savings entries, so the new row lands at the
    // end once it is saved.
    unsaved->setDate(day(9));
    unsaved->saveTransaction();
    EXPECT_EQ("S0,S1,S2,S3,S4,new", payees(source));
    EXPECT_EQ(3, source.rowOfTransaction(source.transactions()[3]));
    // A transaction of another account is not among the rows and gives -1.
    EXPECT_EQ(-1, source.rowOfTransaction(checking->transactions()[0]));
}

TEST_F(TLTransactionDataSourceTest, SearchTermsAreSplitAtBlanksAndARowPassesWithAnyOfThem)
{
    add(checking, -900, 1, "Rent Co", "monthly");
    add(checking, -40, 2, "Market", "food and drink");
    add(checking, -15, 3, "Cinema", "film");
    TLTransactionDataSource source(reg.get());
    source.setAccount(checking);
    // Runs of blanks separate the terms "rent" and "food" and add no terms of their own. "Rent Co"
    // passes by its payee despite the capital, "Market" by its memo "food and drink", and "Cinema"
    // matches neither.
    source.setFilterString("  rent   food ");
    EXPECT_EQ("Rent Co,Market", payees(source));
    source.setFilterString("");
    EXPECT_EQ(3, source.numberOfRows());
}

TEST_F(TLTransactionDataSourceTest, StatusFiltersFollowTheRegisterFilter)
{
    struct Case {
        int filter;
        const char* expected;
    };
    add(checking, -1, 1, "uncleared", "", 0);
    add(checking, -2, 2, "cleared", "", 1);
    add(checking, -3, 3, "reconciled", "", 2);
    add(checking, -4, 4, "void", "", 3);
    TLETransaction* downloaded = add(checking, -5, 5, "downloaded", "", 0);
    // Its status is 0, as for the uncleared one, so filters 1 and 3 let it through as well. The
    // accepted mark of 1 is what filter 4 picks out.
    downloaded->setAccepted(1);
    downloaded->saveTransaction();
    TLTransactionDataSource source(reg.get());
    source.setAccount(checking);
    // Filters 0 and 1 are opposites: cleared, and everything but cleared. Filters 2 and 3 do the
    // same for reconciled, and -1 lets every row pass.
    for (const Case& c : std::vector<Case>{{-1, "uncleared,cleared,reconciled,void,downloaded"},
                                           {0, "cleared"},
                                           {1, "uncleared,reconciled,void,downloaded"},
                                           {2, "reconciled"},
                                           {3, "uncleared,cleared,void,downloaded"},
                                           {4, "downloaded"}}) {
        SCOPED_TRACE(c.filter);
        // One source runs through the cases, so a new filter has to replace the one before it, not
        // narrow it further.
        source.setFilterStatus(c.filter);
        EXPECT_EQ(c.expected, payees(source));
    }
}

TEST_F(TLTransactionDataSourceTest, SortDescriptorsSortTheRowsByTypedKeys)
{
    struct Case {
        std::vector<TLTransactionDataSource::SortDescriptor> descriptors;
        const char* expected;
    };
    // Bakery and cafe share day 2, so date order must settle a tie, and it keeps them in the order
    // they were added.
    add(checking, -30, 2, "bakery", "b");
    add(checking, 50, 1, "Anna", "c");
    add(checking, -5, 2, "cafe", "a");
    add(checking, 10, 3, "Bert", "a");
    TLTransactionDataSource source(reg.get());
    source.setAccount(checking);
    EXPECT_EQ("Anna,bakery,cafe,Bert", payees(source));  // the live array's date order
    // The third descriptor field ignores case when true; when false, capitals sort first and Bert
    // comes before bakery. Equal memos "a" fall to the second key, where 10 precedes -5 in
    // descending order. By date the balances run 50, 20, 15, 25, so ascending balance starts with
    // cafe. Descending date also turns round the tie on day 2.
    for (const Case& c : std::vector<Case>{
             {{{"realAmount", true}}, "bakery,cafe,Bert,Anna"},
             {{{"realAmount", false}}, "Anna,Bert,cafe,bakery"},
             {{{"payeeName", true, true}}, "Anna,bakery,Bert,cafe"},
             {{{"payeeName", true, false}}, "Anna,Bert,bakery,cafe"},
             {{{"memo", true}, {"realAmount", false}}, "Bert,cafe,bakery,Anna"},
             {{{"balance", true}}, "cafe,bakery,Bert,Anna"},
             {{{"transactionDate", false}}, "Bert,cafe,bakery,Anna"},
         }) {
        SCOPED_TRACE(c.expected);
        source.setSortDescriptors(c.descriptors);
        EXPECT_EQ(c.expected, payees(source));
    }
}

TEST_F(TLTransactionDataSourceTest, ColumnValuesFollowTheRegisterAndMatchWithoutOneExceptTheBalance)
{
    TLEClass* home = TLEClass::create({{"name", "Home"}});
    home->save();
    TLETransaction* paid = add(checking, -12.5, 1, "Market", "weekly", 1, food);
    paid->setTransactionClass(home);
    paid->saveTransaction();
    TLETransaction* salary = add(checking, 100, 2, "Employer");
    // The balance falls from 87.50 to 62.50 here, so the whole transaction takes 25 out of
    // Checking, more than the 20 passed in.
    TLETransaction* split = addSplitTransfer(checking, savings, 20, 3);
    TLETransaction* check1001 = add(checking, -7, 4, "Shop");
    check1001->setType(check());
    // For a check with a number the type column shows that number, 1001, instead of the name of
    // the type.
    check1001->setCheckNumber(1001);
    check1001->saveTransaction();

    struct Case {
        TLETransaction* transaction;
        const char* identifier;
        const char* withRegister;
        const char* withoutRegister;
    };
    // Each case is looked up with and without the register, and just the balance is lost without
    // it. The status image is empty even for a cleared transaction, because the static lookup has
    // no images; those come from a source instance.
    for (const Case& c : std::vector<Case>{
             {paid, "realAmount", "$ -12.50 (red)", "$ -12.50 (red)"},
             {paid, "balance", "$ -12.50 (red)", "(nil)"},
             {salary, "balance", "$ 87.50", "(nil)"},
             {split, "balance", "$ 62.50", "(nil)"},
             {paid, "category", "Food", "Food"},
             {paid, "transactionClass", "Home", "Home"},
             {split, "transactionClass", "(nil)", "(nil)"},
             {paid, "type", "Withdrawal", "Withdrawal"},
             {check1001, "type", "1001", "1001"},
             {paid, "memo", "\"weekly\"", "\"weekly\""},
             {paid, "payeeName", "\"Market\"", "\"Market\""},
             {salary, "memo", "(nil)", "(nil)"},
             {paid, "statusImage", "(nil)", "(nil)"},
         }) {
        SCOPED_TRACE(std::string(c.identifier) + " of " + c.transaction->payeeName().value_or(""));
        EXPECT_EQ(c.withRegister, text(TLTransactionDataSource::objectValueForIdentifier(c.identifier, *c.transaction, reg.get())));
        EXPECT_EQ(c.withoutRegister, text(TLTransactionDataSource::objectValueForIdentifier(c.identifier, *c.transaction, nullptr)));
    }
    // Tested apart from the table because the date arrives as a typed value and is compared as a
    // date, not as text.
    TLColumnValue date = TLTransactionDataSource::objectValueForIdentifier("date", *paid, nullptr);
    ASSERT_TRUE(std::holds_alternative<fe::Value>(date));
    EXPECT_EQ(day(1), *std::get<fe::Value>(date).date());
    EXPECT_THROW(TLTransactionDataSource::objectValueForIdentifier("", *paid, reg.get()), fe::InternalInconsistency);
}

TEST_F(TLTransactionDataSourceTest, RunningBalancesReadInDateOrderWhenSortedByTransactionDate)
{
    // Entered out of date order on purpose. By date the amounts are -30, 5 and 100, so the
    // balances run -30, -25 and 75.
    add(checking, 100, 3, "c");
    add(checking, -30, 1, "a");
    add(checking, 5, 2, "b");
    TLTransactionDataSource source(reg.get());
    source.setAccount(checking);
    source.setSortDescriptors({{"transactionDate", true}});
    std::vector<std::string> balances;
    for (int row = 0; row < source.numberOfRows(); ++row) balances.push_back(text(source.objectValue("balance", row)));
    EXPECT_EQ((std::vector<std::string>{"$ -30.00 (red)", "$ -25.00 (red)", "$ 75.00"}), balances);
}

TEST_F(TLTransactionDataSourceTest, TheTableShowsAnImagePerStatusAndTheSplitImageForSplits)
{
    TLTransactionDataSource source(reg.get(), &images);
    // Status n falls on day n + 1, so in date order the row number equals the status. The loop
    // below relies on that when it passes row to imageForStatus.
    for (int status = 0; status < 4; ++status) add(checking, -1, status + 1, "s" + std::to_string(status), "", status);
    TLETransaction* split = addSplitTransfer(checking, savings, 3, 9);
    source.setAccount(checking);
    ASSERT_EQ(5, source.numberOfRows());

    std::vector<std::shared_ptr<const TLImage>> shown;
    for (int row = 0; row < 4; ++row) {
        TLColumnValue value = source.objectValue("statusImage", row);
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const TLImage>>(value));
        shown.push_back(std::get<std::shared_ptr<const TLImage>>(value));
        EXPECT_EQ(source.imageForStatus(row), shown.back());
    }
    for (const auto& image : shown) EXPECT_NE(nullptr, image);
    // The set compares pointers, so a size of 4 means that no two statuses share an image.
    EXPECT_EQ(4u, std::set<std::shared_ptr<const TLImage>>(shown.begin(), shown.end()).size());
    EXPECT_EQ(source.imageForStatus(1), source.imageForStatus(7));  // any other status: cleared

    // Day 9 puts the split transaction after the four others, in row 4.
    ASSERT_EQ(split, source.transactionAtRow(4));
    TLColumnValue icon = source.objectValue("icon", 4);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const TLImage>>(icon));
    EXPECT_EQ(source.splitImage(), std::get<std::shared_ptr<const TLImage>>(icon));
    EXPECT_NE(nullptr, source.splitImage());
    // A row without splits has an empty icon value, not an image pointer that is null.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(source.objectValue("icon", 0)));
}

}  // namespace
