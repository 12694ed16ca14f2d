// The shared test helpers that other tests rely on: running outside tools and temporary folders.
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using testsupport::RunTool;
using testsupport::ToolRun;

TEST(RunTool, CapturesBothStreamsAndTheExitStatus)
{
    const ToolRun run = RunTool({"sh", "-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "out");
    EXPECT_EQ(run.errors, "err");
    // The command text is the arguments joined by spaces, without quotes; it is for reading and
    // cannot be pasted back into a shell as the same command.
    EXPECT_EQ(run.command, "sh -c printf out; printf err >&2; exit 3");
    EXPECT_FALSE(testsupport::Succeeded(run));
    EXPECT_TRUE(testsupport::Succeeded(RunTool({"true"})));
}

TEST(RunTool, PassesArgumentsWithoutAShell)
{
    // printf repeats its format for each further argument, so every argument comes out followed by
    // a bar. A shell in between would have expanded $HOME and the star, dropped the quotes and
    // taken > as a redirection.
    const ToolRun run = RunTool({"printf", "%s|", "a b", "'q'", "$HOME", "*", "x > y"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "a b|'q'|$HOME|*|x > y|");
}

TEST(RunTool, DrainsLargeOutputOnBothStreams)
{
    // More than a pipe holds on each stream, so a runner reading one stream at a time would stall.
    const ToolRun run = RunTool({"sh", "-c", "head -c 300000 /dev/zero >&2; head -c 500000 /dev/zero"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.size(), 500000u);
    EXPECT_EQ(run.errors.size(), 300000u);
}

TEST(RunTool, ReportsToolsThatDoNotStartOrAreKilled)
{
    const ToolRun missing = RunTool({"aurovane-no-such-tool", "x"});
    // A tool that cannot be started reports 127, as a shell does, and so does an empty argument
    // list.
    EXPECT_EQ(missing.exitCode, 127);
    EXPECT_NE(missing.errors.find("aurovane-no-such-tool"), std::string::npos) << missing.errors;
    EXPECT_EQ(RunTool({}).exitCode, 127);
    // SIGTERM is 15 on Linux, so this is 143.
    EXPECT_EQ(RunTool({"sh", "-c", "kill -TERM $$"}).exitCode, 128 + SIGTERM);
}

TEST(RunTool, StandardInputIsEmpty)
{
    // wc reads to the end of its input, so it would hang here if it inherited an open terminal.
    // stoi skips any padding before the number.
    const ToolRun run = RunTool({"wc", "-c"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(std::stoi(run.output), 0);
}

TEST(Words, SplitsAtSpaces)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(testsupport::Words(""), Words{});
    EXPECT_EQ(testsupport::Words("-b 16"), (Words{"-b", "16"}));
    // Runs of spaces and spaces at either end produce no empty words.
    EXPECT_EQ(testsupport::Words("  -e  signed-integer "), (Words{"-e", "signed-integer"}));
}

TEST(TemporaryFolder, IsFreshPerInstanceAndRemovedWithItsFiles)
{
    // Declared outside the block so that the path can still be checked after the folder objects
    // are destroyed.
    std::filesystem::path kept;
    {
        testsupport::TemporaryFolder a, b;
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_TRUE(std::filesystem::is_empty(a.Path()));
        testsupport::WriteFile(a.File("x.bin"), std::string("a\0b", 3));
        EXPECT_EQ(testsupport::ReadFile(a.File("x.bin")), std::string("a\0b", 3));
        // Nested folders, so that the removal has to be recursive.
        std::filesystem::create_directories(a.Path() / "sub" / "deeper");
        kept = a.Path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
    // ReadFile gives an empty string for a file that is not there, so an empty result alone does
    // not prove that a file exists.
    EXPECT_EQ(testsupport::ReadFile(kept / "x.bin"), "");
}
