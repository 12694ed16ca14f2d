#pragma once
// Level histories of time graphs: a processing block feeds its per-sample values (levels, or gains for a gain
// reduction), the curve condenses them into one history point per graph pixel and keeps per channel a smoothed
// level, a held peak and the maximum, and answers the displays (current level, peak, maximum, the history ring,
// level texts). The time graph that shows the curve is reached through ZGraphCurveOwner.
//
// Threads: the processing thread feeds (no allocation for blocks up to the set-up's block size, no lock, no
// system call); the GUI thread reads. Reading a level while it is written gives the old or the new value
// (atomics); the history ring is read by the time graph under its own lock.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// What a curve needs of the time graph that shows it.
class ZGraphCurveOwner
{
public:
    virtual ~ZGraphCurveOwner() = default;
    // Samples per history point (one graph pixel), at least 1. Processing thread.
    virtual int32_t GetHistoryPointSamples() const = 0;
    // The decibel range of the level axis (negative; -40 by default).
    virtual double GetDecibelRange() const = 0;
    // Static drawing: the history stays in place and a cursor moves over it.
    virtual bool IsStaticDrawing() const = 0;
    virtual void SetStaticPosition(int32_t position) = 0;
};

// A ring of floats: the oldest value at the write position.
struct ZFloatRingBuffer
{
    ZFloatArray data;
    int32_t length = 0;
    int32_t writePosition = 0;

    // Keeps the newest values (oldest first, at the end of the new ring), fills new room with fill; the write
    // position becomes 0. Allocates.
    void SetLength(int32_t n, float fill) { SetLength(n, false, fill); }
    // With reset no value moves: a longer ring gets fill appended at its end, a shorter one is cut at its end, and
    // a write position past the new end becomes 0. Without, as above. Nothing when n is the length. Allocates.
    void SetLength(int32_t n, bool reset, float fill);
    void Free();
};

struct ZCurveChannel
{
    virtual ~ZCurveChannel() = default;
    std::atomic<double> squaredLevel{0.0};
    double oneMinusCoefficient = 1.0;
    double coefficient = 0.0;  // the decay per sample
    std::atomic<double> heldPeak{0.0};
    int32_t holdCounter = 0;
    int32_t holdLength = 0;  // samples
    std::atomic<double> maximum{0.0};
    ZFloatRingBuffer history;
};

class ZBufferedGraphCurve
{
public:
    static constexpr int32_t kDefaultBlockSamples = 4096;

    explicit ZBufferedGraphCurve(int32_t displayedChannels = 2, float floorValue = 0.0f);
    ZBufferedGraphCurve(const ZBufferedGraphCurve&) = delete;
    ZBufferedGraphCurve& operator=(const ZBufferedGraphCurve&) = delete;
    virtual ~ZBufferedGraphCurve() = default;

    void SetOwner(ZGraphCurveOwner* owner) { owner_ = owner; }
    ZGraphCurveOwner* GetOwner() const { return owner_; }
    int32_t GetDisplayedChannels() const { return displayedChannels_; }
    float GetFloorValue() const { return floorValue_; }

    // The curve keeps no "Source" setting.
    virtual bool HasSettings() const { return false; }
    // Stores the channels and rate, the smoothing (exp(-10 / rate) per sample) and a hold of 2 seconds; empties
    // the history; sizes the staging for blocks of up to maxBlockSamples. Allocates: set-up only.
    virtual void Setup(int32_t channels, double sampleRateHz, int32_t maxBlockSamples = kDefaultBlockSamples);
    // Maximum back to the floor value, level, peak and hold to 0. GUI thread (a display's reset).
    virtual void ResetLevels();
    virtual void ClearHistory();
    // Rotates the history so that the point at position is where the next one goes; a position past the end
    // frees the ring.
    virtual void SetHistoryPosition(int32_t position);
    // One channel of a block; the last processing channel runs the block (a channel never fed counts as
    // missing). Processing thread; blocks longer than the set-up's grow the staging once.
    virtual void FeedChannel(int32_t channel, const float* samples, int32_t count);
    // All channels of a block (a null pointer: the channel is missing and reads as the floor value).
    // Processing thread, no allocation.
    virtual void FeedChannels(const float* const* channels, int32_t count, int32_t channelCount);
    // "-6.02 dB" / "silence" with the unit; "-6.02" / "-inf" without.
    virtual ZString FormatLevel(double value, bool withUnit) const;
    // Resizes the history (keeping the newest points). Allocates: GUI thread, under the time graph's lock.
    virtual void SetHistoryLength(int32_t points);
    virtual double ToDisplay(double value) const { return value; }
    virtual double ToHistory(double value) const { return value; }
    virtual double GetLevel() const;
    virtual double GetPeak() const;
    virtual bool SupportsMaximum() const { return true; }
    virtual double GetMaximum() const;
    // The ring in storage order and its write position (0 with static drawing, which the owner is told).
    virtual void CopyHistory(ZFloatArray& out, int32_t& position);
    virtual double GetChannelLevel(int32_t channel) const;
    virtual double GetChannelPeak(int32_t channel) const;
    virtual double GetChannelMaximum(int32_t channel) const;

    const ZFloatRingBuffer& GetHistory() const { return combined_.history; }
    // Samples of the history point being filled.
    int32_t GetFillPosition() const { return fill_; }
    int32_t GetProcessingChannels() const { return processingChannels_; }

protected:
    virtual void ProcessValue(double value);
    // One history point (or a whole block without history) from the per-channel summaries of count samples.
    virtual void ProcessBlock(const double* channelValues, int32_t channelCount, int32_t count);
    // The summary of a channel's samples (null: missing); and of two summaries of the same point.
    virtual double BlockValue(int32_t channel, const float* samples, int32_t count) const;
    virtual double CombineValues(double a, double b) const;
    void PushHistory();
    int32_t HistoryPointSamples() const;

    ZCurveChannel combined_;
    int32_t displayedChannels_;
    float floorValue_;
    int32_t processingChannels_ = 0;
    double sampleRate_ = 0.0;
    int32_t fill_ = 0;

private:
    ZGraphCurveOwner* owner_ = nullptr;
    std::vector<ZFloatArray> staging_;
    std::vector<const float*> current_;
    // The summaries of the point being filled, one per channel.
    std::vector<double> pending_;
    std::vector<double> whole_;
};

class ZMultiChannelGraphCurve : public ZBufferedGraphCurve
{
public:
    using ZBufferedGraphCurve::ZBufferedGraphCurve;

    void Setup(int32_t channels, double sampleRateHz, int32_t maxBlockSamples = kDefaultBlockSamples) override;
    void ResetLevels() override;
    void ClearHistory() override;
    void SetHistoryPosition(int32_t position) override;
    double GetPeak() const override;
    double GetChannelLevel(int32_t channel) const override;
    double GetChannelPeak(int32_t channel) const override;
    double GetChannelMaximum(int32_t channel) const override;

protected:
    void ProcessBlock(const double* channelValues, int32_t channelCount, int32_t count) override;
    // The channel's record after a point (or block) of count samples whose summary is value.
    virtual void ChannelValue(int32_t channel, double value, int32_t count);
    const ZCurveChannel* Channel(int32_t channel) const;

    std::unique_ptr<ZCurveChannel[]> channels_;
    int32_t channelRecords_ = 0;
};

// Gains in, reductions shown: a gain g reads as the reduction 1 / g, capped at 100 (40 dB) for the level, held
// for 2 seconds as the peak; the getters give gains again.
class ZGainReductionCurve : public ZMultiChannelGraphCurve
{
public:
    ZGainReductionCurve() : ZMultiChannelGraphCurve(2, 1.0f) {}

    // One decade of gain (0.1 .. 1) onto 0 .. 1.
    double ToDisplay(double gain) const override;
    // 0 dB at 1, the owner's decibel range at 0.
    double ToHistory(double gain) const override;
    double GetLevel() const override;
    double GetPeak() const override;
    double GetMaximum() const override;
    double GetChannelLevel(int32_t channel) const override;
    double GetChannelPeak(int32_t channel) const override;
    double GetChannelMaximum(int32_t channel) const override;

protected:
    void ProcessValue(double gain) override;
    void ProcessBlock(const double* channelValues, int32_t channelCount, int32_t count) override;
    double BlockValue(int32_t channel, const float* samples, int32_t count) const override;
    double CombineValues(double a, double b) const override;
    void ChannelValue(int32_t channel, double gain, int32_t count) override;
};
