#pragma once
// The fixed 90-degree phase splitter: eight all-pass sections forming two chains of four. The even sections
// are chain P, the odd ones chain Q; a signal run through both gives two outputs of gain 1 whose phases differ
// by 90 degrees (P trailing Q) within about a degree from 50 Hz to 18 kHz at 44.1 kHz. Used by the signal
// merger's frequency shifter, the side-chain filter and a reverb algorithm node.

#include "library/dsp/filters/ZFilterStateBlock.h"
#include "library/kernels/ZFilterKernels.h"

class ZHilbertAllpass
{
public:
    static constexpr int32_t kSections = 8;

    // Designs sections[0 .. 7] (type AllPass, 0 dB, always at 44100 Hz whatever the running rate). Any thread;
    // no allocation.
    static void Design(ZFilterCoefficients* sections);
    static void Design(ZFilterStateBlock8& block) { Design(block.records); }
};
