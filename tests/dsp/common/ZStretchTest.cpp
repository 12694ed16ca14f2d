#include "library/dsp/common/ZStretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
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
