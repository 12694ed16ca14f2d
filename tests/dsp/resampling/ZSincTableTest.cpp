#include "library/dsp/resampling/ZSincTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The reference kernel's telling entries; the generated kernel keeps them to the last few digits.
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
        EXPECT_NEAR(got, row.value, 1e-12 * std::fabs(row.value)) << "entry " << row.t;
    }
    EXPECT_EQ(kSincTable[0], kSincCutoff);
    EXPECT_EQ(kSincTable[kSincTableSize - 1], 0.0);
}

// The 37 taps the resampler reads for any fraction add up to 1 within 2e-6, so a constant passes
// unchanged: on a fine grid of fractions, between the table's own steps and right up to the next sample.
TEST(ZSincTable, TapsSumToOne)
{
    auto at = [](int32_t t, double f) { return kSincTable[t] + (kSincTable[t + 1] - kSincTable[t]) * f; };
    auto sum = [&](double r)
    {
        const double d = 128.0 * r;
        const double e = 128.0 - d;
        const int32_t D = int32_t(d);
        const int32_t E = int32_t(e);
        double total = at(D, d - D);
        for (int32_t m = 0; m < 18; ++m)
            total += at(D + 128 * (m + 1), d - D) + at(E + 128 * m, e - E);
        return total;
    };
    double worst = 0.0;
    for (int k = 0; k < 8192; ++k)
        worst = std::max(worst, std::fabs(sum(k / 8192.0) - 1.0));
    for (double r : {1e-9, 0.5 / 128.0, 127.5 / 128.0, 1.0 - 1.0 / 1048576.0, 1.0 - 1e-12})
        worst = std::max(worst, std::fabs(sum(r) - 1.0));
    EXPECT_LT(worst, 2e-6);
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
