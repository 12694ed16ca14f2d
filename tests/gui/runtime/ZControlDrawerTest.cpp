// Controls paint in their own coordinates: the window's paint hook hands each a ZControlDrawer at its origin,
// clipped to the part being painted. Nested controls with offsets and clips, and a nested area drawn through a
// state scope, give the same pixels as the controls painting into the window's drawer with their origins added
// by hand; the paint context answers the style's questions for its control and state.
#include "library/gui/runtime/ZControlDrawer.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{
ZRect Moved(const ZRect& r, ZPoint o) { return ZRect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y}; }

ZRect Overlap(const ZRect& a, const ZRect& b)
{
    const ZRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? ZRect{} : r;
}

// A control that draws a few shapes over its whole area, and optionally an inset area of its own.
class ZPatternBox : public ZControl
{
public:
    ZPatternBox(ZControl* parent, ZColor color, bool inset)
        : ZControl(parent, ZString("pattern")), color_(color), inset_(inset)
    {
    }
    void SetColor(ZColor color) { color_ = color; }

    void Paint(ZDrawer& drawer, const ZRect& clip) const override
    {
        drawer.FillRectangle(clip, color_, ZBlendMode::Copy);
        Shapes(drawer, ZPoint{0, 0});
        if (inset_)
        {
            ZDrawerStateScope area(drawer);
            area.MoveOrigin(ZPoint{5, 5});
            area.ClipTo(ZRect{0, 0, GetWidth() / 2, GetHeight() / 2});
            InsetShapes(area.GetDrawer(), ZPoint{0, 0});
        }
    }

    // How painters drew before their drawer was placed: into the window's drawer, the origin added by hand.
    void PaintIntoWindowDrawer(ZDrawer& drawer, const ZRect& clip) const
    {
        const ZPoint o = GetOriginInWindow();
        drawer.FillRectangle(Moved(clip, o), color_, ZBlendMode::Copy);
        Shapes(drawer, o);
        if (inset_)
        {
            const ZRect saved = drawer.GetClipRect();
            const ZPoint inner{o.x + 5, o.y + 5};
            drawer.SetClipRect(Overlap(saved, Moved(ZRect{0, 0, GetWidth() / 2, GetHeight() / 2}, inner)));
            InsetShapes(drawer, inner);
            drawer.SetClipRect(saved);
        }
    }

private:
    void Shapes(ZDrawer& drawer, ZPoint o) const
    {
        const int32_t w = GetWidth(), h = GetHeight();
        drawer.FillRoundRectangle(ZRect{o.x + 3, o.y + 3, o.x + w - 4, o.y + h - 4}, 4, ZColor(0x90E0E8F0u),
                                  ZBlendMode::AlphaBlend);
        drawer.Line(o, ZPoint{o.x + w - 1, o.y + h - 1}, ZPen{ZColor(0xFFFF40A0u), 1, ZBlendMode::AlphaBlend});
        drawer.FillCircle(ZPoint{o.x + w / 2, o.y + h / 2}, std::min(w, h) / 3, ZColor(0xA040C060u),
                          ZBlendMode::AlphaBlend);
        ZArray<ZPointF> points;
        points.Add(ZPointF{0.5, double(h) - 2});
        points.Add(ZPointF{double(w) / 3, 2.5});
        points.Add(ZPointF{double(w) - 1.5, double(h) / 2});
        drawer.PolyLineF(points, ZPen{ZColor(0xFF2020FFu), 1, ZBlendMode::AlphaBlend}, o);
    }
    void InsetShapes(ZDrawer& drawer, ZPoint o) const
    {
        drawer.FillRectangle(ZRect{o.x - 50, o.y - 50, o.x + 50, o.y + 50}, ZColor(0xC0302010u),
                             ZBlendMode::AlphaBlend);
        drawer.Circle(ZPoint{o.x + 4, o.y + 4}, 6, ZColor(0xFFFFFF00u), ZBlendMode::AlphaBlend);
    }

    ZColor color_;
    bool inset_;
};

class ControlDrawerTest : public gui_test::ZGuiFixture
{
protected:
    // A window of nested pattern boxes: children cut off by their parents on every side, one at a negative
    // position, two with inset areas.
    void Build()
    {
        window_ = &MakeWindow(160, 120);
        auto* back = Add(window_, 0, 0, 160, 120, 0xFF1E2430u, false);
        auto* left = Add(back, 8, 6, 70, 60, 0xFFD04830u, true);
        Add(left, -10, 30, 40, 50, 0xFF30A0D0u, false);
        auto* right = Add(back, 90, 20, 80, 90, 0xFF3078D0u, true);
        auto* inner = Add(right, 20, 25, 60, 40, 0xFFF0C040u, false);
        deepest_ = Add(inner, 30, -8, 40, 30, 0xFF60D080u, true);
    }
    ZPatternBox* Add(ZControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color, bool inset)
    {
        auto* box = new ZPatternBox(parent, ZColor(color), inset);
        box->SetBounds(x, y, w, h);
        boxes_.push_back(box);
        return box;
    }
    // The old path over the window's drawer, limited to the window area (all of it when empty).
    void PaintTheOldWay(ZDrawer& drawer, const ZRect& area)
    {
        window_->UpdatePlacement();
        for (ZPatternBox* box : boxes_)
        {
            ZRect part = box->GetVisibleRect();
            if (!area.IsEmpty())
                part = Overlap(part, Moved(area, ZPoint{-box->GetOriginInWindow().x, -box->GetOriginInWindow().y}));
            if (part.IsEmpty())
                continue;
            drawer.SetClipRect(Moved(part, box->GetOriginInWindow()));
            box->PaintIntoWindowDrawer(drawer, part);
        }
    }
    static std::vector<uint32_t> Pixels(const ZBitmap& bitmap)
    {
        return std::vector<uint32_t>(bitmap.GetPixels(), bitmap.GetPixels() + bitmap.GetWidth() * bitmap.GetHeight());
    }

    ZControl* window_ = nullptr;
    ZPatternBox* deepest_ = nullptr;
    std::vector<ZPatternBox*> boxes_;  // tree order
};
}  // namespace

TEST_F(ControlDrawerTest, NestedControlsWithOffsetsAndClipsPaintAsTheyDidIntoTheWindowsDrawer)
{
    Build();
    const uint64_t id = Open(*window_);
    Tick();
    ZBitmap expected(160, 120);
    expected.Fill(ZColor(0u));
    ZDrawerToZBitmap reference(expected);
    PaintTheOldWay(reference, ZRect{});
    EXPECT_EQ(Pixels(*system_->GetScreen(id)), Pixels(expected));

    // A part of the deepest control repaints what lies under and over it, every control in its own coordinates.
    deepest_->SetColor(ZColor(0xFF8040F0u));
    boxes_[2]->SetColor(ZColor(0xFF102010u));
    deepest_->InvalidateRect(ZRect{2, 3, 25, 20});
    Tick();
    const ZPoint o = deepest_->GetOriginInWindow();
    const ZRect dirty = Overlap(Moved(ZRect{2, 3, 25, 20}, o), Moved(deepest_->GetVisibleRect(), o));
    PaintTheOldWay(reference, dirty);
    EXPECT_EQ(Pixels(*system_->GetScreen(id)), Pixels(expected));
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture picture{160, 120, Pixels(*system_->GetScreen(id))};
        testsupport::WritePng((std::filesystem::path(folder) / "control_drawer_nested.png").string(),
                              testsupport::ScalePicture(picture, 3));
    }

    // The screenshot paints the whole window the same way.
    ZBitmap shot;
    window_->TakeWindowScreenshot(shot);
    ZBitmap whole(160, 120);
    whole.Fill(ZColor(0u));
    ZDrawerToZBitmap wholeDrawer(whole);
    PaintTheOldWay(wholeDrawer, ZRect{});
    EXPECT_EQ(Pixels(shot), Pixels(whole));
}

namespace
{
// Answers colour 0 by the hover bit, and the metric with the index.
class ZStateStyle final : public ZStyleQueries
{
public:
    const ZAlphaMask* GetStdIcon(int32_t, const ZControl*, ZControlState) override { return nullptr; }
    const ZBitmap* GetStdBitmap(int32_t, const ZControl*, ZControlState) override { return nullptr; }
    const ZGlyphLayout* GetFont(ZFontSlot, const ZControl*, ZControlState) override { return nullptr; }
    ZColor GetColor(int32_t index, const ZControl* control, ZControlState state) override
    {
        asked.push_back(control);
        return index == 0 && HasAnyFlag(state, ZControlState::Hovered) ? ZColor(0xFFFFFFFFu) : ZColor(0xFF204060u);
    }
    ZColor GetContrastColor(ZColor color, const ZControl*, ZControlState) override { return color; }
    int32_t GetMetric(int32_t index) override { return 10 + index; }
    double ScaleX(double value) override { return value; }
    double ScaleY(double value) override { return value; }
    uint8_t GetTextShadowAlpha(const ZControl*) override { return 77; }
    std::vector<const ZControl*> asked;
};

// Fills itself with the style's colour 0 and keeps what its drawer said.
class ZStyledBox : public ZControl
{
public:
    using ZControl::ZControl;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override
    {
        drawer.FillRectangle(clip, drawer.GetColor(0), ZBlendMode::Copy);
        state = drawer.GetControlState();
        size = ZPoint{drawer.GetWidth(), drawer.GetHeight()};
        metric = drawer.GetMetric(2);
        shadow = drawer.GetTextShadowStrength();
    }
    mutable ZControlState state = ZControlState::None;
    mutable ZPoint size;
    mutable int32_t metric = 0;
    mutable uint8_t shadow = 0;
};
}  // namespace

TEST_F(ControlDrawerTest, ThePaintContextAnswersTheStylesQuestionsForItsControlAndState)
{
    ZControl& window = MakeWindow(100, 60);
    auto* box = new ZStyledBox(&window, ZString("box"));
    box->SetBounds(30, 10, 40, 20);
    const uint64_t id = Open(window);
    ZStateStyle style;
    window.GetPaintHook().SetStyle(&style);
    window.Invalidate();
    Tick();
    EXPECT_EQ(system_->GetScreen(id)->PixelAt(35, 15), 0xFF204060u);
    EXPECT_EQ(box->size, (ZPoint{40, 20}));
    EXPECT_EQ(box->metric, 12);
    EXPECT_EQ(box->shadow, 77);
    EXPECT_EQ(box->state, box->GetStateBits());
    ASSERT_FALSE(style.asked.empty());
    EXPECT_EQ(style.asked.back(), box);

    // Hovered, it is painted in its hover colour; the window beside it keeps its own.
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, 40, 15, ZMouseButton::None, 0);
    system_->ProcessPendingMessages();
    box->Invalidate();
    Tick();
    EXPECT_TRUE(HasAnyFlag(box->state, ZControlState::Hovered));
    EXPECT_EQ(system_->GetScreen(id)->PixelAt(35, 15), 0xFFFFFFFFu);
    window.GetPaintHook().SetStyle(nullptr);
}
