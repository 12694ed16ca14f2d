/*
 * Prepares the generators' per-channel state and fades their output on and off. Reset sizes the
 * arrays, silences the modulation rings and draws a start phase. ApplySwitchFade carries
 * switchGain from block to block, and SamplesToSilence replays the same steps without touching it.
 */
#include "library/modules/reverb/ZReverbGeneratorBase.h"

#include "library/core/ZRandomState.h"

#include <algorithm>

int32_t ZReverbGeneratorBase::ModulationRingSize(int32_t modulationSpan)
{
    // Span 10 gives n = 24 and a ring of 32; span 14 gives n = 32 and, as the size must exceed n,
    // a ring of 64.
    const int32_t n = std::max(2 * modulationSpan, 1) + 4;
    int32_t size = 1;
    while (size <= n)
        size <<= 1;
    return size;
}

double ZReverbGeneratorBase::DrawPhase(uint64_t& random)
{
    random = (random * 25214903917ull + 11ull) & ((uint64_t(1) << 48) - 1);
    const uint32_t x = uint32_t(random >> 16);
    // The factor is 1 / (2^32 - 1), so the largest draw would give 1; it becomes 0 to keep the
    // phase below 1.
    return x == 0xFFFFFFFFu ? 0.0 : double(x) * 2.3283064370807974e-10;
}

void ZReverbGeneratorBase::Reset(int32_t channels, int32_t modulationSpan, uint64_t& random)
{
    const size_t k = size_t(std::max(channels, 0));
    modulationLines.resize(k);
    highPassStates.resize(k);
    lowPassStates.resize(k);
    predelayLines.reserve(k);
    while (predelayLines.size() < k)
        predelayLines.push_back(std::make_unique<ZGlideDelayLine>());
    predelayLines.resize(k);

    modulationPhase = DrawPhase(random);

    const int32_t size = ModulationRingSize(modulationSpan);
    for (size_t c = 0; c < k; ++c)
    {
        predelayLines[c]->Empty();
        ZModulationLine& line = modulationLines[c];
        line.interpolation = 5;
        line.ring.SetCount(size);
        std::fill(line.ring.Items(), line.ring.Items() + size, 0.0f);
        line.size = size;
        line.span = size - 5;
        line.flag = false;
        line.length = double(size);
        line.base = double(5 / 2 + (size - 5));
        highPassStates[c] = ZFilterSectionState{};
        lowPassStates[c] = ZFilterSectionState{};
    }
    highPassMemory.valid = false;
    lowPassMemory.valid = false;
}

int32_t ZReverbGeneratorBase::SamplesToSilence(int32_t fadeSamples) const
{
    const float step = -1.0f / float(std::max(fadeSamples, 1));
    float gain = switchGain;
    int32_t samples = 0;
    // Counted rather than divided, because float rounding can leave a tiny gain that takes one
    // step more than fadeSamples.
    while (gain > 0.0f && samples <= fadeSamples)
    {
        gain = std::clamp(gain + step, 0.0f, 1.0f);
        ++samples;
    }
    return samples;
}

void ZReverbGeneratorBase::ApplySwitchFade(float* const* buffers, int32_t channels, int32_t n, bool on,
                                           int32_t fadeSamples)
{
    const float target = on ? 1.0f : 0.0f;
    // At rest the buffers stay as they are, even with the gain at 0.
    if (switchGain == target)
        return;
    const float step = (on ? 1.0f : -1.0f) / float(std::max(fadeSamples, 1));
    float gain = switchGain;
    for (int32_t c = 0; c < channels; ++c)
    {
        // Each channel restarts from the stored gain, so all follow the same ramp; switchGain
        // moves on after the last one.
        gain = switchGain;
        float* b = buffers[c];
        for (int32_t j = 0; j < n; ++j)
        {
            gain = std::clamp(gain + step, 0.0f, 1.0f);
            b[j] *= gain;
        }
    }
    switchGain = gain;
}
