// The block reader of a waveform period: type 0 reads it linearly from its start by its step; the phase returned is
// the one after the last value; a shaped type read in pieces equals two halves read apart; other types write nothing.
#include "library/dsp/generator/ZWavetableBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST(WavetableBlock, TypeZeroReadsThePeriodAndOtherTypesRunTheirKernels)
{
    std::vector<float> table(8195);
    for (int32_t k = 0; k < 8192; ++k)
        table[size_t(k)] = float(std::sin(2.0 * 3.14159265358979323846 * k / 8192.0));
    std::vector<float> out(100, 7.0f);
    const double end = RenderWavetableBlock(table.data(), 0, out.data(), 0.0, 0.01, 0, 0, 100, false);
    EXPECT_NEAR(end, 1.0, 1e-6);
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_NEAR(out[size_t(i)], std::sin(2.0 * 3.14159265358979323846 * i / 100.0), 1e-4) << i;
    std::vector<float> none(8, 7.0f);
    EXPECT_EQ(RenderWavetableBlock(table.data(), 30, none.data(), 0.0, 0.1, 0, 0, 8, false), 0.0);
    for (float v : none)
        EXPECT_EQ(v, 7.0f);
    // A long block of a shaped type, in pieces: finite, and the same as two halves read apart.
    std::vector<float> whole(3000), halves(3000);
    RenderWavetableBlock(table.data(), 3, whole.data(), 0.1, 0.001, 0.2, 0.0001, 3000, false);
    const double middle = RenderWavetableBlock(table.data(), 3, halves.data(), 0.1, 0.001, 0.2, 0.0001, 1500, false);
    RenderWavetableBlock(table.data(), 3, halves.data() + 1500, middle, 0.001, 0.2 + 1500 * 0.0001, 0.0001, 1500,
                         false);
    for (int32_t i = 0; i < 3000; ++i)
    {
        ASSERT_TRUE(std::isfinite(whole[size_t(i)])) << i;
        ASSERT_NEAR(whole[size_t(i)], halves[size_t(i)], 1e-4) << i;
    }
}
}  // namespace
