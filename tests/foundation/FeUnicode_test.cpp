/*
 * Exercises case-insensitive search and ordering of UTF-8 texts. Folding may change a text's
 * length, as when ß becomes ss, and a match has to cover whole characters.
 */
#include "FeUnicode.h"

#include <gtest/gtest.h>

TEST(FeUnicode, ContainsIgnoringCase)
{
    struct Row {
        const char* text;
        const char* part;
        bool found;
    };
    // An empty part is not found, even in an empty text. The literal is split after \x81 because
    // the C of COLE would otherwise be read as another hex digit.
    const Row rows[] = {
        {"ÉCOLE", "école", true},
        {"Petite École du Nord", "ÉCOLE", true},
        {"E\xCC\x81" "COLE", "école", true},  // decomposed É
        {"GROCERIES", "cer", true},
        {"STRASSE", "straße", true},
        {"café", "e", false},  // half of a composed é
        {"abc", "abcd", false},
        {"abc", "", false},
        {"", "", false},
        {"", "a", false},
        {"Rent Co", "RENT", true},
        {"Market", "ket", true},
        {"Market", "kett", false},
        {"aB", "Ab", true},
        {"Kelvin", "\xE2\x84\xAA", true},  // the Kelvin sign folds to an ASCII k
        {"\xE2\x84\xAA" "elvin", "KEL", true},
        {"[Savings]", "s]", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.part);
        EXPECT_EQ(row.found, fe::containsIgnoringCase(row.text, row.part));
    }
}

TEST(FeUnicode, ComparesFoldedTexts)
{
    EXPECT_EQ(0, fe::compareIgnoringCase("ÉCOLE", "école"));
    // Sigma has a separate lowercase form at the end of a word, which must fold to the same letter
    // as the others.
    EXPECT_EQ(0, fe::compareIgnoringCase("ΣΊΣΥΦΟΣ", "σίσυφος"));
    EXPECT_LT(fe::compareIgnoringCase("apple", "Banana"), 0);
    EXPECT_GT(fe::compareIgnoringCase("Zoo", "apple"), 0);
    EXPECT_LT(fe::compareIgnoringCase("Food", "food and drink"), 0);
    EXPECT_EQ("strasse", fe::foldCase("Straße"));
    // The byte FF cannot occur in UTF-8, so it becomes U+FFFD (EF BF BD), and folding goes on with
    // the letter after it.
    EXPECT_EQ("\xEF\xBF\xBD" "a", fe::foldCase("\xFF" "A"));
}
