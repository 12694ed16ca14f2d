#pragma once
// Mono samples handed from the audio thread to a thread that analyses them, without a lock: the analysers'
// and the automatic equaliser's captures. Bounded: a block that does not fit is dropped whole and counted, so the
// audio thread never waits and never allocates.

#include "library/dsp/common/ZLargePageArena.h"

#include <atomic>
#include <cstdint>

// Mono samples from the audio thread (one producer) to the thread that analyses them (one consumer).
class ZSampleHandOver
{
public:
    ZSampleHandOver() = default;
    ZSampleHandOver(const ZSampleHandOver&) = delete;
    ZSampleHandOver& operator=(const ZSampleHandOver&) = delete;
    ~ZSampleHandOver() { Release(); }
    // Room for capacity samples (rounded up to a power of two). Set-up only (allocates), nothing queued.
    void Reserve(int32_t capacity);
    // Audio thread: appends the block whole, or drops it whole when it does not fit. No lock, no allocation.
    bool Push(const float* samples, int32_t n);
    // Consumer: takes up to n samples; returns how many.
    int32_t Pop(float* samples, int32_t n);
    // Consumer: forgets what is queued.
    void Discard() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }
    // Samples queued now (either side; the other may be moving it).
    int32_t GetQueued() const
    {
        return int32_t(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
    }
    int64_t GetDropped() const { return dropped_.load(std::memory_order_relaxed); }
    int32_t GetCapacity() const { return int32_t(buffer_.size()); }

private:
    // The room back to the large-page arena known zero (cleared first where a capture pushed). Set-up.
    void Release();

    // Zero as it comes from the arena, its pages touched at the reserve: no megabyte cleared for every instance,
    // most of which never capture.
    ZLargePageFloats buffer_;
    // Set by the first push into the room (audio thread); read once no push can run.
    std::atomic<bool> pushed_{false};
    uint32_t mask_ = 0;
    std::atomic<uint32_t> write_{0};
    std::atomic<uint32_t> read_{0};
    std::atomic<int64_t> dropped_{0};
};
