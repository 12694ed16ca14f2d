// The 256-bit waveshaper functions of slot 155 against a scalar reference written from their formulas (bit for
// bit: groups of eight and four with fused steps, inline sine, tanh and atan and refined quotients, the last count
// mod 4 samples with the library functions and exact division) and against the SSE2 build (within a tolerance).
// The build is chosen per test through the slot's kernel for a level; on a processor without AVX2 and FMA the
// tests skip.

#include "library/kernels/ZWaveshaperKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/kernels/ZWaveshaperTestCases.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#if defined(__x86_64__)
// Inside the reference's namespace, so that its names come before any a neighbouring test file declares.
namespace shaperreference
{
namespace
{
namespace shaperavx2test
{
namespace VK = ZVectorKernels;
constexpr int32_t kSse2 = 0;
constexpr int32_t kAvx2 = VK::kLevelAvx2;

#define SKIP_WITHOUT_AVX2()                                                                                            \
    if (GetCPUFeatureLevel() < kAvx2)                                                                                  \
    GTEST_SKIP() << "the processor has no AVX2 with FMA"

// ---- Cases ----

ZWaveshaperBlockFunction Kernel(int32_t level, int type, Form form)
{
    return SelectFor(VK::SelectShaper.KernelFor(level), type, form);
}

// Runs this test's kernel of a level, or the reference, on a block.
void RunShaper(const Setting& s, int32_t level, bool reference, Block& b, int32_t offset, int32_t n, bool inPlace,
               ZWaveshaperState& state)
{
    RunShaperWith(s, reference ? nullptr : Kernel(level, s.type, s.form), Build::Avx2, Estimate12, b, offset, n,
                  inPlace, state);
}

class ZWaveshaperKernelsAvx2Test : public ZKernelTest
{
};

// Counts below, at and above the group sizes (4 and 8), every split between groups and single samples, and long.
TEST_F(ZWaveshaperKernelsAvx2Test, EveryFunctionMatchesItsFormulaAndTheSse2Build)
{
    SKIP_WITHOUT_AVX2();
    CheckShapers(RunShaper, kAvx2, {-5, 0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 1029},
                 {{kSse2, "SSE2", 1e-6, 1e-6, 1e-9}});
}

TEST_F(ZWaveshaperKernelsAvx2Test, SpecialValuesFollowTheFormula)
{
    SKIP_WITHOUT_AVX2();
    CheckShaperSpecials(RunShaper, kAvx2, {13, 1029}, 7000);
}

// Normalised, fully wet, without the even-harmonic term: the values the curves are known by. Each input fills
// 13 samples, so the group of eight, the group of four and a single sample all give it.
TEST_F(ZWaveshaperKernelsAvx2Test, CurveExamples)
{
    SKIP_WITHOUT_AVX2();
    struct Example
    {
        int type;
        Form form;
        double knee;
        bool normalize;
        float x;
        double want;
    };
    const Example examples[] = {
        {0, Form::Plain, 0, true, 0.25f, 0.382683},
        {0, Form::Plain, 0, true, 0.5f, 0.707107},
        {0, Form::Plain, 0, true, 0.75f, 0.923880},
        {0, Form::Plain, 0, true, -1.0f, -1.0},
        {0, Form::Plain, 0, true, 2.0f, 1.0},
        {0, Form::Knee, 0.5, true, 0.25f, 0.305508},
        {0, Form::Knee, 0.5, true, 0.5f, 0.611015},
        {0, Form::Knee, 0.5, true, 0.75f, 0.886069},
        {0, Form::Knee, 0.5, true, 1.0f, 1.0},
        {1, Form::Plain, 0, true, 0.25f, 0.387939},
        {1, Form::Plain, 0, true, 0.5f, 0.705945},
        {1, Form::Plain, 0, true, 0.75f, 0.920980},
        {1, Form::Knee, 0.5, true, 0.25f, 0.311147},
        {1, Form::Knee, 0.5, true, 0.75f, 0.888934},
        {7, Form::Fold, 0, true, 1.5f, 0.705945},
        {7, Form::Fold, 0, true, 2.25f, 0.387939},
        {7, Form::Fold, 0, true, 3.25f, 0.920980},
        {7, Form::Fold, 0, true, -1.5f, -0.705945},
        {7, Form::KneeFold, 0.5, true, 1.25f, 0.888934},
        {2, Form::Plain, 0, true, 0.25f, 0.4375},
        {2, Form::Plain, 0, true, 0.75f, 0.9375},
        {2, Form::Plain, 0, false, 0.5f, 0.375},
        {2, Form::Plain, 0, false, 2.0f, 0.5},
        {2, Form::Knee, 0.5, true, 0.25f, 1.0 / 3},
        {2, Form::Knee, 0.5, true, 0.75f, 0.916667},
        {2, Form::Fold, 0, true, 2.25f, 0.4375},
        {2, Form::Fold, 0, true, 3.25f, 0.9375},
        {3, Form::Plain, 0, true, 0.5f, 0.8},
        {3, Form::Plain, 0, true, -0.5f, -0.8},
        {3, Form::Plain, 0, true, 3.0f, 1.0},
        {3, Form::Fold, 0, true, 2.5f, 0.8},
        {3, Form::Fold, 0, true, -3.25f, -0.96},
        {3, Form::Knee, 0.5, true, 0.25f, 1.0 / 3},
        {3, Form::Knee, 0.5, true, 0.75f, 14.0 / 15},
        {4, Form::Plain, 0, true, 0.5f, 0.92058},
        {4, Form::Plain, 0, true, 0.1f, 0.30535},
        {4, Form::Plain, 0, true, 7.0f, 1.0},
        {4, Form::Plain, 0, true, -0.5f, -0.92058},
        {4, Form::Fold, 0, true, 1.5f, 0.92058},
        {5, Form::Plain, 0, true, 0.5f, 0.92857},
        {5, Form::Plain, 0, true, 0.25f, 0.64474},
        {5, Form::Plain, 0, true, 0.1f, 0.29223},
        {5, Form::Plain, 0, true, 4.0f, 1.0},
        {5, Form::Fold, 0, true, 1.5f, 0.92857},
        {5, Form::Fold, 0, true, 2.0f, 0.0},
        {5, Form::Knee, 0.5, true, 0.25f, 0.375},
        {5, Form::Knee, 0.5, true, 1.0f, 1.0},
        {6, Form::Plain, 0, true, 0.5f, 0.89360},
        {6, Form::Plain, 0, true, 0.25f, 0.71048},
        {6, Form::Plain, 0, true, 0.1f, 0.39702},
        {6, Form::Plain, 0, true, 5.0f, 1.0},
        {6, Form::Plain, 0, true, -0.5f, -0.89360},
        {8, Form::Fold, 0, true, 1.5f, 0.89360},
        {8, Form::Fold, 0, true, 2.25f, 0.71048},
        {8, Form::Fold, 0, true, 2.0f, 0.0},
    };
    for (const Example& e : examples)
    {
        ZWaveshaper w = Configure(e.type, e.knee, e.normalize, false);
        w.mix = 1.0f;
        w.evenAmount = 0.0f;
        std::vector<float> in(13, e.x), out(13);
        Kernel(kAvx2, e.type, e.form)(&w, nullptr, in.data(), out.data(), 13);
        for (int32_t i = 0; i < 13; ++i)
            EXPECT_NEAR(out[i], e.want, 1e-5) << "type " << e.type << " " << FormName(e.form) << " knee " << e.knee
                                              << " x " << e.x << " sample " << i;
    }
    // Anti-aliased, from a fresh state, a constant 0.5: the curve's mean between 0 and the first argument, then
    // the same quotient again.
    const struct
    {
        int type;
        double want;
    } means[] = {{0, 0.372923}, {1, 0.376283}, {2, 0.416667}};
    for (const auto& m : means)
    {
        ZWaveshaper w = Configure(m.type, 0.0, m.type == 1, true);
        if (m.type != 1)
            w.outputGain = 1.0f;
        w.mix = 1.0f;
        w.evenAmount = 0.0f;
        ZWaveshaperState state;
        std::vector<float> in(6, 0.5f), out(6);
        Kernel(kAvx2, m.type, Form::Antialiased)(&w, &state, in.data(), out.data(), 6);
        for (float y : out)
            EXPECT_NEAR(y, m.want, 1e-5) << "type " << m.type;
    }
}

// The even-harmonic term takes its body only above 1e-8: the float nearest 1e-8 gives the body without it, the
// next float the body with it.
TEST_F(ZWaveshaperKernelsAvx2Test, EvenHarmonicThreshold)
{
    SKIP_WITHOUT_AVX2();
    const float nearest = 9.99999993922529e-9f;
    const float above = std::nextafter(nearest, 1.0f);
    ASSERT_EQ(static_cast<double>(nearest), 9.99999993922529e-9);
    const std::vector<float> in = RandomValues<float>(29, 3, -1.2f, 1.2f);
    for (int type = 0; type <= 6; ++type)
    {
        ZWaveshaper w = Configure(type, 0.0, true, false);
        w.mix = 0.7f;
        std::vector<float> none(29), at(29), with(29), want(29);
        const auto kernel = Kernel(kAvx2, type, Form::Plain);
        kernel(&w, nullptr, in.data(), none.data(), 29);
        w.evenAmount = nearest;
        kernel(&w, nullptr, in.data(), at.data(), 29);
        EXPECT_TRUE(SameArrays(at, none, 0.0)) << type;
        w.evenAmount = above;
        kernel(&w, nullptr, in.data(), with.data(), 29);
        const Call p(w, Build::Avx2);
        const int32_t grouped = 24 + 4;
        for (int32_t i = 0; i < 29; ++i)
            want[i] = BlockSample(type, Form::Plain, p, true, in[i], i < grouped ? Estimate12 : nullptr);
        EXPECT_TRUE(SameArrays(with, want, 0.0)) << type;
    }
}

// wet 0 gives the input back, in the groups and the single samples, in every block form.
TEST_F(ZWaveshaperKernelsAvx2Test, DryMixGivesTheInput)
{
    SKIP_WITHOUT_AVX2();
    const std::vector<float> in = RandomValues<float>(15, 4, -3.0f, 3.0f);
    for (int type = 0; type <= 8; ++type)
        for (Form form : {Form::Plain, Form::Fold, Form::Knee, Form::KneeFold})
            for (float even : {0.0f, 0.5f})
            {
                ZWaveshaper w = Configure(type, form == Form::Knee || form == Form::KneeFold ? 0.4 : 0.0, true, false);
                w.mix = 0.0f;
                w.evenAmount = even;
                std::vector<float> out(15);
                Kernel(kAvx2, type, form)(&w, nullptr, in.data(), out.data(), 15);
                EXPECT_EQ(out, in) << type << " " << FormName(form);
            }
}

// The 256-bit selector: five functions per family, types 7 and 8 sharing those of 1 and 6, no function for any
// other type, and none of them the SSE2 build's.
TEST(ZWaveshaperAvx2Selector, MapsTypesAndFlagsToTheNamedFunctions)
{
    using namespace ZKernelsAVX2;
    const ZWaveshaperBlockFunction named[7][5] = {
        {ShapeSineAntialiased, ShapeSine, ShapeSineFolded, ShapeSineKnee, ShapeSineKneeFolded},
        {ShapeCubicAntialiased, ShapeCubic, ShapeCubicFolded, ShapeCubicKnee, ShapeCubicKneeFolded},
        {ShapeQuadraticAntialiased, ShapeQuadratic, ShapeQuadraticFolded, ShapeQuadraticKnee, ShapeQuadraticKneeFolded},
        {ShapeRationalAntialiased, ShapeRational, ShapeRationalFolded, ShapeRationalKnee, ShapeRationalKneeFolded},
        {ShapeTanhAntialiased, ShapeTanh, ShapeTanhFolded, ShapeTanhKnee, ShapeTanhKneeFolded},
        {ShapeRationalTanhAntialiased, ShapeRationalTanh, ShapeRationalTanhFolded, ShapeRationalTanhKnee,
         ShapeRationalTanhKneeFolded},
        {ShapeAtanAntialiased, ShapeAtan, ShapeAtanFolded, ShapeAtanKnee, ShapeAtanKneeFolded},
    };
    const auto select = VK::SelectShaper.KernelFor(kAvx2);
    EXPECT_EQ(select, &ZKernelsAVX2::SelectShaper);
    std::set<ZWaveshaperBlockFunction> wide, narrow;
    for (int type = 0; type <= 8; ++type)
        for (int flags = 0; flags < 8; ++flags)
        {
            const bool antialiased = flags & 1, knee = flags & 2, fold = flags & 4;
            const int form = antialiased ? 0 : 1 + (knee ? 2 : 0) + (fold ? 1 : 0);
            EXPECT_EQ(select(antialiased, knee, fold, type), named[FamilyOf(type)][form])
                << "type " << type << " flags " << flags;
            wide.insert(select(antialiased, knee, fold, type));
            narrow.insert(ZKernelsSSE2::SelectShaper(antialiased, knee, fold, type));
        }
    EXPECT_EQ(wide.size(), 35u);
    for (ZWaveshaperBlockFunction f : wide)
        EXPECT_EQ(narrow.count(f), 0u);
    for (int type : {-1, 9, 10, 1000, std::numeric_limits<int>::min()})
        for (int flags = 0; flags < 8; ++flags)
            EXPECT_EQ(select(flags & 1, flags & 2, flags & 4, type), nullptr) << type;
}

// Levels below 8 bind the SSE2 selector, level 8 the 256-bit one; the table holds the kernel of this processor.
TEST(ZWaveshaperAvx2Selector, SlotBindsTheSelectorOfTheLevel)
{
    for (int32_t level = 0; level < kAvx2; ++level)
        EXPECT_EQ(VK::SelectShaper.KernelFor(level), &ZKernelsSSE2::SelectShaper) << level;
    EXPECT_EQ(VK::SelectShaper.KernelFor(kAvx2), &ZKernelsAVX2::SelectShaper);
    EXPECT_NE(VK::SelectShaper(false, false, false, 0), nullptr);
    EXPECT_EQ(VK::SelectShaper.Load(), VK::SelectShaper.KernelFor(GetCPUFeatureLevel()));
}
}
}
}
#endif
