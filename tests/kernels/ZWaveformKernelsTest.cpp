/*
 * Holds the wavetable kernels, the phase ramp, the twenty-nine waveform types and the block
 * resampler to formulas written out one sample at a time. The fixture supplies a random table and
 * plain linear and cubic reads of it, and the type references take one of those reads as an
 * argument, so one formula serves both interpolations. Numeric comparisons against the type
 * references force the SSE2 build, while calls through an entry show that it ends up bound to the
 * kernel of the current feature level. An entry has to be called before that binding is compared,
 * so the order of calls inside the tests matters.
 */
#include "library/kernels/ZWaveformKernels.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

#include "tests/kernels/ZKernelTestSupport.h"

#include "platform/ZProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr float kPi2 = 6.2831855f;

// Random content makes a read at a wrong index show up as a wrong value, which a smooth table
// could hide within the tolerance.
class WaveformKernels : public ZKernelTest
{
protected:
    void SetUp() override
    {
        ZKernelTest::SetUp();
        table = RandomValues<float>(kWavetableSize, 1, -1.0f, 1.0f);
        // Taken after the assignment above, because assigning to the vector may replace its
        // storage and leave an earlier pointer dangling.
        tablePointer = table.data();
    }

    // The remainder of a negative number is negative in C++, hence the second addition and
    // remainder: -1 gives 8191, and 8192 gives 0. The cubic reads rely on this at both ends of the
    // table.
    float T(int64_t i) const { return table[static_cast<size_t>(((i % 8192) + 8192) % 8192)]; }

    // Plain reads as the tables define them: x = 8192 phi, truncated index, fraction, indices modulo 8192.
    float Linear(float phi) const
    {
        // The index is not reduced here, since T wraps it: a phase of 1.5 gives x = 12288 and
        // reads entry 4096, as 0.5 does. Truncation equals the floor only for phases from 0 up.
        const float x = 8192.0f * phi;
        const int64_t i = static_cast<int64_t>(x);
        const float t = x - static_cast<float>(i);
        return T(i) + (T(i + 1) - T(i)) * t;
    }
    static float Cubic4(float a, float b, float c, float d, float t)
    {
        // A Catmull-Rom cubic through b and c, with a and d giving the slopes. At t = 0 it is b,
        // and at t = 1 the terms in a, b and d cancel and leave c, so neighbouring segments join.
        return b + t * ((c - a) / 2 + t * (a - 5 * b / 2 + 2 * c - d / 2 + t * (3 * (b - c) / 2 + (d - a) / 2)));
    }
    float Cubic(float phi) const
    {
        const float x = 8192.0f * phi;
        const int64_t i = static_cast<int64_t>(x);
        return Cubic4(T(i - 1), T(i), T(i + 1), T(i + 2), x - static_cast<float>(i));
    }

    std::vector<float> table;
    // A member of its own because the kernels take the address of a table pointer, not the table
    // itself.
    const float* tablePointer = nullptr;
};

using Read = std::function<float(float)>;
using Reference = std::function<float(float phi, float p, const Read& R)>;

// A raised cosine over the whole cycle: 0 at both ends and 1 at phase 0.5, which hides the jump a
// non-integer number of table periods leaves at the wrap.
float W(float phi) { return 0.5f - 0.5f * std::cos(kPi2 * phi); }
// The same fade squeezed into the first and last quarter, with 1 between them. Phase 0.125 gives
// 0.5, and at 0.25 the cosine has reached 1, so the pieces meet without a step.
float W4(float phi) { return (phi < 0.25f || phi > 0.75f) ? 0.5f - 0.5f * std::cos(2 * kPi2 * phi) : 1.0f; }
float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

// The twenty-nine types written out plainly, one sample at a time.
const std::vector<Reference>& References()
{
    // The position in this list is the type number less one, and the tests index it that way, so
    // entries must keep their order.
    static const std::vector<Reference> refs = {
        [](float phi, float p, const Read& R)
        {
            // The breakpoint stays within 0.01 to 0.99, so neither m nor 1 - m is ever a zero
            // divisor. At p = 0.5 it is 0.5 and the phase passes unchanged.
            const float m = 0.98f * p + 0.01f;
            return R(phi <= m ? 0.5f * phi / m : 0.5f + 0.5f * (phi - m) / (1 - m));
        },
        [](float phi, float p, const Read& R)
        {
            // The exponent is 1 at p = 0.5 and grows to 8 at either end. The upper half bends the
            // phase down, the lower half uses the mirrored curve to bend it up.
            const float e = std::exp2(3 * std::fabs(2 * p - 1));
            return R(p >= 0.5f ? std::pow(phi, e) : std::max(1 - std::pow(1 - phi, e), 0.0f));
        },
        [](float phi, float p, const Read& R)
        {
            // The whole table period is squeezed into the first g of the cycle, and the rest reads
            // phase 0. With p = 0, g is 0.01, which keeps the division defined.
            const float g = 0.99f * p + 0.01f;
            return R(phi <= g ? phi / g : 0.0f);
        },
        [](float phi, float p, const Read& R) { return R(phi * (1 + 15 * p)); },
        [](float phi, float p, const Read& R) { return R(phi * (1 + 15 * p)) * W4(phi); },
        [](float phi, float p, const Read& R) { return R(phi * (1 + 15 * p)) * W(phi); },
        [](float phi, float p, const Read& R) { return R(phi) * std::sin(kPi2 * phi * (1 + 15 * p)); },
        [](float phi, float p, const Read& R) { return R(phi + 15 * p * phi * phi); },
        [](float phi, float p, const Read& R) { return R(phi + 15 * p * phi * phi) * W4(phi); },
        [](float phi, float p, const Read& R) { return R(phi + 15 * p * phi * phi) * W(phi); },
        [](float phi, float p, const Read& R)
        {
            // The exponent runs from exp(-4) to exp(4) and is 1 at p = 0.5. Both halves give 0.5
            // at phase 0.5 whatever the exponent, so the curve has no jump there.
            const float k = std::exp(8 * p - 4);
            return R(phi <= 0.5f ? 0.5f * std::pow(2 * phi, k) : 1 - 0.5f * std::pow(2 - 2 * phi, k));
        },
        [](float phi, float p, const Read& R) { return R(phi + p); },
        [](float phi, float p, const Read& R)
        {
            // Two full table periods, one on each side of m: at phi = m the second piece is 1 - 1
            // = 0 and it climbs to 1 again. With p = 0.5, phases 0.25 and 0.75 both read the table
            // at 0.5.
            const float m = 0.98f * p + 0.01f;
            return R(phi < m ? phi / m : 1 + (phi - 1) / (1 - m));
        },
        [](float phi, float p, const Read& R)
        {
            // The folded phase is 1 at both ends of the cycle and 0 in the middle, so the result
            // is symmetric about phase 0.5.
            const float a = std::fabs(2 * phi - 1);
            const float m = 0.98f * p + 0.01f;
            return R(a <= m ? 0.5f * a / m : 0.5f + 0.5f * (a - m) / (1 - m));
        },
        [](float phi, float p, const Read& R)
        {
            // Type 2's power curves applied to the folded phase, with the result held to at most 1
            // on one branch and at least 0 on the other.
            const float a = std::fabs(2 * phi - 1);
            const float e = std::exp2(3 * std::fabs(2 * p - 1));
            return R(p >= 0.5f ? std::min(std::pow(a, e), 1.0f) : std::max(1 - std::pow(1 - a, e), 0.0f));
        },
        [](float phi, float p, const Read& R) { return R(phi < p ? phi : std::max(1 - phi, 0.0f)); },
        [](float phi, float p, const Read& R)
        {
            // Crossfades the forward read with the read of the reversed cycle: p = 0 is forward
            // only, p = 1 reversed only. The reversed phase is held at 0 from below.
            const float a = R(phi);
            const float b = R(std::max(1 - phi, 0.0f));
            return a + (b - a) * p;
        },
        [](float phi, float p, const Read& R) { return phi <= p ? R(phi) : -R(phi); },
        [](float phi, float p, const Read& R)
        {
            // Values from the threshold 2p - 1 up are reflected. With p = 0.75 the threshold is
            // 0.5: 0.4 passes, 0.5 jumps to 1 and 0.6 becomes 0.9.
            const float y = R(phi);
            return y < 2 * p - 1 ? y : 2 * p - y;
        },
        [](float phi, float p, const Read& R) { return std::max(R(phi), 2 * p - 1); },
        [](float phi, float p, const Read& R) { return std::fabs(R(phi)) >= p ? R(phi) : 0.0f; },
        [](float phi, float p, const Read& R)
        {
            // The power is applied to the magnitude and the sign put back, since a fractional
            // power of a negative value is NaN. The exponent runs from about 1/20 to about 20, and
            // is 1 at p = 0.5.
            const float y = R(phi);
            const float e = std::exp2((2 * p - 1) * 4.321928f);
            return (y > 0 ? 1.0f : y < 0 ? -1.0f : 0.0f) * std::pow(std::fabs(y), e);
        },
        [](float phi, float p, const Read& R)
        {
            // The phase is held in q steps per cycle, from 2 at p = 0 to 102 at p = 1, and q need
            // not be whole. At p = 0.5, q is 27 and phase 0.1 reads at 2/27.
            const float q = 100 * p * p + 2;
            return R(std::floor(phi * q) / q);
        },
        [](float phi, float p, const Read& R) { return R(phi) * R(phi + p); },
        [](float phi, float p, const Read& R)
        {
            // Fades from the plain read to its product with the reversed read, which p = 1 gives
            // alone.
            const float a = R(phi);
            const float b = R(std::max(1 - phi, 0.0f));
            return a + (a * b - a) * p;
        },
        [](float phi, float p, const Read& R)
        {
            // The sample itself becomes a phase, -1 to 1 mapped onto 0 to 1, so 0 reads the middle
            // of the table. The clamp is needed because a cubic read can overshoot the range of
            // the table values.
            const float a = R(phi);
            return a + (R(Clamp(0.5f * a + 0.5f, 0, 1)) - a) * p;
        },
        [](float phi, float p, const Read& R)
        {
            // Type 26's self-lookup taken twice before the fade, with the clamp repeated for each
            // lookup.
            const float a = R(phi);
            const float b1 = R(Clamp(0.5f * a + 0.5f, 0, 1));
            const float b2 = R(Clamp(0.5f * b1 + 0.5f, 0, 1));
            return a + (b2 - a) * p;
        },
        [](float phi, float p, const Read& R) { return R((Clamp(R(phi), -1, 1) + 1) * (8 * p * p + 0.5f)); },
        [](float phi, float p, const Read& R)
        {
            // The scale goes from 0.5 to 2.5, so a full-range sample spans one table period at p =
            // 0 and five at p = 1. Adding 1 after the clamp keeps the phase from going below 0.
            const float s = 2 * p * p + 0.5f;
            const float a2 = R((Clamp(R(phi), -1, 1) + 1) * s);
            return R((Clamp(a2, -1, 1) + 1) * s);
        },
    };
    return refs;
}

// What the type test needs for one waveform type, with the types erased so that a loop over the
// numbers can reach them all.
struct TypeSlot
{
    ZVectorKernels::WaveformTypeFn entry;  // calls through the table entry
    // A function and not a stored value, because what the entry holds changes when it is first
    // called.
    ZVectorKernels::WaveformTypeFn (*current)();
    ZVectorKernels::WaveformTypeFn kernel;  // the SSE2 build, which the references here transcribe
    ZVectorKernels::WaveformTypeFn bound;  // the kernel this processor runs
};

// Wider names the slot's 256-bit and 512-bit kernels where it has them (their own tests hold them to their
// formulas).
template <auto& Entry, auto Kernel, auto... Wider>
TypeSlot MakeTypeSlot()
{
    // The expected kernel is worked out from the slot's own list of builds without calling the
    // entry, so it can be compared with what a call has bound.
    return {EntryCall<Entry>, &EntryNow<Entry>, Kernel,
            ZVectorKernels::ZKernelSlot<Entry, Kernel, Wider...>::KernelFor(GetCPUFeatureLevel())};
}

const std::vector<TypeSlot>& TypeSlots()
{
    using namespace ZVectorKernels;
    namespace S = ZKernelsSSE2;
    // Same order as References(), type number less one. No comma stands before the ZAVX2 and
    // ZAVX512 macros: each has to bring its own along with its kernel, or expand to nothing.
    static const std::vector<TypeSlot> slots = {
        MakeTypeSlot<WaveformType1, S::WaveformType<1> ZAVX2(WaveformType1) ZAVX512(WaveformType1)>(),
        MakeTypeSlot<WaveformType2, S::WaveformType<2> ZAVX2(WaveformType2) ZAVX512(WaveformType2)>(),
        MakeTypeSlot<WaveformType3, S::WaveformType<3> ZAVX2(WaveformType3) ZAVX512(WaveformType3)>(),
        MakeTypeSlot<WaveformType4, S::WaveformType<4> ZAVX2(WaveformType4) ZAVX512(WaveformType4)>(),
        MakeTypeSlot<WaveformType5, S::WaveformType<5> ZAVX2(WaveformType5) ZAVX512(WaveformType5)>(),
        MakeTypeSlot<WaveformType6, S::WaveformType<6> ZAVX2(WaveformType6) ZAVX512(WaveformType6)>(),
        MakeTypeSlot<WaveformType7, S::WaveformType<7> ZAVX2(WaveformType7) ZAVX512(WaveformType7)>(),
        MakeTypeSlot<WaveformType8, S::WaveformType<8> ZAVX2(WaveformType8) ZAVX512(WaveformType8)>(),
        MakeTypeSlot<WaveformType9, S::WaveformType<9> ZAVX2(WaveformType9) ZAVX512(WaveformType9)>(),
        MakeTypeSlot<WaveformType10, S::WaveformType<10> ZAVX2(WaveformType10) ZAVX512(WaveformType10)>(),
        MakeTypeSlot<WaveformType11, S::WaveformType<11> ZAVX2(WaveformType11) ZAVX512(WaveformType11)>(),
        MakeTypeSlot<WaveformType12, S::WaveformType<12> ZAVX2(WaveformType12) ZAVX512(WaveformType12)>(),
        MakeTypeSlot<WaveformType13, S::WaveformType<13> ZAVX2(WaveformType13) ZAVX512(WaveformType13)>(),
        MakeTypeSlot<WaveformType14, S::WaveformType<14> ZAVX2(WaveformType14) ZAVX512(WaveformType14)>(),
        MakeTypeSlot<WaveformType15, S::WaveformType<15> ZAVX2(WaveformType15) ZAVX512(WaveformType15)>(),
        MakeTypeSlot<WaveformType16, S::WaveformType<16> ZAVX2(WaveformType16) ZAVX512(WaveformType16)>(),
        MakeTypeSlot<WaveformType17, S::WaveformType<17> ZAVX2(WaveformType17) ZAVX512(WaveformType17)>(),
        MakeTypeSlot<WaveformType18, S::WaveformType<18> ZAVX2(WaveformType18) ZAVX512(WaveformType18)>(),
        MakeTypeSlot<WaveformType19, S::WaveformType<19> ZAVX2(WaveformType19) ZAVX512(WaveformType19)>(),
        MakeTypeSlot<WaveformType20, S::WaveformType<20> ZAVX2(WaveformType20) ZAVX512(WaveformType20)>(),
        MakeTypeSlot<WaveformType21, S::WaveformType<21> ZAVX2(WaveformType21) ZAVX512(WaveformType21)>(),
        MakeTypeSlot<WaveformType22, S::WaveformType<22> ZAVX2(WaveformType22) ZAVX512(WaveformType22)>(),
        MakeTypeSlot<WaveformType23, S::WaveformType<23> ZAVX2(WaveformType23) ZAVX512(WaveformType23)>(),
        MakeTypeSlot<WaveformType24, S::WaveformType<24> ZAVX2(WaveformType24) ZAVX512(WaveformType24)>(),
        MakeTypeSlot<WaveformType25, S::WaveformType<25> ZAVX2(WaveformType25) ZAVX512(WaveformType25)>(),
        MakeTypeSlot<WaveformType26, S::WaveformType<26> ZAVX2(WaveformType26) ZAVX512(WaveformType26)>(),
        MakeTypeSlot<WaveformType27, S::WaveformType<27> ZAVX2(WaveformType27) ZAVX512(WaveformType27)>(),
        MakeTypeSlot<WaveformType28, S::WaveformType<28> ZAVX2(WaveformType28) ZAVX512(WaveformType28)>(),
        MakeTypeSlot<WaveformType29, S::WaveformType<29> ZAVX2(WaveformType29) ZAVX512(WaveformType29)>(),
    };
    return slots;
}

TEST_F(WaveformKernels, LookupsMatchThePlainReads)
{
    // Not a multiple of four, so the last three values fall outside whole groups of four.
    const int32_t n = 39;
    std::vector<float> phases = RandomValues<float>(n, 2, 0.0f, 1.0f);
    phases[0] = 0.0f;
    phases[1] = 0.999999f;
    phases[2] = 1.5f;  // wraps
    // The SSE2 build's reads (forced); the 256-bit build has its own differential tests.
    std::vector<float> linear(n), cubic(n);
    ZVectorKernels::WavetableLookupLinear.KernelFor(0)(&tablePointer, linear.data(), phases.data(), n);
    ZVectorKernels::WavetableLookupCubic.KernelFor(0)(&tablePointer, cubic.data(), phases.data(), n);
    for (int32_t i = 0; i < n; ++i)
    {
        EXPECT_FLOAT_EQ(linear[i], Linear(phases[i])) << i;
        EXPECT_NEAR(cubic[i], Cubic(phases[i]), 1e-5) << i;
    }
    // Source and destination are the same array here, and the result must match the separate-array
    // run exactly: a kernel that wrote a phase before reading it would fail.
    auto inPlace = phases;
    ZVectorKernels::WavetableLookupCubic.KernelFor(0)(&tablePointer, inPlace.data(), inPlace.data(), n);
    EXPECT_EQ(inPlace, cubic);

    // Exact table points read the sample itself, with either interpolation.
    std::vector<float> points = {0.0f, 1.0f / 8192, 100.0f / 8192, 8191.0f / 8192, 4096.0f / 8192};
    std::vector<float> at(points.size());
    // The points are multiples of 1/8192, a power of two, so scaling is exact, the fraction is 0
    // and the cubic reduces to the sample without rounding. Points 0 and 8191 also take neighbours
    // from across the wrap.
    ZVectorKernels::WavetableLookupCubic.KernelFor(0)(&tablePointer, at.data(), points.data(), 5);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(at[i], T(static_cast<int64_t>(points[i] * 8192))) << i;
    ZVectorKernels::WavetableLookupLinear(&tablePointer, linear.data(), phases.data(), 0);  // binds the entries
    ZVectorKernels::WavetableLookupCubic(&tablePointer, cubic.data(), phases.data(), 0);
    EXPECT_EQ(ZVectorKernels::WavetableLookupLinear,
              ZVectorKernels::WavetableLookupLinear.KernelFor(GetCPUFeatureLevel()));
    EXPECT_EQ(ZVectorKernels::WavetableLookupCubic,
              ZVectorKernels::WavetableLookupCubic.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(WaveformKernels, PhaseRampCountsInFixedPoint)
{
    std::vector<float> dst(9);
    // A quarter becomes the accumulator step 1073741823, truncated from 1073741823.75. The fourth
    // sample is therefore 4294967292, just short of the top, and rounds to 1.0 where an exact
    // quarter would have wrapped to 0.
    const double next = ZVectorKernels::PhaseRamp(dst.data(), 0.25, 0.25, 9);
    const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.25f};
    EXPECT_EQ(dst, expected);
    // The accumulator after nine steps from 1073741823 (ten times it, modulo 2^32), scaled in single precision.
    const uint32_t c9 = static_cast<uint32_t>(10ull * 1073741823ull);
    // The start already counts as one step, hence ten times. The wrapped accumulator is
    // 2147483638, which single precision rounds to 2147483648, so the value is exactly 0.5.
    EXPECT_EQ(next, static_cast<double>(static_cast<float>(c9) * (1.0f / 4294967296.0f)));
    // A negative start names the same point of the cycle.
    EXPECT_NEAR(ZVectorKernels::PhaseRamp(dst.data(), -0.25, 0.1, 0), 0.75, 1e-7);
    // A negative count acts like 0 and only hands back the start.
    EXPECT_NEAR(ZVectorKernels::PhaseRamp(dst.data(), 0.75, 0.1, -1), 0.75, 1e-7);
    float one;
    ZVectorKernels::PhaseRamp(&one, -0.25, 0.0, 1);
    // The first sample is the start itself. -0.25 scales to -1073741823, which is 3221225473
    // modulo 2^32.
    EXPECT_EQ(one, static_cast<float>(3221225473.0 / 4294967295.0));
    EXPECT_EQ(ZVectorKernels::PhaseRamp, ZVectorKernels::PhaseRamp.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(WaveformKernels, PhaseRampEqualsTheDivisionAcrossTheCycle)
{
    // Steps that walk the whole 32-bit cycle in irregular strides, also next to its top (where phases round to 1).
    struct Case
    {
        double start, increment;
    };
    const int32_t n = 1 << 16;
    std::vector<float> dst(n);
    // The second case starts at accumulator 4294967294 and steps by 4, so it wraps to 2 on its
    // first step.
    for (const Case c : {Case{0.0, 0.6180339887}, Case{0.9999999999, 1e-9}, Case{0.5, 0.0001234567}, Case{0.1, 0.999}})
    {
        ZVectorKernels::PhaseRamp(dst.data(), c.start, c.increment, n);
        // Whole cycles are dropped first, then the value goes through a signed 64-bit integer:
        // converting a negative double straight to an unsigned type is undefined, while the
        // integer conversion wraps modulo 2^32.
        const auto toAccumulator = [](double p)
        { return static_cast<uint32_t>(static_cast<int64_t>((p - std::trunc(p)) * 4294967295.0)); };
        uint32_t acc = toAccumulator(c.start);
        const uint32_t inc = toAccumulator(c.increment);
        // Unsigned overflow of the accumulator is the phase wrap. The assertion stops at the first
        // difference, where an expectation could report 65536 of them.
        for (int32_t i = 0; i < n; ++i, acc += inc)
            ASSERT_EQ(dst[i], static_cast<float>(static_cast<double>(acc) / 4294967295.0)) << c.start << " " << i;
    }
}

TEST_F(WaveformKernels, AccumulatorReads)
{
    struct Case
    {
        double start, increment;
        int32_t n;
    };
    // Covers a standing phase, a large step that wraps often, and a negative start with a negative
    // step, which the wrapping accumulator turns into a backward walk.
    for (const auto& c : {Case{0.0, 0.001, 37}, Case{0.3, 0.0, 6}, Case{0.9, 0.37, 50}, Case{-0.4, -0.013, 21}})
    {
        for (bool cubic : {false, true})
        {
            SCOPED_TRACE(std::to_string(c.start) + (cubic ? " cubic" : " linear"));
            std::vector<float> dst(c.n);
            const auto fn = cubic ? ZVectorKernels::WavetableCubic.Load() : ZVectorKernels::WavetableLinear.Load();
            const double next = fn(&tablePointer, dst.data(), c.start, c.increment, c.n);
            auto toFixed = [](double p)
            { return static_cast<uint32_t>(static_cast<int64_t>((p - std::trunc(p)) * 4294967295.0)); };
            uint32_t acc = toFixed(c.start);
            const uint32_t inc = toFixed(c.increment);
            for (int32_t i = 0; i < c.n; ++i)
            {
                // The top 13 bits are the table index, 0 to 8191, and the low 19 the fraction. A
                // phase of 0.5 is 2147483647, so it reads index 4095 with a fraction of
                // 524287/524288, a hair before entry 4096.
                const int64_t idx = acc >> 19;
                const float t = static_cast<float>(acc & 0x7FFFF) / 524288.0f;
                const float expected =
                    cubic ? Cubic4(T(idx - 1), T(idx), T(idx + 1), T(idx + 2), t) : T(idx) + (T(idx + 1) - T(idx)) * t;
                EXPECT_NEAR(dst[i], expected, 1e-6) << i;
                acc += inc;
            }
            // Exact, since both sides divide the same accumulator in double precision, whereas
            // PhaseRamp's return value goes through single precision.
            EXPECT_EQ(next, acc / 4294967295.0);
            // With a standing phase the samples must be equal to the bit, which the tolerance
            // above would not show.
            if (c.increment == 0.0)
            {
                for (float v : dst)
                    EXPECT_EQ(v, dst[0]);
            }
        }
    }
    // With a count of 0 the null destination is not written. The tolerance allows for truncating
    // the start to 2147483647 steps.
    EXPECT_NEAR(ZVectorKernels::WavetableLinear(&tablePointer, nullptr, 0.5, 0.1, 0), 0.5, 1e-9);
    EXPECT_EQ(ZVectorKernels::WavetableLinear, ZVectorKernels::WavetableLinear.KernelFor(GetCPUFeatureLevel()));
    EXPECT_EQ(ZVectorKernels::WavetableCubic, ZVectorKernels::WavetableCubic.KernelFor(GetCPUFeatureLevel()));
}

TEST_F(WaveformKernels, EveryTypeMatchesItsReference)
{
    const int32_t n = 43;  // ten groups of four and a tail of three
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> phases(n), params(n);
    for (int32_t i = 0; i < n; ++i)
    {
        phases[i] = dist(rng);
        params[i] = dist(rng);
    }
    // Pins both ends and the middle of the parameter range, which random draws would hardly hit.
    params[0] = 0.0f;
    params[1] = 1.0f;
    params[2] = 0.5f;
    const float constant[1] = {0.3f};
    for (int type = 1; type <= 29; ++type)
        for (bool cubic : {false, true})
            for (bool perSample : {true, false})
            {
                SCOPED_TRACE("type " + std::to_string(type) + (cubic ? " cubic" : " linear") +
                             (perSample ? "" : " constant"));
                const Read R = [&](float phi) { return cubic ? Cubic(phi) : Linear(phi); };
                // One element more than the count, as a sentinel against writes past the end.
                std::vector<float> dst(n + 1, 99.0f);
                const float* p = perSample ? params.data() : constant;
                // The kernels read the parameter at i >> shift: 0 gives one per sample, while 30
                // makes the index 0 for all 43 samples, so the single constant is enough.
                const int32_t shift = perSample ? 0 : 30;
                (*TypeSlots()[type - 1].entry)(&tablePointer, dst.data(), phases.data(), p, shift, n, cubic);
                EXPECT_EQ(dst[n], 99.0f);
                // Valid only after the call through the entry just above, which binds it. That
                // call's samples are not compared: the SSE2 kernel overwrites them next.
                EXPECT_EQ(TypeSlots()[type - 1].current(), TypeSlots()[type - 1].bound);
                (*TypeSlots()[type - 1].kernel)(&tablePointer, dst.data(), phases.data(), p, shift, n, cubic);
                for (int32_t i = 0; i < n; ++i)
                    EXPECT_NEAR(dst[i], References()[type - 1](phases[i], p[i >> shift], R), 2e-5) << i;
                EXPECT_EQ(dst[n], 99.0f);
            }
}

TEST_F(WaveformKernels, TypeEdgeCases)
{
    const int32_t n = 16;
    std::vector<float> phases(n);
    // The offset of 0.3 keeps phases off 0, 0.5 and 1. The first is 0.01875, already beyond the
    // 0.01 that type 3 uses at p = 0.
    for (int32_t i = 0; i < n; ++i)
        phases[i] = (i + 0.3f) / n;
    std::vector<float> plain(n), shifted(n), phasesHalf(n);
    ZVectorKernels::WavetableLookupLinear(&tablePointer, plain.data(), phases.data(), n);
    // Runs up to about 1.46, so the lookup has to wrap, as type 12 must when it adds its
    // parameter.
    for (int32_t i = 0; i < n; ++i)
        phasesHalf[i] = phases[i] + 0.5f;
    ZVectorKernels::WavetableLookupLinear(&tablePointer, shifted.data(), phasesHalf.data(), n);

    struct Case
    {
        ZVectorKernels::WaveformTypeFn slot;
        float p;
        std::function<float(int32_t)> expected;
        double tolerance = 2e-6;
    };
    // The table values do not exceed 1 in magnitude and linear reads stay between them, so a
    // threshold of 1.01 silences type 21 completely, just as 0 lets everything through.
    const float peak = 1.0f;
    const std::vector<Case> cases = {
        // Within a rounding of the phase: the 256-bit build divides by the refined reciprocal and raises to the
        // power 1 as exp(log p), and a step of the phase's last bit moves a read of this random table by up to 1e-3.
        {EntryCall<ZVectorKernels::WaveformType1>, 0.5f, [&](int32_t i) { return plain[i]; }, 1e-3},
        {EntryCall<ZVectorKernels::WaveformType2>, 0.5f, [&](int32_t i) { return plain[i]; }, 1e-3},
        {EntryCall<ZVectorKernels::WaveformType22>, 0.5f, [&](int32_t i) { return plain[i]; }},
        {EntryCall<ZVectorKernels::WaveformType21>, 0.0f, [&](int32_t i) { return plain[i]; }},
        {EntryCall<ZVectorKernels::WaveformType21>, peak + 0.01f, [](int32_t) { return 0.0f; }},
        {EntryCall<ZVectorKernels::WaveformType12>, 0.5f, [&](int32_t i) { return shifted[i]; }},
        // Past the first 1 % the squeezed period reads T[0].
        {EntryCall<ZVectorKernels::WaveformType3>, 0.0f, [&](int32_t) { return T(0); }},
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        std::vector<float> dst(n);
        const float p[1] = {cases[c].p};
        (*cases[c].slot)(&tablePointer, dst.data(), phases.data(), p, 30, n, false);
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(dst[i], cases[c].expected(i), cases[c].tolerance) << "case " << c << " sample " << i;
    }
    // Type 4 at p = 1 reads the table sixteen times per period.
    std::vector<float> sync(n), direct(n), sixteen(n);
    const float one[1] = {1.0f};
    // Both from the SSE2 build: a waveform kernel's lookup stage is its own build's cubic read.
    ZVectorKernels::WaveformType4.KernelFor(0)(&tablePointer, sync.data(), phases.data(), one, 30, n, true);
    // Multiplying by 16 is exact in floating point, and 1 + 15p is 16 at p = 1, so both paths see
    // identical phases and the comparison can be exact.
    for (int32_t i = 0; i < n; ++i)
        sixteen[i] = phases[i] * 16.0f;
    ZVectorKernels::WavetableLookupCubic.KernelFor(0)(&tablePointer, direct.data(), sixteen.data(), n);
    EXPECT_EQ(sync, direct);
    // Count 0 writes nothing.
    float untouched = 5.0f;
    ZVectorKernels::WaveformType7(&tablePointer, &untouched, phases.data(), one, 30, 0, false);
    EXPECT_EQ(untouched, 5.0f);
}

TEST_F(WaveformKernels, PhaseBlockGenerateResamples)
{
    // A guard sample before the source and room to read beyond the limit.
    std::vector<float> buffer(5000);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (auto& x : buffer)
        x = dist(rng);
    // The cubic read at position 0 takes src[-1], which is the first element of the buffer.
    const float* src = buffer.data() + 1;

    std::vector<float> dst(16, 9.0f);
    // A sample counts only if the position one step after it is still within the limit: sample 9
    // ends at 10 and is kept, sample 10 is zeroed.
    ZVectorKernels::PhaseBlockGenerate(dst.data(), 16, src, 10, 0.0, 1.0);
    for (int32_t j = 0; j < 16; ++j)
        EXPECT_EQ(dst[j], j < 10 ? src[j] : 0.0f) << j;
    std::fill(dst.begin(), dst.end(), 9.0f);
    // A start beyond the limit leaves no valid sample, and the block must still be filled with
    // zeros.
    ZVectorKernels::PhaseBlockGenerate(dst.data(), 16, src, 10, 11.0, 1.0);
    EXPECT_EQ(dst, std::vector<float>(16, 0.0f));

    struct Case
    {
        int32_t n, limit;
        double start, step;
    };
    // Only the second case reaches its limit: 0.25 + 0.9 * 1666 is still below 1500 and one more
    // step is not, so 1666 samples are read and the rest are 0.
    for (const auto& c : {Case{3000, 4000, 2.5, 0.37}, Case{3000, 1500, 0.25, 0.9}, Case{2048, 4990, 1.0, 2.0},
                          Case{7, 4990, 0.0, 0.001}})
    {
        SCOPED_TRACE(std::to_string(c.step));
        std::vector<float> out(c.n, 9.0f);
        ZVectorKernels::PhaseBlockGenerate(out.data(), c.n, src, c.limit, c.start, c.step);
        // Positions are 32.32 fixed point: the whole source index above, the fraction in the low
        // 32 bits. Computing each from the start as p0 + j * s avoids accumulated rounding.
        const int64_t p0 = static_cast<int64_t>(c.start * 4294967296.0);
        const int64_t s = static_cast<int64_t>(c.step * 4294967296.0);
        const int64_t limit = static_cast<int64_t>(c.limit) << 32;
        bool valid = true;
        for (int32_t j = 0; j < c.n; ++j)
        {
            const int64_t p = p0 + j * s;
            // Once false it stays false, so everything after the first sample past the limit is
            // expected to be 0.
            valid = valid && p + s <= limit;
            if (!valid)
            {
                EXPECT_EQ(out[j], 0.0f) << j;
                continue;
            }
            const int64_t i = p >> 32;
            // The cast to 32 bits drops the index and keeps the fraction.
            const float t = static_cast<float>(static_cast<uint32_t>(p)) / 4294967296.0f;
            EXPECT_NEAR(out[j], Cubic4(src[i - 1], src[i], src[i + 1], src[i + 2], t), 1e-6) << j;
        }
    }
    EXPECT_EQ(ZVectorKernels::PhaseBlockGenerate, ZVectorKernels::PhaseBlockGenerate.KernelFor(GetCPUFeatureLevel()));
}
}
