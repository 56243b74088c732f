/*
 * Checks that localized() returns its English argument until setTranslator() installs a lookup,
 * and again once nullptr removes it, which also leaves later tests unaffected.
 */
#include "FeLocalized.h"

#include <gtest/gtest.h>

namespace {

TEST(FeLocalized, AnswersTheEnglishTextUnlessATranslatorIsInstalled)
{
    EXPECT_EQ("Untitled", fe::localized("Untitled"));
    fe::setTranslator([](const std::string& english) { return english == "Untitled" ? "Uten tittel" : english; });
    EXPECT_EQ("Uten tittel", fe::localized("Untitled"));
    EXPECT_EQ("Other", fe::localized("Other"));
    fe::setTranslator(nullptr);
    EXPECT_EQ("Untitled", fe::localized("Untitled"));
}

}  // namespace
