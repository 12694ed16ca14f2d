// The frequency areas of an equaliser's graph and their rows, stored under "Areas": the defaults write only what
// differs, a load replaces the areas and takes the loading defaults for what is missing, colours read as eight or
// six digits, and an equaliser's state keeps its areas through a save and a load.
#include "library/dsp/eq/ZGraphSettings.h"

#include "library/dsp/eq/ZEqualizer.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
// The flag alone decides the direction: the same store call writes with kSaving and reads with 0.
// The context holds just a pointer, so the node must outlive it.
ZStoreContext SavingAreas(ZXMLNode& node) { return {ZStoreContext::kSaving, &node}; }
ZStoreContext LoadingAreas(ZXMLNode& node) { return {0, &node}; }

// A missing attribute yields a marker text instead of a null access, so a failed comparison shows
// what was absent.
std::string AreaText(const ZXMLNode& node, const char* name)
{
    const ZVariant* v = node.FindAttribute(ZXMLKey{ZString::FromCString(name)});
    return v != nullptr ? v->ToString().ToUTF8String() : "<absent>";
}

int32_t CountItems(ZXMLNode& node)
{
    int32_t n = 0;
    // Next has to be called before the first item is available, and only children named Item are
    // counted.
    ZXMLSubItemIterator it;
    it.Begin(node, ZString("Item"));
    while (it.Next())
        ++n;
    return n;
}

// The edges are given in Hz and stored as log10, the color is ARGB, and the caller owns the area.
// Enabled and height keep their construction values.
std::unique_ptr<ZGraphArea> MakeArea(const char* name, double lowHz, double highHz, uint32_t color, int32_t row)
{
    auto area = std::make_unique<ZGraphArea>();
    area->name = ZString::FromCString(name);
    area->minimum = std::log10(lowHz);
    area->maximum = std::log10(highHz);
    area->color = ZColor(color);
    area->row = row;
    return area;
}
}  // namespace

TEST(ZGraphSettings, DefaultsSaveOnlyTheItemsAndMaximizeRowsAndALoadWithoutItTurnsItOff)
{
    ZGraphSettings settings;
    settings.areas.push_back(std::make_unique<ZGraphArea>());
    ZXMLNode node(ZString("Areas"));
    settings.StoreRows(SavingAreas(node));
    // Row settings that equal their defaults are left out. MaximizeRows is written although it is
    // on by default, because a load takes its absence as off.
    EXPECT_EQ(node.GetAttributeCount(), 1);
    EXPECT_EQ(AreaText(node, "MaximizeRows"), "1");
    ASSERT_EQ(CountItems(node), 1);
    const ZXMLNode& item = *node.FindSubItem(ZString("Item"));
    EXPECT_EQ(AreaText(item, "Name"), "Undefined");
    // The text carries alpha last, so this is red FF with alpha 64. In memory, alpha is the top
    // byte.
    EXPECT_EQ(AreaText(item, "Color"), "FF000064");
    EXPECT_EQ(AreaText(item, "Enabled"), "1");
    EXPECT_EQ(AreaText(item, "Row"), "0");
    EXPECT_EQ(AreaText(item, "Height"), "1");
    // log10(440) rounded to nine decimals. Unlike the row settings, an item is written in full
    // even when nothing was edited.
    EXPECT_EQ(AreaText(*item.FindSubItem(ZString("Min")), "value"), "2.643452676");

    ZXMLNode bare(ZString("Areas"));
    // These edits show that a load resets what the node lacks: 33 returns to 20 and 0.2 to 0.5
    // rather than staying as they were.
    settings.rowHeight = 33;
    settings.alpha = 0.2;
    settings.StoreRows(LoadingAreas(bare));
    EXPECT_TRUE(settings.areas.empty());
    EXPECT_FALSE(settings.maximizeRows);
    EXPECT_EQ(settings.rowHeight, 20);
    EXPECT_EQ(settings.alpha, 0.5);
}

TEST(ZGraphSettings, EveryRowSettingAndAreaFieldRoundTrips)
{
    ZGraphSettings settings;
    settings.areas.push_back(MakeArea("Bass guitar", 41.0, 400.0, 0x800000FFu, 1));
    settings.areas.push_back(MakeArea("Voice", 100.0, 8000.0, 0xFF00FF00u, 0));
    settings.areas[1]->enabled = false;
    settings.areas[1]->height = 2;
    // The values are chosen away from the loading defaults. A row height or alpha that was not
    // stored would come back as 20 or 0.5 and fail the comparison.
    settings.rowHeight = 26;
    settings.fromTop = true;
    settings.invertRows = true;
    settings.maximizeRows = false;
    settings.alpha = 0.25;
    settings.borderAlpha = 0.75;
    ZXMLNode node(ZString("Areas"));
    settings.StoreRows(SavingAreas(node));

    ZGraphSettings loaded;
    loaded.StoreRows(LoadingAreas(node));
    EXPECT_EQ(loaded.rowHeight, 26);
    EXPECT_TRUE(loaded.fromTop);
    EXPECT_TRUE(loaded.invertRows);
    EXPECT_FALSE(loaded.maximizeRows);
    EXPECT_EQ(loaded.alpha, 0.25);
    EXPECT_EQ(loaded.borderAlpha, 0.75);
    ASSERT_EQ(loaded.areas.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const ZGraphArea &a = *settings.areas[i], &b = *loaded.areas[i];
        EXPECT_EQ(b.name, a.name) << i;
        // The edges pass through rounded decimal text, so they match only within 1e-9, while
        // colors and integers must match exactly.
        EXPECT_NEAR(b.minimum, a.minimum, 1e-9) << i;
        EXPECT_NEAR(b.maximum, a.maximum, 1e-9) << i;
        EXPECT_EQ(b.color.GetARGB(), a.color.GetARGB()) << i;
        EXPECT_EQ(b.enabled, a.enabled) << i;
        EXPECT_EQ(b.row, a.row) << i;
        EXPECT_EQ(b.height, a.height) << i;
    }

    // Stored twice into one element the items double; a load replaces what was there.
    settings.StoreRows(SavingAreas(node));
    EXPECT_EQ(CountItems(node), 4);
    // The object already holds two areas; adding to them would give 2 + 4 = 6.
    loaded.StoreRows(LoadingAreas(node));
    EXPECT_EQ(loaded.areas.size(), 4u);
}

TEST(ZGraphSettings, ColoursEdgesAndMissingFieldsLoadByTheirRules)
{
    // Six digits carry no alpha and load as opaque. With eight digits the last pair is the alpha,
    // so 00FF0080 becomes 0x8000FF00. A missing color loads as opaque black, not as the color a
    // newly constructed area has.
    const struct
    {
        const char* color;
        uint32_t argb;
    } colors[] = {{"00FF00", 0xFF00FF00u}, {"00FF0080", 0x8000FF00u}, {nullptr, 0xFF000000u}};
    for (const auto& c : colors)
    {
        ZXMLNode node(ZString("Areas"));
        ZXMLNode& item = node.AppendChild(ZString("Item"));
        if (c.color != nullptr)
            item.SetAttribute(ZXMLKey("Color"), ZVariant(ZString::FromCString(c.color)));
        ZGraphSettings settings;
        settings.StoreRows(LoadingAreas(node));
        ASSERT_EQ(settings.areas.size(), 1u);
        const ZGraphArea& area = *settings.areas[0];
        EXPECT_EQ(area.color.GetARGB(), c.argb) << (c.color != nullptr ? c.color : "none");
        // No "Min" or "Max": both at 440 Hz; the rest at the construction values.
        EXPECT_EQ(area.minimum, ZGraphArea::kDefaultX);
        EXPECT_EQ(area.maximum, ZGraphArea::kDefaultX);
        EXPECT_TRUE(area.enabled);
        EXPECT_EQ(area.name, ZString("Undefined"));
        EXPECT_EQ(area.height, 1);
    }
    // Edges outside the axis, or no number, are held inside it.
    ZXMLNode node(ZString("Areas"));
    ZXMLNode& item = node.AppendChild(ZString("Item"));
    // On the log axis 0.5 is about 3 Hz and 7 is 10 MHz, both outside the range, so they load as
    // the nearest end of the axis.
    item.SubItem(ZString("Min")).SetAttribute(ZXMLKey("value"), ZVariant(ZString("0.5")));
    item.SubItem(ZString("Max")).SetAttribute(ZXMLKey("value"), ZVariant(ZString("7")));
    item.SetAttribute(ZXMLKey("Enabled"), ZVariant(ZString("0")));
    ZGraphSettings settings;
    settings.StoreRows(LoadingAreas(node));
    EXPECT_EQ(settings.areas[0]->minimum, ZGraphArea::kMinX);
    EXPECT_EQ(settings.areas[0]->maximum, ZGraphArea::kMaxX);
    EXPECT_FALSE(settings.areas[0]->enabled);
}

// An equaliser's saved state carries its areas and a load brings them back (they were dropped before).
TEST(ZGraphSettings, AnEqualisersStateKeepsItsAreas)
{
    ZEqualizer eq;
    eq.graphSettings.areas.push_back(MakeArea("Kick", 40.0, 120.0, 0xC0FF8000u, 2));
    eq.graphSettings.fromTop = true;
    ZXMLNode node(ZString("Eq"));
    eq.StoreGraphSettings(SavingAreas(node));
    // The load goes into a second equalizer, so the areas found there can only have come from the
    // node.
    ZEqualizer loaded;
    loaded.StoreGraphSettings(LoadingAreas(node));
    ASSERT_EQ(loaded.graphSettings.areas.size(), 1u);
    EXPECT_EQ(loaded.graphSettings.areas[0]->name, ZString("Kick"));
    EXPECT_EQ(loaded.graphSettings.areas[0]->row, 2);
    // The edge is compared in log10 form and within the rounding of the stored text.
    EXPECT_NEAR(loaded.graphSettings.areas[0]->maximum, std::log10(120.0), 1e-9);
    EXPECT_TRUE(loaded.graphSettings.fromTop);
}
