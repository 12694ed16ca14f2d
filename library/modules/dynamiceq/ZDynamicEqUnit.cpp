/*
 * Turns a band's settings into the numbers one unit is processed with: filter coefficients, a
 * threshold on the scale of the level shape, a compensated depth, detector filters, transient
 * constants and a sampled gain curve. Setup serves a normal band, SetupStatic a fixed filter
 * without dynamics, and SetupListen builds on SetupStatic and then replaces its filter. A reused
 * unit goes through Recycle first, because the two static setups leave fields such as mode, band
 * and transientOn as they find them.
 */
#include "library/modules/dynamiceq/ZDynamicEqUnit.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/dynamiceq/ZDynamicEqBand.h"

#include <algorithm>
#include <cmath>

ZDynamicEqUnit::GainShapeCompiler ZDynamicEqUnit::gainShapeCompiler = nullptr;

void ZDynamicEqUnit::Setup(const ZBandDynamics& d, ZDynamicEqBand* owner, int32_t bandType, double f, double g,
                           double runningGain, const double* channelGains, double frequency, int32_t channelCount,
                           double fs, double q, double width, double order, bool left, bool right, double fd, double qd,
                           double wd)
{
    mode = std::clamp(d.Mode, 0, 2);
    shape = std::clamp(d.Shape, 0, 2);
    gain = f;
    linkChannels = d.LinkChannels;
    channelEnabled[0] = left;
    channelEnabled[1] = right;
    linkGridOn = d.LinkGridEnabled;
    if (linkGridOn)
    {
        linkGrid.resize(size_t(d.LinkGrid.GetRowCount()));
        for (int32_t r = 0; r < d.LinkGrid.GetRowCount(); ++r)
        {
            linkGrid[size_t(r)].resize(size_t(d.LinkGrid.GetColumnCount(r)));
            for (int32_t c = 0; c < d.LinkGrid.GetColumnCount(r); ++c)
                linkGrid[size_t(r)][size_t(c)] = d.LinkGrid.At(r, c);
        }
    }
    // A link amount within 1e-10 of 1 lets one filter set serve all channels; another amount, or a
    // grid, can give channels different gains, so each gets a set.
    perChannel = linkGridOn || std::fabs(linkChannels - 1.0) >= 1e-10;
    detectorDelay = int32_t(std::max(d.DetectorDelay, 0.0) * fs);
    band = owner;

    const int32_t code = ZEqFilterSet::CodeOfBandType(bandType);
    const bool gainCode = ZEqFilterSet::IsGainCode(code);
    // Both start as the range; the compensations below scale depth, while range keeps the plain dB
    // value.
    depth = range = gainCode ? g : 0.0;
    dynamic = gainCode && std::fabs(g) >= 1e-4;

    const float t = float(d.Threshold * d.Threshold);
    // One threshold on three scales: 0.5 becomes 0.25 for shape 0, 0.5 for shape 1 and ln 0.25,
    // about -1.386, for shape 2. The clamp keeps the logarithm finite and below zero.
    threshold = shape == 2 ? std::log(std::clamp(t, 1e-10f, 0.99999f)) : shape == 1 ? std::sqrt(t) : t;
    isStatic = false;
    inputMeasurement = d.InputMeasurement;
    sideChain = d.SideChain;

    const int32_t setCount = perChannel ? std::max(channelCount, 1) : 1;
    // Sets beyond setCount keep their storage for later updates (SetFor reads only the first setCount).
    if (int32_t(sets.size()) < setCount)
        sets.resize(size_t(setCount));
    // A dynamic unit is designed at the gain it was last running at, so an update in the middle of
    // a gain movement does not jump back to the set gain.
    sets[0].Design(code, dynamic ? runningGain : f, frequency, fs, q, width, order);
    for (int32_t i = 1; i < setCount; ++i)
    {
        if (dynamic && channelGains)
            sets[size_t(i)].Design(code, channelGains[i], frequency, fs, q, width, order);
        else
            sets[size_t(i)].CopyFrom(sets[0]);
    }

    detectorHighPassOn = detectorLowPassOn = false;
    gainShapeOn = false;
    levelGainOn = false;
    levelGain = 1.0f;
    transientOn = false;
    // The switches above are cleared first, so a unit that leaves here has no detector filter,
    // gain shape or transient stage on.
    if (!dynamic)
        return;
    levelGainOn = std::fabs(d.LevelGain) >= 1e-10;
    levelGain = float(std::pow(10.0, d.LevelGain / 20.0));
    if (mode != 2)
        contribution.DesignContribution(code, 0.0, fd, fs, qd, wd, order, false);
    else
        contribution.count = 0;
    // Mode 0 scales the depth by band type. A peak with a detector Q of 1 gets factor 2, and the
    // floor of 0.25 keeps that factor at 1 or more. Low shelves go from 1.9 at 20 Hz down to 1.0
    // at 20 kHz, high shelves from 1.0 up to 2.35.
    if (mode == 0)
    {
        switch (bandType)
        {
        case ZDynamicEqBand::kPeak:
        case ZDynamicEqBand::kPeakAnalog:
            depth *= 2.0 * std::sqrt(std::max(qd, 0.25));
            break;
        case ZDynamicEqBand::kLowShelfHO:
        case ZDynamicEqBand::kLowShelf:
        case ZDynamicEqBand::kLowSlope:
            depth *= 2.290308998699194 - 0.3 * std::log10(fd);
            break;
        case ZDynamicEqBand::kHighShelfHO:
        case ZDynamicEqBand::kHighShelf:
        case ZDynamicEqBand::kHighSlope:
            depth *= 0.4145365019512084 + 0.45 * std::log10(fd);
            break;
        default:
            break;
        }
    }
    if (d.BandPassEnabled)
    {
        // HighPass and LowPass are log10 of hertz; the limits are 20 Hz and 20 kHz, where the
        // filters stay off. Q position 0 gives a Q of 20, position 1 a Q of 0.05. Each active
        // filter scales the depth again, a high-pass at 100 Hz by about 1.31.
        if (d.HighPass - 1e-10 > 1.3010299956639813)
        {
            detectorHighPassOn = true;
            ZFilterDesign::Design(detectorHighPass, 5, 0.0, std::pow(10.0, d.HighPass), fs,
                                  20.0 - 19.95 * std::pow(std::max(d.HighPassQ, 0.0), 0.25));
            depth *= 0.45 * d.HighPass + 0.4145365019512084;
        }
        if (d.LowPass < 4.301029995563981)
        {
            detectorLowPassOn = true;
            ZFilterDesign::Design(detectorLowPass, 4, 0.0, std::pow(10.0, d.LowPass), fs,
                                  20.0 - 19.95 * std::pow(std::max(d.LowPassQ, 0.0), 0.25));
            depth *= 2.290308998699194 - 0.3 * d.LowPass;
        }
    }
    transientAmount = float(d.Transient);
    transientOn = transientAmount >= 1e-8f;
    transientSampleRate = fs;
    transientRateFactor = fs / 44100.0;
    transientLengths[0] = std::max(int32_t(std::max(transientWindow, 0.01) * fs), 1);
    transientLengths[1] = std::max(int32_t(transientWindow * fs), 1);
    const double R = transientWindow;
    const double S = R * R;
    // A sixth-degree polynomial in the window length in seconds, split into even and odd powers;
    // the default 0.01 s gives about 0.00765.
    transientNormaliser = ((6571.60321045 * S + 1110.73858786) * S + 9.19609538838) * S + 0.010402976880000026 +
                          ((-4340.17949486 * S - 139.423931897) * S - 0.354776623542) * R;
    gainShapeOn = false;
    if (d.GainShapeEnabled && gainShapeCompiler)
    {
        gainShape.resize(kGainShapePoints);
        if (gainShapeCompiler(d.GainShape, gainShape.data(), kGainShapePoints))
        {
            // Moved by the shift, then scaled, as the envelope's points would be.
            const bool moved = std::fabs(d.GainShapeShift) >= 1e-10 || std::fabs(d.GainShapeScale - 1.0) >= 1e-10;
            if (moved)
                for (float& v : gainShape)
                    v = float((v + d.GainShapeShift) * d.GainShapeScale);
            gainShapeOn = true;
        }
    }
}

void ZDynamicEqUnit::SetupStatic(bool sideChainOn, int32_t code, double g, double frequency, double fs, double q,
                                 double width, double order)
{
    gain = g;
    depth = range = 0.0;
    linkChannels = 1.0;
    channelEnabled[0] = channelEnabled[1] = true;
    linkGridOn = false;
    isStatic = false;
    sideChain = sideChainOn;
    inputMeasurement = false;
    dynamic = false;
    if (sets.empty())
        sets.resize(1);
    sets[0].Design(code, g, frequency, fs, q, width, order);
    contribution.CopyFrom(sets[0]);
    perChannel = false;
    detectorHighPassOn = detectorLowPassOn = false;
    gainShapeOn = false;
}

void ZDynamicEqUnit::SetupListen(const ZBandDynamics& d, int32_t bandType, double g, double frequency, double fs,
                                 double q, double width, double order)
{
    SetupStatic(d.SideChain, ZEqFilterSet::CodeOfBandType(bandType), g, frequency, fs, q, width, order);
    // Has to follow SetupStatic, which clears isStatic and designs sets[0] as an ordinary filter.
    isStatic = true;
    sets[0].DesignContribution(ZEqFilterSet::CodeOfBandType(bandType), g, frequency, fs, q, width, order, true);
    contribution.CopyFrom(sets[0]);
}

void ZDynamicEqUnit::Recycle()
{
    perChannel = false;
    channelEnabled[0] = channelEnabled[1] = true;
    mode = 0;
    shape = 0;
    band = nullptr;
    copy = 0;
    gain = depth = range = 0.0;
    threshold = 0.0f;
    levelGain = 1.0f;
    levelGainOn = false;
    transientOn = false;
    transientAmount = 0.0f;
    transientWindow = kTransientWindow;
    transientSampleRate = transientRateFactor = transientNormaliser = 0.0;
    transientLengths[0] = transientLengths[1] = 1;
    linkChannels = 1.0;
    detectorDelay = 0;
    linkGridOn = false;
    isStatic = inputMeasurement = sideChain = dynamic = false;
    detectorHighPassOn = detectorLowPassOn = false;
    gainShapeOn = false;
    detectorAttack = detectorRelease = 0.0;
}
