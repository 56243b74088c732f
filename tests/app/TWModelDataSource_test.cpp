/*
 * Exercises the lists behind combo boxes: lookup and completion by text, and how the box follows
 * the records. The data sources answer from sorted names, match without regard to case, and report
 * a missing text as the item count. TWComboBox sits on top: it reloads when payees change,
 * completes while typing, and reports a commit when editing ends. Payees start out empty here, so
 * those tests create their own.
 */
#include "TWModelDataSource.h"

#include <QtTest/QTest>

#include "TLECategory.h"
#include "TLEClass.h"
#include "TLEPayee.h"
#include "TLTransactionSheetTestSupport.h"
#include "TWCategoriesDataSource.h"
#include "TWClassesDataSource.h"
#include "TWComboBox.h"
#include "TWPayeesDataSource.h"

namespace {

using TWModelDataSourceTest = TLSheetTest;

TEST_F(TWModelDataSourceTest, CompletionTakesTheFirstCaseInsensitivePrefixElseTheTypedText)
{
    TWCategoriesDataSource categories;
    struct Case {
        const char* typed;
        const char* completed;
    };
    const Case cases[] = {
        {"gro", "Groceries"},       // either case
        {"AUTO:f", "Auto:Fuel"},    // full names, in full-name order
        {"a", "ATM Fees"},          // the first in order wins
        {"Groceries and more", "Groceries and more"},  // longer than every entry
        {"zz", "zz"},
        {"[sav", "[Savings]"},      // transfer categories are listed too
    };
    // The seeded names decide the first "a": whatever it is, it is the first full name starting with it.
    const auto& texts = categories.values();
    ASSERT_FALSE(texts.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string expected = c.completed;
        // The table's "ATM Fees" is replaced by the first listed name starting with a or A, so the
        // case does not depend on which seeded name sorts first.
        if (std::string(c.typed) == "a") {
            for (const auto& text : texts)
                if (text && (text->front() == 'a' || text->front() == 'A')) {
                    expected = *text;
                    break;
                }
        }
        EXPECT_EQ(expected, categories.completedString(c.typed));
    }
}

TEST_F(TWModelDataSourceTest, AMissingTextsIndexIsTheCountAndPastTheEndHasNoValue)
{
    TWClassesDataSource classes;
    const size_t count = classes.numberOfItems();
    ASSERT_GT(count, 0u);
    // The count is one past the last valid index, so callers must compare with it before using the
    // result; asking for that item gives no value.
    EXPECT_EQ(count, classes.indexOfItemWithStringValue("No Such Class"));
    EXPECT_EQ(std::nullopt, classes.objectValueForItemAtIndex(count));
    // The index lookup ignores case, yet the item keeps its stored spelling, "Personal".
    const size_t personal = classes.indexOfItemWithStringValue("PERSONAL");
    ASSERT_LT(personal, count);
    EXPECT_EQ(std::optional<std::string>("Personal"), classes.objectValueForItemAtIndex(personal));
}

TEST_F(TWModelDataSourceTest, ANullTextNeverMatchesAndWildcardsAreThemselves)
{
    // Saved without a name, this payee still takes a place in the list, which is why two items are
    // counted below.
    TLEPayee* unnamed = TLEPayee::create();
    unnamed->save();
    TLEPayee::findOrCreateByName("ABC", true);
    TWPayeesDataSource payees;
    EXPECT_EQ(2u, payees.numberOfItems());
    // In an SQL LIKE pattern the underscore would match any character and complete this to "ABC";
    // taken literally, it matches nothing and the typed text comes back.
    EXPECT_EQ("A_", payees.completedString("A_"));
    EXPECT_EQ("ABC", payees.completedString("ab"));
    // An empty text does not match the nameless payee either, so the result is the count.
    EXPECT_EQ(payees.numberOfItems(), payees.indexOfItemWithStringValue(""));
}

TEST_F(TWModelDataSourceTest, TheComboBoxReloadsWhenARecordIsCreatedRenamedOrDeleted)
{
    TWPayeesDataSource payees;
    TWComboBox box(window);
    box.setDataSource(&payees);
    EXPECT_EQ(0, box.count());
    TLEPayee* grocer = TLEPayee::findOrCreateByName("Grocer", true);
    ASSERT_EQ(1, box.count());
    EXPECT_EQ(QStringLiteral("Grocer"), box.itemText(0));
    TLEPayee::findOrCreateByName("Baker", true);
    ASSERT_EQ(2, box.count());
    // Baker was created later but sorts before Grocer, so it takes index 0.
    EXPECT_EQ(QStringLiteral("Baker"), box.itemText(0));
    grocer->setName(std::string("Apothecary"));
    grocer->save();
    // The renamed record moves as well as changes: Apothecary now sorts ahead of Baker.
    EXPECT_EQ(QStringLiteral("Apothecary"), box.itemText(0));
    grocer->deleteRecord();
    ASSERT_EQ(1, box.count());
    EXPECT_EQ(QStringLiteral("Baker"), box.itemText(0));
}

TEST_F(TWModelDataSourceTest, TheComboBoxCompletesTypingAndCommitsOnlyWhenEditingEnds)
{
    TLEPayee::findOrCreateByName("Grocer", true);
    TWPayeesDataSource payees;
    TWComboBox box(window);
    box.setDataSource(&payees);
    QStringList commits;
    QObject::connect(&box, &TWComboBox::committed, [&](const QString& text) { commits << text; });
    box.setFocus();
    QTest::keyClicks(&box, "gr");
    EXPECT_EQ(QStringLiteral("Grocer"), box.currentText());
    // Typing "gr" takes the entry's own capitals, "Grocer", and selects the four letters that were
    // added, so that the next key replaces them.
    EXPECT_EQ(QStringLiteral("ocer"), box.lineEdit()->selectedText());
    EXPECT_TRUE(commits.isEmpty());
    // Typing on replaces the completed part; deleting does not complete again.
    QTest::keyClick(&box, Qt::Key_Backspace);
    // Backspace removes only the selected "ocer". Completing again here would make the text
    // impossible to shorten.
    EXPECT_EQ(QStringLiteral("Gr"), box.currentText());
    QTest::keyClick(&box, Qt::Key_Return);
    // Return commits the text as it stands, "Gr", once, without completing it.
    EXPECT_EQ(QStringList{QStringLiteral("Gr")}, commits);
}

}  // namespace
