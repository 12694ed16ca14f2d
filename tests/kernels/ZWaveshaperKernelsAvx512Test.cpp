// The 512-bit waveshaper functions of slot 155 against a scalar reference written from their formulas (bit for
// bit: steps of 16, 8 and 4 with fused steps, inline sine, tanh and atan and refined quotients, the last count mod
// 4 samples with the library functions and exact division), against the 256-bit and SSE2 builds (within a
// tolerance) and, for the anti-aliased forms, bit for bit against the 256-bit build. On a processor without AVX-512
// the tests run the same source over the portable rendering (ZAvx512EmulatedKernels.cpp); without AVX2 and FMA
// they skip.

#include "library/kernels/ZWaveshaperKernels.h"
// The 512-bit source as compiled over the portable rendering.
#define ZKernelsAVX512 ZKernelsAVX512Emulated
#include "library/kernels/avx512/ZWaveshaperKernelsAvx512.h"
#undef ZKernelsAVX512

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/kernels/ZWaveshaperTestCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#if defined(__x86_64__)
// The table's own 512-bit selector.
namespace ZKernelsAVX512
{
ZWaveshaperBlockFunction SelectShaper(bool antialiased, bool threshold, bool fold, int32_t type);
}

// Inside the reference's namespace, so that its names come before any a neighbouring test file declares.
namespace shaperreference
{
namespace
{
namespace shaperavx512test
{
namespace VK = ZVectorKernels;
constexpr int32_t kSse2 = 0;
constexpr int32_t kAvx2 = VK::kLevelAvx2;
constexpr int32_t kWide = VK::kLevelAvx512;

// The portable rendering runs on the 256-bit level.
#define SKIP_WITHOUT_AVX2()                                                                                            \
    if (GetCPUFeatureLevel() < kAvx2)                                                                                  \
    GTEST_SKIP() << "the processor has no AVX2 with FMA"

// ---- Cases ----

// The selector of a level; kWide names the 512-bit one under test (the table's own on a processor of level 9,
// else the same source over the portable rendering).
ZWaveshaperBlockFunction Kernel(int32_t level, int type, Form form)
{
    const auto select = level != kWide                             ? VK::SelectShaper.KernelFor(level)
                        : GetCPUFeatureLevel() >= VK::kLevelAvx512 ? VK::SelectShaper.KernelFor(VK::kLevelAvx512)
                                                                   : &ZKernelsAVX512Emulated::SelectShaper;
    return SelectFor(select, type, form);
}

// The estimate of the steps of 16: the 14-bit one on the processor, the 12-bit one of each half in the portable
// rendering.
Estimate Estimate16() { return GetCPUFeatureLevel() >= VK::kLevelAvx512 ? Estimate14 : Estimate12; }

// Runs this test's kernel of a level, or the reference, on a block.
void RunShaper(const Setting& s, int32_t level, bool reference, Block& b, int32_t offset, int32_t n, bool inPlace,
               ZWaveshaperState& state)
{
    RunShaperWith(s, reference ? nullptr : Kernel(level, s.type, s.form), Build::Avx512, Estimate16(), b, offset, n,
                  inPlace, state);
}

class ZWaveshaperKernelsAvx512Test : public ZKernelTest
{
};

// Counts below, at and above the step sizes (4, 8 and 16), every split between steps and single samples, and long.
// The anti-aliased forms compute the 256-bit build's values.
TEST_F(ZWaveshaperKernelsAvx512Test, EveryFunctionMatchesItsFormulaAndTheNarrowerBuilds)
{
    SKIP_WITHOUT_AVX2();
    CheckShapers(RunShaper, kWide, {-5, 0, 1, 3, 4, 7, 8, 12, 15, 16, 17, 20, 28, 31, 32, 33, 1029},
                 {{kAvx2, "AVX2", 1e-6, 0.0, 0.0}, {kSse2, "SSE2", 1e-6, 1e-6, std::nullopt}});
}

TEST_F(ZWaveshaperKernelsAvx512Test, SpecialValuesFollowTheFormula)
{
    SKIP_WITHOUT_AVX2();
    CheckShaperSpecials(RunShaper, kWide, {31, 1029}, 9000);
}

// The values the curves are known by, fully wet unless a mix is given. Each input fills 31 samples, so the steps
// of 16, 8 and 4 and a single sample all give it.
TEST_F(ZWaveshaperKernelsAvx512Test, CurveExamples)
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
        float even = 0.0f;
        float mix = 1.0f;
    };
    const Example examples[] = {
        {0, Form::Plain, 0, true, 0.5f, 0.70710677},
        {0, Form::Plain, 0, true, -0.5f, -0.70710677},
        {0, Form::Plain, 0, true, 0.999f, 0.9999987},
        {0, Form::Plain, 0, true, 7.0f, 1.0},
        {0, Form::Fold, 0, true, 1.5f, 0.70710677},
        {0, Form::Fold, 0, true, 2.0f, 0.0},
        {0, Form::Fold, 0, true, 3.0f, 1.0},
        {0, Form::Knee, 0.5, true, 0.25f, 0.30550772},
        {0, Form::Knee, 0.5, true, 0.5f, 0.61101544},
        {0, Form::Knee, 0.5, true, 0.75f, 0.886069},
        {1, Form::Plain, 0, false, 0.5f, 0.42848},
        {1, Form::Plain, 0, false, -0.5f, -0.42848},
        {1, Form::Plain, 0, false, 0.999f, 0.60696},
        {1, Form::Plain, 0, true, 0.5f, 0.70595},
        {1, Form::Knee, 0.5, false, 0.75f, 0.71424},
        {1, Form::Knee, 0.5, false, 0.25f, 0.25},
        {7, Form::Fold, 0, false, 2.0f, 0.0},
        {2, Form::Plain, 0, false, 0.5f, 0.375},
        {2, Form::Plain, 0, false, -2.0f, -0.5},
        {2, Form::Plain, 0, true, 0.999f, 0.999999},
        {2, Form::Knee, 0.5, false, 0.75f, 0.6875},
        {2, Form::Fold, 0, false, 2.0f, 0.0},
        {3, Form::Plain, 0, true, 0.5f, 0.8},
        {3, Form::Plain, 0, true, -3.0f, -1.0},
        {3, Form::Plain, 0, true, 0.5f, 0.89, 1.0f},
        {3, Form::Plain, 0, true, -0.5f, -0.71, 1.0f},
        {3, Form::Plain, 0, true, 3.0f, 2.0, 1.0f},
        {3, Form::Fold, 0, true, 1.25f, 0.96},
        {3, Form::Fold, 0, true, -3.25f, -0.96},
        {3, Form::Fold, 0, true, 1.0f, 1.0},
        {3, Form::Knee, 0.5, true, 1.25f, 1.0},
        {3, Form::KneeFold, 0.5, true, 1.25f, 14.0 / 15},
        {3, Form::KneeFold, 0.5, true, 1.75f, 14.0 / 15},
        {3, Form::KneeFold, 0.5, true, 2.0f, 1.0},
        {4, Form::Plain, 0, false, 0.5f, 0.29194},
        {4, Form::Plain, 0, true, 0.25f, 0.65825},
        {4, Form::Plain, 0, true, 0.9f, 0.99674},
        {4, Form::Knee, 0.5, true, 0.25f, 0.37962},
        {4, Form::Knee, 0.5, true, 0.75f, 0.98088},
        {4, Form::Plain, 0, true, 0.5f, 1.09748, 1.0f},
        {4, Form::Plain, 0, true, -0.5f, -0.74369, 1.0f},
        {5, Form::Knee, 0.5, true, 0.75f, 55.0 / 56},
        {5, Form::KneeFold, 0.5, true, 1.25f, 55.0 / 56},
        {5, Form::KneeFold, 0.5, true, 1.5f, 0.75},
        {5, Form::KneeFold, 0.5, true, 2.0f, 1.0},
        {5, Form::Plain, 0, true, 0.5f, 50.0 / 49, 0.5f},
        {5, Form::Plain, 0, true, -0.5f, -41.0 / 49, 0.5f},
        {5, Form::Plain, 0, true, 0.5f, 5.0 / 7, 0.0f, 0.5f},
        {6, Form::Plain, 0, true, 0.999f, 0.99989},
        {6, Form::Knee, 0.5, true, 0.25f, 0.40820},
        {6, Form::Knee, 0.5, true, 0.75f, 0.98047},
        {8, Form::KneeFold, 0.5, true, 1.25f, 0.98047},
        {8, Form::KneeFold, 0.5, true, 1.5f, 0.81641},
        {6, Form::Plain, 0, true, 0.5f, 0.97106, 0.5f},
        {6, Form::Plain, 0, true, -0.5f, -0.81614, 0.5f},
        {6, Form::Plain, 0, true, 0.5f, 0.69680, 0.0f, 0.5f},
    };
    for (const Example& e : examples)
    {
        ZWaveshaper w = Configure(e.type, e.knee, e.normalize, false);
        w.mix = e.mix;
        w.evenAmount = e.even;
        std::vector<float> in(31, e.x), out(31);
        Kernel(kWide, e.type, e.form)(&w, nullptr, in.data(), out.data(), 31);
        for (int32_t i = 0; i < 31; ++i)
            EXPECT_NEAR(out[i], e.want, 1e-5) << "type " << e.type << " " << FormName(e.form) << " knee " << e.knee
                                              << " x " << e.x << " sample " << i;
    }
    // Anti-aliased, from a zeroed state: 0 stays 0; a jump to a value that then stays gives one output value.
    for (int type : {1, 2, 4, 5, 6})
    {
        ZWaveshaper w = Configure(type, 0.0, true, true);
        w.mix = 1.0f;
        ZWaveshaperState state;
        std::vector<float> in = {0.0f, 0.0f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, out(in.size());
        Kernel(kWide, type, Form::Antialiased)(&w, &state, in.data(), out.data(), int32_t(in.size()));
        EXPECT_EQ(out[0], 0.0f) << type;
        EXPECT_EQ(out[1], 0.0f) << type;
        for (size_t i = 3; i < in.size(); ++i)
            EXPECT_EQ(out[i], out[2]) << type;
    }
}

// The even-harmonic term takes its body only above 1e-8.
TEST_F(ZWaveshaperKernelsAvx512Test, EvenHarmonicThreshold)
{
    SKIP_WITHOUT_AVX2();
    const float nearest = 9.99999993922529e-9f;
    const float above = std::nextafter(nearest, 1.0f);
    const std::vector<float> in = RandomValues<float>(31, 3, -1.2f, 1.2f);
    for (int type = 0; type <= 6; ++type)
    {
        ZWaveshaper w = Configure(type, 0.0, true, false);
        w.mix = 0.7f;
        std::vector<float> none(31), at(31), with(31), want(31);
        const auto kernel = Kernel(kWide, type, Form::Plain);
        kernel(&w, nullptr, in.data(), none.data(), 31);
        w.evenAmount = nearest;
        kernel(&w, nullptr, in.data(), at.data(), 31);
        EXPECT_TRUE(SameArrays(at, none, 0.0)) << type;
        w.evenAmount = -0.5f;
        kernel(&w, nullptr, in.data(), at.data(), 31);
        EXPECT_TRUE(SameArrays(at, none, 0.0)) << type;
        w.evenAmount = above;
        kernel(&w, nullptr, in.data(), with.data(), 31);
        BlockReference(Build::Avx512, type, Form::Plain, w, in.data(), want.data(), 31, Estimate16());
        EXPECT_TRUE(SameArrays(with, want, 0.0)) << type;
    }
}

// The 512-bit selector: four entries per family of its own, the anti-aliased forms of types 1, 2, 4, 5 and 6 of
// its own and those of types 0 and 3 from the 256-bit build; types 7 and 8 share those of 1 and 6; no function
// for any other type.
TEST(ZWaveshaperAvx512Selector, MapsTypesAndFlags)
{
    SKIP_WITHOUT_AVX2();
    using namespace ZKernelsAVX512Emulated;
    const auto select = &ZKernelsAVX512Emulated::SelectShaper;
    const ZWaveshaperBlockFunction antialiased[7] = {ZKernelsAVX2::ShapeSineAntialiased,
                                                     ShaperAntialiasedType1,
                                                     ShaperAntialiasedType2,
                                                     ZKernelsAVX2::ShapeRationalAntialiased,
                                                     ShaperAntialiasedType4,
                                                     ShaperAntialiasedType5,
                                                     ShaperAntialiasedType6};
    std::set<ZWaveshaperBlockFunction> entries, narrower;
    for (int type = 0; type <= 8; ++type)
        for (int flags = 0; flags < 8; ++flags)
        {
            const bool aa = flags & 1, knee = flags & 2, fold = flags & 4;
            const ZWaveshaperBlockFunction f = select(aa, knee, fold, type);
            ASSERT_NE(f, nullptr);
            if (aa)
                EXPECT_EQ(f, antialiased[FamilyOf(type)]) << type;
            else
                entries.insert(f);
            if (type == 7 || type == 8)
            {
                EXPECT_EQ(f, select(aa, knee, fold, FamilyOf(type))) << type;
            }
            narrower.insert(ZKernelsAVX2::SelectShaper(aa, knee, fold, type));
            narrower.insert(ZKernelsSSE2::SelectShaper(aa, knee, fold, type));
        }
    EXPECT_EQ(entries.size(), 28u);
    for (ZWaveshaperBlockFunction f : entries)
        EXPECT_EQ(narrower.count(f), 0u);
    for (int type : {-1, 9, 10, std::numeric_limits<int>::min()})
        for (int flags = 0; flags < 8; ++flags)
            EXPECT_EQ(select(flags & 1, flags & 2, flags & 4, type), nullptr) << type;
}

// Level 9 binds the 512-bit selector; the table runs it on a processor of that level.
TEST(ZWaveshaperAvx512Selector, SlotBindsTheSelectorOfTheLevel)
{
    EXPECT_EQ(VK::SelectShaper.KernelFor(VK::kLevelAvx512), &ZKernelsAVX512::SelectShaper);
    if (GetCPUFeatureLevel() < VK::kLevelAvx512)
        GTEST_SKIP() << "the processor has no AVX-512";
    EXPECT_EQ(VK::SelectShaper(false, false, false, 0), ZKernelsAVX512::SelectShaper(false, false, false, 0));
    EXPECT_EQ(VK::SelectShaper.Load(), &ZKernelsAVX512::SelectShaper);
}
}
}
}
#endif
