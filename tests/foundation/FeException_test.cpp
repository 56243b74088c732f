/*
 * Checks that a failed FE_ASSERT throws with its formatted text and source position and also logs
 * that text.
 */
#include "FeException.h"

#include <gtest/gtest.h>

#include "FeLog.h"

namespace {

TEST(FeException, AssertionCarriesTextFileAndLineAndIsLogged)
{
    fe::LogCapture log;
    int expectedLine = 0;
    try {
        // Names the line directly below, so nothing may be put between this and the assertion.
        expectedLine = __LINE__ + 1;
        FE_ASSERT(1 + 1 == 3, "default database not set (%d)", 7);
        FAIL() << "FE_ASSERT did not throw";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_EQ("default database not set (7)", e.reason());
        EXPECT_EQ(fe::InternalInconsistency::kName, e.name());
        EXPECT_NE(std::string::npos, e.file().find("FeException_test.cpp"));
        EXPECT_EQ(expectedLine, e.line());
    }
    EXPECT_TRUE(log.contains("default database not set (7)"));
}

}  // namespace
