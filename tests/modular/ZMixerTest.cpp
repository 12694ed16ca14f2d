/*
 * Checks a mixer that combines several stereo inputs by comparing its output with formulas written
 * out in the tests. MixerRig sets up a mixer without a host and feeds it block by block; Hold,
 * Switch and SetMode put its parameters in place before a run. The first input starts the mix and
 * each later one is merged into it by its own mode, so mutes, solos and modes decide both the
 * sound and the reported latency. Other tests cover block splitting, allocation while processing,
 * stored state, and the memory that a new set-up must clear.
 */
#include "library/modular/ZMixer.h"
#include "library/core/ZSystem.h"
#include "library/core/containers/ZBuffer.h"
#include "tests/plugin/ZPluginTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace mixertest
{
using Signal = std::vector<std::vector<float>>;

// A global, because the hook is a plain function that receives only the text and has nowhere else
// to put it.
std::string lastWarning;
void RecordWarning(const ZString& text) { lastWarning = text.ToUTF8String(); }

// A mixer of `inputs` stereo inputs set up alone, run as its modular host runs it (one block call per block).
struct MixerRig
{
    // The port layout and the sinc option are set before Initialize; rate, channel count and
    // largest block come before Setup, which closes the preparation.
    explicit MixerRig(int32_t inputs = 2, double rate = 48000, bool sinc = false) : mixer(nullptr)
    {
        mixer.SetPortLayout(2, inputs, 1);
        mixer.GetOptions().sinc = sinc;
        mixer.Initialize();
        // Both shortcuts are switched off so that quiet or neutral input is still processed and
        // the tests see the mixer's own arithmetic.
        mixer.GetOptions().smartBypass = false;
        mixer.GetOptions().sleepOnSilence = false;
        mixer.SetHostSampleRate(rate);
        mixer.SetHostChannelCount(2);
        mixer.SetMaxHostBlock(8192);
        mixer.Setup();
    }
    // Inputs: one stereo signal per input.
    Signal Run(const std::vector<Signal>& in, int32_t block)
    {
        // The length is taken from the first input, so the others must be at least as long.
        const int32_t total = int32_t(in[0][0].size());
        Signal out(2, std::vector<float>(size_t(total), 0.0f));
        // A working copy, since the mixer is given non-const pointers and the tests compare
        // against the original signals afterwards.
        std::vector<Signal> copy = in;
        std::vector<float*> ip(copy.size() * 2);
        for (int32_t at = 0; at < total; at += block)
        {
            const int32_t n = std::min(block, total - at);
            // The pointers are ordered input by input: the right channel of input 2 is entry 2 * 2
            // + 1 = 5.
            for (size_t k = 0; k < copy.size(); ++k)
                for (size_t c = 0; c < 2; ++c)
                    ip[k * 2 + c] = copy[k][c].data() + at;
            float* op[2] = {out[0].data() + at, out[1].data() + at};
            mixer.ProcessBlock(ip.data(), op, n, transport);
        }
        return out;
    }
    ZMixerInputPanel& Panel(int32_t input) { return mixer.GetPanel(input); }

    ZMixer mixer;
    ZPluginTransport transport;
};

// Sets a value and makes it effective at once, so the first block has no ramp. There is no clamp
// here, so callers pass values that lie within the parameter's range.
void Hold(ZValueParameter& p, double v)
{
    p.GetValue().Set(v);
    p.CommitEffective();
}

void Switch(ZSwitchParameter& p, bool on) { p.SetNormalized(on ? 1.0 : 0.0); }
// Turns a mode index from 0 to 7 into a position in sevenths; mode 3 becomes 0.4286, which the
// list has to map back to 3.
void SetMode(ZListParameter& p, int32_t mode) { p.SetNormalized(double(mode) / 7.0); }

// The same sine in both channels, starting at phase 0. It is computed from the sample index and
// not by accumulation, so no phase error builds up in long signals.
Signal Sine(double frequency, double rate, size_t n, double amplitude = 0.5)
{
    Signal s(2, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i)
        s[0][i] = s[1][i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return s;
}

// Energy of x at one frequency (a single DFT bin over the range, Hann-windowed).
double BinEnergy(const std::vector<float>& x, size_t from, size_t to, double frequency, double rate)
{
    std::complex<double> sum = 0;
    const size_t n = to - from;
    for (size_t i = 0; i < n; ++i)
    {
        // The Hann window fades both ends, so a strong tone elsewhere leaks little into this bin
        // even when its periods do not fit the range.
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n));
        // The phase counts from the start of the range and not of the signal, which turns the sum
        // but leaves its magnitude alone. The result is not normalised, so only ratios over the
        // same range mean anything.
        sum += w * double(x[from + i]) * std::polar(1.0, -2 * std::numbers::pi * frequency * double(i) / rate);
    }
    return std::norm(sum);
}
}  // namespace mixertest

using namespace mixertest;

TEST(ZMixer, ParametersAreNamedPerInput)
{
    MixerRig rig(3);
    EXPECT_EQ(rig.mixer.GetName(), ZString("ZMixer"));
    EXPECT_EQ(rig.mixer.GetPanelCount(), ZMixer::kDefaultPins);
    EXPECT_EQ(rig.mixer.GetMergerCount(), 3);
    EXPECT_EQ(rig.mixer.GetTailLength(), 0);
    // Panels count from 0 and keys from 1, so Panel(2) owns "Gain3".
    EXPECT_EQ(rig.Panel(2).gain.GetKey().ToString(), ZString("Gain3"));
    // Position 0.75 is the value 1, where both parts are at full level; from there to position 1
    // only the dry part fades.
    EXPECT_EQ(rig.Panel(1).dryWet.NormalizedToText(0.75), ZString("100% wet, 100% dry"));
    EXPECT_EQ(rig.Panel(1).dryWet.NormalizedToText(1.0), ZString("100% wet, 0% dry"));
    // Volume's position is the square root of v / 2: the default 1 sits at 0.7071.
    EXPECT_NEAR(rig.Panel(0).volume.GetNormalized(), std::sqrt(0.5), 1e-12);
    // The top position is the value 2, and the volume acts squared: 2 * 2 = 4, or 12.04 dB.
    EXPECT_EQ(rig.Panel(0).volume.NormalizedToText(1.0), ZString("12.0 dB"));
    EXPECT_EQ(rig.Panel(1).mode.NormalizedToText(1.0), ZString("Sync"));
}

TEST(ZMixer, DefaultsSumTheInputs)
{
    MixerRig rig(3);
    const std::vector<Signal> in = {testsupport::Noise(2, 3000, 1), testsupport::Noise(2, 3000, 2),
                                    testsupport::Noise(2, 3000, 3)};
    const Signal out = rig.Run(in, 512);
    // The comparison allows for rounding in the float sums, which need not be added in the same
    // order here and in the mixer.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 3000; ++i)
            ASSERT_FLOAT_EQ(out[c][i], in[0][c][i] + in[1][c][i] + in[2][c][i]) << i;
    EXPECT_EQ(rig.mixer.GetLatency(), 0);
}

TEST(ZMixer, MuteAndSoloChooseTheInputs)
{
    const std::vector<Signal> in = {testsupport::Noise(2, 1000, 4), testsupport::Noise(2, 1000, 5),
                                    testsupport::Noise(2, 1000, 6)};
    // The switches of one run and the weight with which each input should reach the output. mode2
    // is the mode of the second input, whose panel index is 1.
    struct Case
    {
        const char* name;
        bool mute[3];
        bool solo[3];
        int32_t mode2;
        float weight[3];
    };
    // In "first muted, ring" the second input multiplies a silent mix, so it vanishes too although
    // it is not muted, and only the third is heard. In "solo a muted one" the mute wins, while the
    // solo still silences the other two.
    const Case cases[] = {
        {"first muted", {true, false, false}, {false, false, false}, 0, {0, 1, 1}},
        {"first muted, ring", {true, false, false}, {false, false, false}, 3, {0, 0, 1}},
        {"solo third", {false, false, false}, {false, false, true}, 0, {0, 0, 1}},
        {"solo a muted one", {false, false, true}, {false, false, true}, 0, {0, 0, 0}},
        {"two solos", {false, false, false}, {true, false, true}, 0, {1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        MixerRig rig(3);
        for (int32_t k = 0; k < 3; ++k)
        {
            Switch(rig.Panel(k).mute, c.mute[k]);
            Switch(rig.Panel(k).solo, c.solo[k]);
        }
        SetMode(rig.Panel(1).mode, c.mode2);
        const Signal out = rig.Run(in, 256);
        for (size_t i = 0; i < 1000; ++i)
        {
            float expected = 0;
            for (int32_t k = 0; k < 3; ++k)
                expected += c.weight[k] * in[size_t(k)][0][i];
            ASSERT_NEAR(out[0][i], expected, 1e-6) << c.name << " at " << i;
        }
    }
}

TEST(ZMixer, VolumeGainAndPanoramaFollowTheirLaws)
{
    const std::vector<Signal> in = {testsupport::Noise(2, 500, 7), testsupport::Noise(2, 500, 8)};
    {
        MixerRig rig;
        // Volume 2 counts squared as 4 and 48 dB is a factor of 251.19, about 1004.8 together.
        // Volume 0 on the other input leaves this one alone in the output.
        Hold(rig.Panel(1).volume, 2.0);
        Hold(rig.Panel(1).gain, 48.0);
        Hold(rig.Panel(0).volume, 0.0);
        const Signal out = rig.Run(in, 100);
        const double g = 4 * std::pow(10.0, 48.0 / 20);
        EXPECT_NEAR(g, 4 * 251.19, 0.01);
        for (size_t i = 0; i < 500; ++i)
            ASSERT_NEAR(out[1][i], in[1][1][i] * g, 1e-3 * (1 + std::fabs(in[1][1][i] * g)));
    }
    {
        MixerRig rig;
        // Full left folds the right channel into the left one instead of dropping it, and leaves
        // the right output at exactly 0.
        Hold(rig.Panel(0).panorama, -1.0);
        Hold(rig.Panel(1).volume, 0.0);
        const Signal out = rig.Run(in, 100);
        for (size_t i = 0; i < 500; ++i)
        {
            ASSERT_NEAR(out[0][i], in[0][0][i] + in[0][1][i], 1e-6);
            ASSERT_EQ(out[1][i], 0.0f);
        }
    }
    {
        MixerRig rig;
        // Halfway to the right, half of the left channel stays where it is and the other half
        // joins the untouched right channel. The factor 0.25 is the volume 0.5 squared.
        Hold(rig.Panel(1).panorama, 0.5);
        Hold(rig.Panel(1).volume, 0.5);
        Hold(rig.Panel(0).volume, 0.0);
        const Signal out = rig.Run(in, 100);
        for (size_t i = 0; i < 500; ++i)
        {
            ASSERT_NEAR(out[0][i], 0.25 * 0.5 * in[1][0][i], 1e-6);
            ASSERT_NEAR(out[1][i], 0.25 * (in[1][1][i] + 0.5 * in[1][0][i]), 1e-6);
        }
    }
}

TEST(ZMixer, DryWetBlendsTheMergedSignal)
{
    const std::vector<Signal> in = {testsupport::Noise(2, 600, 9), testsupport::Noise(2, 600, 10)};
    // The values touch each part of the law: 0 is dry only, 1 is both in full, 2 is wet only, -1
    // adds the wet part inverted, 0.4 is a partial wet part, and 1.5 gives half dry with full wet.
    for (double w : {0.0, 1.0, 2.0, -1.0, 0.4, 1.5})
    {
        MixerRig rig;
        SetMode(rig.Panel(1).mode, 3);
        Hold(rig.Panel(1).dryWet, w);
        const Signal out = rig.Run(in, 128);
        const double dry = std::min(2 - std::fabs(w), 1.0), wet = std::clamp(w, -1.0, 1.0);
        for (size_t i = 0; i < 600; ++i)
        {
            // y is the mix that arrives from the first input and m its product with the second,
            // which is what mode 3 yields.
            const double y = in[0][0][i], m = y * in[1][0][i];
            ASSERT_NEAR(out[0][i], dry * y + wet * m, 1e-6) << w << " at " << i;
        }
    }
}

TEST(ZMixer, TheModesMergeAsTheySay)
{
    const size_t n = 2000;
    const std::vector<Signal> in = {testsupport::Noise(2, n, 11), testsupport::Noise(2, n, 12)};
    // Maximization: the larger sample.
    {
        MixerRig rig;
        SetMode(rig.Panel(1).mode, 5);
        // Dry/wet at 2 removes the dry part, so the output is the merged signal alone and can be
        // compared exactly. The tests below rely on the same setting.
        Hold(rig.Panel(1).dryWet, 2.0);
        const Signal out = rig.Run(in, 300);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(out[0][i], std::max(in[0][0][i], in[1][0][i]));
    }
    // Convolution at depth 0: a window of one sample, m = |x| y.
    {
        MixerRig rig;
        SetMode(rig.Panel(1).mode, 6);
        Hold(rig.Panel(1).dryWet, 2.0);
        Hold(rig.Panel(1).depth, 0.0);
        const Signal out = rig.Run(in, 300);
        for (size_t i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ(out[0][i], std::fabs(in[1][0][i]) * in[0][0][i]);
    }
    // Sync with a carrier that never crosses zero upwards: the modulator two samples late.
    {
        MixerRig rig;
        SetMode(rig.Panel(1).mode, 7);
        Hold(rig.Panel(1).dryWet, 2.0);
        std::vector<Signal> held = in;
        // A constant 0.5 has no upward zero crossing, so nothing resets the sync and the second
        // input comes through unchanged, only late.
        held[0] = Signal(2, std::vector<float>(n, 0.5f));
        const Signal out = rig.Run(held, 300);
        for (size_t i = 2; i < n; ++i)
            ASSERT_EQ(out[0][i], in[1][0][i - 2]) << i;
    }
}

TEST(ZMixer, TheDelayModesReportTheirDelayAsLatency)
{
    // Runs each delay mode with both ways of reading the delay line, since the reported latency
    // depends on that choice: 19 samples with sinc and 2 without.
    for (bool sinc : {false, true})
        for (int32_t mode : {1, 2, 7})
        {
            MixerRig rig(2, 48000, sinc);
            SetMode(rig.Panel(1).mode, mode);
            Hold(rig.Panel(1).dryWet, 2.0);
            // Depth 0 leaves only the fixed delay, so the position of the impulse can be compared
            // with the reported latency.
            Hold(rig.Panel(1).depth, 0.0);
            const int32_t latency = rig.mixer.GetLatency();
            EXPECT_EQ(latency, sinc ? 19 : 2) << mode;
            // An impulse on the carrier (the modulator silent, or a still positive level for sync).
            std::vector<Signal> in = {Signal(2, std::vector<float>(256, 0.0f)),
                                      Signal(2, std::vector<float>(256, 0.0f))};
            // For sync the impulse goes into the second input while the first holds a positive
            // level that never crosses zero; the other two modes delay the first input and get the
            // impulse there.
            if (mode == 7)
                in = {Signal(2, std::vector<float>(256, 0.25f)), Signal(2, std::vector<float>(256, 0.0f))};
            (mode == 7 ? in[1] : in[0])[0][10] = 1.0f;
            const Signal out = rig.Run(in, 64);
            size_t peak = 0;
            for (size_t i = 0; i < out[0].size(); ++i)
                if (std::fabs(out[0][i]) > std::fabs(out[0][peak]))
                    peak = i;
            // The impulse went in at sample 10, so without sinc the peak is due at 12 and with
            // sinc at 29.
            EXPECT_EQ(int32_t(peak) - 10, latency) << "mode " << mode << (sinc ? " sinc" : "");
            // The windowed-sinc read is band-limited: an impulse comes through spread, its peak lower.
            if (sinc && mode != 7)
                EXPECT_GT(out[0][peak], 0.8f) << mode;
            else
                EXPECT_EQ(out[0][peak], 1.0f) << mode;
        }
    // A muted input does not count, so its delay mode adds no latency.
    MixerRig rig;
    SetMode(rig.Panel(1).mode, 1);
    Switch(rig.Panel(1).mute, true);
    EXPECT_EQ(rig.mixer.GetLatency(), 0);
}

// The latency is the merger's delay exactly while some heard input after the first (not muted; soloed, or none
// is) runs a delay-line mode, whatever the first input's Mute and Solo and the other inputs' modes.
TEST(ZMixer, LatencyFollowsTheHeardInputsModes)
{
    // States separately from the mixer which modes run through the delay line, so that the
    // expected latency is not taken from the code under test.
    const auto delays = [](int32_t mode) { return mode == 1 || mode == 2 || mode == 7; };
    MixerRig rig(3);
    for (int32_t mode1 = 0; mode1 < ZMixerMerger::kModes; ++mode1)
        for (int32_t mode2 : {0, 3, 7})
            for (int32_t flags = 0; flags < 32; ++flags)
            {
                const bool mute1 = flags & 1, mute2 = flags & 2, solo0 = flags & 4, solo1 = flags & 8,
                           solo2 = flags & 16;
                SetMode(rig.Panel(1).mode, mode1);
                SetMode(rig.Panel(2).mode, mode2);
                Switch(rig.Panel(1).mute, mute1);
                Switch(rig.Panel(2).mute, mute2);
                Switch(rig.Panel(0).solo, solo0);
                Switch(rig.Panel(1).solo, solo1);
                Switch(rig.Panel(2).solo, solo2);
                // The first input's solo counts here although its mode does not: if it alone is
                // soloed, both later inputs fall silent and the latency drops to 0.
                const bool solo = solo0 || solo1 || solo2;
                const bool heard1 = !mute1 && (!solo || solo1), heard2 = !mute2 && (!solo || solo2);
                const bool delayed = (heard1 && delays(mode1)) || (heard2 && delays(mode2));
                EXPECT_EQ(rig.mixer.GetLatency(), delayed ? 2 : 0) << mode1 << " " << mode2 << " " << flags;
            }
}

TEST(ZMixer, FrequencyShiftKeepsTheSumFrequencyAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        MixerRig rig(2, rate);
        SetMode(rig.Panel(1).mode, 4);
        Hold(rig.Panel(1).dryWet, 2.0);
        // Half a second of signal, of which only the second half is measured, so that the start-up
        // of the all-pass filters has died away.
        const size_t n = size_t(rate * 0.5);
        const Signal out = rig.Run({Sine(1000, rate, n), Sine(3000, rate, n)}, 512);
        const size_t from = n / 2;
        // 1000 Hz and 3000 Hz give 4000 Hz as the wanted sum and 2000 Hz as the unwanted
        // difference, which has to stay more than 35 dB below.
        const double sum = BinEnergy(out[0], from, n, 4000, rate);
        const double difference = BinEnergy(out[0], from, n, 2000, rate);
        EXPECT_GT(10 * std::log10(sum / difference), 35.0) << rate;
        // A product of two half-amplitude sines: a quarter-amplitude sine.
        double energy = 0;
        for (size_t i = from; i < n; ++i)
            energy += double(out[0][i]) * out[0][i];
        // For a pure sine the amplitude is the square root of twice the mean square, so what is
        // left of the other sideband would show up here too.
        EXPECT_NEAR(std::sqrt(2 * energy / double(n - from)), 0.25, 0.01) << rate;
    }
}

TEST(ZMixer, TheAllPassChainsStayNinetyDegreesApartInHertz)
{
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        ZFilterCoefficients sections[8];
        // The design is called directly for each rate, so the phase can be computed from the
        // coefficients without running any signal.
        ZMixerMerger::DesignAllPass(sections, rate);
        for (double f : {60.0, 200.0, 1000.0, 5000.0, 12000.0, 16000.0})
        {
            double phase[2] = {0, 0};
            // z stands for a delay of one sample, z^-1 in the usual notation, hence the negative
            // angle.
            const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * f / rate);
            for (int32_t s = 0; s < 8; ++s)
            {
                const ZFilterCoefficients& c = sections[s];
                // The denominator subtracts the feedback terms, which is the sign convention of
                // these coefficients; with plus signs the magnitude check below would fail.
                const std::complex<double> h = (c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 - c.a1 * z - c.a2 * z * z);
                EXPECT_NEAR(std::abs(h), 1.0, 1e-9);
                // Even sections make up one chain and odd sections the other, so the phases are
                // added up separately.
                phase[s % 2] += std::arg(h);
            }
            // Added phases can pass half a turn, so the difference is wrapped to -180..180
            // degrees: 270 becomes -90. Either sign is accepted, since only the right angle
            // between the chains matters.
            double d = std::remainder(phase[1] - phase[0], 2 * std::numbers::pi) * 180 / std::numbers::pi;
            EXPECT_NEAR(std::fabs(d), 90.0, 2.0) << rate << " Hz rate, " << f << " Hz";
        }
    }
}

TEST(ZMixer, TheRunningConvolutionSumEqualsTheDirectOne)
{
    MixerRig rig(2, 48000);
    SetMode(rig.Panel(1).mode, 6);
    Hold(rig.Panel(1).dryWet, 2.0);
    Hold(rig.Panel(1).depth, 1.0);
    const size_t n = 20000;
    const std::vector<Signal> in = {testsupport::Noise(2, n, 13), testsupport::Noise(2, n, 14)};
    const Signal out = rig.Run(in, 333);
    // The window at depth 1. The extra sample is the current one, and it is all that remains at
    // depth 0.
    const int32_t window = int32_t(std::trunc(ZMixerMerger::kWindowPerDepth * 48000)) + 1;
    // The sum is divided by the whole part of the window's square root, which is 1 for a window of
    // one sample.
    const double scale = 1.0 / std::trunc(std::sqrt(double(window)));
    // Starts where a full window of input lies behind the sample, and checks every 97th one only,
    // because each check adds up the whole window again.
    for (size_t i = size_t(window); i < n; i += 97)
    {
        double direct = 0, magnitude = 0;
        for (int32_t j = 0; j < window; ++j)
        {
            const double p = std::fabs(double(in[1][0][i - size_t(j)])) * in[0][0][i - size_t(j)];
            direct += p;
            // The products differ in sign and may cancel, so the tolerance is taken from the sum
            // of their magnitudes and not from the result.
            magnitude += std::fabs(p);
        }
        ASSERT_NEAR(out[0][i], direct * scale, 1e-6 * magnitude * scale + 1e-7) << i;
    }
    // Beyond the output itself, the sum kept up to date sample by sample must not have drifted
    // from a fresh one after 20000 samples.
    ZMixerMerger& merger = rig.mixer.GetMerger(1);
    EXPECT_NEAR(merger.RunningWindowSum(0), merger.DirectWindowSum(0), 1e-9);
}

TEST(ZMixer, AnyBlockSplitGivesTheSameOutputInEveryMode)
{
    const size_t n = 9000;
    const std::vector<Signal> in = {testsupport::Noise(2, n, 15), testsupport::Noise(2, n, 16),
                                    testsupport::Noise(2, n, 17)};
    for (int32_t mode = 0; mode < ZMixerMerger::kModes; ++mode)
    {
        Signal reference;
        for (int32_t block : {4096, 1, 7, 64, 1000, 2500})
        {
            MixerRig rig(3);
            SetMode(rig.Panel(1).mode, mode);
            // The third input runs three modes ahead, so each mode is tried on both later inputs:
            // mode 6 is paired with mode 1.
            SetMode(rig.Panel(2).mode, (mode + 3) % 8);
            Hold(rig.Panel(1).dryWet, 0.7);
            Hold(rig.Panel(1).depth, 0.3);
            Hold(rig.Panel(0).panorama, 0.2);
            Hold(rig.Panel(2).volume, 0.8);
            const Signal out = rig.Run(in, block);
            if (reference.empty())
                reference = out;
            else
                ASSERT_EQ(out, reference) << "mode " << mode << ", blocks of " << block;
        }
    }
}

TEST(ZMixer, AutomatingEveryParameterAllocatesNothing)
{
    MixerRig rig(3);
    Signal x = testsupport::Noise(2, 4 * 256, 18);
    std::vector<float*> ip(6);
    // The three inputs are neighbouring stretches of 256 samples from one noise signal, so they
    // differ without needing a buffer each.
    for (size_t k = 0; k < 3; ++k)
        for (size_t c = 0; c < 2; ++c)
            ip[k * 2 + c] = x[c].data() + k * 256;
    Signal out(2, std::vector<float>(256));
    float* op[2] = {out[0].data(), out[1].data()};
    // One block runs before the counting starts, so that work tied to the first block is not held
    // against the later ones.
    rig.mixer.ProcessBlock(ip.data(), op, 256, rig.transport);
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            for (int32_t block = 0; block < 96; ++block)
            {
                for (int32_t k = 0; k < 3; ++k)
                {
                    ZMixerInputPanel& p = rig.Panel(k);
                    // Moves on by 0.37 with each block and is shifted by the input's number, so
                    // the inputs do not move in step.
                    const double t = block * 0.37 + k;
                    for (ZValueParameter* v :
                         {static_cast<ZValueParameter*>(&p.volume), static_cast<ZValueParameter*>(&p.gain),
                          static_cast<ZValueParameter*>(&p.panorama), &p.dryWet,
                          static_cast<ZValueParameter*>(&p.depth)})
                        v->SetEffectiveNormalized(0.5 + 0.4 * std::sin(t + double(v - &p.dryWet)));
                    // A new mode every third block; 96 blocks make 32 steps, which take each later
                    // input through all eight modes four times. The first input is left out, as
                    // nothing comes before it to merge with.
                    if (k > 0)
                        p.mode.GetValue().Set((block / 3 + k) % 8);
                    // Mutes each input for one block in 17, input 1 for example at blocks 1, 18
                    // and 35, so mutes switch on and off while other parameters move.
                    p.mute.SetEffectiveNormalized(block % 17 == k ? 1.0 : 0.0);
                }
                // Alternates full and short blocks, so buffers also have to cope with a changing
                // length.
                rig.mixer.ProcessBlock(ip.data(), op, block % 2 == 0 ? 256 : 77, rig.transport);
            }
        });
    EXPECT_TRUE(counts.Clean()) << counts;
    // Values that are not finite would show that a filter or a running sum had been thrown off by
    // the constant changes.
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v));
}

TEST(ZMixer, StateRoundTripsAndACorruptOneChangesNothing)
{
    // Catches the text of the warning box that a failed load raises. It is taken out again at the
    // end, so that later tests do not write into this one's record.
    SetWarningBoxHook(&RecordWarning);
    MixerRig source(3);
    SetMode(source.Panel(1).mode, 6);
    Hold(source.Panel(1).dryWet, -0.5);
    Hold(source.Panel(2).gain, -7.5);
    Switch(source.Panel(2).solo, true);
    testsupport::TestAdapter sourceAdapter(source.mixer);
    ZBuffer chunk;
    ASSERT_TRUE(sourceAdapter.SaveState(chunk));
    // Copies the bytes out of the buffer, so that they can be cut short and compared below.
    const std::vector<uint8_t> saved(chunk.GetData(), chunk.GetData() + chunk.GetSize());

    MixerRig target(3);
    testsupport::TestAdapter targetAdapter(target.mixer);
    ASSERT_TRUE(targetAdapter.LoadState(saved.data(), int64_t(saved.size())));
    EXPECT_EQ(target.Panel(1).mode.GetIndex(), 6);
    EXPECT_DOUBLE_EQ(target.Panel(1).dryWet.GetCurrentValue(), -0.5);
    EXPECT_TRUE(target.Panel(2).solo.GetState());
    ZBuffer again;
    ASSERT_TRUE(targetAdapter.SaveState(again));
    EXPECT_EQ(std::vector<uint8_t>(again.GetData(), again.GetData() + again.GetSize()), saved);

    MixerRig fresh(3);
    testsupport::TestAdapter freshAdapter(fresh.mixer);
    ZBuffer before;
    ASSERT_TRUE(freshAdapter.SaveState(before));
    // Cuts the state after one byte, in the middle, and just before its last byte; the last case
    // shows that even a nearly complete state is refused.
    for (size_t length : {size_t(1), saved.size() / 2, saved.size() - 1})
    {
        // Cleared for every length, so that each failed load has to bring its own warning and
        // cannot pass on the previous one.
        lastWarning.clear();
        EXPECT_FALSE(freshAdapter.LoadState(saved.data(), int64_t(length))) << length;
        // rfind with start 0 can match only at the very beginning, so this tests the prefix and
        // leaves the details that follow open.
        EXPECT_EQ(lastWarning.rfind("Error loading plugin settings for ZMixer.\n\n", 0), 0u) << lastWarning;
    }
    ZBuffer after;
    ASSERT_TRUE(freshAdapter.SaveState(after));
    // The rig is compared after all three failed loads, so a trace left by any one of them would
    // show.
    EXPECT_EQ(std::vector<uint8_t>(after.GetData(), after.GetData() + after.GetSize()),
              std::vector<uint8_t>(before.GetData(), before.GetData() + before.GetSize()));
    SetWarningBoxHook(nullptr);
}

TEST(ZMixer, LongBlocksRampDryWetAcrossTheWholeBlock)
{
    // The class's block itself (the plug-in chain cuts host blocks into shorter ones).
    MixerRig rig;
    SetMode(rig.Panel(1).mode, 3);
    Hold(rig.Panel(1).dryWet, 0.0);
    const int32_t n = 5000;
    std::vector<Signal> in = {testsupport::Noise(2, size_t(n), 19), testsupport::Noise(2, size_t(n), 20)};
    float* ip[4] = {in[0][0].data(), in[0][1].data(), in[1][0].data(), in[1][1].data()};
    Signal out(2, std::vector<float>(size_t(n)));
    float* op[2] = {out[0].data(), out[1].data()};
    // The first block settles dry/wet at 0. The value 2 stored after it becomes the target of a
    // ramp across the whole second block.
    rig.mixer.ProcessBasicPlugin(ip, op, n);
    rig.Panel(1).dryWet.StoreEffective(2.0);
    rig.mixer.ProcessBasicPlugin(ip, op, n);
    for (int32_t i = 0; i < n; ++i)
    {
        // The ramp at sample i: at 2500 of 5000 the value is 1 and both parts are full, and at
        // 3750 it is 1.5 with the dry part at half. A ramp that ended early or ran in steps would
        // miss these values.
        const double w = 2.0 * i / n;
        const double y = in[0][0][size_t(i)], m = y * in[1][0][size_t(i)];
        ASSERT_NEAR(out[0][size_t(i)], std::min(2 - w, 1.0) * y + std::min(w, 1.0) * m, 1e-5) << i;
    }
}

// A set-up (a reset, a state load, a new rate) forgets the convolution's window: silence in reads silence out,
// not the products of the signal that ran before.
TEST(ZMixer, ConvolutionForgetsItsWindowAtASetUp)
{
    // The first rate repeats the one in use, a plain reset; the second also changes the rate, and
    // with it the length of the window.
    for (double rate : {48000.0, 44100.0})
    {
        MixerRig rig(2, 48000);
        SetMode(rig.Panel(1).mode, 6);
        Hold(rig.Panel(1).dryWet, 2.0);
        Hold(rig.Panel(1).depth, 1.0);
        const size_t n = 4000;
        // Fills the window with products of noise; the output is not needed.
        rig.Run({testsupport::Noise(2, n, 21), testsupport::Noise(2, n, 22)}, 333);
        rig.mixer.SetHostSampleRate(rate);
        rig.mixer.Setup();
        const Signal silence(2, std::vector<float>(n, 0.0f));
        const Signal out = rig.Run({silence, silence}, 333);
        // Compared with exactly 0, since even a rounding remainder of the old sum would mean that
        // the window had not been cleared.
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(out[c][i], 0.0f) << "rate " << rate << ", channel " << c << ", sample " << i;
    }
}
