#pragma once
// The phase-vocoder engine of the "pitch" node, one per channel: every spectral peak of a frame moves to its
// shifted frequency together with the bins of its region, the region's bins keep their phase offsets to the
// peak (phase locking), and the peak's phase advances from its measured frequency so that frames join. An
// optional envelope correction keeps the spectral envelope (formants) in place or moves it by its own factor.
//
// The controls are the processor's: pitchRatio (the shift), amount (envelope correction, 0 lets the formants
// follow the pitch, 1 keeps them) and deviationRatio (factor on the envelope read position). The owner
// configures the processor and streams audio through Process; the per-frame work allocates nothing.

#include "library/core/containers/ZArray.h"
#include "library/dsp/pitch/ZPitchShiftProcessor.h"

#include <cstdint>

class ZSpectralPitchShifter : public ZPitchShiftProcessor
{
public:
    ZSpectralPitchShifter() = default;

    // The base's reset, then the phase scratch and the sine and cosine tables sized to N / 2. Set-up path.
    void Reset() override;

    // Moves the analysed peaks by ratio a into the accumulator and the phase state, then writes the spectrum.
    // With the envelope variant each moved bin is weighted by the envelope at its new position over the envelope
    // at its old one (limited to 100). Audio thread.
    void ShiftPeaks(double a, double gain, float* spectrum, bool add);
    void ShiftPeaksWithEnvelope(double a, double gain, double formantAmount, double formantShift, float* spectrum,
                                bool add);
    // Writes the accumulated magnitudes with the phase state's phases into bins 1 .. N/2 - 1.
    void BuildSpectrum(float* spectrum, bool add);

    // The frame's smoothed magnitudes, N / 2 values; valid after a frame was processed.
    const float* Envelope() const { return core.weightedSpectrum.Items(); }

protected:
    void CheckFrame(int32_t, float*) override {}
    void ProcessSpectrum(int32_t n, float* spectrum) override;
    void SynthesizeSpectrum(float* spectrum) override;

private:
    void Shift(double a, double gain, bool envelope, double formantAmount, double formantShift, float* spectrum,
               bool add);

    ZAlignedArray<double> scratchPhases_;  // new phases while the ratio is below 1
    ZAlignedArray<double> sines_;
    ZAlignedArray<double> cosines_;
};
