#include "library/dsp/filters/ZDirectFormLanes.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "tests/dsp/ZDspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace directformlanestest
{
// The plain one-channel loop, as written where these sections are specified.
void Naive(const ZFilterCoefficients& f, ZFilterSectionState& s, std::vector<float>& x)
{
    for (float& v : x)
    {
        const double in = double(v);
        const double y =
            std::clamp(f.b0 * in + f.a1 * s.y1 + f.b1 * s.x1 + f.a2 * s.y2 + f.b2 * s.x2, -100000.0, 100000.0);
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.y1 = y;
        s.x1 = in;
        v = float(y);
    }
}

// Seeded noise with the awkward values spread through it.
std::vector<float> Input(uint32_t seed, size_t n)
{
    std::vector<float> x = dsptest::Noise(n, seed);
    const float odd[] = {
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f, 1e9f, -1e9f, 1e-30f};
    for (size_t k = 0; k < std::size(odd); ++k)
        x[(k * 131 + seed * 17) % n] = odd[k];
    return x;
}

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool SameBits(const ZFilterSectionState& a, const ZFilterSectionState& b)
{
    const auto same = [](double p, double q) { return std::bit_cast<uint64_t>(p) == std::bit_cast<uint64_t>(q); };
    return same(a.x1, b.x1) && same(a.x2, b.x2) && same(a.y1, b.y1) && same(a.y2, b.y2);
}

struct LanesCase
{
    const char* name;
    int32_t channels;
    bool series;
    bool awkward;  // NaN, infinity, -0, 1e9, 1e-30 in the input
};

// Every channel's samples and final history are bit for bit the naive loop's, for one to five channels, one
// section or two in series, over blocks that split the run anywhere (the history carried between calls).
TEST(ZDirectFormLanes, ChannelsSideBySideGiveTheNaiveLoopsBits)
{
    const LanesCase cases[] = {
        {"mono", 1, false, false},         {"stereo", 2, false, false},      {"three", 3, false, true},
        {"four, awkward", 4, false, true}, {"five, series", 5, true, false}, {"stereo, series", 2, true, true},
        {"mono, series", 1, true, true},
    };
    ZFilterCoefficients high, low;
    ZFilterDesign::Design(high, ZFilterType::HighPass, 0.0, 60.0, 48000.0, 0.7071);
    ZFilterDesign::Design(low, ZFilterType::LowPass, 0.0, 7000.0, 48000.0, 1.3);
    const int32_t blocks[] = {1, 64, 37, 500, 2};
    constexpr size_t kLength = 1800;
    for (const LanesCase& k : cases)
    {
        std::vector<std::vector<float>> x, expected;
        std::vector<ZFilterSectionState> first(size_t(k.channels)), second(size_t(k.channels));
        std::vector<ZFilterSectionState> firstRef(first), secondRef(second);
        for (int32_t c = 0; c < k.channels; ++c)
        {
            x.push_back(k.awkward ? Input(uint32_t(c + 3), kLength) : dsptest::Noise(kLength, uint32_t(c + 3)));
            expected.push_back(x.back());
            Naive(high, firstRef[size_t(c)], expected.back());
            if (k.series)
                Naive(low, secondRef[size_t(c)], expected.back());
        }
        for (size_t at = 0, b = 0; at < kLength; ++b)
        {
            const int32_t n = int32_t(std::min<size_t>(size_t(blocks[b % std::size(blocks)]), kLength - at));
            std::vector<float*> p;
            for (auto& channel : x)
                p.push_back(channel.data() + at);
            if (k.series)
                ZDirectFormLanes::RunChannelsSeries(high, first.data(), low, second.data(), p.data(), k.channels, n);
            else
                ZDirectFormLanes::RunChannels(high, first.data(), p.data(), k.channels, 0, n);
            at += size_t(n);
        }
        for (int32_t c = 0; c < k.channels; ++c)
        {
            for (size_t j = 0; j < kLength; ++j)
                ASSERT_TRUE(SameBits(x[size_t(c)][j], expected[size_t(c)][j]))
                    << k.name << " channel " << c << " sample " << j << ": " << x[size_t(c)][j] << " against "
                    << expected[size_t(c)][j];
            EXPECT_TRUE(SameBits(first[size_t(c)], firstRef[size_t(c)])) << k.name << " " << c;
            if (k.series)
            {
                EXPECT_TRUE(SameBits(second[size_t(c)], secondRef[size_t(c)])) << k.name << " " << c;
            }
        }
    }
}

// A pair's channels keep their own histories: running a pair equals running each channel alone, and an offset
// start in RunChannels touches only the samples it names.
TEST(ZDirectFormLanes, PairsAndOffsetsKeepToTheirOwnSamples)
{
    ZFilterCoefficients f;
    ZFilterDesign::Design(f, ZFilterType::LowPass, 0.0, 2000.0, 44100.0, 0.9);
    std::vector<float> a = dsptest::Noise(300, 1), b = dsptest::Noise(300, 2);
    std::vector<float> a1 = a, b1 = b;
    ZFilterSectionState sa{0.25, -0.5, 0.125, 0.5}, sb{-0.3, 0.1, 0.2, -0.05};
    ZFilterSectionState ra = sa, rb = sb;
    ZDirectFormLanes::RunPair(f, sa, sb, a.data(), b.data(), 300);
    ZDirectFormLanes::Run(f, ra, a1.data(), 300);
    ZDirectFormLanes::Run(f, rb, b1.data(), 300);
    for (size_t j = 0; j < 300; ++j)
    {
        ASSERT_TRUE(SameBits(a[j], a1[j])) << j;
        ASSERT_TRUE(SameBits(b[j], b1[j])) << j;
    }
    EXPECT_TRUE(SameBits(sa, ra));
    EXPECT_TRUE(SameBits(sb, rb));
    std::vector<float> c = dsptest::Noise(100, 5);
    const std::vector<float> before = c;
    float* p[1] = {c.data()};
    ZFilterSectionState s{};
    ZDirectFormLanes::RunChannels(f, &s, p, 1, 40, 20);
    for (size_t j = 0; j < 100; ++j)
        if (j < 40 || j >= 60)
        {
            ASSERT_TRUE(SameBits(c[j], before[j])) << j;
        }
    EXPECT_FALSE(SameBits(c[50], before[50]));
}
}  // namespace directformlanestest
