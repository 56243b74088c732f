/*
 * Checks how SyncLogicClass brings a handheld's file and a desktop file together, using SQLite
 * files in a private home. A test usually puts in rows with sql(), runs sync() or calls the steps
 * itself, and then reads rows or whole files back. Byte comparisons show that a refused or failed
 * sync changes neither side and that a successful one leaves both alike. The default and sync
 * connections are shared by the whole process, so tests that set a default also reset it.
 */
#include "SyncLogicClass.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FeException.h"
#include "FeSqlite.h"
#include "MergeTestSupport.h"
#include "TLDatabaseLocation.h"

namespace {

using mergetest::bytesOf;
using mergetest::MergeTest;
using mergetest::uid;
using mergetest::writeBytes;

class SyncLogicClassTest : public MergeTest {
protected:
    std::string base() const { return m_folder.file("Documents/Tellomar Desktop"); }
    // The serial is fixed at 0042, so "Anna" gives the folder Anna(0042) with Anna.tldatabase in
    // it.
    std::string deviceDatabase(const std::string& name) const { return base() + "/" + name + "(0042)/" + name + ".tldatabase"; }
    // copy_file creates no folders and throws if the target exists, so the parent is made first
    // and a path can be filled once per test.
    void putDesktopAt(const std::string& path) const
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(m_desktop, path);
    }
    // The list maps a device's serial to its name, so a renamed device keeps its key.
    fe::Dictionary usersList() const
    {
        fe::Dictionary list;
        EXPECT_TRUE(TLDatabaseLocation::readUsersList(list));
        return list;
    }
};

// A refused file must give -2 from each later step too, not only from fileStatus, and leave no
// connection, folder or changed byte behind.
TEST_F(SyncLogicClassTest, RefusedFilesTouchNothing)
{
    // The cases go from damaged files through a wrong schema to bad identities. X'41FF' is "A"
    // followed by a byte that UTF-8 does not use. Names and serials become parts of a path, so
    // "../x" and "a/b" would lead to another folder.
    struct Case {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"truncated", [this] {
             // The first half still holds the SQLite header, so looking at the start of the file
             // is not enough to refuse it.
             std::vector<uint8_t> bytes = bytesOf(m_handheld);
             bytes.resize(bytes.size() / 2);
             writeBytes(m_handheld, bytes);
         }},
        {"garbage", [this] { writeBytes(m_handheld, std::vector<uint8_t>(5000, 0x5A)); }},
        {"empty", [this] { writeBytes(m_handheld, {}); }},
        {"schema 17", [this] { sql(m_handheld, "UPDATE schema_info SET version = 17"); }},
        {"a table missing", [this] { sql(m_handheld, "DROP TABLE payee_lookup_items"); }},
        {"a column missing", [this] { sql(m_handheld, "ALTER TABLE splits DROP COLUMN memo"); }},
        {"no device name", [this] { sql(m_handheld, "DELETE FROM settings WHERE name = 'HHDeviceName'"); }},
        {"empty serial", [this] { sql(m_handheld, "UPDATE settings SET value = X'' WHERE name = 'HHDeviceUniqueSerial'"); }},
        {"serial not UTF-8", [this] { sql(m_handheld, "UPDATE settings SET value = X'41FF' WHERE name = 'HHDeviceUniqueSerial'"); }},
        {"name ../x", [this] { makeHandheld("../x", "0042"); }},
        {"name a/b", [this] { makeHandheld("a/b", "0042"); }},
        {"serial ../x", [this] { makeHandheld("Anna", "../x"); }},
        {"serial a/b", [this] { makeHandheld("Anna", "a/b"); }},
    };
    const std::vector<uint8_t> desktop = bytesOf(m_desktop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file each time keeps one case's damage out of the next. The snapshot below is
        // taken after the damage, since that is the state to be preserved.
        makeHandheld("Anna", "0042");
        c.spoil();
        const std::vector<uint8_t> handheld = bytesOf(m_handheld);
        {
            // The inner scope destroys the object before the files are compared, so a write made
            // while closing would show up as well.
            SyncLogicClass logic(m_handheld);
            EXPECT_EQ(-2, logic.fileStatus());
            EXPECT_EQ(nullptr, FeSqlite::syncDatabase());
            EXPECT_FALSE(logic.isKnownDevice());
            EXPECT_EQ(-2, logic.updateIPhoneUSers());
            logic.setDesktopDB(m_desktop);
            // Even when given a valid desktop file, a refused object must not make it the default
            // connection.
            EXPECT_EQ(nullptr, FeSqlite::defaultDatabase());
            EXPECT_EQ(-2, logic.checkForSamePassword());
            EXPECT_EQ(-2, logic.performiPhoneSync(0));
        }
        EXPECT_EQ(desktop, bytesOf(m_desktop));
        EXPECT_EQ(handheld, bytesOf(m_handheld));
        EXPECT_FALSE(std::filesystem::exists(m_folder.file("Documents")));
    }
}

TEST_F(SyncLogicClassTest, CheckValuesMustBeTheSameBytes)
{
    // The last case adds a zero byte to the same five bytes, so a comparison over the shorter
    // length, or one that pads with zeros, would wrongly accept it.
    struct Case {
        const char* name;
        const char* handheld;  // the crib's blob literal, or none
        const char* desktop;
        int expected;
    } cases[] = {
        {"none on either side", nullptr, nullptr, 0},
        {"the same", "X'0102030405'", "X'0102030405'", 0},
        {"only the handheld's", "X'0102030405'", nullptr, -1},
        {"only the desktop's", nullptr, "X'0102030405'", -1},
        {"different", "X'0102030405'", "X'0102030406'", -1},
        {"a longer one", "X'0102030405'", "X'010203040500'", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeHandheld("Anna", "0042");
        // The desktop file is rebuilt because a value inserted for an earlier case would still be
        // in it. makeHandheld overwrites its own file.
        std::remove(m_desktop.c_str());
        makeDesktop(m_desktop);
        if (c.handheld) sql(m_handheld, std::string("INSERT INTO settings (name, value, deleted, modified) VALUES ('PasswordCribName', ") + c.handheld + ", 0, 0)");
        if (c.desktop) sql(m_desktop, std::string("INSERT INTO settings (name, value, deleted, modified) VALUES ('PasswordCribName', ") + c.desktop + ", 0, 0)");
        const std::vector<uint8_t> desktop = bytesOf(m_desktop);
        SyncLogicClass logic(m_handheld);
        logic.setDesktopDB(m_desktop);
        EXPECT_EQ(c.expected, logic.checkForSamePassword());
        EXPECT_EQ(desktop, bytesOf(m_desktop));
    }
}

TEST_F(SyncLogicClassTest, FailureInTheMiddleOfTheMergeLeavesTheDesktopFileAsItWas)
{
    // Both sides hold the class with uid 1 under different names, and the category below is marked
    // deleted, so the merge and the clean-up each have something to change that must not remain
    // after the failure.
    sql(m_desktop, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Old', 0, 1)");
    sql(m_desktop, "INSERT INTO categories (identifier, uid, name, deleted, modified) VALUES (1, " + uid(9) + ", 'Soft', 1, 0)");
    // The trigger makes SQLite refuse the handheld's split with the memo "boom", which stops the
    // merge with an error. It is part of the desktop file, so it has to be created before the
    // snapshot.
    sql(m_desktop, "CREATE TRIGGER injected BEFORE INSERT ON splits WHEN NEW.memo = 'boom' BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    sql(m_handheld, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'New', 0, 1)");
    sql(m_handheld, "INSERT INTO transactions (identifier, uid, kind, deleted, modified) VALUES (1, " + uid(2) + ", 0, 0, 1)");
    sql(m_handheld, "INSERT INTO splits (identifier, amount, memo, transaction_id, deleted, modified) VALUES (1, 1.0, 'boom', 1, 0, 1)");
    const std::vector<uint8_t> desktop = bytesOf(m_desktop);
    const std::vector<uint8_t> handheld = bytesOf(m_handheld);

    // This plays the part of an open document's connection. The sync uses the default connection
    // for the desktop file and must put this one back, even on failure.
    std::shared_ptr<FeSqlite> document = FeSqlite::open(":memory:");
    FeSqlite::setDefaultDatabase(document);
    EXPECT_EQ(-1, sync(0));
    EXPECT_EQ(document, FeSqlite::defaultDatabase());
    EXPECT_EQ(nullptr, FeSqlite::syncDatabase());
    // The default outlives the test, so it is cleared here for the tests that follow.
    FeSqlite::setDefaultDatabase(nullptr);
    EXPECT_EQ(desktop, bytesOf(m_desktop));
    EXPECT_EQ(handheld, bytesOf(m_handheld));
}

TEST_F(SyncLogicClassTest, MergeLeavesTheSameFileOnBothSidesAndTheDocumentsConnectionDefault)
{
    // Both rows have identifier 1 but different uids. Both names survive the merge, so rows are
    // matched by uid and not by identifier.
    sql(m_desktop, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Desk', 0, 1)");
    sql(m_handheld, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(2) + ", 'Hand', 0, 1)");
    // Only the base currency's settings cross.
    sql(m_handheld, "INSERT INTO settings (name, value, deleted, modified) VALUES ('fontName', CAST('Hand' AS BLOB), 0, 1)");
    std::shared_ptr<FeSqlite> document = FeSqlite::open(":memory:");
    FeSqlite::setDefaultDatabase(document);
    EXPECT_EQ(0, sync(0));
    EXPECT_EQ(document, FeSqlite::defaultDatabase());
    EXPECT_EQ(nullptr, FeSqlite::syncDatabase());
    FeSqlite::setDefaultDatabase(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Desk", "Hand"}), rows(m_desktop, "SELECT name FROM classes ORDER BY name"));
    // The handheld's "fontName" must be absent, while the two identity settings are now in the
    // desktop file.
    EXPECT_EQ((std::vector<std::string>{"HHDeviceName|Anna", "HHDeviceUniqueSerial|0042"}),
              rows(m_desktop, "SELECT name, value FROM settings ORDER BY name"));
    expectOneCleanFile();
    struct stat st {};
    ASSERT_EQ(0, ::stat(m_handheld.c_str(), &st));
    // The mask removes the file type bits; what remains must be read and write for the owner only.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

// The identity settings are written through the default connection: never into another file.
TEST_F(SyncLogicClassTest, DesktopFileThatIsNoLongerTheDefaultConnectionIsLeftAlone)
{
    const std::vector<uint8_t> desktop = bytesOf(m_desktop);
    const std::vector<uint8_t> handheld = bytesOf(m_handheld);
    // A document's file, where the identity settings could land.
    std::shared_ptr<FeSqlite> other = FeSqlite::open(":memory:");
    {
        tl::test::ScopedDefaultDatabase scope(other);
        ASSERT_TRUE(TLEMigrationHandler::migrateTo(19));
    }
    // The steps are called one by one because sync() leaves no gap between setDesktopDB and
    // performiPhoneSync in which to change the default connection.
    SyncLogicClass logic(m_handheld);
    logic.setDesktopDB(m_desktop);
    FeSqlite::setDefaultDatabase(other);
    EXPECT_EQ(-1, logic.performiPhoneSync(2));
    // The pattern covers both identity settings, HHDeviceName and HHDeviceUniqueSerial.
    EXPECT_EQ("0", tl::test::rowsOf(*other, "SELECT count(*) FROM settings WHERE name LIKE 'HH%'").front());
    FeSqlite::setDefaultDatabase(nullptr);
    EXPECT_EQ(desktop, bytesOf(m_desktop));
    EXPECT_EQ(handheld, bytesOf(m_handheld));
}

TEST_F(SyncLogicClassTest, MergeBringsAVersion18DesktopFileToTheCurrentSchema)
{
    // The fixture has already made a version 19 file, so it is removed and migrateTo(18) starts
    // from nothing.
    std::remove(m_desktop.c_str());
    {
        tl::test::ScopedDefaultDatabase scope(openForSetUp(m_desktop));
        ASSERT_TRUE(TLEMigrationHandler::migrateTo(18));
    }
    sql(m_desktop, "INSERT INTO accounts (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Old', 0, 0)");
    sql(m_handheld, "INSERT INTO accounts (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'New', 0, 1)");
    EXPECT_EQ(0, sync(0));
    EXPECT_EQ("19", row(m_desktop, "SELECT version FROM schema_info"));
    // The handheld's changed name wins over the unchanged desktop row. Neither insert sets the
    // balance, so 0.0 is what the column holds without a value being given.
    EXPECT_EQ("New|0.0", row(m_desktop, "SELECT name, current_online_ending_balance FROM accounts"));
}

TEST_F(SyncLogicClassTest, ModeTwoGivesTheHandheldTheDesktopsFile)
{
    sql(m_desktop, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Desk', 0, 1)");
    // Marked as deleted, this row must be left out of the result rather than handed to the
    // handheld.
    sql(m_desktop, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (2, " + uid(3) + ", 'Gone', 1, 1)");
    sql(m_handheld, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(2) + ", 'Hand', 0, 1)");
    EXPECT_EQ(0, sync(2));
    // Mode 2 does not merge: the handheld's own class "Hand" is gone, although it was marked as
    // changed.
    EXPECT_EQ((std::vector<std::string>{"Desk"}), rows(m_handheld, "SELECT name FROM classes"));
    expectOneCleanFile();
}

// This is the reverse of mode 2: the handheld's content replaces the desktop's, settings included,
// so the changed "fontName" disappears along with the class "Desk".
TEST_F(SyncLogicClassTest, ModeOneDropsEveryDesktopOnlyChange)
{
    sql(m_desktop, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Desk', 0, 1)");
    sql(m_desktop, "INSERT INTO settings (name, value, deleted, modified) VALUES ('fontName', CAST('Desk' AS BLOB), 0, 1)");
    sql(m_handheld, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(2) + ", 'Hand', 0, 1)");
    EXPECT_EQ(0, sync(1));
    EXPECT_EQ((std::vector<std::string>{"Hand"}), rows(m_desktop, "SELECT name FROM classes"));
    EXPECT_EQ("0", row(m_desktop, "SELECT count(*) FROM settings WHERE name = 'fontName'"));
    expectOneCleanFile();
}

TEST_F(SyncLogicClassTest, ModeOneWithoutADesktopFileMakesItACopyOfTheCleanedHandheldFile)
{
    // The account is deleted but the transaction below, with account_id 1, is not. The clean-up
    // must remove both, which the "0|0" further down confirms.
    sql(m_handheld, "INSERT INTO accounts (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Gone', 1, 1)");
    sql(m_handheld, "INSERT INTO transactions (identifier, uid, kind, account_id, deleted, modified) VALUES (1, " + uid(2) + ", 0, 1, 0, 1)");
    sql(m_handheld, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(3) + ", 'Kept', 0, 1)");
    SyncLogicClass logic(m_handheld);
    ASSERT_EQ(0, logic.updateIPhoneUSers());
    const std::string path = logic.desktopDBPathfromiPhonneName(logic.iPhoneName(), logic.iPhoneDeviceID()).value();
    EXPECT_EQ(deviceDatabase("Anna"), path);
    // The folder has to exist before the sync can put a file in it. As there is no desktop file to
    // open, only its path is set.
    logic.createDirectoryForiPnoeUser(logic.iPhoneName(), logic.iPhoneDeviceID());
    logic.setDesktopDBPath(path);
    ASSERT_EQ(0, logic.performiPhoneSync(1));
    // expectOneCleanFile compares m_desktop with the handheld's file, so it is pointed at the new
    // database.
    m_desktop = path;
    EXPECT_EQ((std::vector<std::string>{"Kept"}), rows(path, "SELECT name FROM classes"));
    EXPECT_EQ("0|0", row(path, "SELECT (SELECT count(*) FROM accounts), (SELECT count(*) FROM transactions)"));
    expectOneCleanFile();
}

TEST_F(SyncLogicClassTest, RenamedDeviceTakesItsDatabaseToTheNewName)
{
    putDesktopAt(deviceDatabase("A"));
    // Serial 0042 is listed as "A" while the handheld now calls itself "B", so the device is known
    // but renamed. The second entry must come through the rewrite unchanged.
    ASSERT_TRUE(TLDatabaseLocation::writeUsersList({{"0042", "A"}, {"0777", "Other"}}));
    makeHandheld("B", "0042");
    SyncLogicClass logic(m_handheld);
    EXPECT_TRUE(logic.isKnownDevice());
    ASSERT_EQ(0, logic.updateIPhoneUSers());
    EXPECT_EQ(bytesOf(m_desktop), bytesOf(deviceDatabase("B")));
    EXPECT_FALSE(std::filesystem::exists(deviceDatabase("A")));
    // Only the database moves; the folder under the old name stays.
    EXPECT_TRUE(std::filesystem::is_directory(base() + "/A(0042)"));
    EXPECT_EQ((fe::Dictionary{{"0042", "B"}, {"0777", "Other"}}), usersList());
}

TEST_F(SyncLogicClassTest, RenameOntoAnExistingFileFailsAndChangesNothing)
{
    putDesktopAt(deviceDatabase("A"));
    putDesktopAt(deviceDatabase("B"));
    // The extra row makes the two files differ, so an overwrite in either direction would show in
    // the byte comparisons.
    sql(deviceDatabase("B"), "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'B', 0, 0)");
    ASSERT_TRUE(TLDatabaseLocation::writeUsersList({{"0042", "A"}}));
    const std::vector<uint8_t> a = bytesOf(deviceDatabase("A"));
    const std::vector<uint8_t> b = bytesOf(deviceDatabase("B"));
    makeHandheld("B", "0042");
    SyncLogicClass logic(m_handheld);
    EXPECT_EQ(-1, logic.updateIPhoneUSers());
    EXPECT_EQ(a, bytesOf(deviceDatabase("A")));
    EXPECT_EQ(b, bytesOf(deviceDatabase("B")));
    // The list keeps the old name, in step with the database that did not move.
    EXPECT_EQ((fe::Dictionary{{"0042", "A"}}), usersList());
}

TEST_F(SyncLogicClassTest, UnknownDeviceIsAskedAboutWithoutWritingAndAKnownNameWritesNothing)
{
    {
        SyncLogicClass logic(m_handheld);
        EXPECT_EQ("Anna", logic.iPhoneName());
        EXPECT_EQ("0042", logic.iPhoneDeviceID());
        EXPECT_FALSE(logic.isKnownDevice());
        // Asking whether a device is known must not create the base folder; updateIPhoneUSers is
        // the step that records it.
        EXPECT_FALSE(std::filesystem::exists(m_folder.file("Documents")));
        ASSERT_EQ(0, logic.updateIPhoneUSers());
        EXPECT_EQ((fe::Dictionary{{"0042", "Anna"}}), usersList());
    }
    // A write replaces the file (a new inode): an unchanged name must not write.
    auto inode = [] {
        struct stat st {};
        return ::stat(TLDatabaseLocation::usersListPath().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    SyncLogicClass logic(m_handheld);
    EXPECT_TRUE(logic.isKnownDevice());
    EXPECT_EQ(0, logic.updateIPhoneUSers());
    EXPECT_EQ(before, inode());
}

TEST_F(SyncLogicClassTest, UnreadableUsersListIsNeverOverwritten)
{
    // Writing an empty list first creates the folder, which writeBytes cannot do. The four bytes
    // then replace it with something that is not a list.
    ASSERT_TRUE(TLDatabaseLocation::writeUsersList({}));
    writeBytes(TLDatabaseLocation::usersListPath(), {'n', 'o', 'p', 'e'});
    SyncLogicClass logic(m_handheld);
    // Taking an unreadable list for an empty one would wipe the names of the other devices, so the
    // update fails and the bytes stay as they are.
    EXPECT_EQ(-1, logic.updateIPhoneUSers());
    EXPECT_EQ((std::vector<uint8_t>{'n', 'o', 'p', 'e'}), bytesOf(TLDatabaseLocation::usersListPath()));
}

}  // namespace
