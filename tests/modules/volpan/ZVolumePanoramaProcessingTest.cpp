/*
 * Runs a volume and panorama module through a test adapter and compares its output with formulas
 * written out per sample in double. VolPanRig prepares a module, Apply puts a whole VolPanSettings
 * in place without ramps, and Reference computes what a stereo pair should become. Other tests
 * bypass Apply to watch a ramp, vary the block size, count realtime violations, or save and load
 * state. The warning hook writes to one shared string, which the state test clears before each
 * load it expects to fail.
 */
#include "library/core/ZSystem.h"
#include "library/core/containers/ZBuffer.h"
#include "library/modules/volpan/ZVolumePanoramaPlugin.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace volpantest
{
using Signal = std::vector<std::vector<float>>;

// Shared at namespace level because the hook is a plain function and has no object to write to.
std::string lastVolPanWarning;
void RecordVolPanWarning(const ZString& text) { lastVolPanWarning = text.ToUTF8String(); }

// A volume and panorama module set up alone as a host would run it.
struct VolPanRig
{
    explicit VolPanRig(int32_t channels = 2, int32_t maxBlock = 4096) : plugin(module), adapter(plugin)
    {
        plugin.Initialize();
        // Both options are off, so what a test measures does not depend on them.
        plugin.GetOptions().smartBypass = false;
        plugin.GetOptions().sleepOnSilence = false;
        // As a module inside a host: every channel reaches the class.
        if (channels > 2)
            plugin.SetRequestedChannelMode(11);
        adapter.SetHostChannelCounts(channels, channels);
        adapter.SetSampleRate(48000);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    Signal Run(const Signal& input, int32_t block) { return testsupport::RunInBlocks(adapter, input, block); }

    ZModule module;
    ZVolumePanoramaPlugin plugin;
    testsupport::TestAdapter adapter;
};

// Sets a value as processing takes it, with no ramp from the one before.
void Hold(ZValueParameter& p, double v)
{
    p.GetValue().Set(v);
    p.CommitEffective();
}

// Turns decibels into an amplitude factor: 6 gives about 1.995, -6 about 0.501 and 0 exactly 1.
double Db(double db) { return std::pow(10.0, db / 20.0); }

struct VolPanSettings
{
    // The defaults leave a signal unchanged. The tests fill this by position, so the order volume,
    // gain, pan, law, left, right, width must not change without changing those lists.
    double volume = 1, gain = 0, pan = 0, law = 6, left = 0, right = 0, width = 0;
};

void Apply(ZVolumePanoramaPlugin& plugin, const VolPanSettings& s)
{
    Hold(plugin.volume, s.volume);
    Hold(plugin.gain, s.gain);
    Hold(plugin.panorama, s.pan);
    Hold(plugin.panoramaLaw, s.law);
    Hold(plugin.gainLeft, s.left);
    Hold(plugin.gainRight, s.right);
    Hold(plugin.widening, s.width);
}

// The module's formulas, per sample, in double.
void Reference(const VolPanSettings& s, double& l, double& r)
{
    // Volume counts squared: 0.5 gives a factor of 0.25, about -12 dB.
    const double g = Db(s.gain) * s.volume * s.volume;
    l *= g * Db(s.left);
    r *= g * Db(s.right);
    const double p = std::clamp(s.pan, -1.0, 1.0);
    if (std::fabs(p) >= 1e-10)
    {
        // The law sets the level at the far side, relative to 6: law 6 gives 1 and law 3 about
        // 0.708.
        const double c = Db(s.law - 6);
        // The factor moves in a straight line from 1 at the centre to c at the side. Pan -0.5 with
        // law -12 has c about 0.126, so k is about 0.563.
        const double k = std::fabs(c - 1) < 1e-5 ? 1.0 : 1 + (c - 1) * std::fabs(p);
        // Both inputs are copied first, because l is overwritten before r is computed from the old
        // left value.
        const double L = l, R = r;
        if (p >= 0)
        {
            // The part taken from the left is added to the right instead of being lost: at p = 0.3
            // the left keeps 0.7 L and the right gets R + 0.3 L, before k.
            l = k * (1 - p) * L;
            r = k * (R + p * L);
        }
        else
        {
            // Here p is negative, so subtracting p * R adds to the left and 1 + p shrinks the
            // right.
            l = k * (L - p * R);
            r = k * (1 + p) * R;
        }
    }
    if (std::fabs(s.width) >= 1e-10)
    {
        const double w = 1 + s.width;
        // The scale follows the width. At width 0, w is 1 and k is 0.5, so l becomes 0.5 * 2L = L;
        // at -1, w is 0 and both sides become the same sum.
        const double k = 0.5 / std::sqrt(0.5 + 0.5 * w * w);
        const double L = l, R = r;
        l = k * ((1 + w) * L + (1 - w) * R);
        r = k * ((1 + w) * R + (1 - w) * L);
    }
}
}  // namespace volpantest

using namespace volpantest;

TEST(ZVolumePanoramaProcessing, DefaultsPassTheInputExactly)
{
    VolPanRig rig;
    const Signal in = testsupport::Noise(2, 3000, 7);
    // Compares for equality with no tolerance, so the default settings may not alter even the last
    // bit of a sample.
    EXPECT_EQ(rig.Run(in, 512), in);
    // In place as well.
    Signal buffer = in;
    float* p[2] = {buffer[0].data(), buffer[1].data()};
    rig.adapter.ProcessAudio(p, p, 3000);
    EXPECT_EQ(buffer, in);
    EXPECT_EQ(rig.plugin.GetTailLength(), 0);
    EXPECT_EQ(rig.plugin.GetTotalLatency(), 0);
}

TEST(ZVolumePanoramaProcessing, StagesFollowTheirLaws)
{
    struct Case
    {
        const char* name;
        VolPanSettings s;
    };
    VolPanSettings volumeHalf;
    volumeHalf.volume = 0.5;
    VolPanSettings silent;
    silent.volume = 0;
    VolPanSettings plus6;
    plus6.gain = 6;
    VolPanSettings sides;
    sides.left = -9, sides.right = 4.5;
    VolPanSettings right6;
    right6.pan = 1;
    VolPanSettings right3 = right6;
    right3.law = 3;
    VolPanSettings right0 = right6;
    right0.law = 0;
    VolPanSettings halfLeft;
    halfLeft.pan = -0.5;
    VolPanSettings lawMinus12 = halfLeft;
    lawMinus12.law = -12;
    VolPanSettings mono;
    mono.width = -1;
    VolPanSettings wide;
    wide.width = 2;
    VolPanSettings all;
    // By position: volume 0.8, gain -3, pan 0.3, law 2, left 1.5, right -2, width 0.7, so every
    // stage of the reference is active at once.
    all = {0.8, -3, 0.3, 2, 1.5, -2, 0.7};
    const Case cases[] = {
        {"volume 0.5", volumeHalf}, {"volume 0", silent},   {"gain +6", plus6},     {"sides", sides},
        {"right 6 dB", right6},     {"right 3 dB", right3}, {"right 0 dB", right0}, {"left half", halfLeft},
        {"law -12", lawMinus12},    {"mono", mono},         {"wide", wide},         {"all", all}};
    const Signal in = testsupport::Noise(2, 2048, 3);
    for (const Case& c : cases)
    {
        // A new rig for each case, so nothing carries over from the settings before.
        VolPanRig rig;
        Apply(rig.plugin, c.s);
        const Signal out = rig.Run(in, 256);
        for (size_t i = 0; i < in[0].size(); ++i)
        {
            double l = in[0][i], r = in[1][i];
            Reference(c.s, l, r);
            // The tolerance is absolute for small samples and grows with the expected value for
            // larger ones, as the module's output is float and the reference double.
            ASSERT_NEAR(out[0][i], l, 2e-6 * (1 + std::fabs(l))) << c.name << " at " << i;
            ASSERT_NEAR(out[1][i], r, 2e-6 * (1 + std::fabs(r))) << c.name << " at " << i;
        }
    }
}

TEST(ZVolumePanoramaProcessing, TheEdgeFiguresHold)
{
    VolPanRig rig;
    EXPECT_EQ(rig.plugin.volume.NormalizedToText(0.0), ZString("silence"));
    EXPECT_NEAR(20 * std::log10(0.5 * 0.5), -12.04, 0.01);
    const Signal in = {{0.5f, 0.25f}, {0.125f, -0.5f}};
    struct Case
    {
        double pan, law;
        float l0, r0;
    };
    // Only the first sample, L = 0.5 and R = 0.125, is checked. Hard right at law 6 gives 0.125 +
    // 0.5 = 0.625, and lower laws scale that sum. Pan -0.5 gives 0.5 + 0.5 * 0.125 on the left and
    // 0.5 * 0.125 on the right.
    const Case cases[] = {{1, 6, 0.0f, 0.625f},
                          {1, 3, 0.0f, float(Db(-3) * 0.625)},
                          {1, 0, 0.0f, float(Db(-6) * 0.625)},
                          {-0.5, 6, 0.5f + 0.0625f, 0.0625f}};
    for (const Case& c : cases)
    {
        VolPanRig one;
        VolPanSettings s;
        s.pan = c.pan;
        s.law = c.law;
        Apply(one.plugin, s);
        const Signal out = one.Run(in, 2);
        EXPECT_NEAR(out[0][0], c.l0, 1e-6) << c.pan << " " << c.law;
        EXPECT_NEAR(out[1][0], c.r0, 1e-6) << c.pan << " " << c.law;
    }
    // Widening -1: both channels carry (L + R) / sqrt 2; 2: L' = (4L - 2R) / sqrt 5.
    for (double width : {-1.0, 2.0})
    {
        VolPanRig one;
        VolPanSettings s;
        s.width = width;
        Apply(one.plugin, s);
        const Signal out = one.Run(in, 2);
        // The expected left values are about 0.442 for width -1 and 0.391 for width 2.
        const double l = width < 0 ? (0.5 + 0.125) / std::sqrt(2.0) : (4 * 0.5 - 2 * 0.125) * 0.5 / std::sqrt(5.0);
        EXPECT_NEAR(out[0][0], l, 1e-6) << width;
    }
}

TEST(ZVolumePanoramaProcessing, AMovedGainRampsAcrossOneBlock)
{
    VolPanRig rig;
    const int32_t n = 64;
    const Signal ones(2, std::vector<float>(size_t(n), 1.0f));
    // Settles the gain at its default, so the ramp that follows has a known start of 1.
    rig.Run(ones, n);
    rig.plugin.gain.GetValue().Set(6.0);
    // Unlike Hold, this stores the effective value without committing it, so the next block ramps
    // towards it.
    rig.plugin.gain.StoreEffective(6.0);
    const Signal first = rig.Run(ones, n);
    const Signal second = rig.Run(ones, n);
    const double end = Db(6);
    for (int32_t i = 0; i < n; ++i)
    {
        // Sample 0 still has gain 1 and sample 32 of 64 about 1.498. The end value itself is first
        // reached at the start of the next block.
        EXPECT_NEAR(first[0][size_t(i)], 1 + (end - 1) * i / n, 1e-5) << i;
        EXPECT_NEAR(second[0][size_t(i)], end, 1e-6) << i;
    }
}

TEST(ZVolumePanoramaProcessing, APanRampBeyondTheRangeEndsAtTheSide)
{
    VolPanRig rig;
    VolPanSettings s;
    s.pan = 0.9;
    Apply(rig.plugin, s);
    const int32_t n = 32;
    const Signal ones(2, std::vector<float>(size_t(n), 1.0f));
    rig.Run(ones, n);
    // The target lies past the right end of the range. One block carries the ramp and the next is
    // measured once it has settled.
    rig.plugin.panorama.StoreEffective(1.5);
    rig.Run(ones, n);
    const Signal held = rig.Run(ones, n);
    // Hard right: L' = 0, R' = R + L.
    EXPECT_NEAR(held[0][size_t(n - 1)], 0.0, 1e-6);
    EXPECT_NEAR(held[1][size_t(n - 1)], 2.0, 1e-6);
}

TEST(ZVolumePanoramaProcessing, MonoAndExtraChannelsTakeOnlyTheirStages)
{
    VolPanSettings s = {0.5, 6, 1, 0, -6, 12, 2};
    {
        VolPanRig rig(1);
        Apply(rig.plugin, s);
        const Signal in = testsupport::Noise(1, 256, 5);
        const Signal out = rig.Run(in, 64);
        // One channel takes volume, gain and the left gain but neither pan nor width: about 1.995
        // * 0.25 * 0.501 = 0.25.
        const double g = Db(6) * 0.25 * Db(-6);
        for (size_t i = 0; i < in[0].size(); ++i)
            ASSERT_NEAR(out[0][i], in[0][i] * g, 1e-6);
    }
    {
        VolPanRig rig(3);
        Apply(rig.plugin, s);
        const Signal in = testsupport::Noise(3, 256, 6);
        const Signal out = rig.Run(in, 64);
        // The third channel takes volume and gain only, about 0.499, while the first two still
        // follow the whole stereo reference.
        const double g = Db(6) * 0.25;
        for (size_t i = 0; i < in[0].size(); ++i)
        {
            ASSERT_NEAR(out[2][i], in[2][i] * g, 1e-6);
            double l = in[0][i], r = in[1][i];
            Reference(s, l, r);
            ASSERT_NEAR(out[0][i], l, 2e-6 * (1 + std::fabs(l)));
            ASSERT_NEAR(out[1][i], r, 2e-6 * (1 + std::fabs(r)));
        }
    }
}

TEST(ZVolumePanoramaProcessing, AnImpulseComesOutAtOnce)
{
    VolPanRig rig;
    Apply(rig.plugin, {0.7, 3, -0.4, 9, 1, -1, 0.5});
    Signal in(2, std::vector<float>(64, 0.0f));
    in[0][0] = in[1][0] = 1.0f;
    const Signal out = rig.Run(in, 64);
    EXPECT_EQ(rig.plugin.GetTotalLatency(), 0);
    EXPECT_NE(out[0][0], 0.0f);
    // Every sample after the first must be exactly zero, so these settings leave no trace of the
    // impulse behind.
    for (size_t i = 1; i < 64; ++i)
        EXPECT_EQ(out[0][i], 0.0f) << i;
}

TEST(ZVolumePanoramaProcessing, AnyBlockSplitGivesTheSameOutput)
{
    const Signal in = testsupport::Noise(2, 9000, 11);
    Signal reference;
    // The first size supplies the reference, in blocks of 4096, 4096 and 808, and the others must
    // match it bit for bit. The settings are held, so no ramp depends on the block length.
    for (int32_t block : {4096, 1, 7, 64, 1000})
    {
        VolPanRig rig;
        Apply(rig.plugin, {0.6, 4, 0.35, 1, -2, 3, -0.4});
        const Signal out = rig.Run(in, block);
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference) << block;
    }
}

TEST(ZVolumePanoramaProcessing, AutomatingEveryParameterAllocatesNothing)
{
    VolPanRig rig;
    const Signal in = testsupport::Noise(2, 128, 2);
    Signal out(2, std::vector<float>(128));
    Signal buffer = in;
    float* ip[2] = {buffer[0].data(), buffer[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    // One block runs before counting starts, so work done only on the first block is not counted.
    rig.adapter.ProcessAudio(ip, op, 128);
    ZValueParameter* all[] = {&rig.plugin.volume,      &rig.plugin.gain,     &rig.plugin.panorama,
                              &rig.plugin.panoramaLaw, &rig.plugin.gainLeft, &rig.plugin.gainRight,
                              &rig.plugin.widening};
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            for (int32_t block = 0; block < 64; ++block)
            {
                // Every parameter gets a new value before each block, and the sine keeps it within
                // 0 to 1.
                for (ZValueParameter* p : all)
                    p->SetEffectiveNormalized(0.5 + 0.5 * std::sin(block * 0.7 + double(p - all[0])));
                rig.adapter.ProcessAudio(ip, op, 128);
            }
        });
    EXPECT_TRUE(counts.Clean()) << counts;
    // Each block overwrites out, so this looks at the last block only.
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v));
}

TEST(ZVolumePanoramaProcessing, StateRoundTripsAndACorruptOneChangesNothing)
{
    SetWarningBoxHook(&RecordVolPanWarning);
    VolPanRig source;
    Apply(source.plugin, {0.6, 4, 0.35, 1, -2, 3, -0.4});
    ZBuffer chunk;
    ASSERT_TRUE(source.adapter.SaveState(chunk));
    // A copy of the bytes, used both for comparison and for cutting the state short.
    const std::vector<uint8_t> saved(chunk.GetData(), chunk.GetData() + chunk.GetSize());

    VolPanRig target;
    ASSERT_TRUE(target.adapter.LoadState(saved.data(), int64_t(saved.size())));
    EXPECT_DOUBLE_EQ(target.plugin.panorama.GetCurrentValue(), 0.35);
    EXPECT_DOUBLE_EQ(target.plugin.widening.GetCurrentValue(), -0.4);
    ZBuffer again;
    ASSERT_TRUE(target.adapter.SaveState(again));
    // Saving again after a load must reproduce the same bytes, so no stored value may drift on the
    // way.
    EXPECT_EQ(std::vector<uint8_t>(again.GetData(), again.GetData() + again.GetSize()), saved);
    const Signal in = testsupport::Noise(2, 1000, 4);
    // Neither rig has processed audio yet, so both start alike and must agree exactly.
    EXPECT_EQ(target.Run(in, 100), source.Run(in, 100));

    VolPanRig fresh;
    ZBuffer before;
    ASSERT_TRUE(fresh.adapter.SaveState(before));
    // Cuts the state to one byte, to half, and to all but its last byte; each of these must be
    // refused.
    for (size_t length : {size_t(1), saved.size() / 2, saved.size() - 1})
    {
        lastVolPanWarning.clear();
        EXPECT_FALSE(fresh.adapter.LoadState(saved.data(), int64_t(length))) << length;
        // A find at position 0 makes this a starts-with test, so the rest of the message may vary.
        EXPECT_EQ(lastVolPanWarning.rfind("Error loading plugin settings for ZSFVolumePanorama.\n\n", 0), 0u)
            << lastVolPanWarning;
    }
    ZBuffer after;
    ASSERT_TRUE(fresh.adapter.SaveState(after));
    // The state after three refused loads must equal the one taken before them, byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(after.GetData(), after.GetData() + after.GetSize()),
              std::vector<uint8_t>(before.GetData(), before.GetData() + before.GetSize()));
    SetWarningBoxHook(nullptr);
}
