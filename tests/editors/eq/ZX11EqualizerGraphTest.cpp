// The equaliser graph in a real X server: a band point dragged with the pointer through XTest moves the band and
// its response peak on screen, and a band-label strip shows its boxes, the pictures captured from the server.
#include "library/dsp/sidechain/ZSideChainFilter.h"
#include "library/editors/eq/ZEqBandLabels.h"
#include "library/editors/eq/ZEqualizerGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/params/eqbands/ZEqBandParameters.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The tests call OpenEditor() themselves instead of it running in SetUp, so a test can fill
// labels_ before the editor exists. Item, labels and filter are members that the editor works on
// directly, so a test changes them and then reads the result from a window capture.
class X11EqualizerGraphTest : public controls_x11::X11ControlsTest
{
protected:
    void OpenEditor()
    {
        OpenSystem(0);
        filter_.SetDefaults();
        filter_.sideChainEqOn = true;
        filter_.equalizer.bandCount = 6;
        bands_.CreateForBands(filter_.equalizer, ZString());
        filter_.equalizer.SetupBands(false);
        filter_.UpdateFilters(48000.0);
        filter_.UpdateEq();
        item_ = std::make_unique<ZEqualizerGraphItem>(filter_.equalizer, &bands_);
        window_ = std::make_unique<ZControl>(nullptr, ZString("window"));
        window_->SetRoot(root_);
        window_->SetBounds(0, 0, kWidth, kHeight);
        window_->AddLayout<ZOverlayLayout>(true);
        editor_ = new ZGraphEditorControl(window_.get(), ZString("Equalizer"));
        window_->GetLayouts().back()->Add(*editor_);
        editor_->AddItem(*item_, true);
        editor_->AddItem(labels_, false);
        item_->SetUpAxes(*editor_);
        window_->SetControlType(ZControlType::Window);
        window_->MakeWindow(nullptr, ZString("equalizer"), ZPoint{60, 60}, kWidth, kHeight, ZNativeWindowOptions{});
        window_->GetPaintHook().SetStyle(style_.get());
        window_->ComputeMinimumSizes();
        window_->Relayout();
        window_->Show();
        // ASSERT_TRUE returns from the enclosing function, so OpenEditor has to stay void.
        ASSERT_TRUE(RunUntilPainted(*window_));
    }
    // Pumps the event loop for a fixed number of rounds, for steps that have no state to poll;
    // where there is one, the tests use RunUntil.
    void Settle(int32_t rounds = 10)
    {
        for (int32_t i = 0; i < rounds; ++i)
            system_->RunOnce(20);
    }
    void TearDown() override
    {
        // The window goes first because its editor still refers to item_, which in turn was built
        // on filter_ and bands_.
        window_.reset();
        item_.reset();
        X11ControlsTest::TearDown();
    }

    static constexpr int32_t kWidth = 560, kHeight = 320;
    ZSideChainFilter filter_;
    ZEqBandParameterList bands_;
    std::unique_ptr<ZEqualizerGraphItem> item_;
    ZEqBandLabels labels_;
    ZGraphEditorControl* editor_ = nullptr;
};

TEST_F(X11EqualizerGraphTest, ABandDraggedWithThePointerRaisesItsPeakOnScreen)
{
    OpenEditor();
    const ZBitmap before = Capture(window_->GetNativeId());
    ASSERT_EQ(before.GetWidth(), kWidth);
    SaveShot(before, "equalizer-graph-x11-before.png");

    const ZPoint pixel = item_->PixelOfBand(3);
    // Screen y grows downwards, so subtracting 60 drags the band up.
    const ZPoint from = ScreenPoint(*editor_, pixel.x, pixel.y), to{from.x - 40, from.y - 60};
    host_.FakeMotion(from.x, from.y);
    Settle();
    host_.FakeButton(1, true);
    Settle();
    for (int32_t step = 1; step <= 5; ++step)
    {
        // Multiplying before dividing keeps the steps exact: x moves by -8, -16 and so on to -40,
        // y by -12 to -60, so the last step lands on the target.
        host_.FakeMotion(from.x + (to.x - from.x) * step / 5, from.y + (to.y - from.y) * step / 5);
        Settle(3);
    }
    host_.FakeButton(1, false);
    // The release arrives through the server, so the band's value is read only once no band is
    // pressed.
    ASSERT_TRUE(RunUntil([&] { return item_->GetPressedBand() < 0; }));
    const ZEqBand& band = filter_.equalizer.GetBand(3);
    // The plot's height covers 48 dB. A plot 288 pixels high would give 6 pixels per dB, making
    // the 60 pixel drag 10 dB with a third of a dB tolerance. The check takes the band to start at
    // 0.
    const double pixelsPerDb = (editor_->GetPlotRect().bottom - editor_->GetPlotRect().top) / 48.0;
    EXPECT_NEAR(band.y, 60 / pixelsPerDb, 2 / pixelsPerDb);
    // The GUI tick redesigns the equaliser; the next paint draws the raised response.
    ASSERT_TRUE(RunUntil([&] { return !filter_.equalizer.bandsChanged.load(); }));
    editor_->Invalidate();
    ASSERT_TRUE(RunUntilPainted(*window_));
    const ZBitmap after = Capture(window_->GetNativeId());
    SaveShot(after, "equalizer-graph-x11-after.png");
    EXPECT_GT(controls_x11::CountDiffering(before, after, 40), 500);
    const ZPoint moved = item_->PixelOfBand(3);
    const ZPoint o = editor_->GetOriginInWindow();
    // PixelOfBand is relative to the editor while the capture covers the window, hence the added
    // origin. The mask leaves the top byte out of the comparison.
    EXPECT_NE(after.PixelAt(o.x + moved.x, o.y + moved.y) & 0xFFFFFF,
              before.PixelAt(o.x + moved.x, o.y + moved.y) & 0xFFFFFF);
}

TEST_F(X11EqualizerGraphTest, TheBandLabelsShowTheirBoxesOnScreen)
{
    // Band edges are log10 of the frequency: 100 Hz is 2 and 1 kHz is 3.
    ZBoundDouble low(ZValueBinding<double>(std::log10(100.0)), ZEqualizer::kMinX, ZEqualizer::kMaxX);
    ZBoundDouble high(ZValueBinding<double>(std::log10(1000.0)), ZEqualizer::kMinX, ZEqualizer::kMaxX);
    low.Set(std::log10(100.0));
    high.Set(std::log10(1000.0));
    bool shown = false;
    auto entry = std::make_unique<ZEqBandLabel>();
    entry->name = ZString("Low mids");
    entry->lower = &low;
    entry->upper = &high;
    entry->color = ZColor(40, 160, 90);
    entry->row = 1;
    // Captured by reference, so flipping the flag later shows the label without touching the
    // entry.
    entry->visible = [&shown] { return shown; };
    labels_.fillOpacity = 0.7;
    labels_.Add(std::move(entry));
    OpenEditor();
    const ZBitmap hidden = Capture(window_->GetNativeId());
    shown = true;
    // A plain bool notifies nobody, so the repaint is requested by hand.
    editor_->Invalidate();
    ASSERT_TRUE(RunUntilPainted(*window_));
    const ZBitmap visible = Capture(window_->GetNativeId());
    SaveShot(visible, "equalizer-band-labels-x11.png");
    // The box: from 100 Hz to 1 kHz (a third of the plot's width), one row above the bottom row.
    const ZRect plot = editor_->GetPlotRect();
    const ZPoint o = editor_->GetOriginInWindow();
    // With a plot 540 pixels wide the box runs from 120 to 300; the 3 pixel inset keeps the
    // samples off its borders, at 123 to 297.
    const int32_t x0 = o.x + plot.left + (plot.right - plot.left) * 2 / 9 + 3;
    const int32_t x1 = o.x + plot.left + (plot.right - plot.left) * 5 / 9 - 3;
    const int32_t h = labels_.rowHeight;
    // Middle of row 1: with a row height of 16 that row spans 32 to 16 pixels above the bottom,
    // and y is 24 above it.
    const int32_t y = o.y + plot.bottom - h - h / 2;
    int32_t changed = 0, outside = 0;
    for (int32_t x = x0; x <= x1; ++x)
    {
        changed += (visible.PixelAt(x, y) & 0xFFFFFF) != (hidden.PixelAt(x, y) & 0xFFFFFF) ? 1 : 0;
        // Two rows higher nothing may change, which shows that the box stays within its own row.
        outside += (visible.PixelAt(x, y - 2 * h) & 0xFFFFFF) != (hidden.PixelAt(x, y - 2 * h) & 0xFFFFFF) ? 1 : 0;
    }
    // A tenth of the samples may keep their old colour.
    EXPECT_GT(changed, (x1 - x0) * 9 / 10);
    EXPECT_EQ(outside, 0);
}
}  // namespace
