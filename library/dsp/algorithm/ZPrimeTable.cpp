#include "library/dsp/algorithm/ZPrimeTable.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int32_t kPrimes[ZPrimeTable::kCount] = {
#include "library/dsp/algorithm/ZPrimeTable.inc"
};

// For every d up to 9973, the index of the smallest prime not below it: a Size move snaps every delay of every
// engine, and one lookup beats a binary search through the table each time.
constexpr int32_t kLastBelowTenThousand = 9973;
constexpr auto kNextPrimeIndex = []
{
    std::array<uint16_t, kLastBelowTenThousand + 1> next{};
    int32_t j = 0;
    for (int32_t d = 0; d <= kLastBelowTenThousand; ++d)
    {
        while (kPrimes[j] < d)
            ++j;
        next[size_t(d)] = uint16_t(j);
    }
    return next;
}();
static_assert(kPrimes[ZPrimeTable::kBelowTenThousand - 1] == kLastBelowTenThousand);
}

int32_t ZPrimeTable::At(int32_t index) { return kPrimes[std::clamp(index, 0, kCount - 1)]; }

const int32_t* ZPrimeTable::Data() { return kPrimes; }

int32_t ZPrimeTable::SnapPrime(int32_t d)
{
    if (d <= 2)
        return 2;
    if (d <= kLastBelowTenThousand)
        return kPrimes[kNextPrimeIndex[size_t(d)]];
    if (d <= 10006)
        return 10007;
    return d;
}

int32_t ZPrimeTable::IndexAtOrAbove(int32_t d)
{
    if (d <= kLastBelowTenThousand)
        return kNextPrimeIndex[size_t(std::max(d, 0))];
    return int32_t(std::lower_bound(kPrimes + kBelowTenThousand, kPrimes + kCount, d) - kPrimes);
}
