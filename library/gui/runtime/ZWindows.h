#pragma once
// The process-wide GUI root: the window system, the open windows, the GUI timer whose tick drives the GUI and
// the controls waiting for a deferred invalidation. GUI thread only, except Acquire and Release (any thread,
// under the GUI configuration lock), DeferInvalidation and ForgetControl (any thread).

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/window/ZCursorImage.h"
#include "library/gui/window/ZTimer.h"
#include "library/gui/window/ZWindowSystemClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZControl;
class ZWindowSystem;

class ZWindows : public ZTimer, public ZWindowSystemClient
{
public:
    // Shares the one root, creating it (reading GPU.xml, starting the timer) for the first user.
    static ZWindows& Acquire();
    // The last release destroys the root.
    static void Release();
    // The root, or null while nobody holds it.
    static ZWindows* Get();

    // Installs a window system once; null creates none here (the caller's platform layer gives one).
    void SetWindowSystem(std::unique_ptr<ZWindowSystem> system);
    ZWindowSystem* GetWindowSystem() const { return windowSystem_.get(); }
    // Destroys the window system (its connection and descriptors) and the GL context that went with it; a later
    // SetWindowSystem installs another. Only while no window of the system is open.
    void CloseWindowSystem();

    // The tick: timer subscribers, the pending events queued when it began, the deferred invalidations, the
    // flush of every open window's dirty area.
    void OnTimer() override;

    // ---- Windows ----
    const std::vector<ZControl*>& GetOpenWindows() const override { return openWindows_; }
    void RegisterWindow(ZControl* window);
    void UnregisterWindow(ZControl* window);
    bool AnyWindowVisible() const;
    // The window shown modally; input to other windows is refused while it is set.
    ZControl* GetModalWindow() const { return modalWindow_; }
    void SetModalWindow(ZControl* window) { modalWindow_ = window; }

    // Window sizes are multiples of the step (below 2: any size).
    void SetWindowSizeStep(int32_t step) { sizeStep_ = step; }
    int32_t GetWindowSizeStep() const { return sizeStep_; }

    // ---- In-GUI drag and drop: the drag exists exactly while the source is set ----
    ZControl* GetDragSource() const { return dragSource_; }
    const ZString& GetDragText() const { return dragText_; }
    void SetDrag(ZControl* source, const ZString& text)
    {
        dragSource_ = source;
        dragText_ = text;
    }
    // The cursor kind the drag shows: Pin where the drop is taken, HandAlternate where not, None without a drag.
    ZCursorKind GetDragCursorKind() const { return dragSource_ != nullptr ? dragCursorKind_ : ZCursorKind::None; }
    void SetDragCursorKind(ZCursorKind kind) { dragCursorKind_ = kind; }

    // The cursor kind shown over every window of the program instead of the controls' own while no drag is in
    // progress; None: the controls choose.
    ZCursorKind GetForcedCursor() const { return forcedCursor_; }
    // Around long operations on the GUI thread (screenshots, exports; the end on every way out): the wait cursor
    // is forced, and the foreground window, when it is one of the program's, shows the change at once.
    void BeginWaitCursor();
    void EndWaitCursor();

    // ---- Input suppression after a hide ----
    void NoteWindowHidden();
    bool IsInputSuppressed() const;

    // ---- Deferred invalidations (any thread) ----
    void DeferInvalidation(ZControl* control);
    void ForgetControl(ZControl* control);
    void TakeDeferredTasks(std::vector<ZControl*>& target);
    // Any thread: shows or hides the control at the next tick, on the GUI thread.
    void PostShow(ZControl* control, bool show);

    // Re-reads nothing: writes GPU.xml and restarts the timer with the new interval.
    void SaveGlobalConfiguration();

    // ---- What the window system asks of the windows (ZWindowsNative.cpp) ----
    std::unique_ptr<ZNativeEventHandler> CreateEventHandler(ZWindowSystem& system) override;
    void RestartTimers() override;
    void PrepareNativeWindow(ZControl& window) override;
    void NativeWindowOpened(ZControl& window, uint64_t id) override;
    void NativeWindowClosing(ZControl& window) override;
    void NativeWindowClosed(ZControl& window) override;
    uint64_t GetNativeId(const ZControl& window) const override;
    ZPoint GetWindowPosition(const ZControl& window) const override;
    ZPoint GetWindowSize(const ZControl& window) const override;
    void SetWindowBounds(ZControl& window, const ZRect& bounds) override;
    void RelayoutWindow(ZControl& window) override;
    ZRect PaintDirtyParts(ZControl& window, ZDrawer& drawer) override;
    void MarkWholeWindowDirty(ZControl& window) override;
    void CaptureWindow(ZControl& window, ZBitmap& bitmap) override;
    // The drag's cursor, else the forced one, else the first answer of GetCursorAt from the capture or hit control
    // up to the window while it is active (or reacts without activation while plug-in keyboard input is off),
    // else the arrow.
    ZCursorKind GetCursorKindAt(ZControl& window, int32_t x, int32_t y) override;
    ZCursorImage* GetStyleCursorImage(ZControl& window, ZCursorKind kind) override;
    bool TakesNativeFocus(const ZControl& window) const override;
    bool HoldsPopupGrab(const ZControl& window) const override;
    void SetModalRunning(ZControl& window, bool running) override;
    void SetModalResult(ZControl& window, int32_t result) override;

private:
    friend class ZModalCursorScope;
    ZWindows();
    void RunPostedShows();
    void SetForcedCursor(ZCursorKind kind);
    ~ZWindows() override;

    std::atomic<int32_t> referenceCount_{0};
    std::unique_ptr<ZWindowSystem> windowSystem_;
    std::vector<ZControl*> openWindows_;
    // The outermost tick's copy of the open windows it flushes; flushing_ while that flush runs.
    std::vector<ZControl*> flushList_;
    bool flushing_ = false;
    ZControl* modalWindow_ = nullptr;
    int32_t sizeStep_ = 0;
    ZCursorKind forcedCursor_ = ZCursorKind::None;
    ZControl* dragSource_ = nullptr;
    ZString dragText_;
    ZCursorKind dragCursorKind_ = ZCursorKind::HandAlternate;
    uint64_t inputSuppressionEndMs_ = 0;
    uint64_t lastHideTimeMs_ = 0;
    std::vector<ZControl*> deferred_;
    std::vector<std::pair<ZControl*, bool>> deferredShows_;
    ZLock deferredLock_;
};

// Around a modal run of a dialog or message box (GUI thread): the forced cursor is lifted, so that the user sees the
// normal cursor over the box while a long operation forced the wait cursor, and put back on every way out.
class ZModalCursorScope
{
public:
    ZModalCursorScope();
    ~ZModalCursorScope();
    ZModalCursorScope(const ZModalCursorScope&) = delete;
    ZModalCursorScope& operator=(const ZModalCursorScope&) = delete;

private:
    ZWindows* root_;
    ZCursorKind saved_ = ZCursorKind::None;
};

// The GUI lock: taken by every tick and by the window procedure around every message.
ZLock& GetGUILock();
// The paint lock: every change of the pending, paint and flush state of controls.
ZLock& GetPaintLock();
// The GUI configuration lock: sharing the root.
ZLock& GetGUIConfigurationLock();
