/*
 * Pins down a decimal number that keeps 38 significant digits and rounds what lies beyond them.
 * Most tests parse operands from text, compute, and compare the written result, so a wrong digit,
 * a stray sign or a leftover trailing zero is visible. The rest cover ordering, NaN, the rounding
 * modes, strict parsing and the exact round trip through double.
 */
#include "FeDecimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using fe::Decimal;
using Rounding = fe::Decimal::Rounding;

namespace {

// Text that does not parse is recorded as a failure and becomes NaN, so the calling test runs on
// without reading an empty optional.
Decimal dec(const char* text)
{
    const auto d = Decimal::parse(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal::nan());
}

// The largest 38-digit value below 1. It is both 1 less one unit in the 38th place and the result
// of 1 / 3 * 3.
const char* kThirtyEightNines = "0.99999999999999999999999999999999999999";

}  // namespace

TEST(FeDecimal, ArithmeticTable)
{
    struct Row {
        const char* a;
        char op;
        const char* b;
        const char* expected;
    };
    // Sums are rounded as if computed exactly first. Thirty-eight nines plus 0.4 fall back to the
    // nines, while plus 0.5 they reach 10^38, which fits because its trailing zeros need no
    // digits. In the long sum the last place kept is 10^13, so ...12345678901234|5678... becomes
    // ...12345678901235 followed by thirteen zeros. The square of twenty ones has 39 digits, and
    // its final 1 is rounded to 0.
    const Row rows[] = {
        {"0.1", '+', "0.2", "0.3"},
        {"123.45", '+', "-0.45", "123"},
        {"1.005", '-', "0.005", "1"},
        {"99999999999999999999999999999999999999", '+', "1", "100000000000000000000000000000000000000"},
        {"99999999999999999999999999999999999999", '+', "0.4", "99999999999999999999999999999999999999"},
        {"99999999999999999999999999999999999999", '+', "0.5", "100000000000000000000000000000000000000"},
        {"12345678901234567890123456789012345678", '+', "0.5", "12345678901234567890123456789012345679"},
        {"-12345678901234567890123456789012345678", '-', "0.5", "-12345678901234567890123456789012345679"},
        {"1", '-', "0.00000000000000000000000000000000000001", kThirtyEightNines},
        // Far below the 38 digits kept: the tiny operand only decides the rounding.
        {"1", '-', "0.00000000000000000000000000000000000000000000000001", "1"},
        {"100000000000000000000000000000000000000000000000000", '+', "0.000000000000000000000000001",
         "100000000000000000000000000000000000000000000000000"},
        {"100000000000000000000000000000000000000000000000000", '+', "123456789012345678901234567.8901",
         "100000000000000000000000123456789012350000000000000"},
        {"1.5", '*', "1.5", "2.25"},
        {"-0.1", '*', "0.1", "-0.01"},
        {"11111111111111111111", '*', "11111111111111111111", "123456790123456790120987654320987654320"},
        {"1", '/', "3", "0.33333333333333333333333333333333333333"},
        {"2", '/', "3", "0.66666666666666666666666666666666666667"},
        {"-1", '/', "7", "-0.14285714285714285714285714285714285714"},
        {"123456789", '/', "0.0007", "176366841428.57142857142857142857142857"},
        {"1", '/', "4", "0.25"},
        {"10", '/', "0.5", "20"},
        {"0", '/', "5", "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " " + row.op + " " + row.b);
        const Decimal a = dec(row.a), b = dec(row.b);
        Decimal result;
        switch (row.op) {
        case '+': result = a + b; break;
        case '-': result = a - b; break;
        case '*': result = a * b; break;
        default: result = a / b; break;
        }
        EXPECT_EQ(row.expected, result.toString());
    }
}

TEST(FeDecimal, SumsOfDoublesAreExactAndZeroHasNoSign)
{
    // The same sum in binary doubles leaves a tiny remainder. It is zero here because fromDouble
    // takes the shortest decimal text of each double, exactly 0.3, -0.1 and -0.2.
    const Decimal sum = Decimal::fromDouble(0.3) + Decimal::fromDouble(-0.1) + Decimal::fromDouble(-0.2);
    EXPECT_TRUE(sum.isZero());
    EXPECT_FALSE(sum.isNegative());
    EXPECT_EQ("0", sum.toString());
    // Zero must lose its sign however it arises: by cancelling, by a negative factor, by negation
    // or from a negative double zero.
    EXPECT_FALSE((Decimal(5) + Decimal(-5)).isNegative());
    EXPECT_FALSE((Decimal(0) * Decimal(-5)).isNegative());
    EXPECT_FALSE(Decimal(0).negated().isNegative());
    EXPECT_FALSE(Decimal::fromDouble(-0.0).isNegative());
    // The quotient stops after 38 threes, so multiplying back gives nines and is not nudged up to
    // 1.
    EXPECT_EQ(kThirtyEightNines, (Decimal(1) / Decimal(3) * Decimal(3)).toString());
}

TEST(FeDecimal, ComparesValues)
{
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("-0"), Decimal(0));
    EXPECT_LT(dec("-0.001"), Decimal(0));
    EXPECT_GT(dec("0.00000000000000000000000000000000000001"), Decimal(0));
    // This operand has exactly 38 digits and is held as written, so it stays below 2; one more
    // nine tips it over.
    EXPECT_GT(Decimal(2), dec("1.9999999999999999999999999999999999999"));
    EXPECT_EQ(Decimal(2), dec("1.99999999999999999999999999999999999999"));  // 39 digits round up
    EXPECT_LT(Decimal(-2), dec("-1.9"));
    EXPECT_LT(dec("-1000"), dec("-999.99"));
    EXPECT_GT(dec("100"), dec("99.999999"));
    EXPECT_LT(dec("0.01"), dec("0.1"));
    const Decimal nan = Decimal::nan();
    // NaN is not even equal to itself, so the tests for it ask isNaN instead of comparing.
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(std::partial_ordering::unordered, nan <=> Decimal(1));
}

TEST(FeDecimal, NaNForDivisionByZeroNonFiniteInputAndOverflow)
{
    EXPECT_TRUE((Decimal(1) / Decimal(0)).isNaN());
    EXPECT_TRUE((Decimal(0) / Decimal(0)).isNaN());
    // There is no infinity to hold, so both infinities become NaN, as does a product too large to
    // hold such as 1e300 * 1e300.
    EXPECT_TRUE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(-std::numeric_limits<double>::infinity()).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).isNaN());
    EXPECT_TRUE((Decimal::fromDouble(1e300) * Decimal::fromDouble(1e300)).isNaN());
    EXPECT_TRUE((Decimal::nan() + Decimal(1)).isNaN());
    EXPECT_TRUE(std::isnan(Decimal::nan().toDouble()));
    EXPECT_EQ("NaN", Decimal::nan().toString());
    // Too small to hold is zero, not NaN.
    EXPECT_TRUE((Decimal::fromDouble(1e-300) * Decimal::fromDouble(1e-300)).isZero());
}

TEST(FeDecimal, RoundingTable)
{
    struct Row {
        const char* value;
        int places;
        Rounding rounding;
        const char* expected;
    };
    // The two modes differ only on negative ties: -2.5 goes to -2 with HalfUp and to -3 with
    // HalfAwayFromZero, but -2.500001 is past the tie and goes to -3 either way. Negative places
    // round left of the point, 1234.5678 at -2 to 1200. Asking for more places than there are
    // digits pads nothing.
    const Row rows[] = {
        {"2.675", 2, Rounding::HalfAwayFromZero, "2.68"},
        {"-2.675", 2, Rounding::HalfAwayFromZero, "-2.68"},
        {"2.5", 0, Rounding::HalfUp, "3"},
        {"-2.5", 0, Rounding::HalfUp, "-2"},
        {"-2.5", 0, Rounding::HalfAwayFromZero, "-3"},
        {"-2.500001", 0, Rounding::HalfUp, "-3"},
        {"-2.49", 0, Rounding::HalfAwayFromZero, "-2"},
        {"1234.5678", -2, Rounding::HalfUp, "1200"},
        {"9.995", 2, Rounding::HalfUp, "10"},
        {"0.005", 2, Rounding::HalfUp, "0.01"},
        {"0.0049", 2, Rounding::HalfUp, "0"},
        {"-0.004", 2, Rounding::HalfAwayFromZero, "0"},
        {"0.0000000001", 2, Rounding::HalfUp, "0"},
        {"1.25", 5, Rounding::HalfUp, "1.25"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.value) + " to " + std::to_string(row.places));
        const Decimal r = dec(row.value).rounded(row.places, row.rounding);
        EXPECT_EQ(row.expected, r.toString());
        // A small negative such as -0.004 rounds to zero and must drop its sign on the way.
        EXPECT_FALSE(r.isZero() && r.isNegative());
    }
    // The double nearest 2.675 lies below it; the shortest form keeps the 5.
    EXPECT_EQ("2.68", Decimal::fromDouble(2.675).toFixedString(2));
}

TEST(FeDecimal, WritesText)
{
    EXPECT_EQ("1234.50", dec("1234.5").toFixedString(2));
    EXPECT_EQ("-3.00", Decimal(-3).toFixedString(2));
    EXPECT_EQ("0.00", Decimal().toFixedString(2));
    EXPECT_EQ("0.00", dec("-0.004").toFixedString(2));
    EXPECT_EQ("10.00", dec("9.999").toFixedString(2));
    EXPECT_EQ("3", dec("2.5").toFixedString(0));
    // Negative places count as 0 when writing, so 0.5 gives "1"; rounding to tens would have given
    // 0.
    EXPECT_EQ("1", dec("0.5").toFixedString(-1));
    EXPECT_EQ("1000", Decimal(1000).toString());
    EXPECT_EQ("0.001", dec("0.0010").toString());
    EXPECT_EQ("-12.5", dec("-12.50").toString());
    // The magnitude, 2^63, does not fit in int64_t, so the conversion cannot simply negate the
    // input.
    EXPECT_EQ("-9223372036854775808", Decimal(std::numeric_limits<int64_t>::min()).toString());
    EXPECT_EQ("18446744073709551615", Decimal(std::numeric_limits<uint64_t>::max()).toString());
    // Large and small values are written out in plain digits, never with an exponent.
    EXPECT_EQ("10000000000000000000000", Decimal::fromDouble(1e22).toString());
    EXPECT_EQ("0.1", Decimal::fromDouble(0.1).toString());
    EXPECT_EQ("0.0000001", Decimal::fromDouble(1e-7).toString());
}

TEST(FeDecimal, ParsesPlainDecimalTextOnly)
{
    EXPECT_EQ("12.5", dec("+12.50").toString());
    EXPECT_EQ("0.5", dec(".5").toString());
    EXPECT_EQ("5", dec("5.").toString());
    EXPECT_EQ("7", dec("007").toString());
    EXPECT_EQ("0", dec("-0.000").toString());
    // The 39th significant digit rounds, half away from zero.
    EXPECT_EQ("1.2345678901234567890123456789012345679", dec("1.23456789012345678901234567890123456785").toString());
    EXPECT_EQ("-1.2345678901234567890123456789012345678", dec("-1.23456789012345678901234567890123456784").toString());
    // A 39-digit integer part is rounded at its 38th digit: ...5678|9.9 becomes ...5679, and a 0
    // fills the last integer place.
    EXPECT_EQ("123456789012345678901234567890123456790", dec("123456789012345678901234567890123456789.9").toString());
    // The whole text must be a number, so exponents, spaces, grouping commas, hex and the names of
    // special values are refused. An absent result keeps bad input apart from NaN.
    for (const char* bad : {"", "-", ".", "1.2.3", "1e5", " 1", "1 ", "1,5", "--1", "0x10", "inf", "nan"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Decimal::parse(bad).has_value());
    }
}

TEST(FeDecimal, DoublesRoundTrip)
{
    // The extremes of double, subnormals included. Seventeen significant digits identify any
    // double, well within the 38 kept.
    for (double x : {0.1, 2.675, -1234.56, 5e-324, std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::min(), -std::numeric_limits<double>::denorm_min(), 123456789.125}) {
        EXPECT_EQ(x, Decimal::fromDouble(x).toDouble()) << x;
    }
    // A fixed seed makes a failing run repeatable.
    std::mt19937_64 random(20240320);
    std::uniform_real_distribution<double> amounts(-1e9, 1e9);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        double x = 0;
        // Random bits reach every exponent, from subnormals to the largest values, which a uniform
        // range of amounts would hardly touch.
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        // An assertion, so the loop stops at the first mismatch; the printed bits rebuild the
        // exact double.
        ASSERT_EQ(x, Decimal::fromDouble(x).toDouble()) << bits;
        // Amounts in whole cents, nearer to everyday figures than the random bits above.
        const double amount = std::round(amounts(random) * 100) / 100;
        ASSERT_EQ(amount, Decimal::fromDouble(amount).toDouble());
    }
}
