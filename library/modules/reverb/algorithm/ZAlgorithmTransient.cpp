#include "library/modules/reverb/algorithm/ZAlgorithmTransient.h"

#include <algorithm>
#include <cmath>

double ZAlgorithmTransient::Ceiling(double t)
{
    const double t2 = t * t;
    return ((6571.60321045 * t2 + 1110.73858786) * t2 + 9.19609538838) * t2 + 0.010402976880000026 +
           ((-4340.17949486 * t2 - 139.423931897) * t2 - 0.354776623542) * t;
}

void ZAlgorithmTransient::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts)
{
    // Two windows per channel, each up to twice its length (a power of two); the gains kept for the linked
    // channels once.
    counts.ownSeconds += 4.0 * windowSeconds_;
    counts.sharedBytes += double(kGainCapacity) * double(sizeof(float));
}

void ZAlgorithmTransient::SetParameters(ZString text)
{
    ZParameterReader reader(text);
    // Held to +-100 dB, the range of the level nodes: beyond it an onset's gain overflows a float.
    amountDb_ = std::clamp(reader.Next() * 20.0, -100.0, 100.0);
    if (reader.AtEnd())
        return;
    releaseSeconds_ = std::max(reader.Next(), 0.0);
    if (reader.AtEnd())
        return;
    const double window = reader.Next();
    // At most kMaxWindowSeconds: a longer window only sizes a ring of hundreds of megabytes.
    windowSeconds_ = window > 0.001 ? std::min(window, kMaxWindowSeconds) : 0.001;
    if (reader.AtEnd())
        return;
    for (int32_t skipped = 0; skipped < 3; ++skipped)
        text.Delete(0, text.Find(u';') + 1);
    linked_ = !(text.Length() > 0 && text[0] == u'0');
}

void ZAlgorithmTransient::Reset()
{
    // The windows are zeroed rather than released, so that processing before the next configuration stays
    // free of allocation; the configuration that follows keeps lengths it does not change.
    for (auto& detector : detectors_)
    {
        detector->power.Reset();
        detector->rmsAverage.Reset();
    }
    gainCount_ = 0;
}

void ZAlgorithmTransient::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    while (int32_t(detectors_.size()) <= channel)
        detectors_.push_back(std::make_unique<ZTwoBufferState>());
    ZAlgorithmBlock::GrowTo(configured_, channel, uint8_t(0));
    if (gains_.size() < size_t(kGainCapacity))
        gains_.assign(size_t(kGainCapacity), 1.0f);
    if (channel != 0 && linked_)
        return;
    detectors_[size_t(channel)]->Configure(context.settings.sampleRate, windowSeconds_, Ceiling(windowSeconds_),
                                           releaseSeconds_);
    configured_[size_t(channel)] = 1;
}

void ZAlgorithmTransient::GainsFor(ZTwoBufferState& detector, const float* input, float* gains, int32_t n) const
{
    const double k = amountDb_ * 0.11512925464970228 / std::log(1.0 + detector.riseLimit);
    for (int32_t i = 0; i < n; ++i)
    {
        const float s = input[i] * input[i];
        const float rise = detector.Process(double(s));
        gains[i] = float(std::pow(double(1.0f + rise), k));
    }
}

void ZAlgorithmTransient::ApplyGains(const float* input, const float* gains, float* output, int32_t n) const
{
    // Raising items in series would multiply without a bound (twenty at +40 dB overflow a float).
    if (amountDb_ > 0.0)
        for (int32_t i = 0; i < n; ++i)
            output[i] = std::clamp(input[i] * gains[i], -kAlgorithmLevelLimit, kAlgorithmLevelLimit);
    else
        for (int32_t i = 0; i < n; ++i)
            output[i] = input[i] * gains[i];
}

void ZAlgorithmTransient::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (n <= 0)
        return;
    const bool own = channel == 0 || !linked_;
    if (own)
    {
        if (channel < 0 || channel >= int32_t(configured_.size()) || !configured_[size_t(channel)] ||
            int32_t(gains_.size()) < kGainCapacity)
        {
            if (channel == 0)
                gainCount_ = 0;
            ZAlgorithmBlock::Copy(input, output, n);
            return;
        }
        ZTwoBufferState& detector = *detectors_[size_t(channel)];
        float local[kAlgorithmPiece];
        for (int32_t done = 0; done < n;)
        {
            // Channel 0 keeps its gains for the linked channels; the last stretch of a very long block is kept.
            const bool keep = channel == 0 && linked_;
            const int32_t piece = std::min(keep ? kGainCapacity : kAlgorithmPiece, n - done);
            float* gains = keep ? gains_.data() : local;
            GainsFor(detector, input + done, gains, piece);
            ApplyGains(input + done, gains, output + done, piece);
            if (keep)
            {
                gainStart_ = done;
                gainCount_ = piece;
            }
            done += piece;
        }
        return;
    }
    // A linked channel: channel 0's gains where they were kept, unity elsewhere.
    const int32_t from = std::clamp(gainStart_, 0, n);
    const int32_t to = std::clamp(gainStart_ + gainCount_, from, n);
    ZAlgorithmBlock::Copy(input, output, from);
    ApplyGains(input + from, gains_.data() + (from - gainStart_), output + from, to - from);
    if (to < n)
        ZAlgorithmBlock::Copy(input + to, output + to, n - to);
}
