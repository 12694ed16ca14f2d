#pragma once
// One connection to an X server, the editor's window system on Linux: undecorated windows (tool windows,
// override-redirect popups, children of a host's window), BGRA pixels shown with XPutImage, X events
// translated into neutral events (Windows virtual keys, UTF-16 characters, ±120 wheel units), pointer grabs
// and warps, work area and scale. GUI thread only, except Wake. An X protocol error never ends the process: the
// error handler records it (TakeErrors); a lost connection marks the connection failed.
#include "platform/ZNativeEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
struct ZX11WindowSpec
{
    uint64_t parent = 0;  // 0: a top-level window
    int32_t x = 0, y = 0, widthPx = 1, heightPx = 1;
    bool popup = false;
    bool toolWindow = true;
    std::string title;
};

class ZX11Connection
{
public:
    ZX11Connection();
    ~ZX11Connection();
    ZX11Connection(const ZX11Connection&) = delete;
    ZX11Connection& operator=(const ZX11Connection&) = delete;

    // Empty name: $DISPLAY. On failure the error text says why.
    bool Open(const std::string& displayName, std::string& error);
    void Close();
    bool IsOpen() const;
    // True once the server went away; every operation then does nothing.
    bool HasFailed() const;

    uint64_t CreateWindow(const ZX11WindowSpec& spec);
    void DestroyWindow(uint64_t id);
    void ShowWindow(uint64_t id, bool show);
    bool IsWindowMapped(uint64_t id) const;
    void MoveResize(uint64_t id, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx);
    // Shows an area of a BGRA buffer (rows of bufferWidth pixels) at the same place in the window.
    void PutImage(uint64_t id, const uint32_t* pixels, int32_t bufferWidth, int32_t bufferHeight, int32_t x, int32_t y,
                  int32_t widthPx, int32_t heightPx);
    void GrabPointer(uint64_t id, bool grab);
    // Asks the window manager to iconify the window; false without one.
    bool Iconify(uint64_t id);
    // Marks the window as belonging to its owner (window managers keep it above the owner); 0 clears it.
    void SetTransientFor(uint64_t id, uint64_t ownerId);
    uint64_t GetTransientFor(uint64_t id) const;
    // Moves the pointer inside the window; the motion it causes is not reported.
    void WarpPointer(uint64_t id, int32_t x, int32_t y);
    // Work area of the screen (the root window's size; left, top, width, height).
    void GetWorkArea(int32_t& x, int32_t& y, int32_t& widthPx, int32_t& heightPx) const;
    // Xft.dpi / 96, 1.0 without the resource.
    double GetScale() const;

    // The next translated event without waiting; false when none is waiting.
    bool NextEvent(ZNativeEvent& event);
    // Waits until an event or a wake arrives, or timeoutMs passes (-1: no limit).
    void Wait(int32_t timeoutMs);
    // Any thread: ends a Wait soon.
    void Wake();
    int GetConnectionDescriptor() const;
    void Flush();
    // Round trip: every request so far has reached the server (and its errors the handler).
    void Sync();
    // Protocol errors since the last call, and the text of the last one.
    int32_t TakeErrors(std::string* lastText = nullptr);

    // ---- For tests and screenshots ----
    bool CaptureWindow(uint64_t id, std::vector<uint32_t>& pixels, int32_t& widthPx, int32_t& heightPx);
    // Windows directly under the root (or under the given window).
    int32_t CountChildren(uint64_t parent = 0) const;
    bool GetScreenPosition(uint64_t id, int32_t& x, int32_t& y) const;
    // The pointer's position on the screen.
    bool QueryPointer(int32_t& screenX, int32_t& screenY) const;
    // Whether the window manager leaves the window alone (popups).
    bool IsOverrideRedirect(uint64_t id) const;
    // Synthesised input (XTest): pointer to screen position, button 1..5, a key by its keysym.
    bool FakeMotion(int32_t screenX, int32_t screenY);
    bool FakeButton(int32_t button, bool down);
    bool FakeKey(uint32_t keysym, bool down);
    uint64_t GetRootWindow() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A private Xvfb server for tests: started on a display of its own choosing, stopped by the destructor.
class ZX11TestServer
{
public:
    ZX11TestServer() = default;
    ~ZX11TestServer();
    ZX11TestServer(const ZX11TestServer&) = delete;
    ZX11TestServer& operator=(const ZX11TestServer&) = delete;
    // Starts Xvfb; false with the reason when it cannot start (not installed, failed).
    bool Start(std::string& error);
    const std::string& GetDisplayName() const { return display_; }

private:
    int64_t processId_ = 0;
    std::string display_;
};
}  // namespace platform
