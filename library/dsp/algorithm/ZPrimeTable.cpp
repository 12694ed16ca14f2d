#include "library/dsp/algorithm/ZPrimeTable.h"

#include <algorithm>

namespace
{
const int32_t kPrimes[ZPrimeTable::kCount] = {
#include "library/dsp/algorithm/ZPrimeTable.inc"
};
}

int32_t ZPrimeTable::At(int32_t index) { return kPrimes[std::clamp(index, 0, kCount - 1)]; }

const int32_t* ZPrimeTable::Data() { return kPrimes; }

int32_t ZPrimeTable::SnapPrime(int32_t d)
{
    if (d <= 2)
        return 2;
    if (d <= 9973)
        return *std::lower_bound(kPrimes, kPrimes + kBelowTenThousand, d);
    if (d <= 10006)
        return 10007;
    return d;
}
