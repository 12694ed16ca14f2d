#pragma once
// Filter section kernels: second-order sections in direct form I, fused fourth-order pairs and cascades.
// Recursion and history are 64-bit; every second-order and fused output is limited to [-100000, +100000].
// The kernels allocate nothing and take no lock: a cascade that runs fused pairs finds their records created
// beforehand by ZVectorKernels::PrepareCascade (set-up code, off the audio thread).

#include "library/kernels/ZKernelDispatch.h"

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
    // refreshed when either section changed. Set-up code: allocates on the first call (std::bad_alloc leaves
    // section a without a record); not for the audio thread.
    static ZSharedKernelState& Get(ZFilterCoefficients& a, ZFilterCoefficients& b, ZFilterSectionState* stateA,
                                   ZFilterSectionState* stateB);

    // The audio-thread form of Get: the record of a prepared pair, refreshed when either section changed, or null
    // when the pair has none yet. Never allocates, never touches the states.
    static ZSharedKernelState* Find(ZFilterCoefficients& a, ZFilterCoefficients& b);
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

extern ZKernelEntry<BiquadPairDoubleFn, 156> BiquadPairDouble;
extern ZKernelEntry<BiquadPairDoubleFn, 157> BiquadPairDoubleAlias;  // cascades' aligned work buffers only
extern ZKernelEntry<BiquadFn, 158> Biquad;
extern ZKernelEntry<BiquadSoftClipFn, 159> BiquadSoftClip;
extern ZKernelEntry<OnePoleFn, 160> OnePole;  // returns the new value
extern ZKernelEntry<BiquadInPlaceDoubleFn, 161> BiquadInPlaceDouble;
extern ZKernelEntry<MultiplySectionsFn, 162> MultiplySections;
extern ZKernelEntry<ResetSectionStateFn, 163> ResetSectionState;  // look-ahead table of a section
extern ZKernelEntry<DesignSectionCoefficientsFn, 164> DesignSectionCoefficients;  // look-ahead table of a pair
extern ZKernelEntry<BiquadCascadeFn, 165> BiquadCascade;
extern ZKernelEntry<BiquadCascadeMultiFn, 166> BiquadCascadeMulti;
extern ZKernelEntry<BiquadCascadeDoubleFn, 167> BiquadCascadeDouble;
extern ZKernelEntry<BiquadCascadeMultiDoubleFn, 168> BiquadCascadeMultiDouble;
}

namespace ZVectorKernels
{
// Creates the fused pair records that a cascade with the pairing flag on its first section runs (sections 0 and 1,
// 2 and 3, ...), zeroing the states of each newly created pair; refreshes existing ones. States may be null.
// Set-up code, before the cascade first runs and again after the pairing flag, the section count or the sections'
// storage changed (a copied section keeps no pair record). Does nothing without the pairing flag. May allocate;
// not for the audio thread. A cascade whose pair has no record runs that pair as two plain sections (and fails an
// assertion in debug builds).
void PrepareCascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount);
void PrepareCascade(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t sectionCount);

// Two channels through cascades of sectionCount sections each, pairs off: the samples and states
// BiquadCascadeMulti gives each channel (an output may be its own channel's input). Two sections per
// channel run both channels in one pass where the cascade entry runs the 256-bit build; otherwise the entry runs
// for each channel.
void BiquadCascadeMultiTwo(ZFilterCoefficients* const* sectionsA, ZFilterSectionState* const* statesA,
                           ZFilterCoefficients* const* sectionsB, ZFilterSectionState* const* statesB,
                           int32_t sectionCount, const float* srcA, const float* srcB, float* dstA, float* dstB,
                           int32_t n);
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

#if defined(__GNUC__) && defined(__x86_64__)
// The wider builds of the single-line section (slot 158): the SSE2 build's two-sample step with fused
// multiply-adds, so their values may differ from it in the last bits; both give the same values.
namespace ZKernelsAVX2
{
void Biquad(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst, int32_t n);

// The 256-bit build's recursions (ZFilterKernelsAvx2.cpp): four outputs per step through the block matrices, so
// their values differ from the SSE2 build's in rounding. The prepared-buffer section (slot 157) runs block steps
// from the first sample; the double section (slot 156) only from 8 samples on. Both read the inputs before each
// block from registers, so dst may be src; neither writes the record's cache. The fused pair (slot 161) limits its
// outputs like every section; a count that is not a multiple of 4 finishes with per-sample steps.
// The cascades (165 to 168) run every section and fused pair by one per-sample step (the stages side by side in
// the lanes), so a sample's value does not depend on where a call starts or ends; their values differ from the
// SSE2 build's in rounding, and their fused pairs are limited like every section.
void BiquadPairDouble(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src, double* dst,
                      int32_t n);
void BiquadPairDoubleAlias(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src,
                           double* dst, int32_t n);
double OnePole(float* dst, const float* src, int32_t n, double inputGain, double feedback, double start);
void BiquadInPlaceDouble(ZSharedKernelState* pair, double* history, double* buffer, int32_t n);
// The soft-clipping section (slot 159), sample by sample: b0*x fused onto the feedback and feed-forward sums, the
// saturation polynomial by fused steps. The pair product (slot 162) and the pair's look-ahead table (slot 164) fuse
// their products into their sums; the section's table (slot 163) is the SSE2 build's, which the block steps here
// form for themselves. FillFusedSectionMatrices writes the pair's twelve rows into t (48 doubles).
void BiquadSoftClip(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst,
                    int32_t n, double amount);
void MultiplySections(ZSharedKernelState* pair, const ZFilterCoefficients* first, const ZFilterCoefficients* second);
void ResetSectionState(ZFilterCoefficients* section);
void DesignSectionCoefficients(ZSharedKernelState* pair);
void FillFusedSectionMatrices(const ZSharedKernelState* pair, double* t);
void BiquadCascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount, const float* src,
                   float* dst, int32_t n, bool allowPairs);
void BiquadCascadeMulti(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t sectionCount,
                        const float* src, float* dst, int32_t n, bool allowPairs);
void BiquadCascadeDouble(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount,
                         const double* src, double* dst, int32_t n, bool allowPairs);
void BiquadCascadeMultiDouble(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                              int32_t sectionCount, const double* src, double* dst, int32_t n, bool allowPairs);
// Two channels through cascades of two plain sections each, in one pass: the samples and states the cascade
// (slot 166, pairs off) gives each.
void BiquadCascadeMultiTwo(ZFilterCoefficients* const* sectionsA, ZFilterSectionState* const* statesA,
                           ZFilterCoefficients* const* sectionsB, ZFilterSectionState* const* statesB,
                           const float* srcA, const float* srcB, float* dstA, float* dstB, int32_t n);

namespace table
{
// The pair's look-ahead table, rebuilt under the pair's lock when its product changed (baseline code, so that the
// lock's inline code is not compiled for the wider registers). Never waits: while another thread holds the lock,
// the table is formed into scratch (48 doubles) instead.
const double* PairLookAhead(ZSharedKernelState* pair, double* scratch);
}
}
namespace ZKernelsAVX512
{
void Biquad(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst, int32_t n);
}
#endif
