/*
 * Captures standard output to check the exact bytes console streams send there, including UTF-8
 * conversion, and that destroying one stream leaves the output usable by the next.
 */
#include "library/io/streams/ZConsoleStream.h"

#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

TEST(ZConsoleStream, WritesGoToStandardOutput)
{
    ZConsoleStream console;
    EXPECT_TRUE(console.IsValid());
    testing::internal::CaptureStdout();
    console.Write("ab", 2);
    // U+00E9 must come out as the two bytes C3 A9, with no line end, so "line" follows directly.
    console.WriteText(ZString(u"\u00e9"));
    console.WriteLine(ZString("line"));
    console.WriteLine(ZString("caf\xe9"));  // 8-bit literal: Latin-1 characters still come out as UTF-8
    console.Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab\xc3\xa9line\ncaf\xc3\xa9\n");
}

TEST(ZConsoleStream, ReleasingItLeavesStandardOutputOpen)
{
    {
        ZConsoleStream console;
    }
    testing::internal::CaptureStdout();
    {
        ZConsoleStream console;
        console.WriteLine(ZString("still open"));
        console.Flush();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still open\n");
}
