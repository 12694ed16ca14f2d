/*
 * Each draw steps the calling thread's innermost scoped sequence or, when it has none, the state
 * shared by the whole process.
 */
#include "library/core/ZRandomState.h"

#include "platform/ZClock.h"

#include <atomic>

namespace
{
std::atomic<uint64_t>& RandomState() noexcept
{
    // Being function-local, it is seeded even for a draw made by an earlier static initialiser.
    static std::atomic<uint64_t> state(platform::MonotonicMilliseconds() & ZRandomState::kMask);
    return state;
}

// Seeded when the library is loaded, not at the first draw.
[[maybe_unused]] const bool gRandomSeededAtLoad = (RandomState(), true);

thread_local ZRandomState::ScopedSequence* tlsSequence = nullptr;
}  // namespace

ZRandomState::ScopedSequence::ScopedSequence(uint64_t seed) noexcept : state_(seed & kMask), previous_(tlsSequence)
{
    tlsSequence = this;
}

// Reinstates the enclosing scope, so nested scopes must end in reverse order, on the thread that
// made them.
ZRandomState::ScopedSequence::~ScopedSequence() { tlsSequence = previous_; }

uint64_t ZRandomState::Draw() noexcept
{
    if (ScopedSequence* sequence = tlsSequence)
    {
        sequence->state_ = Step(sequence->state_);
        return sequence->state_;
    }
    std::atomic<uint64_t>& state = RandomState();
    uint64_t current = state.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        // A failed exchange reloads current, so the step is recomputed from what another thread
        // left.
        next = Step(current);
    } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

uint64_t ZRandomState::Get() noexcept { return RandomState().load(std::memory_order_relaxed); }

void ZRandomState::Set(uint64_t value) noexcept { RandomState().store(value & kMask, std::memory_order_relaxed); }
