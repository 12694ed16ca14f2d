// The harmonic bars in an editing graph of an offscreen window painted by the built-in style: bars drawn with the
// pointer set the generator's harmonics and its rendered spectrum follows them (FFT, within 0.1 dB); octave labels;
// a graph narrower than the harmonic count draws no bars; fine Ctrl drags on one bar; Ctrl right drags reset.
#include "library/gui/generators/ZHarmonicBarItem.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/values/ZGuiSeams.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
int32_t DifferingPixels(const ZBitmap& a, const ZBitmap& b)
{
    int32_t n = 0;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
            n += (a.PixelAt(x, y) & 0xFFFFFFu) != (b.PixelAt(x, y) & 0xFFFFFFu);
    return n;
}

class HarmonicBarItemTest : public controltest::StyledControlFixture
{
protected:
    void TearDown() override
    {
        // The bars outlive the windows here: their menus go first.
        bars_.Magnitudes.CloseMenu();
        StyledControlFixture::TearDown();
    }
    ZGraphEditorControl& OpenBars(int32_t count, int32_t widthPx = 520, int32_t heightPx = 260)
    {
        generator_.HarmonicCount = count;
        generator_.PendingHarmonics.Reset();
        bars_.Magnitudes.Bind(generator_.PendingHarmonics.Magnitudes, &generator_.HarmonicCount);
        ZControl& window = MakeStyledWindow(widthPx, heightPx);
        window.AddLayout<ZOverlayLayout>(true);
        editor_ = new ZGraphEditorControl(&window, ZString("Magnitudes"));
        window.GetLayouts().back()->Add(*editor_);
        editor_->AddItem(bars_.Magnitudes, true);
        OpenStyled(window);
        editor_->Layout();
        Repaint();
        return *editor_;
    }
    void Repaint()
    {
        editor_->Invalidate();
        Tick();
    }
    // The window point over bar i at value v.
    ZPoint At(int32_t i, double v) const
    {
        const double n = double(generator_.HarmonicCount);
        const ZPoint o = editor_->GetOriginInWindow();
        return ZPoint{o.x + int32_t(std::lround(editor_->NormalToPixelX((double(i) + 0.5) / n))),
                      o.y + int32_t(std::lround(editor_->NormalToPixelY(v)))};
    }
    // A right press and release on bar i at value v, handed to the magnitude item in the editor's coordinates.
    void RightClick(int32_t i, double v, uint32_t keys)
    {
        const ZPoint w = At(i, v), o = editor_->GetOriginInWindow();
        for (const ZInputKind kind : {ZInputKind::MouseDown, ZInputKind::MouseUp})
        {
            ZInputEvent event;
            event.kind = kind;
            event.button = ZMouseButton::Right;
            event.x = w.x - o.x;
            event.y = w.y - o.y;
            event.modifiers = keys | (kind == ZInputKind::MouseDown ? kModifierRight : 0);
            bars_.Magnitudes.OnMouseEvent(*editor_, event);
        }
    }
    double PixelValue() const { return 1.0 / double(editor_->GetPlotRect().bottom - editor_->GetPlotRect().top); }

    ZSignalGenerator generator_;
    ZHarmonicBars bars_;
    ZGraphEditorControl* editor_ = nullptr;
};

// Eight bars drawn one by one; the harmonics-mode cycle then holds each harmonic at the square of its magnitude
// relative to the fundamental.
TEST_F(HarmonicBarItemTest, BarsDrawnWithThePointerSetTheSpectrum)
{
    OpenBars(16);
    const double targets[8] = {1.0, 0.5, 0.8, 0.25, 0.6, 0.1, 0.9, 0.35};
    controls_test::EventCounter<ZEvent32> changes(bars_.Magnitudes.GetChangeEvent());
    for (int32_t i = 0; i < 8; ++i)
    {
        const ZPoint p = At(i, targets[i]);
        Press(p.x, p.y);
        Release(p.x, p.y);
        EXPECT_NEAR(generator_.PendingHarmonics.Magnitudes[i], targets[i], 1.5 * PixelValue()) << i;
    }
    EXPECT_EQ(changes.count, 8);
    Repaint();
    controls_test::SaveScreenshot(Screen(), "harmonic_bars");

    generator_.Mode = ZSignalGenerator::kModeHarmonics;
    generator_.CommitSettings();
    generator_.Update();
    std::vector<float> cycle(generator_.WaveTable, generator_.WaveTable + 8192);
    ZRealFFT fft;
    ASSERT_TRUE(fft.SetSize(8192));
    fft.Forward(cycle.data());
    auto amplitude = [&](int32_t k)
    { return std::hypot(double(cycle[size_t(2 * k)]), double(cycle[size_t(2 * k + 1)])); };
    const double m1 = generator_.PendingHarmonics.Magnitudes[0];
    for (int32_t k = 2; k <= 8; ++k)
    {
        const double m = generator_.PendingHarmonics.Magnitudes[k - 1];
        const double expected = 40.0 * std::log10(m / m1);
        EXPECT_NEAR(20.0 * std::log10(amplitude(k) / amplitude(1)), expected, 0.1) << k;
    }
    // The harmonics left at 0 stay silent.
    for (int32_t k = 9; k <= 16; ++k)
        EXPECT_LT(amplitude(k), amplitude(1) * 1e-4) << k;
}

TEST_F(HarmonicBarItemTest, OctaveHarmonicsAreLabelled)
{
    struct Label
    {
        int32_t index;
        const char* text;
    };
    for (const Label& l : {Label{0, "Fundamental"}, Label{1, "+1 oct"}, Label{2, ""}, Label{3, "+2 oct"},
                           Label{7, "+3 oct"}, Label{15, "+4 oct"}, Label{31, "+5 oct"}, Label{30, ""}})
        EXPECT_EQ(ZHarmonicBarItem::LabelOf(l.index).ToUTF8String(), std::string(l.text)) << l.index;
    bars_.RebuildLabels(32);
    ASSERT_EQ(bars_.Scale->GetLabels().size(), 33u);
}

// With more harmonics than the plot has pixels no bar is drawn: the picture does not change with the values.
TEST_F(HarmonicBarItemTest, AGraphNarrowerThanTheHarmonicCountDrawsNoBars)
{
    OpenBars(256, 200, 120);
    ASSERT_LT(editor_->GetPlotRect().right - editor_->GetPlotRect().left, 256);
    const ZBitmap before(Screen());
    for (int32_t i = 0; i < 256; ++i)
        generator_.PendingHarmonics.Magnitudes[i] = 0.7f;
    Repaint();
    EXPECT_EQ(DifferingPixels(before, Screen()), 0);
}

// A Ctrl drag changes only the bar where it began, by 0.001 of the range per pixel; a Ctrl right drag resets
// every bar it passes.
TEST_F(HarmonicBarItemTest, FineDragsAndResettingDrags)
{
    OpenBars(8);
    for (int32_t i = 0; i < 8; ++i)
        generator_.PendingHarmonics.Magnitudes[i] = 0.5f;
    const ZPoint p = At(3, 0.5);
    Press(p.x, p.y, kModifierCtrl);
    MoveHeld(p.x + 150, p.y - 40, kModifierCtrl);
    Release(p.x + 150, p.y - 40, kModifierCtrl);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(generator_.PendingHarmonics.Magnitudes[i], i == 3 ? 0.54 : 0.5, 1e-6) << i;

    const ZPoint from = At(1, 0.2), to = At(5, 0.9);
    Press(from.x, from.y, kModifierCtrl, ZMouseButton::Right);
    MoveHeld(to.x, to.y, kModifierCtrl, kModifierRight);
    Release(to.x, to.y, kModifierCtrl, ZMouseButton::Right);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(generator_.PendingHarmonics.Magnitudes[i], i >= 1 && i <= 5 ? 0.0 : i == 3 ? 0.54 : 0.5, 1e-6) << i;
}
}  // namespace

namespace
{
class SwapScope
{
public:
    explicit SwapScope(bool on) { SetSwapModifiedClicks(on); }
    ~SwapScope() { SetSwapModifiedClicks(false); }
};

// A plain right press opens the menu, Ctrl alone resets at once, Ctrl and Shift open the menu; the swap exchanges
// them. "Default value" resets the bar it was opened on; "Help" only with a help text.
TEST_F(HarmonicBarItemTest, TheRightButtonResetsOrOpensTheParameterMenu)
{
    OpenBars(8);
    ZHarmonicBarItem& bars = bars_.Magnitudes;
    auto fill = [&]
    {
        for (int32_t i = 0; i < 8; ++i)
            generator_.PendingHarmonics.Magnitudes[i] = 0.5f;
    };
    struct Case
    {
        bool swap;
        uint32_t keys;
        bool resets;
    };
    for (const Case& c :
         {Case{false, 0, false}, Case{false, kModifierCtrl, true}, Case{false, kModifierCtrl | kModifierShift, false},
          Case{true, 0, true}, Case{true, kModifierCtrl, false}})
    {
        SCOPED_TRACE(testing::Message() << c.swap << " " << c.keys);
        SwapScope swap(c.swap);
        fill();
        bars.CloseMenu();
        const ZPopupMenu* before = bars.GetMenu();
        // Straight to the item: an open menu window would take the window's input.
        RightClick(2, 0.8, c.keys);
        EXPECT_EQ(generator_.PendingHarmonics.Magnitudes[2], c.resets ? 0.0f : 0.5f);
        EXPECT_EQ(bars.GetMenu() != before && bars.GetMenu() != nullptr, !c.resets);
    }
    ZPopupMenu* menu = bars.GetMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetItems().ItemCount(), 1);
    menu->Choose(0);
    EXPECT_EQ(generator_.PendingHarmonics.Magnitudes[2], 0.0f);
    EXPECT_EQ(generator_.PendingHarmonics.Magnitudes[3], 0.5f);
    // With a help text the menu offers "Help" too.
    bars.CloseMenu();
    editor_->SetHelp(ZString("<name>Magnitudes</name>"));
    RightClick(4, 0.8, 0);
    ASSERT_NE(bars.GetMenu(), nullptr);
    EXPECT_EQ(bars.GetMenu()->GetItems().ItemCount(), 2);
}

// A press beyond the last bar edits nothing and is not the item's; a release without a press is not the item's.
TEST_F(HarmonicBarItemTest, PressesBesideTheBarsAreNotTaken)
{
    OpenBars(8);
    ZInputEvent release;
    release.kind = ZInputKind::MouseUp;
    release.button = ZMouseButton::Left;
    EXPECT_FALSE(bars_.Magnitudes.OnMouseEvent(*editor_, release));
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    press.x = editor_->GetPlotRect().right + 3;
    press.y = editor_->GetPlotRect().top + 5;
    EXPECT_FALSE(bars_.Magnitudes.OnMouseEvent(*editor_, press));
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(generator_.PendingHarmonics.Magnitudes[i], i == 0 ? 1.0f : 0.0f);
}
}  // namespace
