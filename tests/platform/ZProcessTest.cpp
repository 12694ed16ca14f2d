/*
 * Starts real programs through StartProcess and checks what comes back: an errno value for a
 * failed start, an exit code from WaitForProcess for a child that ran. A started child is either
 * waited for or handed over with ReleaseProcess, after which ReapReleasedProcesses collects it.
 * Other tests cover the working folder and the descriptors a child inherits.
 */
#include "platform/ZProcess.h"

#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// A search of PATH that met a folder it may not enter ends in EACCES instead of ENOENT (execvp): as a user
// whose PATH names another user's folders (root's, kept by runuser).
int MissingOnPathError()
{
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty())
    {
        // Takes one folder off the front each time round. For "/a:/b" that is "/a", leaving "/b";
        // with no colon left, substr takes the whole rest and the loop ends.
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        // errno means something only after access has failed, so it is tested last.
        if (!folder.empty() && access(folder.c_str(), X_OK) != 0 && errno == EACCES)
            return EACCES;
    }
    return ENOENT;
}
}  // namespace

TEST(ZProcess, StartFailuresAreReportedByTheCaller)
{
    testsupport::TemporaryFolder folder;
    testsupport::WriteFile(folder.File("no shebang"), "hello\n");
    std::filesystem::permissions(folder.File("no shebang"), std::filesystem::perms::owner_all);
    testsupport::WriteFile(folder.File("not executable"), "#!/bin/sh\n");
    const struct
    {
        std::vector<std::string> arguments;
        int error;
    } cases[] = {{{folder.File("missing")}, ENOENT},
                 {{"no-such-program-on-the-path"}, MissingOnPathError()},
                 {{folder.File("not executable")}, EACCES},
                 {{folder.File("no shebang")}, ENOEXEC},  // never handed to a shell
                 {{}, ENOENT},
                 {{""}, ENOENT}};
    for (const auto& c : cases)
    {
        // Starts at -1 to show that a failed start sets the id to 0 and does not just leave it
        // alone.
        int64_t processId = -1;
        EXPECT_EQ(platform::StartProcess(c.arguments, std::string(), processId), c.error);
        EXPECT_EQ(processId, 0);
    }
    int64_t processId = 0;
    // The program exists here; the error comes from the missing working folder.
    EXPECT_EQ(platform::StartProcess({"/bin/true"}, folder.File("no such folder"), processId), ENOENT);
}

TEST(ZProcess, ExitCodesAndSignals)
{
    const struct
    {
        std::vector<std::string> arguments;
        // A child ended by a signal reports 128 plus the signal number, so signal 9 gives 137.
        int32_t exitCode;
    } cases[] = {{{"true"}, 0}, {{"/bin/sh", "-c", "exit 42"}, 42}, {{"/bin/sh", "-c", "kill -9 $$"}, 128 + 9}};
    for (const auto& c : cases)
    {
        int64_t processId = 0;
        ASSERT_EQ(platform::StartProcess(c.arguments, std::string(), processId), 0);
        int32_t exitCode = -1;
        EXPECT_EQ(platform::WaitForProcess(processId, exitCode), 0);
        EXPECT_EQ(exitCode, c.exitCode) << c.arguments.back();
    }
}

TEST(ZProcess, ChildrenInheritOnlyTheStandardDescriptors)
{
    testsupport::TemporaryFolder folder;
    // A descriptor without close-on-exec, as a host might leave one.
    const int leaked = ::open(folder.File("held").c_str(), O_CREAT | O_WRONLY, 0600);
    // Descriptors 0 to 2 are meant to be inherited, so the probe needs a higher one.
    ASSERT_GE(leaked, 3);
    // The shell looks for the descriptor among its own open ones. Exit code 1 means it is absent,
    // which is the result wanted; 0 would mean it leaked into the child.
    const std::string probe = "test -e /proc/self/fd/" + std::to_string(leaked);
    int64_t processId = 0;
    ASSERT_EQ(platform::StartProcess({"/bin/sh", "-c", probe}, folder.Path().string(), processId), 0);
    int32_t exitCode = -1;
    platform::WaitForProcess(processId, exitCode);
    EXPECT_EQ(exitCode, 1);
    ::close(leaked);
}

TEST(ZProcess, ReleasedChildrenAreReaped)
{
    for (int i = 0; i < 5; ++i)
    {
        int64_t processId = 0;
        ASSERT_EQ(platform::StartProcess({"/bin/true"}, std::string(), processId), 0);
        platform::ReleaseProcess(processId);
    }
    // Bounded by a count, not a clock: each pass reaps whatever has ended.
    int32_t running = platform::ReapReleasedProcesses();
    // The result is the number of released children still running, so the loop stops as soon as it
    // reaches 0.
    for (int i = 0; i < 10000000 && running > 0; ++i)
    {
        std::this_thread::yield();
        running = platform::ReapReleasedProcesses();
    }
    EXPECT_EQ(running, 0);
}
