/*
 * Checks the two ways of putting a file in place: a copy that replaces its target, and a move that
 * refuses to. Both tests also list the folder afterwards, so a leftover helper file would fail
 * them.
 */
#include "BWFileReplacer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MergeTestSupport.h"

namespace {

using mergetest::bytesOf;
using mergetest::writeBytes;

// Sorted because directory_iterator gives entries in no fixed order, and callers compare the whole
// list.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BWFileReplacer, CopyReplacesTheTargetWholeAndLeavesNothingElse)
{
    tl::test::TempFolder folder;
    writeBytes(folder.file("source"), std::vector<uint8_t>(200000, 7));
    writeBytes(folder.file("target"), {1, 2, 3});
    std::string error;
    ASSERT_TRUE(BWFileReplacer::replaceWithCopy(folder.file("source"), folder.file("target"), &error)) << error;
    EXPECT_EQ(bytesOf(folder.file("source")), bytesOf(folder.file("target")));
    EXPECT_EQ((std::vector<std::string>{"source", "target"}), namesIn(folder.path()));
    struct stat st {};
    ASSERT_EQ(0, ::stat(folder.file("target").c_str(), &st));
    // The mask drops the file type bits, leaving owner read and write as the one accepted mode.
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // A failed copy must name the file in its error and leave the earlier target as it was.
    EXPECT_FALSE(BWFileReplacer::replaceWithCopy(folder.file("missing"), folder.file("target"), &error));
    EXPECT_NE(std::string::npos, error.find("missing"));
    EXPECT_EQ(bytesOf(folder.file("source")), bytesOf(folder.file("target")));
    EXPECT_EQ((std::vector<std::string>{"source", "target"}), namesIn(folder.path()));
}

TEST(BWFileReplacer, MoveNeverReplaces)
{
    tl::test::TempFolder folder;
    writeBytes(folder.file("a"), {1});
    writeBytes(folder.file("b"), {2});
    bool collision = false;
    EXPECT_FALSE(BWFileReplacer::moveWithoutReplacing(folder.file("a"), folder.file("b"), &collision));
    EXPECT_TRUE(collision);
    EXPECT_EQ((std::vector<uint8_t>{2}), bytesOf(folder.file("b")));
    // The flag is still true from the refused move, so this also shows that a successful move sets
    // it back to false.
    EXPECT_TRUE(BWFileReplacer::moveWithoutReplacing(folder.file("a"), folder.file("c"), &collision));
    EXPECT_FALSE(collision);
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), namesIn(folder.path()));
}

}  // namespace
