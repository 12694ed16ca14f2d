#pragma once
// The reverb's "Right delay": one channel of the output pair delayed against the other by a whole number of
// samples (positive: the right channel, negative: the left). A changed offset glides there at constant speed,
// through zero when the delayed side changes, so that a sweep is heard as a short pitch change and never as a
// jump; over silence (nothing either delay would read sounds) it is taken at once, as set up front. A steady
// offset delays by exactly its samples.
//
// Prepare allocates (set-up); Process and Clear run on the audio thread without allocating. One processing path
// owns the stage.

#include "library/core/containers/ZArray.h"

#include <cstdint>

class ZChannelOffsetDelay
{
public:
    ZChannelOffsetDelay() = default;
    ZChannelOffsetDelay(const ZChannelOffsetDelay&) = delete;
    ZChannelOffsetDelay& operator=(const ZChannelOffsetDelay&) = delete;

    // Rings for offsets up to maxOffsetSamples either way; empties the history and forgets the offset.
    void Prepare(int32_t maxOffsetSamples, double sampleRate);
    // Empties the history; the next Process takes its offset at once.
    void Clear();

    // Delays left or right in place towards targetSamples (clamped to the prepared range). An offset that appears
    // later reads real samples: a glide towards it keeps the history it reaches. Without Prepare the channels pass
    // unchanged.
    void Process(float* left, float* right, int32_t n, int32_t targetSamples);

    // The offset reached (samples, fractional while gliding); positive delays the right channel.
    double GetOffset() const { return offset_; }
    bool IsGliding() const { return glideLeft_ > 0; }

private:
    // Writes x at the write index and returns the sample delay samples ago (a cubic through four neighbours).
    float Step(float* ring, float x, double delay) const;
    // Over enough silence (silentRun_) takes target at once and answers true; otherwise changes nothing.
    bool JumpsOverSilence(int32_t target);
    // A steady whole delay (0: the samples pass, the ring keeping the newest two) over a block, from the write
    // index on: what Step gives sample by sample, without its conversions.
    void SteadyRun(float* ring, float* samples, int32_t n, int32_t delay) const;

    ZFloatArray left_;
    ZFloatArray right_;
    int32_t mask_ = 0;  // ring size - 1; 0 before Prepare
    int32_t maxOffset_ = 0;
    int32_t minGlide_ = 1;  // the shortest glide, samples
    int32_t write_ = 0;
    // Samples of each ring from index 0 that the writes since the last clear may have reached (the ring's size at
    // most): what the next clear zeroes.
    int32_t reached_ = 0;
    bool started_ = false;  // an offset was taken since the last Clear
    int32_t target_ = 0;
    double offset_ = 0.0;
    double step_ = 0.0;  // offset change per sample while gliding
    int32_t glideLeft_ = 0;
    int32_t silentRun_ = 0;  // how many of the newest samples in were silence on both sides
};
