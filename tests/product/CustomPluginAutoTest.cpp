// Auto (the automatic gain) holds its gain while the input pauses: through VST 2 and VST 3 the reverb's tail after
// the input stops decays as with Auto off. Before, once the gain's window held only the pause, the gain fell to its
// lower limit and cut the tail by 40 dB a window (0.63 s) after the input stopped.
#include "tests/product/ZProductHostRender.h"

#include "library/core/ZSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double kAutoRate = 48000.0;
constexpr int32_t kAutoBlock = 512;
constexpr int32_t kAutoRow = 6;
constexpr int32_t kAutoTotal = int32_t(1.7 * kAutoRate);
constexpr int32_t kAutoStop = int32_t(0.3 * kAutoRate);

void QuietAuto(const ZString&) {}

struct AutoInput
{
    const char* name;
    hostrender::Channels signal;
    int32_t stop;  // where the input has ended
};

std::vector<AutoInput> AutoInputs()
{
    // Three hits of noise, as a drum's, then the pause; and a single impulse.
    hostrender::Channels hits(2, std::vector<float>(size_t(kAutoTotal), 0.0f));
    uint32_t seed = 12345;
    for (int32_t i = 0; i < kAutoStop; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double envelope = std::exp(-double(i % 4800) / 600.0);
        hits[0][size_t(i)] = hits[1][size_t(i)] = float(0.5 * envelope * (double(seed >> 8) / 8388608.0 - 1.0));
    }
    hostrender::Channels impulse(2, std::vector<float>(size_t(kAutoTotal), 0.0f));
    impulse[0][0] = impulse[1][0] = 0.5f;
    return {{"hits", hits, kAutoStop}, {"impulse", impulse, int32_t(0.05 * kAutoRate)}};
}

hostrender::Channels RenderAuto(bool vst3, const hostrender::Channels& input, double autoValue)
{
    hostrender::RenderSpec spec;
    spec.rate = kAutoRate;
    spec.block = kAutoBlock;
    spec.input = &input;
    spec.upFront.push_back({kAutoRow, autoValue, 0});
    return vst3 ? hostrender::RenderVst3(spec) : hostrender::RenderVst2(spec);
}

class CustomPluginAuto : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { SetWarningBoxHook(&QuietAuto); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};

TEST_P(CustomPluginAuto, TheTailAfterTheInputStopsIsNotCut)
{
    for (const AutoInput& input : AutoInputs())
    {
        SCOPED_TRACE(input.name);
        const hostrender::Channels off = RenderAuto(GetParam(), input.signal, 0.0);
        const hostrender::Channels on = RenderAuto(GetParam(), input.signal, 1.0);
        ASSERT_EQ(on.size(), 2u);
        ASSERT_EQ(off.size(), 2u);
        const int32_t window = int32_t(0.02 * kAutoRate);
        int32_t at = input.stop;
        for (; at + window <= kAutoTotal; at += window)
        {
            const double level = hostrender::Energy(off, at, at + window) / double(2 * window);
            // Down to where the tail is far under anything heard (about -100 dBFS).
            if (level < 1e-10)
                break;
            EXPECT_NEAR(hostrender::Db(hostrender::Energy(on, at, at + window) / double(2 * window)) -
                            hostrender::Db(level),
                        0.0, 1.0)
                << "at " << double(at) / kAutoRate << " s";
        }
        // The tail is compared well past the gain's window (0.63 s after the input stops).
        EXPECT_GT(at - input.stop, int32_t(0.8 * kAutoRate));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CustomPluginAuto, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vst3" : "Vst2"; });
}  // namespace
