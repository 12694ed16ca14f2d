/*
 * Keeps a band's edited values apart from their effective copies and carries the edited ones to
 * and from XML. ResetToDefaults and a loading Store both end in CopyToEffective, so the effective
 * values follow at once, while StorePosition on its own leaves them as they were. Width is held as
 * 0 to 1 but stored as a quality factor, and the filter type is stored by name through one shared
 * keyword table.
 */
#include "library/dsp/eq/ZEqBand.h"

#include "library/core/strings/ZKeywordTable.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
// The index is the band's type number: moving a name to another slot would load stored bands as a
// different filter, and the bound of 11 in Store must follow the length.
constexpr const char* kTypeNames[11] = {"Peak",     "PeakAnalog", "LowShelf", "HighShelf", "LowPass", "HighPass",
                                        "LowPass6", "HighPass6",  "BandPass", "Notch",     "AllPass"};
constexpr double kDefaultStoredQ = 19.292893218813454;  // 19.95 w^(1/4) of the default width
constexpr int32_t kMaxOrder = 16;

ZKeywordTable<11>& TypeTable()
{
    static ZKeywordTable<11> table(kTypeNames);
    return table;
}

constexpr ZXMLKey kX("X");
constexpr ZXMLKey kY("Y");
constexpr ZXMLKey kEnabled("Enabled");
constexpr ZXMLKey kQ("q");
constexpr ZXMLKey kType("type");
constexpr ZXMLKey kOrder("Order");
constexpr ZXMLKey kDepth("Harmonics.Depth");
constexpr ZXMLKey kMaxCount("Harmonics.MaxCount");
constexpr ZXMLKey kSemitones("Harmonics.Semitones");
constexpr ZXMLKey kLinear("Harmonics.Linear");
constexpr ZXMLKey kLeft("L");
constexpr ZXMLKey kRight("R");
constexpr ZXMLKey kMute("Mute");
constexpr ZXMLKey kValue("value");

// Only the first character counts: "0" and "01" are off, "1" is on, and empty text is off.
bool TextIsOn(const ZString& text) { return !text.IsEmpty() && text.At(0) != u'0'; }
}

double ZEqWidth::ToQuality(double width) { return 20.0 - 19.95 * std::pow(width, 0.25); }

double ZEqWidth::FromQuality(double q)
{
    // std::clamp would pass a NaN through, so it is caught first.
    if (std::isnan(q))
        return kDefault;
    // Clamped before the fourth power, so that a Q above 20 cannot come back as a positive width.
    q = std::clamp(q, 0.05, 20.0);
    // b runs from -1 at Q 0.05 to 0 at Q 20, and the even power drops its sign, giving widths 1
    // and 0. Q 10 gives b = -0.501 and a width of about 0.063.
    const double b = q * (1.0 / 19.95) - 20.0 / 19.95;
    return std::clamp(b * b * b * b, 0.0, 1.0);
}

ZEqBand::ZEqBand()
{
    std::fill(std::begin(sectionSwitches), std::end(sectionSwitches), true);
    // With its own band as the solo band, the graph's snapshot takes this band's sections alone.
    // The pointer stays good because a band cannot be copied or moved.
    shapeGraph.SetSoloBand(this);
}

void ZEqBand::ResetToDefaults()
{
    selected = false;
    x = y = 0.0;
    enabled = true;
    width = ZEqWidth::kDefault;
    type = 0;
    order = 0;
    left = right = true;
    mute = false;
    harmonicsDepth = 0.0;
    harmonicsMaxCount = 16;
    harmonicsSemitones = 12.0;
    std::fill(std::begin(sectionSwitches), std::end(sectionSwitches), true);
    harmonicsLinear = false;
    dynamics = ZEqDynamics{};
    // Must come last, since it copies the position, width and dynamic gain just reset.
    CopyToEffective();
}

void ZEqBand::CopyToEffective()
{
    effectiveX = x;
    effectiveY = y;
    effectiveWidth = width;
    effectiveDynamicGain = dynamics.dynamicGain;
}

void ZEqBand::StorePosition(const ZStoreContext& c)
{
    zstore::Double(c, kX, x, 0.0);
    zstore::Double(c, kY, y, 0.0);
    zstore::Bool(c, kEnabled, enabled, true);
}

void ZEqBand::Store(const ZStoreContext& c)
{
    ZXMLNode& node = c.Node();
    StorePosition(c);

    if (c.IsSaving())
    {
        // Compared on the stored scale: a width whose term lies within 1e-5 of 19.2929 (Q 0.7071)
        // is left out and loads as exactly kDefault.
        const double stored = 19.95 * std::pow(width, 0.25);
        if (std::fabs(stored - kDefaultStoredQ) > 1e-5)
            node.SetAttribute(kQ, ZVariant(ZEqWidth::ToQuality(width)));
        // Type 0 is left out as the default, and a number outside the table is not written either,
        // so both load as Peak.
        if (type != 0 && type >= 0 && type < 11)
            node.SetAttribute(kType, ZVariant(TypeTable().GetKeywordString(type)));
    }
    else
    {
        const ZVariant* quality = node.FindAttribute(kQ);
        width = quality != nullptr ? ZEqWidth::FromQuality(quality->ToDouble()) : ZEqWidth::kDefault;
        type = 0;
        if (const ZVariant* stored = node.FindAttribute(kType))
            type = std::max(TypeTable().Find(stored->ToString()), 0);
    }
    zstore::Int(c, kOrder, order, 0);
    if (c.IsLoading())
        order = std::clamp(order, 0, kMaxOrder);
    zstore::Double(c, kDepth, harmonicsDepth, 0.0);
    zstore::Int(c, kMaxCount, harmonicsMaxCount, 16);
    zstore::Double(c, kSemitones, harmonicsSemitones, 12.0);
    zstore::Bool(c, kLinear, harmonicsLinear, false);
    zstore::Bool(c, kLeft, left, true);
    zstore::Bool(c, kRight, right, true);
    zstore::Bool(c, kMute, mute, false);

    const ZString harmonicsName("Harmonics");
    ZXMLNode* harmonics = nullptr;
    if (c.IsSaving())
        harmonics = &node.SubItem(harmonicsName);
    else if (ZXMLNode* child = node.FindSubItem(harmonicsName))
        harmonics = child;
    if (harmonics)
    {
        StoreFlagArray16(c.For(*harmonics), sectionSwitches, "Item", 0, true);
        // A save creates the child before it is known whether any switch differs; with all sixteen
        // on it stays empty and is removed again.
        if (harmonics->GetAttributeCount() == 0 && harmonics->GetChildCount() == 0)
            harmonics->Delete();
    }
    if (c.IsLoading())
        CopyToEffective();
}

void StoreFlagArray16(const ZStoreContext& c, bool flags[16], const char* prefix, int32_t firstNumber,
                      bool defaultValue)
{
    ZXMLNode& node = c.Node();
    const ZString base = ZString::FromCString(prefix);
    for (int32_t i = 0; i < 16; ++i)
    {
        // A save writes only the switches off their default: the others' names are not built.
        if (c.IsSaving() && flags[i] == defaultValue)
            continue;
        const ZString name = base + ZString::FromInteger(firstNumber + i);
        const ZXMLKey key(name);
        if (c.IsSaving())
        {
            node.SetAttribute(key, ZVariant(flags[i]));
            continue;
        }
        // A child element wins over an attribute of the same name; with neither, the switch takes
        // defaultValue.
        if (ZXMLNode* child = node.FindSubItem(name))
            flags[i] = TextIsOn(child->GetRequiredAttribute(kValue).ToString());
        else if (const ZVariant* attribute = node.FindAttribute(key))
            flags[i] = TextIsOn(attribute->ToString());
        else
            flags[i] = defaultValue;
    }
}
