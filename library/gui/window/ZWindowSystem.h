#pragma once
// The window system interface: the seam between controls and the native windows. Every implementation hands its
// neutral native events to DispatchNativeEvent, whose handler (the GUI's window procedure) turns them into input
// events, paint passes and window changes; the controls behind the windows answer through ZWindowSystemClient.
// GUI thread only, except WakeGUIThread and the loop counter's guard.

#include "library/core/threads/ZLock.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/window/ZCursorImage.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZWindowSystemClient.h"
#include "platform/ZNativeEvent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

class ZControl;
class ZDrawerOpenGL;
class ZWindowProc;

struct ZNativeWindowOptions
{
    uint64_t parentId = 0;  // a foreign (host) window to embed into; 0 for a top-level window
    bool popup = false;  // override-redirect popups
    bool toolWindow = true;  // no taskbar entry
    ZString title;
};

class ZWindowSystem
{
public:
    ZWindowSystem();
    virtual ~ZWindowSystem();
    ZWindowSystem(const ZWindowSystem&) = delete;
    ZWindowSystem& operator=(const ZWindowSystem&) = delete;

    // Installs the GUI the windows belong to, before the first window opens.
    virtual void Initialize(ZWindowSystemClient& root);

    // ---- Native windows ----
    // Creates the native window of a window control at its bounds; returns its id.
    uint64_t CreateWindowFor(ZControl& window, const ZNativeWindowOptions& options);
    void DestroyWindowFor(ZControl& window);
    ZControl* FindWindowControl(uint64_t id) const;
    int32_t GetWindowCount() const { return int32_t(windows_.size()); }

    virtual void ShowNativeWindow(uint64_t id, bool show) = 0;
    virtual bool IsWindowVisible(uint64_t id) const = 0;
    virtual void SetNativeBounds(uint64_t id, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx) = 0;
    // The rectangle is inclusive, window pixels.
    virtual void InvalidateNativeRect(uint64_t id, const ZRect& rect) = 0;
    // Paints the invalid area now.
    virtual void UpdateNativeWindow(uint64_t id) = 0;
    // Shows the back buffer's area (inclusive, window pixels) on screen.
    virtual void PresentBackBuffer(uint64_t id, const ZBitmap& backBuffer, const ZRect& area) = 0;
    virtual void SetMouseCapture(uint64_t id, bool capture) = 0;
    // Iconifies the window (it comes back when shown).
    virtual void MinimizeWindow(uint64_t id) { ShowNativeWindow(id, false); }
    // The native side of a window's owner (0: none).
    virtual void SetNativeOwner(uint64_t, uint64_t) {}
    // Makes the window a target of files dragged from other applications; their drop comes as a FilesDropped event.
    virtual void SetAcceptsFiles(uint64_t, bool) {}
    // Moves the pointer; no move event comes back from it.
    virtual void SetCursorPosition(uint64_t id, int32_t x, int32_t y) = 0;
    // Work area of the monitor under the point (screen pixels, inclusive), the primary one without a point.
    virtual ZRect GetPointMonitorRect(const ZPoint* point) const = 0;
    virtual double GetGlobalScale() const = 0;
    // Handles every event that is waiting, without blocking.
    virtual void ProcessPendingMessages() = 0;
    // The screen position of a window's top-left pixel (the control's position by default).
    virtual ZPoint GetWindowScreenPosition(uint64_t id) const;

    // ---- Modal runs ----
    // Serves the window system until the window's run ends (PostEndModal) or its native window is gone. Runs
    // nest: an event handled inside may run another window modally. False when the window was destroyed
    // meanwhile (the caller must not touch it then).
    bool RunModalLoop(ZControl& window);
    // Ends the window's run with the result; the loop returns once the current event is handled.
    void PostEndModal(ZControl& window, int32_t result);
    int32_t GetModalDepth() const { return modalDepth_; }
    // Any thread: makes the GUI thread's loop look at its work soon (an invalidation from another thread).
    virtual void WakeGUIThread() {}

    // ---- Cursors ----
    // Shows the cursor of a kind over the window: the standard shape of kinds 0 to 15 once the window system is
    // initialised, otherwise the image's own cursor (the built-in image of a standard kind when image is null),
    // made once per image and kept on it. "Could not create system cursor." passes on to the caller. The window's
    // cursor updates pass the image its style has for the kind (ZStyleQueries::GetCursorImage).
    void SetCursorShape(uint64_t id, ZCursorImage* image, ZCursorKind kind);
    bool AreStandardCursorsEnabled() const { return standardCursors_; }
    // Keys no control and no shortcut handled go to the host through this (the editor's adapter sets it).
    void SetHostKeyForwarder(std::function<void(const ZInputEvent&)> forwarder)
    {
        keyForwarder_ = std::move(forwarder);
    }

    // The pointer on the screen (the last mouse event's point where the system cannot tell), and in a window's
    // coordinates ((0, 0) without a native window).
    virtual ZPoint GetCursorScreenPos() const { return cursorScreen_; }
    virtual ZPoint GetCursorWindowPos(uint64_t /*id*/) const { return ZPoint{}; }
    // Moves the pointer to a point of the window: false while cursor moves are not allowed (touch handling); a
    // pointer already there is left alone, and no move event comes back from a move.
    bool SetCursorWindowPos(uint64_t id, ZPoint point);
    void SetCursorMovesAllowed(bool allowed) { cursorMovesAllowed_ = allowed; }
    bool AreCursorMovesAllowed() const { return cursorMovesAllowed_; }

    // ---- Maximised windows ----
    virtual bool IsMaximized(uint64_t id) const { return maximized_.count(id) != 0; }
    // Gives the window the work area of its monitor.
    virtual void MaximizeWindow(uint64_t id);

    // ---- Activation ----
    // Gives the window the keyboard focus natively, unless it has it already or is a plug-in window while
    // plug-in keyboard input is off (the host keeps its focus then).
    void ActivateNativeWindow(ZControl& window);
    // The window that has the native focus as the last focus events told (0: none of ours).
    uint64_t GetNativeFocusWindow() const { return nativeFocus_; }
    // Shows the cursor the GUI chooses for the point (window coordinates).
    void UpdateWindowCursor(ZControl& window, int32_t x, int32_t y);

    // ---- Window procedure ----
    // Hands one neutral event to the GUI's handler (none before Initialize: dropped).
    void DispatchNativeEvent(const ZNativeEvent& event);
    // Paints a window's invalid area into its back buffer and presents it.
    void PaintWindow(uint64_t id, const ZRect& exposed);
    ZBitmap* GetBackBuffer(uint64_t id);
    // Draws the whole window into the bitmap, sized to the window; the window's own paint state is left alone.
    virtual void CaptureWindowBitmap(uint64_t id, ZBitmap& bitmap);
    // Keys no control handled (forwarded to the host); counted for tests.
    int32_t GetForwardedKeyCount() const { return forwardedKeys_; }
    // The window's GL drawer while it draws with OpenGL, else null (software: its back buffer).
    virtual ZDrawerOpenGL* GetOpenGLDrawer(uint64_t) { return nullptr; }
    // The GPU fall-back warnings shown so far and the last one's text.
    int32_t GetGPUWarningCount() const { return gpuWarnings_; }
    const ZString& GetLastGPUWarning() const { return lastGPUWarning_; }

    // ---- Loop counter (any thread) ----
    std::thread::id GetLoopThread() const { return loopThread_; }

protected:
    // The platform's part of cursors: a standard shape (picture: the kind's image, for a shape the platform lacks),
    // a cursor made from an image (null when the system refuses it), and showing a cursor made before.
    virtual void ShowStandardCursor(uint64_t id, ZCursorKind shape, ZCursorImage& picture);
    virtual std::unique_ptr<ZSystemCursor> CreateCursorFromBitmap(const ZCursorImage& image);
    virtual void ShowSystemCursor(uint64_t id, const ZSystemCursor& cursor);
    // The image's own cursor, made on first use and kept on the image.
    void ShowImageCursor(uint64_t id, ZCursorImage& image);
    // One round of a modal loop: handles at most one waiting event (or waits for the next one or a due timer);
    // false when the loop cannot go on (no display). The base handles what waits once and gives up.
    virtual bool ServeModalLoopOnce();
    ZPoint cursorScreen_;

    // The native part of window creation and destruction.
    virtual uint64_t CreateNativeWindow(ZControl& window, const ZNativeWindowOptions& options) = 0;
    virtual void DestroyNativeWindow(uint64_t id) = 0;
    // A drawing surface of the system's own (OpenGL) for a new window, painting the window where it has one
    // (false: none, the back buffer paints), and its release before the native window goes.
    virtual void StartWindowSurface(uint64_t, ZControl&) {}
    virtual bool PaintWindowSurface(uint64_t, ZControl&) { return false; }
    virtual void ReleaseWindowSurface(uint64_t) {}
    // The platform's part of ActivateNativeWindow.
    virtual void FocusNativeWindow(uint64_t) {}
    // The warning box of the GPU fall-back (recorded here; the message box itself is the dialogs' business).
    virtual void ShowGPUWarning(const ZString& text);

    ZWindowSystemClient* root_ = nullptr;

private:
    friend class ZMessageLoopGuard;
    friend class ZWindowProc;
    struct Record
    {
        ZControl* control = nullptr;
        ZBitmap backBuffer;  // sized at the first software paint
    };
    std::map<uint64_t, Record> windows_;
    std::unique_ptr<ZNativeEventHandler> windowProc_;
    int32_t forwardedKeys_ = 0;
    std::function<void(const ZInputEvent&)> keyForwarder_;
    bool standardCursors_ = false;
    bool cursorMovesAllowed_ = true;
    // What each window shows, so that a move within one control sets nothing.
    std::map<uint64_t, ZCursorKind> shownCursors_;
    std::set<uint64_t> maximized_;
    int32_t modalDepth_ = 0;
    uint64_t modalLoopStartMs_ = 0;
    uint64_t nativeFocus_ = 0;
    // The modal runs in progress, innermost last; a destroyed window's run ends without touching it.
    struct ModalRun
    {
        ZControl* window = nullptr;
        bool ended = false;
    };
    std::vector<ModalRun*> modalRuns_;
    int32_t gpuWarnings_ = 0;
    ZString lastGPUWarning_;

    ZLock counterLock_;
    int32_t loopCount_ = 0;
    std::thread::id loopThread_;
};

// Counts a window-system operation in progress (checking false), or refuses a message that arrives on another
// thread while one is in progress (checking true).
class ZMessageLoopGuard
{
public:
    ZMessageLoopGuard(ZWindowSystem& system, bool checking);
    ~ZMessageLoopGuard();
    ZMessageLoopGuard(const ZMessageLoopGuard&) = delete;
    ZMessageLoopGuard& operator=(const ZMessageLoopGuard&) = delete;

private:
    ZWindowSystem& system_;
    bool checking_;
};

// Double-click limits of the synthesis.
constexpr uint64_t kDoubleClickTimeMs = 500;
constexpr int32_t kDoubleClickDistancePx = 4;
