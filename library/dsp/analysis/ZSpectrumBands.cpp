#include "library/dsp/analysis/ZSpectrumBands.h"

#include "library/core/containers/ZKeptList.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float kPeakPower = 0.23f;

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
    // The bins and a margin for the interpolation's last neighbours.
    work_.SetCount(std::max(fftSize / 2, 1) + 3);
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

void ZSpectrumBands::Map(const float* input, float* output, bool useMaximum, bool inputIsLog)
{
    const int32_t n = GetCount();
    const int32_t bins = std::max(fftSize_ / 2, 1);
    if (n == 0 || positions_.GetCount() != n)
        return;
    // The logarithms of the bins the interpolated points reach, the last one repeated past the spectrum.
    float* w = work_.Items();
    const int32_t dense = std::min(denseCount_, n);
    const int32_t reach = std::min(bins, int32_t(positions_[std::max(dense - 1, 0)]) + 3);
    platform::signal::Copy(w, input, reach);
    if (!inputIsLog)
    {
        for (int32_t i = 0; i < reach; ++i)
            w[i] += 1e-15f;
        platform::signal::Ln(w, w, reach);
    }
    for (int32_t i = reach; i < reach + 3; ++i)
        w[i] = w[reach - 1];
    const int32_t used = reach;
    for (int32_t v = 0; v < dense; ++v)
    {
        const float q = positions_[v];
        const int32_t i = int32_t(q);
        const float f = q - float(i);
        const float a = w[i];
        const float b = w[i + 1];
        float value = a + f * (b - a);
        // Beside a peak, the parabola through the peak bin and its two neighbours, taken over the magnitudes to
        // the power 0.23: it follows the Hann window's main lobe within 0.01 dB between bins and never
        // overshoots it. A cubic through four bins would: next to a deep sidelobe it lifts a tone by decibels.
        if (i > 0 && i < used - 2 && ((a > w[i - 1] && a >= b) || (b > a && b >= w[i + 2])))
        {
            // A tone midway between two bins makes them equal: either is the centre.
            const bool left = a > w[i - 1] && a >= b;
            const int32_t centre = left ? i : i + 1;
            const float g = left ? f : f - 1.0f;
            const float y0 = std::exp(kPeakPower * w[centre - 1]);
            const float y1 = std::exp(kPeakPower * w[centre]);
            const float y2 = std::exp(kPeakPower * w[centre + 1]);
            const float y = y1 + 0.5f * g * (y2 - y0) + 0.5f * g * g * (y0 - 2.0f * y1 + y2);
            if (y > 0.0f)
                value = std::log(y) / kPeakPower;
        }
        output[v] = value;
    }
    if (!inputIsLog)
        platform::signal::Exp(output, output, dense);
    for (int32_t v = std::max(dense, 1); v < n; ++v)
    {
        const int32_t from = int32_t(positions_[v - 1]);
        const int32_t to = std::min(int32_t(positions_[v]), bins);
        if (to <= from)
        {
            platform::signal::Zero(output + v, n - v);
            return;
        }
        output[v] = useMaximum ? platform::signal::Max(input + from, to - from)
                               : platform::signal::Sum(input + from, to - from) / float(to - from);
    }
}
