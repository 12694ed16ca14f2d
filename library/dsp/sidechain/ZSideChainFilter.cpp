/*
 * Designs the side-chain equaliser's sections and holds the set-up, default settings and release
 * of the filter around it. Update rebuilds the list from the frequency probe, the auditioned band
 * or all usable bands, and the block process later runs the first sectionsInUse entries.
 */
#include "library/dsp/sidechain/ZSideChainFilter.h"

#include "library/dsp/filters/ZFilterDesign.h"

#include <algorithm>
#include <cmath>

void ZSideChainEq::Update()
{
    if (!(sampleRate >= 1.0))
        return;
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(lock, kLockWait | kLockExclusive);
    ZEqualizer::Update();
    sectionsInUse = 0;

    const int32_t listLength = GetBandListLength();
    int32_t first = 0;
    int32_t last = std::min(bandCount, listLength) - 1;
    if (IsAuditioning())
    {
        // A listen index outside the bands is clamped, so 9 of 6 bands auditions band 5; last = -1
        // leaves the loop empty.
        first = std::max(std::min(listenBand, bandCount - 1), 0);
        last = first < listLength ? first : -1;
    }

    bool split = false;
    if (probing)
    {
        if (sections.GetCount() < 1)
            sections.SetCount(1, false);
        ZEqualizerSection& probe = sections[0];
        const double frequency = std::min(0.499 * sampleRate, probeFrequency);
        // A higher level widens the band: level 0 gives Q 20, 0.0625 gives 10.025 and 1 gives
        // 0.05.
        const double q = 20.0 - 19.95 * std::pow(probeLevel, 0.25);
        ZFilterDesign::Design(probe.coefficients, ZFilterType::BandPass, 0.0, frequency, sampleRate, q);
        probe.left = true;
        probe.right = true;
        probe.band = nullptr;
        sectionsInUse = 1;
    }
    else if (gainScaleFactor > 1e-10f)
    {
        for (int32_t i = first; i <= last; ++i)
        {
            ZEqBand& band = GetBand(i);
            if (!band.enabled || band.mute)
                continue;
            if (channels >= 2 && (!band.left || !band.right))
                split = true;
            AddBandSections(band, sections, sectionsInUse, gainScaleFactor);
        }
    }
    responseDirty = true;
    if (splitFlagEnabled)
        stereoSplit = split;
}

ZSideChainFilter::ZSideChainFilter()
{
    prefilter.count = 4;
    kWeighting.count = 2;
    phaseSplitter.count = 8;
    ResetRange();
    sampleRate = 0.0;
}

ZSideChainFilter::~ZSideChainFilter()
{
    FreeRecords();
    kWeighting.Free();
    prefilter.Free();
    bandPass.Free();
}

void ZSideChainFilter::ResetRange()
{
    // Only settings change here; the designed sections and the lowPassActive and highPassActive
    // flags stay until the next design.
    bandPassOn = false;
    lowEdge = 20.0;
    highEdge = 20000.0;
    resonance = kDefaultResonance;
    maxQ = 0.5;
    gain = 1.0;
    psychoAcousticPrefilter = false;
    loudnessPrefilter = false;
    threePhaseFiltering = false;
    sideChainEqOn = false;
}
