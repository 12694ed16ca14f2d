#pragma once
// Per-processor binding of the kernel table entries.
//
// Every entry of the table is a ZKernelEntry: an atomic function pointer, constant-initialised to its slot's
// resolver, so a slot can be called before anything else in the library has run. The first call picks the kernel
// for the processor's instruction-set level, stores it into the entry and forwards the call; later calls load
// the entry (relaxed: a plain load on x86-64) and call the kernel. Any thread may make a first call at any time;
// ZVectorKernels::Prepare binds every slot up front so that no first call lands on an audio thread.
//
// A family declares its slots in its header, with the slot number as part of the entry's type (the one place
// where the number is written):
//     namespace ZVectorKernels { extern ZKernelEntry<ClampFn, 42> Clamp; }
// and defines them in its source, naming the slot's kernels:
//     namespace ZVectorKernels { constinit decltype(Clamp) Clamp{ZKernelSlot<Clamp, ZKernelsSSE2::Clamp>{}}; }
// The 256-bit and 512-bit kernels are optional parameters; until those builds exist every level runs the SSE2 kernel.

#include <atomic>
#include <cstdint>
#include <type_traits>

// The processor's instruction-set level, 0 to 9 (8: AVX2 + FMA + BMI2, 9: AVX-512 F + BW + DQ + VL with OS
// support).
// Detected once per process and published with one atomic store; thread-safe, no lock, no allocation after the first
// call.
int32_t GetCPUFeatureLevel();
// Caps the level GetCPUFeatureLevel answers from now on (never above the processor's own; below 0: the processor's
// own again) and returns the level in effect, so that tests and benchmarks run the narrower builds on a wide
// processor. Not while audio runs: ZVectorKernels::UseLevel also rebinds the table.
int32_t LimitCPUFeatureLevel(int32_t level);

namespace ZVectorKernels
{
// Levels at which the wider builds take over.
constexpr int32_t kLevelAvx2 = 8;
constexpr int32_t kLevelAvx512 = 9;

template <typename Fn, int32_t Slot>
class ZKernelEntry;

// One slot of the table. Calling the entry calls whatever it holds at that moment; Load gives that pointer for
// callers that keep a copy (a copy of the resolver still works: it binds again and runs the kernel).
template <typename R, typename... A, int32_t Slot>
class ZKernelEntry<R (*)(A...), Slot>
{
public:
    using Fn = R (*)(A...);
    static constexpr int32_t kSlot = Slot;

    // Binding knowledge comes from a ZKernelSlot naming this entry and its kernels.
    template <typename SlotKernels>
    constexpr explicit ZKernelEntry(SlotKernels) noexcept
        : fn_(&SlotKernels::Resolve), resolver_(&SlotKernels::Resolve), kernelFor_(&SlotKernels::KernelFor)
    {
    }
    ZKernelEntry(const ZKernelEntry&) = delete;
    ZKernelEntry& operator=(const ZKernelEntry&) = delete;

    // Any thread; no lock, no allocation once bound.
    R operator()(A... args) const { return fn_.load(std::memory_order_relaxed)(args...); }

    Fn Load() const noexcept { return fn_.load(std::memory_order_relaxed); }
    // Whether the entry holds f now.
    friend bool operator==(const ZKernelEntry& entry, Fn f) noexcept { return entry.Load() == f; }
    // The entry's initial value.
    Fn Resolver() const noexcept { return resolver_; }
    // The kernel that a processor of the given level runs.
    Fn KernelFor(int32_t level) const { return kernelFor_(level); }
    // Stores the kernel of the given level into the entry and returns it. Any thread.
    Fn Bind(int32_t level)
    {
        const Fn kernel = kernelFor_(level);
        fn_.store(kernel, std::memory_order_relaxed);
        return kernel;
    }

private:
    std::atomic<Fn> fn_;
    const Fn resolver_;
    Fn (*const kernelFor_)(int32_t);
};

template <typename T>
struct ZIsKernelEntry : std::false_type
{
};
template <typename Fn, int32_t Slot>
struct ZIsKernelEntry<ZKernelEntry<Fn, Slot>> : std::true_type
{
};

template <auto& Entry, auto Sse2, auto Avx2, auto Avx512, typename Fn>
struct ZKernelSlotImpl;

template <auto& Entry, auto Sse2, auto Avx2, auto Avx512, typename R, typename... A>
struct ZKernelSlotImpl<Entry, Sse2, Avx2, Avx512, R (*)(A...)>
{
    using Fn = R (*)(A...);
    using EntryType = std::remove_cvref_t<decltype(Entry)>;
    static_assert(ZIsKernelEntry<EntryType>::value, "a slot binds a ZKernelEntry");
    static_assert(std::is_same_v<typename EntryType::Fn, Fn>, "entry type differs from its kernels");
    static_assert(std::is_same_v<decltype(Avx2), Fn> && std::is_same_v<decltype(Avx512), Fn>,
                  "every build of a slot has the slot's signature");

    // The kernel that a processor of the given level runs.
    static constexpr Fn KernelFor(int32_t level)
    {
        return level >= kLevelAvx512 ? Avx512 : level == kLevelAvx2 ? Avx2 : Sse2;
    }

    // The entry's initial value: binds the slot, then runs the kernel with the unchanged arguments.
    static R Resolve(A... args) { return Entry.Bind(GetCPUFeatureLevel())(args...); }
};

template <auto& Entry, auto Sse2, auto Avx2 = Sse2, auto Avx512 = Avx2>
struct ZKernelSlot : ZKernelSlotImpl<Entry, Sse2, Avx2, Avx512, decltype(Sse2)>
{
};
}
