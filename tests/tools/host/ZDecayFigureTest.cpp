// The default state's decay as a user reads it: make demo (scripts/demo), make sound (tools/sound_figures.py) and
// the README give one measure under one name, T30 mid, and the same figure.
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
const std::string kRoot = AUROVANE_SOURCE_ROOT;

// The first figure after "T30 mid" in the text (seconds, as printed), empty when there is none.
std::string T30Mid(const std::string& text, const std::regex& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}
}  // namespace

TEST(ZDecayFigure, DemoSoundAndReadmeGiveOneDecayUnderOneName)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the optimised build's tests run the demo (seconds of audio, rendered several times)";
#endif
    const testsupport::TemporaryFolder folder;
    const testsupport::ToolRun demo = testsupport::RunTool(
        {kRoot + "/scripts/demo", AUROVANE_PRODUCT_PLUGIN, AUROVANE_RENDER_HOST, folder.File("demo")});
    ASSERT_TRUE(testsupport::Succeeded(demo)) << demo.output << demo.errors;
    // No figure the demo cannot measure, nor another decay measure beside it.
    EXPECT_EQ(demo.output.find(" -"), std::string::npos) << demo.output;
    EXPECT_EQ(demo.output.find("RT60"), std::string::npos) << demo.output;
    const std::string fromDemo = T30Mid(demo.output, std::regex("measured: +T30 mid ([0-9.]+) s"));
    ASSERT_FALSE(fromDemo.empty()) << demo.output;

    const testsupport::ToolRun sound = testsupport::RunTool(
        {"python3", kRoot + "/tools/sound_figures.py", AUROVANE_RENDER_HOST, AUROVANE_PRODUCT_PLUGIN});
    ASSERT_TRUE(testsupport::Succeeded(sound)) << sound.output << sound.errors;
    EXPECT_EQ(T30Mid(sound.output, std::regex("\\| T30 mid \\(500 Hz \\+ 1 kHz\\) \\| ([0-9.]+) s \\| ([0-9.]+) s")),
              fromDemo)
        << sound.output;

    std::ifstream file(kRoot + "/README.md");
    std::stringstream readme;
    readme << file.rdbuf();
    EXPECT_EQ(T30Mid(readme.str(), std::regex("The default state's is ([0-9.]+) s")), fromDemo);
}
