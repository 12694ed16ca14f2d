#include "library/modules/reverb/algorithm/ZAlgorithmPitch.h"
#include "tests/modules/reverb/algorithm/ZAlgorithmTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace algotest;

namespace
{
const ZAlgorithmPitch& PitchOf(const ZAlgorithmNode& root)
{
    if (auto* pitch = dynamic_cast<const ZAlgorithmPitch*>(&root))
        return *pitch;
    auto* group = dynamic_cast<const ZAlgorithmSerial*>(&root);
    if (group == nullptr || group->GetChildCount() != 1)
        throw std::runtime_error("not a pitch node");
    return PitchOf(group->GetChild(0));
}

ZAlgorithmPitch& PitchOf(ZAlgorithmNode& root) { return const_cast<ZAlgorithmPitch&>(PitchOf(std::as_const(root))); }

std::vector<float> Sines(const std::vector<std::pair<double, double>>& parts, int32_t n, double rate = 48000.0)
{
    std::vector<float> x(size_t(n), 0.0f);
    for (int32_t i = 0; i < n; ++i)
        for (const auto& [f, a] : parts)
            x[size_t(i)] += float(a * std::sin(2.0 * std::numbers::pi * f * double(i) / rate));
    return x;
}

// Amplitude of frequency f in the last n samples (Hann-windowed DFT, scaled so a full sine reads its amplitude).
double Level(const std::vector<float>& y, double f, int32_t n = 8192, double rate = 48000.0)
{
    const size_t start = y.size() - size_t(n);
    double re = 0.0, im = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n));
        const double phase = 2.0 * std::numbers::pi * f * double(i) / rate;
        re += w * y[start + size_t(i)] * std::cos(phase);
        im += w * y[start + size_t(i)] * std::sin(phase);
    }
    return 4.0 * std::hypot(re, im) / double(n);
}

// The strongest frequency between from and to in 1 Hz steps.
double PeakFrequency(const std::vector<float>& y, double from, double to)
{
    double best = from, bestLevel = -1.0;
    for (double f = from; f <= to; f += 1.0)
    {
        const double level = Level(y, f);
        if (level > bestLevel)
            bestLevel = level, best = f;
    }
    return best;
}

std::vector<float> Shift(ZAlgorithmNode& node, std::vector<float> x, int32_t channel = 0)
{
    node.ProcessChannel(channel, x.data(), x.data(), int32_t(x.size()));
    return x;
}
}

TEST(ZAlgorithmPitchTest, ParserBuildsTheNodeFromItsText)
{
    struct Case
    {
        const char* text;
        int32_t frame;
        bool semitonesGiven;
        double semitones;
        bool formantGiven;
        double formant;
        double preservation;
    };
    const Case cases[] = {
        {"pitch", 1024, false, 12.0, false, 0.0, 1.0},
        {"pitch(1000)", 1024, false, 12.0, false, 0.0, 1.0},
        {"pitch(3000)", 4096, false, 12.0, false, 0.0, 1.0},
        {"pitch(100000)", 16384, false, 12.0, false, 0.0, 1.0},
        {"pitch(10)", 64, false, 12.0, false, 0.0, 1.0},
        {"pitch(-5)", 64, false, 12.0, false, 0.0, 1.0},
        {"pitch(x)", 64, false, 12.0, false, 0.0, 1.0},
        {"pitch(1024;c;0)", 1024, false, 12.0, true, 0.0, 1.0},
        {"pitch(1024;12;0;0)", 1024, true, 12.0, true, 0.0, 0.0},
        {"pitch(1024;30)", 1024, true, 24.0, false, 0.0, 1.0},
        {"pitch(512;-7,5;-30;3)", 512, true, -7.5, true, -24.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto root = ParseAlgorithmText(ZString::FromCString(c.text), 4);
        const ZPitchShiftSettings& s = PitchOf(*root).GetSettings();
        EXPECT_EQ(s.frameLength, c.frame);
        EXPECT_EQ(s.semitonesGiven, c.semitonesGiven);
        if (c.semitonesGiven)
        {
            EXPECT_DOUBLE_EQ(s.semitones, c.semitones);
        }
        EXPECT_EQ(s.deviationGiven, c.formantGiven);
        EXPECT_DOUBLE_EQ(s.deviation, c.formant);
        EXPECT_DOUBLE_EQ(s.amount, c.preservation);
    }
    // The analysis frame follows the rate: the nearer power of two, the smaller on a tie.
    const std::pair<double, int32_t> frames[] = {
        {44100.0, 1024}, {48000.0, 1024}, {96000.0, 2048}, {22050.0, 512}, {36000.0, 512}};
    for (const auto& [rate, frame] : frames)
    {
        Tree tree = Build("pitch", Settings(rate));
        EXPECT_EQ(PitchOf(*tree.root).GetShifter(0)->frameSize, frame) << rate;
    }
    // Semitones from the build's default pitch unless written.
    Tree automatic = Build("pitch(1024;c;0)", Settings());
    EXPECT_NEAR(PitchOf(*automatic.root).GetShifter(0)->pitchRatio, 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(PitchOf(*automatic.root).GetShifter(0)->deviationRatio, 1.0);
    Tree fifth = Build("pitch(1024;7;0)", Settings());
    EXPECT_NEAR(PitchOf(*fifth.root).GetShifter(0)->pitchRatio, std::pow(2.0, 7.0 / 12.0), 1e-12);
}

// An octave up doubles a sine's frequency (the plain path: a lone sine's envelope is its own peak, so keeping
// formants would mute it); tolerance 0.5 % (the measuring DFT steps 1 Hz) and the original frequency at least 20 dB
// below the shifted one.
TEST(ZAlgorithmPitchTest, OctaveUpDoublesTheFrequency)
{
    for (const char* text : {"pitch(1024;12;0;0)", "pitch(2048;12;0;0)", "pitch(512;12;0;0)"})
    {
        SCOPED_TRACE(text);
        Tree tree = Build(text, Settings());
        const std::vector<float> y = Shift(*tree.root, Sines({{440.0, 0.5}}, 48000));
        const double peak = PeakFrequency(y, 300.0, 1400.0);
        EXPECT_NEAR(peak, 880.0, 880.0 * 0.005);
        EXPECT_GT(Level(y, 880.0), 10.0 * Level(y, 440.0));
        EXPECT_GT(Level(y, 880.0), 0.1);
    }
    // Two octaves down halves twice.
    Tree down = Build("pitch(1024;-24;0;0)", Settings());
    const std::vector<float> y = Shift(*down.root, Sines({{2000.0, 0.5}}, 48000));
    EXPECT_NEAR(PeakFrequency(y, 200.0, 2500.0), 500.0, 500.0 * 0.01);
}

// A peak that would land below bin 1 is dropped; the higher peaks of the same frame still sound.
TEST(ZAlgorithmPitchTest, LowPeakIsSkippedNotTheFrame)
{
    Tree tree = Build("pitch(1024;-24;0;0)", Settings());
    const std::vector<float> y = Shift(*tree.root, Sines({{100.0, 0.5}, {8000.0, 0.5}}, 48000));
    EXPECT_NEAR(PeakFrequency(y, 1000.0, 3000.0), 2000.0, 20.0);
    EXPECT_GT(Level(y, 2000.0), 0.1);
}

TEST(ZAlgorithmPitchTest, BlockSplitInvariance)
{
    std::mt19937 random(11);
    std::vector<float> x(20000);
    for (float& s : x)
        s = float(random() % 2001) / 2000.0f - 0.5f;
    for (const char* text : {"pitch(1024;5;3;0.7)", "pitch(512;-9;0;0)"})
    {
        SCOPED_TRACE(text);
        Tree whole = Build(text, Settings());
        Tree split = Build(text, Settings());
        const std::vector<float> a = Shift(*whole.root, x);
        std::vector<float> b = x;
        const int32_t sizes[] = {1, 7, 300, 1500, 4096, 64};
        int32_t done = 0;
        for (int32_t i = 0; done < int32_t(b.size()); ++i)
        {
            const int32_t n = std::min(sizes[i % 6], int32_t(b.size()) - done);
            split.root->ProcessChannel(0, b.data() + done, b.data() + done, n);
            done += n;
        }
        double energy = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_EQ(a[i], b[i]) << i;
            energy += double(a[i]) * a[i];
        }
        EXPECT_GT(energy, 1.0);
    }
}

TEST(ZAlgorithmPitchTest, SilenceAndDcStayFinite)
{
    for (const char* text : {"pitch(1024;12;0;1)", "pitch(1024;-12;5;0.5)", "pitch(64;24;-24;1)"})
    {
        SCOPED_TRACE(text);
        Tree tree = Build(text, Settings());
        const std::vector<float> silent = Shift(*tree.root, std::vector<float>(8000, 0.0f));
        for (float v : silent)
            ASSERT_EQ(v, 0.0f);
        const std::vector<float> dc = Shift(*tree.root, std::vector<float>(8000, 0.5f));
        for (float v : dc)
            ASSERT_TRUE(std::isfinite(v));
        // Loud again after silence: the phases restart and the output is finite.
        const std::vector<float> after = Shift(*tree.root, Sines({{1000.0, 0.5}}, 8000));
        for (float v : after)
            ASSERT_TRUE(std::isfinite(v));
    }
}

// A zero envelope under a moved bin gives no infinity or NaN.
TEST(ZAlgorithmPitchTest, ZeroEnvelopeDenominatorIsGuarded)
{
    Tree tree = Build("pitch(1024;7;2;1)", Settings());
    ZAlgorithmPitch& node = PitchOf(*tree.root);
    Shift(node, Sines({{440.0, 0.5}, {3000.0, 0.3}}, 4096));
    auto& shifter = const_cast<ZSpectralPitchShifter&>(*node.GetShifter(0));
    ASSERT_GT(shifter.core.peakCount, 0);
    std::fill(shifter.core.weightedSpectrum.begin(), shifter.core.weightedSpectrum.end(), 0.0f);
    std::vector<float> spectrum(1024, 0.0f);
    shifter.ShiftPeaksWithEnvelope(1.5, 1.0, 1.0, 1.2, spectrum.data(), false);
    for (float v : spectrum)
        ASSERT_TRUE(std::isfinite(v));
    // Only the source side empty: the correction is limited to 100.
    for (int32_t k = 0; k < 512; k += 2)
        shifter.core.weightedSpectrum[k] = 1.0f;
    shifter.ShiftPeaksWithEnvelope(1.5, 1.0, 1.0, 1.2, spectrum.data(), false);
    for (float v : spectrum)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(ZAlgorithmPitchTest, UnconfiguredChannelsPassThroughAndProcessingAllocatesNothing)
{
    Tree tree = Build("pitch(1024;12)", Settings(), 1);
    ZAlgorithmPitch& node = PitchOf(*tree.root);
    const std::vector<float> x = Sines({{440.0, 0.5}}, 3000);
    std::vector<float> y(x.size());
    node.ProcessChannel(3, x.data(), y.data(), int32_t(x.size()));
    EXPECT_EQ(x, y);
    std::vector<float> block = x;
    EXPECT_REALTIME_SAFE(node.ProcessChannel(0, block.data(), block.data(), int32_t(block.size())));
    EXPECT_REALTIME_SAFE(node.ProcessChannel(0, x.data(), y.data(), int32_t(x.size())));
    // After a reset the following configuration sizes the phase memory again.
    node.Reset();
    tree.Configure(Settings(), 1);
    EXPECT_EQ(node.GetShifter(0)->phases.GetCount(), 512);
    EXPECT_REALTIME_SAFE(node.ProcessChannel(0, block.data(), block.data(), int32_t(block.size())));
}

// Ratio 1 keeps a sine's frequency and level on both paths: without correction, and with formants kept (each bin
// reads the envelope at its own position, a correction of 1).
TEST(ZAlgorithmPitchTest, UnityRatioKeepsTheSine)
{
    for (const char* text : {"pitch(1024;0;0;0)", "pitch(1024;0;0;1)"})
    {
        SCOPED_TRACE(text);
        Tree tree = Build(text, Settings());
        const std::vector<float> y = Shift(*tree.root, Sines({{1000.0, 0.5}}, 24000));
        EXPECT_NEAR(PeakFrequency(y, 500.0, 2000.0), 1000.0, 5.0);
        EXPECT_NEAR(Level(y, 1000.0), 0.5, 0.1);
    }
}

// No shift at all (0 semitones, formant shift 0) passes the input through sample for sample and runs no shifter.
// Moved to an octave up while it plays, the input keeps passing for two frames while the shifter warms up, then
// the shifted sound fades in over one frame; back at no shift it fades out again and the input passes exactly.
// None of it allocates.
TEST(ZAlgorithmPitchTest, NoShiftPassesThroughAndAShiftFadesInWithoutAStep)
{
    Tree tree = Build("pitch(1024;c;0;0)", Settings(), 1);
    ZAlgorithmPitch& node = PitchOf(*tree.root);
    const auto withPitch = [&](double semitones)
    { tree.Configure(Settings(), 1, [semitones](ZAlgorithmBuildContext& c) { c.defaultPitch = semitones; }); };
    // Built at no shift: a reset, then the configuration that always follows it.
    withPitch(0.0);
    node.Reset();
    withPitch(0.0);
    ASSERT_TRUE(node.IsNeutral());
    const std::vector<float> x = Sines({{440.0, 0.5}}, 48000);
    std::vector<float> y(x.size());
    EXPECT_REALTIME_SAFE(node.ProcessChannel(0, x.data(), y.data(), 4800));
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 4800, y.begin()));
    withPitch(12.0);
    ASSERT_FALSE(node.IsNeutral());
    EXPECT_REALTIME_SAFE(node.ProcessChannel(0, x.data() + 4800, y.data() + 4800, 24000));
    // Two frames of 1024 samples pass as they came; the shifted sound is heard from there on.
    EXPECT_TRUE(std::equal(x.begin() + 4800, x.begin() + 4800 + 2048, y.begin() + 4800));
    EXPECT_NE(y[size_t(4800 + 2048 + 512)], x[size_t(4800 + 2048 + 512)]);
    const std::vector<float> shifted(y.begin() + 4800, y.begin() + 28800);
    EXPECT_NEAR(PeakFrequency(shifted, 300.0, 1400.0), 880.0, 880.0 * 0.005);
    withPitch(0.0);
    EXPECT_REALTIME_SAFE(node.ProcessChannel(0, x.data() + 28800, y.data() + 28800, 19200));
    // After one frame's fade-out the input passes exactly again.
    EXPECT_TRUE(std::equal(x.begin() + 28800 + 2048, x.end(), y.begin() + 28800 + 2048));
    // The largest step between neighbouring output samples stays that of the sine and its octave.
    float step = 0.0f;
    for (size_t i = 1; i < y.size(); ++i)
        step = std::max(step, std::fabs(y[i] - y[i - 1]));
    EXPECT_LT(step, 0.2f);
}

// Between two other nodes in a series, the pitch node's resting test hands on exactly what running each child in
// turn gives: at no shift, while a shift warms up and fades in, fading out, and at a second shift (the rest
// restarted the warm-up). In blocks of 64; the series allocates nothing.
TEST(ZAlgorithmPitchTest, InASeriesTheRestingPitchGivesWhatEachChildInTurnGives)
{
    const char* text = "l(-6);pitch(1024;c;0;0);l(-3)";
    const std::vector<float> x = Sines({{440.0, 0.5}, {3100.0, 0.2}}, 38400);
    struct Phase
    {
        double semitones;
        int32_t length;
    };
    const std::vector<Phase> shifts = {{0.0, 4800}, {12.0, 12032}, {0.0, 9600}, {-5.0, 11968}};
    const std::vector<Phase> none = {{0.0, 38400}};
    // The series' own processing, or each of its children's in turn.
    const auto run = [&](const std::vector<Phase>& phases, bool childByChild)
    {
        Tree tree = Build(text, Settings(), 1);
        const auto* group = dynamic_cast<const ZAlgorithmSerial*>(tree.root.get());
        EXPECT_TRUE(group != nullptr && group->GetChildCount() == 3 &&
                    dynamic_cast<const ZAlgorithmPitch*>(&group->GetChild(1)) != nullptr);
        std::vector<float> y = x;
        int32_t at = 0;
        for (const Phase& phase : phases)
        {
            tree.Configure(Settings(), 1, [&](ZAlgorithmBuildContext& c) { c.defaultPitch = phase.semitones; });
            for (const int32_t end = at + phase.length; at < end; at += 64)
                if (!childByChild)
                    EXPECT_REALTIME_SAFE(tree.root->ProcessChannel(0, x.data() + at, y.data() + at, 64));
                else if (group != nullptr)
                    for (int32_t k = 0; k < group->GetChildCount(); ++k)
                        const_cast<ZAlgorithmNode&>(group->GetChild(k))
                            .ProcessChannel(0, y.data() + at, y.data() + at, 64);
        }
        EXPECT_EQ(at, int32_t(x.size()));
        return y;
    };
    const std::vector<float> series = run(shifts, false);
    EXPECT_TRUE(series == run(shifts, true));
    // The shifts were heard: past the first warm-up the output is not that of the series kept at no shift.
    const std::vector<float> still = run(none, false);
    EXPECT_TRUE(std::equal(series.begin(), series.begin() + 4800, still.begin()));
    EXPECT_FALSE(std::equal(series.begin() + 8000, series.begin() + 16000, still.begin() + 8000));
}

// A clear that keeps the configuration leaves the node as a fresh build would start: whether its shifter never
// ran (resting at no shift since the build) or ran and came back to rest. Shifted afterwards, both sound as a new
// node shifted from its start, sample for sample.
TEST(ZAlgorithmPitchTest, AClearKeepingTheConfigurationStartsAsAFreshBuildWhetherTheShifterRanOrNot)
{
    const char* text = "pitch(1024;c;0;0)";
    const std::vector<float> x = Sines({{440.0, 0.5}, {1900.0, 0.2}}, 24000);
    const auto withPitch = [](Tree& tree, double semitones)
    { tree.Configure(Settings(), 1, [semitones](ZAlgorithmBuildContext& c) { c.defaultPitch = semitones; }); };
    // A fresh node at no shift, moved to a fifth up at once.
    const auto shiftedFromFresh = [&](Tree& tree)
    {
        withPitch(tree, 7.0);
        std::vector<float> y(x.size());
        EXPECT_REALTIME_SAFE(PitchOf(*tree.root).ProcessChannel(0, x.data(), y.data(), int32_t(x.size())));
        return y;
    };
    // Built at no shift: a reset, then the configuration that always follows it.
    const auto buildResting = [&]()
    {
        Tree tree = Build(text, Settings(), 1);
        withPitch(tree, 0.0);
        tree.root->Reset();
        withPitch(tree, 0.0);
        return tree;
    };
    Tree fresh = buildResting();
    const std::vector<float> expected = shiftedFromFresh(fresh);
    ASSERT_FALSE(std::equal(expected.begin() + 4096, expected.end(), x.begin() + 4096));
    for (const bool ran : {false, true})
    {
        SCOPED_TRACE(ran ? "the shifter ran" : "the shifter rested");
        Tree tree = buildResting();
        std::vector<float> scratch = x;
        if (ran)
        {
            // Shifted, then back at no shift until its fade-out has ended.
            withPitch(tree, 7.0);
            PitchOf(*tree.root).ProcessChannel(0, scratch.data(), scratch.data(), 8192);
            withPitch(tree, 0.0);
            scratch = x;
            PitchOf(*tree.root).ProcessChannel(0, scratch.data(), scratch.data(), 4096);
            ASSERT_TRUE(std::equal(scratch.begin() + 2048, scratch.begin() + 4096, x.begin() + 2048));
        }
        else
            PitchOf(*tree.root).ProcessChannel(0, scratch.data(), scratch.data(), 4096);
        ASSERT_TRUE(tree.root->ClearKeepingConfiguration());
        withPitch(tree, 0.0);
        EXPECT_TRUE(shiftedFromFresh(tree) == expected);
    }
}
