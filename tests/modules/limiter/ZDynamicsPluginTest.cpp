// The limiter module: its parameters by role, the latency of its look-ahead against the measured delay, the
// ceiling, the make-up gain, the saturation stage, block-size independence and the audio path's realtime safety.
#include "tests/modules/limiter/ZDynamicsPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

using namespace limitertest;

namespace
{

// The names and keys the module registered after the plug-in base's own parameters.
std::vector<std::pair<std::string, std::string>> OwnParameters(ZDynamicsPlugin& p, int32_t count)
{
    // Takes the last count entries of the module's list of defined parameters, in registration
    // order. This relies on the plug-in base having registered its own parameters first.
    std::vector<std::pair<std::string, std::string>> rows;
    const int32_t first = p.GetDefinedCount() - count;
    // With fewer than count parameters defined, first is negative. Starting at 0 then returns a
    // shorter list, so the comparison in the caller fails instead of GetDefined being asked for a
    // negative index.
    for (int32_t i = std::max(first, 0); i < p.GetDefinedCount(); ++i)
    {
        ZParameter& q = p.GetDefined(i);
        rows.emplace_back(q.GetName(false).ToUTF8String(), q.GetKey().ToString().ToUTF8String());
    }
    return rows;
}
}  // namespace

// Pins names, keys and order together, then the defaults and ranges that later tests build on:
// threshold 1.0, a ceiling that cannot go above 0 dB, and a look-ahead ratio of up to 4.
TEST(ZDynamicsPlugin, AloneItRegistersGainsCeilingAndAbsoluteThreshold)
{
    Rig rig;
    ZDynamicsPlugin& p = *rig.plugin;
    EXPECT_FALSE(p.IsBandMode());
    // "Threshold" and "Mode" each occur twice as names, so only the key tells them apart. Two of
    // the keys, "Saturation" and "saturation", differ in nothing but the case of the first letter.
    const std::vector<std::pair<std::string, std::string>> expected = {{"Input gain", "gain"},
                                                                       {"Output gain", "outputgain"},
                                                                       {"Ceiling", "ceiling"},
                                                                       {"Threshold", "threshold1"},
                                                                       {"Knee size", "kneesize1"},
                                                                       {"Advanced", "Advanced"},
                                                                       {"Mode", "shapemode"},
                                                                       {"Attack", "attack"},
                                                                       {"Release", "release"},
                                                                       {"Peak hold", "peakhold"},
                                                                       {"Look-ahead", "LookAheadRatio"},
                                                                       {"Character", "character"},
                                                                       {"Saturation", "Saturation"},
                                                                       {"Dry/Wet", "saturation"},
                                                                       {"Threshold", "saturationthreshold"},
                                                                       {"Mode", "saturationmode"}};
    // The window's length comes from the expected list, so a parameter added at the end shifts
    // every row by one and the whole comparison fails, not just the last row.
    EXPECT_EQ(OwnParameters(p, int32_t(expected.size())), expected);
    EXPECT_DOUBLE_EQ(p.absoluteThreshold.GetCurrentValue(), 1.0);
    EXPECT_DOUBLE_EQ(p.kneeSize.GetCurrentValue(), 1.0);
    EXPECT_DOUBLE_EQ(p.release.GetCurrentValue(), 0.001);
    EXPECT_DOUBLE_EQ(p.lookAhead.GetValue().GetMaximum(), 4.0);
    EXPECT_DOUBLE_EQ(p.ceiling.GetValue().GetMaximum(), 0.0);
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so a default of plain 0 would
    // not match this tiny value.
    EXPECT_DOUBLE_EQ(p.saturationThreshold.GetCurrentValue(), 1e-40);
    EXPECT_EQ(p.mode.GetIndex(), 1);
    EXPECT_EQ(p.character.GetIndex(), 0);
    EXPECT_EQ(p.GetName(), ZString("ZLimiter"));
    EXPECT_EQ(p.GetNameText(1), ZString("ZLimiterX"));
    EXPECT_EQ(p.GetNameText(2), ZString("ZDynamicsLimiter"));
    // The ceiling in linear terms: 0 dB is 10^(0/20) = 1.0.
    EXPECT_DOUBLE_EQ(p.GetOutputCeiling(), 1.0);
    EXPECT_TRUE(p.IsLean());
    // The third argument picks the other factory, CreateLimiterExModule; both factories give a
    // ZDynamicsPlugin, and IsLean tells the two apart.
    Rig ex(48000.0, 4096, false);
    EXPECT_FALSE(ex.plugin->IsLean());
}

TEST(ZDynamicsPlugin, DefaultsHaveNoLookAheadAndTheLatencyFollowsAttackHoldAndRatio)
{
    struct Case
    {
        // Attack and hold are in seconds, ratio multiplies them, and the expected latency is in
        // samples at the rig's 48 kHz.
        double attack, hold, ratio;
        int32_t latency;
    };
    // The latency is the longer of attack and hold, not their sum, times the ratio and the rate.
    // With 0.01, 0.02 and 0.5 it is 0.02 x 0.5 x 48000 = 480, where the sum would give 720. The
    // last row gives 4.8 samples, reported as the whole number 5. A ratio of 0 removes the latency
    // whatever the attack.
    const Case cases[] = {{0.0, 0.0, 1.0, 0},     {0.01, 0.0, 1.0, 480},   {0.01, 0.0, 0.0, 0},  {0.0, 0.02, 2.0, 1920},
                          {0.01, 0.02, 0.5, 480}, {0.1, 0.05, 4.0, 19200}, {0.0001, 0.0, 1.0, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.attack << " " << c.hold << " " << c.ratio);
        Rig rig;
        Set(rig.plugin->attack, c.attack);
        Set(rig.plugin->peakHold, c.hold);
        Set(rig.plugin->lookAhead, c.ratio);
        // Needed after the parameters are set and before the latency is read, so that the reported
        // latency and the delay in the audio both belong to this case.
        rig.Apply();
        EXPECT_EQ(rig.plugin->GetLatency(), c.latency);
        // The delay of a quiet impulse is the reported latency; the impulse passes at its own level.
        const auto out = rig.Run(Impulse(0.25, 100, 24000), 256);
        for (const auto& ch : out)
        {
            EXPECT_EQ(PeakIndex(ch), size_t(100 + c.latency));
            EXPECT_NEAR(ch[size_t(100 + c.latency)], 0.25, 1e-6);
        }
    }
}

TEST(ZDynamicsPlugin, TheOutputNeverPassesTheCeiling)
{
    struct Case
    {
        // The rows are filled by position, so a new field must keep this order. threshold is the
        // parameter's value, whose square is the linear threshold, while ceiling is in dB.
        double threshold, ceiling, input, attack, hold, ratio, saturation;
        int32_t character, mode, saturationMode;
    };
    // The rows mix instant and long attacks, look-ahead from none up to 0.1 s x 4 = 19200 samples,
    // and saturation off, partial and full. The 24000-sample inputs outlast even the longest
    // delay, so limited signal does reach the output.
    const Case cases[] = {
        {0.5, -1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0, 1, 0},      {0.5, -1.0, 12.0, 0.01, 0.0, 1.0, 0.0, 0, 1, 0},
        {0.1, -6.0, 24.0, 0.002, 0.005, 2.0, 1.0, 1, 0, 4}, {1.0, 0.0, 24.0, 0.0, 0.0, 0.0, 0.5, 1, 2, 8},
        {0.3, -24.0, 6.0, 0.1, 0.05, 4.0, 1.0, 0, 2, 7},    {0.01, -0.5, -24.0, 0.0, 0.0, 1.0, 0.0, 1, 1, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.ceiling << " " << c.input);
        Rig rig;
        ZDynamicsPlugin& p = *rig.plugin;
        Set(p.absoluteThreshold, c.threshold);
        Set(p.ceiling, c.ceiling);
        Set(p.inputGain, c.input);
        Set(p.attack, c.attack);
        Set(p.peakHold, c.hold);
        Set(p.lookAhead, c.ratio);
        Set(p.saturation, c.saturation);
        Set(p.character, c.character);
        Set(p.mode, c.mode);
        Set(p.saturationMode, c.saturationMode);
        rig.Apply();
        // Rounded to float because the samples are floats: the peak is then compared with no
        // tolerance at all. For -1 dB the limit is about 0.8913.
        const float g = float(std::min(std::pow(10.0, c.ceiling / 20.0), 1.0));
        for (const Signal& in : {Sine(1.0, 997.0, 48000.0, 24000), Noise(2.0, 24000, 7)})
        {
            const auto out = rig.Run(in, 512);
            EXPECT_LE(Peak(out), g);
            // The module's reported ceiling has to be the float-rounded value widened to double.
            // The unrounded power would differ by far more than this check allows.
            EXPECT_DOUBLE_EQ(p.GetOutputCeiling(), double(g));
        }
    }
}

TEST(ZDynamicsPlugin, ThresholdAndMakeUpRaiseTheLimitedLevelTowardsFullScale)
{
    Rig rig;
    ZDynamicsPlugin& p = *rig.plugin;
    // The parameter's value is squared to get the linear threshold T, hence the square root here.
    Set(p.absoluteThreshold, std::sqrt(0.5));  // T = 0.5 (-6 dB)
    Set(p.ceiling, -1.0);
    rig.Apply();
    // A full-scale sine: limited to T, raised by 1 / T, held at the ceiling.
    const auto loud = rig.Run(Sine(1.0, 1000.0, 48000.0, 48000), 512);
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    // The first 4800 samples (0.1 s) are skipped so that the start of the sine does not count. The
    // two bounds together hold the peak between about 0.80 and 0.89: it must respect the ceiling
    // and also come close to it, which an output that was merely turned down would not.
    EXPECT_LE(Peak(loud, 4800), float(ceiling));
    EXPECT_GT(Peak(loud, 4800), float(ceiling * 0.9));
    // A quiet sine below the knee: only the make-up gain 1 / T (6 dB) and the ceiling.
    Rig quiet;
    Set(quiet.plugin->absoluteThreshold, std::sqrt(0.5));
    quiet.Apply();
    const auto soft = quiet.Run(Sine(0.05, 1000.0, 48000.0, 48000), 512);
    // A gain of 1 / 0.5 = 2 is 20 log10(2) = 6.0206 dB over the sine's own RMS of 0.05 / sqrt(2).
    // A period is 48 samples, so samples 4800 to 48000 hold exactly 900 periods and the RMS has no
    // error from a cut period.
    EXPECT_NEAR(20.0 * std::log10(Rms(soft[0], 4800, 48000) / (0.05 / std::sqrt(2.0))), 6.0206, 0.1);
}

// Runs on the defaults, with noise that can reach three times full scale. The block of 333 does
// not divide 24000, so the run ends with a partial block.
TEST(ZDynamicsPlugin, CeilingZeroClampsWithoutScaling)
{
    Rig rig;
    const auto in = Noise(3.0, 24000, 3);
    const auto out = rig.Run(in, 333);
    EXPECT_LE(Peak(out), 1.0f);
    // The lower bound shows that loud peaks still reach full scale, so the upper bound is not met
    // simply by making everything quieter.
    EXPECT_GE(Peak(out), 0.999f);
    // Samples well below the threshold pass unchanged.
    int32_t compared = 0;
    for (size_t c = 0; c < in.size(); ++c)
        for (size_t i = 0; i < in[c].size(); ++i)
            if (std::fabs(in[c][i]) < 0.01f && i > 0 && std::fabs(in[c][i - 1]) < 0.01f)
            {
                ++compared;
                EXPECT_NEAR(out[c][i], in[c][i], 0.02f) << i;
            }
    // Without this the loop could find no quiet pair of samples and the test would pass having
    // compared nothing.
    EXPECT_GT(compared, 0);
}

// Runs the same noise through a fresh limiter for each of the two character values, so neither run
// inherits detector state from the other.
TEST(ZDynamicsPlugin, CleanAndCrispAreTheSameWithoutKnee)
{
    Signal outputs[2];
    for (int32_t character = 0; character < 2; ++character)
    {
        Rig rig;
        Set(rig.plugin->absoluteThreshold, 0.6);
        Set(rig.plugin->kneeSize, 0.0);
        Set(rig.plugin->character, character);
        Set(rig.plugin->release, 0.05);
        rig.Apply();
        outputs[character] = rig.Run(Noise(1.5, 12000, 11), 512);
    }
    // FirstDifference compares samples with no tolerance. On failure the printed number locates
    // the sample: 1000005 is sample 5 of channel 1.
    EXPECT_EQ(FirstDifference(outputs[0], outputs[1]), -1);
    // With a knee the two differ.
    Signal knee[2];
    for (int32_t character = 0; character < 2; ++character)
    {
        Rig rig;
        Set(rig.plugin->absoluteThreshold, 0.6);
        Set(rig.plugin->kneeSize, 1.0);
        Set(rig.plugin->character, character);
        rig.Apply();
        knee[character] = rig.Run(Noise(1.5, 12000, 11), 512);
    }
    // Shows that the character setting has an effect at all; if it were ignored, the equality
    // without a knee would hold trivially.
    EXPECT_NE(FirstDifference(knee[0], knee[1]), -1);
}

TEST(ZDynamicsPlugin, SaturationDryWetZeroLeavesTheLimitedSignalAndARampMovesLinearly)
{
    const auto in = Sine(0.3, 440.0, 48000.0, 4096);
    Rig plain;
    // Also establishes that this sine stays clear of the limiting at the defaults, so the
    // differences measured below come from the saturation alone.
    const auto untouched = plain.Run(in, 1024);
    for (size_t i = 0; i < in[0].size(); ++i)
        ASSERT_NEAR(untouched[0][i], in[0][i], 1e-6f) << i;

    // "Soft 1" at full amount.
    Rig full;
    Set(full.plugin->saturation, 1.0);
    full.Apply();
    const auto shaped = full.Run(in, 1024);
    // Sample 100 of channel 0 is 0.3 x sin(330 degrees) = -0.15, well away from a zero crossing,
    // where shaped and plain signal would hardly differ.
    EXPECT_GT(std::fabs(shaped[0][100] - in[0][100]), 1e-3f);
    // Dry/Wet from 0 to 1 within one block of 1024: sample i mixes the shaped signal by i / 1024.
    Rig fresh;
    // There is deliberately no Apply here, unlike for full: the new amount must arrive while
    // running, as a ramp. With an Apply it would be in use from the first sample and there would
    // be no ramp to measure.
    Set(fresh.plugin->saturation, 1.0);
    const auto ramped = fresh.Run(in, 1024);
    for (size_t i = 0; i < 1024; i += 31)
    {
        // The divisor is the block size passed to Run above, so the two must change together. The
        // step of 31 ends on 1023, the ramp's last sample, where the mix is 1023 / 1024.
        const double d = double(i) / 1024.0;
        const double expected = double(in[0][i]) + d * (double(shaped[0][i]) - double(in[0][i]));
        EXPECT_NEAR(ramped[0][i], expected, 2e-5) << i;
    }
    // From the second block on, the ramp is over and the output must match the fully shaped run,
    // with a much tighter tolerance.
    for (size_t i = 1024; i < 4096; i += 97)
        EXPECT_NEAR(ramped[0][i], shaped[0][i], 1e-6f) << i;
}

TEST(ZDynamicsPlugin, OutputIsTheSameForEveryBlockSize)
{
    const auto in = Noise(2.5, 20000, 5);
    auto configure = [](ZDynamicsPlugin& p)
    {
        // Every stage is given a setting away from its default, so that state carried from block
        // to block is exercised in the detector, the look-ahead delay and the saturation alike.
        Set(p.absoluteThreshold, 0.4);
        Set(p.ceiling, -0.3);
        Set(p.inputGain, 3.0);
        Set(p.attack, 0.004);
        Set(p.release, 0.05);
        Set(p.peakHold, 0.002);
        Set(p.lookAhead, 1.5);
        Set(p.kneeSize, 0.5);
        Set(p.character, 1);
        Set(p.saturation, 0.4);
        Set(p.saturationMode, 4);
        Set(p.saturationThreshold, 0.5);
    };
    Signal reference;
    // The first size supplies the reference and the others are compared with it. The list goes
    // from single samples to one below the rig's maximum of 4096, with sizes on both sides of
    // 1024; a size above 4096 would break the maximum the rig was set up with.
    for (int32_t block : {4096, 1, 2, 3, 7, 64, 100, 480, 1000, 1023, 1024, 1025, 2047, 4095})
    {
        SCOPED_TRACE(block);
        Rig rig;
        configure(*rig.plugin);
        rig.Apply();
        const auto out = rig.Run(in, block);
        if (reference.empty())
        {
            reference = out;
            // Makes sure a look-ahead delay is really in play: max(0.004, 0.002) x 1.5 x 48000 =
            // 288 samples.
            EXPECT_GT(rig.plugin->GetLatency(), 0);
            continue;
        }
        EXPECT_EQ(FirstDifference(out, reference), -1);
    }
}

TEST(ZDynamicsPlugin, EveryChannelIsLimitedBitForBitAsAMonoLimiterWouldLimitIt)
{
    // Every channel has its own detector; the channels' detectors run side by side. Each channel must come out
    // exactly as a limiter of that channel alone gives it, at every block size, for the detector shapes of the
    // vector follower's specialised, general and scalar paths.
    struct Case
    {
        const char* name;
        // Applied to both the mono and the stereo rigs, so the two sides of the comparison cannot
        // drift apart in their settings.
        std::function<void(ZDynamicsPlugin&)> configure;
    };
    const Case cases[] = {
        {"look-ahead 5 ms, threshold -6 dB, release 20 ms, hard knee",
         [](ZDynamicsPlugin& p)
         {
             // Dividing by 40 instead of 20 allows for the squaring: the value is about 0.708 and
             // its square about 0.501, which is -6 dB.
             Set(p.absoluteThreshold, std::pow(10.0, -6.0 / 40.0));
             Set(p.attack, 0.005);
             Set(p.release, 0.02);
             Set(p.kneeSize, 0.0);
         }},
        {"hold, clean, saturation, input gain",
         [](ZDynamicsPlugin& p)
         {
             Set(p.absoluteThreshold, 0.4);
             Set(p.ceiling, -0.3);
             Set(p.inputGain, 3.0);
             Set(p.attack, 0.004);
             Set(p.release, 0.05);
             Set(p.peakHold, 0.002);
             Set(p.lookAhead, 1.5);
             Set(p.kneeSize, 0.5);
             Set(p.character, 1);
             Set(p.saturation, 0.4);
             Set(p.saturationMode, 4);
         }},
        {"extreme attack, slowest release",
         [](ZDynamicsPlugin& p)
         {
             // The modes are assigned directly, without the change notice that Set gives. They
             // must be in place before the Apply that follows configure.
             p.attackMode = 5;
             p.releaseMode = 0;
             Set(p.absoluteThreshold, 0.5);
             Set(p.attack, 0.002);
             Set(p.release, 0.1);
         }},
        {"custom shapes",
         [](ZDynamicsPlugin& p)
         {
             p.attackMode = 6;
             p.releaseMode = 7;
             Set(p.absoluteThreshold, 0.5);
             Set(p.attack, 0.003);
             Set(p.release, 0.03);
         }},
    };
    // Noise draws both channels from one running sequence, so they hold different samples. Swapped
    // channels, or a detector shared between them, would therefore show up as a difference.
    const auto in = Noise(2.0, 12000, 17);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Signal alone(2);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            Rig mono(48000.0, 4096, true, 1);
            c.configure(*mono.plugin);
            mono.Apply();
            // A one-channel signal goes in and its only channel comes out. The reference is made
            // once per case at the full block size, so the loop below checks channel independence
            // and block-size independence at once.
            alone[ch] = mono.Run({in[ch]}, 4096)[0];
        }
        for (int32_t block : {4096, 1, 2, 3, 7, 64, 100, 480, 1000, 1023, 1024, 1025, 2047, 4095})
        {
            SCOPED_TRACE(block);
            Rig rig;
            c.configure(*rig.plugin);
            rig.Apply();
            EXPECT_EQ(FirstDifference(rig.Run(in, block), alone), -1);
        }
    }
}

TEST(ZDynamicsPlugin, EveryParameterAutomatedEveryBlockAllocatesNothing)
{
    for (bool oversampled : {false, true})
    {
        SCOPED_TRACE(oversampled);
        Rig rig;
        ZDynamicsPlugin& p = *rig.plugin;
        if (oversampled)
        {
            // The factor is only a request; the processing set-up is run again afterwards, before
            // any audio.
            p.SetOversamplingFactorRequest(2);
            rig.adapter.ApplyProcessingSetup(false);
        }
        const auto ranges = ValueRanges(p);
        const auto lists = Lists(p);
        const auto in = Noise(2.0, 256, 9);
        Signal out(2, std::vector<float>(256));
        float* ip[2] = {const_cast<float*>(in[0].data()), const_cast<float*>(in[1].data())};
        float* op[2] = {out[0].data(), out[1].data()};
        // One block runs outside the probe, so the measured steps start from a module that has
        // already processed audio.
        rig.adapter.ProcessAudio(ip, op, 256);
        for (int32_t step = 0; step < 300; ++step)
        {
            for (size_t i = 0; i < ranges.size(); ++i)
            {
                // Walks each parameter through its range in steps of 0.37, wrapping at 1, with an
                // offset of 0.11 per parameter so that they do not move together. Step 3 gives
                // 1.11, so parameter 0 stands at 0.11 of its range and parameter 2 at 0.33.
                const double x = std::fmod(0.37 * double(step) + 0.11 * double(i), 1.0);
                Set(*ranges[i].parameter, ranges[i].minimum + x * (ranges[i].maximum - ranges[i].minimum));
            }
            for (size_t i = 0; i < lists.size(); ++i)
                Set(*lists[i], (step + int32_t(i)) % lists[i]->GetStepCount());
            // 37 and 256 share no factor, so the first 256 steps use every length from 1 to 256
            // exactly once. The length never exceeds the buffers.
            const int32_t n = 1 + (step * 37) % 256;
            EXPECT_REALTIME_SAFE(rig.adapter.ProcessAudio(ip, op, n));
            for (const auto& c : out)
                for (int32_t j = 0; j < n; ++j)
                    ASSERT_LE(std::fabs(c[size_t(j)]), 1.0f);
        }
    }
}

TEST(ZDynamicsPlugin, SettingsPreparedInTheBackgroundReachTheProcessing)
{
    Rig rig;
    ZDynamicsPlugin& p = *rig.plugin;
    const auto in = Sine(0.05, 1000.0, 48000.0, 1024);
    // Gets the module running on the old curve first, so the change below happens during
    // processing rather than at set-up.
    rig.Run(in, 256);
    // T = 0.25: the make-up raises a sine below the knee by 12 dB once the new curve is in use.
    Set(p.absoluteThreshold, 0.5);
    Signal out;
    // Bounded so that a preparation that never finishes leads to failing checks instead of a hang.
    // The flag is read after a run, so the changed threshold has been through processing before
    // the loop can end.
    for (int32_t i = 0; i < 2000; ++i)
    {
        out = rig.Run(in, 256);
        if (!p.IsPreparing())
            break;
    }
    // The last run in the loop may have begun on the old curve, so one more is made before
    // measuring.
    out = rig.Run(in, 256);
    EXPECT_NEAR(p.GetLinearThreshold(), 0.25, 1e-12);
    // 0.05 x 1 / 0.25 = 0.2. The first 512 samples, two blocks, are left out of the peak.
    EXPECT_NEAR(Peak(out, 512), 0.2f, 0.005f);
}

namespace limiterturnstest
{
// The error of out against reference in dB of the reference's energy, over every channel.
double ErrorDb(const limitertest::Signal& out, const limitertest::Signal& reference)
{
    // Sums are taken over the reference's channels and lengths, so out must be at least as large
    // in both.
    double error = 0.0, energy = 0.0;
    for (size_t c = 0; c < reference.size(); ++c)
        for (size_t i = 0; i < reference[c].size(); ++i)
        {
            const double d = double(out[c][i]) - double(reference[c][i]);
            error += d * d;
            energy += double(reference[c][i]) * double(reference[c][i]);
        }
    // The two small constants keep the result finite: a silent reference does not divide by zero,
    // and identical signals give -3000 dB instead of minus infinity, which still passes an upper
    // bound.
    return 10.0 * std::log10(error / std::max(energy, 1e-300) + 1e-300);
}

// Bursts of noise between silences, of a level that the limiter works on.
limitertest::Signal Bursts(size_t n, uint32_t seed)
{
    limitertest::Signal s = limitertest::Noise(1.6, n, seed);
    for (auto& c : s)
        for (size_t i = 0; i < n; ++i)
            if ((i / 3000) % 3 == 2)
                c[i] = 0.0f;
    return s;
}
}  // namespace limiterturnstest

TEST(ZDynamicsPlugin, TheDetectorsFastTurnsLimitAsTheExactFollowerWithinRounding)
{
    // The turns' logarithm taken beside every attack in the vector unit against the exact follower (the library's
    // general detector steps, the limiter's processing before the turn follower): noise, bursts and a sine, at the
    // defaults (no look-ahead, an attack of 0), at the benchmark's settings and with a long attack, in the block
    // sizes of the tests. The envelopes differ by rounding, so the output differs by far less than -140 dB.
    using namespace limiterturnstest;
    struct Settings
    {
        const char* name;
        double threshold, attack, release, knee;
    };
    // The thresholds are parameter values, squared by the module: 0.5 means T = 0.25. The ceiling
    // is not set and stays at its default.
    const Settings settings[] = {
        {"defaults", 1.0, 0.0, 0.001, 1.0},
        {"bench", std::pow(10.0, -6.0 / 40.0), 0.005, 0.02, 0.0},
        {"slow", 0.5, 0.05, 0.3, 0.5},
    };
    const limitertest::Signal signals[] = {limitertest::Noise(2.0, 12000, 3), Bursts(12000, 8),
                                           limitertest::Sine(1.5, 997.0, 48000.0, 12000)};
    for (const Settings& s : settings)
        for (size_t k = 0; k < std::size(signals); ++k)
            for (int32_t block : {1, 7, 64, 512, 4096})
            {
                SCOPED_TRACE(testing::Message() << s.name << " signal " << k << " block " << block);
                limitertest::Signal outs[2];
                for (int32_t fast = 0; fast < 2; ++fast)
                {
                    Rig rig;
                    ZDynamicsPlugin& p = *rig.plugin;
                    // Chosen before Apply, on a new rig for each run, so outs[0] comes entirely
                    // from the exact follower and outs[1] entirely from the fast turns, with no
                    // shared state.
                    p.fastTurns = fast == 1;
                    Set(p.absoluteThreshold, s.threshold);
                    Set(p.attack, s.attack);
                    Set(p.release, s.release);
                    Set(p.kneeSize, s.knee);
                    rig.Apply();
                    outs[fast] = rig.Run(signals[k], block);
                }
                // -140 dB is an energy ratio of 1e-14, or a relative RMS error of 1e-7, which is
                // about the resolution of a float sample.
                EXPECT_LT(ErrorDb(outs[1], outs[0]), -140.0);
                // Limited: the comparison is not of a signal passed through unchanged.
                if (s.threshold < 1.0)
                {
                    EXPECT_LT(Peak(outs[0]), Peak(signals[k]));
                }
            }
}
