#include "library/kernels/ZVectorKernels.h"

#include "platform/ZProcessor.h"
#include "tests/kernels/ZKernelTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace
{
namespace VK = ZVectorKernels;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Inputs a..d and two outputs o1, o2 (random too, so accumulating kernels have something to add to).
struct Arrays
{
    std::vector<float> a, b, c, d, o1, o2;
    double ret = 0.0;
    float s = 0.1f, p = -0.2f;  // carried values of the second difference
};

Arrays MakeArrays(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    const size_t size = static_cast<size_t>(std::max(n, 1)) + 4;
    Arrays x;
    for (auto* v : {&x.a, &x.b, &x.c, &x.d, &x.o1, &x.o2})
    {
        v->resize(size);
        for (float& f : *v)
            f = dist(rng);
    }
    // Values that exercise the special paths of modulo, fraction and clamp.
    const float specials[] = {1e9f, -0.0f, -3.0f, kNaN, 2.5e7f, -0.25f};
    for (size_t k = 0; k < std::size(specials) && 2 * k + 1 < size; ++k)
        x.a[2 * k + 1] = specials[k];
    return x;
}

bool Same(float x, float y, float tol)
{
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) && std::isnan(y);
    if (tol == 0.0f)
        return std::memcmp(&x, &y, sizeof x) == 0 || x == y;
    return std::fabs(x - y) <= tol * std::max(1.0f, std::fabs(y));
}

void ExpectSame(const Arrays& got, const Arrays& want, float tol, const std::string& what)
{
    const std::vector<float> Arrays::*fields[] = {&Arrays::a, &Arrays::b,  &Arrays::c,
                                                  &Arrays::d, &Arrays::o1, &Arrays::o2};
    const char* names[] = {"a", "b", "c", "d", "o1", "o2"};
    for (size_t f = 0; f < std::size(fields); ++f)
    {
        const auto& g = got.*fields[f];
        const auto& w = want.*fields[f];
        for (size_t i = 0; i < g.size(); ++i)
            if (!Same(g[i], w[i], tol))
            {
                ADD_FAILURE() << what << ": " << names[f] << "[" << i << "] = " << g[i] << ", expected " << w[i];
                return;
            }
    }
    EXPECT_TRUE(Same(static_cast<float>(got.ret), static_cast<float>(want.ret), tol)) << what << ": result";
    EXPECT_TRUE(Same(got.s, want.s, tol) && Same(got.p, want.p, tol)) << what << ": carried values";
}

float Rounded(double start, double step, int i) { return static_cast<float>(start + i * step); }

struct Case
{
    const char* name;
    int slot;
    std::function<void(Arrays&, int)> kernel;
    std::function<void(Arrays&, int)> reference;
    float tol = 0.0f;
};

std::vector<Case> Cases()
{
    using A = Arrays;
    return {
        {"AnyAboveThreshold", VK::AnyAboveThreshold.kSlot,
         [](A& x, int n) { x.ret = VK::AnyAboveThreshold.KernelFor(0)(x.b.data(), n, 1.9f); },
         [](A& x, int n)
         {
             bool any = false;
             for (int i = 0; i < n; ++i)
                 any = any || std::fabs(x.b[i]) >= 1.9f;
             x.ret = any;
         }},
        {"MaxAbs", VK::MaxAbs.kSlot, [](A& x, int n) { x.ret = VK::MaxAbs(x.a.data(), n); },
         [](A& x, int n)
         {
             float m = 0.0f;
             for (int i = 0; i < n; ++i)
                 m = std::fabs(x.a[i]) > m ? std::fabs(x.a[i]) : m;
             x.ret = m;
         }},
        {"Negate", VK::Negate.kSlot, [](A& x, int n) { VK::Negate.KernelFor(0)(x.o1.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = -x.o1[i];
         }},
        {"Ramp", VK::Ramp.kSlot, [](A& x, int n) { x.ret = VK::Ramp.KernelFor(0)(x.o1.data(), n, 0.25, 0.1); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = Rounded(0.25, 0.1, i);
             x.ret = n <= 0 ? 0.25 : 0.25 + n * 0.1;
         },
         1e-6f},
        {"ModConst", VK::ModConst.kSlot,
         [](A& x, int n) { VK::ModConst.KernelFor(0)(x.o1.data(), x.a.data(), n, 0.7f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = std::fmod(x.a[i], 0.7f);
         }},
        {"Mod", VK::Mod.kSlot, [](A& x, int n) { VK::Mod.KernelFor(0)(x.o1.data(), x.a.data(), x.b.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = std::fmod(x.a[i], x.b[i]);
         }},
        {"Frac", VK::Frac.kSlot, [](A& x, int n) { VK::Frac.KernelFor(0)(x.o1.data(), x.a.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.a[i] - std::floor(x.a[i]);
         }},
        {"Frac in place", VK::Frac.kSlot, [](A& x, int n) { VK::Frac.KernelFor(0)(x.a.data(), x.a.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.a[i] = x.a[i] - std::floor(x.a[i]);
         }},
        {"SubFromConst", VK::SubFromConst.kSlot,
         [](A& x, int n) { VK::SubFromConst.KernelFor(0)(x.o1.data(), x.a.data(), n, 1.5f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = 1.5f - x.a[i];
         }},
        {"Clamp in place", VK::Clamp.kSlot,
         [](A& x, int n) { VK::Clamp.KernelFor(0)(x.a.data(), x.a.data(), n, -1.0f, 1.0f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.a[i] = std::isnan(x.a[i]) ? 0.0f : std::max(std::min(x.a[i], 1.0f), -1.0f);
         }},
        {"Difference", VK::Difference.kSlot,
         [](A& x, int n) { x.ret = VK::Difference.KernelFor(0)(x.o1.data(), x.a.data(), n, 0.3f); },
         [](A& x, int n)
         {
             float prev = 0.3f;
             for (int i = 0; i < n; ++i)
             {
                 x.o1[i] = x.a[i] - prev;
                 prev = x.a[i];
             }
             x.ret = prev;
         }},
        {"Difference in place", VK::Difference.kSlot,
         [](A& x, int n) { x.ret = VK::Difference.KernelFor(0)(x.b.data(), x.b.data(), n, 0.3f); },
         [](A& x, int n)
         {
             float prev = 0.3f;
             for (int i = 0; i < n; ++i)
             {
                 const float v = x.b[i];
                 x.b[i] = v - prev;
                 prev = v;
             }
             x.ret = prev;
         }},
        {"SecondDifference in place", VK::SecondDifference.kSlot,
         [](A& x, int n) { VK::SecondDifference.KernelFor(0)(x.b.data(), x.b.data(), n, x.s, x.p); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
             {
                 const float v = x.b[i], d = v - x.s;
                 x.b[i] = d - x.p;
                 x.s = v;
                 x.p = d;
             }
         }},
        {"Deinterleave", VK::Deinterleave.kSlot,
         [](A& x, int n) { VK::Deinterleave.KernelFor(0)(x.o1.data(), x.o2.data(), x.a.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n / 2; ++i)
             {
                 x.o1[i] = x.a[2 * i];
                 x.o2[i] = x.a[2 * i + 1];
             }
         }},
        {"MulRamp", VK::MulRamp.kSlot,
         [](A& x, int n) { x.ret = VK::MulRamp.KernelFor(0)(x.o1.data(), x.b.data(), n, 0.5, -0.01); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = Rounded(0.5, -0.01, i) * x.b[i];
             x.ret = n <= 0 ? 0.5 : 0.5 - 0.01 * n;
         },
         1e-6f},
        {"MulConstAdd", VK::MulConstAdd.kSlot,
         [](A& x, int n) { VK::MulConstAdd.KernelFor(0)(x.o1.data(), x.b.data(), n, 0.3f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.o1[i] + x.b[i] * 0.3f;
         }},
        {"MulRampAdd", VK::MulRampAdd.kSlot,
         [](A& x, int n) { VK::MulRampAdd.KernelFor(0)(x.o1.data(), x.b.data(), n, 0.5, 0.02); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.o1[i] + Rounded(0.5, 0.02, i) * x.b[i];
         },
         1e-6f},
        {"AddConstMulConst", VK::AddConstMulConst.kSlot,
         [](A& x, int n) { VK::AddConstMulConst.KernelFor(0)(x.o1.data(), x.b.data(), n, 0.5f, 2.5f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = (x.b[i] + 0.5f) * 2.5f;
         }},
        {"AddMulClamp", VK::AddMulClamp.kSlot,
         [](A& x, int n) { VK::AddMulClamp.KernelFor(0)(x.o1.data(), x.a.data(), n, 0.5f, 2.5f, -1.0f, 1.5f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
             {
                 const float v = (x.a[i] + 0.5f) * 2.5f;
                 const float m = v < 1.5f ? v : 1.5f;  // NaN gives hi
                 x.o1[i] = m > -1.0f ? m : -1.0f;
             }
         }},
        {"MulConstAddConst", VK::MulConstAddConst.kSlot,
         [](A& x, int n) { VK::MulConstAddConst.KernelFor(0)(x.o1.data(), x.b.data(), n, 0.5f, 0.25f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.b[i] * 0.5f + 0.25f;
         }},
        {"ScaleToTwo", VK::ScaleToTwo.kSlot,
         [](A& x, int n) { VK::ScaleToTwo.KernelFor(0)(x.o1.data(), x.o2.data(), x.b.data(), n, 0.7f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.o2[i] = x.b[i] * 0.7f;
         }},
        {"ScaleAccumulateTwo", VK::ScaleAccumulateTwo.kSlot,
         [](A& x, int n) { VK::ScaleAccumulateTwo.KernelFor(0)(x.o1.data(), x.o2.data(), x.b.data(), n, 0.7f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
             {
                 x.o1[i] += x.b[i] * 0.7f;
                 x.o2[i] += x.b[i] * 0.7f;
             }
         }},
        {"MulToTwo", VK::MulToTwo.kSlot,
         [](A& x, int n) { VK::MulToTwo.KernelFor(0)(x.o1.data(), x.o2.data(), x.b.data(), x.c.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.o2[i] = x.b[i] * x.c[i];
         }},
        {"MulAccumulateTwo", VK::MulAccumulateTwo.kSlot,
         [](A& x, int n) { VK::MulAccumulateTwo.KernelFor(0)(x.o1.data(), x.o2.data(), x.b.data(), x.c.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
             {
                 x.o1[i] += x.b[i] * x.c[i];
                 x.o2[i] += x.b[i] * x.c[i];
             }
         }},
        {"MulMulConst", VK::MulMulConst.kSlot,
         [](A& x, int n) { VK::MulMulConst.KernelFor(0)(x.o1.data(), x.b.data(), x.c.data(), n, 0.7f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = (x.b[i] * 0.7f) * x.c[i];
         }},
        {"MulMulConstAdd", VK::MulMulConstAdd.kSlot,
         [](A& x, int n) { VK::MulMulConstAdd.KernelFor(0)(x.o1.data(), x.b.data(), x.c.data(), n, 0.7f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.o1[i] + (x.b[i] * 0.7f) * x.c[i];
         }},
        {"MixTwo in place", VK::MixTwo.kSlot,
         [](A& x, int n) { VK::MixTwo.KernelFor(0)(x.b.data(), x.b.data(), x.c.data(), n, 0.3f, 0.6f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.b[i] = x.b[i] * 0.3f + x.c[i] * 0.6f;
         }},
        {"MixInPlace", VK::MixInPlace.kSlot,
         [](A& x, int n) { VK::MixInPlace.KernelFor(0)(x.o1.data(), x.b.data(), n, 0.3f, 0.6f); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.o1[i] * 0.3f + x.b[i] * 0.6f;
         }},
        {"MixTwoVar", VK::MixTwoVar.kSlot,
         [](A& x, int n)
         { VK::MixTwoVar.KernelFor(0)(x.o1.data(), x.b.data(), x.c.data(), n, x.d.data(), x.o2.data()); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.b[i] * x.d[i] + x.c[i] * x.o2[i];
         }},
        {"MixInPlaceVar", VK::MixInPlaceVar.kSlot,
         [](A& x, int n) { VK::MixInPlaceVar.KernelFor(0)(x.o1.data(), x.b.data(), n, x.c.data(), x.d.data()); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.o1[i] * x.c[i] + x.b[i] * x.d[i];
         }},
        {"MixTwoRamp", VK::MixTwoRamp.kSlot,
         [](A& x, int n)
         { VK::MixTwoRamp.KernelFor(0)(x.o1.data(), x.b.data(), x.c.data(), n, 0.2, 0.01, 0.9, -0.02); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = Rounded(0.2, 0.01, i) * x.b[i] + Rounded(0.9, -0.02, i) * x.c[i];
         },
         1e-6f},
        {"Lerp", VK::Lerp.kSlot,
         [](A& x, int n) { VK::Lerp.KernelFor(0)(x.o1.data(), x.b.data(), x.c.data(), n, x.d.data()); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = (x.c[i] - x.b[i]) * x.d[i] + x.b[i];
         }},
        {"Pow4", VK::Pow4.kSlot, [](A& x, int n) { VK::Pow4.KernelFor(0)(x.o1.data(), x.b.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = (x.b[i] * x.b[i]) * (x.b[i] * x.b[i]);
         }},
        {"Add", VK::Add.kSlot, [](A& x, int n) { VK::Add.KernelFor(0)(x.o1.data(), x.b.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 x.o1[i] = x.o1[i] + x.b[i];
         }},
        {"Swap", VK::Swap.kSlot, [](A& x, int n) { VK::Swap.KernelFor(0)(x.o1.data(), x.a.data(), n); },
         [](A& x, int n)
         {
             for (int i = 0; i < n; ++i)
                 std::swap(x.o1[i], x.a[i]);
         }},
        {"MulGeometric", VK::MulGeometric.kSlot,
         [](A& x, int n) { VK::MulGeometric.KernelFor(0)(x.o1.data(), x.b.data(), n, 0.97); },
         [](A& x, int n)
         {
             double g = 1.0;
             for (int i = 0; i < n; ++i, g *= 0.97)
                 x.o1[i] = static_cast<float>(x.b[i] * g);
         }},
    };
}

class ZArrayKernels : public ZKernelTest
{
};
}

TEST_F(ZArrayKernels, EveryKernelMatchesItsScalarFormula)
{
    const int counts[] = {-3, 0, 1, 3, 7, 8, 9, 17, 45, 64, 101};
    for (const Case& c : Cases())
    {
        for (int n : counts)
        {
            Arrays got = MakeArrays(n, 1234u + static_cast<uint32_t>(n));
            Arrays want = got;
            c.kernel(got, n);
            c.reference(want, n);
            ExpectSame(got, want, c.tol, std::string(c.name) + " n=" + std::to_string(n));
        }
        const VK::ZKernelSlotInfo* info = VK::SlotInfo(c.slot);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(std::string(c.name).rfind(info->name, 0), 0u) << c.name << " names slot " << info->name;
        // The cases run the SSE2 build (forced); the 256-bit build has its own differential tests. Binding picks
        // this processor's build.
        info->bind(GetCPUFeatureLevel());
        EXPECT_EQ(info->current(), info->kernelFor(GetCPUFeatureLevel())) << c.name;
    }
}

TEST_F(ZArrayKernels, SilenceTest)
{
    const float atThreshold[] = {0.0f, 1e-8f, 0.0f};
    const float nanOnly[] = {1e-9f, kNaN, -1e-9f};
    EXPECT_TRUE(VK::AnyAboveThreshold.KernelFor(0)(atThreshold, 3, 1e-8f));
    EXPECT_FALSE(VK::AnyAboveThreshold.KernelFor(0)(nanOnly, 3, 1e-8f));
    EXPECT_FALSE(VK::AnyAboveThreshold.KernelFor(0)(atThreshold, 0, 1e-8f));
    // Stops at the first loud element: the pointer past it is never read (ASan would see it).
    std::vector<float> one = {-1.0f};
    EXPECT_TRUE(VK::AnyAboveThreshold.KernelFor(0)(one.data(), 1000, 0.5f));

    // Long quiet blocks with one element at the threshold (or NaN) at every kind of position.
    for (int32_t n : {1, 3, 4, 17, 20, 1000})
        for (int32_t at = 0; at < n; at += (at < 40 ? 1 : 97))
        {
            std::vector<float> block(static_cast<size_t>(n), -1e-9f);
            block[static_cast<size_t>(at)] = -1e-8f;
            EXPECT_TRUE(VK::AnyAboveThreshold.KernelFor(0)(block.data(), n, 1e-8f)) << n << " " << at;
            block[static_cast<size_t>(at)] = kNaN;
            EXPECT_FALSE(VK::AnyAboveThreshold.KernelFor(0)(block.data(), n, 1e-8f)) << n << " " << at;
        }
}

TEST_F(ZArrayKernels, PeakSkipsNaNAndKeepsInfinity)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(VK::MaxAbs(nullptr, 0), 0.0f);
    // The peak at every position of blocks that cover the vector body and the tail.
    for (int32_t n : {1, 3, 4, 15, 16, 17, 31, 64, 67})
        for (int32_t at = 0; at < n; ++at)
        {
            std::vector<float> block(static_cast<size_t>(n), -0.25f);
            block[static_cast<size_t>(at)] = -3.0f;
            if (at + 1 < n)
                block[static_cast<size_t>(at + 1)] = kNaN;
            EXPECT_EQ(VK::MaxAbs(block.data(), n), 3.0f) << n << " " << at;
            block[static_cast<size_t>(at)] = -inf;
            EXPECT_EQ(VK::MaxAbs(block.data(), n), inf) << n << " " << at;
        }
    std::vector<float> nans(40, kNaN);
    EXPECT_EQ(VK::MaxAbs(nans.data(), 40), 0.0f);
    nans[0] = -0.0f;
    EXPECT_FALSE(std::signbit(VK::MaxAbs(nans.data(), 40)));
}

// The wider builds of the peak and the output clamp give the SSE2 build's bits, for every length that covers the
// wide steps and a short last one and for long ones, on aligned and unaligned arrays, with NaN, infinities and signed
// zeros at every position; only the 512-bit clamp keeps a NaN input as it is (bit for bit) where the others write 0.
TEST_F(ZArrayKernels, PeakAndClampBuildsAgreeWithTheBaseBuild)
{
    const float inf = std::numeric_limits<float>::infinity();
    // No subnormals: with denormals-are-zero the SSE2 build's scalar tail keeps one where its vectors give 0.
    const float specials[] = {kNaN, -kNaN, inf, -inf, -0.0f, 0.0f, 2e5f, -2e5f, 1e-30f};
    const int32_t level = GetCPUFeatureLevel();
    for (int32_t build : {VK::kLevelAvx2, VK::kLevelAvx512})
    {
        if (build > level)
            continue;
        const auto peak = VK::MaxAbs.KernelFor(build);
        const auto clamp = VK::Clamp.KernelFor(build);
        std::vector<int32_t> counts;
        for (int32_t n = 0; n <= 70; ++n)
            counts.push_back(n);
        counts.insert(counts.end(), {127, 128, 129, 1023, 1024, 1025});
        for (const int32_t n : counts)
            for (int32_t at = 0; at<std::max(n, 1); at += n> 70 ? 29 : 1)
            {
                // Odd places start one float past the allocation: an unaligned array.
                const size_t skew = size_t(at % 2);
                std::vector<float> storage =
                    RandomValues<float>(size_t(n) + 1 + skew, uint32_t(n * 131 + at), -3.0f, 3.0f);
                const std::span<float> x(storage.data() + skew, size_t(n) + 1);
                x[size_t(at)] = specials[size_t(at) % std::size(specials)];
                if (at + 5 < n)
                    x[size_t(at + 5)] = kNaN;
                const float want = VK::MaxAbs.KernelFor(0)(x.data(), n);
                const float got = peak(x.data(), n);
                EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << build << " " << n << " " << at;
                std::vector<float> a(size_t(n) + 1, 7.0f), b = a;
                VK::Clamp.KernelFor(0)(a.data(), x.data(), n, -2.0f, 2.5f);
                if (build == VK::kLevelAvx512)
                    for (int32_t i = 0; i < n; ++i)
                        if (std::isnan(x[size_t(i)]))
                            a[size_t(i)] = x[size_t(i)];
                clamp(b.data(), x.data(), n, -2.0f, 2.5f);
                EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
                    << build << " " << n << " " << at;
                clamp(x.data(), x.data(), n, -2.0f, 2.5f);  // in place
                EXPECT_EQ(std::memcmp(a.data(), x.data(), size_t(n) * sizeof(float)), 0)
                    << build << " " << n << " " << at;
            }
    }
}

// The clamp of a block's channels gives every channel the bits of its own clamp in place, at every level, for
// pairs of whole blocks and for the rest (odd lengths, one or three channels, an absent channel left alone).
TEST_F(ZArrayKernels, ChannelClampIsTheClampOfEachChannel)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {kNaN, -kNaN, inf, -inf, -0.0f, 0.0f, 2e5f, -2e5f, 1e-30f};
    const int32_t level = GetCPUFeatureLevel();
    for (int32_t build : {0, VK::kLevelAvx2, VK::kLevelAvx512})
    {
        if (build > level)
            continue;
        const auto clampChannels = VK::ClampChannels.KernelFor(build);
        for (int32_t n : {0, 1, 7, 8, 9, 31, 32, 33, 40, 64, 70, 96, 127, 129, 1025})
            for (int32_t count : {0, 1, 2, 3})
                for (int32_t absent : {-1, 0, 1})
                {
                    std::vector<std::vector<float>> got;
                    std::vector<std::vector<float>> want;
                    std::vector<float*> channels;
                    for (int32_t c = 0; c < count; ++c)
                    {
                        std::vector<float> x = RandomValues<float>(size_t(n) + 1, uint32_t(n * 7 + c), -3.0f, 3.0f);
                        for (size_t i = size_t(c); i < x.size(); i += 3)
                            x[i] = specials[(i + size_t(absent + 1)) % std::size(specials)];
                        got.push_back(x);
                        want.push_back(x);
                        if (c != absent)
                            VK::Clamp.KernelFor(0)(want.back().data(), x.data(), n, -2.0f, 2.5f);
                    }
                    for (int32_t c = 0; c < count; ++c)
                        channels.push_back(c == absent ? nullptr : got[size_t(c)].data());
                    clampChannels(channels.data(), count, n, -2.0f, 2.5f);
                    for (int32_t c = 0; c < count; ++c)
                        EXPECT_EQ(std::memcmp(got[size_t(c)].data(), want[size_t(c)].data(),
                                              got[size_t(c)].size() * sizeof(float)),
                                  0)
                            << build << " n " << n << " count " << count << " absent " << absent << " channel " << c;
                }
    }
}

TEST_F(ZArrayKernels, OutputClampTurnsNaNIntoZero)
{
    float x[] = {kNaN, -2e5f, 2e5f, 3.0f, kNaN, -kNaN, 1.0f, -1.0f, 5e5f};
    VK::Clamp.KernelFor(0)(x, x, 9, -100000.0f, 100000.0f);
    const float want[] = {0.0f, -100000.0f, 100000.0f, 3.0f, 0.0f, 0.0f, 1.0f, -1.0f, 100000.0f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(x[i], want[i]) << i;
    float y[] = {-5.0f, 0.5f, 7.0f, kNaN};
    VK::Clamp.KernelFor(0)(y, y, 4, 1.0f, 0.0f);  // lo > hi: every element is lo
    for (float v : y)
        EXPECT_EQ(v, 1.0f);
}

// The 512-bit clamp: the bounds as in every build, a NaN (either sign, any payload) kept bit for bit, lo > hi giving
// lo for every other element.
TEST_F(ZArrayKernels, WideClampKeepsNaN)
{
    if (GetCPUFeatureLevel() < VK::kLevelAvx512)
        GTEST_SKIP() << "the processor has no AVX-512";
    const float payload = std::bit_cast<float>(0x7FC12345u);
    float x[] = {kNaN, 1e9f, -1e9f, 3.0f, -kNaN, payload, -0.0f, 100000.0f, -5e5f};
    const float want[] = {kNaN, 100000.0f, -100000.0f, 3.0f, -kNaN, payload, -0.0f, 100000.0f, -100000.0f};
    VK::Clamp.KernelFor(VK::kLevelAvx512)(x, x, 9, -100000.0f, 100000.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(x[i]), std::bit_cast<uint32_t>(want[i])) << i;
    float y[] = {-5.0f, 0.5f, 7.0f, kNaN};
    VK::Clamp.KernelFor(VK::kLevelAvx512)(y, y, 4, 1.0f, 0.0f);
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_EQ(y[1], 1.0f);
    EXPECT_EQ(y[2], 1.0f);
    EXPECT_TRUE(std::isnan(y[3]));
}

TEST_F(ZArrayKernels, DocumentedExamples)
{
    float z[] = {0.0f, kNaN};
    VK::Negate.KernelFor(0)(z, 2);
    EXPECT_TRUE(std::signbit(z[0]));
    EXPECT_TRUE(std::isnan(z[1]));

    const float src[] = {1, 2, 3, 4, 5};
    float a[3] = {9, 9, 9}, b[3] = {9, 9, 9};
    VK::Deinterleave.KernelFor(0)(a, b, src, 5);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[1], 3.0f);
    EXPECT_EQ(b[0], 2.0f);
    EXPECT_EQ(b[1], 4.0f);
    EXPECT_EQ(a[2], 9.0f);
    VK::Deinterleave.KernelFor(0)(a, b, src, 1);
    EXPECT_EQ(a[0], 1.0f);

    float f = -0.25f, m = -5.0f;
    VK::Frac.KernelFor(0)(&f, &f, 1);
    VK::ModConst.KernelFor(0)(&m, &m, 1, 3.0f);
    EXPECT_EQ(f, 0.75f);
    EXPECT_EQ(m, -2.0f);

    float d[3];
    const float s3[] = {1, 3, 6};
    EXPECT_EQ(VK::Difference.KernelFor(0)(d, s3, 3, 0.0f), 6.0f);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[1], 2.0f);
    EXPECT_EQ(d[2], 3.0f);
    const float ten = 10.0f;
    VK::Difference.KernelFor(0)(d, &ten, 1, 6.0f);
    EXPECT_EQ(d[0], 4.0f);
    EXPECT_EQ(VK::Difference.KernelFor(0)(d, s3, 0, 2.5f), 2.5f);

    float ps = 0.0f, pd = 0.0f;
    VK::SecondDifference.KernelFor(0)(d, s3, 3, ps, pd);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[1], 1.0f);
    EXPECT_EQ(d[2], 1.0f);
    EXPECT_EQ(ps, 6.0f);
    EXPECT_EQ(pd, 3.0f);
    VK::SecondDifference.KernelFor(0)(d, s3, -1, ps, pd);
    EXPECT_EQ(ps, 6.0f);
    EXPECT_EQ(pd, 3.0f);

    float r[10];
    const double end = VK::Ramp.KernelFor(0)(r, 10, 0.0, 0.1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r[i], static_cast<float>(i * 0.1)) << i;
    EXPECT_NEAR(end, 1.0, 1e-15);
    EXPECT_EQ(VK::Ramp.KernelFor(0)(r, -2, 0.5, 0.1), 0.5);

    const float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float g[8];
    EXPECT_EQ(VK::MulRamp.KernelFor(0)(g, ones, 4, 1.0, -0.25), 0.0);
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_EQ(g[1], 0.75f);
    EXPECT_EQ(g[2], 0.5f);
    EXPECT_EQ(g[3], 0.25f);
    EXPECT_EQ(VK::MulRamp.KernelFor(0)(g, ones, 0, 0.3, 1.0), 0.3);

    VK::MulGeometric.KernelFor(0)(g, ones, 8, 0.5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g[i], std::ldexp(1.0f, -i)) << i;
}

TEST_F(ZArrayKernels, DecayingTailStaysFreeOfDenormals)
{
    // A feedback tail decaying by -6 dB per pass, as a reverb's ringing-out would: with flush-to-zero and
    // denormals-are-zero set it must reach exact zero without ever holding a subnormal value.
    ASSERT_TRUE(platform::IsFlushToZeroSet());
    std::vector<float> tail(64, 1.0f), input(64, 0.0f);
    input[0] = 1e-30f;
    for (int pass = 0; pass < 400; ++pass)
    {
        VK::MixInPlace.KernelFor(0)(tail.data(), input.data(), 64, 0.5f, 1.0f);
        VK::MulConstAddConst.KernelFor(0)(tail.data(), tail.data(), 64, 0.999f, 0.0f);
        input[0] = 0.0f;  // one impulse, then silence
        for (float v : tail)
            ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << "pass " << pass;
    }
    for (float v : tail)
        EXPECT_EQ(v, 0.0f);
    std::vector<float> g(64);
    VK::MulGeometric.KernelFor(0)(g.data(), tail.data(), 64, 0.5);
    const float tiny[4] = {1e-37f, -1e-37f, 3e-38f, 2e-38f};
    float out[4];
    VK::MulRamp.KernelFor(0)(out, tiny, 4, 0.01, 0.0);
    for (float v : out)
        EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
}
