/*
 * Checks the depth-scaled modulation kernels against one-line scalar formulas. A table pairs a
 * kernel, in its constant-source or array-source form, with the formula for one sample, and a
 * helper calls whichever form is set. The main test sweeps counts and depths over random data,
 * then checks slot names and binding; the others pin down depth 0 and 1, worked numbers and NaN
 * sources. Kernels write in place, so expected values are prepared before the call.
 */
#include "library/kernels/ZVectorKernels.h"

#include "platform/ZProcessor.h"
#include "tests/kernels/ZKernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace VK = ZVectorKernels;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The source goes first and x is the fallback: a comparison with NaN is false, so a NaN source
// yields x. Swapping the arguments would return the NaN instead.
float MaxOf(float a, float x) { return a > x ? a : x; }
float MinOf(float a, float x) { return a < x ? a : x; }

struct Case
{
    const char* name;
    int slot;
    VK::ConstDepthFn constant;  // one of the two is set
    VK::ArrayDepthFn array;
    // Result for one sample; source is m[0] for the constant forms and m[i] for the array forms.
    // The order of the arithmetic matters because results are compared exactly.
    float (*reference)(float x, float source, float depth);
};

const Case kCases[] = {
    {"AddConstDepth", VK::AddConstDepth.kSlot, VK::AddConstDepth.KernelFor(0), nullptr,
     [](float x, float a, float d) { return x + d * a; }},
    {"SubConstDepth", VK::SubConstDepth.kSlot, VK::SubConstDepth.KernelFor(0), nullptr,
     [](float x, float a, float d) { return x - d * a; }},
    {"MaxConstDepth", VK::MaxConstDepth.kSlot, VK::MaxConstDepth.KernelFor(0), nullptr,
     [](float x, float a, float d) { return (MaxOf(a, x) - x) * d + x; }},
    {"MinConstDepth", VK::MinConstDepth.kSlot, VK::MinConstDepth.KernelFor(0), nullptr,
     [](float x, float a, float d) { return (MinOf(a, x) - x) * d + x; }},
    {"MulDepth", VK::MulDepth.kSlot, nullptr, VK::MulDepth.KernelFor(0),
     [](float x, float m, float d) { return (m * x - x) * d + x; }},
    {"AddDepth", VK::AddDepth.kSlot, nullptr, VK::AddDepth.KernelFor(0),
     [](float x, float m, float d) { return m * d + x; }},
    {"SubDepth", VK::SubDepth.kSlot, nullptr, VK::SubDepth.KernelFor(0),
     [](float x, float m, float d) { return x - m * d; }},
    {"MaxDepth", VK::MaxDepth.kSlot, nullptr, VK::MaxDepth.KernelFor(0),
     [](float x, float m, float d) { return (MaxOf(m, x) - x) * d + x; }},
    {"MinDepth", VK::MinDepth.kSlot, nullptr, VK::MinDepth.KernelFor(0),
     [](float x, float m, float d) { return (MinOf(m, x) - x) * d + x; }},
};

// Runs the case's kernel on x with source m (the constant forms take m[0]).
void RunCase(const Case& c, std::vector<float>& x, const std::vector<float>& m, int n, float depth)
{
    if (c.constant)
        (*c.constant)(x.data(), n, m[0], depth);
    else
        (*c.array)(x.data(), m.data(), n, depth);
}

class ZModulationKernels : public ZKernelTest
{
};
}

TEST_F(ZModulationKernels, EveryKernelMatchesItsFormula)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (const Case& c : kCases)
        for (int n : {-2, 0, 1, 7, 8, 9, 17, 40})
            for (float depth : {0.0f, 1.0f, 0.35f, -0.6f, 1.7f})
            {
                // m[0] must exist even for a count of -2 or 0, and at least two elements lie past
                // the count. For n = 7 the buffers hold 9.
                const size_t size = static_cast<size_t>(std::max(n, 1)) + 2;
                std::vector<float> x(size), m(size);
                for (size_t i = 0; i < size; ++i)
                    x[i] = dist(rng), m[i] = dist(rng);
                // Elements from n on keep their starting value in want, so the full-length
                // comparison below also catches a write past the count.
                std::vector<float> want = x;
                for (int i = 0; i < n; ++i)
                    want[i] = c.reference(x[i], c.constant ? m[0] : m[i], depth);
                RunCase(c, x, m, n, depth);
                for (size_t i = 0; i < size; ++i)
                    ASSERT_EQ(x[i], want[i]) << c.name << " n=" << n << " depth=" << depth << " i=" << i;
            }
    // The cases call the kernels, not the entries: the table binds the slots when prepared, whatever ran before.
    VK::Prepare();
    for (const Case& c : kCases)
    {
        const VK::ZKernelSlotInfo* info = VK::SlotInfo(c.slot);
        EXPECT_STREQ(info->name, c.name);
        EXPECT_NE(info->current(), info->resolver()) << c.name;
    }
}

TEST_F(ZModulationKernels, DepthZeroKeepsAndDepthOneCombines)
{
    const std::vector<float> x0 = {0.5f, -0.25f, 0.75f}, m = {0.2f, 0.6f, -0.4f};
    for (const Case& c : kCases)
    {
        std::vector<float> x = x0;
        RunCase(c, x, m, 3, 0.0f);
        EXPECT_EQ(x, x0) << c.name;
    }
    std::vector<float> x = x0;
    VK::MaxDepth.KernelFor(0)(x.data(), m.data(), 3, 1.0f);
    // Sample 1 rises to the source: (0.6 + 0.25) * 1 - 0.25 = 0.6. The others already exceed
    // theirs.
    EXPECT_EQ(x, (std::vector<float>{0.5f, 0.6f, 0.75f}));
    x = x0;
    VK::MinConstDepth.KernelFor(0)(x.data(), 3, 0.0f, 1.0f);
    EXPECT_EQ(x, (std::vector<float>{0.0f, -0.25f, 0.0f}));
}

TEST_F(ZModulationKernels, DocumentedExamples)
{
    std::vector<float> x = {0.0f, 1.0f};
    // At x = 0 the result is (0.5 - 0) * 0.5 + 0 = 0.25; at x = 1 the source is lower, so x stays.
    VK::MaxConstDepth.KernelFor(0)(x.data(), 2, 0.5f, 0.5f);
    EXPECT_EQ(x, (std::vector<float>{0.25f, 1.0f}));

    const std::vector<float> zeros(9, 0.0f);
    std::vector<float> y = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    VK::MulDepth.KernelFor(0)(y.data(), zeros.data(), 9, 1.0f);
    EXPECT_EQ(y, zeros);
    y = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Negative depth pushes away from the product: (0 * 3 - 3) * -1 + 3 = 6.
    VK::MulDepth.KernelFor(0)(y.data(), zeros.data(), 9, -1.0f);
    EXPECT_EQ(y, (std::vector<float>{2, 4, 6, 8, 10, 12, 14, 16, 18}));
}

TEST_F(ZModulationKernels, NaNSourceLeavesTargetUnchanged)
{
    std::vector<float> x = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    const std::vector<float> x0 = x, nans(9, kNaN);
    // The four calls share x. A NaN that leaked in would also fail the comparison, because NaN
    // does not equal itself.
    VK::MaxConstDepth.KernelFor(0)(x.data(), 9, kNaN, 1.0f);
    VK::MinConstDepth.KernelFor(0)(x.data(), 9, kNaN, 1.0f);
    VK::MaxDepth.KernelFor(0)(x.data(), nans.data(), 9, 1.0f);
    VK::MinDepth.KernelFor(0)(x.data(), nans.data(), 9, 1.0f);
    EXPECT_EQ(x, x0);
}
