/*
 * Checks that a currency's formatter writes and parses amounts with its symbol, colours negatives
 * and follows the show-decimals setting, which can come from an update call or from the stored
 * preference. A last test looks up resource images by name.
 */
#include "TWCurrencyFormatter.h"

#include "TWAppTest.h"
#include "TWImageProvider.h"
#include "TWMetaTypes.h"
#include "TWTestCurrency.h"

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid number.
fe::Decimal dec(const char* text) { return *fe::Decimal::parse(text); }

using TWCurrencyFormatterTest = TWAppTest;

TEST_F(TWCurrencyFormatterTest, ShowsTheCurrencysFormatAndFollowsShowDecimalsKeepingItsSymbol)
{
    TWTestCurrency euro("€");
    std::shared_ptr<TWCurrencyFormatter> formatter = TWCurrencyFormatter::forCurrency(euro.get());
    QVariant amount = QVariant::fromValue(dec("1234.5"));
    EXPECT_EQ("€ 1,234.50", formatter->stringForObjectValue(amount).toStdString());
    EXPECT_EQ("€ -3.00", formatter->stringForObjectValue(QVariant::fromValue(TLMoney(dec("-3"), euro.get()))).toStdString());
    // The colour follows the exact value: -0.004 is red although it rounds to zero at two
    // decimals.
    EXPECT_EQ(QColor(Qt::red), formatter->textColorForObjectValue(QVariant::fromValue(dec("-0.004"))));
    EXPECT_FALSE(formatter->textColorForObjectValue(amount).isValid());
    EXPECT_EQ(dec("-12.5"), formatter->objectValueForString("€ -12.50")->value<fe::Decimal>());
    EXPECT_FALSE(formatter->objectValueForString("€ 12.5x").has_value());

    // Without decimals 1234.5 becomes 1,235, so a half rounds up here, not to the even 1,234. The
    // amount is untouched, and the cents return below.
    TWFormatter::update(formatter.get(), false);
    EXPECT_EQ("€ 1,235", formatter->stringForObjectValue(amount).toStdString());
    TWFormatter::update(formatter.get(), true);
    EXPECT_EQ("€ 1,234.50", formatter->stringForObjectValue(amount).toStdString());

    TWTestCurrency yen("¥");
    std::shared_ptr<TWCurrencyFormatter> yenFormatter = TWCurrencyFormatter::forCurrency(yen.get());
    // Turning decimals on adds none for this currency, whose own format has no fraction digits.
    TWFormatter::update(yenFormatter.get(), true);
    EXPECT_EQ("¥ 1,235", yenFormatter->stringForObjectValue(amount).toStdString());
}

TEST_F(TWCurrencyFormatterTest, TheNumberFormatOfTheCurrencyComesFromThePreference)
{
    // Set before the formatter is created, which then starts without decimals.
    defaults().setBool("showDecimals", false);
    TWTestCurrency none(std::nullopt);
    EXPECT_EQ("$ 2,500", TWCurrencyFormatter::forCurrency(none.get())->stringForObjectValue(2500).toStdString());
}

TEST(TWImageProvider, AnswersTheResourceImagesByName)
{
    TWImageProvider provider;
    auto title = std::dynamic_pointer_cast<const TWImage>(provider.imageNamed("tellomar_title"));
    ASSERT_NE(nullptr, title);
    EXPECT_FALSE(title->image().isNull());
    EXPECT_EQ(nullptr, provider.imageNamed("NoSuchImage"));
}

}  // namespace
