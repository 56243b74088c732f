/*
 * Checks the built-in transaction types, how a type's UID carries its direction and check flags,
 * and how missing built-in types return when a file is opened. The fixture opens an in-memory
 * database seeded with types alone, so each of its tests starts from the same seven rows. The
 * repair test uses a file on disk instead, because it must close and reopen the same database.
 */
#include "TLETransactionType.h"

#include <gtest/gtest.h>

#include "FeException.h"
#include "FeNotificationCenter.h"
#include "FeSqlite.h"
#include "ModelTestSupport.h"
#include "TLUid.h"

using tl::test::MigratedDatabase;
using tl::test::rowsOf;
using tl::test::TempFolder;

namespace {

// Pairs the function that loads the defaults with the one that restores missing built-in types.
// Leaving out other seeders keeps the identifiers and counts below predictable.
const std::vector<TLSeeder> kTypesOnly = {
    {"transaction types", &TLETransactionType::loadDefaults, &TLETransactionType::restoreBuiltInTypes}};

// Every type row in identifier order: identifier, name, UID, debit, check, built-in, well-known id.
std::vector<std::string> typeRows(FeSqlite& db)
{
    // Rows marked deleted are not filtered out; they would appear with 1 in the last field, which
    // the expected lists hold at 0.
    return rowsOf(db, "SELECT identifier, name, hex(uid), debit_type, check_type, built_in, well_known_uid, deleted "
                      "FROM transaction_types ORDER BY identifier");
}

// The UID is the well-known id written big-endian into eight bytes: 49153 is 0xC001, so Check ends
// in C001. Identifiers follow the seeding order, so reordering the defaults breaks this list.
const std::vector<std::string> kSeededRows = {
    "1|Check|000000000000C001|1|1|1|49153|0",     "2|Withdrawal|0000000000008002|1|0|1|32770|0",
    "3|Deposit|0000000000000003|0|0|1|3|0",       "4|Charge|0000000000008004|1|0|1|32772|0",
    "5|Payment|0000000000000005|0|0|1|5|0",       "6|ATM|0000000000008006|1|0|1|32774|0",
    "7|EFT|0000000000008007|1|0|1|32775|0",
};

class TLETransactionTypeTest : public ::testing::Test {
protected:
    MigratedDatabase db{":memory:", kTypesOnly};

    // Saves a user type whose UID has a chosen byte at index 6. The UID is set after create(),
    // because create() does not keep a UID passed to it.
    TLETransactionType* userType(uint8_t byte6, bool check = false)
    {
        TLETransactionType* type = TLETransactionType::create({{"name", "Mine"}, {"checkType", check}});
        type->setUid(fe::Data{1, 2, 3, 4, 5, 6, byte6, 8});
        type->save();
        return type;
    }
};

}  // namespace

TEST_F(TLETransactionTypeTest, SeedingGivesTheBuiltInTypesInTheirContractOrder)
{
    EXPECT_EQ(kSeededRows, typeRows(*db.db()));
    EXPECT_EQ("Withdrawal", TLETransactionType::withdrawal()->name());
    EXPECT_EQ("Deposit", TLETransactionType::deposit()->name());
    // Byte 6 of each well-known UID repeats the type's flags.
    for (TLETransactionType* type : TLETransactionType::transactionTypes()) {
        SCOPED_TRACE(*type->name());
        uint8_t byte6 = (*type->uid())[6];
        EXPECT_EQ(type->debitType(), (byte6 & kTransTypeDebitFlag) != 0);
        EXPECT_EQ(type->checkType(), (byte6 & kTransTypeCheckFlag) != 0);
    }
}

TEST_F(TLETransactionTypeTest, AWellKnownIdReplacesAGivenUid)
{
    // The well-known id decides the UID, and the one passed alongside is dropped. Without such an
    // id, the passed UID is dropped as well, and the type gets another that must not look
    // well-known.
    TLETransactionType* seeded = TLETransactionType::create({{"wellKnownUid", 0x8002}, {"uid", fe::Data{9, 9, 9, 9, 9, 9, 9, 9}}});
    EXPECT_EQ((fe::Data{0, 0, 0, 0, 0, 0, 0x80, 0x02}), seeded->uid());
    TLETransactionType* user = TLETransactionType::create({{"uid", fe::Data{9, 9, 9, 9, 9, 9, 9, 9}}});
    ASSERT_TRUE(user->uid().has_value());
    EXPECT_NE((fe::Data{9, 9, 9, 9, 9, 9, 9, 9}), user->uid());
    EXPECT_FALSE(UID_IsWellKnown(user->uid()->data()));
}

// Byte 6 starts as 0x5A, binary 01011010. The top bit is the debit flag and the next one the check
// flag; both are rewritten from the type's values while the low six bits, 0x1A, stay. A debit that
// is no check thus gives 0x80 + 0x1A = 0x9A, and a check debit 0xC0 + 0x1A = 0xDA.
TEST_F(TLETransactionTypeTest, TypeIndexWritesOnlyTheTwoFlagBitsOfByteSix)
{
    struct Case {
        const char* name;
        bool check;
        int index;
        uint8_t byte6;
    };
    const Case cases[] = {
        {"debit, not a check", false, 1, 0x9A},
        {"neither", false, 0, 0x1A},
        {"check debit", true, 1, 0xDA},
        {"check, not debit", true, 0, 0x5A},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TLETransactionType* type = userType(0x5A, row.check);
        type->setTypeIndex(row.index);
        EXPECT_EQ(row.index, type->typeIndex());
        EXPECT_EQ((fe::Data{1, 2, 3, 4, 5, 6, row.byte6, 8}), type->uid());
    }

    TLETransactionType* type = userType(0x5A);
    type->setTypeIndex(1);
    EXPECT_EQ((fe::Data{1, 2, 3, 4, 5, 6, 0x9A, 8}), type->uid());
    // Going back to index 0 gives 0x1A, not the original 0x5A: the check bit was cleared by the
    // first call, since this type is no check.
    type->setTypeIndex(0);
    EXPECT_EQ((fe::Data{1, 2, 3, 4, 5, 6, 0x1A, 8}), type->uid());
    EXPECT_FALSE(type->debitType());
    EXPECT_TRUE(type->hasModifiedData());
    type->save();
    // The two literals join into one string, split so that byte 6 stands out. The query needs the
    // identifier because the loop above saved further types with the same name.
    EXPECT_EQ(std::vector<std::string>{"010203040506" "1A08|0"},
              rowsOf(*db.db(), "SELECT hex(uid), debit_type FROM transaction_types WHERE name = 'Mine' AND identifier = " +
                                   std::to_string(type->identifier())));
}

// typeIndex is derived from the debit flag, so its observers must also hear setDebitType(). Going
// from 1 to 5 leaves the direction as it was and stays silent, which keeps the count at 1.
TEST_F(TLETransactionTypeTest, ObserversOfTypeIndexHearTheDirection)
{
    TLETransactionType* type = userType(0);
    int heard = 0;
    fe::ObserverToken token = type->observeValue("typeIndex", [&](fe::Observable&, const std::string&) { ++heard; });
    type->setTypeIndex(1);
    type->setTypeIndex(5);
    EXPECT_EQ(1, heard);
    type->setDebitType(false);
    EXPECT_EQ(2, heard);
}

// The setters quietly leave a built-in type alone, not even marking it modified, while the
// validators refuse with error code 2. They must also cope with a null error pointer, and on
// success they leave the caller's error as it was.
TEST_F(TLETransactionTypeTest, BuiltInTypesKeepTheirNameDirectionAndUid)
{
    TLETransactionType* withdrawal = TLETransactionType::withdrawal();
    withdrawal->setTypeIndex(0);
    withdrawal->updateUid();
    EXPECT_TRUE(withdrawal->debitType());
    EXPECT_EQ((fe::Data{0, 0, 0, 0, 0, 0, 0x80, 0x02}), withdrawal->uid());
    EXPECT_FALSE(withdrawal->hasModifiedData());

    fe::Error error;
    EXPECT_FALSE(withdrawal->validateName(std::string("Cash out"), &error));
    EXPECT_EQ((fe::Error{"com.quenvik.errors", 2, "You can not edit the built-in transaction types."}), error);
    // The unary plus turns each captureless lambda into a plain function pointer, giving the list
    // a single element type.
    for (auto validate : {+[](const TLETransactionType& t, fe::Error* e) { return t.validateDebitType(false, e); },
                          +[](const TLETransactionType& t, fe::Error* e) { return t.validateTypeIndex(0, e); },
                          +[](const TLETransactionType& t, fe::Error* e) { return t.validateName(std::nullopt, e); }}) {
        fe::Error other;
        EXPECT_FALSE(validate(*withdrawal, &other));
        EXPECT_EQ(2, other.code);
        EXPECT_FALSE(validate(*withdrawal, nullptr));
    }

    TLETransactionType* mine = userType(0);
    fe::Error untouched{"untouched", 7, ""};
    EXPECT_TRUE(mine->validateName(std::string("Cash out"), &untouched));
    EXPECT_TRUE(mine->validateTypeIndex(1, &untouched));
    EXPECT_EQ("untouched", untouched.domain);
}

TEST_F(TLETransactionTypeTest, FindOrCreateByName)
{
    EXPECT_EQ(nullptr, TLETransactionType::findOrCreateByName(""));
    EXPECT_EQ(7, TLETransactionType::count());
    // The lookup ignores case. The underscore below would match any character in a LIKE pattern
    // and so find Deposit; instead a new, unsaved type is returned and the count stays at 7.
    EXPECT_EQ(TLETransactionType::deposit(), TLETransactionType::findOrCreateByName("deposit"));

    // The wildcard of LIKE matches only itself.
    TLETransactionType* made = TLETransactionType::findOrCreateByName("Dep_sit");
    ASSERT_NE(nullptr, made);
    EXPECT_NE(TLETransactionType::deposit(), made);
    EXPECT_TRUE(made->newRecord());
    EXPECT_EQ("Dep_sit", made->name());
    EXPECT_FALSE(made->builtIn() || made->debitType() || made->checkType());
    EXPECT_EQ(0, made->wellKnownUid());
    EXPECT_EQ(7, TLETransactionType::count());
}

TEST_F(TLETransactionTypeTest, WithdrawalAndDepositMustExist)
{
    TLETransactionType::withdrawal()->deleteRecord();
    TLETransactionType::deposit()->deleteRecord();
    // Catching by hand allows the reason text to be checked, which EXPECT_THROW does not. FAIL()
    // is reached only when the call returns normally.
    try {
        TLETransactionType::withdrawal();
        FAIL() << "no exception";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_EQ("Withdrawal transaction type should always exist", e.reason());
    }
    try {
        TLETransactionType::deposit();
        FAIL() << "no exception";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_EQ("Deposit transaction type should always exist", e.reason());
    }
}

TEST(TLETransactionTypeRepair, OpeningAFileBringsBackMissingBuiltInTypes)
{
    TempFolder folder;
    const std::string path = folder.file("types.db");
    {
        MigratedDatabase db(path, kTypesOnly);
        // Two kinds of loss: Deposit goes through the model, while Charge is removed from the
        // table outright. The inserted user type takes identifier 8, the next after the seven
        // seeded.
        TLETransactionType::deposit()->deleteRecord();
        db->execute("DELETE FROM transaction_types WHERE name = 'Charge'");
        db->execute("INSERT INTO transaction_types (uid, name, debit_type, check_type, built_in, well_known_uid, palm_record_id, "
                    "deleted, modified) VALUES (x'0102030405060708', 'Mine', 0, 0, 0, 0, 0, 0, 0)");
    }
    {
        MigratedDatabase db(path, kTypesOnly);
        // Deposit's own row is back; Charge comes anew, after the user's type.
        std::vector<std::string> expected = kSeededRows;
        // Index 3 is Charge, whose old identifier 4 is not used again; its new row gets 9, after
        // the user's type. Deposit keeps identifier 3, so references to it still hold.
        expected.erase(expected.begin() + 3);
        expected.push_back("8|Mine|0102030405060708|0|0|0|0|0");
        expected.push_back("9|Charge|0000000000008004|1|0|1|32772|0");
        EXPECT_EQ(expected, typeRows(*db.db()));
        EXPECT_EQ(3, TLETransactionType::deposit()->identifier());
    }
    {
        // With every built-in type there, opening writes nothing.
        MigratedDatabase db(path, {});
        // The empty seeder list keeps the opening from running the repair, so the two readings of
        // total_changes() enclose just the explicit call. That counter covers rows inserted,
        // updated or deleted on this connection.
        int before = db->statement("SELECT total_changes()")->executeSingleIntegerResult();
        TLETransactionType::restoreBuiltInTypes();
        EXPECT_EQ(before, db->statement("SELECT total_changes()")->executeSingleIntegerResult());
        EXPECT_EQ(8u, typeRows(*db.db()).size());
    }
}
