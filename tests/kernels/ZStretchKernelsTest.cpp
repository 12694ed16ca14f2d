// The stretch kernel in every build against the loop written out here: the same bits, in place.
#include "library/kernels/ZStretchKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include "library/kernels/ZKernelDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The stretch one position at a time, each seeing what the positions before it have written.
void Reference(float* p, int32_t oldCount, int32_t newCount)
{
    if (newCount < 2 || oldCount == newCount || oldCount <= 0)
        return;
    if (oldCount == 1)
    {
        for (int32_t i = 1; i < newCount; ++i)
            p[i] = p[0];
        return;
    }
    const int32_t n = newCount - 1;
    const double scale = double(oldCount - 1) * (1.0 / double(n));
    const auto at = [&](int32_t i)
    {
        const double x = double(i) * scale;
        const int32_t k = int32_t(x);
        const double f = x - double(k);
        p[i] = float(double(p[k]) + (double(p[k + 1]) - double(p[k])) * f);
    };
    if (oldCount > newCount)
    {
        for (int32_t i = 1; i < n; ++i)
            at(i);
        p[n] = p[oldCount - 1];
    }
    else
    {
        p[n] = p[oldCount - 1];
        for (int32_t i = n - 1; i >= 1; --i)
            at(i);
    }
}

class StretchKernels : public ZKernelTest
{
};

// Shrinks and growths by one value (49 -> 48 rounds its scale just below 1), by a few (a growth's windows then
// start below their reads, clear of the vector stored before), by large factors, counts
// around the vector widths and those that leave the values or spread a single one; content with NaN, infinities,
// -0 and values flushed on read.
TEST_F(StretchKernels, EveryBuildGivesTheLoopsBitsInPlace)
{
    struct Case
    {
        int32_t oldCount, newCount;
    };
    const Case cases[] = {{49, 48},     {48, 49},     {3, 2},   {2, 3},     {9, 8},     {8, 9},       {17, 5},
                          {5, 17},      {18, 17},     {17, 18}, {10, 1000}, {1000, 10}, {8000, 7950}, {7950, 8000},
                          {4097, 4096}, {4096, 4097}, {33, 20}, {20, 33},   {700, 703}, {703, 700},   {1399, 1400},
                          {1, 9},       {0, 5},       {5, 5},   {5, 1}};
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f,
                              1e-40f, -1e9f};
    for (const Case& c : cases)
    {
        const int32_t size = std::max(c.oldCount, c.newCount);
        std::vector<float> content =
            RandomValues<float>(size_t(size), uint32_t(c.oldCount * 7 + c.newCount), -1.0f, 1.0f);
        for (size_t s = 0; s < std::size(specials) && 3 * s + 2 < size_t(c.oldCount); ++s)
            content[3 * s + 2] = specials[s];
        std::vector<float> expected = content;
        Reference(expected.data(), c.oldCount, c.newCount);
        for (int32_t level : BuildLevels())
        {
            std::vector<float> got = content;
            const auto counts = testsupport::CountRealtimeViolations(
                [&] { ZVectorKernels::StretchAtLevel(level, got.data(), c.oldCount, c.newCount); });
            EXPECT_TRUE(counts.Clean()) << counts;
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size() * sizeof(float)), 0)
                << c.oldCount << " -> " << c.newCount << " at level " << level;
        }
        std::vector<float> chosen = content;
        ZVectorKernels::Stretch(chosen.data(), c.oldCount, c.newCount);
        EXPECT_EQ(std::memcmp(chosen.data(), expected.data(), expected.size() * sizeof(float)), 0)
            << c.oldCount << " -> " << c.newCount << " in the build this processor chooses";
    }
}

// The cubic stretch's evenly spaced positions one at a time, as its loop over arrays takes them.
float CubicReference(const float* old, int32_t last, double scale, int32_t j)
{
    const double x = std::max(double(j) * scale, 0.0);
    const int32_t k = std::min(int32_t(x), last);
    const float t = float(x - double(k));
    const float a = old[std::max(k - 1, 0)];
    const float b = old[k];
    const float c = old[std::min(k + 1, last)];
    const float d = old[std::min(k + 2, last)];
    return b + 0.5f * t * (c - a + t * (2.0f * a - 5.0f * b + 4.0f * c - d + t * (3.0f * (b - c) + d - a)));
}

// Every build against that loop, for the stretches a gliding line makes (by one value either way, by a few), by
// large factors either way (windows too wide for one permute: gathers), counts around the vector widths, the
// longest line, and runs that reach the last old values (held there): the same bits (NaN as NaN), nothing written
// past the vectors it reports, and what it leaves a whole number of vectors short of the count.
TEST_F(StretchKernels, TheCubicsVectorsGiveTheLoopsBits)
{
    struct Case
    {
        int32_t oldCount, newCount;
    };
    const Case cases[] = {{4, 20},      {20, 4},      {49, 48},     {48, 49},     {100, 137},   {137, 100},
                          {17, 18},     {18, 17},     {33, 20},     {20, 33},     {10, 1000},   {1000, 10},
                          {2048, 2047}, {2047, 2048}, {2000, 2003}, {1024, 2048}, {2048, 1024}, {300, 31}};
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f,
                              1e-40f, -1e9f};
    for (const Case& c : cases)
    {
        std::vector<float> old =
            RandomValues<float>(size_t(c.oldCount), uint32_t(c.oldCount * 5 + c.newCount), -1.0f, 1.0f);
        for (size_t s = 0; s < std::size(specials) && 7 * s + 3 < size_t(c.oldCount); ++s)
            old[7 * s + 3] = specials[s];
        const int32_t last = c.oldCount - 1;
        const double scale = double(c.oldCount - 1) / double(c.newCount - 1);
        const int32_t count = c.newCount - 2;
        for (int32_t level : BuildLevels())
        {
            std::vector<float> got(size_t(count) + 1, 7.0f);
            int32_t done = -1;
            const auto counts = testsupport::CountRealtimeViolations(
                [&] {
                    done =
                        ZVectorKernels::CubicStretchEvenAtLevel(level, old.data(), last, scale, 1, count, got.data());
                });
            EXPECT_TRUE(counts.Clean()) << counts;
            const int32_t width = level >= ZVectorKernels::kLevelAvx512 ? 16
                                  : level >= ZVectorKernels::kLevelAvx2 ? 8
                                                                        : 1;
            EXPECT_EQ(done, width == 1 ? 0 : count / width * width)
                << c.oldCount << " -> " << c.newCount << " at level " << level;
            for (int32_t i = 0; i < done; ++i)
            {
                const float expected = CubicReference(old.data(), last, scale, 1 + i);
                if (std::isnan(expected) && std::isnan(got[size_t(i)]))
                    continue;
                ASSERT_EQ(std::bit_cast<uint32_t>(got[size_t(i)]), std::bit_cast<uint32_t>(expected))
                    << c.oldCount << " -> " << c.newCount << " at level " << level << ", position " << 1 + i;
            }
            for (int32_t i = std::max(done, 0); i <= count; ++i)
                ASSERT_EQ(got[size_t(i)], 7.0f) << "written past the vectors it reports, at " << i;
        }
    }
}
}  // namespace
