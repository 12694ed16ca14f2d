#include "library/dsp/common/ZStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

TEST(ZStretch, GrowingSpreadsTheValuesLinearly)
{
    ZFloatArray a;
    for (float v : {0.0f, 1.0f, 2.0f, 3.0f})
        a.Add(v);
    StretchFloatArray(a, 7);
    ASSERT_EQ(a.GetCount(), 7);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_NEAR(a[i], 0.5f * float(i), 1e-6f) << i;
    EXPECT_EQ(a.GetCapacity(), 7) << "up to 8 values the capacity is the count";
}

TEST(ZStretch, ShrinkingKeepsTheEnds)
{
    ZFloatArray a;
    for (int32_t i = 0; i < 7; ++i)
        a.Add(float(i * i));
    StretchFloatArray(a, 4);
    ASSERT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[3], 36.0f);
    EXPECT_NEAR(a[1], 4.0f, 1e-6f);  // position 2 of the old values
    EXPECT_NEAR(a[2], 16.0f, 1e-6f);
    EXPECT_EQ(a.GetCapacity(), 4);
}

TEST(ZStretch, InlineArraysStretchToo)
{
    ZArray<float, 8, ZHeapKind::Aligned32> a;
    a.Add(2.0f);
    StretchFloatArray(a, 5);
    EXPECT_TRUE(a.IsInline());
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], 2.0f);
    StretchFloatArray(a, 100);
    EXPECT_FALSE(a.IsInline());
    EXPECT_EQ(a.GetCapacity(), 128);
}

TEST(ZStretch, StretchSamplesCases)
{
    struct Case
    {
        std::vector<float> in;
        int32_t oldCount, newCount;
        std::vector<float> out;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 0, 0, 0, 0},
         4,
         8,
         {1, 1.4285715f, 1.8571428f, 2.2857144f, 2.7142856f, 3.1428572f, 3.5714285f, 4}},
        {{5, 9, 9}, 1, 3, {5, 5, 5}},
        {{5, 9, 7}, 3, 2, {5, 7, 7}},
        {{5, 9, 7}, 3, 1, {5, 9, 7}},
        {{5, 9, 7}, 0, 3, {5, 9, 7}},
        {{5, 9, 7}, 3, 3, {5, 9, 7}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> v = c.in;
        StretchSamples(v.data(), c.oldCount, c.newCount);
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], c.out[i], 1e-6f) << c.oldCount << " -> " << c.newCount << " at " << i;
    }
}

// The rotation against std::rotate: either side kept aside up to its limit, both sides too long for that, and the
// turns that leave the values alone.
TEST(ZStretch, RotateSamplesPutsTheGivenValueFirst)
{
    struct Case
    {
        int32_t first, count;
    };
    const Case cases[] = {{2, 5},       {1, 40},      {39, 40},     {300, 700}, {1024, 2049}, {1025, 2049},
                          {1500, 3000}, {1030, 2600}, {1570, 2600}, {0, 10},    {10, 10}};
    for (const Case& c : cases)
    {
        std::vector<float> values(size_t(c.count));
        std::iota(values.begin(), values.end(), 1.0f);
        std::vector<float> expected = values;
        if (c.first > 0 && c.first < c.count)
            std::rotate(expected.begin(), expected.begin() + c.first, expected.end());
        RotateSamples(values.data(), c.first, c.count);
        EXPECT_EQ(values, expected) << c.first << " of " << c.count;
    }
}

// A ring's history turned and stretched in one pass gives the values of the turn and then the stretch: the cubic's
// counts (shrinks and growths, by one and by more), the counts it leaves to the linear stretch or to nobody, and
// turns at the start, inside, at the last value and past the count.
TEST(ZStretch, TurnedCubicStretchIsTheTurnThenTheStretch)
{
    struct Case
    {
        int32_t first, oldCount, newCount;
    };
    const Case cases[] = {{0, 100, 137},     {37, 100, 137},   {99, 100, 137},  {37, 137, 100},    {1, 50, 49},
                          {25, 49, 50},      {10, 2048, 2047}, {700, 900, 900}, {3, 3, 9},         {200, 3000, 2990},
                          {200, 2990, 3000}, {5, 10, 1},       {120, 100, 130}, {2047, 2048, 2000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + ": " + std::to_string(c.oldCount) + " to " + std::to_string(c.newCount));
        std::vector<float> line(size_t(std::max(c.oldCount, c.newCount)));
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = float(std::sin(0.37 * double(i)) + 0.001 * double(i));
        std::vector<float> expected = line;
        RotateSamples(expected.data(), c.first, c.oldCount);
        StretchSamplesCubic(expected.data(), c.oldCount, c.newCount);
        StretchSamplesCubicFrom(line.data(), c.first, c.oldCount, c.newCount);
        const size_t kept = size_t(std::max(c.newCount, 0));
        EXPECT_TRUE(std::equal(line.begin(), line.begin() + std::min(kept, line.size()), expected.begin()));
    }
}

// The cubic stretch keeps the ends, follows a straight line away from the edges, leaves the counts it does not
// serve to the linear stretch, and takes far less of the highs from noise than a linear pass: a history stretched
// at every step of a glide keeps more of its brightness.
TEST(ZStretch, CubicStretchKeepsTheHighs)
{
    for (const auto& [from, to] : {std::pair{100, 137}, std::pair{137, 100}, std::pair{2000, 2003}})
    {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        std::vector<float> line(size_t(std::max(from, to)));
        for (int32_t i = 0; i < from; ++i)
            line[size_t(i)] = 0.5f + 0.25f * float(i);
        StretchSamplesCubic(line.data(), from, to);
        EXPECT_EQ(line[0], 0.5f);
        EXPECT_EQ(line[size_t(to - 1)], 0.5f + 0.25f * float(from - 1));
        const double scale = double(from - 1) / double(to - 1);
        for (int32_t i = 2; i < to - 2; ++i)
            EXPECT_NEAR(line[size_t(i)], 0.5 + 0.25 * double(i) * scale, 1e-3 * line[size_t(i)]) << i;
    }
    {
        std::vector<float> cubic(kCubicStretchMax + 10), linear(kCubicStretchMax + 10);
        for (size_t i = 0; i < cubic.size(); ++i)
            cubic[i] = linear[i] = float(std::sin(0.37 * double(i)));
        StretchSamplesCubic(cubic.data(), kCubicStretchMax + 1, kCubicStretchMax + 10);
        StretchSamples(linear.data(), kCubicStretchMax + 1, kCubicStretchMax + 10);
        EXPECT_EQ(cubic, linear) << "past its longest run the cubic takes the linear stretch";
    }
    // Noise passed through 40 stretches by a sample either way (as a gliding line's history is): its energy from a
    // sixth to a quarter of the rate (8 to 12 kHz at 48 kHz) against the original's.
    uint32_t seed = 7;
    constexpr int32_t kN = 1000;
    std::vector<float> noise(kN);
    for (float& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        v = float(seed >> 8) / float(1 << 24) - 0.5f;
    }
    const auto band = [](const std::vector<float>& x)
    {
        double sum = 0.0;
        for (int32_t k = kN / 6; k <= kN / 4; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int32_t i = 0; i < kN; ++i)
            {
                const double w = 2.0 * 3.14159265358979 * double(k) * double(i) / double(kN);
                re += double(x[size_t(i)]) * std::cos(w);
                im += double(x[size_t(i)]) * std::sin(w);
            }
            sum += re * re + im * im;
        }
        return sum;
    };
    std::vector<float> cubic = noise, linear = noise;
    cubic.resize(kN + 1);
    linear.resize(kN + 1);
    for (int32_t pass = 0; pass < 20; ++pass)
    {
        StretchSamplesCubic(cubic.data(), kN, kN + 1);
        StretchSamplesCubic(cubic.data(), kN + 1, kN);
        StretchSamples(linear.data(), kN, kN + 1);
        StretchSamples(linear.data(), kN + 1, kN);
    }
    cubic.resize(kN);
    linear.resize(kN);
    const double original = band(noise);
    // About 30 % kept against 4 %.
    EXPECT_GT(band(cubic), 0.25 * original);
    EXPECT_LT(band(linear), 0.1 * original) << "the linear stretch dulls it";
}

// The eased stretch: first and last values kept, one old value per new one at both ends, a straight line followed
// through the eased positions (which the cubic reproduces), and a growth above two thirds of the new count taking
// the even stretch.
TEST(ZStretch, EasedStretchKeepsThePaceAtItsEnds)
{
    for (const auto& [from, to] : {std::pair{512, 540}, std::pair{540, 512}, std::pair{1000, 1400}})
    {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        std::vector<float> line(size_t(std::max(from, to)));
        for (int32_t i = 0; i < from; ++i)
            line[size_t(i)] = 0.5f + 0.25f * float(i);
        StretchSamplesEased(line.data(), from, to);
        EXPECT_EQ(line[0], 0.5f);
        EXPECT_EQ(line[size_t(to - 1)], 0.5f + 0.25f * float(from - 1));
        EXPECT_NEAR(line[1] - line[0], 0.25f, 0.005f);
        EXPECT_NEAR(line[size_t(to - 1)] - line[size_t(to - 2)], 0.25f, 0.005f);
        for (int32_t j = 1; j < to - 1; ++j)
        {
            const double u = double(j) / double(to - 1);
            const double x = double(j) + double(from - to) * u * u * (3.0 - 2.0 * u);
            ASSERT_NEAR(line[size_t(j)], 0.5 + 0.25 * x, 2e-3) << j;
        }
    }
    std::vector<float> eased(300), even(300);
    for (size_t i = 0; i < eased.size(); ++i)
        eased[i] = even[i] = float(std::sin(0.37 * double(i)));
    StretchSamplesEased(eased.data(), 100, 300);
    StretchSamplesCubic(even.data(), 100, 300);
    EXPECT_EQ(eased, even) << "a growth above two thirds of the new count would turn back";
}
