#pragma once
// The period of the signal a time graph shows: the pitch detector with the time graph's set-up (frames of about
// 85 ms, overlap 0.8, a short stability hold, a level gate and moderate smoothing). Owners feed it on the audio
// thread; the editor reads the period from any thread.

#include "library/dsp/pitch/ZPitchDetector.h"

#include <atomic>
#include <cstdint>

class ZPeriodDetector : public ZPitchDetector
{
public:
    static constexpr double kStabilityTime = 0.001;  // seconds
    static constexpr double kLevelGate = 0.001;
    static constexpr double kOverlap = 0.8;
    static constexpr double kSpeed = 0.75;
    static constexpr double kLowestFrequency = 20.0;  // Hz

    // The frame for a rate: the power of two nearest to rate * 256 / 3000 (the smaller on a tie; the rounded
    // value itself below 3, 0 for none), 4096 at 48 kHz.
    static int32_t FrameSizeFor(double sampleRateHz);
    // The settings above; with a rate of at least 1 the frame for the rate and the analysis set up for both;
    // then a reset (the period is forgotten). Allocates: set-up only, never while the audio thread feeds.
    void Configure(double sampleRateHz);
    // Collects the samples and publishes the period of the latest frame. Audio thread, no allocation.
    void Feed(const float* samples, int32_t count);
    // Seconds of one period of the signal, 0 while none was found. Any thread.
    double GetPeriodSeconds() const { return period_.load(std::memory_order_relaxed); }

private:
    std::atomic<double> period_{0.0};
};
