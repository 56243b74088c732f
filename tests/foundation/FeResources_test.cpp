/*
 * Checks how the resource folder is chosen and how names are joined to it: the environment
 * override wins, the source tree serves without one, and an empty, absolute or parent-stepping
 * name throws.
 */
#include "FeResources.h"

#include <gtest/gtest.h>

#include "FeException.h"
#include "FeLog.h"
#include "ScopedEnv.h"

namespace {

using fe::test::ScopedEnv;

TEST(FeResources, EnvironmentOverrideComesFirst)
{
    ScopedEnv resources("TELLOMAR_RESOURCES", "/opt/res");
    EXPECT_EQ("/opt/res", fe::resourceFolder());
    EXPECT_EQ("/opt/res/application_defaults.plist", fe::resourcePath("application_defaults.plist"));
    EXPECT_EQ("/opt/res/images/icon.png", fe::resourcePath("images/icon.png"));
}

TEST(FeResources, WithoutOverrideOrInstallationTheSourceTreeIsUsed)
{
    ScopedEnv resources("TELLOMAR_RESOURCES", std::nullopt);
    EXPECT_EQ(TELLOMAR_SOURCE_RESOURCES, fe::resourceFolder());
}

TEST(FeResources, NamesStayInsideTheFolder)
{
    fe::LogCapture log;
    for (const char* name : {"", "/etc/passwd", "../secret", "images/../../x", ".."})
        EXPECT_THROW(fe::resourcePath(name), fe::InternalInconsistency) << name;
    // Two dots inside a component are plain characters, so the check has to look at whole
    // components rather than search for ".." anywhere.
    EXPECT_NO_THROW(fe::resourcePath("a..b.plist"));
}

}  // namespace
