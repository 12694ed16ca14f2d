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
#include <utility>
#include <vector>

namespace platform
{
// How a read of the CLIPBOARD selection ended.
enum class ZX11SelectionResult
{
    Ok,
    NoOwner,  // nobody holds the clipboard
    Refused,  // the owner has no data of the target
    TimedOut,  // the owner did not answer in time
    TooLarge,  // incremental transfers are not taken
    Failed,  // the connection is not usable
};

// Standard pointer shapes of the window system.
enum class ZX11CursorShape
{
    Arrow,
    Wait,
    Cross,
    Text,
    Hand,
    Forbidden,
    Move,
    ResizeDiagonal,
    ResizeVertical,
    ResizeHorizontal,
};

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
    // A menu's grab: the pointer stays ours while the window is open; our windows get their events as usual, and
    // presses elsewhere (another application's windows) come to this window, outside its rectangle. Released by
    // GrabPointer(id, false). False when the server refused it (another client holds a grab).
    bool GrabPointerForPopup(uint64_t id);
    // Asks the window manager to iconify the window; false without one.
    bool Iconify(uint64_t id);
    // Gives the window the keyboard focus (ignored while it is not viewable); the window that has it (0: none).
    void SetInputFocus(uint64_t id);
    uint64_t GetInputFocus() const;
    // Marks the window as belonging to its owner (window managers keep it above the owner); 0 clears it.
    void SetTransientFor(uint64_t id, uint64_t ownerId);
    uint64_t GetTransientFor(uint64_t id) const;
    // Moves the pointer inside the window; the motion it causes is not reported.
    void WarpPointer(uint64_t id, int32_t x, int32_t y);
    // The pointer in the window's coordinates and on the screen; false when it cannot be read.
    bool QueryPointer(uint64_t id, int32_t& windowX, int32_t& windowY, int32_t& screenX, int32_t& screenY) const;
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

    // ---- Cursors (ids are X cursor ids; 0 when none could be made) ----
    // The themed cursor of the shape (Xcursor), else the core font's; made once per shape and kept.
    uint64_t GetStandardCursor(ZX11CursorShape shape);
    // A cursor of no visible pixel, kept.
    uint64_t GetHiddenCursor();
    // A cursor from premultiplied ARGB pixels (rows of widthPx); the caller frees it.
    uint64_t CreateImageCursor(const uint32_t* argb, int32_t widthPx, int32_t heightPx, int32_t hotX, int32_t hotY);
    void FreeCursor(uint64_t cursor);
    // Shows the cursor while the pointer is in the window.
    void DefineCursor(uint64_t window, uint64_t cursor);
    // The cursor last defined on the window (0 for none).
    uint64_t GetDefinedCursor(uint64_t window) const;

    // ---- The CLIPBOARD selection (UTF8_STRING and other targets) ----
    // Takes the clipboard with the bytes of each target; NextEvent answers other clients' requests from then on
    // until another client takes it. False when the server did not give the ownership.
    bool SetClipboard(const std::vector<std::pair<std::string, std::string>>& targets);
    bool OwnsClipboard() const;
    // The bytes of a target: our own data directly, another owner's through a request answered within
    // timeoutMs (events that arrive meanwhile stay queued, requests for our own selection are answered).
    ZX11SelectionResult ReadClipboard(const std::string& target, std::string& bytes, int32_t timeoutMs);

    // ---- Files dropped from other applications (XDND) ----
    // Whether the window takes files dragged over it: other applications see it as a drop target, and a drop of
    // files there becomes a FilesDropped event.
    void SetAcceptsFiles(uint64_t id, bool accept);
    bool AcceptsFiles(uint64_t id) const;

    // ---- For tests and screenshots ----
    bool CaptureWindow(uint64_t id, std::vector<uint32_t>& pixels, int32_t& widthPx, int32_t& heightPx);
    // Windows directly under the root (or under the given window).
    int32_t CountChildren(uint64_t parent = 0) const;
    // Of those, the ones mapped and viewable; -1 on failure.
    int32_t CountViewableChildren(uint64_t parent = 0) const;
    // Of those, the ones that can show something: not the input-only windows that hold a selection (a clipboard
    // owner's, a drag's); -1 on failure.
    int32_t CountOutputChildren(uint64_t parent = 0) const;
    // The names (WM_NAME) of the viewable windows directly under the root, from the bottom of the stack up; a
    // window without one gives an empty name.
    std::vector<std::string> GetViewableChildNames() const;
    // The topmost viewable window directly under the root that a window manager would give the keyboard (menus and
    // other override-redirect windows left out); 0 for none.
    uint64_t GetTopFocusableChild() const;
    bool GetScreenPosition(uint64_t id, int32_t& x, int32_t& y) const;
    bool GetWindowSize(uint64_t id, int32_t& widthPx, int32_t& heightPx) const;
    // The pointer's position on the screen.
    bool QueryPointer(int32_t& screenX, int32_t& screenY) const;
    // Whether the window manager leaves the window alone (popups).
    bool IsOverrideRedirect(uint64_t id) const;
    // Synthesised input (XTest): pointer to screen position, button 1..5, a key by its keysym.
    bool FakeMotion(int32_t screenX, int32_t screenY);
    bool FakeButton(int32_t button, bool down);
    bool FakeKey(uint32_t keysym, bool down);
    // Gives a keysym the server's keymap lacks a keycode of its own (an unused one), so that FakeKey can type it;
    // true when the keysym has a keycode afterwards.
    bool BindSpareKeycode(uint32_t keysym);
    uint64_t GetRootWindow() const;
    // A drag from this connection, as a file manager makes one: it offers the list (text/uri-list, or only a plain
    // text without offerFiles), moves over the target at a screen position, drops or leaves. The target's answers
    // arrive through NextEvent: GetDragStatus is -1 before any, then 1 accepted or 0 refused; GetDragFinished the
    // same for the end of a drop.
    bool StartFileDrag(uint64_t target, const std::string& uriList, bool offerFiles = true);
    void SendDragPosition(uint64_t target, int32_t screenX, int32_t screenY);
    void SendDragDrop(uint64_t target);
    void SendDragLeave(uint64_t target);
    int32_t GetDragStatus() const;
    int32_t GetDragFinished() const;

private:
    struct State;
    // Answers another client's request for our clipboard (the X event record).
    void AnswerSelectionRequest(const void* request);
    // Whether an event waits: Xlib's queue, else the socket, read only when it has data or requests and replies
    // moved since the last read (an idle editor's loop makes no read).
    bool EventsWaiting();
    void InternDragAtoms();
    // A drag's client message (true when it was one) and the answer to a drop's request of the files.
    bool HandleDragMessage(const void* clientMessage);
    void ReceiveDroppedFiles(const void* selectionNotify);
    // The windows directly under the parent (0: the root), or only the mapped and viewable ones; -1 on failure.
    enum class Counted
    {
        All,
        Viewable,
        Output
    };
    int32_t CountChildWindows(uint64_t parent, Counted counted) const;
    std::unique_ptr<State> state_;
};

// The local files of a text/uri-list (RFC 2483): "file:" addresses without a host or with "localhost" or this
// machine's name, decoded; comments, other schemes and entries that decode to no absolute path are left out.
std::vector<std::string> ParseFileUriList(const std::string& text);
// The address of an absolute path, with the bytes outside the unreserved set and '/' percent-encoded.
std::string MakeFileUri(const std::string& path);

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
    bool StartOnce(std::string& error);

    int64_t processId_ = 0;
    std::string display_;
};
}  // namespace platform
