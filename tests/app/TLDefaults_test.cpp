/*
 * Checks what TLDefaults::registerDefaults puts into a defaults object from a property list file.
 * Each case uses a fresh in-memory store, so no case sees values of another. The files are a small
 * written one, several unusable ones and the shipped resource.
 */
#include "TLDefaults.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QTemporaryDir>

#include "FeLog.h"
#include "FeUserDefaults.h"

namespace {

fe::UserDefaults memoryDefaults() { return fe::UserDefaults(fe::UserDefaults::makeMemoryStore()); }

// The temporary stream is closed at the end of the statement, so the text is on disk before a test
// reads the file.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(TLDefaults, RegistersTheFileWithShowDecimalsForcedOn)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string path = folder + "/application_defaults.plist";
    write(path, R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
        <key>showDecimals</key><false/><key>DefaultSyncMode</key><integer>2</integer></dict></plist>)");
    fe::UserDefaults defaults = memoryDefaults();
    TLDefaults::registerDefaults(defaults, path);
    // The file says false, yet true is read, while the 2 for DefaultSyncMode comes through
    // unchanged.
    EXPECT_TRUE(defaults.boolForKey("showDecimals"));
    EXPECT_EQ(2, defaults.integerForKey("DefaultSyncMode"));
}

TEST(TLDefaults, MissingOrUnreadableResourceRegistersNothing)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string garbage = folder + "/garbage.plist";
    write(garbage, "not a property list");
    const std::string array = folder + "/array.plist";
    write(array, R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array/></plist>)");
    // Three ways to fail: no file, a file that does not parse, and a valid list whose root is an
    // array instead of a dictionary.
    for (const std::string& path : {folder + "/missing.plist", garbage, array}) {
        SCOPED_TRACE(path);
        fe::LogCapture log;
        fe::UserDefaults defaults = memoryDefaults();
        TLDefaults::registerDefaults(defaults, path);
        // Asks for the object because a boolean read could not tell a missing value from false.
        // Even the forced showDecimals must be absent.
        EXPECT_TRUE(defaults.objectForKey("showDecimals").isNull());
    }
}

TEST(TLDefaults, ShippedResourceKeepsTheWizardPendingAndMergesByDefault)
{
    fe::UserDefaults defaults = memoryDefaults();
    TLDefaults::registerDefaults(defaults, std::string(TELLOMAR_SOURCE_RESOURCES) + "/" + TLDefaults::kResourceName);
    // True here also shows that the resource was loaded, since an unusable file registers nothing.
    EXPECT_TRUE(defaults.boolForKey("showDecimals"));
    EXPECT_FALSE(defaults.boolForKey("TLShowSyncWizardKey"));
    EXPECT_EQ(0, defaults.integerForKey("DefaultSyncMode"));
}

}  // namespace
