/*
 * Checks two helpers that run a function over a list: one collects the answers, the other files
 * the elements under them. In both, an element whose answer is none is left out, whether none is
 * an empty optional or a null pointer.
 */
#include "TLArraySupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Item {
    std::optional<std::string> fitId;
    int amount;
};

}  // namespace

TEST(TLArraySupport, CollectLeavesOutElementsThatAnswerNone)
{
    const std::vector<Item> none;
    EXPECT_TRUE(TLArraySupport::collect(none, [](const Item& i) { return i.fitId; }).empty());

    const std::vector<Item> items = {{"a", 1}, {std::nullopt, 2}, {"c", 3}};
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), TLArraySupport::collect(items, [](const Item& i) { return i.fitId; }));
    // A plain int cannot be none, so the result has one answer per element, in order.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), TLArraySupport::collect(items, [](const Item& i) { return i.amount; }));
    EXPECT_TRUE(TLArraySupport::collect(items, [](const Item&) -> const Item* { return nullptr; }).empty());
    // Amounts 2 and 3 pass the test, so the first pointer is to the second element.
    const auto pointers = TLArraySupport::collect(items, [](const Item& i) { return i.amount > 1 ? &i : nullptr; });
    ASSERT_EQ(2u, pointers.size());
    EXPECT_EQ(&items[1], pointers[0]);
}

TEST(TLArraySupport, DictionaryByKeyKeepsTheLaterOfTwoAndSkipsNone)
{
    Item first{"F1", 1}, noId{std::nullopt, 2}, second{"F1", 3}, other{"F2", 4};
    const std::vector<Item*> items = {&first, &noId, &second, &other};
    const auto byFitId =
        TLArraySupport::mutableDictionaryWithValueForKeyFromObjects(items, [](const Item* i) { return i->fitId; });
    // Of four items one has no key and two share F1, which leaves two entries; the later F1 item,
    // with amount 3, replaces the earlier.
    ASSERT_EQ(2u, byFitId.size());
    EXPECT_EQ(&second, byFitId.at("F1"));
    EXPECT_EQ(&other, byFitId.at("F2"));
}
