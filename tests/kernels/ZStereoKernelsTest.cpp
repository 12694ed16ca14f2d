/*
 * Compares the stereo kernels (mid/side, pan, width and their ramps) with scalar models. A table
 * of cases ties fixed parameters to a kernel call and a matching model; both run on copies of the
 * same random buffers, with and without accumulate and modulation, and the outputs are compared
 * within the case's tolerance. Many models reduce to a 2x2 matrix that a shared routine applies to
 * each sample. Further tests cover in-place use, worked one-sample examples, a pan ramp changing
 * sign, zero modulation and empty counts.
 */
#include "library/kernels/ZVectorKernels.h"

#include "platform/ZProcessor.h"
#include "tests/kernels/ZKernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace VK = ZVectorKernels;

// Buffers for one run. The outputs start with data too, which accumulate mode adds to and which
// shows whether a kernel wrote where it should not.
struct Pair
{
    std::vector<float> inL, inR, outL, outR, mod;
};

Pair MakePair(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // Three spare elements follow the count, and a count of -1 or 0 still gets 4, so data() points
    // at real storage and stray writes land in checked elements.
    const size_t size = static_cast<size_t>(std::max(n, 1)) + 3;
    Pair p;
    for (auto* v : {&p.inL, &p.inR, &p.outL, &p.outR, &p.mod})
    {
        v->resize(size);
        for (float& f : *v)
            f = dist(rng);
    }
    return p;
}

// Scalar model of one sample through the matrix, with the modulation factor and accumulate mode.
void Apply(Pair& p, int i, float ll, float lr, float rl, float rr, bool acc, bool mod)
{
    float l = p.inL[i], r = p.inR[i];
    if (mod)
    {
        l *= p.mod[i];
        r *= p.mod[i];
    }
    // The first letter of a coefficient names the output, the second the input: lr is the share of
    // the right input in the left output.
    const float ol = l * ll + r * lr, orr = l * rl + r * rr;
    p.outL[i] = acc ? p.outL[i] + ol : ol;
    p.outR[i] = acc ? p.outR[i] + orr : orr;
}

struct PanLaw
{
    float ll, lr, rl, rr;
};

// Pan law with gain g, pan p from -1 to 1 and an extra scale s. Panning right keeps the right
// channel and moves the share p of the left one across; panning left mirrors this. Each input's
// two coefficients add up to g * s. With g = 1 and p = 0.5 the input (1, 0) becomes (0.5, 0.5).
PanLaw Pan(float g, float p, float s = 1.0f)
{
    // At pan 0 both rows amount to the plain gain g, so the law has no jump at the centre.
    PanLaw a = p >= 0.0f ? PanLaw{(1 - p) * g, 0.0f, p * g, g} : PanLaw{g, -p * g, 0.0f, (1 + p) * g};
    return {a.ll * s, a.lr * s, a.rl * s, a.rr * s};
}

struct Case
{
    const char* name;
    int slot;
    // mod is null for an unmodulated run; the model gets a flag instead and reads p.mod itself.
    std::function<void(Pair&, int, bool acc, const float* mod)> kernel;
    std::function<void(Pair&, int, bool acc, bool mod)> reference;
    float tol;
};

// The mid/side and cross-mix entries leave acc and mod unused, so their four modes repeat the same
// run.
std::vector<Case> Cases()
{
    return {
        {"LRToMidSideHalf", VK::LRToMidSideHalf.kSlot,
         [](Pair& p, int n, bool, const float*)
         { VK::LRToMidSideHalf.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n); },
         [](Pair& p, int n, bool, bool)
         {
             for (int i = 0; i < n; ++i)
             {
                 // The factor 0.5 sits here only, so MidSideToLR can restore the pair with a plain
                 // sum and difference.
                 p.outL[i] = (p.inL[i] + p.inR[i]) * 0.5f;
                 p.outR[i] = (p.inL[i] - p.inR[i]) * 0.5f;
             }
         },
         0.0f},
        {"MidSideToLR", VK::MidSideToLR.kSlot,
         [](Pair& p, int n, bool, const float*)
         { VK::MidSideToLR.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n); },
         [](Pair& p, int n, bool, bool)
         {
             for (int i = 0; i < n; ++i)
             {
                 p.outL[i] = p.inL[i] + p.inR[i];
                 p.outR[i] = p.inL[i] - p.inR[i];
             }
         },
         0.0f},
        {"PanStereo", VK::PanStereo.kSlot,
         [](Pair& p, int n, bool acc, const float* mod) {
             VK::PanStereo.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, 0.8f, -0.3f, acc,
                                        mod);
         },
         [](Pair& p, int n, bool acc, bool mod)
         {
             const PanLaw a = Pan(0.8f, -0.3f);
             for (int i = 0; i < n; ++i)
                 Apply(p, i, a.ll, a.lr, a.rl, a.rr, acc, mod);
         },
         0.0f},
        {"PanStereoRamp", VK::PanStereoRamp.kSlot,
         [](Pair& p, int n, bool acc, const float* mod)
         {
             VK::PanStereoRamp.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, 0.5f, 0.01f,
                                            -0.9f, 0.03f, acc, mod);
         },
         [](Pair& p, int n, bool acc, bool mod)
         {
             for (int i = 0; i < n; ++i)
             {
                 // Gain and pan are recomputed from i rather than summed up, so the model gathers
                 // no drift. The pan reaches 0 near sample 30, so the count of 64 covers both rows
                 // of the law.
                 const PanLaw a = Pan(0.5f + i * 0.01f, -0.9f + i * 0.03f);
                 Apply(p, i, a.ll, a.lr, a.rl, a.rr, acc, mod);
             }
         },
         2e-5f},
        {"PanStereoMatrix", VK::PanStereoMatrix.kSlot,
         [](Pair& p, int n, bool acc, const float* mod)
         {
             VK::PanStereoMatrix.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, 0.8f, 0.6f,
                                              0.5f, acc, mod);
         },
         [](Pair& p, int n, bool acc, bool mod)
         {
             // The edge factor fades in with the pan: (edge - 1) * |pan| + 1 is 1 at the centre
             // and edge at full pan. Here (0.5 - 1) * 0.6 + 1 = 0.7 scales the four coefficients.
             const PanLaw a = Pan(0.8f, 0.6f, (0.5f - 1.0f) * 0.6f + 1.0f);
             for (int i = 0; i < n; ++i)
                 Apply(p, i, a.ll, a.lr, a.rl, a.rr, acc, mod);
         },
         0.0f},
        {"PanStereoMatrixRamp", VK::PanStereoMatrixRamp.kSlot,
         [](Pair& p, int n, bool acc, const float* mod)
         {
             VK::PanStereoMatrixRamp.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, 1.0f,
                                                  -0.005f, 0.7f, -0.02f, 0.4f, 0.01f, acc, mod);
         },
         [](Pair& p, int n, bool acc, bool mod)
         {
             for (int i = 0; i < n; ++i)
             {
                 const float pan = 0.7f - i * 0.02f, edge = 0.4f + i * 0.01f;
                 const PanLaw a = Pan(1.0f - i * 0.005f, pan, (edge - 1.0f) * std::fabs(pan) + 1.0f);
                 Apply(p, i, a.ll, a.lr, a.rl, a.rr, acc, mod);
             }
         },
         2e-5f},
        {"PanToStereo", VK::PanToStereo.kSlot,
         [](Pair& p, int n, bool acc, const float* mod)
         {
             VK::PanToStereo.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, 0.9f, 0.25f,
                                          1.6f, acc, mod);
         },
         [](Pair& p, int n, bool acc, bool mod)
         {
             // c makes b1 * b1 + b0 * b0 equal 1 for any width. For w = 1.6 it is about 0.375,
             // giving b1 near 0.974 and b0 near -0.225.
             const double w = 1.6, c = 0.5 / std::sqrt(w * w * 0.5 + 0.5);
             const double b1 = c * (1 + w), b0 = c * (1 - w);
             const PanLaw a = Pan(0.9f, 0.25f);
             for (int i = 0; i < n; ++i)
             {
                 // Width first, then pan.
                 float l = p.inL[i], r = p.inR[i];
                 if (mod)
                     l *= p.mod[i], r *= p.mod[i];
                 // The width mix has to finish for both channels before the pan, as the pan
                 // combines wl and wr. The sums are done in double and then rounded to float.
                 const float wl = static_cast<float>(b1 * l + b0 * r), wr = static_cast<float>(b0 * l + b1 * r);
                 const float ol = wl * a.ll + wr * a.lr, orr = wl * a.rl + wr * a.rr;
                 p.outL[i] = acc ? p.outL[i] + ol : ol;
                 p.outR[i] = acc ? p.outR[i] + orr : orr;
             }
         },
         2e-6f},
        {"StereoCrossMix normalised", VK::StereoCrossMix.kSlot,
         [](Pair& p, int n, bool, const float*)
         { VK::StereoCrossMix.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, 0.4f, true); },
         [](Pair& p, int n, bool, bool)
         {
             const double w = 0.4, c = 0.5 / std::sqrt(w * w * 0.5 + 0.5);
             for (int i = 0; i < n; ++i)
             {
                 const double l = p.inL[i], r = p.inR[i];
                 p.outL[i] = static_cast<float>(c * (1 + w) * l + c * (1 - w) * r);
                 p.outR[i] = static_cast<float>(c * (1 - w) * l + c * (1 + w) * r);
             }
         },
         1e-6f},
        {"StereoCrossMix plain", VK::StereoCrossMix.kSlot,
         [](Pair& p, int n, bool, const float*)
         { VK::StereoCrossMix.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, 1.8f, false); },
         [](Pair& p, int n, bool, bool)
         {
             // Without normalisation b1 + b0 is 1 and b1 - b0 is the width, so the sum of the
             // channels is kept and their difference scaled by 1.8. Here b1 = 1.4 and b0 = -0.4.
             const float b1 = 0.5f * (1.0f + 1.8f), b0 = 0.5f * (1.0f - 1.8f);
             for (int i = 0; i < n; ++i)
                 Apply(p, i, b1, b0, b0, b1, false, false);
         },
         0.0f},
        {"StereoCrossMixRamp", VK::StereoCrossMixRamp.kSlot,
         [](Pair& p, int n, bool, const float*) {
             VK::StereoCrossMixRamp.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, 0.2,
                                                 0.013, true);
         },
         [](Pair& p, int n, bool, bool)
         {
             for (int i = 0; i < n; ++i)
             {
                 // c depends on the width, so it is worked out anew for each sample; the ramp
                 // passes width 1 near sample 62.
                 const double w = 0.2 + i * 0.013, c = 0.5 / std::sqrt(w * w * 0.5 + 0.5);
                 const float b1 = static_cast<float>(c * (1 + w)), b0 = static_cast<float>(c * (1 - w));
                 Apply(p, i, b1, b0, b0, b1, false, false);
             }
         },
         1e-6f},
        {"StereoCrossMixRamp plain", VK::StereoCrossMixRamp.kSlot,
         [](Pair& p, int n, bool, const float*)
         {
             VK::StereoCrossMixRamp.KernelFor(0)(p.outL.data(), p.outR.data(), p.inL.data(), p.inR.data(), n, -1.0,
                                                 0.02, false);
         },
         [](Pair& p, int n, bool, bool)
         {
             for (int i = 0; i < n; ++i)
             {
                 // Starts at width -1, where b1 = 0 and b0 = 1 swap the channels, and reaches the
                 // mono mix of 0.5 and 0.5 at sample 50.
                 const double w = -1.0 + i * 0.02;
                 const float b1 = static_cast<float>(0.5 + 0.5 * w), b0 = static_cast<float>(0.5 - 0.5 * w);
                 Apply(p, i, b1, b0, b0, b1, false, false);
             }
         },
         1e-6f},
    };
}

// Checks whole vectors, including the elements past the count, and reports only the first
// mismatch. The negated <= makes a NaN count as a failure. The tolerance is relative above
// magnitude 1: with 1e-6, a wanted value of 2 allows 2e-6, and a wanted 0.1 still allows 1e-6.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tol, const std::string& what)
{
    for (size_t i = 0; i < got.size(); ++i)
        if (!(std::fabs(got[i] - want[i]) <= tol * std::max(1.0f, std::fabs(want[i]))))
        {
            ADD_FAILURE() << what << " [" << i << "] = " << got[i] << ", expected " << want[i];
            return;
        }
}

class ZStereoKernels : public ZKernelTest
{
};
}

TEST_F(ZStereoKernels, EveryKernelMatchesItsScalarModelInEveryMode)
{
    for (const Case& c : Cases())
        for (int n : {-1, 0, 1, 3, 4, 5, 8, 13, 64})
            for (int mode = 0; mode < 4; ++mode)
            {
                // Bit 0 selects accumulate and bit 1 modulation, so mode 3 has both.
                const bool acc = mode & 1, mod = mode & 2;
                // want is copied before the kernel runs, so both sides accumulate onto the same
                // starting outputs.
                Pair got = MakePair(n, 77u + static_cast<uint32_t>(n)), want = got;
                c.kernel(got, n, acc, mod ? got.mod.data() : nullptr);
                c.reference(want, n, acc, mod);
                const std::string what =
                    std::string(c.name) + " n=" + std::to_string(n) + " mode=" + std::to_string(mode);
                ExpectNear(got.outL, want.outL, c.tol, what + " L");
                ExpectNear(got.outR, want.outR, c.tol, what + " R");
                ExpectNear(got.inL, want.inL, 0.0f, what + " inL untouched");
            }
    // The cases run the SSE2 build (forced); the 256-bit build has its own differential tests.
    for (int slot = VK::LRToMidSideHalf.kSlot; slot <= VK::StereoCrossMixRamp.kSlot; ++slot)
    {
        // The loop relies on these kernels having consecutive slot numbers from the first to the
        // last.
        const VK::ZKernelSlotInfo* info = VK::SlotInfo(slot);
        info->bind(GetCPUFeatureLevel());
        EXPECT_EQ(info->current(), info->kernelFor(GetCPUFeatureLevel())) << slot;
    }
}

TEST_F(ZStereoKernels, InPlaceEqualsOutOfPlace)
{
    Pair p = MakePair(13, 5);
    std::vector<float> l = p.inL, r = p.inR, ol(13), orr(13);
    // The separate-output call comes first because the in-place call overwrites its inputs. At pan
    // -0.4 the left output also needs the right input, so storing the right result too early would
    // show.
    VK::PanStereoMatrix(ol.data(), orr.data(), l.data(), r.data(), 13, 0.7f, -0.4f, 1.5f, false, nullptr);
    VK::PanStereoMatrix(l.data(), r.data(), l.data(), r.data(), 13, 0.7f, -0.4f, 1.5f, false, nullptr);
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ(l[i], ol[i]);
        EXPECT_EQ(r[i], orr[i]);
    }
    // Mid/side there and back in place returns the pair.
    l = p.inL, r = p.inR;
    // For example (0.6, 0.2) becomes mid 0.4 and side 0.2, and then 0.4 + 0.2 and 0.4 - 0.2 give
    // the pair back. The tolerance covers rounding in the halved sums.
    VK::LRToMidSideHalf(l.data(), r.data(), l.data(), r.data(), 13);
    VK::MidSideToLR(l.data(), r.data(), l.data(), r.data(), 13);
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_NEAR(l[i], p.inL[i], 1e-6f);
        EXPECT_NEAR(r[i], p.inR[i], 1e-6f);
    }
}

TEST_F(ZStereoKernels, DocumentedExamples)
{
    struct Row
    {
        const char* what;
        std::function<void(float*, float*, const float*, const float*)> run;
        float l, r, wantL, wantR, tol;
    };
    // At width 0 the normalised factor is 0.5 / sqrt(0.5), about 0.707, for both coefficients.
    const float s = 1.0f / std::sqrt(2.0f);
    // Edge 0.5 at pan 1 halves the coefficients, so (1, 1) gives 0.5 + 0.5 = 1 on the right
    // instead of 2. Width -1 gives b1 = 0 and b0 = 1 in both forms, since c is 0.5 there.
    const Row rows[] = {
        {"mid/side of (1, 0)",
         [](float* a, float* b, const float* l, const float* r) { VK::LRToMidSideHalf(a, b, l, r, 1); }, 1, 0, 0.5f,
         0.5f, 0},
        {"pan 0",
         [](float* a, float* b, const float* l, const float* r) { VK::PanStereo(a, b, l, r, 1, 1, 0, false, nullptr); },
         0.3f, -0.7f, 0.3f, -0.7f, 0},
        {"pan 0.5",
         [](float* a, float* b, const float* l, const float* r)
         { VK::PanStereo(a, b, l, r, 1, 1, 0.5f, false, nullptr); },
         1, 0, 0.5f, 0.5f, 0},
        {"pan -0.5",
         [](float* a, float* b, const float* l, const float* r)
         { VK::PanStereo(a, b, l, r, 1, 1, -0.5f, false, nullptr); },
         0, 1, 0.5f, 0.5f, 0},
        {"pan 1",
         [](float* a, float* b, const float* l, const float* r) { VK::PanStereo(a, b, l, r, 1, 1, 1, false, nullptr); },
         1, 1, 0, 2, 0},
        {"edge 0.5 pan 1",
         [](float* a, float* b, const float* l, const float* r)
         { VK::PanStereoMatrix(a, b, l, r, 1, 1, 1, 0.5f, false, nullptr); },
         1, 1, 0, 1, 0},
        {"width 0 normalised",
         [](float* a, float* b, const float* l, const float* r) { VK::StereoCrossMix(a, b, l, r, 1, 0, true); }, 1, 0,
         s, s, 3e-7f},
        {"width 0 plain",
         [](float* a, float* b, const float* l, const float* r) { VK::StereoCrossMix(a, b, l, r, 1, 0, false); }, 1, 0,
         0.5f, 0.5f, 0},
        {"width -1 plain swaps",
         [](float* a, float* b, const float* l, const float* r) { VK::StereoCrossMix(a, b, l, r, 1, -1, false); },
         0.25f, -0.75f, -0.75f, 0.25f, 0},
        {"width -1 normalised swaps",
         [](float* a, float* b, const float* l, const float* r) { VK::StereoCrossMix(a, b, l, r, 1, -1, true); }, 0.25f,
         -0.75f, -0.75f, 0.25f, 3e-7f},
        {"width 1 copies",
         [](float* a, float* b, const float* l, const float* r) { VK::StereoCrossMix(a, b, l, r, 1, 1, true); }, 0.25f,
         -0.75f, 0.25f, -0.75f, 0},
        {"ramp width 1 normalised",
         [](float* a, float* b, const float* l, const float* r)
         { VK::StereoCrossMixRamp(a, b, l, r, 1, 1.0, 0.0, true); },
         0.25f, -0.75f, 0.25f, -0.75f, 0},
        {"ramp width 1 plain",
         [](float* a, float* b, const float* l, const float* r)
         { VK::StereoCrossMixRamp(a, b, l, r, 1, 1.0, 0.0, false); },
         0.25f, -0.75f, 0.25f, -0.75f, 0},
    };
    for (const Row& row : rows)
    {
        // No row expects 99, so an output left unwritten fails.
        float outL = 99, outR = 99;
        row.run(&outL, &outR, &row.l, &row.r);
        EXPECT_NEAR(outL, row.wantL, row.tol) << row.what;
        EXPECT_NEAR(outR, row.wantR, row.tol) << row.what;
    }
}

TEST_F(ZStereoKernels, PanRampCrossesBranchesAtFirstNonNegativePan)
{
    // Pan from -1 to +1 over 9 samples: sample 4 has pan 0 exactly and takes the right-hand row (a plain gain).
    std::vector<float> l(9, 1.0f), r(9, 0.0f), ol(9), orr(9);
    // Input (1, 0) makes the outputs equal the left input's two coefficients, ll and rl.
    VK::PanStereoRamp(ol.data(), orr.data(), l.data(), r.data(), 9, 1.0f, 0.0f, -1.0f, 0.25f, false, nullptr);
    for (int i = 0; i < 9; ++i)
    {
        // Steps of 0.25 are exact in float, so sample 4 lands on 0 without rounding; sample 6 has
        // pan 0.5 and gives 0.5 on both sides.
        const float pan = -1.0f + i * 0.25f;
        EXPECT_FLOAT_EQ(ol[i], pan >= 0 ? 1 - pan : 1.0f) << i;
        EXPECT_FLOAT_EQ(orr[i], pan >= 0 ? pan : 0.0f) << i;
    }
}

TEST_F(ZStereoKernels, ZeroModulationAndEmptyCounts)
{
    Pair p = MakePair(8, 9);
    const std::vector<float> zeros(8, 0.0f);
    std::vector<float> ol = p.outL, orr = p.outR;
    // A zero factor silences the inputs, and without accumulate the old outputs are overwritten by
    // zeros.
    VK::PanToStereo(ol.data(), orr.data(), p.inL.data(), p.inR.data(), 8, 1, 0.3f, 1.2f, false, zeros.data());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ol[i] + orr[i], 0.0f);
    ol = p.outL, orr = p.outR;
    // With accumulate the same zero factor adds nothing, so the outputs, reset above, must keep
    // their starting values.
    VK::PanStereoRamp(ol.data(), orr.data(), p.inL.data(), p.inR.data(), 8, 1, 0, 0.3f, 0.01f, true, zeros.data());
    EXPECT_EQ(ol, std::vector<float>(p.outL.begin(), p.outL.end()));
    EXPECT_EQ(orr, std::vector<float>(p.outR.begin(), p.outR.end()));
    // Counts of 0 and below must write nothing; ol still holds the values checked above.
    VK::StereoCrossMix(ol.data(), orr.data(), p.inL.data(), p.inR.data(), 0, 1.0f, false);
    VK::StereoCrossMix(ol.data(), orr.data(), p.inL.data(), p.inR.data(), -4, 0.5f, false);
    EXPECT_EQ(ol, p.outL);
}
