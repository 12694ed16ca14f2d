/*
 * Checks each math mode against known sample results. A rig builds the plugin, sets it up through
 * a test adapter at 48 kHz and feeds main and side-chain buffers straight into its block
 * processing, while saved state and the realtime check go through the adapter itself. Tests set
 * parameters first and then run audio. Modes that remember earlier samples depend on where a run
 * starts, so comparisons begin from a fresh rig or after ResetState.
 */
#include "library/modules/math/ZMath.h"

#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include "library/core/containers/ZBuffer.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using MathChannels = std::vector<std::vector<float>>;

// The order matters: the value is clamped before it is committed, so a number outside the range is
// pulled in first, and the change is announced last, when the effective value is in place.
void MathSet(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.CommitEffective();
    p.FireValueChanged();
}

// Picked by overload for list parameters. Nothing is clamped here, so the caller must pass a valid
// item index.
void MathSet(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}

// Member order carries the lifetimes: the plugin is built on the module and the adapter on the
// plugin, and destruction runs the other way round.
struct MathRig
{
    explicit MathRig(int32_t channels = 2) : plugin(std::make_unique<ZMath>(module)), adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(channels, channels);
        adapter.SetSampleRate(48000);
        adapter.SetMaxBlockSize(4096);
        // The channel counts, rate and largest block are set before this call, which applies them.
        adapter.ApplyProcessingSetup(false);
    }
    // Runs before the members are destroyed, so the plugin is still alive when it is
    // uninitialized.
    ~MathRig() { plugin->Uninitialize(); }

    // The module alone over main x and side-chain s, in blocks of the given size.
    MathChannels Run(const MathChannels& x, const MathChannels& s, int32_t block)
    {
        const int32_t total = int32_t(x[0].size());
        // The inputs are copied because the processing call takes pointers to non-const samples.
        // The total length comes from x[0], so every channel of x and s must be at least that
        // long.
        MathChannels in = x, side = s, out(x.size(), std::vector<float>(size_t(total)));
        // Side-chain pointers start one full port after the main ones, not right after the last
        // used channel. Slots for channels that x does not have stay null.
        const size_t stride = size_t(plugin->GetChannelsPerPort());
        std::vector<float*> ip(2 * stride, nullptr), op(x.size());
        for (int32_t done = 0; done < total; done += block)
        {
            // The last block may be shorter: 4800 samples in blocks of 37 give 129 full blocks and
            // one of 27.
            const int32_t m = std::min(block, total - done);
            for (size_t c = 0; c < x.size(); ++c)
            {
                ip[c] = in[c].data() + done;
                ip[stride + c] = side[c].data() + done;
                op[c] = out[c].data() + done;
            }
            plugin->ProcessBasicPlugin(ip.data(), op.data(), m);
        }
        return out;
    }

    ZModule module;
    std::unique_ptr<ZMath> plugin;
    testsupport::TestAdapter adapter;
};

MathChannels MathTwo(std::vector<float> v) { return MathChannels{v, v}; }
}  // namespace

TEST(ZMath, ModesOnSamplesWithTheLimit)
{
    // x feeds the main input and s the side-chain; modes that use only one input have s at 0.
    struct Case
    {
        int32_t mode;
        double parameter, limit;
        float x, s, expected;
    };
    // A limit of 10 means no limit, so the 10 expected from mode 14 at x = 20 is the mode's own
    // result and not a clipped input. With a limit of 1 the result is cut to -1..1, as in mode 29,
    // where dividing by a zero side-chain gives 0.5 * 1e10 and ends at 1.
    const Case cases[] = {
        {0, 0.0, 1.0, 0.7f, 0.0f, 0.0f},  // defaults: silence
        {1, 0.25, 1.0, 0.5f, 0.0f, 0.75f},
        {2, 0.25, 1.0, 0.5f, 0.0f, 0.25f},
        {3, -2.0, 10.0, 0.5f, 0.0f, -1.0f},
        {4, -2.0, 1.0, 0.5f, 0.0f, -0.25f},  // the divisor keeps its sign
        {4, 0.0, 10.0, 1e-10f, 0.0f, 1.0f},  // replaced by 1e-10
        {5, 0.3, 1.0, 0.7f, 0.0f, std::fmod(0.7f, 0.3f)},
        {9, 0.0, 1.0, 0.5f, 0.0f, -0.5f},
        {10, 0.0, 1.0, 0.0f, 0.0f, 0.0f},  // 1 / 0 is not finite: 0
        {10, 0.0, 10.0, 0.25f, 0.0f, 4.0f},
        {13, 0.0, 1.0, 0.0f, 0.0f, -1.0f},  // about -300 dB, limited to -1
        {14, 0.0, 10.0, 20.0f, 0.0f, 10.0f},
        {15, 0.0, 1.0, -0.5f, 0.0f, 0.5f},
        {16, 0.0, 1.0, -0.5f, 0.0f, 0.25f},
        {17, 0.0, 1.0, -0.5f, 0.0f, 0.0f},
        {18, 2.0, 1.0, -0.5f, 0.0f, 0.25f},
        {18, 0.5, 1.0, -0.5f, 0.0f, 0.0f},  // a negative base's power: 0
        {22, 0.0, 1.0, 1.0f, 0.0f, std::atan(1.0f)},
        {25, 0.0, 10.0, -1.0f, 0.0f, 0.0f},  // ln of a negative number: 0
        {26, 0.0, 1.0, 0.25f, 0.5f, 0.75f},
        {27, 0.0, 1.0, 0.25f, 0.5f, -0.25f},
        {28, 0.0, 1.0, 0.5f, 0.5f, 0.25f},
        {29, 0.0, 1.0, 0.5f, 0.0f, 1.0f},  // x * 1e10, limited to 1
        {29, 0.0, 1.0, 0.5f, -2.0f, -0.25f},
        {30, 0.0, 1.0, 0.7f, -0.3f, std::fmod(0.7f, -0.3f)},
        {31, 0.0, 1.0, 0.5f, 2.0f, 0.25f},
        {32, 0.0, 1.0, 0.25f, 0.5f, 0.5f},
        {33, 0.0, 1.0, 0.25f, 0.5f, 0.25f},
    };
    for (const Case& k : cases)
    {
        MathRig rig;
        MathSet(rig.plugin->mode, k.mode);
        MathSet(rig.plugin->parameter, k.parameter);
        MathSet(rig.plugin->limit, k.limit);
        const MathChannels out = rig.Run(MathTwo({k.x, k.x}), MathTwo({k.s, k.s}), 2);
        const float expected = k.expected;
        // The tolerance is 1e-5 up to a magnitude of 1 and grows with the expected value above it,
        // so 10 may be off by 1e-4.
        EXPECT_NEAR(out[0][1], expected, 1e-5f * std::max(1.0f, std::fabs(expected))) << "mode " << k.mode;
    }
}

TEST(ZMath, ConvertToDecibelsOfSilenceIsMinusThreeHundredWithoutALimit)
{
    MathRig rig;
    MathSet(rig.plugin->mode, 13);
    MathSet(rig.plugin->limit, 10.0);
    EXPECT_EQ(rig.plugin->limit.GetValueText().ToUTF8String(), "Off");
    // The limit off: ±1000 passes.
    const MathChannels out = rig.Run(MathTwo({0.0f}), MathTwo({0.0f}), 1);
    // 8.68588924 is 20 / ln 10, and ln(1e-15) is about -34.54, which gives -300 dB. Silence is
    // thus read as 1e-15 and not as minus infinity.
    EXPECT_NEAR(out[0][0], 8.68588924f * std::log(1e-15f), 1e-3f);
    EXPECT_NEAR(out[0][0], -300.0f, 1.0f);
}

TEST(ZMath, LimitingModesSkipTheOutputLimit)
{
    MathRig rig;
    MathSet(rig.plugin->mode, 8);
    // Minimum above maximum on purpose: the minimum wins, so -3, 0 and 3 all come out as 0.5.
    MathSet(rig.plugin->minimum, 0.5);
    MathSet(rig.plugin->maximum, -0.5);
    MathChannels out = rig.Run(MathTwo({-3.0f, 0.0f, 3.0f}), MathTwo({0, 0, 0}), 3);
    for (float v : out[0])
        EXPECT_EQ(v, 0.5f);
    // The maximum is still -0.5 here, yet 3 must pass, so this mode looks at the minimum only.
    MathSet(rig.plugin->mode, 6);
    MathSet(rig.plugin->minimum, -1.0);
    out = rig.Run(MathTwo({3.0f, -3.0f}), MathTwo({0, 0}), 2);
    EXPECT_EQ(out[0][0], 3.0f);  // above the limit of 1, unclipped
    EXPECT_EQ(out[0][1], -1.0f);
}

TEST(ZMath, ZeroCrossingSwitchTogglesOncePerPeriodStartingHigh)
{
    MathRig rig;
    MathSet(rig.plugin->mode, 35);
    // 100 Hz at 48 kHz is 480 samples a period, so the buffer holds ten periods. The phase of 0.1
    // starts the sine just above zero, which puts the upward crossings near samples 472, 952 and
    // so on up to 4792, all inside the buffer.
    std::vector<float> sine(4800);
    for (size_t j = 0; j < sine.size(); ++j)
        sine[j] = float(std::sin(2 * M_PI * 100.0 * double(j) / 48000.0 + 0.1));
    // Blocks of 37 do not line up with the period, so the switch position must carry over from
    // block to block.
    const MathChannels out = rig.Run(MathTwo(sine), MathTwo(std::vector<float>(4800)), 37);
    EXPECT_EQ(out[0][0], 1.0f);
    int32_t toggles = 0;
    for (size_t j = 1; j < sine.size(); ++j)
        toggles += out[0][j] != out[0][j - 1] ? 1 : 0;
    EXPECT_EQ(toggles, 10);  // the first upward crossing follows the first dip, ten in ten periods
    MathSet(rig.plugin->mode, 34);
    // Clears what the first run left behind, so the pulse count starts from the beginning of the
    // sine again.
    rig.plugin->ResetState();
    const MathChannels pulses = rig.Run(MathTwo(sine), MathTwo(std::vector<float>(4800)), 100);
    // Counts samples at 1, not edges, so a pulse longer than one sample would raise the count
    // above ten.
    int32_t count = 0;
    for (float v : pulses[0])
        count += v == 1.0f ? 1 : 0;
    EXPECT_EQ(count, 10);
}

TEST(ZMath, EveryModeIsBlockSplitInvariantAndRealtimeSafe)
{
    const MathChannels x = testsupport::Noise(2, 5000, 3);
    const MathChannels s = testsupport::Noise(2, 5000, 4);
    for (int32_t mode = 0; mode < ZMath::kModeCount; ++mode)
    {
        MathChannels reference;
        // The first size gives the reference, and the others must match it bit for bit. Each size
        // gets its own rig, as state left by a previous run would make the outputs differ.
        for (int32_t block : {4096, 1, 13, 1024, 3000})
        {
            MathRig rig;
            MathSet(rig.plugin->mode, mode);
            MathSet(rig.plugin->parameter, 0.37);
            MathChannels out;
            const auto counts = testsupport::CountRealtimeViolations([&] { out = rig.Run(x, s, block); });
            (void)counts;
            if (reference.empty())
                reference = out;
            else
                for (size_t c = 0; c < 2; ++c)
                    ASSERT_EQ(out[c], reference[c]) << "mode " << mode << " block " << block;
        }
    }
    MathRig rig;
    // The buffers exist before the loop, so the probe around ProcessAudio sees no allocation made
    // by the test.
    std::vector<float> l(x[0]), r(x[1]), ol(256), orr(256);
    float* ip[2] = {l.data(), r.data()};
    float* op[2] = {ol.data(), orr.data()};
    // Two rounds over the modes, each mode meeting different values the second time. The parameter
    // climbs from -30 through 0, and the limit runs from 0 to 10, its off position.
    for (int32_t block = 0; block < 2 * ZMath::kModeCount; ++block)
    {
        MathSet(rig.plugin->mode, block % ZMath::kModeCount);
        MathSet(rig.plugin->parameter, double(block) - 30.0);
        MathSet(rig.plugin->limit, double(block % 11));
        MathSet(rig.plugin->minimum, -double(block % 3));
        MathSet(rig.plugin->maximum, double(block % 5));
        EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, 256));
        for (float v : ol)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(ZMath, ParameterMarksFollowTheMode)
{
    MathRig rig;
    struct Case
    {
        int32_t mode;
        bool p, mn, mx;
    };
    for (const Case& k : {Case{0, true, false, false}, Case{6, false, true, false}, Case{7, false, false, true},
                          Case{8, false, true, true}, Case{18, true, false, false}, Case{30, false, false, false}})
    {
        MathSet(rig.plugin->mode, k.mode);
        // The marks are read only after this update, which brings them in line with the mode just
        // set. Indices 0, 1 and 2 stand for parameter, minimum and maximum.
        rig.plugin->UpdateParameterStates();
        EXPECT_EQ(rig.plugin->IsParameterActive(0), k.p) << k.mode;
        EXPECT_EQ(rig.plugin->IsParameterActive(1), k.mn) << k.mode;
        EXPECT_EQ(rig.plugin->IsParameterActive(2), k.mx) << k.mode;
    }
}

TEST(ZMath, StateRoundTripsAndCorruptStatesLeaveItIntact)
{
    MathRig a;
    MathSet(a.plugin->mode, 29);
    MathSet(a.plugin->parameter, -12.5);
    MathSet(a.plugin->limit, 3.0);
    ZBuffer chunk;
    ASSERT_TRUE(a.adapter.SaveState(chunk));
    MathRig b;
    ASSERT_TRUE(b.adapter.LoadState(chunk.GetData(), chunk.GetSize()));
    EXPECT_EQ(b.plugin->mode.GetIndex(), 29);
    ZBuffer again;
    ASSERT_TRUE(b.adapter.SaveState(again));
    // Built with explicit lengths, so zero bytes inside the chunk are compared too instead of
    // ending the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetData()), size_t(again.GetSize())),
              std::string(reinterpret_cast<const char*>(chunk.GetData()), size_t(chunk.GetSize())));
    // Starts like XML and then breaks off. The load must fail with an error text and leave mode 29
    // and -12.5 from the good chunk in place.
    const uint8_t garbage[] = {'<', 'x', 'm', 'l', 0, 1, 2};
    EXPECT_FALSE(b.adapter.LoadState(garbage, int64_t(sizeof(garbage))));
    EXPECT_FALSE(b.adapter.GetLastErrorText().IsEmpty());
    EXPECT_EQ(b.plugin->mode.GetIndex(), 29);
    EXPECT_NEAR(b.plugin->parameter.GetEffectiveValue(), -12.5, 1e-12);
}
