#pragma once
// Lazy per-processor binding of the kernel table entries.
//
// Every entry of the table is a plain function-pointer variable, constant-initialised to its slot's resolver,
// so a slot can be called before anything else in the library has run. The first call picks the kernel for the
// processor's instruction-set level, stores it into the entry with one atomic pointer store and forwards the call.
//
// A family declares its slots in its header:
//     namespace ZVectorKernels { using ClampFn = void (*)(float*, const float*, int32_t, float, float); extern ClampFn
//     Clamp; }
// and defines them in its source:
//     namespace ZVectorKernels { constinit ClampFn Clamp = ZKernelSlot<Clamp, ZKernelsSSE2::Clamp>::Resolve; }
// The 256-bit and 512-bit kernels are optional parameters; until those builds exist every level runs the SSE2 kernel.

#include <atomic>
#include <cstdint>
#include <type_traits>

// The processor's instruction-set level, 0 to 9 (8: AVX2 + FMA + BMI2, 9: AVX-512 F + BW with OS support).
// Detected once per process and published with one atomic store; thread-safe, no lock, no allocation after the first
// call.
int32_t GetCPUFeatureLevel();

namespace ZVectorKernels
{
// Levels at which the wider builds take over.
constexpr int32_t kLevelAvx2 = 8;
constexpr int32_t kLevelAvx512 = 9;

template <auto& Entry, auto Sse2, auto Avx2, auto Avx512, typename Fn>
struct ZKernelSlotImpl;

template <auto& Entry, auto Sse2, auto Avx2, auto Avx512, typename R, typename... A>
struct ZKernelSlotImpl<Entry, Sse2, Avx2, Avx512, R (*)(A...)>
{
    using Fn = R (*)(A...);
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(Entry)>, Fn>, "entry type differs from its kernels");
    static_assert(std::is_same_v<decltype(Avx2), Fn> && std::is_same_v<decltype(Avx512), Fn>,
                  "every build of a slot has the slot's signature");

    // The kernel that a processor of the given level runs.
    static constexpr Fn KernelFor(int32_t level)
    {
        return level >= kLevelAvx512 ? Avx512 : level == kLevelAvx2 ? Avx2 : Sse2;
    }

    // Stores the kernel of the given level into the entry and returns it. Callable from any thread.
    static Fn Bind(int32_t level)
    {
        const Fn kernel = KernelFor(level);
        std::atomic_ref<Fn>(Entry).store(kernel, std::memory_order_relaxed);
        return kernel;
    }

    // The entry's initial value: binds the slot, then runs the kernel with the unchanged arguments.
    static R Resolve(A... args) { return Bind(GetCPUFeatureLevel())(args...); }
};

template <auto& Entry, auto Sse2, auto Avx2 = Sse2, auto Avx512 = Avx2>
struct ZKernelSlot : ZKernelSlotImpl<Entry, Sse2, Avx2, Avx512, decltype(Sse2)>
{
};
}
