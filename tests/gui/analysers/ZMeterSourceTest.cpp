/*
 * Checks the meters, level bars and level curve of the analysers: what they store and read back,
 * the meter's menu entry, how levels are clamped, and what a curve paints. The small classes at
 * the top replace the data source, the plot area and the drawer, so a test can set every input and
 * count calls. Settings tests use LoadSettings in both directions; the context decides whether the
 * node is written or read. In the curve tests, values go from the source's ring through Update
 * into the painter's own copy, and Paint turns that copy into points, so Update has to run before
 * Paint.
 */
#include "library/gui/analysers/ZMeterSource.h"
#include "library/core/ZException.h"
#include "library/gui/analysers/ZLevelCurve.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace meter_source_test
{
std::string U8(const ZString& s) { return s.ToUTF8String(); }

// The attribute's text, "-" when absent.
std::string AttributeOf(const ZXMLNode& node, const char* key)
{
    // The dash keeps a missing attribute apart from a stored "0", which lets the tests check that
    // a value at its default was not written at all.
    return U8(node.GetAttributeText(ZXMLKey(key), ZString("-")));
}

// A data source with a setting of its own and a say over the menu.
class ZTestDataSource : public ZLevelCurveSource
{
public:
    bool HasSettings(const ZStoreContext&) const override { return hasSettings; }
    // Handles both directions. On loading, a missing attribute leaves gain as it was. HasAttribute
    // has to be asked first, because GetCachedAttribute takes no key and relies on that lookup.
    void StoreSettings(ZStoreContext& context) override
    {
        if (context.IsSaving())
            context.Node().SetAttribute(ZXMLKey("Gain"), ZVariant(gain));
        else if (context.Node().HasAttribute(ZXMLKey("Gain")))
            gain = context.Node().GetCachedAttribute().ToInt32();
    }
    bool AllowsMenuEntries(const ZPopupMenu&) const override { return allowsMenu; }
    void Advance(int64_t a, int64_t b, int64_t c) override
    {
        // Packs the three arguments into decimal digits, so Update(1, 2, 3) gives 123 and two
        // swapped arguments would show as a different number. This works for single digits only.
        lastAdvance = a * 100 + b * 10 + c;
        ++advances;
    }
    // Hands over the values in ring order, not sorted by age; putting the oldest first is left to
    // the code under test. Both rings share one write position. The arrays are refilled in place
    // on each call, which the allocation check further down depends on.
    void FillHistory(ZLevelHistory& history) override
    {
        history.primary.values.RemoveAll();  // keeps the storage
        for (float v : ring)
            history.primary.values.Add(v);
        history.primary.writePosition = writePosition;
        // An empty vector means that the source keeps no maxima, so a test switches them on just
        // by filling it.
        history.hasMaximum = !maximum.empty();
        history.maximum.values.RemoveAll();
        for (float v : maximum)
            history.maximum.values.Add(v);
        history.maximum.writePosition = writePosition;
    }
    bool hasSettings = false;
    bool allowsMenu = true;
    int32_t gain = 0;
    int64_t lastAdvance = 0;
    int32_t advances = 0;
    std::vector<float> ring;
    std::vector<float> maximum;
    int32_t writePosition = 0;
};

// The empty Apply leaves the settings of the base class as the only behaviour under test.
class ZTestLayer : public ZGraphLayer
{
public:
    ZTestLayer() : ZGraphLayer(ZString("layer")) {}
    void Apply() override {}
};

class ZTestMeter : public ZMeterSource
{
public:
    ZTestMeter() : ZMeterSource(ZString("meter")) {}
    void Apply() override {}
};

// A plot area without zoom unless told.
class ZTestGraph : public ZGraphItemHost
{
public:
    explicit ZTestGraph(ZRect area) : area_(area) {}
    ZRect GetGraphArea() const override { return area_; }
    Zoom GetHorizontalZoom() const override { return zoomX; }
    Zoom GetVerticalZoom() const override { return zoomY; }
    // Public, so that a test can change the zoom between two mappings of the same graph.
    Zoom zoomX, zoomY;

private:
    ZRect area_;
};

// The software drawer with a style colour and a record of its clip changes and circles.
class ZStyledDrawer : public ZDrawerToZBitmap
{
public:
    explicit ZStyledDrawer(ZBitmap& bitmap) : ZDrawerToZBitmap(bitmap) {}
    // Index 3 is the one translucent colour, with alpha 0xC0; every other index gives opaque
    // black. Tests that check how opacities combine therefore select index 3.
    ZColor GetColor(int32_t index) override { return index == 3 ? ZColor(0xC040A0F0u) : ZColor(0xFF000000u); }
    void FillCircle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) override
    {
        // Counts and then still draws, so one paint can be checked both by its number of circles
        // and by its pixels.
        ++circles;
        ZDrawerToZBitmap::FillCircle(centre, radius, color, mode);
    }
    int32_t circles = 0;
};

// Takes the painter's drawing calls without drawing: what the painter itself costs.
class ZCountingDrawer : public ZStyledDrawer
{
public:
    using ZStyledDrawer::ZStyledDrawer;
    void PaintHorizontalPolyLine(const ZArray<ZPointF>&, const ZPen&, ZPoint) override { ++calls; }
    void PaintHorizontalGraph(ZArray<ZPointF>&, int32_t, ZGraphColors&, ZBlendMode, ZPoint) override { ++calls; }
    void PaintHorizontalIntervalGraph(ZArray<ZPointF>&, const ZArray<ZPointF>&, ZColor, ZBlendMode, ZPoint) override
    {
        ++calls;
    }
    // Does not call the base class, so these circles are added to calls while the inherited
    // circles counter stays at 0.
    void FillCircle(ZPoint, int32_t, ZColor, ZBlendMode) override { ++calls; }
    int32_t calls = 0;
};

// The first member carries the direction: kSaving to write, 0 to read. The context holds only a
// pointer to the node, so the node has to outlive it.
ZStoreContext Saving(ZXMLNode& node) { return ZStoreContext{ZStoreContext::kSaving, &node}; }
ZStoreContext Loading(ZXMLNode& node) { return ZStoreContext{0, &node}; }

// Each case is saved and then loaded into a second meter with the same default. The stored text
// depends on the pair, not on the value alone: false is left out when the default is false, but
// written as "0" when the default is true.
TEST(MeterSourceTest, DisplayMaximumIsStoredOnlyWhenItDiffersFromItsDefault)
{
    const struct
    {
        bool value, defaultValue;
        std::string stored;
    } cases[] = {{false, false, "-"}, {true, false, "1"}, {false, true, "0"}, {true, true, "-"}};
    for (const auto& c : cases)
    {
        ZTestMeter meter;
        meter.SetDisplayMaximumDefault(c.defaultValue);
        meter.SetDisplayMaximum(c.value);
        ZXMLNode node(ZString("Meter"));
        ZStoreContext save = Saving(node);
        meter.LoadSettings(save);
        EXPECT_EQ(AttributeOf(node, "DisplayMaximum"), c.stored) << c.value << c.defaultValue;
        ZTestMeter loaded;
        loaded.SetDisplayMaximumDefault(c.defaultValue);
        // Starts from the opposite value, so the load has to change it. For {true, true} nothing
        // is stored, and the meter must still go from false to the default true.
        loaded.SetDisplayMaximum(!c.value);
        ZStoreContext load = Loading(node);
        loaded.LoadSettings(load);
        EXPECT_EQ(loaded.IsDisplayingMaximum(), c.value) << "absent: the default";
    }
}

TEST(MeterSourceTest, TheDataSourcesOwnSettingsLiveUnderSource)
{
    ZTestDataSource source;
    source.hasSettings = true;
    source.gain = 7;
    ZTestMeter meter;
    meter.SetDataSource(&source);
    ZXMLNode node(ZString("Meter"));
    ZStoreContext save = Saving(node);
    meter.LoadSettings(save);
    ZXMLNode* child = node.FindSubItem(ZString("Source"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(AttributeOf(*child, "Gain"), "7");
    // Cleared between saving and loading, so the 7 checked below can only have come from the node.
    source.gain = 0;
    ZStoreContext load = Loading(node);
    meter.LoadSettings(load);
    EXPECT_EQ(source.gain, 7);

    // This source keeps hasSettings at false, so saving must not even create an empty "Source"
    // child.
    ZTestDataSource quiet;
    ZTestMeter other;
    other.SetDataSource(&quiet);
    ZXMLNode empty(ZString("Meter"));
    ZStoreContext saveEmpty = Saving(empty);
    other.LoadSettings(saveEmpty);
    EXPECT_EQ(empty.FindSubItem(ZString("Source")), nullptr);
}

TEST(MeterSourceTest, LayerSettingsRoundTripAndOnlyChangedValuesAreWritten)
{
    // Colours are held as ARGB but stored as RGBA text: 0x80FF0000 becomes "FF000080", with the
    // alpha moved to the end. In the third case 1e-11 is far below the step of a float near 0.5,
    // so value and default are equal and no alpha is written. Its colour is left out as well,
    // because hasColor is false.
    const struct
    {
        bool visible;
        float alpha, alphaDefault;
        uint32_t color;
        bool hasColor;
        std::string visibleText, alphaText, colorText;
    } cases[] = {
        {true, 0.5f, 0.5f, 0, true, "-", "-", "-"},
        {false, 0.6f, 0.5f, 0x80FF0000u, true, "0", "0.600000", "FF000080"},
        {true, 0.5f, 0.5f + 1e-11f, 0x80FF0000u, false, "-", "-", "-"},
        {true, 0.25f, 0.5f, 0xFF123456u, true, "-", "0.250000", "123456FF"},
    };
    for (const auto& c : cases)
    {
        ZTestLayer layer;
        layer.SetAlphaDefault(c.alphaDefault);
        layer.SetVisible(c.visible);
        layer.SetAlpha(c.alpha);
        layer.SetHasColor(c.hasColor);
        layer.SetColor(ZColor(c.color));
        ZXMLNode node(ZString("Layer"));
        ZStoreContext save = Saving(node);
        layer.LoadSettings(save);
        EXPECT_EQ(AttributeOf(node, "Visible"), c.visibleText);
        EXPECT_EQ(AttributeOf(node, "Alpha"), c.alphaText);
        EXPECT_EQ(AttributeOf(node, "Color"), c.colorText);

        ZTestLayer loaded;
        loaded.SetAlphaDefault(c.alphaDefault);
        loaded.SetHasColor(c.hasColor);
        loaded.SetVisible(!c.visible);
        // No case uses 0.9, so a load that skipped a missing "Alpha" would leave it standing and
        // fail the check below, which expects the default in that case.
        loaded.SetAlpha(0.9f);
        ZStoreContext load = Loading(node);
        loaded.LoadSettings(load);
        EXPECT_EQ(loaded.IsVisible(), c.visible);
        EXPECT_FLOAT_EQ(loaded.GetAlpha(),
                        c.alpha == c.alphaDefault || std::string(c.alphaText) == "-" ? c.alphaDefault : c.alpha);
        if (c.hasColor)
        {
            EXPECT_EQ(loaded.GetColor().GetARGB(), c.color) << c.colorText;
        }
    }
    // Fewer digits: their value, read in the stored order.
    EXPECT_EQ(ZGraphLayer::ParseStoredColor(ZString("FF")).GetARGB(), 0xFF000000u);
    // Eight digits are read as RGBA and the text after the blank is ignored: red 00, green FF,
    // blue 00 and alpha 80 give 0x8000FF00.
    EXPECT_EQ(ZGraphLayer::ParseStoredColor(ZString("00FF0080 trailing")).GetARGB(), 0x8000FF00u);
}

// Loading must be all or nothing. Each node holds readable values for the other settings next to
// one bad one, so code that applied each value as soon as it was read would change the layer
// before it threw. "1e99" is a number but too large for a float, and "123456789" has one digit
// more than a colour takes.
TEST(MeterSourceTest, AnUnreadableStoredValueThrowsAndLeavesEverySettingAsItWas)
{
    const struct
    {
        const char* key;
        const char* text;
    } cases[] = {
        {"Alpha", "abc"},     {"Alpha", "nan"},      {"Alpha", "1e99"},      {"Alpha", ""},
        {"Visible", "maybe"}, {"Color", "zz0000FF"}, {"Color", "123456789"}, {"Color", ""},
    };
    for (const auto& c : cases)
    {
        ZTestLayer layer;
        layer.SetVisible(true);
        layer.SetAlpha(0.75f);
        layer.SetColor(ZColor(0xFF102030u));
        ZXMLNode node(ZString("Layer"));
        node.SetAttribute(ZXMLKey("Visible"), ZVariant(false));  // readable, but must not be applied alone
        node.SetAttribute(ZXMLKey("Alpha"), ZVariant(0.1f));
        node.SetAttribute(ZXMLKey("Color"), ZVariant(ZString("00000000")));
        // Replaces one of the three readable values set above with the bad text.
        node.SetAttribute(ZXMLKey(ZString(c.key)), ZVariant(ZString(c.text)));
        ZStoreContext load = Loading(node);
        try
        {
            layer.LoadSettings(load);
            ADD_FAILURE() << c.key << "=" << c.text << " was accepted";
        }
        catch (const ZException& e)
        {
            // The message has to name the key, so that a user can find the bad entry. This is why
            // the test catches the exception itself instead of using EXPECT_THROW.
            EXPECT_NE(U8(e.GetMessage()).find(c.key), std::string::npos) << U8(e.GetMessage());
        }
        EXPECT_TRUE(layer.IsVisible()) << c.key << "=" << c.text;
        EXPECT_FLOAT_EQ(layer.GetAlpha(), 0.75f);
        EXPECT_EQ(layer.GetColor().GetARGB(), 0xFF102030u);
    }
    ZTestMeter meter;
    meter.SetDisplayMaximum(true);
    ZXMLNode node(ZString("Meter"));
    // A switch is stored as "0" or "1"; another number is refused and not taken as true.
    node.SetAttribute(ZXMLKey("DisplayMaximum"), ZVariant(ZString("2")));
    ZStoreContext load = Loading(node);
    EXPECT_THROW(meter.LoadSettings(load), ZException);
    EXPECT_TRUE(meter.IsDisplayingMaximum());
}

class MeterMenuTest : public gui_test::ZGuiFixture
{
};

TEST_F(MeterMenuTest, MaximumValueIsAToggleInTheContextMenu)
{
    ZControl& main = MakeWindow(1, 1);
    main.MakeWindow(nullptr, ZString("main"), ZPoint{100, 100}, 400, 300, ZNativeWindowOptions{});
    auto* meterControl = new gui_test::ZTestBox(&main, "meter", ZColor(0xFF808080u));
    meterControl->SetBounds(20, 20, 40, 200);
    main.Show();
    ZTestMeter meter;
    // Two rounds cover both directions of the toggle: the first click turns the maximum on, the
    // second turns it off again. The icon is compared with the state read before the click.
    for (int round = 0; round < 2; ++round)
    {
        const bool before = meter.IsDisplayingMaximum();
        ZPopupMenu::AttachOwner(meter, meterControl);
        ZPopupMenu* menu = meter.GetCurrentMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->GetItems().ItemCount(), 1);
        const ZMenuItem& item = *menu->GetItems().ItemAt(0);
        EXPECT_EQ(item.GetValue(), ZMeterSource::kCommandDisplayMaximum);
        EXPECT_NE(U8(item.GetRowMarkup()).find(before ? "icon=checkboxon " : "icon=checkboxoff "), std::string::npos);
        EXPECT_NE(U8(item.GetRowMarkup()).find("Maximum value"), std::string::npos);
        EXPECT_NE(U8(item.GetRowMarkup()).find("Displays maximum value instead of current temporary maximum"),
                  std::string::npos);
        // The events go to the menu's own native window, at a point inside its single row. They
        // take effect in ProcessPendingMessages, so the meter is checked only after that call.
        system_->InjectMouse(menu->GetNativeId(), ZNativeEventKind::MouseMove, 10, 5);
        system_->InjectMouse(menu->GetNativeId(), ZNativeEventKind::ButtonDown, 10, 5, ZMouseButton::Left, 1);
        system_->InjectMouse(menu->GetNativeId(), ZNativeEventKind::ButtonUp, 10, 5, ZMouseButton::Left, 0);
        system_->ProcessPendingMessages();
        EXPECT_EQ(meter.IsDisplayingMaximum(), !before);
        // Choosing an entry also closes the menu, and the meter must drop its pointer to it. The
        // next round then gets a new menu.
        EXPECT_EQ(meter.GetCurrentMenu(), nullptr);
        for (int i = 0; i < 5; ++i)
            Tick();
    }
    EXPECT_FALSE(meter.IsDisplayingMaximum()) << "twice: back to the first value";
    ZPopupMenu probe(meterControl, ZString("probe"));
    // The return value tells whether the meter knows the command: 999 is not its own, 1000 is.
    EXPECT_FALSE(meter.OnMenuCommand(probe, 999));
    EXPECT_TRUE(meter.OnMenuCommand(probe, 1000));

    // A data source that refuses: no entry, no menu shown.
    ZTestDataSource source;
    source.allowsMenu = false;
    meter.SetDataSource(&source);
    ZPopupMenu::AttachOwner(meter, meterControl);
    // The menu object is still created when the source refuses; it has no items and its window
    // stays hidden. Code that calls GetCurrentMenu can therefore not take a non-null result as a
    // visible menu.
    ASSERT_NE(meter.GetCurrentMenu(), nullptr);
    EXPECT_EQ(meter.GetCurrentMenu()->GetItems().ItemCount(), 0);
    EXPECT_FALSE(system_->IsWindowVisible(meter.GetCurrentMenu()->GetNativeId()));
}

TEST(LevelMeterSourceTest, BarSettersClampAtTheOverMarkAndShareTheMetersValues)
{
    // The over mark is 1.01. With clamping, a level that reaches 1.0 is moved there: 1.2 and 1.0
    // both become 1.01, while 0.999 stays. The last case shows a tolerance, since 1.0 - 1e-11 also
    // counts as 1.0. Without clamping, 1.2 is kept.
    const struct
    {
        bool clamp;
        double a, b, expectedA, expectedB;
    } cases[] = {
        {true, 1.2, 0.5, 1.01, 0.5},
        {true, 0.999, 1.0, 0.999, 1.01},
        {false, 1.2, 0.5, 1.2, 0.5},
        {true, 1.0 - 1e-11, 0.2, 1.01, 0.2},
    };
    for (const auto& c : cases)
    {
        ZLevelMeterSource meter(ZString("levels"), 2, true, true);
        if (c.clamp)
            meter.SetLevelsClamped(1, c.a, c.b);
        else
            meter.SetLevels(1, c.a, c.b);
        // One call sets the bars of both displays, so each display must show the same pair of
        // values.
        for (int32_t display = 0; display < 2; ++display)
        {
            const ZLevelBar& first = meter.GetBar(display, 1, false);
            const ZLevelBar& second = meter.GetBar(display, 1, true);
            EXPECT_DOUBLE_EQ(first.value, c.expectedA) << c.a;
            EXPECT_DOUBLE_EQ(second.value, c.expectedB) << c.b;
            // The second bar always gets an upper bound just above its value, for example 0.50001
            // for 0.5. The first bar gets a bound only from the clamping setter, and there it is
            // the fixed over mark.
            EXPECT_DOUBLE_EQ(second.upperBound, c.expectedB + 1e-5);
            EXPECT_TRUE(first.valueSet && second.valueSet && second.upperBoundSet);
            EXPECT_EQ(first.upperBoundSet, c.clamp);
            if (c.clamp)
            {
                EXPECT_DOUBLE_EQ(first.upperBound, 1.01);
                EXPECT_EQ(first.kinds[0], 2);
                EXPECT_EQ(first.kinds[1], display == 0 ? 1 : 4);
                EXPECT_EQ(first.kinds[2], display == 0 ? 0 : 1);
            }
            // These two depend on the display alone and are the same for every pair of levels
            // passed in.
            EXPECT_DOUBLE_EQ(first.shared[0], display == 0 ? 0.5 : 0.25);
            EXPECT_DOUBLE_EQ(first.shared[1], display == 0 ? 0.0 : 0.5);
        }
        EXPECT_FALSE(meter.GetBar(0, 0, false).valueSet) << "other channels untouched";
    }
    ZLevelMeterSource single(ZString("single"), 1, true, false);
    single.SetLevels(5, 0.5, 0.5);  // no such channel: nothing
    single.SetLevels(-1, 0.5, 0.5);
    EXPECT_FALSE(single.GetBar(0, 0, false).valueSet);
    EXPECT_FALSE(single.HasDisplay(1));
    // HasDisplay has to be asked first for a display that may be missing, because GetBar throws
    // for it instead of returning an empty bar.
    EXPECT_THROW(single.GetBar(1, 0, false), ZException);
}

TEST(LevelCurveTest, HistoryRingsAreCopiedOldestFirst)
{
    // The write position is the place of the oldest value. With five values and position 2 the
    // copy runs 2, 3, 4 and then wraps to 0, 1. A position equal to the size, as in the last case,
    // wraps to the start. An empty ring gives a single 0, so the painter still has one value.
    const struct
    {
        std::vector<float> ring, maximum;
        int32_t writePosition;
        std::vector<float> expected, expectedMaximum;
    } cases[] = {
        {{0, 1, 2, 3, 4}, {}, 2, {2, 3, 4, 0, 1}, {}},
        {{0, 1, 2, 3, 4}, {10, 11, 12, 13, 14}, 0, {0, 1, 2, 3, 4}, {10, 11, 12, 13, 14}},
        {{}, {}, 0, {0}, {}},
        {{}, {5, 6}, 1, {0}, {}},  // no primary values: the maxima are not copied
        {{7, 8}, {}, 2, {7, 8}, {}},
    };
    for (const auto& c : cases)
    {
        ZTestDataSource source;
        source.ring = c.ring;
        source.maximum = c.maximum;
        source.writePosition = c.writePosition;
        ZLevelCurve curve(ZString("curve"));
        curve.SetCurveSource(&source);
        ZTestGraph graph(ZRect{0, 0, 99, 49});
        curve.AttachToGraph(graph);
        EXPECT_EQ(graph.GetItems().size(), 1u);
        EXPECT_TRUE(curve.GetPainter().TakesRanges());
        curve.Update(1, 2, 3);
        EXPECT_EQ(source.lastAdvance, 123) << "the arguments pass through in order";
        EXPECT_EQ(source.advances, 1);
        const auto& values = curve.GetPainter().GetValues();
        EXPECT_EQ(std::vector<float>(values.Items(), values.Items() + values.GetCount()), c.expected);
        const auto& maxima = curve.GetPainter().GetMaximumValues();
        EXPECT_EQ(std::vector<float>(maxima.Items(), maxima.Items() + maxima.GetCount()), c.expectedMaximum);
    }
}

TEST(LevelCurveTest, TheNewestValuesSpreadOverTheAreasWidthAndTheRangeMapsUpwards)
{
    // The area below is 100 columns wide. 400 values are cut to the newest 100, one for each
    // column, while 50 values are spread out with a step of 100 / 50 = 2. A single value has no
    // neighbour, so its step is not checked.
    const struct
    {
        int32_t values;
        int32_t points;
        double step;
    } cases[] = {{400, 100, 1.0}, {50, 50, 2.0}, {100, 100, 1.0}, {1, 1, 100.0}};
    for (const auto& c : cases)
    {
        ZTestDataSource source;
        for (int32_t i = 0; i < c.values; ++i)
            source.ring.push_back(float(i) / float(c.values));  // rising
        ZLevelCurve curve(ZString("curve"));
        curve.SetCurveSource(&source);
        // Both edges belong to the area: columns 10 to 109 are 100 columns, while rows 20 to 69
        // give a span of 49 between the lowest and the highest value.
        ZTestGraph graph(ZRect{10, 20, 109, 69});
        curve.AttachToGraph(graph);
        curve.Update(0, 0, 0);
        ZBitmap bitmap(120, 80);
        ZDrawerToZBitmap drawer(bitmap);
        curve.GetPainter().Paint(graph, drawer);
        const ZArray<ZPointF>& points = curve.GetPainter().GetPoints();
        ASSERT_EQ(points.GetCount(), c.points) << c.values;
        EXPECT_DOUBLE_EQ(points[0].x, 10.0);
        if (c.points > 1)
        {
            EXPECT_DOUBLE_EQ(points[1].x - points[0].x, c.step);
        }
        // The last point is the newest value; value v sits at bottom - v * height.
        const double newest = double(c.values - 1) / c.values;
        // For 400 values the newest is 399 / 400 = 0.9975, which lands at 69 - 0.9975 * 49 =
        // 20.1225.
        EXPECT_NEAR(points[c.points - 1].y, 69.0 - newest * 49.0, 1e-4);  // float values
    }
    // Values outside the range are held at its edges; a zoom shows a part of the range.
    ZLevelCurvePainter painter;
    ZLevelHistory history;
    for (float v : {-1.0f, 0.5f, 2.0f})
        history.primary.values.Add(v);
    painter.SetHistory(&history);
    painter.CopyHistory();
    // A span of 100 rows makes the results easy to read: -1 is held at 0 and lands on row 100, 0.5
    // on row 50, and 2 is held at 1 and lands on row 0.
    ZTestGraph graph(ZRect{0, 0, 2, 100});
    ZBitmap bitmap(4, 102);
    ZDrawerToZBitmap drawer(bitmap);
    painter.Paint(graph, drawer);
    EXPECT_DOUBLE_EQ(painter.GetPoints()[0].y, 100.0);
    EXPECT_DOUBLE_EQ(painter.GetPoints()[1].y, 50.0);
    EXPECT_DOUBLE_EQ(painter.GetPoints()[2].y, 0.0);
    // Half of the range now fills the full height, which doubles the scale from -100 to -200. With
    // the offset of -0.5, the value 0.5 sits on the bottom edge and 1.0 at (1.0 - 0.5) * -200 =
    // -100, a full height above it.
    graph.zoomY = ZGraphItemHost::Zoom{true, 0.5, 0.5};
    EXPECT_EQ(painter.UpdateMapping(graph), 100);
    EXPECT_DOUBLE_EQ(painter.GetYScale(), -200.0);
    EXPECT_DOUBLE_EQ(painter.GetYOffset(), -0.5);
}

TEST(LevelCurveTest, TheColourFollowsTheStyleOrTheOwnColourAndNeverVanishes)
{
    ZBitmap bitmap(4, 4);
    ZStyledDrawer drawer(bitmap);
    ZLevelCurvePainter painter;
    ZLevelCurvePainter::Options& o = painter.GetOptions();
    o.colorIndex = 3;  // 0xC040A0F0
    o.alphaFactor = 0.5f;
    EXPECT_EQ(painter.GetColor(drawer).GetARGB(), 0x6040A0F0u);
    // 0xC0 is 192, and 192 * 4 would overflow the alpha byte, so the result is held at 255.
    o.alphaFactor = 4.0f;
    EXPECT_EQ(painter.GetColor(drawer).GetARGB(), 0xFF40A0F0u);
    o.alphaFactor = 0.0f;
    EXPECT_EQ(painter.GetColor(drawer).GetARGB(), 0x0140A0F0u) << "alpha below 2 becomes 1";
    o.ownRed = 0x11;
    o.ownGreen = 0x22;
    o.ownBlue = 0x33;
    o.ownAlpha = 200;
    o.alphaFactor = 1.0f;
    // The own red, green and blue replace those of the style, but the two alphas are combined:
    // (201 * 192) >> 8 = 150, or 0x96. Adding 1 to the own alpha lets a full 255 keep the style's
    // alpha unchanged.
    EXPECT_EQ(painter.GetColor(drawer).GetARGB(), (uint32_t((201 * 0xC0) >> 8) << 24) | 0x112233u);
}

TEST(LevelCurveTest, APaintNarrowsTheClipAndPutsItBackAndAnEmptyClipDrawsNothing)
{
    ZTestDataSource source;
    // Two of the eight steps are exactly 0.5, the baseline set below. Over 60 values that makes 15
    // points without a marker.
    const float wave[] = {0.5f, 0.6f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.4f};
    for (int32_t i = 0; i < 60; ++i)
        source.ring.push_back(wave[i % 8]);
    for (int32_t i = 0; i < 60; ++i)
        source.maximum.push_back(source.ring[size_t(i)] + 0.15f);
    ZLevelCurve curve(ZString("curve"));
    curve.SetCurveSource(&source);
    // 120 columns for 60 values put the points two columns apart, from column 10 on.
    ZTestGraph graph(ZRect{10, 10, 129, 90});
    curve.AttachToGraph(graph);
    curve.Update(0, 0, 0);
    ZLevelCurvePainter::Options& o = curve.GetPainter().GetOptions();
    o.colorIndex = 3;
    o.fillAlphaFactor = 0.5f;
    o.lineAlphaFactor = 1.0f;
    o.lineWidthLogical = 2;
    o.markerAlphaFactor = 1.0f;
    o.markerRadiusLogical = 1;
    o.baselineOffset = 0.5;
    o.flags = ZLevelCurvePainter::kDrawMaximum;

    ZBitmap bitmap(140, 100);
    bitmap.Fill(ZColor(0xFF202428u));
    ZStyledDrawer drawer(bitmap);
    const ZRect wide{0, 0, 139, 99};
    drawer.SetClipRect(wide);
    graph.PaintItems(drawer);
    EXPECT_EQ(drawer.GetClipRect(), wide) << "the clip is put back";
    // Markers for every point off the baseline (values at 0.5 sit on it).
    const auto& markers = curve.GetPainter().GetMarkers();
    EXPECT_EQ(markers.GetCount(), 60 - 60 / 4) << "a quarter of the values sit on the baseline";
    EXPECT_EQ(drawer.circles, markers.GetCount());
    EXPECT_EQ(markers[0].x, 12) << "the first value sits on the baseline";
    EXPECT_EQ(markers[1].x, 14) << "markers stand on their points, two columns apart";
    // The first marker belongs to the second value, 0.6, which stands 0.6 * 80 = 48 rows above the
    // bottom row 90.
    EXPECT_EQ(markers[0].y, 90 - 48);
    // Nothing outside the area; the curve's colour inside it.
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 140; ++x)
            if (x < 10 || x > 129 || y < 10 || y > 90)
            {
                ASSERT_EQ(bitmap.PixelAt(x, y), 0xFF202428u) << x << " " << y;
            }
    int32_t tinted = 0;
    for (int32_t y = 10; y <= 90; ++y)
        for (int32_t x = 10; x <= 129; ++x)
            tinted += bitmap.PixelAt(x, y) != 0xFF202428u;
    // A lower limit instead of an exact count, so that small changes in how edges are smoothed do
    // not break the test.
    EXPECT_GT(tinted, 800);
    // The picture is written only when the variable names a folder; a normal run leaves no file
    // behind.
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture picture{140, 100, {}};
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 140; ++x)
                picture.pixels.push_back(bitmap.PixelAt(x, y));
        testsupport::WritePng(std::string(folder) + "/level_curve.png", testsupport::ScalePicture(picture, 3));
    }

    // Once the arrays have grown, an update and a repaint allocate nothing.
    ZCountingDrawer counting(bitmap);
    counting.SetClipRect(wide);
    // The paint above has already brought the arrays to their final size, so only the steady state
    // is measured. The counting drawer leaves out the drawing itself, so any allocation found here
    // belongs to the update or the painter.
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            curve.Update(0, 0, 0);
            graph.PaintItems(counting);
        });
    // 45 calls are the markers, one circle each; the other three are the line and graph calls for
    // the curve itself.
    EXPECT_EQ(counting.calls, 1 + 2 + 45);

    EXPECT_EQ(counts.allocations, 0) << counts;
    EXPECT_EQ(counts.frees, 0) << counts;

    // A clip outside the area: nothing is drawn and the clip stays.
    ZBitmap untouched(140, 100);
    untouched.Fill(ZColor(0xFF000000u));
    ZStyledDrawer other(untouched);
    // Starts at column 130, one to the right of the area's last column 129. The two share row 90
    // but no pixel, so their intersection is empty.
    const ZRect corner{130, 90, 139, 99};
    other.SetClipRect(corner);
    curve.GetPainter().Paint(graph, other);
    EXPECT_EQ(other.GetClipRect(), corner);
    EXPECT_EQ(other.circles, 0);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 140; ++x)
            ASSERT_EQ(untouched.PixelAt(x, y), 0xFF000000u);

    // The guard restores once.
    ZClipRectGuard guard(other, ZRect{0, 0, 5, 5}, false);
    EXPECT_EQ(other.GetClipRect(), (ZRect{0, 0, 5, 5}));
    guard.Restore();
    EXPECT_EQ(other.GetClipRect(), corner);
    // Sets a third rectangle between the two restores; without it, a second restore to the corner
    // would go unnoticed.
    other.SetClipRect(wide);
    guard.Restore();
    EXPECT_EQ(other.GetClipRect(), wide) << "a second restore does nothing";
}

TEST(LevelCurveTest, ApplyHandsVisibilityOpacityAndColourToThePainterAndItemsLeaveTheirGraph)
{
    ZLevelCurve curve(ZString("curve"));
    curve.SetVisible(false);
    curve.SetAlpha(0.25f);
    curve.SetColor(ZColor(0x80102030u));
    curve.Apply();
    EXPECT_FALSE(curve.GetPainter().IsVisible());
    // The painter gets a factor, not the layer's opacity itself: 0.25 arrives as 0.5.
    EXPECT_FLOAT_EQ(curve.GetPainter().GetOptions().alphaFactor, 0.5f);
    EXPECT_EQ(curve.GetPainter().GetOptions().ownRed, 0x10);
    EXPECT_EQ(curve.GetPainter().GetOptions().ownAlpha, 0x80);
    curve.SetHasColor(false);
    curve.Apply();
    // Without a colour of its own the layer hands over an own alpha of 0, even though the colour
    // set earlier was never cleared. Apply has to run again for this to reach the painter.
    EXPECT_EQ(curve.GetPainter().GetOptions().ownAlpha, 0);

    // The blocks below cover both orders of destruction: first an item goes before its graph, then
    // a graph goes before its item. Each side has to unlink itself from the other.
    ZTestGraph graph(ZRect{0, 0, 9, 9});
    {
        ZLevelCurve shortLived(ZString("short"));
        shortLived.AttachToGraph(graph);
        curve.AttachToGraph(graph);
        EXPECT_EQ(graph.GetItems().size(), 2u);
    }
    EXPECT_EQ(graph.GetItems().size(), 1u) << "a destroyed item leaves its graph";
    auto other = std::make_unique<ZTestGraph>(ZRect{0, 0, 9, 9});
    curve.AttachToGraph(*other);
    EXPECT_TRUE(graph.GetItems().empty()) << "one graph at a time";
    // The curve outlives this graph, so the graph must clear the painter's pointer as it goes;
    // otherwise the curve would later reach into freed memory.
    other.reset();
    EXPECT_EQ(curve.GetPainter().GetGraph(), nullptr);
}
}  // namespace meter_source_test
