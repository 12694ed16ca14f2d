#pragma once
// Left/right pair kernels: mid/side conversion, gain and pan law (optionally with a pan-law gain at the
// extremes), stereo width, constant or ramped per sample, with an optional per-sample modulation array and
// an accumulate mode. Both inputs of a sample are read before either output is written, so outputs may be
// their inputs; outL and outR must differ. Pan: -1 hard left, 0 centre, +1 hard right.

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
using LRToMidSideHalfFn = void (*)(float* mid, float* side, const float* left, const float* right, int32_t n);
using MidSideToLRFn = void (*)(float* left, float* right, const float* mid, const float* side, int32_t n);
using PanStereoFn = void (*)(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain,
                             float pan, bool accumulate, const float* mod);
using PanStereoRampFn = void (*)(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain,
                                 float gainStep, float pan, float panStep, bool accumulate, const float* mod);
using PanStereoMatrixFn = void (*)(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain,
                                   float pan, float edge, bool accumulate, const float* mod);
using PanStereoMatrixRampFn = void (*)(float* outL, float* outR, const float* inL, const float* inR, int32_t n,
                                       float gain, float gainStep, float pan, float panStep, float edge, float edgeStep,
                                       bool accumulate, const float* mod);
using PanToStereoFn = void (*)(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain,
                               float pan, float width, bool accumulate, const float* mod);
using StereoCrossMixFn = void (*)(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float width,
                                  bool normalise);
using StereoCrossMixRampFn = void (*)(float* outL, float* outR, const float* inL, const float* inR, int32_t n,
                                      double width, double widthStep, bool normalise);

extern ZKernelEntry<LRToMidSideHalfFn, 71> LRToMidSideHalf;  // mid = (L + R) / 2, side = (L - R) / 2
extern ZKernelEntry<MidSideToLRFn, 72> MidSideToLR;  // L = mid + side, R = mid - side
extern ZKernelEntry<PanStereoFn, 73> PanStereo;
extern ZKernelEntry<PanStereoRampFn, 74> PanStereoRamp;
extern ZKernelEntry<PanStereoMatrixFn, 75> PanStereoMatrix;
extern ZKernelEntry<PanStereoMatrixRampFn, 76> PanStereoMatrixRamp;
extern ZKernelEntry<PanToStereoFn, 77> PanToStereo;  // normalised width, then pan
extern ZKernelEntry<StereoCrossMixFn, 78> StereoCrossMix;
extern ZKernelEntry<StereoCrossMixRampFn, 79> StereoCrossMixRamp;
}

namespace ZKernelsSSE2
{
void LRToMidSideHalf(float* mid, float* side, const float* left, const float* right, int32_t n);
void MidSideToLR(float* left, float* right, const float* mid, const float* side, int32_t n);
void PanStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
               bool accumulate, const float* mod);
void PanStereoRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float gainStep,
                   float pan, float panStep, bool accumulate, const float* mod);
void PanStereoMatrix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                     float edge, bool accumulate, const float* mod);
void PanStereoMatrixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain,
                         float gainStep, float pan, float panStep, float edge, float edgeStep, bool accumulate,
                         const float* mod);
void PanToStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                 float width, bool accumulate, const float* mod);
void StereoCrossMix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float width,
                    bool normalise);
void StereoCrossMixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, double width,
                        double widthStep, bool normalise);
}
