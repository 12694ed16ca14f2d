#pragma once
// Keeps a plug-in's output as loud as its input: the mean square of the input and of the output over a sliding
// window (optionally K-weighted, an approximation of the ITU-R BS.1770 pre-filter) set the output gain, the
// square root of their ratio, ramped linearly across each block. The plug-in object's automatic gain option
// embeds one.

#include "library/core/containers/ZArray.h"
#include "library/dsp/blocks/ZMovingSum.h"
#include "library/dsp/delay/ZDelayLine.h"
#include "library/dsp/filters/ZFilterStateBlock.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZLoudnessMatcher
{
public:
    ZLoudnessMatcher();
    ZLoudnessMatcher(const ZLoudnessMatcher&) = delete;
    ZLoudnessMatcher& operator=(const ZLoudnessMatcher&) = delete;

    // Prepares for a channel count and a sample rate; set latency first. Both windows start empty and the first
    // block after it fades in from silence; for two seconds the gain only turns the output down. Set-up.
    void Setup(int32_t channels, double sampleRateHz);
    // Measures the input blocks (left unchanged), delayed by the latency. Audio thread, no allocation.
    void MeasureInput(const float* const* inputs, int32_t count, int32_t channels);
    // Measures the outputs and multiplies them in place by the matching gain (0.01 .. 100), ramped from the
    // last block's gain. Audio thread, no allocation.
    void MatchOutput(float* const* outputs, int32_t count, int32_t channels);
    // Sets the measured input to a fixed mean square (a plug-in without inputs measures 0.05).
    void SetInputMeanSquare(double meanSquare, int32_t count);

    int32_t latency = 0;  // samples, set by the owner before Setup
    double windowSeconds = 0.4;
    bool kWeightingOn = true;

    double GetPreviousGain() const { return previousGain_; }
    int32_t GetSettleSamples() const { return settleSamples_; }

private:
    struct SectionStates
    {
        ZFilterSectionState s[2];
    };

    // Measures one piece of at most 1024 samples into window.
    void MeasurePiece(const float* const* blocks, int32_t offset, int32_t n, int32_t channels, bool input);

    ZMovingSum inputWindow_;
    ZMovingSum outputWindow_;
    ZFilterBuffers kWeighting_;
    ZArray<SectionStates, 2> inputStates_;
    ZArray<SectionStates, 2> outputStates_;
    std::vector<std::unique_ptr<ZDelayLine>> delays_;
    int32_t settleSamples_ = 0;
    double sampleRate_ = 0.0;
    int32_t channelCount_ = 0;
    double previousGain_ = 0.0;
};
