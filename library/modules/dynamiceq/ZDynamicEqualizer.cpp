/*
 * Builds the running layout of a dynamic equaliser from its bands and cut parameters, and keeps
 * the audio state matched to it. Reset, a load and newly defined parameters raise updatePending;
 * an update pulls the cut parameters, designs the cut sections and turns the bands in use into
 * units, one for the band and one per harmonic copy. Units are reused by index, so running gains,
 * filter states and detector states are tied to a key of band and copy and moved when indices
 * shift. BindDetectors reads the finished unit list and therefore has to follow UpdateLocked.
 */
#include "library/modules/dynamiceq/ZDynamicEqualizer.h"

#include "library/core/strings/ZKeywordTable.h"
#include "library/dsp/eq/ZEqualizer.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
// Slope index used when a stored name is empty or unknown, or when the index to be saved lies
// outside 0 to 11.
constexpr int32_t kFallbackSlope = 2;

// Cut cascade by slope index; returns the section count.
int32_t DesignCut(ZFilterStateBlock10& block, bool high, double f, double fs, int32_t slope)
{
    if (slope == 1)
    {
        ZFilterDesign::Design(block[0], high ? 7 : 6, 0.0, f, fs, 0.7071067811865476);
        return 1;
    }
    // Slope 0 and anything past 11 design nothing; the caller stores the returned 0 as its section
    // count.
    if (slope < 2 || slope > 11)
        return 0;
    // Slope 3 gives two sections at the same frequency, with Q 1.307 and 0.541. Their product is
    // 0.707, so the whole cascade is 3 dB down at f. The highest slope, 11, fills ten sections.
    const int32_t k = slope - 1;
    for (int32_t i = 0; i < k; ++i)
        ZFilterDesign::Design(block[i], high ? 5 : 4, 0.0, f, fs, ZDynamicEqualizer::ButterworthQ(k, i));
    return k;
}

// Works in both directions. The frequency travels as log10 of hertz and the slope as its name
// rather than its index. On a load without the slope attribute, slope keeps the value it came in
// with.
void StoreCut(const ZStoreContext& c, double& logFrequency, int32_t& slope, const char* frequencyKey,
              const char* typeKey, double defaultLogFrequency, ZKeywordTable<12>& names)
{
    ZXMLNode& node = c.Node();
    const ZXMLKey fKey(frequencyKey);
    const ZXMLKey tKey(typeKey);
    // A stored frequency that is not finite reads as the default, as every number field does.
    zstore::Double(c, fKey, logFrequency, defaultLogFrequency);
    if (c.IsSaving())
    {
        const int32_t s = slope >= 0 && slope < 12 ? slope : kFallbackSlope;
        node.SetAttribute(tKey, ZVariant(names.GetKeywordString(s)));
        return;
    }
    if (const ZVariant* stored = node.FindAttribute(tKey))
    {
        const ZString text = stored->ToString();
        const int32_t index = text.IsEmpty() ? -1 : names.Find(text);
        slope = index >= 0 ? index : kFallbackSlope;
    }
}

// Gain curve of the band gains: C(v) = sign(v) 24 P(|v| / 24).
double ShapeGain(double v, double s)
{
    if (s == 0.0)
        return v;
    // The cap keeps the fourth power below finite for absurd gains.
    const double u = std::min(std::fabs(v) / 24.0, 1e6);
    // Both branches give 0 at 0 and 1 at u = 1, so 0 dB and 24 dB stay put for every s and what
    // lies between is bent. With v = 12, s = 0.5 gives p = 0.28125 and 6.75 dB, while s = -0.5
    // gives p = 0.71875 and 17.25 dB.
    const double p = s > 0.0 ? (1.0 - s) * u + s * u * u * u * u
                             : (1.0 - 3.0 * s) * u + 6.0 * s * u * u - 4.0 * s * u * u * u + s * u * u * u * u;
    return (v < 0.0 ? -24.0 : 24.0) * p;
}

// Holds the owner's lock for a scope when there is one.
class OptionalLock
{
public:
    explicit OptionalLock(ZLockable* lock) : lock_(lock)
    {
        if (lock_)
            lock_->Lock(kLockWait | kLockExclusive);
    }
    ~OptionalLock()
    {
        if (lock_)
            lock_->Unlock(kLockExclusive);
    }
    // A copy would unlock the same lock a second time.
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    ZLockable* lock_;
};
}

// Q of section i, counted from 0, in a Butterworth cascade of second-order sections. sections has
// to be at least 1, as it divides the angle. The first section has the highest Q: one section
// gives 0.707, two give 1.307 and 0.541.
double ZDynamicEqualizer::ButterworthQ(int32_t sections, int32_t i)
{
    return 1.0 / (2.0 * std::sin((2.0 * (i + 1) - 1.0) * kPi / (4.0 * sections)));
}

ZDynamicEqualizer::ZDynamicEqualizer()
{
    highPassSections.count = 0;
    lowPassSections.count = 0;
    // The band list is never empty, from the start: a save before the owner defines its bands then holds the
    // same default band as every later one, and nothing has to be made up on the way.
    SetBandCount(true);
}

void ZDynamicEqualizer::Reset(int32_t channels, double rate)
{
    sampleRate = rate;
    channelCount = channels;
    // The link grid is at least 2 by 2, for mono as well.
    const int32_t n = channels >= 3 ? channels : 2;
    for (auto& band : points.bands)
    {
        band->Dynamics.LinkGrid.SetSize(n, n);
        band->SyncApplied();
    }
    updatePending.store(true, std::memory_order_relaxed);
}

void ZDynamicEqualizer::Update()
{
    // Cleared before anything is decided, so each way out below leaves a cut that was not designed
    // switched off.
    highPassActive = lowPassActive = false;
    highPassSections.count = 0;
    lowPassSections.count = 0;
    PullCutParameters(true);
    if (ListenApplies())
        return;
    // 10^log10(f) does not always give f back exactly: the limits allow a millionth of a hertz.
    constexpr double kSlack = 1e-6;
    if (highPassAttached)
    {
        const double f = std::pow(10.0, highPassFrequency);
        // Below 21 Hz the high-pass counts as off, which is how a setting of 20 Hz disables it. It
        // is also left off above 0.499 of the sample rate, 23952 Hz at 48 kHz.
        if (f >= 21.0 - kSlack)
        {
            highPassActive = f <= 0.499 * sampleRate;
            if (highPassActive)
                highPassSections.count = DesignCut(highPassSections, true, f, sampleRate, highPassSlope);
        }
    }
    if (lowPassAttached)
    {
        const double f = std::pow(10.0, lowPassFrequency);
        // The mirror case: a low-pass above 19999 Hz counts as off, so 20 kHz disables it.
        if (f <= 19999.0 + kSlack)
        {
            lowPassActive = f <= 0.499 * sampleRate;
            if (lowPassActive)
                lowPassSections.count = DesignCut(lowPassSections, false, f, sampleRate, lowPassSlope);
        }
    }
}

void ZDynamicEqualizer::ResetChannelState(ZEqChannelState& state)
{
    for (ZEqStateList& list : state.units)
        list.Clear();
    std::fill(std::begin(state.highPass), std::end(state.highPass), ZFilterSectionState{});
    std::fill(std::begin(state.lowPass), std::end(state.lowPass), ZFilterSectionState{});
}

void ZDynamicEqualizer::SetBandCount(bool force)
{
    const int32_t n = std::clamp(bandCount, 1, kMaxBands);
    auto& bands = points.bands;
    // With force false and the right count already there, the bands keep their settings and are
    // just synchronised and bound again. Otherwise the default layout is laid over all of them,
    // including those that existed before.
    if (force || int32_t(bands.size()) != n)
    {
        while (int32_t(bands.size()) < n)
        {
            auto band = std::make_unique<ZDynamicEqBand>();
            band->ShapeOwner = this;
            bands.push_back(std::move(band));
        }
        bands.resize(size_t(n));
        if (n == 3)
        {
            ZDynamicEqBand& low = *bands[0];
            ZDynamicEqBand& mid = *bands[1];
            ZDynamicEqBand& high = *bands[2];
            low.X = 2.3010299956639813;
            low.Y = -3.0;
            low.Type = ZDynamicEqBand::kLowShelfHO;
            high.X = 4.0;
            high.Y = -3.0;
            high.Type = ZDynamicEqBand::kHighShelfHO;
            // X is log10 of hertz: the shelves sit at 200 Hz and 10 kHz, and this is the middle of
            // the two logarithms, about 1414 Hz.
            mid.X = 0.5 * low.X + 2.0;
            mid.Y = 3.0;
            mid.Type = ZDynamicEqBand::kPeak;
            for (auto& band : bands)
            {
                band->Q = 0.9;
                band->Enabled = false;
            }
        }
        else
        {
            for (int32_t j = 0; j < n; ++j)
            {
                ZDynamicEqBand& band = *bands[size_t(j)];
                band.ResetToDefaults();
                band.Enabled = j == n / 2;
                band.Y = 0.0;
                // Spreads the bands evenly inside three decades, clear of both ends: five bands
                // lie 0.5, 1.0, 1.5, 2.0 and 2.5 above kMinX.
                band.X = ZEqPointList::kMinX + 3.0 * (j + 1) / (n + 1);
            }
            // With a single band both lines meet the same object, and it ends as the high shelf.
            bands[0]->Type = ZDynamicEqBand::kLowShelfHO;
            bands[size_t(n - 1)]->Type = ZDynamicEqBand::kHighShelfHO;
        }
    }
    // SetupBandUnits reads the applied copies of the settings, so they have to follow what was
    // just written. The binding comes last, when the list holds its final band objects.
    for (auto& band : bands)
        band->SyncApplied();
    bandParameters.BindBands();
}

void ZDynamicEqualizer::StoreState(const ZStoreContext& c)
{
    ZXMLNode& node = c.Node();
    // A load starts from the default layout with every band switched off, before the graph is read
    // over it.
    if (c.IsLoading())
    {
        SetBandCount(true);
        for (auto& band : points.bands)
            band->Enabled = false;
    }
    ZXMLNode missingGraph;
    points.StoreFixed(c.For(StoreChildOf(c, node, ZString("Graph"), missingGraph)));
    ZXMLNode missingAreas;
    ZXMLNode& areas = StoreChildOf(c, node, ZString("Areas"), missingAreas);
    graphSettings.StoreRows(c.For(areas));
    // A save changes nothing; a load keeps the band list at its count.
    if (c.IsLoading())
        SetBandCount(false);
    const ZXMLKey autoListenKey("AutoListenEnabled");
    if (c.IsSaving())
    {
        // Written just when on; the load below takes a missing attribute as off, so the two agree.
        if (autoListenEnabled)
            node.SetAttribute(autoListenKey, ZVariant(true));
    }
    else
    {
        const ZVariant* autoListen = node.FindAttribute(autoListenKey);
        autoListenEnabled = autoListen != nullptr && autoListen->ToBool();
    }
    // A save takes the current parameter values, not the effective ones that Update designs with.
    if (c.IsSaving())
        PullCutParameters(false);
    if (highPassAttached)
        StoreCut(c, highPassFrequency, highPassSlope, "HighPassF", "HighPassType", ZEqPointList::kMinX,
                 ZEqualizer::HighPassSlopes());
    if (lowPassAttached)
        StoreCut(c, lowPassFrequency, lowPassSlope, "LowPassF", "LowPassType", ZEqPointList::kMaxX,
                 ZEqualizer::LowPassSlopes());
    if (c.IsLoading())
    {
        // The loaded numbers have to reach the parameters now, because the next Update pulls from
        // the parameters and would otherwise put the former values back.
        PushCutParameters();
        for (auto& band : points.bands)
            band->SyncApplied();
        updatePending.store(true, std::memory_order_relaxed);
    }
}

namespace
{
constexpr uint32_t kCutFlagsCleared = ZParameter::kFlagUpdatesProcessing | (ZParameter::kFlagUpdatesProcessing << 1);

template <class Frequency>
void DefineCut(ZDynamicEqualizer& e, std::unique_ptr<Frequency>& frequency, std::unique_ptr<ZCutSlopeParameter>& slope,
               const char* const* slopeNames, ZAudioPluginRoot* owner, const ZString& name, const ZString& key,
               const ZString& help, const ZString& slopeName, const ZString& slopeKey, const ZString& slopeHelp)
{
    auto f = std::make_unique<Frequency>();
    auto s = std::make_unique<ZCutSlopeParameter>(slopeNames, 2);
    f->owner = &e;
    s->owner = &e;
    frequency = std::move(f);
    slope = std::move(s);
    frequency->InitLogFrequency(owner, name, key, help);
    frequency->SetFlagBits(kCutFlagsCleared, false);
    frequency->SetFlagBits(ZParameter::kFlagSmooth, true);
    slope->InitChoice(owner, slopeName, slopeKey, slopeHelp, 2);
    // The slope parameter is not marked as stored, since StoreCut writes its name into the
    // equaliser's own node.
    slope->SetFlagBits(kCutFlagsCleared | ZParameter::kFlagStored, false);
    e.updatePending.store(true, std::memory_order_relaxed);
}
}  // namespace

void ZDynamicEqualizer::DefineHighPass(ZAudioPluginRoot* owner, const ZString& suffix)
{
    DefineCut(*this, highPassParameter, highPassSlopeParameter, ZEqualizer::kHighPassSlopeNames, owner, "High-pass",
              ZString("High-pass") + suffix,
              "<name>High-pass</name> controls the high-pass filter frequency. Specify 20Hz to disable it.",
              "High-pass type", ZString("HPType") + suffix,
              "<name>High-pass type</name> controls the slope of the high-pass filter.");
    // Until this is set, Update designs no high-pass and StoreState neither reads nor writes one.
    // The pull then fills the members from the new parameters.
    highPassAttached = true;
    PullCutParameters(true);
}

void ZDynamicEqualizer::DefineLowPass(ZAudioPluginRoot* owner, const ZString& suffix)
{
    // The low-pass slope has a key of its own so that the two slopes never share one.
    DefineCut(*this, lowPassParameter, lowPassSlopeParameter, ZEqualizer::kLowPassSlopeNames, owner, "Low-pass",
              ZString("Low-pass") + suffix,
              "<name>Low-pass</name> controls the low-pass filter frequency. Specify 20kHz to disable it.",
              "Low-pass type", ZString("LPType") + suffix,
              "<name>Low-pass type</name> controls the slope of the low-pass filter.");
    lowPassAttached = true;
    PullCutParameters(true);
}

// Copies the parameters into the plain members that the design and the storing use. A parameter
// that was not defined leaves its member alone. The effective switch concerns the frequencies; the
// slopes have just an index.
void ZDynamicEqualizer::PullCutParameters(bool effective)
{
    if (highPassParameter)
        highPassFrequency = effective ? highPassParameter->GetEffectiveValue() : highPassParameter->GetCurrentValue();
    if (highPassSlopeParameter)
        highPassSlope = highPassSlopeParameter->GetIndex();
    if (lowPassParameter)
        lowPassFrequency = effective ? lowPassParameter->GetEffectiveValue() : lowPassParameter->GetCurrentValue();
    if (lowPassSlopeParameter)
        lowPassSlope = lowPassSlopeParameter->GetIndex();
}

void ZDynamicEqualizer::PushCutParameters()
{
    auto push = [](ZValueParameter* parameter, double& value)
    {
        if (parameter == nullptr)
            return;
        parameter->GetValue().Set(value);
        // The clamped value is read back, so the member and the parameter agree even when the
        // stored number was out of range. Committing the effective value makes the next Update see
        // it as well.
        parameter->Clamp();
        value = parameter->GetCurrentValue();
        parameter->CommitEffective();
    };
    push(highPassParameter.get(), highPassFrequency);
    push(lowPassParameter.get(), lowPassFrequency);
    if (highPassSlopeParameter)
        highPassSlopeParameter->GetValue().Set(highPassSlope);
    if (lowPassSlopeParameter)
        lowPassSlopeParameter->GetValue().Set(lowPassSlope);
}

// unitsInUse is both the count and the index of the next unit. The units are held by pointer, so a
// returned reference stays valid when the list grows.
ZDynamicEqUnit& ZDynamicEqualizer::AppendUnit()
{
    // Units beyond the ones in use stay for later updates (they only grow); a reused one starts afresh.
    const size_t n = size_t(unitsInUse) + 1;
    if (units.size() < n)
        units.push_back(std::make_unique<ZDynamicEqUnit>());
    else
        units[n - 1]->Recycle();
    ++unitsInUse;
    return *units[n - 1];
}

void ZDynamicEqualizer::EnsureGainHistory(int32_t unitCount)
{
    if (int32_t(gainHistory.size()) >= unitCount && gainHistoryChannels == channelCount)
        return;
    // An entry holds one gain per channel, so a new channel count makes the old entries and their
    // owners useless.
    if (gainHistoryChannels != channelCount)
    {
        gainHistory.clear();
        gainHistoryOwners.clear();
    }
    // The list does not shrink when fewer units are asked for.
    gainHistory.resize(size_t(std::max<int32_t>(unitCount, int32_t(gainHistory.size()))));
    gainHistoryOwners.resize(gainHistory.size());
    // At least one value per entry, even without channels, because SetupBandUnits reads the first
    // one.
    for (auto& entry : gainHistory)
        entry.assign(size_t(std::max(channelCount, 1)), 0.0);
    gainHistoryChannels = channelCount;
}

namespace
{
// Brings the record each unit had at its last binding to the unit's index now (a band before it came or went and
// shifted the units after it), by exchange: keyAt(j) names the unit record j belongs to, exchange(i, j) swaps two.
// Units without a band keep what their index holds.
template <class KeyAt, class Exchange>
void FollowUnits(size_t records, const std::vector<std::unique_ptr<ZDynamicEqUnit>>& units, int32_t count, KeyAt keyAt,
                 Exchange exchange)
{
    // Example: records A, B, C and units now B, C. Unit 0 swaps records 0 and 1, giving B, A, C;
    // unit 1 swaps records 1 and 2, giving B, C, A. When no record has the unit's key, the unit is
    // left with whatever its index holds, and the caller has to deal with that.
    for (size_t u = 0; u < size_t(count) && u < records; ++u)
    {
        const ZEqUnitKey key = units[u]->Key();
        if (key.band == nullptr || keyAt(u) == key)
            continue;
        for (size_t j = 0; j < records; ++j)
            if (j != u && keyAt(j) == key)
            {
                exchange(u, j);
                break;
            }
    }
}
}  // namespace

const std::vector<double>* ZDynamicEqualizer::FindGainHistory(const ZEqUnitKey& unit) const
{
    // ResetDetectors clears this flag, so after a reset the units start from their set gain. The
    // search goes by owner and not by index, because during an update the entries still lie in the
    // previous layout.
    if (!runningGainsValid)
        return nullptr;
    for (size_t j = 0; j < gainHistoryOwners.size(); ++j)
        if (gainHistoryOwners[j] == unit)
            return &gainHistory[j];
    return nullptr;
}

void ZDynamicEqualizer::FollowGainHistory()
{
    // Every entry holds one gain per channel: exchanging two moves no storage.
    FollowUnits(
        gainHistoryOwners.size(), units, unitsInUse, [&](size_t j) { return gainHistoryOwners[j]; },
        [&](size_t a, size_t b)
        {
            std::swap(gainHistory[a], gainHistory[b]);
            std::swap(gainHistoryOwners[a], gainHistoryOwners[b]);
        });
    // Stamped after the exchange, as the exchange finds the entries by their old owners.
    for (size_t u = 0; u < size_t(unitsInUse) && u < gainHistoryOwners.size(); ++u)
        gainHistoryOwners[u] = units[u]->Key();
}

// The base class keeps no level detectors; the processor's version creates and configures them.
void ZDynamicEqualizer::EnsureDetector(int32_t, const ZDetectorSettings&) {}

// Appends the units of one band and returns whether the band is dynamic. The factor a scales gain
// and range in dB, after the gain curve has bent them.
bool ZDynamicEqualizer::SetupBandUnits(ZDynamicEqBand& band, double a)
{
    ZBandDynamics& d = band.Dynamics;
    d.Band = &band;
    double f = a * ShapeGain(band.AppliedY, gainCurve);
    double g = a * ShapeGain(band.AppliedDepth, gainCurve);
    if (!d.Enabled)
        g = 0.0;
    const int32_t code = ZEqFilterSet::CodeOfBandType(band.Type);
    const bool gainCode = ZEqFilterSet::IsGainCode(code);
    const bool listenMode = (autoListenEnabled || listenWhileDragging) && currentBand >= 0;
    // A gain band with neither gain nor range would change nothing and gets no unit, except while
    // listening, where it still has to be heard.
    if (gainCode && std::fabs(f) < 1e-10 && std::fabs(g) < 1e-10 && !listenMode)
        return false;
    const double fs = sampleRate;
    // Kept between 20 Hz and 1 Hz below half the sample rate, for example 23999 Hz at 48 kHz.
    double F = std::max(std::min(std::pow(10.0, band.AppliedX) * frequencyFactor, fs * 0.5 - 1.0), 20.0);
    const double w0 = std::clamp(band.AppliedQ, 0.0, 1.0);
    double Q = ZEqQPosition::ToQ(w0);
    double w = w0;
    const double order = double(band.Order);

    const bool dynamicResult = gainCode && std::fabs(g) >= 1e-10;
    if (gainCode)
    {
        ZDetectorSettings& s = pendingDetector_;
        s.SetDefaults();
        s.sampleRate = fs;
        s.rmsLength = d.RMSLength;
        s.peakHold = d.PeakHold;
        const bool lowType = band.Type == ZDynamicEqBand::kLowShelfHO || band.Type == ZDynamicEqBand::kLowShelf ||
                             band.Type == ZDynamicEqBand::kLowSlope;
        const double fa = lowType ? F * 0.5 : F;
        // An attack of 0 means automatic: one period of the band's frequency, between 1 ms and 25
        // ms. Low types count at half their frequency, so a low shelf at 100 Hz gets 20 ms and a
        // peak there 10 ms.
        s.attack = d.Attack != 0.0 ? d.Attack : 1.0 / std::clamp(fa, 40.0, 1000.0);
        if (d.Release != 0.0)
            s.release = d.Release;
        else
        {
            // The automatic release is five times the attack, at least 5 ms; an attack of 20 ms
            // gives 100 ms.
            s.release = 5.0 * std::max(s.attack, 0.001);
            s.releaseMin = 0.0;
            s.releaseMode = 5;
        }
    }
    if (listenMode)
    {
        // Listening needs just this unit, without harmonic copies or a detector. Its band pointer
        // stays null, so the matching by key passes over it.
        AppendUnit().SetupListen(d, band.Type, f, F, fs, Q, w, order);
        return dynamicResult;
    }
    // Types without gain carry 0.01 instead, so the 0.001 test in the loop does not end their
    // copies at once. With a depth factor of 0.5 and no range, the value falls to 0.000625 after
    // the third copy and the series stops there.
    if (!gainCode)
        f = 0.01;
    const double F0 = F;
    double Fd = F, Qd = Q, wd = w;
    const int32_t maxCount = std::clamp(band.HarmonicsMaxCount, 0, ZDynamicEqBand::kHarmonicCount);
    // Copies never go below 20 Hz, whatever the stretch of the series.
    const double semitones = std::clamp(band.HarmonicsSemitones, 1.0, 48.0);
    for (int32_t i = 0; i <= maxCount; ++i)
    {
        // Pass 0 is the band itself, pass i its i-th copy. A copy that is switched off still
        // advances gain, frequency and Q below, so the later ones keep their place in the series.
        if (i == 0 || band.HarmonicOn[i - 1])
        {
            // Taken before AppendUnit raises the count, so that a detector has the same index as
            // its unit; BindDetectors pairs them that way.
            const int32_t index = unitsInUse;
            ZDynamicEqUnit& unit = AppendUnit();
            EnsureGainHistory(unitsInUse);
            // The running gains this band's copy had, wherever the last layout kept them (FollowGainHistory moves
            // them to this index once the layout is complete).
            const std::vector<double>* history = FindGainHistory(ZEqUnitKey{&band, i});
            const double running = history != nullptr ? (*history)[0] : f;
            unit.Setup(d, &band, band.Type, f, g, running, history != nullptr ? history->data() : nullptr, F,
                       channelCount, fs, Q, w, order, band.Left, band.Right, Fd, Qd, wd);
            // Completes the unit's key, which FollowGainHistory and BindDetectors match by.
            unit.copy = i;
            if (gainCode)
            {
                unit.detectorAttack = pendingDetector_.attack;
                unit.detectorRelease = pendingDetector_.release;
                EnsureDetector(index, pendingDetector_);
            }
        }
        f *= band.HarmonicsDepth;
        g *= band.HarmonicsDepth;
        if (std::fabs(f) < 0.001 && std::fabs(g) < 0.001)
            break;
        if (band.HarmonicsLinear)
        {
            // At 12 semitones p is 1 and the copies fall on 2, 3, 4 times F0; at 24 semitones p is
            // 2 and they fall on 4, 9, 16 times.
            const double p = std::pow(2.0, semitones / 12.0) * 0.5;
            F = F0 * std::pow(double(i + 2), p);
            const double qOld = Q;
            // Each copy is narrower than the last while Q is below 20, where the recurrence
            // settles: 1 becomes 2.9, then 4.61. The width shrinks by the same ratio.
            Q = 0.9 * Q + 2.0;
            w = std::max(w * qOld / Q, 0.0);
        }
        else
            F *= std::pow(2.0, semitones / 12.0);
        if (F >= fs * 0.5)
            break;
        F = std::max(F, 20.0);
        // With HarmonicsByFundamental the detectors of all copies keep listening at the band's own
        // frequency; otherwise each follows its copy.
        if (!d.HarmonicsByFundamental)
        {
            Fd = F;
            Qd = Q;
            wd = w;
        }
    }
    return dynamicResult;
}

void ZDynamicEqualizerProcessor::Update()
{
    if (sampleRate < 1.0)
        return;
    OptionalLock guard(processingLock);
    UpdateLocked();
}

// Rebuilds the unit list from the start; the caller must already hold the processing lock, which
// Update takes when there is one. Without a usable sample rate the former layout stays.
void ZDynamicEqualizerProcessor::UpdateLocked()
{
    if (sampleRate < 1.0)
        return;
    ZDynamicEqualizer::Update();
    unitsInUse = 0;
    bandMarkAUnit = bandMarkBUnit = -1;
    inputMeasured = false;
    if (listening)
    {
        if (units.empty())
            units.push_back(std::make_unique<ZDynamicEqUnit>());
        else
            units[0]->Recycle();
        const double w = std::clamp(listenWidth, 0.0, 1.0);
        units[0]->SetupStatic(false, ZEqDesignCode::kBandPass, 0.0, std::min(0.499 * sampleRate, listenFrequency),
                              sampleRate, ZEqQPosition::ToQ(w), w, 1.0);
        units[0]->isStatic = true;
        unitsInUse = 1;
        anyBandDynamic = false;
        channelsDiffer = false;
        // Leaving before FollowGainHistory keeps the stored gains under their owners, so the bands
        // can find them again when listening ends.
        return;
    }
    const int32_t count = points.GetCount();
    int32_t first = 0, last = count - 1;
    // Auto-listen and dragging narrow the loop to the current band, limited to the bands that
    // exist.
    if ((autoListenEnabled || listenWhileDragging) && currentBand >= 0 && count > 0)
        first = last = std::max(std::min(currentBand, count - 1), 0);
    bool dynamicSeen = false;
    bool differ = false;
    if (amount > 1e-10f)
    {
        for (int32_t b = first; b <= last; ++b)
        {
            ZDynamicEqBand& band = points[b];
            // Recorded before the band may be skipped: for a band that adds no unit, the mark is
            // the index the next unit would take.
            if (b == bandMarkA)
                bandMarkAUnit = unitsInUse;
            if (b == bandMarkB)
                bandMarkBUnit = unitsInUse;
            if (!band.Enabled || band.Mute)
                continue;
            if (band.Dynamics.InputMeasurement)
                inputMeasured = true;
            if (SetupBandUnits(band, amount))
                dynamicSeen = true;
            // Channels can differ when a band leaves out one of the two sides, or when its range
            // is in use and the channels are not fully linked.
            if (channelCount >= 2 &&
                (!band.Left || !band.Right ||
                 (std::fabs(band.Dynamics.Depth) >= 1e-4 &&
                  (band.Dynamics.LinkGridEnabled || std::fabs(band.Dynamics.LinkChannels - 1.0) >= 1e-10))))
                differ = true;
        }
    }
    FollowGainHistory();
    // The units and detectors beyond the ones in use are kept for the next update.
    displayChanged = true;
    channelsDiffer = differ;
    anyBandDynamic = dynamicSeen;
}

void ZDynamicEqualizerProcessor::EnsureDetector(int32_t unitIndex, const ZDetectorSettings& settings)
{
    // Fills the gaps too: units without a detector of their own, such as cuts, still occupy an
    // index.
    while (int32_t(detectors.size()) <= unitIndex)
        detectors.push_back(std::make_unique<ZLevelDetector>());
    detectors[size_t(unitIndex)]->Setup(settings);
}

void ZDynamicEqualizerProcessor::ResetDetectors(ZEqChannelState& state)
{
    ResetChannelState(state);
    // The stored gains belong to the signal before the reset, so the next update must not start
    // from them.
    runningGainsValid = false;
    state.detectors.resize(detectors.size());
    for (size_t i = 0; i < state.detectors.size(); ++i)
    {
        if (!state.detectors[i])
            state.detectors[i] = NewDetectorState();
        ZEqDetectorState& d = *state.detectors[i];
        if (detectors[i])
            detectors[i]->ResetChannel(d.channel);
        ResetDetectorRecords(d);
    }
}

// Clears the signal history but leaves the served key and the storage. The level detector's own
// channel is not touched here; both callers reset it beforehand.
void ZDynamicEqualizerProcessor::ResetDetectorRecords(ZEqDetectorState& d)
{
    d.contribution.Clear();
    d.bandPass[0] = d.bandPass[1] = ZFilterSectionState{};
    std::fill(d.delay.samples.begin(), d.delay.samples.end(), 0.0f);
    d.transient[0].Reset();
    d.transient[1].Reset();
    d.idle = false;
}

std::unique_ptr<ZEqDetectorState> ZDynamicEqualizerProcessor::NewDetectorState() const
{
    auto d = std::make_unique<ZEqDetectorState>();
    // Room for the longest window is taken at once, so later changes of window or delay can stay
    // within it. A negative rate counts as 0, and the limit of 1e9 below keeps the conversion to
    // int32_t in range.
    const double longest = ZBandDynamics::kMaxWindow * std::max(sampleRate, 0.0);
    d->channel.Reserve(longest, longest);
    d->delay.Reserve(int32_t(std::min(longest, 1.0e9)) + 1);
    // The transient windows' lengths are fixed by the rate (ZDynamicEqUnit).
    const double transient = ZDynamicEqUnit::kTransientWindow * std::max(sampleRate, 0.0) + 1.0;
    for (ZMovingSum& window : d->transient)
        window.Reserve(transient);
    return d;
}

// Fits one channel's state to the current units: it first moves the records to their units' new
// indices, then reserves room, and last resets the detectors whose unit is new.
void ZDynamicEqualizerProcessor::BindDetectors(ZEqChannelState& state)
{
    if (state.units.size() < size_t(unitsInUse))
        state.units.resize(size_t(unitsInUse));
    std::vector<ZEqStateList>& lists = state.units;
    FollowUnits(
        lists.size(), units, unitsInUse, [&](size_t j) { return lists[j].served; },
        [&](size_t a, size_t b) { ExchangeStates(lists[a], lists[b]); });
    const size_t detectorCount = std::min(detectors.size(), size_t(unitsInUse));
    state.detectors.resize(std::max(state.detectors.size(), detectorCount));
    // Detector records have room for the longest windows alike and move whole (to an index without one yet as
    // well); their contribution lists keep their storage at its index, as the units' lists do.
    auto& records = state.detectors;
    FollowUnits(
        records.size(), units, int32_t(detectorCount),
        [&](size_t j) { return records[j] ? records[j]->served : ZEqUnitKey{}; },
        [&](size_t a, size_t b)
        {
            std::swap(records[a], records[b]);
            if (records[a] && records[b])
            {
                // Swapping the records took the contribution lists along. This hands each index
                // its own storage back, and the next call moves just the values across.
                std::swap(records[a]->contribution.states, records[b]->contribution.states);
                SwapStateValues(records[a]->contribution, records[b]->contribution);
            }
        });
    for (int32_t u = 0; u < unitsInUse; ++u)
    {
        // Room for the longest of the unit's sets, as the channel decides which of them runs.
        int32_t most = 0;
        for (const ZEqFilterSet& set : units[size_t(u)]->sets)
            most = std::max(most, set.count);
        state.units[size_t(u)].Reserve(most);
        state.units[size_t(u)].Serve(units[size_t(u)]->Key());
    }
    for (size_t i = 0; i < detectorCount; ++i)
    {
        if (!state.detectors[i])
        {
            state.detectors[i] = NewDetectorState();
            if (detectors[i])
                detectors[i]->ResetChannel(state.detectors[i]->channel);
        }
        ZEqDetectorState& d = *state.detectors[i];
        const ZDynamicEqUnit& unit = *units[i];
        // A detector that served another unit starts from silence, as a new one does.
        if (!(d.served == unit.Key()))
        {
            if (detectors[i])
                detectors[i]->ResetChannel(d.channel);
            ResetDetectorRecords(d);
            d.served = unit.Key();
        }
        // Comes after a possible reset, so the detector binds to a channel that already belongs to
        // this unit.
        if (detectors[i])
            detectors[i]->BindChannel(d.channel);
        d.contribution.Reserve(unit.contribution.count);
        if (unit.detectorDelay > 0)
            d.delay.SetLength(unit.detectorDelay);
        if (unit.transientOn)
            for (int32_t k = 0; k < 2; ++k)
                d.transient[k].SetLength(unit.transientLengths[k]);
    }
}

ZModelGraphItems* ZDynamicEqualizer::GetGraphItems()
{
    // Created on first request. Without an installed factory the result is null, and a later call
    // tries again.
    if (graphItems_ == nullptr && ZModelGraphItems::factory != nullptr)
        graphItems_ = ZModelGraphItems::factory(ZModelGraphItems::Kind::DynamicEqualizer, this);
    return graphItems_.get();
}

void ZDynamicEqualizer::RefreshDisplay()
{
    // The exchange reads and clears the flag in one step, so a change that an update reports
    // meanwhile is kept for the next refresh.
    if (displayChanged.exchange(false) && graphItems_ != nullptr)
        graphItems_->Invalidate();
}
