/*
 * Turns mouse input on an editing graph into writes of single bars. OnMouseEvent keeps the drag
 * flags, the last point and the locked bar; it sends a left stroke to DrawStroke, a left drag with
 * Ctrl to SetBar, and right input to RightButton, which resets bars or opens the menu. Each write
 * ends in SetBar, which clamps, stores through the subclass, announces the bar and invalidates the
 * editor. BarAt and ValueAt map a pixel to a bar and a value, BarRect maps back, and all three
 * follow the vertical flag.
 */
#include "library/gui/generators/ZBarGraphItem.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/params/values/ZGuiSeams.h"

#include <algorithm>
#include <cmath>

ZBarGraphItem::ZBarGraphItem() { SetFlags(uint8_t(GetFlags() | kVerticalBars | kPlainColor)); }

// menuListener_ is declared after menu_ and so would be destroyed before it; closing the menu here
// lets it go while the listener still exists.
ZBarGraphItem::~ZBarGraphItem() { CloseMenu(); }

void ZBarGraphItem::CloseMenu()
{
    // A menu still running ends first, so that its window gives the input back.
    if (menu_ != nullptr && menu_->HasNativeWindow())
        menu_->EndModal(ZButton::kModalCancel);
    menu_.reset();
    menuEditor_ = nullptr;
    menuBar_ = -1;
}

void ZBarGraphItem::OpenMenu(ZGraphEditorControl& editor, int32_t bar)
{
    CloseMenu();
    menu_ = std::make_unique<ZPopupMenu>(&editor, ZString("ParameterMenu"));
    menu_->AddItem(ZString("Default value"), ZString("Resets the parameter to its default value."), 116, 1);
    if (!editor.GetHelp().IsEmpty())
        menu_->AddItem(ZString("Help"), ZString("Displays information about the parameter."), 30, 2);
    menu_->GetChoiceEvent().Connect(&menuListener_, &MenuListener::OnChoice);
    menuEditor_ = &editor;
    menuBar_ = bar;
    // Without a native window the menu is built and connected but not shown; GetMenu still returns
    // it.
    if (ZControl* window = editor.GetWindow(); window != nullptr && window->HasNativeWindow())
        menu_->ShowModalAsync();
}

void ZBarGraphItem::MenuListener::OnChoice(ZEvent40::PayloadType* payload)
{
    ZGraphEditorControl* editor = owner.menuEditor_;
    if (editor == nullptr)
        return;
    // If the bar count has shrunk since the menu opened, SetBar ignores an index that is now out
    // of range.
    if (payload->words[1] == 1)
        owner.ResetBar(*editor, owner.menuBar_);
    else if (payload->words[1] == 2)
        if (ZControlHelpHandler help = GetControlHelpHandler())
            help(*editor);
}

void ZBarGraphItem::RightButton(ZGraphEditorControl& editor, ZPoint at, uint32_t keys)
{
    const int32_t bar = BarAt(editor, at);
    if (bar < 0)
        return;
    // Ctrl together with Alt or Shift does not count as alone. Unswapped, Ctrl alone resets;
    // swapped, it opens the menu and every other combination resets.
    const bool ctrlAlone = keys == kModifierCtrl;
    if (ctrlAlone != GetSwapModifiedClicks())
    {
        DrawStroke(editor, last_, at);
        return;
    }
    // The menu takes the press: a drag does not open it again.
    rightDrag_ = false;
    OpenMenu(editor, bar);
}

double ZBarGraphItem::Fraction(double value) const
{
    // The range may run backwards: from 1 to 0, the value 0.25 gives -0.75 / -1 = 0.75. An empty
    // range gives 0 instead of a division by zero.
    const double span = Maximum - Minimum;
    return span != 0 ? (value - Minimum) / span : 0.0;
}

ZRect ZBarGraphItem::BarRect(const ZGraphEditorControl& editor, int32_t index, double value) const
{
    const int32_t n = std::max(GetBarCount(), 1);
    const double from = Fraction(Default), to = Fraction(value);
    const double a = double(index) / double(n), b = double(index + 1) / double(n);
    if (Vertical())
    {
        const double y0 = editor.NormalToPixelY(from), y1 = editor.NormalToPixelY(to);
        // A bar ends one pixel before the next one's rounded start, so neighbours neither overlap
        // nor leave a gap: with 0 to 1 over pixels 0 to 100, bar 1 of 4 covers 25 to 49. The value
        // axis has no such deduction, so a bar at its default is still one pixel high.
        return ZRect{int32_t(std::lround(editor.NormalToPixelX(a))), int32_t(std::lround(std::min(y0, y1))),
                     int32_t(std::lround(editor.NormalToPixelX(b))) - 1, int32_t(std::lround(std::max(y0, y1)))};
    }
    const double x0 = editor.NormalToPixelX(from), x1 = editor.NormalToPixelX(to);
    // Swapped: the first bar at the top.
    return ZRect{int32_t(std::lround(std::min(x0, x1))), int32_t(std::lround(editor.NormalToPixelY(1.0 - a))),
                 int32_t(std::lround(std::max(x0, x1))), int32_t(std::lround(editor.NormalToPixelY(1.0 - b))) - 1};
}

int32_t ZBarGraphItem::BarAt(const ZGraphEditorControl& editor, ZPoint point) const
{
    const int32_t n = GetBarCount();
    if (n <= 0)
        return -1;
    const double t = Vertical() ? editor.PixelToNormalX(point.x) : 1.0 - editor.PixelToNormalY(point.y);
    // Rounding down keeps points before the first bar out: with 8 bars, t = -0.05 gives -0.4 and
    // so -1, where a plain cast would give bar 0. t = 1 gives 8, which is refused as well.
    const int32_t i = int32_t(std::floor(t * double(n)));
    return i >= 0 && i < n ? i : -1;
}

double ZBarGraphItem::Snap(double value) const
{
    if (Levels < 2)
        return value;
    // Five levels over 0 to 1 have a step of 0.25, so 0.6 is 2.4 steps and becomes 0.5.
    const double step = (Maximum - Minimum) / double(Levels - 1);
    return Minimum + std::nearbyint((value - Minimum) / step) * step;
}

double ZBarGraphItem::ValueAt(const ZGraphEditorControl& editor, ZPoint point) const
{
    const double t = Vertical() ? editor.PixelToNormalY(point.y) : editor.PixelToNormalX(point.x);
    return Snap(Minimum + (Maximum - Minimum) * std::clamp(t, 0.0, 1.0));
}

void ZBarGraphItem::SetBar(ZGraphEditorControl& editor, int32_t index, double value)
{
    if (index < 0 || index >= GetBarCount())
        return;
    // The limits are sorted because std::clamp needs the low one first and the range may run
    // backwards. Nothing snaps here, so a fine edit or a default can lie between two levels.
    StoreBarValue(index, std::clamp(value, std::min(Minimum, Maximum), std::max(Minimum, Maximum)));
    ZEvent32::PayloadType payload{nullptr, this, {uint64_t(index), 0}};
    changeEvent_.ExecuteImmediately(&payload);
    editor.Invalidate();
}

void ZBarGraphItem::ResetBar(ZGraphEditorControl& editor, int32_t index) { SetBar(editor, index, Default); }

void ZBarGraphItem::DrawStroke(ZGraphEditorControl& editor, ZPoint from, ZPoint to)
{
    const int32_t a = BarAt(editor, from), b = BarAt(editor, to);
    if (a < 0 && b < 0)
        return;
    // If one end misses the bars, only the bar under the other end is written.
    const int32_t first = a < 0 ? b : b < 0 ? a : std::min(a, b);
    const int32_t last = a < 0 ? b : b < 0 ? a : std::max(a, b);
    for (int32_t i = first; i <= last; ++i)
    {
        // The point of the stroke over this bar; the end point over its own.
        ZPoint at = to;
        if (i != b && a != b && a >= 0 && b >= 0)
        {
            // From bar 2 to bar 6, bar 3 gets f = -3 / -4 = 0.75, the point three quarters of the
            // way back towards the start.
            const double f = double(i - b) / double(a - b);
            at = ZPoint{int32_t(std::lround(to.x + (from.x - to.x) * f)),
                        int32_t(std::lround(to.y + (from.y - to.y) * f))};
        }
        if (rightDrag_ && !leftDrag_)
            ResetBar(editor, i);
        else
            SetBar(editor, i, ValueAt(editor, at));
    }
}

bool ZBarGraphItem::OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event)
{
    if (GetBarCount() <= 0)
        return false;
    const ZPoint at{event.x, event.y};
    const uint32_t keys = event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift);
    const bool left = event.button == ZMouseButton::Left, right = event.button == ZMouseButton::Right;
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
        if (left)
        {
            leftDrag_ = true;
            lockedBar_ = -1;
            last_ = at;
            break;
        }
        if (right)
        {
            rightDrag_ = true;
            last_ = at;
            RightButton(editor, at, keys);
            return true;
        }
        return false;
    case ZInputKind::DoubleClick:
        if (right && rightDrag_)
        {
            RightButton(editor, at, keys);
            return true;
        }
        if (left)
        {
            leftDrag_ = true;
            lockedBar_ = -1;
            last_ = at;
            break;
        }
        return false;
    case ZInputKind::MouseMove:
        if (leftDrag_)
            break;
        if (rightDrag_)
        {
            RightButton(editor, at, keys);
            last_ = at;
            return true;
        }
        return false;
    case ZInputKind::MouseUp:
        if ((left && leftDrag_) || (right && rightDrag_))
        {
            if (left)
                leftDrag_ = false;
            else
                rightDrag_ = false;
            lockedBar_ = -1;
            return true;
        }
        return false;
    case ZInputKind::FocusLost:
        leftDrag_ = rightDrag_ = false;
        lockedBar_ = -1;
        return false;
    default:
        return false;
    }

    // The left button edits: finely with Ctrl on the first bar met, else the bars under the stroke.
    const int32_t bar = BarAt(editor, at);
    if ((event.modifiers & kModifierCtrl) != 0)
    {
        // The locked bar stays the target even when the pointer leaves it, until the next left
        // press, a release or the loss of focus.
        if (lockedBar_ < 0)
            lockedBar_ = bar;
        // Pixel rows count downwards, so moving up raises the value: 20 pixels over a range of -1
        // to 1 add 20 * 0.001 * 2 = 0.04. A press has no movement and only locks the bar.
        const int32_t moved = Vertical() ? last_.y - at.y : at.x - last_.x;
        last_ = at;
        if (lockedBar_ < 0)
            return rightDrag_;
        if (moved != 0)
            SetBar(editor, lockedBar_, GetBarValue(lockedBar_) + double(moved) * kFineStep * (Maximum - Minimum));
        return true;
    }
    if (bar < 0 && BarAt(editor, last_) < 0)
    {
        last_ = at;
        return rightDrag_;
    }
    DrawStroke(editor, last_, at);
    last_ = at;
    return true;
}

ZCursorKind ZBarGraphItem::GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers)
{
    (void)editor;
    (void)point;
    if (!Dragging())
        return ZCursorKind::None;
    return (modifiers & kModifierCtrl) != 0 ? ZCursorKind::Hidden : ZCursorKind::Cross;
}
