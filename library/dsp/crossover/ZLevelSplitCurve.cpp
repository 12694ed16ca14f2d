/*
 * Splits a signal across bands by gain alone. Set turns each threshold into two corner levels,
 * BandGainDb adds up the falls in dB beyond those corners, and ApplyBand turns the sum into a
 * factor for each sample.
 */
#include "library/dsp/crossover/ZLevelSplitCurve.h"

#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double CrossoverThresholdDb(double position) { return 20.0 * std::log10(std::max(position * position, 0.0001)); }

void ZLevelSplitCurve::Reserve(int32_t bands)
{
    upper_.Reserve(std::max(bands, 1));
    lower_.Reserve(std::max(bands, 1));
}

void ZLevelSplitCurve::Set(int32_t n, const double* thresholdsDb, double argument)
{
    n = std::max(n, 1);
    bandCount_ = n;
    slope_ = std::fabs(argument);
    upper_.SetCount(n);
    lower_.SetCount(n);
    std::fill(upper_.begin(), upper_.end(), 0.0);
    std::fill(lower_.begin(), lower_.end(), 0.0);
    // A slope of 0 leaves every band at 0 dB, so the corner distance no longer matters and the
    // division is skipped.
    const double half = slope_ > 0.0 ? 6.0 / slope_ : 0.0;
    // With a threshold of -20 dB and slope 2 the corners are -17 and -23, so at level -20 both
    // neighbours get -3 * 2 = -6 dB. The last entry stays 0 and BandGainDb does not read it.
    for (int32_t j = 0; j + 1 < n; ++j)
    {
        upper_[j] = thresholdsDb[j] + half;
        lower_[j] = thresholdsDb[j] - half;
    }
}

double ZLevelSplitCurve::BandGainDb(int32_t band, double level) const
{
    double gain = 0.0;
    for (int32_t j = 0; j < band; ++j)
        gain += std::min((level - upper_[j]) * slope_, 0.0);
    for (int32_t j = band; j + 1 < bandCount_; ++j)
        gain += std::min((lower_[j] - level) * slope_, 0.0);
    return gain;
}

void ZLevelSplitCurve::ApplyBand(int32_t band, const float* input, float* output, int32_t count,
                                 const float* levels) const
{
    if (bandCount_ < 2)
    {
        if (output != input)
            platform::signal::Move(output, input, count);
        return;
    }
    constexpr double kDbToNatural = std::numbers::ln10 / 20.0;
    for (int32_t i = 0; i < count; ++i)
        output[i] = float(double(input[i]) * std::exp(BandGainDb(band, double(levels[i])) * kDbToNatural));
}
