/*
 * Checks the system layer: warning boxes, error texts, virtual memory, date arithmetic and file
 * times. The warning tests swap the box for a hook that records into WarningLog, and the fixture
 * clears the log before a test and removes the hook after it. The memory tests follow the order
 * reserve, resize to make pages usable, then release. File tests work below the sandbox root, and
 * failures are compared by exception message.
 */
#include "library/core/ZSystem.h"
#include "library/core/ZException.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
using testsupport::MessageOf;

// Static because the hooks are plain function pointers; WarningBoxTest has to clear these lists or
// entries would carry over between tests.
struct WarningLog
{
    static inline std::vector<std::string> texts;
    static inline std::vector<bool> openAfterInner;
    static inline std::vector<bool> openDuring;
};

void NestingHook(const ZString& text)
{
    WarningLog::texts.push_back(text.ToUTF8String());
    // The inner message comes back into this same hook, and the comparison stops it from nesting
    // further.
    if (text == ZString("outer"))
    {
        ShowWarningMessage("inner");
        // The inner box has closed; this one is still on screen.
        WarningLog::openAfterInner.push_back(IsWarningBoxOpen());
    }
}

void RecordingHook(const ZString& text)
{
    WarningLog::texts.push_back(text.ToUTF8String());
    WarningLog::openDuring.push_back(IsWarningBoxOpen());
}

void ThrowingHook(const ZString&) { throw ZException("box failed"); }

class WarningBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WarningLog::texts.clear();
        WarningLog::openAfterInner.clear();
        WarningLog::openDuring.clear();
    }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};
}

// The open state must survive the inner box closing, which a simple flag reset on close would not
// manage.
TEST_F(WarningBoxTest, SecondBoxClosingLeavesFirstOpen)
{
    SetWarningBoxHook(&NestingHook);
    EXPECT_FALSE(IsWarningBoxOpen());
    ShowWarningMessage("outer");
    EXPECT_FALSE(IsWarningBoxOpen());
    EXPECT_EQ(WarningLog::texts, (std::vector<std::string>{"outer", "inner"}));
    EXPECT_EQ(WarningLog::openAfterInner, std::vector<bool>{true});
}

TEST_F(WarningBoxTest, HookThatThrowsStillClosesTheBox)
{
    SetWarningBoxHook(&ThrowingHook);
    EXPECT_EQ(MessageOf([] { ShowWarningMessage("x"); }), "box failed");
    EXPECT_FALSE(IsWarningBoxOpen());
}

TEST_F(WarningBoxTest, StringShowsItselfInABox)
{
    SetWarningBoxHook(&RecordingHook);
    ZString(u"Error loading plugin settings for \u00c9.").ShowWarning();
    ZString().ShowWarning();
    EXPECT_EQ(WarningLog::texts, (std::vector<std::string>{"Error loading plugin settings for \xc3\x89.", ""}));
    EXPECT_EQ(WarningLog::openDuring, (std::vector<bool>{true, true}));
    EXPECT_FALSE(IsWarningBoxOpen());
}

TEST_F(WarningBoxTest, DefaultWritesToStandardError)
{
    ::testing::internal::CaptureStderr();
    ShowWarningMessage(ZString(u"Could not create plugin \u00c9."));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not create plugin \xc3\x89.\n");
}

TEST(SystemErrorText, KnownUnknownAndNone)
{
    EXPECT_EQ(GetSystemErrorText(ENOENT).ToUTF8String(), std::strerror(ENOENT));
    EXPECT_EQ(GetSystemErrorText(987654).ToUTF8String(), "No error description available.");
    EXPECT_TRUE(GetSystemErrorText(0).IsEmpty());
    // Set directly before the call, because other library calls in between may overwrite errno.
    errno = EACCES;
    EXPECT_EQ(GetLastErrorText().ToUTF8String(), std::strerror(EACCES));
    // Code 0 stands for no error, so the text stays as it is, without even a trailing space.
    EXPECT_EQ(AppendSystemErrorText("Failed.", 0).ToUTF8String(), "Failed.");
    EXPECT_EQ(AppendSystemErrorText("Failed.", ENOENT).ToUTF8String(), std::string("Failed. ") + std::strerror(ENOENT));
}

TEST(VirtualMemory, ReserveRoundsToPagesAndNonPositiveGivesNull)
{
    EXPECT_EQ(ReserveVirtualMemory(0), nullptr);
    EXPECT_EQ(ReserveVirtualMemory(-5), nullptr);
    void* base = ReserveVirtualMemory(1);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % uintptr_t(GetVirtualMemoryPageSize()), 0u);
    // Reserved memory is only address space; the resize from 0 to 1 byte is what makes the first
    // page usable. Writing before it would fault.
    ResizeVirtualMemory(base, 0, 1);
    // The volatile access keeps the compiler from dropping a write that nothing reads.
    static_cast<volatile char*>(base)[GetVirtualMemoryPageSize() - 1] = 7;  // the whole page is usable
    ReleaseVirtualMemory(base);
    ReleaseVirtualMemory(nullptr);
}

TEST(VirtualMemory, GrowsAndShrinksPageByPage)
{
    const int64_t page = GetVirtualMemoryPageSize();
    char* base = static_cast<char*>(ReserveVirtualMemory(8 * page));
    ASSERT_NE(base, nullptr);
    ResizeVirtualMemory(base, 0, 3 * page);
    // A non-zero fill, so that the later checks can tell kept bytes from pages that were given
    // back and come back zeroed.
    std::memset(base, 0x5a, size_t(3 * page));
    // Sizes round up to pages: 3 * page - 10 still needs three, so the last byte of the third page
    // must survive.
    ResizeVirtualMemory(base, 3 * page, 3 * page - 10);  // same page count: nothing changes
    EXPECT_EQ(base[3 * page - 1], 0x5a);
    ResizeVirtualMemory(base, 3 * page, page);
    EXPECT_EQ(base[page - 1], 0x5a);  // pages below the new size keep their bytes
    ResizeVirtualMemory(base, page, 8 * page);
    EXPECT_EQ(base[page], 0);  // a page given back comes back empty
    EXPECT_EQ(base[8 * page - 1], 0);
    ReleaseVirtualMemory(base);
}

TEST(VirtualMemory, FailedCommitThrowsWithSystemText)
{
    // No reservation at address 0: the system refuses.
    const std::string message = MessageOf([] { ResizeVirtualMemory(nullptr, 0, 4096); });
    // rfind with position 0 tests for a prefix; the length check below then proves that system
    // text follows it.
    EXPECT_EQ(message.rfind("Error reallocating virtual memory: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::strlen("Error reallocating virtual memory: "));
}

TEST(DateTime, MicrosecondsSinceYearOne)
{
    struct Case
    {
        int16_t year;
        int8_t month, day, hour, minute, second;
        int32_t microsecond;
        int64_t days;  // expected whole days
        int64_t extraMicroseconds;
    };
    // Days count from 1 January of year 1 as day 0. The second row is one day plus 01:02:03 and 4
    // microseconds: 3723 * 1000000 + 4 = 3723000004.
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 0, 0, 0},          {1, 1, 2, 1, 2, 3, 4, 1, 3723000004},
        {2000, 2, 28, 0, 0, 0, 0, 730177, 0}, {2000, 3, 1, 0, 0, 0, 0, 730179, 0},  // counts 29 February 2000
        {1900, 3, 1, 0, 0, 0, 0, 693654, 0},  // 1900 has no 29 February
        {1900, 2, 28, 0, 0, 0, 0, 693653, 0}, {1970, 1, 1, 0, 0, 0, 0, 719162, 0},
        {2024, 0, 1, 0, 0, 0, 0, 738885, 0},  // month 0 counts as January
        {2023, 13, 1, 0, 0, 0, 0, 738854, 0},  // month 13 counts as December
    };
    for (const Case& c : cases)
    {
        ZDateTime t;
        t.year = c.year;
        t.month = c.month;
        t.day = c.day;
        t.hour = c.hour;
        t.minute = c.minute;
        t.second = c.second;
        t.microsecond = c.microsecond;
        // The cast to int in the message below is needed because int8_t would print as a
        // character.
        EXPECT_EQ(t.ToMicroseconds(), c.days * 86400000000LL + c.extraMicroseconds)
            << c.year << "-" << int(c.month) << "-" << int(c.day);
    }
}

TEST(FileTimes, ReadsLastWriteAndAccessInUtc)
{
    const std::filesystem::path file = testsupport::Sandbox::Instance().Root() / "times.txt";
    std::ofstream(file) << "x";
    // 2021-06-15 12:34:56 UTC written, 2001-09-09 01:46:40 UTC read.
    const timespec times[2] = {{1000000000, 0}, {1623760496, 0}};
    // utimensat takes the access time first and the write time second. The stream above was a
    // temporary, so the file is already closed and no later flush can disturb these times.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    ZDateTime write, access, creation;
    access.year = -1;
    // The outputs are ordered creation, write, access. Swapping the last two would still compile,
    // and the two different dates set above would reveal it.
    EXPECT_TRUE(GetFileTimes(ZString(file.c_str()), &creation, &write, &access));
    EXPECT_EQ((std::vector<int>{write.year, write.month, write.day, write.hour, write.minute, write.second,
                                write.microsecond}),
              (std::vector<int>{2021, 6, 15, 12, 34, 56, 0}));
    EXPECT_EQ((std::vector<int>{access.year, access.month, access.day, access.hour, access.minute, access.second}),
              (std::vector<int>{2001, 9, 9, 1, 46, 40}));
    // utimensat cannot set the creation time, so just a plausible year is checked.
    EXPECT_GE(creation.year, 2000);
    EXPECT_TRUE(GetFileTimes(ZString(file.c_str()), nullptr, nullptr, nullptr));
}

TEST(FileTimes, MissingFileThrowsAndLeavesOutputsAlone)
{
    const std::string path = (testsupport::Sandbox::Instance().Root() / "missing.txt").string();
    ZDateTime write;
    // A marker value, to show that the failed call wrote nothing to its output.
    write.year = 1234;
    const std::string message = MessageOf([&] { GetFileTimes(ZString(path.c_str()), nullptr, &write, nullptr); });
    EXPECT_EQ(message, "Cannot retrieve file time of  \"" + path + "\". " + std::strerror(ENOENT));
    EXPECT_EQ(write.year, 1234);
}

TEST(HardwareThreads, CountsAtLeastOne) { EXPECT_GE(GetHardwareThreadCount(), 1u); }
