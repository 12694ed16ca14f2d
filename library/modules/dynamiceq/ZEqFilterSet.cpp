#include "library/modules/dynamiceq/ZEqFilterSet.h"

#include "library/dsp/common/ZComplex.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZDetectorKernels.h"
#include "library/kernels/ZKernelDispatch.h"
#include "library/kernels/ZLaneFilterKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kPi = 3.141592653589793;
constexpr double kDbPerLn = 8.685889638065037;

// Band type index 0 .. 14 to design code.
constexpr int32_t kCodeOfType[15] = {0, 1, 2, 3, 4, 5, 11, 12, 6, 7, 15, 16, 13, 14, 17};

double EdgeLow(double f, double w, double fs) { return std::min(f / (std::pow(8.0, w) + 0.1), fs * 0.5 - 1.0); }
double EdgeHigh(double f, double w, double fs) { return std::min(f * (std::pow(8.0, w) + 0.1), fs * 0.5 - 1.0); }

// The whole number nearest to x, ties to even, limited to the table's rows.
int32_t RowOfOrder(double order)
{
    if (!(order == order))
        return 0;
    const double r = std::nearbyint(std::clamp(order, 0.0, 9.0));
    return int32_t(r);
}

double Square(double v) { return v * v; }
}

double ZEqSaturate(double y)
{
    const double a = std::fabs(y);
    double s;
    if (a < 2.65)
        s = a * (0.9987566805102688 +
                 a * (0.04239076087833382 +
                      a * (-0.5168815521901706 +
                           a * (0.3059115174837643 + a * (-0.07531478194505326 + a * 0.006991251452063807)))));
    else
        s = 0.9461024711289657 + 0.016643047382363805 * a;
    return y < 0.0 ? -s : s;
}

void ZEqStateList::Reserve(int32_t sectionCount)
{
    if (int32_t(states.size()) < sectionCount)
        states.resize(size_t(sectionCount));
}

void ZEqStateList::Restart(int32_t sectionCount)
{
    Reserve(sectionCount);
    if (recordedSections != sectionCount)
    {
        std::fill(states.begin(), states.end(), ZFilterSectionState{});
        recordedSections = sectionCount;
    }
}

void ZEqStateList::Clear()
{
    std::fill(states.begin(), states.end(), ZFilterSectionState{});
    recordedSections = -1;
}

int32_t ZEqFilterSet::CodeOfBandType(int32_t bandType)
{
    return bandType >= 0 && bandType < 15 ? kCodeOfType[bandType] : -1;
}

double ZEqFilterSet::ButterworthQ(int32_t row, int32_t i)
{
    const int32_t m = row + 1;
    return 1.0 / (2.0 * std::sin((2.0 * (i + 1) - 1.0) * kPi / (4.0 * m)));
}

ZFilterCoefficients& ZEqFilterSet::Grow()
{
    steadyValid_ = false;
    if (int32_t(sections.size()) <= count)
    {
        size_t capacity = 2;
        while (capacity < size_t(count) + 1)
            capacity *= 2;
        sections.resize(capacity);
        weights.resize(capacity, 0.0);
    }
    ++count;
    return sections[size_t(count - 1)];
}

void ZEqFilterSet::AppendSection(int32_t sectionType, double gainDb, double frequencyHz, double sampleRateHz, double q,
                                 double weight)
{
    ZFilterCoefficients& s = Grow();
    ZFilterDesign::Design(s, sectionType, gainDb, frequencyHz, sampleRateHz, q);
    weights[size_t(count - 1)] = weight;
}

void ZEqFilterSet::AppendButterworth(int32_t sectionType, double gainDb, double frequencyHz, double sampleRateHz,
                                     int32_t row, double weight)
{
    row = std::clamp(row, 0, kButterworthRows - 1);
    const int32_t m = row + 1;
    const bool gainType = IsGainSectionType(uint32_t(sectionType));
    for (int32_t i = 0; i < m; ++i)
    {
        const double w = gainType && i == 0 ? weight / m : 0.0;
        AppendSection(sectionType, gainType ? gainDb / m : 0.0, frequencyHz, sampleRateHz, ButterworthQ(row, i), w);
    }
}

void ZEqFilterSet::AppendResonantButterworth(int32_t sectionType, double gainDb, double frequencyHz,
                                             double sampleRateHz, double q, int32_t row, double weight)
{
    row = std::clamp(row, 0, kButterworthRows - 1);
    for (int32_t i = 0; i <= row; ++i)
    {
        const double sectionQ = i == 0 ? q * 1.41421356234619 * ButterworthQ(row, 0) : ButterworthQ(row, i);
        AppendSection(sectionType, gainDb, frequencyHz, sampleRateHz, sectionQ, i == 0 ? weight : 0.0);
    }
}

void ZEqFilterSet::AppendCascade(int32_t sectionType, double gainDb, double frequencyHz, double sampleRateHz, double x,
                                 double weight)
{
    if (!(x == x))
        x = 0.0;
    x = std::clamp(x, 0.0, 10.0);
    // Snapping to the whole number keeps a sweep from dropping a whole section just below it.
    const double nearest = std::nearbyint(x);
    if (std::fabs(x - nearest) <= 1e-5)
        x = nearest;
    const int32_t n = int32_t(x);
    const double r = x - n;
    if (n <= 0)
    {
        AppendSection(sectionType, gainDb, frequencyHz, sampleRateHz, 0.38 + 0.32710678118654757 * r, weight);
        return;
    }
    if (IsGainSectionType(uint32_t(sectionType)) && n <= 9 && r > 0.0)
    {
        AppendButterworth(sectionType, gainDb * (1.0 - r), frequencyHz, sampleRateHz, n - 1, weight * (1.0 - r));
        AppendButterworth(sectionType, gainDb * r, frequencyHz, sampleRateHz, n, weight * r);
        return;
    }
    AppendButterworth(sectionType, gainDb, frequencyHz, sampleRateHz, n - 1, weight);
}

void ZEqFilterSet::DesignShelfSeries(int32_t sectionType, double sectionGainDb, double weight, double startFrequencyHz,
                                     double sampleRateHz, int32_t n)
{
    steadyValid_ = false;
    count = 0;
    double f = startFrequencyHz;
    for (int32_t i = 0; i < n; ++i)
    {
        AppendSection(sectionType, sectionGainDb, f, sampleRateHz, kSqrtHalf, i == 0 ? weight : 0.0);
        f *= 2.0;
        if (f >= sampleRateHz * 0.5)
            break;
    }
}

double ZEqFilterSet::ResponseDb(double frequencyHz, double sampleRateHz) const
{
    const double w = 2.0 * kPi * frequencyHz / sampleRateHz;
    const double c = std::cos(w);
    const double s = std::sin(w);
    ZComplex z1{1.0, 0.0};
    ZComplex::Divide(z1, ZComplex{c, s});
    ZComplex z2{1.0, 0.0};
    ZComplex::Divide(z2, ZComplex{c * c - s * s, 2.0 * s * c});
    ZComplex h{1.0, 0.0};
    for (int32_t i = 0; i < count; ++i)
    {
        const ZFilterCoefficients& k = sections[size_t(i)];
        ZComplex num = ZComplex{k.b0, 0.0} + ZComplex{k.b1, 0.0} * z1 + ZComplex{k.b2, 0.0} * z2;
        const ZComplex den = ZComplex{1.0, 0.0} - ZComplex{k.a1, 0.0} * z1 - ZComplex{k.a2, 0.0} * z2;
        ZComplex::Divide(num, den);
        h = h * num;
    }
    return std::log(std::max(h.Magnitude(), 1e-300)) * kDbPerLn;
}

void ZEqFilterSet::DesignSlope(bool low, double g, double f, double fs)
{
    if (low)
    {
        // Shelves an octave apart from below 10 Hz up to f; k spreads the gain so that it reaches g near 20 Hz.
        f = std::max(f, 20.0);
        double start = f;
        int32_t m = 1;
        while (start > 10.0)
        {
            start *= 0.5;
            ++m;
        }
        const double k = 1.0 / std::log2(f / 14.142135623730951);
        DesignShelfSeries(2, g * k, k, start, fs, m);
        if (f < 40.0)
        {
            const double d = ResponseDb(20.0, fs);
            if (std::fabs(d) >= 1e-10)
            {
                const double k2 = k * g / d;
                DesignShelfSeries(2, g * k2, k2, start, fs, m);
            }
        }
        return;
    }
    const double limit = std::min(fs * 0.5, 44000.0);
    int32_t m = 1;
    while (f * std::pow(2.0, m) < limit && m < 64)
        ++m;
    if (m == 1)
    {
        AppendSection(3, g, f, fs, kSqrtHalf, 1.0);
        return;
    }
    const double k = 1.0 / std::log2(28284.27124746189 / f);
    DesignShelfSeries(3, g * k, k, f, fs, m);
    if (f > 10000.0)
    {
        const double d = ResponseDb(20000.0, fs);
        if (std::fabs(d) >= 1e-10)
        {
            const double k2 = k * g / d;
            DesignShelfSeries(3, g * k2, k2, f, fs, m);
        }
    }
}

void ZEqFilterSet::Design(int32_t c, double g, double f, double fs, double q, double w, double order)
{
    using namespace ZEqDesignCode;
    steadyValid_ = false;
    count = 0;
    code = c;
    const double x = 10.0 * Square(1.0 - w);
    switch (c)
    {
    case kPeak:
        AppendSection(0, g, f, fs, q, 1.0);
        break;
    case kPeakAnalog:
        AppendSection(1, g, f, fs, q, 1.0);
        break;
    case kBandShelf:
    case kBandShelfOrder:
    {
        const double n = c == kBandShelf ? 10.0 * Square(1.0 - 0.7 * std::sqrt(w)) : order;
        AppendCascade(3, g, EdgeLow(f, w, fs), fs, n, 1.0);
        AppendCascade(3, -g, EdgeHigh(f, w, fs), fs, n, -1.0);
        break;
    }
    case kLowShelfCascade:
        AppendCascade(2, g, f, fs, x, 1.0);
        break;
    case kHighShelfCascade:
        AppendCascade(3, g, f, fs, x, 1.0);
        break;
    case kLowSlope:
        DesignSlope(true, g, f, fs);
        break;
    case kHighSlope:
        DesignSlope(false, g, f, fs);
        break;
    case kLowPassCascade:
        AppendCascade(4, 0.0, f, fs, x, 1.0);
        break;
    case kHighPassCascade:
        AppendCascade(5, 0.0, f, fs, x, 1.0);
        break;
    case kBandPassCascade:
        AppendCascade(5, 0.0, EdgeLow(f, w, fs), fs, order, 1.0);
        AppendCascade(4, 0.0, EdgeHigh(f, w, fs), fs, order, 1.0);
        break;
    case kLowShelf:
        AppendSection(2, g, f, fs, q, 1.0);
        break;
    case kHighShelf:
        AppendSection(3, g, f, fs, q, 1.0);
        break;
    case kLowPass:
        AppendResonantButterworth(4, 0.0, f, fs, q, RowOfOrder(order), 1.0);
        break;
    case kHighPass:
        AppendResonantButterworth(5, 0.0, f, fs, q, RowOfOrder(order), 1.0);
        break;
    case kBandPass:
        AppendSection(8, 0.0, f, fs, q, 1.0);
        break;
    case kNotch:
        AppendSection(9, 0.0, f, fs, q, 1.0);
        break;
    case kAllPass:
        AppendResonantButterworth(10, 0.0, f, fs, q, RowOfOrder(order), 1.0);
        break;
    default:
        break;
    }
    if (count > 0 && weights[0] < 0.0)
        weights[0] = 1.0;
}

void ZEqFilterSet::DesignContribution(int32_t c, double g, double f, double fs, double q, double w, double order,
                                      bool complement)
{
    using namespace ZEqDesignCode;
    steadyValid_ = false;
    count = 0;
    code = c;
    const double linear = std::pow(10.0, g / 20.0);
    auto scaleFirst = [&](double factor)
    {
        if (count > 0)
        {
            sections[0].b0 *= factor;
            sections[0].b1 *= factor;
            sections[0].b2 *= factor;
        }
    };
    switch (c)
    {
    case kPeak:
    case kPeakAnalog:
    case kLowShelf:
    case kHighShelf:
    {
        const double sectionGain = std::fabs(g) < 1e-10 ? 6.02059991327 : 20.0 * std::log10(1.0 + linear);
        const int32_t type = c == kPeak ? 0 : c == kPeakAnalog ? 1 : c == kLowShelf ? 2 : 3;
        AppendSection(type, sectionGain, f, fs, q, 1.0);
        // H - 1: the band's own region only.
        ZFilterCoefficients& s = sections[0];
        s.b0 -= 1.0;
        s.b1 += s.a1;
        s.b2 += s.a2;
        break;
    }
    case kBandShelf:
    case kBandShelfOrder:
    {
        const double n = c == kBandShelf ? 10.0 * Square(1.0 - w) : order;
        AppendCascade(5, 0.0, EdgeLow(f, w, fs), fs, n, 1.0);
        AppendCascade(4, 0.0, EdgeHigh(f, w, fs), fs, n, 1.0);
        scaleFirst(linear);
        break;
    }
    case kLowShelfCascade:
        AppendCascade(4, 0.0, f, fs, 10.0 * Square(1.0 - w), 1.0);
        scaleFirst(linear);
        break;
    case kHighShelfCascade:
        AppendCascade(5, 0.0, f, fs, 10.0 * Square(1.0 - w), 1.0);
        scaleFirst(linear);
        break;
    case kLowSlope:
        AppendSection(4, 0.0, f, fs, kSqrtHalf, 1.0);
        break;
    case kHighSlope:
        AppendSection(5, 0.0, f, fs, kSqrtHalf, 1.0);
        break;
    case kLowPassCascade:
    case kHighPassCascade:
    case kLowPass:
    case kHighPass:
    {
        int32_t d = c;
        if (complement)
            d = c == kLowPassCascade    ? kHighPassCascade
                : c == kHighPassCascade ? kLowPassCascade
                : c == kLowPass         ? kHighPass
                                        : kLowPass;
        Design(d, 0.0, f, fs, q, w, order);
        break;
    }
    case kBandPassCascade:
    case kBandPass:
    case kNotch:
    case kAllPass:
        Design(c, 0.0, f, fs, q, w, order);
        break;
    default:
        break;
    }
    code = c;
}

void ZEqFilterSet::Process(ZEqStateList& list, const float* input, float* output, int32_t n, double amount)
{
    list.Sync(count);
    if (count == 0 || n <= 0)
    {
        if (count == 0 && input != output && n > 0)
            std::copy(input, input + n, output);
        return;
    }
    const float* src = input;
    for (int32_t i = 0; i < count; ++i)
    {
        if (amount >= 1e-8)
            ZVectorKernels::BiquadSoftClip(&sections[size_t(i)], &list.states[size_t(i)], src, output, n, amount);
        else
            ZVectorKernels::Biquad(&sections[size_t(i)], &list.states[size_t(i)], src, output, n);
        src = output;
    }
}

namespace
{
// Samples whose gain-section coefficients are designed at once (five stack arrays of doubles).
constexpr int32_t kPiece = 128;

struct PieceCoefficients
{
    alignas(32) double b0[kPiece];
    alignas(32) double b1[kPiece];
    alignas(32) double b2[kPiece];
    alignas(32) double a1[kPiece];
    alignas(32) double a2[kPiece];
};

// A section run with a piece of m per-sample designs holds the design of its last sample, as a sample-by-sample
// redesign leaves it.
void KeepLastDesign(ZFilterCoefficients& s, const PieceCoefficients& k, int32_t m)
{
    s.b0 = k.b0[m - 1];
    s.b1 = k.b1[m - 1];
    s.b2 = k.b2[m - 1];
    s.a1 = k.a1[m - 1];
    s.a2 = k.a2[m - 1];
    s.changed = 1;
}

// The gain section's coefficients for the amplitudes A[0 .. m), in the kernel's sign convention. Branch-free
// loops over samples (so the compiler vectorises them); false when the section's type has no closed form here
// or an amplitude is not finite and positive: the caller then designs sample by sample with the checks.
[[gnu::always_inline]] inline bool DesignPieceBody(const ZFilterCoefficients& s, const float* A, int32_t m,
                                                   PieceCoefficients& k)
{
    int32_t good = 1;
    for (int32_t j = 0; j < m; ++j)
        good &= int32_t(A[j] > 0.0f) & int32_t(A[j] <= 3.4028234663852886e38f);
    if (good == 0)
        return false;
    const double c = s.cosW;
    const double alpha = s.alpha;
    switch (s.type)
    {
    case 0:  // peak
        for (int32_t j = 0; j < m; ++j)
        {
            const double a = double(A[j]);
            const double ia = alpha / a;
            const double r = 1.0 / (1.0 + ia);
            k.b0[j] = (1.0 + alpha * a) * r;
            k.b1[j] = -2.0 * c * r;
            k.b2[j] = (1.0 - alpha * a) * r;
            k.a1[j] = 2.0 * c * r;
            k.a2[j] = -(1.0 - ia) * r;
        }
        return true;
    case 2:  // low shelf
    case 3:  // high shelf
    {
        // The high shelf is the low shelf with the sign of cos w turned.
        const double cs = s.type == 2 ? c : -c;
        const double sign = s.type == 2 ? 1.0 : -1.0;
        // The roots first, in the vector unit (the C library's square root would keep the loop scalar).
        alignas(32) double root[kPiece];
        ZDetectorKernels::ScaledRoot(root, A, m, 1.0);
        for (int32_t j = 0; j < m; ++j)
        {
            const double a = double(A[j]);
            const double rt = 2.0 * root[j] * alpha;
            const double p = a + 1.0;
            const double q = a - 1.0;
            const double r = 1.0 / (p + q * cs + rt);
            k.b0[j] = a * (p - q * cs + rt) * r;
            k.b1[j] = sign * 2.0 * a * (q - p * cs) * r;
            k.b2[j] = a * (p - q * cs - rt) * r;
            k.a1[j] = sign * 2.0 * (q + p * cs) * r;
            k.a2[j] = -(p + q * cs - rt) * r;
        }
        return true;
    }
    default:
        return false;
    }
}

bool DesignPieceBase(const ZFilterCoefficients& s, const float* A, int32_t m, PieceCoefficients& k)
{
    return DesignPieceBody(s, A, m, k);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same loops four doubles to a vector (no fused multiply-add: every value as in the base build).
[[gnu::target("avx2")]] bool DesignPieceAvx2(const ZFilterCoefficients& s, const float* A, int32_t m,
                                             PieceCoefficients& k)
{
    return DesignPieceBody(s, A, m, k);
}

bool DesignPiece(const ZFilterCoefficients& s, const float* A, int32_t m, PieceCoefficients& k)
{
    return GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2 ? DesignPieceAvx2(s, A, m, k)
                                                              : DesignPieceBase(s, A, m, k);
}
#else
bool DesignPiece(const ZFilterCoefficients& s, const float* A, int32_t m, PieceCoefficients& k)
{
    return DesignPieceBase(s, A, m, k);
}
#endif

// Sample-by-sample design with every check of the filter design (other types, invalid amplitudes).
void DesignPieceChecked(ZFilterCoefficients& s, const float* A, int32_t m, PieceCoefficients& k)
{
    for (int32_t j = 0; j < m; ++j)
    {
        ZFilterDesign::DesignSecondOrder(s, double(A[j]));
        k.b0[j] = s.b0;
        k.b1[j] = s.b1;
        k.b2[j] = s.b2;
        k.a1[j] = s.a1;
        k.a2[j] = s.a2;
    }
}

template <bool kSaturate>
inline double Step(double t, double a1, ZFilterSectionState& st, double x, double amount)
{
    // The part that does not wait for the last output first: the recursion's critical path is one multiply-add.
    double y = t + a1 * st.y1;
    y = std::min(std::max(y, -100000.0), 100000.0);
    st.y2 = st.y1;
    st.x2 = st.x1;
    st.x1 = x;
    st.y1 = kSaturate ? y + (ZEqSaturate(y) - y) * amount : y;
    return y;
}

template <bool kSaturate>
void RunPiece(const PieceCoefficients& k, ZFilterSectionState& st, float* buffer, int32_t m, double amount)
{
    ZFilterSectionState s = st;
    for (int32_t j = 0; j < m; ++j)
    {
        const double x = buffer[j];
        const double t = k.b0[j] * x + k.b1[j] * s.x1 + k.b2[j] * s.x2 + k.a2[j] * s.y2;
        buffer[j] = float(Step<kSaturate>(t, k.a1[j], s, x, amount));
    }
    st = s;
}

#if defined(__GNUC__) && defined(__x86_64__)
// RunPiece without saturation in fused multiply-adds, the last output entering last (its chain is one fused step
// per sample, the output before it one more): the same operations in the same order as RunPiece2LanesFused.
[[gnu::target("avx2,fma")]] void RunPieceFused(const PieceCoefficients& k, ZFilterSectionState& st, float* buffer,
                                               int32_t m)
{
    ZFilterSectionState s = st;
    for (int32_t j = 0; j < m; ++j)
    {
        const double x = buffer[j];
        const double t = std::fma(k.a2[j], s.y2, std::fma(k.b2[j], s.x2, std::fma(k.b1[j], s.x1, k.b0[j] * x)));
        double y = std::fma(k.a1[j], s.y1, t);
        y = std::min(std::max(y, -100000.0), 100000.0);
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.x1 = x;
        s.y1 = y;
        buffer[j] = float(y);
    }
    st = s;
}
#endif

// RunPiece without saturation, in the build of the processor's level (fused with AVX2 and FMA).
void RunPieceLinear(const PieceCoefficients& k, ZFilterSectionState& st, float* buffer, int32_t m)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
    {
        RunPieceFused(k, st, buffer, m);
        return;
    }
#endif
    RunPiece<false>(k, st, buffer, m, 0.0);
}

// Two channels interleaved: their recursions are independent, so they overlap in the pipeline.
template <bool kSaturate>
void RunPiece2(const PieceCoefficients& k, ZFilterSectionState& st0, ZFilterSectionState& st1, float* buffer0,
               float* buffer1, int32_t m, double amount)
{
    ZFilterSectionState s0 = st0;
    ZFilterSectionState s1 = st1;
    for (int32_t j = 0; j < m; ++j)
    {
        const double x0 = buffer0[j];
        const double x1 = buffer1[j];
        const double t0 = k.b0[j] * x0 + k.b1[j] * s0.x1 + k.b2[j] * s0.x2 + k.a2[j] * s0.y2;
        const double t1 = k.b0[j] * x1 + k.b1[j] * s1.x1 + k.b2[j] * s1.x2 + k.a2[j] * s1.y2;
        buffer0[j] = float(Step<kSaturate>(t0, k.a1[j], s0, x0, amount));
        buffer1[j] = float(Step<kSaturate>(t1, k.a1[j], s1, x1, amount));
    }
    st0 = s0;
    st1 = s1;
}

#if defined(__SSE2__)
// The coefficients of the two lanes at sample j: k0's and k1's (kEach) or k0's in both.
template <bool kEach>
[[gnu::always_inline]] inline __m128d PieceLanes(const double* k0, const double* k1, int32_t j)
{
    return kEach ? _mm_set_pd(k1[j], k0[j]) : _mm_set1_pd(k0[j]);
}

#if defined(__GNUC__) && defined(__x86_64__)
[[gnu::target("avx2,fma")]] inline __m128d FusedMulAdd(__m128d a, __m128d b, __m128d c)
{
    return _mm_fmadd_pd(a, b, c);
}
#endif

// a * b + c in the two lanes: fused (kFused, in a build with FMA) or rounded twice.
template <bool kFused>
[[gnu::always_inline]] inline __m128d PieceMulAdd(__m128d a, __m128d b, __m128d c)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if constexpr (kFused)
        return FusedMulAdd(a, b, c);
#endif
    return _mm_add_pd(_mm_mul_pd(a, b), c);
}

// One pass of RunPiece2LanesBody. kClamp: each output clamped on the recursion's chain. Otherwise the outputs run
// unclamped and the pass returns false as soon as the piece is over, if any of them lay beyond the clamp (the
// clamped pass would then differ); true when the clamp changed nothing. kFused: RunPieceFused's operations.
template <bool kEach, bool kClamp, bool kFused>
[[gnu::always_inline]] inline bool RunPiece2LanesPass(const PieceCoefficients& k, const PieceCoefficients& k1,
                                                      ZFilterSectionState& st0, ZFilterSectionState& st1,
                                                      float* buffer0, float* buffer1, int32_t m)
{
    __m128d x1 = _mm_set_pd(st1.x1, st0.x1);
    __m128d x2 = _mm_set_pd(st1.x2, st0.x2);
    __m128d y1 = _mm_set_pd(st1.y1, st0.y1);
    __m128d y2 = _mm_set_pd(st1.y2, st0.y2);
    const __m128d lo = _mm_set1_pd(-100000.0);
    const __m128d hi = _mm_set1_pd(100000.0);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d beyond = _mm_setzero_pd();
    for (int32_t j = 0; j < m; ++j)
    {
        const __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(buffer0 + j), _mm_load_ss(buffer1 + j)));
        __m128d y;
        if constexpr (kFused)
        {
            const __m128d t = _mm_mul_pd(PieceLanes<kEach>(k.b0, k1.b0, j), x);
            const __m128d u = PieceMulAdd<true>(PieceLanes<kEach>(k.b1, k1.b1, j), x1, t);
            const __m128d v = PieceMulAdd<true>(PieceLanes<kEach>(k.b2, k1.b2, j), x2, u);
            const __m128d w = PieceMulAdd<true>(PieceLanes<kEach>(k.a2, k1.a2, j), y2, v);
            y = PieceMulAdd<true>(PieceLanes<kEach>(k.a1, k1.a1, j), y1, w);
        }
        else
        {
            const __m128d t = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(PieceLanes<kEach>(k.b0, k1.b0, j), x),
                                                               _mm_mul_pd(PieceLanes<kEach>(k.b1, k1.b1, j), x1)),
                                                    _mm_mul_pd(PieceLanes<kEach>(k.b2, k1.b2, j), x2)),
                                         _mm_mul_pd(PieceLanes<kEach>(k.a2, k1.a2, j), y2));
            y = _mm_add_pd(t, _mm_mul_pd(PieceLanes<kEach>(k.a1, k1.a1, j), y1));
        }
        if constexpr (kClamp)
            y = _mm_min_pd(hi, _mm_max_pd(lo, y));
        else
            beyond = _mm_or_pd(beyond, _mm_cmpgt_pd(_mm_and_pd(y, magnitude), hi));
        y2 = y1;
        x2 = x1;
        x1 = x;
        y1 = y;
        const __m128 out = _mm_cvtpd_ps(y);
        _mm_store_ss(buffer0 + j, out);
        _mm_store_ss(buffer1 + j, _mm_shuffle_ps(out, out, 1));
    }
    if (!kClamp && _mm_movemask_pd(beyond) != 0)
        return false;
    st0 = ZFilterSectionState{_mm_cvtsd_f64(y1), _mm_cvtsd_f64(x1), _mm_cvtsd_f64(y2), _mm_cvtsd_f64(x2)};
    st1 = ZFilterSectionState{_mm_cvtsd_f64(_mm_unpackhi_pd(y1, y1)), _mm_cvtsd_f64(_mm_unpackhi_pd(x1, x1)),
                              _mm_cvtsd_f64(_mm_unpackhi_pd(y2, y2)), _mm_cvtsd_f64(_mm_unpackhi_pd(x2, x2))};
    return true;
}

// Two channels without saturation in the two lanes of a vector: the same operations in the same order as
// RunPiece's, lane by lane (the clamps as std::max and std::min take them: NaN passes). The clamp at +-100000
// changes nothing until a recursion runs away, so the piece runs first with it off the chain (a multiply and an
// add per sample instead of four steps); only a piece that went beyond it runs again, clamped, from its saved
// input. m <= kPiece.
template <bool kEach, bool kFused>
[[gnu::always_inline]] inline void RunPiece2LanesBody(const PieceCoefficients& k, const PieceCoefficients& k1,
                                                      ZFilterSectionState& st0, ZFilterSectionState& st1,
                                                      float* buffer0, float* buffer1, int32_t m)
{
    alignas(16) float in0[kPiece];
    alignas(16) float in1[kPiece];
    std::memcpy(in0, buffer0, sizeof(float) * size_t(m));
    std::memcpy(in1, buffer1, sizeof(float) * size_t(m));
    if (RunPiece2LanesPass<kEach, false, kFused>(k, k1, st0, st1, buffer0, buffer1, m))
        return;
    std::memcpy(buffer0, in0, sizeof(float) * size_t(m));
    std::memcpy(buffer1, in1, sizeof(float) * size_t(m));
    RunPiece2LanesPass<kEach, true, kFused>(k, k1, st0, st1, buffer0, buffer1, m);
}

template <bool kEach>
void RunPiece2LanesBase(const PieceCoefficients& k, const PieceCoefficients& k1, ZFilterSectionState& st0,
                        ZFilterSectionState& st1, float* buffer0, float* buffer1, int32_t m)
{
    RunPiece2LanesBody<kEach, false>(k, k1, st0, st1, buffer0, buffer1, m);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The VEX encoding (broadcasts from memory, no register copies) with fused multiply-adds: the recursion's chain is
// one fused step per sample instead of a multiply and an add.
template <bool kEach>
[[gnu::target("avx2,fma")]] void RunPiece2LanesFused(const PieceCoefficients& k, const PieceCoefficients& k1,
                                                     ZFilterSectionState& st0, ZFilterSectionState& st1, float* buffer0,
                                                     float* buffer1, int32_t m)
{
    RunPiece2LanesBody<kEach, true>(k, k1, st0, st1, buffer0, buffer1, m);
}
#endif

// kEach: lane 0 takes k, lane 1 k1; otherwise both take k.
template <bool kEach = false>
void RunPiece2Lanes(const PieceCoefficients& k, ZFilterSectionState& st0, ZFilterSectionState& st1, float* buffer0,
                    float* buffer1, int32_t m, const PieceCoefficients* k1 = nullptr)
{
    const PieceCoefficients& second = kEach ? *k1 : k;
#if defined(__GNUC__) && defined(__x86_64__)
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
    {
        RunPiece2LanesFused<kEach>(k, second, st0, st1, buffer0, buffer1, m);
        return;
    }
#endif
    RunPiece2LanesBase<kEach>(k, second, st0, st1, buffer0, buffer1, m);
}
#endif

template <bool kSaturate>
void RunChannels(const PieceCoefficients& k, ZEqStateList* const* lists, size_t section, float* const* buffers,
                 int32_t offset, int32_t m, int32_t channels, double amount)
{
    int32_t ch = 0;
    for (; ch + 1 < channels; ch += 2)
    {
#if defined(__SSE2__)
        if constexpr (!kSaturate)
        {
            RunPiece2Lanes(k, lists[ch]->states[section], lists[ch + 1]->states[section], buffers[ch] + offset,
                           buffers[ch + 1] + offset, m);
            continue;
        }
#endif
        RunPiece2<kSaturate>(k, lists[ch]->states[section], lists[ch + 1]->states[section], buffers[ch] + offset,
                             buffers[ch + 1] + offset, m, amount);
    }
    if (ch >= channels)
        return;
    if constexpr (kSaturate)
        RunPiece<true>(k, lists[ch]->states[section], buffers[ch] + offset, m, amount);
    else
        RunPieceLinear(k, lists[ch]->states[section], buffers[ch] + offset, m);
}

// One section over every channel in place, the channels' recursions side by side (bit for bit the single
// channel kernel's results).
void RunLines(const ZFilterCoefficients& s, ZEqStateList* const* lists, size_t section, float* const* buffers,
              int32_t n, int32_t channels)
{
    ZFilterSectionState* states[64];
    float* lines[64];
    for (int32_t done = 0; done < channels; done += 64)
    {
        const int32_t count = std::min(channels - done, 64);
        for (int32_t ch = 0; ch < count; ++ch)
        {
            states[ch] = &lists[done + ch]->states[section];
            lines[ch] = buffers[done + ch];
        }
        ZVectorKernels::BiquadLines(s, states, lines, count, n);
    }
}
}  // namespace

void ZEqFilterSet::ProcessDynamic(ZEqStateList* const* lists, float* const* buffers, int32_t n, int32_t channels,
                                  const float* gainDb, float* aBuffer, double amount)
{
    for (int32_t ch = 0; ch < channels; ++ch)
        lists[ch]->Sync(count);
    if (n <= 0)
        return;
    const bool saturate = amount >= 1e-8;
    // A gain that holds still over the block (a band at rest below its threshold) needs one design per
    // section, and the block kernels run it.
    const bool constant = GainHolds(gainDb, n);
    if (constant && !saturate)
    {
        DesignSteady(gainDb, aBuffer);
        for (int32_t i = 0; i < count; ++i)
            RunLines(sections[size_t(i)], lists, size_t(i), buffers, n, channels);
        return;
    }
    // The designs below leave the sections as no steady design does.
    steadyValid_ = false;
    PieceCoefficients k;
    for (int32_t i = 0; i < count; ++i)
    {
        ZFilterCoefficients& s = sections[size_t(i)];
        if (!IsGainSectionType(s.type))
        {
            RunLines(s, lists, size_t(i), buffers, n, channels);
            continue;
        }
        const double w = weights[size_t(i)];
        if (w != 0.0)
        {
            // A = 10^(w gain / 40) = e^(c gain).
            const float c = float(float(w * 0.5) * 0.11512925464970228);
            const int32_t m = constant ? 1 : n;
            platform::signal::MulC(aBuffer, gainDb, m, c);
            platform::signal::Exp(aBuffer, aBuffer, m);
        }
        if (constant)
        {
            // Saturating (a gain at rest without saturation took the steady path above).
            ZFilterDesign::DesignSecondOrder(s, double(aBuffer[0]));
            for (int32_t ch = 0; ch < channels; ++ch)
                ZVectorKernels::BiquadSoftClip(&s, &lists[ch]->states[size_t(i)], buffers[ch], buffers[ch], n, amount);
            continue;
        }
        for (int32_t done = 0; done < n; done += kPiece)
        {
            const int32_t m = std::min(kPiece, n - done);
            if (!DesignPiece(s, aBuffer + done, m, k))
                DesignPieceChecked(s, aBuffer + done, m, k);
            if (saturate)
                RunChannels<true>(k, lists, size_t(i), buffers, done, m, channels, amount);
            else
                RunChannels<false>(k, lists, size_t(i), buffers, done, m, channels, amount);
            KeepLastDesign(s, k, m);
        }
    }
}

bool ZEqFilterSet::GainHolds(const float* gainDb, int32_t n)
{
    if (n <= 0)
        return true;
    int32_t j = 0;
    int32_t same = 1;
#if defined(__SSE2__)
    const __m128 first = _mm_set1_ps(gainDb[0]);
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; j + 4 <= n; j += 4)
        all = _mm_and_ps(all, _mm_cmpeq_ps(_mm_loadu_ps(gainDb + j), first));
    same = int32_t(_mm_movemask_ps(all) == 15);
#endif
    for (; j < n; ++j)
        same &= int32_t(gainDb[j] == gainDb[0]);
    return same != 0;
}

bool ZEqFilterSet::ProcessDynamicPair(ZEqFilterSet& first, ZEqFilterSet& second, ZEqStateList& firstList,
                                      ZEqStateList& secondList, float* firstBuffer, float* secondBuffer, int32_t n,
                                      const float* firstGainDb, const float* secondGainDb, float* firstScratch,
                                      float* secondScratch, double amount)
{
#if defined(__SSE2__)
    if (amount >= 1e-8 || n <= 0 || first.count != second.count)
        return false;
    // The same kinds of section in both, and each set's first gain section weighted, so that neither reads an
    // amplitude the other left in the scratch.
    int32_t firstWeighted = -1;
    for (int32_t i = 0; i < first.count; ++i)
    {
        const uint32_t type = first.sections[size_t(i)].type;
        if (type != second.sections[size_t(i)].type)
            return false;
        if (IsGainSectionType(type) && firstWeighted < 0)
            firstWeighted = int32_t(first.weights[size_t(i)] != 0.0 && second.weights[size_t(i)] != 0.0);
    }
    if (firstWeighted == 0)
        return false;
    // A gain at rest takes the steady path of ProcessDynamic.
    if (GainHolds(firstGainDb, n) || GainHolds(secondGainDb, n))
        return false;
    firstList.Sync(first.count);
    secondList.Sync(second.count);
    first.steadyValid_ = false;
    second.steadyValid_ = false;
    PieceCoefficients k0;
    PieceCoefficients k1;
    for (int32_t i = 0; i < first.count; ++i)
    {
        ZFilterCoefficients& s0 = first.sections[size_t(i)];
        ZFilterCoefficients& s1 = second.sections[size_t(i)];
        ZFilterSectionState& st0 = firstList.states[size_t(i)];
        ZFilterSectionState& st1 = secondList.states[size_t(i)];
        if (!IsGainSectionType(s0.type))
        {
            const ZFilterCoefficients* sections[2] = {&s0, &s1};
            ZFilterSectionState* states[2] = {&st0, &st1};
            float* lines[2] = {firstBuffer, secondBuffer};
            ZVectorKernels::BiquadLinesEach(sections, states, lines, 2, n);
            continue;
        }
        const double w0 = first.weights[size_t(i)];
        const double w1 = second.weights[size_t(i)];
        if (w0 != 0.0)
        {
            platform::signal::MulC(firstScratch, firstGainDb, n, float(float(w0 * 0.5) * 0.11512925464970228));
            platform::signal::Exp(firstScratch, firstScratch, n);
        }
        if (w1 != 0.0)
        {
            platform::signal::MulC(secondScratch, secondGainDb, n, float(float(w1 * 0.5) * 0.11512925464970228));
            platform::signal::Exp(secondScratch, secondScratch, n);
        }
        for (int32_t done = 0; done < n; done += kPiece)
        {
            const int32_t m = std::min(kPiece, n - done);
            if (!DesignPiece(s0, firstScratch + done, m, k0))
                DesignPieceChecked(s0, firstScratch + done, m, k0);
            if (!DesignPiece(s1, secondScratch + done, m, k1))
                DesignPieceChecked(s1, secondScratch + done, m, k1);
            RunPiece2Lanes<true>(k0, st0, st1, firstBuffer + done, secondBuffer + done, m, &k1);
            KeepLastDesign(s0, k0, m);
            KeepLastDesign(s1, k1, m);
        }
    }
    return true;
#else
    (void)first, (void)second, (void)firstList, (void)secondList, (void)firstBuffer, (void)secondBuffer, (void)n;
    (void)firstGainDb, (void)secondGainDb, (void)firstScratch, (void)secondScratch, (void)amount;
    return false;
#endif
}

void ZEqFilterSet::DesignSteady(const float* gainDb, float* aBuffer)
{
    // A band at rest holds one gain slice after slice: the sections already hold its design, and the design
    // depends on nothing but the gain when the first gain section is weighted (no amplitude is left over from
    // before it), so only the scratch is left as the design would leave it.
    if (steadyValid_ && steadyCount_ == count && std::memcmp(&steadyGain_, gainDb, sizeof(float)) == 0)
    {
        aBuffer[0] = steadyAmplitude_;
        return;
    }
    // ProcessDynamic's steps for a gain that holds still, section by section in the same order.
    int32_t firstWeighted = -1;  // unknown until the first gain section
    for (int32_t i = 0; i < count; ++i)
    {
        ZFilterCoefficients& s = sections[size_t(i)];
        if (!IsGainSectionType(s.type))
            continue;
        const double w = weights[size_t(i)];
        if (w != 0.0)
        {
            const float c = float(float(w * 0.5) * 0.11512925464970228);
            platform::signal::MulC(aBuffer, gainDb, 1, c);
            platform::signal::Exp(aBuffer, aBuffer, 1);
        }
        if (firstWeighted < 0)
            firstWeighted = int32_t(w != 0.0);
        ZFilterDesign::DesignSecondOrder(s, double(aBuffer[0]));
    }
    steadyValid_ = firstWeighted == 1;
    steadyCount_ = count;
    steadyGain_ = gainDb[0];
    steadyAmplitude_ = aBuffer[0];
}

void ZEqFilterSet::CopyFrom(const ZEqFilterSet& other)
{
    steadyValid_ = false;
    if (sections.size() < other.sections.size())
    {
        sections.resize(other.sections.size());
        weights.resize(other.sections.size(), 0.0);
    }
    code = other.code;
    count = other.count;
    for (int32_t i = 0; i < other.count; ++i)
    {
        sections[size_t(i)] = other.sections[size_t(i)];
        weights[size_t(i)] = other.weights[size_t(i)];
    }
}

bool ZDelayBuffer::SetLength(int32_t newLength)
{
    newLength = std::max(newLength, 1);
    if (newLength == length)
        return false;
    if (int32_t(samples.size()) < newLength)
        samples.resize(size_t(newLength));
    std::fill(samples.begin(), samples.begin() + newLength, 0.0f);
    length = newLength;
    position = 0;
    return true;
}

void ZDelayBuffer::Reserve(int32_t n)
{
    if (int32_t(samples.size()) < n)
        samples.resize(size_t(n));
}

void ZDelayBuffer::Process(float* buffer, int32_t n)
{
    for (int32_t j = 0; j < n; ++j)
    {
        const float out = samples[size_t(position)];
        samples[size_t(position)] = buffer[j];
        buffer[j] = out;
        if (++position >= length)
            position = 0;
    }
}
