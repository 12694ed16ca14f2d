// ZEqualizer: the storage of the graph settings beside the bands' filter settings.
#include "library/core/strings/ZKeywordTable.h"
#include "library/dsp/eq/ZEqualizer.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <cmath>

namespace
{
constexpr ZXMLKey kAutoListen("AutoListenEnabled");
constexpr ZXMLKey kHighPassF("HighPassF");
constexpr ZXMLKey kHighPassType("HighPassType");
constexpr ZXMLKey kLowPassF("LowPassF");
constexpr ZXMLKey kLowPassType("LowPassType");
// The slope a text that names no slope loads as.
constexpr int32_t kFallbackSlope = 2;

void StoreCut(const ZStoreContext& c, ZEqCutFilter& cut, const ZXMLKey& frequencyKey, const ZXMLKey& typeKey,
              double defaultLogFrequency, ZKeywordTable<12>& names)
{
    // An unlinked cut is neither written nor read. For a linked one, saving and loading share one
    // default, so a frequency left out because it equals the default comes back the same.
    if (!cut.IsLinked())
        return;
    ZXMLNode& node = c.Node();
    double& logFrequency = *cut.logFrequency;
    if (c.IsSaving())
    {
        if (std::fabs(logFrequency - defaultLogFrequency) >= 1e-10)
            node.SetAttribute(frequencyKey, ZVariant(logFrequency));
        if (cut.slope)
        {
            // A slope outside 0 .. 11 has no name and is written as slope 2, which is HP 12 for
            // the high-pass.
            const int32_t slope = *cut.slope >= 0 && *cut.slope < 12 ? *cut.slope : kFallbackSlope;
            node.SetAttribute(typeKey, ZVariant(names.GetKeywordString(slope)));
        }
        return;
    }
    const ZVariant* frequency = node.FindAttribute(frequencyKey);
    logFrequency = frequency != nullptr ? frequency->ToDouble() : defaultLogFrequency;
    const ZVariant* type = cut.slope ? node.FindAttribute(typeKey) : nullptr;
    // A missing text leaves the slope as it is; a text that is present but unknown selects slope
    // 2.
    if (type != nullptr)
    {
        const int32_t index = names.Find(type->ToString());
        *cut.slope = index >= 0 ? index : kFallbackSlope;
    }
}
}

void ZEqualizer::StoreGraphSettings(const ZStoreContext& c)
{
    ZXMLNode& node = c.Node();
    // This layout, and any binding made to it, lasts only until StorePoints empties the list. The
    // binding at the end of the load is the one that holds.
    if (c.IsLoading())
        SetupBands(true);

    bandGraph_.StorePoints(c.For(node.SubItem(ZString("Graph"))));
    ZXMLNode& areas = node.SubItem(ZString("Areas"));
    graphSettings.StoreRows(c.For(areas));

    if (c.IsLoading())
    {
        // StorePoints has replaced the band objects, so their graphs need this equaliser and their
        // own band set again. Five loaded points make bandCount 5, whatever it was before.
        AdoptBands();
        // The loaded points are the bands; a document without points keeps the default layout.
        if (GetBandListLength() > 0)
            bandCount = GetBandListLength();
        else
            SetupBands(true);
    }

    if (c.IsSaving())
    {
        // Written only when on, and a missing attribute loads as off, so loading such a document
        // also ends an earlier auto-listen.
        if (autoListen)
            node.SetAttribute(kAutoListen, ZVariant(true));
    }
    else
    {
        const ZVariant* attribute = node.FindAttribute(kAutoListen);
        autoListen = attribute != nullptr ? attribute->ToBool() : false;
    }

    StoreCut(c, highPassCut, kHighPassF, kHighPassType, kMinX, ZEqualizer::HighPassSlopes());
    StoreCut(c, lowPassCut, kLowPassF, kLowPassType, kMaxX, ZEqualizer::LowPassSlopes());

    if (c.IsLoading())
    {
        for (auto& band : Bands())
            band->CopyToEffective();
        // The bands were made anew: the parameters bound to the old ones follow.
        if (bandBinder != nullptr)
            bandBinder->BindToBands();
    }
}
