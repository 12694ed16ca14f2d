#include "library/dsp/common/ZBufferSizing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Sized and partly zeroed, a buffer holds what sizing it and then zeroing its first values would leave, whether it
// was empty, kept its count, grew or shrank (a buffer filled anew is not cleared twice, one kept is).
TEST(ZBufferSizing, SizedAndZeroedEqualsSizedThenZeroed)
{
    const struct
    {
        int32_t before;  // values 1 .. before
        int32_t n;
        int32_t zeroed;
    } cases[] = {{0, 16, 16}, {0, 16, 4}, {16, 16, 16}, {16, 16, 5}, {16, 16, 0}, {8, 20, 20}, {8, 20, 3},
                 {20, 8, 8},  {20, 8, 2}, {16, 0, 0},   {5, 5, 9},   {3, 300, 7}, {300, 3, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.n << ", zeroed " << c.zeroed);
        ZAlignedArray<float> sized, reference;
        for (ZAlignedArray<float>* b : {&sized, &reference})
        {
            SizeBuffer(*b, c.before);
            for (int32_t i = 0; i < c.before; ++i)
                (*b)[i] = float(i + 1);
        }
        SizeBufferZeroed(sized, c.n, c.zeroed);
        SizeBuffer(reference, c.n);
        for (int32_t i = 0; i < std::min(c.zeroed, reference.GetCount()); ++i)
            reference[i] = 0.0f;
        EXPECT_EQ(std::vector<float>(sized.begin(), sized.end()),
                  std::vector<float>(reference.begin(), reference.end()));
    }
}

// Sized for overwriting, a buffer takes the count and keeps the storage it has room in, as SizeBuffer does (the
// values it grows by are unset), and the values below the old count stay when it grows in place.
TEST(ZBufferSizing, SizedForOverwriteKeepsTheStorageAndTheOldValues)
{
    const struct
    {
        int32_t before;
        int32_t n;
    } cases[] = {{0, 16}, {16, 16}, {8, 16}, {20, 8}, {16, 0}, {3, 300}, {300, 3}, {5, -2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.n);
        ZAlignedArray<float> overwrite, reference;
        for (ZAlignedArray<float>* b : {&overwrite, &reference})
        {
            SizeBuffer(*b, c.before);
            for (int32_t i = 0; i < c.before; ++i)
                (*b)[i] = float(i + 1);
        }
        const float* const storage = overwrite.Items();
        const int32_t capacity = overwrite.GetCapacity();
        SizeBufferForOverwrite(overwrite, c.n);
        SizeBuffer(reference, c.n);
        EXPECT_EQ(overwrite.GetCount(), reference.GetCount());
        EXPECT_EQ(overwrite.GetCapacity(), reference.GetCapacity());
        if (c.n <= capacity && c.before > 0)
        {
            EXPECT_EQ(overwrite.Items(), storage);
        }
        if (c.n >= c.before && c.n <= capacity)
        {
            for (int32_t i = 0; i < c.before; ++i)
                EXPECT_EQ(overwrite[i], float(i + 1)) << i;
        }
    }
}
