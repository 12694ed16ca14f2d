#pragma once
// Waveshaper block functions: seven saturation curves in plain, fold-back, threshold, threshold-and-fold and
// anti-aliased forms, with dry/wet mix and an even-harmonic term, chosen by the selector of the kernel table.
// Types 0..8 are "Soft 1".."Soft 4", "Clip 1".."Clip 3", "Folder 1", "Folder 2"; 9 is "Disabled" (no kernel).

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

struct ZWaveshaper;

// Per-channel memory of the anti-aliased forms; all zero for a new channel.
struct ZWaveshaperState
{
    double previousInput = 0.0;  // scaled input w of the previous sample
    double previousIntegral = 0.0;  // antiderivative at previousInput
    double previousSlope = 0.0;  // last difference quotient, held while the input does not move
};

// Shapes count samples of in into out (the same array allowed); audio thread, no allocation. params is only read.
using ZWaveshaperBlockFunction = void (*)(const ZWaveshaper* params, ZWaveshaperState* state, const float* in,
                                          float* out, int32_t count);
// One sample through the shaper (state used by the anti-aliased form only).
using ZWaveshaperSampleFunction = float (*)(const ZWaveshaper* params, ZWaveshaperState* state, float sample);

// A configured waveshaper. The block functions read only the leading parameter block; the set-up that fills it
// and the per-sample and portable block functions belong to the waveshaper's owner.
struct ZWaveshaper
{
    float mix = 1.0f;  // wet proportion 0..1, written by the owner per block or per sample while ramping
    float threshold = 0.0f;  // input magnitude below which shaping is linear, 0 <= x < 1
    float evenAmount = 0.0f;  // weight of the even-harmonic term
    int32_t type = -1;  // shaper type; -1 so that the first set-up always runs
    bool antialiased = true;
    bool normalized = true;
    float endValue = 0.0f;  // curve value at the end of its range
    float outputGain = 0.0f;  // G
    float clipLevel = 0.0f;  // shaped magnitude at and beyond full scale (clipping forms)
    float inputScale = 0.0f;  // k_in
    float outputScale = 0.0f;  // k_out
    float foldScale = 0.0f;  // k_f, threshold-and-fold form only
    ZWaveshaperSampleFunction mixedSampleFunction = nullptr;
    ZWaveshaperSampleFunction curveSampleFunction = nullptr;
    ZWaveshaperBlockFunction blockFunction = nullptr;
    ZWaveshaperBlockFunction blockKernel = nullptr;  // what ZVectorKernels::SelectShaper returned
};

namespace ZVectorKernels
{
// The block function of a type (0..8) in the form the flags name; null for any other type.
using SelectShaperFn = ZWaveshaperBlockFunction (*)(bool antialiased, bool threshold, bool fold, int32_t type);

extern ZKernelEntry<SelectShaperFn, 155> SelectShaper;
}

namespace ZKernelsSSE2
{
ZWaveshaperBlockFunction SelectShaper(bool antialiased, bool threshold, bool fold, int32_t type);
}

#if defined(__x86_64__)
// The 256-bit build (ZWaveshaperKernelsAvx2.cpp): groups of eight and one of four with fused multiply-adds,
// inline sine, tanh and atan and refined-reciprocal quotients; the last count mod 4 samples by the library
// functions and exact division. Results differ from the SSE2 build's in the last bits. Knee is the threshold,
// Folded the fold-back form; the anti-aliased forms compute the same quotients as the SSE2 build, fused.
namespace ZKernelsAVX2
{
ZWaveshaperBlockFunction SelectShaper(bool antialiased, bool threshold, bool fold, int32_t type);

void ShapeSine(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeSineFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeSineKnee(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeSineKneeFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                         int32_t count);
void ShapeSineAntialiased(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                          int32_t count);
void ShapeCubic(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeCubicFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeCubicKnee(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeCubicKneeFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                          int32_t count);
void ShapeCubicAntialiased(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                           int32_t count);
void ShapeQuadratic(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeQuadraticFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                          int32_t count);
void ShapeQuadraticKnee(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeQuadraticKneeFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                              int32_t count);
void ShapeQuadraticAntialiased(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                               int32_t count);
void ShapeRational(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeRationalFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                         int32_t count);
void ShapeRationalKnee(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeRationalKneeFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                             int32_t count);
void ShapeRationalAntialiased(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                              int32_t count);
void ShapeTanh(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeTanhFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeTanhKnee(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeTanhKneeFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                         int32_t count);
void ShapeTanhAntialiased(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                          int32_t count);
void ShapeRationalTanh(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeRationalTanhFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                             int32_t count);
void ShapeRationalTanhKnee(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                           int32_t count);
void ShapeRationalTanhKneeFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                                 int32_t count);
void ShapeRationalTanhAntialiased(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                                  int32_t count);
void ShapeAtan(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeAtanFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeAtanKnee(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out, int32_t count);
void ShapeAtanKneeFolded(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                         int32_t count);
void ShapeAtanAntialiased(const ZWaveshaper* params, ZWaveshaperState* state, const float* in, float* out,
                          int32_t count);
}
#endif
