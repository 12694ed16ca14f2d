#pragma once
// The two renderers of a signal generator's cycle: Normal mode (a morph of catalogue waveforms layered with a
// drawn envelope, a step sequence and a custom cycle, then reshaped in phase and amplitude) and Harmonics mode
// (up to 256 sine harmonics by one inverse real FFT), and the harmonic analysis of a cycle.
//
// A renderer keeps the compiled forms of the model's three curves and its smoothing kernel; one renderer
// serves one thread at a time (a generator keeps one for its wave table and one for previews). Rendering
// allocates nothing once the work memory is lent and the curves are compiled: a curve is recompiled only when
// its change counter moved, and only when its lock can be taken without waiting (else the last form is used).

#include "library/dsp/analysis/ZSpectrumSmoother.h"
#include "library/dsp/common/ZCompiledCurve.h"
#include "library/dsp/dynamics/ZCurveShape.h"
#include "library/dsp/generator/ZSignalGeneratorSettings.h"

#include <climits>
#include <cstdint>

class ZShapeRenderer
{
public:
    static constexpr int32_t kCycle = 8192;
    static constexpr int32_t kMaxSmoothing = 256;

    struct Options
    {
        bool normalize = true;
        bool invert = false;
        bool hardRectangle = false;
    };

    // Reserves the smoothing kernel's memory for the widest kernel, so that no render allocates. Set-up thread.
    ZShapeRenderer();
    ZShapeRenderer(const ZShapeRenderer&) = delete;
    ZShapeRenderer& operator=(const ZShapeRenderer&) = delete;

    // Floats of work memory that RenderShape needs (three cycles) and RenderHarmonics and AnalyzeCycle need (two
    // cycles and the FFT's scratch).
    static int32_t ShapeWorkFloats() { return 3 * kCycle; }
    static int32_t HarmonicsWorkFloats();
    // Builds the shape catalogue and the shared FFT set-up; generators call it at construction, off the audio
    // thread, so that no render is the first use.
    static void PrepareShared();

    // Normal mode into out[8192]. Writes back the clamped ShapePosition and, without a custom sample, CustomDepth
    // 0; morphFraction receives the upper shape's weight. work: ShapeWorkFloats(), 32-byte aligned.
    void RenderShape(float* out, ZShapeSettings& s, ZShapeModel& model, const Options& options, double& morphFraction,
                     float* work);
    // The step sequence with depth t into out[8192].
    static void RenderSteps(float* out, double t, const ZShapeSettings& s, const ZShapeModel& model);
    // Harmonics mode into out[8192]; count is clamped to 1 .. 256. work: HarmonicsWorkFloats().
    static void RenderHarmonics(float* out, const ZHarmonicSettings& h, int32_t count, const Options& options,
                                float* work);
    // The first 256 harmonics of one 8192-sample cycle as stored magnitudes (square roots of the levels,
    // min-max normalised when normalize is set, else amplitude / 4096 clamped to 0 .. 1) and sine phases in cycles.
    static void AnalyzeCycle(const float* cycle, bool normalize, float* magnitudes, float* phases, float* work);

private:
    struct CurveCache
    {
        ZCurveShape shape;
        ZShapeCurve curve;
        const ZEnvelope* source = nullptr;
        int32_t counter = INT_MIN;
        bool built = false;
    };

    // The curve's compiled form, recompiled when the envelope changed and its lock is free.
    ZCompiledCurve& Compiled(CurveCache& cache, ZEnvelope& envelope);
    void Smooth(float* p, double smoothness);

    CurveCache envelope_;
    CurveCache transform_;
    CurveCache amplitude_;
    // Rebuilt on every smoothing; wide kernels convolve through the FFT.
    ZSmoothingKernel smoothing_{1.0};
};

// Stretches the first n samples of p in place to 8192 samples by linear interpolation.
void StretchCycleLinear(float* p, int32_t n);
// Reads n source samples as one periodic cycle at 0, step, 2 step, ... into dst[8192], Catmull-Rom.
void ResampleCycleCubic(const float* src, int32_t n, float* dst, double step);
