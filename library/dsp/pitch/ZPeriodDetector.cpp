#include "library/dsp/pitch/ZPeriodDetector.h"

#include <algorithm>
#include <cmath>

int32_t ZPeriodDetector::FrameSizeFor(double sampleRateHz)
{
    const double n = std::nearbyint(sampleRateHz * 256.0 / 3000.0);
    if (!(n >= 3.0))
        return n >= 0.0 ? int32_t(n) : 0;
    // The nearer power of two, the smaller one on a tie.
    const double lower = std::exp2(std::floor(std::log2(n)));
    const double upper = lower * 2.0;
    return int32_t(std::min(upper - n < n - lower ? upper : lower, 1073741824.0));
}

void ZPeriodDetector::Configure(double sampleRateHz)
{
    analysis.stabilityTime = kStabilityTime;
    analysis.levelThreshold = kLevelGate;
    analysis.smoothing = kSpeed;
    analysis.minFrequency = kLowestFrequency;
    overlap = kOverlap;
    if (sampleRateHz >= 1.0)
    {
        analysis.sampleRate = sampleRateHz;
        frameSize = FrameSizeFor(sampleRateHz);
    }
    // The frames and, with a rate, the analysis with its stability, smoothing and bins (nothing without a frame).
    ZPitchDetector::SetFrameSize();
    Reset();
    analysis.pitch = -1.0;
    period_.store(0.0, std::memory_order_relaxed);
}

void ZPeriodDetector::Feed(const float* samples, int32_t count)
{
    if (frameSize <= 0 || count <= 0)
        return;
    Process(samples, count);
    const double pitch = analysis.pitch;
    period_.store(pitch > 0.0 ? 1.0 / pitch : 0.0, std::memory_order_relaxed);
}
