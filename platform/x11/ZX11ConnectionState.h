#pragma once
// The state behind a ZX11Connection, shared by the files it is split into: the connection with its windows and
// focus (ZX11Connection.cpp), events and keys (ZX11ConnectionEvents.cpp), the CLIPBOARD selection
// (ZX11ConnectionSelections.cpp), cursors (ZX11ConnectionCursors.cpp) and images (ZX11ConnectionImages.cpp).
// Private to platform/x11.

#include "platform/ZNativeEvent.h"
#include "platform/x11/ZX11Connection.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform
{
struct ZX11Connection::State
{
    Display* display = nullptr;
    int screen = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XIM im = nullptr;
    std::map<Window, XIC> ics;
    Atom deleteWindow = 0;
    Atom windowType = 0, windowTypeUtility = 0, windowTypeNormal = 0, wmState = 0, wmStateAbove = 0;
    int wakeFd = -1;
    std::atomic<bool> failed{false};
    std::vector<ZNativeEvent> queued;  // translated, not yet taken
    // The request counters at the last read of the socket: while neither moved, no reply was read and nothing
    // was sent, so every event Xlib has taken from the socket is in its own queue.
    unsigned long readNext = 0, readProcessed = 0;
    // A warp's expected motion, swallowed once.
    Window warpWindow = 0;
    int32_t warpX = 0, warpY = 0;
    std::map<Window, std::pair<int32_t, int32_t>> sizes;
    // Cursors: the standard ones made so far, the hidden one, and what each window shows.
    std::map<int, Cursor> standardCursors;
    Cursor hiddenCursor = 0;
    std::map<Window, Cursor> definedCursors;
    // The clipboard: an unmapped window that owns the selection and receives the answers to our requests.
    Window selectionWindow = 0;
    Atom clipboard = 0, targets = 0, incr = 0, selectionProperty = 0;
    std::vector<std::pair<Atom, std::string>> clipboardData;  // empty while we do not own the clipboard
    // Creates the selection window when there is none yet.
    void MakeSelectionWindow();
    // Files dragged from other applications (the XDND protocol): the windows that take them and the drag under way.
    Atom xdndAware = 0, xdndEnter = 0, xdndPosition = 0, xdndStatus = 0, xdndLeave = 0, xdndDrop = 0, xdndFinished = 0,
         xdndSelection = 0, xdndTypeList = 0, xdndActionCopy = 0, uriList = 0, dropProperty = 0;
    std::map<Window, bool> acceptsFiles;
    struct Drag
    {
        Window source = 0, target = 0;
        bool offersFiles = false;
        bool converting = false;
        int32_t x = 0, y = 0;  // the last position, target window pixels
    };
    Drag drag;
    // The test source's side of a drag: the list it offers and the answers it had.
    std::string dragOffer;
    std::atomic<int32_t> dragStatus{-1}, dragFinished{-1};
};
}  // namespace platform
