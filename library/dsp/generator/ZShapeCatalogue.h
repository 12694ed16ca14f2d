#pragma once
// The fixed shapes every signal generator draws on: 16 one-cycle waveforms of 8192 samples that a shape position
// morphs between, the pure square that replaces "Rectangle" for hard rectangles, 37 step curves of 1024 values
// that the steps of a step sequence follow, and the 53 display names (waveforms first, then step curves).
// Built once per process by the first caller of Get(); read-only afterwards from any thread.

#include "library/core/strings/ZString.h"

#include <cstdint>

class ZShapeCatalogue
{
public:
    static constexpr int32_t kCycleLength = 8192;
    static constexpr int32_t kWaveformCount = 16;
    static constexpr int32_t kStepCurveCount = 37;
    static constexpr int32_t kStepCurveLength = 1024;
    static constexpr int32_t kNameCount = kWaveformCount + kStepCurveCount;

    // Positions of the named shapes editors select by place.
    static constexpr double kSinePosition = 5.0;
    static constexpr double kTrianglePosition = 1.0;
    static constexpr double kRectanglePosition = 11.0;
    static constexpr double kSawPosition = 13.0;

    // Builds the tables on the first call (the first generator's construction, off the audio thread); then
    // returns at once. Any thread.
    static const ZShapeCatalogue& Get();

    const float* Waveform(int32_t index) const { return waveforms_[index]; }
    const float* PureSquare() const { return square_; }
    const float* StepCurve(int32_t curve) const { return stepCurves_[curve]; }
    // Index 0 .. 52: waveforms 0 .. 15, then step curve c at 16 + c.
    const ZString& Name(int32_t index) const { return names_[index]; }
    const ZString& WaveformName(int32_t index) const { return names_[index]; }
    const ZString& StepCurveName(int32_t curve) const { return names_[kWaveformCount + curve]; }

private:
    ZShapeCatalogue();

    float waveforms_[kWaveformCount][kCycleLength];
    float square_[kCycleLength];
    float stepCurves_[kStepCurveCount][kStepCurveLength];
    ZString names_[kNameCount];
};

// The text of a shape position: the clamped position's lower neighbour with its share, then the upper one
// ("70% Triangle, 30% Sine power 8"), or one name when the share rounds to 0 or 100 %.
ZString FormatShapeMorph(double position);
