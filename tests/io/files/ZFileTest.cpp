/*
 * Checks ZFile's work on names, folder listings, trees and single files, along with the type
 * filter, string joining and the list entry built from a find result. Tests that touch the disk
 * build their files in a sandbox folder, call ZFile and then look at the result through
 * std::filesystem, so ZFile is not judged by its own answers. Failures are compared as full
 * message texts, made of the path as given and the system's text for the error number. Find calls
 * share a state object that FindFirst fills and FindNext advances until it returns false.
 */
#include "library/io/files/ZFile.h"
#include "library/core/ZException.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/support/ZTempFolder.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using testsupport::FromStd;
using testsupport::MessageOf;
using testsupport::ReadFile;
using testsupport::ToStd;
using testsupport::WriteFile;

// Turns the list into a standard vector, which the expectations can compare in one step and print
// on failure.
std::vector<std::string> ToVector(const ZStringArray& list)
{
    std::vector<std::string> result;
    for (const ZString& item : list)
        result.push_back(ToStd(item));
    return result;
}

// Work() gives the sandbox folder of the test and Work(name) a path inside it.
class FileTest : public testsupport::SandboxFolderTest
{
protected:
    FileTest() : SandboxFolderTest("files_") {}
};

// One callback of WalkTree, kept so that a whole walk can be compared in order.
struct Visit
{
    std::string path;
    bool isFolder;
    // Comparing two vectors of visits needs this; the default compares path and folder flag.
    bool operator==(const Visit&) const = default;
};

// The context arrives untyped, so callers must pass the address of a std::vector<Visit>; another
// type would make the cast invalid.
void RecordVisit(const ZString& path, void* context, bool isFolder)
{
    static_cast<std::vector<Visit>*>(context)->push_back({ToStd(path), isFolder});
}
}

TEST(FileNames, NameAndExtension)
{
    // The extension is what follows the last dot of the name, so "b.tar.gz" gives "gz" and the dot
    // in the folder "a.b" does not count. A leading dot does count: ".hidden" has the extension
    // "hidden". A path ending in a slash has an empty name.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"C:/a\\b/c", "b/c", ""},  // a backslash anywhere wins over later slashes
        {"name", "name", ""},     {"a/b.tar.gz", "b.tar.gz", "gz"},
        {"a.b/c", "c", ""},       {".hidden", ".hidden", "hidden"},
        {"/dir/", "", ""},
    };
    for (const auto& [path, name, extension] : cases)
    {
        EXPECT_EQ(ToStd(ZFile::GetFileName(path)), name) << path;
        EXPECT_EQ(ToStd(ZFile::GetExtension(path)), extension) << path;
    }
}

TEST(FileTypeFilter, GroupsSortAndMatchIgnoringCase)
{
    ZFileTypeFilter filter;
    filter.AddGroup("Audio files", "wav;aif;flac");
    // The group keeps its extensions sorted, not in the order given.
    EXPECT_EQ(ToVector(filter.GetGroup(0).GetExtensions()), (std::vector<std::string>{"aif", "flac", "wav"}));
    const std::pair<const char*, bool> cases[] = {
        {"/x/take.WAV", true}, {"take.flac", true}, {"take.aif", true}, {"take.mp3", false}, {"noextension", false}};
    for (const auto& [path, accepted] : cases)
        EXPECT_EQ(filter.Accepts(path), accepted) << path;

    // A group without extensions takes every name, and one accepting group is enough for the
    // filter, so the mp3 refused above now passes.
    filter.AddGroup("All files", "");
    EXPECT_TRUE(filter.Accepts("take.mp3"));
    // "aif" stands at index 0, but a range starting at 1 and ending at 0 is empty, so the search
    // reports -1 without finding it.
    EXPECT_EQ(ZFileTypeGroup::FindExtension(1, 0, filter.GetGroup(0).GetExtensions(), "aif"), -1);
}

TEST_F(FileTest, FindNextSkipsDotEntriesOnly)
{
    // Two of the names begin with dots without being "." or "..", so a test on the first character
    // alone would wrongly drop them.
    for (const char* name : {".x", "..y", "plain"})
        WriteFile(Work(name), "");
    fs::create_directory(Work("sub"));

    // The system returns entries in no fixed order, so sets are compared.
    std::set<std::string> files, folders;
    ZFileFindState state;
    ZFileEntry entry;
    ZFile::FindFirst(state, FromStd(Work()), true, true, nullptr);
    while (ZFile::FindNext(state, entry))
        (entry.isDirectory ? folders : files).insert(ToStd(entry.name));
    EXPECT_EQ(files, (std::set<std::string>{".x", "..y", "plain"}));
    EXPECT_EQ(folders, std::set<std::string>{"sub"});
    // A finished search stays finished; asking again is allowed and gives false.
    EXPECT_FALSE(ZFile::FindNext(state, entry));

    // The same state can be started again. The two flags ask for folders and files in that order,
    // so here the three files are left out.
    ZFile::FindFirst(state, FromStd(Work()), true, false, nullptr);
    ASSERT_TRUE(ZFile::FindNext(state, entry));
    EXPECT_EQ(ToStd(entry.name), "sub");
    ZFile::FindClose(state);
    // After closing, the state gives no more entries.
    EXPECT_FALSE(ZFile::FindNext(state, entry));
}

TEST_F(FileTest, RootListIsTheRootAndTheMountedVolumesThenFourStandardFolders)
{
    ZStringArray drives;
    std::vector<bool> removable;
    ZFile::GetDrives(drives, &removable);
    ASSERT_GE(drives.GetCount(), 1);
    // The two outputs run in parallel, one flag for each drive, and the loop below indexes both
    // with the same number.
    ASSERT_EQ(int32_t(removable.size()), drives.GetCount());
    ZFileFindState state;
    ZFileEntry entry;
    // An empty path stands for the list of roots instead of a folder on disk.
    ZFile::FindFirst(state, ZString(), true, true, nullptr);
    for (int32_t i = 0; i < drives.GetCount(); ++i)
    {
        ASSERT_TRUE(ZFile::FindNext(state, entry));
        EXPECT_EQ(ToStd(entry.name), i == 0 ? "/" : ToStd(drives[i]));
        EXPECT_TRUE(entry.isDirectory);
        EXPECT_FALSE(entry.isSpecial);
        // An element of vector<bool> is a proxy object, so it is converted to a plain bool before
        // the comparison.
        EXPECT_EQ(entry.isRemovable, bool(removable[size_t(i)]));
    }
    std::vector<std::string> folders;
    // The search goes on from where the drive loop stopped, so what remains must be the standard
    // folders.
    while (ZFile::FindNext(state, entry))
    {
        EXPECT_TRUE(entry.isDirectory && entry.isFullPath && entry.isSpecial);
        folders.push_back(ToStd(entry.name));
    }
    EXPECT_EQ(folders, (std::vector<std::string>{
                           ToStd(GetSystemFolder(kFolderProfile)), ToStd(GetSystemFolder(kFolderDesktop)),
                           ToStd(GetSystemFolder(kFolderDocuments)), ToStd(GetSystemFolder(kFolderDownloads))}));
    // The last FindNext returned false and left the entry as it was, so it still describes the
    // Downloads folder.
    ZFileListEntry listed(entry);
    EXPECT_EQ(ToStd(listed.displayName), "Downloads");
    EXPECT_EQ(ToStd(listed.name), folders.back());

    // The roots are folders, so a search for files alone finds none.
    ZFile::FindFirst(state, ZString(), false, true, nullptr);
    EXPECT_FALSE(ZFile::FindNext(state, entry));
}

TEST_F(FileTest, DrivesComeFromTheMountTable)
{
    const std::string table = Work("mounts");
    // Mount tables write a space in a path as the octal escape \040, since spaces separate the
    // fields. The doubled backslash puts that escape in the file, and it must come back as "My
    // Stick".
    std::ofstream(table) << "/dev/sdb1 /media/user/My\\040Stick vfat rw 0 0\n"
                            "server:/music /net/music nfs4 rw 0 0\n";
    ZStringArray drives;
    std::vector<bool> removable;
    ZFile::GetDrives(drives, &removable, FromStd(table));
    // The root comes first although the table does not list it, so two lines give three drives.
    // The assertion stops the test before an index could run past the end.
    ASSERT_EQ(drives.GetCount(), 3);
    EXPECT_EQ(ToStd(drives[1]), "/media/user/My Stick");
    EXPECT_EQ(ToStd(drives[2]), "/net/music");
    // The stick under /media is removable; the root and the network folder are not.
    EXPECT_EQ(removable, (std::vector<bool>{false, true, false}));
    ZStringArray onlyRoot;
    // The flags are optional, and null leaves them out.
    ZFile::GetDrives(onlyRoot, nullptr, FromStd(Work("no such table")));
    EXPECT_EQ(onlyRoot.GetCount(), 1) << "an unreadable table leaves the root alone";
}

TEST_F(FileTest, FindFirstOnMissingFolderThrows)
{
    ZFileFindState state;
    const std::string missing = Work("missing");
    EXPECT_EQ(MessageOf([&] { ZFile::FindFirst(state, FromStd(missing), true, true, nullptr); }),
              "Could not access path \"" + missing + "\" to get file list. " + std::strerror(ENOENT));
    // A path that exists but is a file fails with a different reason from a missing one.
    WriteFile(Work("file"), "");
    EXPECT_EQ(MessageOf([&] { ZFile::FindFirst(state, FromStd(Work("file")), true, true, nullptr); }),
              "Could not access path \"" + Work("file") + "\" to get file list. " + std::strerror(ENOTDIR));
}

TEST_F(FileTest, GetFileListSortsNaturallyAbsoluteOrRelative)
{
    fs::create_directories(Work("data/sub"));
    for (const char* name : {"data/take 10.wav", "data/take 2.wav", "data/notes.txt", "data/sub/x.wav"})
        WriteFile(Work(name), "");
    ZFileTypeFilter audio;
    audio.AddGroup("Audio files", "wav");

    ZStringArray absolute;
    // An empty base, the second argument, gives absolute paths; a base folder gives paths relative
    // to it.
    ZFile::GetFileList(kListFiles | kListRecursive, ZString(), FromStd(Work("data")), absolute, &audio);
    // Numbers inside names compare by value, so "take 2" comes before "take 10", where plain text
    // order would put the 1 first. The filter drops notes.txt.
    EXPECT_EQ(ToVector(absolute),
              (std::vector<std::string>{Work("data/sub/x.wav"), Work("data/take 2.wav"), Work("data/take 10.wav")}));

    ZStringArray relative;
    relative.Add("take 1.wav");  // already in the list: sorted together with the new items
    ZFile::GetFileList(kListFolders | kListFiles | kListRecursive, FromStd(Work("data")), FromStd(Work("data")),
                       relative, &audio);
    // The folder "sub" is listed although the filter names only wav: the filter applies to files.
    EXPECT_EQ(ToVector(relative),
              (std::vector<std::string>{"sub", "sub/x.wav", "take 1.wav", "take 2.wav", "take 10.wav"}));

    ZStringArray flat;
    // Without the recursive flag sub/x.wav is missing, and without the folder flag so is "sub"
    // itself.
    ZFile::GetFileList(kListFiles, FromStd(Work("data")), FromStd(Work("data")), flat, nullptr);
    EXPECT_EQ(ToVector(flat), (std::vector<std::string>{"notes.txt", "take 2.wav", "take 10.wav"}));
}

TEST_F(FileTest, GetFileListOfAFileAddsItselfUnsorted)
{
    WriteFile(Work("b.wav"), "");
    ZStringArray list;
    list.Add("z");
    ZFile::GetFileList(kListFiles | kListRecursive, FromStd(Work()), FromStd(Work("b.wav")), list, nullptr);
    // Sorting would have put "b.wav" before "z". A path that is itself a file is appended and the
    // list is left in its order.
    EXPECT_EQ(ToVector(list), (std::vector<std::string>{"z", "b.wav"}));
    ZFile::GetFileList(kListFiles | kListRecursive, ZString(), FromStd(Work("b.wav")), list, nullptr);
    EXPECT_EQ(ToVector(list).back(), Work("b.wav"));
    ZFile::GetFileList(kListRecursive, ZString(), FromStd(Work("b.wav")), list, nullptr);
    ZFile::GetFileList(kListFiles | kListRecursive, ZString(), FromStd(Work("missing")), list, nullptr);
    // The last two calls add nothing: one does not ask for files, the other names a missing path,
    // which is no error here. The three items are "z", the relative and the absolute name.
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(FileTest, UnreadableOrLinkedFoldersDoNotStopTheListing)
{
    fs::create_directories(Work("tree/locked"));
    fs::create_directories(Work("tree/open"));
    WriteFile(Work("tree/locked/hidden.txt"), "");
    WriteFile(Work("tree/open/seen.txt"), "");
    fs::create_directory_symlink(Work("tree"), Work("tree/open/loop"));  // would never end if followed
    fs::permissions(Work("tree/locked"), fs::perms::none);
    // Root reads everything; anyone else is refused (the form that throws would throw here).
    std::error_code refused;
    // Looking inside a folder without permissions fails for an ordinary user, so the result tells
    // which listing to expect. The error code overload turns that refusal into false.
    const bool privileged = fs::exists(Work("tree/locked/hidden.txt"), refused);

    ZStringArray list;
    ZFile::GetFileList(kListFolders | kListFiles | kListRecursive, FromStd(Work("tree")), FromStd(Work("tree")), list,
                       nullptr);
    // The permissions come back before the comparison, so the sandbox can be removed whatever the
    // result.
    fs::permissions(Work("tree/locked"), fs::perms::owner_all);
    // The link shows up as an entry but nothing below it does, and the locked folder is listed
    // even when its contents cannot be read.
    std::vector<std::string> expected = {"locked", "open", "open/loop", "open/seen.txt"};
    // The position right after "locked" keeps the expected list in sorted order.
    if (privileged)
        expected.insert(expected.begin() + 1, "locked/hidden.txt");
    EXPECT_EQ(ToVector(list), expected);
}

TEST(FilePaths, RelativePaths)
{
    // Each base part beyond the common start becomes "..", then the rest of the path follows. For
    // "/a/x" from "/a/b" the common part is "/a", so "b" turns into ".." and the result is "../x".
    // Equal paths give an empty string, and paths that share no start come back unchanged.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/a/b/c", "/a", "b/c"}, {"/a", "/a/b/c", "../.."},     {"/a/x", "/a/b", "../x"}, {"/x", "/y", "../x"},
        {"/a/b", "/a/b", ""},    {"/A/b", "/a/b", "../../A/b"},  // paths differ by case here
        {"/a", "", "/a"},        {"rel/x", "other", "rel/x"},  // nothing in common
    };
    for (const auto& [path, base, out] : cases)
        EXPECT_EQ(ToStd(ZFile::GetRelativePath(path, base)), out) << path << " from " << base;
    ZStringArray drives;
    ZFile::GetDrives(drives);
    EXPECT_EQ(ToVector(drives), std::vector<std::string>{"/"});
}

TEST(FilePaths, Join)
{
    ZStringArray none;
    EXPECT_EQ(ToStd(JoinStrings(none, " ")), "");
    ZStringArray one;
    one.Add("a");
    EXPECT_EQ(ToStd(JoinStrings(one, " ")), "a");
    ZStringArray three;
    three.Add("a");
    three.Add("");
    three.Add("b");
    // An empty item still counts: the separators on both sides of it stay, which gives two spaces.
    EXPECT_EQ(ToStd(JoinStrings(three, " ")), "a  b");
    ZStringArray many;
    std::string expected;
    for (int i = 0; i < 300; ++i)
    {
        many.Add(FromStd(std::to_string(i)));
        // The separator goes before every item but the first, so none is left at the end.
        expected += (i > 0 ? ", " : "") + std::to_string(i);
    }
    EXPECT_EQ(ToStd(JoinStrings(many, ", ")), expected);
}

TEST_F(FileTest, DeleteCreateRenameRemove)
{
    WriteFile(Work("readonly.txt"), "x");
    ::chmod(Work("readonly.txt").c_str(), 0444);
    // Write protection of the file itself does not keep it from being deleted.
    ZFile::Delete(FromStd(Work("readonly.txt")));
    EXPECT_FALSE(fs::exists(Work("readonly.txt")));
    EXPECT_EQ(MessageOf([&] { ZFile::Delete(FromStd(Work("readonly.txt"))); }),
              "Could not delete file \"" + Work("readonly.txt") + "\". " + std::strerror(ENOENT));

    ZFile::CreateDirectory(FromStd(Work("dir")));
    ZFile::CreateDirectory(FromStd(Work("dir")));  // existing: nothing happens
    EXPECT_TRUE(fs::is_directory(Work("dir")));
    // One level is created per call; a missing parent is an error and is not made on the way.
    EXPECT_EQ(MessageOf([&] { ZFile::CreateDirectory(FromStd(Work("no/parent"))); }),
              "Could not create path \"" + Work("no/parent") + "\". " + std::strerror(ENOENT));

    WriteFile(Work("name.txt"), "1");
    // The target exists here, but it is the source itself, so this passes quietly and is not
    // refused as an existing file.
    ZFile::Rename(FromStd(Work("name.txt")), FromStd(Work("name.txt")));
    // A change of case alone is a real rename, since the two spellings are different files here.
    ZFile::Rename(FromStd(Work("name.txt")), FromStd(Work("Name.txt")));
    EXPECT_EQ(ReadFile(Work("Name.txt")), "1");
    EXPECT_FALSE(fs::exists(Work("name.txt")));

    WriteFile(Work("other.txt"), "2");
    EXPECT_EQ(MessageOf([&] { ZFile::Rename(FromStd(Work("Name.txt")), FromStd(Work("other.txt"))); }),
              "Could not rename file \"" + Work("Name.txt") + "\" to \"" + Work("other.txt") + "\". " +
                  std::strerror(EEXIST));
    EXPECT_EQ(ReadFile(Work("other.txt")), "2");  // never replaced
    ZFile::Rename(FromStd(Work("Name.txt")), FromStd(Work("dir/moved.txt")));
    EXPECT_EQ(ReadFile(Work("dir/moved.txt")), "1");

    // The folder still holds moved.txt. Removal takes empty folders and does not clear the
    // contents first.
    EXPECT_EQ(MessageOf([&] { ZFile::RemoveDirectory(FromStd(Work("dir"))); }),
              "Could not remove directory \"" + Work("dir") + "\". " + std::strerror(ENOTEMPTY));
    fs::remove(Work("dir/moved.txt"));
    ZFile::RemoveDirectory(FromStd(Work("dir")));
    EXPECT_FALSE(fs::exists(Work("dir")));
}

// A file renamed onto another file system moves there as on the target platform: copied with its permission bits
// and times, then its source removed; a folder cannot move there, and an existing target is never replaced.
TEST_F(FileTest, RenameMovesAFileToAnotherFileSystem)
{
    // The shared-memory file system is another device than the sandbox on a usual Linux machine.
    struct stat here
    {
    }, there{};
    // The device numbers tell whether the two places are separate file systems. With equal ones a
    // plain rename would succeed and the copying path would not run.
    if (::stat(Work().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path other =
        fs::path("/dev/shm") / (fs::path(Work()).filename().string() + "_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so that creating the
    // folder starts fresh.
    fs::remove_all(other);
    fs::create_directory(other);
    // This folder lies outside the sandbox, so it needs its own removal. A destructor also runs
    // when a failed assertion returns early.
    struct Cleanup
    {
        fs::path path;
        ~Cleanup()
        {
            // The overload with an error code reports failure without throwing, which a destructor
            // must not do.
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{other};

    const std::string bytes(200000, 'a');
    WriteFile(Work("moved.bin"), bytes);
    ::chmod(Work("moved.bin").c_str(), 0640);
    // The first entry is the access time and the second the modification time. The 500 nanoseconds
    // show whether the part below a second survives the move.
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Work("moved.bin").c_str(), times, 0), 0);
    const std::string target = (other / "moved.bin").string();
    ZFile::Rename(FromStd(Work("moved.bin")), FromStd(target));
    EXPECT_FALSE(fs::exists(Work("moved.bin")));
    EXPECT_EQ(ReadFile(target), bytes);
    struct stat moved
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &moved), 0);
    // The mask strips the file type bits from the mode and leaves the permissions, 0640 as set
    // above.
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(moved.st_mtim.tv_nsec, 500);

    // Onto an existing file: refused, both untouched.
    WriteFile(Work("second.txt"), "2");
    EXPECT_EQ(MessageOf([&] { ZFile::Rename(FromStd(Work("second.txt")), FromStd(target)); }),
              "Could not rename file \"" + Work("second.txt") + "\" to \"" + target + "\". " + std::strerror(EEXIST));
    EXPECT_EQ(ReadFile(Work("second.txt")), "2");
    EXPECT_EQ(ReadFile(target), bytes);

    // A folder stays where it is.
    fs::create_directory(Work("folder"));
    const std::string folderTarget = (other / "folder").string();
    // The system cannot rename across devices, and for folders there is no copy to fall back on,
    // so its error reaches the caller.
    EXPECT_EQ(MessageOf([&] { ZFile::Rename(FromStd(Work("folder")), FromStd(folderTarget)); }),
              "Could not rename file \"" + Work("folder") + "\" to \"" + folderTarget + "\". " + std::strerror(EXDEV));
    EXPECT_TRUE(fs::is_directory(Work("folder")));
    EXPECT_FALSE(fs::exists(folderTarget));
}

TEST_F(FileTest, WalkTreeVisitsFoldersAfterTheirContents)
{
    fs::create_directories(Work("root/a/b"));
    WriteFile(Work("root/a/b/f.txt"), "");
    WriteFile(Work("root/g.txt"), "");
    std::vector<Visit> visits;
    // With true as the last argument the starting folder itself is not reported.
    ZFile::WalkTree(FromStd(Work("root")), &RecordVisit, &visits, true);
    // Contents come before their folder, so a callback that deletes what it is given finds each
    // folder already empty.
    std::vector<Visit> inside = {{Work("root/a/b/f.txt"), false}, {Work("root/a/b"), true}, {Work("root/a"), true}};
    // Sibling order is the system's: find the two parts wherever they are.
    ASSERT_EQ(visits.size(), 4u);
    // The file g.txt and the folder a are siblings and may come in either order, but the three
    // visits of a stay together. So g.txt is either first or last.
    const bool fileFirst = visits[0].path == Work("root/g.txt");
    std::vector<Visit> expected = inside;
    expected.insert(fileFirst ? expected.begin() : expected.end(), Visit{Work("root/g.txt"), false});
    EXPECT_EQ(visits, expected);

    visits.clear();
    ZFile::WalkTree(FromStd(Work("root")), &RecordVisit, &visits, false);
    // With false the starting folder is reported too, after everything in it.
    EXPECT_EQ(visits.back(), (Visit{Work("root"), true}));
    visits.clear();
    // A starting path that is a file gives one visit, marked as no folder.
    ZFile::WalkTree(FromStd(Work("root/g.txt")), &RecordVisit, &visits, false);
    EXPECT_EQ(visits, (std::vector<Visit>{{Work("root/g.txt"), false}}));
}

TEST_F(FileTest, DeleteTreeRemovesLinksWithoutFollowingThem)
{
    fs::create_directories(Work("outside/keep"));
    WriteFile(Work("outside/keep/precious.txt"), "p");
    fs::create_directories(Work("tree/a/b"));
    WriteFile(Work("tree/a/b/f.txt"), "");
    WriteFile(Work("tree/top.txt"), "");
    // One link points to a folder and one to a file, both outside the tree. Following either would
    // destroy precious.txt.
    fs::create_directory_symlink(Work("outside"), Work("tree/a/linkToOutside"));
    fs::create_symlink(Work("outside/keep/precious.txt"), Work("tree/fileLink"));

    ZFile::DeleteTree(FromStd(Work("tree")));
    // symlink_status looks at the path itself, where a plain exists would follow a link to its
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Work("tree"))));
    EXPECT_EQ(ReadFile(Work("outside/keep/precious.txt")), "p");

    // A link given as the root is removed as well, and its target kept.
    fs::create_directory_symlink(Work("outside"), Work("rootLink"));
    ZFile::DeleteTree(FromStd(Work("rootLink")));
    // The target still exists, so exists on the path alone would not tell whether the link is
    // gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Work("rootLink"))));
    EXPECT_TRUE(fs::exists(Work("outside/keep/precious.txt")));

    WriteFile(Work("single.txt"), "");
    ZFile::DeleteTree(FromStd(Work("single.txt")));
    EXPECT_FALSE(fs::exists(Work("single.txt")));
    // An empty path never becomes a walk of the root list.
    EXPECT_EQ(MessageOf([] { ZFile::DeleteTree(ZString()); }).rfind("Could not delete file \"\".", 0), 0u);
}

TEST_F(FileTest, CopyCopiesEveryByte)
{
    // An empty file, exactly 65536 bytes, and 131077 bytes, which is two such lengths and 5 more.
    for (size_t size : {size_t(0), size_t(65536), size_t(65536 * 2 + 5)})
    {
        std::string bytes(size, '\0');
        // The bytes run 3, 10, 17 and so on, wrapping within a char, so neighbours differ and a
        // shifted copy would show.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + 3);
        WriteFile(Work("source.bin"), bytes);
        // The target starts with contents, so the round with an empty source proves that they are
        // cut off and not merely overwritten from the start.
        WriteFile(Work("target.bin"), "old contents that are longer than nothing");
        ZFile::Copy(FromStd(Work("source.bin")), FromStd(Work("target.bin")));
        EXPECT_EQ(ReadFile(Work("target.bin")), bytes) << size;
    }
    // Emptying the target before reading would destroy the file when source and target are the
    // same, so the size must still be that of the last round.
    ZFile::Copy(FromStd(Work("source.bin")), FromStd(Work("source.bin")));
    EXPECT_EQ(fs::file_size(Work("source.bin")), size_t(65536 * 2 + 5));
    // The placeholder text stands for no exception, so any other message means that the copy
    // failed.
    EXPECT_NE(MessageOf([&] { ZFile::Copy(FromStd(Work("missing.bin")), FromStd(Work("x.bin"))); }),
              "<nothing thrown>");
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(fs::exists(Work("x.bin")));
}

TEST(FileListEntry, TakesTheFindEntry)
{
    // Counts its own destruction in the caller's variable, which must outlive the object. Deletion
    // through the base pointer reaches this destructor because it overrides a virtual one.
    struct Counted : ZFileListEntry::Attachment
    {
        explicit Counted(int& deletions) : deletions_(deletions) {}
        ~Counted() override { ++deletions_; }
        int& deletions_;
    };
    ZFileEntry found;
    found.name = "/home/user/Desktop";
    found.isDirectory = true;
    int deletions = 0;
    {
        ZFileListEntry plain(found);
        // The entry is not marked as a full path, so the name is shown unshortened.
        EXPECT_EQ(ToStd(plain.displayName), "/home/user/Desktop");
        EXPECT_TRUE(plain.isDirectory);
        EXPECT_EQ(plain.attachmentKind, 0);
        Counted notOwned(deletions);
        // The kind is still 0, so the entry must not delete this pointer. It names a local object
        // that is destroyed before the entry, being declared after it, so the entry's destructor
        // must leave it alone.
        plain.attachment = &notOwned;
    }
    EXPECT_EQ(deletions, 1);  // only by its own scope
    // With this flag the display name becomes the last part of the path.
    found.isFullPath = true;
    {
        ZFileListEntry special(found);
        EXPECT_EQ(ToStd(special.displayName), "Desktop");
        // This kind hands the object over: the entry deletes it when it goes out of scope, so it
        // must come from new.
        special.attachmentKind = ZFileListEntry::kOwnedAttachment;
        special.attachment = new Counted(deletions);
    }
    // The count goes from 1 to 2, so the owned object was deleted exactly once.
    EXPECT_EQ(deletions, 2);
}
