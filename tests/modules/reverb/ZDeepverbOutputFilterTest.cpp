#include "library/modules/reverb/ZDeepverbPlugin.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace reverbtest;

namespace deepverboutputfiltertest
{
using Signal = std::vector<std::vector<float>>;

// One section in direct form over one channel, one sample after the other, as the filters are specified.
void Reference(ZFilterType type, double logHz, double q, double rate, std::vector<float>& x)
{
    ZFilterCoefficients f;
    ZFilterDesign::Design(f, type, 0.0, std::min(std::pow(10.0, logHz), 0.499 * rate), rate, q);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (float& v : x)
    {
        const double in = double(v);
        const double y = std::clamp(f.b0 * in + f.b1 * x1 + f.b2 * x2 + f.a2 * y2 + f.a1 * y1, -100000.0, 100000.0);
        y2 = y1;
        x2 = x1;
        y1 = y;
        x1 = in;
        v = float(y);
    }
}

// Runs the late generator's output filters over the signal in blocks of the given lengths (repeated).
Signal Filter(ZDeepverbPlugin& p, Signal s, const std::vector<int32_t>& blocks)
{
    const int32_t n = int32_t(s[0].size());
    for (int32_t at = 0, b = 0; at < n; ++b)
    {
        const int32_t m = std::min(blocks[size_t(b) % blocks.size()], n - at);
        std::vector<float*> buffers;
        for (auto& c : s)
            buffers.push_back(c.data() + at);
        p.ApplyOutputFilters(p.LateGenerators()[0], buffers.data(), m);
        at += m;
    }
    return s;
}

struct FilterCase
{
    const char* name;
    bool highPass;
    bool lowPass;
    int32_t channels;
    double lowPassLogHz;  // 4.30103: 20 kHz, open
};

// Each channel's samples are those of its sections run one after the other over it alone, bit for bit, whether the
// two run in one pass (both on and still) or each on its own, whatever the channel count and the blocks.
TEST(ZDeepverbOutputFilter, StillSectionsGiveTheDirectFormsBits)
{
    const FilterCase cases[] = {
        {"high-pass alone", true, false, 2, 3.5},     {"low-pass alone", false, true, 2, 3.5},
        {"both, stereo", true, true, 2, 3.5},         {"both, mono", true, true, 1, 3.5},
        {"both, three channels", true, true, 3, 3.2}, {"both, the low-pass open", true, true, 2, 4.30103},
    };
    for (const FilterCase& k : cases)
    {
        Rig rig(48000, k.channels);
        ZDeepverbPlugin& p = *rig.plugin;
        ZLateReflections& g = p.LateGenerators()[0];
        Set(g.highPass, k.highPass);
        Set(g.lowPass, k.lowPass);
        Set(g.highPassFrequency, 2.6);
        Set(g.lowPassFrequency, k.lowPassLogHz);
        const Signal input = testsupport::Noise(size_t(k.channels), 3000, 5);
        const Signal out = Filter(p, input, {512, 1, 37, 700});
        for (int32_t c = 0; c < k.channels; ++c)
        {
            std::vector<float> expected = input[size_t(c)];
            if (k.highPass)
                Reference(ZFilterType::HighPass, 2.6, g.highPassQ.GetEffectiveValue(), 48000, expected);
            if (k.lowPass && k.lowPassLogHz < 4.3)
                Reference(ZFilterType::LowPass, k.lowPassLogHz, g.lowPassQ.GetEffectiveValue(), 48000, expected);
            for (size_t j = 0; j < expected.size(); ++j)
                ASSERT_EQ(out[size_t(c)][j], expected[j]) << k.name << " " << c << " " << j;
        }
    }
}

// While a frequency moves, channels side by side give the bits a channel has on its own: a third channel fed as
// the first comes out as the first.
TEST(ZDeepverbOutputFilter, MovingSectionsGiveEveryChannelItsOwnBits)
{
    Rig rig(48000, 3);
    ZDeepverbPlugin& p = *rig.plugin;
    ZLateReflections& g = p.LateGenerators()[0];
    Set(g.highPass, true);
    Set(g.lowPass, true);
    Set(g.highPassFrequency, 2.0);
    Set(g.lowPassFrequency, 3.3);
    Signal input = testsupport::Noise(3, 4000, 9);
    input[2] = input[0];
    Signal first(3), second(3);
    for (size_t c = 0; c < 3; ++c)
    {
        first[c].assign(input[c].begin(), input[c].begin() + 1000);
        second[c].assign(input[c].begin() + 1000, input[c].end());
    }
    first = Filter(p, first, {256});
    Set(g.highPassFrequency, 2.8);
    Set(g.lowPassFrequency, 3.0);
    second = Filter(p, second, {300, 17});
    for (const Signal* s : {&first, &second})
        for (size_t j = 0; j < (*s)[0].size(); ++j)
            ASSERT_EQ((*s)[2][j], (*s)[0][j]) << j;
    // The filters did move: the second stretch is not what the first settings give.
    Rig still(48000, 3);
    ZLateReflections& h = still.plugin->LateGenerators()[0];
    Set(h.highPass, true);
    Set(h.lowPass, true);
    Set(h.highPassFrequency, 2.0);
    Set(h.lowPassFrequency, 3.3);
    const Signal unmoved = Filter(*still.plugin, input, {256});
    EXPECT_NE(unmoved[1][3999], second[1][2999]);
}

// An open low-pass passes the sound and its states follow it as a section passing it unchanged would hold them:
// the newest sample as the last input and output, the one before it as the older pair, across blocks of any
// length (one sample: the older pair is the previous block's newest).
TEST(ZDeepverbOutputFilter, OpenLowPassStatesFollowTheSound)
{
    struct Case
    {
        bool highPass;
        int32_t channels;
        std::vector<int32_t> blocks;
    };
    const Case cases[] = {{false, 2, {64}}, {false, 1, {1, 37, 1, 1, 8}}, {true, 3, {2, 1, 300}}, {true, 2, {1}}};
    for (const Case& k : cases)
    {
        Rig rig(48000, k.channels);
        ZDeepverbPlugin& p = *rig.plugin;
        ZLateReflections& g = p.LateGenerators()[0];
        Set(g.highPass, k.highPass);
        Set(g.lowPass, true);
        Set(g.highPassFrequency, 2.6);
        Set(g.lowPassFrequency, 4.30103);
        Signal s = testsupport::Noise(size_t(k.channels), 1200, 11);
        for (int32_t at = 0, b = 0; at < 1200; ++b)
        {
            const int32_t m = std::min(k.blocks[size_t(b) % k.blocks.size()], 1200 - at);
            std::vector<float*> buffers;
            for (auto& c : s)
                buffers.push_back(c.data() + at);
            p.ApplyOutputFilters(g, buffers.data(), m);
            at += m;
            for (int32_t c = 0; c < k.channels; ++c)
            {
                const ZFilterSectionState& state = g.base.lowPassStates[size_t(c)];
                const double last = double(s[size_t(c)][size_t(at - 1)]);
                const double before = at >= 2 ? double(s[size_t(c)][size_t(at - 2)]) : 0.0;
                ASSERT_EQ(state.x1, last) << c << " at " << at;
                ASSERT_EQ(state.y1, last) << c << " at " << at;
                ASSERT_EQ(state.x2, before) << c << " at " << at;
                ASSERT_EQ(state.y2, before) << c << " at " << at;
            }
        }
    }
}

// The one pass through both sections allocates nothing and takes no lock.
TEST(ZDeepverbOutputFilter, OnePassIsRealtimeSafe)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    ZLateReflections& g = p.LateGenerators()[0];
    Set(g.highPass, true);
    Set(g.lowPass, true);
    Set(g.highPassFrequency, 2.6);
    Set(g.lowPassFrequency, 3.5);
    Signal s = testsupport::Noise(2, 512, 3);
    float* buffers[2] = {s[0].data(), s[1].data()};
    p.ApplyOutputFilters(g, buffers, 512);  // sets the sections up
    const auto counts = testsupport::CountRealtimeViolations([&] { p.ApplyOutputFilters(g, buffers, 512); });
    EXPECT_TRUE(counts.Clean()) << counts;
}
}  // namespace deepverboutputfiltertest
