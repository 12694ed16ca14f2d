/*
 * Tests plain file streams and their atomic variant on real files in temporary folders. Plain
 * streams are checked for reading, writing, seeking, truncating, reopening and the exact errors of
 * failed or closed use. The atomic stream writes to a separate path and puts the result in the
 * target's place on Commit; without that call the target stays as it was. Results are mostly read
 * back independently through ReadFile, often after an inner block has destroyed the stream.
 */
#include "library/io/streams/ZFileStream.h"

#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using iotest::Catch;
using iotest::TemporaryFolder;
using iotest::ToStd;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace
{
using testsupport::FromStd;
}

TEST(ZFileStream, CreateWriteAndReadBack)
{
    TemporaryFolder folder;
    const std::string file = folder.File("data.bin");
    const std::string bytes = iotest::SampleBytes(100000);
    {
        ZFileStream out(FromStd(file), ZFileStream::kWrite | ZFileStream::kCreate);
        EXPECT_TRUE(out.IsEnd());  // a created file measured 0 at the open
        out.Write(bytes.data(), int64_t(bytes.size()));
        EXPECT_EQ(out.GetSize(), 100000);
        EXPECT_EQ(out.GetPosition(), 100000);
        out.Flush();
    }
    EXPECT_EQ(ReadFile(file), bytes);

    // A second stream on the same path checks the size and bytes that are really stored,
    // independent of the writer's state.
    ZFileStream in(FromStd(file), ZFileStream::kRead);
    EXPECT_EQ(in.GetSize(), 100000);
    EXPECT_EQ(ToStd(in.GetPath()), file);
    std::string back(bytes.size(), '\0');
    EXPECT_EQ(in.Read(back.data(), int64_t(back.size())), 100000);
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(in.IsEnd());
}

TEST(ZFileStream, ShortReadAtTheEndIsNoError)
{
    TemporaryFolder folder;
    WriteFile(folder.File("ten"), "0123456789");
    ZFileStream in(FromStd(folder.File("ten")), ZFileStream::kRead);
    char buffer[16];
    EXPECT_FALSE(in.IsEnd());
    // Asks for 16 of 10 bytes. The count returned is the only sign of the shortfall, and the end
    // is reported at once, without a further empty read.
    EXPECT_EQ(in.Read(buffer, 16), 10);
    EXPECT_TRUE(in.IsEnd());
    EXPECT_EQ(in.Read(buffer, 16), 0);
}

TEST(ZFileStream, SeekBothWays)
{
    TemporaryFolder folder;
    WriteFile(folder.File("ten"), "0123456789");
    ZFileStream in(FromStd(folder.File("ten")), ZFileStream::kRead);
    struct Case
    {
        int64_t offset;
        int32_t origin;
        int64_t position;
        char next;
    };
    // The order matters, because origin 1 counts from where the previous case stopped, after its
    // one-byte read. From the end, 10 - 4 = 6; from the start, 2, and the read moves to 3; 3 + 3 =
    // 6, and the read moves to 7; 7 - 5 = 2.
    const Case cases[] = {{-4, 2, 6, '6'}, {2, 0, 2, '2'}, {3, 1, 6, '6'}, {-5, 1, 2, '2'}, {0, 0, 0, '0'}};
    for (const Case& c : cases)
    {
        in.Seek(c.offset, c.origin);
        EXPECT_EQ(in.GetPosition(), c.position);
        char next = 0;
        EXPECT_EQ(in.Read(&next, 1), 1);
        EXPECT_EQ(next, c.next);
    }
    // Origins are 0 (start), 1 (current) and 2 (end). An unknown origin has its own code,
    // different from a known origin with an impossible target.
    const auto thrown = Catch([&] { in.Seek(0, 3); });
    EXPECT_EQ(thrown.message, "Invalid seek origin.");
    EXPECT_EQ(thrown.code, 2);
    const auto before = Catch([&] { in.Seek(-1, 0); });
    // rfind with position 0 can match only at the very start, so this is a prefix test. The
    // system's error text after it is left open.
    EXPECT_EQ(before.message.rfind("Error performing seek \"" + folder.File("ten") + "\", error \"", 0), 0u)
        << before.message;
    EXPECT_EQ(before.code, 256);
}

TEST(ZFileStream, OpenErrors)
{
    TemporaryFolder folder;
    const std::string missing = folder.File("missing.txt");
    const std::string noFolder = folder.File("no/such/folder.txt");
    struct Case
    {
        std::string path;
        int32_t flags;
        std::string message;
        int32_t code;
    };
    // Write without create does not make a missing file, and flags of 0 are an invalid argument
    // even before existence matters. Creating has a message of its own. An empty path is rejected
    // with code 0, unlike the 257 of the failed opens.
    const Case cases[] = {
        {missing, ZFileStream::kRead,
         "File \"" + missing +
             "\" could not be opened. Make sure that it exists.\nError: \"No such file or directory\".",
         257},
        {missing, 0,
         "File \"" + missing + "\" could not be opened. Make sure that it exists.\nError: \"Invalid argument\".", 257},
        {missing, ZFileStream::kWrite,
         "File \"" + missing +
             "\" could not be opened. Make sure that it exists.\nError: \"No such file or directory\".",
         257},
        {noFolder, ZFileStream::kWrite | ZFileStream::kCreate,
         "File \"" + noFolder +
             "\" could not be created. Make sure there is no write-protected file already existing.\nError: \"No such "
             "file or directory\".",
         257},
        {"", ZFileStream::kRead, "Empty filename cannot be created. This is an internal error.", 0},
    };
    for (const Case& c : cases)
    {
        // The constructor itself opens the file, so the exception comes from there and no stream
        // object remains.
        const auto thrown = Catch([&] { ZFileStream stream(FromStd(c.path), c.flags); });
        EXPECT_EQ(thrown.message, c.message);
        EXPECT_EQ(thrown.code, c.code);
    }
}

TEST(ZFileStream, ReopenKeepsThePathWhenGivenAnEmptyOne)
{
    TemporaryFolder folder;
    const std::string file = folder.File("keep.txt");
    ZFileStream stream(FromStd(file), ZFileStream::kWrite | ZFileStream::kCreate);
    stream.Write("hello", 5);
    // Open returns the size. Getting 5 shows that the earlier write has reached the file although
    // Flush was not called, and the line read below shows that reading starts at the beginning.
    EXPECT_EQ(stream.Open(ZString(), ZFileStream::kRead), 5);
    EXPECT_EQ(ToStd(stream.GetPath()), file);
    EXPECT_EQ(ToStd(ZStream::ReadLineText(stream)), "hello");
}

TEST(ZFileStream, ClosedStreamThrowsCode258)
{
    TemporaryFolder folder;
    WriteFile(folder.File("a"), "abc");
    ZFileStream stream(FromStd(folder.File("a")), ZFileStream::kRead);
    stream.Close();
    EXPECT_FALSE(stream.IsValid());
    // All calls share the one closed stream. IsValid is not in the list, as it answers false
    // instead of throwing.
    const std::function<void()> calls[] = {
        [&]
        {
            char c;
            stream.Read(&c, 1);
        },
        [&] { stream.Write("a", 1); },
        [&] { stream.Seek(0, 0); },
        [&] { stream.GetPosition(); },
        [&] { stream.Flush(); },
        [&] { stream.IsEnd(); },
        [&] { stream.Truncate(); },
        [&] { stream.GetSize(); },
    };
    for (const auto& call : calls)
    {
        const auto thrown = Catch(call);
        EXPECT_EQ(thrown.message, "File stream is not initialized.");
        EXPECT_EQ(thrown.code, 258);
    }
}

TEST(ZFileStream, ReadWriteExistingFileAndTruncate)
{
    TemporaryFolder folder;
    const std::string file = folder.File("rw.txt");
    WriteFile(file, "line one\nline two\n");
    ZFileStream stream(FromStd(file), ZFileStream::kRead | ZFileStream::kWrite);
    // Reading a line must leave the position right behind its line end, at 9. Any read-ahead would
    // make the next write land elsewhere.
    EXPECT_EQ(ToStd(ZStream::ReadLineText(stream)), "line one");
    // Switching from reading to writing and back on one handle.
    stream.Write("LINE", 4);
    // The write replaced bytes 9 to 12, so only the rest of the second line is left to read.
    EXPECT_EQ(ToStd(ZStream::ReadLineText(stream)), " two");
    // Truncate cuts at the current position: 4 of the 18 bytes remain.
    stream.Seek(4, 0);
    stream.Truncate();
    EXPECT_EQ(stream.GetSize(), 4);
    // Seeking beyond the end is allowed and does not change the size; the Truncate that follows
    // does.
    stream.Seek(10, 0);
    stream.Truncate();  // extends
    EXPECT_EQ(stream.GetSize(), 10);
    // Needed before the file is read through another handle while this stream is still open.
    stream.Flush();
    // The explicit length keeps the zero bytes that fill the extension; without it the string
    // would end after "line".
    EXPECT_EQ(ReadFile(file), std::string("line\0\0\0\0\0\0", 10));
}

TEST(ZFileStream, CreateReplacesAReadOnlyFileInAWritableFolder)
{
    TemporaryFolder folder;
    const std::string file = folder.File("locked.txt");
    WriteFile(file, "old contents");
    // Only the owner may read, so an ordinary user cannot simply open the old file for writing.
    // Replacing it depends on the rights of the folder instead.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
    {
        ZFileStream stream(FromStd(file), ZFileStream::kWrite | ZFileStream::kCreate);
        stream.WriteText(ZString("new"));
    }
    EXPECT_EQ(ReadFile(file), "new");
}

TEST(ZFileStream, NonAsciiPathsAreUtf8)
{
    TemporaryFolder folder;
    const ZString path = FromStd(folder.File("")) + ZString(u"caf\u00e9 \u00fcber.txt");
    {
        ZFileStream out(path, ZFileStream::kWrite | ZFileStream::kCreate);
        out.WriteLine(ZString("x"));
    }
    // The literal is split because a hex escape takes every hex digit that follows, and the "b"
    // and "e" of "ber" are such digits. The expected line end is CR LF, unlike the bare LF of the
    // console stream.
    EXPECT_EQ(ReadFile(folder.File("caf\xc3\xa9 \xc3\xbc"
                                   "ber.txt")),
              "x\r\n");
}

TEST(ZAtomicFileStream, CommitReplacesTheTarget)
{
    // Durable or not, the target changes in one step.
    for (const bool durable : {true, false})
    {
        TemporaryFolder folder;
        const std::string file = folder.File("settings.xml");
        WriteFile(file, "old");
        // A mode set explicitly, so the check after the commit shows that the replacement takes
        // over the permissions of the old file.
        std::filesystem::permissions(file, std::filesystem::perms(0640), std::filesystem::perm_options::replace);
        {
            ZAtomicFileStream out(FromStd(file));
            EXPECT_EQ(ToStd(out.GetTargetPath()), file);
            EXPECT_NE(ToStd(out.GetPath()), file);
            out.WriteText(ZString("new contents"));
            EXPECT_EQ(ReadFile(file), "old");  // nothing visible before the commit
            out.Commit(durable);
        }
        EXPECT_EQ(ReadFile(file), "new contents");
        EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
        // Counts what is left in the folder: just the target, with no temporary file beside it.
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            ++entries;
        EXPECT_EQ(entries, 1);
    }
}

TEST(ZAtomicFileStream, FailureBeforeCommitLeavesTheOldFile)
{
    TemporaryFolder folder;
    const std::string file = folder.File("preset.bin");
    WriteFile(file, "precious");
    try
    {
        // The exception leaves this block before any Commit, so the destructor runs during
        // unwinding and has to discard the unfinished data.
        ZAtomicFileStream out(FromStd(file));
        out.Write("half", 4);
        throw ZException(ZString("save failed"));
    }
    catch (const ZException&)
    {
    }
    EXPECT_EQ(ReadFile(file), "precious");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);  // the temporary file is gone
}

TEST(ZAtomicFileStream, CreatesANewFileAndFailsCleanlyWithoutFolder)
{
    TemporaryFolder folder;
    const std::string file = folder.File("fresh.txt");
    {
        ZAtomicFileStream out(FromStd(file));
        out.Write("abc", 3);
        out.Commit();
    }
    EXPECT_EQ(ReadFile(file), "abc");

    const std::string missing = folder.File("none/x.txt");
    // Opening fails already in the constructor because the folder does not exist. The message
    // names the target the caller asked for, not the path used for writing.
    const auto thrown = Catch([&] { ZAtomicFileStream out(FromStd(missing)); });
    EXPECT_EQ(thrown.code, 257);
    EXPECT_EQ(thrown.message.rfind("File \"" + missing + "\" could not be created.", 0), 0u) << thrown.message;
}

TEST(ZAtomicFileStream, FailedRenameKeepsTheTarget)
{
    TemporaryFolder folder;
    // A folder in the target's place cannot be replaced by a file.
    const std::string target = folder.File("occupied");
    std::filesystem::create_directory(target);
    ZAtomicFileStream out(FromStd(target));
    out.Write("abc", 3);
    // Opening and writing succeed here; only the replacement fails. It therefore reports 256,
    // where a failed creation reports 257.
    const auto thrown = Catch([&] { out.Commit(); });
    EXPECT_EQ(thrown.code, 256);
    EXPECT_EQ(thrown.message.rfind("File \"" + target + "\" could not be replaced.\nError: \"", 0), 0u)
        << thrown.message;
    EXPECT_TRUE(std::filesystem::is_directory(target));
}
