// The many-line section kernels (one section for every line, or a section per line) against the single-line
// kernel of the same build run over each line alone with its section: the same bits. The builds that fuse
// multiply-adds (AVX2 with FMA, AVX-512) also give each other's bits.
#include "library/kernels/ZLaneFilterKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include "library/kernels/ZKernelDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A high shelf as the reverb's dampening designs it, and a resonant low-pass that rings.
ZFilterCoefficients Shelf(double frequency, double gainDb, double q)
{
    const double w = 2.0 * std::numbers::pi * frequency / 48000.0;
    const double A = std::pow(10.0, gainDb / 40.0), cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    const double s = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1) - (A - 1) * cw + s;
    ZFilterCoefficients c;
    c.b0 = A * ((A + 1) + (A - 1) * cw + s) / a0;
    c.b1 = -2 * A * ((A - 1) + (A + 1) * cw) / a0;
    c.b2 = A * ((A + 1) + (A - 1) * cw - s) / a0;
    c.a1 = -(2 * ((A - 1) - (A + 1) * cw)) / a0;
    c.a2 = -((A + 1) - (A - 1) * cw - s) / a0;
    return c;
}

ZFilterCoefficients Resonant(double frequency, double q)
{
    const double w = 2.0 * std::numbers::pi * frequency / 48000.0;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1 + alpha;
    ZFilterCoefficients c;
    c.b0 = (1 - cw) / 2 / a0, c.b1 = (1 - cw) / a0, c.b2 = (1 - cw) / 2 / a0;
    c.a1 = 2 * cw / a0, c.a2 = -(1 - alpha) / a0;
    return c;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool SameBits(const ZFilterSectionState& a, const ZFilterSectionState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class LaneFilterKernels : public ZKernelTest
{
};

// The single-line kernel of a build.
ZVectorKernels::BiquadFn SingleLine(int32_t level) { return ZVectorKernels::Biquad.KernelFor(level); }

// Lines with their sections and two copies of their histories: one for the many-line kernels, one for the
// single-line kernel of the same build run over each line alone.
struct LineSet
{
    std::vector<const ZFilterCoefficients*> own;
    std::vector<ZFilterSectionState> states, single;

    explicit LineSet(std::vector<const ZFilterCoefficients*> sections)
        : own(std::move(sections)), states(own.size()), single(own.size())
    {
        for (size_t k = 0; k < own.size(); ++k)
            states[k] = single[k] = {0.01 * double(k), -0.02 * double(k), 0.003 * double(k), 0.0};
    }

    // Filters inputs (n samples per line) in place through the many-line kernel of level (one call with own[0]
    // for every line when shared, or a section per line) and expects every line's output and history to be the
    // single-line kernel's of that level bit for bit, and within the output limit.
    void Run(int32_t level, bool shared, std::vector<std::vector<float>>& inputs, int32_t n, const char* where)
    {
        const size_t count = own.size();
        std::vector<std::vector<float>> expected = inputs;
        std::vector<float*> data(count);
        std::vector<ZFilterSectionState*> history(count);
        for (size_t k = 0; k < count; ++k)
        {
            SingleLine(level)(own[k], &single[k], expected[k].data(), expected[k].data(), n);
            data[k] = inputs[k].data();
            history[k] = &states[k];
        }
        if (shared)
            ZVectorKernels::BiquadLinesAtLevel(level, *own[0], history.data(), data.data(), int32_t(count), n);
        else
            ZVectorKernels::BiquadLinesEachAtLevel(level, own.data(), history.data(), data.data(), int32_t(count), n);
        for (size_t k = 0; k < count; ++k)
        {
            EXPECT_TRUE(SameBits(inputs[k], expected[k])) << where << " line " << k;
            EXPECT_TRUE(SameBits(states[k], single[k])) << where << " line " << k;
            for (float v : inputs[k])
                EXPECT_TRUE(std::fabs(v) <= 100000.0f) << where << " line " << k;
        }
    }
};

// Every line count from 1 to 27 (sixteens, eights, fours, pairs and a single left over), even and odd block lengths,
// several blocks in a row so that the carried history counts, lines that start from different histories, every
// build this processor runs; one section for every line (each of three), and a section per line (neighbours
// different, one section shared by lines far apart). The fused builds' outputs and histories are also each
// other's bits.
TEST_F(LaneFilterKernels, EveryLineMatchesTheSingleLineKernelBitForBit)
{
    const ZFilterCoefficients sections[] = {Shelf(8000.0, -6.0, 0.7), Shelf(200.0, 4.0, 0.5), Resonant(900.0, 30.0),
                                            Resonant(40.0, 0.7), Shelf(3000.0, 12.0, 2.0)};
    const int32_t lengths[] = {1, 2, 3, 7, 9, 10, 13, 32, 64, 311, 1000};
    // Outputs and final histories of the first fused build, keyed by case, for the second to match.
    std::vector<std::vector<float>> fusedOutputs;
    std::vector<ZFilterSectionState> fusedStates;
    bool fusedSeen = false;
    for (int32_t level : BuildLevels())
    {
        const bool fused = level >= ZVectorKernels::kLevelAvx2;
        const bool compare = fused && fusedSeen;
        size_t output = 0, history = 0;
        for (int32_t shared = -1; shared < 3; ++shared)  // -1: a section per line
            for (int32_t count = 1; count <= 27; ++count)
            {
                std::vector<const ZFilterCoefficients*> own(size_t(count), &sections[std::max(shared, 0)]);
                if (shared < 0)
                    for (int32_t k = 0; k < count; ++k)
                        own[size_t(k)] = &sections[size_t((k * 3 + count) % 5)];
                LineSet set(own);
                uint32_t seed = 7;
                for (int32_t n : lengths)
                {
                    std::vector<std::vector<float>> inputs(static_cast<size_t>(count));
                    for (auto& line : inputs)
                        line = RandomValues<float>(size_t(n), seed++, -1.0f, 1.0f);
                    const std::string where = "level " + std::to_string(level) + " shared " + std::to_string(shared) +
                                              " count " + std::to_string(count) + " n " + std::to_string(n);
                    set.Run(level, shared >= 0, inputs, n, where.c_str());
                    for (auto& line : inputs)
                    {
                        if (compare)
                            EXPECT_TRUE(SameBits(line, fusedOutputs[output]))
                                << where << " against the other fused build";
                        else if (fused)
                            fusedOutputs.push_back(line);
                        ++output;
                    }
                }
                for (const ZFilterSectionState& state : set.states)
                {
                    if (compare)
                        EXPECT_TRUE(SameBits(state, fusedStates[history])) << "level " << level << " count " << count;
                    else if (fused)
                        fusedStates.push_back(state);
                    ++history;
                }
            }
        fusedSeen = fusedSeen || fused;
    }
}

// NaN, -0, huge inputs and the output limit: the lanes treat them as the single-line kernel does, in every build,
// the narrow ones (six lines: a four and a pair) and the widest (sixteen lines), with one section or one per line.
TEST_F(LaneFilterKernels, SpecialValuesAndTheLimitMatchTheSingleLineKernel)
{
    const ZFilterCoefficients sections[] = {Resonant(300.0, 50.0), Shelf(100.0, 15.0, 0.7), Resonant(5000.0, 20.0)};
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e9f, -1e9f, 1e-30f, 0.5f};
    for (int32_t level : BuildLevels())
        for (bool shared : {true, false})
            for (size_t count : {size_t(6), size_t(16)})
            {
                std::vector<const ZFilterCoefficients*> own(count);
                std::vector<std::vector<float>> inputs(count);
                for (size_t k = 0; k < count; ++k)
                {
                    own[k] = &sections[shared ? 0 : k % 3];
                    inputs[k] = RandomValues<float>(37, uint32_t(100 + k), -1.0f, 1.0f);
                    inputs[k][(k % 6) * 5] = specials[k % 6];
                    inputs[k][(k % 6) * 5 + 1] = specials[5 - k % 6];
                }
                LineSet set(own);
                const std::string where = "level " + std::to_string(level) + " shared " + std::to_string(shared) +
                                          " count " + std::to_string(count);
                set.Run(level, shared, inputs, 37, where.c_str());
            }
}

// Two sections in series over the same lines (low then high shelf, as the reverb's dampening runs them): the
// single-line kernel of the same build with the first section over each line and then with the second, the same
// bits, over line
// counts around the eights of the wide build, even and odd lengths in a row, special values, every build; no
// allocation or lock.
TEST_F(LaneFilterKernels, SeriesMatchesTheSingleLineKernelTwiceBitForBit)
{
    const ZFilterCoefficients first = Shelf(200.0, -3.0, 0.7);
    const ZFilterCoefficients second = Shelf(5000.0, -3.0, 0.7);
    const ZFilterCoefficients ringing = Resonant(700.0, 40.0);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e9f,
                              -std::numeric_limits<float>::infinity(), 1e-30f};
    const int32_t lengths[] = {1, 7, 8, 9, 15, 64, 311};
    for (int32_t level : BuildLevels())
        for (const ZFilterCoefficients* then : {&second, &ringing})
            for (int32_t count : {1, 3, 8, 9, 16, 18, 25})
            {
                const size_t lineCount = size_t(count);
                std::vector<ZFilterSectionState> states1(lineCount), states2(lineCount);
                std::vector<ZFilterSectionState> single1(lineCount), single2(lineCount);
                for (int32_t k = 0; k < count; ++k)
                {
                    states1[size_t(k)] = single1[size_t(k)] = {0.01 * k, -0.02 * k, 0.003 * k, 0.0};
                    states2[size_t(k)] = single2[size_t(k)] = {-0.004 * k, 0.0, 0.02 * k, 0.001 * k};
                }
                uint32_t seed = 11;
                for (int32_t n : lengths)
                {
                    std::vector<std::vector<float>> lines(lineCount), expected(lineCount);
                    std::vector<float*> data(lineCount);
                    std::vector<ZFilterSectionState*> h1(lineCount), h2(lineCount);
                    for (int32_t k = 0; k < count; ++k)
                    {
                        lines[size_t(k)] = RandomValues<float>(size_t(n), seed++, -1.0f, 1.0f);
                        if (n > 5 && k % 3 == 0)
                            lines[size_t(k)][size_t(k) % size_t(n)] = specials[size_t(k / 3) % 5];
                        expected[size_t(k)] = lines[size_t(k)];
                        SingleLine(level)(&first, &single1[size_t(k)], expected[size_t(k)].data(),
                                          expected[size_t(k)].data(), n);
                        SingleLine(level)(then, &single2[size_t(k)], expected[size_t(k)].data(),
                                          expected[size_t(k)].data(), n);
                        data[size_t(k)] = lines[size_t(k)].data();
                        h1[size_t(k)] = &states1[size_t(k)];
                        h2[size_t(k)] = &states2[size_t(k)];
                    }
                    const auto counts = testsupport::CountRealtimeViolations(
                        [&] {
                            ZVectorKernels::BiquadLinesSeriesAtLevel(level, first, h1.data(), *then, h2.data(),
                                                                     data.data(), count, n);
                        });
                    EXPECT_TRUE(counts.Clean()) << counts;
                    for (int32_t k = 0; k < count; ++k)
                    {
                        const std::string where = "level " + std::to_string(level) + " count " + std::to_string(count) +
                                                  " n " + std::to_string(n) + " line " + std::to_string(k);
                        EXPECT_TRUE(SameBits(lines[size_t(k)], expected[size_t(k)])) << where;
                        EXPECT_TRUE(SameBits(states1[size_t(k)], single1[size_t(k)])) << where;
                        EXPECT_TRUE(SameBits(states2[size_t(k)], single2[size_t(k)])) << where;
                    }
                }
            }
    // Nothing to do touches nothing.
    std::vector<float> a(16, 0.25f);
    ZFilterSectionState s1{}, s2{};
    float* data[1] = {a.data()};
    ZFilterSectionState* h1[1] = {&s1};
    ZFilterSectionState* h2[1] = {&s2};
    ZVectorKernels::BiquadLinesSeries(first, h1, second, h2, data, 1, 0);
    ZVectorKernels::BiquadLinesSeries(first, h1, second, h2, data, 0, 16);
    EXPECT_EQ(a[0], 0.25f);
    EXPECT_EQ(s1.x1, 0.0);
}

// The series against the two passes it replaces (the shared-section entry with the first section, then with the
// second) at every build: every line count from 1 to 20 (eights, fours and the lines left over), every block
// length from 1 to 80 and 512 one after another so that histories carry across odd tails, both orders of the two
// shelves and a ringing second section, a few special inputs and samples past the limit.
TEST_F(LaneFilterKernels, SeriesEqualsTwoSeparatePassesBitForBit)
{
    const ZFilterCoefficients low = Shelf(200.0, -3.0, 0.7);
    const ZFilterCoefficients high = Shelf(5000.0, -3.0, 0.7);
    const ZFilterCoefficients ringing = Resonant(700.0, 40.0);
    const std::pair<const ZFilterCoefficients*, const ZFilterCoefficients*> orders[] = {
        {&low, &high}, {&high, &low}, {&low, &ringing}};
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 3e5f,
                              std::numeric_limits<float>::infinity(), 1e-38f};
    std::vector<int32_t> lengths;
    for (int32_t n = 1; n <= 80; ++n)
        lengths.push_back(n);
    lengths.push_back(512);
    for (int32_t level : BuildLevels())
        for (const auto& [first, second] : orders)
            for (int32_t count = 1; count <= 20; ++count)
            {
                const size_t lineCount = size_t(count);
                std::vector<ZFilterSectionState> series1(lineCount), series2(lineCount);
                for (size_t k = 0; k < lineCount; ++k)
                {
                    series1[k] = {0.01 * double(k), -0.02 * double(k), 0.003 * double(k), 0.0};
                    series2[k] = {-0.004 * double(k), 0.0, 0.02 * double(k), 0.001 * double(k)};
                }
                std::vector<ZFilterSectionState> passes1 = series1, passes2 = series2;
                std::vector<ZFilterSectionState*> hs1(lineCount), hs2(lineCount), hp1(lineCount), hp2(lineCount);
                for (size_t k = 0; k < lineCount; ++k)
                {
                    hs1[k] = &series1[k];
                    hs2[k] = &series2[k];
                    hp1[k] = &passes1[k];
                    hp2[k] = &passes2[k];
                }
                uint32_t seed = 5 + uint32_t(count);
                for (int32_t n : lengths)
                {
                    std::vector<std::vector<float>> lines(lineCount);
                    std::vector<float*> viaSeries(lineCount), viaPasses(lineCount);
                    std::vector<std::vector<float>> expected(lineCount);
                    for (size_t k = 0; k < lineCount; ++k)
                    {
                        lines[k] = RandomValues<float>(size_t(n), seed++, -2.0f, 2.0f);
                        if ((n + int32_t(k)) % 7 == 0)
                            lines[k][size_t(n) / 2] = specials[(size_t(n) + k) % 5];
                        expected[k] = lines[k];
                        viaSeries[k] = lines[k].data();
                        viaPasses[k] = expected[k].data();
                    }
                    ZVectorKernels::BiquadLinesAtLevel(level, *first, hp1.data(), viaPasses.data(), count, n);
                    ZVectorKernels::BiquadLinesAtLevel(level, *second, hp2.data(), viaPasses.data(), count, n);
                    ZVectorKernels::BiquadLinesSeriesAtLevel(level, *first, hs1.data(), *second, hs2.data(),
                                                             viaSeries.data(), count, n);
                    for (size_t k = 0; k < lineCount; ++k)
                    {
                        ASSERT_TRUE(SameBits(lines[k], expected[k]) && SameBits(series1[k], passes1[k]) &&
                                    SameBits(series2[k], passes2[k]))
                            << "level " << level << " count " << count << " n " << n << " line " << k;
                    }
                }
            }
}

// Both entries: no lines or no samples leave lines and histories alone; two lines, sixteen of an odd length (the
// widest build and its tail), and four at every build run without allocation or lock.
TEST_F(LaneFilterKernels, NothingToDoTouchesNothingAndNothingIsAllocated)
{
    const ZFilterCoefficients shelf = Shelf(8000.0, -6.0, 0.7);
    const ZFilterCoefficients resonant = Resonant(900.0, 30.0);
    for (bool shared : {true, false})
    {
        const auto run = [&](const ZFilterCoefficients* const* own, ZFilterSectionState* const* history,
                             float* const* data, int32_t count, int32_t n)
        {
            if (shared)
                ZVectorKernels::BiquadLines(*own[0], history, data, count, n);
            else
                ZVectorKernels::BiquadLinesEach(own, history, data, count, n);
        };
        std::vector<float> a(64, 0.25f), b(64, -0.25f);
        ZFilterSectionState sa{}, sb{};
        float* data[2] = {a.data(), b.data()};
        ZFilterSectionState* history[2] = {&sa, &sb};
        const ZFilterCoefficients* own[2] = {&shelf, &resonant};
        run(own, history, data, 2, 0);
        run(own, history, data, 0, 64);
        EXPECT_EQ(a[0], 0.25f);
        EXPECT_EQ(sa.x1, 0.0);
        const auto counts = testsupport::CountRealtimeViolations([&] { run(own, history, data, 2, 64); });
        EXPECT_TRUE(counts.Clean()) << counts;
        EXPECT_NE(a[0], 0.25f);
        std::vector<std::vector<float>> many(16, std::vector<float>(67, 0.5f));
        std::vector<ZFilterSectionState> manyStates(16);
        std::vector<float*> manyData(16);
        std::vector<ZFilterSectionState*> manyHistory(16);
        std::vector<const ZFilterCoefficients*> manyOwn(16);
        for (size_t k = 0; k < 16; ++k)
        {
            manyData[k] = many[k].data();
            manyHistory[k] = &manyStates[k];
            manyOwn[k] = k % 2 ? &shelf : &resonant;
        }
        const auto wide = testsupport::CountRealtimeViolations(
            [&] { run(manyOwn.data(), manyHistory.data(), manyData.data(), 16, 67); });
        EXPECT_TRUE(wide.Clean()) << wide;
        EXPECT_NE(many[15][0], 0.5f);
        // Four lines at every build (their runs of eight samples, pairs and odd last sample).
        for (int32_t level : BuildLevels())
        {
            const auto four = testsupport::CountRealtimeViolations(
                [&]
                {
                    if (shared)
                        ZVectorKernels::BiquadLinesAtLevel(level, shelf, manyHistory.data(), manyData.data(), 4, 67);
                    else
                        ZVectorKernels::BiquadLinesEachAtLevel(level, manyOwn.data(), manyHistory.data(),
                                                               manyData.data(), 4, 67);
                });
            EXPECT_TRUE(four.Clean()) << "level " << level << ": " << four;
        }
    }
}
}  // namespace
