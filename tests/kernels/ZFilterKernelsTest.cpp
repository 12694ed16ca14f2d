// Filter section kernels against plain scalar recursions written here.
#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/kernels/avx512/ZFilterKernelsAvx512.h"

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "library/kernels/ZKernelDispatch.h"
#include "platform/ZProcessor.h"

namespace
{
// Reference outputs are clamped to plus or minus this value before they enter the history. 100000
// is exactly representable in float and double, so tests of the limit can compare with equality
// rather than a tolerance.
constexpr double kLimit = 100000.0;

// Second-order design with a1, a2 stored with the sign with which they are added.
enum class Kind
{
    LowPass,
    HighPass,
    Peak,
    Identity,
    Resonant,
};

// Divides the numerator and denominator by a0 and flips the sign of a1 and a2, so that StepRef can
// add every term. For a low-pass at 12000 Hz and 48000 Hz sampling, w is pi/2, cw is 0 and alpha
// is 0.7071. That gives b0 = b2 = 0.2929, b1 = 0.5858, a1 = 0 and a2 = -0.1716. The gain at zero
// frequency is then 1.1716 / (1 + 0.1716) = 1. gainDb matters to Peak only.
ZFilterCoefficients Design(Kind kind, double frequency, double q = 0.7071, double gainDb = 6.0,
                           double sampleRate = 48000.0)
{
    ZFilterCoefficients c;
    // Marks the coefficients as new. The look-ahead and pair record tests expect the kernels to
    // clear this flag once they have built their derived data from the coefficients.
    c.changed = 1;
    if (kind == Kind::Identity)
    {
        // The frequency is not used on this path, and the other coefficients keep their default
        // values. They must be zero for the output to equal the input exactly.
        c.b0 = 1.0;
        return c;
    }
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    // Left without values because each branch of the switch, the default included, sets all six
    // before they are divided by a0.
    double b0, b1, b2, a0, a1, a2;
    switch (kind)
    {
    case Kind::HighPass:
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case Kind::Peak:
    {
        // The divisor is 40 and not 20 because A acts twice: it multiplies alpha in the numerator
        // and divides it in the denominator, so the gain at the centre frequency is A squared. For
        // 6 dB, A is 1.4125 and A squared is 1.995.
        const double A = std::pow(10.0, gainDb / 40.0);
        b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
        break;
    }
    default:  // low-pass; Resonant is a low-pass of high Q
        b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    }
    // The textbook recursion subtracts the a1 and a2 terms. Negating them here matches ExactStep,
    // StepRef and the expected values of the pair product; a sign slip would turn a stable section
    // into a different, possibly unstable one.
    c.b0 = b0 / a0, c.b1 = b1 / a0, c.b2 = b2 / a0, c.a1 = -a1 / a0, c.a2 = -a2 / a0;
    return c;
}

// A NaN comes through unchanged, since both comparisons are false for it. The NaN case of the
// pass-through test therefore states its expected value as a literal instead of taking it from
// here.
double LimitRef(double y) { return std::min(std::max(y, -kLimit), kLimit); }

// Direct recursion of one section over a signal, history carried in s.
double StepRef(const ZFilterCoefficients& c, ZFilterSectionState& s, double x)
{
    // The value is limited before it is stored, so a clipped output also feeds the next two steps
    // in its clipped form.
    const double y = LimitRef(c.b0 * x + c.a1 * s.y1 + c.b1 * s.x1 + c.a2 * s.y2 + c.b2 * s.x2);
    // The members are in the order y1, x1, y2, x2, newest first. The braces build a complete new
    // state from the old y1 and x1 before the assignment, so the shift needs no temporaries.
    s = {y, x, s.y1, s.x1};
    return y;
}

// The values depend on the seed, so a test that calls this with the same arguments works on a
// repeatable signal. n must not be negative, because the cast to size_t would turn it into a huge
// length.
std::vector<double> Signal(int n, uint32_t seed, double amplitude = 1.0)
{
    return RandomValues(static_cast<size_t>(n), seed, -amplitude, amplitude);
}

// The braces select the iterator-range constructor, since iterators cannot be elements of a float
// list. Each sample is rounded to the nearest float.
std::vector<float> ToFloat(const std::vector<double>& v) { return {v.begin(), v.end()}; }

class FilterKernels : public ZKernelTest
{
};

// Slots 156, 157 and 158 against the direct recursion, for several sections, lengths and in place.
TEST_F(FilterKernels, SectionKernelsFollowTheRecursion)
{
    // The Q of 30 puts the poles of the last section close to the unit circle, where errors in the
    // history die away slowly and so build up the most.
    const std::vector<ZFilterCoefficients> sections = {Design(Kind::LowPass, 1000), Design(Kind::HighPass, 200),
                                                       Design(Kind::Peak, 3000, 2.0, 9.0),
                                                       Design(Kind::Resonant, 500, 30.0)};
    enum class Slot
    {
        PairDouble,
        PairDoubleAlias,
        Single
    };
    // The lengths include zero, where the state must come back untouched, and odd counts, where a
    // kernel that works on pairs is left with one sample. Running in place checks that an input is
    // read before its slot is overwritten.
    for (Slot slot : {Slot::PairDouble, Slot::PairDoubleAlias, Slot::Single})
        for (const ZFilterCoefficients& c : sections)
            for (int n : {0, 1, 2, 7, 64, 301})
                for (bool inPlace : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << "slot " << int(slot) << " n " << n << " inPlace " << inPlace);
                    const std::vector<double> x = Signal(n, 7u + n);
                    // Four different non-zero values, so that a kernel that starts from silence or
                    // swaps two history fields gives visibly wrong first outputs.
                    ZFilterSectionState ref{0.1, -0.2, 0.3, 0.05};
                    ZFilterSectionState st = ref;
                    std::vector<double> expected(n);
                    // The single-precision kernel sees inputs already rounded to float. The
                    // reference must start from the same rounded values, or the input rounding
                    // would count as a kernel error and the exact checks of x1 and x2 would fail.
                    for (int i = 0; i < n; ++i)
                        expected[i] = StepRef(c, ref, slot == Slot::Single ? double(float(x[i])) : x[i]);
                    std::vector<double> got(n);
                    if (slot == Slot::Single)
                    {
                        std::vector<float> in = ToFloat(x), out(n, 0.0f);
                        // When in place, the kernel overwrites its own input. That does no harm to
                        // the comparison, because expected was computed from x beforehand.
                        float* dst = inPlace ? in.data() : out.data();
                        ZVectorKernels::Biquad(&c, &st, in.data(), dst, n);
                        got.assign(dst, dst + n);
                        // The tolerance is relative for large outputs and has a floor of 1e-6 for
                        // small ones. It must leave room for the rounding to float, which near 1
                        // is up to about 6e-8.
                        for (int i = 0; i < n; ++i)
                            EXPECT_NEAR(got[i], expected[i], 1e-6 * (1 + std::fabs(expected[i])));
                    }
                    else
                    {
                        std::vector<double> in = x, out(n, 0.0);
                        double* dst = inPlace ? in.data() : out.data();
                        if (slot == Slot::PairDouble)
                            ZVectorKernels::BiquadPairDouble(&c, &st, in.data(), dst, n);
                        else
                            ZVectorKernels::BiquadPairDoubleAlias(&c, &st, in.data(), dst, n);
                        for (int i = 0; i < n; ++i)
                            EXPECT_NEAR(dst[i], expected[i], 1e-9 * (1 + std::fabs(expected[i])));
                    }
                    // Remembered outputs are computed and may differ by rounding, while remembered
                    // inputs are only stored and must match exactly. With n = 1, y2 has to be the
                    // y1 that the section started with.
                    EXPECT_NEAR(st.y1, ref.y1, 1e-6 * (1 + std::fabs(ref.y1)));
                    EXPECT_EQ(st.x1, ref.x1);
                    EXPECT_NEAR(st.y2, ref.y2, 1e-6 * (1 + std::fabs(ref.y2)));
                    EXPECT_EQ(st.x2, ref.x2);
                }
    // The extra parentheses keep the commas of the template argument list from being read by the
    // preprocessor as separators of macro arguments.
    EXPECT_TRUE((IsBound<ZVectorKernels::BiquadPairDouble, ZKernelsSSE2::BiquadPairDouble,
                         ZKernelsAVX2::BiquadPairDouble, ZKernelsAVX512::BiquadPairDouble>()));
    EXPECT_TRUE((IsBound<ZVectorKernels::BiquadPairDoubleAlias, ZKernelsSSE2::BiquadPairDoubleAlias,
                         ZKernelsAVX2::BiquadPairDoubleAlias, ZKernelsAVX512::BiquadPairDoubleAlias>()));
    EXPECT_TRUE(
        (IsBound<ZVectorKernels::Biquad, ZKernelsSSE2::Biquad, ZKernelsAVX2::Biquad, ZKernelsAVX512::Biquad>()));
}

// The builds of the single-line section (slot 158) this processor runs: SSE2, AVX2 with FMA, AVX-512.
std::vector<int32_t> SectionLevels()
{
    // The braces make a list with the single element 0, not a vector of length zero. Level 0 is
    // the baseline build and needs no processor check.
    std::vector<int32_t> levels{0};
    // A build is listed only if the processor reaches its level, since running instructions that
    // the processor lacks would end the test process with a fault.
    for (int32_t level : {ZVectorKernels::kLevelAvx2, ZVectorKernels::kLevelAvx512})
        if (GetCPUFeatureLevel() >= level)
            levels.push_back(level);
    return levels;
}

// In every build; a NaN input gives the lower limit and stays in the input history only.
TEST_F(FilterKernels, PassThroughSectionCopiesExactlyAndLimits)
{
    const ZFilterCoefficients c = Design(Kind::Identity, 0);
    struct Case
    {
        float value;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t level : SectionLevels())
    {
        const ZVectorKernels::BiquadFn biquad = ZVectorKernels::Biquad.KernelFor(level);
        // The limit applies to the output and not to the stored input: for 1e6 the output and y1
        // are 100000 while x1 stays 1e6. A NaN must turn into -100000 before it reaches y1,
        // otherwise the feedback would keep the section at NaN for good.
        for (const Case& k :
             {Case{0.25f, 0.25f}, Case{-3.5f, -3.5f}, Case{1e6f, 100000.0f}, Case{-1e6f, -100000.0f}, Case{nan, -1e5f}})
            for (int n : {1, 2, 5})
            {
                ZFilterSectionState st{};
                std::vector<float> in(n, k.value), out(n, 0.0f);
                biquad(&c, &st, in.data(), out.data(), n);
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(out[i], k.expected) << "level " << level << " n " << n;
                // A NaN never compares equal, not even to itself, so EXPECT_EQ could not confirm
                // it.
                if (std::isnan(k.value))
                    EXPECT_TRUE(std::isnan(st.x1)) << "level " << level;
                else
                    EXPECT_EQ(st.x1, double(k.value)) << "level " << level;
                EXPECT_EQ(st.y1, double(k.expected)) << "level " << level;
            }
    }
}

// gamma(k) = k u / (1 - k u), u = 2^-53: the relative bound of k roundings in a row (Higham).
double Gamma(int k)
{
    // This is the largest relative error of one double operation rounded to nearest. Gamma(5)
    // comes to about 5.55e-16 and Gamma(8) to about 8.88e-16. The formula holds only while k * u
    // is below 1, which the small counts used here satisfy by far.
    const double u = std::ldexp(1.0, -53);
    return k * u / (1.0 - k * u);
}

// Sum of the magnitudes of a step's terms, the scale of its rounding error.
struct StepTerms
{
    // y[n] = b0 x0 + b1 x1 + b2 x2 + a1 y1 + a2 y2 from the history before it.
    static double Now(const ZFilterCoefficients& c, double x0, const ZFilterSectionState& s)
    {
        // Magnitudes are summed because the terms may cancel. With a1 y1 = 3.9 and a2 y2 = -3.9
        // the sum is near zero, yet each product was rounded at the scale of 3.9, so a bound
        // relative to the result would be far too strict.
        return std::fabs(c.b0 * x0) + std::fabs(c.b1 * s.x1) + std::fabs(c.b2 * s.x2) + std::fabs(c.a1 * s.y1) +
               std::fabs(c.a2 * s.y2);
    }
    // y[n+1] from the same history, the recursion expanded once (its derived weights taken at magnitude).
    static double Next(const ZFilterCoefficients& c, double x0, double xn, const ZFilterSectionState& s)
    {
        // Putting y[n] into the formula of y[n+1] gives x0 the weight a1 b0 + b1, x1 the weight a1
        // b1 + b2, x2 a1 b2, y1 a1 a1 + a2, and y2 a1 a2. Taking the magnitude of each coefficient
        // first can only enlarge these weights, so the bound also covers the rounding of a weight
        // whose two parts cancel.
        const double a1 = std::fabs(c.a1), a2 = std::fabs(c.a2), b0 = std::fabs(c.b0), b1 = std::fabs(c.b1),
                     b2 = std::fabs(c.b2);
        return b0 * std::fabs(xn) + (a1 * b0 + b1) * std::fabs(x0) + (a1 * b1 + b2) * std::fabs(s.x1) +
               a1 * b2 * std::fabs(s.x2) + (a1 * a1 + a2) * std::fabs(s.y1) + a1 * a2 * std::fabs(s.y2);
    }
};

// The arguments run x, x1, x2, y1, y2, unlike the member order of the section state. They are long
// double so that a caller can feed results back without rounding them to double between steps. No
// limit is applied, so the result is comparable only while outputs stay inside kLimit.
long double ExactStep(const ZFilterCoefficients& c, long double x, long double x1, long double x2, long double y1,
                      long double y2)
{
    return (long double)c.b0 * x + (long double)c.b1 * x1 + (long double)c.b2 * x2 + (long double)c.a1 * y1 +
           (long double)c.a2 * y2;
}

// Each build's steps against the exact sums (long double) from the same history: a sample pair in one call, and
// a single sample. The SSE2 build rounds each product and a tree of sums; the wider builds fuse each product into
// a running sum. Either way the first output of a pair takes at most 5 roundings (gamma(5)); the second also the
// roundings of its derived weights (a1 b0 + b1, ...: two each), at most 8; a single sample 5.
TEST_F(FilterKernels, EveryBuildRoundsEachStepWithinItsBound)
{
    const std::vector<ZFilterCoefficients> sections = {Design(Kind::LowPass, 1000), Design(Kind::HighPass, 200),
                                                       Design(Kind::Peak, 3000, 2.0, 9.0),
                                                       Design(Kind::Resonant, 500, 30.0)};
    for (int32_t level : SectionLevels())
    {
        const ZVectorKernels::BiquadFn biquad = ZVectorKernels::Biquad.KernelFor(level);
        // The seed depends on the level, so each build gets its own trials, and they are the same
        // in every run.
        std::mt19937 rng(5u + uint32_t(level));
        std::uniform_real_distribution<double> history(-4.0, 4.0);
        std::uniform_real_distribution<float> input(-1.0f, 1.0f);
        for (const ZFilterCoefficients& c : sections)
            for (int trial = 0; trial < 2000; ++trial)
            {
                // The braces evaluate the draws from left to right, which keeps them repeatable.
                // x1 and x2 are drawn as floats, as in a stream of float samples, while y1 and y2
                // use the full precision of double.
                const ZFilterSectionState start{history(rng), double(input(rng)), history(rng), double(input(rng))};
                const float in[2] = {input(rng), input(rng)};
                const double x0 = in[0], xn = in[1];
                const long double now = ExactStep(c, x0, start.x1, start.x2, start.y1, start.y2);
                // The second step shifts the history by hand: x0 becomes the previous input, the
                // unrounded first result the previous output, and start.y1 the one before it.
                const long double next = ExactStep(c, xn, x0, start.x1, now, start.y1);
                ZFilterSectionState pair = start;
                float out[2];
                biquad(&c, &pair, in, out, 2);
                // After two samples y2 holds the first output and y1 the second. The check reads
                // the state and not out, because the float samples are far too coarse to show
                // errors near 2^-53.
                ASSERT_LE(std::fabs((long double)pair.y2 - now), Gamma(5) * StepTerms::Now(c, x0, start))
                    << "level " << level << " trial " << trial;
                ASSERT_LE(std::fabs((long double)pair.y1 - next), Gamma(8) * StepTerms::Next(c, x0, xn, start))
                    << "level " << level << " trial " << trial;
                // The samples handed out must be the remembered doubles rounded once to float, so
                // the bounds checked on the state carry over to the output.
                EXPECT_EQ(out[0], float(pair.y2));
                EXPECT_EQ(out[1], float(pair.y1));
                EXPECT_EQ(pair.x1, xn);
                EXPECT_EQ(pair.x2, x0);
                // Starts again from the original history with a length of one, so that the step
                // for a leftover sample is measured by itself and not after a pair.
                ZFilterSectionState one = start;
                biquad(&c, &one, in, out, 1);
                ASSERT_LE(std::fabs((long double)one.y1 - now), Gamma(5) * StepTerms::Now(c, x0, start))
                    << "level " << level << " trial " << trial;
                EXPECT_EQ(out[0], float(one.y1));
                // After a single step the old y1 must have moved to y2 unchanged.
                EXPECT_EQ(one.y2, start.y1);
            }
    }
}

// Whole blocks in every build against the recursion run exactly (long double) from the same history. The steps'
// errors (above) enter the recursion as an added input of at most e = (1 + |a1|) gamma(8) T per sample (the second
// output of a pair also carries a1 times the first's), T the largest step's term magnitudes, so the outputs stay
// within B = L e of the exact ones, L the sum of |h| over the block of the section's feedback impulse response h;
// the samples are then rounded to float (half an ulp). Measured here the histories stay about a thousand times
// closer than B; the builds' samples agree to about a float ulp.
TEST_F(FilterKernels, EveryBuildFollowsTheExactRecursionWithinItsRoundingBound)
{
    // The added low-pass at 20 Hz has its poles very close to 1, so its feedback response decays
    // slowly and sums to a large gain. It is the hard case for errors that accumulate over a
    // block.
    const std::vector<ZFilterCoefficients> sections = {Design(Kind::LowPass, 1000), Design(Kind::HighPass, 200),
                                                       Design(Kind::Peak, 3000, 2.0, 9.0),
                                                       Design(Kind::Resonant, 500, 30.0), Design(Kind::LowPass, 20)};
    for (int32_t level : SectionLevels())
        for (const ZFilterCoefficients& c : sections)
            for (int n : {2000, 4801})
            {
                SCOPED_TRACE(testing::Message() << "level " << level << " a1 " << c.a1 << " n " << n);
                const std::vector<float> x = ToFloat(Signal(n, 17u + uint32_t(n)));
                const ZFilterSectionState start{0.3, -0.5, -0.2, 0.25};
                std::vector<long double> exact(static_cast<size_t>(n));
                long double y1 = start.y1, y2 = start.y2, x1 = start.x1, x2 = start.x2;
                // The largest magnitudes start from the given history, because the first two steps
                // also use those values and the bound must cover them.
                double largestX = std::max(std::fabs(start.x1), std::fabs(start.x2));
                double largestY = std::max(std::fabs(start.y1), std::fabs(start.y2));
                for (int i = 0; i < n; ++i)
                {
                    const long double y = ExactStep(c, x[size_t(i)], x1, x2, y1, y2);
                    exact[size_t(i)] = y;
                    // The older value must be overwritten first. Setting y1 before y2 would lose
                    // the previous output and leave both equal.
                    y2 = y1, y1 = y, x2 = x1, x1 = x[size_t(i)];
                    largestX = std::max(largestX, double(std::fabs(x[size_t(i)])));
                    largestY = std::max(largestY, double(std::fabs(y)));
                }
                ASSERT_LT(largestY, kLimit);  // the limit stays out of it
                // h starts as a unit impulse and runs through the feedback part alone, so h1 is
                // the current value and h2 the one before. With a1 = 1.5 and a2 = -0.7 the values
                // are 1, 1.5 and 1.55, and the gain after three samples is 4.05. This is how far
                // an error made once per sample can grow if all errors push in the same direction.
                long double h1 = 1.0L, h2 = 0.0L, gain = 0.0L;
                for (int k = 0; k < n; ++k)
                {
                    gain += std::fabs(h1);
                    const long double h = c.a1 * h1 + c.a2 * h2;
                    h2 = h1, h1 = h;
                }
                // The computed history differs from the exact one by B at most, far below this margin.
                const ZFilterSectionState envelope{largestY * 1.001, largestX, largestY * 1.001, largestX};
                // Takes the larger term sum of the two kinds of step, evaluated at the largest
                // input and output of the whole block, so that one number covers every step
                // whatever its place in a pair.
                const double terms =
                    std::max(StepTerms::Now(c, largestX, envelope), StepTerms::Next(c, largestX, largestX, envelope));
                const double bound = double(gain) * (1.0 + std::fabs(c.a1)) * Gamma(8) * terms;
                ZFilterSectionState st = start;
                std::vector<float> out(static_cast<size_t>(n));
                ZVectorKernels::Biquad.KernelFor(level)(&c, &st, x.data(), out.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    const double e = double(exact[size_t(i)]);
                    // far is the largest magnitude the computed sample can have before it is
                    // rounded to float, so half the float spacing there covers that last rounding.
                    // The added 1 gives nextafter a target above far even when far is zero.
                    const float far = float(std::fabs(e) + bound);
                    const double halfUlp = 0.5 * (std::nextafter(far, 2.0f * far + 1.0f) - far);
                    ASSERT_LE(std::fabs(out[size_t(i)] - exact[size_t(i)]), bound + halfUlp) << "at " << i;
                }
                // The last two outputs are read as n - 1 and n - 2, so the block needs at least
                // two samples. No half ulp is added here, since the history is kept in double.
                EXPECT_LE(std::fabs(st.y1 - exact[size_t(n - 1)]), bound);
                EXPECT_LE(std::fabs(st.y2 - exact[size_t(n - 2)]), bound);
                // Tight: far below a float ulp of the largest output, so two builds' samples differ by about one
                // ulp at most.
                const float peak = float(largestY);
                // Near a peak of 1.0 the float spacing is about 1.19e-7, so the bound must stay
                // below about 1.19e-8. The target 2 * peak lies above peak only if peak is
                // positive, which the starting history of 0.3 and -0.5 guarantees.
                EXPECT_LT(bound, 0.1 * (std::nextafter(peak, 2.0f * peak) - peak));
            }
}

// The wider builds of slot 158 take the same fused steps: the same bits, special values included.
TEST_F(FilterKernels, WiderSectionBuildsGiveTheSameBits)
{
    if (GetCPUFeatureLevel() < ZVectorKernels::kLevelAvx512)
        GTEST_SKIP() << "needs both wider builds";
    const std::vector<ZFilterCoefficients> sections = {Design(Kind::LowPass, 1000), Design(Kind::Peak, 3000, 2.0, 9.0),
                                                       Design(Kind::Resonant, 500, 30.0)};
    // These values go to the indices 0, 7, 14, 21, 28 and 35, so they fall on even and odd
    // positions and thus on both samples of a pair. Short blocks take only those that fit: with n
    // = 7 only the NaN at index 0 is placed.
    const float specials[] = {
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f, 1e9f, -1e9f, 1e-30f};
    const ZVectorKernels::BiquadFn wide = ZVectorKernels::Biquad.KernelFor(ZVectorKernels::kLevelAvx2);
    const ZVectorKernels::BiquadFn wider = ZVectorKernels::Biquad.KernelFor(ZVectorKernels::kLevelAvx512);
    for (const ZFilterCoefficients& c : sections)
        for (int n : {1, 2, 3, 7, 64, 301})
        {
            std::vector<float> in = ToFloat(Signal(n, 29u + uint32_t(n)));
            for (size_t k = 0; k < std::size(specials) && 7 * k < in.size(); ++k)
                in[7 * k] = specials[k];
            ZFilterSectionState a{0.1, -0.2, 0.3, 0.05}, b = a;
            std::vector<float> outA(static_cast<size_t>(n)), outB(static_cast<size_t>(n));
            // The states carry over from round to round, so the later rounds start from a history
            // that the special values have already been through.
            for (int round = 0; round < 3; ++round)
            {
                wide(&c, &a, in.data(), outA.data(), n);
                wider(&c, &b, in.data(), outB.data(), n);
                // Bytes are compared because ordinary equality would reject two identical NaNs and
                // accept 0 and -0 as the same.
                EXPECT_EQ(std::memcmp(outA.data(), outB.data(), outA.size() * sizeof(float)), 0) << n;
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << n;
            }
        }
}

// S(t) of the soft-clipped section.
double SaturateRef(double t)
{
    // Above 2.65 the curve is a line of small slope: about 0.990 at 2.65 and about 1665.25 at
    // kLimit. t must be a magnitude, since a negative value would go into the polynomial; the
    // caller passes the absolute value and restores the sign.
    if (t >= 2.65)
        return 0.016643047382363805 * t + 0.9461024711289657;
    const double c[] = {0.9987566805102688, 0.04239076087833382,  -0.5168815521901706,
                        0.3059115174837643, -0.07531478194505326, 0.006991251452063807};
    // p starts at t and not at 1, so the coefficients belong to the powers 1 to 6 and S(0) is 0.
    // For t = 1 the sum of the coefficients gives about 0.7619.
    double s = 0.0, p = t;
    for (double k : c)
        s += k * p, p *= t;
    return s;
}

TEST_F(FilterKernels, SoftClipSaturatesTheRememberedOutputOnly)
{
    // A Q of 40 and inputs of up to 4 drive the section hard, so that the saturation has an effect
    // on the feedback.
    const ZFilterCoefficients c = Design(Kind::Resonant, 800, 40.0);
    const std::vector<float> x = ToFloat(Signal(200, 3, 4.0));
    for (double amount : {0.0, 0.3, 1.0})
    {
        ZFilterSectionState st{}, ref{};
        std::vector<float> out(x.size());
        ZVectorKernels::BiquadSoftClip(&c, &st, x.data(), out.data(), int32_t(x.size()), amount);
        double maxRemembered = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double xi = x[i];
            // The output is the limited value before saturation. Since the samples are compared
            // for equality, the terms are added in a fixed order; reordering them could change the
            // last bit and, after rounding, a float sample.
            const double y = LimitRef(c.b0 * xi + c.a1 * ref.y1 + c.b1 * ref.x1 + c.a2 * ref.y2 + c.b2 * ref.x2);
            ASSERT_EQ(out[i], float(y)) << "amount " << amount << " at " << i;
            const double s = std::copysign(SaturateRef(std::fabs(y)), y);
            // amount blends between the plain and the saturated value: 0 keeps y and 1 gives s.
            // For y = 1 and amount 0.3 the section remembers 1 + (0.7619 - 1) * 0.3 = 0.9286 while
            // it still outputs 1.
            ref = {y + (s - y) * amount, xi, ref.y1, ref.x1};
            maxRemembered = std::max(maxRemembered, std::fabs(ref.y1));
        }
        EXPECT_NEAR(st.y1, ref.y1, 1e-9);
        // With full saturation the history is bounded by S at the limit, about 1665, although the
        // output itself may reach 100000.
        if (amount == 1.0)
        {
            EXPECT_LE(maxRemembered, SaturateRef(kLimit));
        }
    }
    // Amount 0 is the plain section.
    ZFilterSectionState a{}, b{};
    std::vector<float> outA(x.size()), outB(x.size());
    ZVectorKernels::BiquadSoftClip(&c, &a, x.data(), outA.data(), int32_t(x.size()), 0.0);
    ZVectorKernels::Biquad(&c, &b, x.data(), outB.data(), int32_t(x.size()));
    // The two kernels may round their sums differently, and at this Q such differences persist in
    // the feedback, hence a tolerance instead of equality.
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(outA[i], outB[i], 1e-5 * (1 + std::fabs(outB[i])));
    EXPECT_TRUE((IsBound<ZVectorKernels::BiquadSoftClip, ZKernelsSSE2::BiquadSoftClip, ZKernelsAVX2::BiquadSoftClip,
                         ZKernelsAVX512::BiquadSoftClip>()));
}

TEST_F(FilterKernels, OnePoleFollowsItsRecursionAndReturnsTheLastValue)
{
    struct Case
    {
        int n;
        double gain, feedback, start;
    };
    // The lengths 0 and -3 must both return the start value and write nothing. The negative
    // feedback in the third positive-looking case, with start 0, gives x[0] and then x[1] - 0.5 *
    // x[0].
    for (const Case& k : {Case{0, 0.5, 0.9, 0.75}, Case{-3, 0.5, 0.9, -2.0}, Case{1, 0.1, 0.99, 1.0},
                          Case{2, 1.0, -0.5, 0.0}, Case{33, 0.01, 0.999, 0.3}})
    {
        const std::vector<float> x = ToFloat(Signal(std::max(k.n, 0), 11));
        // One extra element holding 42 stands behind the output. For the empty and negative
        // lengths it is the only element, so a single stray write would show.
        std::vector<float> out(x.size() + 1, 42.0f);
        const double result = ZVectorKernels::OnePole(out.data(), x.data(), k.n, k.gain, k.feedback, k.start);
        double v = k.start;
        for (int i = 0; i < k.n; ++i)
        {
            v = k.feedback * v + k.gain * double(x[i]);
            EXPECT_NEAR(out[i], float(v), 1e-6);
        }
        // The bound of 1e-12 is far tighter than float precision, so the returned value must be
        // the running double and not the last output sample read back.
        EXPECT_NEAR(result, v, 1e-12);
        EXPECT_EQ(out[std::max(k.n, 0)], 42.0f);
    }
    EXPECT_TRUE(
        (IsBound<ZVectorKernels::OnePole, ZKernelsSSE2::OnePole, ZKernelsAVX2::OnePole, ZKernelsAVX512::OnePole>()));
}

// The pair record's product runs like the two sections one after the other.
TEST_F(FilterKernels, FusedPairEqualsTwoSectionsInSeries)
{
    struct Case
    {
        Kind a, b;
        double fa, fb, qa, qb;
    };
    for (const Case& k : {Case{Kind::LowPass, Kind::LowPass, 2000, 2000, 0.54, 1.31},
                          Case{Kind::HighPass, Kind::Peak, 100, 4000, 0.7, 3.0},
                          Case{Kind::Peak, Kind::Resonant, 1000, 600, 1.0, 20.0}})
    {
        const ZFilterCoefficients a = Design(k.a, k.fa, k.qa), b = Design(k.b, k.fb, k.qb);
        // The pair is a fourth-order section whose polynomials are the products of those of a and
        // b. As the feedback weights are stored with the sign for adding, the product of the two
        // a2 terms comes out negated in a4.
        ZSharedKernelState pair;
        ZVectorKernels::MultiplySections(&pair, &a, &b);
        EXPECT_EQ(pair.changed, 1);
        EXPECT_DOUBLE_EQ(pair.b0, a.b0 * b.b0);
        EXPECT_DOUBLE_EQ(pair.b4, a.b2 * b.b2);
        EXPECT_DOUBLE_EQ(pair.a4, -a.a2 * b.a2);

        const std::vector<double> x = Signal(500, 5);
        ZFilterSectionState sa{}, sb{};
        std::vector<double> buffer = x;
        // The history holds the last four inputs, newest first, in elements 0 to 3 and the last
        // four outputs in 4 to 7. It is shared by the two calls below, so the split at 200 checks
        // that a block continues exactly where the previous one stopped.
        double history[8] = {};
        ZVectorKernels::BiquadInPlaceDouble(&pair, history, buffer.data(), 200);
        ZVectorKernels::BiquadInPlaceDouble(&pair, history, buffer.data() + 200, 300);
        for (size_t i = 0; i < x.size(); ++i)
        {
            // The inner call runs section a first and its result goes into b. StepRef also limits
            // between the sections, which the pair has no place for, so the two agree only while
            // the value in between stays below kLimit.
            const double expected = StepRef(b, sb, StepRef(a, sa, x[i]));
            ASSERT_NEAR(buffer[i], expected, 1e-9) << i;
        }
        EXPECT_EQ(history[0], x.back());
        EXPECT_EQ(history[3], x[x.size() - 4]);
        // A tolerance of zero makes this an exact comparison: the newest remembered output is the
        // last sample written.
        EXPECT_NEAR(history[4], buffer.back(), 0.0);
    }
    EXPECT_TRUE((IsBound<ZVectorKernels::MultiplySections, ZKernelsSSE2::MultiplySections,
                         ZKernelsAVX2::MultiplySections, ZKernelsAVX512::MultiplySections>()));
    EXPECT_TRUE((IsBound<ZVectorKernels::BiquadInPlaceDouble, ZKernelsSSE2::BiquadInPlaceDouble,
                         ZKernelsAVX2::BiquadInPlaceDouble, ZKernelsAVX512::BiquadInPlaceDouble>()));
}

TEST_F(FilterKernels, FusedPairLimitsItsOutput)
{
    ZSharedKernelState pair;
    pair.b0 = 1.0;
    double history[8] = {};
    std::vector<double> buffer = {1e6, -1e7, 5.0};
    ZVectorKernels::BiquadInPlaceDouble(&pair, history, buffer.data(), 3);
    EXPECT_EQ(buffer, (std::vector<double>{kLimit, -kLimit, 5.0}));
    // Element 5 is the output before the last. It must be the limited -100000 and not -1e7, so the
    // pair feeds back what it has put out, as the single sections do.
    EXPECT_EQ(history[5], -kLimit);
}

// The look-ahead tables predict four outputs at once from the history and the block's inputs.
TEST_F(FilterKernels, LookAheadTablesPredictFourOutputs)
{
    ZFilterCoefficients a = Design(Kind::Peak, 2500, 1.5, 4.0), b = Design(Kind::LowPass, 9000, 0.9);
    // Builds the table from the coefficients and clears the changed flag. The alignment checked
    // below fits one row, since four doubles take 32 bytes.
    ZVectorKernels::ResetSectionState(&a);
    ASSERT_NE(a.lookAhead, nullptr);
    EXPECT_EQ(a.changed, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.lookAhead) % 32, 0u);

    const std::vector<double> x = Signal(12, 9);
    ZFilterSectionState s{};
    std::vector<double> y(12);
    for (int i = 0; i < 12; ++i)
        y[i] = StepRef(a, s, x[i]);
    // Block at n = 8: history y[7], y[6]; feed-forward sums u[8..11].
    const double* t = a.lookAhead;
    // The table has six rows of four, one column per output: row 0 weighs y[n-2], row 1 y[n-1],
    // and rows 2 to 5 the feed-forward sums of the four new samples. For i = 0 the sum must reduce
    // to a2 y[6] + a1 y[7] + u[8]. The prediction is linear and knows no limit, so it matches the
    // recursion only for outputs within kLimit.
    for (int i = 0; i < 4; ++i)
    {
        double v = t[0 * 4 + i] * y[6] + t[1 * 4 + i] * y[7];
        for (int j = 0; j < 4; ++j)
            v += t[(2 + j) * 4 + i] * (a.b0 * x[8 + j] + a.b1 * x[7 + j] + a.b2 * x[6 + j]);
        EXPECT_NEAR(v, y[8 + i], 1e-12);
    }

    ZSharedKernelState pair;
    ZVectorKernels::MultiplySections(&pair, &a, &b);
    // The product must exist first, since this table is derived from the coefficients of the pair.
    ZVectorKernels::DesignSectionCoefficients(&pair);
    ASSERT_NE(pair.lookAhead, nullptr);
    EXPECT_EQ(pair.changed, 0);
    ZFilterSectionState sa{}, sb{};
    for (int i = 0; i < 12; ++i)
        y[i] = StepRef(b, sb, StepRef(a, sa, x[i]));
    const double* f = pair.lookAhead;
    for (int i = 0; i < 4; ++i)
    {
        double v = 0.0;
        // Here the table has twelve rows: 0 to 3 weigh the inputs x[n-1] to x[n-4], 4 to 7 the
        // four new inputs, and 8 to 11 the outputs y[n-1] to y[n-4]. Unlike the table of a single
        // section it takes the raw inputs and not their feed-forward sums.
        for (int p = 1; p <= 4; ++p)
            v += f[(p - 1) * 4 + i] * x[8 - p] + f[(8 + p - 1) * 4 + i] * y[8 - p];
        for (int j = 0; j < 4; ++j)
            v += f[(4 + j) * 4 + i] * x[8 + j];
        EXPECT_NEAR(v, y[8 + i], 1e-10);
    }
    EXPECT_TRUE((IsBound<ZVectorKernels::ResetSectionState, ZKernelsSSE2::ResetSectionState,
                         ZKernelsAVX2::ResetSectionState, ZKernelsAVX512::ResetSectionState>()));
    EXPECT_TRUE((IsBound<ZVectorKernels::DesignSectionCoefficients, ZKernelsSSE2::DesignSectionCoefficients,
                         ZKernelsAVX2::DesignSectionCoefficients, ZKernelsAVX512::DesignSectionCoefficients>()));
}

TEST_F(FilterKernels, PairRecordIsCreatedOnceAndRefreshedOnChange)
{
    ZFilterCoefficients a = Design(Kind::LowPass, 1000), b = Design(Kind::LowPass, 1500);
    ZFilterSectionState sa{1, 2, 3, 4}, sb{5, 6, 7, 8};
    // The first call creates the record and attaches it to the first section only. It also clears
    // both changed flags and silences both histories, which is why the states start with non-zero
    // values here.
    ZSharedKernelState& first = ZSharedKernelState::Get(a, b, &sa, &sb);
    EXPECT_EQ(a.fusedPair, &first);
    EXPECT_EQ(b.fusedPair, nullptr);
    EXPECT_EQ(a.changed, 0);
    EXPECT_EQ(b.changed, 0);
    EXPECT_EQ(sa.y1 + sa.x1 + sa.y2 + sa.x2 + sb.y1 + sb.x1 + sb.y2 + sb.x2, 0.0);
    EXPECT_DOUBLE_EQ(first.b0, a.b0 * b.b0);

    // With nothing changed, a second call must return the same record and leave a running history
    // alone.
    sa = {1, 2, 3, 4};
    EXPECT_EQ(&ZSharedKernelState::Get(a, b, &sa, &sb), &first);
    EXPECT_EQ(sa.y1, 1.0);

    // New coefficients in either section must refresh the product inside the existing record. The
    // assignment sets changed again through Design and must leave the record of a attached, since
    // the same address is expected back. The refresh keeps the history, and the second state may
    // be null.
    for (ZFilterCoefficients* changed : {&a, &b})
    {
        *changed = Design(Kind::HighPass, 300);
        EXPECT_EQ(&ZSharedKernelState::Get(a, b, &sa, nullptr), &first);
        EXPECT_DOUBLE_EQ(first.b0, a.b0 * b.b0);
        EXPECT_DOUBLE_EQ(first.a1, a.a1 + b.a1);
        EXPECT_EQ(sa.x2, 4.0);
    }
    // Copies neither share the pair record nor the table.
    ZFilterCoefficients copy = a;
    EXPECT_EQ(copy.fusedPair, nullptr);
    EXPECT_EQ(copy.lookAhead, nullptr);
    EXPECT_EQ(copy.b0, a.b0);
    // The reference first is not used after this release.
    a.ReleaseFusedPair();
    EXPECT_EQ(a.fusedPair, nullptr);
}

// Reference cascade: every section one after the other in 64 bits.
struct Cascade
{
    // Parallel to states: element k of one belongs to element k of the other. Copying a Cascade
    // copies the coefficients but leaves the copies without pair records.
    std::vector<ZFilterCoefficients> sections;
    std::vector<ZFilterSectionState> states;
};

// Designed and, with pairing, prepared (the pair records exist) unless told otherwise.
Cascade MakeCascade(int count, bool pairing, bool prepare = true)
{
    Cascade c;
    const Kind kinds[] = {Kind::LowPass, Kind::Peak, Kind::HighPass, Kind::LowPass, Kind::Peak};
    // Kind, frequency, Q and gain all change with k, so sections that are swapped or skipped alter
    // the output. Section 8, for example, is a low-pass at 7600 Hz with a Q of 3.
    for (int k = 0; k < count; ++k)
        c.sections.push_back(Design(kinds[k % 5], 400.0 + 900.0 * k, 0.6 + 0.3 * k, 3.0 - k));
    // The flag of the first section decides for the whole cascade. An empty cascade has no first
    // section to set it on.
    if (count > 0)
        c.sections[0].pairing = pairing;
    c.states.resize(count);
    // This has to come after the last push_back, because growing the vector may copy sections, and
    // copies carry no pair record. Returning c does not copy the elements, so the records survive
    // it.
    if (prepare)
        ZVectorKernels::PrepareCascade(c.sections.data(), c.states.data(), count);
    return c;
}

std::vector<double> ReferenceCascade(const std::vector<ZFilterCoefficients>& sections, const std::vector<double>& x)
{
    // Starts from silence and never touches the states of the cascade under test, so it can run
    // before or after it.
    std::vector<ZFilterSectionState> st(sections.size());
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        for (size_t k = 0; k < sections.size(); ++k)
            v = StepRef(sections[k], st[k], v);
        y[i] = v;
    }
    return y;
}

enum class CascadeSlot
{
    Array,
    Multi,
    ArrayDouble,
    MultiDouble
};

// Runs one of the four cascade slots over x in blocks of the given sizes (cycled).
std::vector<double> RunCascade(CascadeSlot slot, Cascade& c, const std::vector<double>& x, std::vector<int> blocks,
                               bool inPlace)
{
    const int32_t count = int32_t(c.sections.size());
    // These point into the vectors of c, which must therefore keep their size while the blocks
    // run.
    std::vector<ZFilterCoefficients*> sectionRefs;
    std::vector<ZFilterSectionState*> stateRefs;
    for (int k = 0; k < count; ++k)
        sectionRefs.push_back(&c.sections[k]), stateRefs.push_back(&c.states[k]);
    const bool isDouble = slot == CascadeSlot::ArrayDouble || slot == CascadeSlot::MultiDouble;
    std::vector<double> inD = x, outD(x.size(), 0.0);
    std::vector<float> inF = ToFloat(x), outF(x.size(), 0.0f);
    size_t pos = 0;
    for (size_t b = 0; pos < x.size(); ++b)
    {
        // The last block is cut to what is left. With 120 samples and the sizes 3, 8, 13 the cycle
        // of 24 fits five times.
        const int32_t n = int32_t(std::min<size_t>(blocks[b % blocks.size()], x.size() - pos));
        double* dstD = (inPlace ? inD.data() : outD.data()) + pos;
        float* dstF = (inPlace ? inF.data() : outF.data()) + pos;
        switch (slot)
        {
        case CascadeSlot::Array:
            ZVectorKernels::BiquadCascade(c.sections.data(), c.states.data(), count, inF.data() + pos, dstF, n, true);
            break;
        case CascadeSlot::Multi:
            ZVectorKernels::BiquadCascadeMulti(sectionRefs.data(), stateRefs.data(), count, inF.data() + pos, dstF, n,
                                               true);
            break;
        case CascadeSlot::ArrayDouble:
            ZVectorKernels::BiquadCascadeDouble(c.sections.data(), c.states.data(), count, inD.data() + pos, dstD, n,
                                                true);
            break;
        case CascadeSlot::MultiDouble:
            ZVectorKernels::BiquadCascadeMultiDouble(sectionRefs.data(), stateRefs.data(), count, inD.data() + pos,
                                                     dstD, n, true);
            break;
        }
        pos += n;
    }
    // When in place, the results have replaced the input buffer. Float results are widened to
    // double, which is exact, so one return type serves all four slots.
    if (isDouble)
        return inPlace ? inD : outD;
    const std::vector<float>& out = inPlace ? inF : outF;
    return {out.begin(), out.end()};
}

TEST_F(FilterKernels, CascadesFollowTheSectionsRunOneAfterTheOther)
{
    for (CascadeSlot slot :
         {CascadeSlot::Array, CascadeSlot::Multi, CascadeSlot::ArrayDouble, CascadeSlot::MultiDouble})
        for (int count : {1, 2, 3, 4, 5, 9})
            for (bool pairing : {false, true})
                for (int n : {1, 3, 7, 8, 13, 300, 601})
                {
                    SCOPED_TRACE(testing::Message() << "slot " << int(slot) << " sections " << count << " pairing "
                                                    << pairing << " n " << n);
                    const bool isDouble = slot == CascadeSlot::ArrayDouble || slot == CascadeSlot::MultiDouble;
                    std::vector<double> x = Signal(n, 100 + n);
                    // The float slots round their input, so the reference has to be given the
                    // rounded values as well.
                    if (!isDouble)
                        for (double& v : x)
                            v = float(v);
                    Cascade c = MakeCascade(count, pairing);
                    const std::vector<double> expected = ReferenceCascade(c.sections, x);
                    // The whole signal goes through as one block, in place for odd lengths and
                    // into a separate buffer for even ones.
                    const std::vector<double> got = RunCascade(slot, c, x, {n}, n % 2 == 1);
                    // Single precision: rounding of the output, and between groups of four sections.
                    const double tolerance = isDouble ? 1e-9 : 2e-5;
                    for (int i = 0; i < n; ++i)
                        ASSERT_NEAR(got[i], expected[i], tolerance * (1 + std::fabs(expected[i]))) << i;
                    if (count >= 2)
                    {
                        // Only the first section of a pair carries the record. A single section
                        // has no partner, so the check starts at two.
                        EXPECT_EQ(c.sections[0].fusedPair != nullptr, pairing);
                    }
                    // With an odd count the last section is left without a partner and must run by
                    // itself.
                    if (count == 3)
                    {
                        EXPECT_EQ(c.sections[2].fusedPair, nullptr);
                    }
                }
    EXPECT_TRUE((IsBound<ZVectorKernels::BiquadCascade, ZKernelsSSE2::BiquadCascade, ZKernelsAVX2::BiquadCascade,
                         ZKernelsAVX512::BiquadCascade>()));
    EXPECT_TRUE((IsBound<ZVectorKernels::BiquadCascadeMulti, ZKernelsSSE2::BiquadCascadeMulti,
                         ZKernelsAVX2::BiquadCascadeMulti, ZKernelsAVX512::BiquadCascadeMulti>()));
    EXPECT_TRUE((IsBound<ZVectorKernels::BiquadCascadeDouble, ZKernelsSSE2::BiquadCascadeDouble,
                         ZKernelsAVX2::BiquadCascadeDouble, ZKernelsAVX512::BiquadCascadeDouble>()));
    EXPECT_TRUE((IsBound<ZVectorKernels::BiquadCascadeMultiDouble, ZKernelsSSE2::BiquadCascadeMultiDouble,
                         ZKernelsAVX2::BiquadCascadeMultiDouble, ZKernelsAVX512::BiquadCascadeMultiDouble>()));
}

// Two channels through two-section cascades at once: each channel's samples and states are exactly those of the
// cascade entry run for that channel (channels of other designs, so that a lane taken from the wrong channel or
// section shows), in blocks of every length around the four-step lag, in place and not, at the processor's level
// and at the SSE2 build's; other section counts run the entry per channel.
TEST_F(FilterKernels, TwoChannelCascadesGiveEachChannelsCascade)
{
    const int32_t total = 700;
    const std::vector<float> xa = ToFloat(Signal(total, 41)), xb = ToFloat(Signal(total, 42, 3.0));
    for (int32_t level : {GetCPUFeatureLevel(), 0})
    {
        // Binds all slots to one level, so the two-channel entry and the single cascade it is
        // compared with run the same build. Their results must agree to the last bit, which could
        // not be expected across builds.
        for (int32_t k = 0; k < ZVectorKernels::kSlotCount; ++k)
            ZVectorKernels::SlotInfo(k)->bind(level);
        for (int count : {1, 2, 3})
            for (const std::vector<int>& blocks : std::vector<std::vector<int>>{
                     {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {12}, {64}, {700}, {3, 64, 1, 9, 5, 130, 8, 4}})
                for (bool inPlace : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << "level " << level << " sections " << count << " blocks "
                                                    << blocks[0] << " in place " << inPlace);
                    Cascade a = MakeCascade(count, false), b = MakeCascade(count, false);
                    for (int k = 0; k < count; ++k)
                        b.sections[k] =
                            Design(k % 2 == 0 ? Kind::HighPass : Kind::Resonant, 2500.0 - 700.0 * k, 0.9 + 2.0 * k);
                    // The reference cascades get the same designs and silent states of their own,
                    // so running them does not advance the states under test.
                    Cascade ra = a, rb = b;
                    const auto refs = [&](Cascade& c)
                    {
                        std::pair<std::vector<ZFilterCoefficients*>, std::vector<ZFilterSectionState*>> r;
                        for (int k = 0; k < count; ++k)
                            r.first.push_back(&c.sections[k]), r.second.push_back(&c.states[k]);
                        return r;
                    };
                    auto [sa, ta] = refs(a);
                    auto [sb, tb] = refs(b);
                    auto [rsa, rta] = refs(ra);
                    auto [rsb, rtb] = refs(rb);
                    // The separate outputs are filled with 9, so a sample that the kernel fails to
                    // write does not pass as a plausible zero.
                    std::vector<float> ia = xa, ib = xb, oa(total, 9.0f), ob(total, 9.0f);
                    std::vector<float> ea(total), eb(total);
                    testsupport::RealtimeCounts counts;
                    for (int32_t pos = 0, i = 0; pos < total; ++i)
                    {
                        const int32_t n = std::min(blocks[size_t(i) % blocks.size()], total - pos);
                        float* da = (inPlace ? ia.data() : oa.data()) + pos;
                        float* db = (inPlace ? ib.data() : ob.data()) + pos;
                        ZVectorKernels::BiquadCascadeMulti(rsa.data(), rta.data(), count, xa.data() + pos,
                                                           ea.data() + pos, n, false);
                        ZVectorKernels::BiquadCascadeMulti(rsb.data(), rtb.data(), count, xb.data() + pos,
                                                           eb.data() + pos, n, false);
                        // The scope opens after the reference calls, and its counts are read
                        // straight after the tested call, so nothing else in the loop is counted.
                        testsupport::RealtimeScope scope;
                        ZVectorKernels::BiquadCascadeMultiTwo(sa.data(), ta.data(), sb.data(), tb.data(), count,
                                                              ia.data() + pos, ib.data() + pos, da, db, n);
                        const testsupport::RealtimeCounts c = scope.Counts();
                        counts.allocations += c.allocations, counts.frees += c.frees;
                        counts.blockingLocks += c.blockingLocks;
                        pos += n;
                    }
                    EXPECT_TRUE(counts.Clean()) << counts;
                    ASSERT_EQ(inPlace ? ia : oa, ea);
                    ASSERT_EQ(inPlace ? ib : ob, eb);
                    for (int k = 0; k < count; ++k)
                    {
                        EXPECT_EQ(std::memcmp(&a.states[k], &ra.states[k], sizeof(ZFilterSectionState)), 0) << k;
                        EXPECT_EQ(std::memcmp(&b.states[k], &rb.states[k], sizeof(ZFilterSectionState)), 0) << k;
                    }
                }
    }
    // The loop above leaves the slots bound to level 0, and that binding outlives this test.
    ZVectorKernels::Prepare();
}

TEST_F(FilterKernels, CascadeGivesTheSameOutputInAnyBlockSplit)
{
    for (CascadeSlot slot : {CascadeSlot::Array, CascadeSlot::MultiDouble})
        for (int count : {2, 3, 5})
            for (bool pairing : {false, true})
            {
                // 120 samples go through in blocks of 24, in the cycle 3, 8, 13 and one at a time.
                // Each run needs a cascade of its own, since the states advance with the samples.
                const std::vector<double> x = Signal(24 * 5, 77);
                Cascade whole = MakeCascade(count, pairing), split = MakeCascade(count, pairing),
                        single = MakeCascade(count, pairing);
                const std::vector<double> a = RunCascade(slot, whole, x, {24}, false);
                const std::vector<double> b = RunCascade(slot, split, x, {3, 8, 13}, false);
                const std::vector<double> c = RunCascade(slot, single, x, {1}, true);
                for (size_t i = 0; i < x.size(); ++i)
                {
                    ASSERT_NEAR(a[i], b[i], 1e-5 * (1 + std::fabs(a[i]))) << i;
                    ASSERT_NEAR(a[i], c[i], 1e-5 * (1 + std::fabs(a[i]))) << i;
                }
            }
}

TEST_F(FilterKernels, CascadeWithoutSectionsCopies)
{
    const std::vector<float> x = {1.0f, -2.0f, 3.5f};
    std::vector<float> out(3, 0.0f);
    ZVectorKernels::BiquadCascade(nullptr, nullptr, 0, x.data(), out.data(), 3, true);
    EXPECT_EQ(out, x);
    std::vector<float> same = x;
    // A negative count behaves like zero. The section and state pointers are null in these calls,
    // so they must not be read when there are no sections.
    ZVectorKernels::BiquadCascade(nullptr, nullptr, -1, same.data(), same.data(), 3, true);
    EXPECT_EQ(same, x);
    // With no sections and no samples the call only has to return.
    ZVectorKernels::BiquadCascade(nullptr, nullptr, 0, x.data(), out.data(), 0, true);
    std::vector<double> xd = {1.0, 2.0}, outD(2, 0.0);
    ZVectorKernels::BiquadCascadeDouble(nullptr, nullptr, 0, xd.data(), outD.data(), 2, true);
    EXPECT_EQ(outD, xd);
}

TEST_F(FilterKernels, PreparingPairsRestartsFromSilence)
{
    Cascade c = MakeCascade(4, true, false);
    // A history left over from earlier use. Preparing has to clear it, because the reference
    // starts from silence and the outputs would otherwise differ from the first sample on.
    for (ZFilterSectionState& s : c.states)
        s = {0.5, 0.5, 0.5, 0.5};
    ZVectorKernels::PrepareCascade(c.sections.data(), c.states.data(), 4);
    for (const ZFilterSectionState& s : c.states)
        EXPECT_EQ(s.y1 + s.x1 + s.y2 + s.x2, 0.0);
    const std::vector<double> x = Signal(64, 21);
    const std::vector<double> expected = ReferenceCascade(c.sections, x);
    const std::vector<double> got = RunCascade(CascadeSlot::ArrayDouble, c, x, {64}, false);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], 1e-9) << i;
}

// A cascade whose pairs were never prepared creates nothing on the audio thread: a debug build stops at the
// assertion, a release build runs the pairs as plain sections (the result of the unpaired cascade).
TEST_F(FilterKernels, UnpreparedPairsRunAsPlainSectionsWithoutAllocating)
{
    for (int32_t n : {5, 24})
    {
        Cascade c = MakeCascade(3, true, false);
        const std::vector<double> x = Signal(n, 5);
        std::vector<double> y(x.size(), 0.0);
        testsupport::RealtimeCounts counts;
        // In a debug build the statement runs in a child process, so counts and y stay unset here,
        // and the message of the assertion must contain PrepareCascade. With NDEBUG it runs as an
        // ordinary statement in this process, and only then can the results below be checked.
        EXPECT_DEBUG_DEATH(counts = testsupport::CountRealtimeViolations(
                               [&] {
                                   ZVectorKernels::BiquadCascadeDouble(c.sections.data(), c.states.data(), 3, x.data(),
                                                                       y.data(), n, true);
                               }),
                           "PrepareCascade");
#if defined(NDEBUG)
        EXPECT_TRUE(counts.Clean()) << counts;
        EXPECT_EQ(c.sections[0].fusedPair, nullptr);
        const std::vector<double> expected = ReferenceCascade(c.sections, x);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-9) << i;
#endif
    }
}

// A decaying tail under flush-to-zero never leaves subnormal numbers in outputs or history.
TEST_F(FilterKernels, DecayingTailProducesNoDenormals)
{
    // The mode belongs to the thread and is a precondition: without it the decaying feedback would
    // pass through subnormal values and the checks below would fail.
    ASSERT_TRUE(platform::IsFlushToZeroSet());
    for (bool pairing : {false, true})
    {
        Cascade c = MakeCascade(3, pairing);
        // Replaced after the cascade was prepared, so with pairing on, the kernel has to refresh
        // the existing pair from the changed flag.
        c.sections[1] = Design(Kind::Resonant, 300, 5.0);
        std::vector<float> block(512, 0.0f);
        block[0] = 1.0f;
        ZFilterSectionState single{};
        const ZFilterCoefficients resonant = Design(Kind::Resonant, 100, 2.0);
        std::vector<float> tail(512, 0.0f);
        tail[0] = 1.0f;
        for (int round = 0; round < 1000; ++round)
        {
            // The kernels run in place, so the buffers hold the previous output. They are cleared
            // to feed silence, and the impulse is heard in the first round only.
            if (round > 0)
            {
                std::fill(block.begin(), block.end(), 0.0f);
                std::fill(tail.begin(), tail.end(), 0.0f);
            }
            ZVectorKernels::BiquadCascade(c.sections.data(), c.states.data(), 3, block.data(), block.data(), 512, true);
            ZVectorKernels::Biquad(&resonant, &single, tail.data(), tail.data(), 512);
            for (size_t i = 0; i < block.size(); ++i)
            {
                ASSERT_NE(std::fpclassify(block[i]), FP_SUBNORMAL);
                ASSERT_NE(std::fpclassify(tail[i]), FP_SUBNORMAL);
            }
            for (const ZFilterSectionState& s : c.states)
                for (double v : {s.y1, s.x1, s.y2, s.x2})
                    ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
            for (double v : {single.y1, single.y2})
                ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        }
        // 1000 blocks of 512 samples last about 10.7 s at 48000 Hz. The single section at 100 Hz
        // with a Q of 2 falls by a factor of e about every 6.4 ms, so by roughly 1675 such factors
        // in all. Normal doubles end after about 708, so the tail must have reached an exact zero.
        EXPECT_EQ(block.back(), 0.0f);
        EXPECT_EQ(single.y1, 0.0);
    }
}
}
