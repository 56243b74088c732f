/*
 * Checks the database password from its crib up to whole files: the crib is a fixed text
 * enciphered under the password and kept in the settings table, and a password is right when it
 * yields the same crib. The first tests need no database; the fixture then opens a file with
 * accounts whose logins must be enciphered again whenever the password changes. A context returned
 * by one setPassword call is the old context the next one needs. File contents are read by plain
 * SQL and compared with the records in memory, since both must agree after a success and after a
 * failure.
 */
#include "TLDatabasePassword.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeSqliteException.h"
#include "FeSqliteStatement.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLESetting.h"
#include "TLOnlineLogin.h"

using tl::test::MigratedDatabase;
using tl::test::TempFolder;
using tl::test::rowsOf;
using State = TLDatabasePassword::StoredCrib::State;

namespace {

// Writes the high half of each byte first, in capitals, so 0x1F gives "1F" and the result can be
// compared with that of SQLite's hex().
std::string hex(const fe::Data& data)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t byte : data) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

// Only A to F are changed, which is enough for the hex text it is given.
std::string lowercase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void writeFile(const std::string& path, const fe::Data& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that no reader takes for a database (nor for its header).
fe::Data noise(size_t length)
{
    // A xorshift generator with a fixed seed, so each run gets the same bytes. The seed must not
    // be zero, because shifts and exclusive-ors would then yield zeros for ever.
    fe::Data data(length);
    uint32_t x = 2463534242u;
    for (uint8_t& byte : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<uint8_t>(x);
    }
    return data;
}

}  // namespace

TEST(TLDatabasePassword, CribIsTheFixedTextEncipheredUnderThePassword)
{
    // Forty bytes are five whole Blowfish blocks of 8, so the crib comes out as long as the text,
    // with no padding.
    ASSERT_EQ(40u, TLDatabasePassword::kPasswordCrib.size());
    const TLBlowfishContextPtr context = TLBlowfishContext::create("ab");
    const fe::Data crib = TLDatabasePassword::cribForContext(*context);
    ASSERT_EQ(40u, crib.size());
    const fe::Data text(TLDatabasePassword::kPasswordCrib.begin(), TLDatabasePassword::kPasswordCrib.end());
    EXPECT_EQ(text, context->decrypt(crib));
    // The case of the password matters: "ab" and "AB" give different cribs.
    EXPECT_NE(crib, TLDatabasePassword::cribForContext(*TLBlowfishContext::create("AB")));
}

// Blowfish mixes its key into 18 subkeys of 4 bytes, so 72 bytes are all it can take in; the other
// 28 of the hundred have no effect.
TEST(TLDatabasePassword, LongPasswordsShareTheCribOfTheirFirst72Bytes)
{
    const std::string hundred(100, 'x');
    const std::string seventyTwo(72, 'x');
    EXPECT_EQ(TLDatabasePassword::cribForContext(*TLBlowfishContext::create(hundred)),
              TLDatabasePassword::cribForContext(*TLBlowfishContext::create(seventyTwo)));
}

TEST(TLDatabasePassword, ChecksPasswordsAgainstACrib)
{
    const std::optional<fe::Data> crib = TLDatabasePassword::cribForContext(*TLBlowfishContext::create("ab"));
    const fe::Data truncated(crib->begin(), crib->end() - 1);
    fe::Data altered = *crib;
    // Flips the lowest bit of the last byte, so a comparison that stopped before the end of the
    // crib would let it pass.
    altered[39] ^= 0x01;
    struct Case {
        const char* name;
        std::string password;
        std::optional<fe::Data> crib;
        bool matches;
    };
    const Case cases[] = {
        {"right password", "ab", crib, true},
        {"case counts", "AB", crib, false},
        {"empty password against a crib", "", crib, false},
        {"other password", "abc", crib, false},
        {"crib one byte short", "ab", truncated, false},
        {"crib with one bit changed", "ab", altered, false},
        {"no crib, empty password", "", std::nullopt, true},
        {"no crib, a password", "ab", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.matches, TLDatabasePassword::checkPasswordAgainstCrib(c.password, c.crib));
        // The result has two levels: an empty optional means the password is refused, while an
        // optional holding a null context means it is accepted and there is nothing to decipher
        // with.
        const std::optional<TLBlowfishContextPtr> verified = TLDatabasePassword::verifiedContext(c.password, c.crib);
        ASSERT_EQ(c.matches, verified.has_value());
        if (verified) {
            // The context handed on is the one the crib belongs with.
            EXPECT_EQ(c.password.empty(), *verified == nullptr);
            EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(*verified, c.crib));
        }
    }
}

TEST(TLDatabasePassword, ContextMatchesOnlyItsOwnCrib)
{
    const TLBlowfishContextPtr ab = TLBlowfishContext::create("ab");
    const std::optional<fe::Data> crib = TLDatabasePassword::cribForContext(*ab);
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(ab, crib));
    // A second context made from the same password fits as well, so contexts are compared by the
    // crib they produce and not by pointer.
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(TLBlowfishContext::create("ab"), crib));
    EXPECT_FALSE(TLDatabasePassword::contextMatchesCrib(TLBlowfishContext::create("AB"), crib));
    EXPECT_FALSE(TLDatabasePassword::contextMatchesCrib(nullptr, crib));
    EXPECT_FALSE(TLDatabasePassword::contextMatchesCrib(ab, std::nullopt));
    // No context and no crib belong together: that is a database without a password.
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(nullptr, std::nullopt));
}

// A file database with three accounts in identifier order: one holding a login, a soft-deleted one
// holding a login, and one without a login.
class TLDatabasePasswordFileTest : public ::testing::Test {
protected:
    struct Expected {
        std::string customerId;
        std::string bankPassword;
        TLOnlineLogin::CipherPad pad;
    };

    // The logins are stored with a null context, that is plain and without their bank passwords.
    // The deletion comes after storing, and being a soft one it leaves the row and its login in
    // the file.
    TLDatabasePasswordFileTest()
    {
        // Durability is not under test; syncing every write would only slow the tests down.
        db->execute("PRAGMA synchronous = OFF");
        live = savedAccount("Checking");
        gone = savedAccount("Old savings");
        bare = savedAccount("Cash");
        storeLogin(live, TLOnlineLogin("cust-40117", "bank-pw-live"), nullptr);
        storeLogin(gone, TLOnlineLogin("cust-52290", "bank-pw-gone"), nullptr);
        gone->deleteRecord();
    }

    static TLEAccount* savedAccount(const std::string& name)
    {
        TLEAccount* account = TLEAccount::create({{"name", name}});
        account->save();
        return account;
    }

    static void storeLogin(TLEAccount* account, const TLOnlineLogin& login, const TLBlowfishContextPtr& context)
    {
        account->setLogin(login, context);
        account->save();
    }

    // Gives each login its bank password again, under the database's context, keeping its pad.
    void storeBankPasswords(const TLBlowfishContextPtr& context)
    {
        // Starts from the stored login, so the customer id and pad carry over and only the bank
        // password is replaced. With a null context the bank password is dropped again on storing.
        for (auto [account, password] : {std::pair{live, "bank-pw-live"}, std::pair{gone, "bank-pw-gone"}}) {
            std::optional<TLOnlineLogin> login = account->login(context);
            ASSERT_TRUE(login);
            login->setPassword(password);
            storeLogin(account, *login, context);
        }
    }

    // Reads the column by SQL, past the record in memory, so the two can be compared. A NULL
    // column comes back as nullopt, which differs from an empty blob.
    std::optional<fe::Data> fileLogin(const TLEAccount* account)
    {
        auto statement = db->statement("SELECT online_login FROM accounts WHERE identifier = ?1");
        // SQLite counts parameters from 1 but result columns from 0, hence the 1 here and the 0
        // below.
        statement->bindInt64(account->identifier(), 1);
        EXPECT_TRUE(statement->step());
        return statement->dataValue(0);
    }

    // One hex string for each crib row: an empty result means no password, and a second entry
    // would show that a change had added a row instead of replacing it.
    std::vector<std::string> fileCribs()
    {
        return rowsOf(*db.db(), "SELECT hex(value) FROM settings WHERE name = 'PasswordCribName'");
    }

    // Each login as the file holds it, read with the context, is the expected one; the records
    // in memory hold the file's bytes.
    void expectLogins(const TLBlowfishContextPtr& context, const std::vector<Expected>& expected)
    {
        // Takes the expected entries in this order, live first and then gone, so a caller may pass
        // at most two.
        const TLEAccount* accounts[] = {live, gone};
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].customerId);
            const std::optional<fe::Data> stored = fileLogin(accounts[i]);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored, accounts[i]->onlineLogin());
            // A plain record has 73 bytes; enciphering works on whole blocks of 8, and the next
            // multiple is 80.
            EXPECT_EQ(context ? 80u : 73u, stored->size());
            const std::optional<TLOnlineLogin> login = TLOnlineLogin::fromData(*stored, context);
            ASSERT_TRUE(login);
            EXPECT_EQ(expected[i].customerId, login->login());
            EXPECT_EQ(expected[i].bankPassword, login->password());
            EXPECT_EQ(expected[i].pad, login->cipherPad());
        }
        EXPECT_EQ(std::nullopt, fileLogin(bare));
        EXPECT_EQ(std::nullopt, bare->onlineLogin());
    }

    // Only for logins still stored plain, as it reads with a null context and uses the result
    // unchecked; call it before a password is set.
    TLOnlineLogin::CipherPad padOf(const TLEAccount* account) { return account->login(nullptr)->cipherPad(); }

    // Declared before db, which opens a file inside it; destruction runs backwards, so the
    // database goes before its folder.
    TempFolder folder;
    MigratedDatabase db{folder.file("open.sqlite")};
    TLEAccount* live = nullptr;
    TLEAccount* gone = nullptr;
    TLEAccount* bare = nullptr;
};

TEST_F(TLDatabasePasswordFileTest, SetChangeAndClearKeepEveryLogin)
{
    const TLOnlineLogin::CipherPad livePad = padOf(live);
    const TLOnlineLogin::CipherPad gonePad = padOf(gone);
    ASSERT_FALSE(TLDatabasePassword::hasPassword());

    // Set: the logins were stored without a password, so they hold none yet.
    const TLBlowfishContextPtr ab = TLDatabasePassword::setPassword("ab", nullptr);
    ASSERT_NE(nullptr, ab);
    EXPECT_EQ(std::vector<std::string>{hex(TLDatabasePassword::cribForContext(*TLBlowfishContext::create("ab")))},
              fileCribs());
    // Eighty hex digits for the 40 bytes of the crib, not to be confused with the 80 bytes of an
    // enciphered login.
    EXPECT_EQ(80u, fileCribs()[0].size());
    EXPECT_TRUE(TLDatabasePassword::hasPassword());
    ASSERT_TRUE(TLDatabasePassword::checkPassword("ab"));
    // The first star unwraps the optional and leaves the context; the line above has made sure
    // there is one.
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(*TLDatabasePassword::checkPassword("ab"),
                                                       TLESetting::valueForName("PasswordCribName")));
    EXPECT_EQ(std::nullopt, TLDatabasePassword::checkPassword("AB"));
    EXPECT_EQ(std::nullopt, TLDatabasePassword::checkPassword(""));
    expectLogins(ab, {{"cust-40117", "", livePad}, {"cust-52290", "", gonePad}});
    EXPECT_TRUE(gone->isDeleted());

    // Change: deciphered with the old context, enciphered with the new one.
    storeBankPasswords(ab);
    // The old context is made afresh from the password here, as a caller would have it after
    // asking for the password, and is accepted like the one setPassword returned.
    const TLBlowfishContextPtr cd = TLDatabasePassword::setPassword("cd", *TLDatabasePassword::checkPassword("ab"));
    EXPECT_EQ(std::vector<std::string>{hex(TLDatabasePassword::cribForContext(*cd))}, fileCribs());
    EXPECT_EQ(std::nullopt, TLDatabasePassword::checkPassword("ab"));
    ASSERT_TRUE(TLDatabasePassword::checkPassword("cd"));
    expectLogins(cd, {{"cust-40117", "bank-pw-live", livePad}, {"cust-52290", "bank-pw-gone", gonePad}});

    // Clear: the row goes, the records are stored plain and without their bank passwords.
    EXPECT_EQ(nullptr, TLDatabasePassword::setPassword("", cd));
    EXPECT_TRUE(fileCribs().empty());
    EXPECT_FALSE(TLDatabasePassword::hasPassword());
    // An optional holding a null pointer, not an empty one: the empty password is accepted and
    // comes with no context.
    EXPECT_EQ(std::optional<TLBlowfishContextPtr>(nullptr), TLDatabasePassword::checkPassword(""));
    EXPECT_EQ(std::nullopt, TLDatabasePassword::checkPassword("cd"));
    expectLogins(nullptr, {{"cust-40117", "", livePad}, {"cust-52290", "", gonePad}});
    const fe::Data plain = *fileLogin(live);
    // The plain layout: the 10 characters of the customer id at the start, zeros up to byte 65,
    // the pad from byte 66 to the end. The bank password's place lies within the zeros.
    fe::Data expected(73, 0);
    std::copy_n("cust-40117", 10, expected.begin());
    std::copy(livePad.begin(), livePad.end(), expected.begin() + 66);
    EXPECT_EQ(hex(expected), hex(plain));
}

TEST_F(TLDatabasePasswordFileTest, AccountsWithoutAWholeLoginAreLeftAlone)
{
    const fe::Data shortValue = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Neither value is long enough to be a login, yet neither is NULL. setPassword must get past
    // both without failing and leave their bytes as they are.
    for (const fe::Data& value : {fe::Data(), shortValue}) {
        SCOPED_TRACE(value.size());
        bare->setOnlineLogin(value);
        bare->save();
        EXPECT_EQ(std::nullopt, bare->login(nullptr));
        EXPECT_EQ(std::nullopt, bare->login(TLBlowfishContext::create("ab")));
        const TLBlowfishContextPtr ab = TLDatabasePassword::setPassword("ab", nullptr);
        EXPECT_EQ(value, fileLogin(bare));
        EXPECT_EQ(value, bare->onlineLogin());
        // Clears the password so that the next round can again pass a null old context, which is
        // refused while a crib is stored.
        TLDatabasePassword::setPassword("", ab);
    }
}

TEST_F(TLDatabasePasswordFileTest, AWrongOldContextIsRefusedAndChangesNothing)
{
    const TLBlowfishContextPtr ab = TLDatabasePassword::setPassword("ab", nullptr);
    const std::vector<std::string> cribs = fileCribs();
    const std::optional<fe::Data> login = fileLogin(live);
    // One is no context at all although a password is set, the other is the context of a different
    // password. Both are refused before the crib or a login is written.
    for (const TLBlowfishContextPtr& wrong : {TLBlowfishContextPtr(), TLBlowfishContext::create("AB")}) {
        EXPECT_THROW(TLDatabasePassword::setPassword("cd", wrong), fe::InternalInconsistency);
        EXPECT_EQ(cribs, fileCribs());
        EXPECT_EQ(login, fileLogin(live));
    }
}

TEST_F(TLDatabasePasswordFileTest, AFailedWriteLeavesFileMemoryAndContextAsTheyWere)
{
    struct Change {
        const char* name;
        std::string from;
        std::string to;
    } changes[] = {
        {"setting a first password", "", "ab"},
        {"changing it", "ab", "cd"},
        {"clearing it", "ab", ""},
    };
    // The soft-deleted account comes second in identifier order; the crib's write is an insert,
    // a replace or a delete.
    const std::string second = std::to_string(gone->identifier());
    // Failing at the second account means the first has already been enciphered again and must be
    // rolled back. The crib needs two triggers, since clearing the password deletes its row
    // instead of inserting one. TEMP triggers belong to this connection and are not stored in the
    // file.
    const std::vector<std::pair<const char*, std::vector<std::string>>> failures = {
        {"at the second account's write",
         {"CREATE TEMP TRIGGER refuse BEFORE INSERT ON accounts WHEN NEW.identifier = " + second +
          " BEGIN SELECT RAISE(ABORT, 'injected failure'); END"}},
        {"at the crib's write",
         {"CREATE TEMP TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'injected failure'); END",
          "CREATE TEMP TRIGGER refuseDelete BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'injected failure'); END"}},
    };
    // Carries the context from round to round. It is null at the start and again after each
    // round's final clearing, so the six combinations start alike.
    TLBlowfishContextPtr current;
    for (const auto& [where, triggers] : failures) {
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(c.name) + " " + where);
            // Brings the file to the round's starting password; for "" it stays without one.
            current = TLDatabasePassword::setPassword(c.from, current);
            storeBankPasswords(current);
            const std::vector<std::string> cribs = fileCribs();
            const std::optional<fe::Data> liveLogin = fileLogin(live);
            const std::optional<fe::Data> goneLogin = fileLogin(gone);
            const TLOnlineLogin::CipherPad livePad = live->login(current)->cipherPad();
            const TLOnlineLogin::CipherPad gonePad = gone->login(current)->cipherPad();
            // Logins stored without a database password keep no bank password, so an empty one is
            // expected there.
            const std::string livePassword = c.from.empty() ? "" : "bank-pw-live";
            const std::string gonePassword = c.from.empty() ? "" : "bank-pw-gone";
            // Held across the failure so that the record itself can be examined. It is null in the
            // rounds that start without a password.
            TLESetting* cribRecord = TLESetting::findFirstByName("PasswordCribName");
            const std::optional<fe::Data> crib = cribRecord ? cribRecord->value() : std::nullopt;

            // Created only now, as the preparation above writes to the same tables and would be
            // refused.
            for (const std::string& trigger : triggers) db->execute(trigger);
            try {
                TLDatabasePassword::setPassword(c.to, current);
                // Records the failure without leaving the function, so the triggers are still
                // dropped below.
                ADD_FAILURE() << "setPassword did not fail";
            } catch (const FeSqliteException& e) {
                EXPECT_STREQ("injected failure", e.what());
            }
            db->execute("DROP TRIGGER refuse");
            // Only the failures at the crib have the second trigger, and dropping one that does
            // not exist is an error in SQLite.
            if (triggers.size() > 1) db->execute("DROP TRIGGER refuseDelete");
            // Checked before any finder re-reads it.
            if (cribRecord) {
                EXPECT_EQ(crib, cribRecord->value());
                EXPECT_FALSE(cribRecord->hasModifiedData());
            }

            EXPECT_EQ(cribs, fileCribs());
            EXPECT_EQ(liveLogin, fileLogin(live));
            EXPECT_EQ(goneLogin, fileLogin(gone));
            // Memory is the file's again: the old password still checks and its context still
            // fits, the records hold the old bytes, and nothing of the failed change is left to
            // be saved later.
            EXPECT_EQ(!c.from.empty(), TLDatabasePassword::hasPassword());
            EXPECT_TRUE(TLDatabasePassword::checkPassword(c.from));
            EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(current, TLESetting::valueForName("PasswordCribName")));
            expectLogins(current, {{"cust-40117", livePassword, livePad}, {"cust-52290", gonePassword, gonePad}});
            EXPECT_FALSE(live->hasModifiedData());
            EXPECT_FALSE(gone->hasModifiedData());
            EXPECT_TRUE(gone->isDeleted());
            // Would write whatever the failed change had left marked as modified; the file must
            // still hold the old bytes afterwards.
            TLESetting::saveAll();
            TLEAccount::saveAll();
            EXPECT_EQ(cribs, fileCribs());
            EXPECT_EQ(liveLogin, fileLogin(live));
            EXPECT_EQ(goneLogin, fileLogin(gone));

            // Nothing stands in the way of doing it again.
            const TLBlowfishContextPtr next = TLDatabasePassword::setPassword(c.to, current);
            EXPECT_TRUE(TLDatabasePassword::checkPassword(c.to));
            // Back to no password, whatever the round changed it to, so the next one starts from
            // plain logins.
            current = TLDatabasePassword::setPassword("", next);
        }
    }
}

// Called without setPassword around it, reencipherLogins has to undo the first account by itself
// when the second one is refused, in the file and in memory.
TEST_F(TLDatabasePasswordFileTest, ReencipheringAloneIsOneUnitOfWork)
{
    const TLBlowfishContextPtr ab = TLBlowfishContext::create("ab");
    const TLOnlineLogin::CipherPad livePad = padOf(live);
    const TLOnlineLogin::CipherPad gonePad = padOf(gone);
    db->execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON accounts WHEN NEW.identifier = " +
                std::to_string(gone->identifier()) + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    const std::optional<fe::Data> before = fileLogin(live);
    EXPECT_THROW(TLDatabasePassword::reencipherLogins(nullptr, ab), FeSqliteException);
    EXPECT_EQ(before, fileLogin(live));
    EXPECT_EQ(before, live->onlineLogin());
    db->execute("DROP TRIGGER refuse");

    // The same call goes through once the trigger is gone, which also shows that the failed try
    // left the logins readable with the old, null context.
    TLDatabasePassword::reencipherLogins(nullptr, ab);
    expectLogins(ab, {{"cust-40117", "", livePad}, {"cust-52290", "", gonePad}});
}

TEST_F(TLDatabasePasswordFileTest, ReadsTheCribOfAnotherFileWithoutTouchingTheOpenOne)
{
    TLDatabasePassword::setPassword("ab", nullptr);
    const std::vector<std::string> openFile = rowsOf(*db.db(), "SELECT name, hex(value) FROM settings");

    const fe::Data theirCrib = TLDatabasePassword::cribForContext(*TLBlowfishContext::create("their password"));
    const std::string withCrib = folder.file("with-crib.sqlite");
    const std::string withoutRow = folder.file("without-row.sqlite");
    const std::string oldLayout = folder.file("version-17.sqlite");
    const std::string empty = folder.file("empty.sqlite");
    const std::string garbage = folder.file("garbage.sqlite");
    const std::string locked = folder.file("locked.sqlite");
    const std::string missing = folder.file("missing.sqlite");
    for (const std::string& path : {withCrib, withoutRow, locked}) {
        auto other = FeSqlite::open(path);
        other->execute("CREATE TABLE settings (identifier integer primary key, name text, value blob, deleted integer, "
                       "modified integer)");
        // An unrelated row, so that a settings table with content but no crib still counts as
        // having no password.
        other->execute("INSERT INTO settings (name, value, deleted, modified) VALUES ('changeNumber', x'00', 0, 0)");
        if (path == withoutRow) continue;
        auto insert = other->statement("INSERT INTO settings (name, value, deleted, modified) VALUES ('PasswordCribName', ?1, 0, 0)");
        insert->bindData(theirCrib, 1);
        insert->execute();
    }
    FeSqlite::open(oldLayout)->execute("CREATE TABLE accounts (identifier integer primary key, name text)");
    // SQLite takes a file of no length for an empty database, so this one opens and simply has no
    // tables.
    writeFile(empty, {});
    writeFile(garbage, noise(4096));
    std::filesystem::create_directory(folder.file("a folder"));
    // Must stay open until its COMMIT below: the exclusive lock is what makes this file unreadable
    // to others, although it does hold a crib.
    auto holder = FeSqlite::open(locked);
    holder->execute("BEGIN EXCLUSIVE");

    struct Case {
        const char* name;
        std::string path;
        State state;
    } cases[] = {
        {"a crib", withCrib, State::Crib},
        {"no such row", withoutRow, State::NoPassword},
        {"no settings table", oldLayout, State::NoPassword},
        {"an empty file", empty, State::NoPassword},
        {"no file", missing, State::NoPassword},
        {"random bytes", garbage, State::Unreadable},
        {"a folder", folder.file("a folder"), State::Unreadable},
        {"locked by another connection", locked, State::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLDatabasePassword::StoredCrib found = TLDatabasePassword::passwordCrib(c.path, 0);
        EXPECT_EQ(c.state, found.state);
        // The three parts of the answer go together: a crib comes with State::Crib alone, and a
        // reason with State::Unreadable alone.
        EXPECT_EQ(c.state == State::Crib, found.crib.has_value());
        EXPECT_EQ(c.state == State::Unreadable, !found.reason.empty());
        if (found.crib) {
            EXPECT_EQ(theirCrib, *found.crib);
        }
    }
    // Asking about a file that is not there must not create it, as an ordinary SQLite open would.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Being locked is no lasting answer.
    holder->execute("COMMIT");
    EXPECT_EQ(State::Crib, TLDatabasePassword::passwordCrib(locked).state);

    // The open database is the same one, still the default, and unchanged.
    EXPECT_EQ(db.db(), FeSqlite::defaultDatabase());
    EXPECT_EQ(openFile, rowsOf(*db.db(), "SELECT name, hex(value) FROM settings"));
    EXPECT_TRUE(TLDatabasePassword::checkPassword("ab"));
}

TEST_F(TLDatabasePasswordFileTest, ReadsTheCribThroughAConnectionAlreadyOpen)
{
    const std::string garbage = folder.file("garbage.sqlite");
    writeFile(garbage, noise(4096));
    const std::string path = folder.file("handheld.sqlite");
    auto handheld = FeSqlite::open(path);
    EXPECT_EQ(State::NoPassword, TLDatabasePassword::passwordCrib(handheld).state);
    handheld->execute("CREATE TABLE settings (identifier integer primary key, name text, value blob, deleted integer, "
                      "modified integer)");
    EXPECT_EQ(State::NoPassword, TLDatabasePassword::passwordCrib(handheld).state);
    // Two bytes could never be a real crib, but they are returned as stored: reading does not
    // judge the length.
    handheld->execute("INSERT INTO settings (name, value, deleted, modified) VALUES ('PasswordCribName', x'0102', 0, 0)");
    const TLDatabasePassword::StoredCrib found = TLDatabasePassword::passwordCrib(handheld);
    EXPECT_EQ(State::Crib, found.state);
    EXPECT_EQ((fe::Data{0x01, 0x02}), found.crib);

    // The connection can be made even to random bytes, because SQLite looks at the header only
    // when a statement needs it; the error shows up in the reading and becomes a state.
    EXPECT_EQ(State::Unreadable, TLDatabasePassword::passwordCrib(FeSqlite::openReadOnly(garbage, 0)).state);
    auto holder = FeSqlite::open(path);
    holder->execute("BEGIN EXCLUSIVE");
    // The lock is held by another connection to the same file, so the read-only one opens but
    // cannot read.
    EXPECT_EQ(State::Unreadable, TLDatabasePassword::passwordCrib(FeSqlite::openReadOnly(path, 0)).state);
    holder->execute("ROLLBACK");
    // A null connection is a mistake of the caller and throws, unlike a file that cannot be read.
    EXPECT_THROW(TLDatabasePassword::passwordCrib(std::shared_ptr<FeSqlite>()), fe::InternalInconsistency);
}

TEST_F(TLDatabasePasswordFileTest, TheSqlTraceShowsNoSecret)
{
    const std::string first = "Kp9#first-secret";
    const std::string second = "Zx8$other-secret";
    db->setTrace(true);
    // Starts before the first password is set, so that setting, checking, changing, reading by
    // path and clearing are all captured.
    fe::LogCapture log;
    TLBlowfishContextPtr context = TLDatabasePassword::setPassword(first, nullptr);
    storeBankPasswords(context);
    // Copied now, because the next change replaces the crib and the final clearing removes it.
    const fe::Data firstCrib = *TLESetting::valueForName("PasswordCribName");
    context = TLDatabasePassword::setPassword(second, *TLDatabasePassword::checkPassword(first));
    const fe::Data secondCrib = *TLESetting::valueForName("PasswordCribName");
    const fe::Data enciphered = *live->onlineLogin();
    EXPECT_FALSE(TLDatabasePassword::checkPassword(first));
    EXPECT_TRUE(TLDatabasePassword::hasPassword());
    EXPECT_EQ(State::Crib, TLDatabasePassword::passwordCrib(db->path()).state);
    TLDatabasePassword::setPassword("", context);
    // The record after clearing, when the customer id is stored in the open again.
    const fe::Data plain = *live->onlineLogin();
    db->setTrace(false);

    const std::vector<std::string> lines = log.lines();
    // Proves that the trace did record the writes; with an empty log the search below would find
    // nothing and pass.
    ASSERT_TRUE(log.contains("REPLACE INTO accounts"));
    std::vector<std::string> secrets = {first, second, "cust-40117", "cust-52290", "bank-pw-live", "bank-pw-gone"};
    for (const fe::Data& bytes : {firstCrib, secondCrib, enciphered, plain}) {
        // The first 8 bytes are enough to find a value that was logged shortened. Each is looked
        // for as raw bytes and as 16 hex digits in capitals and in small letters.
        secrets.push_back(std::string(bytes.begin(), bytes.begin() + 8));
        secrets.push_back(hex(fe::Data(bytes.begin(), bytes.begin() + 8)));
        secrets.push_back(lowercase(hex(fe::Data(bytes.begin(), bytes.begin() + 8))));
    }
    // The plain record's pad, which follows the zeroed bank password.
    secrets.push_back(hex(fe::Data(plain.begin() + 66, plain.end())));
    // Each secret is searched for in each line, and a hit prints the line that gave it away.
    for (const std::string& secret : secrets)
        for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find(secret)) << line;
}
