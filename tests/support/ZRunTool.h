#pragma once
// Runs the outside tools that tests compare against (sox, flac, lame, mpg123, bzip2, xmllint): no shell,
// so paths and texts need no quoting; standard input empty or a file; both output streams captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport
{
struct ToolRun
{
    std::string command;  // the arguments joined by spaces, for messages
    int exitCode = -1;  // the tool's exit status; 128 + the signal when one ended it; 127 when it did not start
    std::string output;  // what it wrote to standard output
    std::string errors;  // what it wrote to standard error (or why it did not start)
};

// Runs argv[0], searched on PATH, with the other arguments and waits for it to end; standard input reads the
// file input (a tool that takes its requests there).
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& input = "/dev/null");

// The words of text split at spaces, for option lists kept as one string ("-b 16 -e signed-integer").
std::vector<std::string> Words(const std::string& text);

// Success when the tool exited with 0; else a message with the command, its status and its errors.
inline ::testing::AssertionResult Succeeded(const ToolRun& run)
{
    if (run.exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << run.command << " exited with " << run.exitCode << ": " << run.errors;
}
}
