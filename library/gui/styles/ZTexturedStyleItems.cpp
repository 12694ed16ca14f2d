// The pieces controls draw themselves and ask the style for: scroll bar arrow zones and cursors, list rows and
// their check boxes, tree expanders and lines, tabs, menu-bar items and splitters; and the text extent of knobs.
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyleHelpers.h"
#include "library/gui/styles/ZStyledControls.h"
#include "library/gui/styles/ZTexturedStyle.h"

#include <algorithm>

namespace
{
using stylehelp::WithAlpha;

// Brightness in fixed point with the usual weights 0.299, 0.587 and 0.114 times 65536. They sum to
// 65535, so a grey of 128 falls just short of the limit and 129 is the first light one. The
// largest sum, 255 * 65535, fits into 32 unsigned bits.
bool IsLight(ZColor c) { return 19595u * c.GetRed() + 38469u * c.GetGreen() + 7471u * c.GetBlue() >= 128u * 65536u; }

// Only the colour is replaced; the transparency comes from the second argument, so a contrast
// colour fades along with the line it belongs to.
ZColor BlackOrWhite(bool black, ZColor alphaOf)
{
    return WithAlpha(ZColor(black ? 0u : 0xFFFFFFu), alphaOf.GetAlpha());
}
}  // namespace

void ZTexturedStyle::GetKnobTextExtent(const ZControl& control, int32_t& width, int32_t& height)
{
    GetMainKnob(control.GetControlType() == ZControlType::Rotator).MeasureTexts(*this, control, width, height);
}

// ---- Scroll bars ----

int32_t ZTexturedStyle::GetArrowSize(const ZControl& scrollBar) const
{
    // The arrow's extent along the bar: its width on a horizontal bar, its height on a vertical
    // one.
    return scrollBar.GetControlType() == ZControlType::HScrollBar ? hScrollBar_.arrowSize.x : vScrollBar_.arrowSize.y;
}

void ZTexturedStyle::HandleScrollBarMouse(ZControl& scrollBar, const ZInputEvent& event)
{
    // A control of another class is passed over without an effect, since only a styled scroll bar
    // can handle the arrow zones.
    if (auto* bar = dynamic_cast<ZStyledScrollBar*>(&scrollBar))
        bar->HandleMouse(event, GetArrowSize(scrollBar));
}

ZCursorKind ZTexturedStyle::GetScrollBarCursor(const ZControl& scrollBar, ZPoint point)
{
    const auto* bar = dynamic_cast<const ZStyledScrollBar*>(&scrollBar);
    if (bar == nullptr)
        return ZCursorKind::Arrow;
    // Asked first, so the cursor stays the same during a drag even when the pointer leaves the
    // locator or the bar.
    if (bar->IsDraggingLocator())
        return ZCursorKind::Move;
    const bool horizontal = scrollBar.GetControlType() == ZControlType::HScrollBar;
    const int32_t p = horizontal ? point.x : point.y;
    const int32_t length = horizontal ? scrollBar.GetEffectiveWidth() : scrollBar.GetEffectiveHeight();
    const int32_t a = GetArrowSize(scrollBar);
    // The arrow zones at both ends: with a length of 200 and arrows of 16, positions 0 to 15 and
    // from 185 on show the hand.
    if (p < a || p > length - a)
        return ZCursorKind::Hand;
    // The span holds first and last position along the bar, both belonging to the locator.
    const ZPoint thumb = bar->GetThumbSpan();
    return p < thumb.x || p > thumb.y ? ZCursorKind::Arrow : ZCursorKind::Move;
}

// ---- Lists and menus ----

ZRect ZTexturedStyle::PaintItemCheckBox(ZDrawer& drawer, int32_t checkState, const ZRect& rect)
{
    // Only the two lowest bits count: 1 is checked, 2 is grayed, and both 0 and 3 show the
    // unchecked icon.
    ZAlphaMask& icon = (checkState & 3) == 1 ? checkIconOn_ : (checkState & 3) == 2 ? checkIconGrayed_ : checkIconOff_;
    const ZControlState state = drawer.GetControlState();
    // The factors multiply, so a row that is disabled and hovered takes both. The indexes 0 to 3
    // stand for disabled, focused, hovered and pressed.
    float factor = 1.0f;
    if (!HasAnyFlag(state, ZControlState::Enabled))
        factor *= GetStateAlpha(0);
    if (HasAnyFlag(state, ZControlState::Focused))
        factor *= GetStateAlpha(1);
    if (HasAnyFlag(state, ZControlState::Hovered))
        factor *= GetStateAlpha(2);
    if (HasAnyFlag(state, ZControlState::Pressed))
        factor *= GetStateAlpha(3);
    // A factor above 1 could push the product past 255, hence the clamp before the conversion.
    const auto a = uint32_t(std::clamp(float(checkIconAlpha_) * factor, 0.0f, 255.0f));
    const ZColor shape = drawer.GetColor(int32_t(ZStyleColor::Shape));
    // Multiplies two alphas without a division by 255. The added 1 lets full times full stay full:
    // 256 * 255 / 256 = 255.
    const ZColor color = WithAlpha(shape, ((uint32_t(shape.GetAlpha()) + 1) * a) / 256);
    // An empty mask draws nothing, and the empty rectangle reports that no space was taken.
    if (icon.GetWidth() <= 0 || icon.GetHeight() <= 0)
        return ZRect{0, 0, -1, -1};
    return drawer.PaintFittedAlphaMask(rect, icon, ZRect{0, 0, icon.GetWidth() - 1, icon.GetHeight() - 1},
                                       ZFitFlags::Centre, color, ZBlendMode::AlphaBlend, ZPoint{-1, -1});
}

// Settles whether what is drawn on a row counts as inverted. It writes to the control's look, so
// the result holds until the next row or item changes it.
void ZTexturedStyle::ApplyItemInversion(ZControl& control, const ZStyleElement& element, ZControlState state,
                                        bool painted)
{
    const ZStyleState& chosen = element.GetStateFor(state);
    if (painted)
        chosen.ApplyInversion(control, *this);
    // Comes after ApplyInversion because it overrides its result: a row without a painted
    // background, or one whose shape leaves inversion to the parent, takes the control's second
    // inversion flag.
    if (!painted || chosen.shape.inversion == ZStyleInversion::ByParent)
        control.GetLook().elementInverted = control.GetLook().secondInvert;
}

void ZTexturedStyle::PaintItemBackground(ZControl& control, ZDrawer& drawer, const ZRect& rect, int32_t rowFlags,
                                         bool cursor)
{
    // Bit 4 of the row flags means enabled and bit 8 selected. A disabled row in an enabled
    // control loses the Enabled state for its own painting only.
    ZControlState state = drawer.GetControlState();
    if ((rowFlags & 4) == 0)
        state = state & ~ZControlState::Enabled;
    const bool menu = control.GetControlType() == ZControlType::Menu;
    const ZStyleElement& selected = menu ? menuSelectedItem_ : listSelectedItem_;
    const ZStyleElement& selector = menu ? menuSelector_ : listSelector_;
    const bool painted = (rowFlags & 8) != 0 || cursor;
    // The selection goes first so that the cursor lies over it when a row has both.
    if ((rowFlags & 8) != 0)
        selected.Paint(&control, drawer, rect, state, true);
    if (cursor)
        selector.Paint(&control, drawer, rect, state, true);
    ApplyItemInversion(control, selected, control.GetStateBits(), painted);
}

// ---- Trees ----

ZColor ZTexturedStyle::GetTreeLineColor(const ZControl& control)
{
    const ZColor line = GetColor(int32_t(ZStyleColor::Shape), &control, control.GetStateBits());
    // With inversion switched on, light lines turn black and dark ones white, keeping their alpha.
    return treeInvertLineColor_ ? BlackOrWhite(IsLight(line), line) : line;
}

void ZTexturedStyle::PaintTreeExpander(const ZControl& control, ZDrawer& drawer, const ZRect& rect, int32_t crossX,
                                       int32_t crossY, bool hollow)
{
    const ZColor line = GetTreeLineColor(control);
    const ZColor contrast = BlackOrWhite(IsLight(line), line);
    const ZPoint centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    // Half the width less 2 pixels of margin: a rectangle from 0 to 14 is 15 wide and gives a
    // radius of 5.
    const int32_t radius = (rect.right - rect.left + 1) / 2 - 2;
    // The hollow form swaps the fill to the contrast colour, keeps the outline in the line colour
    // and ends without a cross.
    if (hollow)
    {
        drawer.FillCircle(centre, radius, contrast, ZBlendMode::AlphaBlend);
        drawer.Circle(centre, radius, line, ZBlendMode::AlphaBlend);
        return;
    }
    drawer.FillCircle(centre, radius, line, ZBlendMode::AlphaBlend);
    drawer.Circle(centre, radius, line, ZBlendMode::AlphaBlend);
    const int32_t o = treeCrossOffset_;
    const ZPen pen{contrast, 1, ZBlendMode::AlphaBlend};
    // The cross runs through the point given by the caller, not through the computed centre, and
    // its ends stay treeCrossOffset_ inside the rectangle.
    drawer.Line(ZPoint{rect.left + o, crossY}, ZPoint{rect.right - o, crossY}, pen);
    drawer.Line(ZPoint{crossX, rect.top + o}, ZPoint{crossX, rect.bottom - o}, pen);
}

void ZTexturedStyle::PaintTreeLine(const ZControl& control, ZDrawer& drawer, ZPoint from, ZPoint to)
{
    drawer.Line(from, to, ZPen{GetTreeLineColor(control), 1, ZBlendMode::AlphaBlend});
}

// ---- Tabs, menu bars, splitters ----

void ZTexturedStyle::PaintTab(ZControl& control, ZDrawer& drawer, const ZRect& rect, bool selected)
{
    const ZControlState state = drawer.GetControlState();
    const ZStyleElement& element = selected ? tabSet_.selectedItem : tabSet_.item;
    element.Paint(&control, drawer, rect, state, true);
    // The same element and state as in the Paint call, so the inversion fits the background just
    // drawn.
    ApplyItemInversion(control, element, state, true);
}

void ZTexturedStyle::PaintMenuBarItem(ZControl& control, ZDrawer& drawer, const ZRect& rect, bool selected,
                                      bool enabled)
{
    ZControlState state = drawer.GetControlState();
    // An item can be disabled while the bar is not, so the flag is removed from a copy of the
    // state.
    if (!enabled)
        state = state & ~ZControlState::Enabled;
    const ZStyleElement& element = selected ? menuBar_.selectedItem : menuBar_.item;
    element.Paint(&control, drawer, rect, state, true);
    ApplyItemInversion(control, element, state, true);
}

void ZTexturedStyle::PaintSplitter(const ZControl& control, ZDrawer& drawer, const ZRect& rect, int32_t orientation,
                                   bool dragging)
{
    // A pressed state of the control itself does not count; only the dragging argument makes the
    // splitter look pressed. Orientation 2 takes the vertical image, every other value the
    // horizontal one.
    ZControlState state = drawer.GetControlState() & ~ZControlState::Pressed;
    if (dragging)
        state = state | ZControlState::Pressed;
    (orientation == 2 ? splitterV_ : splitterH_).Paint(&control, drawer, rect, state, true);
}
