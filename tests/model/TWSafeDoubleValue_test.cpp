/*
 * Checks that a missing number reads as zero and a present one, even an integer, as a double.
 */
#include "TWSafeDoubleValue.h"

#include <gtest/gtest.h>

TEST(TWSafeDoubleValue, NoneIsZero)
{
    EXPECT_EQ(0.0, TWSafeDoubleValue(std::optional<double>()));
    EXPECT_EQ(2.5, TWSafeDoubleValue(std::optional<double>(2.5)));
    EXPECT_EQ(0.0, TWSafeDoubleValue(fe::Value()));
    EXPECT_EQ(3.0, TWSafeDoubleValue(fe::Value(3)));
}
