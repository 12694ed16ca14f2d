#pragma once
// The filter stage in front of a level detector: band-pass limits, prefilter switches, the sections designed
// from them and a side-chain equaliser. Every dynamics processor and the modulators' envelope follower own one.
// The storage of the settings, their design and the side-chain processing come with the level detector.

#include "library/dsp/eq/ZEqualizer.h"
#include "library/dsp/filters/ZFilterStateBlock.h"

#include <cstdint>

// The side-chain equaliser: its update designs the cut filters and then the bands (or the auditioned band, or
// the frequency probe) into its section list.
class ZSideChainEq : public ZEqualizer
{
public:
    // Nothing below a sample rate of 1 (no design, no event). Otherwise, under the lock pointer's lock: the cut
    // filters, then the sections from scratch; marks the response dirty and records whether a designed band
    // applies to one channel only while two or more channels run. Set-up or GUI thread.
    void Update() override;
};

class ZSideChainFilter
{
public:
    static constexpr double kDefaultResonance = 0.7071067811865476;

    ZSideChainFilter();
    ZSideChainFilter(const ZSideChainFilter&) = delete;
    ZSideChainFilter& operator=(const ZSideChainFilter&) = delete;
    virtual ~ZSideChainFilter();

    // Band-pass off over 20 .. 20000 Hz, resonance 1/sqrt(2), maximum Q 0.5, gain 1, the four switches off.
    void ResetRange();
    // Releases the phase splitter's fused pair records (the designs stay).
    void FreeRecords() { phaseSplitter.Free(); }

    bool bandPassOn = false;  // "EnabledSideChain"
    double lowEdge = 20.0;  // "SideChainMinF": the high-pass section's frequency
    double highEdge = 20000.0;  // "SideChainMaxF": the low-pass section's frequency
    double resonance = kDefaultResonance;  // "SideChainResonance"
    double maxQ = 0.5;  // "SideChainMaxQ"
    double gain = 1.0;  // "SideChainGain", linear
    bool psychoAcousticPrefilter = false;  // "DynamicsPsychoAcousticPrefiltering"
    bool loudnessPrefilter = false;  // "DynamicsPsychoAcousticPrefilteringITU1770": K-weighting
    bool threePhaseFiltering = false;  // "ThreePhaseFiltering"
    bool sideChainEqOn = false;  // "SideChainEqEnabled"
    ZSideChainEq equalizer;
    double sampleRate = 0.0;
    ZFilterBuffers bandPass;  // low-pass (type 4) at the high edge, high-pass (type 5) at the low edge
    bool lowPassActive = false;
    bool highPassActive = false;
    ZFilterStateBlock4 prefilter;  // the psycho-acoustic prefilter, count 4
    ZFilterBuffers kWeighting;  // high shelf and high-pass, count 2
    ZFilterStateBlock8 phaseSplitter;  // two chains of four all-pass sections
};
