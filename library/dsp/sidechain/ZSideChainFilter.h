#pragma once
// The filter stage in front of a level detector: band-pass limits, prefilter switches, the sections designed
// from them and a side-chain equaliser. Every dynamics processor and the modulators' envelope follower own one.
// ZSideChainFilterSettings.cpp holds the storage and design of the settings, ZSideChainFilterProcess.cpp the
// block process.

#include "library/dsp/eq/ZEqualizer.h"
#include "library/dsp/filters/ZFilterStateBlock.h"
#include "library/dsp/sidechain/ZSideChainChannel.h"

#include <cmath>
#include <cstdint>

struct ZStoreContext;

// The side-chain equaliser: its update designs the cut filters and then the bands (or the auditioned band, or
// the frequency probe) into its section list.
class ZSideChainEq : public ZEqualizer
{
public:
    // Nothing below a sample rate of 1 (no design, no event). Otherwise, under the lock pointer's lock: the cut
    // filters, then the sections from scratch; marks the response dirty and records whether a designed band
    // applies to one channel only while two or more channels run. Set-up or GUI thread.
    void Update() override;

    // Runs the designed sections and the cut cascades over a block: in series, or each section on the source
    // and the results summed (averaged unless the mode is 2) in the parallel mode. channelIndex parity picks
    // which of a section's two channel switches applies. source may be destination. Audio thread; allocates
    // only when the designed sections outgrow the states that PrepareState reserved.
    void Process(int32_t channelIndex, ZOversamplerChannel& state, const float* source, float* destination, int32_t n);
    // Sizes a channel's states for the sections designed now (and room to grow). Set-up.
    void PrepareState(ZOversamplerChannel& state) const;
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

    // The range defaults, then the side-chain equaliser's six bands laid out anew, its filter memory cleared and
    // the sample rate cleared. The parameters of the bands are the owner's to define. Set-up.
    void SetDefaults();
    // The side-chain equaliser's six bands laid out anew and its filter memory cleared; its switch stays. Set-up.
    void ResetEq();
    // Saves or loads the switches, with storeBandLimits also the band limits and gain, and while the equaliser
    // is on its settings in the child "SideChainEq".
    void Store(const ZStoreContext& context, bool storeBandLimits);
    // Designs every section for a sample rate: prefilter, K-weighting, phase splitter, band limits; the
    // equaliser takes the rate and its bands' values (UpdateEq designs it). Below 1 Hz only the rate is stored.
    void UpdateFilters(double sampleRateHz);
    // Stores the rate and designs the band-limit sections alone.
    void UpdateBandLimits(double sampleRateHz);
    // Designs the side-chain equaliser for its sample rate.
    void UpdateEq() { equalizer.Update(); }
    // Whether the side chain changes the detector input: any stage on, or a gain that differs from 1 by
    // 1e-10 or more (a gain of 0 silences the detector).
    bool IsActive() const
    {
        return psychoAcousticPrefilter || loudnessPrefilter || threePhaseFiltering || lowPassActive || highPassActive ||
               sideChainEqOn || std::fabs(gain - 1.0) >= 1e-10;
    }
    // Clears one channel's filter memory.
    void ResetState(ZSideChainChannel& state) const;
    // Creates and sizes the equaliser memory of a channel while the equaliser is on. Set-up.
    void PrepareState(ZSideChainChannel& state) const;

    // Runs the active stages over a block: prefilter, K-weighting, low-pass, high-pass, equaliser, three-phase
    // envelope (only with allowThreePhase) and gain. source may be destination. Audio thread, no allocation once
    // PrepareState ran.
    void Process(ZSideChainChannel& state, const float* source, float* destination, int32_t n, bool allowThreePhase);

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
    ZFilterBuffers bandPass;  // [0] low-pass (type 4) at the high edge, [1] high-pass (type 5) at the low edge
    bool lowPassActive = false;
    bool highPassActive = false;
    ZFilterStateBlock4 prefilter;  // the psycho-acoustic prefilter, count 4
    ZFilterBuffers kWeighting;  // high shelf and high-pass, count 2
    ZFilterStateBlock8 phaseSplitter;  // two chains of four all-pass sections, alternating A and B

private:
    void ProcessPiece(ZSideChainChannel& state, const float* source, float* destination, int32_t n,
                      bool allowThreePhase);
};
