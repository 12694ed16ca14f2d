#pragma once
// The process's reserve of zeroed float memory whose pages are written already: what audio that must have memory
// at once takes (a stage asleep since its set-up that a control wakes), without allocating and without a page's
// first write on the audio thread. One reserve serves every instance in the process: each names the pieces it may
// take at once (a Claim), and the reserve holds, for each size, as many pieces as the largest claim names, not the
// sum of the claims. A piece taken is exchanged for the memory it replaces, which a worker gives back; the worker
// then makes the piece again.
//
// Threads: Take on any thread, the audio thread too (lock-free: no allocation, no system call, no wait); the rest
// on set-up or worker threads.

#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/common/ZLargePageArena.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class ZWrittenReserve
{
public:
    // The pieces one taker may take at once, held in the reserve while the claim lives (and after, until a
    // worker's refill finds them beyond every claim). Set-up thread.
    class Claim
    {
    public:
        explicit Claim(ZWrittenReserve& reserve) : reserve_(reserve) {}
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        // The sizes (floats) of the pieces; the reserve is brought to them before this returns. Claims of one group
        // (the parts of one plug-in instance, which may all take theirs in one block) add up; groups share.
        void Set(std::vector<size_t> sizes, const void* group = nullptr);
        ZWrittenReserve& GetReserve() const { return reserve_; }

    private:
        ZWrittenReserve& reserve_;
    };

    // The process's reserve. Never destroyed: a worker may refill it while static destructors run.
    static ZWrittenReserve& Get();

    // workerRefills false: only Refill and claims make pieces (a reserve of its own, in a test).
    explicit ZWrittenReserve(bool workerRefills = true) : workerRefills_(workerRefills) {}
    ZWrittenReserve(const ZWrittenReserve&) = delete;
    ZWrittenReserve& operator=(const ZWrittenReserve&) = delete;
    ~ZWrittenReserve();

    // Exchanges memory for the smallest ready piece of at least count floats (all zero, its pages written) and
    // asks a worker to make it again; what memory held goes to the reserve, to be given back off this thread.
    // False, memory unchanged, when no such piece is ready.
    bool Take(size_t count, ZLargePageFloats& memory);
    // Gives back what takes left and makes the pieces the claims name; with trim, frees the ready pieces beyond
    // them (a claim's own refill keeps them: see SetClaim). Set-up or worker thread.
    void Refill(bool trim = true);
    // Refill on a worker of the default pool; from any thread.
    void RequestRefill();
    // Gives back every piece, ready or given back (the module's unload: nothing would find them again). Not on the
    // audio thread.
    void ReleaseAll();

    int32_t GetReadyCount() const;
    size_t GetReadyFloats() const;
    // Takes that found no piece ready.
    int64_t GetMissCount() const { return misses_.load(std::memory_order_relaxed); }

private:
    class RefillTask final : public ZTask
    {
    public:
        explicit RefillTask(ZWrittenReserve& reserve) : reserve_(reserve) {}
        void Execute(ZWorkerPool&, ZWorkerThread&) override { reserve_.Refill(); }

    private:
        ZWrittenReserve& reserve_;
    };

    enum : int32_t
    {
        kEmpty,
        kReady,
        kBusy,
        kGivenBack,  // a taker's memory, to be given back
    };
    struct Slot
    {
        std::atomic<int32_t> state{kEmpty};
        std::atomic<size_t> size{0};
        ZLargePageFloats piece;  // owned by whoever moved the state away from kReady or kGivenBack
    };
    static constexpr size_t kSlots = 256;

    // Frees a slot's piece; the caller moved the slot to kBusy.
    static void EmptySlot(Slot& slot);
    void SetClaim(const Claim* claim, std::vector<size_t> sizes, const void* group, bool refill);
    // The pieces the claims name: per size, the most any group's claims name together (lock held).
    std::vector<size_t> TargetLocked() const;

    ZLock lock_;  // claims and refills; never the audio thread
    struct Claimed
    {
        const Claim* claim;
        const void* group;  // the claim itself when null
        std::vector<size_t> sizes;
    };
    std::vector<Claimed> claims_;
    std::array<Slot, kSlots> slots_;
    std::atomic<int64_t> misses_{0};
    const bool workerRefills_;
    RefillTask refill_{*this};
};
