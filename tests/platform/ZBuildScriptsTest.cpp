// The make targets' packages and the test jobs' report, as a new user meets them: the plug-in's build installs
// only the build's packages (no host, no tool the tests run), every target that runs more installs its own, and a
// passing test job names the tests it skipped.
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testsupport::RunTool;
using testsupport::ToolRun;

namespace
{
const std::string kRoot = AUROVANE_SOURCE_ROOT;

std::set<std::string> Packages(const std::vector<std::string>& groups)
{
    std::vector<std::string> command = {kRoot + "/scripts/setup", "--list"};
    command.insert(command.end(), groups.begin(), groups.end());
    const ToolRun run = RunTool(command);
    EXPECT_TRUE(testsupport::Succeeded(run)) << run.errors;
    std::set<std::string> packages;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        packages.insert(line);
    return packages;
}

// The setup lines make would run for a target (make -n: nothing runs).
std::vector<std::string> SetupLines(const std::string& target)
{
    // Not the flags of a make this test may run under (its job server is not this one's).
    const ToolRun run =
        RunTool({"env", "-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL", "make", "-n", "-C", kRoot, target});
    EXPECT_TRUE(testsupport::Succeeded(run)) << run.errors;
    std::vector<std::string> lines;
    std::istringstream text(run.output);
    for (std::string line; std::getline(text, line);)
        if (line.find("scripts/setup") != std::string::npos)
            lines.push_back(line.substr(line.find("scripts/setup")));
    return lines;
}
}  // namespace

TEST(BuildScripts, ThePluginsBuildInstallsNoHostNorTestTool)
{
    const std::set<std::string> build = Packages({"build"});
    EXPECT_TRUE(build.count("cmake"));
    EXPECT_TRUE(build.count("libflac-dev"));
    for (const char* used : {"ardour", "qtractor", "muse", "sox", "lame", "xvfb", "dragonfly-reverb-vst",
                             "lsp-plugins-vst", "libgl1-mesa-dri", "fonts-roboto-unhinted", "netpbm"})
        EXPECT_FALSE(build.count(used)) << used;
    // Everything the targets use is some target's.
    const std::set<std::string> all = Packages({"all"});
    for (const char* used : {"ardour", "qtractor", "muse", "sox", "xvfb", "dragonfly-reverb-vst", "clang-format",
                             "libbenchmark-dev", "netpbm"})
        EXPECT_TRUE(all.count(used)) << used;
    EXPECT_EQ(RunTool({kRoot + "/scripts/setup", "--list", "nothing"}).exitCode, 2);
    for (const char* target : {"plugin", "install", "build"})
        EXPECT_EQ(SetupLines(target), std::vector<std::string>{"scripts/setup build"}) << target;
    // The targets that run more install their own beside the build's.
    const std::pair<const char*, const char*> own[] = {
        {"test-asan", "scripts/setup test"}, {"test-release", "scripts/setup test"}, {"demo", "scripts/setup demo"},
        {"fuzz", "scripts/setup fuzz"},      {"bench", "scripts/setup bench"},       {"check", "scripts/setup check"}};
    for (const auto& [target, line] : own)
    {
        const std::vector<std::string> lines = SetupLines(target);
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << target;
    }
}

// Skips only when the report's test below runs this program for it.
TEST(TestSkipReport, ProbeSkipsWhenAsked)
{
    if (std::getenv("AUROVANE_SKIP_PROBE") != nullptr)
        GTEST_SKIP() << "the probe's reason, on a line of its own";
}

// A passing test job names each skipped test once with its reason, from the results GoogleTest writes (CTest shows
// a shard that skipped tests as passed).
TEST(TestSkipReport, NamesEachSkippedTestWithItsReason)
{
    const testsupport::TemporaryFolder folder;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ASSERT_TRUE(testsupport::Succeeded(
        // This run's shard would leave the probe out.
        RunTool({"env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "AUROVANE_SKIP_PROBE=1", self,
                 "--gtest_filter=TestSkipReport.ProbeSkipsWhenAsked",
                 "--gtest_output=xml:" + folder.File("results/probe.shard0.xml")})));
    const ToolRun report = RunTool({"python3", (kRoot + "/tools/test_skips.py"), folder.File("results")});
    ASSERT_TRUE(testsupport::Succeeded(report)) << report.errors;
    EXPECT_EQ(report.output,
              "skipped tests: 1\n  the probe's reason, on a line of its own\n    TestSkipReport.ProbeSkipsWhenAsked\n");
    std::filesystem::remove(folder.File("results/probe.shard0.xml"));
    EXPECT_EQ(RunTool({"python3", (kRoot + "/tools/test_skips.py"), folder.File("results")}).output,
              "no test results in " + folder.File("results") + "\n");
}
