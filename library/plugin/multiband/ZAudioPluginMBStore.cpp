/*
 * Saves and loads the state of the multiband plug-in as XML, with Store as the one routine for
 * both directions. It handles the crossover choice, the switches and the numbers itself, hands the
 * analyser to StoreAnalyzer, the count and settings of the bands to StoreBands and the nested
 * plug-ins to StoreChild, and finishes with the base class. StoreBands must run before the nested
 * plug-ins, because it restores the band count that bounds their loop. Numbers equal to their
 * default are not written, so changing a default changes what such states load as.
 */
#include "library/core/ZException.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/plugin/multiband/ZAudioPluginMB.h"

#include <algorithm>
#include <cmath>

namespace
{
// A number under the parameter's own key: written when it differs from the default by 1e-10 or more; loaded
// clamped to the range, the default when absent or not a number. Takes effect at once.
void StoreNumber(ZStoreContext& context, ZValueParameter& parameter)
{
    const ZXMLKey key(parameter.GetKey().ToString());
    ZBoundDouble& value = parameter.GetValue();
    if (context.IsSaving())
    {
        if (std::fabs(value.Get() - value.GetDefault()) >= 1e-10)
            context.Node().SetAttribute(key, ZVariant(value.Get()));
        return;
    }
    const ZVariant* attribute = context.Node().FindAttribute(key);
    double v = attribute != nullptr ? attribute->ToDouble() : value.GetDefault();
    // std::clamp returns a NaN unchanged because its comparisons are false, so the NaN must be
    // replaced before it. Infinities are caught by the clamp.
    if (std::isnan(v))
        v = value.GetDefault();
    v = std::clamp(v, value.GetMinimum(), value.GetMaximum());
    // The current and the previous effective value are set alike, so the load does not look like a
    // change between them.
    parameter.StoreEffective(v);
    parameter.SetPreviousEffective(v);
    value.MarkSet();
    value.Set(v);
}

void StoreSwitch(ZStoreContext& context, ZSwitchParameter& parameter)
{
    const ZXMLKey key(parameter.GetKey().ToString());
    bool state = parameter.GetState();
    zstore::Bool(context, key, state, parameter.GetDefaultState());
    // On save the parameter is left alone. On load the switch is set through its normalized value,
    // 1 for on and 0 for off.
    if (context.IsLoading())
        parameter.SetNormalized(state ? 1.0 : 0.0);
}

// A list index by name: the name of the index on save; on load the named index, fallback for a name not in
// the list or an empty one, set directly.
int32_t LoadListName(ZXMLNode& node, const ZXMLKey& key, const ZBoundList& list, int32_t fallback)
{
    if (!node.HasAttribute(key))
        return fallback;
    // GetCachedAttribute takes no key and relies on the HasAttribute call just before it, so no
    // other lookup may come between them.
    const ZString text = node.GetCachedAttribute().ToString();
    if (text.IsEmpty())
        return fallback;
    const int32_t index = list.FindItem(text);
    return index >= 0 ? index : fallback;
}

void SetListIndex(ZListParameter& parameter, int32_t index)
{
    parameter.GetValue().MarkSet();
    parameter.GetValue().Set(index);
}
}  // namespace

// Saving and loading share most calls, so the keys written and read stay the same. It branches
// where the two directions need different steps.
void ZAudioPluginMB::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();

    // "CrossoverMode" and "CrossoverType", always written.
    const ZXMLKey modeKey("CrossoverMode");
    const ZXMLKey typeKey("CrossoverType");
    if (saving)
    {
        // The text of the entry is stored, not its index, so a state survives a reordering of the
        // list but not a renamed entry.
        node.SetAttribute(modeKey, ZVariant(crossoverMode.GetValue().GetItemText(crossoverMode.GetIndex())));
        node.SetAttribute(typeKey, ZVariant(crossoverType.GetValue().GetItemText(crossoverType.GetIndex())));
    }
    else
    {
        // A missing or unknown mode becomes index 3.
        SetListIndex(crossoverMode, LoadListName(node, modeKey, crossoverMode.GetValue(), 3));
        if (const ZVariant* attribute = node.FindAttribute(typeKey))
        {
            // The old name of "Parallel".
            if (attribute->ToString().CompareNoCase(ZString("Disabled")) == 0)
                node.SetAttribute(typeKey, ZVariant(ZString("Parallel")));
            // LoadListName looks the attribute up again and so sees the name replaced just above.
            // An unknown name becomes index 0.
            SetListIndex(crossoverType, LoadListName(node, typeKey, crossoverType.GetValue(), 0));
        }
        else
        {
            // Older states chose the split by four switches.
            bool linear = false, fixedQ = false, disabled = false, level = false;
            zstore::Bool(context, ZXMLKey("LinearPhaseCrossover"), linear, false);
            zstore::Bool(context, ZXMLKey("LinearPhaseCrossoverFixedQ"), fixedQ, false);
            zstore::Bool(context, ZXMLKey("CrossoverDisabled"), disabled, false);
            zstore::Bool(context, ZXMLKey("CrossoverLevel"), level, false);
            // Disabled wins over level, and level over linear. Linear with fixed Q gives 3, linear
            // alone 2, and fixed Q without linear has no effect and gives 0.
            const int32_t type = disabled ? 7 : level ? 4 : linear ? (fixedQ ? 3 : 2) : 0;
            // The fraction is the index over the last index, so 7 of 11 names would be 0.7. The
            // index is then set directly, so rounding in the fraction cannot select a neighbour.
            crossoverType.SetNormalized(double(type) / double(kTypeNameCount - 1));
            SetListIndex(crossoverType, type);
        }
    }

    zstore::Bool(context, ZXMLKey("DryWetAffectsInputGain"), DryWetAffectsInputGain, false);
    zstore::Bool(context, ZXMLKey("DryWetAffectsInputPan"), DryWetAffectsInputPan, true);
    // For states without the key the default depends on the plug-in's own flags, here and for the
    // output gain below.
    zstore::Bool(context, ZXMLKey("MBDryWetAffectsInputGain"), MBDryWetAffectsInputGain,
                 (Features2 & kInputGainAffectedDefault) != 0);
    zstore::Bool(context, ZXMLKey("MBDryWetAffectsOutputGain"), MBDryWetAffectsOutputGain,
                 (Features2 & kOutputGainAffectedDefault) != 0);
    zstore::Bool(context, ZXMLKey("FilterSideChain"), FilterSideChain, true);
    zstore::Bool(context, ZXMLKey("CollapsedBandEditor"), CollapsedBandEditor, false);
    zstore::Bool(context, ZXMLKey("CollapsedMultiBandMeters"), CollapsedMultiBandMeters, true);

    // The casts give the braced list one element type, which the range loop has to deduce.
    for (ZValueParameter* p :
         {static_cast<ZValueParameter*>(&levelSlope), static_cast<ZValueParameter*>(&levelValue),
          static_cast<ZValueParameter*>(&spectralResolution), static_cast<ZValueParameter*>(&tone),
          static_cast<ZValueParameter*>(&smoothing), static_cast<ZValueParameter*>(&transientResolution),
          static_cast<ZValueParameter*>(&transientRelease)})
        StoreNumber(context, *p);

    // The analyser's settings.
    if (saving)
    {
        // Saving uses SubItem, loading FindSubItem: a state without this element leaves the
        // analyser's settings as they are.
        ZStoreContext child = context.For(node.SubItem(ZString("CrossoverAnalyzer2")));
        StoreAnalyzer(child);
    }
    else if (ZXMLNode* element = node.FindSubItem(ZString("CrossoverAnalyzer2")))
    {
        ZStoreContext child = context.For(*element);
        StoreAnalyzer(child);
    }

    if ((Features & kFixedBands) == 0)
    {
        const ZXMLKey linkKey("Link");
        // Link is written even at its default. When the key is absent on load, the present setting
        // stays, while the numbers fall back to their defaults.
        if (saving)
            node.SetAttribute(linkKey, ZVariant(Link));
        else if (const ZVariant* attribute = node.FindAttribute(linkKey))
            Link = attribute->ToBool();
        StoreBands(context);
    }

    if ((Features & kFeatureDryWet) != 0)
    {
        StoreNumber(context, dryWet);
        zstore::Bool(context, ZXMLKey("DryWet0"), DryWet0, false);
        zstore::Bool(context, ZXMLKey("DryWet100"), DryWet100, false);
    }
    if ((Features & kFeatureDry) != 0)
    {
        StoreNumber(context, dry);
        zstore::Bool(context, ZXMLKey("DryWet20"), DryWet20, false);
        zstore::Bool(context, ZXMLKey("DryWet2100"), DryWet2100, false);
    }
    if ((Features & kFeatureInputGain) != 0)
        StoreNumber(context, inputGain);
    if ((Features & kFeatureOutputGain) != 0)
        StoreNumber(context, outputGain);
    if ((Features & kFeatureTempGain) != 0)
        StoreNumber(context, tempGain);
    if ((Features2 & kSwitchableMaster) != 0)
        zstore::Bool(context, ZXMLKey("MasterEnabled"), MasterEnabled, true);

    // The children; a child that fails ends these steps, the rest of the state still loads.
    try
    {
        if (master_)
        {
            ZStoreContext child = context.For(node.SubItem(ZString("master")));
            StoreChild(*master_, child);
        }
        // The presence of "band0" tells a multiband state from that of a single plug-in. On save
        // the elements run from band0 up to the band count, so plug-ins beyond it are not stored.
        if (saving || node.FindSubItem(ZString("band0")) != nullptr)
        {
            for (int32_t b = 0; b < bandCount_ && b < bandPlugins_.GetCount(); ++b)
            {
                ZStoreContext child = context.For(node.SubItem(ZString("band") + ZString::FromInteger(b)));
                StoreChild(*bandPlugins_[b], child);
            }
        }
        else if (bandPlugins_.GetCount() > 0)
        {
            // An element of a single band plug-in's settings loads into band 0.
            bandCount_ = 1;
            // The context is passed on without a sub-element, because the settings lie directly in
            // this node. The count set above replaces the one StoreBands read.
            StoreChild(*bandPlugins_[0], context);
        }
    }
    catch (const ZException&)
    {
    }

    // Outside the try, so the base class is stored even after a child has failed with a
    // ZException.
    ZAudioPlugin::Store(context);
}

// Settles the band count first, as it bounds both loops below. On load, bands beyond the count
// keep the settings they had.
void ZAudioPluginMB::StoreBands(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const ZXMLKey countKey("BandCount");
    const int32_t m = bandPlugins_.GetCount();
    if (context.IsSaving())
    {
        // A count of 1 is left out, since a missing key loads as 1.
        if (bandCount_ != 1)
            node.SetAttribute(countKey, ZVariant(bandCount_));
    }
    else
    {
        // A count from a state is limited to the band plug-ins there are; below 2 it is one band.
        const ZVariant* attribute = node.FindAttribute(countKey);
        int32_t n = attribute != nullptr ? attribute->ToInt32() : 1;
        // With 4 plug-ins a stored 6 becomes 4, while 0 or a negative count becomes 1.
        n = std::min(n, std::max(m, 1));
        bandCount_ = n < 2 ? 1 : n;
    }
    // Limits lie between neighbouring bands, so there is one fewer than bands: 4 bands use limits
    // 0 to 2.
    for (int32_t j = 0; j + 1 < bandCount_ && j < BandLimits.GetCount(); ++j)
    {
        ZBandLimitParameter& limit = *BandLimits[j];
        const ZXMLKey key(limit.GetKey().ToString());
        if (context.IsSaving())
        {
            if (std::fabs(limit.GetCurrentValue() - limit.GetValue().GetDefault()) >= 1e-10)
                node.SetAttribute(key, ZVariant(limit.GetCurrentValue()));
        }
        else
        {
            const ZVariant* attribute = node.FindAttribute(key);
            double v = attribute != nullptr ? attribute->ToDouble() : limit.GetValue().GetDefault();
            if (std::isnan(v))
                v = limit.GetValue().GetDefault();
            limit.Assign(v);
        }
    }
    for (int32_t b = 0; b < bandCount_ && b < m; ++b)
    {
        StoreNumber(context, *BandGains[b]);
        StoreNumber(context, *BandPanoramas[b]);
        StoreSwitch(context, *BandMutes[b]);
        StoreSwitch(context, *BandBypasses[b]);
    }
}

// The audio path merely feeds the analyser; the pending analysis is done in this call, away from
// the block processing.
void ZAudioPluginMB::ProcessUpdate() { Analyzer.AnalyzePending(); }

void ZAudioPluginMB::StoreAnalyzer(ZStoreContext& context)
{
    Analyzer.Store(context);
    // Loaded settings are applied after the analyser has read all of them; saving changes nothing.
    if (context.IsLoading())
        Analyzer.ApplySettings(true);
}
