/*
 * Exercises the settings table, in which a name maps to a blob that the typed setters write as a
 * keyed archive. Each test opens a MigratedDatabase before anything else, because the calls that
 * name no database work on the one currently open. Results are checked twice, through the typed
 * readers and through raw SQL, since a reader returns the same 0 or nothing for a missing row as
 * for an empty value. The archive helpers build plist bytes by hand, so that decoding is tested
 * apart from the encoder. The last test drives the same rows through the observable
 * TLSettingProxy.
 */
#include "TLESetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeKeyedArchive.h"
#include "FeLog.h"
#include "HandBuiltPlist.h"
#include "ModelTestSupport.h"
#include "TLSettingProxy.h"

using fe::Data;
using P = fe::test::HandBuiltPlist;
using tl::test::MigratedDatabase;
using tl::test::rowsOf;

namespace {

// SQLite counts inserted, updated and deleted rows since the connection was opened, so only the
// difference between two readings means anything.
int totalChanges(FeSqlite& db) { return db.statement("SELECT total_changes()")->executeSingleIntegerResult(); }

int settingRows(FeSqlite& db) { return db.statement("SELECT count(*) FROM settings")->executeSingleIntegerResult(); }

// An archive as the platform's archiver lays it out: the root dictionary with "$archiver",
// "$version", "$top" {"value": entry} and "$objects" ["$null", objects...]. `entry` is made in the
// plist by the callback (an inline number, or a reference into $objects).
template <class MakeEntry>
Data handArchive(MakeEntry makeEntry)
{
    P p;
    // "$null" has to come first: it takes index 0 of $objects, which gives index 1 to the first
    // object a callback appends, the one P::uid(1) refers to.
    size_t null = p.add(P::ascii("$null"));
    std::vector<uint64_t> objects{null};
    // The callback may append to `objects`, so it has to run before the array is built from them
    // below.
    size_t entry = makeEntry(p, objects);
    size_t valueKey = p.add(P::ascii("value"));
    size_t top = p.add(P::dictionary({valueKey}, {entry}));
    size_t table = p.add(P::array(objects));
    std::vector<uint64_t> keys{p.add(P::ascii("$archiver")), p.add(P::ascii("$version")), p.add(P::ascii("$top")),
                               p.add(P::ascii("$objects"))};
    std::vector<uint64_t> values{p.add(P::ascii("NSKeyedArchiver")), p.add(P::integer(100000)), top, table};
    return p.build(p.add(P::dictionary(keys, values)));
}

Data inlineArchive(const Data& entry)
{
    // The number sits directly in $top, which leaves "$null" as the sole member of $objects.
    return handArchive([&](P& p, std::vector<uint64_t>&) { return p.add(entry); });
}

Data objectArchive(const Data& object)
{
    return handArchive([&](P& p, std::vector<uint64_t>& objects) {
        objects.push_back(p.add(object));
        return p.add(P::uid(1));
    });
}

}  // namespace

TEST(TLESetting, IntValuesAreArchivesAndZeroStillMakesARow)
{
    MigratedDatabase db;
    EXPECT_EQ(0, TLESetting::intValueForName("changeNumber"));
    EXPECT_EQ(0, settingRows(*db.db()));

    TLESetting::setIntValue(0, "changeNumber");
    EXPECT_EQ(0, TLESetting::intValueForName("changeNumber"));
    // The first eight bytes are the signature of a binary plist, which shows that even 0 is stored
    // as an archive and not as a bare number.
    std::vector<std::string> rows = rowsOf(*db.db(), "SELECT name, substr(value, 1, 8) FROM settings");
    EXPECT_EQ(std::vector<std::string>{"changeNumber|bplist00"}, rows);

    TLESetting::setIntValue(42, "changeNumber");
    EXPECT_EQ(42, TLESetting::intValueForName("CHANGENUMBER"));
    EXPECT_EQ(1, settingRows(*db.db()));
}

TEST(TLESetting, TypedValuesReadBackAndAbsentOnesAreEmpty)
{
    MigratedDatabase db;
    EXPECT_EQ(0.0, TLESetting::doubleValueForName("UnassignedClassKey"));
    EXPECT_EQ(std::nullopt, TLESetting::stringValueForName("label"));

    TLESetting::setDoubleValue(125.75, "UnassignedClassKey");
    // The two escaped bytes are one UTF-8 letter, so this covers text beyond ASCII.
    TLESetting::setStringValue("Kr\xC3\xB8ner", "label");
    EXPECT_EQ(125.75, TLESetting::doubleValueForName("UnassignedClassKey"));
    EXPECT_EQ("Kr\xC3\xB8ner", TLESetting::stringValueForName("label"));

    // Storing nil as a string keeps the row with the archive of nil.
    TLESetting::setStringValue(std::nullopt, "label");
    EXPECT_EQ(std::nullopt, TLESetting::stringValueForName("label"));
    // A missing row would also read as nullopt. The count of 2, for "UnassignedClassKey" and
    // "label", proves that the row is still there.
    EXPECT_EQ(2, settingRows(*db.db()));
}

TEST(TLESetting, NilRemovesTheRowAndTheSameValueWritesNothing)
{
    MigratedDatabase db;
    TLESetting::setValue(std::nullopt, "PasswordCribName");
    EXPECT_EQ(0, settingRows(*db.db()));

    // These bytes are no archive. setValue and valueForName pass them through unchanged, without
    // encoding or decoding.
    const Data crib(40, 0xA5);
    TLESetting::setValue(crib, "PasswordCribName");
    EXPECT_EQ(crib, TLESetting::valueForName("passwordcribname"));

    // The span up to afterFirst holds a repeated write of the crib and the first write of
    // baseCurrencyId. A difference of 1 therefore means that the repeat touched no row.
    int before = totalChanges(*db.db());
    TLESetting::setValue(crib, "PasswordCribName");
    TLESetting::setIntValue(3, "baseCurrencyId");
    int afterFirst = totalChanges(*db.db());
    TLESetting::setIntValue(3, "baseCurrencyId");
    EXPECT_EQ(1, afterFirst - before);
    EXPECT_EQ(afterFirst, totalChanges(*db.db()));

    TLESetting::setValue(std::nullopt, "PasswordCribName");
    EXPECT_EQ(std::nullopt, TLESetting::valueForName("PasswordCribName"));
    EXPECT_EQ(std::vector<std::string>{"baseCurrencyId"}, rowsOf(*db.db(), "SELECT name FROM settings"));
}

TEST(TLESetting, NamesWithWildcardsMatchOnlyThemselves)
{
    MigratedDatabase db;
    TLESetting::setIntValue(1, "Unassigned_Key");
    TLESetting::setIntValue(2, "50% off");
    // "_" and "%" are wildcards in an SQL LIKE. This lookup and the next would hit if the stored
    // name were used as the pattern; "50%" would find "50% off" if the requested name were. Case
    // is still ignored, as the last two lookups show.
    EXPECT_EQ(0, TLESetting::intValueForName("UnassignedXKey"));
    EXPECT_EQ(0, TLESetting::intValueForName("50 dollars off"));
    EXPECT_EQ(0, TLESetting::intValueForName("50%"));
    EXPECT_EQ(1, TLESetting::intValueForName("unassigned_key"));
    EXPECT_EQ(2, TLESetting::intValueForName("50% OFF"));
}

TEST(TLESetting, HandBuiltArchivesDecode)
{
    MigratedDatabase db;
    TLESetting::setValue(inlineArchive(P::integer(7)), "int");
    TLESetting::setValue(inlineArchive(P::real(0.25)), "double");
    TLESetting::setValue(objectArchive(P::ascii("USD")), "string");
    EXPECT_EQ(7, TLESetting::intValueForName("int"));
    EXPECT_EQ(0.25, TLESetting::doubleValueForName("double"));
    EXPECT_EQ("USD", TLESetting::stringValueForName("string"));
    // valueAsObject takes the type from the archive itself, where the typed readers ask for one.
    EXPECT_EQ(fe::Value("USD"), TLESetting::findFirstByName("string")->valueAsObject());
}

TEST(TLESetting, BadArchivesReadAsAbsentAndAreLogged)
{
    MigratedDatabase db;
    Data whole = objectArchive(P::ascii("USD"));
    // Half the bytes keep the signature but lose the trailer at the end, which a plist reader
    // needs to locate the objects.
    Data truncated(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    Data cyclic = handArchive([](P& p, std::vector<uint64_t>& objects) {
        // The string object's contents refer back to the object itself.
        size_t key = p.add(P::ascii("NS.string"));
        // Object 1 is a dictionary whose NS.string is again a reference to object 1, so a decoder
        // that simply followed references would never finish.
        size_t self = p.add(P::uid(1));
        objects.push_back(p.add(P::dictionary({key}, {self})));
        return p.add(P::uid(1));
    });
    const struct {
        const char* name;
        Data bytes;
    } cases[] = {
        {"truncated", truncated},
        {"cyclic", cyclic},
        {"raw bytes", Data{0xC3, 0xA9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLESetting::setValue(c.bytes, "broken");
        // Capturing starts after the write, so the lines checked below come from the reads.
        fe::LogCapture log;
        EXPECT_EQ(0, TLESetting::intValueForName("broken"));
        EXPECT_EQ(0.0, TLESetting::doubleValueForName("broken"));
        EXPECT_EQ(std::nullopt, TLESetting::stringValueForName("broken"));
        // The record itself is still found; just its decoded value is null.
        EXPECT_TRUE(TLESetting::findFirstByName("broken")->valueAsObject().isNull());
        EXPECT_FALSE(log.lines().empty());
    }
}

TEST(TLESetting, ReadersOfAnotherDatabase)
{
    tl::test::TempFolder folder;
    // Holds the connection beyond the inner block, where the MigratedDatabase that opened it is
    // destroyed.
    std::shared_ptr<FeSqlite> handheld;
    int64_t handheldIdentifier = 0;
    {
        MigratedDatabase other(folder.file("handheld.db"));
        TLESetting::setValue(Data{'A', 'n', 'n', 'a'}, "HHDeviceName");
        TLESetting::setValue(Data{0xC3, 0xA9}, "HHDeviceUniqueSerial");
        TLESetting::setIntValue(5, "baseCurrencyId");
        handheld = other.db();
        handheldIdentifier = TLESetting::findFirstByName("HHDeviceName")->identifier();
    }
    MigratedDatabase desktop;
    TLESetting::setValue(Data{'D'}, "HHDeviceName");
    TLESetting* mapped = TLESetting::findFirstByName("HHDeviceName");
    // The later checks depend on both files using the same identifier for this name: a reader that
    // went through the shared record map would then return the desktop's record for the handheld's
    // row.
    ASSERT_EQ(handheldIdentifier, mapped->identifier());

    // With a database given, the string reader takes the blob as plain text: four ASCII letters
    // come back as "Anna", while the non-ASCII serial gives nothing. The integer reader still
    // decodes an archive, and valueForName returns the bytes as they are.
    EXPECT_EQ("Anna", TLESetting::stringValueForName("hhdevicename", handheld));
    EXPECT_EQ(std::nullopt, TLESetting::stringValueForName("HHDeviceUniqueSerial", handheld));
    EXPECT_EQ(std::nullopt, TLESetting::stringValueForName("HHDevice%", handheld));
    EXPECT_EQ(5, TLESetting::intValueForName("baseCurrencyId", handheld));
    EXPECT_EQ(0, TLESetting::intValueForName("missing", handheld));
    EXPECT_EQ((Data{0xC3, 0xA9}), TLESetting::valueForName("HHDeviceUniqueSerial", handheld));

    FeDetachedRecords owner;
    // The record read from the other file belongs to `owner` and stays out of existingObjects, so
    // the desktop's record keeps both its place in the map and its value.
    TLESetting* detached = TLESetting::findFirstByName("HHDeviceName", handheld, owner);
    ASSERT_NE(nullptr, detached);
    EXPECT_NE(mapped, detached);
    EXPECT_TRUE(owner.contains(detached));
    EXPECT_EQ(mapped, TLESetting::existingObjects().find(handheldIdentifier));
    EXPECT_EQ((Data{'D'}), mapped->value());

    try {
        // A null database raises an exception; it does not fall back on the desktop database,
        // which is open at this point.
        TLESetting::intValueForName("baseCurrencyId", nullptr);
        FAIL() << "no exception";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_EQ("default database not set", e.reason());
    }
}

TEST(TLSettingProxy, WritesOnlyChangesAndAnnouncesThem)
{
    MigratedDatabase db;
    TLSettingProxy proxy;
    std::vector<std::string> heard;
    fe::ObserverToken token = proxy.observeValue("fontName", [&](fe::Observable&, const std::string& key) { heard.push_back(key); });

    EXPECT_TRUE(proxy.valueForKey("fontName").isNull());
    // Null over an absent setting is no change, so neither a row nor a notification results.
    proxy.setValue(fe::Value(), "fontName");
    EXPECT_EQ(0, settingRows(*db.db()));
    EXPECT_TRUE(heard.empty());

    proxy.setValue(fe::Value("Sans"), "fontName");
    EXPECT_EQ(fe::Value("Sans"), proxy.valueForKey("FONTNAME"));
    EXPECT_EQ(std::vector<std::string>{"fontName"}, heard);
    EXPECT_EQ("Sans", TLESetting::stringValueForName("fontName"));

    int before = totalChanges(*db.db());
    proxy.setValue(fe::Value("Sans"), "fontName");
    EXPECT_EQ(before, totalChanges(*db.db()));
    EXPECT_EQ(1u, heard.size());

    // A setting may change its type: the number replaces the archived string under the same name
    // and is announced as one more change.
    proxy.setValue(fe::Value(12), "fontName");
    EXPECT_EQ(12, TLESetting::intValueForName("fontName"));
    EXPECT_EQ(2u, heard.size());
    // An array is refused with an exception, and observers hear nothing of the failed attempt.
    EXPECT_THROW(proxy.setValue(fe::Value(fe::Array{}), "fontName"), fe::InternalInconsistency);
    EXPECT_EQ(2u, heard.size());
}
