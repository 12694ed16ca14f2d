/*
 * Measures programme loudness in the manner of ITU-R BS.1770. Each sample is K-weighted per
 * channel, squared, weighted and summed into a three-second ring, whose running sums give the
 * momentary and short-term values. Once 400 ms have passed, each further tenth of a second closes
 * an overlapping gating block, filed by loudness in two binary indexed trees from which the
 * integrated value is read. Setup must come before Process, which returns at once while the step
 * length is 0. The three results are relaxed atomics, so a reader may see them from different
 * moments.
 */
#include "library/dsp/loudness/ZLoudnessMeter.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZString.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// The standard's pre-filter as analogue prototypes, so that every rate gets the filter the standard tabulates for
// 48 kHz: a high shelf of about +4 dB over 1.68 kHz, then a high-pass at 38 Hz.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfBandExponent = 0.4996667741545416;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;
}  // namespace

double ZLoudnessMeter::ToLoudness(double energy)
{
    // The negated test sends zero, negative and NaN energies to kSilence, keeping them out of the
    // logarithm. An energy of 0.01 gives -20.691.
    if (!(energy > 0.0))
        return kSilence;
    return -0.691 + 10.0 * std::log10(energy);
}

void ZLoudnessMeter::Setup(int32_t channels, double sampleRateHz)
{
    if (channels < 1 || channels > kMaxChannels)
        throw ZException(ZString("The loudness meter measures 1 to 8 channels, not ") + ZString::FromInteger(channels) +
                             ZString("."),
                         kErrorInvalidArgument);
    // Written as a negated range so that NaN is refused too. Both checks precede the first
    // assignment, so a refused call leaves the earlier set-up in force.
    if (!(sampleRateHz >= 8000.0 && sampleRateHz <= 768000.0))
        throw ZException(ZString("The loudness meter cannot measure at a sample rate of ") +
                             ZString::FormatDouble(sampleRateHz, 1) + ZString(" Hz."),
                         kErrorInvalidArgument);
    channels_ = channels;
    sampleRate_ = sampleRateHz;
    step_ = int32_t(std::lround(sampleRateHz / 10.0));

    {
        // Bilinear transform with the corner frequency prewarped by the tangent. The section's
        // gain is 1 at DC and vh, about 1.585, at half the sample rate.
        const double k = std::tan(std::numbers::pi * kShelfHz / sampleRateHz);
        const double vh = std::pow(10.0, kShelfGainDb / 20.0);
        const double vb = std::pow(vh, kShelfBandExponent);
        const double a0 = 1.0 + k / kShelfQ + k * k;
        Section& s = sections_[0];
        s.b0 = (vh + vb * k / kShelfQ + k * k) / a0;
        s.b1 = 2.0 * (k * k - vh) / a0;
        s.b2 = (vh - vb * k / kShelfQ + k * k) / a0;
        s.a1 = 2.0 * (k * k - 1.0) / a0;
        s.a2 = (1.0 - k / kShelfQ + k * k) / a0;
    }
    {
        const double k = std::tan(std::numbers::pi * kHighPassHz / sampleRateHz);
        const double a0 = 1.0 + k / kHighPassQ + k * k;
        Section& s = sections_[1];
        // The numerator is not divided by a0, as in the standard's table; its double zero at z = 1
        // removes DC completely.
        s.b0 = 1.0;
        s.b1 = -2.0;
        s.b2 = 1.0;
        s.a1 = 2.0 * (k * k - 1.0) / a0;
        s.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
    }
    // Setup restores these defaults, so SetChannelWeight has to follow it; Reset leaves the
    // weights alone.
    for (int32_t c = 0; c < kMaxChannels; ++c)
        weights_[c] = (c == 3 || c == 4) ? 1.41 : 1.0;

    ring_.assign(size_t(step_) * 30, 0.0f);
    // One entry more than there are bins, because the trees are indexed from 1.
    binCounts_.assign(size_t(kBins) + 1, 0);
    binEnergies_.assign(size_t(kBins) + 1, 0.0);
    Reset();
}

void ZLoudnessMeter::SetChannelWeight(int32_t channel, double weight)
{
    if (channel >= 0 && channel < kMaxChannels)
        weights_[channel] = weight;
}

void ZLoudnessMeter::Reset()
{
    for (ChannelState& state : states_)
        state = ChannelState{};
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(binCounts_.begin(), binCounts_.end(), 0);
    std::fill(binEnergies_.begin(), binEnergies_.end(), 0.0);
    position_ = 0;
    momentarySum_ = shortTermSum_ = 0.0;
    stepFill_ = 0;
    stepsUntilBlock_ = 4;
    gatedCount_ = 0;
    gatedEnergy_ = 0.0;
    momentary_.store(kSilence, std::memory_order_relaxed);
    shortTerm_.store(kSilence, std::memory_order_relaxed);
    integrated_.store(kSilence, std::memory_order_relaxed);
}

void ZLoudnessMeter::Process(const float* const* channels, int32_t count, int32_t channelCount)
{
    if (step_ == 0 || count <= 0)
        return;
    const int32_t measured = std::min(channelCount, channels_);
    const int32_t length = int32_t(ring_.size());
    const int32_t momentaryLength = 4 * step_;
    float* ring = ring_.data();
    const Section& s0 = sections_[0];
    const Section& s1 = sections_[1];
    for (int32_t i = 0; i < count; ++i)
    {
        double energy = 0.0;
        for (int32_t c = 0; c < measured; ++c)
        {
            if (channels == nullptr || channels[c] == nullptr)
                continue;
            // Transposed direct form II, in double: the high-pass's poles sit close to 1.
            double(&z)[2][2] = states_[c].z;
            const double x = double(channels[c][i]);
            const double y0 = s0.b0 * x + z[0][0];
            z[0][0] = s0.b1 * x - s0.a1 * y0 + z[0][1];
            z[0][1] = s0.b2 * x - s0.a2 * y0;
            const double y1 = s1.b0 * y0 + z[1][0];
            z[1][0] = s1.b1 * y0 - s1.a1 * y1 + z[1][1];
            z[1][1] = s1.b2 * y0 - s1.a2 * y1;
            energy += weights_[c] * y1 * y1;
        }
        // The rounded float is both stored and added, so the value that later leaves a sum is the
        // one that entered it.
        const float e = float(energy);
        // The sample leaving the 400 ms window lies 4 steps back, wrapped. At 48 kHz the ring
        // holds 144000 and the window 19200, so position 100 gives -19100, then 124900. The sample
        // leaving the 3 s window is the one at position_ itself, so both sums must be updated
        // before it is overwritten.
        int32_t leaving = position_ - momentaryLength;
        if (leaving < 0)
            leaving += length;
        momentarySum_ += double(e) - double(ring[leaving]);
        shortTermSum_ += double(e) - double(ring[position_]);
        ring[position_] = e;
        if (++position_ == length)
        {
            position_ = 0;
            RecomputeSums();
        }
        if (++stepFill_ == step_)
            EndStep();
    }
    // The divisors are the full window lengths, so after a reset the zeros still in the ring count
    // as silence.
    momentary_.store(ToLoudness(momentarySum_ / double(momentaryLength)), std::memory_order_relaxed);
    shortTerm_.store(ToLoudness(shortTermSum_ / double(length)), std::memory_order_relaxed);
}

void ZLoudnessMeter::RecomputeSums()
{
    // Once per 3 s the running sums start again from the ring, so that rounding cannot pile up over a long programme.
    const int32_t length = int32_t(ring_.size());
    double shortTerm = 0.0;
    double momentary = 0.0;
    for (int32_t i = 0; i < length; ++i)
    {
        shortTerm += double(ring_[size_t(i)]);
        // The newest 400 ms are the last four steps of the ring only because position_ has just
        // wrapped to 0; called at another moment this would sum the wrong samples.
        if (i >= length - 4 * step_)
            momentary += double(ring_[size_t(i)]);
    }
    shortTermSum_ = shortTerm;
    momentarySum_ = momentary;
}

void ZLoudnessMeter::EndStep()
{
    stepFill_ = 0;
    if (--stepsUntilBlock_ > 0)
        return;
    // The first block needs four steps, each later one a single step, so neighbouring blocks share
    // 300 ms.
    stepsUntilBlock_ = 1;
    const double energy = std::max(0.0, momentarySum_ / double(4 * step_));
    const double loudness = ToLoudness(energy);
    if (!(loudness >= kAbsoluteGate))
        return;
    const int32_t bin = std::min(kBins - 1, int32_t((loudness - kAbsoluteGate) * kBinsPerLU));
    // Adding the lowest set bit visits each tree node that covers the bin: bin 4 is index 5, which
    // updates 5, 6, 8 and so on.
    for (size_t i = size_t(bin) + 1; i <= size_t(kBins); i += i & (~i + 1))
    {
        ++binCounts_[i];
        binEnergies_[i] += energy;
    }
    ++gatedCount_;
    gatedEnergy_ += energy;
    UpdateIntegrated();
}

void ZLoudnessMeter::UpdateIntegrated()
{
    const double threshold = ToLoudness(gatedEnergy_ / double(gatedCount_)) + kRelativeGate;
    // A bin counts when its middle is at or above the gate.
    const int32_t first = std::clamp(int32_t(std::ceil((threshold - kAbsoluteGate) * kBinsPerLU - 0.5)), 0, kBins);
    // The bins from first on: everything gated less the bins below.
    int64_t count = gatedCount_;
    double energy = gatedEnergy_;
    // Removing the lowest set bit walks the prefix: first = 6 reads nodes 6 and 4, together bins 0
    // to 5.
    for (size_t i = size_t(first); i > 0; i -= i & (~i + 1))
    {
        count -= binCounts_[i];
        energy -= binEnergies_[i];
    }
    // The subtraction can leave a tiny negative remainder through rounding.
    energy = std::max(0.0, energy);
    integrated_.store(count > 0 ? ToLoudness(energy / double(count)) : kSilence, std::memory_order_relaxed);
}
