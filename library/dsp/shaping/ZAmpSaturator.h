#pragma once
// Two blocks that add harmonics: the Chebyshev harmonic shaper (silence stays silent) and the amplifier stage of
// the compressor with amplifier simulation: waveshaper, harmonic shaper, optional hard clip, a make-up gain from
// fitted polynomials and a 10 Hz DC blocker.

#include "library/dsp/shaping/ZWaveshaperStage.h"
#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZWaveshaperKernels.h"

#include <cstdint>

// y = c1 v + c2 (T2(u) + 1) + c3 T3(u) + c4 (T4(u) - 1) + c5 T5(u) with v = inputGain x and u = v clamped to
// [-1, 1]; the even terms are shifted so that 0 stays 0.
struct ZChebyshevShaper
{
    double inputGain = 1.0;
    double c1 = 1.0;
    double c2 = 0.0;
    double c3 = 0.0;
    double c4 = 0.0;
    double c5 = 0.0;

    // In place. Without terms the block becomes silence; with c1 alone it is scaled (not clamped). Audio
    // thread, no allocation.
    void Process(float* samples, int32_t count) const;
};

// One channel's memory of the amplifier stage; zeroed by the owner on reset.
struct ZAmpSaturatorState
{
    ZFilterSectionState dcBlocker;
    ZWaveshaperState shaper;
};

class ZAmpSaturator
{
public:
    ZAmpSaturator();
    ZAmpSaturator(const ZAmpSaturator&) = delete;
    ZAmpSaturator& operator=(const ZAmpSaturator&) = delete;

    // Designs the DC blocker for a sample rate. Set-up.
    void Setup(double sampleRateHz);
    // The amplifier type (0: curve "Clip 2", others "Clip 3"; 2 and above clip hard), drive and character.
    // Cheap and idempotent: call before every block. Audio thread, no allocation.
    void SetCharacter(int32_t type, double drive, double character);
    // One channel; source may be destination. Audio thread, no allocation.
    void Process(ZAmpSaturatorState& state, const float* source, float* destination, int32_t count);

    ZFilterCoefficients dcBlocker;
    ZWaveshaperStage shaper;
    ZChebyshevShaper harmonics;
    float makeupGain = 1.0f;
    double sampleRate = 0.0;
    int32_t type = 0;
};
