// The X connection: opening and closing it, windows, focus and the pointer, the screen's work area and scale, waiting
// and waking, errors, and the test side (XTest input, a private Xvfb). Events and keys, the CLIPBOARD selection,
// cursors and images have files of their own (ZX11ConnectionState.h names them).
#include "platform/x11/ZX11Connection.h"

#include "platform/x11/ZX11ConnectionState.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace platform
{
namespace
{
std::mutex errorMutex;
// The errors recorded and not yet taken, over all displays: a loop that finds none takes no lock.
std::atomic<int32_t> untakenErrors{0};
// Errors by display, filled by the process-wide handler.
struct ErrorRecord
{
    int32_t count = 0;
    std::string lastText;
    unsigned long ignoredSerial = 0;  // a request whose failure is expected and harmless
};
std::map<Display*, ErrorRecord>& ErrorRecords()
{
    static std::map<Display*, ErrorRecord> records;
    return records;
}

// The children of a window, the bottom of its stack first; false when the query fails.
bool QueryChildren(Display* display, Window of, std::vector<Window>& children)
{
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, of, &root, &parent, &list, &count) == 0)
        return false;
    children.assign(list, list + count);
    if (list != nullptr)
        XFree(list);
    return true;
}

int RecordError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    std::lock_guard<std::mutex> lock(errorMutex);
    ErrorRecord& record = ErrorRecords()[display];
    if (record.ignoredSerial != 0 && error->serial == record.ignoredSerial)
        return 0;
    ++record.count;
    untakenErrors.fetch_add(1, std::memory_order_release);
    record.lastText = std::string(text) + " (request " + std::to_string(int(error->request_code)) + ")";
    return 0;
}

// Xlib's process-wide handler of a broken connection prints and ends the process. Ours returns for our own
// displays (their exit handler then marks them failed); any other display of the host keeps the handling it had.
XIOErrorHandler previousIOErrorHandler = nullptr;
XIOErrorHandler defaultIOErrorHandler = nullptr;

int OnIOError(Display* display)
{
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (ErrorRecords().count(display) != 0)
            return 0;
    }
    if (previousIOErrorHandler != nullptr)
        return previousIOErrorHandler(display);
    return defaultIOErrorHandler != nullptr ? defaultIOErrorHandler(display) : 0;
}

void InstallIOErrorHandler()
{
    static std::once_flag installed;
    std::call_once(installed,
                   []
                   {
                       previousIOErrorHandler = XSetIOErrorHandler(nullptr);
                       defaultIOErrorHandler = XSetIOErrorHandler(&OnIOError);
                       if (previousIOErrorHandler == defaultIOErrorHandler)
                           previousIOErrorHandler = nullptr;
                   });
}

}  // namespace

namespace
{
void OnIOErrorExit(Display*, void* data)
{
    // The server went away: mark the connection failed and return to the caller instead of exiting the host.
    static_cast<std::atomic<bool>*>(data)->store(true);
}
}  // namespace

ZX11Connection::ZX11Connection() : state_(std::make_unique<State>()) {}

ZX11Connection::~ZX11Connection() { Close(); }

bool ZX11Connection::Open(const std::string& displayName, std::string& error)
{
    Close();
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
    {
        error = "Cannot open the X display " + (displayName.empty() ? std::string("$DISPLAY") : displayName) + ".";
        return false;
    }
    State& s = *state_;
    s.display = display;
    s.failed = false;
    XSetErrorHandler(&RecordError);
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        ErrorRecords()[display] = ErrorRecord{};
    }
    InstallIOErrorHandler();
    XSetIOErrorExitHandler(display, &OnIOErrorExit, &s.failed);
    s.screen = DefaultScreen(display);
    XVisualInfo wanted{};
    wanted.screen = s.screen;
    wanted.depth = 24;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(display, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
    if (found == nullptr || count == 0)
    {
        if (found != nullptr)
            XFree(found);
        Close();
        error = "The X display has no 24-bit true-colour visual.";
        return false;
    }
    s.visual = found[0].visual;
    s.depth = found[0].depth;
    XFree(found);
    s.gc = XCreateGC(display, RootWindow(display, s.screen), 0, nullptr);
    s.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    s.windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    s.windowTypeUtility = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    s.windowTypeNormal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    s.wmState = XInternAtom(display, "_NET_WM_STATE", False);
    s.wmStateAbove = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XSetLocaleModifiers("@im=none");
    s.im = XOpenIM(display, nullptr, nullptr, nullptr);
    s.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s.clipboard = XInternAtom(display, "CLIPBOARD", False);
    s.targets = XInternAtom(display, "TARGETS", False);
    s.incr = XInternAtom(display, "INCR", False);
    s.selectionProperty = XInternAtom(display, "AUROVANE_SELECTION", False);
    InternDragAtoms();
    return true;
}

void ZX11Connection::Close()
{
    State& s = *state_;
    if (s.display == nullptr)
        return;
    // Input contexts and the graphics context hold client memory too: freed even when the server is gone
    // (Xlib drops the requests it can no longer send).
    for (auto& [window, ic] : s.ics)
        XDestroyIC(ic);
    if (s.im != nullptr)
        XCloseIM(s.im);
    if (s.gc != nullptr)
        XFreeGC(s.display, s.gc);
    if (!s.failed)
    {
        for (auto& [shape, cursor] : s.standardCursors)
            XFreeCursor(s.display, cursor);
        if (s.hiddenCursor != 0)
            XFreeCursor(s.display, s.hiddenCursor);
        if (s.selectionWindow != 0)
            XDestroyWindow(s.display, s.selectionWindow);
    }
    // The copy dies with the connection: without a clipboard manager nothing else is lost.
    s.standardCursors.clear();
    s.hiddenCursor = 0;
    s.definedCursors.clear();
    s.selectionWindow = 0;
    s.clipboardData.clear();
    s.ics.clear();
    s.im = nullptr;
    s.gc = nullptr;
    XCloseDisplay(s.display);
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        const auto found = ErrorRecords().find(s.display);
        if (found != ErrorRecords().end())
        {
            untakenErrors.fetch_sub(found->second.count, std::memory_order_relaxed);
            ErrorRecords().erase(found);
        }
    }
    s.display = nullptr;
    if (s.wakeFd >= 0)
        close(s.wakeFd);
    s.wakeFd = -1;
    s.queued.clear();
    s.sizes.clear();
}

bool ZX11Connection::IsOpen() const { return state_->display != nullptr && !state_->failed; }

bool ZX11Connection::HasFailed() const { return state_->failed; }

uint64_t ZX11Connection::GetRootWindow() const
{
    return IsOpen() ? uint64_t(RootWindow(state_->display, state_->screen)) : 0;
}

uint64_t ZX11Connection::CreateWindow(const ZX11WindowSpec& spec)
{
    if (!IsOpen())
        return 0;
    State& s = *state_;
    Display* d = s.display;
    const Window parent = spec.parent != 0 ? Window(spec.parent) : RootWindow(d, s.screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(d, RootWindow(d, s.screen), s.visual, AllocNone);
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.override_redirect = spec.popup ? True : False;
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | EnterWindowMask | FocusChangeMask;
    const Window window =
        XCreateWindow(d, parent, spec.x, spec.y, unsigned(std::max(1, spec.widthPx)),
                      unsigned(std::max(1, spec.heightPx)), 0, s.depth, InputOutput, s.visual,
                      CWColormap | CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XFreeColormap(d, attributes.colormap);
    if (spec.parent == 0 && !spec.popup)
    {
        XSetWMProtocols(d, window, &s.deleteWindow, 1);
        // Undecorated: the framework draws its own caption.
        struct
        {
            unsigned long flags, functions, decorations;
            long inputMode;
            unsigned long status;
        } hints{2, 0, 0, 0, 0};
        const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
        XChangeProperty(d, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
        const Atom type = spec.toolWindow ? s.windowTypeUtility : s.windowTypeNormal;
        XChangeProperty(d, window, s.windowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        XChangeProperty(d, window, s.wmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&s.wmStateAbove), 1);
    }
    if (!spec.title.empty())
        XStoreName(d, window, spec.title.c_str());
    if (s.im != nullptr)
    {
        XIC ic = XCreateIC(s.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                           XNFocusWindow, window, nullptr);
        if (ic != nullptr)
            s.ics[window] = ic;
    }
    s.sizes[window] = {spec.widthPx, spec.heightPx};
    XFlush(d);
    return uint64_t(window);
}

void ZX11Connection::DestroyWindow(uint64_t id)
{
    State& s = *state_;
    const auto ic = s.ics.find(Window(id));
    if (ic != s.ics.end())
    {
        if (IsOpen())
            XDestroyIC(ic->second);
        s.ics.erase(ic);
    }
    s.sizes.erase(Window(id));
    s.definedCursors.erase(Window(id));
    s.acceptsFiles.erase(Window(id));
    if (s.drag.target == Window(id))
        s.drag = {};
    std::erase_if(s.queued, [&](const ZNativeEvent& e) { return e.windowId == id; });
    if (!IsOpen())
        return;
    XDestroyWindow(s.display, Window(id));
    XFlush(s.display);
}

void ZX11Connection::ShowWindow(uint64_t id, bool show)
{
    if (!IsOpen())
        return;
    if (show)
        XMapRaised(state_->display, Window(id));
    else
        XUnmapWindow(state_->display, Window(id));
    XFlush(state_->display);
}

bool ZX11Connection::IsWindowMapped(uint64_t id) const
{
    if (!IsOpen())
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(state_->display, Window(id), &attributes) == 0)
        return false;
    return attributes.map_state != IsUnmapped;
}

void ZX11Connection::MoveResize(uint64_t id, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx)
{
    if (!IsOpen())
        return;
    XMoveResizeWindow(state_->display, Window(id), x, y, unsigned(std::max(1, widthPx)),
                      unsigned(std::max(1, heightPx)));
    XFlush(state_->display);
}

void ZX11Connection::GrabPointer(uint64_t id, bool grab)
{
    if (!IsOpen())
        return;
    if (grab)
        XGrabPointer(state_->display, Window(id), False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    else
        XUngrabPointer(state_->display, CurrentTime);
    XFlush(state_->display);
}

bool ZX11Connection::GrabPointerForPopup(uint64_t id)
{
    if (!IsOpen())
        return false;
    const int result =
        XGrabPointer(state_->display, Window(id), True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XFlush(state_->display);
    return result == GrabSuccess;
}

void ZX11Connection::SetInputFocus(uint64_t id)
{
    if (!IsOpen())
        return;
    // A window not yet viewable (a window manager still mapping it) refuses the focus; that is no failure.
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        ErrorRecords()[state_->display].ignoredSerial = NextRequest(state_->display);
    }
    XSetInputFocus(state_->display, Window(id), RevertToParent, CurrentTime);
    XSync(state_->display, False);
    std::lock_guard<std::mutex> lock(errorMutex);
    ErrorRecords()[state_->display].ignoredSerial = 0;
}

uint64_t ZX11Connection::GetInputFocus() const
{
    if (!IsOpen())
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(state_->display, &focus, &revert);
    return focus == None || focus == PointerRoot ? 0 : uint64_t(focus);
}

bool ZX11Connection::Iconify(uint64_t id)
{
    if (!IsOpen())
        return false;
    // A window manager announces itself on the root window.
    const Atom check = XInternAtom(state_->display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed = check != None &&
                         XGetWindowProperty(state_->display, RootWindow(state_->display, state_->screen), check, 0, 1,
                                            False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                         count == 1;
    if (data != nullptr)
        XFree(data);
    if (!managed)
        return false;
    const bool ok = XIconifyWindow(state_->display, Window(id), state_->screen) != 0;
    XFlush(state_->display);
    return ok;
}

void ZX11Connection::SetTransientFor(uint64_t id, uint64_t ownerId)
{
    if (!IsOpen())
        return;
    if (ownerId != 0)
        XSetTransientForHint(state_->display, Window(id), Window(ownerId));
    else
        XDeleteProperty(state_->display, Window(id), XA_WM_TRANSIENT_FOR);
    XFlush(state_->display);
}

uint64_t ZX11Connection::GetTransientFor(uint64_t id) const
{
    if (!IsOpen())
        return 0;
    Window owner = 0;
    if (XGetTransientForHint(state_->display, Window(id), &owner) == 0)
        return 0;
    return uint64_t(owner);
}

void ZX11Connection::WarpPointer(uint64_t id, int32_t x, int32_t y)
{
    if (!IsOpen())
        return;
    state_->warpWindow = Window(id);
    state_->warpX = x;
    state_->warpY = y;
    XWarpPointer(state_->display, None, Window(id), 0, 0, 0, 0, x, y);
    XFlush(state_->display);
}

bool ZX11Connection::QueryPointer(uint64_t id, int32_t& windowX, int32_t& windowY, int32_t& screenX,
                                  int32_t& screenY) const
{
    windowX = windowY = screenX = screenY = 0;
    if (!IsOpen())
        return false;
    const State& s = *state_;
    const Window window = id != 0 ? Window(id) : RootWindow(s.display, s.screen);
    Window rootReturn = 0, childReturn = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(s.display, window, &rootReturn, &childReturn, &rootX, &rootY, &x, &y, &mask))
        return false;
    windowX = x;
    windowY = y;
    screenX = rootX;
    screenY = rootY;
    return true;
}

void ZX11Connection::GetWorkArea(int32_t& x, int32_t& y, int32_t& widthPx, int32_t& heightPx) const
{
    x = y = 0;
    widthPx = heightPx = 0;
    if (!IsOpen())
        return;
    widthPx = DisplayWidth(state_->display, state_->screen);
    heightPx = DisplayHeight(state_->display, state_->screen);
}

double ZX11Connection::GetScale() const
{
    if (!IsOpen())
        return 1.0;
    const char* resources = XResourceManagerString(state_->display);
    if (resources == nullptr)
        return 1.0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    double scale = 1.0;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr)
    {
        const double dpi = std::atof(value.addr);
        if (dpi > 0)
            scale = dpi / 96.0;
    }
    XrmDestroyDatabase(database);
    return scale;
}

void ZX11Connection::Wait(int32_t timeoutMs)
{
    State& s = *state_;
    if (!IsOpen())
        return;
    XFlush(s.display);
    if (!s.queued.empty() || EventsWaiting())
        return;
    pollfd fds[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wakeFd, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN) != 0)
    {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = read(s.wakeFd, &value, sizeof(value));
    }
}

bool ZX11Connection::EventsWaiting()
{
    State& s = *state_;
    Display* display = s.display;
    // Under the display's lock: another thread may send on this connection (a clipboard answer).
    XLockDisplay(display);
    const bool queued = QLength(display) > 0;
    const bool moved = NextRequest(display) != s.readNext || LastKnownRequestProcessed(display) != s.readProcessed;
    XUnlockDisplay(display);
    if (queued)
        return true;
    if (!moved)
    {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            return false;
    }
    XLockDisplay(display);
    const bool waiting = XPending(display) > 0;
    s.readNext = NextRequest(display);
    s.readProcessed = LastKnownRequestProcessed(display);
    XUnlockDisplay(display);
    return waiting;
}

void ZX11Connection::Wake()
{
    const int fd = state_->wakeFd;
    if (fd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof(one));
}

int ZX11Connection::GetConnectionDescriptor() const { return IsOpen() ? ConnectionNumber(state_->display) : -1; }

void ZX11Connection::Flush()
{
    if (IsOpen())
        XFlush(state_->display);
}

void ZX11Connection::Sync()
{
    if (IsOpen())
        XSync(state_->display, False);
}

int32_t ZX11Connection::TakeErrors(std::string* lastText)
{
    if (untakenErrors.load(std::memory_order_acquire) == 0)
        return 0;
    std::lock_guard<std::mutex> lock(errorMutex);
    const auto found = ErrorRecords().find(state_->display);
    if (found == ErrorRecords().end())
        return 0;
    const int32_t count = found->second.count;
    untakenErrors.fetch_sub(count, std::memory_order_relaxed);
    if (lastText != nullptr)
        *lastText = found->second.lastText;
    found->second.count = 0;
    return count;
}

int32_t ZX11Connection::CountChildren(uint64_t parent) const { return CountChildWindows(parent, Counted::All); }

int32_t ZX11Connection::CountViewableChildren(uint64_t parent) const
{
    return CountChildWindows(parent, Counted::Viewable);
}

int32_t ZX11Connection::CountOutputChildren(uint64_t parent) const
{
    return CountChildWindows(parent, Counted::Output);
}

int32_t ZX11Connection::CountChildWindows(uint64_t parent, Counted which) const
{
    if (!IsOpen())
        return -1;
    std::vector<Window> children;
    if (!QueryChildren(state_->display, parent != 0 ? Window(parent) : RootWindow(state_->display, state_->screen),
                       children))
        return -1;
    if (which == Counted::All)
        return int32_t(children.size());
    int32_t counted = 0;
    for (const Window child : children)
    {
        XWindowAttributes attributes;
        // A window destroyed since the query is neither.
        if (XGetWindowAttributes(state_->display, child, &attributes) != 0 &&
            (which == Counted::Viewable ? attributes.map_state == IsViewable : attributes.c_class != InputOnly))
            ++counted;
    }
    return counted;
}

std::vector<std::string> ZX11Connection::GetViewableChildNames() const
{
    std::vector<std::string> names;
    if (!IsOpen())
        return names;
    std::vector<Window> children;
    QueryChildren(state_->display, RootWindow(state_->display, state_->screen), children);
    for (const Window child : children)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(state_->display, child, &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        names.emplace_back(XFetchName(state_->display, child, &name) != 0 && name != nullptr ? name : "");
        if (name != nullptr)
            XFree(name);
    }
    return names;
}

uint64_t ZX11Connection::GetTopFocusableChild() const
{
    if (!IsOpen())
        return 0;
    std::vector<Window> children;
    QueryChildren(state_->display, RootWindow(state_->display, state_->screen), children);
    for (auto child = children.rbegin(); child != children.rend(); ++child)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(state_->display, *child, &attributes) != 0 && attributes.map_state == IsViewable &&
            attributes.override_redirect == False && attributes.c_class == InputOutput)
            return *child;
    }
    return 0;
}

bool ZX11Connection::GetScreenPosition(uint64_t id, int32_t& x, int32_t& y) const
{
    if (!IsOpen())
        return false;
    Window child = 0;
    return XTranslateCoordinates(state_->display, Window(id), RootWindow(state_->display, state_->screen), 0, 0, &x, &y,
                                 &child) == True;
}

bool ZX11Connection::GetWindowSize(uint64_t id, int32_t& widthPx, int32_t& heightPx) const
{
    if (!IsOpen())
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(state_->display, Window(id), &attributes) == 0)
        return false;
    widthPx = attributes.width;
    heightPx = attributes.height;
    return true;
}

bool ZX11Connection::QueryPointer(int32_t& screenX, int32_t& screenY) const
{
    if (!IsOpen())
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (XQueryPointer(state_->display, RootWindow(state_->display, state_->screen), &root, &child, &rootX, &rootY,
                      &windowX, &windowY, &mask) == False)
        return false;
    screenX = rootX;
    screenY = rootY;
    return true;
}

bool ZX11Connection::IsOverrideRedirect(uint64_t id) const
{
    if (!IsOpen())
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(state_->display, Window(id), &attributes) == 0)
        return false;
    return attributes.override_redirect == True;
}

bool ZX11Connection::FakeMotion(int32_t screenX, int32_t screenY)
{
    if (!IsOpen())
        return false;
    const bool ok = XTestFakeMotionEvent(state_->display, state_->screen, screenX, screenY, CurrentTime) != 0;
    XSync(state_->display, False);
    return ok;
}

bool ZX11Connection::FakeButton(int32_t button, bool down)
{
    if (!IsOpen())
        return false;
    const bool ok = XTestFakeButtonEvent(state_->display, unsigned(button), down ? True : False, CurrentTime) != 0;
    XSync(state_->display, False);
    return ok;
}

bool ZX11Connection::FakeKey(uint32_t keysym, bool down)
{
    if (!IsOpen())
        return false;
    const KeyCode code = XKeysymToKeycode(state_->display, KeySym(keysym));
    if (code == 0)
        return false;
    const bool ok = XTestFakeKeyEvent(state_->display, code, down ? True : False, CurrentTime) != 0;
    XSync(state_->display, False);
    return ok;
}

bool ZX11Connection::BindSpareKeycode(uint32_t keysym)
{
    if (!IsOpen())
        return false;
    Display* display = state_->display;
    if (XKeysymToKeycode(display, KeySym(keysym)) != 0)
        return true;
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perCode);
    if (map == nullptr)
        return false;
    int spare = 0;
    for (int code = last; code >= first && spare == 0; --code)
    {
        bool empty = true;
        for (int j = 0; j < perCode; ++j)
            empty = empty && map[(code - first) * perCode + j] == NoSymbol;
        if (empty)
            spare = code;
    }
    XFree(map);
    if (spare == 0)
        return false;
    KeySym symbols[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(display, spare, 2, symbols, 1);
    XSync(display, False);
    // Our own lookups see the new mapping at once.
    XMappingEvent changed{};
    changed.type = MappingNotify;
    changed.display = display;
    changed.request = MappingKeyboard;
    changed.first_keycode = spare;
    changed.count = 1;
    XRefreshKeyboardMapping(&changed);
    return XKeysymToKeycode(display, KeySym(keysym)) != 0;
}

namespace
{
// Stops a test server: SIGTERM, then SIGKILL if it has not gone within two seconds, so that a stuck Xvfb cannot hang
// the suite that owns it.
void StopServer(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        poll(nullptr, 0, 10);
    }
}
}  // namespace

ZX11TestServer::~ZX11TestServer()
{
    if (processId_ > 0)
        StopServer(pid_t(processId_));
}

bool ZX11TestServer::Start(std::string& error)
{
    // A start that does not report within its time is tried once more (a loaded machine).
    return StartOnce(error) || StartOnce(error);
}

bool ZX11TestServer::StartOnce(std::string& error)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        error = "pipe failed";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(pipeFds[0]);
        close(pipeFds[1]);
        error = "fork failed";
        return false;
    }
    if (pid == 0)
    {
        // The child: Xvfb writes its display number to descriptor 3 when it is ready.
        if (pipeFds[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(pipeFds[1], 3);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
        {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    processId_ = pid;
    // Xvfb writes its display number and a newline once it is ready; closing the pipe without one means it
    // failed. Waited for at most 30 s: a server that neither reports nor exits must not hang the suite.
    std::string number;
    bool reported = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = poll(&fd, 1, int(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char c = 0;
        if (read(pipeFds[0], &c, 1) != 1)
            break;
        if (c == '\n')
        {
            reported = true;
            break;
        }
        number += c;
    }
    close(pipeFds[0]);
    if (!reported || number.empty())
    {
        StopServer(pid);
        processId_ = 0;
        error = "Xvfb did not start within 30 s (is the xvfb package installed?)";
        return false;
    }
    display_ = ":" + number;
    return true;
}
}  // namespace platform
