// ZSideChainFilter and ZSideChainEq: the block processes of the side chain.
#include "library/dsp/sidechain/ZSideChainFilter.h"
#include "library/kernels/ZArrayKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
// Work pieces: the scratch blocks live on the stack.
constexpr int32_t kPiece = 1024;
// Section states a channel has room for before the equaliser's designs outgrow them.
constexpr int32_t kReservedSections = 64;

// Lets in-place callers skip the copy, and an empty block touches neither pointer.
void CopyIfDifferent(float* destination, const float* source, int32_t n)
{
    if (n >= 1 && destination != source)
        platform::signal::Move(destination, source, n);
}

void Abs(float* dst, const float* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = std::fabs(src[i]);
}
}

void ZSideChainEq::PrepareState(ZOversamplerChannel& state) const
{
    // Room is rounded up to a power of two: 5 sections reserve 64 states, 70 reserve 128. Only
    // capacity is set here; Process raises the count.
    const int32_t wanted = std::max(sections.GetCount(), kReservedSections);
    state.sectionStates.Reserve(zarray_detail::PowerOfTwoAtOrAbove(wanted));
}

void ZSideChainEq::Process(int32_t channelIndex, ZOversamplerChannel& state, const float* source, float* destination,
                           int32_t n)
{
    if (n <= 0)
        return;
    const int32_t count = std::min(std::max(sectionsInUse, 0), sections.GetCount());
    // One state per designed section; states beyond the designs are kept, zeroed, so that the count never
    // shrinks (no reallocation here).
    auto& states = state.sectionStates;
    if (states.GetCount() < count)
        states.SetCount(count);
    // A section that comes back into use later starts from silence instead of from the remains of
    // an earlier design.
    for (int32_t i = count; i < states.GetCount(); ++i)
        states[i] = ZFilterSectionState{};

    const int32_t k = channelIndex & 1;
    const float* current = source;
    // Blocks run in pieces that fit the stack arrays: 2500 samples become 1024, 1024 and 452. With
    // no sections the loop is skipped and current still points at the source.
    for (int32_t done = 0; done < n && count >= 1;)
    {
        const int32_t m = std::min(n - done, kPiece);
        const float* src = source + done;
        float* dst = destination + done;
        if (alternativeMode && modeValue != 0)
        {
            // Each section hears the source; the sum is built aside when source and destination are one block.
            float scratch[kPiece];
            float sum[kPiece];
            // Writing the first result over a shared block would feed it to the later sections, so
            // the sum is built aside. Only identical pointers are detected; blocks that overlap at
            // an offset are not supported.
            float* target = src == dst ? sum : dst;
            for (int32_t i = 0; i < count; ++i)
            {
                ZEqualizerSection& section = sections[i];
                float* out = i == 0 ? target : scratch;
                // A section switched off for this channel still adds the plain source, so it
                // counts as a flat response in the sum and the divisor stays the full count.
                if (section.AppliesTo(k))
                    ZVectorKernels::Biquad(&section.coefficients, &states[i], src, out, m);
                else
                    platform::signal::Copy(out, src, m);
                if (i > 0)
                    platform::signal::Add(target, target, scratch, m);
            }
            // Four sections are scaled by 0.25, so four flat ones return the source at its own
            // level.
            if (modeValue != 2)
                platform::signal::MulC(target, target, m, float(1.0 / double(count)));
            if (target != dst)
                platform::signal::Copy(dst, target, m);
        }
        else
        {
            // The first section carries the signal from source to destination and the rest work in
            // place. If it does not apply, the copy is needed to give the others their input.
            ZEqualizerSection& first = sections[0];
            if (first.AppliesTo(k))
                ZVectorKernels::Biquad(&first.coefficients, &states[0], src, dst, m);
            else
                CopyIfDifferent(dst, src, m);
            for (int32_t i = 1; i < count; ++i)
                if (sections[i].AppliesTo(k))
                    ZVectorKernels::Biquad(&sections[i].coefficients, &states[i], dst, dst, m);
        }
        done += m;
        current = destination;
    }

    // The cut cascades after the bands.
    if (highPassActive)
    {
        // The cut filters read whatever current points at, which is the source itself when no
        // section ran. They take the whole block at once and need no scratch.
        const int32_t sectionsUsed = std::clamp(highPass.count, 0, ZFilterStateBlock10::kCapacity);
        ZVectorKernels::BiquadCascade(highPass.records, state.cascadeStates, sectionsUsed, current, destination, n,
                                      true);
        current = destination;
    }
    if (lowPassActive)
    {
        const int32_t sectionsUsed = std::clamp(lowPass.count, 0, ZFilterStateBlock10::kCapacity);
        // The low-pass histories sit behind the high-pass ones in the same array; without the
        // offset both cascades would overwrite each other's memory.
        ZVectorKernels::BiquadCascade(lowPass.records, state.cascadeStates + ZOversamplerChannel::kCascadeSections,
                                      sectionsUsed, current, destination, n, true);
        current = destination;
    }
    CopyIfDifferent(destination, current, n);
}

// Splits the block because ProcessPiece keeps three stack arrays of kPiece samples and must not
// receive more. Filter memory carries over between pieces, so the split does not alter the result.
void ZSideChainFilter::Process(ZSideChainChannel& state, const float* source, float* destination, int32_t n,
                               bool allowThreePhase)
{
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, kPiece);
        ProcessPiece(state, source + done, destination + done, m, allowThreePhase);
        done += m;
    }
}

void ZSideChainFilter::ProcessPiece(ZSideChainChannel& state, const float* source, float* destination, int32_t n,
                                    bool allowThreePhase)
{
    // The first active stage reads the source and writes the destination; from then on cur is the
    // destination and stages work in place. A separate source block is therefore left unchanged.
    const float* cur = source;
    if (psychoAcousticPrefilter)
    {
        const int32_t count = std::clamp(prefilter.count, 0, ZFilterStateBlock4::kCapacity);
        ZVectorKernels::BiquadCascade(prefilter.records, state.prefilterStates, count, cur, destination, n, true);
        cur = destination;
    }
    if (loudnessPrefilter)
    {
        const int32_t count = std::clamp(kWeighting.count, 0, ZFilterBuffers::kCapacity);
        ZVectorKernels::BiquadCascade(kWeighting.records, state.kWeightingStates, count, cur, destination, n, true);
        cur = destination;
    }
    if (lowPassActive)
    {
        ZVectorKernels::Biquad(&bandPass[0], &state.lowPassState, cur, destination, n);
        cur = destination;
    }
    if (highPassActive)
    {
        ZVectorKernels::Biquad(&bandPass[1], &state.highPassState, cur, destination, n);
        cur = destination;
    }
    if (sideChainEqOn)
    {
        // The owner's set-up prepares the memory; created here only when it did not.
        if (!state.equaliserState)
            PrepareState(state);
        equalizer.Process(0, *state.equaliserState, cur, destination, n);
        cur = destination;
    }
    if (allowThreePhase && threePhaseFiltering)
    {
        // Two signals 90 degrees apart; the sum of four rectified projections (0, 45, 90 and 135 degrees) is a
        // positive envelope with little ripple.
        float a[kPiece];
        float b[kPiece];
        float c[kPiece];
        ZFilterSectionState* s = state.phaseSplitterStates;
        // The odd sections form one all-pass chain and the even ones the other. Both read cur,
        // which may be the destination, so a and b must be complete before Abs writes the first
        // projection there.
        ZVectorKernels::Biquad(&phaseSplitter[1], &s[1], cur, b, n);
        for (int32_t i = 3; i < 8; i += 2)
            ZVectorKernels::Biquad(&phaseSplitter[i], &s[i], b, b, n);
        ZVectorKernels::Biquad(&phaseSplitter[0], &s[0], cur, a, n);
        for (int32_t i = 2; i < 8; i += 2)
            ZVectorKernels::Biquad(&phaseSplitter[i], &s[i], a, a, n);
        const float k = 0.70710677f;
        ZVectorKernels::MixTwo(c, a, b, n, k, k);
        Abs(destination, c, n);
        ZVectorKernels::MixTwo(c, a, b, n, k, -k);
        for (int32_t i = 0; i < n; ++i)
        {
            destination[i] += std::fabs(c[i]);
            destination[i] += std::fabs(a[i]);
            destination[i] += std::fabs(b[i]);
        }
        // For a unit sine the scaled sum stays between 0.854 and 0.924: at a = 1, b = 0 it is (1 +
        // 0 + 0.7071 + 0.7071) * 0.35355 = 0.854, and at 22.5 degrees 2.6131 * 0.35355 = 0.924.
        platform::signal::MulC(destination, destination, n, 0.35355338f);
        cur = destination;
    }
    // The gain comes last, so it also scales the envelope. If no stage ran and the gain is 1, the
    // copy alone fills the destination.
    if (std::fabs(gain - 1.0) >= 1e-10)
        platform::signal::MulC(destination, cur, n, float(gain));
    else
        CopyIfDifferent(destination, cur, n);
}
