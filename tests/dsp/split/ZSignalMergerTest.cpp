#include "library/dsp/split/ZSignalMerger.h"

#include "library/dsp/split/ZHilbertAllpass.h"
#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
using dsptest::Noise;
using dsptest::Sine;
using dsptest::ToneAmplitude;

class ZSignalMergerTest : public dsptest::DspTest
{
};

// Runs the merger over whole signals of two channels (A and B per channel) in blocks of the given sizes; the mix
// and depth ramps continue across blocks. Returns B.
struct Signals
{
    std::vector<std::vector<float>> a, b;
};

std::vector<std::vector<float>> Merge(ZSignalMerger& merger, Signals s, const std::vector<int32_t>& blocks, double mix,
                                      double mixStep = 0.0, double depth = 0.0, double depthStep = 0.0)
{
    const size_t total = s.b[0].size();
    size_t at = 0;
    for (size_t i = 0; at < total; ++i)
    {
        const int32_t n = int32_t(std::min<size_t>(size_t(blocks[i % blocks.size()]), total - at));
        std::vector<const float*> a;
        std::vector<float*> b;
        for (size_t c = 0; c < s.b.size(); ++c)
        {
            a.push_back(s.a[c].data() + at);
            b.push_back(s.b[c].data() + at);
        }
        merger.Process(a.data(), b.data(), n, mix, mixStep, mixStep != 0.0, depth, depthStep, depthStep != 0.0);
        mix += double(n) * mixStep;
        depth += double(n) * depthStep;
        at += size_t(n);
    }
    return s.b;
}

Signals Mono(std::vector<float> a, std::vector<float> b) { return {{std::move(a)}, {std::move(b)}}; }

// Phase of one all-pass chain (sections first, first + 2, ...) at f.
double ChainPhase(const ZFilterCoefficients* sections, int32_t first, double f, double rate)
{
    std::complex<double> h = 1.0;
    for (int32_t s = first; s < 8; s += 2)
        h *= dsptest::SectionResponse(sections[s], f, rate);
    return std::arg(h);
}
}

TEST(ZHilbertAllpass, TwoChainsNinetyDegreesApart)
{
    ZFilterCoefficients sections[8];
    ZHilbertAllpass::Design(sections);
    EXPECT_DOUBLE_EQ(sections[1].frequency, 14284.124297);
    EXPECT_DOUBLE_EQ(sections[1].quality, 0.186869);
    EXPECT_DOUBLE_EQ(sections[6].frequency, 72.411621);
    for (const ZFilterCoefficients& s : sections)
    {
        EXPECT_EQ(s.type, 10u);
        EXPECT_EQ(s.sampleRate, 44100.0);
    }
    for (double f : {50.0, 100.0, 300.0, 1000.0, 3000.0, 10000.0, 18000.0})
    {
        // Gain 1 in both chains; P trails Q by 90 degrees.
        std::complex<double> p = 1.0, q = 1.0;
        for (int32_t s = 0; s < 8; s += 2)
        {
            p *= dsptest::SectionResponse(sections[s], f, 44100.0);
            q *= dsptest::SectionResponse(sections[s + 1], f, 44100.0);
        }
        EXPECT_NEAR(std::abs(p), 1.0, 1e-9);
        EXPECT_NEAR(std::abs(q), 1.0, 1e-9);
        double difference =
            (ChainPhase(sections, 1, f, 44100.0) - ChainPhase(sections, 0, f, 44100.0)) * 180.0 / std::numbers::pi;
        difference = std::remainder(difference, 360.0);
        EXPECT_NEAR(difference, 90.0, f == 1000.0 ? 1.0 : 1.5) << f << " Hz";
    }
}

TEST_F(ZSignalMergerTest, MixAmounts)
{
    struct Case
    {
        double mix;
        float expected;  // B = 2, T = 3
    };
    const Case cases[] = {{0.0, 2.0f}, {1.0, 5.0f}, {2.0, 3.0f}, {1.5, 4.0f}, {-1.0, -1.0f}, {0.5, 3.5f}, {1.8, 3.4f}};
    for (const Case& c : cases)
    {
        std::vector<float> t(37, 3.0f), b(37, 2.0f);
        ZSignalMerger::MixChannel(t.data(), b.data(), 37, c.mix, 0.0, false);
        for (float v : b)
            ASSERT_NEAR(v, c.expected, 1e-6) << c.mix;
        // The ramp form gives the same for a zero step.
        std::vector<float> r(37, 2.0f);
        ZSignalMerger::MixChannel(t.data(), r.data(), 37, c.mix, 0.0, true);
        for (float v : r)
            ASSERT_NEAR(v, c.expected, 1e-6) << c.mix;
    }
    // A ramp from 0 to 2 over the block.
    std::vector<float> t(201, 3.0f), b(201, 2.0f);
    ZSignalMerger::MixChannel(t.data(), b.data(), 201, 0.0, 0.01, true);
    EXPECT_EQ(b[0], 2.0f);
    EXPECT_NEAR(b[100], 5.0f, 1e-6);
    EXPECT_NEAR(b[150], 0.5f * 2.0f + 3.0f, 1e-6);
    EXPECT_NEAR(b[200], 3.0f, 1e-6);
}

TEST_F(ZSignalMergerTest, ModeZeroIsAPlainSumAndAllocatesNothing)
{
    ZSignalMerger merger;
    EXPECT_REALTIME_SAFE(merger.Setup(2, 44100.0, 0, MergerMaxDelay(44100.0), false));
    EXPECT_EQ(MergerMaxDelay(44100.0), 441);
    EXPECT_EQ(MergerMaxDelay(48000.0), 480);
    const Signals s = {{Noise(500, 1), Noise(500, 2)}, {Noise(500, 3), Noise(500, 4)}};
    const auto out = Merge(merger, s, {128}, 1.0);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 500; ++i)
            ASSERT_FLOAT_EQ(out[c][i], s.a[c][i] + s.b[c][i]);
}

TEST_F(ZSignalMergerTest, RingModulationWithUnitAPassesB)
{
    ZSignalMerger merger;
    merger.Setup(1, 44100.0, 3, 441, false);
    const Signals s = Mono(std::vector<float>(300, 1.0f), Noise(300, 5));
    EXPECT_EQ(Merge(merger, s, {100}, 2.0)[0], s.b[0]);
    // Mix 0 leaves B in every mode.
    for (int32_t mode = 1; mode <= 7; ++mode)
    {
        merger.Setup(1, 44100.0, mode, 441, false);
        EXPECT_EQ(Merge(merger, Mono(Noise(300, 6), s.b[0]), {100}, 0.0, 0.0, 0.5)[0], s.b[0]) << mode;
    }
}

// A = 1 reads at the base delay (2 samples cubic, 19 sinc); A = -1 adds 2 maxDelay depth. The caller's A is
// never changed, though mode 1 clamps it.
TEST_F(ZSignalMergerTest, FrequencyModulationDelays)
{
    struct Case
    {
        bool sinc;
        float a;
        double depth;
        int32_t delay;
    };
    const Case cases[] = {{false, 1.0f, 0.5, 2},        {true, 1.0f, 0.5, 19}, {false, -1.0f, 0.5, 2 + 441},
                          {true, -1.0f, 0.5, 19 + 441}, {false, 3.0f, 1.0, 2}, {false, -7.0f, 1.0, 2 + 882}};
    // The sinc read is a gentle low-pass: a tone well inside its pass band comes back unchanged.
    const std::vector<float> b = Sine(3000, 700.0, 44100.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "sinc " << c.sinc << ", a " << c.a << ", depth " << c.depth);
        ZSignalMerger merger;
        merger.Setup(1, 44100.0, 1, 441, c.sinc);
        const Signals s = Mono(std::vector<float>(3000, c.a), b);
        const auto out = Merge(merger, s, {700}, 2.0, 0.0, c.depth);
        EXPECT_EQ(s.a[0][0], c.a);
        for (size_t i = size_t(c.delay) + 40; i < 3000; ++i)
            ASSERT_NEAR(out[0][i], b[i - size_t(c.delay)], c.sinc ? 2e-3 : 1e-6) << i;
    }
    // Mode 2 with |A| = 1 reads 2 maxDelay depth behind the base delay.
    ZSignalMerger merger;
    merger.Setup(1, 44100.0, 2, 441, false);
    const auto out = Merge(merger, Mono(std::vector<float>(3000, -1.0f), b), {700}, 2.0, 0.0, 0.5);
    for (size_t i = 600; i < 3000; ++i)
        ASSERT_NEAR(out[0][i], b[i - 443], 1e-6) << i;
}

TEST_F(ZSignalMergerTest, FrequencyShiftKeepsTheSumFrequency)
{
    ZSignalMerger merger;
    merger.Setup(1, 44100.0, 4, 441, false);
    const auto out = Merge(merger, Mono(Sine(44100, 100.0, 44100.0), Sine(44100, 1000.0, 44100.0)), {512}, 2.0);
    const float* settled = out[0].data() + 4410;
    const double upper = ToneAmplitude(settled, 39690, 1100.0, 44100.0);
    const double lower = ToneAmplitude(settled, 39690, 900.0, 44100.0);
    EXPECT_NEAR(upper, 1.0, 0.05);
    EXPECT_LT(lower, 0.02 * upper);
}

TEST_F(ZSignalMergerTest, MaximizationAndShortConvolution)
{
    ZSignalMerger merger;
    const Signals s = Mono(Noise(400, 8), Noise(400, 9));
    merger.Setup(1, 44100.0, 5, 441, false);
    auto out = Merge(merger, s, {64}, 2.0);
    for (size_t i = 0; i < 400; ++i)
        ASSERT_EQ(out[0][i], std::max(s.a[0][i], s.b[0][i]));
    // Depth 0: a window of one sample, T = |A| B.
    merger.Setup(1, 44100.0, 6, 441, false);
    out = Merge(merger, s, {64}, 2.0, 0.0, 0.0);
    for (size_t i = 0; i < 400; ++i)
        ASSERT_FLOAT_EQ(out[0][i], std::abs(s.a[0][i]) * s.b[0][i]);
    // A window of L samples sums the last L products, divided by floor(sqrt(L)).
    merger.Setup(1, 44100.0, 6, 441, false);
    out = Merge(merger, s, {64}, 2.0, 0.0, 10.0 / (0.0045351473922902496 * 44100.0) + 1e-9);
    for (size_t i = 20; i < 400; ++i)
    {
        double sum = 0.0;
        for (size_t j = i - 10; j <= i; ++j)
            sum += double(std::abs(s.a[0][j])) * double(s.b[0][j]);
        ASSERT_NEAR(out[0][i], sum / 3.0, 1e-5) << i;
    }
    // A negative depth outputs nothing.
    merger.Setup(1, 44100.0, 6, 441, false);
    out = Merge(merger, s, {64}, 2.0, 0.0, -0.5);
    for (float v : out[0])
        ASSERT_EQ(v, 0.0f);
}

// A sawtooth re-timed to a sine of the same period: every rising zero crossing of the output follows one of B
// by the base delay of two samples.
TEST_F(ZSignalMergerTest, SyncAlignsAToTheZeroCrossingsOfB)
{
    const size_t total = 4000;
    std::vector<float> a(total), b(total);
    for (size_t i = 0; i < total; ++i)
    {
        a[i] = float(double((i + 37) % 100) / 50.0 - 1.0);  // rises through zero at phase 50
        b[i] = float(std::sin(2.0 * std::numbers::pi * double(i) / 100.0 + 0.3));
    }
    ZSignalMerger merger;
    merger.Setup(1, 44100.0, 7, 441, false);
    const auto out = Merge(merger, Mono(a, b), {333}, 2.0);
    auto risings = [](const std::vector<float>& x)
    {
        std::vector<size_t> at;
        for (size_t i = 1000; i < x.size(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
                at.push_back(i);
        return at;
    };
    const std::vector<size_t> crossingsB = risings(b);
    const std::vector<size_t> crossingsT = risings(out[0]);
    ASSERT_GE(crossingsT.size(), 20u);
    for (size_t t : crossingsT)
    {
        const auto before = std::upper_bound(crossingsB.begin(), crossingsB.end(), t);
        ASSERT_NE(before, crossingsB.begin());
        EXPECT_LE(t - *(before - 1), 3u) << t;
    }
    // Between crossings the output keeps A's waveform: rising by 0.02 per sample.
    for (size_t i = 1500; i < 1600; ++i)
    {
        if (out[0][i] > out[0][i - 1])
        {
            EXPECT_NEAR(out[0][i] - out[0][i - 1], 0.02f, 1e-4);
        }
    }
}

TEST_F(ZSignalMergerTest, EveryModeAllocatesNothingAndIgnoresTheBlockSplit)
{
    const size_t total = 3000;
    const Signals s = {{Noise(total, 10), Noise(total, 11)}, {Noise(total, 12), Noise(total, 13)}};
    for (int32_t mode = 0; mode <= 7; ++mode)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        std::vector<std::vector<std::vector<float>>> results;
        for (const std::vector<int32_t>& blocks : {std::vector<int32_t>{3000}, {1}, {256}, {7, 1000, 513}})
        {
            ZSignalMerger merger;
            merger.Setup(2, 48000.0, mode, MergerMaxDelay(48000.0), mode == 2);
            // Mode 6 takes its window length at the start of each piece: a constant depth there.
            results.push_back(Merge(merger, s, blocks, 0.2, 0.0005, 0.1, mode == 6 ? 0.0 : 0.0003));
        }
        for (size_t r = 1; r < results.size(); ++r)
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < total; ++i)
                    ASSERT_NEAR(results[r][c][i], results[0][c][i], 1e-4 * std::max(1.0f, std::abs(results[0][c][i])))
                        << "split " << r << ", channel " << c << ", sample " << i;

        // Depth moving in every block (the window of mode 6 changes length) without allocation.
        ZSignalMerger merger;
        merger.Setup(2, 48000.0, mode, MergerMaxDelay(48000.0), false);
        std::vector<std::vector<float>> b = s.b;
        const float* a[2] = {s.a[0].data(), s.a[1].data()};
        for (int32_t block = 0; block < 12; ++block)
        {
            float* out[2] = {b[0].data() + block * 250, b[1].data() + block * 250};
            const float* in[2] = {a[0] + block * 250, a[1] + block * 250};
            EXPECT_REALTIME_SAFE(merger.Process(in, out, 250, 1.0, 0.0, false, 0.1 * block, 0.0004, true));
        }
    }
}
