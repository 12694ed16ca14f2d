/*
 * Shows a row or column of coloured items whose order is one parameter value, and lets the user
 * reorder them by dragging and switch them on or off by double-click. A position is a place on
 * screen and an item is an index into items_ and switches_; state_ maps the first to the second.
 * The bound value owns the order, so painting, presses and moves first refresh state_ from it. A
 * left press starts a drag, moves reorder and write the value back, and the release ends the drag
 * and its gesture.
 */
#include "library/gui/controls/order/ZOrderControlValue.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/params/parameters/ZParameter.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>
#include <cmath>

namespace
{
// A third of the alpha, for switched-off items.
constexpr uint32_t Faded(uint32_t alpha) { return (alpha * 80 + 80) >> 8; }
}  // namespace

ZOrderControlValue::ZOrderControlValue(ZControl* parent, const ZString& name, ZBoundValue* value)
    : ZValueControl(parent, name, value, false, nullptr, false)
{
    SetControlType(ZControlType::NoBackground);
    SetFocusable(true);
}

ZOrderControlValue::~ZOrderControlValue() = default;

// watchingTicks_ stays as it is: the tick connection outlives the items, and AddSwitch must not
// connect a second time.
void ZOrderControlValue::ClearItems()
{
    items_.clear();
    switches_.clear();
    seenChanges_.clear();
    state_.SetItemCount(0);
    current_ = 0;
}

void ZOrderControlValue::AddItem(const ZString& caption, ZColor color)
{
    Item item;
    item.caption = ZCaption(caption, ZTextFlags::Centre | ZTextFlags::VerticalCentre);
    item.color = color;
    items_.push_back(std::move(item));
}

// Switches pair with items by index, so a null parameter still takes a slot and marks an item that
// is always on.
void ZOrderControlValue::AddSwitch(ZParameter* parameter)
{
    switches_.push_back(parameter);
    // Starting from the present count keeps the first tick from taking older changes for new ones.
    seenChanges_.push_back(parameter != nullptr ? parameter->GetChangeCount() : 0);
    if (parameter == nullptr || watchingTicks_)
        return;
    if (ZWindows* root = ZWindows::Get())
    {
        root->GetTickEvent().Connect(this, &ZOrderControlValue::OnTick);
        watchingTicks_ = true;
    }
}

void ZOrderControlValue::OnTick(ZEventPayload16*)
{
    bool changed = false;
    // The loop runs on after the first difference so that every seen count is brought up to date
    // and several changes cost one repaint.
    for (size_t i = 0; i < switches_.size(); ++i)
        if (switches_[i] != nullptr && switches_[i]->GetChangeCount() != seenChanges_[i])
        {
            seenChanges_[i] = switches_[i]->GetChangeCount();
            changed = true;
        }
    if (changed)
        Invalidate();
}

// Without a bound value state_ is left alone and itself holds the order.
void ZOrderControlValue::UpdateFromParameter() const
{
    if (const ZBoundValue* value = GetValueObject())
        state_.SetIndex(ZOrderState::IndexOfValue(value->GetPosition()));
}

void ZOrderControlValue::SetCurrentPosition(int32_t position, bool notify)
{
    const int32_t n = state_.GetItemCount();
    // With no items the position rests at 0; otherwise it is clamped, so with 4 items a request
    // for 9 selects 3.
    current_ = n > 0 ? std::clamp(position, 0, n - 1) : 0;
    Invalidate();
    // The change event alone: choosing an item is no edit of the order.
    if (notify)
        ZControl::ExecuteOnChange();
}

bool ZOrderControlValue::IsItemEnabled(int32_t position) const
{
    const int32_t item = state_.GetItemAt(position);
    // An item without a switch counts as on.
    if (item < 0 || size_t(item) >= switches_.size() || switches_[size_t(item)] == nullptr)
        return true;
    return switches_[size_t(item)]->GetNormalized() >= 0.5;
}

// True tells the caller that the request is dealt with, which includes an item with a null switch,
// where nothing changes. False means there is no slot for a switch or the state is already the
// wanted one.
bool ZOrderControlValue::SetItemEnabled(int32_t position, bool on)
{
    const int32_t item = state_.GetItemAt(position);
    if (item < 0 || size_t(item) >= switches_.size())
        return false;
    ZParameter* parameter = switches_[size_t(item)];
    if (parameter == nullptr)
        return true;
    if ((parameter->GetNormalized() >= 0.5) == on)
        return false;
    parameter->SetNormalized(on ? 1.0 : 0.0);
    parameter->SetValueNotify(true, false, true);
    if (onSwitchChanged_)
        onSwitchChanged_();
    return true;
}

// Rounds to the nearest pixel: 4 at a scale of 1.25 gives 5.
int32_t ZOrderControlValue::ScaleSize(int32_t n) const { return int32_t(std::lrint(n * GetWindowScale())); }

ZRect ZOrderControlValue::GetItemRect(int32_t position) const
{
    const int32_t n = state_.GetItemCount();
    const ZRect client = GetClientRect();
    if (position < 0 || position >= n)
        return ZRect{0, 0, -1, -1};
    const int64_t g = ScaleSize(gap_);
    const bool vertical = IsVertical();
    const int64_t start = vertical ? client.top : client.left;
    int64_t available =
        int64_t(vertical ? client.bottom - client.top + 1 : client.right - client.left + 1) - (n - 1) * g;
    int64_t at = start;
    for (int32_t p = 0; p < n; ++p)
    {
        // Dividing what is left by the items still to place spreads the rounding remainder, so the
        // last item ends exactly at the client edge. With 101 pixels, 3 items and a gap of 2, 97
        // pixels are shared as 32, 32 and 33, giving 0..31, 34..65 and 68..100.
        const int64_t t = available / (n - p);
        if (p == position)
        {
            // The sums are 64-bit; clamping to half the 32-bit range leaves room for later
            // additions to an edge.
            const int32_t lead = int32_t(std::clamp<int64_t>(at, INT32_MIN / 2, INT32_MAX / 2));
            const int32_t trail = int32_t(std::clamp<int64_t>(at + t - 1, INT32_MIN / 2, INT32_MAX / 2));
            return vertical ? ZRect{client.left, lead, client.right, trail}
                            : ZRect{lead, client.top, trail, client.bottom};
        }
        at += g + t;
        available -= t;
    }
    return ZRect{0, 0, -1, -1};
}

void ZOrderControlValue::Paint(ZDrawer& drawer, const ZRect&) const
{
    // The order and the item list are filled separately, so only positions covered by both are
    // painted.
    const int32_t n = std::min(state_.GetItemCount(), int32_t(items_.size()));
    if (n == 0 || !IsShownInTree())
        return;
    UpdateFromParameter();
    for (int32_t p = 0; p < n; ++p)
    {
        const int32_t item = state_.GetItemAt(p);
        const ZRect rect = GetItemRect(p);
        // The current item is left for last so that it lies over its neighbours while dragged.
        if (p != current_ && item >= 0 && item < n && !rect.IsEmpty())
            PaintItem(drawer, p, item, rect, false);
    }
    const int32_t item = state_.GetItemAt(current_);
    ZRect rect = GetItemRect(current_);
    if (item < 0 || item >= n || rect.IsEmpty())
        return;
    if (IsDragging())
    {
        // The dragged item follows the pointer along the axis, kept inside the client rectangle.
        const ZRect client = GetClientRect();
        const bool vertical = IsVertical();
        // Rectangles are inclusive, so this is the size less one, and lead + length is the item's
        // last pixel.
        const int32_t length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
        const int32_t low = vertical ? client.top : client.left;
        const int32_t high = vertical ? client.bottom : client.right;
        int32_t lead = dragPosition_;
        if (lead + length > high)
            lead = high - length;
        // Applied after the upper limit, so an item longer than the client area starts at its near
        // edge.
        lead = std::max(lead, low);
        if (vertical)
            rect = ZRect{rect.left, lead, rect.right, lead + length};
        else
            rect = ZRect{lead, rect.top, lead + length, rect.bottom};
    }
    PaintItem(drawer, current_, item, rect, true);
}

void ZOrderControlValue::PaintItem(ZDrawer& drawer, int32_t position, int32_t item, const ZRect& rect,
                                   bool current) const
{
    const bool on = IsItemEnabled(position);
    ZColor color = items_[size_t(item)].color;
    // A pure grey, black and white included, stands for the drawer's colour 1.
    if (color.GetRed() == color.GetGreen() && color.GetGreen() == color.GetBlue())
        color = drawer.GetColor(1);
    // The item's alpha and the fill alpha multiply. For a fill alpha of 128, an opaque item gets
    // 256 * 128 >> 8 = 128, and a switched-off one, faded to 80, gets 81 * 128 >> 8 = 40.
    const uint32_t a = on ? color.GetAlpha() : Faded(color.GetAlpha());
    drawer.FillRectangle(rect, color.WithAlpha(((a + 1) * fillAlpha_[current ? 1 : 0]) >> 8), ZBlendMode::AlphaBlend);
    if (current && (flags_ & kOutlineCurrent) != 0)
    {
        uint8_t h = 0, s = 0, v = 0;
        color.ToHSV(h, s, v);
        ZColor outline;
        // The brightness moves 60 towards the middle and cannot leave the byte: 200 becomes 140,
        // 100 becomes 160.
        outline.FromHSV(h, s, uint8_t(v >= 128 ? v - 60 : v + 60));
        outline = outline.WithAlpha(255);
        const int32_t w = std::max(1, ScaleSize(4));
        drawer.FillRectangle(ZRect{rect.left, rect.top, rect.right, rect.top + w - 1}, outline, ZBlendMode::AlphaBlend);
        drawer.FillRectangle(ZRect{rect.left, rect.bottom - w + 1, rect.right, rect.bottom}, outline,
                             ZBlendMode::AlphaBlend);
        drawer.FillRectangle(ZRect{rect.left, rect.top + w, rect.left + w - 1, rect.bottom - w}, outline,
                             ZBlendMode::AlphaBlend);
        drawer.FillRectangle(ZRect{rect.right - w + 1, rect.top + w, rect.right, rect.bottom - w}, outline,
                             ZBlendMode::AlphaBlend);
    }
    items_[size_t(item)].caption.Paint(drawer, rect, -1, on ? 255 : 80);
}

// Points in the gaps between items also give -1.
int32_t ZOrderControlValue::HitTest(int32_t x, int32_t y) const
{
    const ZRect client = GetClientRect();
    if (x < client.left || x > client.right || y < client.top || y > client.bottom)
        return -1;
    const bool vertical = IsVertical();
    const int32_t c = vertical ? y : x;
    for (int32_t p = 0; p < state_.GetItemCount(); ++p)
    {
        const ZRect r = GetItemRect(p);
        if (!r.IsEmpty() && (vertical ? r.top <= c && c <= r.bottom : r.left <= c && c <= r.right))
            return p;
    }
    return -1;
}

void ZOrderControlValue::Press(const ZInputEvent& event, int32_t position)
{
    leftHeld_ = true;
    SetFocus();
    SetCurrentPosition(position, true);
    if (IsDragging())
        return;
    // The offset from pointer to leading edge is kept so the item does not jump when grabbed: an
    // item starting at 34 and pressed at 40 stores -6, and a pointer at 50 then puts its edge at
    // 44.
    const ZRect r = GetItemRect(position);
    dragPosition_ = IsVertical() ? r.top : r.left;
    grabOffset_ = dragPosition_ - (IsVertical() ? event.y : event.x);
}

void ZOrderControlValue::Move(const ZInputEvent& event)
{
    const int32_t c = IsVertical() ? event.y : event.x;
    // Kept at 0 or above, since -1 is what EndDrag stores when no drag runs.
    dragPosition_ = std::max(0, c + grabOffset_);
    const int32_t p = HitTest(event.x, event.y);
    // Over a gap or outside the control the order stays as it is while the item still follows the
    // pointer.
    if (p >= 0 && p != current_)
    {
        // The move must start from the bound value's present order, or a change made elsewhere
        // during the drag would be overwritten.
        UpdateFromParameter();
        state_.MoveItem(current_, p);
        // No notification here, because the branches below pass the new order on.
        SetCurrentPosition(p, false);
        if (GetValueObject() != nullptr)
        {
            // The drag is one gesture: it opens with the first reordering.
            BeginGesture();
            SetNormalizedValue(state_.GetValue(), false);
        }
        else
            ZControl::ExecuteOnChange();
    }
    Invalidate();
}

// Runs on every left release, also after a plain click for which Move opened no gesture.
void ZOrderControlValue::EndDrag()
{
    dragPosition_ = -1;
    grabOffset_ = 0;
    EndGesture();
    Invalidate();
}

bool ZOrderControlValue::OnInputEvent(const ZInputEvent& event)
{
    if (state_.GetItemCount() == 0)
        return ZValueControl::OnInputEvent(event);
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
    {
        if (event.button != ZMouseButton::Left)
            break;
        // The switch lookups below turn a position into an item through state_, so the order has
        // to be current first.
        UpdateFromParameter();
        const int32_t p = HitTest(event.x, event.y);
        if (p < 0)
            break;
        // When no switch takes the double-click, it is handled as an ordinary press and can start
        // a drag.
        if (event.kind == ZInputKind::DoubleClick && SetItemEnabled(p, !IsItemEnabled(p)))
        {
            EndDrag();
            ZControl::ExecuteOnChange();
            return true;
        }
        Press(event, p);
        return true;
    }
    case ZInputKind::MouseMove:
        if (leftHeld_ && IsDragging())
            Move(event);
        return true;
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Left)
        {
            leftHeld_ = false;
            EndDrag();
        }
        break;
    case ZInputKind::KeyDown:
        if (event.virtualKey == kVirtualKeyRight || event.virtualKey == kVirtualKeyLeft)
        {
            // The keys change the selection, not the order. They are consumed at both ends too,
            // without wrapping, and serve vertical controls as well.
            const int32_t next = current_ + (event.virtualKey == kVirtualKeyRight ? 1 : -1);
            if (next >= 0 && next < state_.GetItemCount())
                SetCurrentPosition(next, true);
            return true;
        }
        break;
    case ZInputKind::KeyUp:
        if (event.virtualKey == kVirtualKeyRight || event.virtualKey == kVirtualKeyLeft)
            return true;
        break;
    default:
        break;
    }
    return ZValueControl::OnInputEvent(event);
}
