// The 512-bit filter kernels' declarations. No include guard: the kernel tests include it a second time with
// ZKernelsAVX512 renamed, for the same source compiled over the portable rendering (declarations may repeat).
#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
namespace ZKernelsAVX512
{
// The 512-bit build (ZFilterKernelsAvx512.cpp; slot 158 is defined beside the narrower builds of the single-line
// section). The double sections (156, 157) and the fused pair (161) give eight
// outputs per step from eight samples on, the last count mod 8 by one more step on a copy padded with zeros (fewer
// than eight samples sample by sample); the one-pole recursion (160) gives eight per step, then its 256-bit tail of
// four, two and one. Their values differ from the 256-bit build's in rounding. The soft-clipping section (159), the
// pair product (162), the section's and the pair's tables (163, 164) give the 256-bit build's values; so do the
// cascades (165 to 168), which put sixteen sections or eight fused pairs side by side per pass and run the 256-bit
// kernel where all their stages fit in four lanes.
void BiquadPairDouble(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src, double* dst,
                      int32_t n);
void BiquadPairDoubleAlias(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src,
                           double* dst, int32_t n);
void BiquadSoftClip(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst,
                    int32_t n, double amount);
double OnePole(float* dst, const float* src, int32_t n, double inputGain, double feedback, double start);
void BiquadInPlaceDouble(ZSharedKernelState* pair, double* history, double* buffer, int32_t n);
void MultiplySections(ZSharedKernelState* pair, const ZFilterCoefficients* first, const ZFilterCoefficients* second);
void ResetSectionState(ZFilterCoefficients* section);
void DesignSectionCoefficients(ZSharedKernelState* pair);
void BiquadCascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount, const float* src,
                   float* dst, int32_t n, bool allowPairs);
void BiquadCascadeMulti(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t sectionCount,
                        const float* src, float* dst, int32_t n, bool allowPairs);
void BiquadCascadeDouble(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount,
                         const double* src, double* dst, int32_t n, bool allowPairs);
void BiquadCascadeMultiDouble(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                              int32_t sectionCount, const double* src, double* dst, int32_t n, bool allowPairs);
}
#endif
