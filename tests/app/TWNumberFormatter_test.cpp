/*
 * Checks formatting and parsing of amounts and dates without an application fixture. The number
 * formatter takes a pattern plus separators, prints decimals, doubles and integers, and reads its
 * own output back to the same value. Text it cannot read gives no value. The shared update() call
 * switches a formatter between the two money patterns, but leaves a subclass with its own pattern
 * alone.
 */
#include "TWNumberFormatter.h"

#include <gtest/gtest.h>

#include "TWDateFormatter.h"
#include "TWMetaTypes.h"

namespace {

// The text must be a valid number, since the parse result is dereferenced unchecked.
fe::Decimal dec(const char* text) { return *fe::Decimal::parse(text); }

TEST(TWNumberFormatter, FormatsTheThreeSections)
{
    // Halves round away from zero: 2.5 without decimals gives $3, where rounding to even would
    // give $2, and -999.5 gives -$1,000, gaining a digit and a separator. The minus sign goes
    // before the dollar sign. The percent pattern does not multiply by 100, so 12.34 prints as
    // 12.3 %.
    struct Row {
        const char* format;
        const char* value;
        char decimal;
        char grouping;
        const char* expected;
    } rows[] = {
        {TWNumberFormatter::kMoneyFormatWithDecimals, "1234.5", '.', ',', "$1,234.50"},
        {TWNumberFormatter::kMoneyFormatWithDecimals, "0", '.', ',', "$0.00"},
        {TWNumberFormatter::kMoneyFormatWithDecimals, "-5", '.', ',', "-$5.00"},
        {TWNumberFormatter::kMoneyFormatWithDecimals, "2.675", '.', ',', "$2.68"},
        {TWNumberFormatter::kMoneyFormatWithDecimals, "-1234567.891", '.', ',', "-$1,234,567.89"},
        {TWNumberFormatter::kMoneyFormatWithDecimals, "1234.5", ',', '.', "$1.234,50"},
        {TWNumberFormatter::kMoneyFormatWithoutDecimals, "2.5", '.', ',', "$3"},
        {TWNumberFormatter::kMoneyFormatWithoutDecimals, "0", '.', ',', "$0"},
        {TWNumberFormatter::kMoneyFormatWithoutDecimals, "-999.5", '.', ',', "-$1,000"},
        {"#,##0.00", "-3", '.', ',', "-3.00"},
        {"0.0 %", "12.34", '.', ',', "12.3 %"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + row.value);
        TWNumberFormatter formatter{QString::fromLatin1(row.format)};
        // Fixed separators keep the expected texts independent of the machine's locale.
        formatter.setSeparators(row.decimal, row.grouping);
        EXPECT_EQ(row.expected, formatter.stringForObjectValue(QVariant::fromValue(dec(row.value))).toStdString());
    }
    // A formatter built without a pattern uses the money format with two decimals.
    TWNumberFormatter formatter;
    formatter.setSeparators('.', ',');
    EXPECT_EQ("$12.50", formatter.stringForObjectValue(12.5).toStdString());
    EXPECT_EQ("$7.00", formatter.stringForObjectValue(7).toStdString());
}

TEST(TWNumberFormatter, ReadsWhatItPrintsAndRefusesTheRest)
{
    TWNumberFormatter formatter;
    formatter.setSeparators('.', ',');
    // Each value has at most two decimals; a third would be rounded away in print and could not
    // come back equal.
    for (const char* value : {"1234.5", "0", "-5", "-1234567.89", "0.01"}) {
        SCOPED_TRACE(value);
        QVariant typed = QVariant::fromValue(dec(value));
        std::optional<QVariant> read = formatter.objectValueForString(formatter.stringForObjectValue(typed));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(dec(value), read->value<fe::Decimal>());
    }
    // The dollar sign is optional, and the minus may also follow it, as in "$-4".
    EXPECT_EQ(dec("-12.3"), formatter.objectValueForString("-12.3")->value<fe::Decimal>());
    EXPECT_EQ(dec("-4"), formatter.objectValueForString("$-4")->value<fe::Decimal>());
    // Refused are texts without digits, trailing letters, an empty or leading group, and a second
    // decimal point.
    for (const char* bad : {"", "$", "12abc", "1,,234", ",5", "$1.2.3", "twelve"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(formatter.objectValueForString(bad).has_value());
    }
}

TEST(TWNumberFormatter, OnlyAPlainNumberFormatterTakesTheShowDecimalsFormats)
{
    class PercentFormatter : public TWNumberFormatter {
    public:
        // Deriving is enough to be left out: update() keeps this pattern even though the object is
        // a TWNumberFormatter.
        PercentFormatter() : TWNumberFormatter("0.0 %") {}
    };
    TWNumberFormatter plain;
    PercentFormatter percent;
    TWFormatter::update(&plain, false);
    TWFormatter::update(&percent, false);
    EXPECT_EQ(TWNumberFormatter::kMoneyFormatWithoutDecimals, plain.format().toStdString());
    EXPECT_EQ("0.0 %", percent.format().toStdString());
    TWFormatter::update(&plain, true);
    EXPECT_EQ(TWNumberFormatter::kMoneyFormatWithDecimals, plain.format().toStdString());
}

TEST(TWDateFormatter, ShowsTheLocalDayInShortStyle)
{
    // The short style depends on the locale, so US English is given explicitly.
    TWDateFormatter formatter(QLocale::ShortFormat, QLocale(QLocale::English, QLocale::UnitedStates));
    // 2007-03-09 23:30 in Oslo (the tests' zone) is 22:30 GMT.
    fe::Date date = fe::Date::fromUnix(1173479400);
    EXPECT_EQ("3/9/07", formatter.stringForObjectValue(QVariant::fromValue(date)).toStdString());
    std::optional<QVariant> read = formatter.objectValueForString("3/9/07");
    ASSERT_TRUE(read.has_value());
    // Compares the printed day only; the time of day is not in the text and cannot be read back.
    EXPECT_EQ("3/9/07", formatter.stringForObjectValue(*read).toStdString());
    EXPECT_FALSE(formatter.objectValueForString("not a date").has_value());
}

}  // namespace
