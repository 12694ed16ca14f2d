// The band-label strip over an equaliser graph in an offscreen window: boxes from each entry's lower to its upper
// edge in rows from the plot's bottom (or top), reversed and height-filling rows, names inside a wide box and in
// lines over a narrow one, and nothing at all while every entry is hidden. The pictures are saved to be looked at.
#include "library/editors/eq/ZEqBandLabels.h"

#include "library/dsp/eq/ZGraphSettings.h"
#include "library/gui/draw/ZBitmap.h"
#include "tests/editors/eq/ZEqOverlayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An edge on the equaliser's axis: log10 Hz over 20 Hz .. 20 kHz.
std::unique_ptr<ZBoundDouble> Edge(double hertz)
{
    auto value =
        std::make_unique<ZBoundDouble>(ZValueBinding<double>(std::log10(hertz)), ZEqualizer::kMinX, ZEqualizer::kMaxX);
    value->Set(std::log10(hertz));
    return value;
}

class EqBandLabelsTest : public editorstest::EqOverlayFixture
{
protected:
    void AddOverlays() override { editor_->AddItem(labels_, false); }

    ZEqBandLabel& Label(const char* name, double lowHz, double highHz, ZColor color, int32_t row, int32_t span = 1)
    {
        edges_.push_back(Edge(lowHz));
        edges_.push_back(Edge(highHz));
        auto entry = std::make_unique<ZEqBandLabel>();
        entry->name = ZString(name);
        entry->lower = edges_[edges_.size() - 2].get();
        entry->upper = edges_.back().get();
        entry->color = color;
        entry->row = row;
        entry->span = span;
        return labels_.Add(std::move(entry));
    }
    // The plot's x of a frequency, as the strip places an edge.
    int32_t XOf(double hertz) const
    {
        const ZRect plot = editor_->GetPlotRect();
        const double position = (std::log10(hertz) - ZEqualizer::kMinX) / (ZEqualizer::kMaxX - ZEqualizer::kMinX);
        return int32_t(std::lrint(position * (plot.right - plot.left) + plot.left));
    }
    std::vector<uint32_t> Screen() const
    {
        const ZBitmap* screen = system_->GetScreen(id_);
        return std::vector<uint32_t>(screen->GetPixels(),
                                     screen->GetPixels() + size_t(screen->GetWidth()) * screen->GetHeight());
    }
    uint32_t PixelOf(const std::vector<uint32_t>& screen, ZPoint p) const
    {
        const ZPoint at = InWindow(p);
        return screen[size_t(at.y) * size_t(system_->GetScreen(id_)->GetWidth()) + size_t(at.x)];
    }
    // How many pixels of the graph's rectangle differ between two pictures.
    int32_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, ZRect r) const
    {
        int32_t n = 0;
        for (int32_t y = r.top; y <= r.bottom; ++y)
            for (int32_t x = r.left; x <= r.right; ++x)
                n += PixelOf(a, ZPoint{x, y}) != PixelOf(b, ZPoint{x, y}) ? 1 : 0;
        return n;
    }
    static int32_t Area(ZRect r) { return (r.right - r.left + 1) * (r.bottom - r.top + 1); }
    void Save(const char* name) { controls_test::SaveScreenshot(*system_->GetScreen(id_), name); }

    ZEqBandLabels labels_;
    std::vector<std::unique_ptr<ZBoundDouble>> edges_;
};
}  // namespace

// Rows count up from the plot's bottom, one row height each; a box spans its edges' frequencies.
TEST_F(EqBandLabelsTest, BoxesSpanTheirEdgesInTheirRows)
{
    const std::vector<uint32_t> bare = Screen();
    labels_.fillOpacity = 0.7;
    Label("Low end", 30.0, 200.0, ZColor(200, 60, 40), 0);
    Label("Presence", 2000.0, 5000.0, ZColor(40, 90, 220), 1);
    Label("Air band", 9000.0, 19000.0, ZColor(230, 210, 60), 0, 2);
    Repaint();
    const std::vector<uint32_t> shown = Screen();
    Save("equalizer_band_labels");
    const ZRect plot = editor_->GetPlotRect();
    const int32_t h = labels_.rowHeight;  // the test style does not scale
    struct Case
    {
        double lowHz, highHz;
        int32_t row, span;
    };
    for (const Case& c : {Case{30.0, 200.0, 0, 1}, Case{2000.0, 5000.0, 1, 1}, Case{9000.0, 19000.0, 0, 2}})
    {
        SCOPED_TRACE(c.lowHz);
        const int32_t x0 = XOf(c.lowHz), x1 = XOf(c.highHz);
        const int32_t yTop = plot.bottom - (c.row + c.span) * h, yBottom = plot.bottom - c.row * h;
        // Inside the box every pixel changed; just beside it and just above it nothing did.
        const ZRect inside{x0 + 2, yTop + 2, x0 + 4, yBottom - 2};
        EXPECT_EQ(Changed(bare, shown, inside), Area(inside));
        EXPECT_EQ(Changed(bare, shown, ZRect{x0 - 4, yTop + 2, x0 - 2, yBottom - 2}), 0);
        EXPECT_EQ(Changed(bare, shown, ZRect{x0 + 2, yTop - 4, x1 - 2, yTop - 2}), 0) << "above";
        EXPECT_GT(Changed(bare, shown, ZRect{x1 - 4, yTop + 2, x1 - 2, yBottom - 2}), 0) << "right edge";
    }
    // Nothing above the highest row.
    EXPECT_EQ(Changed(bare, shown, ZRect{plot.left, plot.top, plot.right, plot.bottom - 2 * h - 2}), 0);

    // From the top the rows hang from the plot's top edge.
    labels_.fromTop = true;
    Repaint();
    const std::vector<uint32_t> hanging = Screen();
    const ZRect hung{XOf(30.0) + 2, plot.top + 2, XOf(30.0) + 4, plot.top + h - 2};
    EXPECT_EQ(Changed(bare, hanging, hung), Area(hung));
    EXPECT_EQ(Changed(bare, hanging, ZRect{plot.left, plot.top + 2 * h + 2, plot.right, plot.bottom}), 0);
}

// Shown from an equaliser's frequency areas, the strip takes their boxes and their row layout at every paint: an
// area that is off stays away, a loaded set replaces the boxes shown.
TEST_F(EqBandLabelsTest, TheStripShowsTheEqualisersFrequencyAreas)
{
    const std::vector<uint32_t> bare = Screen();
    ZGraphSettings areas;
    areas.maximizeRows = false;
    areas.rowHeight = 18;
    areas.alpha = 0.7;
    const auto add = [&](const char* name, double lowHz, double highHz, uint32_t color, int32_t row, bool on)
    {
        auto area = std::make_unique<ZGraphArea>();
        area->name = ZString(name);
        area->minimum = std::log10(lowHz);
        area->maximum = std::log10(highHz);
        area->color = ZColor(color);
        area->row = row;
        area->enabled = on;
        areas.areas.push_back(std::move(area));
    };
    add("Bass guitar", 41.0, 400.0, 0xFF3C64DCu, 0, true);
    add("Voice", 100.0, 8000.0, 0xFFDC5A28u, 1, true);
    add("Cymbals", 6000.0, 18000.0, 0xFFE6D23Cu, 0, false);
    labels_.ShowAreas(&areas);
    Repaint();
    const std::vector<uint32_t> shown = Screen();
    Save("equalizer_band_labels_areas");
    EXPECT_EQ(labels_.rowHeight, 18);
    EXPECT_FALSE(labels_.fillHeight);
    const ZRect plot = editor_->GetPlotRect();
    const ZRect bass{XOf(41.0) + 2, plot.bottom - 18 + 2, XOf(41.0) + 4, plot.bottom - 2};
    const ZRect voice{XOf(1000.0), plot.bottom - 36 + 2, XOf(1000.0) + 2, plot.bottom - 18 - 2};
    const ZRect cymbals{XOf(12000.0), plot.bottom - 18 + 2, XOf(12000.0) + 2, plot.bottom - 2};
    EXPECT_EQ(Changed(bare, shown, bass), Area(bass));
    EXPECT_EQ(Changed(bare, shown, voice), Area(voice));
    EXPECT_EQ(Changed(bare, shown, cymbals), 0) << "off";

    // The areas change (a state load): the next paint shows the new set, from the top now.
    {
        const ZLockGuard guard = ZLockGuard::Wait(areas.lock);
        areas.areas.erase(areas.areas.begin());
        areas.areas[1]->enabled = true;
        areas.fromTop = true;
    }
    Repaint();
    const std::vector<uint32_t> loaded = Screen();
    EXPECT_EQ(Changed(bare, loaded, bass), 0);
    const ZRect hung{XOf(12000.0), plot.top + 2, XOf(12000.0) + 2, plot.top + 18 - 2};
    EXPECT_EQ(Changed(bare, loaded, hung), Area(hung));
    labels_.ShowAreas(nullptr);
    Repaint();
    EXPECT_EQ(Changed(bare, Screen(), plot), 0);
}

// Reversed renumbers the rows in use upside down; fill-height shares the plot's height among them.
TEST_F(EqBandLabelsTest, ReversedAndFillHeightRowsRenumberTheRowsInUse)
{
    const std::vector<uint32_t> bare = Screen();
    labels_.fillOpacity = 0.7;
    Label("A", 100.0, 300.0, ZColor(200, 60, 40), 2);
    Label("B", 1000.0, 3000.0, ZColor(40, 90, 220), 4);
    const ZRect plot = editor_->GetPlotRect();
    const int32_t h = labels_.rowHeight;
    // The share of a strip of the box's left part, from top to bottom, that the paint changed.
    const auto rowChanged = [&](const std::vector<uint32_t>& screen, double hz, int32_t top, int32_t bottom)
    {
        const ZRect r{XOf(hz) + 3, top + 2, XOf(hz) + 5, bottom - 2};
        return double(Changed(bare, screen, r)) / Area(r);
    };

    labels_.reversed = true;
    Repaint();
    std::vector<uint32_t> screen = Screen();
    // Rows 2 .. 5 in use: A (row 2) goes to row 4 and B (row 4) to row 2.
    EXPECT_EQ(rowChanged(screen, 100.0, plot.bottom - 5 * h, plot.bottom - 4 * h), 1.0);
    EXPECT_EQ(rowChanged(screen, 1000.0, plot.bottom - 3 * h, plot.bottom - 2 * h), 1.0);
    EXPECT_EQ(rowChanged(screen, 100.0, plot.bottom - 3 * h, plot.bottom - 2 * h), 0);

    labels_.reversed = false;
    labels_.fillHeight = true;
    Repaint();
    screen = Screen();
    Save("equalizer_band_labels_fill_height");
    // Three rows (2 .. 4) share the height: A at the bottom third, B at the top third, nothing between.
    const double third = (plot.bottom - plot.top) / 3.0;
    EXPECT_EQ(rowChanged(screen, 100.0, int32_t(plot.bottom - third) + 1, plot.bottom), 1.0);
    EXPECT_EQ(rowChanged(screen, 1000.0, plot.top, int32_t(plot.top + third) - 1), 1.0);
    EXPECT_EQ(rowChanged(screen, 1000.0, int32_t(plot.top + third) + 2, int32_t(plot.bottom - third) - 2), 0);
}

// Hidden entries draw nothing, whatever the row mode, and an empty strip stops before its row arithmetic.
TEST_F(EqBandLabelsTest, AStripOfHiddenEntriesDrawsNothing)
{
    const std::vector<uint32_t> bare = Screen();
    const ZRect plot = editor_->GetPlotRect();
    for (ZEqBandLabel* label :
         {&Label("A", 100.0, 300.0, ZColor(200, 60, 40), 0), &Label("B", 1000.0, 3000.0, ZColor(40, 90, 220), 3)})
        label->visible = [] { return false; };
    for (int32_t mode = 0; mode < 3; ++mode)
    {
        labels_.reversed = mode == 1;
        labels_.fillHeight = mode == 2;
        Repaint();
        EXPECT_EQ(Changed(bare, Screen(), plot), 0) << mode;
    }
}

// A name whose first word fits is one line inside its box; in a narrower box its words stand in lines over it,
// running past its sides.
TEST_F(EqBandLabelsTest, ANameFitsInsideItsBoxOrStandsInLinesOverIt)
{
    const std::vector<uint32_t> bare = Screen();
    const ZRect plot = editor_->GetPlotRect();
    labels_.rowHeight = 40;
    labels_.fillOpacity = 0.2;
    labels_.outlineOpacity = 1.0;
    Label("Wide label", 100.0, 2000.0, ZColor(40, 90, 220), 0);
    Label("Narrow label", 6000.0, 6300.0, ZColor(40, 90, 220), 0);
    Repaint();
    const std::vector<uint32_t> shown = Screen();
    Save("equalizer_band_labels_names");
    const int32_t top = plot.bottom - 40 + 1, bottom = plot.bottom - 1;
    // The wide box holds its text: nothing changed beside it; inside, the text's pixels differ from the fill's.
    EXPECT_EQ(Changed(bare, shown, ZRect{XOf(100.0) - 30, top, XOf(100.0) - 2, bottom}), 0);
    EXPECT_EQ(Changed(bare, shown, ZRect{XOf(2000.0) + 2, top, XOf(2000.0) + 30, bottom}), 0);
    // The narrow one's words run over both of its sides.
    EXPECT_GT(Changed(bare, shown, ZRect{XOf(6000.0) - 20, top, XOf(6000.0) - 2, bottom}), 0);
    EXPECT_GT(Changed(bare, shown, ZRect{XOf(6300.0) + 2, top, XOf(6300.0) + 20, bottom}), 0);
}

// The outline against a dense fill is black on a light colour and white on a dark one, at the outline opacity of
// the fill opacity; against a thin fill it is the text colour's.
TEST(ZEqBandLabels, OutlineColours)
{
    const ZColor text(10, 20, 30, 200);
    struct Case
    {
        ZColor fill;
        uint8_t fillAlpha;
        ZColor expected;
    };
    const Case cases[] = {
        {ZColor(255, 255, 0), 200, ZColor(0, 0, 0, uint8_t((201 * 204) >> 8))},
        {ZColor(0, 0, 128), 200, ZColor(255, 255, 255, uint8_t((201 * 204) >> 8))},
        // (19595 R + 38469 G + 7471 B) >> 23: grey 129 is light, grey 128 still dark.
        {ZColor(129, 129, 129), 128, ZColor(0, 0, 0, uint8_t((201 * 204) >> 8))},
        {ZColor(128, 128, 128), 128, ZColor(255, 255, 255, uint8_t((201 * 204) >> 8))},
        {ZColor(255, 255, 0), 127, ZColor(10, 20, 30, uint8_t((201 * 204) >> 8))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZEqBandLabels::OutlineColor(c.fill, c.fillAlpha, text, 200, 204).GetARGB(), c.expected.GetARGB())
            << c.fill.ToHexString().ToUTF8String();
    // An edge of an empty range stands at the axis' start.
    ZBoundDouble empty(ZValueBinding<double>(3.0), 3.0, 3.0);
    EXPECT_EQ(ZEqBandLabels::EdgePosition(&empty), 0.0);
    EXPECT_EQ(ZEqBandLabels::EdgePosition(nullptr), 0.0);
}
