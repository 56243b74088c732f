/*
 * Checks the ordering used for running balances. A key compares by date, then by text, then by the
 * bytes of its UID, and a later part counts only when the earlier ones are equal.
 */
#include "TLBalanceOrderKey.h"

#include <gtest/gtest.h>

namespace {

TEST(TLBalanceOrderKey, TextsCompareIgnoringCaseWithDigitRunsAsNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"99", "100", -1},
        {"100", "ATM", -1},
        {"", "1", -1},
        {"atm", "ATM", 0},
        {"Ärger", "ärger", 0},
        {"007", "7", 0},
        {"check 9", "check 10", -1},
        {"a2b", "a10", -1},
        {"a10b", "a10c", -1},
        {"12", "12a", -1},
        {"Deposit", "ATM", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.expected, TLBalanceOrderKey::compareNumericIgnoringCase(c.a, c.b));
        // Swapping the texts must flip the sign, or sorting would be inconsistent.
        EXPECT_EQ(-c.expected, TLBalanceOrderKey::compareNumericIgnoringCase(c.b, c.a));
    }
}

TEST(TLBalanceOrderKey, DatesThenTextsThenUidBytes)
{
    const fe::Date day = fe::Date::fromReference(1000);
    const fe::Data low{0, 0, 0, 0, 0, 0, 0, 1};
    const fe::Data high{0x80, 0, 0, 0, 0, 0, 0, 0};
    // A missing date sorts before any present one here, although this key has the greater text and
    // UID.
    EXPECT_LT(TLBalanceOrderKey(std::nullopt, "Z", high).compare(TLBalanceOrderKey(day, "", low)), 0);
    EXPECT_LT(TLBalanceOrderKey(day, "Z", low).compare(TLBalanceOrderKey(day.addingSeconds(1), "A", low)), 0);
    EXPECT_LT(TLBalanceOrderKey(day, "A", high).compare(TLBalanceOrderKey(day, "b", low)), 0);
    // Bytes compare as unsigned: read as signed, 0x80 would be -128 and the order would turn
    // round.
    EXPECT_LT(TLBalanceOrderKey(day, "A", low).compare(TLBalanceOrderKey(day, "a", high)), 0);
    // No UID reads as eight zero bytes.
    EXPECT_EQ(0, TLBalanceOrderKey(day, "A", std::nullopt).compare(TLBalanceOrderKey(day, "a", fe::Data(8, 0))));
    EXPECT_LT(TLBalanceOrderKey(day, "A", std::nullopt).compare(TLBalanceOrderKey(day, "a", low)), 0);
}

}  // namespace
