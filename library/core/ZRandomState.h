#pragma once
#include <cstdint>

// The library's shared random generator: the 48-bit linear congruential generator of the whole process.
// One 48-bit value S shared by the whole process, seeded once from the millisecond counter. A draw
// replaces S by (S * 25214903917 + 11) mod 2^48 and returns the new S. Any thread: each draw is one
// atomic step, so concurrent draws never lose or repeat a step.
class ZRandomState
{
public:
    static constexpr uint64_t kMask = (uint64_t(1) << 48) - 1;

    static uint64_t Draw() noexcept;
    static uint64_t Get() noexcept;
    // Sets S (masked to 48 bits); tests fix the sequence this way.
    static void Set(uint64_t state) noexcept;

    static constexpr uint64_t Step(uint64_t state) noexcept { return (state * 25214903917ull + 11) & kMask; }

    // While one lives, draws on the thread that made it step a sequence of its own started at the seed; other
    // threads keep drawing from S. A load that must give the same defaults every time (a product's embedded
    // default state) runs inside one. Scopes nest; each belongs to its thread and is not shared.
    class ScopedSequence
    {
    public:
        explicit ScopedSequence(uint64_t seed) noexcept;
        ~ScopedSequence();
        ScopedSequence(const ScopedSequence&) = delete;
        ScopedSequence& operator=(const ScopedSequence&) = delete;

    private:
        friend class ZRandomState;
        uint64_t state_;
        ScopedSequence* previous_;
    };
};
