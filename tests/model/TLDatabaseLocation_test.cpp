/*
 * Checks how database paths, device folders and the users list are laid out below a home folder
 * made for each test. The fixture points HOME and XDG_CONFIG_HOME into a temporary folder and puts
 * the old values back afterwards, so the location calls work on the test's own files. The tests go
 * from a written users list, or from a name and a device id, to a path, and look on disk for what
 * was created and with which mode.
 */
#include "TLDatabaseLocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "FeException.h"
#include "FePropertyList.h"
#include "ModelTestSupport.h"

namespace {

using tl::test::TempFolder;

// A private home for one test: the documents folder is <home>/Documents (nothing configured).
class TLDatabaseLocationTest : public ::testing::Test {
protected:
    TLDatabaseLocationTest() : m_home(set("HOME", m_folder.path())), m_config(set("XDG_CONFIG_HOME", m_folder.file("config"))) {}
    ~TLDatabaseLocationTest() override
    {
        restore("HOME", m_home);
        restore("XDG_CONFIG_HOME", m_config);
    }

    std::string base() const { return m_folder.file("Documents/Tellomar Desktop"); }
    void writeList(const fe::Dictionary& list) const { ASSERT_TRUE(TLDatabaseLocation::writeUsersList(list)); }
    // Declared ahead of m_home and m_config, whose initialisers already use its path; members are
    // initialised in declaration order.
    TempFolder m_folder;

private:
    static std::optional<std::string> set(const char* name, const std::string& value)
    {
        std::optional<std::string> old;
        // Copied before setenv runs, which may invalidate the pointer getenv returned.
        if (const char* v = std::getenv(name)) old = v;
        ::setenv(name, value.c_str(), 1);
        return old;
    }
    static void restore(const char* name, const std::optional<std::string>& old)
    {
        // A variable that was not set before is removed again, not left empty.
        if (old) ::setenv(name, old->c_str(), 1);
        else ::unsetenv(name);
    }

    std::optional<std::string> m_home;
    std::optional<std::string> m_config;
};

TEST_F(TLDatabaseLocationTest, DatabasePathsLieInThePrivateBaseFolder)
{
    EXPECT_EQ(base(), TLDatabaseLocation::basePath());
    EXPECT_FALSE(std::filesystem::exists(base()));
    EXPECT_EQ(base() + "/Standalone.tldatabase", TLDatabaseLocation::pathToDatabase("Standalone"));
    // The mode can be read because pathToDatabase has just made the folder; basePath left it
    // absent.
    EXPECT_EQ(0700u, fe::test::fileMode(base()));
    EXPECT_EQ(base() + "/Ann(A1)/Ann.tldatabase", TLDatabaseLocation::pathToDatabase("Ann(A1)/Ann"));
    EXPECT_EQ(base() + "/iPhoneUsers/users", TLDatabaseLocation::usersListPath());
    EXPECT_THROW(TLDatabaseLocation::pathToDatabase("../x"), fe::InternalInconsistency);
}

TEST_F(TLDatabaseLocationTest, UsersAreFoundInTheByteOrderOfTheirDeviceIds)
{
    EXPECT_TRUE(TLDatabaseLocation::iPhoneUsers().empty());
    EXPECT_EQ("Standalone", TLDatabaseLocation::getIphoneDBName("Ann"));

    writeList({{"C3", "Ann"}, {"B2", "bob"}, {"A1", "Ann"}, {"a0", "Cy"}});
    // iPhoneUsers follows the ids A1, B2, C3, a0, with capitals before small letters; palmUsers
    // sorts by name ignoring case, as byte order would put Cy before bob.
    EXPECT_EQ((std::vector<std::string>{"Ann", "bob", "Ann", "Cy"}), TLDatabaseLocation::iPhoneUsers());
    EXPECT_EQ((std::vector<std::string>{"Ann", "Ann", "bob", "Cy"}), TLDatabaseLocation::palmUsers());
    // Ann is listed under A1 and C3, and the lower id wins. Case counts in the lookup, so "ann"
    // falls back to Standalone.
    EXPECT_EQ("Ann(A1)/Ann", TLDatabaseLocation::getIphoneDBName("Ann"));
    EXPECT_EQ("Standalone", TLDatabaseLocation::getIphoneDBName("ann"));
    EXPECT_EQ("Standalone", TLDatabaseLocation::getIphoneDBName("Dora"));
    EXPECT_EQ(base() + "/Ann(A1)/Ann.tldatabase",
              TLDatabaseLocation::pathToDatabase(TLDatabaseLocation::getIphoneDBName("Ann")));
}

TEST_F(TLDatabaseLocationTest, ListedNamesNeverLeaveTheBaseFolder)
{
    writeList({{"k", "../x"}, {"m/n", "a/b"}});
    for (const std::string user : {"../x", "a/b"}) {
        SCOPED_TRACE(user);
        const std::string path = TLDatabaseLocation::pathToDatabase(TLDatabaseLocation::getIphoneDBName(user));
        // The file must sit exactly one folder below the base: a slash kept from "a/b" would add a
        // level, and the Standalone fallback would lack one.
        EXPECT_EQ(base(), std::filesystem::path(path).parent_path().parent_path().string());
    }
}

TEST_F(TLDatabaseLocationTest, DeviceFoldersRefuseNamesThatAreNoPathComponent)
{
    // UTF-8 bytes outside ASCII and a dot inside an id are accepted. A slash, a line feed, an
    // empty part or a part that is just ".." refuses the pair, whichever part is at fault.
    struct Case {
        const char* name;
        const char* id;
        bool accepted;
    } cases[] = {
        {"Anna\xE2\x80\x99s phone", "0042", true}, {"Tom", "a.b", true}, {"../x", "1", false}, {"a/b", "1", false},
        {"", "1", false},         {"Tom", "", false},   {"Tom", "..", false}, {"Tom\n", "1", false},
        {"..", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.accepted, TLDatabaseLocation::deviceFolderName(c.name, c.id).has_value());
    }
    // The name, two brackets and the id make 250 + 2 + 5 = 257 bytes, past the 255 that common
    // file systems allow in one component.
    EXPECT_FALSE(TLDatabaseLocation::deviceFolderName(std::string(250, 'n'), "12345").has_value());
    EXPECT_EQ(base() + "/Tom(7)/Tom.tldatabase", TLDatabaseLocation::desktopDatabasePath("Tom", "7").value());
    EXPECT_THROW(TLDatabaseLocation::createDeviceFolder("a/b", "1"), fe::InternalInconsistency);
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("Documents")));
}

TEST_F(TLDatabaseLocationTest, DeviceFolderIsMadePrivateAndAPlainFileBlocksIt)
{
    EXPECT_EQ(base() + "/Tom(7)", TLDatabaseLocation::createDeviceFolder("Tom", "7"));
    EXPECT_EQ(0700u, fe::test::fileMode(base() + "/Tom(7)"));
    EXPECT_EQ(base() + "/Tom(7)", TLDatabaseLocation::createDeviceFolder("Tom", "7"));

    std::ofstream(base() + "/Ann(8)") << "x";
    try {
        TLDatabaseLocation::createDeviceFolder("Ann", "8");
        FAIL() << "no exception";
    } catch (const fe::Exception& e) {
        EXPECT_EQ("NSDestinationInvalidException", e.name());
        EXPECT_EQ("Existing file preventing the creation of '" + base() + "/Ann(8)'", e.reason());
    }
}

TEST_F(TLDatabaseLocationTest, UsersListIsAnXmlDictionaryWrittenPrivately)
{
    // The value under z is a number, so it counts as an entry of the list but not as a user.
    writeList({{"b", "Bob"}, {"a", "Ann"}, {"z", fe::Value(3)}});
    std::ifstream in(TLDatabaseLocation::usersListPath());
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0u, text.find("<?xml"));
    EXPECT_LT(text.find("<key>a</key>"), text.find("<key>b</key>"));
    EXPECT_EQ(0600u, fe::test::fileMode(TLDatabaseLocation::usersListPath()));
    EXPECT_EQ(0700u, fe::test::fileMode(TLDatabaseLocation::usersDirectory()));

    fe::Dictionary list;
    ASSERT_TRUE(TLDatabaseLocation::readUsersList(list));
    EXPECT_EQ(3u, list.size());  // kept for a rewrite
    EXPECT_EQ((std::vector<std::string>{"Ann", "Bob"}), TLDatabaseLocation::iPhoneUsers());

    std::ofstream(TLDatabaseLocation::usersListPath(), std::ios::trunc) << "garbage";
    std::string error;
    EXPECT_FALSE(TLDatabaseLocation::readUsersList(list, &error));
    EXPECT_FALSE(error.empty());
    // A list that cannot be read counts as no users instead of throwing.
    EXPECT_TRUE(TLDatabaseLocation::iPhoneUsers().empty());
}

}  // namespace
