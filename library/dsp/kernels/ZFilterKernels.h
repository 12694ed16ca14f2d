#pragma once
// Filter section kernels: second-order sections in direct form I, fused fourth-order pairs and cascades.
// Recursion and history are 64-bit; every second-order and fused output is limited to [-100000, +100000].
// Kernels allocate nothing, except the one-time creation of a pair record by ZSharedKernelState::Get.

#include <atomic>
#include <cstdint>

struct ZSharedKernelState;

// One second-order section: y[n] = b0*x[n] + a1*y[n-1] + b1*x[n-1] + a2*y[n-2] + b2*x[n-2].
// a1 and a2 carry the sign with which they are added. Filled by the design; read by the kernels.
// Copies take the design and coefficients but neither the look-ahead table (it points into its own record)
// nor the pair record (owned by one section only).
struct alignas(32) ZFilterCoefficients
{
    double gain = 0.0;  // dB
    double frequency = 0.0;  // Hz
    double sampleRate = 0.0;  // Hz
    double quality = 0.0;
    double b0 = 0.0;
    double a1 = 0.0;
    double b1 = 0.0;
    double a2 = 0.0;
    double b2 = 0.0;
    uint8_t changed = 0;  // coefficients set since the look-ahead table was last computed
    uint8_t pairing = 0;  // on the first section of a cascade: run the sections as fused pairs
    uint32_t type = 0;
    double cosW = 0.0;
    double alpha = 0.0;
    double w = 0.0;  // 2*pi*frequency / sampleRate
    alignas(32) double lookAheadStorage[24] = {};
    double* lookAhead = nullptr;  // 6 rows of 4 inside lookAheadStorage; null until computed
    ZSharedKernelState* fusedPair = nullptr;  // owned; the pair this section opens

    ZFilterCoefficients() = default;
    ZFilterCoefficients(const ZFilterCoefficients& other) { CopyDesign(other); }
    ZFilterCoefficients& operator=(const ZFilterCoefficients& other)
    {
        if (this != &other)
            CopyDesign(other);
        return *this;
    }
    ~ZFilterCoefficients() { ReleaseFusedPair(); }

    // Frees the pair record (pointer nulled first); harmless when there is none. Not on the audio thread.
    void ReleaseFusedPair();

private:
    void CopyDesign(const ZFilterCoefficients& other);
};

// History of one section on one channel; all zero is silence. Owned and zeroed by the caller.
struct ZFilterSectionState
{
    double y1 = 0.0;  // last output
    double x1 = 0.0;  // last input
    double y2 = 0.0;  // output before it
    double x2 = 0.0;  // input before it
};
static_assert(sizeof(ZFilterSectionState) == 32);

// Two consecutive sections fused into one fourth-order recursion; 512 bytes, owned by the pair's first section.
// y[n] = b0*x[n] + ... + b4*x[n-4] + a1*y[n-1] + ... + a4*y[n-4]
struct alignas(32) ZSharedKernelState
{
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double b3 = 0.0;
    double b4 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double a4 = 0.0;
    uint8_t changed = 0;
    alignas(32) double lookAheadStorage[48] = {};
    double* lookAhead = nullptr;  // 12 rows of 4 inside lookAheadStorage; null until computed
    uint8_t reserved[16] = {};
    // Exclusive lock of the wider builds around their table refresh; all zero is unlocked.
    std::atomic<uint64_t> lock{0};

    // The fused record of sections a and b (created on first use, zeroing both states, which may be null),
    // refreshed when either section changed. Same thread as the filter; allocates only on the first call.
    static ZSharedKernelState& Get(ZFilterCoefficients& a, ZFilterCoefficients& b, ZFilterSectionState* stateA,
                                   ZFilterSectionState* stateB);
};
static_assert(sizeof(ZSharedKernelState) == 512);

namespace ZVectorKernels
{
using BiquadPairDoubleFn = void (*)(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src,
                                    double* dst, int32_t n);
using BiquadFn = void (*)(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst,
                          int32_t n);
using BiquadSoftClipFn = void (*)(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src,
                                  float* dst, int32_t n, double amount);
using OnePoleFn = double (*)(float* dst, const float* src, int32_t n, double inputGain, double feedback, double start);
// history: x1, x2, x3, x4, y1, y2, y3, y4
using BiquadInPlaceDoubleFn = void (*)(ZSharedKernelState* pair, double* history, double* buffer, int32_t n);
using MultiplySectionsFn = void (*)(ZSharedKernelState* pair, const ZFilterCoefficients* first,
                                    const ZFilterCoefficients* second);
using ResetSectionStateFn = void (*)(ZFilterCoefficients* section);
using DesignSectionCoefficientsFn = void (*)(ZSharedKernelState* pair);
using BiquadCascadeFn = void (*)(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount,
                                 const float* src, float* dst, int32_t n, bool allowPairs);
using BiquadCascadeMultiFn = void (*)(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                                      int32_t sectionCount, const float* src, float* dst, int32_t n, bool allowPairs);
using BiquadCascadeDoubleFn = void (*)(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount,
                                       const double* src, double* dst, int32_t n, bool allowPairs);
using BiquadCascadeMultiDoubleFn = void (*)(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                                            int32_t sectionCount, const double* src, double* dst, int32_t n,
                                            bool allowPairs);

extern BiquadPairDoubleFn BiquadPairDouble;  // 156
extern BiquadPairDoubleFn BiquadPairDoubleAlias;  // 157: cascades' aligned work buffers only
extern BiquadFn Biquad;  // 158
extern BiquadSoftClipFn BiquadSoftClip;  // 159
extern OnePoleFn OnePole;  // 160: returns the new value
extern BiquadInPlaceDoubleFn BiquadInPlaceDouble;  // 161
extern MultiplySectionsFn MultiplySections;  // 162
extern ResetSectionStateFn ResetSectionState;  // 163: look-ahead table of a section
extern DesignSectionCoefficientsFn DesignSectionCoefficients;  // 164: look-ahead table of a pair
extern BiquadCascadeFn BiquadCascade;  // 165
extern BiquadCascadeMultiFn BiquadCascadeMulti;  // 166
extern BiquadCascadeDoubleFn BiquadCascadeDouble;  // 167
extern BiquadCascadeMultiDoubleFn BiquadCascadeMultiDouble;  // 168
}

namespace ZKernelsSSE2
{
void BiquadPairDouble(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src, double* dst,
                      int32_t n);
void BiquadPairDoubleAlias(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src,
                           double* dst, int32_t n);
void Biquad(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst, int32_t n);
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
