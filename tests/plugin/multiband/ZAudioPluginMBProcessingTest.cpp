/*
 * Runs noise, tones and impulses through the multiband module and compares the output with sums,
 * gains and delays worked out independently. Configure() sets up a rig with a given crossover
 * type, slope and number of bands, and most tests then change single switches and run again. The
 * reference is the input itself, the analog crossover's all-pass output, or bands recorded alone
 * with the others muted. The later tests turn to the audio thread: allocation while the crossover
 * is automated, the hand-over of filters built in the background, the analyzer feed, and control
 * calls made while audio runs.
 */
#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/crossover/ZAnalogCrossover.h"
#include "platform/ZThreadYield.h"
#include "tests/plugin/multiband/ZMultibandTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

using mbtest::MBRig;
using mbtest::ModuleOptions;

namespace
{
constexpr size_t kLength = 8192;
// Ascending split points in Hz. A rig with n bands uses the first n - 1 of them.
const double kWideLimits[5] = {1500.0, 4000.0, 7000.0, 11000.0, 16000.0};

// A rig with n bands of unit gain whose limits are far apart (no overlapping FIR transitions).
void Configure(MBRig& rig, int32_t type, int32_t slope, int32_t n)
{
    // The band count comes first and the set-up last, so that the set-up sees the final limits,
    // slope and type. With one band the loop sets no limit at all.
    rig.plugin.SetBandCount(n);
    for (int32_t j = 0; j + 1 < n; ++j)
        mbtest::SetLimitHz(rig.plugin, j, kWideLimits[j]);
    rig.plugin.crossoverMode.GetValue().Set(slope);
    rig.plugin.crossoverType.GetValue().Set(type);
    rig.Setup();
}

// The analog crossover's summed phase: every point's all-pass, as the plug-in's engine designs them.
std::vector<float> AllPassReference(MBRig& rig, const std::vector<float>& input)
{
    ZAnalogCrossover& analog = rig.plugin.GetCrossoverEngine().GetAnalog();
    // One band has no split point and so no phase shift.
    if (rig.plugin.GetBandCount() < 2)
        return input;
    // A fresh bank starts from silence, as the filters of a newly built rig do, so both outputs
    // agree from the first sample on.
    ZCrossoverBank bank;
    std::vector<float> out(input.size());
    analog.ProcessAllPass(bank, 1, input.data(), out.data(), int32_t(input.size()));
    return out;
}

// Measures one frequency by correlating the signal with a complex exponential. The factor 2 / N
// turns the sum into the amplitude of a real sine. The result is exact when the measured part
// holds whole periods: 4800 samples at 48 kHz do so for any multiple of 10 Hz.
double Amplitude(const std::vector<float>& x, size_t from, double f, double rate)
{
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * double(i) / rate);
    return 2.0 * std::abs(sum) / double(x.size() - from);
}

// The same sine of amplitude 0.5 in both channels, at a fixed rate of 48 kHz.
std::vector<std::vector<float>> Tone(double f, size_t n)
{
    std::vector<std::vector<float>> s(2, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
        s[0][i] = s[1][i] = float(0.5 * std::sin(2.0 * std::numbers::pi * f * double(i) / 48000.0));
    return s;
}
}  // namespace

TEST(ZAudioPluginMBProcessing, BandsOfEveryFrequencyKindAddUpToTheDelayedInputForOneToSixBands)
{
    const auto input = testsupport::Noise(2, kLength, 5);
    struct Case
    {
        int32_t type;
        int32_t slope;
        double tolerance;
        bool allPass;  // the sum carries the analog crossover's phase
    };
    // Tolerances differ by type and slope, so a new case needs its own. With type 0, slopes 3 and
    // up sum to an all-pass, which keeps the level but not the waveform, and so they are compared
    // with the all-pass reference.
    const Case cases[] = {{0, 0, 1e-5, false}, {0, 1, 1e-5, false}, {0, 3, 2e-4, true},  {0, 4, 2e-4, true},
                          {0, 5, 2e-4, true},  {0, 6, 2e-4, true},  {0, 7, 2e-4, true},  {1, 3, 5e-3, false},
                          {1, 6, 5e-3, false}, {2, 3, 2e-4, false}, {3, 3, 3e-2, false}, {5, 3, 1e-5, false},
                          {6, 3, 1e-5, false}, {10, 3, 1e-6, false}};
    for (const Case& c : cases)
        for (int32_t n = 1; n <= 6; ++n)
        {
            SCOPED_TRACE(testing::Message() << "type " << c.type << ", slope " << c.slope << ", bands " << n);
            MBRig rig;
            Configure(rig, c.type, c.slope, n);
            const auto out = rig.Run(input, 480);
            const size_t latency = size_t(rig.plugin.GetLatency());
            // The bands of this rig add no latency themselves, so the whole delay has to be the
            // crossover's.
            EXPECT_EQ(rig.plugin.GetLatency(), rig.plugin.GetCrossoverLatency());
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const std::vector<float> expected = c.allPass ? AllPassReference(rig, input[ch]) : input[ch];
                // The output is compared with the expected signal shifted by the latency.
                EXPECT_LT(mbtest::MaxDifference(out[ch], expected, 0, latency), c.tolerance);
            }
        }
}

TEST(ZAudioPluginMBProcessing, TwelveDecibelBandsSumFlatInMagnitude)
{
    for (int32_t n = 2; n <= 6; ++n)
    {
        MBRig rig;
        Configure(rig, 0, 2, n);
        for (double f : {60.0, 1000.0, 5000.0, 12000.0})
        {
            // Twice as long as the measured part: the first 4800 samples let the filters settle
            // and are skipped.
            const auto out = rig.Run(Tone(f, 9600), 512);
            // The first-order all-pass (pole e^-w) only approximates the bilinear pair's phase, so the sum is flat
            // within a fraction of a decibel rather than exactly.
            EXPECT_NEAR(20.0 * std::log10(Amplitude(out[0], 4800, f, 48000.0) / 0.5), 0.0, 0.25) << n << " " << f;
        }
    }
}

TEST(ZAudioPluginMBProcessing, ParallelGivesEveryBandTheWholeInput)
{
    const auto input = testsupport::Noise(2, 2048, 6);
    for (int32_t n = 1; n <= 6; ++n)
    {
        MBRig rig;
        Configure(rig, 7, 3, n);
        const auto out = rig.Run(input, 256);
        // Nothing is split, so n bands of unit gain add up to n times the input, for example 3
        // times with three bands.
        for (size_t i = 0; i < input[0].size(); ++i)
            ASSERT_NEAR(out[0][i], float(n) * input[0][i], 1e-5) << n;
        EXPECT_EQ(rig.plugin.GetLatency(), 0);
    }
}

TEST(ZAudioPluginMBProcessing, LevelSplitOfTwoBandsFollowsItsGainLaw)
{
    MBRig rig;
    Configure(rig, 4, 3, 2);
    // Limit position 0.5 (-12.04 dB), slope 0.5 (1.35 dB per dB).
    rig.plugin.BandLimits[0]->Assign(ZBandLimitParameter::kLog10Min + 1.5);
    rig.plugin.levelValue.GetValue().Set(0.5);
    // The set value and the effective value are both written, so neither is left at the old level.
    rig.plugin.levelValue.StoreEffective(0.5);
    rig.Setup();
    // With band 1 muted, the output is band 0 alone.
    rig.plugin.BandMutes[1]->SetNormalized(1.0);
    const auto input = testsupport::Noise(2, 1024, 8);
    auto out = rig.Run(input, 256);
    // At the threshold band 0 is 6 dB down.
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(out[0][i], input[0][i] * std::pow(10.0, -6.0 / 20.0), 1e-5);
    // At 0 dB band 0 is about 22.3 dB down, band 1 at full level.
    rig.plugin.levelValue.GetValue().Set(1.0);
    rig.plugin.levelValue.StoreEffective(1.0);
    rig.Run(input, 256);  // the level ramps over one block
    out = rig.Run(input, 256);
    // The threshold in dB, about -12.04. At a level of 0 dB band 0 is changed by 1.35 x -12.04 -
    // 6, about -22.3 dB.
    const double t = 20.0 * std::log10(0.25);
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(out[0][i], input[0][i] * std::pow(10.0, (1.35 * t - 6.0) / 20.0), 1e-5);
    // The mutes are swapped, so from here on band 1 is the one that is heard.
    rig.plugin.BandMutes[1]->SetNormalized(0.0);
    rig.plugin.BandMutes[0]->SetNormalized(1.0);
    out = rig.Run(input, 256);
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(out[0][i], input[0][i], 1e-5);
    // A control value of 0 is -80 dB on every sample: band 1 is 1.35 x (-80 - upper edge) dB down.
    rig.plugin.levelValue.GetValue().Set(0.0);
    rig.plugin.levelValue.StoreEffective(0.0);
    rig.Run(input, 256);
    out = rig.Run(input, 256);
    // The upper edge is about -12.04 + 4.44 = -7.60 dB. From there down to -80 dB, band 1 falls by
    // 1.35 x 72.4, about 97.7 dB. That is a factor of roughly 0.000013, so a looser tolerance
    // could hardly tell it from silence.
    const double upper = t + 6.0 / 1.35;
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_NEAR(out[0][i], input[0][i] * std::pow(10.0, 1.35 * (-80.0 - upper) / 20.0), 1e-6);
}

TEST(ZAudioPluginMBProcessing, ReportedLatencyIsTheMeasuredDelayOfAnImpulse)
{
    struct Case
    {
        int32_t type;
        int32_t slope;
        std::vector<int32_t> latencies;
    };
    // The parallel and serial types get the same three latencies, so the peak shows the
    // difference: it moves from 100 to 130 when the slowest band counts and to 160 when the
    // latencies add up.
    const Case cases[] = {
        {0, 0, {0, 64, 32}}, {2, 3, {0, 64, 32}}, {7, 3, {10, 30, 20}}, {10, 3, {10, 30, 20}},
        {5, 3, {0, 100, 7}}, {0, 0, {0, 0, 0}},   {1, 4, {16, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        ModuleOptions options;
        options.bands = 3;
        options.latencies = c.latencies;
        // 0x08 turns on the latency compensation. Without it, bands of different latency would put
        // their shares of the impulse at different places.
        options.features2 = 0x41 | 0x08;
        MBRig rig(options);
        Configure(rig, c.type, c.slope, 3);
        const auto out = rig.Run(mbtest::Impulse(2, kLength, 100), 512);
        // The impulse sits at sample 100, so its peak must come out later by just the reported
        // latency.
        EXPECT_EQ(mbtest::PeakIndex(out[0]), size_t(100 + rig.plugin.GetLatency()));
        EXPECT_EQ(mbtest::PeakIndex(out[1]), size_t(100 + rig.plugin.GetLatency()));
    }
}

TEST(ZAudioPluginMBProcessing, AlignmentAndDryDelaysFollowTheBands)
{
    ModuleOptions options;
    options.bands = 3;
    options.latencies = {0, 64, 0};
    options.features2 = 0x41 | 0x08;
    MBRig rig(options);
    Configure(rig, 0, 0, 3);
    ZAudioPluginMB& p = rig.plugin;
    ASSERT_TRUE(p.IsAlignActive());
    ASSERT_TRUE(p.IsDryActive());
    EXPECT_EQ(p.GetBandAlignDelays().GetLineCount(0), 2);
    // Each band is delayed by the difference to the slowest one: 64 - 0 for bands 0 and 2, and 64
    // - 64 = 0 for band 1. The first index is the band, the second the channel.
    EXPECT_EQ(p.GetBandAlignDelays().Line(0, 0).GetRequestedDelay(), 64);
    EXPECT_EQ(p.GetBandAlignDelays().Line(1, 1).GetRequestedDelay(), 0);
    EXPECT_EQ(p.GetBandAlignDelays().Line(2, 0).GetRequestedDelay(), 64);
    // The dry signal of a band has to wait for that band's own plug-in, so here band 1 has the 64
    // and the others 0.
    EXPECT_EQ(p.GetBandDryDelays().Line(1, 0).GetRequestedDelay(), 64);
    EXPECT_EQ(p.GetBandDryDelays().Line(0, 0).GetRequestedDelay(), 0);
    // Bypassing the slow band: every latency is 0, no delays run; the switch allocates nothing.
    auto input = testsupport::Noise(2, 512, 3);
    std::vector<std::vector<float>> output(2, std::vector<float>(512));
    float* in[2] = {input[0].data(), input[1].data()};
    float* out[2] = {output[0].data(), output[1].data()};
    // One block runs before the switches are tested, so first-use work does not fall into the
    // measured calls.
    rig.adapter.ProcessAudio(in, out, 512);
    p.BandBypasses[1]->SetNormalized(1.0);
    EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(in, out, 512));
    EXPECT_FALSE(p.IsAlignActive());
    EXPECT_FALSE(p.IsDryActive());
    p.BandBypasses[1]->SetNormalized(0.0);
    // Turning the slow band on again brings the delays back within the block, again without
    // allocating.
    EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(in, out, 512));
    EXPECT_TRUE(p.IsAlignActive());

    // One band of latency 32: a dry set of two lines, no alignment.
    options.latencies = {32};
    MBRig one(options);
    Configure(one, 0, 3, 1);
    // With a single band there is no other band to line up with, while the dry signal still has to
    // wait 32 samples for the plug-in.
    EXPECT_FALSE(one.plugin.IsAlignActive());
    ASSERT_TRUE(one.plugin.IsDryActive());
    EXPECT_EQ(one.plugin.GetBandDryDelays().GetLineCount(0), 2);
    EXPECT_EQ(one.plugin.GetBandDryDelays().Line(0, 1).GetRequestedDelay(), 32);

    // Without the compensation bit nothing is ever delayed.
    options.latencies = {0, 64, 0};
    options.features2 = 0x41;
    MBRig off(options);
    Configure(off, 0, 0, 3);
    EXPECT_FALSE(off.plugin.IsAlignActive());
    EXPECT_TRUE(off.plugin.GetBandAlignDelays().IsEmpty());
    EXPECT_TRUE(off.plugin.GetBandDryDelays().IsEmpty());
}

TEST(ZAudioPluginMBProcessing, BandSwitchesAndGainsActOnTheirBandOnly)
{
    // "6dB/oct A": the bands add up to the input exactly, so each band's share is known.
    const auto input = testsupport::Noise(2, 2048, 9);
    MBRig reference;
    Configure(reference, 0, 0, 3);
    // The bands alone, each from a run with the other two muted.
    std::vector<std::vector<std::vector<float>>> bands;
    // Muting the other two bands leaves one band's share of the split. These recordings are the
    // building blocks for the expected outputs below.
    for (int32_t b = 0; b < 3; ++b)
    {
        MBRig rig;
        Configure(rig, 0, 0, 3);
        for (int32_t o = 0; o < 3; ++o)
            rig.plugin.BandMutes[o]->SetNormalized(o == b ? 0.0 : 1.0);
        bands.push_back(rig.Run(input, 256));
    }
    // Adds up three contributions for each sample. Despite its name, weight returns the band's
    // finished sample, already scaled, and not a bare factor. That lets the panorama case mix two
    // channels.
    auto expect = [&](const std::vector<std::vector<float>>& out, auto weight)
    {
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[0].size(); ++i)
            {
                double v = 0.0;
                for (int32_t b = 0; b < 3; ++b)
                    v += weight(b, ch, i);
                ASSERT_NEAR(out[ch][i], v, 2e-5) << ch << " " << i;
            }
    };

    {
        MBRig rig;
        Configure(rig, 0, 0, 3);
        // 20 x log10(2) is about 6.02 dB, which doubles band 1 exactly.
        rig.plugin.BandGains[1]->GetValue().Set(20.0 * std::log10(2.0));
        rig.plugin.BandGains[1]->StoreEffective(20.0 * std::log10(2.0));
        // Set up again, so that the run starts with the new gain and not with a ramp from the old
        // one, which would spoil the first samples.
        rig.Setup();
        expect(rig.Run(input, 256),
               [&](int32_t b, size_t ch, size_t i) { return (b == 1 ? 2.0 : 1.0) * bands[size_t(b)][ch][i]; });
    }
    {
        // A bypassed band passes its split signal; the others run their plug-ins (gain 0.5).
        MBRig rig;
        Configure(rig, 0, 0, 3);
        for (auto* band : rig.plugin.bands)
            band->gain = 0.5;
        rig.plugin.BandBypasses[2]->SetNormalized(1.0);
        expect(rig.Run(input, 256),
               [&](int32_t b, size_t ch, size_t i) { return (b == 2 ? 1.0 : 0.5) * bands[size_t(b)][ch][i]; });
    }
    {
        // Band panorama 1 empties the band's left channel into its right.
        MBRig rig;
        Configure(rig, 0, 0, 3);
        rig.plugin.BandPanoramas[0]->GetValue().Set(1.0);
        rig.plugin.BandPanoramas[0]->StoreEffective(1.0);
        rig.Setup();
        expect(rig.Run(input, 256),
               [&](int32_t b, size_t ch, size_t i)
               {
                   if (b != 0)
                       return double(bands[size_t(b)][ch][i]);
                   // The left channel is empty and the right one carries the sum of both, without
                   // any scaling.
                   return ch == 0 ? 0.0 : double(bands[0][0][i]) + double(bands[0][1][i]);
               });
    }
    {
        // Dry/wet 50 % over band plug-ins of gain 0.5: each band mixes its input and its output.
        MBRig rig;
        Configure(rig, 0, 0, 3);
        for (auto* band : rig.plugin.bands)
            band->gain = 0.5;
        rig.plugin.dryWet.GetValue().Set(0.5);
        rig.plugin.dryWet.StoreEffective(0.5);
        rig.Setup();
        // Half of the input plus half of the output at gain 0.5 is 0.5 + 0.25 = 0.75.
        expect(rig.Run(input, 256), [&](int32_t b, size_t ch, size_t i) { return 0.75 * bands[size_t(b)][ch][i]; });
    }
}

TEST(ZAudioPluginMBProcessing, AMutedAndABypassedBandLeaveTheBypassedSplitTimesTheOutputGain)
{
    const auto input = testsupport::Noise(2, 2048, 18);
    MBRig alone;
    Configure(alone, 0, 0, 2);
    // Band 1 on its own, with unit gain, is the expected split signal.
    alone.plugin.BandMutes[0]->SetNormalized(1.0);
    const auto band = alone.Run(input, 256);
    MBRig rig;
    Configure(rig, 0, 0, 2);
    // A gain of 0.25 would show at once if the bypassed band still ran its plug-in.
    for (auto* b : rig.plugin.bands)
        b->gain = 0.25;
    rig.plugin.BandMutes[0]->SetNormalized(1.0);
    rig.plugin.BandBypasses[1]->SetNormalized(1.0);
    rig.plugin.outputGain.GetValue().Set(6.0);
    rig.plugin.outputGain.StoreEffective(6.0);
    rig.Setup();
    const auto out = rig.Run(input, 256);
    // 6 dB is a factor of about 1.995. The output gain applies although no band plug-in is heard.
    const double g = std::pow(10.0, 6.0 / 20.0);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 2048; ++i)
            ASSERT_NEAR(out[ch][i], g * band[ch][i], 1e-5);
}

TEST(ZAudioPluginMBProcessing, SerialRunsTheBandsOneAfterAnother)
{
    const auto input = testsupport::Noise(2, 2048, 10);
    MBRig rig;
    Configure(rig, 10, 3, 3);
    rig.plugin.bands[0]->gain = 0.5;
    rig.plugin.bands[1]->gain = 0.5;
    rig.plugin.bands[2]->gain = 0.5;
    auto out = rig.Run(input, 256);
    // Three gains of 0.5 in a row give 0.125. Side by side they would give 1.5.
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_NEAR(out[0][i], 0.125f * input[0][i], 1e-6);
    // Muting changes nothing; bypassing passes the previous band's output on.
    rig.plugin.BandMutes[1]->SetNormalized(1.0);
    rig.plugin.BandBypasses[2]->SetNormalized(1.0);
    out = rig.Run(input, 256);
    // Bands 0 and 1 still apply 0.5 each in spite of the mute, and band 2 drops out: 0.25.
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_NEAR(out[0][i], 0.25f * input[0][i], 1e-6);
}

TEST(ZAudioPluginMBProcessing, SerialBandsReadTheSideChainInputNotStaleMemory)
{
    // Band plug-ins with a side-chain port: every band's side-chain slots carry the plug-in's side-chain input.
    class SideChainBand : public mbtest::Band
    {
    public:
        SideChainBand() : mbtest::Band(0, 2) {}
        // Copies the side-chain input to the output and ignores the main input. The channels of
        // the second port start one stride after those of the first.
        void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override
        {
            const int32_t stride = GetChannelsPerPort();
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < n; ++i)
                    outputs[c][i] = inputs[stride + c][i];
        }
    };
    class SideChainModule : public ZAudioPluginMB
    {
    public:
        SideChainModule() : ZAudioPluginMB(ZString("Side Multiband"))
        {
            for (int32_t b = 0; b < 3; ++b)
                AddBandPlugin(std::make_unique<SideChainBand>());
            SetPortLayout(2, 2, 1);
        }
        // The host's four inputs are two stereo buses.
        int32_t AdjustChannelCount(int32_t) const override { return 2; }
    } plugin;
    testsupport::TestAdapter adapter(plugin);
    plugin.Initialize();
    // Four input channels make two stereo buses. The format is given after Initialize() and before
    // the processing set-up, which turns it into the port layout checked below.
    adapter.SetHostChannelCounts(4, 2);
    adapter.SetSampleRate(48000);
    adapter.SetMaxBlockSize(512);
    adapter.ApplyProcessingSetup(false);
    ASSERT_EQ(plugin.GetInputPortCount(), 2);
    plugin.crossoverType.GetValue().Set(10);
    // The type was written directly into the parameter, so the module is set up again before audio
    // runs.
    plugin.Setup();
    auto input = testsupport::Noise(4, 1024, 11);
    const auto out = testsupport::RunInBlocks(adapter, input, 256);
    for (size_t i = 0; i < 1024; ++i)
    {
        // Host channels 2 and 3 are the side chain. The last of three bands in a row determines
        // the output, so the match shows that the side chain reaches it unchanged.
        ASSERT_NEAR(out[0][i], input[2][i], 1e-6);
        ASSERT_NEAR(out[1][i], input[3][i], 1e-6);
    }
}

TEST(ZAudioPluginMBProcessing, OneBandWithAndWithoutMaster)
{
    const auto input = testsupport::Noise(2, 1024, 12);
    ModuleOptions options;
    options.defaultBandCount = 1;
    MBRig rig(options);
    rig.plugin.bands[0]->gain = 0.5;
    auto out = rig.Run(input, 256);
    EXPECT_NEAR(out[0][100], 0.5f * input[0][100], 1e-6);
    rig.plugin.BandMutes[0]->SetNormalized(1.0);
    out = rig.Run(input, 256);
    // Compared exactly: a muted band leaves true zeros and not just a very low level.
    EXPECT_EQ(out[0][100], 0.0f);
    rig.plugin.BandMutes[0]->SetNormalized(0.0);
    rig.plugin.BandBypasses[0]->SetNormalized(1.0);
    out = rig.Run(input, 256);
    EXPECT_NEAR(out[0][100], input[0][100], 1e-6);

    options.master = true;
    MBRig master(options);
    master.plugin.master->gain = 0.25;
    master.plugin.bands[0]->gain = 0.5;
    out = master.Run(input, 256);
    // The master follows the band, so the gains multiply: 0.5 x 0.25 = 0.125. Fed by a muted band,
    // it has nothing left to pass on.
    EXPECT_NEAR(out[1][200], 0.125f * input[1][200], 1e-6);
    master.plugin.BandMutes[0]->SetNormalized(1.0);
    out = master.Run(input, 256);
    EXPECT_EQ(out[1][200], 0.0f);
}

TEST(ZAudioPluginMBProcessing, TemporaryGainIsUndoneAndDryWetFadesTheOutputGain)
{
    const auto input = testsupport::Noise(2, 1024, 13);
    ModuleOptions options;
    options.features = 0x68 | 0x80;
    MBRig rig(options);
    Configure(rig, 0, 0, 3);
    rig.plugin.tempGain.GetValue().Set(6.0);
    rig.plugin.tempGain.StoreEffective(6.0);
    rig.Setup();
    auto out = rig.Run(input, 256);
    // The 6 dB are taken back after the bands. With bands of unit gain, nothing of them may
    // remain.
    EXPECT_LT(mbtest::MaxDifference(out[0], input[0]), 1e-5);

    MBRig faded;
    Configure(faded, 0, 0, 3);
    faded.plugin.outputGain.GetValue().Set(12.0);
    faded.plugin.outputGain.StoreEffective(12.0);
    // At fully dry the 12 dB output gain must not be heard either, so the output equals the input.
    faded.plugin.dryWet.GetValue().Set(0.0);
    faded.plugin.dryWet.StoreEffective(0.0);
    faded.Setup();
    out = faded.Run(input, 256);
    EXPECT_LT(mbtest::MaxDifference(out[0], input[0]), 1e-5);
    // Forced wet 1 wins over forced wet 0.
    faded.plugin.DryWet0 = faded.plugin.DryWet100 = true;
    out = faded.Run(input, 256);
    // Both switches are on and the full 12 dB, a factor of about 3.98, returns although the mix
    // parameter is still at 0.
    EXPECT_NEAR(out[0][300], std::pow(10.0, 12.0 / 20.0) * input[0][300], 1e-4);
}

TEST(ZAudioPluginMBProcessing, AChannelLeftUnprocessedGetsTheCrossoverPhase)
{
    MBRig rig;
    Configure(rig, 0, 3, 2);
    const auto input = testsupport::Noise(1, 1024, 14);
    std::vector<float> buffer = input[0];
    // Works in place, so the input is kept separately for the reference. A channel skipped by the
    // bands needs the same phase shift as the processed ones, or the two would no longer line up.
    rig.plugin.ProcessBypassed(buffer.data(), 1024, 1);
    const std::vector<float> expected = AllPassReference(rig, input[0]);
    EXPECT_LT(mbtest::MaxDifference(buffer, expected), 1e-5);
    // Another kind, or slope 0, leaves it unchanged.
    MBRig other;
    Configure(other, 0, 0, 2);
    // The first call has overwritten the buffer, so it is filled again. The comparison that
    // follows is exact.
    buffer = input[0];
    other.plugin.ProcessBypassed(buffer.data(), 1024, 1);
    EXPECT_EQ(buffer, input[0]);
}

TEST(ZAudioPluginMBProcessing, AutomatingTheCrossoverEveryBlockAllocatesNothingOnTheAudioThread)
{
    MBRig rig;
    Configure(rig, 0, 3, 4);
    ZAudioPluginMB& p = rig.plugin;
    // The analyser is fed on the same path.
    p.Analyzer.EnableWhenHidden = true;
    p.Analyzer.Shown = true;
    p.Analyzer.SuperResolution = true;
    p.Analyzer.SetSampleRate(48000, true);
    const auto input = testsupport::Noise(2, 256, 15);
    std::vector<std::vector<float>> output(2, std::vector<float>(256));
    // The input vectors are const and the cast merely fits the parameter type, so ProcessAudio
    // must not write to its inputs.
    float* in[2] = {const_cast<float*>(input[0].data()), const_cast<float*>(input[1].data())};
    float* out[2] = {output[0].data(), output[1].data()};
    // Warm up: every kind once, so that lazily built kernels and pools exist.
    for (int32_t type = 0; type <= 10; ++type)
    {
        mbtest::ChooseType(p, type);
        rig.adapter.ProcessAudio(in, out, 256);
    }
    mbtest::ChooseType(p, 0);
    // The shared pool brings up the rest of its workers after its first task, one after another: all of them run
    // before the builds are timed against the blocks.
    struct PoolWarmUp : ZTask
    {
        void Execute(ZWorkerPool&, ZWorkerThread&) override {}
    } warmUp;
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    ASSERT_TRUE(pool.AddTask(&warmUp, 2));
    warmUp.WaitWhileState(false);
    // Waits for the remaining workers while giving up the processor. The number of tries is
    // limited, so a worker that never starts leads to a failed assertion and not to a hang.
    for (int i = 0; i < 1000000 && pool.GetStartedThreadCount() < pool.GetThreadCount(); ++i)
        platform::YieldThread();
    ASSERT_EQ(pool.GetStartedThreadCount(), pool.GetThreadCount());
    const int32_t kinds[] = {0, 4, 5, 6, 7, 10, 2, 0, 8, 3, 0};
    // The rows are looked up here, so the search does not count towards the measured part.
    const int32_t rows[4] = {p.IndexOfParameter(p.BandLimits[0]), p.IndexOfParameter(p.BandLimits[1]),
                             p.IndexOfParameter(&p.crossoverType), p.IndexOfParameter(&p.crossoverMode)};
    // From here on, this thread counts as the audio thread, so the changes below take the path
    // meant for it.
    ZAudioPluginBase::MarkAudioThread();
    for (int32_t block = 0; block < 200; ++block)
    {
        const auto counts = testsupport::CountRealtimeViolations(
            [&]
            {
                // The first limit moves between 0.2 and about 0.46, the second between 0.6 and
                // 0.84, so they never cross. Their cycles of 7 and 5 blocks repeat together after
                // 35.
                p.SetParameterFromHost(0, rows[0], 0.2 + 0.3 * double(block % 7) / 7.0);
                p.SetParameterFromHost(0, rows[1], 0.6 + 0.3 * double(block % 5) / 5.0);
                // The type changes every tenth block and walks through the list of eleven kinds.
                // The host sends normalized values, hence the division by the highest index, 13.
                if (block % 10 == 0)
                    p.SetParameterFromHost(0, rows[2], double(kinds[(block / 10) % 11]) / 13.0);
                // Every fifteenth block picks a slope from 3 to 6. At block 15 this is 3 + 15 % 4
                // = 6, sent as 6 / 7.
                if (block % 15 == 0)
                    p.SetParameterFromHost(0, rows[3], double(3 + block % 4) / 7.0);
                rig.adapter.ProcessAudio(in, out, 256);
            });
        // The checks stay outside the measured function, because building a failure message may
        // allocate.
        ASSERT_TRUE(counts.Clean()) << "block " << block << ": " << counts;
        for (float v : output[0])
            ASSERT_TRUE(std::isfinite(v));
    }
    // The background builds reached the audio thread. On a loaded machine every build may be outdated by the next
    // block's move before it lands; once the host stops moving the crossover, the last one must arrive.
    for (int i = 0; i < 100000 && p.GetHandOverCount() == 0; ++i)
    {
        rig.adapter.ProcessAudio(in, out, 256);
        platform::YieldThread();
    }
    EXPECT_GT(p.GetHandOverCount(), 0);
}

TEST(ZAudioPluginMBProcessing, TheAnalyzerHearsInputAndOutputWhileEnabledWhenHidden)
{
    MBRig rig;
    ZAnalyzer& analyzer = rig.plugin.Analyzer;
    EXPECT_EQ(analyzer.Source, 2);
    EXPECT_FALSE(analyzer.OffersSideChain);
    EXPECT_TRUE(analyzer.OffersInput);
    EXPECT_FLOAT_EQ(analyzer.Alpha, 0.3f);
    EXPECT_FLOAT_EQ(analyzer.DefaultAlpha, 0.3f);
    EXPECT_EQ(analyzer.GetLock(), &rig.plugin.GetProcessingLock());
    const auto input = testsupport::Noise(2, 8192, 16);
    rig.Run(input, 512);
    rig.plugin.ProcessUpdate();
    // While hidden and not enabled for that, the analyzer has received nothing, even though audio
    // ran and the update was called.
    EXPECT_EQ(analyzer.GetSource(0).levels[0].frames, 0);
    analyzer.EnableWhenHidden = true;
    analyzer.Shown = true;
    analyzer.ApplySettings(true);
    rig.Run(input, 512);
    // The audio thread handed the blocks over; the editor's tick analyses them.
    EXPECT_EQ(analyzer.GetSource(0).levels[0].frames, 0);
    rig.plugin.ProcessUpdate();
    EXPECT_GT(analyzer.GetSource(0).levels[0].frames, 0);
    EXPECT_GT(analyzer.GetSource(1).levels[0].frames, 0);
    // A fixed-band module feeds nothing.
    ModuleOptions fixed;
    // 0x01 selects the fixed bands. The analyzer is switched on just as above, so its zero frames
    // come from the module and not from the settings.
    fixed.features = 0x68 | 0x01;
    MBRig other(fixed);
    other.plugin.Analyzer.EnableWhenHidden = true;
    other.plugin.Analyzer.Shown = true;
    other.plugin.Analyzer.ApplySettings(true);
    other.Run(input, 512);
    other.plugin.ProcessUpdate();
    EXPECT_EQ(other.plugin.Analyzer.GetSource(0).levels[0].frames, 0);
}

TEST(ZAudioPluginMBProcessing, RaceCrossoverChangesAgainstTheAudioThread)
{
    MBRig rig;
    Configure(rig, 0, 3, 4);
    ZAudioPluginMB& p = rig.plugin;
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            // The buffers belong to the audio thread alone, so the threads share just the rig and
            // the stop flag.
            auto input = testsupport::Noise(2, 256, 17);
            std::vector<std::vector<float>> output(2, std::vector<float>(256));
            float* in[2] = {input[0].data(), input[1].data()};
            float* out[2] = {output[0].data(), output[1].data()};
            const int32_t limit = p.IndexOfParameter(p.BandLimits[1]);
            const int32_t type = p.IndexOfParameter(&p.crossoverType);
            for (int32_t block = 0; block < 400 && !stop.load(); ++block)
            {
                // The limit moves in nearly every block, while the type steps through 0 to 3 every
                // 25 blocks. The control thread therefore meets both kinds of change.
                p.SetParameterFromHost(0, limit, 0.3 + 0.4 * double(block % 9) / 9.0);
                if (block % 25 == 0)
                    p.SetParameterFromHost(0, type, double((block / 25) % 4) / 13.0);
                rig.adapter.ProcessAudio(in, out, 256);
                // A fatal assertion returns from the function it stands in, here the thread's
                // lambda. The main thread carries on and can still join.
                for (float v : output[0])
                    ASSERT_TRUE(std::isfinite(v));
            }
        });
    // The control thread's side: deferred choices, a set-up and saves while audio runs.
    for (int32_t round = 0; round < 20; ++round)
    {
        // Carries out the choices left by the audio thread. Every fifth round adds a full set-up,
        // and each round a save, all while blocks may be running.
        p.FlushCrossoverChoice();
        if (round % 5 == 0)
            p.Setup();
        ZBuffer chunk;
        EXPECT_TRUE(rig.adapter.SaveState(chunk));
        (void)p.GetLatency();
        (void)p.GetTailLength();
    }
    // The threads must have come together before the rig is read for the last time and destroyed.
    // A std::thread that is still joinable would end the program in its destructor.
    audio.join();
    stop = true;
    EXPECT_LE(p.GetCrossoverKind(), 10);
}
