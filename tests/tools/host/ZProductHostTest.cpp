// The product as hosts see it: loaded through its VST 2 and VST 3 entry points, it reports the reverb category,
// and its offline render through the host is the same for every block split.
#include "tools/host/ZHostCommand.h"
#include "tools/host/ZHostedPlugin.h"
#include "tools/host/ZRenderReport.h"
#include "tools/host/ZRenderSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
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
