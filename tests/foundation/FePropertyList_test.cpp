/*
 * Checks reading and writing of property lists in the XML and binary formats. everyKind() builds
 * one value with many edge cases, which is sent through toData() and fromData(), damaged at
 * random, and stored in files. HandBuiltPlist assembles binary lists object by object, to get
 * structures such as cycles that an ordinary value cannot hold. Failures come back as an empty
 * optional or false together with an error text, and the tests look for a telling fragment of that
 * text rather than the whole message.
 */
#include "FePropertyList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "FeFile.h"
#include "HandBuiltPlist.h"
#include "TempFolder.h"

namespace {

using fe::Array;
using fe::Data;
using fe::Date;
using fe::Dictionary;
using fe::PropertyList;
using fe::Value;
using fe::test::HandBuiltPlist;
using Format = fe::PropertyList::Format;

// Copies by length, so NUL characters inside the string are kept.
Data bytesOf(const std::string& s) { return Data(s.begin(), s.end()); }

// XML dates carry whole seconds only, so callers that compare the result ask for fractional dates
// with the binary format alone.
Value everyKind(bool fractionalDates)
{
    Data allBytes;
    // Covers all 256 byte values, so any byte that the encoding mishandles shows up.
    for (int i = 0; i < 256; ++i) allBytes.push_back(uint8_t(i));
    // One date at the reference point, one after it and one before it.
    Array dates{Value(Date::fromReference(0)), Value(Date::fromReference(700000000)),
                Value(Date::fromReference(-946684800))};
    // These fractions are exact in binary floating point, so the values can be compared for
    // equality after the round trip. The negative ones would expose wrong rounding before the
    // reference date.
    if (fractionalDates) {
        dates.push_back(Value(Date::fromReference(123.25)));
        dates.push_back(Value(Date::fromReference(-0.5)));
        dates.push_back(Value(Date::fromReference(-86400.75)));
    }
    // The integers reach both ends of the 64-bit range, and the small reals need full precision
    // when written as text. The long string mixes XML's special characters and whitespace with
    // two-byte and four-byte UTF-8. The CF$UID dictionary must come back as a dictionary, whatever
    // form a format uses to store it.
    return Value(Dictionary{
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"negative", Value(-5)},
        {"int max", Value(std::numeric_limits<int64_t>::max())},
        {"int min", Value(std::numeric_limits<int64_t>::min())},
        {"whole real", Value(2.0)},
        {"real", Value(0.1)},
        {"tiny real", Value(-2.5e-300)},
        {"empty string", Value("")},
        {"string", Value("h\xC3\xA9llo <&> \"q\" \t\n \xF0\x9F\x98\x80")},
        {"empty data", Value(Data())},
        {"data", Value(allBytes)},
        {"dates", Value(dates)},
        {"nested", Value(Array{Value(1), Value(Array{}), Value(Dictionary{}),
                               Value(Dictionary{{"k", Value(Array{Value("deep")})}})})},
        {"reference", Value(Dictionary{{"CF$UID", Value(7)}})},
        {"\xC3\xA9 key", Value(1.5)},
    });
}

TEST(FePropertyList, EveryKindRoundTripsThroughBothFormats)
{
    for (Format format : {Format::Xml, Format::Binary}) {
        SCOPED_TRACE(format == Format::Xml ? "xml" : "binary");
        Value original = everyKind(format == Format::Binary);
        std::string error;
        std::optional<Data> bytes = PropertyList::toData(original, format, &error);
        ASSERT_TRUE(bytes) << error;
        // The reader is not told the format; it reports here what it recognised from the bytes.
        Format detected{};
        std::optional<Value> back = PropertyList::fromData(*bytes, &error, {}, &detected);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(format, detected);
        EXPECT_EQ(original, *back) << back->description();
        // The kinds are checked directly as well, so 2.0 cannot quietly turn into the integer 2,
        // whatever the comparison above makes of the two.
        EXPECT_EQ(Value::Kind::Real, (*back)["whole real"].kind());
        EXPECT_EQ(Value::Kind::Integer, (*back)["zero"].kind());
    }
}

TEST(FePropertyList, FormatsAreTheRecognisedOnes)
{
    Value v(Dictionary{{"a", Value(1)}});
    Data binary = *PropertyList::toData(v, Format::Binary);
    Data xml = *PropertyList::toData(v, Format::Xml);
    // Both checks look only at the opening bytes, which are what tells the two formats apart.
    EXPECT_EQ("bplist00", std::string(binary.begin(), binary.begin() + 8));
    EXPECT_EQ("<?xml", std::string(xml.begin(), xml.begin() + 5));
    EXPECT_NE(std::string::npos, std::string(xml.begin(), xml.end()).find("<integer>1</integer>"));
}

// The top of a property list need not be an array or a dictionary.
TEST(FePropertyList, ScalarsAtTheTopRoundTrip)
{
    for (Format format : {Format::Xml, Format::Binary})
        for (const Value& v : {Value("text"), Value(-42), Value(3.5), Value(true), Value(Data{1, 2})}) {
            SCOPED_TRACE(v.description());
            std::optional<Data> bytes = PropertyList::toData(v, format);
            ASSERT_TRUE(bytes);
            // A failed read becomes a null value here, so it shows up as a mismatch instead of an
            // access to an empty optional.
            EXPECT_EQ(v, PropertyList::fromData(*bytes).value_or(Value()));
        }
}

TEST(FePropertyList, ReadsUidsAsReferenceDictionariesFromBothFormats)
{
    // Object 0 is an array that refers to object 1, a UID. Binary lists have a type of their own
    // for this, while XML spells it as a dictionary; both must give the same value.
    HandBuiltPlist plist;
    plist.add(HandBuiltPlist::array({1}));
    plist.add(HandBuiltPlist::uid(3));
    EXPECT_EQ(Value(Array{Value(Dictionary{{"CF$UID", Value(3)}})}), PropertyList::fromData(plist.build()).value_or(Value()));

    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CF$UID</key>"
        "<integer>3</integer></dict></plist>";
    EXPECT_EQ(Value(Dictionary{{"CF$UID", Value(3)}}), PropertyList::fromData(bytesOf(xml)).value_or(Value()));
}

TEST(FePropertyList, RefusesValuesWithoutAPropertyListForm)
{
    struct Case {
        const char* name;
        Value value;
        const char* error;
    };
    // The null sits inside an array and one bad string is a key, so the checks have to reach
    // nested values and keys. In the first bad string a two-byte lead is followed by a plain
    // parenthesis, and 0xFF occurs nowhere in UTF-8. The string with NUL is given its length,
    // since the literal would otherwise end at the NUL.
    const Case cases[] = {
        {"null", Value(Array{Value(1), Value()}), "null"},
        {"bad utf-8", Value(std::string("\xC3(")), "UTF-8"},
        {"nul in string", Value(std::string("a\0b", 3)), "NUL"},
        {"bad key", Value(Dictionary{{std::string("\xFF"), Value(1)}}), "UTF-8"},
        {"date too late", Value(Date::fromReference(3e9)), "date"},
        {"date not finite", Value(Date::fromReference(std::numeric_limits<double>::infinity())), "date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both formats must refuse the same values, so that whether a value can be saved does not
        // depend on the format chosen.
        for (Format format : {Format::Xml, Format::Binary}) {
            std::string error;
            EXPECT_FALSE(PropertyList::toData(c.value, format, &error));
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        }
    }
}

TEST(FePropertyList, BadInputAnswersAnError)
{
    // Objects are numbered from 0 in the order they are added, so this array contains itself.
    HandBuiltPlist cyclic;
    cyclic.add(HandBuiltPlist::array({0}));

    // The loop runs from array 0 to dictionary 1 and back to 0 through its value, with object 2 as
    // the key. Comparing an object only with its direct children would miss it.
    HandBuiltPlist indirectCycle;
    indirectCycle.add(HandBuiltPlist::array({1}));
    indirectCycle.add(HandBuiltPlist::dictionary({2}, {0}));
    indirectCycle.add(HandBuiltPlist::ascii("k"));

    // Forty levels of arrays that each hold the next one twice: 2^40 values once unfolded.
    HandBuiltPlist explosive;
    // Each array refers only to later objects, so there is no cycle to find, and with 41 objects
    // the data stays tiny. Only a count of the values as they unfold can stop it.
    for (uint64_t i = 0; i < 40; ++i) explosive.add(HandBuiltPlist::array({i + 1, i + 1}));
    explosive.add(HandBuiltPlist::integer(1));

    HandBuiltPlist deep;
    // There are 1001 objects and one byte can number only 256, so the references take two bytes
    // here and in the matching build() call.
    for (uint64_t i = 0; i < 1000; ++i) deep.add(HandBuiltPlist::array({i + 1}, 2));
    deep.add(HandBuiltPlist::integer(1));

    HandBuiltPlist badReference;
    // Object 0 is the only one, so reference 5 leads nowhere.
    badReference.add(HandBuiltPlist::array({5}));

    HandBuiltPlist numericKey;
    // Object 1 serves as both key and value, and it is an integer.
    numericKey.add(HandBuiltPlist::dictionary({1}, {1}));
    numericKey.add(HandBuiltPlist::integer(1));

    HandBuiltPlist hugeInteger;
    // The upper eight bytes are zero and the lower eight are all ones, which makes 2^64 - 1. That
    // does not fit a signed 64-bit integer, and reading just the lower half would turn it into -1.
    Data sixteen{0x14};
    HandBuiltPlist::appendBigEndian(sixteen, 0, 8);
    HandBuiltPlist::appendBigEndian(sixteen, UINT64_MAX, 8);
    hugeInteger.add(sixteen);

    HandBuiltPlist longString;  // claims more characters than the file holds
    // The four length bytes 00 10 00 00 are big-endian for 1,048,576 characters, but only one
    // follows.
    longString.add(Data{0x5F, 0x12, 0x00, 0x10, 0x00, 0x00, 'a'});

    HandBuiltPlist nullObject;
    // The binary format has a marker for null, but the reader refuses it just as the writer
    // refuses null values.
    nullObject.add(Data{0x00});

    HandBuiltPlist badUtf8;
    // A high surrogate must be followed by a low one; alone it has no valid UTF-8 form.
    badUtf8.add(HandBuiltPlist::utf16(u"\xD800"));

    HandBuiltPlist nulKey;
    nulKey.add(HandBuiltPlist::dictionary({1}, {2}));
    // The explicit length keeps the NUL inside the key instead of ending the string there.
    nulKey.add(HandBuiltPlist::ascii(std::string("a\0b", 3)));
    nulKey.add(HandBuiltPlist::integer(1));

    Data badTrailer = explosive.build();
    // The trailer ends with the position of the offset table in big-endian order, so this changes
    // its lowest byte. The objects are those of the explosive list, yet the error must name the
    // table, because the layout is checked before any value is unfolded.
    badTrailer[badTrailer.size() - 1] = 0xFF;  // offset table past the end

    Data deepXml = bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\">" + std::string(5000 * 7, ' ') + "</plist>");
    {
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        // The nesting is well-formed, with every array closed, so depth is the only ground for
        // refusing it.
        for (int i = 0; i < 5000; ++i) xml += "<array>";
        for (int i = 0; i < 5000; ++i) xml += "</array>";
        deepXml = bytesOf(xml + "</plist>");
    }

    struct Case {
        const char* name;
        Data bytes;
        const char* error;
    };
    // The other binary version has 48 bytes, enough for a header and a trailer, so its length
    // cannot be what is refused, unlike the bare header after it. Building the cyclic list with
    // top object 3 names an object that does not exist, as it holds only object 0. The internal
    // subset declares an entity and uses it in a string; the whole document must be refused, not
    // expanded.
    const Case cases[] = {
        {"empty", Data(), "malformed XML"},
        {"garbage", bytesOf("garbage"), "malformed XML"},
        {"other binary version", bytesOf("bplist01" + std::string(40, '\0')), "version 00"},
        {"too short", bytesOf("bplist00"), "version 00"},
        {"cyclic", cyclic.build(), "cyclic"},
        {"indirect cycle", indirectCycle.build(), "cyclic"},
        {"shared objects unfold exponentially", explosive.build(), "too many values"},
        {"deep binary", deep.build(0, 2), "nested too deeply"},
        {"reference out of range", badReference.build(), "reference out of range"},
        {"key not a string", numericKey.build(), "key is not a string"},
        {"16-byte integer", hugeInteger.build(), "integer out of range"},
        {"length past the end", longString.build(), "past the offset table"},
        {"null object", nullObject.build(), "unsupported"},
        {"lone surrogate", badUtf8.build(), "UTF-16"},
        {"key holding NUL", nulKey.build(), "NUL"},
        {"bad trailer", badTrailer, "offset table"},
        {"top object out of range", cyclic.build(3), "top object"},
        {"truncated XML", bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><str"), ""},
        {"XML with bad UTF-8", bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>\xC3(</string></plist>"), "UTF-8"},
        {"deep XML", deepXml, "nested too deeply"},
        {"XML internal subset", bytesOf("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"x\">]><plist><string>&a;</string></plist>"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(PropertyList::fromData(c.bytes, &error));
        // A refusal without an explanation counts as a failure too.
        EXPECT_FALSE(error.empty());
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

TEST(FePropertyList, LimitsAreHonoured)
{
    // Three arrays deep, with six values in all: the three arrays and the integers 1, 2 and 3.
    Value v(Array{Value(Array{Value(Array{Value(1)})}), Value(2), Value(3)});
    for (Format format : {Format::Xml, Format::Binary}) {
        SCOPED_TRACE(format == Format::Xml ? "xml" : "binary");
        Data bytes = *PropertyList::toData(v, format);
        std::string error;
        // The limits are the size in bytes, the depth and the number of values. Size and depth are
        // met exactly here, which shows that both bounds are inclusive. Each later call tightens
        // just one of them.
        EXPECT_TRUE(PropertyList::fromData(bytes, &error, fe::PropertyListLimits{bytes.size(), 3, 10})) << error;
        EXPECT_FALSE(PropertyList::fromData(bytes, &error, fe::PropertyListLimits{bytes.size() - 1, 3, 10}));
        EXPECT_NE(std::string::npos, error.find("exceeds the limit"));
        EXPECT_FALSE(PropertyList::fromData(bytes, &error, fe::PropertyListLimits{bytes.size(), 2, 10}));
        EXPECT_NE(std::string::npos, error.find("nested too deeply")) << error;
        // Two values are allowed and there are six, while the depth of 3 is still enough.
        EXPECT_FALSE(PropertyList::fromData(bytes, &error, fe::PropertyListLimits{bytes.size(), 3, 2}));
        EXPECT_NE(std::string::npos, error.find("too many")) << error;
    }
}

TEST(FePropertyList, SurvivesEveryTruncationAndRandomDamage)
{
    // Fractional dates do no harm in the XML pass, since nothing is compared with the original
    // here.
    Value original = everyKind(true);
    // The fixed seed gives the same damage on every run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    for (Format format : {Format::Xml, Format::Binary}) {
        // Stops one byte short of the full length, so each piece tried is incomplete, beginning
        // with empty input.
        Data bytes = *PropertyList::toData(original, format);
        // A binary list is read from its trailer, so every cut fails; libplist's XML reader forgives
        // missing closing tags, so there only the absence of a crash counts.
        for (size_t length = 0; length < bytes.size(); ++length) {
            Data truncated(bytes.begin(), bytes.begin() + long(length));
            std::string error;
            std::optional<Value> value = PropertyList::fromData(truncated, &error);
            if (format == Format::Binary) {
                EXPECT_FALSE(value) << "length " << length;
            }
            EXPECT_TRUE(value || !error.empty());
        }
        for (int round = 0; round < 4000; ++round) {
            Data damaged = bytes;
            // One to four bytes are overwritten. A hit may land on the same place twice or write
            // the value already there, so the result can still be a valid list; the check is only
            // that there is either a value or an error.
            int hits = 1 + int(random() % 4);
            for (int i = 0; i < hits; ++i) damaged[random() % damaged.size()] = uint8_t(random());
            std::string error;
            std::optional<Value> value = PropertyList::fromData(damaged, &error);
            EXPECT_TRUE(value || !error.empty());
        }
    }
}

TEST(FePropertyList, FilesAreWrittenPrivatelyAndWhole)
{
    fe::test::TempFolder folder;
    std::string path = folder.file("values.plist");
    Value v = everyKind(true);
    std::string error;
    ASSERT_TRUE(PropertyList::writeFile(path, v, Format::Binary, &error)) << error;
    // The owner may read and write, and nobody else has access.
    EXPECT_EQ(0600u, fe::test::fileMode(path));
    Format format{};
    EXPECT_EQ(v, PropertyList::readFile(path, &error, {}, &format).value_or(Value()));
    EXPECT_EQ(Format::Binary, format);

    // Replacing keeps the mode and leaves no temporary file behind.
    ASSERT_TRUE(PropertyList::writeFile(path, Value("second"), Format::Xml, &error));
    EXPECT_EQ(Value("second"), PropertyList::readFile(path).value_or(Value()));
    size_t entries = 0;
    // The iterator leaves out the dot entries, so only real files are counted and a stray
    // temporary file would make it 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(1u, entries);
}

TEST(FePropertyList, FileFailuresAnswerErrors)
{
    fe::test::TempFolder folder;
    std::string error;
    EXPECT_FALSE(PropertyList::readFile(folder.file("missing.plist"), &error));
    // The message names the file, so a caller can show it as it is.
    EXPECT_NE(std::string::npos, error.find("missing.plist"));

    EXPECT_FALSE(PropertyList::writeFile(folder.file("no/such/folder.plist"), Value(1), Format::Xml, &error));
    EXPECT_NE(std::string::npos, error.find("folder.plist"));

    // A null has no property list form, so the write fails, and it must do so without leaving an
    // empty file at the destination.
    EXPECT_FALSE(PropertyList::writeFile(folder.file("null.plist"), Value(), Format::Xml, &error));
    EXPECT_FALSE(std::filesystem::exists(folder.file("null.plist")));

    // The temporary stream closes at the end of the statement, so all 100 bytes are on disk before
    // the read. With a limit of 99 the file is one byte too large.
    std::ofstream(folder.file("big.plist")) << std::string(100, ' ');
    EXPECT_FALSE(PropertyList::readFile(folder.file("big.plist"), &error, fe::PropertyListLimits{99, 8, 8}));
    EXPECT_NE(std::string::npos, error.find("larger than 99 bytes")) << error;

    // A folder exists at this path, so checking for existence alone would not be enough to refuse
    // it.
    EXPECT_FALSE(PropertyList::readFile(folder.path(), &error));
    EXPECT_NE(std::string::npos, error.find("not a regular file")) << error;
}

}  // namespace
