#pragma once
// The window system over an X server. GUI thread only (the host's editor thread), except WakeGUIThread. The
// host's loop calls RunOnce (VST 2 idle, a VST 3 run-loop handler on GetConnectionDescriptor and the timer);
// no thread of our own. An X error (a host that destroyed our parent, a lost server) never ends the process:
// the windows are closed, the error is kept for GetFailure, and the audio side never notices.

#include "library/gui/window/ZWindowSystem.h"
#include "library/gui/window/x11/ZX11Clipboard.h"
#include "platform/x11/ZX11Connection.h"

#include <map>
#include <memory>
#include <string>

class ZX11WindowSystem : public ZWindowSystem
{
public:
    ZX11WindowSystem();
    ~ZX11WindowSystem() override;

    // Opens the display (empty: $DISPLAY); false with the reason.
    bool Open(const std::string& displayName, std::string& error);
    platform::ZX11Connection& GetConnection() { return connection_; }

    // Serves the connection once: waits up to maxWaitMs (less when a timer is due sooner, -1 for no limit),
    // handles the waiting events, runs due timers and paints what they invalidated.
    void RunOnce(int32_t maxWaitMs);
    // Why the windows were closed after an X error; empty while all is well.
    const std::string& GetFailure() const { return failure_; }
    int32_t GetPresentCount() const { return presents_; }
    // The clipboard over this connection; Initialize makes it the process's clipboard.
    ZX11Clipboard& GetClipboard() { return *clipboard_; }

    void ShowNativeWindow(uint64_t id, bool show) override;
    bool IsWindowVisible(uint64_t id) const override;
    void SetNativeBounds(uint64_t id, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx) override;
    void InvalidateNativeRect(uint64_t id, const ZRect& rect) override;
    void UpdateNativeWindow(uint64_t id) override;
    void PresentBackBuffer(uint64_t id, const ZBitmap& backBuffer, const ZRect& area) override;
    void SetMouseCapture(uint64_t id, bool capture) override;
    void MinimizeWindow(uint64_t id) override;
    void SetNativeOwner(uint64_t id, uint64_t ownerId) override { connection_.SetTransientFor(id, ownerId); }
    void SetAcceptsFiles(uint64_t id, bool accept) override { connection_.SetAcceptsFiles(id, accept); }
    void SetCursorPosition(uint64_t id, int32_t x, int32_t y) override;
    ZRect GetPointMonitorRect(const ZPoint* point) const override;
    ZPoint GetCursorScreenPos() const override;
    ZPoint GetCursorWindowPos(uint64_t id) const override;
    double GetGlobalScale() const override;
    void ProcessPendingMessages() override;
    void WakeGUIThread() override { connection_.Wake(); }
    ZPoint GetWindowScreenPosition(uint64_t id) const override;
    ZDrawerOpenGL* GetOpenGLDrawer(uint64_t id) override;

    void Initialize(ZWindowSystemClient& root) override;

protected:
    void ShowStandardCursor(uint64_t id, ZCursorKind shape, ZCursorImage& picture) override;
    std::unique_ptr<ZSystemCursor> CreateCursorFromBitmap(const ZCursorImage& image) override;
    void ShowSystemCursor(uint64_t id, const ZSystemCursor& cursor) override;
    // Serves the connection for up to 50 ms; false once the server is gone.
    bool ServeModalLoopOnce() override;
    uint64_t CreateNativeWindow(ZControl& window, const ZNativeWindowOptions& options) override;
    void DestroyNativeWindow(uint64_t id) override;
    // Tries OpenGL for a new window while GPU drawing is on; any failure turns it off and warns once.
    void StartWindowSurface(uint64_t id, ZControl& window) override;
    bool PaintWindowSurface(uint64_t id, ZControl& window) override;
    void ReleaseWindowSurface(uint64_t id) override;
    // The GL drawer's start on a native window (false with the drawer's last error text set).
    virtual bool InitializeOpenGL(uint64_t id, ZDrawerOpenGL& drawer);
    // A GL frame was swapped onto the window.
    void PresentOpenGLFrame(uint64_t id);
    void FocusNativeWindow(uint64_t id) override;

private:
    void CheckForErrors();
    // While a menu that closes when deactivated is open and no window holds the mouse, the menu holds the pointer
    // (a press on another application closes it); released once none is open.
    void UpdatePopupGrab();
    uint64_t popupGrab_ = 0;  // the window holding the menu's grab
    uint64_t captureGrab_ = 0;  // the window holding the mouse capture
    platform::ZX11Connection connection_;
    std::map<uint64_t, ZRect> invalid_;  // inclusive, per window
    std::map<uint64_t, bool> shown_;
    std::string failure_;
    std::string displayName_;  // the GL layer opens its own connection to the same server
    int32_t presents_ = 0;
    std::unique_ptr<ZX11Clipboard> clipboard_;
    // The windows' GL drawers; one without a context leaves its window to the software drawer.
    std::map<uint64_t, std::unique_ptr<ZDrawerOpenGL>> surfaces_;
    // Cursors made from images may outlive this system (they stay on their images): they free their X cursor
    // only while this lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
