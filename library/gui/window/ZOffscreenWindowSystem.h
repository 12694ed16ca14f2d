#pragma once
// A window system without a display, for tests and screenshots: window records with a screen bitmap, a queue
// of injected neutral events that goes through the same window procedure as X11's, a virtual clock with explicit
// advances, synchronous paint, recorders for capture and cursor moves, settable monitors and scale.
// GUI thread only, except WakeGUIThread.

#include "library/gui/window/ZWindowSystem.h"

#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <vector>

// A cursor made from an image offscreen: the pixels it shows.
class ZOffscreenSystemCursor : public ZSystemCursor
{
public:
    using ZSystemCursor::ZSystemCursor;
    std::vector<uint32_t> pixels;  // premultiplied ARGB
    int32_t widthPx = 0, heightPx = 0, hotX = 0, hotY = 0;
};

class ZOffscreenWindowSystem : public ZWindowSystem
{
public:
    ZOffscreenWindowSystem();
    ~ZOffscreenWindowSystem() override;

    // The virtual clock: becomes the GUI clock while this system exists.
    static uint64_t VirtualNowMs();
    // Moves the clock on, running due timers at their times and the waiting events after each.
    void AdvanceClock(int32_t ms);

    void InjectEvent(const ZNativeEvent& event);
    // Events stamped with the virtual time.
    void InjectMouse(uint64_t id, ZNativeEventKind kind, int32_t x, int32_t y, ZMouseButton button = ZMouseButton::None,
                     uint32_t modifiers = 0);
    void InjectKey(uint64_t id, int32_t virtualKey, uint32_t modifiers = 0);
    void InjectCharacter(uint64_t id, char16_t character);
    // The native focus moving in or out of a window; related is the window that takes it (0: not ours).
    void InjectFocus(uint64_t id, bool gained, uint64_t related = 0);
    // The windows that asked for the native focus, oldest first.
    const std::vector<uint64_t>& GetFocusRequests() const { return focusRequests_; }
    // Windows that other applications could drop files on.
    void SetAcceptsFiles(uint64_t id, bool accept) override
    {
        if (accept)
            fileTargets_.insert(id);
        else
            fileTargets_.erase(id);
    }
    bool AcceptsFiles(uint64_t id) const { return fileTargets_.count(id) != 0; }

    // What is on the "screen" of a window: the back buffer areas presented so far.
    const ZBitmap* GetScreen(uint64_t id) const;
    int32_t GetPresentCount(uint64_t id) const;
    ZRect GetLastPresentedArea(uint64_t id) const;
    bool HasCapture(uint64_t id) const;
    // The last point the pointer was moved to (SetCursorPosition or PlaceCursor), in its window's coordinates.
    ZPoint GetCursorPosition() const { return cursor_; }
    int32_t GetCursorMoveCount() const { return cursorMoves_; }
    // Where the pointer is, in a window's coordinates (a move the user made).
    void PlaceCursor(uint64_t id, ZPoint point);
    int32_t GetWakeCount() const { return wakes_.load(); }
    uint64_t GetParentOf(uint64_t id) const;

    // The cursor recorder: the last shape shown (an image cursor, or a standard one), how often one was set, how
    // many cursors were made from images; refusing makes image cursors fail as a system out of resources would.
    bool IsImageCursorShown() const { return shownImage_ != nullptr; }
    ZCursorKind GetShownCursor() const { return shownShape_; }
    // The picture handed with the last standard shape (the style's image of the kind, or the built-in one).
    const ZCursorImage* GetShownCursorPicture() const { return shownPicture_; }
    const ZOffscreenSystemCursor* GetShownImageCursor() const { return shownImage_; }
    uint64_t GetCursorWindow() const { return cursorWindow_; }
    int32_t GetCursorSetCount() const { return cursorSets_; }
    int32_t GetCursorsMade() const { return cursorsMade_; }
    void SetRefuseCursors(bool refuse) { refuseCursors_ = refuse; }

    void SetWorkArea(const ZRect& area) { workArea_ = area; }
    // Where the pointer is on the screen (mouse events move it too).
    void SetCursorScreenPosition(ZPoint point) { cursorScreen_ = point; }
    bool IsPopup(uint64_t id) const;
    void SetGlobalScale(double scale) { scale_ = scale; }

    // Restarts the root's timer on the virtual clock.
    void Initialize(ZWindowSystemClient& root) override;
    void ShowNativeWindow(uint64_t id, bool show) override;
    bool IsWindowVisible(uint64_t id) const override;
    void SetNativeBounds(uint64_t id, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx) override;
    void InvalidateNativeRect(uint64_t id, const ZRect& rect) override;
    void UpdateNativeWindow(uint64_t id) override;
    void PresentBackBuffer(uint64_t id, const ZBitmap& backBuffer, const ZRect& area) override;
    void SetMouseCapture(uint64_t id, bool capture) override;
    void SetCursorPosition(uint64_t id, int32_t x, int32_t y) override;
    ZRect GetPointMonitorRect(const ZPoint* point) const override;
    ZPoint GetCursorWindowPos(uint64_t id) const override;
    double GetGlobalScale() const override { return scale_; }
    void ProcessPendingMessages() override;
    void WakeGUIThread() override { wakes_.fetch_add(1); }

protected:
    void ShowStandardCursor(uint64_t id, ZCursorKind shape, ZCursorImage& picture) override;
    std::unique_ptr<ZSystemCursor> CreateCursorFromBitmap(const ZCursorImage& image) override;
    void ShowSystemCursor(uint64_t id, const ZSystemCursor& cursor) override;
    // One waiting event, or else the virtual clock on to the next due timer; gives up after a long idle time.
    bool ServeModalLoopOnce() override;
    uint64_t CreateNativeWindow(ZControl& window, const ZNativeWindowOptions& options) override;
    void DestroyNativeWindow(uint64_t id) override;
    void FocusNativeWindow(uint64_t id) override { focusRequests_.push_back(id); }

private:
    struct Native
    {
        bool visible = false;
        bool capture = false;
        bool popup = false;
        uint64_t parent = 0;
        ZRect invalid;  // inclusive
        ZBitmap screen;
        int32_t presents = 0;
        ZRect lastPresented;
    };
    std::map<uint64_t, Native> natives_;
    std::deque<ZNativeEvent> queue_;
    uint64_t nextId_ = 1;
    ZRect workArea_{0, 0, 1919, 1039};
    double scale_ = 1.0;
    ZPoint cursor_;
    std::atomic<int32_t> wakes_{0};
    ZCursorKind shownShape_ = ZCursorKind::Arrow;
    const ZOffscreenSystemCursor* shownImage_ = nullptr;
    const ZCursorImage* shownPicture_ = nullptr;
    uint64_t cursorWindow_ = 0;
    int32_t cursorSets_ = 0;
    int32_t cursorsMade_ = 0;
    int32_t cursorMoves_ = 0;
    bool refuseCursors_ = false;
    int32_t idleModalRounds_ = 0;
    std::vector<uint64_t> focusRequests_;
    std::set<uint64_t> fileTargets_;
    void PaintInvalidWindows();
};
