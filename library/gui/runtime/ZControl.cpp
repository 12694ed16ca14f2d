/*
 * Keeps a tree of controls and runs its geometry, painting and input. Sizes are computed from the
 * children up, and placement then runs from the window down, caching for each control an origin in
 * window coordinates and a visible rectangle that painting and mouse delivery both read.
 * Invalidations gather under the paint lock; FlushInvalidation hands them to the window system,
 * and PerformPaintDispatch later takes the pending rectangles and paints. Input enters at
 * RouteInputEvent and climbs from the captured, hit or focused control to the window until a
 * handler claims it. Focus, hover, capture and pressed are plain pointers in the window's record,
 * so code that removes a control must clear them.
 */
#include "library/gui/runtime/ZControl.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZStableMergeSort.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/ZControlDetacher.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/gui/runtime/ZKeyShortcuts.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZCursorImage.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string>

// The new control goes to the end of its parent's list, which puts it on top: PaintTree paints the
// list forwards and HitTest walks it backwards. The list holds plain pointers, and the parent's
// destructor deletes what is still in it.
ZControl::ZControl(ZControl* parent, const ZString& name) : parent_(parent), name_(name)
{
    if (parent_ != nullptr)
    {
        root_ = parent_->root_;
        parent_->children_.push_back(this);
    }
}

// One constant empty record shared by readers, so looking at the state of a control without a
// record allocates nothing. Writes go through MakeWindowRecord, which gives the control a record
// of its own.
const ZControlWindowRecord& ZControl::NoWindowRecord()
{
    static const ZControlWindowRecord none;
    return none;
}

// The first call allocates the record and later calls return the same one. Callers such as
// ForgetDescendant test through WindowRecord first, so that a mere check does not allocate.
ZControlWindowRecord& ZControl::MakeWindowRecord()
{
    if (window_ == nullptr)
        window_ = std::make_unique<ZControlWindowRecord>();
    return *window_;
}

// The order matters. Children are deleted while this control still has its parent, its layouts and
// its place in the window, because each child's destructor reaches back through parent_ to the
// window and to its layout. Only after that does the control drop its own ties to owner, root,
// window and parent.
ZControl::~ZControl()
{
    SetLinkedControl(nullptr);
    // SetLinkedControl(nullptr) cut only the link going out of this control; the one coming in is
    // cut by hand, or the follower's owner would keep a pointer to a deleted control.
    if (linkedBy_ != nullptr)
        linkedBy_->linked_ = nullptr;
    linkedBy_ = nullptr;
    ZControlDetacher::ForgetControl(*this);
    while (!detachedChildren_.empty())
        delete detachedChildren_.back();  // its destructor leaves the list
    // Must come before the layouts are cleared: a child whose cell points to one of them calls
    // Remove on it while being destroyed.
    DeleteContents(0);
    layouts_.clear();
    if (cell_.layout != nullptr)
        cell_.layout->Remove(*this);
    LeaveCollapseGroup();
    // Owned windows outlive their owner as windows of their own.
    for (ZControl* owned : WindowRecord().ownedWindows)
        owned->MakeWindowRecord().owner = nullptr;
    MakeWindowRecord().ownedWindows.clear();
    if (WindowRecord().owner != nullptr)
        std::erase(MakeWindowRecord().owner->MakeWindowRecord().ownedWindows, this);
    MakeWindowRecord().owner = nullptr;
    if (root_ != nullptr)
    {
        root_->ForgetControl(this);
        if (nativeId_ != 0 && root_->GetWindowSystem() != nullptr)
            root_->GetWindowSystem()->DestroyWindowFor(*this);
        root_->UnregisterWindow(this);
    }
    // Asked of the parent, since GetWindow on a control that is itself a window returns that
    // control. The window above thus drops its focus, hover, capture and pressed pointers to this
    // one.
    if (ZControl* window = parent_ != nullptr ? parent_->GetWindow() : nullptr)
        window->ForgetDescendant(this);
    if (parent_ != nullptr)
    {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

// Compares with the one control and not with its subtree. That is enough for the destructor, which
// has deleted the children by then, each having reported itself in the same way.
void ZControl::ForgetDescendant(ZControl* control)
{
    if (WindowRecord().focus == control)
        MakeWindowRecord().focus = nullptr;
    if (WindowRecord().hover == control)
        MakeWindowRecord().hover = nullptr;
    if (WindowRecord().capture == control)
        MakeWindowRecord().capture = nullptr;
    if (WindowRecord().pressed == control)
        MakeWindowRecord().pressed = nullptr;
}

// Starts with the control itself, so a window returns itself. The result is null for a tree that
// has not been put into a window, and callers have to test for it.
ZControl* ZControl::GetWindow() const
{
    const ZControl* control = this;
    while (control != nullptr && !control->isWindow_)
        control = control->parent_;
    return const_cast<ZControl*>(control);
}

// Searches depth first and leaves out the control itself. With duplicate names the first in tree
// order wins: for children A (holding an X) and a direct child X, the X inside A is returned.
ZControl* ZControl::FindChild(const ZString& name) const
{
    for (ZControl* child : children_)
    {
        if (child->name_ == name)
            return child;
        if (ZControl* found = child->FindChild(name))
            return found;
    }
    return nullptr;
}

void ZControl::SetParent(ZControl* parent)
{
    if (parent == parent_ || parent == this)
        return;
    if (parent_ != nullptr)
    {
        if (ZControl* window = parent_->GetWindow())
        {
            // The capture goes through SetCapture so that the window system releases the mouse
            // too. The other three are only pointers and are reset below without any event, so the
            // control that had the focus hears no FocusLost.
            if (window->WindowRecord().capture != nullptr && window->WindowRecord().capture->IsInSubtreeOf(this))
                window->SetCapture(nullptr);
            ZControlWindowRecord& record = window->MakeWindowRecord();
            for (ZControl** link : {&record.focus, &record.hover, &record.pressed})
                if (*link != nullptr && (*link)->IsInSubtreeOf(this))
                    *link = nullptr;
        }
        std::erase(parent_->children_, this);
    }
    parent_ = parent;
    if (parent_ != nullptr)
    {
        parent_->children_.push_back(this);
        // The root is filled in only for a control that had none; one created under a parent keeps
        // the root it got there.
        if (root_ == nullptr)
            root_ = parent_->root_;
    }
    // Origin and visible rectangle are derived from the parent's, so they are stale for the whole
    // subtree until this has run.
    UpdatePlacement();
}

// Keeps the first start children and deletes the rest from the back: with five children and start
// 2, those at 4, 3 and 2 go. The loop ends only because each destructor shortens children_.
void ZControl::DeleteContents(int32_t start)
{
    while (int32_t(children_.size()) > start)
        delete children_.back();  // the child's destructor unlinks it
}

// The position in children_ is also the paint order, the reverse of the hit-test order and the
// order of the Tab chain, so sorting changes all three.
void ZControl::SortChildrenByOrder()
{
    StableMergeSort(children_.data(), int32_t(children_.size()),
                    [](const ZControl* l, const ZControl* r) { return l->orderValue_ > r->orderValue_; });
}

// ---- Geometry ----

void ZControl::SetBounds(int32_t x, int32_t y, int32_t widthPx, int32_t heightPx)
{
    // Stores the numbers and nothing more. Origins, visible rectangles and the screen stay as they
    // were until UpdatePlacement and Invalidate run, as Relayout does.
    x_ = x;
    y_ = y;
    width_ = std::max(0, widthPx);
    height_ = std::max(0, heightPx);
}

// Recomputes the cached origin and visible rectangle from the parent's and then goes down the
// tree, so the parent's values must be current when it is called on a child. A window starts again
// at 0,0, whatever its parent's position.
void ZControl::UpdatePlacement()
{
    const ZLockGuard guard = ZLockGuard::Wait(GetPaintLock());
    if (isWindow_ || parent_ == nullptr)
    {
        origin_ = ZPoint{0, 0};
        visibleRect_ = GetClientRect();
    }
    else
    {
        origin_ = ZPoint{parent_->origin_.x + x_, parent_->origin_.y + y_};
        const ZRect& pv = parent_->visibleRect_;
        // The parent's visible part moved into this control's coordinates. With the parent showing
        // 0 to 99 and the child at x 80 with a client area of 0 to 49, this gives -80 to 19, and
        // the child's visible part becomes 0 to 19.
        const ZRect inParent{pv.left - x_, pv.top - y_, pv.right - x_, pv.bottom - y_};
        visibleRect_ = pv.IsEmpty() ? ZRect{} : IntersectRect(GetClientRect(), inParent);
    }
    for (ZControl* child : children_)
        child->UpdatePlacement();
}

void ZControl::SetMinimumSize(int32_t widthPx, int32_t heightPx)
{
    minWidth_ = std::max(0, widthPx);
    minHeight_ = std::max(0, heightPx);
}

void ZControl::SetMaximumSize(int32_t widthPx, int32_t heightPx)
{
    // Zero is a real limit here and not a word for none: GetRequiredWidth would then return 0
    // whatever the minimum is.
    maxWidth_ = std::max(0, widthPx);
    maxHeight_ = std::max(0, heightPx);
}

// Children come first, so that their minimums are up to date when this control's layouts are asked
// for a size. The result is kept apart from the minimum set by SetMinimumSize, and
// GetRequiredWidth takes the larger of the two.
void ZControl::ComputeMinimumSizes()
{
    for (ZControl* child : children_)
        child->ComputeMinimumSizes();
    ZLayoutSize size;
    for (const auto& layout : layouts_)
        layout->ComputeSize(*this, size, true);
    // Nothing follows the layouts inside the control: the trailing gaps are not needed.
    layoutMinWidth_ = std::max(0, size.consumedX + size.innerWidth - size.gapLeft - size.gapRight);
    // With 100 consumed, an inner height of 30 and gaps of 4 and 6, the minimum is 120. The lower
    // bound of 0 covers gaps larger than the content.
    layoutMinHeight_ = std::max(0, size.consumedY + size.innerHeight - size.gapTop - size.gapBottom);
    int32_t preferredWidth = 0, preferredHeight = 0;
    GetPreferredSize(preferredWidth, preferredHeight);
    if (preferredWidth > 0 || preferredHeight > 0)
    {
        // Held as lengths from descriptions are: no editor is wider than 65536 pixels.
        ZPoint outer{std::clamp(preferredWidth, 0, 65536), std::clamp(preferredHeight, 0, 65536)};
        if (ZStyleQueries* style = GetPaintHook().GetStyle())
            outer = style->GetOuterSize(*this, outer, 0);
        // Only an axis with a preferred size of its own counts. For a preferred 200 by 0 that the
        // style widens to 210 by 10, the width is raised to at least 210 and the height's 10 is
        // ignored.
        layoutMinWidth_ = std::max(layoutMinWidth_, preferredWidth > 0 ? outer.x : 0);
        layoutMinHeight_ = std::max(layoutMinHeight_, preferredHeight > 0 ? outer.y : 0);
    }
}

void ZControl::GetPreferredSize(int32_t& widthPx, int32_t& heightPx) { widthPx = heightPx = 0; }

// The base has no neutral answer and throws, so this may be called only on controls whose class
// overrides it.
int32_t ZControl::GetPlasticSize(bool, int32_t)
{
    throw ZException(ZString("Service \"compute plastic control size\" is not implemented."));
}

void ZControl::StoreHelp(ZXMLNode& node) const
{
    if (!help_.IsEmpty())
        node.SetAttribute(ZXMLKey("info"), ZVariant(help_));
}

// The handlers run before this returns, with a payload that lives on the stack. QueueChange is the
// variant that hands the payload over to be run later.
void ZControl::ExecuteOnChange()
{
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    changeEvent_.ExecuteImmediately(&payload);
}

// Takes ownership of the item, which must not be null. A color whose top byte is zero is replaced
// by the control's own: the item's default 0x808080 is replaced, 0xFF808080 would stay. The
// returned reference survives later attachments, since the list moves pointers and not items.
ZButtonItem& ZControl::AttachBinding(std::unique_ptr<ZButtonItem> item)
{
    item->SetOwner(this);
    if ((uint32_t(item->GetColor()) >> 24) == 0)
        item->SetColor(int32_t(colorize_));
    buttonItems_.push_back(std::move(item));
    return *buttonItems_.back();
}

void ZControl::QueueChange() { changeEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}}); }

// A maximal size caps the minimum (INT32_MAX: none).
int32_t ZControl::GetRequiredWidth() const { return std::min(std::max(minWidth_, layoutMinWidth_), maxWidth_); }
int32_t ZControl::GetRequiredHeight() const { return std::min(std::max(minHeight_, layoutMinHeight_), maxHeight_); }

// Each layout receives the rectangle the previous one left over, and the last remainder is kept in
// layoutFree_. The children are placed after that, because their own layouts divide the size they
// have just been given.
void ZControl::PlaceTree()
{
    ZRect free = GetClientRect();
    for (const auto& layout : layouts_)
        free = layout->Arrange(*this, free);
    layoutFree_ = free;
    layoutArranged_ = true;
    for (ZControl* child : children_)
        child->PlaceTree();
}

// A window or a parentless control only grows here: at width 300 a required 400 makes it 400,
// while a required 200 leaves 300. Other controls keep the bounds their parent gave them.
// UpdatePlacement follows PlaceTree because it reads the final positions, and the repaint comes
// last because it reads the visible rectangle.
void ZControl::Relayout()
{
    ComputeMinimumSizes();
    if (isWindow_ || parent_ == nullptr)
        SetBounds(x_, y_, std::max(width_, GetRequiredWidth()), std::max(height_, GetRequiredHeight()));
    PlaceTree();
    UpdatePlacement();
    Invalidate();
}

// ---- State ----

bool ZControl::SetVisible(bool visible)
{
    // Only showing can be refused; hiding works whatever mayBeShown_ says.
    if (visible && !mayBeShown_)
        return false;
    if (visible_ == visible)
        return false;
    // Read before visible_ changes, as is the repaint below: once the control is hidden,
    // IsShownInTree is false and InvalidateRect returns without marking anything.
    const bool wasShown = visible_ && IsShownInTree() && GetEffectiveWidth() > 0 && GetEffectiveHeight() > 0;
    if (!visible)
        ZControl::Invalidate();  // the area it covered, whatever the control's own repaint rule
    visible_ = visible;
    if (visible)
        Invalidate();
    if (!visible && wasShown)
        NotifyHidden();
    // The linked control follows whether or not it may be shown.
    if (linked_ != nullptr && linked_->visible_ != visible)
    {
        // visible_ is already set at this point, so two controls linked to each other do not
        // recurse without end: the second finds the first in the wanted state and stops.
        const bool saved = linked_->mayBeShown_;
        linked_->mayBeShown_ = true;
        linked_->SetVisible(visible);
        linked_->mayBeShown_ = saved;
    }
    ZControl* window = GetWindow();
    if (window == nullptr)
        return true;
    // Runs after visible_ has changed, so CanReceiveFocus already refuses everything inside the
    // hidden control.
    if (!visible && window->WindowRecord().focus != nullptr && window->WindowRecord().focus->IsInSubtreeOf(this))
        MoveFocusPast(this);
    // The layout that holds the control gives its room to the others (or takes it back).
    if (window->open_ && cell_.layout != nullptr && parent_ != nullptr && parent_->IsShownInTree() && !isWindow_)
        parent_->Refresh();
    return true;
}

// Tells the control and then the descendants that vanished with it. Their own visible_ flags are
// unchanged by the parent's hiding, so a child whose flag is off was hidden before and is left
// out, as are child windows.
void ZControl::NotifyHidden()
{
    ZContainExceptions("ZControl::NotifyHidden",
                       [&]
                       {
                           ZInputEvent hidden;
                           hidden.kind = ZInputKind::Hidden;
                           OnInputEvent(hidden);
                       });
    for (ZControl* child : children_)
        if (child->visible_ && !child->isWindow_)
            child->NotifyHidden();
}

void ZControl::MoveFocusPast(ZControl* leaving)
{
    ZControl* window = GetWindow();
    if (window == nullptr)
        return;
    // Tree order of the window's controls; the focus goes to the first after the leaving control that can
    // take it, round to the start.
    std::vector<ZControl*> order;
    // A lambda has no name for itself inside its body, so it is passed to itself as the first
    // argument in order to recurse.
    const auto collect = [&](const auto& self, ZControl* control) -> void
    {
        for (ZControl* child : control->children_)
            if (!child->isWindow_)
            {
                order.push_back(child);
                self(self, child);
            }
    };
    collect(collect, window);
    const auto at = std::find(order.begin(), order.end(), leaving);
    // For the order A, B, B1, C with B leaving, the search starts at index 2, skips B1 as part of
    // B and gives C the focus. A control not found in the list, such as the window itself, starts
    // the search at 0.
    const size_t start = at == order.end() ? 0 : size_t(at - order.begin()) + 1;
    ZControl* old = window->WindowRecord().focus;
    // Cleared before the old control hears FocusLost, so that HasFocus is already false in its
    // handler. If no candidate is found, the window is left without a focus.
    window->MakeWindowRecord().focus = nullptr;
    if (old != nullptr)
        old->DispatchStateEvent(ZInputEvent{ZInputKind::FocusLost});
    for (size_t i = 0; i < order.size(); ++i)
    {
        ZControl* candidate = order[(start + i) % order.size()];
        if (!candidate->IsInSubtreeOf(leaving) && candidate->CanReceiveFocus())
        {
            candidate->SetFocus();
            return;
        }
    }
}

// Changes nothing on the control itself; the request is handed to the root, and without a root it
// is dropped.
void ZControl::ShowFromAnyThread(bool show)
{
    if (root_ != nullptr)
        root_->PostShow(this, show);
}

// Looks no further than the control's own window: a window counts as shown by its own flag even if
// the control it hangs under is hidden.
bool ZControl::IsShownInTree() const
{
    for (const ZControl* c = this; c != nullptr; c = c->parent_)
    {
        if (!c->visible_)
            return false;
        if (c->isWindow_)
            break;
    }
    return true;
}

void ZControl::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    // Set before the linked control is called, so a circle of links ends at the early return
    // above. The focus is moved last, when CanReceiveFocus already sees the new state.
    enabled_ = enabled;
    Invalidate();
    if (linked_ != nullptr)
        linked_->SetEnabled(enabled);
    if (!enabled)
        if (ZControl* window = GetWindow(); window != nullptr && window->WindowRecord().focus != nullptr &&
                                            window->WindowRecord().focus->IsInSubtreeOf(this))
            MoveFocusPast(this);
}

void ZControl::SetTitle(const ZString& title)
{
    // Titles that differ only in letter case or accents count as the same.
    if (title_.CompareRegion(0, title, 0, kZWholeText) == 0)
        return;
    title_ = title;
    Invalidate();
}

// linked_ and linkedBy_ are two ends of one link and must be changed together. If A leads C and B
// is then linked to C, A's end is cleared and C points back to B. The current visible and enabled
// states are not copied; only later changes carry over.
void ZControl::SetLinkedControl(ZControl* linked)
{
    if (linked == linked_ || linked == this)
        return;
    if (linked_ != nullptr)
        linked_->linkedBy_ = nullptr;
    linked_ = linked;
    if (linked_ != nullptr)
    {
        // A control follows one other control only.
        if (linked_->linkedBy_ != nullptr)
            linked_->linkedBy_->linked_ = nullptr;
        linked_->linkedBy_ = this;
    }
}

void ZControl::SetSubControlsEnabled(bool enabled)
{
    if (subControlsEnabled_ == enabled)
        return;
    subControlsEnabled_ = enabled;
    Invalidate();
}

ZControlState ZControl::GetStateBits() const
{
    ZControlState bits = ZControlState::None;
    bool enabledInTree = true;
    // A control is drawn enabled when its own flag and those of its ancestors up to the window are
    // set and no ancestor has switched off its sub-controls. The control's own subControlsEnabled_
    // is left out, as it speaks for its children. CanReceiveFocus and DeliverMouse read enabled_
    // alone, so that switch changes the look and not the input.
    for (const ZControl* c = this; c != nullptr && enabledInTree; c = c->isWindow_ ? nullptr : c->parent_)
        enabledInTree = c->enabled_ && (c == this || c->subControlsEnabled_);
    if (enabledInTree)
        bits |= ZControlState::Enabled;
    if (const ZControl* window = GetWindow())
    {
        if (window->WindowRecord().focus == this)
            bits |= ZControlState::Focused;
        if (window->WindowRecord().hover == this)
            bits |= ZControlState::Hovered;
        if (window->WindowRecord().pressed == this)
            bits |= ZControlState::Pressed;
    }
    return bits;
}

// A control counts as part of its own subtree, which callers rely on when the focused control is
// the very one that leaves.
bool ZControl::IsInSubtreeOf(const ZControl* ancestor) const
{
    for (const ZControl* c = this; c != nullptr; c = c->parent_)
        if (c == ancestor)
            return true;
    return false;
}

// ---- Painting ----

void ZControl::InvalidateRect(const ZRect& rect)
{
    ZControl* window = GetWindow();
    if (window == nullptr || !window->open_ || window->nativeId_ == 0)
        return;
    if (GetEffectiveWidth() <= 0 || GetEffectiveHeight() <= 0 || !IsShownInTree())
        return;
    // Becomes true only when the flush flag goes from off to on, so a burst of invalidations wakes
    // the GUI thread once per flush.
    bool woke = false;
    {
        const ZLockGuard guard = ZLockGuard::Wait(GetPaintLock());
        if (window->wholeWindowMode_)
        {
            woke = !window->flushFlag_;
            window->flushFlag_ = true;
        }
        else
        {
            const ZRect clipped = IntersectRect(rect, visibleRect_);
            if (!AddWindowDirtyRect(clipped))
                return;
            // The window system wants window coordinates: at origin 90, a rectangle from 5 to 9
            // becomes 95 to 99. The control's own pending rectangle was merged in local
            // coordinates.
            const ZRect translated{clipped.left + origin_.x, clipped.top + origin_.y, clipped.right + origin_.x,
                                   clipped.bottom + origin_.y};
            if (!window->flushFlag_)
            {
                window->flushFlag_ = true;
                window->flushRect_ = translated;
                woke = true;
            }
            else if (window->flushRect_.IsEmpty())
                window->flushRect_ = translated;
            else if (!translated.IsEmpty())
                window->flushRect_ = UnionRect(window->flushRect_, translated);
        }
    }
    // Placed after the guard's scope, so the lock taken above is released before the window system
    // is called.
    if (woke && root_ != nullptr && root_->GetWindowSystem() != nullptr)
        root_->GetWindowSystem()->WakeGUIThread();
}

// The rectangle is copied under the lock, which is then released. InvalidateRect clips against the
// visible rectangle again, so a placement that changes in between cannot mark an area outside the
// control.
void ZControl::Invalidate()
{
    ZRect visible;
    {
        const ZLockGuard guard = ZLockGuard::Wait(GetPaintLock());
        visible = visibleRect_;
    }
    InvalidateRect(visible);
}

// A false result keeps InvalidateRect from raising the flush flag. In whole-window mode no
// rectangles are kept per control, so there is nothing to merge.
bool ZControl::AddWindowDirtyRect(const ZRect& rect)
{
    ZControl* window = GetWindow();
    if (rect.IsEmpty() || window == nullptr || window->wholeWindowMode_)
        return false;
    // InvalidateRect already holds this lock when it calls here, so the paint lock has to be
    // re-entrant.
    const ZLockGuard guard = ZLockGuard::Wait(GetPaintLock());
    return window->GetPaintHook().MergeDirtyRect(*this, rect);
}

// Only the hook of the enclosing window counts; a control outside a window, or in one without a
// hook, gets the shared standard hook.
ZWindowPaintHook& ZControl::GetPaintHook() const
{
    const ZControl* window = GetWindow();
    return window != nullptr && window->paintHook_ != nullptr ? *window->paintHook_ : ZWindowPaintHook::Standard();
}

void ZControl::SetPaintHook(std::unique_ptr<ZWindowPaintHook> hook) { paintHook_ = std::move(hook); }

// Right and bottom are inclusive: a width of 10 gives 0 to 9. This marks the area without raising
// the flush flag or waking the GUI thread, which InvalidateRect does.
void ZControl::AddWholeDirtyRect() { AddWindowDirtyRect(ZRect{0, 0, width_ - 1, height_ - 1}); }

bool ZControl::HasPendingFlush() const
{
    const ZLockGuard guard = ZLockGuard::Wait(GetPaintLock());
    return flushFlag_;
}

void ZControl::FlushInvalidation()
{
    ZRect handed;
    {
        const ZLockGuard guard = ZLockGuard::Wait(GetPaintLock());
        if (!flushFlag_)
            return;
        // Flag and rectangle are taken together under the lock, and the window system is called
        // after it is released. An invalidation that arrives in between raises the flag anew and
        // gets its own flush.
        flushFlag_ = false;
        if (wholeWindowMode_)
            handed = ZRect{0, 0, width_ - 1, height_ - 1};
        else
        {
            handed = flushRect_;
            flushRect_ = ZRect{};
        }
    }
    if (root_ != nullptr && root_->GetWindowSystem() != nullptr && nativeId_ != 0 && !handed.IsEmpty())
        root_->GetWindowSystem()->InvalidateNativeRect(nativeId_, handed);
}

// Works in two passes: pending rectangles are first moved to the paint rectangles under the lock,
// then the tree is painted without it, so an invalidation made while painting waits for the next
// pass. The result is the union of the painted areas in window coordinates, empty if nothing was
// painted.
ZRect ZControl::PerformPaintDispatch(ZDrawer& drawer)
{
    ZRect painted;
    ZContainExceptions("ZControl::PerformPaintDispatch",
                       [&]
                       {
                           if (!wholeWindowMode_)
                               TakePendingDirtyRects(nullptr);
                           PaintTree(drawer, painted);
                       });
    return painted;
}

// Moves pending to paint state for the subtree. What a parent repaints is passed down to the
// children it overlaps, because the parent paints over them; extra is that share in this control's
// own coordinates.
void ZControl::TakePendingDirtyRects(const ZRect* extra)
{
    const ZLockGuard guard = ZLockGuard::Wait(GetPaintLock());
    paintFlag_ = pendingFlag_;
    paintRect_ = pendingRect_;
    if (extra != nullptr)
    {
        paintFlag_ = true;
        paintRect_ = UnionRect(paintRect_, *extra);
    }
    for (ZControl* child : children_)
    {
        if (child->isWindow_)
            continue;
        if (child->GetEffectiveWidth() <= 0 || child->GetEffectiveHeight() <= 0 || !child->IsShownInTree())
        {
            // Nothing of this child will be painted, so its request is dropped; SetVisible marks
            // it again when it is shown.
            child->pendingFlag_ = false;
            child->paintFlag_ = false;
            child->pendingRect_ = ZRect{};
            continue;
        }
        const ZRect bounds{child->x_, child->y_, child->x_ + child->GetEffectiveWidth() - 1,
                           child->y_ + child->GetEffectiveHeight() - 1};
        const ZRect overlap = paintRect_.IsEmpty() ? ZRect{} : IntersectRect(paintRect_, bounds);
        if (overlap.IsEmpty())
            child->TakePendingDirtyRects(nullptr);
        else
        {
            // Back into the child's coordinates. For a parent area of 10 to 29 and a child at 20
            // that is 50 wide, the overlap is 20 to 29 and the child receives 0 to 9.
            const ZRect local{overlap.left - child->x_, overlap.top - child->y_, overlap.right - child->x_,
                              overlap.bottom - child->y_};
            child->TakePendingDirtyRects(&local);
        }
    }
    pendingFlag_ = false;
    pendingRect_ = ZRect{};
}

// Paints the control first and its children over it in list order, so the last child ends on top.
// Children are visited even when this control has nothing to paint, since they may have dirty
// areas of their own.
void ZControl::PaintTree(ZDrawer& drawer, ZRect& painted)
{
    if (GetEffectiveWidth() <= 0 || GetEffectiveHeight() <= 0 || !IsShownInTree())
        return;
    const ZControl* window = GetWindow();
    ZRect area;
    if (window != nullptr && window->wholeWindowMode_)
        area = visibleRect_;
    else if (paintFlag_)
        area = IntersectRect(visibleRect_, paintRect_);
    if (!area.IsEmpty())
    {
        const ZRect inWindow{area.left + origin_.x, area.top + origin_.y, area.right + origin_.x,
                             area.bottom + origin_.y};
        painted = UnionRect(painted, inWindow);
        ZWindowPaintHook& hook = GetPaintHook();
        if (ZStyleQueries* style = hook.GetStyle())
            style->UpdateInversion(*this);
        hook.PaintControl(*this, drawer, area);
    }
    paintFlag_ = false;
    for (ZControl* child : children_)
        if (!child->isWindow_)
            child->PaintTree(drawer, painted);
}

void ZControl::Paint(ZDrawer&, const ZRect&) const {}

// ---- Input ----

bool ZControl::OnInputEvent(const ZInputEvent& event)
{
    if (event.kind != ZInputKind::ActivationChange)
        return false;
    // A modal window that closes when it loses the activation ends its run, unless its own modal window took it.
    if (!event.activated && isWindow_ && WindowRecord().modal && WindowRecord().closesWhenDeactivated &&
        FindOpenModalWindow() == nullptr)
        EndModal(2);
    // A copy is walked because a handler may add or remove children, which would invalidate
    // iterators into children_.
    const std::vector<ZControl*> children = children_;
    for (ZControl* child : children)
        if (!child->isWindow_)
            child->OnInputEvent(event);
    return false;
}

bool ZControl::DispatchStateEvent(const ZInputEvent& event)
{
    switch (event.kind)
    {
    case ZInputKind::FocusGained:
    case ZInputKind::FocusLost:
        if (repaintsOnFocus_)
            Invalidate();
        break;
    case ZInputKind::ActivationChange:
        if (event.activated)
        {
            MakeWindowRecord().active = true;
            UpdateMouseOver();
        }
        else
        {
            if (WindowRecord().focus != nullptr)
            {
                // The focused control is told, but the record keeps pointing to it, so the window
                // still knows its focus while inactive. The event goes straight to the handler
                // without the repaint on focus change; the whole window is repainted below anyway.
                ZInputEvent lost;
                lost.kind = ZInputKind::FocusLost;
                WindowRecord().focus->OnInputEvent(lost);
            }
            MakeWindowRecord().active = false;
        }
        Invalidate();
        break;
    default:
        break;
    }
    return OnInputEvent(event);
}

void ZControl::EndWindowHover()
{
    ZControl* window = GetWindow();
    if (window == nullptr || window->WindowRecord().hover == nullptr)
        return;
    ZControl* old = window->WindowRecord().hover;
    // Cleared first, so that the old control is already drawn and queried as not hovered when its
    // leave event arrives.
    window->MakeWindowRecord().hover = nullptr;
    old->Invalidate();
    window->DeliverMouse(old, ZInputEvent{ZInputKind::MouseLeave});
}

// Walks backwards so that the topmost child wins. The test excludes the far edge: a child at 10
// with width 5 covers 10 to 14. The result is not null, since the control itself is returned when
// no child is hit, even for a point outside it.
ZControl* ZControl::HitTest(int32_t x, int32_t y)
{
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    {
        ZControl* child = *it;
        if (child->isWindow_ || !child->visible_ || child->mouseTransparent_)
            continue;
        if (x >= child->x_ && y >= child->y_ && x < child->x_ + child->GetEffectiveWidth() &&
            y < child->y_ + child->GetEffectiveHeight())
        {
            ZControl* hit = child->HitTest(x - child->x_, y - child->y_);
            // A passive control gives way to its parent only where it is hit itself; its children
            // can still be hit. A mouse-transparent one is skipped above with its whole subtree.
            return hit == child && child->pointerPassive_ ? this : hit;
        }
    }
    return this;
}

ZControl* ZControl::FindSiblingAt(ZPoint point)
{
    if (parent_ == nullptr || isWindow_)
        return nullptr;
    const auto self = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    const int32_t x = point.x + x_, y = point.y + y_;
    // Begins with the sibling just before this control, which is the one painted beneath it. For
    // the children A, B, this, D it looks at B and then A, and leaves out D, which lies on top.
    for (auto it = std::make_reverse_iterator(self); it != parent_->children_.rend(); ++it)
    {
        ZControl* sibling = *it;
        if (sibling->isWindow_ || !sibling->visible_ || sibling->mouseTransparent_)
            continue;
        if (x >= sibling->x_ && y >= sibling->y_ && x < sibling->x_ + sibling->GetEffectiveWidth() &&
            y < sibling->y_ + sibling->GetEffectiveHeight())
            return sibling->HitTest(x - sibling->x_, y - sibling->y_);
    }
    return nullptr;
}

bool ZControl::SendMouseEventTo(ZControl& target, const ZInputEvent& event)
{
    ZControl* window = GetWindow();
    if (window == nullptr || target.GetWindow() != window)
        return false;
    ZInputEvent inWindow = event;
    // The event comes in this control's coordinates, while DeliverMouse expects window coordinates
    // and subtracts each receiver's origin itself.
    inWindow.x += origin_.x;
    inWindow.y += origin_.y;
    if (event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::DoubleClick)
    {
        // Pressed and capture pass to the target, so that the following moves and the button's
        // release go there too. They are handed on only if this control held them.
        if (window->WindowRecord().pressed == this)
            window->MakeWindowRecord().pressed = &target;
        if (window->WindowRecord().capture == this)
            window->SetCapture(&target);
        Invalidate();
        target.Invalidate();
    }
    return window->DeliverMouse(&target, inWindow);
}

bool ZControl::CanReceiveFocus() const
{
    if (!focusable_ || !IsShownInTree())
        return false;
    // Enabled itself and every ancestor up to the window.
    for (const ZControl* c = this; c != nullptr; c = c->parent_)
    {
        if (!c->enabled_)
            return false;
        if (c->isWindow_)
            break;
    }
    return true;
}

void ZControl::SetFocus()
{
    if (isWindow_)
        ActivateWindow();
    ZControl* window = GetWindow();
    if (window == nullptr || !CanReceiveFocus() || window->WindowRecord().focus == this)
        return;
    ZControl* old = window->WindowRecord().focus;
    window->MakeWindowRecord().focus = this;
    if (old != nullptr)
        old->DispatchStateEvent(ZInputEvent{ZInputKind::FocusLost});
    // The FocusLost handler may have moved the focus elsewhere; this control then no longer has it
    // and must not be told that it gained it.
    if (window->WindowRecord().focus == this)
        DispatchStateEvent(ZInputEvent{ZInputKind::FocusGained});
}

bool ZControl::HasFocus() const
{
    const ZControl* window = GetWindow();
    return window != nullptr && window->WindowRecord().focus == this;
}

void ZControl::CollectTabChain(std::vector<ZControl*>& chain) const
{
    for (ZControl* child : children_)
    {
        if (child->isWindow_)
            continue;
        // Descendants are collected even when the control itself is no tab stop, so a plain
        // container does not cut its content out of the chain.
        if (child->CanReceiveFocus() && child->tabStop_)
            chain.push_back(child);
        child->CollectTabChain(chain);
    }
}

std::vector<ZControl*> ZControl::BuildTabChain() const
{
    std::vector<ZControl*> chain;
    CollectTabChain(chain);
    return chain;
}

bool ZControl::FocusNext(bool backwards)
{
    ZControl* window = GetWindow();
    if (window == nullptr)
        return false;
    const std::vector<ZControl*> chain = window->BuildTabChain();
    if (chain.empty())
        return false;
    const auto at = std::find(chain.begin(), chain.end(), window->WindowRecord().focus);
    size_t index;
    if (at == chain.end())
        index = backwards ? chain.size() - 1 : 0;
    else
    {
        const size_t current = size_t(at - chain.begin());
        // Adding the size first keeps the unsigned subtraction from wrapping: in a chain of four,
        // going back from 0 gives (0 + 4 - 1) % 4 = 3. Without a focus in the chain the walk
        // starts at the first control, or at the last when going backwards.
        index = backwards ? (current + chain.size() - 1) % chain.size() : (current + 1) % chain.size();
    }
    chain[index]->SetFocus();
    return true;
}

// To be called on the window, since it writes this control's record and uses its native id. Null
// releases the mouse.
void ZControl::SetCapture(ZControl* control)
{
    MakeWindowRecord().capture = control;
    if (root_ != nullptr && root_->GetWindowSystem() != nullptr && nativeId_ != 0)
        root_->GetWindowSystem()->SetMouseCapture(nativeId_, control != nullptr);
}

ZCursorKind ZControl::GetCursorAt(ZPoint) const { return ZCursorKind::Arrow; }

ZKeyShortcuts& ZControl::GetKeyShortcuts()
{
    if (WindowRecord().shortcuts == nullptr)
        MakeWindowRecord().shortcuts = std::make_unique<ZKeyShortcuts>();
    return *WindowRecord().shortcuts;
}

// Forgets the state without telling the controls: no leave or focus-lost event is sent. The
// capture goes through SetCapture so that the window system lets go as well.
void ZControl::ResetInputState()
{
    if (WindowRecord().capture != nullptr)
        SetCapture(nullptr);
    if (WindowRecord().hover != nullptr)
        WindowRecord().hover->Invalidate();
    MakeWindowRecord().hover = nullptr;
    MakeWindowRecord().focus = nullptr;
    MakeWindowRecord().pressed = nullptr;
}

// Offers the event to the target and then to each ancestor up to this control, converting afresh
// from window coordinates for each. A disabled control is passed over and its parent still gets a
// chance. A handler that returns false must leave its control alive, because the loop reads its
// parent_ next.
bool ZControl::DeliverMouse(ZControl* target, const ZInputEvent& windowEvent)
{
    for (ZControl* c = target; c != nullptr; c = c->parent_)
    {
        if (c->enabled_)
        {
            ZInputEvent local = windowEvent;
            local.x -= c->origin_.x;
            local.y -= c->origin_.y;
            if (const bool handled = c->OnInputEvent(local))
                return handled;
        }
        if (c == this)
            break;
    }
    return false;
}

namespace
{
// One handler for the whole process; while it is null, the help keys are routed like other keys.
ZControlHelpHandler gHelpHandler = nullptr;
}  // namespace

void SetControlHelpHandler(ZControlHelpHandler handler) { gHelpHandler = handler; }
ZControlHelpHandler GetControlHelpHandler() { return gHelpHandler; }

bool ZControl::RouteInputEvent(const ZInputEvent& event)
{
    // Relies on the order of the enumeration: kinds from FocusGained on are state events, so a new
    // mouse or key kind has to stand before it.
    if (event.kind >= ZInputKind::FocusGained)
        return DispatchStateEvent(event);
    return event.IsMouse() ? RouteMouseEvent(event) : RouteKeyEvent(event);
}

bool ZControl::RouteMouseEvent(const ZInputEvent& event)
{
    ZControl* dragSource = root_ != nullptr ? root_->GetDragSource() : nullptr;
    // A window being moved or resized takes the mouse until its button is up.
    if (WindowRecord().windowDrag)
    {
        if (event.kind == ZInputKind::MouseMove && DragWindow(event))
            return true;
        if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left && EndWindowDrag(event))
            return true;
    }
    // A press ends any drag that was left open.
    if (dragSource != nullptr && (event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::DoubleClick))
    {
        root_->SetDrag(nullptr, ZString());
        dragSource = nullptr;
    }
    if (event.kind == ZInputKind::MouseLeave)
    {
        // While a control holds the capture, leaving the window does not end its hover, so a drag
        // past the edge goes on undisturbed.
        if (WindowRecord().hover != nullptr && WindowRecord().capture == nullptr)
        {
            ZControl* old = WindowRecord().hover;
            MakeWindowRecord().hover = nullptr;
            old->Invalidate();
            DeliverMouse(old, ZInputEvent{ZInputKind::MouseLeave, event.x, event.y});
        }
        return true;
    }
    // The capture overrides the position, which lets a control follow a drag beyond its own
    // bounds.
    ZControl* target = WindowRecord().capture != nullptr ? WindowRecord().capture : HitTest(event.x, event.y);
    if (WindowRecord().capture == nullptr && target != WindowRecord().hover)
        MoveHover(target, event);
    if (dragSource != nullptr)
    {
        const ZPoint local{event.x - target->origin_.x, event.y - target->origin_.y};
        if (event.kind == ZInputKind::MouseMove)
            root_->SetDragCursorKind(target->OnDragOver(dragSource, root_->GetDragText(), local)
                                         ? ZCursorKind::Pin
                                         : ZCursorKind::HandAlternate);
        else if (event.kind == ZInputKind::MouseUp && event.button == ZMouseButton::Left)
        {
            target->FinishDragDrop(event);
            return true;
        }
    }
    // Done before delivery, so the handler finds its control focused, pressed and capturing, and
    // may pass these on, as SendMouseEventTo does.
    if (event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::DoubleClick)
        PressOn(target);
    bool handled = DeliverMouse(target, event);
    if (!handled && isWindow_ && event.kind == ZInputKind::MouseDown)
        handled = HandleWindowMouseDown(event);
    // A right or middle press counts as taken even when no control wanted it: the window took the focus
    // and the capture for it.
    if (!handled && event.kind == ZInputKind::MouseDown &&
        (event.button == ZMouseButton::Right || event.button == ZMouseButton::Middle))
        handled = true;
    // The modifiers tell which buttons are still down. If left is released while right is held,
    // pressed and capture stay until right is up too.
    if (event.kind == ZInputKind::MouseUp &&
        (event.modifiers & (kModifierLeft | kModifierMiddle | kModifierRight)) == 0)
        ReleaseAfterLastButton();
    return handled;
}

// The old control hears its leave event before the record changes and the new one is entered. The
// target must not be null, which HitTest ensures.
void ZControl::MoveHover(ZControl* target, const ZInputEvent& event)
{
    if (ZControl* old = WindowRecord().hover)
    {
        old->Invalidate();
        ZInputEvent leave = event;
        leave.kind = ZInputKind::MouseLeave;
        DeliverMouse(old, leave);
    }
    MakeWindowRecord().hover = target;
    target->Invalidate();
    ZInputEvent enter = event;
    enter.kind = ZInputKind::MouseEnter;
    DeliverMouse(target, enter);
}

void ZControl::PressOn(ZControl* target)
{
    // The nearest control from the target upwards that can take the focus gets it. The loop stops
    // before the window, so a click on empty background leaves the focus where it was.
    for (ZControl* c = target; c != nullptr && c != this; c = c->parent_)
        if (c->CanReceiveFocus())
        {
            c->SetFocus();
            break;
        }
    MakeWindowRecord().pressed = target;
    // An existing capture is kept, so pressing a second button does not take the mouse from the
    // control that holds it.
    if (WindowRecord().capture == nullptr)
        SetCapture(target);
    target->Invalidate();
}

void ZControl::ReleaseAfterLastButton()
{
    if (WindowRecord().pressed != nullptr)
        WindowRecord().pressed->Invalidate();
    MakeWindowRecord().pressed = nullptr;
    SetCapture(nullptr);
}

bool ZControl::RouteKeyEvent(const ZInputEvent& event)
{
    // Read before any handler runs, since one of them may end the drag and Escape would then be
    // taken for a request to close.
    const bool dragging = root_ != nullptr && root_->GetDragSource() != nullptr;
    if (isWindow_ && windowF1Help_ && event.kind == ZInputKind::KeyDown &&
        (event.virtualKey == kVirtualKeyF1 || (event.virtualKey == 'H' && (event.modifiers & kModifierCtrl) != 0)))
        if (const ZControlHelpHandler help = GetControlHelpHandler())
        {
            help(WindowRecord().hover != nullptr ? *WindowRecord().hover : *this);
            return true;
        }
    // The window's own shortcuts come first (the pre-filter); a key up of one of them is swallowed.
    if (isWindow_ && WindowRecord().shortcuts != nullptr &&
        (WindowRecord().shortcuts->DispatchKeyDown(this, event, 1) || WindowRecord().shortcuts->MatchesKeyUp(event, 1)))
        return true;
    // Without a focus the key goes to the window itself. At each level the control's handler comes
    // before its shortcuts, so a control can keep a key that an ancestor has as a shortcut.
    ZControl* target = WindowRecord().focus != nullptr ? WindowRecord().focus : this;
    for (ZControl* c = target; c != nullptr; c = c->parent_)
    {
        if (c->enabled_)
        {
            if (const bool handled = c->OnInputEvent(event))
                return handled;
            if (c->WindowRecord().shortcuts != nullptr && (c->WindowRecord().shortcuts->DispatchKeyDown(c, event, 0) ||
                                                           c->WindowRecord().shortcuts->MatchesKeyUp(event, 0)))
                return true;
        }
        if (c == this)
            break;
    }
    return HandleUnclaimedKey(event, *target, dragging);
}

// Reached only by keys nobody claimed, so a control that wants Tab or Escape for itself keeps it
// by returning true.
bool ZControl::HandleUnclaimedKey(const ZInputEvent& event, ZControl& target, bool dragging)
{
    if (event.kind == ZInputKind::KeyDown && event.virtualKey == kVirtualKeyTab)
        return FocusNext((event.modifiers & kModifierShift) != 0);
    if (event.kind == ZInputKind::KeyDown && event.virtualKey == kVirtualKeyEscape)
    {
        // Escape cancels a drag first; otherwise a free window that closes on Escape closes.
        if (dragging)
        {
            target.CancelDragDrop(&target);
            return true;
        }
        // QueryClose stands last in the condition, so it is asked only when the window could
        // really close.
        if (closeOnEscape_ && isWindow_ && WindowRecord().shown && !WindowRecord().embedded && QueryClose())
        {
            CloseWindow();
            return true;
        }
    }
    return false;
}

namespace
{
constexpr int32_t kMaxLength = 65536;
constexpr int32_t kMaxWeight = 10000;

// Where a control that does not stretch sits in its cell; the index is the placement's bits (0 left, 1 right,
// 2 top, 3 bottom; neither of a pair centres), and a name not listed centres both ways.
constexpr const char* kLayoutPlacementNames[] = {"center,center", "left,center", "right,center", "yyy",
                                                 "center,top",    "left,top",    "right,top",    "xxx",
                                                 "center,bottom", "left,bottom", "right,bottom"};

// Index of the text in the table without regard to ASCII case; -1 when absent.
template <size_t N>
int32_t Keyword(const ZString& text, const char* const (&table)[N])
{
    const std::string value = text.ToUTF8String();
    for (size_t i = 0; i < N; ++i)
    {
        const std::string name = table[i];
        // The lengths are compared first, which keeps std::equal inside both strings and stops
        // "left" from matching "left,top". The casts are needed because tolower is undefined for
        // negative char values.
        if (name.size() == value.size() &&
            std::equal(name.begin(), name.end(), value.begin(),
                       [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
            return int32_t(i);
    }
    return -1;
}

// The attribute's text, or null when the element does not have it.
std::optional<ZString> Attribute(const ZXMLNode& node, const char* name)
{
    // A marker distinguishes a missing attribute from an empty one, so an empty help text clears
    // the help while a missing one leaves it. U+FFFF is not a legal XML character, so a
    // well-formed document cannot contain the marker.
    static const ZString absent(u"\uFFFF<absent>");
    ZString text = node.GetAttributeText(ZXMLKey(name), absent);
    if (text == absent)
        return std::nullopt;
    return text;
}

// Reads hex digits up to the first other character: "12xz" gives 0x12, and "#ff" gives 0. Beyond
// eight digits the leading ones are shifted out, so "123456789" gives 0x23456789.
uint32_t LeadingHex(const ZString& text)
{
    uint32_t value = 0;
    for (const char c : text.ToUTF8String())
    {
        const int digit = std::isdigit((unsigned char)c) ? c - '0'
                          : (c >= 'a' && c <= 'f')       ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')       ? c - 'A' + 10
                                                         : -1;
        if (digit < 0)
            break;
        value = value * 16 + uint32_t(digit);
    }
    return value;
}
}  // namespace

// An attribute that is missing leaves its field as it was. Position and size are written directly
// without a new layout, so a Relayout has to follow before they show. Child elements are loaded
// last, when this control's own settings are in place.
void ZControl::LoadFromXML(const ZXMLNode& node)
{
    // Lengths and weights from a description are held where the layout arithmetic cannot overflow: no editor is
    // wider than 65536 pixels, and weights are shares of at most 10000.
    const auto asInt = [](const ZString& t) { return std::clamp(ZVariant(t).ToInt32(), -kMaxLength, kMaxLength); };
    const auto asWeight = [](const ZString& t) { return std::clamp(ZVariant(t).ToInt32(), 0, kMaxWeight); };
    const auto asBool = [](const ZString& t) { return ZVariant(t).ToBool(); };
    if (const auto v = Attribute(node, "id"))
        name_ = *v;
    if (const auto v = Attribute(node, "visible"))
        SetVisible(asBool(*v));
    if (const auto v = Attribute(node, "controltype"))
    {
        const int32_t index = Keyword(*v, kControlTypeNames);
        // An unknown type name falls back to Window, whatever position that has in the table; an
        // unknown font or placement name falls back to entry 0.
        controlType_ = index < 0 ? ZControlType::Window : ZControlType(index);
    }
    if (const auto v = Attribute(node, "enabled"))
        SetEnabled(asBool(*v));
    if (const auto v = Attribute(node, "tabstop"))
        tabStop_ = asBool(*v);
    if (const auto v = Attribute(node, "font"))
        font_ = ZFontSlot(std::max(0, Keyword(*v, kFontSlotNames)));
    if (const auto v = Attribute(node, "colorize"))
        colorize_ = LeadingHex(*v);
    // Positions may be negative, to -65536, while the sizes below are raised to at least 0.
    if (const auto v = Attribute(node, "posx"))
        x_ = asInt(*v);
    if (const auto v = Attribute(node, "posy"))
        y_ = asInt(*v);
    if (const auto v = Attribute(node, "sizex"))
        width_ = std::max(0, asInt(*v));
    if (const auto v = Attribute(node, "sizey"))
        height_ = std::max(0, asInt(*v));
    if (const auto v = Attribute(node, "minclientsizex"))
        minWidth_ = std::max(0, asInt(*v));
    if (const auto v = Attribute(node, "minclientsizey"))
        minHeight_ = std::max(0, asInt(*v));
    if (const auto v = Attribute(node, "collapsed"))
        collapsed_ = asBool(*v);
    if (const auto v = Attribute(node, "layoutratiox"))
        cell_.stretchX = asWeight(*v);
    if (const auto v = Attribute(node, "layoutratioy"))
        cell_.stretchY = asWeight(*v);
    if (const auto v = Attribute(node, "layoutborderx"))
        cell_.borderX = std::max(0, asInt(*v));
    if (const auto v = Attribute(node, "layoutbordery"))
        cell_.borderY = std::max(0, asInt(*v));
    // The index is itself the bit pattern: "left,top" stands at 5, which is 1 for left plus 4 for
    // top. An unknown name gives -1, raised to 0, which centres both ways.
    if (const auto v = Attribute(node, "layoutplacement"))
        cell_.placement = uint8_t(std::max(0, Keyword(*v, kLayoutPlacementNames)));
    if (const auto v = Attribute(node, "caption"))
        SetTitle(*v);
    if (const auto v = Attribute(node, "help"))
    {
        help_ = *v;
        if (!help_.IsEmpty())
            useParentHelp_ = false;
    }
    // Read after the help text, so an explicit setting overrides the switch that a non-empty help
    // text has just made.
    if (const auto v = Attribute(node, "useparenthelp"))
        useParentHelp_ = asBool(*v);
    if (const auto v = Attribute(node, "closeonescape"))
        closeOnEscape_ = asBool(*v);
    // What the layout holding the control reads from the element.
    if (const auto v = Attribute(node, "space"))
        cell_.extraSpace = asInt(*v);
    // What the window state covers.
    const std::pair<const char*, bool ZWindowStateOptions::*> stateKeys[] = {
        {"collapsable", &ZWindowStateOptions::collapsable},
        {"movetoscreencenter", &ZWindowStateOptions::moveToScreenCenter},
        {"autosavestate", &ZWindowStateOptions::autoSaveState},
        {"savewindowpos", &ZWindowStateOptions::saveWindowPos},
        {"savewindowsize", &ZWindowStateOptions::saveWindowSize},
        {"enablesavestate", &ZWindowStateOptions::enableSaveState},
        {"savesubcontrolstate", &ZWindowStateOptions::saveSubControlState},
    };
    // Each key is paired with a pointer to the member it sets, so a further option needs only
    // another row in the table.
    for (const auto& [key, bit] : stateKeys)
        if (const auto v = Attribute(node, key))
            windowState_.*bit = asBool(*v);
    LoadChildElements(*this, node, nullptr);
}
