/*
 * Checks reading and writing of keyed archives, property lists in which $top holds a value or a
 * reference into the $objects table. HandArchive builds input one object at a time, so the reader
 * is tested against layouts that do not come from the writer, including broken ones. The writer is
 * then checked against a fixed layout, and finally the two are run against each other. Unreadable
 * bytes must give an absent result and a log line, whereas a null value is a successful read.
 */
#include "FeKeyedArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "FeException.h"
#include "FeLog.h"
#include "FePropertyList.h"
#include "HandBuiltPlist.h"

namespace {

using fe::Array;
using fe::Data;
using fe::Dictionary;
using fe::KeyedArchive;
using fe::Value;
using fe::test::HandBuiltPlist;
using P = fe::test::HandBuiltPlist;

// Archives made object by object, the way the platform's archiver lays them out.
class HandArchive {
public:
    // Returns the object's index in the property list. That is not the number P::uid takes, which
    // is a position in the $objects table handed to build.
    size_t add(const Data& object) { return m_plist.add(object); }
    size_t string(const std::string& s) { return add(P::ascii(s)); }
    // Values must have been added before; keys are plain text and are added here.
    size_t dictionary(const std::vector<std::pair<std::string, size_t>>& entries)
    {
        std::vector<uint64_t> keys, values;
        for (const auto& [key, value] : entries) {
            keys.push_back(string(key));
            values.push_back(value);
        }
        return add(P::dictionary(keys, values));
    }
    // Describes a class by its name and its chain of classes, starting with the class itself.
    size_t classDescription(const std::string& name, const std::vector<std::string>& classes)
    {
        std::vector<uint64_t> names;
        for (const std::string& c : classes) names.push_back(string(c));
        return dictionary({{"$classname", string(name)}, {"$classes", add(P::array(names))}});
    }

    // objects[0] is normally "$null"; `top` is the entry under "value" (omitted when npos).
    Data build(size_t top, const std::vector<size_t>& objects, const std::string& archiver = "NSKeyedArchiver")
    {
        std::vector<std::pair<std::string, size_t>> topEntries;
        // Without a top entry $top is still written, as an empty dictionary.
        if (top != std::string::npos) topEntries.push_back({"value", top});
        std::vector<uint64_t> table(objects.begin(), objects.end());
        size_t root = dictionary({{"$archiver", string(archiver)},
                                  {"$version", add(P::integer(100000))},
                                  {"$top", dictionary(topEntries)},
                                  {"$objects", add(P::array(table))}});
        return m_plist.build(root);
    }

private:
    HandBuiltPlist m_plist;
};

TEST(FeKeyedArchive, ReadsHandBuiltArchives)
{
    struct Case {
        const char* name;
        Data bytes;
        Value expected;
    };
    std::vector<Case> cases;
    // Puts the entry straight into $top, the form used for plain numbers and booleans. Each case
    // gets a fresh archive, so its indices start again.
    auto inlineEntry = [&](const char* name, const Data& entry, Value expected) {
        HandArchive a;
        size_t null = a.string("$null");
        cases.push_back({name, a.build(a.add(entry), {null}), std::move(expected)});
    };
    inlineEntry("int", P::integer(42), Value(42));
    inlineEntry("zero", P::integer(0), Value(0));
    inlineEntry("negative int", P::integer(-7), Value(-7));
    inlineEntry("int64 max", P::integer(std::numeric_limits<int64_t>::max()), Value(std::numeric_limits<int64_t>::max()));
    inlineEntry("double", P::real(2.5), Value(2.5));
    inlineEntry("whole double stays real", P::real(3.0), Value(3.0));
    inlineEntry("bool", P::boolean(true), Value(true));

    // Stores the object at position 1 of $objects, after $null, and lets $top refer to it by uid
    // 1.
    auto objectEntry = [&](const char* name, const Data& object, Value expected) {
        HandArchive a;
        size_t null = a.string("$null");
        size_t stored = a.add(object);
        cases.push_back({name, a.build(a.add(P::uid(1)), {null, stored}), std::move(expected)});
    };
    objectEntry("ascii string", P::ascii("EUR"), Value("EUR"));
    // The same characters as UTF-16 in the archive and UTF-8 in the value, so the reader must
    // convert.
    objectEntry("utf-16 string", P::utf16(u"Gr\u00F8nn \u20AC"), Value("Gr\xC3\xB8nn \xE2\x82\xAC"));
    objectEntry("empty string", P::ascii(""), Value(""));
    objectEntry("data", P::bytes(Data{0, 1, 254, 255}), Value(Data{0, 1, 254, 255}));
    objectEntry("number object", P::integer(5), Value(5));

    {
        HandArchive a;
        size_t null = a.string("$null");
        // Reference 0 leads to $null, which reads as a null value.
        cases.push_back({"nil", a.build(a.add(P::uid(0)), {null}), Value()});
    }
    {
        HandArchive a;
        size_t null = a.string("$null");
        // An archive without a value entry also reads as null and is not an error.
        cases.push_back({"no value entry", a.build(std::string::npos, {null}), Value()});
    }
    {
        // A mutable string: its object names a class description and holds "NS.string".
        HandArchive a;
        size_t null = a.string("$null");
        // uid 2 is the place of cls in the list passed to build below, which is why it can be used
        // before cls is added.
        size_t object = a.dictionary({{"$class", a.add(P::uid(2))}, {"NS.string", a.string("Savings")}});
        size_t cls = a.classDescription("NSMutableString", {"NSMutableString", "NSString", "NSObject"});
        cases.push_back({"mutable string", a.build(a.add(P::uid(1)), {null, object, cls}), Value("Savings")});
    }
    {
        HandArchive a;
        size_t null = a.string("$null");
        size_t object = a.dictionary({{"$class", a.add(P::uid(2))}, {"NS.data", a.add(P::bytes(Data{9, 8}))}});
        size_t cls = a.classDescription("NSMutableData", {"NSMutableData", "NSData", "NSObject"});
        cases.push_back({"mutable data", a.build(a.add(P::uid(1)), {null, object, cls}), Value(Data{9, 8})});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fe::LogCapture log;
        std::optional<Value> value = KeyedArchive::unarchive(c.bytes);
        // On failure the last logged line is shown, since the absent result itself gives no
        // reason.
        ASSERT_TRUE(value) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_EQ(c.expected, *value) << value->description();
        // Checked apart from equality, so a 3.0 that came back as the integer 3 would fail here.
        EXPECT_EQ(c.expected.kind(), value->kind());
    }
}

TEST(FeKeyedArchive, ReadsTheXmlForm)
{
    // XML has no reference type, so the reference is spelled as a dictionary with the single key
    // CF$UID.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>"
        "<key>$archiver</key><string>NSKeyedArchiver</string>"
        "<key>$objects</key><array><string>$null</string><string>USD</string></array>"
        "<key>$top</key><dict><key>value</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>"
        "<key>$version</key><integer>100000</integer>"
        "</dict></plist>\n";
    EXPECT_EQ(Value("USD"), KeyedArchive::unarchive(Data(xml.begin(), xml.end())).value_or(Value()));
}

TEST(FeKeyedArchive, WritesTheFixedLayout)
{
    // Checks the binary signature first, then reads the bytes with the general property list
    // reader, so the layout is judged without help from the archive reader.
    auto parse = [](const Data& bytes) {
        EXPECT_EQ("bplist00", std::string(bytes.begin(), bytes.begin() + 8));
        return fe::PropertyList::fromData(bytes).value_or(Value());
    };
    // Builds the expected archive. $null goes in front, so the first object passed sits at
    // position 1.
    auto archive = [](Value top, Array objects) {
        objects.insert(objects.begin(), Value("$null"));
        return Value(Dictionary{{"$archiver", Value("NSKeyedArchiver")},
                                {"$version", Value(100000)},
                                {"$top", Value(Dictionary{{"value", std::move(top)}})},
                                {"$objects", Value(std::move(objects))}});
    };
    // The property list reader shows a reference in this dictionary form even when the bytes hold
    // a true UID.
    auto ref = [](int n) { return Value(Dictionary{{"CF$UID", Value(n)}}); };

    // Numbers sit directly in $top and leave only $null in the table.
    EXPECT_EQ(archive(Value(0), {}), parse(KeyedArchive::archiveInteger(0)));
    EXPECT_EQ(archive(Value(-123456789012), {}), parse(KeyedArchive::archiveInteger(-123456789012)));
    Value real = parse(KeyedArchive::archiveReal(2.0));
    EXPECT_EQ(archive(Value(2.0), {}), real);
    // A whole number written as a real must stay a real in the file.
    EXPECT_EQ(Value::Kind::Real, real["$top"]["value"].kind());
    EXPECT_EQ(archive(ref(1), {Value("Gr\xC3\xB8nn")}), parse(KeyedArchive::archiveObject(Value("Gr\xC3\xB8nn"))));
    EXPECT_EQ(archive(ref(1), {Value(Data{1, 2})}), parse(KeyedArchive::archiveObject(Value(Data{1, 2}))));
    // Null adds no object and refers to the $null at position 0.
    EXPECT_EQ(archive(ref(0), {}), parse(KeyedArchive::archiveObject(Value())));

    // The reference is a true UID object (marker 0x80, index 1), not a dictionary spelled "CF$UID".
    Data bytes = KeyedArchive::archiveObject(Value("x"));
    const Data uid{0x80, 0x01};
    EXPECT_NE(bytes.end(), std::search(bytes.begin(), bytes.end(), uid.begin(), uid.end()));
    const std::string spelled = "CF$UID";
    EXPECT_EQ(bytes.end(), std::search(bytes.begin(), bytes.end(), spelled.begin(), spelled.end()));

    // The same value gives the same bytes, so storing it again can be seen to change nothing.
    EXPECT_EQ(KeyedArchive::archiveObject(Value("x")), KeyedArchive::archiveObject(Value("x")));
}

TEST(FeKeyedArchive, WhatIsWrittenReadsBack)
{
    const int64_t ints[] = {0, 1, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    // An absent result equals no value, so a failed read fails these comparisons as well.
    for (int64_t i : ints) EXPECT_EQ(Value(i), KeyedArchive::unarchive(KeyedArchive::archiveInteger(i)));
    for (double d : {0.0, -2.5, 1e300, 0.1}) EXPECT_EQ(Value(d), KeyedArchive::unarchive(KeyedArchive::archiveReal(d)));
    // The null at the end must come back as a present null, not as an absent result.
    for (const Value& object : {Value("text"), Value(""), Value(Data{}), Value(Data{0, 255}), Value(7), Value(1.5),
                                Value(false), Value()})
        EXPECT_EQ(object, KeyedArchive::unarchive(KeyedArchive::archiveObject(object))) << object.description();
}

TEST(FeKeyedArchive, RefusesObjectsSettingsCannotHold)
{
    fe::LogCapture log;
    // Handing over an unsupported kind raises, unlike bad bytes, which are only logged and read as
    // absent.
    EXPECT_THROW(KeyedArchive::archiveObject(Value(Array{Value(1)})), fe::InternalInconsistency);
    EXPECT_THROW(KeyedArchive::archiveObject(Value(fe::Date::fromReference(0))), fe::InternalInconsistency);
}

TEST(FeKeyedArchive, BadArchivesAreAbsentAndLogged)
{
    // The logged text is a fragment of the expected message. It proves that the archive was
    // refused for the intended reason and not for some other slip in building it.
    struct Case {
        const char* name;
        Data bytes;
        const char* logged;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, const char* logged, auto make) {
        HandArchive a;
        cases.push_back({name, make(a), logged});
    };
    add("another archiver", "keyed archiver", [](HandArchive& a) {
        size_t null = a.string("$null");
        return a.build(a.add(P::integer(1)), {null}, "NSArchiver");
    });
    add("first object not $null", "object table", [](HandArchive& a) {
        size_t other = a.string("nothing");
        return a.build(a.add(P::integer(1)), {other});
    });
    // The table holds one object, so position 5 lies beyond its end.
    add("reference out of range", "out of range", [](HandArchive& a) {
        size_t null = a.string("$null");
        return a.build(a.add(P::uid(5)), {null});
    });
    // A string may not sit directly in $top; it has to be reached through $objects.
    add("entry is a string", "neither a number nor a reference", [](HandArchive& a) {
        size_t null = a.string("$null");
        return a.build(a.string("inline"), {null});
    });
    // Position 1 names itself as its class, so looking up the class comes back to the object being
    // read.
    add("class is its own object", "cyclic", [](HandArchive& a) {
        size_t null = a.string("$null");
        size_t object = a.dictionary({{"$class", a.add(P::uid(1))}, {"NS.string", a.string("x")}});
        return a.build(a.add(P::uid(1)), {null, object});
    });
    // Here the class is in order, but the string's contents are position 1 again, the object
    // itself.
    add("contents refer back to the object", "cyclic", [](HandArchive& a) {
        size_t null = a.string("$null");
        size_t object = a.dictionary({{"$class", a.add(P::uid(2))}, {"NS.string", a.add(P::uid(1))}});
        size_t cls = a.classDescription("NSMutableString", {"NSMutableString", "NSString", "NSObject"});
        return a.build(a.add(P::uid(1)), {null, object, cls});
    });
    add("long chain of references", "too deeply", [](HandArchive& a) {
        // Twenty strings whose contents each refer to the next.
        std::vector<size_t> objects{a.string("$null")};
        const int links = 20;
        // Strings fill positions 1 to 20 and the class sits at 21. No string is met twice, so a
        // check for cycles cannot stop this; the limit on depth has to.
        for (int i = 1; i <= links; ++i)
            objects.push_back(a.dictionary({{"$class", a.add(P::uid(links + 1))}, {"NS.string", a.add(P::uid(i + 1))}}));
        objects.push_back(a.classDescription("NSString", {"NSString", "NSObject"}));
        return a.build(a.add(P::uid(1)), objects);
    });
    // Well formed throughout; only the class is refused, and the message must name it.
    add("unsupported class", "unsupported class NSDate", [](HandArchive& a) {
        size_t null = a.string("$null");
        size_t object = a.dictionary({{"$class", a.add(P::uid(2))}, {"NS.time", a.add(P::real(1.0))}});
        size_t cls = a.classDescription("NSDate", {"NSDate", "NSObject"});
        return a.build(a.add(P::uid(1)), {null, object, cls});
    });
    {
        // The plist itself is cyclic: $objects is an array whose second element is that array.
        HandBuiltPlist p;
        // The order of these calls matters: this string gets index 0 and the next object index 1,
        // so the array listing 0 and 1 contains itself.
        p.add(P::ascii("$null"));
        size_t self = p.add(P::array({0, 1}));
        size_t value = p.add(P::ascii("value"));
        size_t ref = p.add(P::uid(1));
        size_t top = p.add(P::dictionary({value}, {ref}));
        std::vector<uint64_t> keys{p.add(P::ascii("$archiver")), p.add(P::ascii("$version")), p.add(P::ascii("$top")),
                                   p.add(P::ascii("$objects"))};
        std::vector<uint64_t> values{p.add(P::ascii("NSKeyedArchiver")), p.add(P::integer(100000)), top, self};
        size_t root = p.add(P::dictionary(keys, values));
        cases.push_back({"object table holds itself", p.build(root), "cyclic"});
    }
    cases.push_back({"not a plist", Data{'h', 'e', 'l', 'l', 'o'}, "malformed"});
    cases.push_back({"empty", Data(), "malformed"});
    // A valid property list, but its root is an array where an archive needs a dictionary.
    cases.push_back({"plist but no archive", *fe::PropertyList::toData(Value(Array{}), fe::PropertyList::Format::Binary),
                     "not a dictionary"});
    // One byte over the limit and no property list either. The message "too large" rather than
    // "malformed" shows that size is checked before parsing.
    cases.push_back({"too large", Data(KeyedArchive::kMaxBytes + 1, 'b'), "too large"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fe::LogCapture log;
        EXPECT_FALSE(KeyedArchive::unarchive(c.bytes));
        // Each refusal logs exactly one line, with no follow-up messages.
        ASSERT_EQ(1u, log.lines().size());
        EXPECT_TRUE(log.contains(c.logged)) << log.lines()[0];
    }
}

TEST(FeKeyedArchive, TruncatedArchivesAreAbsent)
{
    HandArchive a;
    size_t null = a.string("$null");
    size_t stored = a.add(P::utf16(u"Gr\u00F8nn"));
    Data whole = a.build(a.add(P::uid(1)), {null, stored});
    // The complete archive has to read first, or the failures of its prefixes would prove nothing.
    ASSERT_TRUE(KeyedArchive::unarchive(whole));
    fe::LogCapture log;
    // Tries every shorter length, from empty to one byte missing. A binary property list ends with
    // the trailer that locates its contents, so every cut damages it.
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(KeyedArchive::unarchive(Data(whole.begin(), whole.begin() + long(length)))) << length;
    // One line for each length tried, so no cut is refused silently or reported twice.
    EXPECT_EQ(whole.size(), log.lines().size());
}

}  // namespace
