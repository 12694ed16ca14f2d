// Waveform, waveshaper, block and double-precision kernels against plain scalar loops computing the same result.
#include "library/kernels/ZBlockKernels.h"
#include "library/kernels/ZDoubleKernels.h"
#include "library/kernels/ZWaveformKernels.h"
#include "library/kernels/ZWaveshaperKernels.h"

#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <random>
#include <utility>
#include <vector>

namespace
{
// Largest block length. The buffers in Data are sized from it, so an Arg in KERNEL_PAIR must not
// exceed it.
constexpr int32_t kMax = 4096;

// Hands out the arrays of Data from one static arena, each start 512 bytes further modulo 4096 than the last, so
// no store to one array aliases a nearby load from another in the processor's 4K address check.
template <typename T>
struct Staggered
{
    using value_type = T;
    Staggered() = default;
    // The conversion from any other Staggered lets containers rebind the allocator to another
    // element type.
    template <typename U>
    Staggered(const Staggered<U>&)
    {
    }
    // A bump allocator: used only grows, and the arena is separate for each T. The buffers are
    // therefore sized once, in the constructor of Data; growing them later would use up fresh
    // arena space.
    T* allocate(size_t n)
    {
        alignas(64) static unsigned char arena[4 << 20];
        static size_t used = 0;
        static size_t count = 0;
        // Rounds up to the next multiple of 4096, then adds the stagger. If the first array takes
        // 16384 bytes at 0, the second starts at 16384 + 512 = 16896. The pattern repeats after
        // eight arrays, and every start stays a multiple of 512 and so aligned to 64 bytes.
        const size_t start = (used + 4095) / 4096 * 4096 + (count++ % 8) * 512;
        used = start + n * sizeof(T);
        // Tested before the pointer is handed out, so no array reaches beyond the arena.
        if (used > sizeof(arena))
            throw std::bad_alloc();
        return reinterpret_cast<T*>(arena + start);
    }
    void deallocate(T*, size_t) {}
    template <typename U>
    bool operator==(const Staggered<U>&) const
    {
        // Any instance may release what another allocated, since releasing does nothing.
        return true;
    }
};
template <typename T>
using Buffer = std::vector<T, Staggered<T>>;

struct Data
{
    Buffer<float> table, phases, params, in, in2, out, history, taps;
    Buffer<double> din, dout;
    // The wavetable kernels take the address of a table pointer, hence this member. It points into
    // table, so table must not be resized after construction, nor Data copied.
    const float* tablePointer;
    ZWaveshaper shaper;

    Data()
    {
        platform::SetFlushToZero();
        // One generator feeds all the fills in turn, so reordering them or changing a size changes
        // the data of every later buffer.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Reaches beyond 1 on purpose of coverage: the shapers also take their branches for |v| >=
        // 1, and ClampDouble meets values outside its limits.
        std::uniform_real_distribution<float> audio(-1.2f, 1.2f);
        auto fill = [&](Buffer<float>& v, size_t n, auto& dist)
        {
            v.resize(n);
            for (auto& x : v)
                x = dist(rng);
        };
        fill(table, kWavetableSize, audio);
        fill(phases, kMax, unit);
        fill(params, kMax, unit);
        fill(in, 4 * kMax + 8, audio);  // room for stride 4
        fill(in2, 2 * kMax + 8, audio);
        // DirectConvolve64 starts at index 256 and looks back 63 samples, so it reads from 193 up
        // to 256 + 4095 = 4351, inside the 4608 allocated.
        fill(history, kMax + 512, audio);
        fill(taps, 64, audio);
        // Twice the block length because ComplexMulConj writes two floats per item. The buffer
        // starts as zeros.
        out.resize(2 * kMax + 8);
        din.assign(in.begin(), in.end());
        dout.resize(din.size());
        tablePointer = table.data();
        shaper.mix = 0.8f;
        shaper.threshold = 0.3f;
        shaper.outputGain = 1.1f;
        shaper.clipLevel = 1.0f;
        // The 0.7 is 1 - threshold, the width of the range left for the curve. It cancels in
        // inputScale * outputScale, which is 1.1941919 * 0.83738637 = 1, so the soft curve starts
        // with slope 1 and joins the straight part at the threshold without a kink.
        shaper.inputScale = 1.1941919f / 0.7f;
        shaper.outputScale = 0.83738637f * 0.7f;
        shaper.foldScale = 1.0f / 0.7f;
    }
};

// Built on first use and shared by all benchmarks, so the outputs carry over from one benchmark to
// the next.
Data& D()
{
    static Data d;
    return d;
}

using Body = void (*)(Data&, int32_t);

// The states of the pairs that carry history from call to call, reset before the agreement check.
ZWaveshaperState gAntialiasedState[2];
// First index as in gAntialiasedState, then the {w, F, slope} that ScalarAntialiased keeps.
double gScalarHistory[2][3];

void RunBlock(benchmark::State& state, Body body)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    Data& d = D();
    for (auto _ : state)
    {
        body(d, n);
        // Both outputs are marked as used, since a body writes only one of them and this function
        // does not know which.
        benchmark::DoNotOptimize(d.out.data());
        benchmark::DoNotOptimize(d.dout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Runs one body from fresh histories on the current outputs and returns what it wrote; the outputs are restored.
std::pair<std::vector<float>, std::vector<double>> Outputs(Body body, int32_t n)
{
    Data& d = D();
    // Bodies such as DirectConvolve64 and AccumulateStride2 add to what is already in out.
    // Restoring the contents afterwards lets kernel and scalar loop start from the same values.
    const std::vector<float> out(d.out.begin(), d.out.end());
    const std::vector<double> dout(d.dout.begin(), d.dout.end());
    for (ZWaveshaperState& s : gAntialiasedState)
        s = ZWaveshaperState{};
    for (double* h : gScalarHistory)
        std::fill_n(h, 3, 0.0);
    body(d, n);
    // The whole buffers are returned, not just the n items, so a stray write beyond the block
    // shows up in the comparison too. Plain vectors are used here, which leaves the arena
    // untouched.
    std::pair<std::vector<float>, std::vector<double>> written{{d.out.begin(), d.out.end()},
                                                               {d.dout.begin(), d.dout.end()}};
    std::copy(out.begin(), out.end(), d.out.begin());
    std::copy(dout.begin(), dout.end(), d.dout.begin());
    return written;
}

template <typename T>
bool Close(const std::vector<T>& x, const std::vector<T>& y)
{
    // The tolerance is absolute near zero and relative for large values: 1e-5 at y = 0, 4e-5 at y
    // = 3. The negated comparison makes a NaN on either side count as a difference. Both vectors
    // must have the same length.
    for (size_t i = 0; i < x.size(); ++i)
        if (!(std::fabs(x[i] - y[i]) <= T(1e-5) * (1 + std::fabs(y[i]))))
            return false;
    return true;
}

// The kernel, timed only after it wrote the same outputs as its scalar loop.
void RunKernel(benchmark::State& state, Body kernel, Body scalar)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    const auto k = Outputs(kernel, n), s = Outputs(scalar, n);
    if (!Close(k.first, s.first) || !Close(k.second, s.second))
    {
        // Returning before RunBlock means that no time is reported for a kernel with wrong
        // results.
        state.SkipWithError("kernel and scalar loop disagree");
        return;
    }
    RunBlock(state, kernel);
}

// --- Waveform -------------------------------------------------------------------------------------------------

inline float LinearRead(const float* t, float phi)
{
    // The table holds one period in 8192 entries, and the mask wraps both reads: phi = 1 gives
    // index 8192, which reads entry 0. For phi = 0.5001, x is 4096.8192, so entries 4096 and 4097
    // are mixed with f = 0.8192. phi must not be negative, as the cast truncates toward zero.
    const float x = 8192.0f * phi;
    const int32_t i = static_cast<int32_t>(x);
    const float f = x - static_cast<float>(i);
    const float a = t[i & 8191];
    return a + (t[(i + 1) & 8191] - a) * f;
}
inline float CubicRead(const float* t, float phi)
{
    const float x = 8192.0f * phi;
    const int32_t i = static_cast<int32_t>(x);
    const float f = x - static_cast<float>(i);
    // Four neighbours for a Catmull-Rom cubic, which gives exactly b at f = 0 and c at f = 1. At i
    // = 0 the mask turns -1 into 8191.
    const float a = t[(i - 1) & 8191], b = t[i & 8191], c = t[(i + 1) & 8191], e = t[(i + 2) & 8191];
    return b + f * ((c - a) * 0.5f + f * (a - 2.5f * b + 2.0f * c - 0.5f * e + f * (1.5f * (b - c) + 0.5f * (e - a))));
}

// The unary plus turns the lambda, which captures nothing, into the plain function pointer that
// Body requires.
const Body LookupLinear_kernel = +[](Data& d, int32_t n)
{ ZVectorKernels::WavetableLookupLinear(&d.tablePointer, d.out.data(), d.phases.data(), n); };
const Body LookupLinear_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d.out[i] = LinearRead(d.table.data(), d.phases[i]);
};
const Body LookupCubic_kernel = +[](Data& d, int32_t n)
{ ZVectorKernels::WavetableLookupCubic(&d.tablePointer, d.out.data(), d.phases.data(), n); };
const Body LookupCubic_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d.out[i] = CubicRead(d.table.data(), d.phases[i]);
};
const Body PhaseRamp_kernel = +[](Data& d, int32_t n) { ZVectorKernels::PhaseRamp(d.out.data(), 0.1, 0.0013, n); };
const Body PhaseRamp_scalar = +[](Data& d, int32_t n)
{
    // Phase as a 32-bit fraction of a period: 0.1 * 2^32 and 0.0013 * 2^32, truncated. These
    // constants must follow the arguments of the kernel call. Unsigned overflow is the wrap from 1
    // to 0, first met at i = 693, so only the block of 4096 exercises it.
    uint32_t c = 429496729u;
    const uint32_t inc = 5583457u;
    for (int32_t i = 0; i < n; ++i, c += inc)
        d.out[i] = static_cast<float>(c / 4294967295.0);
};
const Body WavetableCubic_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::WavetableCubic(&d.tablePointer, d.out.data(), 0.1, 0.0013, n); };
const Body WavetableCubic_scalar = +[](Data& d, int32_t n)
{
    uint32_t c = 429496729u;
    const uint32_t inc = 5583457u;
    const float* t = d.table.data();
    for (int32_t k = 0; k < n; ++k, c += inc)
    {
        // The top 13 bits are the table index, the low 19 bits the fraction. The first phase gives
        // index 819 and fraction 0.2, matching 0.1 * 8192 = 819.2.
        const uint32_t i = c >> 19;
        const float f = static_cast<float>(c & 0x7FFFF) * (1.0f / 524288.0f);
        const float a = t[(i - 1) & 8191], b = t[i & 8191], cc = t[(i + 1) & 8191], e = t[(i + 2) & 8191];
        d.out[k] = b + f * ((cc - a) * 0.5f +
                            f * (a - 2.5f * b + 2.0f * cc - 0.5f * e + f * (1.5f * (b - cc) + 0.5f * (e - a))));
    }
};
const Body Type13_kernel = +[](Data& d, int32_t n)
{ ZVectorKernels::WaveformType13(&d.tablePointer, d.out.data(), d.phases.data(), d.params.data(), 0, n, false); };
const Body Type13_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float phi = d.phases[i];
        const float p = d.params[i];
        // Keeps the break point between 0.01 and 0.99, so neither division below can be by zero.
        // With p = 0.5, m is 0.5, and phases 0.25 and 0.75 both read the table at 0.5: each side
        // of the break runs through a full table period.
        const float m = 0.98f * p + 0.01f;
        d.out[i] = LinearRead(d.table.data(), phi < m ? phi / m : 1.0f + (phi - 1.0f) / (1.0f - m));
    }
};
const Body Type27_kernel = +[](Data& d, int32_t n)
{ ZVectorKernels::WaveformType27(&d.tablePointer, d.out.data(), d.phases.data(), d.params.data(), 0, n, true); };
const Body Type27_scalar = +[](Data& d, int32_t n)
{
    const float* t = d.table.data();
    for (int32_t i = 0; i < n; ++i)
    {
        const float a = CubicRead(t, d.phases[i]);
        // The sample value becomes the next phase: -1 maps to 0, 0 to 0.5 and 1 to 1. The clamp is
        // needed because table values reach 1.2, which would give 1.1. The second pass feeds on
        // b1, and the parameter then blends from a to b2.
        const float b1 = CubicRead(t, std::fmin(std::fmax(0.5f * a + 0.5f, 0.0f), 1.0f));
        const float b2 = CubicRead(t, std::fmin(std::fmax(0.5f * b1 + 0.5f, 0.0f), 1.0f));
        d.out[i] = a + (b2 - a) * d.params[i];
    }
};
// The source starts one sample into the buffer so that the cubic can read w[-1] at position 0.
const Body PhaseBlockGenerate_kernel = +[](Data& d, int32_t n)
{ ZVectorKernels::PhaseBlockGenerate(d.out.data(), n, d.in.data() + 1, 2 * kMax, 0.5, 0.91); };
const Body PhaseBlockGenerate_scalar = +[](Data& d, int32_t n)
{
    const float* src = d.in.data() + 1;
    // Read position in 32.32 fixed point, starting at 0.5. One step later it is 1.41: the upper
    // half gives sample 1, the lower half the fraction 0.41. At n = 4096 the last position is
    // about 3727, well inside the input.
    int64_t p = int64_t{1} << 31;
    const int64_t s = static_cast<int64_t>(0.91 * 4294967296.0);
    for (int32_t j = 0; j < n; ++j, p += s)
    {
        const float* w = src + (p >> 32);
        const float f = static_cast<float>(static_cast<uint32_t>(p)) * (1.0f / 4294967296.0f);
        const float a = w[-1], b = w[0], c = w[1], e = w[2];
        d.out[j] =
            b + f * ((c - a) * 0.5f + f * (a - 2.5f * b + 2.0f * c - 0.5f * e + f * (1.5f * (b - c) + 0.5f * (e - a))));
    }
};

// --- Waveshaper -----------------------------------------------------------------------------------------------

template <typename Curve>
void ScalarShaper(Data& d, int32_t n, bool threshold, Curve term)
{
    const ZWaveshaper& w = d.shaper;
    // With x = 0 the first branch of m can never be taken, so one loop serves both variants.
    const float x = threshold ? w.threshold : 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float v = d.in[i];
        const float a = std::fabs(v);
        // Works on the magnitude; the sign is put back below. Beyond 1 the clip level applies
        // without the output gain. For v = 1.1, m is 1.0 and a mix of 0.8 gives (1.0 - 1.1) * 0.8
        // + 1.1 = 1.02.
        const float m = a < x ? w.outputGain * a : a < 1.0f ? w.outputGain * (term(a - x) + x) : w.clipLevel;
        const float y = v < 0.0f ? -m : m;
        d.out[i] = (y - v) * w.mix + v;
    }
}

// The memoryless shaper of one type, with or without the threshold, selected once.
template <bool Threshold, int32_t Type>
void ShaperKernel(Data& d, int32_t n)
{
    // Selected on the first call, which RunKernel makes during its agreement check, so the
    // selection itself is not timed.
    static const auto fn = ZVectorKernels::SelectShaper(false, Threshold, false, Type);
    fn(&d.shaper, nullptr, d.in.data(), d.out.data(), n);
}

// The soft curve of type 1: ko*(z - 0.15 z^2 - 0.15 z^3) at z = ki*s.
auto Soft2Term(const ZWaveshaper& w)
{
    // Copied out of w because the returned lambda outlives this call and must not refer to the
    // shaper.
    const float ki = w.inputScale, ko = w.outputScale;
    return [=](float s)
    {
        const float z = ki * s;
        return ko * (z - 0.15f * z * z - 0.15f * z * z * z);
    };
}

const Body ShaperSoft2_kernel = ShaperKernel<false, 1>;
const Body ShaperSoft2_scalar = +[](Data& d, int32_t n) { ScalarShaper(d, n, false, Soft2Term(d.shaper)); };
const Body ShaperSoft2Threshold_kernel = ShaperKernel<true, 1>;
const Body ShaperSoft2Threshold_scalar = +[](Data& d, int32_t n) { ScalarShaper(d, n, true, Soft2Term(d.shaper)); };
const Body ShaperClip2_kernel = ShaperKernel<false, 5>;
const Body ShaperClip2_scalar = +[](Data& d, int32_t n)
{
    const float ki = d.shaper.inputScale, ko = d.shaper.outputScale;
    ScalarShaper(d, n, false,
                 [=](float s)
                 {
                     const float z = ki * s;
                     // A rational approximation of tanh: z = 1 gives 28 / 36 = 0.778 where tanh
                     // gives 0.762. ShaperClip1 uses tanh itself.
                     return ko * (z * (z * z + 27.0f) / (9.0f * z * z + 27.0f));
                 });
};
const Body ShaperClip1_kernel = ShaperKernel<false, 4>;
const Body ShaperClip1_scalar = +[](Data& d, int32_t n)
{
    const float ki = d.shaper.inputScale, ko = d.shaper.outputScale;
    ScalarShaper(d, n, false, [=](float s) { return ko * std::tanh(ki * s); });
};
// The sample-serial mean slope of the antiderivative F (inside |v| <= 1, outside beyond), history {w, F, slope}.
template <typename Inside, typename Outside>
void ScalarAntialiased(Data& d, int32_t n, double* history, double c, Inside inside, Outside outside)
{
    // References into the caller's history, so the next block continues where this one ended. All
    // zeros is a valid start, because both antiderivatives used below are 0 at w = 0.
    double& pw = history[0];
    double& pf = history[1];
    double& slope = history[2];
    const float g = d.shaper.outputGain, mix = d.shaper.mix, even = d.shaper.evenAmount;
    for (int32_t i = 0; i < n; ++i)
    {
        const float v = d.in[i];
        const double w = static_cast<double>(v) * c;
        const double f = std::fabs(static_cast<double>(v)) <= 1.0 ? inside(w) : outside(w);
        // Equal neighbouring samples would give 0 / 0, so the previous slope is kept. Double
        // precision matters here, as small differences are divided by each other. From a zero
        // history, v = 1 with the Soft1 curve gives w = 1.5708 and F = 1, hence a slope of 0.637.
        if (std::fabs(w - pw) > 1e-10)
            slope = (f - pf) / (w - pw);
        const float y = static_cast<float>(slope) * g;
        // The smaller of the output's magnitude and its distance from the input. Its square
        // ignores the sign of v, so the added term pushes both half-waves the same way.
        const float e = std::fabs(y) < std::fabs(y - v) ? std::fabs(y) : std::fabs(y - v);
        d.out[i] = (y - v + even * e * e) * mix + v;
        pw = w;
        pf = f;
    }
}

// The antialiased shaper of one type, with the state of that type.
template <int32_t Type>
void AntialiasedKernel(Data& d, int32_t n)
{
    static const auto fn = ZVectorKernels::SelectShaper(true, false, false, Type);
    // The state array has two entries, so Type may only be 0 or 1.
    fn(&d.shaper, &gAntialiasedState[Type], d.in.data(), d.out.data(), n);
}

const Body ShaperAntialiasedSoft1_kernel = AntialiasedKernel<0>;
const Body ShaperAntialiasedSoft1_scalar = +[](Data& d, int32_t n)
{
    ScalarAntialiased(
        d, n, gScalarHistory[0], 1.5707963267948966, [](double w) { return 1.0 - std::cos(w); },
        [](double w) { return std::fabs(w) - 0.5707963267948966; });
};
const Body ShaperAntialiasedSoft2_kernel = AntialiasedKernel<1>;
const Body ShaperAntialiasedSoft2_scalar = +[](Data& d, int32_t n)
{
    // The inner function is the integral of the curve in Soft2Term, z - 0.15 z^2 - 0.15 z^3. The
    // outer one is a straight line that meets it at |w| = 1.1942, where both are 0.5516 and the
    // slope is 0.7248. Changing one constant alone would put a step into F.
    ScalarAntialiased(
        d, n, gScalarHistory[1], 1.1941918983186133,
        [](double w) { return w * w * (0.5 - 0.05 * std::fabs(w) - 0.0375 * w * w); },
        [](double w) { return 0.7248232177119183 * std::fabs(w) - 0.31394781631824953; });
};

// --- Block ----------------------------------------------------------------------------------------------------

const Body DirectConvolve64_kernel = +[](Data& d, int32_t n)
{ ZVectorKernels::DirectConvolve(d.history.data() + 256, d.out.data(), n, d.taps.data(), 64); };
const Body DirectConvolve64_scalar = +[](Data& d, int32_t n)
{
    const float* x = d.history.data() + 256;
    for (int32_t j = 0; j < n; ++j)
    {
        // Adds to the present output instead of replacing it.
        float acc = d.out[j];
        for (int32_t k = 0; k < 64; ++k)
            acc += d.taps[k] * x[j - k];
        d.out[j] = acc;
    }
};
const Body GatherStride2_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::GatherStrided(d.out.data(), d.in.data(), n, 2); };
const Body GatherStride2_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d.out[i] = d.in[2 * i];
};
const Body AccumulateStride2_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::AccumulateStrided(d.out.data(), d.in.data(), n, 2); };
const Body AccumulateStride2_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d.out[i] += d.in[2 * i];
};
const Body GatherStride4_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::GatherStrided(d.out.data(), d.in.data(), n, 4); };
const Body GatherStride4_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d.out[i] = d.in[4 * i];
};
const Body ComplexMulConj_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::ComplexMulConj(d.out.data(), d.in.data(), d.in2.data(), n); };
const Body ComplexMulConj_scalar = +[](Data& d, int32_t n)
{
    const float* a = d.in.data();
    const float* b = d.in2.data();
    for (int32_t i = 0; i < n; ++i)
    {
        // a times the conjugate of b, stored as real and imaginary parts in turn: 1 + 2i and 3 +
        // 4i give 11 + 2i.
        const float re = a[2 * i] * b[2 * i] + a[2 * i + 1] * b[2 * i + 1];
        const float im = a[2 * i + 1] * b[2 * i] - a[2 * i] * b[2 * i + 1];
        d.out[2 * i] = re;
        d.out[2 * i + 1] = im;
    }
};
const Body ChannelPowerSum3_kernel = +[](Data& d, int32_t n)
{
    const float* ch[3] = {d.in.data(), d.in2.data(), d.history.data()};
    ZVectorKernels::ChannelPowerSum(d.out.data(), ch, 3, n);
};
const Body ChannelPowerSum3_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d.out[i] = d.in[i] * d.in[i] + d.in2[i] * d.in2[i] + d.history[i] * d.history[i];
};
const Body RunningSum15_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::RunningSum(d.out.data(), d.in.data(), n, 15, true); };
const Body RunningSum15_scalar = +[](Data& d, int32_t n)
{
    const float* s = d.in.data();
    double behind = 0.0, ahead = 0.0;
    // The window of 15 is centred, from i - 7 to i + 7. ahead holds sample i and the seven after
    // it, behind the seven before it. Samples outside the block count as zero.
    for (int32_t i = 0; i < 8 && i < n; ++i)
        ahead += s[i];
    for (int32_t i = 0; i < n; ++i)
    {
        d.out[i] = static_cast<float>(behind + ahead);
        behind += s[i];
        if (i >= 7)
            behind -= s[i - 7];
        ahead -= s[i];
        if (i + 8 < n)
            ahead += s[i + 8];
    }
    // Always divides by 15, even where the window is cut off, so a constant input of 1 gives 8 /
    // 15 = 0.533 at the first sample. Negative averages become 0.
    for (int32_t i = 0; i < n; ++i)
        d.out[i] = std::fmax(d.out[i] * (1.0f / 15.0f), 0.0f);
};
const Body PowerCurveBlocks_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::PowerCurveBlocks(d.out.data(), d.in.data(), n, 3.0, 48000.0); };
const Body PowerCurveBlocks_scalar = +[](Data& d, int32_t n)
{
    const double c = 1.0 / (40.0 * n);
    const float e = static_cast<float>(3.0 * 0.16609640474436813);
    for (int32_t i = 0; i < n; ++i)
    {
        // v is 1200 * i / n, so i = 32 of 64 gives 600 and a weight of 600^0.498 = 24.2. The lower
        // limit of 1 avoids log(0) at i = 0 and makes the weight there 1.
        const float v = static_cast<float>(i * 48000.0 * c);
        d.out[i] = std::exp(e * std::log(std::fmax(v, 1.0f))) * d.in[i];
    }
};

// --- Double precision -----------------------------------------------------------------------------------------

const Body ClampDouble_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::ClampDouble(d.dout.data(), d.din.data(), n, -0.5, 0.5); };
const Body ClampDouble_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        // A NaN would come out as 0.5, since a failed comparison picks the limit.
        const double m = d.din[i] < 0.5 ? d.din[i] : 0.5;
        d.dout[i] = m > -0.5 ? m : -0.5;
    }
};
const Body MulConstAddConstDouble_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::MulConstAddConstDouble(d.dout.data(), d.din.data(), n, 0.7, 0.1); };
const Body MulConstAddConstDouble_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d.dout[i] = d.din[i] * 0.7 + 0.1;
};
const Body ComplexNormalizeDouble_kernel =
    +[](Data& d, int32_t n) { ZVectorKernels::ComplexNormalizeDouble(d.dout.data(), d.din.data(), n); };
const Body ComplexNormalizeDouble_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = d.din[2 * i], y = d.din[2 * i + 1];
        // The limit applies to the squared length and keeps a pair of zeros at zero instead of
        // NaN. The pair 0.3, 0.4 has f = 2 and becomes 0.6, 0.8.
        const double f = 1.0 / std::sqrt(std::fmax(y * y + x * x, 1e-10));
        d.dout[2 * i] = x * f;
        d.dout[2 * i + 1] = y * f;
    }
};
const Body RampDouble_kernel = +[](Data& d, int32_t n) { ZVectorKernels::RampDouble(d.dout.data(), n, 0.25, 0.001); };
const Body RampDouble_scalar = +[](Data& d, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d.dout[i] = 0.25 + i * 0.001;
};

// Needs a name_kernel and a name_scalar defined above. The kernel goes through the agreement check
// first; the scalar loop is the reference and is timed directly.
#define KERNEL_PAIR(name)                                                                                              \
    BENCHMARK_CAPTURE(RunKernel, name##_kernel, name##_kernel, name##_scalar)->Arg(64)->Arg(512)->Arg(4096);           \
    BENCHMARK_CAPTURE(RunBlock, name##_scalar, name##_scalar)->Arg(64)->Arg(512)->Arg(4096)

KERNEL_PAIR(LookupLinear);
KERNEL_PAIR(LookupCubic);
KERNEL_PAIR(PhaseRamp);
KERNEL_PAIR(WavetableCubic);
KERNEL_PAIR(Type13);
KERNEL_PAIR(Type27);
KERNEL_PAIR(PhaseBlockGenerate);
KERNEL_PAIR(ShaperSoft2);
KERNEL_PAIR(ShaperSoft2Threshold);
KERNEL_PAIR(ShaperClip2);
KERNEL_PAIR(ShaperClip1);
KERNEL_PAIR(ShaperAntialiasedSoft1);
KERNEL_PAIR(ShaperAntialiasedSoft2);
KERNEL_PAIR(DirectConvolve64);
KERNEL_PAIR(GatherStride2);
KERNEL_PAIR(AccumulateStride2);
KERNEL_PAIR(GatherStride4);
KERNEL_PAIR(ComplexMulConj);
KERNEL_PAIR(ChannelPowerSum3);
KERNEL_PAIR(RunningSum15);
KERNEL_PAIR(PowerCurveBlocks);
KERNEL_PAIR(ClampDouble);
KERNEL_PAIR(MulConstAddConstDouble);
KERNEL_PAIR(ComplexNormalizeDouble);
KERNEL_PAIR(RampDouble);
}  // namespace
