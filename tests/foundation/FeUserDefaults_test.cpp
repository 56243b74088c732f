/*
 * Exercises user defaults over a memory store and over a property list file. A lookup takes the
 * stored value first and falls back to the registered defaults, while a setter reaches the file at
 * once. The file tests point XDG_CONFIG_HOME into a temporary folder, so the default path has to
 * be asked for while their fixture is alive. The last test also swaps the process-wide standard
 * instance and must put it back.
 */
#include "FeUserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FeException.h"
#include "FeFolders.h"
#include "FeLog.h"
#include "FePropertyList.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

namespace {

using fe::Array;
using fe::Data;
using fe::Dictionary;
using fe::UserDefaults;
using fe::Value;

// Binary mode lets the bytes compare exactly. A file that cannot be opened gives an empty string.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FeUserDefaults, SetValuesOverRegisteredDefaults)
{
    UserDefaults defaults(UserDefaults::makeMemoryStore(Dictionary{{"fontSize", Value(12)}}));
    defaults.registerDefaults({{"fontSize", Value(11)}, {"fontName", Value("Sans")}, {"showDecimals", Value(true)}});
    // A second registration adds to the first: fontName and showDecimals are still found below.
    defaults.registerDefaults({{"rowColor", Value("YES")}});

    EXPECT_EQ(12, defaults.integerForKey("fontSize"));
    EXPECT_EQ("Sans", defaults.stringForKey("fontName").value_or(""));
    EXPECT_TRUE(defaults.boolForKey("showDecimals"));
    // The string "YES" reads as true, so a boolean need not be stored as one.
    EXPECT_TRUE(defaults.boolForKey("rowColor"));
    EXPECT_DOUBLE_EQ(12.0, defaults.doubleForKey("fontSize"));

    // Removal takes away just the stored 12, which uncovers the registered 11 again.
    defaults.removeObject("fontSize");
    EXPECT_EQ(11, defaults.integerForKey("fontSize"));
    defaults.setObject("fontName", Value("Serif"));
    EXPECT_EQ("Serif", defaults.stringForKey("fontName").value_or(""));
    defaults.setObject("fontName", Value());  // null removes
    EXPECT_EQ("Sans", defaults.stringForKey("fontName").value_or(""));

    EXPECT_TRUE(defaults.objectForKey("missing").isNull());
    // An integer is not turned into text: the typed getter answers none, although the key has a
    // value.
    EXPECT_FALSE(defaults.stringForKey("fontSize"));  // not a string
    EXPECT_EQ(0, defaults.integerForKey("missing"));
    EXPECT_FALSE(defaults.boolForKey("missing"));
}

TEST(FeUserDefaults, RefusesValuesWithoutAPropertyListForm)
{
    fe::LogCapture log;
    UserDefaults defaults(UserDefaults::makeMemoryStore());
    // A null at the top level means removal, but inside an array it has no property list form. The
    // call throws before anything is stored, so the key stays unset.
    EXPECT_THROW(defaults.setObject("list", Value(Array{Value(1), Value()})), fe::InternalInconsistency);
    EXPECT_TRUE(defaults.objectForKey("list").isNull());
}

// Gives each test its own configuration home. m_folder must be declared before m_config, whose
// initializer asks it for a path; members are built in declaration order and destroyed in reverse.
class FeUserDefaultsFileTest : public ::testing::Test {
protected:
    fe::test::TempFolder m_folder;
    fe::test::ScopedEnv m_config{"XDG_CONFIG_HOME", m_folder.file("config")};
};

TEST_F(FeUserDefaultsFileTest, FileUnderXdgConfigHomeHoldsEveryKind)
{
    std::string path = UserDefaults::defaultFilePath();
    EXPECT_EQ(m_folder.file("config/tellomar/preferences.plist"), path);
    // One value of each kind, among them a negative integer, a real without a fraction, text
    // outside ASCII, a zero byte in data and a date with half a second.
    Dictionary all{{"bool", Value(true)},
                   {"integer", Value(-3)},
                   {"real", Value(2.0)},
                   {"string", Value("Gr\xC3\xB8nn")},
                   {"data", Value(Data{0, 1, 255})},
                   {"date", Value(fe::Date::fromReference(700000000.5))},
                   {"array", Value(Array{Value(1), Value("two")})},
                   {"dictionary", Value(Dictionary{{"nested", Value(1.25)}})}};
    {
        // The writing instance is gone before the file is checked, so the second one can know the
        // values from the file alone.
        UserDefaults defaults(UserDefaults::makeFileStore(path));
        for (const auto& [key, value] : all) defaults.setObject(key, value);
    }
    // Preferences are private to the user: the file allows owner reading and writing, and its
    // folder admits the owner only.
    EXPECT_EQ(0600u, fe::test::fileMode(path));
    EXPECT_EQ(0700u, fe::test::fileMode(m_folder.file("config/tellomar")));

    UserDefaults reread(UserDefaults::makeFileStore(path));
    for (const auto& [key, value] : all) {
        SCOPED_TRACE(key);
        EXPECT_EQ(value, reread.objectForKey(key));
    }
    EXPECT_EQ(Value(Dictionary(all)), fe::PropertyList::readFile(path).value_or(Value()));
}

TEST_F(FeUserDefaultsFileTest, HandWrittenXmlFileIsRead)
{
    // An output stream creates no missing folders, so the folder has to exist before the file is
    // written by hand.
    ASSERT_TRUE(fe::makePrivateFolder(m_folder.file("config/tellomar")));
    std::ofstream(UserDefaults::defaultFilePath())
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>dateFormat</key><string>%d.%m.%Y</string><key>fontSize</key><integer>13</integer></dict></plist>\n";
    UserDefaults defaults(UserDefaults::makeFileStore(UserDefaults::defaultFilePath()));
    EXPECT_EQ("%d.%m.%Y", defaults.stringForKey("dateFormat").value_or(""));
    EXPECT_EQ(13, defaults.integerForKey("fontSize"));
}

TEST_F(FeUserDefaultsFileTest, CorruptFileIsReportedAndKeptAside)
{
    std::string path = UserDefaults::defaultFilePath();
    ASSERT_TRUE(fe::makePrivateFolder(m_folder.file("config/tellomar")));
    // The text begins like a binary property list, so looking at the first eight bytes alone would
    // not reveal that it is unreadable.
    const std::string garbage = "bplist00 this is not a property list";
    std::ofstream(path) << garbage;

    fe::LogCapture log;
    UserDefaults defaults(UserDefaults::makeFileStore(path));
    EXPECT_TRUE(log.contains("cannot read"));
    EXPECT_TRUE(log.contains(path));
    EXPECT_TRUE(defaults.objectForKey("fontSize").isNull());
    EXPECT_EQ(garbage, contents(path));  // reading alone changes nothing

    // The first write is what moves the unreadable file aside; the new file then holds just this
    // value, as nothing could be taken over from the old one.
    defaults.setInteger("fontSize", 14);
    EXPECT_EQ(garbage, contents(path + ".corrupt"));
    EXPECT_TRUE(log.contains("kept as " + path + ".corrupt"));
    EXPECT_EQ(Value(Dictionary{{"fontSize", Value(14)}}), fe::PropertyList::readFile(path).value_or(Value()));

    // A second bad file does not replace the first copy.
    std::ofstream(path) << "<plist><array><integer>1</integer></array></plist>";  // not a dictionary
    // This file parses, but its root is an array, so it has no keys to offer and is treated like
    // an unreadable one.
    UserDefaults again(UserDefaults::makeFileStore(path));
    EXPECT_TRUE(log.contains("not a dictionary"));
    again.setBool("gradient", true);
    EXPECT_EQ(garbage, contents(path + ".corrupt"));
    // The name ending in .corrupt is taken, so the second copy gets the suffix -1 and both
    // survive.
    EXPECT_NE(std::string::npos, contents(path + ".corrupt-1").find("<integer>1</integer>"));
    EXPECT_TRUE(UserDefaults(UserDefaults::makeFileStore(path)).boolForKey("gradient"));
}

TEST_F(FeUserDefaultsFileTest, FailedWriteIsLoggedAndTheValueKept)
{
    // A regular file now occupies the path of the configuration folder, so tellomar cannot be
    // created beneath it and the write must fail.
    std::ofstream(m_folder.file("config")) << "a file where the folder should be";
    fe::LogCapture log;
    UserDefaults defaults(UserDefaults::makeFileStore(UserDefaults::defaultFilePath()));
    defaults.setString("fontName", "Mono");
    EXPECT_TRUE(log.contains("cannot write"));
    // The value lives on in memory, so the running program keeps using it.
    EXPECT_EQ("Mono", defaults.stringForKey("fontName").value_or(""));
}

TEST_F(FeUserDefaultsFileTest, StandardInstanceIsTheFileOneUnlessReplaced)
{
    // The standard instance is shared by the whole process; setStandard takes ownership of the
    // replacement.
    UserDefaults::setStandard(std::make_unique<UserDefaults>(UserDefaults::makeMemoryStore({{"k", Value(1)}})));
    EXPECT_EQ(1, UserDefaults::standard().integerForKey("k"));
    UserDefaults::standard().setInteger("k", 2);
    // A mode of 0 means the file does not exist: the memory store has written nothing to disk.
    EXPECT_FALSE(fe::test::fileMode(UserDefaults::defaultFilePath()));

    // Null drops the replacement, and the next call to standard() yields one backed by the file at
    // the default path.
    UserDefaults::setStandard(nullptr);
    UserDefaults::standard().setInteger("k", 3);
    EXPECT_EQ(Value(Dictionary{{"k", Value(3)}}),
              fe::PropertyList::readFile(UserDefaults::defaultFilePath()).value_or(Value()));
    // Drops the instance tied to this test's folder, which is about to be removed, so that later
    // tests do not inherit it.
    UserDefaults::setStandard(nullptr);
}

}  // namespace
