// The analyser curve base: tilt, gain, band view, normalisation, the peak hold, levels, the pixel samplers and
// the colour map, against their formulas.
#include "library/gui/analysers/ZAnalyzerCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace analyzercurvetest
{
// Feeds a fixed 1024-point spectrum into the analyser curve base and checks its arithmetic against
// values worked out by hand. The stub view copies out its own spectrum and paints nothing, so a
// test sets that spectrum, binds pointers to local settings and calls Update to get a curve.
// Normalize and ComputeLevels are separate steps that work on what Update left, and the samplers
// read the computed levels, so the order of calls matters. Because settings are bound by address,
// a changed local takes effect at the next Update.
class ZFixedCurve : public ZAnalyzerCurve
{
public:
    void Paint(ZGraphItemHost&, ZDrawer&) override {}
    void FetchSpectrum(float* dst) override { std::copy(spectrum.begin(), spectrum.end(), dst); }
    std::vector<float> spectrum = std::vector<float>(kPoints, 1.0f);
};

double Db(double ratio) { return 20.0 * std::log10(ratio); }

TEST(ZAnalyzerCurveTest, TiltRaisesTheTopBySlopeTimesItsOctaves)
{
    ZFixedCurve view;
    double slope = 3.0;
    view.bindings.Slope = &slope;
    view.Update();
    const float* c = view.GetCurve();
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    // Point i is raised by slope * log2(1000) * i / 1024 dB, so point 0 stays put and point 1023
    // gains 3 * 9.966 * 0.999, about 29.87 dB.
    EXPECT_NEAR(Db(c[1023] / c[0]), 3.0 * std::log2(1000.0) * 1023.0 / 1024.0, 1e-3);
    // A slope this small counts as none. Applied, it would add about 0.0005 dB, enough to move the
    // float off 1 and break the exact comparison.
    slope = 5e-5;
    view.Update();
    EXPECT_EQ(view.GetCurve()[1023], 1.0f);
    double gain = -6.0;
    view.bindings.Gain = &gain;
    view.Update();
    EXPECT_NEAR(view.GetCurve()[500], std::pow(10.0, -6.0 / 20.0), 1e-6);
}

TEST(ZAnalyzerCurveTest, BandViewsHoldTheBandMaximum)
{
    ZFixedCurve view;
    for (int32_t i = 0; i < ZAnalyzerCurve::kPoints; ++i)
        view.spectrum[size_t(i)] = float(i % 7);
    int32_t viewType = 1;
    view.bindings.ViewType = &viewType;
    view.Update();
    const float* c = view.GetCurve();
    for (int32_t k = 0; k < 30; ++k)
    {
        // Integer division leaves no gaps but uneven widths: 1024 / 30 is 34.13, so band 0 is
        // points 0 to 33 and band 7 is points 238 to 272, 35 wide.
        const int32_t first = k * 1024 / 30, last = (k + 1) * 1024 / 30 - 1;
        EXPECT_TRUE(last - first + 1 == 34 || last - first + 1 == 35);
        float maximum = 0.0f;
        for (int32_t i = first; i <= last; ++i)
            maximum = std::max(maximum, float(i % 7));
        for (int32_t i = first; i <= last; ++i)
            ASSERT_EQ(c[i], maximum) << i;
    }
    // A bound band count wins over the view type.
    int32_t bands = 4;
    view.bindings.bandCount = &bands;
    view.spectrum.assign(1024, 0.0f);
    view.spectrum[300] = 2.0f;
    // Four bands are 256 points wide, so the 2 at point 300 fills 256 to 511; the 30-band view
    // would have filled just 273 to 306. With no decay bound, nothing of the earlier spectrum
    // lingers at point 512.
    view.Update();
    EXPECT_EQ(view.GetCurve()[256], 2.0f);
    EXPECT_EQ(view.GetCurve()[511], 2.0f);
    EXPECT_EQ(view.GetCurve()[512], 0.0f);
}

TEST(ZAnalyzerCurveTest, NormalisationByItsRules)
{
    struct Case
    {
        bool normalize, above0;
        float maximum;
        float expectedMaximum;
    };
    // Normalize brings the maximum to 1 from either side. NormalizeAbove0 alone acts on a maximum
    // over 1, so 2.0 is halved while 0.5 stays.
    const Case cases[] = {
        {false, true, 0.5f, 0.5f},  {false, true, 2.0f, 1.0f}, {true, false, 0.5f, 1.0f},
        {false, false, 2.0f, 2.0f}, {true, true, 0.25f, 1.0f},
    };
    for (const Case& c : cases)
    {
        ZFixedCurve view;
        bool normalize = c.normalize, above0 = c.above0;
        view.bindings.Normalize = &normalize;
        view.bindings.NormalizeAbove0 = &above0;
        view.spectrum.assign(1024, 0.1f);
        view.spectrum[10] = c.maximum;
        view.Update();
        view.Normalize();
        EXPECT_NEAR(view.GetCurve()[10], c.expectedMaximum, 1e-6) << c.normalize << c.above0 << c.maximum;
    }
    // A reference of 0 scales by 1e4, not infinity.
    ZFixedCurve view;
    bool normalize = true;
    // The bound reference replaces the curve's own maximum, which at 1e-3 would have brought the
    // curve to 1 instead of 10.
    float reference = 0.0f;
    view.bindings.Normalize = &normalize;
    view.bindings.normalizeReference = &reference;
    view.spectrum.assign(1024, 1e-3f);
    view.Update();
    view.Normalize();
    EXPECT_NEAR(view.GetCurve()[0], 10.0f, 1e-4);
}

TEST(ZAnalyzerCurveTest, TheHoldFallsBySquareRootOfDecayPerUpdate)
{
    ZFixedCurve view;
    double decay = 0.81;
    view.decay = &decay;
    view.spectrum.assign(1024, 0.0f);
    view.spectrum[100] = 1.0f;
    EXPECT_EQ(view.Update(), 1.0f);
    view.spectrum[100] = 0.0f;
    // Update returns the maximum of the held curve. The square root of 0.81 is 0.9, so the silent
    // point reads 0.9, then 0.81.
    EXPECT_NEAR(view.Update(), 0.9f, 1e-6);
    EXPECT_NEAR(view.Update(), 0.81f, 1e-6);
    view.spectrum[100] = 0.95f;
    // The hold would have fallen to 0.729, so the louder new value replaces it at once.
    EXPECT_NEAR(view.Update(), 0.95f, 1e-6);
}

TEST(ZAnalyzerCurveTest, LevelsSamplersAndColours)
{
    ZFixedCurve view;
    view.spectrum.assign(1024, 0.0f);
    view.Update();
    view.ComputeLevels();
    // Silence has no finite decibel value, yet its level must be exactly 0.
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(view.GetLevels()[i], 0.0f);
    // -40 dB on the -80 dB floor without a provider: half way.
    view.spectrum.assign(1024, 0.01f);
    view.spectrum[512] = 1.0f;
    view.Update();
    view.ComputeLevels();
    EXPECT_NEAR(view.GetLevels()[0], 0.5f, 1e-5);
    EXPECT_NEAR(view.GetLevels()[512], 1.0f, 1e-6);

    view.ChooseSampler(0.0, 0.5, 1024);  // half a point per column
    EXPECT_EQ(view.GetSampler(), ZAnalyzerCurve::Sampler::Linear);
    // Positions run from 0 to 1 over 1023 intervals, so this one lies midway between point 511 at
    // 0.5 and point 512 at 1.0.
    EXPECT_NEAR(view.SampleLevel(511.5 / 1023.0), 0.75f, 1e-5);
    view.ChooseSampler(0.0, 1.0, 400);  // 2.56 points per column
    EXPECT_EQ(view.GetSampler(), ZAnalyzerCurve::Sampler::PairMaximum);
    EXPECT_NEAR(view.SampleLevel(511.5 / 1023.0), 1.0f, 1e-6);
    view.ChooseSampler(0.0, 1.0, 100);  // 10.24 points per column: a window of 5 either side keeps the peak
    EXPECT_EQ(view.GetSampler(), ZAnalyzerCurve::Sampler::WindowMaximum);
    EXPECT_EQ(view.GetHalfWindow(), 5);
    // Around 516 the window covers points 511 to 521 and catches the peak at 512; around 518 it
    // starts at 513 and misses it.
    EXPECT_NEAR(view.SampleLevel(516.0 / 1023.0), 1.0f, 1e-6);
    EXPECT_NEAR(view.SampleLevel(518.0 / 1023.0), 0.5f, 1e-5);

    const uint32_t stops[5] = {0x00000000u, 0xFF143C78u, 0xFFBE6E00u, 0xFFFFBE00u, 0xFFFFFFFFu};
    EXPECT_EQ(ZAnalyzerCurve::LevelToColor(0.0, stops), 0x00000000u);
    EXPECT_EQ(ZAnalyzerCurve::LevelToColor(1.0, stops), 0xFFFFFFFFu);
    // Levels below 0 clamp to the first stop.
    EXPECT_EQ(ZAnalyzerCurve::LevelToColor(-3.0, stops), 0x00000000u);
    EXPECT_EQ(ZAnalyzerCurve::LevelToColor(0.4, stops), 0xFFBE6E00u);
    // Stop 0 and stop 1 at t = 128: each byte (1 * 128 + 0) >> 8 of the higher stop.
    const uint32_t blended = ZAnalyzerCurve::LevelToColor(0.1, stops);
    EXPECT_EQ(blended,
              ((0xFFu * 128 >> 8) << 24) | ((0x14u * 128 >> 8) << 16) | ((0x3Cu * 128 >> 8) << 8) | (0x78u * 128 >> 8));
    // Two bytes of 255 at t = 128 give 254.
    const uint32_t white[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(ZAnalyzerCurve::LevelToColor(0.1, white), 0xFEFEFEFEu);
}
}  // namespace analyzercurvetest
