/*
 * Checks the register's filter by account, search terms and status, first as a term splitter, then
 * on saved transactions, and finally inside a live array. A transaction is asked whether it
 * matches a filter, and it adds conditions of its own to the filter's. The fixture opens a
 * migrated database and creates two accounts before a test adds its rows. Dates matter just in the
 * array test, where they set the order.
 */
#include "TLAccountAndFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "FeDynamicArray.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"

namespace {

using tl::test::MigratedDatabase;

const fe::Date kDay = fe::Date::fromReference(700000000);

// db is a member, so the database is open before the constructor body saves anything, and it
// outlives that body's work.
class TLAccountAndFilterTest : public ::testing::Test {
protected:
    TLAccountAndFilterTest()
    {
        // Must come before add(), which asks for the deposit type.
        TLETransactionType::loadDefaults();
        checking = makeAccount("Checking");
        savings = makeAccount("Savings");
    }

    static TLEAccount* makeAccount(const std::string& name)
    {
        TLEAccount* account = TLEAccount::create();
        account->setName(name);
        account->save();
        return account;
    }
    // The defaults describe an ordinary uncleared transaction. A kind of 1 makes a template and 2
    // a memorized transaction.
    static TLETransaction* add(TLEAccount* account, const std::string& payee, int status = 0, int accepted = 0, int kind = 0,
                               fe::Date date = kDay)
    {
        TLETransaction* transaction = TLETransaction::createTransaction(account);
        transaction->setPayeeName(payee);
        transaction->setType(TLETransactionType::deposit());
        transaction->setStatus(status);
        transaction->setAccepted(accepted);
        transaction->setKind(kind);
        transaction->setDate(date);
        transaction->save();
        return transaction;
    }

    MigratedDatabase db;
    TLEAccount* checking = nullptr;
    TLEAccount* savings = nullptr;
};

TEST(TLAccountAndFilterTerms, SplitAtBlanksOnlyAndDropEmptyPieces)
{
    struct Case {
        const char* text;
        std::vector<std::string> terms;
    };
    // Only the space character separates: a tab or newline stays inside its term, and runs of
    // spaces leave no empty terms.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"  gas   rent  ", {"gas", "rent"}},
        {"one", {"one"}},
        {"tab\there new\nline", {"tab\there", "new\nline"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.terms, TLAccountAndFilter::termsOf(c.text));
        // The constructor splits the text by the same rule, and needs no account for that.
        EXPECT_EQ(c.terms, TLAccountAndFilter(c.text, nullptr).terms());
    }
}

TEST_F(TLAccountAndFilterTest, StatusFiltersLetThroughWhatTheirTableSays)
{
    // Uncleared, cleared, reconciled, void, downloaded awaiting review.
    std::vector<TLETransaction*> rows = {add(checking, "a", 0), add(checking, "b", 1), add(checking, "c", 2),
                                         add(checking, "d", 3), add(checking, "e", 0, 1)};
    struct Case {
        int status;
        std::string passing;
    };
    // Status 0 passes cleared rows and 1 the uncleared rest; 2 passes reconciled rows and 3 the
    // rest; 4 passes rows waiting to be accepted. Other numbers, such as -1, 5 and -7, do not
    // restrict. For example, 3 drops just "c" and leaves "abde".
    const Case cases[] = {{-1, "abcde"}, {0, "b"}, {1, "acde"}, {2, "c"}, {3, "abde"}, {4, "e"}, {5, "abcde"}, {-7, "abcde"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The empty text gives no terms, so the status alone decides among these rows of one
        // account.
        TLAccountAndFilter filter("", checking, c.status);
        std::string passing;
        for (TLETransaction* row : rows)
            if (row->matchesAccountAndFilter(filter)) passing += *row->payeeName();
        EXPECT_EQ(c.passing, passing);
    }
}

TEST_F(TLAccountAndFilterTest, TermsPassATransactionContainingAnyOfThemInItsOwnAccountOnly)
{
    TLETransaction* gas = add(checking, "Gas Station");
    TLETransaction* rent = add(checking, "Landlord");
    // The payee does not contain "rent", so this row can pass only through its memo, and only if
    // case is ignored.
    rent->setMemo("March RENT");
    rent->save();
    TLETransaction* other = add(checking, "Grocer");
    TLETransaction* elsewhere = add(savings, "Gas Station");

    TLAccountAndFilter filter("  gas   rent ", checking);
    EXPECT_EQ((std::vector<std::string>{"gas", "rent"}), filter.terms());
    EXPECT_TRUE(gas->matchesAccountAndFilter(filter));
    EXPECT_TRUE(rent->matchesAccountAndFilter(filter));
    EXPECT_FALSE(other->matchesAccountAndFilter(filter));
    EXPECT_FALSE(elsewhere->matchesAccountAndFilter(filter));
    // Without terms the account still decides, so a row of the savings account is refused here and
    // passes the next filter.
    EXPECT_FALSE(elsewhere->matchesAccountAndFilter(TLAccountAndFilter("", checking)));
    EXPECT_TRUE(elsewhere->matchesAccountAndFilter(*TLAccountAndFilter::filter("", savings)));
}

TEST_F(TLAccountAndFilterTest, TemplatesAndMemorizedTransactionsNeverMatch)
{
    TLETransaction* templ = add(checking, "x", 0, 0, 1);
    TLETransaction* memorized = add(checking, "x", 0, 0, 2);
    TLAccountAndFilter filter("", checking);
    // The filter itself accepts the template; it is the transaction's own matchesAccountAndFilter
    // that refuses it because of its kind. Callers that want ordinary rows must therefore ask the
    // transaction.
    EXPECT_TRUE(filter.matches(*templ));
    EXPECT_FALSE(templ->matchesAccountAndFilter(filter));
    EXPECT_FALSE(memorized->matchesAccountAndFilter(filter));
}

// The register view's rows: all transactions, by date, kept to those that match the filter.
class RegisterRows : public FeDynamicArrayDelegate {
public:
    // Sets up a live array over all transactions, sorted by date. The include test receives the
    // filter as its object, and naming "account" lets a change of that key put a row to the test
    // again.
    explicit RegisterRows(std::shared_ptr<const TLAccountAndFilter> filter)
        : array(TLETransaction::entityClass(), FeDynamicArray::finder(&TLETransaction::transactions),
                FeDynamicArray::comparator(&TLETransaction::compareByDate), "date")
    {
        array.setIncludeSelector(TLAccountAndFilter::includeTest(), "account", true);
        array.setIncludeObject(std::move(filter));
        // The delegate goes in last, so no notice from the setup can reach the counter.
        array.setDelegate(this);
    }
    void arrayChanged() override { ++changes; }
    std::string payees() const
    {
        std::string out;
        for (FeBase* row : array.array()) out += *static_cast<TLETransaction*>(row)->payeeName();
        return out;
    }

    FeDynamicArray array;
    int changes = 0;
};

TEST_F(TLAccountAndFilterTest, RegisterRowsLoseATransactionMovedAwayAndGainOneMovedInOnlyAtTheNextRebuild)
{
    // By date the order is a, then c five seconds later, then b after ten. The template t belongs
    // to the account but must not show up.
    add(checking, "a", 0, 0, 0, kDay);
    TLETransaction* b = add(checking, "b", 0, 0, 0, kDay.addingSeconds(10));
    TLETransaction* c = add(savings, "c", 0, 0, 0, kDay.addingSeconds(5));
    add(checking, "t", 0, 0, 1);
    RegisterRows rows(TLAccountAndFilter::filter("", checking));
    EXPECT_EQ("ab", rows.payees());

    // b is in the array, so its change of account is noticed: the row goes at once, with a single
    // notice.
    b->setAccount(savings);
    EXPECT_EQ("a", rows.payees());
    EXPECT_EQ(1, rows.changes);
    // c is not among the rows, so its move into the account goes unnoticed until something
    // rebuilds the array.
    c->setAccount(checking);
    EXPECT_EQ("a", rows.payees());
    // Setting the filter again, even an equal one, tests all transactions anew; c now follows a by
    // date.
    rows.array.setIncludeObject(TLAccountAndFilter::filter("", checking));
    EXPECT_EQ("ac", rows.payees());

    // Without a filter object nothing passes.
    rows.array.setIncludeObject(std::any());
    EXPECT_EQ("", rows.payees());
}

}  // namespace
