#include "library/dsp/analysis/ZSpectrumBands.h"

#include "library/core/containers/ZKeptList.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Scales kept per process by count and exact ends: every instance sets up the same few, each a thousand or so
// powers of ten. Bounded: past the limit a scale is worked out each time.
struct KeptScale
{
    double minimum = 0.0;
    double maximum = 0.0;
    std::vector<float> frequencies;
};
}  // namespace

void ZSpectrumScale::Setup(int32_t count, double fmin, double fmax)
{
    count = std::max(count, 1);
    if (count == frequencies_.GetCount() && std::fabs(fmin - minimum_) < 1e-10 && std::fabs(fmax - maximum_) < 1e-10)
        return;
    minimum_ = fmin;
    maximum_ = fmax;
    logMinimum_ = std::log10(std::max(fmin, 1e-10));
    logMaximum_ = std::log10(std::max(fmax, 1e-10));
    frequencies_.SetCount(count);
    const double span = logMaximum_ - logMinimum_;
    pointsPerDecade_ = span > 0.0 ? double(count) / span : 0.0;
    // The points depend on count and ends alone (a NaN end never matches: worked out each time, never kept).
    const auto matches = [&](const KeptScale& k)
    { return k.frequencies.size() == size_t(count) && k.minimum == fmin && k.maximum == fmax; };
    const auto take = [&](const KeptScale& k)
    { std::copy(k.frequencies.begin(), k.frequencies.end(), frequencies_.Items()); };
    ZKeptList<KeptScale, 16>& kept = ZKeptList<KeptScale, 16>::ForProcess();
    if (kept.FindAndUse(matches, take))
        return;
    for (int32_t i = 0; i < count; ++i)
        frequencies_[i] = float(std::pow(10.0, logMinimum_ + (count > 1 ? double(i) * span / double(count - 1) : 0.0)));
    kept.Keep(matches, [&] { return KeptScale{fmin, fmax, {frequencies_.Items(), frequencies_.Items() + count}}; });
}

int32_t ZSpectrumBands::Setup(int32_t fftSize, int32_t count, double rate, double fmin, double fmax)
{
    ZSpectrumScale::Setup(count, fmin, fmax);
    if (fftSize == fftSize_ && std::fabs(rate - rate_) < 1e-10 && positions_.GetCount() == GetCount())
        return 0;
    fftSize_ = fftSize;
    rate_ = rate;
    const int32_t n = GetCount();
    positions_.SetCount(n);
    for (int32_t i = 0; i < n; ++i)
        positions_[i] = float(std::min(double(frequencies_[i]), rate / 2.0 - 1.0) * double(fftSize) / rate);
    work_.SetCount(std::max(fftSize / 2, 1));
    denseCount_ = n;
    for (int32_t i = 1; i < n; ++i)
        if (positions_[i] - positions_[i - 1] > 1.0f)
        {
            denseCount_ = i;
            break;
        }
    const int32_t at = denseCount_ < n ? denseCount_ : n - 1;
    binLimit_ = int32_t(positions_[at]) + 2;
    return binLimit_;
}
