/*
 * Checks that a payees list keeps itself sorted by name while payees are added, renamed and
 * deleted elsewhere. The list is never told to reload: the edits go through the records, and the
 * test rereads the array after them.
 */
#include "TLPayeesList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "TLEPayee.h"

using tl::test::MigratedDatabase;

namespace {

std::vector<std::string> names(const TLPayeesList& list)
{
    std::vector<std::string> out;
    for (TLEPayee* payee : list.array()) out.push_back(payee->name().value_or("-"));
    return out;
}

TEST(TLPayeesList, FollowsThePayeesInNameOrder)
{
    MigratedDatabase db;
    TLEPayee::findOrCreateByName("Grocer", true);
    TLEPayee* bakery = TLEPayee::findOrCreateByName("bakery", true);
    TLPayeesList list;
    int changes = 0;
    fe::ObserverToken token = list.observeValue("array", [&](fe::Observable&, const std::string&) { ++changes; });
    // A comparison by bytes would put "Grocer" first, so this order shows that case is ignored.
    EXPECT_EQ((std::vector<std::string>{"bakery", "Grocer"}), names(list));

    TLEPayee* added = TLEPayee::findOrCreateByName("Chemist", true);
    EXPECT_EQ((std::vector<std::string>{"bakery", "Chemist", "Grocer"}), names(list));
    bakery->setName("Zoo");
    bakery->save();
    EXPECT_EQ((std::vector<std::string>{"Chemist", "Grocer", "Zoo"}), names(list));
    added->deleteRecord();
    EXPECT_EQ((std::vector<std::string>{"Grocer", "Zoo"}), names(list));
    EXPECT_EQ(2u, list.count());
    EXPECT_EQ(bakery, list.payeeAtIndex(1));
    // Three edits need at least three announcements; further ones are allowed.
    EXPECT_GE(changes, 3);
}

}  // namespace
