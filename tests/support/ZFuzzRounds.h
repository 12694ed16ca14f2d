#pragma once
// What the seeded long-run tests share: their rounds from the environment and the one random sequence they draw
// from, so that a round's numbers are the same on every platform and library.
//   AUROVANE_FUZZ_ROUNDS  the rounds a test runs (its own default otherwise); `make fuzz` sets long budgets
//   AUROVANE_FUZZ_FIRST   the first round's number: a failing round runs again alone
//   AUROVANE_FUZZ_LOG     rounds name themselves before they run, so that a hang names its round
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace fuzzrounds
{
inline int64_t Rounds(int64_t byDefault)
{
    const char* text = std::getenv("AUROVANE_FUZZ_ROUNDS");
    const int64_t rounds = text != nullptr ? std::atoll(text) : 0;
    return rounds > 0 ? rounds : byDefault;
}

inline int64_t FirstRound()
{
    const char* text = std::getenv("AUROVANE_FUZZ_FIRST");
    return text != nullptr ? std::max<int64_t>(std::atoll(text), 0) : 0;
}

inline bool Logging()
{
    static const bool log = std::getenv("AUROVANE_FUZZ_LOG") != nullptr;
    return log;
}

// splitmix64.
struct SplitMix64
{
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int32_t Below(int32_t n) { return n > 0 ? int32_t(Next() % uint64_t(n)) : 0; }
    bool OneIn(int32_t n) { return Below(n) == 0; }
    // Uniform in [0, 1).
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
};
}  // namespace fuzzrounds
