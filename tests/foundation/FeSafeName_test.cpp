/*
 * Checks that a name from outside becomes one usable path component and that the predicate agrees
 * with the conversion. A table fixes the replacements, a long name tests the cut, and random bytes
 * look for combinations the table lacks.
 */
#include "FeSafeName.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(FeSafeName, MakesOutsideNamesIntoOnePathComponent)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // A dot right after a kept dot becomes an underscore, so "a...b" gives "a._.b": the third dot
    // follows an underscore and stays. The control-character input passes its length, 8, because
    // the string would otherwise end at the embedded NUL.
    const Case cases[] = {
        {"plain", "Anna's Handheld", "Anna's Handheld"},
        {"unicode kept", "J\xC3\xB8rgen \xE2\x82\xAC", "J\xC3\xB8rgen \xE2\x82\xAC"},
        {"hidden name kept", ".profile", ".profile"},
        {"slash", "../../etc/passwd", ".__.__etc_passwd"},
        {"parent", "..", "._"},
        {"dots in a row", "a...b", "a._.b"},
        {"current folder", ".", "_"},
        {"empty", "", "_"},
        {"control characters", std::string("a\nb\tc\0d\x7F", 8), "a_b_c_d_"},
        {"C1 control", "x\xC2\x85y", "x_y"},
        {"absolute", "/root", "_root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, fe::safeFileName(c.input));
        EXPECT_TRUE(fe::isSafeFileName(fe::safeFileName(c.input)));
        // A name counts as safe exactly when the conversion leaves it unchanged.
        EXPECT_EQ(c.input == c.expected, fe::isSafeFileName(c.input));
    }
}

TEST(FeSafeName, CutsLongNamesAtACharacterBoundary)
{
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xC3\xA9";  // 400 bytes of two-byte characters
    std::string safe = fe::safeFileName(name);
    // 127 whole characters of two bytes make 254; one byte more would split the next character.
    EXPECT_EQ(254u, safe.size());
    EXPECT_EQ(name.substr(0, 254), safe);
    EXPECT_FALSE(fe::isSafeFileName(name));
    EXPECT_TRUE(fe::isSafeFileName(safe));
}

TEST(FeSafeName, AnyBytesComeOutSafe)
{
    std::mt19937 random(7);
    // Lead and continuation bytes are drawn singly, so both whole and broken UTF-8 sequences
    // arise.
    const char alphabet[] = {'.', '/', 'a', '\0', '\n', '\x7F', '\xC2', '\x85', '\xC3', '\xA9', ' '};
    for (int round = 0; round < 2000; ++round) {
        std::string name;
        size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i) name += alphabet[random() % sizeof alphabet];
        std::string safe = fe::safeFileName(name);
        EXPECT_TRUE(fe::isSafeFileName(safe)) << safe;
        EXPECT_EQ(std::string::npos, safe.find('/'));
    }
}

}  // namespace
