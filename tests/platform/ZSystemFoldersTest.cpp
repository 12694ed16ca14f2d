/*
 * Checks that LookUpSystemLocations places its folders below the directory named by
 * AUROVANE_SYSTEM_ROOT. Both tests read that variable themselves and stop if it is unset, so they
 * depend on the test main having set it before they run.
 */
#include "platform/ZSystemFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// The test main points AUROVANE_SYSTEM_ROOT at a sandbox: every folder then lies inside it and no other
// variable is read.
TEST(ZSystemFolders, TheSystemRootRelocatesEveryFolder)
{
    const char* root = std::getenv("AUROVANE_SYSTEM_ROOT");
    ASSERT_NE(root, nullptr);
    // The trailing slash keeps a sibling such as "/tmp/root2" from passing as a folder inside
    // "/tmp/root".
    const std::string prefix = std::string(root) + "/";
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("XDG_DATA_HOME", "/elsewhere", 1);
    // The lookup runs while the variable points elsewhere. It is put back before the checks, since
    // a failing ASSERT leaves the test at once and would skip the clean-up.
    const platform::SystemLocations found = platform::LookUpSystemLocations();
    if (before != nullptr)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    const std::string required[] = {found.home,       found.dataHome,         found.configHome,
                                    found.systemData, found.userApplications, found.systemApplications,
                                    found.programs,   found.sharedPrograms,   found.systemFolder,
                                    found.fonts,      found.temporary};
    for (const std::string& folder : required)
    {
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.compare(0, prefix.size(), prefix), 0) << folder;
    }
    // These may be empty, but one that is set must lie below the root.
    const std::string optional[] = {found.documents, found.publicShare, found.desktop, found.download,
                                    found.music,     found.videos,      found.pictures};
    for (const std::string& folder : optional)
        EXPECT_TRUE(folder.empty() || folder.compare(0, prefix.size(), prefix) == 0) << folder;
}

// The all-users data folders are XDG's defaults below the root, the local one first.
TEST(ZSystemFolders, TheAllUsersDataFoldersFollowTheXdgDefaults)
{
    const char* root = std::getenv("AUROVANE_SYSTEM_ROOT");
    ASSERT_NE(root, nullptr);
    const platform::SystemLocations found = platform::LookUpSystemLocations();
    const std::vector<std::string> expected = {std::string(root) + "/usr/local/share",
                                               std::string(root) + "/usr/share"};
    EXPECT_EQ(found.systemDataDirs, expected);
    // The single systemData folder is the first of the list, so a change in the order changes it
    // too.
    EXPECT_EQ(found.systemData, expected.front());
}
