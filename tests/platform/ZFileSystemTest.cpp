/*
 * Checks the file system functions against real files, folders and links in a temporary folder,
 * with std::filesystem used to set up and cross-check. Many of the functions return an errno
 * value, 0 for success, so the tests compare exact codes and not just failure. Some steps build on
 * earlier ones: a folder has to be emptied before it can be removed. The mount list is read from a
 * table written by the test, so the machine's own mounts play no part.
 */
#include "platform/ZFileSystem.h"

#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

using testsupport::TemporaryFolder;
using testsupport::WriteFile;
namespace fs = std::filesystem;

TEST(ZFileSystem, QueryPathTellsFilesFoldersAndLinks)
{
    TemporaryFolder folder;
    WriteFile(folder.File("file"), "12345");
    fs::create_directory(folder.File("dir"));
    fs::create_symlink(folder.File("dir"), folder.File("to-dir"));
    fs::create_symlink(folder.File("file"), folder.File("to-file"));
    fs::create_symlink(folder.File("gone"), folder.File("dangling"));
    struct Case
    {
        const char* name;
        int error;
        bool exists, isDirectory, isSymlink;
        // A negative size means the size is not compared, because what a folder reports depends on
        // the file system.
        int64_t size;
    };
    // For a link, isDirectory and size describe what it leads to, while isSymlink describes the
    // entry itself; "to-dir" therefore sets both flags. A dangling link still exists, with size 0
    // and no error, whereas a missing name gives ENOENT.
    const Case cases[] = {
        {"file", 0, true, false, false, 5},    {"dir", 0, true, true, false, -1},
        {"to-dir", 0, true, true, true, -1},   {"to-file", 0, true, false, true, 5},
        {"dangling", 0, true, false, true, 0}, {"missing", ENOENT, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        const platform::PathStatus status = platform::QueryPath(folder.File(c.name));
        EXPECT_EQ(status.error, c.error) << c.name;
        EXPECT_EQ(status.exists, c.exists) << c.name;
        EXPECT_EQ(status.isDirectory, c.isDirectory) << c.name;
        EXPECT_EQ(status.isSymlink, c.isSymlink) << c.name;
        if (c.size >= 0)
        {
            EXPECT_EQ(status.size, c.size) << c.name;
        }
    }
    // The path goes through a regular file as if it were a folder, which is a different error from
    // a missing name.
    EXPECT_EQ(platform::QueryPath(folder.File("file/below")).error, ENOTDIR);
    EXPECT_TRUE(platform::IsSameFile(folder.File("to-file"), folder.File("file")));
    EXPECT_FALSE(platform::IsSameFile(folder.File("dir"), folder.File("file")));
    // Two equal paths are not the same file when nothing exists there.
    EXPECT_FALSE(platform::IsSameFile(folder.File("missing"), folder.File("missing")));
}

TEST(ZFileSystem, DirectoryReaderListsEveryEntryOnce)
{
    TemporaryFolder folder;
    WriteFile(folder.File("a.txt"), "a");
    fs::create_directory(folder.File("sub"));
    fs::create_symlink(folder.File("sub"), folder.File("link"));
    // Starts at a value that is not success, so the 0 checked below must have been written by
    // Open.
    int error = -1;
    auto reader = platform::DirectoryReader::Open(folder.Path().string(), error);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(error, 0);
    std::map<std::string, std::pair<bool, bool>> seen;  // name: directory, link
    platform::DirectoryItem item;
    // The second member of emplace's result is false for a name already in the map, so an entry
    // listed twice fails here.
    while (reader->Next(item))
        EXPECT_TRUE(seen.emplace(item.name, std::make_pair(item.isDirectory, item.isSymlink)).second) << item.name;
    // The reader passes on "." and ".." too, so callers that descend into folders have to skip
    // them. A link to a folder has both flags set.
    const std::map<std::string, std::pair<bool, bool>> expected = {{".", {true, false}},
                                                                   {"..", {true, false}},
                                                                   {"a.txt", {false, false}},
                                                                   {"sub", {true, false}},
                                                                   {"link", {true, true}}};
    EXPECT_EQ(seen, expected);
    // Once the end is reached, a further call keeps reporting the end.
    EXPECT_FALSE(reader->Next(item));

    EXPECT_EQ(platform::DirectoryReader::Open(folder.File("missing"), error), nullptr);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(platform::DirectoryReader::Open(folder.File("a.txt"), error), nullptr);
    EXPECT_EQ(error, ENOTDIR);
}

TEST(ZFileSystem, FolderAndEntryChangesReportTheSystemError)
{
    TemporaryFolder folder;
    const std::string dir = folder.File("dir");
    EXPECT_EQ(platform::MakeDirectory(dir), 0);
    EXPECT_EQ(platform::MakeDirectory(dir), EEXIST);
    EXPECT_EQ(platform::MakeDirectory(folder.File("no/such")), ENOENT);
    WriteFile(dir + "/inside", "x");
    EXPECT_EQ(platform::RemoveEmptyDirectory(dir), ENOTEMPTY);

    // Unlinking a link leaves its target.
    fs::create_symlink(dir + "/inside", folder.File("link"));
    EXPECT_EQ(platform::CopySymbolicLink(folder.File("link"), folder.File("copy")), 0);
    // The copy holds the same target path as the original link; the file it leads to is not
    // duplicated.
    EXPECT_EQ(fs::read_symlink(folder.File("copy")), fs::path(dir + "/inside"));
    EXPECT_EQ(platform::CopySymbolicLink(dir + "/inside", folder.File("copy2")), EINVAL);  // not a link
    EXPECT_EQ(platform::UnlinkFile(folder.File("link")), 0);
    EXPECT_EQ(platform::UnlinkFile(folder.File("link")), ENOENT);
    EXPECT_TRUE(fs::exists(dir + "/inside"));

    // Renames never replace.
    WriteFile(folder.File("other"), "o");
    // The refused rename must leave both files alone: "other" keeps its contents, and "inside" is
    // still there for the next rename.
    EXPECT_EQ(platform::RenameNoReplace(dir + "/inside", folder.File("other")), EEXIST);
    EXPECT_EQ(testsupport::ReadFile(folder.File("other")), "o");
    EXPECT_EQ(platform::RenameNoReplace(dir + "/inside", folder.File("moved")), 0);
    EXPECT_EQ(testsupport::ReadFile(folder.File("moved")), "x");
    // Moving "inside" out emptied the folder, so the removal that gave ENOTEMPTY above now
    // succeeds.
    EXPECT_EQ(platform::RemoveEmptyDirectory(dir), 0);
    EXPECT_EQ(platform::RemoveEmptyDirectory(dir), ENOENT);
}

TEST(ZFileSystem, CurrentDirectoryIsTheProcesssOwn)
{
    EXPECT_EQ(fs::path(platform::CurrentDirectory()), fs::current_path());
}

TEST(ZFileSystem, FileTimesAreCalendarTimesInUtc)
{
    TemporaryFolder folder;
    const std::string file = folder.File("f");
    WriteFile(file, "x");
    // 2021-06-15 12:34:56 UTC.
    const auto written = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1623760496)));
    // The time is set explicitly so that each calendar field has one right answer, whatever the
    // time zone of the machine.
    fs::last_write_time(file, written);
    platform::FileTimes times;
    ASSERT_EQ(platform::QueryFileTimes(file, times), 0);
    const platform::CivilTime& w = times.lastWrite;
    EXPECT_EQ(w.year, 2021);
    EXPECT_EQ(w.month, 6);
    EXPECT_EQ(w.day, 15);
    EXPECT_EQ(w.hour, 12);
    EXPECT_EQ(w.minute, 34);
    EXPECT_EQ(w.second, 56);
    // The creation time was not set by the test, so it only gets a lower bound.
    EXPECT_GE(times.creation.year, 2021);
    EXPECT_EQ(platform::QueryFileTimes(folder.File("missing"), times), ENOENT);
}

TEST(ZFileSystem, MountedVolumesAreTheBrowsableMountsOfTheTable)
{
    TemporaryFolder folder;
    // Three mounts should remain. The root, proc, tmpfs, the boot partition, squashfs, overlay and
    // the line with too few fields are dropped, and the repeated /home counts once. The escape
    // \040 in a path stands for a space and must come back as one. The network share stays
    // although its source is not a device path.
    WriteFile(folder.File("mounts"), "/dev/vda1 / ext4 rw 0 0\n"
                                     "proc /proc proc rw 0 0\n"
                                     "tmpfs /tmp tmpfs rw 0 0\n"
                                     "/dev/vda2 /boot/efi vfat rw 0 0\n"
                                     "/dev/vdb1 /home ext4 rw 0 0\n"
                                     "/dev/sdc1 /run/media/ann/Sound\\040Bank exfat rw 0 0\n"
                                     "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                                     "/dev/vdb1 /home ext4 rw 0 0\n"
                                     "nas:/share /mnt/nas nfs4 rw 0 0\n"
                                     "overlay /var/lib/docker/x overlay rw 0 0\n"
                                     "short line\n");
    const std::vector<platform::MountedVolume> volumes = platform::ListMountedVolumes(folder.File("mounts"));
    std::vector<std::pair<std::string, bool>> got;
    for (const platform::MountedVolume& volume : volumes)
        got.emplace_back(volume.path, volume.removable);
    // The order of the table is kept, and of these three the mount below /run/media is the one
    // marked removable.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                       {"/home", false}, {"/run/media/ann/Sound Bank", true}, {"/mnt/nas", false}}));
    // A table that cannot be read gives an empty list.
    EXPECT_TRUE(platform::ListMountedVolumes(folder.File("missing")).empty());
}
