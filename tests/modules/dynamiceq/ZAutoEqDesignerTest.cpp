#include "library/modules/dynamiceq/ZAutoEqDesigner.h"
#include "library/core/ZException.h"
#include "library/modules/dynamiceq/ZDynamicEqBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
ZAutoEqDesigner& Designer(double rate)
{
    static ZAutoEqDesigner designer;
    designer.BuildCandidates(rate);
    return designer;
}
}  // namespace

TEST(ZAutoEqDesigner, TheCatalogueHoldsFourHundredSeventyTwoPrototypes)
{
    ZAutoEqDesigner& d = Designer(44100);
    ASSERT_EQ(d.GetCandidateCount(), 472);
    std::map<int32_t, int32_t> perType;
    for (int32_t i = 0; i < d.GetCandidateCount(); ++i)
        ++perType[d.GetCandidate(i).type];
    for (int32_t t = 0; t <= 5; ++t)
        EXPECT_EQ(perType[t], 49) << t;
    EXPECT_EQ(perType[6], 34);
    EXPECT_EQ(perType[7], 34);
    EXPECT_EQ(perType[8], 1);
    EXPECT_EQ(perType[9], 1);
    for (int32_t t = 10; t <= 13; ++t)
        EXPECT_EQ(perType[t], 27) << t;
    EXPECT_DOUBLE_EQ(d.GetCandidate(0).q, 0.1);
    EXPECT_NEAR(d.GetCandidate(48).q, 9.70, 0.01);
    // At 44.1 kHz a candidate of Q 0.1 reaches scale position 579 at most; from 50 kHz every shift is open.
    EXPECT_EQ(512 + d.GetCandidate(0).shiftLimit, 579);
    EXPECT_FALSE(d.GetCandidate(d.GetCandidateCount() - 1).hasGain);
    ZAutoEqDesigner fast;
    fast.BuildCandidates(96000);
    for (int32_t i = 0; i < fast.GetCandidateCount(); ++i)
        ASSERT_EQ(fast.GetCandidate(i).shiftLimit, 512);
}

TEST(ZAutoEqDesigner, ACurveEqualToAPrototypeIsFittedByItAtFullDepth)
{
    ZAutoEqDesigner& d = Designer(44100);
    // The full search on a peak, a shelf series and a shelf; the search of the largest correlation finds the
    // placement of symmetric shapes only (a shelf's correlation grows on along its plateau).
    struct Case
    {
        int32_t algorithm;
        int32_t index;
    };
    for (const Case k : {Case{0, 20}, Case{0, 49 * 4 + 10}, Case{0, 49 * 6 + 5}, Case{1, 20}, Case{1, 49 + 30}})
    {
        const int32_t algorithm = k.algorithm, index = k.index;
        const ZAutoEqCandidate& c = d.GetCandidate(index);
        std::vector<float> curve = c.prototype;
        std::vector<ZAutoEqFit> fits;
        d.FitBands(curve.data(), 44100, fits, 2, false, algorithm, 20.0);
        ASSERT_EQ(fits.size(), 2u);
        SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << ", candidate " << index);
        EXPECT_EQ(fits[0].type, c.type);
        EXPECT_NEAR(fits[0].q, c.q, 1e-12);
        EXPECT_NEAR(fits[0].gain, -24.0, 1e-3);
        EXPECT_NEAR(fits[0].frequency, d.Frequency(512), 1e-3);
        double worst = 0.0;
        for (const float v : curve)
            worst = std::max(worst, double(std::fabs(v)));
        // The band is designed at the scale point next to the prototype's frequency: the rest is small.
        EXPECT_LT(worst, 0.3);
    }
}

TEST(ZAutoEqDesigner, WithoutGainlessTypesNoPassOrNotchBandIsFitted)
{
    ZAutoEqDesigner& d = Designer(48000);
    std::vector<float> curve(1024, 0.0f);
    for (int32_t i = 0; i < 1024; ++i)
        curve[size_t(i)] = i < 300 ? -30.0f : (i > 800 ? -20.0f : 0.0f);
    std::vector<ZAutoEqFit> fits;
    d.FitBands(curve.data(), 48000, fits, 6, false, 0, 20.0);
    ASSERT_EQ(fits.size(), 6u);
    for (const ZAutoEqFit& f : fits)
        EXPECT_TRUE(f.type < ZDynamicEqBand::kBandPass) << f.type;
}

TEST(ZAutoEqDesigner, NoBandsLeavesTheCurveAndBadDataIsRefused)
{
    ZAutoEqDesigner& d = Designer(48000);
    std::vector<float> curve(1024, 3.0f);
    std::vector<ZAutoEqFit> fits;
    d.FitBands(curve.data(), 48000, fits, 0, true, 0, 20.0);
    EXPECT_TRUE(fits.empty());
    for (const float v : curve)
        ASSERT_EQ(v, 3.0f);
    curve[100] = std::numeric_limits<float>::quiet_NaN();
    for (const int32_t algorithm : {0, 1})
    {
        try
        {
            d.FitBands(curve.data(), 48000, fits, 3, true, algorithm, 20.0);
            ADD_FAILURE() << "no exception";
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), "Invalid source data. Please perform analysis.");
        }
    }
}

TEST(ZAutoEqDesigner, BothSearchesFitAShapedCurveClosely)
{
    ZAutoEqDesigner& d = Designer(48000);
    // A boost, a cut and a shelf, as bands of the catalogue's kinds would make them.
    std::vector<float> target(1024, 0.0f), part(1024);
    d.BandResponse(ZDynamicEqBand::kPeak, 6.0, 1000, 48000, 2.0, part.data());
    for (int32_t i = 0; i < 1024; ++i)
        target[size_t(i)] += part[size_t(i)];
    d.BandResponse(ZDynamicEqBand::kLowShelf, -4.0, 150, 48000, 0.7, part.data());
    for (int32_t i = 0; i < 1024; ++i)
        target[size_t(i)] += part[size_t(i)];
    for (const int32_t algorithm : {0, 1})
    {
        std::vector<float> curve = target;
        std::vector<ZAutoEqFit> fits;
        d.FitBands(curve.data(), 48000, fits, 7, false, algorithm, 20.0);
        // The rest over a third of an octave (about 34 points of the scale) around each point.
        double worst = 0.0;
        for (int32_t i = 0; i < 1024; ++i)
            if (d.Frequency(i) >= 50.0f && d.Frequency(i) <= 15000.0f)
            {
                double sum = 0.0;
                for (int32_t j = i - 17; j <= i + 17; ++j)
                    sum += curve[size_t(std::clamp(j, 0, 1023))];
                worst = std::max(worst, std::fabs(sum / 35.0));
            }
        EXPECT_LT(worst, 1.0) << "algorithm " << algorithm;
    }
}
