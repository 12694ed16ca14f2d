/*
 * Reads a running equaliser's filters into plain coefficient copies and evaluates their combined
 * magnitude at a frequency. TakeSnapshot refills the copies under the processing lock; ResponseDb
 * then multiplies the gains of the copied sections, so a changed filter shows only after the next
 * snapshot.
 */
#include "library/editors/dynamiceq/ZDynamicEqShapeGraph.h"

#include "library/core/threads/ZLock.h"

#include <algorithm>
#include <cmath>
#include <complex>

void ZDynamicEqShapeGraph::Copy(const ZFilterCoefficients* coefficients, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const ZFilterCoefficients& k = coefficients[i];
        sections_.push_back(Section{k.b0, k.b1, k.b2, k.a1, k.a2});
    }
}

bool ZDynamicEqShapeGraph::TakeSnapshot()
{
    if (equalizer_.sampleRate < 1.0)
        return false;
    // The update takes the lock itself.
    if (equalizer_.updatePending.exchange(false))
        equalizer_.Update();
    const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(equalizer_.processingLock, kLockWait | kLockExclusive);
    sampleRate_ = equalizer_.sampleRate;
    sections_.clear();
    const bool total = bandIndex_ < 0;
    const ZDynamicEqBand* band = !total && bandIndex_ < equalizer_.points.GetCount()
                                     ? equalizer_.points.bands[size_t(bandIndex_)].get()
                                     : nullptr;
    // The section list is already empty here, so a band index past the end gives 0 dB everywhere
    // instead of the previous curve.
    if (!total && band == nullptr)
        return true;
    const int32_t inUse = std::min(equalizer_.unitsInUse, int32_t(equalizer_.units.size()));
    for (int32_t u = 0; u < inUse; ++u)
    {
        ZDynamicEqUnit& unit = *equalizer_.units[size_t(u)];
        if (unit.band == nullptr || unit.band->Mute || !unit.AppliesTo(channel_))
            continue;
        if (!total && (unit.band != band || !band->Enabled))
            continue;
        const ZEqFilterSet& set = unit.SetFor(channel_);
        Copy(set.sections.data(), std::min(set.count, int32_t(set.sections.size())));
    }
    if (total)
    {
        if (equalizer_.highPassActive)
            Copy(equalizer_.highPassSections.records, std::min(equalizer_.highPassSections.count, 10));
        if (equalizer_.lowPassActive)
            Copy(equalizer_.lowPassSections.records, std::min(equalizer_.lowPassSections.count, 10));
    }
    return true;
}

double ZDynamicEqShapeGraph::ResponseDb(double x) const
{
    if (sampleRate_ < 1.0 || sections_.empty())
        return 0.0;
    if (x >= std::log10(sampleRate_ * 0.5))
        return -200.0;
    // Angle per sample: 1000 Hz (x = 3) at a rate of 48000 Hz gives about 0.131 radians.
    const double w = 2.0 * 3.141592653589793 * std::pow(10.0, x) / sampleRate_;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    double magnitude = 1.0;
    for (const Section& k : sections_)
    {
        // The feedback terms are subtracted, so a1 and a2 carry the sign with which past outputs
        // are added.
        const std::complex<double> den = 1.0 - k.a1 * z1 - k.a2 * z2;
        const double d = std::abs(den);
        magnitude *= d > 0.0 ? std::abs(k.b0 + k.b1 * z1 + k.b2 * z2) / d : 0.0;
    }
    // The floor of 1e-10 keeps log10 away from zero and equals -200 dB, the same value returned
    // from half the sample rate up.
    return std::max(20.0 * std::log10(std::max(magnitude, 1e-10)), -200.0);
}
