/*
 * Plays a window system without a display: windows are bitmaps, input is injected into a queue,
 * and time is a virtual clock that moves only in AdvanceClock and ServeModalLoopOnce. Queued
 * events are dispatched first, then windows with an invalid area get a Paint event, and
 * PresentBackBuffer copies what was drawn into the window's screen bitmap. Calls that concern the
 * pointer, presents and cursors are recorded so that a test can read them back. Per-window state
 * is found by id, and most calls on an unknown id do nothing or return an empty answer.
 */
#include "library/gui/window/ZOffscreenWindowSystem.h"

#include "library/gui/window/ZTimer.h"

#include <algorithm>
#include <cstring>

namespace
{
// One clock for the process, which a new window system does not reset. The places that store to it
// take the maximum with the current value, so time does not run backwards.
std::atomic<uint64_t> virtualNow{1000};
}

ZOffscreenWindowSystem::ZOffscreenWindowSystem() { ZGUIClock::SetSource(&VirtualNowMs); }

ZOffscreenWindowSystem::~ZOffscreenWindowSystem() { ZGUIClock::SetSource(nullptr); }

void ZOffscreenWindowSystem::Initialize(ZWindowSystemClient& root)
{
    ZWindowSystem::Initialize(root);
    // Comes after the base class has been given the root and after the constructor has installed
    // the virtual clock, so that restarted timers count on that clock.
    root.RestartTimers();
}

uint64_t ZOffscreenWindowSystem::VirtualNowMs() { return virtualNow.load(); }

void ZOffscreenWindowSystem::AdvanceClock(int32_t ms)
{
    // The end is fixed before any event or timer runs: from 1000, an advance of 100 ends at 1100.
    // A negative ms counts as 0, as the cast would otherwise wrap it to a huge step.
    const uint64_t target = virtualNow.load() + uint64_t(std::max(0, ms));
    ProcessPendingMessages();
    for (;;)
    {
        // Asked again in each round, because the timers and events just run may start or stop
        // timers. On the way from 1000 to 1100, a timer due at 1040 and again at 1080 runs at both
        // times instead of once at the end.
        const uint64_t next = ZTimerService::NextDueMs();
        if (next > target)
            break;
        // An overdue timer runs at the present time and does not turn the clock back.
        virtualNow.store(std::max(next, virtualNow.load()));
        ZTimerService::RunDue(virtualNow.load());
        ProcessPendingMessages();
    }
    // A modal run inside may have moved the clock further.
    virtualNow.store(std::max(target, virtualNow.load()));
    ProcessPendingMessages();
}

// Does one step of a modal run, either one queued event or one move to the next due timer. False
// means there is nothing left to wait for, and the caller should end the run.
bool ZOffscreenWindowSystem::ServeModalLoopOnce()
{
    if (!queue_.empty())
    {
        idleModalRounds_ = 0;
        // Copied and removed before the dispatch, since the handler may inject events, destroy a
        // window or start a nested modal run, all of which change the queue.
        const ZNativeEvent event = queue_.front();
        queue_.pop_front();
        DispatchNativeEvent(event);
        PaintInvalidWindows();
        return true;
    }
    // A run nobody ends would hang a test: an hour of virtual time without input ends it.
    constexpr int32_t kIdleModalRoundLimit = 150000;
    const uint64_t next = ZTimerService::NextDueMs();
    // UINT64_MAX stands for no due timer; with the queue empty as well, nothing could end the run.
    // With a single 25 ms timer the limit is reached after 150000 * 25 ms = 3750 s, and further
    // timers use it up sooner.
    if (next == UINT64_MAX || ++idleModalRounds_ > kIdleModalRoundLimit)
    {
        // Reset so that the next modal run starts with the full allowance.
        idleModalRounds_ = 0;
        return false;
    }
    virtualNow.store(std::max(next, virtualNow.load()));
    ZTimerService::RunDue(virtualNow.load());
    PaintInvalidWindows();
    return true;
}

bool ZOffscreenWindowSystem::IsPopup(uint64_t id) const
{
    const auto found = natives_.find(id);
    return found != natives_.end() && found->second.popup;
}

// Only queues the event; handlers see it once messages are processed or a modal step takes it.
void ZOffscreenWindowSystem::InjectEvent(const ZNativeEvent& event) { queue_.push_back(event); }

void ZOffscreenWindowSystem::InjectMouse(uint64_t id, ZNativeEventKind kind, int32_t x, int32_t y, ZMouseButton button,
                                         uint32_t modifiers)
{
    ZNativeEvent event;
    event.kind = kind;
    event.windowId = id;
    event.x = x;
    event.y = y;
    event.button = button;
    event.modifiers = modifiers;
    event.timeMs = virtualNow.load();
    InjectEvent(event);
}

void ZOffscreenWindowSystem::InjectKey(uint64_t id, int32_t virtualKey, uint32_t modifiers)
{
    ZNativeEvent event;
    event.windowId = id;
    event.virtualKey = virtualKey;
    event.modifiers = modifiers;
    event.timeMs = virtualNow.load();
    // One event object serves for both halves of the keystroke, so they carry the same time and
    // modifiers.
    event.kind = ZNativeEventKind::KeyDown;
    InjectEvent(event);
    event.kind = ZNativeEventKind::KeyUp;
    InjectEvent(event);
}

void ZOffscreenWindowSystem::InjectCharacter(uint64_t id, char16_t character)
{
    ZNativeEvent event;
    event.kind = ZNativeEventKind::Character;
    event.windowId = id;
    event.character = character;
    event.timeMs = virtualNow.load();
    InjectEvent(event);
}

void ZOffscreenWindowSystem::InjectFocus(uint64_t id, bool gained, uint64_t related)
{
    ZNativeEvent event;
    event.kind = gained ? ZNativeEventKind::FocusGained : ZNativeEventKind::FocusLost;
    event.windowId = id;
    event.relatedWindowId = related;
    event.timeMs = VirtualNowMs();
    InjectEvent(event);
}

const ZBitmap* ZOffscreenWindowSystem::GetScreen(uint64_t id) const
{
    const auto found = natives_.find(id);
    // The bitmap belongs to the window's entry, so the pointer is good only until
    // DestroyNativeWindow erases it.
    return found == natives_.end() ? nullptr : &found->second.screen;
}

int32_t ZOffscreenWindowSystem::GetPresentCount(uint64_t id) const
{
    const auto found = natives_.find(id);
    return found == natives_.end() ? 0 : found->second.presents;
}

ZRect ZOffscreenWindowSystem::GetLastPresentedArea(uint64_t id) const
{
    const auto found = natives_.find(id);
    return found == natives_.end() ? ZRect{} : found->second.lastPresented;
}

bool ZOffscreenWindowSystem::HasCapture(uint64_t id) const
{
    const auto found = natives_.find(id);
    return found != natives_.end() && found->second.capture;
}

uint64_t ZOffscreenWindowSystem::GetParentOf(uint64_t id) const
{
    const auto found = natives_.find(id);
    return found == natives_.end() ? 0 : found->second.parent;
}

uint64_t ZOffscreenWindowSystem::CreateNativeWindow(ZControl& window, const ZNativeWindowOptions& options)
{
    // Ids only count up and are not reused, so an id kept from a destroyed window cannot reach a
    // newer one.
    const uint64_t id = nextId_++;
    Native& native = natives_[id];
    native.parent = options.parentId;
    native.popup = options.popup;
    const ZPoint size = root_->GetWindowSize(window);
    // At least one pixel each way, even for a window without a size yet.
    native.screen.SetSize(std::max(1, size.x), std::max(1, size.y));
    return id;
}

void ZOffscreenWindowSystem::DestroyNativeWindow(uint64_t id)
{
    natives_.erase(id);
    // Events still queued for the window go with it, or they would be dispatched later with an id
    // that no longer exists.
    std::erase_if(queue_, [&](const ZNativeEvent& event) { return event.windowId == id; });
}

void ZOffscreenWindowSystem::ShowNativeWindow(uint64_t id, bool show)
{
    const auto found = natives_.find(id);
    if (found == natives_.end())
        return;
    const bool was = found->second.visible;
    found->second.visible = show;
    // Only the change from hidden to shown invalidates the window; showing a visible one again
    // causes no paint.
    if (show && !was)
    {
        ZControl* window = FindWindowControl(id);
        if (window != nullptr)
        {
            const ZPoint size = root_->GetWindowSize(*window);
            // Rectangles include their right and bottom edges, so a 200 by 100 window ends at 199
            // and 99.
            InvalidateNativeRect(id, ZRect{0, 0, size.x - 1, size.y - 1});
        }
    }
}

bool ZOffscreenWindowSystem::IsWindowVisible(uint64_t id) const
{
    const auto found = natives_.find(id);
    return found != natives_.end() && found->second.visible;
}

// The position is ignored. The size travels as a queued Resize event, so it takes effect only when
// the queue is served, and the screen bitmap follows with the next present.
void ZOffscreenWindowSystem::SetNativeBounds(uint64_t id, int32_t, int32_t, int32_t widthPx, int32_t heightPx)
{
    ZNativeEvent event;
    event.kind = ZNativeEventKind::Resize;
    event.windowId = id;
    event.width = widthPx;
    event.height = heightPx;
    InjectEvent(event);
}

void ZOffscreenWindowSystem::InvalidateNativeRect(uint64_t id, const ZRect& rect)
{
    const auto found = natives_.find(id);
    if (found == natives_.end())
        return;
    // Keeps one enclosing rectangle: two small areas in opposite corners make the whole space
    // between them repaint.
    found->second.invalid = UnionRect(found->second.invalid, rect);
}

void ZOffscreenWindowSystem::UpdateNativeWindow(uint64_t id)
{
    const auto found = natives_.find(id);
    // A hidden window keeps its invalid area, which is painted after the window is shown.
    if (found == natives_.end() || found->second.invalid.IsEmpty() || !found->second.visible)
        return;
    const ZRect exposed = found->second.invalid;
    // Cleared before the dispatch, so an area invalidated during painting is kept for the next
    // update instead of being wiped afterwards.
    found->second.invalid = ZRect{};
    ZNativeEvent paint;
    paint.kind = ZNativeEventKind::Paint;
    paint.windowId = id;
    paint.x = exposed.left;
    paint.y = exposed.top;
    // Both edges belong to the area, hence the 1: left 10 and right 19 make a width of 10.
    paint.width = exposed.right - exposed.left + 1;
    paint.height = exposed.bottom - exposed.top + 1;
    DispatchNativeEvent(paint);
}

void ZOffscreenWindowSystem::PresentBackBuffer(uint64_t id, const ZBitmap& backBuffer, const ZRect& area)
{
    const auto found = natives_.find(id);
    if (found == natives_.end())
        return;
    Native& native = found->second;
    if (native.screen.GetWidth() != backBuffer.GetWidth() || native.screen.GetHeight() != backBuffer.GetHeight())
        native.screen.SetSize(backBuffer.GetWidth(), backBuffer.GetHeight());
    // Clipping to the back buffer, whose size the screen now shares, keeps the row copies inside
    // both bitmaps.
    const ZRect clipped = IntersectRect(area, ZRect{0, 0, backBuffer.GetWidth() - 1, backBuffer.GetHeight() - 1});
    // The empty test matters when only the width is void: left 5 and right 3 would give a count of
    // -1, which as size_t is enormous.
    for (int32_t y = clipped.top; y <= clipped.bottom && !clipped.IsEmpty(); ++y)
        std::memcpy(&native.screen.PixelAt(clipped.left, y), &backBuffer.PixelAt(clipped.left, y),
                    size_t(clipped.right - clipped.left + 1) * sizeof(uint32_t));
    // Counted even if the clipped area is empty and no pixel was copied.
    ++native.presents;
    native.lastPresented = clipped;
}

void ZOffscreenWindowSystem::SetMouseCapture(uint64_t id, bool capture)
{
    const auto found = natives_.find(id);
    if (found != natives_.end())
        found->second.capture = capture;
}

void ZOffscreenWindowSystem::SetCursorPosition(uint64_t id, int32_t x, int32_t y)
{
    PlaceCursor(id, ZPoint{x, y});
    // Counted here and not in PlaceCursor, so the number covers only the moves requested through
    // this call.
    ++cursorMoves_;
}

void ZOffscreenWindowSystem::PlaceCursor(uint64_t id, ZPoint point)
{
    cursorWindow_ = id;
    cursor_ = point;
    // One pointer: the screen position that mouse events also move.
    const ZControl* window = FindWindowControl(id);
    // A window at (100, 50) with the point (10, 20) puts the pointer at (110, 70) on the screen.
    // For an unknown window the point is taken as a screen position.
    const ZPoint origin = window == nullptr ? ZPoint{} : root_->GetWindowPosition(*window);
    cursorScreen_ = ZPoint{point.x + origin.x, point.y + origin.y};
}

ZPoint ZOffscreenWindowSystem::GetCursorWindowPos(uint64_t id) const
{
    const ZControl* window = FindWindowControl(id);
    if (window == nullptr)
        return ZPoint{};
    // Starts from the screen position, so the answer holds for any known window and not just the
    // one the pointer was placed in: with the pointer at (110, 70), a window at (30, 40) gets (80,
    // 30).
    const ZPoint screen = GetCursorScreenPos();
    const ZPoint origin = root_->GetWindowPosition(*window);
    return ZPoint{screen.x - origin.x, screen.y - origin.y};
}

// There is a single monitor, so the point makes no difference.
ZRect ZOffscreenWindowSystem::GetPointMonitorRect(const ZPoint*) const { return workArea_; }

void ZOffscreenWindowSystem::ProcessPendingMessages()
{
    // Tests the queue anew after each dispatch, so events injected by handlers are served in the
    // same call. Painting waits until the queue is empty, which merges the areas they invalidated
    // into one paint per window.
    while (!queue_.empty())
    {
        const ZNativeEvent event = queue_.front();
        queue_.pop_front();
        DispatchNativeEvent(event);
    }
    PaintInvalidWindows();
}

void ZOffscreenWindowSystem::PaintInvalidWindows()
{
    // The ids are collected first because a paint handler may create or destroy windows while
    // natives_ is being walked. UpdateNativeWindow looks each id up again and skips one that has
    // gone.
    std::vector<uint64_t> ids;
    for (const auto& [id, native] : natives_)
        if (!native.invalid.IsEmpty() && native.visible)
            ids.push_back(id);
    for (uint64_t id : ids)
        UpdateNativeWindow(id);
}

void ZOffscreenWindowSystem::ShowStandardCursor(uint64_t id, ZCursorKind shape, ZCursorImage& picture)
{
    shownShape_ = shape;
    // Only the address is kept, so the picture must outlive its use here. Of shownPicture_ and
    // shownImage_ one is null after each show call, which tells the two ways of showing a cursor
    // apart.
    shownPicture_ = &picture;
    shownImage_ = nullptr;
    cursorWindow_ = id;
    ++cursorSets_;
}

std::unique_ptr<ZSystemCursor> ZOffscreenWindowSystem::CreateCursorFromBitmap(const ZCursorImage& image)
{
    // Lets a test play a system that cannot make cursors; the caller has to cope with null.
    if (refuseCursors_)
        return nullptr;
    auto cursor = std::make_unique<ZOffscreenSystemCursor>(this);
    cursor->pixels = image.BuildCursorPixels();
    cursor->widthPx = image.image.GetWidth();
    cursor->heightPx = image.image.GetHeight();
    cursor->hotX = image.hotX;
    cursor->hotY = image.hotY;
    ++cursorsMade_;
    return cursor;
}

void ZOffscreenWindowSystem::ShowSystemCursor(uint64_t id, const ZSystemCursor& cursor)
{
    shownPicture_ = nullptr;
    // The cast is unchecked, so the cursor must come from CreateCursorFromBitmap of this class;
    // the owner stored in it lets a caller tell.
    shownImage_ = static_cast<const ZOffscreenSystemCursor*>(&cursor);
    cursorWindow_ = id;
    ++cursorSets_;
}
