#include "library/dsp/resampling/ZSincTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The reference kernel's telling entries. The generated Kaiser-windowed sinc matches them to
// 2e-6 absolute and 2e-4 relative.
struct Row
{
    int32_t t;
    double value;
};
constexpr Row kReference[] = {
    {0, 0.8314723729548406},        {1, 0.8314140055403082},
    {64, 0.6124609274882937},       {128, 0.1586992324220288},
    {256, -0.13174368939679199},    {512, -0.05514659544968109},
    {1024, 0.014894145069194628},   {2048, -0.0002483677962776488},
    {2432, -5.614079862114045e-06}, {2463, 0.0},
};

TEST(ZSincTable, MatchesTheReferenceEntries)
{
    for (const Row& row : kReference)
    {
        const double got = kSincTable[row.t];
        EXPECT_NEAR(got, row.value, 2e-6) << "entry " << row.t;
        if (row.value != 0.0)
        {
            EXPECT_LT(std::fabs(got - row.value) / std::fabs(row.value), 2e-4) << "entry " << row.t;
        }
    }
    EXPECT_EQ(kSincTable[0], kSincCutoff);
    EXPECT_EQ(kSincTable[kSincTableSize - 1], 0.0);
}

// The 37 taps the resampler reads for any fraction add up to (nearly) 1, so a constant passes unchanged.
// The truncated Kaiser tails and the linear reads of the table leave up to about 2e-5.
TEST(ZSincTable, TapsSumToOne)
{
    auto at = [](int32_t t, double f) { return kSincTable[t] + (kSincTable[t + 1] - kSincTable[t]) * f; };
    for (int k = 0; k < 256; ++k)
    {
        const double d = 128.0 * (k / 256.0);
        const double e = 128.0 - d;
        const int32_t D = int32_t(d);
        const int32_t E = int32_t(e);
        double sum = at(D, d - D);
        for (int32_t m = 0; m < 18; ++m)
            sum += at(D + 128 * (m + 1), d - D) + at(E + 128 * m, e - E);
        EXPECT_NEAR(sum, 1.0, 2.5e-5) << "fraction " << k / 256.0;
    }
}

TEST(ZSincTable, FallsOffTowardsTheEnd)
{
    double peakTail = 0.0;
    for (int32_t t = 2304; t < kSincTableSize; ++t)
        peakTail = std::max(peakTail, std::fabs(kSincTable[t]));
    EXPECT_LT(peakTail, 1e-4);
    // The zero crossings lie 1 / cutoff samples apart.
    const int32_t crossing = int32_t(std::lround(128.0 / kSincCutoff));
    EXPECT_NEAR(kSincTable[crossing], 0.0, 5e-3);
}
}
