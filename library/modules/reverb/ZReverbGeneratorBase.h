#pragma once
// The leading part of both reverb generator kinds (early and late reflections): the active flag, the
// per-channel modulation lines with the modulation phase, the states of the optional output filters and the
// per-channel predelay lines. The module's reset, update and block processing use it without knowing the kind.

#include "library/core/containers/ZArray.h"
#include "library/kernels/ZFilterKernels.h"
#include "library/modules/reverb/ZGlideDelayLine.h"

#include <cstdint>
#include <memory>
#include <vector>

// One channel's modulation delay: a power-of-two ring read with 4-point interpolation.
struct ZModulationLine
{
    ZFloatArray ring;
    int32_t size = 0;  // R, a power of two
    int32_t write = 0;  // k, masked with R - 1 when used
    int32_t interpolation = 5;
    int32_t span = 0;  // R - 5
    bool flag = false;
    double length = 0.0;  // R
    double base = 0.0;  // B = R - 3
};

// The previous block's frequency (log10 Hz) and q of an output filter; a filter that never ran has none.
struct ZOutputFilterMemory
{
    bool valid = false;
    // Where the values' ramp stands, and the values the section was last designed for.
    double frequency = 0.0;
    double q = 0.0;
    double designedFrequency = 0.0;
    double designedQ = 0.0;
    // 10^designedFrequency is at the top of the low-pass range (kept with it: a pow per filter and block was a
    // visible part of the cost at short blocks).
    bool designedOpen = false;
    // The last samples passed as they are (an open low-pass): a switch to or from the designed section blends
    // over kBlendLength samples, blendPosition of them done.
    static constexpr int32_t kBlendLength = 32;
    // Still samples before an open low-pass passes the sound again (counted up to this).
    static constexpr int32_t kPassAfter = 256;
    int32_t stillSamples = 0;
    bool passing = false;
    bool blending = false;
    bool blendToFiltered = false;
    int32_t blendPosition = 0;
    ZFilterCoefficients section;
};

class ZReverbGeneratorBase
{
public:
    ZReverbGeneratorBase() = default;
    ZReverbGeneratorBase(const ZReverbGeneratorBase&) = delete;
    ZReverbGeneratorBase& operator=(const ZReverbGeneratorBase&) = delete;

    // Sizes every per-channel array to channels, draws the modulation phase from random (48-bit state),
    // sizes the modulation rings for the span (samples) and empties the predelay and filter states. Set-up.
    void Reset(int32_t channels, int32_t modulationSpan, uint64_t& random);

    // The ring size of the modulation lines for a span: the smallest power of two above max(2 span, 1) + 4.
    static int32_t ModulationRingSize(int32_t modulationSpan);
    // One draw of the module's sequence as a phase in [0, 1).
    static double DrawPhase(uint64_t& random);

    // Fades the generator's output buffers towards on (1) or off (0) by 1 / fadeSamples per sample, so that
    // switching a generator never clicks. Audio thread, no allocation.
    void ApplySwitchFade(float* const* buffers, int32_t channels, int32_t n, bool on, int32_t fadeSamples);
    // The samples a fade to silence from here takes, counted in the fade's own steps (at least 1 while not silent).
    int32_t SamplesToSilence(int32_t fadeSamples) const;

    bool active = false;
    float switchGain = 0.0f;  // where the on/off fade stands: 1 on, 0 off
    float polarity = 1.0f;  // where the Invert ramp stands: 1 or -1 at rest
    std::vector<ZModulationLine> modulationLines;
    double modulationPhase = 0.0;
    std::vector<ZFilterSectionState> highPassStates;
    std::vector<ZFilterSectionState> lowPassStates;
    std::vector<std::unique_ptr<ZGlideDelayLine>> predelayLines;
    ZOutputFilterMemory highPassMemory;
    ZOutputFilterMemory lowPassMemory;
};
