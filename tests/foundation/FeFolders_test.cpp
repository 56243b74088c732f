/*
 * Checks where the base folders are found from the environment and how private folders are
 * created. ScopedEnv sets or unsets a variable for one scope, so each case sees just the settings
 * it names, and real files go into a temporary folder.
 */
#include "FeFolders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FeLog.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

namespace {

using fe::test::ScopedEnv;

TEST(FeFolders, BaseFoldersFollowXdgAndIgnoreRelativePaths)
{
    ScopedEnv home("HOME", "/home/anna");
    {
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        // An empty variable counts as unset, and so does a relative path further down; both give
        // the default under HOME.
        ScopedEnv cache("XDG_CACHE_HOME", "");
        EXPECT_EQ("/home/anna/.config", fe::configFolder());
        EXPECT_EQ("/home/anna/.cache", fe::cacheFolder());
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/srv/config/");
        ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
        // The trailing slash is dropped.
        EXPECT_EQ("/srv/config", fe::configFolder());
        EXPECT_EQ("/home/anna/.cache", fe::cacheFolder());
    }
    EXPECT_EQ("/home/anna", fe::homeFolder());
}

TEST(FeFolders, RuntimeFolderFallsBackToTheCacheNeverToTmp)
{
    ScopedEnv home("HOME", "/home/anna");
    ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ("/run/user/1000", fe::runtimeFolder());
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    fe::LogCapture log;
    EXPECT_EQ("/home/anna/.cache", fe::runtimeFolder());
}

TEST(FeFolders, DocumentsFolderAsTheUserDirsSayElseDocuments)
{
    fe::test::TempFolder folder;
    ScopedEnv home("HOME", folder.path());
    ScopedEnv config("XDG_CONFIG_HOME", folder.file("config"));
    // Nothing configured: the tool answers the home folder, which is not taken.
    EXPECT_EQ(folder.file("Documents"), fe::documentsFolder());

    ASSERT_TRUE(fe::makePrivateFolder(folder.file("config")));
    // $HOME is expanded against the temporary home set above.
    std::ofstream(folder.file("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(folder.file("Papers"), fe::documentsFolder());

    // The file still says Papers, so getting Documents shows that the answer comes from running
    // the tool, not from reading the file directly.
    ScopedEnv path("PATH", "/nonexistent");  // the tool is missing
    EXPECT_EQ(folder.file("Documents"), fe::documentsFolder());
}

TEST(FeFolders, PrivateFoldersAreMadeAndTightened)
{
    fe::test::TempFolder folder;
    std::string nested = folder.file("a/b/c");
    std::string error;
    ASSERT_TRUE(fe::makePrivateFolder(nested, &error)) << error;
    EXPECT_EQ(0700u, fe::test::fileMode(nested));
    // Folders made along the way get the same private mode as the last one.
    EXPECT_EQ(0700u, fe::test::fileMode(folder.file("a")));

    ASSERT_EQ(0, ::chmod(nested.c_str(), 0755));
    // An existing folder is tightened from 0755 to 0700, and a trailing slash does no harm.
    ASSERT_TRUE(fe::makePrivateFolder(nested + "/", &error)) << error;
    EXPECT_EQ(0700u, fe::test::fileMode(nested));

    std::ofstream(folder.file("file")) << "x";
    // The parent is a regular file, so nothing can be made beneath it, and the error must say so.
    EXPECT_FALSE(fe::makePrivateFolder(folder.file("file/sub"), &error));
    EXPECT_NE(std::string::npos, error.find("is not a folder")) << error;
    EXPECT_FALSE(fe::makePrivateFolder("relative", &error));
}

}  // namespace
