// The product as hosts see it: loaded through its VST 2 and VST 3 entry points, it reports the reverb category,
// and its offline render through the host is the same for every block split.
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/support/ZTempFolder.h"
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZHostedPlugin.h"
#include "tools/host/ZRenderReport.h"
#include "tools/host/ZRenderSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::string kProduct = AUROVANE_PRODUCT_PLUGIN;

std::string Bundle()
{
    const std::filesystem::path binary(kProduct);
    return (binary.parent_path() / (binary.stem().string() + ".vst3")).string();
}

constexpr int32_t kLength = 9600;

// An impulse, then the tail, rendered offline at 48 kHz in blocks of the given sizes (repeated).
std::vector<float> Render(ZHostedPlugin& plugin, const std::vector<int32_t>& blocks)
{
    plugin.Start(48000, 1024, true);
    std::vector<std::vector<float>> in(2, std::vector<float>(kLength, 0.0f));
    in[0][0] = in[1][0] = 1.0f;
    in[0][100] = 0.5f;
    std::vector<std::vector<float>> out(2, std::vector<float>(kLength, 7.0f));
    int32_t at = 0;
    for (size_t b = 0; at < kLength; ++b)
    {
        const int32_t n = std::min(blocks[b % blocks.size()], kLength - at);
        float* ip[2] = {in[0].data() + at, in[1].data() + at};
        float* op[2] = {out[0].data() + at, out[1].data() + at};
        plugin.Process(ip, op, n, {});
        at += n;
    }
    plugin.Stop();
    std::vector<float> both(out[0]);
    both.insert(both.end(), out[1].begin(), out[1].end());
    return both;
}
}  // namespace

TEST(ZProductHost, HostsSeeTheReverbCategory)
{
    for (const std::string& path : {kProduct, Bundle()})
    {
        auto plugin = OpenHostedPlugin(path);
        EXPECT_EQ(plugin->GetName(), "Aurovane") << path;
        EXPECT_EQ(plugin->GetCategory(), "reverb") << path;
    }
}

TEST(ZProductHost, OfflineRenderIsTheSameForEveryBlockSplit)
{
    auto first = OpenHostedPlugin(kProduct);
    const std::vector<float> whole = Render(*first, {512});
    double energy = 0;
    for (float x : whole)
        energy += double(x) * x;
    EXPECT_GT(energy, 1e-6);
    // Fresh instances in the same process, and other splits: a restarted instance is not a fresh one.
    for (const std::vector<int32_t>& split : std::vector<std::vector<int32_t>>{{512}, {1}, {37, 1024, 5, 300}})
    {
        auto second = OpenHostedPlugin(kProduct);
        const std::vector<float> other = Render(*second, split);
        ASSERT_EQ(other.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_NEAR(other[i], whole[i], 5e-3f) << "split starting " << split[0] << ", sample " << i;
    }
}

namespace
{
// Seeded noise through the product with the given automation, in blocks of the given size (random between 1 and
// the size when randomBlocks).
ZRenderResult RenderAutomated(const std::string& path, int32_t block, bool randomBlocks,
                              const std::vector<ZRenderAutomation>& automation, double seconds, double tail = 0)
{
    auto plugin = OpenHostedPlugin(path);
    ZRenderSettings settings;
    settings.blockSize = block;
    settings.minBlock = randomBlocks ? 1 : 0;
    settings.seed = 5;
    settings.tailSeconds = tail;
    settings.automation = automation;
    return RenderThrough(*plugin, MakeNoise(2, int64_t(seconds * 48000), 3, 0.5f), settings);
}

// The largest difference between two renders of the same length, and where it is.
std::pair<double, int64_t> LargestDifference(const ZRenderResult& a, const ZRenderResult& b)
{
    std::pair<double, int64_t> largest{0.0, -1};
    for (size_t c = 0; c < a.output.size(); ++c)
        for (size_t i = 0; i < a.output[c].size(); ++i)
        {
            const double d = std::fabs(double(a.output[c][i]) - double(b.output[c][i]));
            if (d > largest.first)
                largest = {d, int64_t(i)};
        }
    return largest;
}
}  // namespace

TEST(ZProductHost, TailIsWhatEachFormatReports)
{
    // VST 2 has nothing to say for a tail it does not bound; VST 3 says endless.
    EXPECT_EQ(DescribeTail(OpenHostedPlugin(kProduct)->GetTailFrames()), "not reported");
    EXPECT_EQ(DescribeTail(OpenHostedPlugin(Bundle())->GetTailFrames()), "endless");
    EXPECT_EQ(DescribeTail(ZHostedPlugin::kTailNone), "none");
    EXPECT_EQ(DescribeTail(4800), "4800 frames");
    std::ostringstream out, err;
    ASSERT_EQ(RunHostCommand({Bundle(), "--length", "0.05", "--quiet"}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("tail endless"), std::string::npos) << out.str();
}

// A step the host automates lands on its frame in both formats and every block size: nothing changes before it.
TEST(ZProductHost, AutomationLandsOnItsFrame)
{
    constexpr int64_t kFrame = 3001;
    const std::vector<ZRenderAutomation> none;
    const std::vector<ZRenderAutomation> dry = {{kFrame, 0, 0.0f}};  // Wet off
    for (const std::string& path : {kProduct, Bundle()})
        for (int32_t block : {7, 512})
        {
            SCOPED_TRACE(path + ", block " + std::to_string(block));
            const ZRenderResult a = RenderAutomated(path, block, false, none, 0.1);
            const ZRenderResult b = RenderAutomated(path, block, false, dry, 0.1);
            ASSERT_EQ(a.output.size(), 2u);
            int64_t first = -1;
            for (int64_t i = 0; i < int64_t(a.output[0].size()) && first < 0; ++i)
                if (a.output[0][size_t(i)] != b.output[0][size_t(i)])
                    first = i;
            EXPECT_GE(first, kFrame);
            EXPECT_LE(first, kFrame + 1);
        }
}

// The same automation renders the same whatever the host's blocks and in both formats, the tail's end included:
// Wet steps up, turns back while it is still gliding and steps again; the reference is VST 3 in blocks of 64.
TEST(ZProductHost, AutomatedRenderIsTheSameForEveryBlockSizeAndFormat)
{
    const std::vector<ZRenderAutomation> automation = {{1501, 0, 0.9f}, {3007, 0, 0.1f}, {7013, 0, 0.5f}};
    const ZRenderResult reference = RenderAutomated(Bundle(), 64, false, automation, 0.15, 0.1);
    ASSERT_EQ(reference.output.size(), 2u);
    const std::vector<float>& left = reference.output[0];
    ASSERT_EQ(left.size(), 12000u);
    double tailEnergy = 0;
    for (size_t i = left.size() - 480; i < left.size(); ++i)
        tailEnergy += double(left[i]) * left[i];
    EXPECT_GT(tailEnergy, 1e-8) << "the render ends inside the tail";
    const ZRenderResult still = RenderAutomated(Bundle(), 64, false, {}, 0.15, 0.1);
    EXPECT_GT(LargestDifference(reference, still).first, 0.02) << "the automation is heard";
    for (const std::string& path : {Bundle(), kProduct})
        for (const int32_t block : {1, 7, 64, 512, 4096, -512})
        {
            SCOPED_TRACE(path + ", block " + std::to_string(block));
            const ZRenderResult other = RenderAutomated(path, std::abs(block), block < 0, automation, 0.15, 0.1);
            ASSERT_EQ(other.output.size(), reference.output.size());
            ASSERT_EQ(other.output[0].size(), left.size());
            const auto [difference, at] = LargestDifference(reference, other);
            // The transient modules' level-dependent gains on the wet carry the engines' rounding differences
            // a little further.
            EXPECT_LE(difference, 2e-5) << "at frame " << at;  // -94 dBFS
        }
}

namespace
{
// Public controls stepped together while the product runs, grouped as the live-change test groups them.
struct AutomatedGroup
{
    std::vector<int32_t> rows;
    float value;
};

std::string AutomatedGroupName(const ::testing::TestParamInfo<AutomatedGroup>& info)
{
    std::string name = "Rows";
    for (int32_t row : info.param.rows)
        name += "_" + std::to_string(row);
    return name + (info.param.value < 0.5f ? "_Low" : "_High");
}

// Every public control in a group (the engine-count switches alone: each rebuilds the engines' graph on the
// sample it steps on).
std::vector<AutomatedGroup> SteadyControlGroups()
{
    const std::vector<std::vector<int32_t>> groups = {{0, 2},
                                                      {1, 3, 9},
                                                      {4, 5, 6, 10, 23, 24, 25, 26},
                                                      {31, 32, 33, 34, 35, 36, 37, 38, 39},
                                                      {11, 12, 13, 14},
                                                      {15, 17},
                                                      {16},
                                                      {18},
                                                      {19, 20, 21, 22},
                                                      {27, 28, 29, 30},
                                                      {7},
                                                      {8},
                                                      {40}};
    std::vector<AutomatedGroup> cases;
    for (const auto& rows : groups)
        cases.push_back({rows, 0.9f});
    // The four that shape the late tree, moved together to their low ends.
    cases.push_back({{15, 16, 17, 18}, 0.1f});
    return cases;
}

class ZProductHostAutomatedGroup : public ::testing::TestWithParam<AutomatedGroup>
{
};
}  // namespace

// Each group steps at frames no block size cuts alike; in each format the renders in every block size agree with
// that format's render in blocks of 64.
TEST_P(ZProductHostAutomatedGroup, RendersTheSameForEveryBlockSize)
{
    std::vector<ZRenderAutomation> automation;
    for (int32_t row : GetParam().rows)
    {
        automation.push_back({1501, row, GetParam().value});
        automation.push_back({3001, row, 0.5f});
    }
    std::sort(automation.begin(), automation.end(),
              [](const ZRenderAutomation& a, const ZRenderAutomation& b) { return a.frame < b.frame; });
    for (const std::string& path : {kProduct, Bundle()})
    {
        const ZRenderResult reference = RenderAutomated(path, 64, false, automation, 0.1, 0.02);
        ASSERT_EQ(reference.output.size(), 2u);
        for (const int32_t block : {1, 7, 4096, -512})
        {
            SCOPED_TRACE(path + ", block " + std::to_string(block));
            const ZRenderResult other = RenderAutomated(path, std::abs(block), block < 0, automation, 0.1, 0.02);
            ASSERT_EQ(other.output.size(), reference.output.size());
            const auto [difference, at] = LargestDifference(reference, other);
            EXPECT_LE(difference, 3.2e-5)
                << "at frame " << at << ", " << 20.0 * std::log10(difference + 1e-30) << " dBFS";  // -90 dBFS
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, ZProductHostAutomatedGroup, ::testing::ValuesIn(SteadyControlGroups()),
                         AutomatedGroupName);

// The late stages' low-pass at the top of Filter's range is open (Resonate is heard once Filter moves below its
// top). A glide that ends there (Filter moved back to its top, with Resonate up or not) passes the sound again
// once the values have stood still a while, on the same sample whatever the host's blocks; Resonate gliding while
// Filter stays at its top leaves the sound as it is, to the last bits of the output's floats: the glide rounds the
// wet's last bits apart (the same on other noises with the late stages' earlier diffusers, 1.2e-7 with Dry at
// unity), which this noise happened to hide before.
TEST(ZProductHost, AnOpenLowPassPassesAgainOnTheSameSampleForEveryBlockSize)
{
    constexpr int32_t kFilter = 22;
    constexpr int32_t kResonate = 29;
    struct Case
    {
        std::vector<ZRenderAutomation> automation;
        bool heard;
    };
    const std::vector<Case> cases = {
        {{{1501, kFilter, 0.8f}, {4001, kFilter, 1.0f}}, true},
        {{{1501, kFilter, 0.8f}, {1501, kResonate, 0.9f}, {4001, kFilter, 1.0f}}, true},
        {{{1501, kResonate, 0.9f}}, false},
    };
    for (const Case& test : cases)
        for (const std::string& path : {kProduct, Bundle()})
        {
            SCOPED_TRACE(path + ", " + std::to_string(test.automation.size()) + " steps");
            // Past the 0.2 s glide and the still samples after it.
            const ZRenderResult reference = RenderAutomated(path, 64, false, test.automation, 0.36);
            const ZRenderResult still = RenderAutomated(path, 64, false, {}, 0.36);
            ASSERT_EQ(reference.output.size(), 2u);
            if (test.heard)
                EXPECT_GT(LargestDifference(reference, still).first, 1e-3) << "the automation is heard";
            else  // within the last bits of the output's floats (about 1e-7 here, -138 dBFS)
                EXPECT_LT(LargestDifference(reference, still).first, 1e-6) << "the open low-pass is not heard";
            for (const int32_t block : {1, 7, 512, -512})
            {
                SCOPED_TRACE("block " + std::to_string(block));
                const ZRenderResult other = RenderAutomated(path, std::abs(block), block < 0, test.automation, 0.36);
                ASSERT_EQ(other.output.size(), reference.output.size());
                const auto [difference, at] = LargestDifference(reference, other);
                EXPECT_LE(difference, 3.2e-5)
                    << "at frame " << at << ", " << 20.0 * std::log10(difference + 1e-30) << " dBFS";  // -90 dBFS
            }
        }
}

// A rate the render host allows but the product does not serve: one line naming the rate, a failure, no file; in
// both formats alike (VST 2 has no refusal of its own: the plug-in answers -1 to the rate).
TEST(ZProductHost, ARateTheProductRefusesIsOneLineAndAFailureInBothFormats)
{
    const testsupport::TemporaryFolder folder;
    for (const std::string& path : {kProduct, Bundle()})
        for (const char* rate : {"1000", "4000", "7999", "768001", "1536000"})
        {
            SCOPED_TRACE(path + " at " + rate + " Hz");
            std::ostringstream out, err;
            const std::string file = folder.File("out.wav");
            EXPECT_EQ(RunHostCommand({path, "--rate", rate, "--length", "0.5", "--quiet", "--output", file}, out, err),
                      1);
            const std::string text = err.str();
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
            EXPECT_NE(text.find(std::string(" at ") + rate + " Hz"), std::string::npos) << text;
            EXPECT_FALSE(std::ifstream(file).good());
        }
    // At the ends of what it serves, both formats render.
    for (const std::string& path : {kProduct, Bundle()})
        for (const char* rate : {"8000", "768000"})
        {
            std::ostringstream out, err;
            EXPECT_EQ(RunHostCommand({path, "--rate", rate, "--length", "0.05", "--quiet"}, out, err), 0)
                << path << " at " << rate << " Hz: " << err.str();
        }
}

// The factory presets are the programs both formats list, by the same names; a program chosen as a host's list
// does sounds the same through either format, and the host's --programs lists them.
TEST(ZProductHost, TheProgramsAreTheFactoryPresetsInBothFormats)
{
    const std::filesystem::path shared =
        testsupport::Sandbox::Instance().Root() / "usr/local/share/Tallowby/Aurovane.presets";
    std::filesystem::create_directories(shared.parent_path());
    std::filesystem::copy_file(AUROVANE_FACTORY_PRESETS, shared, std::filesystem::copy_options::overwrite_existing);
    auto vst2 = OpenHostedPlugin(kProduct);
    auto vst3 = OpenHostedPlugin(Bundle());
    ASSERT_EQ(vst2->GetProgramCount(), 12);
    ASSERT_EQ(vst3->GetProgramCount(), 12);
    for (int32_t i = 0; i < 12; ++i)
    {
        EXPECT_FALSE(vst3->GetProgramName(i).empty()) << i;
        EXPECT_EQ(vst2->GetProgramName(i), vst3->GetProgramName(i).substr(0, 23)) << i;
    }
    EXPECT_FALSE(vst2->SetProgram(12));
    EXPECT_FALSE(vst3->SetProgram(-1));
    auto plain = OpenHostedPlugin(kProduct);
    const std::vector<float> unchosen = Render(*plain, {512});
    ASSERT_TRUE(vst2->SetProgram(5));
    ASSERT_TRUE(vst3->SetProgram(5));
    const std::vector<float> chosen = Render(*vst2, {512});
    EXPECT_TRUE(chosen == Render(*vst3, {512})) << "program 5 differs between the formats";
    EXPECT_FALSE(chosen == unchosen);

    std::ostringstream out, err;
    EXPECT_EQ(RunHostCommand({kProduct, "--programs", "--program", "5", "--length", "0.1", "--quiet"}, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("  program 5  " + vst2->GetProgramName(5) + "\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\nprogram 5 " + vst2->GetProgramName(5) + "\n"), std::string::npos) << out.str();
    EXPECT_NE(RunHostCommand({kProduct, "--program", "12", "--quiet"}, out, err), 0);
    EXPECT_NE(err.str().find("no program 12 (it offers 12)"), std::string::npos) << err.str();
    std::filesystem::remove(shared);
}
