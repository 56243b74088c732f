/*
 * Checks on a migrated database that the change number is kept as a named integer setting, which
 * reads 0 until it is set, and that institutes can be found by directory number and sorted by
 * name.
 */
#include "TLEFinancialInstitute.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ModelTestSupport.h"
#include "TLESetting.h"

using tl::test::MigratedDatabase;

TEST(TLEFinancialInstitute, ChangeNumberIsTheIntSetting)
{
    MigratedDatabase db;
    EXPECT_EQ(0, TLEFinancialInstitute::changeNumber());
    TLEFinancialInstitute::setChangeNumber(42);
    EXPECT_EQ(42, TLEFinancialInstitute::changeNumber());
    EXPECT_EQ(42, TLESetting::intValueForName("changeNumber"));
    TLEFinancialInstitute::setChangeNumber(0);
    EXPECT_EQ(0, TLEFinancialInstitute::changeNumber());
}

TEST(TLEFinancialInstitute, FindsByDirectoryNumberAndSortsByNameIgnoringCase)
{
    MigratedDatabase db;
    for (auto [number, name] : {std::pair{11, "bank of b"}, {12, "Credit Union"}, {13, "Bank of A"}, {14, "BANK OF C"}}) {
        TLEFinancialInstitute* institute = TLEFinancialInstitute::create({{"iUid", number}});
        institute->setName(std::string(name));
        institute->save();
    }
    EXPECT_EQ(nullptr, TLEFinancialInstitute::findFirstByIUid(99));
    EXPECT_EQ("Credit Union", TLEFinancialInstitute::findFirstByIUid(12)->name());

    std::vector<TLEFinancialInstitute*> list = TLEFinancialInstitute::financialInstitutes();
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->compareByName(*b) < 0; });
    std::vector<int> order;
    for (auto* institute : list) order.push_back(institute->iUid());
    // Plain byte order would put "BANK OF C" (14) first and "bank of b" (11) last, giving 14, 13,
    // 12, 11. Ignoring case gives A, B, C and then the credit union.
    EXPECT_EQ((std::vector<int>{13, 11, 14, 12}), order);
}
