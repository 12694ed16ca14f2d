/*
 * Renders single cycles of 8192 samples and compares them with the catalogue's waveforms or with
 * values worked out by hand. RenderRig holds the settings, model and buffers; a test changes a few
 * settings, renders, and reads the output, the reported morph and any settings the renderer
 * corrected in place. Further tests cover the harmonic spectrum generator, whose result feeds the
 * harmonics render, and reading a finished cycle through the wavetable kernel. Many cases turn
 * normalizing off, because scaling to the peak would hide the exact sample values.
 */
#include "library/dsp/generator/ZShapeRenderer.h"
#include "library/dsp/generator/ZHarmonicGenerator.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/kernels/ZVectorKernels.h"

#include "library/core/ZRandomState.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
// Positions in the tests below, such as 2048 for a quarter turn, are written for this length.
constexpr int32_t kRendererTestCycle = 8192;

// One renderer with its model, settings and work memory on the heap (the records are large).
struct RenderRig
{
    std::unique_ptr<ZShapeRenderer> renderer = std::make_unique<ZShapeRenderer>();
    std::unique_ptr<ZShapeModel> model = std::make_unique<ZShapeModel>();
    ZShapeSettings s;
    ZShapeRenderer::Options options;
    // Sized for the larger of the two needs, so either kind of render can use the same scratch
    // buffer.
    std::vector<float> work =
        std::vector<float>(size_t(std::max(ZShapeRenderer::ShapeWorkFloats(), ZShapeRenderer::HarmonicsWorkFloats())));
    std::vector<float> out = std::vector<float>(kRendererTestCycle);
    // Filled in by RenderShape with the weight of the upper of the two shapes being mixed, for
    // example 0.5 at position 5.5.
    double morph = 0;

    // Returns the rig's own buffer, which the next render overwrites, so a test that compares two
    // renders has to copy the first. Settings that are out of range may come back corrected in s.
    const std::vector<float>& Render()
    {
        renderer->RenderShape(out.data(), s, *model, options, morph, work.data());
        return out;
    }
    // Shares the output and scratch buffers with Render, but uses neither the model nor the shape
    // settings.
    const std::vector<float>& RenderHarmonics(const ZHarmonicSettings& h, int32_t count)
    {
        ZShapeRenderer::RenderHarmonics(out.data(), h, count, options, work.data());
        return out;
    }
};

const float* CatalogueWave(int32_t i) { return ZShapeCatalogue::Get().Waveform(i); }
// Largest absolute sample, or 0 for an empty vector. A NaN does not raise the result, because
// std::max keeps its first argument when the comparison is false, so tests for finite output look
// at the samples themselves.
float PeakOf(const std::vector<float>& x)
{
    float p = 0;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

TEST(ZShapeRenderer, TheDefaultIsTheSine)
{
    RenderRig rig;
    const auto& out = rig.Render();
    for (int32_t n = 0; n < kRendererTestCycle; ++n)
        ASSERT_EQ(out[n], CatalogueWave(5)[n]) << n;
    EXPECT_EQ(rig.morph, 0.0);
}

TEST(ZShapeRenderer, ShapePositionMorphsAndIsClampedBack)
{
    RenderRig rig;
    // Halfway between shapes 5 and 6, so each gets a weight of 0.5.
    rig.s.ShapePosition = 5.5;
    const auto& out = rig.Render();
    std::vector<float> mix(kRendererTestCycle);
    for (int32_t n = 0; n < kRendererTestCycle; ++n)
        mix[n] = 0.5f * CatalogueWave(5)[n] + 0.5f * CatalogueWave(6)[n];
    // The mix need not reach 1, and normalizing divides by its peak, so the expected samples are
    // divided too.
    const float peak = PeakOf(mix);
    for (int32_t n = 0; n < kRendererTestCycle; n += 7)
        ASSERT_NEAR(out[n], mix[n] / peak, 1e-6) << n;
    EXPECT_DOUBLE_EQ(rig.morph, 0.5);

    // Without scaling, the last shape can be compared sample for sample.
    rig.options.normalize = false;
    rig.s.ShapePosition = 20;
    rig.Render();
    // The clamped position is written back to the settings. The top end reports a morph of 1
    // instead of 0: all weight lies on the upper shape of the last pair.
    EXPECT_EQ(rig.s.ShapePosition, 15.0);
    EXPECT_EQ(rig.morph, 1.0);
    for (int32_t n = 0; n < kRendererTestCycle; ++n)
        ASSERT_EQ(rig.out[n], CatalogueWave(15)[n]);
}

TEST(ZShapeRenderer, HardRectangleRendersThePureSquare)
{
    RenderRig rig;
    // Shape 11 itself starts at 0 and slopes up, so a first sample of 1 shows that the pure square
    // was taken instead.
    rig.options.hardRectangle = true;
    rig.s.ShapePosition = 11;
    rig.Render();
    EXPECT_EQ(rig.out[0], 1.0f);
    EXPECT_EQ(rig.out[4096], -1.0f);
}

TEST(ZShapeRenderer, PhaseRotatesByWholeSamples)
{
    const struct
    {
        // Phase is in cycles, and target is where the shape's first sample lands: 0.25 * 8192 =
        // 2048, while -0.25 wraps to 8192 - 2048 = 6144. Whole turns come back to 0, and so must a
        // value far too large for an integer.
        double phase;
        int32_t target;
    } cases[] = {{0.25, 2048}, {-0.25, 6144}, {1.0, 0}, {2.0, 0}, {1e300, 0}};
    for (const auto& c : cases)
    {
        RenderRig rig;
        rig.options.normalize = false;
        rig.s.ShapePosition = 13;
        rig.s.Phase = c.phase;
        rig.Render();
        EXPECT_EQ(rig.out[c.target], CatalogueWave(13)[0]) << c.phase;
    }
}

TEST(ZShapeRenderer, NormalizeScalesByAtMostTen)
{
    RenderRig rig;
    // Must be set along with the data, since the depth is zeroed when no custom sample is
    // available.
    rig.model->CustomSampleAvailable = true;
    for (int32_t n = 0; n < kRendererTestCycle; ++n)
        rig.model->CustomSample[n] = 0.05f * CatalogueWave(5)[n];
    rig.s.CustomDepth = 1.0;
    // The input peak is 0.05. Reaching 1 would take a factor of 20, but the factor stops at 10,
    // which gives 0.5.
    EXPECT_NEAR(PeakOf(rig.Render()), 0.5f, 1e-6);
}

TEST(ZShapeRenderer, PostProcessingClampsOrWraps)
{
    for (bool wrap : {false, true})
    {
        RenderRig rig;
        rig.options.normalize = false;
        rig.model->CustomSampleAvailable = true;
        // A constant cycle makes the choice of sample 100 below irrelevant.
        std::fill(rig.model->CustomSample, rig.model->CustomSample + kRendererTestCycle, 0.5f);
        rig.s.CustomDepth = 1.0;
        rig.s.PostEnable = true;
        rig.s.PostWrap = wrap;
        rig.s.PostScale = 2;
        rig.s.PostAdd = 0.1;
        // The same push beyond full scale stops at 1 when clamped, and comes back in from the
        // negative side when wrapped.
        EXPECT_NEAR(rig.Render()[100], wrap ? -0.7f : 1.0f, 1e-6);
    }
}

TEST(ZShapeRenderer, WithoutACustomSampleItsDepthIsZeroed)
{
    RenderRig rig;
    rig.s.CustomDepth = 0.7;
    rig.Render();
    // The renderer corrects the caller's setting itself, so the stored depth agrees with what was
    // heard.
    EXPECT_EQ(rig.s.CustomDepth, 0.0);
}

TEST(ZShapeRenderer, StepsTileTheCycle)
{
    RenderRig rig;
    // 8192 / 3 is not whole, so step k starts at its boundary rounded down: 2730.67 gives 2730 and
    // 5461.33 gives 5461. The steps are 2730, 2731 and 2731 samples long and leave no gap.
    rig.model->StepItemCount = 3;
    rig.s.StepItems[0] = 0.25;
    rig.s.StepItems[1] = 0.5;
    rig.s.StepItems[2] = 0.75;
    std::vector<float> out(kRendererTestCycle);
    ZShapeRenderer::RenderSteps(out.data(), 1.0, rig.s, *rig.model);
    EXPECT_EQ(out[2729], 0.25f);
    EXPECT_EQ(out[2730], 0.5f);
    EXPECT_EQ(out[5460], 0.5f);
    EXPECT_EQ(out[5461], 0.75f);
    EXPECT_EQ(out[8191], 0.75f);
    // Stored counts and curve types outside their tables are held inside them.
    rig.model->StepItemCount = 1000;
    rig.model->StepTypes[0] = 99;
    ZShapeRenderer::RenderSteps(out.data(), 1.0, rig.s, *rig.model);
    EXPECT_EQ(out[0], 0.25f);
}

TEST(ZShapeRenderer, ACurvedStepStartsFromItsBase)
{
    for (bool lowest : {true, false})
    {
        RenderRig rig;
        rig.model->StepItemCount = 1;
        rig.model->StepTypes[0] = 1;  // "Linear up"
        // The curve runs from a base up to the step's value. The base is -1 with this flag and 0
        // without it, while the end is the step's default value of 1 in both cases.
        rig.model->StepBaseLowest = lowest;
        std::vector<float> out(kRendererTestCycle);
        ZShapeRenderer::RenderSteps(out.data(), 1.0, rig.s, *rig.model);
        EXPECT_EQ(out[0], lowest ? -1.0f : 0.0f);
        EXPECT_NEAR(out[kRendererTestCycle - 1], 1.0f, 1e-6);
    }
}

TEST(ZShapeRenderer, StepDepthFullRendersTheSteps)
{
    RenderRig rig;
    rig.options.normalize = false;
    // The step items keep their defaults here, which put 1 at the start and -1 at sample 1024.
    rig.s.StepDepth = 1.0;
    rig.Render();
    EXPECT_EQ(rig.out[0], 1.0f);
    EXPECT_EQ(rig.out[1024], -1.0f);
}

TEST(ZShapeRenderer, TheDefaultTransformStretchesByOneSample)
{
    RenderRig rig;
    rig.options.normalize = false;
    rig.s.ShapePosition = 13;
    // The default transform spreads 8192 positions over 8191 intervals, so sample n reads position
    // n * 8192 / 8191. The last sample reads position 8192, which wraps to the first. Sample 4000
    // reads about 4000.488 and so lies 0.488 of the way from sample 4000 to 4001.
    rig.model->TransformEnable = true;
    rig.Render();
    EXPECT_EQ(rig.out[kRendererTestCycle - 1], CatalogueWave(13)[0]);
    EXPECT_EQ(rig.out[0], CatalogueWave(13)[0]);
    EXPECT_NEAR(rig.out[4000],
                CatalogueWave(13)[4000] +
                    (CatalogueWave(13)[4001] - CatalogueWave(13)[4000]) * (4000.0 * 8192 / 8191 - 4000),
                1e-5);
}

TEST(ZShapeRenderer, HalveAndWarpsStayInsideTheCycle)
{
    // Includes values far outside -1 to 1. Whatever the amount, the first and last samples must
    // stay where they were.
    for (double halve : {1.0, -1.0, 5.0, -1e9, 0.5})
    {
        RenderRig rig;
        rig.options.normalize = false;
        rig.s.ShapePosition = 13;
        rig.s.Halve = halve;
        rig.Render();
        EXPECT_EQ(rig.out[0], CatalogueWave(13)[0]) << halve;
        EXPECT_EQ(rig.out[kRendererTestCycle - 1], CatalogueWave(13)[kRendererTestCycle - 1]) << halve;
        for (float v : rig.out)
            ASSERT_TRUE(std::isfinite(v));
    }
    for (double skew : {3.0, -3.0, 40.0})
    {
        RenderRig rig;
        rig.s.Skew = skew;
        // The two warps get opposite signs, so both directions of each are covered as the list
        // runs through both signs.
        rig.s.FullSkew = -skew;
        rig.Render();
        for (float v : rig.out)
            ASSERT_TRUE(std::isfinite(v)) << skew;
    }
}

TEST(ZShapeRenderer, SettingsFarOutOfRangeStillRenderAFiniteCycle)
{
    RenderRig rig;
    // 1e300 fits a double but lies far beyond the range of float, so the samples can stay finite
    // only if such values are limited on the way.
    rig.model->Fundamental = 1e300;
    rig.s.HarmonicLevels[0] = 1e300;
    rig.s.PostEnable = true;
    rig.s.PostScale = 1e300;
    rig.s.Skew = 300;
    rig.Render();
    for (float v : rig.out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(ZShapeRenderer, ShapeHarmonicsPlayTheCycleFaster)
{
    RenderRig rig;
    rig.options.normalize = false;
    rig.s.HarmonicLevels[0] = 0.5;  // harmonic 2
    rig.Render();
    // Harmonic 2 reads the cycle at double speed and wraps: sample 4141 reads 8282 - 8192 = 90.
    for (int32_t n = 0; n < kRendererTestCycle; n += 101)
        ASSERT_NEAR(rig.out[n], CatalogueWave(5)[n] + 0.5f * CatalogueWave(5)[(2 * n) % kRendererTestCycle], 1e-6);
    // A negative phase must not lead to reading before the start of the cycle.
    rig.s.HarmonicPhases[0] = -0.25;
    rig.Render();
    for (float v : rig.out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(ZShapeRenderer, SmoothnessSmoothsAPeriod)
{
    RenderRig rig;
    rig.options.normalize = false;
    rig.s.ShapePosition = 11;
    rig.s.Smoothness = 0.5;
    rig.Render();
    // A copy, because the later renders reuse the same buffer.
    const std::vector<float> smooth = rig.out;
    float jump = 0;
    // The modulo brings in the step from the last sample back to the first. Unsmoothed, the edges
    // of shape 11 rise by about 1 / 15 = 0.067 per sample, well over the limit of 0.02.
    for (int32_t n = 0; n < kRendererTestCycle; ++n)
        jump = std::max(jump, std::fabs(smooth[(n + 1) % kRendererTestCycle] - smooth[n]));
    EXPECT_LT(jump, 0.02f);
    // Smoothing keeps the mean and is continuous across the seam.
    double sum = 0;
    for (float v : smooth)
        sum += v;
    EXPECT_NEAR(sum / kRendererTestCycle, 0.0, 1e-4);
    // Smoothness is capped at 1, so 3 and 1 must give identical cycles, not merely similar ones.
    rig.s.Smoothness = 3;
    rig.Render();
    const std::vector<float> capped = rig.out;
    rig.s.Smoothness = 1;
    rig.Render();
    EXPECT_EQ(capped, rig.out);
}

// The smooth shapes continue across the cycle's end as they run inside it.
TEST(ZShapeRenderer, SmoothShapesAreContinuousAtTheWrap)
{
    for (double position : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 2.5, 6.5})
    {
        RenderRig rig;
        rig.s.ShapePosition = position;
        rig.Render();
        float inside = 0;
        // Stops one short of the end, so the seam is judged against steps inside the cycle alone.
        for (int32_t n = 0; n + 1 < kRendererTestCycle; ++n)
            inside = std::max(inside, std::fabs(rig.out[n + 1] - rig.out[n]));
        // The factor leaves room for rounding where the seam is itself as steep as the steepest
        // inner step.
        EXPECT_LE(std::fabs(rig.out[0] - rig.out[kRendererTestCycle - 1]), inside * 1.0001f) << position;
    }
}

TEST(ZShapeRenderer, HarmonicsModeRendersTheSine)
{
    // The default spectrum amounts to a plain sine of peak 1, so normalizing has nothing to change
    // and both settings must agree.
    auto h = std::make_unique<ZHarmonicSettings>();
    for (bool normalize : {true, false})
    {
        RenderRig rig;
        rig.options.normalize = normalize;
        rig.RenderHarmonics(*h, 32);
        for (int32_t n = 0; n < kRendererTestCycle; ++n)
            ASSERT_NEAR(rig.out[n], CatalogueWave(5)[n], 2e-6) << n;
    }
    // Half the magnitude gives a quarter of the peak, which fits an amplitude that goes with the
    // square: 0.5 * 0.5 = 0.25. Magnitudes are therefore not amplitudes and cannot be compared
    // with samples directly.
    h->Magnitudes[0] = 0.5f;
    RenderRig rig;
    rig.options.normalize = false;
    EXPECT_NEAR(PeakOf(rig.RenderHarmonics(*h, 32)), 0.25f, 1e-6);
    // A cycle above peak 1 is scaled to peak 1.
    std::fill(h->Magnitudes, h->Magnitudes + 8, 1.0f);
    // Normalizing is still off, so the limit to peak 1 applies regardless of that option. The
    // count of 1000 also goes past the 256 harmonics used elsewhere in these tests.
    EXPECT_NEAR(PeakOf(rig.RenderHarmonics(*h, 1000)), 1.0f, 1e-6);
}

TEST(ZShapeRenderer, AnalysisOfASineCycle)
{
    RenderRig rig;
    std::vector<float> magnitudes(256), phases(256);
    ZShapeRenderer::AnalyzeCycle(CatalogueWave(5), true, magnitudes.data(), phases.data(), rig.work.data());
    EXPECT_NEAR(magnitudes[0], 1.0f, 1e-6);
    EXPECT_EQ(phases[0], 0.0f);
    // On the squared scale, 0.01 stands for an amplitude of only 0.0001.
    for (int32_t k = 1; k < 256; ++k)
        EXPECT_LT(magnitudes[k], 0.01f) << k;
    // The spectrum renders back to the cycle.
    auto h = std::make_unique<ZHarmonicSettings>();
    // Analysis and rendering must use the same magnitude scale and phase convention, or this round
    // trip would not return the sine.
    std::copy(magnitudes.begin(), magnitudes.end(), h->Magnitudes);
    std::copy(phases.begin(), phases.end(), h->Phases);
    rig.RenderHarmonics(*h, 256);
    for (int32_t n = 0; n < kRendererTestCycle; n += 13)
        ASSERT_NEAR(rig.out[n], CatalogueWave(5)[n], 1e-3);
}

TEST(ZShapeRenderer, CycleResampling)
{
    std::vector<float> p(kRendererTestCycle, 0.0f);
    p[1] = 1.0f;
    // The first two samples, 0 and 1, are stretched over the whole cycle in place, giving a ramp
    // of i / 8191: sample 1000 is about 0.122.
    StretchCycleLinear(p.data(), 2);
    for (int32_t i = 0; i < kRendererTestCycle; i += 1000)
        EXPECT_NEAR(p[i], i / 8191.0, 1e-6);
    EXPECT_EQ(p[kRendererTestCycle - 1], 1.0f);
    std::vector<float> dst(kRendererTestCycle);
    // At a ratio of 1 each read falls on a sample, so the cubic must return it exactly.
    ResampleCycleCubic(CatalogueWave(5), kRendererTestCycle, dst.data(), 1.0);
    for (int32_t i = 0; i < kRendererTestCycle; ++i)
        ASSERT_EQ(dst[i], CatalogueWave(5)[i]);
}

TEST(ZShapeRenderer, RendersWithoutAllocatingOnceItsCurvesAreCompiled)
{
    RenderRig rig;
    rig.s.ShapePosition = 3.3;
    rig.s.EnvelopeDepth = 0.4;
    rig.s.StepDepth = 0.3;
    rig.s.Phase = 0.1;
    rig.s.Skew = 0.5;
    rig.s.FullSkew = -0.3;
    rig.s.Halve = 0.2;
    rig.s.HarmonicLevels[2] = 0.3;
    rig.s.HarmonicPhases[2] = 0.1;
    rig.s.Smoothness = 0.2;
    rig.s.PostEnable = true;
    rig.model->TransformEnable = rig.model->AmplitudeTransformEnable = true;
    // This first pass lets the curves be compiled, which may allocate. The pass inside the probe
    // repeats the same settings and must find that work done.
    rig.Render();
    auto h = std::make_unique<ZHarmonicSettings>();
    rig.RenderHarmonics(*h, 256);
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            rig.Render();
            rig.RenderHarmonics(*h, 256);
        });
    EXPECT_TRUE(counts.Clean()) << counts;
}

TEST(ZHarmonicGenerator, TheSameSeedGivesTheSameSpectrum)
{
    auto a = std::make_unique<ZHarmonicSettings>();
    auto b = std::make_unique<ZHarmonicSettings>();
    // Noise is switched on so that the comparison also covers a random part that depends on the
    // seed.
    a->PostProcessNoise = b->PostProcessNoise = 0.2;
    ZHarmonicSource source;
    source.seed = 12345;
    GenerateHarmonicSpectrum(*a, source);
    GenerateHarmonicSpectrum(*b, source);
    EXPECT_TRUE(std::equal(a->Magnitudes, a->Magnitudes + 256, b->Magnitudes));
    EXPECT_TRUE(std::equal(a->Phases, a->Phases + 256, b->Phases));
    EXPECT_EQ(a->Phases[0], 0.0f);
    EXPECT_EQ(*std::max_element(a->Magnitudes, a->Magnitudes + 256), 1.0f);
    for (float m : a->Magnitudes)
        EXPECT_TRUE(m >= 0.0f && m <= 1.0f);
}

TEST(ZHarmonicGenerator, TheSampleSpectrumAloneAtFullRatio)
{
    auto h = std::make_unique<ZHarmonicSettings>();
    std::vector<float> mags(256, 0.0f), phases(256, 0.25f);
    mags[0] = 0.5f;
    mags[3] = 0.25f;
    ZHarmonicSource source;
    source.sampleAvailable = true;
    source.sampleMagnitudes = mags.data();
    source.samplePhases = phases.data();
    // The result is scaled so that its largest magnitude is 1: 0.5 becomes 1 and 0.25 becomes 0.5.
    // The sample's phases pass through unchanged.
    GenerateHarmonicSpectrum(*h, source);
    EXPECT_EQ(h->Magnitudes[0], 1.0f);
    EXPECT_EQ(h->Magnitudes[3], 0.5f);
    EXPECT_EQ(h->Magnitudes[1], 0.0f);
    EXPECT_TRUE(std::equal(phases.begin(), phases.end(), h->Phases));
}

TEST(ZHarmonicGenerator, HarmonizeFeedsTheOctaves)
{
    auto h = std::make_unique<ZHarmonicSettings>();
    std::vector<float> mags(256, 0.0f), phases(256, 0.0f);
    mags[0] = 1.0f;
    ZHarmonicSource source;
    source.sampleAvailable = true;
    source.sampleMagnitudes = mags.data();
    source.samplePhases = phases.data();
    // Each harmonic passes half its level to the one an octave up. Index k is harmonic k + 1, so
    // the chain runs 0, 1, 3, 7 and on to 255, which is harmonic 256, eight octaves up, at 0.5 to
    // the power 8. Index 2 is harmonic 3, no octave of the fundamental, and stays at 0.
    h->PostProcessHarmonize = 0.5;
    GenerateHarmonicSpectrum(*h, source);
    EXPECT_EQ(h->Magnitudes[1], 0.5f);
    EXPECT_EQ(h->Magnitudes[3], 0.25f);
    EXPECT_EQ(h->Magnitudes[7], 0.125f);
    EXPECT_FLOAT_EQ(h->Magnitudes[255], std::pow(0.5f, 8.0f));
    EXPECT_EQ(h->Magnitudes[2], 0.0f);
}

TEST(ZHarmonicGenerator, ARandomWalkStaysInItsRanges)
{
    // Fixes the random numbers for this scope, so the 200 rounds run the same way each time.
    ZRandomState::ScopedSequence sequence(77);
    auto h = std::make_unique<ZHarmonicSettings>();
    uint64_t seed = 5;
    for (int round = 0; round < 200; ++round)
    {
        // Kept by value, since the call changes the settings in place and the amount of 0.5 bounds
        // the step from here.
        const ZHarmonicSettings before = *h;
        RandomizeHarmonicParameters(*h, seed, 0.5);
        EXPECT_EQ(seed, 5u);
        EXPECT_LE(std::fabs(h->Harmonicity - before.Harmonicity), 0.5);
        EXPECT_LE(std::fabs(h->SampleRatio - before.SampleRatio), 0.5);
        EXPECT_TRUE(h->Slope >= -1 && h->Slope <= 1 && h->Fullness >= 0 && h->Fullness <= 1);
        EXPECT_TRUE(h->PostProcessSharpen >= -1 && h->PostProcessSharpen <= 1);
    }
    RandomizeHarmonicParameters(*h, seed, 1.0);
    EXPECT_TRUE(h->Harmonicity >= -1 && h->Harmonicity <= 1);
    EXPECT_TRUE(h->FundamentalMinimum >= 0 && h->FundamentalMinimum <= 1);
}
}  // namespace

namespace
{
// A rendered cycle read at audio rate through the wavetable kernel gives the same samples however the blocks
// are split: the phase the kernel returns carries the reading on.
TEST(ZShapeRenderer, TableReadsAreBlockSplitInvariant)
{
    RenderRig rig;
    rig.s.ShapePosition = 6.3;
    rig.s.StepDepth = 0.4;
    rig.Render();
    // Three extra samples let the kernel interpolate at the ends without wrapping its index: the
    // last sample is repeated in front and the first two behind.
    std::vector<float> table(kRendererTestCycle + 3);
    std::copy(rig.out.begin(), rig.out.end(), table.begin() + 1);
    table[0] = rig.out[kRendererTestCycle - 1];
    table[kRendererTestCycle + 1] = rig.out[0];
    table[kRendererTestCycle + 2] = rig.out[1];
    // Points past the front guard, so index 0 is the cycle's first sample and index -1 is
    // readable.
    const float* cycle = table.data() + 1;
    const int32_t total = 4801;
    // In cycles per sample, 3.7 cycles a second at 48 kHz. Over 4801 samples the phase goes from
    // 0.1 to about 0.47, so the reading stays within one cycle.
    const double increment = 3.7 / 48000.0;
    // Reads the given block lengths one after another, handing each returned phase to the next
    // call, and finishes whatever is left one sample at a time. An empty list therefore reads
    // everything in single samples.
    const auto read = [&](std::initializer_list<int32_t> splits)
    {
        std::vector<float> out(static_cast<size_t>(total), 0.0f);
        double phase = 0.1;
        int32_t done = 0;
        for (int32_t split : splits)
        {
            const int32_t n = std::min(split, total - done);
            phase = ZVectorKernels::WavetableLinear(&cycle, out.data() + done, phase, increment, n);
            done += n;
        }
        while (done < total)
        {
            phase = ZVectorKernels::WavetableLinear(&cycle, out.data() + done, phase, increment, 1);
            ++done;
        }
        return out;
    };
    const std::vector<float> whole = read({total});
    // Compared exactly, so the kernel's wide and single-sample paths must agree to the last bit.
    EXPECT_EQ(read({1, 2, 3, 5, 7, 11, 13, 17, 31, 32, 33, 64, 100, 1000}), whole);
    EXPECT_EQ(read({32, 32, 32, 32}), whole);
    EXPECT_EQ(read({}), whole);
}
}  // namespace
