/*
 * Saves and loads bands, point lists and graph settings through XML nodes held in memory. The same
 * store methods work in both directions, and the context made by Saving or Loading picks which.
 * Tests either save one object and load the node into a fresh one, or build the node by hand with
 * Set to try odd input. Targets are often given unusual starting values first, so that a value
 * reset by the load can be told from one left alone.
 */
#include "library/dsp/eq/ZEqualizer.h"

#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The context refers to the node by pointer, so the node must outlive the store call. Without the
// saving flag the same call loads.
ZStoreContext Saving(ZXMLNode& node) { return {ZStoreContext::kSaving, &node}; }
ZStoreContext Loading(ZXMLNode& node) { return {0, &node}; }

std::string Text(ZXMLNode& node, const char* name)
{
    const ZXMLKey key{ZString::FromCString(name)};
    // HasAttribute has to run first, since GetCachedAttribute hands back what that lookup found.
    // The marker text keeps a missing attribute distinct from an empty one.
    return node.HasAttribute(key) ? node.GetCachedAttribute().ToString().ToUTF8String() : "<absent>";
}

void Set(ZXMLNode& node, const char* name, const ZVariant& value)
{
    node.SetAttribute(ZXMLKey{ZString::FromCString(name)}, value);
}
}

TEST(ZEqBandStore, ADefaultBandSavesNothing)
{
    ZEqBand band;
    ZXMLNode node(ZString("point"));
    band.Store(Saving(node));
    EXPECT_EQ(node.GetAttributeCount(), 0);
    EXPECT_EQ(node.GetChildCount(), 0);
}

TEST(ZEqBandStore, EveryFieldRoundTrips)
{
    ZEqBand band;
    band.x = 3.2;
    band.y = -7.5;
    band.enabled = false;
    band.width = 1.0;
    band.type = 3;
    band.order = 2;
    band.harmonicsDepth = 0.4;
    band.harmonicsMaxCount = 5;
    band.harmonicsSemitones = 7.0;
    band.harmonicsLinear = true;
    band.left = false;
    band.right = false;
    band.mute = true;
    band.sectionSwitches[3] = false;
    ZXMLNode node(ZString("point"));
    band.Store(Saving(node));
    // The width is stored as a quality, and the widest setting, 1.0, becomes 0.05.
    EXPECT_EQ(Text(node, "q"), "0.05");
    EXPECT_EQ(Text(node, "type"), "HighShelf");
    ASSERT_TRUE(node.HasSubItem(ZString("Harmonics")));
    ZXMLNode& harmonics = node.GetCachedSubItem();
    // Of the 16 switches just the cleared one is written, so a missing item means on.
    EXPECT_EQ(harmonics.GetAttributeCount(), 1);
    EXPECT_EQ(Text(harmonics, "Item3"), "0");

    ZEqBand loaded;
    loaded.Store(Loading(node));
    EXPECT_EQ(loaded.x, 3.2);
    EXPECT_EQ(loaded.y, -7.5);
    EXPECT_FALSE(loaded.enabled);
    // Width passes through the quality conversion and back, so it gets a tolerance; the other
    // numbers must return exactly.
    EXPECT_NEAR(loaded.width, 1.0, 1e-12);
    EXPECT_EQ(loaded.type, 3);
    EXPECT_EQ(loaded.order, 2);
    EXPECT_EQ(loaded.harmonicsDepth, 0.4);
    EXPECT_EQ(loaded.harmonicsMaxCount, 5);
    EXPECT_EQ(loaded.harmonicsSemitones, 7.0);
    EXPECT_TRUE(loaded.harmonicsLinear);
    EXPECT_FALSE(loaded.left);
    EXPECT_FALSE(loaded.right);
    EXPECT_TRUE(loaded.mute);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(loaded.sectionSwitches[i], i != 3) << i;
    EXPECT_EQ(loaded.effectiveX, 3.2) << "a load copies into the effective values";
    EXPECT_EQ(loaded.effectiveWidth, loaded.width);
}

TEST(ZEqBandStore, QualityLoadsAreClampedBeforeTheFourthPower)
{
    struct Case
    {
        double q;
        double width;
    };
    // The widths fit ((20 - q) / 19.95)^4, with q first limited to 0.05 to 20. For q = 0.7071 that
    // is 0.96706^4, about 0.8746. The limit must come before the power: an even power turns
    // negative values positive, so q = 50 would give (-1.504)^4, about 5.1, instead of 0.
    const Case cases[] = {{20.0, 0.0},
                          {0.05, 1.0},
                          {25.0, 0.0},
                          {50.0, 0.0},
                          {0.01, 1.0},
                          {-3.0, 1.0},
                          {1.0 / std::sqrt(2.0), 0.8746168546108438}};
    for (const Case& c : cases)
    {
        ZXMLNode node(ZString("point"));
        Set(node, "q", ZVariant(c.q));
        ZEqBand band;
        band.Store(Loading(node));
        EXPECT_NEAR(band.width, c.width, 1e-12) << c.q;
    }
    ZXMLNode none(ZString("point"));
    ZEqBand band;
    // Starting away from the default shows that a load without q resets the width instead of
    // keeping it.
    band.width = 0.1;
    band.Store(Loading(none));
    EXPECT_EQ(band.width, 0.8746168546108438) << "without q the default width";
}

TEST(ZEqBandStore, QualityOfTheDefaultIsNotWritten)
{
    ZEqBand band;
    // The width is computed here rather than taken from the default, and must still be recognised
    // as the default when saved.
    band.width = ZEqWidth::FromQuality(1.0 / std::sqrt(2.0));
    ZXMLNode node(ZString("point"));
    band.Store(Saving(node));
    EXPECT_EQ(Text(node, "q"), "<absent>");
}

TEST(ZEqBandStore, TypeNamesLoadWithoutRegardToCase)
{
    struct Case
    {
        const char* text;
        int32_t type;
    };
    for (const Case& c : {Case{"highshelf", 3}, Case{"AllPass", 10}, Case{"Bogus", 0}, Case{"", 0}, Case{"Peak", 0},
                          Case{"LOWPASS6", 6}})
    {
        ZXMLNode node(ZString("point"));
        Set(node, "type", ZVariant(ZString::FromCString(c.text)));
        ZEqBand band;
        // Type 5 is none of the expected results, so a 0 for an unknown name such as Bogus is a
        // fallback the load really wrote.
        band.type = 5;
        band.Store(Loading(node));
        EXPECT_EQ(band.type, c.type) << c.text;
    }
}

TEST(ZEqBandStore, SwitchesReadFromChildElements)
{
    ZXMLNode node(ZString("point"));
    // A switch can be given as an attribute on Harmonics or as a child element with a value
    // attribute. Item5 uses the second form, Item7 and Item8 the first.
    ZXMLNode& harmonics = node.AppendChild(ZString("Harmonics"));
    Set(harmonics.AppendChild(ZString("Item5")), "value", ZVariant(ZString("0")));
    Set(harmonics, "Item7", ZVariant(ZString("false")));  // text that does not start with '0' is on
    Set(harmonics, "Item8", ZVariant(ZString("0")));
    ZEqBand band;
    band.Store(Loading(node));
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(band.sectionSwitches[i], i != 5 && i != 8) << i;

    ZXMLNode broken(ZString("point"));
    // The child form requires its value attribute; without it the load throws, and MessageOf
    // returns the text of that exception.
    broken.AppendChild(ZString("Harmonics")).AppendChild(ZString("Item2"));
    ZEqBand other;
    EXPECT_EQ(testsupport::MessageOf([&] { other.Store(Loading(broken)); }),
              "Could not find required attribute (value).");
}

TEST(ZEqBandStore, OrdersLoadWithinTheSwitches)
{
    ZXMLNode node(ZString("point"));
    Set(node, "Order", ZVariant(int32_t(1000000)));
    ZEqBand band;
    band.Store(Loading(node));
    // The limit equals the number of section switches the other tests loop over.
    EXPECT_EQ(band.order, 16);
}

TEST(ZEqBandStore, PointListsReplaceTheBandsAndAreClamped)
{
    ZEqualizer eq;
    eq.bandCount = 4;
    // Four bands exist beforehand, so a length of 2 after the load proves that the list was
    // replaced, not extended.
    eq.SetupBands(true);
    ZXMLNode root(ZString("Graph"));
    Set(root.AppendChild(ZString("point")), "X", ZVariant(5.0));
    // Element names match in any letter case, while the child named other is skipped.
    Set(root.AppendChild(ZString("POINT")), "Y", ZVariant(-30.0));
    root.AppendChild(ZString("other"));
    eq.GetBandGraph().StorePoints(Loading(root));
    ASSERT_EQ(eq.GetBandListLength(), 2);
    // X is a logarithm, so 5.0 would mean 100000 Hz and is cut to the maximum.
    EXPECT_EQ(eq.GetBand(0).x, ZEqualizer::kMaxX);
    EXPECT_EQ(eq.GetBand(1).y, -24.0);
    EXPECT_EQ(eq.GetBand(1).x, ZEqualizer::kMinX) << "0 raised to the minimum";

    // A graph without points is a valid list of length zero, and the earlier bands are removed.
    ZXMLNode empty(ZString("Graph"));
    eq.GetBandGraph().StorePoints(Loading(empty));
    EXPECT_EQ(eq.GetBandListLength(), 0);
}

TEST(ZEqBandStore, SavedPointListsComeBackInOrder)
{
    ZEqualizer eq;
    eq.bandCount = 5;
    eq.SetupBands(true);
    eq.GetBand(2).y = 4.5;
    ZXMLNode root(ZString("Graph"));
    eq.GetBandGraph().StorePoints(Saving(root));
    EXPECT_EQ(root.GetChildCount(), 5);
    ZEqualizer other;
    // No band count or setup is given here; the five bands come entirely from the loaded children.
    other.GetBandGraph().StorePoints(Loading(root));
    ASSERT_EQ(other.GetBandListLength(), 5);
    for (int32_t j = 0; j < 5; ++j)
    {
        EXPECT_EQ(other.GetBand(j).x, eq.GetBand(j).x);
        EXPECT_EQ(other.GetBand(j).y, eq.GetBand(j).y);
        EXPECT_EQ(other.GetBand(j).type, eq.GetBand(j).type);
        EXPECT_EQ(other.GetBand(j).enabled, eq.GetBand(j).enabled);
    }
}

TEST(ZEqBandStore, GraphSettings)
{
    ZEqualizer eq;
    // The cut filters hold pointers to these locals, so a load writes straight into them and they
    // must stay alive while the equalizer uses them.
    double highF = std::log10(80.0), lowF = ZEqualizer::kMaxX;
    int32_t highSlope = 0, lowSlope = 3;
    eq.highPassCut = {&highF, &highSlope};
    eq.lowPassCut = {&lowF, &lowSlope};
    eq.bandCount = 3;
    eq.SetupBands(true);
    eq.autoListen = true;
    eq.GetBand(1).y = 9.0;

    ZXMLNode node(ZString("SideChainEq"));
    eq.StoreGraphSettings(Saving(node));
    EXPECT_EQ(Text(node, "HighPassType"), "Off") << "slopes are always written";
    EXPECT_EQ(Text(node, "LowPassType"), "LP 24");
    // The frequency sits at its default, the maximum, so it is left out; loading puts that same
    // maximum back, as checked below.
    EXPECT_EQ(Text(node, "LowPassF"), "<absent>");
    EXPECT_EQ(Text(node, "AutoListenEnabled"), "1");
    EXPECT_TRUE(node.HasSubItem(ZString("Graph")));
    EXPECT_TRUE(node.HasSubItem(ZString("Areas")));

    ZEqualizer loaded;
    // These starting values, and the band count of 6 below, differ from what was saved, so a match
    // can come only from the load.
    double highF2 = 3.0, lowF2 = 3.0;
    int32_t highSlope2 = 7, lowSlope2 = 7;
    loaded.highPassCut = {&highF2, &highSlope2};
    loaded.lowPassCut = {&lowF2, &lowSlope2};
    loaded.bandCount = 6;
    loaded.StoreGraphSettings(Loading(node));
    EXPECT_EQ(loaded.bandCount, 3);
    EXPECT_EQ(loaded.GetBand(1).y, 9.0);
    EXPECT_EQ(loaded.GetBand(1).effectiveY, 9.0) << "no glide from the previous values";
    EXPECT_TRUE(loaded.autoListen);
    EXPECT_DOUBLE_EQ(highF2, std::log10(80.0));
    EXPECT_EQ(lowF2, ZEqualizer::kMaxX);
    EXPECT_EQ(highSlope2, 0);
    EXPECT_EQ(lowSlope2, 3);
}

TEST(ZEqBandStore, GraphSettingsDefaultsAndSlopeNames)
{
    ZEqualizer eq;
    double highF = 3.0;
    int32_t highSlope = 5;
    eq.highPassCut = {&highF, &highSlope};
    ZXMLNode node(ZString("Eq"));
    eq.StoreGraphSettings(Loading(node));
    EXPECT_EQ(highF, ZEqualizer::kMinX) << "a missing frequency loads 20 Hz";
    // Frequency and slope treat absence differently: the frequency falls back to its default,
    // while the slope keeps the caller's 5.
    EXPECT_EQ(highSlope, 5) << "a missing slope stays";
    Set(node, "HighPassType", ZVariant(ZString("hp 24")));
    eq.StoreGraphSettings(Loading(node));
    // Slope names match in any letter case; index 3 is the 24 slope and index 2 the 18 slope.
    EXPECT_EQ(highSlope, 3);
    Set(node, "HighPassType", ZVariant(ZString("HP 18")));
    eq.StoreGraphSettings(Loading(node));
    EXPECT_EQ(highSlope, 2);
    Set(node, "HighPassType", ZVariant(ZString("")));
    // The previous step already left 2 here, so 9 is set to make sure the load itself writes the
    // result.
    highSlope = 9;
    eq.StoreGraphSettings(Loading(node));
    EXPECT_EQ(highSlope, 2);
}

TEST(ZEqBandStore, TheAreasElementGoesToTheGraphSettingsRows)
{
    // The analyser layer's row store, standing in: one attribute of the "Areas" element.
    struct Rows
    {
        // The hook is a plain function pointer and a static member cannot reach the test's locals,
        // so the data arrives through settings.rows.
        static void Store(ZGraphSettings& settings, const ZStoreContext& c)
        {
            // The hook is handed the Areas child as its node, not the Eq element passed to
            // StoreGraphSettings.
            EXPECT_EQ(c.Node().GetName(), ZString("Areas"));
            // The cast must match the type of the variable whose address the test puts into rows.
            int32_t& height = *static_cast<int32_t*>(settings.rows);
            if (c.IsSaving())
                c.Node().SetAttribute(ZXMLKey("RowHeight"), ZVariant(height));
            else
                height = c.Node().HasAttribute(ZXMLKey("RowHeight")) ? c.Node().GetCachedAttribute().ToInt32() : 0;
        }
    };
    int32_t height = 40;
    ZEqualizer eq;
    eq.graphSettings.rowStore = &Rows::Store;
    eq.graphSettings.rows = &height;
    ZXMLNode node(ZString("Eq"));
    eq.StoreGraphSettings(Saving(node));
    // A fatal assertion, because the next line dereferences the found element.
    ASSERT_NE(node.FindSubItem(ZString("Areas")), nullptr);
    EXPECT_EQ(Text(*node.FindSubItem(ZString("Areas")), "RowHeight"), "40");
    // Cleared so that the 40 checked after loading has to come from the node.
    height = 0;
    eq.StoreGraphSettings(Loading(node));
    EXPECT_EQ(height, 40);
}
