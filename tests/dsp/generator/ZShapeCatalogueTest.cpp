/*
 * Pins the contents of the shared shape catalogue: 8192-sample waveforms, 1024-point step curves
 * and the names of both, along with the text that describes a position between two shapes. Sample
 * values are mostly compared exactly, so a change in how a table is computed shows up here before
 * it alters rendered sound.
 */
#include "library/dsp/generator/ZShapeCatalogue.h"

#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
const ZShapeCatalogue& ShapeCatalogue() { return ZShapeCatalogue::Get(); }

// One expected sample: n counts within a cycle of 8192, so 2048 is a quarter and 6144 three
// quarters of the way through.
struct WaveSampleCase
{
    int32_t waveform;
    int32_t n;
    float expected;
};

TEST(ZShapeCatalogue, WaveformSamplesAtNamedPositions)
{
    // Waveform 11 has sloped edges of 15 samples: 0 at 0 and 1 at 15, 1 at 4080 and 0 at 4095,
    // then -1 at 4096 + 15 = 4111.
    const WaveSampleCase cases[] = {
        {5, 2048, 1.0f},  {5, 6144, -1.0f}, {5, 0, 0.0f},      {5, 4096, 0.0f},  {11, 0, 0.0f},   {11, 15, 1.0f},
        {11, 4080, 1.0f}, {11, 4095, 0.0f}, {11, 4111, -1.0f}, {11, 8191, 0.0f}, {8, 0, 0.0f},    {8, 8191, 0.0f},
        {1, 2048, 1.0f},  {12, 2048, 1.0f}, {12, 6144, -1.0f}, {13, 0, 1.0f},    {0, 2048, 1.0f}, {10, 6144, -1.0f}};
    for (const WaveSampleCase& c : cases)
        EXPECT_EQ(ShapeCatalogue().Waveform(c.waveform)[c.n], c.expected) << c.waveform << " at " << c.n;
}

TEST(ZShapeCatalogue, NoiseFollowsItsFixedSequence)
{
    // Integers from 0 to 32767 are mapped onto -1 to 1, so 38 becomes about -0.9977 and 7719 about
    // -0.5289.
    EXPECT_FLOAT_EQ(ShapeCatalogue().Waveform(14)[0], float(38.0 * 2.0 / 32767.0 - 1.0));
    EXPECT_FLOAT_EQ(ShapeCatalogue().Waveform(14)[1], float(7719.0 * 2.0 / 32767.0 - 1.0));
}

TEST(ZShapeCatalogue, TheHardSquareAndTheSymmetricHalves)
{
    for (int32_t n = 0; n < 8192; n += 511)
        EXPECT_EQ(ShapeCatalogue().PureSquare()[n], n < 4096 ? 1.0f : -1.0f);
    // Half-wave symmetry of the quarter-cycle shapes.
    for (int32_t w : {0, 1, 2, 3, 4, 5, 9, 10})
        for (int32_t j = 1; j < 2048; j += 97)
        {
            // The first half mirrors around 2048 and the second half is its negative: j = 1
            // compares sample 1 with 4095 and with 4097.
            const float* x = ShapeCatalogue().Waveform(w);
            EXPECT_EQ(x[j], x[4096 - j]);
            EXPECT_EQ(x[4096 + j], -x[j]);
        }
}

TEST(ZShapeCatalogue, StepCurves)
{
    for (int32_t i = 0; i < 1024; ++i)
    {
        EXPECT_EQ(ShapeCatalogue().StepCurve(0)[i], 1.0f);
        EXPECT_EQ(ShapeCatalogue().StepCurve(13)[i], ShapeCatalogue().StepCurve(14)[i]);
        EXPECT_EQ(ShapeCatalogue().StepCurve(2)[i], ShapeCatalogue().StepCurve(1)[1023 - i]);
    }
    // The jump lies exactly in the middle of the 1024 points.
    EXPECT_EQ(ShapeCatalogue().StepCurve(15)[511], 0.0f);
    EXPECT_EQ(ShapeCatalogue().StepCurve(15)[512], 1.0f);
    for (int32_t c : {21, 25})
    {
        EXPECT_EQ(ShapeCatalogue().StepCurve(c)[0], 0.0f);
        EXPECT_FLOAT_EQ(ShapeCatalogue().StepCurve(c)[1023], 1.0f);
    }
    for (int32_t c : {22, 23, 24, 26, 27, 28})
        EXPECT_EQ(ShapeCatalogue().StepCurve(c)[1023], 0.0f) << c;
    EXPECT_NEAR(ShapeCatalogue().StepCurve(13)[0], 0.0039, 1e-4);
}

TEST(ZShapeCatalogue, NamesInOneList)
{
    // With waveform names at 0 to 15, 53 - 16 = 37 names remain, which fits 36 as the highest step
    // curve asked for below.
    EXPECT_EQ(ZShapeCatalogue::kNameCount, 53);
    EXPECT_EQ(testsupport::ToStd(ShapeCatalogue().Name(0)), "Exponential");
    EXPECT_EQ(testsupport::ToStd(ShapeCatalogue().Name(15)), "Mess");
    EXPECT_EQ(testsupport::ToStd(ShapeCatalogue().Name(16)), "Default");
    // The same word occurs in both lists under different numbers, so a name alone does not
    // identify a shape.
    EXPECT_EQ(testsupport::ToStd(ShapeCatalogue().StepCurveName(17)), "Saw");
    EXPECT_EQ(testsupport::ToStd(ShapeCatalogue().WaveformName(13)), "Saw");
    EXPECT_EQ(testsupport::ToStd(ShapeCatalogue().StepCurveName(25)), "Wobble 1");
    EXPECT_EQ(testsupport::ToStd(ShapeCatalogue().StepCurveName(36)), "Wobble 4 mirror");
}

TEST(FormatShapeMorph, NamesTheMixedShapes)
{
    // The fraction is the weight of the upper shape: 1.3 is 70% of shape 1 and 30% of shape 2.
    // Percentages are whole and add up to 100, so 0.125 gives 88 and 12. A share that rounds to 0
    // is dropped, which is why 4.996 and 5.004 both read as shape 5. Positions outside 0 to 15
    // take the nearest end, and NaN takes the first shape.
    const struct
    {
        double x;
        const char* text;
    } cases[] = {{5, "Sine"},
                 {0, "Exponential"},
                 {15, "Mess"},
                 {-3, "Exponential"},
                 {20, "Mess"},
                 {1.3, "70% Triangle, 30% Sine power 8"},
                 {4.996, "Sine"},
                 {5.004, "Sine"},
                 {0.125, "88% Exponential, 12% Triangle"},
                 {7.5, "50% More harmonics, 50% Disharmonics"},
                 {NAN, "Exponential"}};
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::ToStd(FormatShapeMorph(c.x)), c.text) << c.x;
}
}  // namespace
