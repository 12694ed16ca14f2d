/*
 * Saves and loads the frequency areas of the graph and the display settings of their rows.
 * StoreRows takes the lock for the whole operation, hands over to rowStore if one is set, and
 * otherwise stores the items before the row settings. Each item goes through ZGraphArea::Store,
 * which uses two child elements for the edges and attributes for the rest. The same methods serve
 * both directions, with IsSaving choosing.
 */
#include "library/dsp/eq/ZGraphSettings.h"

#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
// One edge in its child element's "value", written with ten decimals; a load clamps it into the axis and takes
// 440 Hz for a missing one.
void StoreEdge(const ZStoreContext& c, const char* name, double& value)
{
    ZXMLNode& edge = c.Node().SubItem(ZString(name));
    const ZXMLKey key("value");
    if (c.IsSaving())
    {
        edge.SetAttribute(key, ZVariant(ZString::FormatDouble(value, 10)));
        return;
    }
    const ZVariant* text = edge.FindAttribute(key);
    value = text != nullptr ? text->ToString().ToDouble() : ZGraphArea::kDefaultX;
    // Not a number ends at the lower end.
    value = value >= ZGraphArea::kMinX ? std::min(value, ZGraphArea::kMaxX) : ZGraphArea::kMinX;
}

void StoreInteger(const ZStoreContext& c, const char* name, int32_t& value)
{
    // A missing attribute leaves value alone; for an area just created by StoreItems that means
    // the default it was constructed with.
    const ZXMLKey key(name);
    if (c.IsSaving())
        c.Node().SetAttribute(key, ZVariant(value));
    else if (const ZVariant* v = c.Node().FindAttribute(key))
        value = v->ToInt32();
}
}  // namespace

void ZGraphArea::Store(const ZStoreContext& c)
{
    StoreEdge(c, "Min", minimum);
    StoreEdge(c, "Max", maximum);
    ZXMLNode& node = c.Node();
    const ZXMLKey colorKey("Color"), enabledKey("Enabled"), nameKey("Name");
    if (c.IsSaving())
    {
        node.SetAttribute(colorKey, ZVariant(color.ToHexString()));
        node.SetAttribute(enabledKey, ZVariant(int32_t(enabled ? 1 : 0)));
    }
    else
    {
        const ZVariant* text = node.FindAttribute(colorKey);
        color = ZColor::FromHexString(text != nullptr ? text->ToString() : ZString());
        // An area stored without this attribute loads as enabled, and any number but 0 counts as
        // on.
        const ZVariant* on = node.FindAttribute(enabledKey);
        enabled = (on != nullptr ? on->ToInt32() : 1) != 0;
    }
    StoreInteger(c, "Row", row);
    StoreInteger(c, "Height", height);
    if (c.IsSaving())
        node.SetAttribute(nameKey, ZVariant(name));
    else if (const ZVariant* text = node.FindAttribute(nameKey))
        name = text->ToString();
}

void ZGraphSettings::StoreItems(const ZStoreContext& c, const char* elementName, bool clearFirst)
{
    ZXMLNode& node = c.Node();
    const ZString name(elementName);
    if (c.IsSaving())
    {
        for (auto& area : areas)
            area->Store(c.For(node.AppendChild(name)));
        return;
    }
    // Read whole before the list changes: a damaged item leaves the areas as they were.
    std::vector<std::unique_ptr<ZGraphArea>> loaded;
    ZXMLSubItemIterator it;
    it.Begin(node, name);
    while (it.Next())
    {
        auto area = std::make_unique<ZGraphArea>();
        area->Store(c.For(*it.GetCurrent()));
        loaded.push_back(std::move(area));
    }
    // Nothing up to here touches areas, so an exception from Store ends the load with the old list
    // in place. Without clearFirst the loaded areas go behind the present ones.
    if (clearFirst)
        areas.clear();
    for (auto& area : loaded)
        areas.push_back(std::move(area));
}

void ZGraphSettings::StoreRows(const ZStoreContext& c)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock);
    // The function replaces the whole format, items included, and runs with the lock held.
    if (rowStore != nullptr)
    {
        rowStore(*this, c);
        return;
    }
    // Items come first, so an exception while loading them also leaves the row settings untouched.
    StoreItems(c, "Item", true);
    ZXMLNode& node = c.Node();
    const ZXMLKey rowHeightKey("RowHeight"), fromTopKey("FromTop"), invertKey("InvertRows"),
        maximizeKey("MaximizeRows"), alphaKey("Alpha"), borderKey("BorderAlpha");
    if (c.IsSaving())
    {
        // Only values that differ from the defaults are written. The load below repeats the same
        // defaults, 20, false, 0.5 and 1.0; changing one in a single place would alter what an
        // omitted attribute means.
        if (rowHeight != 20)
            node.SetAttribute(rowHeightKey, ZVariant(rowHeight));
        if (fromTop)
            node.SetAttribute(fromTopKey, ZVariant(true));
        if (invertRows)
            node.SetAttribute(invertKey, ZVariant(true));
        if (maximizeRows)
            node.SetAttribute(maximizeKey, ZVariant(true));
        if (std::fabs(alpha - 0.5) >= 1e-10)
            node.SetAttribute(alphaKey, ZVariant(alpha));
        if (std::fabs(borderAlpha - 1.0) >= 1e-10)
            node.SetAttribute(borderKey, ZVariant(borderAlpha));
        return;
    }
    const auto read = [&](const ZXMLKey& key) { return node.FindAttribute(key); };
    const ZVariant* v = read(rowHeightKey);
    // Unlike the integers of an area, a missing attribute here resets the setting to its default
    // instead of keeping the current value.
    rowHeight = v != nullptr ? v->ToInt32() : 20;
    fromTop = (v = read(fromTopKey)) != nullptr && v->ToBool();
    invertRows = (v = read(invertKey)) != nullptr && v->ToBool();
    maximizeRows = (v = read(maximizeKey)) != nullptr && v->ToBool();
    alpha = (v = read(alphaKey)) != nullptr ? v->ToDouble() : 0.5;
    borderAlpha = (v = read(borderKey)) != nullptr ? v->ToDouble() : 1.0;
}
