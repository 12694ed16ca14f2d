// The tuner display's read-outs: the cents text, the bar and text colours at the tuning boundaries, the string
// colours, which view shows, and a disabled or silent tuner's picture.
#include "library/gui/analysers/ZTunerDisplay.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/window/ZInputEvent.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tunerdisplaytest
{
TEST(ZTunerDisplayText, CentsRoundToTheNearestAndZeroReadsOk)
{
    const struct
    {
        double deviation;
        const char* text;
    } cases[] = {{0.0, "ok"}, {0.004, "ok"}, {-0.004, "ok"}, {-0.01, "-1"}, {0.2345, "+23"}, {-0.5, "-50"}};
    for (const auto& c : cases)
        EXPECT_EQ(ZTunerDisplay::CentsText(c.deviation).ToUTF8String(), c.text) << c.deviation;
}

TEST(ZTunerDisplayText, ColoursTurnFromGreenTowardsBlueOrRedOverAnEighthOfASemitone)
{
    // In tune within two cents either way.
    EXPECT_EQ(ZTunerDisplay::BarColor(-0.01), 0xF03F7F4Bu);
    EXPECT_EQ(ZTunerDisplay::BarColor(0.02), 0xF03F7F4Bu);
    EXPECT_EQ(ZTunerDisplay::BarColor(-0.03), 0xF07F4040u);
    EXPECT_EQ(ZTunerDisplay::BarColor(0.03), 0xF03F647Fu);
    EXPECT_EQ(ZTunerDisplay::TextColor(0.0), 0xFF3F7F4Bu);
    EXPECT_EQ(ZTunerDisplay::TextColor(0.125), 0xFF3F647Fu);
    EXPECT_EQ(ZTunerDisplay::TextColor(-0.3), 0xFF7F4040u);
    // -1 cent: w = 20, each component (green * 235 + base * 20) >> 8, alpha 254.
    const uint32_t expected = (254u << 24) | (((63u * 235 + 127u * 20) >> 8) << 16) |
                              (((127u * 235 + 64u * 20) >> 8) << 8) | ((75u * 235 + 64u * 20) >> 8);
    EXPECT_EQ(ZTunerDisplay::TextColor(-0.01), expected);
}

TEST(ZTunerDisplayText, StringColoursStepTheHueBy47)
{
    const uint8_t hues[] = {255, 208, 161, 114, 67, 20};
    for (int32_t i = 0; i < 6; ++i)
    {
        ZColor expected;
        expected.FromHSV(hues[i], 128, 128);
        EXPECT_EQ(ZTunerDisplay::IndexColor(i, 128, 128).GetARGB(), expected.GetARGB() | 0xFF000000u) << i;
    }
    EXPECT_EQ(ZTunerDisplay::IndexColor(-3, 128, 128).GetARGB(), ZTunerDisplay::IndexColor(0, 128, 128).GetARGB());
}

class ZTunerDisplayTest : public texttest::FontTest
{
protected:
    // The display over a dark background; returns how many pixels it changed.
    int32_t PaintCount(ZTunerDisplay& display)
    {
        ZBitmap picture(200, 100);
        picture.Fill(ZColor(0xFF101418u));
        texttest::StyledDrawer drawer(picture);
        SelectRoboto(font_, -11);
        drawer.fonts = {&font_};
        drawer.colors = {ZColor(0xFFFFFFFFu), ZColor(0xFF40A0FFu)};
        display.Paint(drawer, ZRect{0, 0, 199, 99});
        int32_t changed = 0;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x)
                changed += picture.PixelAt(x, y) != 0xFF101418u ? 1 : 0;
        return changed;
    }
    void TearDown() override
    {
        font_.Clear();
        FontTest::TearDown();
    }
    ZFont font_;
    ZControl root_{nullptr, ZString("root")};
    ZTunerFeed feed_;
};

TEST_F(ZTunerDisplayTest, ASilentTunerDrawsNothingAndADisabledOneSaysSo)
{
    auto* display = new ZTunerDisplay(&root_, feed_);
    display->SetSize(200, 100);
    EXPECT_FALSE(display->ShowsPolyView());
    // No pitch yet.
    EXPECT_EQ(PaintCount(*display), 0);
    feed_.GetSettings().tunerEnabled = false;
    EXPECT_GT(PaintCount(*display), 0);
    // A click switches it back on.
    ZInputEvent click;
    click.kind = ZInputKind::MouseDown;
    click.button = ZMouseButton::Left;
    EXPECT_TRUE(display->OnInputEvent(click));
    EXPECT_TRUE(feed_.GetSettings().tunerEnabled);
}

TEST_F(ZTunerDisplayTest, WithoutTheAutomaticViewTheStringsShowAndNoNoteDrawsNothing)
{
    auto* display = new ZTunerDisplay(&root_, feed_);
    display->SetSize(200, 100);
    display->displayFlags = ZTunerDisplay::kSideBySide;
    EXPECT_TRUE(display->ShowsPolyView());
    // Six strings, none sounding: their names, dimmed.
    EXPECT_GT(PaintCount(*display), 0);
    feed_.GetSettings().stringNotes.fill(-1);
    EXPECT_EQ(PaintCount(*display), 0);
    display->displayFlags |= ZTunerDisplay::kNoPolyView;
    EXPECT_FALSE(display->ShowsPolyView());
}

TEST_F(ZTunerDisplayTest, AFeedGoingFirstLeavesItsDisplaysEmpty)
{
    auto feed = std::make_unique<ZTunerFeed>();
    auto* display = new ZTunerDisplay(&root_, *feed);
    feed.reset();
    EXPECT_EQ(display->GetFeed(), nullptr);
    EXPECT_FALSE(display->ShowsPolyView());
}
// Which analyses the handed-over audio reaches: the note only while the tuner is on, the strings while the
// string tuner is on or, for a note display, with the tuner; nothing is handed over while both are off.
TEST(ZTunerFeedTest, TheEnableFlagsChooseTheAnalysesFed)
{
    ZTunerFeed feed;
    feed.Prepare(48000.0);
    ZControl root(nullptr, ZString("root"));
    new ZTunerDisplay(&root, feed);
    std::vector<float> sine(2048);
    int64_t phase = 0;
    const auto feedSecond = [&]
    {
        for (int32_t b = 0; b < 24; ++b)
        {
            for (float& x : sine)
                x = 0.5f * float(std::sin(2.0 * 3.14159265358979 * 220.0 * double(phase++) / 48000.0));
            const float* channels[1] = {sine.data()};
            feed.FeedAudio(channels, channels, 2048, 1);
            feed.AnalyzePending();
        }
    };
    double frequency = 0.0, deviation = 0.0;
    ZString name;
    feed.GetSettings().tunerEnabled = false;
    feedSecond();
    EXPECT_FALSE(feed.GetDetector().GetNote(frequency, deviation, name));
    feed.GetSettings().tunerEnabled = true;
    feedSecond();
    ASSERT_TRUE(feed.GetDetector().GetNote(frequency, deviation, name));
    EXPECT_EQ(name.ToUTF8String(), "A3");
    // Both off: after the tick that sees it, the audio thread hands nothing over.
    feed.GetSettings().tunerEnabled = false;
    feed.GetSettings().polyTunerEnabled = false;
    feed.AnalyzePending();
    const float* channels[1] = {sine.data()};
    feed.FeedAudio(channels, channels, 2048, 1);
    EXPECT_EQ(feed.AnalyzePending(), 0);
    EXPECT_EQ(feed.GetDropped(), 0);
}

class CountingTunerDisplay : public ZTunerDisplay
{
public:
    using ZTunerDisplay::ZTunerDisplay;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override
    {
        ++paints;
        ZTunerDisplay::Paint(drawer, clip);
    }
    mutable int32_t paints = 0;
};

class ZTunerDisplayRepaintTest : public gui_test::ZGuiFixture
{
};

// Refresh requests repaint a display only while the tuner it shows is on; switched off it repaints once to say so,
// and again only when it moves, grows or hides.
TEST_F(ZTunerDisplayRepaintTest, ASwitchedOffTunerIgnoresRefreshRequests)
{
    ZTunerFeed feed;
    ZControl& window = MakeWindow(240, 120);
    auto* background = new gui_test::ZTestBox(&window, "background", ZColor(0xFF202020u));
    background->SetBounds(0, 0, 240, 120);
    auto* mono = new CountingTunerDisplay(&window, feed, true, true);
    auto* poly = new CountingTunerDisplay(&window, feed, false, true);
    mono->SetBounds(0, 0, 120, 120);
    poly->SetBounds(120, 0, 120, 120);
    Open(window);
    Tick();
    const auto refresh = [&]
    {
        mono->paints = poly->paints = 0;
        mono->Invalidate();
        poly->Invalidate();
        Tick();
        return std::pair{mono->paints, poly->paints};
    };
    EXPECT_EQ(refresh(), std::pair(1, 1));
    // The note display follows "TunerEnabled", the strings' display "PolyTunerEnabled".
    feed.GetSettings().tunerEnabled = false;
    EXPECT_EQ(refresh(), std::pair(1, 1));  // the picture that says it is off
    EXPECT_EQ(refresh(), std::pair(0, 1));
    EXPECT_EQ(refresh(), std::pair(0, 1));
    feed.GetSettings().polyTunerEnabled = false;
    EXPECT_EQ(refresh(), std::pair(0, 1));
    EXPECT_EQ(refresh(), std::pair(0, 0));
    // Moved, it paints its new place once.
    mono->SetBounds(0, 10, 120, 100);
    Tick();
    EXPECT_EQ(refresh(), std::pair(0, 0));
    // A click switches it on: it paints at once and follows refreshes again.
    mono->paints = 0;
    ZInputEvent click;
    click.kind = ZInputKind::MouseDown;
    click.button = ZMouseButton::Left;
    EXPECT_TRUE(mono->OnInputEvent(click));
    Tick();
    EXPECT_EQ(mono->paints, 1);
    EXPECT_EQ(refresh(), std::pair(1, 0));
    // Off and hidden, the area it covered is painted again by what lies beneath.
    feed.GetSettings().tunerEnabled = false;
    refresh();
    background->paints = 0;
    mono->SetVisible(false);
    Tick();
    EXPECT_GT(background->paints, 0);
}
}  // namespace tunerdisplaytest
