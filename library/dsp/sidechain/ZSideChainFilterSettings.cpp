// ZSideChainFilter: storage of the settings and the design of the sections for a sample rate.
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/dsp/sidechain/ZSideChainFilter.h"
#include "library/dsp/split/ZHilbertAllpass.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <cmath>

namespace
{
constexpr ZXMLKey kEnabled("EnabledSideChain");
constexpr ZXMLKey kMinF("SideChainMinF");
constexpr ZXMLKey kMaxF("SideChainMaxF");
constexpr ZXMLKey kResonance("SideChainResonance");
constexpr ZXMLKey kMaxQ("SideChainMaxQ");
constexpr ZXMLKey kGain("SideChainGain");
constexpr ZXMLKey kPsychoAcoustic("DynamicsPsychoAcousticPrefiltering");
constexpr ZXMLKey kITU1770("DynamicsPsychoAcousticPrefilteringITU1770");
constexpr ZXMLKey kThreePhase("ThreePhaseFiltering");
constexpr ZXMLKey kEqEnabled("SideChainEqEnabled");

// The psycho-acoustic prefilter: type, log10 frequency, Q, gain in dB.
struct PrefilterRow
{
    ZFilterType type;
    // Held as a decimal logarithm: 3.137128 stands for 10^3.137128, about 1371 Hz.
    double logFrequency;
    double q;
    double gainDb;
};

constexpr PrefilterRow kPrefilter[4] = {
    {ZFilterType::HighPass, 1.973123, 0.273167, 0.0},
    {ZFilterType::LowShelf, 1.347759, 0.457839, -17.494531},
    {ZFilterType::Peak, 3.137128, 2.248291, -3.0},
    {ZFilterType::HighShelf, 3.805944, 0.41, 13.152},
};

// Leaves y = x, so a cascade can keep its section count while this section has no effect.
void PassThrough(ZFilterCoefficients& section)
{
    section.b0 = 1.0;
    section.b1 = 0.0;
    section.b2 = 0.0;
    section.a1 = 0.0;
    section.a2 = 0.0;
    section.changed = 1;
}
}

// Puts the rate back to 0, below the 1 Hz that UpdateFilters needs to design anything; a real rate
// has to follow through UpdateFilters.
void ZSideChainFilter::SetDefaults()
{
    ResetRange();
    ResetEq();
    sampleRate = 0.0;
}

void ZSideChainFilter::ResetEq()
{
    equalizer.bandCount = 6;
    equalizer.SetupBands(false);
    equalizer.AdoptBands();
}

// Serves loading and saving alike. The default edges of 20 and 20000 Hz are the values at which
// UpdateBandLimits leaves its sections off.
void ZSideChainFilter::Store(const ZStoreContext& c, bool storeBandLimits)
{
    zstore::Bool(c, kEnabled, bandPassOn, false);
    if (storeBandLimits)
    {
        zstore::Double(c, kMinF, lowEdge, 20.0);
        zstore::Double(c, kMaxF, highEdge, 20000.0);
        zstore::Double(c, kResonance, resonance, kDefaultResonance);
        zstore::Double(c, kMaxQ, maxQ, 0.5);
        zstore::Double(c, kGain, gain, 1.0);
    }
    zstore::Bool(c, kPsychoAcoustic, psychoAcousticPrefilter, false);
    zstore::Bool(c, kITU1770, loudnessPrefilter, false);
    zstore::Bool(c, kThreePhase, threePhaseFiltering, false);
    zstore::Bool(c, kEqEnabled, sideChainEqOn, false);
    // The loaded switch decides: with the equaliser off its settings are neither written nor read.
    if (sideChainEqOn)
    {
        ZXMLNode missing;
        equalizer.StoreGraphSettings(c.For(StoreChildOf(c, c.Node(), ZString("SideChainEq"), missing)));
    }
}

void ZSideChainFilter::UpdateFilters(double fs)
{
    sampleRate = fs;
    // Written as a negation so that a NaN rate is turned away too. The rate has been stored by
    // then, while the sections keep their former coefficients.
    if (!(fs >= 1.0))
        return;

    for (int32_t i = 0; i < prefilter.count && i < ZFilterStateBlock4::kCapacity; ++i)
    {
        const PrefilterRow& row = kPrefilter[i];
        const double f = std::pow(10.0, row.logFrequency);
        // A section above half the rate is made transparent instead. At 8000 Hz the limit is 4000
        // Hz: the shelf at about 6396 Hz passes through, the peak at about 1371 Hz is designed.
        if (f > 0.5 * fs)
            PassThrough(prefilter[i]);
        else
            ZFilterDesign::Design(prefilter[i], row.type, row.gainDb, f, fs, row.q);
    }

    // An approximation of the ITU-R BS.1770 pre-filter, at every rate.
    ZFilterDesign::DesignKWeighting(kWeighting.records, fs);

    // The phase splitter is designed at 44100 Hz whatever the rate.
    ZHilbertAllpass::Design(phaseSplitter);

    // The equaliser takes the rate, one channel and its bands' values without a glide; UpdateEq designs it.
    equalizer.Prepare(1, fs);
    equalizer.recompute = true;

    UpdateBandLimits(fs);
}

// Touches just the two band-pass sections, their flags and the stored rate, so it can also run
// alone after an edge has changed.
void ZSideChainFilter::UpdateBandLimits(double fs)
{
    sampleRate = fs;
    if (!bandPassOn)
    {
        lowPassActive = false;
        highPassActive = false;
        return;
    }
    lowPassActive = false;
    // An edge less than 1 Hz from its end of the range counts as no limit: 19999.5 leaves the
    // section off, 19999 switches it on at 44100 Hz.
    if (std::fabs(highEdge - 20000.0) >= 1.0)
    {
        // An edge too near half the rate also switches the section off: at 32000 Hz the limit is
        // 15968 Hz, so 18000 Hz stays inactive.
        lowPassActive = highEdge <= 0.499 * fs;
        if (lowPassActive)
            ZFilterDesign::Design(bandPass[0], ZFilterType::LowPass, 0.0, highEdge, fs, resonance);
    }
    highPassActive = false;
    if (std::fabs(20.0 - lowEdge) >= 1.0)
    {
        highPassActive = lowEdge <= 0.499 * fs;
        if (highPassActive)
            ZFilterDesign::Design(bandPass[1], ZFilterType::HighPass, 0.0, lowEdge, fs, maxQ);
    }
}

void ZSideChainFilter::ResetState(ZSideChainChannel& state) const
{
    state.lowPassState = {};
    state.highPassState = {};
    // This memory exists only once PrepareState has made it, so it may be null here.
    if (state.equaliserState)
    {
        for (ZFilterSectionState& s : state.equaliserState->sectionStates)
            s = {};
        for (ZFilterSectionState& s : state.equaliserState->cascadeStates)
            s = {};
    }
    for (ZFilterSectionState& s : state.prefilterStates)
        s = {};
    for (ZFilterSectionState& s : state.kWeightingStates)
        s = {};
    for (ZFilterSectionState& s : state.phaseSplitterStates)
        s = {};
}

void ZSideChainFilter::PrepareState(ZSideChainChannel& state) const
{
    if (!sideChainEqOn)
        return;
    // Allocates on first use and reuses the object afterwards; with the equaliser off, nothing is
    // allocated or released.
    if (!state.equaliserState)
        state.equaliserState = std::make_unique<ZOversamplerChannel>();
    equalizer.PrepareState(*state.equaliserState);
}
