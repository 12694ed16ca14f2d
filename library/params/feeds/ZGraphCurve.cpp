/*
 * Condenses blocks of samples into one value per channel and history point, and turns these into
 * levels, peaks, maxima and a ring of past points. FeedChannel gathers channels until the last one
 * arrives; FeedChannels cuts the block at point boundaries and carries an unfinished point over in
 * fill_ and pending_. A finished point goes through ProcessBlock into atomics, after which
 * PushHistory reads the level back into the ring. The gain reduction curve stores reductions but
 * takes and returns gains. SetHistoryLength has to follow Setup, which empties the ring.
 */
#include "library/params/feeds/ZGraphCurve.h"

#include "library/core/strings/ZValueText.h"
#include "library/dsp/common/ZBufferSizing.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace sig = platform::signal;

namespace
{
void SetupChannel(ZCurveChannel& channel, double sampleRateHz)
{
    // A rate of zero would divide by zero, so the coefficient becomes 0 there. At 48000 Hz it is
    // about 0.99979, and 4800 samples (0.1 s) bring a squared level down to 1/e.
    const double c = std::fabs(0.1 * sampleRateHz) < 1e-10 ? 0.0 : std::exp(-10.0 / sampleRateHz);
    channel.oneMinusCoefficient = 1.0 - c;
    channel.coefficient = c;
    channel.holdLength = int32_t(std::trunc(2.0 * sampleRateHz));
}

void RotateRing(ZFloatRingBuffer& ring, int32_t position)
{
    if (position < 0)
        return;
    if (position >= ring.length)
    {
        ring.Free();
        return;
    }
    const int32_t length = ring.length;
    // Rotating left by first moves the oldest value from writePosition to position, so the order
    // in time survives. With length 5, writePosition 1 and position 3, first is (5 + 1 - 3) % 5 =
    // 3, and index 1 lands on index 3. An empty ring has already returned above, so the modulo has
    // a divisor.
    const int32_t first = (length + ring.writePosition - position) % length;
    std::rotate(ring.data.Items(), ring.data.Items() + first, ring.data.Items() + length);
    ring.writePosition = position;
}

void FillRing(ZFloatRingBuffer& ring, float value)
{
    if (ring.length > 0)
        sig::Set(ring.data.Items(), ring.length, value);
    ring.writePosition = 0;
}

// The clamp makes the 0 left by a reset read as gain 1, nothing reduced, and keeps the division
// away from zero.
double ReductionAsGain(double reduction) { return 1.0 / std::clamp(reduction, 1.0, 1e10); }
}  // namespace

// ---- ZFloatRingBuffer ----

void ZFloatRingBuffer::SetLength(int32_t n, bool reset, float fill)
{
    n = std::max(n, 0);
    if (n == length)
        return;
    if (reset)
    {
        ZFloatArray resized;
        resized.SetCount(n);
        for (int32_t i = 0; i < n; ++i)
            resized[i] = i < length ? data[i] : fill;
        data = std::move(resized);
        length = n;
        if (writePosition >= n)
            writePosition = 0;
        return;
    }
    ZFloatArray resized;
    resized.SetCount(n);
    const int32_t keep = std::min(n, length);
    // The newest `keep` values, oldest first, end the new ring.
    for (int32_t i = 0; i < n - keep; ++i)
        resized[i] = fill;
    // The newest value sits just before writePosition. Shrinking length 4 with writePosition 1 to
    // 3 copies indexes 2, 3 and 0 and drops index 1, the oldest. An old length of 0 gives keep 0,
    // so the modulo is not reached.
    for (int32_t i = 0; i < keep; ++i)
        resized[n - keep + i] = data[(writePosition + length - keep + i) % length];
    data = std::move(resized);
    length = n;
    writePosition = 0;
}

void ZFloatRingBuffer::Free()
{
    data.Free();
    length = 0;
    writePosition = 0;
}

// ---- ZBufferedGraphCurve ----

ZBufferedGraphCurve::ZBufferedGraphCurve(int32_t displayedChannels, float floorValue)
    : displayedChannels_(displayedChannels), floorValue_(floorValue)
{
}

void ZBufferedGraphCurve::Setup(int32_t channels, double sampleRateHz, int32_t maxBlockSamples)
{
    processingChannels_ = std::max(channels, 0);
    sampleRate_ = sampleRateHz;
    SetupChannel(combined_, sampleRateHz);
    combined_.history.Free();
    fill_ = 0;
    staging_.resize(size_t(processingChannels_));
    for (ZFloatArray& buffer : staging_)
        SizeBuffer(buffer, std::max(maxBlockSamples, 1));
    // Null marks a channel as missing until FeedChannel stores its first block.
    current_.assign(size_t(processingChannels_), nullptr);
    pending_.assign(size_t(processingChannels_), 0.0);
    whole_.assign(size_t(processingChannels_), 0.0);
}

void ZBufferedGraphCurve::ResetLevels()
{
    combined_.maximum.store(floorValue_, std::memory_order_relaxed);
    combined_.squaredLevel.store(0.0, std::memory_order_relaxed);
    combined_.heldPeak.store(0.0, std::memory_order_relaxed);
    combined_.holdCounter = 0;
}

// Keeps the length. For a gain reduction the floor of 1 is also what ToHistory yields at 0 dB, so
// a cleared graph shows no reduction.
void ZBufferedGraphCurve::ClearHistory() { FillRing(combined_.history, floorValue_); }

void ZBufferedGraphCurve::SetHistoryPosition(int32_t position)
{
    // Drops the half-filled point: with fill_ at 0 the next part overwrites pending_ instead of
    // combining with it.
    fill_ = 0;
    RotateRing(combined_.history, position);
}

void ZBufferedGraphCurve::SetHistoryLength(int32_t points)
{
    combined_.history.SetLength(points, floorValue_);
    // SetLength returns early when the length is unchanged and leaves writePosition alone, so
    // static drawing needs its own reset to start at index 0.
    if (owner_ != nullptr && owner_->IsStaticDrawing())
        combined_.history.writePosition = 0;
}

int32_t ZBufferedGraphCurve::HistoryPointSamples() const
{
    return owner_ != nullptr ? std::max(owner_->GetHistoryPointSamples(), 1) : 1;
}

// The last channel has to come at the end of each block, since it runs the block for all channels
// with its own count. Samples are copied so that they outlast the call until then.
void ZBufferedGraphCurve::FeedChannel(int32_t channel, const float* samples, int32_t count)
{
    if (channel < 0 || channel >= processingChannels_ || count < 0)
        return;
    ZFloatArray& buffer = staging_[size_t(channel)];
    if (samples != nullptr)
    {
        if (count > buffer.GetCount())
            SizeBuffer(buffer, count);
        sig::Copy(buffer.Items(), samples, count);
        current_[size_t(channel)] = buffer.Items();
    }
    if (channel != processingChannels_ - 1)
        return;
    // A null last channel marks all channels as missing, so the block reads as the floor value.
    if (samples == nullptr)
        std::fill(current_.begin(), current_.end(), nullptr);
    FeedChannels(current_.data(), count, processingChannels_);
}

void ZBufferedGraphCurve::FeedChannels(const float* const* channels, int32_t count, int32_t channelCount)
{
    // whole_ and pending_ have one entry per processing channel; a larger count would write past
    // them.
    channelCount = std::clamp(channelCount, 0, processingChannels_);
    if (count <= 0 || channelCount == 0)
        return;
    if (combined_.history.length == 0)
    {
        // Without a ring there are no point boundaries, so the whole block counts as one point and
        // the levels stay live.
        for (int32_t c = 0; c < channelCount; ++c)
            whole_[size_t(c)] = BlockValue(c, channels[c], count);
        ProcessBlock(whole_.data(), channelCount, count);
        return;
    }
    // Point by point; the summaries (maxima or minima) of the parts of a point combine as the whole point's.
    const int32_t pointSamples = HistoryPointSamples();
    int32_t done = 0;
    while (done < count)
    {
        // The lower bound of 1 keeps the loop moving if the owner's point size has shrunk to fill_
        // or below since the last block. With 100 samples per point and blocks of 64, the first
        // block leaves fill_ at 64; the second adds 36, finishes the point and leaves 28.
        const int32_t part = std::max(std::min(count - done, pointSamples - fill_), 1);
        for (int32_t c = 0; c < channelCount; ++c)
        {
            const float* samples = channels[c] != nullptr ? channels[c] + done : nullptr;
            const double value = BlockValue(c, samples, part);
            pending_[size_t(c)] = fill_ == 0 ? value : CombineValues(pending_[size_t(c)], value);
        }
        fill_ += part;
        done += part;
        if (fill_ >= pointSamples)
        {
            // Comes before PushHistory, which stores the level set here. It gets the full point's
            // sample count, not the last part's, because decay and hold times are measured with
            // it.
            ProcessBlock(pending_.data(), channelCount, pointSamples);
            PushHistory();
            fill_ = 0;
        }
    }
}

double ZBufferedGraphCurve::BlockValue(int32_t, const float* samples, int32_t count) const
{
    if (samples == nullptr)
        return floorValue_;
    return count > 0 ? double(sig::Max(samples, count)) : 0.0;
}

double ZBufferedGraphCurve::CombineValues(double a, double b) const { return std::max(a, b); }

void ZBufferedGraphCurve::ProcessBlock(const double* channelValues, int32_t channelCount, int32_t)
{
    double largest = channelValues[0];
    for (int32_t c = 1; c < channelCount; ++c)
        largest = std::max(largest, channelValues[c]);
    ProcessValue(largest);
}

void ZBufferedGraphCurve::ProcessValue(double value)
{
    // GetLevel takes the root again, so a negative value reads as its magnitude. Relaxed order is
    // enough, as each atomic stands alone and publishes no other data.
    combined_.squaredLevel.store(value * value, std::memory_order_relaxed);
    combined_.maximum.store(std::max(combined_.maximum.load(std::memory_order_relaxed), value),
                            std::memory_order_relaxed);
}

void ZBufferedGraphCurve::PushHistory()
{
    ZFloatRingBuffer& ring = combined_.history;
    if (ring.length <= 0)
        return;
    // Overwrites the oldest point, and the step below moves on to the next oldest. Both calls are
    // virtual, so a derived curve decides what a point holds.
    ring.data[ring.writePosition] = float(ToHistory(GetLevel()));
    ring.writePosition = (ring.writePosition + 1) % ring.length;
}

ZString ZBufferedGraphCurve::FormatLevel(double value, bool withUnit) const
{
    return withUnit ? FormatDecibels(value) : FormatDecibelValue(value);
}

double ZBufferedGraphCurve::GetLevel() const
{
    return std::sqrt(combined_.squaredLevel.load(std::memory_order_relaxed));
}
double ZBufferedGraphCurve::GetPeak() const { return combined_.heldPeak.load(std::memory_order_relaxed); }
double ZBufferedGraphCurve::GetMaximum() const { return combined_.maximum.load(std::memory_order_relaxed); }
double ZBufferedGraphCurve::GetChannelLevel(int32_t) const { return GetLevel(); }
double ZBufferedGraphCurve::GetChannelPeak(int32_t) const { return GetPeak(); }
double ZBufferedGraphCurve::GetChannelMaximum(int32_t) const { return GetMaximum(); }

void ZBufferedGraphCurve::CopyHistory(ZFloatArray& out, int32_t& position)
{
    const ZFloatRingBuffer& ring = combined_.history;
    SizeBuffer(out, ring.length);
    if (ring.length > 0)
        sig::Copy(out.Items(), ring.data.Items(), ring.length);
    position = ring.writePosition;
    if (owner_ != nullptr && owner_->IsStaticDrawing())
    {
        owner_->SetStaticPosition(ring.writePosition);
        position = 0;
    }
}

// ---- ZMultiChannelGraphCurve ----

void ZMultiChannelGraphCurve::Setup(int32_t channels, double sampleRateHz, int32_t maxBlockSamples)
{
    ZBufferedGraphCurve::Setup(channels, sampleRateHz, maxBlockSamples);
    if (channelRecords_ != processingChannels_)
    {
        // ZCurveChannel holds atomics and can be neither copied nor moved, hence a fresh array.
        // With an unchanged count the records stay, and so do their levels and peaks.
        channels_ = std::make_unique<ZCurveChannel[]>(size_t(processingChannels_));
        channelRecords_ = processingChannels_;
    }
    for (int32_t c = 0; c < channelRecords_; ++c)
    {
        SetupChannel(channels_[size_t(c)], sampleRateHz);
        channels_[size_t(c)].history.Free();
    }
}

void ZMultiChannelGraphCurve::ResetLevels()
{
    ZBufferedGraphCurve::ResetLevels();
    for (int32_t c = 0; c < channelRecords_; ++c)
    {
        ZCurveChannel& channel = channels_[size_t(c)];
        channel.maximum.store(floorValue_, std::memory_order_relaxed);
        channel.squaredLevel.store(0.0, std::memory_order_relaxed);
        channel.heldPeak.store(0.0, std::memory_order_relaxed);
        channel.holdCounter = 0;
    }
}

void ZMultiChannelGraphCurve::ClearHistory()
{
    ZBufferedGraphCurve::ClearHistory();
    for (int32_t c = 0; c < channelRecords_; ++c)
        FillRing(channels_[size_t(c)].history, floorValue_);
}

void ZMultiChannelGraphCurve::SetHistoryPosition(int32_t position)
{
    ZBufferedGraphCurve::SetHistoryPosition(position);
    for (int32_t c = 0; c < channelRecords_; ++c)
        RotateRing(channels_[size_t(c)].history, position);
}

const ZCurveChannel* ZMultiChannelGraphCurve::Channel(int32_t channel) const
{
    return channel >= 0 && channel < channelRecords_ ? &channels_[size_t(channel)] : nullptr;
}

void ZMultiChannelGraphCurve::ProcessBlock(const double* channelValues, int32_t channelCount, int32_t count)
{
    double largest = 0.0;
    for (int32_t c = 0; c < channelCount; ++c)
    {
        ChannelValue(c, channelValues[c], count);
        // The first channel seeds the result, so values that are all negative are not raised to
        // the initial 0.
        largest = c == 0 ? channelValues[c] : std::max(largest, channelValues[c]);
    }
    ProcessValue(largest);
}

void ZMultiChannelGraphCurve::ChannelValue(int32_t channel, double value, int32_t)
{
    if (channel >= channelRecords_)
        return;
    ZCurveChannel& record = channels_[size_t(channel)];
    record.squaredLevel.store(value * value, std::memory_order_relaxed);
    combined_.maximum.store(std::max(combined_.maximum.load(std::memory_order_relaxed), value),
                            std::memory_order_relaxed);
}

double ZMultiChannelGraphCurve::GetPeak() const
{
    double peak = 0.0;
    for (int32_t c = 0; c < channelRecords_; ++c)
        peak = std::max(peak, channels_[size_t(c)].heldPeak.load(std::memory_order_relaxed));
    return peak;
}

double ZMultiChannelGraphCurve::GetChannelLevel(int32_t channel) const
{
    const ZCurveChannel* record = Channel(channel);
    return record != nullptr ? std::sqrt(record->squaredLevel.load(std::memory_order_relaxed)) : 0.0;
}

double ZMultiChannelGraphCurve::GetChannelPeak(int32_t channel) const
{
    const ZCurveChannel* record = Channel(channel);
    return record != nullptr ? record->heldPeak.load(std::memory_order_relaxed) : 0.0;
}

double ZMultiChannelGraphCurve::GetChannelMaximum(int32_t channel) const
{
    const ZCurveChannel* record = Channel(channel);
    return record != nullptr ? record->maximum.load(std::memory_order_relaxed) : 0.0;
}

// ---- ZGainReductionCurve ----

double ZGainReductionCurve::ToDisplay(double gain) const { return std::log10(std::max(gain, 1e-20)) + 1.0; }

double ZGainReductionCurve::ToHistory(double gain) const
{
    const double range = GetOwner() != nullptr ? GetOwner()->GetDecibelRange() : -40.0;
    // The lower limit keeps the logarithm finite at gain 0. With a range of -40, gain 0.1 is -20
    // dB and gives (-40 + 20) / -40 = 0.5. Gains below the range come out negative, as nothing
    // clamps them here.
    return (range - 20.0 * std::log10(std::max(gain, 1e-20))) / range;
}

double ZGainReductionCurve::BlockValue(int32_t, const float* samples, int32_t count) const
{
    if (samples == nullptr)
        return floorValue_;
    // The smallest gain is the deepest reduction, so a brief dip within a point still shows.
    return count > 0 ? double(sig::Min(samples, count)) : 0.0;
}

double ZGainReductionCurve::CombineValues(double a, double b) const { return std::min(a, b); }

void ZGainReductionCurve::ChannelValue(int32_t channel, double gain, int32_t count)
{
    if (channel >= channelRecords_)
        return;
    ZCurveChannel& record = channels_[size_t(channel)];
    // Gains above 0.99999 count as no reduction, and the floor of 1e-5 limits the reduction to
    // 100000 and avoids dividing by zero.
    const double g = std::clamp(gain > 0.99999 ? 1.0 : gain, 1e-5, 1.0);
    const double reduction = 1.0 / g;
    const double capped = std::min(reduction, 100.0);
    // The level rises at once and falls slowly, as the old square decays by the coefficient to the
    // power of count. At 48000 Hz over 4800 samples, a reduction of 10 (square 100) falls to a
    // square of about 36.8, a level of about 6.1.
    const double decayed = std::pow(record.coefficient, count) * record.squaredLevel.load(std::memory_order_relaxed);
    record.squaredLevel.store(std::max(capped * capped, decayed), std::memory_order_relaxed);
    record.holdCounter += count;
    // A larger reduction replaces the peak at once; otherwise the peak stays until holdLength
    // samples have passed and then takes the current value, even a lower one. At 48000 Hz with
    // 100-sample points that is 960 points. The cap of 100 does not apply here.
    if (reduction > record.heldPeak.load(std::memory_order_relaxed) || record.holdCounter >= record.holdLength)
    {
        record.heldPeak.store(reduction, std::memory_order_relaxed);
        record.holdCounter = 0;
    }
    record.maximum.store(std::max(record.maximum.load(std::memory_order_relaxed), reduction),
                         std::memory_order_relaxed);
}

void ZGainReductionCurve::ProcessBlock(const double* channelValues, int32_t channelCount, int32_t count)
{
    double smallest = 1.0;
    for (int32_t c = 0; c < channelCount; ++c)
    {
        ChannelValue(c, channelValues[c], count);
        smallest = c == 0 ? channelValues[c] : std::min(smallest, channelValues[c]);
    }
    // The combined level has no decay, so the history shows each point's own reduction while the
    // channel levels fall smoothly.
    ProcessValue(smallest);
}

void ZGainReductionCurve::ProcessValue(double gain)
{
    const double reduction = 1.0 / std::max(std::min(gain, 1.0), 1e-5);
    combined_.squaredLevel.store(reduction * reduction, std::memory_order_relaxed);
    combined_.maximum.store(std::max(combined_.maximum.load(std::memory_order_relaxed), reduction),
                            std::memory_order_relaxed);
}

double ZGainReductionCurve::GetLevel() const
{
    return ReductionAsGain(std::sqrt(combined_.squaredLevel.load(std::memory_order_relaxed)));
}

// Naming the base class avoids calling this override again. The base returns the largest
// reduction, which converts to the smallest gain.
double ZGainReductionCurve::GetPeak() const { return ReductionAsGain(ZMultiChannelGraphCurve::GetPeak()); }
double ZGainReductionCurve::GetMaximum() const
{
    return ReductionAsGain(combined_.maximum.load(std::memory_order_relaxed));
}
// A channel outside the records gives 0 from the base class, which reads as gain 1.
double ZGainReductionCurve::GetChannelLevel(int32_t channel) const
{
    return ReductionAsGain(ZMultiChannelGraphCurve::GetChannelLevel(channel));
}
double ZGainReductionCurve::GetChannelPeak(int32_t channel) const
{
    return ReductionAsGain(ZMultiChannelGraphCurve::GetChannelPeak(channel));
}
double ZGainReductionCurve::GetChannelMaximum(int32_t channel) const
{
    return ReductionAsGain(ZMultiChannelGraphCurve::GetChannelMaximum(channel));
}
