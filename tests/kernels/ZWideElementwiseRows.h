#pragma once
// The elementwise rows whose formula is the same in both wide builds (and in the SSE2 build, within the row's
// tolerance): each takes the kernel of its slot as the build's tests pick it for a level.

#include "library/kernels/ZVectorKernels.h"

#include "tests/kernels/ZWideKernelRows.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace widekerneltest
{
// The arrays of a row's element type: F(k) for float, D(k) for double.
template <typename T>
T* ArrayOf(Io& io, int k)
{
    if constexpr (sizeof(T) == sizeof(float))
        return io.F(k);
    else
        return io.D(k);
}

// Rows that come in a float and a double form (the double rows mark themselves when added).
template <typename T>
Row NegateRowOf(const char* name, int32_t slot, KernelOfLevel<void (*)(T*, int32_t)> kernel)
{
    return {name,
            slot,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(ArrayOf<T>(io, 0), n); },
            [](Io& io, int32_t n) { Each(n, [&](int32_t i) { ArrayOf<T>(io, 0)[i] = -ArrayOf<T>(io, 0)[i]; }); },
            -2,
            2,
            0.0};
}

template <typename T>
Row Pow4RowOf(const char* name, int32_t slot, KernelOfLevel<void (*)(T*, const T*, int32_t)> kernel)
{
    return {name,
            slot,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(ArrayOf<T>(io, 0), ArrayOf<T>(io, 1), n); },
            [](Io& io, int32_t n)
            {
                Each(n,
                     [&](int32_t i)
                     {
                         const T s = ArrayOf<T>(io, 1)[i] * ArrayOf<T>(io, 1)[i];
                         ArrayOf<T>(io, 0)[i] = s * s;
                     });
            },
            -2,
            2,
            0.0,
            1};
}

template <typename T>
Row SwapRowOf(const char* name, int32_t slot, KernelOfLevel<void (*)(T*, T*, int32_t)> kernel)
{
    return {name,
            slot,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(ArrayOf<T>(io, 0), ArrayOf<T>(io, 1), n); },
            [](Io& io, int32_t n)
            { Each(n, [&](int32_t i) { std::swap(ArrayOf<T>(io, 0)[i], ArrayOf<T>(io, 1)[i]); }); },
            -2,
            2,
            0.0};
}

inline Row NegateRow(KernelOfLevel<FnOf<ZVectorKernels::Negate>> k) { return NegateRowOf<float>("Negate", 36, k); }
inline Row Pow4Row(KernelOfLevel<FnOf<ZVectorKernels::Pow4>> k) { return Pow4RowOf<float>("Pow4", 67, k); }
inline Row SwapRow(KernelOfLevel<FnOf<ZVectorKernels::Swap>> k) { return SwapRowOf<float>("Swap", 80, k); }
inline Row NegateDoubleRow(KernelOfLevel<FnOf<ZVectorKernels::NegateDouble>> k)
{
    return NegateRowOf<double>("NegateDouble", 117, k);
}
inline Row Pow4DoubleRow(KernelOfLevel<FnOf<ZVectorKernels::Pow4Double>> k)
{
    return Pow4RowOf<double>("Pow4Double", 125, k);
}
inline Row SwapDoubleRow(KernelOfLevel<FnOf<ZVectorKernels::SwapDouble>> k)
{
    return SwapRowOf<double>("SwapDouble", 126, k);
}

inline Row AnyAboveThresholdRow(KernelOfLevel<FnOf<ZVectorKernels::AnyAboveThreshold>> kernel)
{
    return {"AnyAboveThreshold",
            35,
            [=](int32_t level, Io& io, int32_t n)
            {
                // Quiet blocks with one loud sample at a varying place, and a block that is quiet throughout.
                float* x = io.F(0);
                for (int32_t i = 0; i < n; ++i)
                    x[i] *= 1e-3f;
                io.result[0] = kernel(level)(x, n, 0.5f);
                if (n > 0)
                    x[(n * 7) / 9] = -0.75f;
                io.result[1] = kernel(level)(x, n, 0.5f);
            },
            [](Io& io, int32_t n)
            {
                float* x = io.F(0);
                const auto any = [&]
                {
                    for (int32_t i = 0; i < n; ++i)
                        if (std::fabs(x[i]) >= 0.5f)
                            return 1.0;
                    return 0.0;
                };
                for (int32_t i = 0; i < n; ++i)
                    x[i] *= 1e-3f;
                io.result[0] = any();
                if (n > 0)
                    x[(n * 7) / 9] = -0.75f;
                io.result[1] = any();
            },
            -2.0f,
            2.0f,
            0.0,
            -1,
            true,
            false};
}

inline Row ModConstRow(KernelOfLevel<FnOf<ZVectorKernels::ModConst>> kernel)
{
    return {"ModConst",
            38,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), n, 0.37f); },
            [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = std::fmod(io.F(1)[i], 0.37f); }); },
            -50,
            50,
            0.0,
            1};
}

inline Row ModRow(KernelOfLevel<FnOf<ZVectorKernels::Mod>> kernel)
{
    return {"Mod",
            39,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n); },
            [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = std::fmod(io.F(1)[i], io.F(2)[i]); }); },
            -50,
            50,
            0.0,
            1};
}

inline Row FracRow(KernelOfLevel<FnOf<ZVectorKernels::Frac>> kernel)
{
    return {"Frac",
            40,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), n); },
            [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = io.F(1)[i] - std::floor(io.F(1)[i]); }); },
            -40,
            40,
            0.0,
            1};
}

// The byte scrambler over the bytes of the first array (n bytes, from a key that the result carries).
inline Row ScrambleBytesRow(KernelOfLevel<FnOf<ZVectorKernels::ScrambleBytes>> kernel)
{
    return {"ScrambleBytes",
            154,
            [=](int32_t level, Io& io, int32_t n)
            {
                uint8_t key = 0x5c;
                kernel(level)(reinterpret_cast<uint8_t*>(io.F(0)), n, key);
                io.result[0] = key;
            },
            [](Io& io, int32_t n)
            {
                uint8_t key = 0x5c;
                uint8_t* bytes = reinterpret_cast<uint8_t*>(io.F(0));
                for (int32_t i = 0; i < n; ++i)
                {
                    bytes[i] ^= key;
                    key = uint8_t(uint8_t(key + ZVectorKernels::kScrambleAddend) ^ ZVectorKernels::kScrambleMask);
                }
                io.result[0] = key;
            },
            -2,
            2,
            0.0};
}

inline Row SubFromConstRow(KernelOfLevel<FnOf<ZVectorKernels::SubFromConst>> kernel)
{
    return {"SubFromConst",
            41,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), n, 0.75f); },
            [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = 0.75f - io.F(1)[i]; }); },
            -2,
            2,
            0.0,
            1};
}

inline Row DifferenceRow(KernelOfLevel<FnOf<ZVectorKernels::Difference>> kernel)
{
    return {"Difference",
            43,
            [=](int32_t level, Io& io, int32_t n) { io.result[0] = kernel(level)(io.F(0), io.F(1), n, 0.4f); },
            [](Io& io, int32_t n)
            {
                float prev = 0.4f;
                Each(n,
                     [&](int32_t i)
                     {
                         const float x = io.F(1)[i];
                         io.F(0)[i] = x - prev;
                         prev = x;
                     });
                io.result[0] = prev;
            },
            -2,
            2,
            0.0,
            1};
}

inline Row SecondDifferenceRow(KernelOfLevel<FnOf<ZVectorKernels::SecondDifference>> kernel)
{
    return {"SecondDifference",
            44,
            [=](int32_t level, Io& io, int32_t n)
            {
                float s = 0.1f, p = -0.2f;
                kernel(level)(io.F(0), io.F(1), n, s, p);
                io.result[0] = s;
                io.result[1] = p;
            },
            [](Io& io, int32_t n)
            {
                float s = 0.1f, p = -0.2f;
                Each(n,
                     [&](int32_t i)
                     {
                         const float x = io.F(1)[i];
                         const float e = x - s;
                         io.F(0)[i] = e - p;
                         s = x;
                         p = e;
                     });
                io.result[0] = s;
                io.result[1] = p;
            },
            -2,
            2,
            0.0,
            1};
}

inline Row DeinterleaveRow(KernelOfLevel<FnOf<ZVectorKernels::Deinterleave>> kernel)
{
    return {"Deinterleave",
            45,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n); },
            [](Io& io, int32_t n)
            {
                for (int32_t k = 0; k < n / 2; ++k)
                {
                    io.F(0)[k] = io.F(2)[2 * k];
                    io.F(1)[k] = io.F(2)[2 * k + 1];
                }
            },
            -2,
            2,
            0.0};
}

inline Row ScaleToTwoRow(KernelOfLevel<FnOf<ZVectorKernels::ScaleToTwo>> kernel)
{
    return {"ScaleToTwo",
            54,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n, 0.6f); },
            [](Io& io, int32_t n)
            {
                Each(n,
                     [&](int32_t i)
                     {
                         const float c = 0.6f * io.F(2)[i];
                         io.F(1)[i] = c;
                         io.F(0)[i] = c;
                     });
            },
            -2,
            2,
            0.0,
            2};
}

inline Row ScaleAccumulateTwoRow(KernelOfLevel<FnOf<ZVectorKernels::ScaleAccumulateTwo>> kernel)
{
    return {"ScaleAccumulateTwo",
            55,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n, 0.6f); },
            [](Io& io, int32_t n)
            {
                Each(n,
                     [&](int32_t i)
                     {
                         const float c = 0.6f * io.F(2)[i];
                         io.F(0)[i] = c + io.F(0)[i];
                         io.F(1)[i] = c + io.F(1)[i];
                     });
            },
            -2,
            2,
            0.0};
}

inline Row MulToTwoRow(KernelOfLevel<FnOf<ZVectorKernels::MulToTwo>> kernel)
{
    return {"MulToTwo",
            56,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), io.F(3), n); },
            [](Io& io, int32_t n)
            {
                Each(n,
                     [&](int32_t i)
                     {
                         const float c = io.F(3)[i] * io.F(2)[i];
                         io.F(1)[i] = c;
                         io.F(0)[i] = c;
                     });
            },
            -2,
            2,
            0.0,
            2};
}

inline Row MulAccumulateTwoRow(KernelOfLevel<FnOf<ZVectorKernels::MulAccumulateTwo>> kernel)
{
    return {"MulAccumulateTwo",
            57,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), io.F(3), n); },
            [](Io& io, int32_t n)
            {
                Each(n,
                     [&](int32_t i)
                     {
                         const float c = io.F(3)[i] * io.F(2)[i];
                         io.F(0)[i] = c + io.F(0)[i];
                         io.F(1)[i] = c + io.F(1)[i];
                     });
            },
            -2,
            2,
            0.0};
}

inline Row MulMulConstRow(KernelOfLevel<FnOf<ZVectorKernels::MulMulConst>> kernel)
{
    return {"MulMulConst",
            58,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n, 0.8f); },
            [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = (0.8f * io.F(1)[i]) * io.F(2)[i]; }); },
            -2,
            2,
            1e-6,
            1};
}

inline Row MulMulConstAddRow(KernelOfLevel<FnOf<ZVectorKernels::MulMulConstAdd>> kernel)
{
    return {"MulMulConstAdd",
            59,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n, 0.8f); },
            [](Io& io, int32_t n)
            { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(2)[i], 0.8f * io.F(1)[i], io.F(0)[i]); }); },
            -2,
            2,
            1e-5,
            1};
}

inline Row MixTwoRow(KernelOfLevel<FnOf<ZVectorKernels::MixTwo>> kernel)
{
    return {"MixTwo",
            60,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n, 0.4f, -1.1f); },
            [](Io& io, int32_t n)
            { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(-1.1f, io.F(2)[i], 0.4f * io.F(1)[i]); }); },
            -2,
            2,
            1e-5,
            1};
}

inline Row MixInPlaceRow(KernelOfLevel<FnOf<ZVectorKernels::MixInPlace>> kernel)
{
    return {"MixInPlace",
            61,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), n, 0.4f, -1.1f); },
            [](Io& io, int32_t n)
            { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(-1.1f, io.F(1)[i], 0.4f * io.F(0)[i]); }); },
            -2,
            2,
            1e-5,
            1};
}

inline Row MixTwoVarRow(KernelOfLevel<FnOf<ZVectorKernels::MixTwoVar>> kernel)
{
    return {"MixTwoVar",
            62,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n, io.F(3), io.F(4)); },
            [](Io& io, int32_t n)
            { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(4)[i], io.F(2)[i], io.F(3)[i] * io.F(1)[i]); }); },
            -2,
            2,
            1e-5,
            1};
}

inline Row MixInPlaceVarRow(KernelOfLevel<FnOf<ZVectorKernels::MixInPlaceVar>> kernel)
{
    return {"MixInPlaceVar",
            63,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), n, io.F(3), io.F(4)); },
            [](Io& io, int32_t n)
            { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(4)[i], io.F(1)[i], io.F(3)[i] * io.F(0)[i]); }); },
            -2,
            2,
            1e-5,
            1};
}

inline Row LerpRow(KernelOfLevel<FnOf<ZVectorKernels::Lerp>> kernel)
{
    return {"Lerp",
            65,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), io.F(2), n, io.F(3)); },
            [](Io& io, int32_t n)
            { Each(n, [&](int32_t i) { io.F(0)[i] = Fma(io.F(2)[i] - io.F(1)[i], io.F(3)[i], io.F(1)[i]); }); },
            -2,
            2,
            1e-5,
            1};
}

inline Row AddRow(KernelOfLevel<FnOf<ZVectorKernels::Add>> kernel)
{
    return {"Add",
            70,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.F(0), io.F(1), n); },
            [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = io.F(0)[i] + io.F(1)[i]; }); },
            -2,
            2,
            0.0,
            1};
}

inline Row CubeDoubleRow(KernelOfLevel<FnOf<ZVectorKernels::CubeDouble>> kernel)
{
    return {"CubeDouble",
            124,
            [=](int32_t level, Io& io, int32_t n) { kernel(level)(io.D(0), io.D(1), n); },
            [](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.D(0)[i] = (io.D(1)[i] * io.D(1)[i]) * io.D(1)[i]; }); },
            -2,
            2,
            0.0,
            1};
}

// The constant-depth modulation rows (slots 84 to 87): x + d*a, x - d*a, and x moved by d towards max(a, x) and
// min(a, x).
inline void AddConstDepthRows(std::vector<Row>& rows, float a, float depth,
                              KernelOfLevel<FnOf<ZVectorKernels::AddConstDepth>> add,
                              KernelOfLevel<FnOf<ZVectorKernels::SubConstDepth>> sub,
                              KernelOfLevel<FnOf<ZVectorKernels::MaxConstDepth>> max,
                              KernelOfLevel<FnOf<ZVectorKernels::MinConstDepth>> min)
{
    rows.push_back({"AddConstDepth", 84, [=](int32_t level, Io& io, int32_t n) { add(level)(io.F(0), n, a, depth); },
                    [=](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = io.F(0)[i] + depth * a; }); }, -2, 2,
                    0.0});
    rows.push_back({"SubConstDepth", 85, [=](int32_t level, Io& io, int32_t n) { sub(level)(io.F(0), n, a, depth); },
                    [=](Io& io, int32_t n) { Each(n, [&](int32_t i) { io.F(0)[i] = io.F(0)[i] - depth * a; }); }, -2, 2,
                    0.0});
    for (const bool upper : {true, false})
        rows.push_back({upper ? "MaxConstDepth" : "MinConstDepth", upper ? 86 : 87,
                        [=](int32_t level, Io& io, int32_t n) { (upper ? max : min)(level)(io.F(0), n, a, depth); },
                        [=](Io& io, int32_t n)
                        {
                            Each(n,
                                 [&](int32_t i)
                                 {
                                     const float x = io.F(0)[i];
                                     io.F(0)[i] = Fma((upper ? VMax(a, x) : VMin(a, x)) - x, depth, x);
                                 });
                        },
                        -2, 2, 1e-6});
}
}
