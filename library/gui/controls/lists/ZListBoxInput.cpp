// The list box's behaviour towards the user: row geometry, mouse, wheel and keys, choosing rows with Shift and
// Ctrl, reordering rows by dragging, dragging rows out, the cursor over check boxes, and the rows' painting.
#include "library/gui/controls/lists/ZListBox.h"

#include "library/core/ZColor.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZInputEvent.h"

#include <algorithm>
#include <vector>

namespace
{
// The edges belong to the rectangle. The empty {0, 0, -1, -1} contains no point, so rows without a
// check box need no test of their own.
bool Inside(const ZRect& r, int32_t x, int32_t y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

constexpr int32_t kVirtualKeyA = 0x41;
}  // namespace

// ---- Geometry ----

int32_t ZListBox::HitTest(ZPoint point) const
{
    const int32_t count = GetCount();
    const int32_t rh = GetRowHeight();
    // Keeps both divisions below away from a zero divisor before the layout is known.
    if (count == 0 || columnWidth_ <= 0 || rh <= 0)
        return -1;
    const ZRect content = GetContentRect();
    // A point left or right of the columns counts for the nearest one; callers that care test the
    // content area themselves.
    const int32_t column = std::clamp((point.x - content.left) / columnWidth_, 0, columnCount_ - 1);
    const int64_t offset = int64_t(point.y) + GetScrollBar().GetPosition() - content.top;
    if (offset < 0)
        return -1;
    const int64_t index = (offset / rh) * columnCount_ + column;
    return index < count ? int32_t(index) : -1;
}

ZRect ZListBox::GetItemRect(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return ZRect{0, 0, -1, -1};
    const ZRect content = GetContentRect();
    const int32_t column = columnCount_ >= 2 ? index % columnCount_ : 0;
    const int64_t line = columnCount_ >= 2 ? index / columnCount_ : index;
    const int32_t rh = GetRowHeight();
    // The inverse of HitTest: both derive line and column the same way and must change together.
    // Computed in 64 bits, then clamped to half the 32-bit range so that callers can add to the
    // edges.
    const int64_t top = content.top + line * rh - GetScrollBar().GetPosition();
    const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return ZRect{content.left + column * columnWidth_, clamp(top), content.left + (column + 1) * columnWidth_ - 1,
                 clamp(top + rh - 1)};
}

ZRect ZListBox::GetCheckBoxRect(int32_t index) const
{
    const ZListItem* item = GetItem(index);
    if (item == nullptr || !HasItemChecks() || !item->HasCheckBox())
        return ZRect{0, 0, -1, -1};
    const ZRect row = GetItemRect(index);
    const int32_t size = GetCheckBoxSize();
    const int32_t left = row.left + GetCheckBoxGap();
    // PaintItem computes the same box for drawing; if the two differ, clicks miss the box on
    // screen. A row of 20 and a box of 13 put it 4 pixels below the row's top.
    const int32_t top = row.top + GetRowHeight() / 2 - size / 2;
    return ZRect{left, top, left + size - 1, top + size - 1};
}

// ---- Choosing rows ----

void ZListBox::ChooseItem(const ZInputEvent& event, int32_t index)
{
    // OnInputEvent also sends the left release over the current row here. This version ignores it,
    // since the press has done the choosing; an override can act on it.
    if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left)
        return;
    ZListItem* item = GetItem(index);
    if (item == nullptr)
        return;
    const bool press = event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::DoubleClick;
    // Keys and mouse moves skip the hooks and go straight to the selection.
    if (press && (event.button == ZMouseButton::Left || event.button == ZMouseButton::Right))
    {
        const bool handled = event.kind == ZInputKind::DoubleClick ? item->OnDoubleClicked(*this)
                             : event.button == ZMouseButton::Right ? item->OnRightPressed(*this)
                                                                   : item->OnPressed(*this);
        // The item is asked first, and the list's own hook only if the item declines. Whoever
        // answers true ends the matter: neither index nor flags change below.
        const bool listHandled = handled || (event.kind == ZInputKind::DoubleClick ? OnItemDoubleClicked(index)
                                             : event.button == ZMouseButton::Right ? OnItemRightPressed(index)
                                                                                   : OnItemPressed(index));
        if (listHandled)
        {
            Invalidate();
            return;
        }
    }
    if (!IsMultiSelect())
    {
        SetSelection(IndexRequest::Plain(index), true);
        return;
    }
    const int32_t old = *current_;
    if ((event.modifiers & kModifierShift) != 0)
    {
        // Rows outside the new range lose their flag. With the anchor at 3, Shift on row 6 selects
        // 3 to 6, and Shift on row 1 after that selects 1 to 3.
        ClearSelectedFlags();
        for (int32_t i = std::min(index, anchor_); i <= std::max(index, anchor_); ++i)
            source_->GetItem(i)->SetSelected(true);
        InvalidateItem(index);
        InvalidateItem(old);
        // The anchor stays: a further Shift-click re-forms the range from it.
        const int32_t anchor = anchor_;
        // This call can move the anchor to the new row, hence the copy taken before and put back
        // after.
        SetCurrentDirect(index);
        anchor_ = anchor;
    }
    else if ((event.modifiers & kModifierCtrl) != 0)
    {
        item->SetSelected(!item->IsSelected());
        InvalidateItem(index);
        // Without notification, as the one event for all three cases is posted at the end.
        SetSelection(IndexRequest::Plain(index), false);
        // Set here as well because SetSelection returns before its own anchor step when the row is
        // already current.
        anchor_ = index;
    }
    else
    {
        // Choosing the current row again: if unselected, it becomes the only selected one; if
        // every row is selected, all are cleared; otherwise the selection stays.
        if (index == old)
        {
            if (!item->IsSelected())
            {
                ClearSelectedFlags();
                item->SetSelected(true);
            }
            else if (AreAllSelected())
                ClearSelectedFlags();
        }
        else
        {
            ClearSelectedFlags();
            item->SetSelected(true);
        }
        Invalidate();
        SetSelection(IndexRequest::Plain(index), false);
        anchor_ = index;
    }
    PostChange();
}

// ---- Moving rows ----

void ZListBox::MoveRows(int32_t row)
{
    const int32_t current = *current_;
    // HitTest gives -1 when the mouse is over no row, and the same row again means no step to
    // make.
    if (row < 0 || row == current)
        return;
    // Kept from the first step on, so the final event spans the whole move and not just its last
    // step.
    if (moveSource_ < 0)
        moveSource_ = current;
    const int32_t n = GetCount();
    if (!IsMultiSelect())
        source_->MoveItem(current, row);
    else
    {
        const int32_t d = row - current;
        // Item pointers are collected instead of indices, because each MoveItem shifts the indices
        // of other rows.
        std::vector<ZListItem*> chosen;
        for (int32_t j = 0; j < n; ++j)
            if (source_->GetItem(j)->IsSelected())
                chosen.push_back(source_->GetItem(j));
        // Each selected row moves by d, packed against the list's end it moves toward, in its order.
        if (d >= 0)
        {
            // Going down, the last selected row moves first, so that selected rows do not pass
            // each other. With 6 rows, 3 and 4 selected and d = 2, row 4 goes to 5 and the limit
            // drops to 4, where row 3 lands.
            int32_t limit = n - 1;
            for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
            {
                const int32_t j = source_->IndexOf(*it);
                const int32_t target = std::clamp(std::min(j + d, limit), 0, n - 1);
                source_->MoveItem(j, target);
                limit = target - 1;
            }
        }
        else
        {
            // Going up, the first one leads: with 1 and 2 selected and d = -2, row 1 stops at 0
            // and row 2 at 1.
            int32_t floor = 0;
            for (ZListItem* item : chosen)
            {
                const int32_t j = source_->IndexOf(item);
                const int32_t target = std::clamp(std::max(j + d, floor), 0, n - 1);
                source_->MoveItem(j, target);
                floor = target + 1;
            }
        }
    }
    *current_ = row;
    currentChanged_ = true;
    anchor_ = row;
    moveTarget_ = row;
    EnsureVisible(row);
    Invalidate();
    ZEvent32::PayloadType payload{nullptr, this, {0, PackMove(moveSource_, moveTarget_)}};
    // Runs the listeners before returning, when rows, index and move target are already up to
    // date; the payload is a local and ends with this call.
    itemMovingEvent_.ExecuteImmediately(&payload);
}

void ZListBox::PostMoved()
{
    itemsMovedEvent_.QueuePayload(ZEvent32::PayloadType{nullptr, this, {0, PackMove(moveSource_, moveTarget_)}});
}

void ZListBox::EndMove()
{
    // Callers need not know whether rows were moved: without a step from MoveRows nothing is
    // posted.
    if (moveSource_ < 0)
        return;
    // Has to precede the reset, as the payload is packed from moveSource_.
    PostMoved();
    moveSource_ = -1;
    PostChange();
}

void ZListBox::OnDragFinished(ZControl*, const ZString&, ZPoint, bool accepted)
{
    pressed_ = false;
    // A drop that is not accepted forgets the move without an event; steps already made are not
    // taken back.
    if (!accepted)
    {
        moveSource_ = -1;
        return;
    }
    EndMove();
}

// ---- Input ----

bool ZListBox::KeyUpHandled(int32_t key) const
{
    // The range test relies on the codes of the paging, End, Home and arrow keys being
    // consecutive.
    if ((key >= kVirtualKeyPageUp && key <= kVirtualKeyDown) || key == kVirtualKeyDelete)
        return true;
    if (key == kVirtualKeyEscape)
        return IsMultiSelect();
    if (key == kVirtualKeyReturn)
    {
        const ZListItem* item = GetItem(*current_);
        // Matches the Return cases of OnKeyDown, so that a release is consumed where its press has
        // a use. The cast is needed because this method is const and the event getter is not.
        return IsMultiSelect() || (HasItemChecks() && item != nullptr && item->HasCheckBox()) ||
               const_cast<ZListBox*>(this)->GetActivationEvent().HasListeners();
    }
    return false;
}

bool ZListBox::OnKeyDown(const ZInputEvent& event)
{
    const int32_t c = *current_;
    const int32_t n = GetCount();
    const int32_t k = columnCount_;
    // Whole lines per page: a page of 110 pixels with rows of 20 gives 5. The paging keys multiply
    // it by the columns to stay in the same one.
    const int32_t p = GetScrollBar().GetPageSize() / std::max(1, GetRowHeight());
    int32_t t = 0;
    switch (event.virtualKey)
    {
    case kVirtualKeyReturn:
        if (IsMultiSelect())
        {
            if (const ZListItem* item = GetItem(c))
                SetItemSelected(c, !item->IsSelected(), true);
            return true;
        }
        // A check box takes precedence over activation, so Return on such a row toggles it and
        // posts no activation.
        if (const ZListItem* item = GetItem(c); item != nullptr && HasItemChecks() && item->HasCheckBox())
        {
            ToggleCheck(c, true);
            return true;
        }
        if (GetActivationEvent().QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}}))
            return true;
        return KeyUpHandled(event.virtualKey) || ZListControlBase::OnInputEvent(event);
    case kVirtualKeyEscape:
        if (IsMultiSelect())
        {
            SetAllSelected(false, true);
            return true;
        }
        return ZListControlBase::OnInputEvent(event);
    case kVirtualKeyPageUp:
        t = c - p * k;
        break;
    case kVirtualKeyPageDown:
        t = c + p * k;
        break;
    case kVirtualKeyEnd:
        t = n - 1;
        break;
    case kVirtualKeyHome:
        t = 0;
        break;
    case kVirtualKeyLeft:
    case kVirtualKeyRight:
        // In a single column the keys are consumed without moving.
        if (k < 2)
            return true;
        t = event.virtualKey == kVirtualKeyLeft ? c - 1 : c + 1;
        break;
    case kVirtualKeyUp:
        // One line up in the same column: with 3 columns, from row 7 to row 4.
        t = c - k;
        break;
    case kVirtualKeyDown:
        t = c + k;
        break;
    case kVirtualKeyDelete:
        // A derived list gets the key first; if it declines, the base control does.
        return OnDeleteKey() || ZListControlBase::OnInputEvent(event);
    case kVirtualKeyA:
        if ((event.modifiers & kModifierCtrl) != 0 && IsMultiSelect())
        {
            SetAllSelected(true, true);
            return true;
        }
        return KeyUpHandled(event.virtualKey) || ZListControlBase::OnInputEvent(event);
    default:
        return KeyUpHandled(event.virtualKey) || ZListControlBase::OnInputEvent(event);
    }
    // Steps past an end stop at the first or last row: with 8 rows in 3 columns, Down from 6 asks
    // for 9 and gets 7. The clamp needs at least one row, which OnInputEvent ensures. Shift and
    // Ctrl then work as for the mouse.
    ChooseItem(event, std::clamp(t, 0, n - 1));
    return true;
}

bool ZListBox::OnInputEvent(const ZInputEvent& event)
{
    // Past this point there is at least one row and therefore a source, which the code below
    // relies on.
    if (GetCount() == 0)
        return ZListControlBase::OnInputEvent(event);
    const ZRect content = GetContentRect();
    const bool inside = Inside(content, event.x, event.y);
    const bool leftPress = (event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::DoubleClick) &&
                           event.button == ZMouseButton::Left;
    // With kSelectOnMove a plain mouse move takes the same path as a left press.
    const bool chooseMove = event.kind == ZInputKind::MouseMove && (flags_ & kSelectOnMove) != 0;
    if (leftPress || chooseMove)
    {
        // Remembered until the release, so that moving the mouse after a double click does not
        // reorder rows.
        doubleClickPress_ = event.kind == ZInputKind::DoubleClick;
        // A new press starts without any earlier move, and no event is posted for one still open.
        moveSource_ = -1;
        moveTarget_ = -1;
        if (!inside)
            return true;
        pressed_ = true;
        const int32_t row = HitTest(ZPoint{event.x, event.y});
        if (row < 0)
            return true;
        // Only a single press toggles the box and leaves the selection alone; a double click on it
        // goes on to ChooseItem.
        if (event.kind == ZInputKind::MouseDown && Inside(GetCheckBoxRect(row), event.x, event.y))
        {
            ToggleCheck(row, true);
            return true;
        }
        if ((flags_ & kSkipDisabled) != 0 && !GetItem(row)->IsEnabled())
            return true;
        ChooseItem(event, row);
        return true;
    }
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
        if (event.button == ZMouseButton::Right)
        {
            if (const int32_t row = HitTest(ZPoint{event.x, event.y}); row >= 0)
                ChooseItem(event, row);
            return true;
        }
        break;
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Right)
        {
            if (const int32_t row = HitTest(ZPoint{event.x, event.y}); row >= 0)
                ChooseItem(event, row);
            return true;
        }
        if (event.button != ZMouseButton::Left)
            break;
        doubleClickPress_ = false;
        pressed_ = false;
        // Ends the move before the test below, so a release outside the rows finishes it too.
        EndMove();
        if (!inside)
            break;
        // A release counts only over the current row; sliding off it before letting go chooses
        // nothing.
        if (const int32_t row = HitTest(ZPoint{event.x, event.y}); row >= 0 && row == *current_)
            ChooseItem(event, row);
        return true;
    case ZInputKind::MouseMove:
    {
        if (!pressed_)
            return true;
        const int32_t row = HitTest(ZPoint{event.x, event.y});
        if ((flags_ & kDragRowsOut) != 0 && row >= 0)
            StartDragDrop(dragText_);
        // Each mouse step moves the rows at once, so the list shows the new order during the drag.
        if (!doubleClickPress_ && (flags_ & kMovableRows) != 0)
            MoveRows(row);
        return true;
    }
    case ZInputKind::Wheel:
        // A wheel turn with a modifier key is left to the base control.
        if ((event.modifiers & (kModifierCtrl | kModifierAlt | kModifierShift)) != 0)
            break;
        if ((flags_ & kSelectOnMove) != 0)
            return true;
        return GetScrollBar().OnInputEvent(event);
    case ZInputKind::KeyDown:
        return OnKeyDown(event);
    case ZInputKind::KeyUp:
        if (KeyUpHandled(event.virtualKey))
            return true;
        break;
    case ZInputKind::ActivationChange:
        // The release may go to another window after an activation change, so a press or move in
        // progress is closed here.
        pressed_ = false;
        EndMove();
        break;
    default:
        break;
    }
    return ZListControlBase::OnInputEvent(event);
}

ZCursorKind ZListBox::GetCursorAt(ZPoint point) const
{
    if (const int32_t row = HitTest(point); row >= 0 && Inside(GetCheckBoxRect(row), point.x, point.y))
        return GetItem(row)->IsEnabled() ? ZCursorKind::Hand : ZCursorKind::Forbidden;
    return ZListControlBase::GetCursorAt(point);
}

// ---- Painting ----

void ZListBox::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    if (source_ == nullptr)
        return;
    // The rows may have changed since the last refresh, so the source is brought up to date before
    // the count is read.
    source_->Update();
    const int32_t rh = GetRowHeight();
    const ZRect content = GetContentRect();
    if (rh <= 0 || content.IsEmpty())
        return;
    ZClipRectGuard contentClip(drawer, IntersectRect(content, clip), true);
    if (contentClip.IsEmpty())
        return;
    const ZRect area = drawer.GetClipRect();
    const int32_t count = source_->GetCount();
    // Only the rows in view: painting costs a page whatever the row count.
    for (int64_t i = int64_t(GetScrollBar().GetPosition() / rh) * columnCount_; i < count; ++i)
    {
        // The loop starts at the first line in view: position 50 with rows of 20 and 2 columns
        // begins at row 4.
        const ZRect row = GetItemRect(int32_t(i));
        // Tops do not decrease with the index, so the first row below the content ends the loop.
        if (row.top > content.bottom)
            break;
        const ZRect part = IntersectRect(row, area);
        // Skips rather than stops: the next column or line may still touch the area to be painted.
        if (part.IsEmpty())
            continue;
        ZClipRectGuard rowClip(drawer, part, false);
        PaintItem(drawer, row, int32_t(i));
    }
}

void ZListBox::PaintItem(ZDrawer& drawer, const ZRect& rect, int32_t index) const
{
    const ZListItem* item = GetItem(index);
    if (item == nullptr)
        return;
    uint8_t state = item->GetState();
    const bool isCurrent = index == *current_;
    // In a single-selection list the current row is drawn as selected whatever its own flag says.
    if (!IsMultiSelect() && isCurrent)
        state |= ZListItemState::kSelected;
    ZControlState bits = GetStateBits();
    if ((state & ZListItemState::kEnabled) == 0)
        bits = bits & ~ZControlState::Enabled;
    // Asked before the drawer's state is altered, so this return has nothing to restore.
    if (item->PaintSelf(*this, drawer, rect, state))
        return;
    const ZControlState saved = drawer.GetControlState();
    drawer.SetControlState(bits);
    ZColor fill(0u), frame(0u);
    // When the item answers true, the style's background is left out, even if both colours are
    // transparent.
    const bool own = item->GetColors(*this, state, rect, fill, frame);
    if (fill.GetAlpha() != 0)
        drawer.FillRectangle(rect, fill, ZBlendMode::AlphaBlend);
    if (frame.GetAlpha() != 0)
        drawer.Rectangle(rect, frame, ZBlendMode::AlphaBlend);
    ZStyle* style = FindStyle();
    if (!own && style != nullptr)
        style->PaintItemBackground(const_cast<ZListBox&>(*this), drawer, rect, state, isCurrent && HasFocus());
    int32_t captionLeft = rect.left;
    if (HasItemChecks() && item->HasCheckBox())
    {
        // Same geometry as GetCheckBoxRect, which decides where clicks and the cursor find the
        // box.
        const int32_t size = GetCheckBoxSize();
        const int32_t left = rect.left + GetCheckBoxGap();
        const int32_t top = rect.top + GetRowHeight() / 2 - size / 2;
        const ZRect box{left, top, left + size - 1, top + size - 1};
        if (style != nullptr)
            style->PaintItemCheckBox(drawer, state & (ZListItemState::kCheckMask | ZListItemState::kEnabled), box);
        // With a gap of 4 and a box of 13 in a row starting at 0, the box covers 4 to 16 and the
        // caption's area starts at 20.
        captionLeft = box.right + GetCheckBoxGap();
    }
    PaintCaption(drawer, item->GetCaption(), ZRect{captionLeft, rect.top, rect.right, rect.bottom}, bits);
    drawer.SetControlState(saved);
}

void ZListBox::PaintCaption(ZDrawer& drawer, const ZCaption& caption, const ZRect& rect, ZControlState state) const
{
    // Sets and restores the state itself, so an override of PaintItem can call it without
    // preparing the drawer.
    const ZControlState saved = drawer.GetControlState();
    drawer.SetControlState(state);
    caption.Paint(drawer, ZRect{rect.left + 2, rect.top, rect.right - 2, rect.bottom}, -1, 255);
    drawer.SetControlState(saved);
}
