/*
 * Checks that a snapshot puts the records handed to keep back to their state at that moment.
 * Records not kept are left alone, and a kept record discarded before restore is passed over.
 */
#include "TLRecordSnapshot.h"

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLETransaction.h"

using tl::test::MigratedDatabase;

namespace {

TEST(TLRecordSnapshot, RestoresValuesLinksAndTheModifiedFlagOfKeptRecordsOnly)
{
    MigratedDatabase db;
    TLECategory* food = TLECategory::findOrCreateByName("Food");
    TLECategory* rent = TLECategory::findOrCreateByName("Rent");
    TLEAccount* account = TLEAccount::createNewAccount();
    account->save();
    TLETransaction* kept = account->createTransaction();
    kept->setAmount(10.0);
    kept->setMemo(std::string("unsaved memo"));
    kept->setCategory(food);
    kept->save();
    // Set after the save, so the database does not hold this memo. Restoring it proves that the
    // snapshot takes values from memory.
    kept->setMemo(std::string("still unsaved"));
    kept->setModified(false);
    TLETransaction* other = account->createTransaction();
    other->setAmount(1.0);
    other->save();

    TLRecordSnapshot snapshot;
    snapshot.keep(kept);
    // Keeping a record twice and keeping null must both be harmless.
    snapshot.keep(kept);
    snapshot.keep(nullptr);
    EXPECT_TRUE(snapshot.keeps(kept));
    EXPECT_FALSE(snapshot.keeps(other));
    kept->setAmount(99.0);
    kept->setMemo(std::nullopt);
    kept->setCategory(rent);
    // This record was not kept, so its 2.0 has to outlive the restore.
    other->setAmount(2.0);
    snapshot.restore();

    EXPECT_EQ(10.0, kept->amount());
    EXPECT_EQ(std::optional<std::string>("still unsaved"), kept->memo());
    EXPECT_EQ(food, kept->category());
    EXPECT_FALSE(kept->modified());
    EXPECT_EQ(2.0, other->amount());
}

TEST(TLRecordSnapshot, ARecordGoneMeanwhileIsSkipped)
{
    MigratedDatabase db;
    TLEAccount* account = TLEAccount::createNewAccount();
    account->save();
    TLETransaction* transaction = account->createTransaction();
    TLRecordSnapshot snapshot;
    snapshot.keep(transaction);
    transaction->discard();
    snapshot.restore();
    // Getting here is the whole check: restore must not trip over the discarded record.
    SUCCEED();
}

}  // namespace
