#pragma once
// The static saturation stage of the saturator, limiter, compressor, transient, reverb and algorithm nodes: an odd
// curve of nine shapes with an optional linear range below a knee, output normalisation, clipping or folding
// above full scale, an even-harmonic term, a dry/wet mix and an anti-aliased form (first-order antiderivative
// anti-aliasing). The record the kernels read is ZWaveshaper; this class sets it up and runs it.

#include "library/kernels/ZWaveshaperKernels.h"

#include <cstdint>

class ZWaveshaperStage : public ZWaveshaper
{
public:
    static constexpr int32_t kDisabledType = 9;

    // Type 0, knee 0, normalised, not anti-aliased.
    ZWaveshaperStage();

    // Re-selects curve, scales and operations. The anti-aliased form is used only when the global
    // anti-aliasing switch is on, antialias is requested, type < 7 and knee <= 1e-8. Nothing changes when
    // type, form and normalise are unchanged and the knee moved by less than 1e-10. Types outside 0 .. 8 pass
    // audio through. Leaves mix, even and the channels' states alone. Set-up or audio thread; no allocation.
    void Setup(int32_t type, double knee, bool normalise, bool antialias);

    // One channel; mix ramps from mixStart by mixStep per sample (no ramp below 1e-10). Audio thread, no
    // allocation; in may equal out.
    void ProcessRamp(ZWaveshaperState& state, const float* in, float* out, int32_t count, double mixStart,
                     double mixStep);
    // Several channels, one state per channel (consecutive). With ramp the mix, even amount and input gain
    // ramp per sample; without, the input gain is applied as a block and the kernel shapes in place. Inputs
    // and outputs may be the same buffers. Audio thread, no allocation.
    void ProcessChannels(ZWaveshaperState* states, const float* const* inputs, float* const* outputs, int32_t count,
                         int32_t channels, bool ramp, double mixStart, double mixStep, double gainStart,
                         double gainStep, double evenStart, double evenStep);

    // The global key SaturationAntialiasing (default on); the GUI configuration sets it when read.
    static void SetAntialiasingEnabled(bool enabled);
    static bool IsAntialiasingEnabled();

    // Shapes a block; inputs that are not finite give 0 (the kernels are handed finite blocks only).
    void ShapeBlock(ZWaveshaperState& state, const float* in, float* out, int32_t count);
};
