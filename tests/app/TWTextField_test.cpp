/*
 * Checks how a text field turns typed text into a decimal value and back through a shared money
 * formatter, and how the paste variant answers Ctrl+A, Ctrl+V and Ctrl+Q. The tests act as a user
 * would: they set the text first and then emit editingFinished, since that signal is the commit
 * step they examine.
 */
#include "TWTextField.h"

#include <QtTest/QTest>

#include <QClipboard>
#include <QGuiApplication>

#include "TWAppTest.h"
#include "TWDisplayPreferences.h"
#include "TWMetaTypes.h"
#include "TWNumberFormatter.h"
#include "TWTextFieldWithPasteHack.h"

namespace {

using TWTextFieldTest = TWAppTest;

TEST_F(TWTextFieldTest, TypedTextThatReadsBecomesTheValueAndTheRestIsPutBack)
{
    TWTextField field;
    auto money = std::make_shared<TWNumberFormatter>();
    money->setSeparators('.', ',');
    field.setFormatter(money);
    field.setObjectValue(QVariant::fromValue(fe::Decimal(12)));
    EXPECT_EQ("$12.00", field.text().toStdString());

    int changes = 0;
    // Connected after the first setObjectValue, so the count covers only the two commits below:
    // "1,234.5" counts once and the refused "12abc" adds nothing.
    QObject::connect(&field, &TWTextField::objectValueChanged, [&] { ++changes; });
    field.setText("1,234.5");
    emit field.editingFinished();
    EXPECT_EQ(*fe::Decimal::parse("1234.5"), field.objectValue().value<fe::Decimal>());
    EXPECT_EQ("$1,234.50", field.text().toStdString());
    field.setText("12abc");
    emit field.editingFinished();
    EXPECT_EQ("$1,234.50", field.text().toStdString());
    EXPECT_EQ(1, changes);
}

TEST_F(TWTextFieldTest, TheMoneyFormatFollowsTheNotificationUntilTheFieldGoes)
{
    auto money = std::make_shared<TWNumberFormatter>();
    money->setSeparators('.', ',');
    {
        TWTextField field;
        field.setFormatter(money);
        field.setObjectValue(QVariant::fromValue(*fe::Decimal::parse("1999.99")));
        // Hiding decimals rounds what is shown, 1999.99 to $2,000, and leaves the value alone, so
        // the next post can bring the cents back.
        fe::NotificationCenter::defaultCenter().post(TWDisplayPreferences::kAppPrefsChanged, nullptr, {{"showDecimals", false}});
        EXPECT_EQ("$2,000", field.text().toStdString());
        fe::NotificationCenter::defaultCenter().post(TWDisplayPreferences::kAppPrefsChanged, nullptr, {{"showDecimals", true}});
        EXPECT_EQ("$1,999.99", field.text().toStdString());
    }
    // A destroyed field no longer listens: the post reaches no dangling observer.
    fe::NotificationCenter::defaultCenter().post(TWDisplayPreferences::kAppPrefsChanged, nullptr, {{"showDecimals", false}});
    // The formatter outlives the field because the test shares ownership. A field that still
    // listened would have switched it to the format without decimals.
    EXPECT_EQ(TWNumberFormatter::kMoneyFormatWithDecimals, money->format().toStdString());
}

TEST_F(TWTextFieldTest, ThePasteHackFieldHandlesItsThreeKeys)
{
    TWTextFieldWithPasteHack field;
    field.show();
    field.setFocus();
    field.setText("old");
    QGuiApplication::clipboard()->setText("12.50");

    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ("old", field.selectedText().toStdString());
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ("12.50", field.text().toStdString());
    // A plain line edit leaves the caret after pasted text; here the pasted text stays selected.
    EXPECT_EQ("12.50", field.selectedText().toStdString());
    QTest::keyClick(&field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(1, m_seam->terminateCount());
    // Other keys are the field's own.
    QTest::keyClick(&field, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    // Still one, so an added Shift keeps the key from counting as Ctrl+Q.
    EXPECT_EQ(1, m_seam->terminateCount());
}

}  // namespace
