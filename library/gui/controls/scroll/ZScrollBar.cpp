/*
 * Keeps an integer range, page and position in step and turns mouse, wheel and key input into
 * moves of the position. Those moves end in SetPosition, which clamps, repaints and runs the
 * change event only when the position really changes. With a style present, mouse events go out to
 * it and are handled in HandleMouse, which expects the style's arrow size. Its hit tests use the
 * thumb stored by the last UpdateThumb call, so the thumb must have been computed with the same
 * arrow size.
 */
#include "library/gui/controls/scroll/ZScrollBar.h"

#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Null when the paint hook has no style or one that is not a ZStyle; callers test for it and fall
// back to plain behaviour.
ZStyle* StyleOf(const ZControl& control) { return dynamic_cast<ZStyle*>(control.GetPaintHook().GetStyle()); }

// The bar's thickness where the style gives none (a style drawn without a scroll-bar element).
constexpr int32_t kDefaultThicknessPx = 12;
}  // namespace

ZScrollBar::ZScrollBar(ZControl* parent, const ZString& name, bool horizontal, int32_t minimum, int32_t maximum,
                       int32_t position, int32_t pageSize)
    : ZControl(parent, name), minimum_(minimum), maximum_(maximum), pageSize_(pageSize)
{
    SetControlType(horizontal ? ZControlType::HScrollBar : ZControlType::VScrollBar);
    GetCell().stretchX = horizontal ? 100 : 0;
    GetCell().stretchY = horizontal ? 0 : 100;
    SetTabStop(false);
    SetUsesParentHelp(true);
    position_ = ClampPosition(position);
}

// The lower bound matters for short pages: a page of 160 steps by 10, but a page of 10 would give
// 0 and the arrows would do nothing.
int32_t ZScrollBar::GetArrowStep() const { return std::max(1, pageSize_ / 16); }

int32_t ZScrollBar::ClampPosition(int32_t position) const
{
    if (position < minimum_)
        return minimum_;
    // The last valid position, in 64 bits so that extreme ranges do not overflow. For 0 .. 99 with
    // a page of 10 it is 90; when the page is longer than the range it falls below the minimum,
    // and the minimum is used.
    const int64_t last = int64_t(maximum_) - pageSize_ + 1;
    return int64_t(position) > last ? int32_t(std::max<int64_t>(last, minimum_)) : position;
}

void ZScrollBar::UpdateAvailability()
{
    // Only one of the two states is driven: with auto-hide the enabled state is left alone,
    // without it the visibility is.
    const bool available = HasSomethingToScroll();
    if (autoHide_)
        SetVisible(available);
    else if (IsEnabled() != available)
        SetEnabled(available);
}

void ZScrollBar::SetRange(int32_t minimum, int32_t maximum, int32_t position, int32_t pageSize, bool notify)
{
    minimum_ = minimum;
    maximum_ = maximum;
    // The length is taken in 64 bits because a range across all of int32_t has more units than an
    // int32_t can count. An empty range gives a length of zero or less, and the page then becomes
    // 1. The page must be settled before ClampPosition, which reads it.
    const int64_t length = int64_t(maximum) - minimum + 1;
    pageSize_ = int32_t(std::clamp<int64_t>(pageSize, 1, std::max<int64_t>(1, std::min<int64_t>(length, INT32_MAX))));
    position_ = ClampPosition(position);
    UpdateAvailability();
    Invalidate();
    // Runs even if the numbers are the same as before, unlike SetPosition.
    if (notify)
        ExecuteOnChange();
}

bool ZScrollBar::SetPosition(int32_t position, bool notify)
{
    // Comparing after the clamp means that pushing against an end counts as no change: no repaint,
    // no event and a false result.
    const int32_t clamped = ClampPosition(position);
    if (clamped == position_)
        return false;
    position_ = clamped;
    Invalidate();
    if (notify)
        ExecuteOnChange();
    return true;
}

bool ZScrollBar::MoveTo(int32_t position) { return SetPosition(position, true); }

void ZScrollBar::EnsureVisible(int32_t first, int32_t end, bool notify)
{
    if (first >= position_ && int64_t(end) <= int64_t(position_) + pageSize_)
        return;
    // A stretch past the end is aligned to the page's end, other stretches to their first unit.
    // With 10 .. 19 visible, [22, 25) moves to 25 - 10 = 15 and [3, 5) moves to 3. A stretch as
    // long as the page or longer also shows its first unit, as its end would push the start out of
    // view.
    const bool below = int64_t(end) - first < pageSize_ && first >= position_;
    SetPosition(below ? end - pageSize_ : first, notify);
}

bool ZScrollBar::ScrollToEnd(bool notify)
{
    return SetPosition(maximum_ < minimum_ ? minimum_ : maximum_ - pageSize_ + 1, notify);
}

bool ZScrollBar::Wheel(int32_t delta)
{
    if (delta == 0)
        return false;
    // A delta smaller than a notch counts as a whole one, so fine-grained wheels still move the
    // bar. Larger ones count in proportion: with an arrow step of 10, a delta of 180 moves by 15.
    const double amount = std::abs(delta) >= 120 ? double(delta) / 120.0 : (delta > 0 ? 1.0 : -1.0);
    const auto steps = int32_t(std::lround(amount * GetArrowStep()));
    return MoveTo(IsHorizontal() ? position_ + steps : position_ - steps);
}

ZPoint ZScrollBar::UpdateThumb(int32_t arrowSize, int32_t minLocatorSize) const
{
    // Start and end of the thumb as fractions of the track; for an empty range they stay 0 and 1,
    // and the thumb fills it.
    double f = 0, e = 1;
    if (maximum_ >= minimum_)
    {
        const double length = double(maximum_) - minimum_ + 1;
        f = std::clamp((double(position_) - minimum_) / length, 0.0, 1.0);
        e = std::clamp((double(position_) + pageSize_ - minimum_) / length, 0.0, 1.0);
    }
    // An extent of 121 with arrows of 10 leaves a track of 100. For 0 .. 99 at position 50 with a
    // page of 10 the thumb runs from 50 to 60 on it, and from 60 to 70 on the bar.
    const double track = double(GetExtent()) - 2.0 * arrowSize - 1.0;
    f *= track;
    e *= track;
    if (e - f + 1 < minLocatorSize)
    {
        // A thumb that is too short grows equally on both sides: 50 to 60 with a smallest size of
        // 20 becomes 45.5 to 64.5. What would stick out at one end of the track is added at the
        // other, so the thumb keeps its size.
        const double d = (minLocatorSize - (e - f + 1)) / 2;
        f -= d;
        e = e + d - std::min(f, 0.0);
        if (e > track)
        {
            f = std::max(0.0, std::max(f, 0.0) + (track - e));
            e = track;
        }
        else
            f = std::max(f, 0.0);
    }
    thumbStart_ = arrowSize + int32_t(std::nearbyint(f));
    thumbEnd_ = arrowSize + int32_t(std::nearbyint(e));
    return ZPoint{thumbStart_, thumbEnd_};
}

void ZScrollBar::HandleMouse(const ZInputEvent& event, int32_t arrowSize)
{
    const int32_t extent = GetExtent();
    // The pointer is held to the bar, so a drag that leaves it goes on towards the nearer end.
    const int32_t p = std::clamp(IsHorizontal() ? event.x : event.y, 0, std::max(0, extent - 1));
    const bool down = event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left;
    // The zones count only while no drag runs; otherwise a thumb dragged over an arrow or the
    // track would stop following the pointer.
    if (!dragging_)
    {
        if (p < arrowSize)
        {
            if (down)
                MoveTo(position_ - GetArrowStep());
            return;
        }
        if (p > extent - arrowSize)
        {
            if (down)
                MoveTo(position_ + GetArrowStep());
            return;
        }
        if (p < thumbStart_ || p > thumbEnd_)
        {
            grabOffset_ = -1;
            // A press beside the thumb moves one page towards the pointer.
            if (down)
                MoveTo(p < thumbStart_ ? position_ - pageSize_ : position_ + pageSize_);
            return;
        }
    }
    if (down)
    {
        // Remembers where on the thumb it was grabbed, so that it does not jump under the pointer.
        // The capture brings in the moves and the release that happen outside the bar.
        grabOffset_ = p - thumbStart_;
        dragging_ = true;
        SetCapture(this);
    }
    else if (event.kind == ZInputKind::MouseMove && grabOffset_ >= 0)
    {
        const int32_t span = std::max(1, extent - 2 * arrowSize);
        const double length = double(maximum_) - minimum_ + 1;
        // Turns pixels back into units: with an extent of 121, arrows of 10 and 100 units, a
        // pointer at 70 that grabbed at 5 gives 55 * 100 / 101, cut to 54. MoveTo clamps what lies
        // beyond the ends.
        MoveTo(minimum_ + int32_t(std::trunc(double(p - arrowSize - grabOffset_) * length / span)));
    }
    else if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left)
    {
        grabOffset_ = -1;
        dragging_ = false;
        // The capture is released only if the bar still holds it, so another control's capture is
        // not taken away.
        if (GetCaptureControl() == this)
            SetCapture(nullptr);
    }
}

bool ZScrollBar::OnInputEvent(const ZInputEvent& event)
{
    const bool left = event.button == ZMouseButton::Left;
    if (((event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::MouseUp ||
          event.kind == ZInputKind::DoubleClick) &&
         left) ||
        (event.kind == ZInputKind::MouseMove && dragging_))
    {
        // Quick clicks on the track page on: the second press of a double click is a press too.
        ZInputEvent press = event;
        if (press.kind == ZInputKind::DoubleClick)
            press.kind = ZInputKind::MouseDown;
        // Without a style there are no arrows, so the arrow size is 0 and the whole bar is track
        // and thumb.
        if (ZStyle* style = StyleOf(*this))
            style->HandleScrollBarMouse(*this, press);
        else
            HandleMouse(press, 0);
        return true;
    }
    switch (event.kind)
    {
    case ZInputKind::Wheel:
        // Reported as handled even when the bar is already at its end.
        Wheel(event.wheelDelta);
        return true;
    case ZInputKind::KeyDown:
        switch (event.virtualKey)
        {
        case kVirtualKeyPageUp:
            PageUp(true);
            return true;
        case kVirtualKeyPageDown:
            PageDown(true);
            return true;
        case kVirtualKeyHome:
            ScrollToStart(true);
            return true;
        case kVirtualKeyEnd:
            ScrollToEnd(true);
            return true;
        case kVirtualKeyUp:
        case kVirtualKeyLeft:
            MoveTo(position_ - GetArrowStep());
            return true;
        case kVirtualKeyDown:
        case kVirtualKeyRight:
            MoveTo(position_ + GetArrowStep());
            return true;
        default:
            return ZControl::OnInputEvent(event);
        }
    case ZInputKind::KeyUp:
        // The release of a key handled above is claimed as well, so the base class does not see a
        // release without its press.
        switch (event.virtualKey)
        {
        case kVirtualKeyPageUp:
        case kVirtualKeyPageDown:
        case kVirtualKeyHome:
        case kVirtualKeyEnd:
        case kVirtualKeyUp:
        case kVirtualKeyLeft:
        case kVirtualKeyDown:
        case kVirtualKeyRight:
            return true;
        default:
            return ZControl::OnInputEvent(event);
        }
    default:
        return ZControl::OnInputEvent(event);
    }
}

ZCursorKind ZScrollBar::GetCursorAt(ZPoint point) const
{
    if (ZStyle* style = StyleOf(*this))
        return style->GetScrollBarCursor(*this, point);
    return ZCursorKind::Arrow;
}

void ZScrollBar::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    int32_t thickness = kDefaultThicknessPx;
    if (auto* style = dynamic_cast<ZTexturedStyle*>(StyleOf(*this)))
        if (const int32_t size = style->GetScrollBar(IsHorizontal()).scrollBarSize; size > 0)
            thickness = size;
    // Only the size across the bar is written; the other one keeps the caller's value.
    if (IsHorizontal())
        heightPx = thickness;
    else
        widthPx = thickness;
}

void ZScrollBar::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    const ZVariant* vertical = node.FindAttribute("vertical");
    const bool horizontal = vertical != nullptr && !vertical->ToBool();
    SetControlType(horizontal ? ZControlType::HScrollBar : ZControlType::VScrollBar);
    GetCell().stretchX = horizontal ? 100 : 0;
    GetCell().stretchY = horizontal ? 0 : 100;
    if (const ZVariant* v = node.FindAttribute("mmin"))
        minimum_ = v->ToInt32();
    if (const ZVariant* v = node.FindAttribute("mmax"))
        maximum_ = v->ToInt32();
    if (const ZVariant* v = node.FindAttribute("pagesize"))
        pageSize_ = v->ToInt32();
    if (const ZVariant* v = node.FindAttribute("position"))
        position_ = v->ToInt32();
}

bool ZScrollBar::StoreWindowState(ZXMLNode& node)
{
    ZControl::StoreWindowState(node);
    node.SetAttribute(ZXMLKey("mmin"), ZVariant(minimum_));
    node.SetAttribute(ZXMLKey("mmax"), ZVariant(maximum_));
    // The window state calls the position "pos", whereas a description calls it "position";
    // LoadWindowState relies on the former.
    node.SetAttribute(ZXMLKey("pos"), ZVariant(position_));
    node.SetAttribute(ZXMLKey("pagesize"), ZVariant(pageSize_));
    return true;
}

void ZScrollBar::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    const auto read = [&node](const char* name, int32_t current)
    {
        const ZVariant* v = node.FindAttribute(ZXMLKey(ZString(name, int32_t(std::strlen(name)))));
        return v != nullptr ? v->ToInt32() : current;
    };
    // All four values are read before SetRange takes them together, so the stored position is
    // clamped to the stored range and not to the current one.
    const int32_t page = read("pagesize", pageSize_);
    const int32_t position = read("pos", position_);
    const int32_t maximum = read("mmax", maximum_);
    const int32_t minimum = read("mmin", minimum_);
    SetRange(minimum, maximum, position, page, false);
}

void ZScrollBar::Reset(bool notify)
{
    minimum_ = 0;
    maximum_ = 100;
    pageSize_ = 100;
    position_ = 0;
    // Set directly because UpdateAvailability could not produce the final state: with these
    // numbers HasSomethingToScroll finds 100 >= 0 + 100 and would leave the bar available.
    if (autoHide_)
        SetVisible(true);
    else
        SetEnabled(true);
    Invalidate();
    if (notify)
        ExecuteOnChange();
    if (autoHide_)
        SetVisible(false);
    else
        SetEnabled(false);
}
