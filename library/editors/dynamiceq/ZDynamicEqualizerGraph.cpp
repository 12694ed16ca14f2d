/*
 * Connects a ZDynamicEqualizer to the shared equaliser graph, which reads and edits bands through
 * an adapter class. Reads are built from the equaliser's points at each call, so the adapter holds
 * no band copies that could go stale. A field edit can be made through the parameter that
 * ParameterOf hands out or stored directly by Write. Changes that affect the sound end by raising
 * updatePending after the new values are in place. Adapter and graph item both refer to the same
 * equaliser, which must outlive them.
 */
#include "library/editors/dynamiceq/ZDynamicEqualizerGraph.h"

#include "library/core/threads/ZLock.h"
#include "library/editors/eq/ZDynamicGainHandle.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace
{
// The dynamic equaliser's band list as the graph sees it, edited through the band panel's parameters.
class DynamicEqGraphBands : public ZEqGraphBands
{
public:
    explicit DynamicEqGraphBands(ZDynamicEqualizer& equalizer) : equalizer_(equalizer) {}

    int32_t GetCount() const override { return equalizer_.points.GetCount(); }
    Band Get(int32_t index) const override
    {
        const ZDynamicEqBand& band = equalizer_.points[index];
        Band b;
        b.x = band.X;
        b.y = band.Y;
        b.width = band.Q;
        b.dynamicGain = band.Dynamics.Depth;
        b.enabled = band.Enabled;
        b.selected = band.Selected;
        b.hasWidth = band.Type != ZDynamicEqBand::kLowSlope && band.Type != ZDynamicEqBand::kHighSlope;
        // The band-pass, notch, cut and all-pass types have no gain for the dynamics to move.
        const bool gainType = band.Type < ZDynamicEqBand::kBandPass;
        // A band that is switched off reports no dynamics even while its Dynamics.Enabled is set.
        // The depth is still copied above, so a reader must test this flag before using
        // dynamicGain.
        b.dynamic = band.Enabled && gainType && band.Dynamics.Enabled;
        return b;
    }
    void SetSelected(int32_t index, bool selected) override { equalizer_.points[index].Selected = selected; }
    // The ranges are copied from the point list at every call, so a change of the equaliser's
    // limits takes effect at the next one. The returned reference is to the same member each time:
    // a later call updates what an earlier caller still holds.
    ZEqualizerGraph& GetMapping() override
    {
        const ZEqPointList& points = equalizer_.points;
        mapping_.SetRanges(points.MinX, points.MaxX, points.MinY, points.MaxY);
        return mapping_;
    }
    // The index is checked against the parameter groups, not against the points, and a field
    // without a case yields null too, so callers must be ready for a null result.
    ZParameter* ParameterOf(int32_t band, Field field) const override
    {
        const auto& groups = equalizer_.bandParameters.groups;
        if (band < 0 || band >= int32_t(groups.size()))
            return nullptr;
        ZEqBandPanelParameters& group = *groups[size_t(band)];
        switch (field)
        {
        case kFrequencyField:
            return &group[ZEqBandPanelParameters::kFrequency];
        case kGainField:
            return &group[ZEqBandPanelParameters::kGain];
        case kWidthField:
            return &group[ZEqBandPanelParameters::kQ];
        case kEnableField:
            return &group[ZEqBandPanelParameters::kEnable];
        case kTypeField:
            return &group[ZEqBandPanelParameters::kType];
        case kHarmonicsField:
            return &group[ZEqBandPanelParameters::kHarmonics];
        case kDynamicGainField:
            return &group[ZEqBandPanelParameters::kDynamics];
        }
        return nullptr;
    }
    int32_t GetTypeCount() const override { return ZDynamicEqBand::kTypeCount; }
    // Stores a field straight into the band, without going through ParameterOf. The index is not
    // checked here, so the caller must pass one below GetCount.
    void Write(int32_t index, Field field, double value) override
    {
        ZDynamicEqBand& band = equalizer_.points[index];
        {
            // The inner block keeps the field change and SyncApplied under one exclusive hold, so
            // whoever takes the same lock cannot see one without the other. The lock is released
            // before the update is requested.
            const ZLockGuard guard =
                ZLockGuard::ZLockGuardOptional(equalizer_.processingLock, kLockWait | kLockExclusive);
            switch (field)
            {
            case kFrequencyField:
                band.X = value;
                break;
            case kGainField:
                band.Y = value;
                break;
            case kWidthField:
                band.Q = value;
                break;
            case kEnableField:
                // On/off travels as a double: 0.5 and above is on, 0.49 is off.
                band.Enabled = value >= 0.5;
                break;
            case kTypeField:
                // The fraction is dropped, not rounded, so 2.9 selects type 2. The clamp then
                // keeps the type inside the list, -3 becoming 0.
                band.Type = std::clamp(int32_t(value), 0, ZDynamicEqBand::kTypeCount - 1);
                break;
            case kHarmonicsField:
                band.HarmonicsDepth = value;
                break;
            case kDynamicGainField:
                band.Dynamics.Depth = value;
                break;
            }
            band.SyncApplied();
        }
        // Raised last, so whoever reacts to the flag finds the band already written.
        equalizer_.updatePending.store(true);
    }
    // Resets these fields only: it neither calls SyncApplied nor raises updatePending, which Write
    // and SyncEffective do.
    void PrepareBrought(int32_t index) override
    {
        // What no band parameter carries.
        ZDynamicEqBand& band = equalizer_.points[index];
        const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(equalizer_.processingLock, kLockWait | kLockExclusive);
        band.Order = 5;
        band.Left = band.Right = true;
        band.Mute = false;
        band.HarmonicsMaxCount = 16;
        std::fill(std::begin(band.HarmonicOn), std::end(band.HarmonicOn), true);
        band.HarmonicsLinear = false;
    }
    // The closing steps of Write without a field to store, for a band whose values are already in
    // place.
    void SyncEffective(int32_t index) override
    {
        equalizer_.points[index].SyncApplied();
        equalizer_.updatePending.store(true);
    }
    ZString WidthText(int32_t index) const override { return equalizer_.points[index].GetWidthText(); }
    void SetPressedBand(int32_t band) override
    {
        // Pressing the band that is already current requests no update.
        if (equalizer_.currentBand == band)
            return;
        equalizer_.currentBand = band;
        // Auto-listen plays the current band alone.
        equalizer_.updatePending.store(true);
    }
    void SetSteering(bool on) override
    {
        if (equalizer_.listenWhileDragging == on)
            return;
        equalizer_.listenWhileDragging = on;
        equalizer_.updatePending.store(true);
    }

private:
    ZDynamicEqualizer& equalizer_;
    // Holds no valid ranges of the equaliser until GetMapping has filled them in, so reach it
    // through that method.
    ZEqualizerGraph mapping_;
};
}  // namespace

// The base item takes ownership of the adapter, while the equaliser is only referred to.
ZDynamicEqualizerGraph::ZDynamicEqualizerGraph(ZDynamicEqualizer& equalizer)
    : ZEqualizerGraphItem(std::make_unique<DynamicEqGraphBands>(equalizer)), equalizer_(equalizer)
{
    // One bar up for a boost, down for a cut, dragged from either side of the point.
    dynamicGainOptions = ZDynamicGainHandle::kShown | ZDynamicGainHandle::kZoneAbove | ZDynamicGainHandle::kZoneBelow |
                         ZDynamicGainHandle::kBipolar;
    markerLines = kMarkerLeft | kMarkerUp | kMarkerDown;
}
