// The graph editor's frame: its zoom bars moving the visible window, the ranges of its first item, items that
// outlive it, layers of their own only on the software drawer, the label formatters, and the bitmap item painting
// its picture over the plot area.
#include "library/gui/controls/graph/ZGraphEditor.h"
#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/graph/ZGraphBitmapItem.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
// The tests attach small items to a graph editor, move its zoom bars or resize it, and then check
// ranges, paint counts and pixels of a bitmap it was painted into. Items are owned by the tests
// and added by reference, so either the item or the editor may go first, and both orders are
// tried. Whether an item gets a layer depends on the global setting enable, which the main fixture
// puts back after each test. The last test paints in a styled window and reads the screen's pixels
// instead.
class RangedItem final : public ZGraphItem
{
public:
    RangedItem(double x0, double x1, double y0, double y1) : range_{x0, x1, y0, y1} {}
    void Paint(ZGraphItemHost&, ZDrawer&) override { ++paints; }
    void GetDefaultRange(double& a, double& b, double& c, double& d) const override
    {
        a = range_[0];
        b = range_[1];
        c = range_[2];
        d = range_[3];
    }
    void OnAttached(ZGraphItemHost&) override { ++attached; }
    int32_t paints = 0;
    int32_t attached = 0;

private:
    // First and last x, then first and last y, in the order GetDefaultRange hands them out: 20,
    // 20000, -60, 6 means x from 20 to 20000 and y from -60 to 6.
    double range_[4];
};

// Stretched pictures are filtered: within a few steps of a colour.
bool near(uint32_t p, uint32_t q)
{
    // Shifts 0, 8 and 16 compare blue, green and red. Alpha is left out, so 0xFF0000 and
    // 0xFFFF0000 count as the same colour. The channels are made signed before the subtraction,
    // which would otherwise wrap for a smaller first value. A difference of 16 passes, 17 does
    // not.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int32_t((p >> shift) & 255) - int32_t((q >> shift) & 255)) > 16)
            return false;
    return true;
}

class GraphEditorTest : public ::testing::Test
{
protected:
    // The editor painted alone, 60 x 40 on black.
    static void PaintOnBlack(ZGraphEditor& editor, ZBitmap& target)
    {
        // Starting from black again on each call keeps an earlier painting from showing through.
        // Rectangles include their last pixel, so 60 x 40 ends at 59, 39.
        target.SetSize(60, 40);
        target.Fill(ZColor(0xFF000000u));
        ZDrawerToZBitmap drawer(target);
        editor.Paint(drawer, ZRect{0, 0, 59, 39});
    }

    // The setting is shared by the whole process, so a test that stores 0 or 1 would change the
    // later ones without this pair. The member's initial 2 is overwritten here before a test body
    // runs.
    void SetUp() override { enable_ = GetGUIConfiguration().enable.load(); }
    void TearDown() override { GetGUIConfiguration().enable.store(enable_); }
    int32_t enable_ = 2;
};

TEST_F(GraphEditorTest, TheFirstItemGivesTheRangesAndTheZoomBarsMoveTheVisibleWindow)
{
    ZGraphEditor editor(nullptr, ZString("graph"));
    EXPECT_EQ(editor.GetControlType(), ZControlType::Display);
    EXPECT_EQ(editor.GetZoomerX().GetName(), ZString("ZoomerX"));
    EXPECT_EQ(editor.GetZoomerY().GetName(), ZString("ZoomerY"));
    EXPECT_DOUBLE_EQ(editor.GetZoomerX().GetMinimumPageSize(), 1e-8);
    // The two ranges differ in all four numbers, so the checks below would notice if the second
    // item replaced the first one's ranges.
    RangedItem first(20, 20000, -60, 6), second(0, 1, 0, 1);
    editor.AddItem(first, true);
    editor.AddItem(second, true);
    double a = 0, b = 0;
    editor.GetXRange(a, b);
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 20000);
    editor.GetYRange(a, b);
    EXPECT_EQ(a, -60);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(first.attached, 1);
    EXPECT_EQ(second.attached, 1);

    editor.GetZoomerX().ZoomIn(true, false);
    // One step keeps 0.8 of the range about its centre: 19980 * 0.8 = 15984 stay visible and 1998
    // are cut at each side, so the window runs from 2018 to 18002.
    const double page = (20000 - 20) * 0.8;
    EXPECT_NEAR(editor.GetVisibleValue(0), 20 + (20000 - 20 - page) / 2, 1e-6);
    EXPECT_NEAR(editor.GetVisibleValue(1) - editor.GetVisibleValue(0), page, 1e-6);
    EXPECT_TRUE(editor.GetHorizontalZoom().enabled);
    EXPECT_NEAR(editor.GetHorizontalZoom().factor, 0.8, 1e-12);
    EXPECT_FALSE(editor.GetVerticalZoom().enabled);
}

TEST_F(GraphEditorTest, ItemsOutliveTheEditorAndLayersComeOnlyWithSoftwareDrawing)
{
    // Declared outside the blocks, so that both items are still there to be asked after their
    // editor has been destroyed.
    RangedItem kept(0, 1, 0, 1), layered(0, 1, 0, 1);
    layered.SetWantsLayer(true);
    GetGUIConfiguration().enable.store(1);
    {
        ZGraphEditor editor(nullptr, ZString("graph"));
        editor.AddItem(layered, false);
        EXPECT_EQ(layered.GetLayerControl(), nullptr);
        // Taken out by hand, so the same item can join the next editor; further down the editor's
        // own end has to do the detaching.
        editor.RemoveItem(layered);
    }
    GetGUIConfiguration().enable.store(0);
    {
        ZGraphEditor editor(nullptr, ZString("graph"));
        editor.AddItem(kept, false);
        editor.AddItem(layered, false);
        ASSERT_NE(layered.GetLayerControl(), nullptr);
        EXPECT_EQ(layered.GetLayerControl()->GetParent(), &editor);
        // The layer covers the plot, so it must let the mouse through to the editor below it.
        EXPECT_TRUE(layered.GetLayerControl()->IsPointerPassive());
        // The editor paints the item without a layer; the layer paints its own.
        ZBitmap target(50, 50);
        ZDrawerToZBitmap drawer(target);
        editor.SetBounds(0, 0, 50, 50);
        editor.Relayout();
        editor.Paint(drawer, ZRect{0, 0, 49, 49});
        EXPECT_EQ(kept.paints, 1);
        EXPECT_EQ(layered.paints, 0);
        layered.GetLayerControl()->Paint(drawer, ZRect{0, 0, 9, 9});
        EXPECT_EQ(layered.paints, 1);
    }
    // Neither item was removed before its editor ended. Pointers left set here would point to a
    // destroyed editor and layer.
    EXPECT_EQ(kept.GetGraph(), nullptr);
    EXPECT_EQ(layered.GetGraph(), nullptr);
    EXPECT_EQ(layered.GetLayerControl(), nullptr);

    // An item deleted first takes its layer with it.
    ZGraphEditor editor(nullptr, ZString("graph"));
    auto doomed = std::make_unique<RangedItem>(0, 1, 0, 1);
    doomed->SetWantsLayer(true);
    editor.AddItem(*doomed, false);
    // Counted after the item was added and with enable still at 0, so the number includes the
    // layer, and one child fewer is expected once the item is gone.
    const size_t children = editor.GetChildren().size();
    doomed.reset();
    EXPECT_EQ(editor.GetChildren().size(), children - 1);
    EXPECT_TRUE(editor.GetItems().empty());
}

TEST_F(GraphEditorTest, LabelsArePercentTextsUnlessAFormatterIsSet)
{
    ZGraphEditor editor(nullptr, ZString("graph"));
    EXPECT_EQ(editor.FormatX(0.25), FormatPercent(0.25));
    // Both coordinates are exact in a float, so widening them to double gives the same percent
    // texts as the literals do.
    EXPECT_EQ(editor.FormatPointLabel(ZPointF{0.5f, 0.25f}), FormatPercent(0.5) + ZString("\n") + FormatPercent(0.25));
    editor.SetXValueFormatter(&FormatMillisecondsLabel);
    EXPECT_EQ(editor.FormatX(0.125), FormatMilliseconds(0.125));
    // Null brings the percent text back; it does not leave the label empty.
    editor.SetXValueFormatter(nullptr);
    EXPECT_EQ(editor.FormatX(0.125), FormatPercent(0.125));
}

TEST_F(GraphEditorTest, ABitmapItemPaintsItsPictureOverThePlotAreaInItsOpacity)
{
    ZGraphBitmapItem item;
    EXPECT_EQ(item.GetColor(), 0xFFFFFFu);
    EXPECT_FLOAT_EQ(item.GetAlpha(), 0.75f);
    EXPECT_EQ(item.GetLowestLevelDb(), -140.0);
    EXPECT_EQ(item.GetHighestLevelDb(), 0.0);
    EXPECT_EQ(&item.GetShownBitmap(), &item.GetOwnBitmap());
    item.GetOwnBitmap().SetSize(4, 4);
    item.GetOwnBitmap().Fill(ZColor(0xFFFF0000u));
    // At the default 0.75 red over black would come out near 191, which is 64 below full red and
    // too far for near().
    item.SetAlpha(1.0f);
    ZGraphEditor editor(nullptr, ZString("graph"));
    editor.SetBounds(0, 0, 60, 40);
    editor.Relayout();
    editor.AddItem(item, false);
    ZBitmap target;
    PaintOnBlack(editor, target);
    const ZRect area = editor.GetGraphArea();
    EXPECT_TRUE(near(target.PixelAt((area.left + area.right) / 2, (area.top + area.bottom) / 2), 0xFFFF0000u));
    ZBitmap other(2, 2);
    other.Fill(ZColor(0xFF00FF00u));
    item.UseBitmap(&other);
    PaintOnBlack(editor, target);
    EXPECT_TRUE(near(target.PixelAt((area.left + area.right) / 2, (area.top + area.bottom) / 2), 0xFF00FF00u));
}

// A sample shown by the bitmap item is drawn for the plot's size and the visible part, again only when that changes.
TEST_F(GraphEditorTest, ABitmapItemDrawsItsSampleForThePlotAndAgainOnlyOnAChange)
{
    ZSampleBuffer sample;
    sample.Allocate(2, 1000);
    sample.SetSampleRate(48000.0);
    for (int32_t i = 0; i < 1000; ++i)
    {
        // Channel 0 rises above the middle in the first half of the time alone and channel 1 lies
        // below the middle throughout, so the height of a coloured pixel tells which channel was
        // drawn.
        sample.GetChannel(0)[i] = i < 500 ? 0.5f : 0.0f;
        sample.GetChannel(1)[i] = -0.5f;
    }
    ZGraphEditor editor(nullptr, ZString("graph"));
    editor.SetBounds(0, 0, 60, 40);
    editor.Relayout();
    ZGraphBitmapItem item;
    item.SetAlpha(1.0f);
    item.SetWaveformColors(ZColor(0xFFFF0000u), ZColor(0xFF00FF00u));
    editor.AddItem(item, false);
    ZBitmap target;
    item.ShowSample(&sample, ZGraphBitmapItem::SampleView::Waveform, 0);
    PaintOnBlack(editor, target);
    const ZRect area = editor.GetGraphArea();
    // A reference to the item's own bitmap, so the checks below see each new drawing without
    // fetching it again.
    const ZBitmap& drawn = item.GetOwnBitmap();
    EXPECT_EQ(drawn.GetWidth(), area.right - area.left + 1);
    EXPECT_EQ(drawn.GetHeight(), area.bottom - area.top + 1);
    // Channel 0 alone: red where 0.5 lies over the first half, no green at -0.5.
    const int32_t h = drawn.GetHeight();
    // With 1 at the top and -1 at the bottom, 0.5 lies a quarter of the way down and -0.5 three
    // quarters: rows 10 and 30 for a height of 40. The top byte is the alpha, 0 where nothing was
    // drawn.
    EXPECT_NE(drawn.PixelAt(2, int32_t(0.25 * h)) >> 24, 0u);
    EXPECT_EQ(drawn.PixelAt(2, int32_t(0.75 * h)) >> 24, 0u);
    item.ShowSample(&sample, ZGraphBitmapItem::SampleView::Waveform, -1);
    PaintOnBlack(editor, target);
    EXPECT_EQ(drawn.PixelAt(2, int32_t(0.75 * h)), 0xFF00FF00u) << "every channel: the odd one in its colour";
    // Drawn again only when something it was drawn for changed.
    item.GetOwnBitmap().PixelAt(0, 0) = 0xFF123456u;
    PaintOnBlack(editor, target);
    EXPECT_EQ(drawn.PixelAt(0, 0), 0xFF123456u);
    // The sample object stays the same one, so a change of its contents has to be announced; the
    // mark alone must cause the new drawing.
    item.MarkSampleChanged();
    PaintOnBlack(editor, target);
    EXPECT_NE(drawn.PixelAt(0, 0), 0xFF123456u);
    // The spectrogram fills the plot.
    item.ShowSample(&sample, ZGraphBitmapItem::SampleView::Spectrogram, 0);
    item.GetSpectrogramSettings().floor = -100.0;
    PaintOnBlack(editor, target);
    EXPECT_EQ(drawn.GetWidth(), area.right - area.left + 1);
}

// A colour over the plot area, painted before the bitmap item.
class FlatItem final : public ZGraphItem
{
public:
    explicit FlatItem(uint32_t argb) : argb_(argb) {}
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override
    {
        // Copy replaces what was there instead of blending, so the area has exactly this colour
        // afterwards. The rectangle is in the editor's coordinates, which the layer test relies
        // on.
        drawer.FillRectangle(graph.GetGraphArea(), ZColor(argb_), ZBlendMode::Copy);
    }

private:
    uint32_t argb_;
};

TEST_F(GraphEditorTest, TheColourTintsThePictureAloneAndLeavesWhatLiesUnderItsClearPixels)
{
    ZGraphEditor editor(nullptr, ZString("graph"));
    editor.SetBounds(0, 0, 60, 40);
    editor.Relayout();
    FlatItem under(0xFF0000FFu);
    ZGraphBitmapItem item;
    item.SetAlpha(1.0f);
    item.SetColor(0xFF0000);
    // Left half white, right half clear.
    item.GetOwnBitmap().SetSize(8, 2);
    // Columns 0 to 3 are opaque white, which a red tint turns into pure red; columns 4 to 7 have
    // alpha 0 and must not pick up the tint.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x)
            item.GetOwnBitmap().PixelAt(x, y) = x < 4 ? 0xFFFFFFFFu : 0x00000000u;
    // Items are painted in the order they were added, so the blue has to go in first to lie under
    // the picture.
    editor.AddItem(under, false);
    editor.AddItem(item, false);
    ZBitmap target;
    PaintOnBlack(editor, target);
    const ZRect area = editor.GetGraphArea();
    const int32_t y = (area.top + area.bottom) / 2;
    // Two pixels in from either side keeps clear of the middle, where stretching mixes the white
    // and the clear half.
    EXPECT_TRUE(near(target.PixelAt(area.left + 2, y), 0xFF0000u));
    EXPECT_TRUE(near(target.PixelAt(area.right - 2, y), 0x0000FFu));
}

TEST_F(GraphEditorTest, ALayerCoversThePlotAreaAfterEveryLayoutAndPaintsInTheEditorsCoordinates)
{
    GetGUIConfiguration().enable.store(0);
    ZGraphEditor editor(nullptr, ZString("graph"));
    FlatItem layered(0xFF00FF00u);
    layered.SetWantsLayer(true);
    editor.AddItem(layered, false);
    ZControl& layer = *layered.GetLayerControl();
    // The second size shows that the layer follows a later layout and is not just placed once.
    for (const auto& [w, h] : {std::pair{50, 50}, std::pair{120, 70}})
    {
        editor.SetBounds(0, 0, w, h);
        editor.Relayout();
        const ZRect area = editor.GetGraphArea();
        EXPECT_EQ(layer.GetX(), area.left);
        EXPECT_EQ(layer.GetY(), area.top);
        EXPECT_EQ(layer.GetWidth(), area.right - area.left + 1);
        EXPECT_EQ(layer.GetHeight(), area.bottom - area.top + 1);
    }
    // A layer drawer starts at the layer; the item still fills exactly the plot area.
    layer.SetBounds(5, 7, layer.GetWidth() - 5, layer.GetHeight() - 7);
    ZBitmap target(120, 70);
    target.Fill(ZColor(0xFF000000u));
    ZDrawerToZBitmap whole(target);
    ZDrawerWithOffset atLayer(whole, ZPoint{5, 7});
    layer.Paint(atLayer, ZRect{0, 0, 10, 10});
    EXPECT_EQ(target.PixelAt(5, 7) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(target.PixelAt(0, 0) & 0xFFFFFFu, 0x00FF00u);
}

class GraphEditorPicture : public controltest::StyledControlFixture
{
};

TEST_F(GraphEditorPicture, AZoomedBitmapItemShowsItsVisiblePartAboveAndLeftOfTheZoomBars)
{
    ZControl& window = MakeStyledWindow(320, 220);
    auto* editor = new ZGraphEditor(&window, ZString("graph"));
    editor->SetBounds(10, 10, 300, 200);
    ZGraphBitmapItem item;
    // A picture of sixteen bands fading from blue to red, bright at the top.
    ZBitmap& picture = item.GetOwnBitmap();
    picture.SetSize(64, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
        {
            // The band value runs from 0 to 240 in steps of 16 and the light from 255 in the top
            // row down to 69 in the last. Column 8 of the top row, for example, has band 32, so
            // red 32 and blue 223.
            const uint32_t band = uint32_t(x / 4) * 16, light = uint32_t(255 - y * 6);
            picture.PixelAt(x, y) = 0xFF000000u | ((band * light / 255) << 16) | (((255 - band) * light / 255));
        }
    item.SetAlpha(1.0f);
    editor->AddItem(item, false);
    OpenStyled(window);
    // Two steps of 0.8 leave 0.64 of the width, so 0.18 is cut at each side.
    editor->GetZoomerX().ZoomIn(true, false);
    editor->GetZoomerX().ZoomIn(true, false);
    window.Invalidate();
    Tick();
    const ZBitmap& screen = Screen();
    controls_test::SaveScreenshot(screen, "graph_editor_zoomed_bitmap");
    const ZRect area = editor->GetGraphArea();
    // The plot area is given in the editor's coordinates and the screen in the window's, so the
    // origin is added before a pixel is read.
    const ZPoint origin = editor->GetOriginInWindow();
    // The zoom bars lie outside the plot area, the picture within it.
    const ZControl& bar = editor->GetZoomerX();
    EXPECT_GT(bar.GetHeight(), 0);
    EXPECT_GT(bar.GetY(), area.bottom);
    EXPECT_GT(editor->GetZoomerY().GetX(), area.right);
    // Zoomed to 64 % about the centre: the left edge shows band 2 or so, not band 0.
    const uint32_t left = screen.PixelAt(origin.x + area.left + 1, origin.y + area.top + 1);
    // The cut of 0.18 * 64 = 11.5 columns puts band 2 at the left edge, with red near 32 and blue
    // near 223. Unzoomed, band 0 would show red 0 and blue 255 and fail both checks.
    EXPECT_GT((left >> 16) & 255u, 16u);
    EXPECT_LT(left & 255u, 240u);
    // The item is a local of this test while the editor was created under the window, so they are
    // parted while both still exist.
    editor->RemoveItem(item);
}
}  // namespace
