#include "library/io/files/ZSystemFolders.h"
#include "library/core/ZException.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using testsupport::FromStd;
using testsupport::MessageOf;
using testsupport::ToStd;

class SystemFoldersTest : public testsupport::SandboxFolderTest
{
protected:
    SystemFoldersTest() : SandboxFolderTest("work_") {}
    void SetUp() override
    {
        ReloadSystemFolders();
        SandboxFolderTest::SetUp();
    }
    void TearDown() override
    {
        SandboxFolderTest::TearDown();
        ReloadSystemFolders();
    }
};
}

TEST_F(SystemFoldersTest, TableLiesUnderTheRelocatedRoot)
{
    const std::string r = Root();
    const std::pair<int32_t, std::string> expected[] = {
        {kFolderGlobalData, r + "/usr/local/share/Tallowby"},
        {kFolderUserData, r + "/home/.local/share/Tallowby"},
        {kFolderProfile, r + "/home"},
        {kFolderPublicDocuments, r + "/home/Documents"},  // none configured: the user's documents
        {kFolderDocuments, r + "/home/Documents"},
        {kFolderStartMenu, r + "/home/.local/share/applications"},
        {kFolderPublicDesktop, ""},
        {kFolderDesktop, r + "/home/Desktop"},
        {kFolderLibrary, r + "/usr/local/share/Tallowby/LIB"},
        {kFolderDownloads, r + "/home/Downloads"},
        {kFolderMusic, r + "/home/Music"},
        {kFolderVideos, r + "/home/Videos"},
        {kFolderPictures, r + "/home/Pictures"},
        {kFolderTemporary, r + "/tmp"},
        {kFolderPrivateTemporary, r + "/home/.local/share/Tallowby/!temp"},
    };
    for (const auto& [index, path] : expected)
        EXPECT_EQ(ToStd(GetSystemFolder(index)), path) << index;
    for (int32_t index = 0; index < kSystemFolderCount; ++index)
    {
        const std::string entry = ToStd(GetSystemFolder(index));
        EXPECT_TRUE(entry.empty() || entry.rfind(r + "/", 0) == 0) << index << " " << entry;
    }
}

TEST_F(SystemFoldersTest, PrivateTemporaryFolderIsCreatedOnEveryRequest)
{
    const std::string folder = ToStd(GetSystemFolder(kFolderPrivateTemporary));
    EXPECT_TRUE(fs::is_directory(folder));
    fs::remove(folder);
    EXPECT_EQ(ToStd(GetSystemFolder(kFolderPrivateTemporary)), folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(SystemFoldersTest, IndexOutsideTheTableThrows)
{
    EXPECT_EQ(MessageOf([] { GetSystemFolder(-1); }), "Index out of range.");
    EXPECT_EQ(MessageOf([] { GetSystemFolder(kSystemFolderCount); }), "Index out of range.");
}

TEST_F(SystemFoldersTest, TableIsReadOnceUntilReloaded)
{
    const std::string config = Root() + "/home/.config";
    fs::create_directories(config);
    const std::string before = ToStd(GetSystemFolder(kFolderDocuments));
    std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                              << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
                                              << "XDG_PUBLICSHARE_DIR=\"$HOME/Shared\"\n"
                                              << "XDG_MUSIC_DIR=\"$HOME/\"\n";
    EXPECT_EQ(ToStd(GetSystemFolder(kFolderDocuments)), before);
    ReloadSystemFolders();
    EXPECT_EQ(ToStd(GetSystemFolder(kFolderDocuments)), Root() + "/home/Papers");
    EXPECT_EQ(ToStd(GetSystemFolder(kFolderPublicDocuments)), Root() + "/home/Shared");
    EXPECT_EQ(ToStd(GetSystemFolder(kFolderMusic)), Root() + "/home/Music");  // the home itself: not configured
    fs::remove(config + "/user-dirs.dirs");
}

TEST(PathTexts, MakeAbsolutePath)
{
    const std::string cwd = fs::current_path().string();
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"/", "/"},
        {"/usr/lib/", "/usr/lib"},
        {"\\data\\presets\\", "/data/presets"},
        {"/a//", "/a/"},  // one trailing separator is removed
        {"name", cwd + "/name"},
        {"sub/dir/", cwd + "/sub/dir"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ToStd(MakeAbsolutePath(in)), out) << in;
}

TEST(PathTexts, MakeAbsolutePathKeepsLongPathsWhole)
{
    std::string longPath;
    for (int i = 0; i < 200; ++i)
        longPath += "/folder" + std::to_string(i);
    EXPECT_EQ(ToStd(MakeAbsolutePath(FromStd(longPath))), longPath);
    EXPECT_EQ(ToStd(CombinePath(FromStd(longPath), "x.txt")), longPath + "/x.txt");
}

TEST(PathTexts, CombinePath)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/a/b", "../../c", "/c"},
        {"dir", "../x", "x"},
        {"/a", "/b", "/a/b"},
        {"/", "x", "/x"},
        {"\\", "x", "/x"},
        {"", "x", "x"},
        {"/a", "", "/a"},
        {"/a", "/", "/a"},
        {"/a/", "b", "/a/b"},
        {"/a/b", "..", "/a/"},
        {"..", "..", "../.."},
        {"/a/../", "../x", "/a/../../x"},
        {"/a/b", "..x/y", "/a/b/..x/y"},
    };
    for (const auto& [a, b, out] : cases)
        EXPECT_EQ(ToStd(CombinePath(a, b)), out) << a << " + " << b;
}

// Paths are told apart as the file system tells names apart: by every character, letter case included.
TEST(PathTexts, ComparePathsIsExact)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"/f/DejaVuSans.ttf", "/f/DejaVuSans.ttf", 0},
        {"/f/dejavusans.ttf", "/f/DejaVuSans.ttf", 1},
        {"/f/A.ttf", "/f/a.ttf", -1},
        {"/f/a", "/f/ab", -1},
        {"/f/b", "/f/ab", 1},
        {"", "", 0},
    };
    for (const auto& [a, b, order] : cases)
    {
        const ZString x = ZString::FromCString(a), y = ZString::FromCString(b);
        EXPECT_EQ((ComparePaths(x, y) > 0) - (ComparePaths(x, y) < 0), order) << a << " " << b;
        EXPECT_EQ((ComparePaths(y, x) > 0) - (ComparePaths(y, x) < 0), -order) << a << " " << b;
    }
}

TEST(PathTexts, DirectoryTitleAndExtension)
{
    const std::pair<const char*, const char*> directories[] = {
        {"/a/b/c.txt", "/a/b"}, {"/file", "/"}, {"name", ""}, {"/a\\b/c", "/a"}, {"", ""}};
    for (const auto& [in, out] : directories)
        EXPECT_EQ(ToStd(GetDirectoryPart(in)), out) << in;

    const std::pair<const char*, const char*> titles[] = {
        {"/dir/archive.tar.gz", "archive.tar"}, {"/dir/.hidden", ""}, {"/dir/plain", "plain"}, {"a.b/c", "c"}};
    for (const auto& [in, out] : titles)
        EXPECT_EQ(ToStd(GetFileTitle(in)), out) << in;

    const std::tuple<const char*, const char*, const char*> replaced[] = {
        {"/dir.old/file", "zrf", "/dir.old/file.zrf"},
        {"/dir/file.dll", "zrf", "/dir/file.zrf"},
        {"file.so", "zrf", "file.zrf"},
        {"/.profile", "bak", "/.bak"},
        {"/dir/", "x", "/dir/.x"},
    };
    for (const auto& [in, extension, out] : replaced)
        EXPECT_EQ(ToStd(ReplaceExtension(in, extension)), out) << in;
}

TEST_F(SystemFoldersTest, ExistenceTests)
{
    std::ofstream(Work("file.txt")) << "12345";
    fs::create_directory(Work("folder"));
    fs::create_symlink(Work("folder"), Work("link"));
    struct Case
    {
        std::string path;
        bool fileExists, isExistingFile, directoryExists;
    };
    const Case cases[] = {
        {"", true, false, true},           {Work("file.txt"), true, true, false},  {Work("folder"), true, false, true},
        {Work("link"), true, false, true}, {Work("missing"), false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FileExists(FromStd(c.path)), c.fileExists) << c.path;
        EXPECT_EQ(IsExistingFile(FromStd(c.path)), c.isExistingFile) << c.path;
        EXPECT_EQ(DirectoryExists(FromStd(c.path)), c.directoryExists) << c.path;
        EXPECT_EQ(DirectoryExistsOnVolume(FromStd(c.path)), c.directoryExists) << c.path;
    }
    EXPECT_EQ(GetFileSizeByPath(FromStd(Work("file.txt"))), 5);
    EXPECT_EQ(GetFileSizeByPath(FromStd(Work("missing"))), -1);
}

TEST(PathTexts, HiddenEntries)
{
    EXPECT_FALSE(IsHiddenFileEntry("/", ".x"));  // folder path too short
    EXPECT_TRUE(IsHiddenFileEntry("/home", ""));
    EXPECT_TRUE(IsHiddenFileEntry("/home", ".config"));
    EXPECT_FALSE(IsHiddenFileEntry("/home", "music"));
}

TEST_F(SystemFoldersTest, CreateDirectoryPathCreatesEveryLevel)
{
    const std::string deep = Work("a/b/c/d");
    CreateDirectoryPath(FromStd(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    CreateDirectoryPath(FromStd(deep));  // existing: nothing to do
    std::ofstream(Work("file")) << "x";
    const std::string blocked = Work("file/sub");
    // The level that cannot be created is named.
    EXPECT_EQ(MessageOf([&] { CreateDirectoryPath(FromStd(blocked)); }),
              "Could not create path \"" + Work("file") + "\". " + std::strerror(EEXIST));
}

TEST_F(SystemFoldersTest, CreateDirectoryPathToleratesAnotherThreadCreatingTheSameFolders)
{
    // Several threads asking for the same new folders at once (the private temporary folder is created
    // on every request) must all succeed: a level another thread made first is an existing folder.
    constexpr int kThreads = 4;
    int failures = 0;
    for (int round = 0; round < 100 && failures == 0; ++round)
    {
        const ZString deep = FromStd(Work("race" + std::to_string(round) + "/a/b/c/d/e/f/g/h"));
        std::latch start(kThreads);
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&]
                {
                    start.arrive_and_wait();
                    try
                    {
                        CreateDirectoryPath(deep);
                    }
                    catch (const ZException&)
                    {
                        failed.fetch_add(1);
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
        failures += failed.load();
        EXPECT_TRUE(fs::is_directory(ToStd(deep)));
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(SystemFoldersTest, CopyFileOrFolderCopiesTheTreeButNotThroughLinks)
{
    const std::string outside = Work("outside");
    fs::create_directories(outside);
    std::ofstream(outside + "/secret.txt") << "s";
    fs::create_directories(Work("src/sub/deeper"));
    std::ofstream(Work("src/a.txt")) << "aaa";
    std::ofstream(Work("src/sub/deeper/b.txt")) << "bb";
    fs::create_directory_symlink(outside, Work("src/sub/toOutside"));
    fs::create_directory_symlink(Work("src"), Work("src/sub/loop"));

    CopyFileOrFolder(FromStd(Work("src")), FromStd(Work("dst")));
    EXPECT_EQ(fs::file_size(Work("dst/a.txt")), 3u);
    EXPECT_EQ(fs::file_size(Work("dst/sub/deeper/b.txt")), 2u);
    EXPECT_TRUE(fs::is_symlink(Work("dst/sub/toOutside")));
    EXPECT_EQ(fs::read_symlink(Work("dst/sub/toOutside")).string(), outside);
    EXPECT_TRUE(fs::is_symlink(Work("dst/sub/loop")));

    CopyFileOrFolder(FromStd(Work("src/a.txt")), FromStd(Work("single.txt")));
    EXPECT_EQ(fs::file_size(Work("single.txt")), 3u);
}
