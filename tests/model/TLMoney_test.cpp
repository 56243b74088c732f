#include "TLMoney.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>

#include "FeLog.h"
#include "FeUserDefaults.h"
#include "ModelTestSupport.h"
#include "TLECurrency.h"

using fe::Decimal;

namespace fe {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Decimal. Failures then show the number as text.
void PrintTo(const Decimal& d, std::ostream* os) { *os << d.toString(); }
}  // namespace fe

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid number.
Decimal dec(const char* text) { return *Decimal::parse(text); }

// The decimal separator comes first, the grouping separator second.
const TLMoneyFormatter::Separators kEnglish{".", ","};
const TLMoneyFormatter::Separators kGerman{",", "."};

class TLMoneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A memory store keeps the tests away from real settings and gives each test a fresh
        // start.
        fe::UserDefaults::setStandard(std::make_unique<fe::UserDefaults>(fe::UserDefaults::makeMemoryStore()));
        TLMoneyFormatter::setLocaleSeparators(kEnglish);
    }
    void TearDown() override
    {
        // The separators are shared by the whole process, and tests change them, so they are put
        // back here.
        TLMoneyFormatter::setLocaleSeparators(kEnglish);
        fe::UserDefaults::setStandard(nullptr);
    }

    // Saved at once; currency id 1 is the base while no setting says otherwise.
    TLECurrency* currency(std::optional<std::string> symbol, int id, double rate)
    {
        TLECurrency* c = TLECurrency::create({{"currencyId", id}, {"conversion", rate}});
        // Set separately so that nullopt can be passed on as a missing symbol, which differs from
        // an empty one.
        c->setSymbol(std::move(symbol));
        c->save();
        return c;
    }
    void showDecimals(bool on) { fe::UserDefaults::standard().setBool("showDecimals", on); }

    tl::test::MigratedDatabase m_db;
};

}  // namespace

TEST_F(TLMoneyTest, FormatsUnderBothSeparatorConventions)
{
    struct Row {
        const char* name;
        const char* amount;
        std::optional<std::string> symbol;
        bool decimals;
        const char* english;
        const char* german;
        bool red;
    };
    // Red goes by the sign of the amount and not by what is shown: -0.004 appears as -0.00 and is
    // red. The tie 2.675 gives 2.68 because the amount is an exact decimal; a double would lie
    // slightly below the tie and give 2.67.
    const Row rows[] = {
        {"grouped positive", "1234.5", "$", true, "$ 1,234.50", "$ 1.234,50", false},
        {"zero section", "0", "$", true, "$ 0.00", "$ 0,00", false},
        {"grouped negative", "-1234.5", "$", true, "$ -1,234.50", "$ -1.234,50", true},
        {"small negative", "-5", "$", true, "$ -5.00", "$ -5,00", true},
        {"millions", "1234567.891", "$", true, "$ 1,234,567.89", "$ 1.234.567,89", false},
        {"display rounds half away from zero", "2.675", "$", true, "$ 2.68", "$ 2,68", false},
        {"negative tie", "-2.675", "$", true, "$ -2.68", "$ -2,68", true},
        {"rounds to zero but keeps its sign", "-0.004", "$", true, "$ -0.00", "$ -0,00", true},
        {"positive rounding to zero", "0.004", "$", true, "$ 0.00", "$ 0,00", false},
        {"no decimals: zero", "0", "$", false, "$ 0", "$ 0", false},
        {"no decimals: tie", "2.5", "$", false, "$ 3", "$ 3", false},
        {"no decimals: negative", "-1234.5", "$", false, "$ -1,235", "$ -1.235", true},
        {"yen never shows decimals", "1234.56", "¥", true, "¥ 1,235", "¥ 1.235", false},
        {"yen zero", "0", "¥", true, "¥ 0", "¥ 0", false},
        {"empty symbol stays", "5", "", true, " 5.00", " 5,00", false},
        {"missing symbol is the dollar", "5", std::nullopt, true, "$ 5.00", "$ 5,00", false},
        {"other symbol", "999.999", "EUR", true, "EUR 1,000.00", "EUR 1.000,00", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        showDecimals(row.decimals);
        TLECurrency* c = currency(row.symbol, 7, 1.0);
        for (const auto& [separators, expected] : {std::pair{kEnglish, row.english}, std::pair{kGerman, row.german}}) {
            TLMoneyFormatter::setLocaleSeparators(separators);
            // Built anew for each convention, since a money value that has been shown once would
            // keep the formatter with the earlier separators.
            const TLMoney money(dec(row.amount), c);
            EXPECT_EQ(expected, money.description());
            EXPECT_EQ(expected, money.styledValue().text);
            EXPECT_EQ(row.red, money.styledValue().red);
            // The same text must come from a formatter that is given its separators directly,
            // without the locale setting.
            EXPECT_EQ(expected, TLMoney::formatterForCurrency(c, separators)->stringFromDecimal(dec(row.amount)));
        }
    }
}

TEST_F(TLMoneyTest, FormatTextFillsSymbolAndDecimalSeparator)
{
    TLECurrency* dollar = currency("$", 2, 1.0);
    // The positive and negative sections keep the pattern's own notation whatever the separators
    // are. Only the zero section is literal text and so carries the German comma.
    EXPECT_EQ("$ #,##0.00;$ 0,00;$ -#,##0.00", TLMoney::formatterForCurrency(dollar, kGerman)->format());
    EXPECT_EQ("¥ #,##0;¥ 0;¥ -#,##0", TLMoney::formatterForCurrency(currency("¥", 3, 1.0), kEnglish)->format());
    showDecimals(false);
    EXPECT_EQ("$ #,##0;$ 0;$ -#,##0", TLMoney::formatterForCurrency(dollar, kEnglish)->format());
}

TEST_F(TLMoneyTest, ExactSumOfTenthsIsZeroNotRed)
{
    // In doubles 0.3 - 0.1 - 0.2 leaves a tiny negative rest, which would turn the zero red.
    TLMoney sum = TLMoney::moneyWithAmount(0.3);
    sum.add(TLMoney::moneyWithAmount(-0.1));
    sum.add(TLMoney::moneyWithAmount(-0.2));
    EXPECT_TRUE(sum.amount().isZero());
    EXPECT_EQ(0.0, sum.doubleValue());
    EXPECT_EQ("$ 0.00", sum.description());
    EXPECT_FALSE(sum.styledValue().red);
}

TEST_F(TLMoneyTest, ConvertsByTheQuotientOfRates)
{
    currency("$", 1, 1.0);
    TLECurrency* two = currency("A", 2, 2.0);
    TLECurrency* eighty = currency("B", 3, 0.8);
    TLECurrency* half = currency("C", 4, 0.5);
    TLECurrency* three = currency("D", 5, 3.0);

    // Amounts are multiplied by the target's rate and divided by the source's: 100 / 2 = 50, 100 *
    // 0.8 = 80, and 100 * 0.5 / 2 = 25.
    EXPECT_EQ(Decimal(50), TLMoney(100, two).convertToBaseCurrency().amount());
    EXPECT_EQ(Decimal(80), TLMoney(100).convertToCurrency(eighty).amount());
    EXPECT_EQ(Decimal(25), TLMoney(100, two).convertToCurrency(half).amount());

    const TLMoney third = TLMoney(100, three).convertToBaseCurrency();
    // A result in the base currency carries no currency object; null stands for the base.
    EXPECT_EQ(nullptr, third.currency());
    EXPECT_EQ("$ 33.33", third.description());

    const TLMoney converted = TLMoney(100, two).convertToCurrency(half);
    EXPECT_EQ(half, converted.currency());
    const TLMoney same = converted.convertToCurrency(half);
    EXPECT_EQ(converted.amount(), same.amount());
    EXPECT_EQ(half, same.currency());
}

TEST_F(TLMoneyTest, BaseCurrencyConvertsAtOneWhateverItsStoredRate)
{
    TLECurrency* base = currency("$", 1, 4.0);
    ASSERT_TRUE(base->isBase());
    TLECurrency* two = currency("A", 2, 2.0);
    // The base counts as rate 1, giving 100 * 2 / 1 = 200. With its stored 4.0 it would be 50.
    EXPECT_EQ(Decimal(200), TLMoney(100, base).convertToCurrency(two).amount());
    EXPECT_EQ(Decimal(100), TLMoney(100, base).convertToBaseCurrency().amount());
}

TEST_F(TLMoneyTest, UnusableRateConvertsAsOneAndIsLoggedOnce)
{
    fe::LogCapture log;
    TLECurrency* zero = currency("Z", 40, 0.0);
    TLECurrency* negative = currency("N", 41, -1.0);
    TLECurrency* infinite = currency("I", 42, std::numeric_limits<double>::infinity());
    TLECurrency* two = currency("A", 2, 2.0);

    // A rate of zero, below zero or infinite counts as 1, both as source and as target, so no
    // division by zero or change of sign gets into an amount.
    EXPECT_EQ(Decimal(100), TLMoney(100, zero).convertToBaseCurrency().amount());
    EXPECT_EQ(Decimal(200), TLMoney(100, zero).convertToCurrency(two).amount());
    EXPECT_EQ(Decimal(50), TLMoney(100, two).convertToCurrency(zero).amount());
    EXPECT_EQ(Decimal(100), TLMoney(100, negative).convertToBaseCurrency().amount());
    EXPECT_EQ(Decimal(100), TLMoney(100, infinite).convertToBaseCurrency().amount());

    int zeroLines = 0;
    // The space after the number keeps a longer id such as 400 from matching; each hit adds one.
    // The zero rate was used three times above but may leave just one line.
    for (const std::string& line : log.lines()) zeroLines += line.find("Currency 40 ") != std::string::npos;
    EXPECT_EQ(1, zeroLines);
    EXPECT_TRUE(log.contains("Currency 41 "));
    EXPECT_TRUE(log.contains("Currency 42 "));
}

TEST_F(TLMoneyTest, AddConvertsTheOtherAndKeepsItsCurrency)
{
    TLECurrency* two = currency("A", 2, 2.0);
    TLMoney money(10, two);
    // Asked for before the change, so that a text remembered from here would be noticed below.
    EXPECT_EQ("A 10.00", money.styledValue().text);
    // The added amount has no currency and so counts as base: -30 * 2 = -60, and 10 - 60 = -50 in
    // the receiver's currency.
    money.add(TLMoney(-30));
    EXPECT_EQ(two, money.currency());
    EXPECT_EQ(Decimal(-50), money.amount());
    EXPECT_EQ("A -50.00", money.styledValue().text);
    EXPECT_TRUE(money.styledValue().red);

    money.setAmount(5);
    EXPECT_EQ("A 5.00", money.styledValue().text);
    EXPECT_FALSE(money.styledValue().red);
}

TEST_F(TLMoneyTest, FormattingANoCurrencyMoneyTakesTheBaseObject)
{
    TLECurrency* base = currency("€", 1, 1.0);
    TLMoney money(12);
    EXPECT_EQ(nullptr, money.currency());
    EXPECT_EQ("€ 12.00", money.description());
    // Asking for the text changes the object: the base currency is now attached to it.
    EXPECT_EQ(base, money.currency());
    EXPECT_EQ(Decimal(12), money.convertToBaseCurrency().amount());
}

// No currency has been saved here, so there isn't even a base to take a symbol from.
TEST_F(TLMoneyTest, WithoutAnyCurrencyTheSymbolIsTheDollar) { EXPECT_EQ("$ 1.50", TLMoney(dec("1.5")).description()); }

TEST_F(TLMoneyTest, FormatterIsKeptForTheLifeOfTheMoneyAndNotCopied)
{
    currency("€", 1, 1.0);
    TLECurrency* c = currency("$", 2, 1.0);
    TLMoney money(dec("2.5"), c);
    EXPECT_EQ("$ 2.50", money.description());
    showDecimals(false);
    c->setSymbol("US$");
    c->save();
    // Neither the new setting nor the new symbol reaches a value that already has its formatter.
    EXPECT_EQ("$ 2.50", money.description());
    // A copy makes a formatter of its own and so sees the present state: no decimals, and 2.5
    // rounded away from zero to 3.
    EXPECT_EQ("US$ 3", TLMoney(money).description());
    TLMoney assigned;
    EXPECT_EQ("€ 0", assigned.description());
    // The target has already been shown with the euro, so assignment must drop its old formatter
    // as well.
    assigned = money;
    EXPECT_EQ("US$ 3", assigned.description());
}

TEST_F(TLMoneyTest, GivenFormatterIsUsed)
{
    // No currency is given, so symbol, decimals and separators come from the formatter alone.
    auto formatter = std::make_shared<const TLMoneyFormatter>("kr", true, kGerman);
    EXPECT_EQ("kr -1.000,00", TLMoney(-1000, nullptr, formatter).description());
}

TEST_F(TLMoneyTest, NaNAmountShowsAsNaN)
{
    const TLMoney money(Decimal::nan());
    EXPECT_EQ("$ NaN", money.description());
    // NaN has no sign to go by, so it is not shown as negative.
    EXPECT_FALSE(money.styledValue().red);
}

TEST(TLMoneyFormatter, ParsesWhatItPrints)
{
    const char* amounts[] = {"0",     "0.01",      "-0.01",      "5",          "-5",         "999.99",
                             "1000",  "-1234.5",   "1234567.89", "-987654321", "100000.1",   "12345678901234567890.12"};
    // The third pair groups with a no-break space, which takes two bytes in UTF-8, so the parser
    // can't assume separators of one byte.
    for (const auto& separators : {kEnglish, kGerman, TLMoneyFormatter::Separators{",", "\u00a0"}}) {
        for (const char* symbol : {"$", "", "EUR", "¥"}) {
            const TLMoneyFormatter formatter(symbol, std::string(symbol) != "¥", separators);
            for (const char* text : amounts) {
                Decimal amount = dec(text);
                // Without decimals the printed text has lost the fraction, so the expected amount
                // is rounded the way the display does it. For example -1234.5 has to come back as
                // -1235.
                if (!formatter.showsDecimals()) amount = amount.rounded(0, Decimal::Rounding::HalfAwayFromZero);
                const std::string shown = formatter.stringFromDecimal(amount);
                SCOPED_TRACE(shown);
                EXPECT_EQ(amount, formatter.decimalFromString(shown));
            }
        }
    }
}

TEST(TLMoneyFormatter, AcceptsTypedVariants)
{
    const TLMoneyFormatter formatter("$", true, kEnglish);
    // The minus may stand before or after the symbol, and symbol, grouping and outer spaces are
    // optional. Digits beyond the two shown are kept, as 0.125 proves.
    const std::pair<const char*, const char*> rows[] = {
        {"-$ 5.00", "-5"},   {"$ -5.00", "-5"},     {"$-5", "-5"},          {"-5", "-5"},
        {"5", "5"},          {"1234.5", "1234.5"},  {"  $ 1,234.50  ", "1234.5"}, {"$1,234", "1234"},
        {"0.125", "0.125"},  {"-0", "0"},           {"$ 0.00", "0"},         {"12,345,678.9", "12345678.9"},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dec(expected), formatter.decimalFromString(text));
    }
}

TEST(TLMoneyFormatter, RefusesEverythingElse)
{
    const TLMoneyFormatter english("$", true, kEnglish);
    // Any doubt refuses the whole text instead of reading its valid beginning. Grouping, where
    // used, must be in threes, and digits from other scripts don't count.
    const char* rows[] = {"",        "$",        "-",         "abc",       "5$",        "$$5",      "--5",
                          "-$ -5",   "- 5",      "+5",        "5.",        ".5",        "5e3",      "1,23",
                          "12,3456", "1234,567", "1.234,56",  "1,234.5x",  "5 6",       "$ 1,234,56", "€ 5",
                          "1,,234",  "1,234,",   "NaN",       "5-",        "0x10",      "١٢"};
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(std::nullopt, english.decimalFromString(text));
    }
    const TLMoneyFormatter german("€", true, kGerman);
    // Refused, because under German separators the comma is the decimal sign and grouping can't
    // follow it; reading it as 1.234 would be wrong by a factor of a thousand.
    EXPECT_EQ(std::nullopt, german.decimalFromString("1,234.56"));
    EXPECT_EQ(dec("1234.56"), german.decimalFromString("€ 1.234,56"));
}
