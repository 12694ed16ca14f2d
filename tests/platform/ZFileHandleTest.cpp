/*
 * Runs ZFileHandle against real files in a temporary folder: opening, reading, writing, seeking,
 * truncating, reading lines, and replacing a file through a sibling. Each handle keeps one
 * position shared by reads and writes, so many expected values follow from the calls before them.
 * Where bytes on disk are compared, the handle is first closed, flushed or synced, because
 * ReadFile goes by path and not through the handle.
 */
#include "platform/ZFileHandle.h"

#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

using platform::FileMode;
using platform::ZFileHandle;
using testsupport::ReadFile;
using testsupport::TemporaryFolder;
using testsupport::WriteFile;

TEST(ZFileHandle, OpenFailsWithAReason)
{
    TemporaryFolder folder;
    // Cleared so that the text checked below comes from the failed open and not from an earlier
    // call.
    errno = 0;
    EXPECT_EQ(ZFileHandle::Open(folder.File("missing"), FileMode::Read), nullptr);
    EXPECT_EQ(platform::LastFileErrorText(), "No such file or directory");
    EXPECT_EQ(ZFileHandle::Open(folder.File("missing"), FileMode::ReadWrite), nullptr);
    // None is refused as a mode. The existence check after it also proves that the failed Read and
    // ReadWrite opens left no file behind.
    EXPECT_EQ(ZFileHandle::Open(folder.File("missing"), FileMode::None), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    // Create makes a file but not the folders above it.
    EXPECT_EQ(ZFileHandle::Open(folder.File("no/such/folder"), FileMode::Create), nullptr);
    errno = 0;
    EXPECT_EQ(platform::LastFileErrorText(), "");
}

TEST(ZFileHandle, CreateWritesAndReadsBackWithShortReadAtTheEnd)
{
    TemporaryFolder folder;
    WriteFile(folder.File("f"), "old contents");
    auto file = ZFileHandle::Open(folder.File("f"), FileMode::Create);  // empties it
    ASSERT_NE(file, nullptr);
    // The length is passed separately because the data holds a zero byte: 5 letters, the zero and
    // 5 more letters make 11.
    EXPECT_EQ(file->Write("hello\0world", 11), 11);
    EXPECT_EQ(file->Tell(), 11);
    ASSERT_TRUE(file->Seek(0, 0));
    char buffer[32] = {};
    // Asks for 32 bytes where 11 remain. The short count marks the end of the file but is not an
    // error.
    EXPECT_EQ(file->Read(buffer, 32), 11);
    EXPECT_EQ(std::string(buffer, 11), std::string("hello\0world", 11));
    EXPECT_TRUE(file->IsAtEnd());
    EXPECT_FALSE(file->HasError());
    EXPECT_EQ(file->Read(buffer, 0), 0);
    // A negative count must give 0; converted to an unsigned size it would become an enormous
    // read.
    EXPECT_EQ(file->Read(buffer, -5), 0);
    EXPECT_TRUE(file->Close());
    EXPECT_TRUE(file->Close());  // a second close does nothing
    EXPECT_EQ(ReadFile(folder.File("f")), std::string("hello\0world", 11));
}

TEST(ZFileHandle, SeekOriginsAndSwitchingBetweenReadingAndWriting)
{
    TemporaryFolder folder;
    WriteFile(folder.File("f"), "0123456789");
    auto file = ZFileHandle::Open(folder.File("f"), FileMode::ReadWrite);
    ASSERT_NE(file, nullptr);
    char c = 0;
    // The second argument picks the origin: 0 is the start, 1 the current position, 2 the end.
    // Here 10 - 3 = 7, so the digit 7 is read.
    ASSERT_TRUE(file->Seek(-3, 2));
    EXPECT_EQ(file->Read(&c, 1), 1);
    EXPECT_EQ(c, '7');
    // Reading then writing on one handle needs no seek from the caller.
    EXPECT_EQ(file->Write("X", 1), 1);
    // The read moved from 7 to 8 and the write replaced the byte at 8, which leaves 9. Going back
    // 6 from there lands on 3.
    EXPECT_EQ(file->Tell(), 9);
    ASSERT_TRUE(file->Seek(-6, 1));
    EXPECT_EQ(file->Read(&c, 1), 1);
    EXPECT_EQ(c, '3');
    ASSERT_TRUE(file->Seek(0, 0));
    EXPECT_EQ(file->GetChar(), '0');
    EXPECT_TRUE(file->PutChar('Y'));
    EXPECT_EQ(file->GetChar(), '2');
    // A target before the start of the file is refused.
    EXPECT_FALSE(file->Seek(-100, 0));
    EXPECT_TRUE(file->Flush());
    EXPECT_EQ(ReadFile(folder.File("f")), "0Y234567X9");
}

TEST(ZFileHandle, TruncateCutsOrExtendsAndKeepsThePosition)
{
    TemporaryFolder folder;
    auto file = ZFileHandle::Open(folder.File("f"), FileMode::Create);
    ASSERT_NE(file, nullptr);
    file->Write("abcdef", 6);
    // The position stays at 6 although the file now ends at 3. Growing it to 5 fills the gap with
    // zero bytes, not with the old "de".
    EXPECT_TRUE(file->Truncate(3));
    EXPECT_EQ(file->Tell(), 6);
    EXPECT_TRUE(file->Truncate(5));
    EXPECT_TRUE(file->Sync());
    EXPECT_EQ(ReadFile(folder.File("f")), std::string("abc\0\0", 5));
}

TEST(ZFileHandle, LinesAndCharacters)
{
    TemporaryFolder folder;
    WriteFile(folder.File("f"), "first line\nsecond\nlast");
    auto file = ZFileHandle::Open(folder.File("f"), FileMode::Read);
    ASSERT_NE(file, nullptr);
    // Eight bytes hold 7 characters and the terminator. The first line therefore arrives in two
    // pieces, and the newline in the second piece shows where it ends; "second" plus its newline
    // fits exactly.
    char line[8];
    ASSERT_TRUE(file->GetLine(line, sizeof(line)));
    EXPECT_STREQ(line, "first l");  // size - 1 bytes at most
    ASSERT_TRUE(file->GetLine(line, sizeof(line)));
    EXPECT_STREQ(line, "ine\n");
    ASSERT_TRUE(file->GetLine(line, sizeof(line)));
    EXPECT_STREQ(line, "second\n");
    ASSERT_TRUE(file->GetLine(line, sizeof(line)));
    EXPECT_STREQ(line, "last");
    EXPECT_FALSE(file->GetLine(line, sizeof(line)));
    EXPECT_EQ(file->GetChar(), -1);
    EXPECT_FALSE(file->PutChar('x'));  // opened for reading only
}

TEST(ZFileHandle, CreateBesideMakesAUniqueFileWithTheTargetsPermissions)
{
    TemporaryFolder folder;
    const std::string target = folder.File("settings.xml");
    WriteFile(target, "old");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    std::string first, second;
    auto a = ZFileHandle::CreateBeside(target, first);
    auto b = ZFileHandle::CreateBeside(target, second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::filesystem::path(first).parent_path(), folder.Path());
    // The new file takes the mode of the target, so replacing the target by a rename keeps its
    // permissions.
    EXPECT_EQ(std::filesystem::status(first).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(a->Write("new", 3), 3);
    EXPECT_TRUE(a->Close());
    EXPECT_TRUE(platform::RenameFile(first, target));  // replaces
    EXPECT_TRUE(platform::SyncFolderOf(target));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_TRUE(platform::RemoveFile(second));
    EXPECT_FALSE(platform::RemoveFile(second));
    // The source is already gone, so the rename fails and must leave the target as it was.
    EXPECT_FALSE(platform::RenameFile(second, target));
    EXPECT_EQ(ReadFile(target), "new");

    std::string none;
    EXPECT_EQ(ZFileHandle::CreateBeside(folder.File("no/such/folder/x"), none), nullptr);
    EXPECT_EQ(none, "");
    EXPECT_FALSE(platform::SyncFolderOf(folder.File("no/such/folder/x")));
}

TEST(ZFileHandle, StandardStreamsAreNeverClosed)
{
    {
        auto out = ZFileHandle::StandardOutput();
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->Close());
    }
    // Flushing still works after the earlier handle was closed and destroyed, so the stream
    // underneath stayed open.
    auto again = ZFileHandle::StandardOutput();
    EXPECT_TRUE(again->Flush());
    EXPECT_NE(ZFileHandle::StandardInput(), nullptr);
}
