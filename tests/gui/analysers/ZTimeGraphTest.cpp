// The time graph and its meter panels: set-up of channels and samples per pixel, the activity tests the feeds ask
// on the audio thread, the views it switches, the settings it stores, and the panels it builds.
#include "library/gui/analysers/ZTimeGraph.h"
#include "library/gui/analysers/ZChannelPanel.h"

#include "library/core/ZException.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/graph/ZGraphEditor.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"
#include "library/params/feeds/ZTimeGraphFeed.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace timegraphtest
{
ZStoreContext Saving(ZXMLNode& node) { return ZStoreContext{ZStoreContext::kSaving, &node}; }
ZStoreContext Loading(ZXMLNode& node) { return ZStoreContext{0, &node}; }

// A time graph with one stereo history, its meter and its graph layer, shown in an owner control.
class ZTimeGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner_->SetSize(200, 100);
        graph.AttachFeed(history, &meter, &layer);
        ZTimeGraph::Views views;
        views.owner = owner_;
        graph.SetViews(views);
        graph.active = true;
    }

    ZControl root_{nullptr, ZString("root")};
    ZControl* owner_ = new ZControl(&root_, ZString("owner"));
    ZMultiChannelGraphCurve history{2};
    ZChannelPanel meter{ZString("Input 1"), history};
    ZTimeGraphLayer layer{ZString("Input curve"), history};
    ZTimeGraph graph;
};

TEST_F(ZTimeGraphTest, SetupKeepsTheChannelsAndTheFirstChannelInRange)
{
    struct Case
    {
        int32_t ownerChannels, firstBefore, channels, firstAfter;
    } cases[] = {{12, 3, 8, 3}, {12, 6, 8, 4}, {1, 2, 1, 0}, {8, 0, 8, 0}};
    for (const Case& c : cases)
    {
        graph.SetFirstChannel(c.firstBefore);
        graph.Setup(c.ownerChannels, 48000.0);
        EXPECT_EQ(graph.GetChannels(), c.channels) << c.ownerChannels;
        EXPECT_EQ(graph.GetFirstChannel(), c.firstAfter) << c.ownerChannels << " " << c.firstBefore;
    }
}

TEST_F(ZTimeGraphTest, SamplesPerPixelFollowTheRateAndARateOfZeroTellsNoItem)
{
    graph.Setup(2, 0.0);
    EXPECT_EQ(graph.GetHistoryPointSamples(), 1);
    EXPECT_EQ(history.GetProcessingChannels(), 0);
    graph.Setup(2, 48000.0);
    EXPECT_EQ(graph.GetHistoryPointSamples(), 240);
    EXPECT_EQ(history.GetProcessingChannels(), 2);
    EXPECT_EQ(meter.GetChannelCount(), 2);
    graph.secondsPerPixel = 0.00001;
    graph.SetSampleRate(48000.0);
    EXPECT_EQ(graph.GetHistoryPointSamples(), 1);
}

TEST(ZTimeGraphPeriod, DetectorFrameIsTheNearestPowerOfTwo)
{
    const struct
    {
        double rate;
        int32_t size;
    } cases[] = {{44100.0, 4096}, {32000.0, 2048}, {24000.0, 2048}, {96000.0, 8192}, {48000.0, 4096}, {20.0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ZTimeGraph::PeriodDetectorFrameSize(c.rate), c.size) << c.rate;
}

TEST_F(ZTimeGraphTest, APeriodDetectorIsSetUpWithTheRateOnlyWhenTheOwnerOffersDetection)
{
    for (const bool offered : {false, true})
    {
        graph.optionalSettings = offered ? ZTimeGraph::kOptionPeriodDetection : 0;
        graph.SetSampleRate(0.0);
        graph.SetPeriodDetector(std::make_unique<ZPeriodDetector>());
        graph.Setup(2, 48000.0);
        const ZPeriodDetector& detector = *graph.GetPeriodDetector();
        EXPECT_EQ(detector.frameSize, offered ? 4096 : 0) << offered;
        EXPECT_EQ(detector.overlap, offered ? 0.8 : 0.5) << offered;
        graph.SetSampleRate(96000.0);
        EXPECT_EQ(detector.frameSize, offered ? 8192 : 0) << offered;
    }
}

TEST_F(ZTimeGraphTest, ActivityFollowsModeVisibilityAndTheHiddenGraphsSetting)
{
    graph.Setup(2, 48000.0);
    graph.ProcessUpdate();
    // Meter mode: the meter is fed, the graph is not.
    EXPECT_TRUE(graph.IsMeterPanelActive(meter));
    EXPECT_FALSE(graph.IsGraphActive(layer));
    graph.SetMode(1);
    EXPECT_FALSE(graph.IsMeterPanelActive(meter));
    EXPECT_TRUE(graph.IsGraphActive(layer));
    layer.SetVisible(false);
    EXPECT_FALSE(graph.IsGraphActive(layer));
    // Hidden graphs processed: a hidden graph counts, even in meter mode...
    graph.processHiddenGraphs = true;
    graph.SetMode(0);
    EXPECT_TRUE(graph.IsGraphActive(layer));
    // ...but not while the editor control is invisible and no other display takes the data.
    owner_->SetVisible(false);
    graph.ProcessUpdate();
    EXPECT_FALSE(graph.IsVisible());
    EXPECT_FALSE(graph.IsGraphActive(layer));
    EXPECT_FALSE(graph.IsMeterPanelActive(meter));
    graph.SetExtraDisplay(std::make_unique<ZTimeGraphCursor>());
    EXPECT_TRUE(graph.IsGraphActive(layer));
    // Frozen, disabled or inactive: nothing.
    for (bool* off : {&graph.frozen})
    {
        *off = true;
        EXPECT_FALSE(graph.IsGraphActive(layer));
        *off = false;
    }
    graph.enabled = false;
    EXPECT_FALSE(graph.IsGraphActive(layer));
    graph.enabled = true;
    graph.active = false;
    EXPECT_FALSE(graph.IsGraphActive(layer));
}

TEST_F(ZTimeGraphTest, TheActivityTestsAreRealtimeSafe)
{
    graph.Setup(2, 48000.0);
    bool any = false;
    EXPECT_REALTIME_SAFE(any = graph.IsMeterPanelActive(meter) || graph.IsGraphActive(layer));
    EXPECT_TRUE(any);
}

TEST_F(ZTimeGraphTest, TheSwitcherShowsOneViewAndEnablesTheLinkedControls)
{
    auto* disabled = new ZControl(owner_, ZString("disabled"));
    auto* meters = new ZPanel(owner_, ZString("meters"), false);
    auto* view = new ZGraphEditor(owner_, ZString("graph"));
    auto* link = new ZControl(owner_, ZString("link"));
    auto* modeOnly = new ZControl(owner_, ZString("mode"));
    ZTimeGraph::Views views = graph.GetViews();
    views.disabledView = disabled;
    views.metersPanel = meters;
    views.graphView = view;
    views.enableLinked[0] = link;
    views.graphModeControls = {modeOnly};
    graph.SetViews(views);
    struct Case
    {
        bool enabled;
        uint8_t mode;
        ZControl* shown;
        bool modeControls;
    } cases[] = {{true, 0, meters, false}, {true, 1, view, true}, {false, 1, disabled, false}};
    for (const Case& c : cases)
    {
        graph.enabled = c.enabled;
        graph.SetMode(c.mode);
        graph.UpdateViewState();
        for (ZControl* v : {disabled, static_cast<ZControl*>(meters), static_cast<ZControl*>(view)})
            EXPECT_EQ(v->IsVisible(), v == c.shown) << v->GetName().ToUTF8String();
        EXPECT_EQ(link->IsEnabled(), c.enabled);
        EXPECT_EQ(modeOnly->IsEnabled(), c.modeControls);
    }
    // The axes take their kinds' ranges and formatters.
    graph.GetAxisScale(0).kind = ZMeterScaleKind::Loudness27;
    graph.ApplyScaleSettings();
    EXPECT_TRUE(graph.GetAxis(0).on);
    EXPECT_DOUBLE_EQ(graph.GetAxis(0).min, -18.0);
    EXPECT_DOUBLE_EQ(graph.GetAxis(0).max, 9.0);
    EXPECT_EQ(graph.GetAxis(0).formatter, &FormatValueLoudness);
    EXPECT_FALSE(graph.GetAxis(1).on);
}

TEST_F(ZTimeGraphTest, DefaultsSaveNothingAndEachSettingSavesOnlyWhenItDiffers)
{
    ZXMLNode saved;
    ZStoreContext save = Saving(saved);
    graph.Store(save);
    EXPECT_EQ(saved.GetAttributeCount(), 0);
    EXPECT_EQ(saved.GetChildCount(), 0);

    graph.enabled = false;
    graph.secondsPerPixel = 0.01;
    graph.guides[2] = 0.5;
    graph.SetMode(1);
    meter.SetDisplayMaximum(true);
    ZXMLNode changed;
    ZStoreContext saveChanged = Saving(changed);
    graph.Store(saveChanged);
    ASSERT_NE(changed.FindAttribute(ZXMLKey("Enabled")), nullptr);
    EXPECT_EQ(changed.FindAttribute(ZXMLKey("Enabled"))->ToInt32(), 0);
    EXPECT_DOUBLE_EQ(changed.FindAttribute(ZXMLKey("SecondsPerPixel"))->ToDouble(), 0.01);
    EXPECT_DOUBLE_EQ(changed.FindAttribute(ZXMLKey("Guide2"))->ToDouble(), 0.5);
    EXPECT_EQ(changed.FindAttribute(ZXMLKey("Guide0")), nullptr);
    EXPECT_EQ(changed.FindAttribute(ZXMLKey("Mode"))->ToInt32(), 1);
    // The meter "Input 1" under "Input1M"; the graph layer at its defaults leaves no child.
    EXPECT_NE(changed.FindSubItem(ZString("Input1M")), nullptr);
    EXPECT_EQ(changed.FindSubItem(ZString("InputcurveT")), nullptr);

    ZTimeGraph other;
    ZChannelPanel otherMeter(ZString("Input 1"), history);
    other.AddMeterPanel(otherMeter);
    other.active = true;
    ZTimeGraph::Views views;
    views.owner = owner_;
    other.SetViews(views);
    ZStoreContext load = Loading(changed);
    other.Store(load);
    EXPECT_FALSE(other.enabled);
    EXPECT_DOUBLE_EQ(other.secondsPerPixel, 0.01);
    EXPECT_DOUBLE_EQ(other.guides[2], 0.5);
    EXPECT_EQ(other.GetMode(), 1);
    EXPECT_TRUE(otherMeter.IsDisplayingMaximum());
}

TEST_F(ZTimeGraphTest, GuidesReadAChildElementBeforeAnAttribute)
{
    ZXMLNode node;
    node.SetAttribute(ZXMLKey("Guide1"), ZVariant(0.25));
    node.SubItem(ZString("Guide1")).SetAttribute(ZXMLKey("value"), ZVariant(0.75));
    node.SetAttribute(ZXMLKey("Guide3"), ZVariant(0.125));
    ZStoreContext load = Loading(node);
    graph.Store(load);
    EXPECT_DOUBLE_EQ(graph.guides[0], 1.0);
    EXPECT_DOUBLE_EQ(graph.guides[1], 0.75);
    EXPECT_DOUBLE_EQ(graph.guides[3], 0.125);
}

TEST_F(ZTimeGraphTest, ABadSettingThrowsAndChangesNothing)
{
    graph.secondsPerPixel = 0.02;
    const char* bad[][2] = {
        {"SecondsPerPixel", "fast"}, {"SecondsPerPixel", "-1"}, {"Enabled", "maybe"}, {"Guide0", "1e999"}};
    for (const auto& entry : bad)
    {
        ZXMLNode node;
        node.SetAttribute(ZXMLKey("Enabled"), ZVariant(int8_t(0)));
        node.SetAttribute(ZXMLKey(entry[0]), ZVariant(ZString(entry[1])));
        ZStoreContext load = Loading(node);
        EXPECT_THROW(graph.Store(load), ZException) << entry[0] << "=" << entry[1];
        EXPECT_DOUBLE_EQ(graph.secondsPerPixel, 0.02);
        EXPECT_TRUE(graph.enabled);
    }
}

TEST_F(ZTimeGraphTest, InactiveSettingsAreCachedAndGivenBackUnchanged)
{
    graph.active = false;
    ZXMLNode loaded;
    loaded.SetAttribute(ZXMLKey("SecondsPerPixel"), ZVariant(ZString("not read while inactive")));
    loaded.SubItem(ZString("Input1M")).SetAttribute(ZXMLKey("DisplayMaximum"), ZVariant(true));
    ZStoreContext load = Loading(loaded);
    graph.Store(load);
    EXPECT_TRUE(graph.HasPendingSettings());
    EXPECT_DOUBLE_EQ(graph.secondsPerPixel, ZTimeGraph::kDefaultSecondsPerPixel);
    ZXMLNode saved;
    ZStoreContext save = Saving(saved);
    graph.Store(save);
    ASSERT_NE(saved.FindAttribute(ZXMLKey("SecondsPerPixel")), nullptr);
    EXPECT_EQ(saved.FindAttribute(ZXMLKey("SecondsPerPixel"))->ToString().ToUTF8String(), "not read while inactive");
    ASSERT_NE(saved.FindSubItem(ZString("Input1M")), nullptr);
}

TEST(ZTimeGraphLayerColor, TheBrightestComponentFollowsTheStyle)
{
    // Black on a white style turns white; a dim colour on a dark style keeps its components.
    EXPECT_EQ(ZTimeGraphLayer::AdjustedColor(0xFF000000u, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(ZTimeGraphLayer::AdjustedColor(0x80402000u, 0xFF303030u), 0x80402000u);
    // A bright style brings the brightest component to its own, the others in proportion.
    EXPECT_EQ(ZTimeGraphLayer::AdjustedColor(0xFF402000u, 0xFF00C800u), 0xFFC86400u);
    // A bright colour on a dark style comes down to 128.
    EXPECT_EQ(ZTimeGraphLayer::AdjustedColor(0xFFFF8000u, 0xFF101010u), 0xFF804000u);
}

TEST(ZTimeGraphNames, StoredNamesDropBlanksAndControlCharacters)
{
    EXPECT_EQ(ZTimeGraph::StoredName(ZString("Input 1"), 'M').ToUTF8String(), "Input1M");
    EXPECT_EQ(ZTimeGraph::StoredName(ZString(" Gain\treduction "), 'T').ToUTF8String(), "GainreductionT");
}

// The software drawer with a white style colour 1.
class ZTraceDrawer : public ZDrawerToZBitmap
{
public:
    using ZDrawerToZBitmap::ZDrawerToZBitmap;
    ZColor GetColor(int32_t index) override { return index == 1 ? ZColor(0xFFFFFFFFu) : ZColor(0xFF000000u); }
};

// The time graph's four level guides are meter items at the item defaults but a 0.9 opacity: no name, no listener,
// the style's colour 1 at 90 % of its alpha, each showing its own guide value over the 0 .. 1 range.
TEST_F(ZTimeGraphTest, TheFourGuidesAreMeterItemsAtTheirDefaults)
{
    ZBitmap picture(4, 4);
    ZTraceDrawer drawer(picture);
    for (int32_t i = 0; i < ZTimeGraph::kGuides; ++i)
    {
        ZGraphValueLineY& guide = graph.GetGuideItem(i);
        EXPECT_EQ(guide.GetValue(), &graph.guides[i]);
        EXPECT_TRUE(guide.GetName().IsEmpty());
        EXPECT_FALSE(guide.GetChangeEvent().HasListeners());
        EXPECT_EQ(guide.GetFlags(), 0x73);
        EXPECT_EQ(guide.ItemColor(drawer).GetARGB(), 0xE5FFFFFFu) << i;  // 255 x 0.9 = 229.5, cut to 229
        EXPECT_DOUBLE_EQ(guide.ToDisplay(0.25), 0.25);
        EXPECT_DOUBLE_EQ(guide.FromDisplay(0.75), 0.75);
    }
}

// The time graph in graph mode with a graph view of 120 x 60 pixels (no zoom bars): one history point a pixel.
class ZTimeGraphTraceTest : public ZTimeGraphTest
{
protected:
    static constexpr uint32_t kBackground = 0xFF202428u;
    static constexpr int32_t kWidth = 120, kHeight = 60;

    void SetUp() override
    {
        ZTimeGraphTest::SetUp();
        view_->SetSize(kWidth, kHeight);
        view_->GetZoomerX().SetVisible(false);
        view_->GetZoomerY().SetVisible(false);
        ZTimeGraph::Views views = graph.GetViews();
        views.graphView = view_;
        graph.SetViews(views);
        graph.SetMode(1);
        graph.Setup(2, 48000.0);  // 240 samples a point
    }
    // Points of a constant level on both channels, in blocks of two points.
    void FeedPoints(int32_t points, float level)
    {
        const std::vector<float> block(480, level);
        const float* channels[2] = {block.data(), block.data()};
        for (int32_t i = 0; i < points / 2; ++i)
            history.FeedChannels(channels, 480, 2);
    }
    void Paint()
    {
        bitmap_.Fill(ZColor(kBackground));
        ZTraceDrawer drawer(bitmap_);
        drawer.SetClipRect(ZRect{0, 0, kWidth - 1, kHeight - 1});
        view_->PaintItems(drawer);
    }
    // The topmost painted row of a column (kHeight when the column is untouched).
    int32_t TopOfColumn(int32_t x) const
    {
        for (int32_t y = 0; y < kHeight; ++y)
            if (bitmap_.PixelAt(x, y) != kBackground)
                return y;
        return kHeight;
    }
    void WritePicture(const std::string& name) const
    {
        const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
        if (folder == nullptr)
            return;
        testsupport::TestPicture picture{kWidth, kHeight, {}};
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                picture.pixels.push_back(bitmap_.PixelAt(x, y));
        testsupport::WritePng(std::string(folder) + "/" + name, testsupport::ScalePicture(picture, 3));
    }

    ZGraphEditor* view_ = new ZGraphEditor(owner_, ZString("graph"));
    ZBitmap bitmap_{kWidth, kHeight};
};

TEST_F(ZTimeGraphTraceTest, EachLayerDrawsItsHistoryScrollingOrInPlaceUnderTheCursor)
{
    // 60 points at a quarter, then 30 at three quarters, into a ring of 120 that starts at the floor (0).
    const struct Case
    {
        bool isStatic;
        double levels[4];  // at columns 15, 45, 75 and 105
        int32_t cursor;
        const char* picture;
    } cases[] = {{false, {0.0, 0.25, 0.25, 0.75}, 0, "time_graph_scrolling.png"},
                 {true, {0.25, 0.25, 0.75, 0.0}, 90, "time_graph_static.png"}};
    for (const Case& c : cases)
    {
        graph.staticDrawing = c.isStatic;
        graph.Setup(2, 48000.0);  // empties the history
        graph.ProcessUpdate();
        ASSERT_EQ(history.GetHistory().length, kWidth) << "a point for every pixel of the plot";
        FeedPoints(60, 0.25f);
        FeedPoints(30, 0.75f);
        graph.ProcessUpdate();
        Paint();
        WritePicture(c.picture);
        const int32_t columns[4] = {15, 45, 75, 105};
        for (int32_t i = 0; i < 4; ++i)
        {
            // The line's row for the level (values grow upwards over the plot's 59 rows).
            const double row = (kHeight - 1) * (1.0 - c.levels[i]);
            EXPECT_NEAR(TopOfColumn(columns[i]), row, 1.5) << c.isStatic << " column " << columns[i];
            // Under the line the fill tints the plot.
            if (c.levels[i] > 0.0)
            {
                EXPECT_NE(bitmap_.PixelAt(columns[i], kHeight - 3), kBackground) << columns[i];
            }
        }
        EXPECT_EQ(graph.GetCursor().IsVisible(), c.isStatic);
        if (c.isStatic)
        {
            EXPECT_EQ(graph.GetCursor().position, c.cursor) << "the cursor stands at the next point";
        }
    }
}

TEST_F(ZTimeGraphTraceTest, TheTraceTakesTheLayersColourAndGoesWithItsLayer)
{
    graph.staticDrawing = false;
    graph.ProcessUpdate();
    FeedPoints(120, 0.5f);
    // Red 64, green 32 on a white style: the brightest component goes to 255, the hue stays.
    layer.SetColor(0xFF402000u);
    graph.ApplyScaleSettings();
    graph.ProcessUpdate();
    Paint();
    const ZColor line(bitmap_.PixelAt(60, TopOfColumn(60)));
    EXPECT_GT(line.GetRed(), line.GetGreen());
    EXPECT_GT(line.GetGreen(), line.GetBlue());
    EXPECT_GT(int32_t(line.GetRed()) - int32_t(line.GetBlue()), 100);
    // A second update and paint allocate nothing once the arrays have grown.
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            graph.ProcessUpdate();
            Paint();
        });
    EXPECT_EQ(counts.allocations, 0) << counts;

    // Hidden, unshown, or with the time graph disabled: no trace.
    const std::function<void(bool)> hide[] = {[&](bool off) { layer.SetVisible(!off); },
                                              [&](bool off) { layer.SetShown(!off); },
                                              [&](bool off) { graph.enabled = !off; }};
    for (size_t i = 0; i < std::size(hide); ++i)
    {
        hide[i](true);
        graph.ApplyScaleSettings();
        Paint();
        EXPECT_EQ(TopOfColumn(60), kHeight) << i;
        hide[i](false);
        graph.ApplyScaleSettings();
        Paint();
        EXPECT_LT(TopOfColumn(60), kHeight) << i;
    }
    // A layer that leaves the time graph leaves the graph view with it.
    graph.RemoveGraph(layer);
    EXPECT_EQ(layer.GetTrace().GetGraph(), nullptr);
    Paint();
    EXPECT_EQ(TopOfColumn(60), kHeight);
}

// A guide below the plot's top is a level line over the traces, which the mouse drags; at its default (the top) it
// is off.
TEST_F(ZTimeGraphTraceTest, AGuideBelowTheTopIsALevelLineOverTheTraces)
{
    graph.staticDrawing = false;
    graph.ProcessUpdate();
    FeedPoints(120, 0.25f);
    graph.ProcessUpdate();
    Paint();
    for (int32_t x : {10, 60, 110})
        EXPECT_NEAR(TopOfColumn(x), (kHeight - 1) * 0.75, 1.5) << "no guide at the defaults";
    graph.guides[2] = 0.5;
    graph.ApplyScaleSettings();
    Paint();
    WritePicture("time_graph_guide.png");
    const int32_t row = int32_t(std::lround((kHeight - 1) * 0.5));
    for (int32_t x : {10, 60, 110})
    {
        EXPECT_NEAR(TopOfColumn(x), row, 1.0) << x;
        EXPECT_NE(bitmap_.PixelAt(x, TopOfColumn(x)), kBackground);
    }
    // Dragged down by 12 pixels: a fifth of the plot's height lower.
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    press.x = 60;
    press.y = row;
    ASSERT_TRUE(view_->RouteItemMouse(*view_, press));
    ZInputEvent move = press;
    move.kind = ZInputKind::MouseMove;
    move.y = row + 12;
    view_->RouteItemMouse(*view_, move);
    ZInputEvent release = move;
    release.kind = ZInputKind::MouseUp;
    view_->RouteItemMouse(*view_, release);
    EXPECT_NEAR(graph.guides[2], 0.5 - 12.0 / (kHeight - 1), 0.02);
}

// With DetectSecondsPerPixel on (offered by the owner), the time scale follows the detected period: the plot's 120
// points show four periods of a 50 Hz tone. Off, not offered, or without a period, it keeps its setting; a change
// of 2% or less is held back.
TEST_F(ZTimeGraphTraceTest, TheTimeScaleFollowsTheDetectedPeriod)
{
    graph.optionalSettings = ZTimeGraph::kOptionPeriodDetection;
    graph.SetPeriodDetector(std::make_unique<ZPeriodDetector>());
    graph.Setup(2, 48000.0);
    ZPeriodDetector& detector = *graph.GetPeriodDetector();
    graph.detectSecondsPerPixel = true;
    graph.ProcessUpdate();
    EXPECT_EQ(graph.GetHistoryPointSamples(), 240) << "no period found yet";
    std::vector<float> tone(48128);
    for (size_t j = 0; j < tone.size(); ++j)
        tone[j] = float(0.5 * std::sin(2.0 * 3.141592653589793 * 50.0 * double(j) / 48000.0));
    for (size_t j = 0; j < tone.size(); j += 512)
        detector.Feed(tone.data() + j, 512);
    ASSERT_NEAR(detector.GetPeriodSeconds(), 0.02, 0.0002);
    // Detection on but not offered by the owner, then offered but off.
    for (const bool offered : {false, true})
    {
        graph.optionalSettings = offered ? ZTimeGraph::kOptionPeriodDetection : 0;
        graph.detectSecondsPerPixel = !offered;
        graph.ProcessUpdate();
        EXPECT_EQ(graph.GetHistoryPointSamples(), 240) << offered;
    }
    graph.optionalSettings = ZTimeGraph::kOptionPeriodDetection;
    graph.detectSecondsPerPixel = true;
    graph.ProcessUpdate();
    // 4 * 0.02 s over 120 points: 32 samples a point.
    EXPECT_NEAR(graph.secondsPerPixel, 4.0 * detector.GetPeriodSeconds() / kWidth, 1e-12);
    EXPECT_EQ(graph.GetHistoryPointSamples(), 32);
    const double followed = graph.secondsPerPixel;
    graph.secondsPerPixel = followed * 1.015;
    graph.ProcessUpdate();
    EXPECT_DOUBLE_EQ(graph.secondsPerPixel, followed * 1.015) << "within 2%";
    // The feeds collect points of the new length.
    FeedPoints(120, 0.5f);
    graph.ProcessUpdate();
    EXPECT_EQ(history.GetHistory().length, kWidth);
}

// The meters panel with the panels its meters build.
class ZChannelPanelTest : public ZTimeGraphTest
{
protected:
    void SetUp() override
    {
        ZTimeGraphTest::SetUp();
        ZTimeGraph::Views views = graph.GetViews();
        views.metersPanel = panel_;
        graph.SetViews(views);
    }
    ZPanel* panel_ = new ZPanel(owner_, ZString("meters"), false);
};

TEST_F(ZChannelPanelTest, AStereoMeterBuildsEightSlotsAndShowsTwo)
{
    ZChannelPanel stereo(ZString("Output"), history);
    graph.AddMeterPanel(stereo);
    graph.Setup(2, 48000.0);
    ASSERT_NE(stereo.GetPanel(), nullptr);
    ASSERT_EQ(stereo.GetChannelSlots(), 8);
    for (int32_t c = 0; c < 8; ++c)
    {
        EXPECT_EQ(stereo.GetChannelControl(c)->GetName().ToUTF8String(), "Channel" + std::to_string(c));
        EXPECT_EQ(stereo.GetChannelControl(c)->IsVisible(), c < 2) << c;
    }
    EXPECT_EQ(stereo.GetPanel()->GetCell().stretchX, 100);
    EXPECT_NE(stereo.GetPanel()->FindChild(ZString("name")), nullptr);
    EXPECT_NE(stereo.GetContentButton(), nullptr);
}

TEST_F(ZChannelPanelTest, RatiosGrowWithTheChannelsAndAnEmptyNameHasNoLabel)
{
    ZMultiChannelGraphCurve six(8);
    ZChannelPanel wide(ZString(), six);
    graph.AddMeterPanel(wide);
    graph.Setup(6, 48000.0);
    EXPECT_EQ(wide.GetPanel()->GetCell().stretchX, 300);
    EXPECT_EQ(wide.GetPanel()->FindChild(ZString("name")), nullptr);
    graph.Setup(1, 48000.0);
    EXPECT_EQ(wide.GetPanel()->GetCell().stretchX, 100);
}

TEST_F(ZChannelPanelTest, AMonoCurveGetsOneSlotAndTheContentButtonEvenWithChannelControls)
{
    ZMultiChannelGraphCurve mono(1);
    ZChannelPanel single(ZString("Mono"), mono);
    graph.panelFlags = ZTimeGraph::kPanelContentButton | ZTimeGraph::kPanelChannelControls;
    graph.AddMeterPanel(single);
    EXPECT_EQ(single.GetChannelSlots(), 1);
    EXPECT_NE(single.GetContentButton(), nullptr);
    // A stereo curve with channel controls gets none.
    ZChannelPanel stereo(ZString("Stereo"), history);
    graph.AddMeterPanel(stereo);
    EXPECT_EQ(stereo.GetContentButton(), nullptr);
    EXPECT_NE(stereo.GetChannelControl(0)->GetTextButton(), nullptr);
}

TEST_F(ZChannelPanelTest, UpdatesShowTheLevelsAndAControlClickResetsOnlyItsMeter)
{
    ZMultiChannelGraphCurve otherHistory(2);
    ZChannelPanel first(ZString("A"), history);
    ZChannelPanel second(ZString("B"), otherHistory);
    graph.panelFlags = ZTimeGraph::kPanelContentButton | ZTimeGraph::kPanelChannelControls;
    graph.AddCurve(otherHistory);
    graph.AddMeterPanel(first);
    graph.AddMeterPanel(second);
    graph.Setup(2, 48000.0);
    const std::vector<float> left(4800, 0.5f), right(4800, 0.25f);
    const float* block[2] = {left.data(), right.data()};
    history.FeedChannels(block, 4800, 2);
    otherHistory.FeedChannels(block, 4800, 2);
    graph.ProcessUpdate();
    const ZChannelDisplay& l = *first.GetChannelControl(0);
    EXPECT_GT(l.current.endValue.Get(), 0.0);
    EXPECT_NEAR(l.maximum.endValue.Get(), history.GetChannelPeak(0), 1e-12);
    EXPECT_GT(l.current.endValue.Get(), first.GetChannelControl(1)->current.endValue.Get());
    EXPECT_DOUBLE_EQ(l.current.threshold, 0.5);
    EXPECT_DOUBLE_EQ(l.maximum.threshold, 8.0 / 9.0);
    ASSERT_NE(l.GetTextButton(), nullptr);
    EXPECT_EQ(l.GetTextButton()->GetCaption().GetText().ToUTF8String(),
              history.FormatLevel(history.GetChannelLevel(0), false).ToUTF8String());

    // Control-click on a channel of the first meter: only its held values restart.
    ZInputEvent up;
    up.kind = ZInputKind::MouseUp;
    up.button = ZMouseButton::Left;
    up.modifiers = kModifierCtrl;
    EXPECT_GT(history.GetMaximum(), 0.0);
    EXPECT_TRUE(first.GetChannelControl(0)->OnInputEvent(up));
    EXPECT_DOUBLE_EQ(history.GetMaximum(), 0.0);
    EXPECT_GT(otherHistory.GetMaximum(), 0.0);
    // A plain click restarts every meter of the time graph.
    history.FeedChannels(block, 4800, 2);
    up.modifiers = 0;
    first.GetChannelControl(1)->OnInputEvent(up);
    EXPECT_DOUBLE_EQ(history.GetMaximum(), 0.0);
    EXPECT_DOUBLE_EQ(otherHistory.GetMaximum(), 0.0);
    graph.DetachFeed(otherHistory, nullptr, nullptr);
}

TEST_F(ZChannelPanelTest, AMeterAndItsControlsMayGoInEitherOrder)
{
    {
        ZChannelPanel shortLived(ZString("Short"), history);
        graph.AddMeterPanel(shortLived);
        graph.DetachFeed(history, &shortLived, nullptr);
    }
    // The controls outlive their meter and are destroyed with the panel.
    delete panel_->FindChild(ZString("Short"));
    ZChannelPanel longLived(ZString("Long"), history);
    graph.AddMeterPanel(longLived);
    delete longLived.GetPanel();
    EXPECT_EQ(longLived.GetPanel(), nullptr);
    EXPECT_EQ(longLived.GetChannelSlots(), 0);
    longLived.ProcessUpdate();
    longLived.ApplySettings();
    graph.DetachFeed(history, &longLived, nullptr);
}

TEST(ZTimeGraphFactory, FeedsMadeAfterTheFactoryIsInstalledShowInTheTimeGraph)
{
    ZTimeGraph::InstallDisplayFactory();
    {
        ZTimeGraph graph;
        ZGainReductionFeed feed;
        feed.Create(ZString("Reduction"), ZString("Reduction curve"));
        ASSERT_NE(dynamic_cast<ZChannelPanel*>(feed.GetMeterPanel()), nullptr);
        ASSERT_NE(dynamic_cast<ZTimeGraphLayer*>(feed.GetGraphLayer()), nullptr);
        feed.Attach(graph);
        EXPECT_EQ(graph.GetMeters().size(), 1u);
        EXPECT_EQ(graph.GetGraphs().size(), 1u);
        EXPECT_EQ(feed.GetHistory()->GetOwner(), &graph);
        // The audio thread's path through the time graph's activity test into the history.
        graph.active = true;
        graph.Setup(2, 48000.0);
        const std::vector<float> gains(512, 0.5f);
        const float* block[2] = {gains.data(), gains.data()};
        EXPECT_REALTIME_SAFE(feed.FeedAll(block, 512, 2));
        EXPECT_DOUBLE_EQ(feed.GetHistory()->GetMaximum(), 0.5);
        feed.Detach();
        EXPECT_TRUE(graph.GetCurves().empty());
        feed.Attach(graph);
    }
    ZTimeGraphDisplay::factory = nullptr;
}
}  // namespace timegraphtest
