#include "platform/x11/ZX11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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

int RecordError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    std::lock_guard<std::mutex> lock(errorMutex);
    ErrorRecord& record = ErrorRecords()[display];
    if (record.ignoredSerial != 0 && error->serial == record.ignoredSerial)
        return 0;
    ++record.count;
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

struct KeyMapping
{
    KeySym keysym;
    int32_t virtualKey;
};
constexpr KeyMapping kKeys[] = {
    {XK_BackSpace, 0x08},  {XK_Tab, 0x09},          {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},   {XK_Shift_L, 0x10},      {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},  {XK_Alt_L, 0x12},        {XK_Alt_R, 0x12},        {XK_Pause, 0x13},
    {XK_Caps_Lock, 0x14},  {XK_Escape, 0x1B},       {XK_space, 0x20},        {XK_Prior, 0x21},
    {XK_Next, 0x22},       {XK_End, 0x23},          {XK_Home, 0x24},         {XK_Left, 0x25},
    {XK_Up, 0x26},         {XK_Right, 0x27},        {XK_Down, 0x28},         {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},     {XK_KP_Multiply, 0x6A},  {XK_KP_Add, 0x6B},       {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F},    {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},
    {XK_semicolon, 0xBA},  {XK_equal, 0xBB},        {XK_comma, 0xBC},        {XK_minus, 0xBD},
    {XK_period, 0xBE},     {XK_slash, 0xBF},        {XK_grave, 0xC0},        {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},  {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE},
};

int32_t VirtualKeyOf(KeySym keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return int32_t('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return int32_t('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return int32_t('0' + (keysym - XK_0));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return int32_t(0x60 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return int32_t(0x70 + (keysym - XK_F1));
    for (const KeyMapping& m : kKeys)
        if (m.keysym == keysym)
            return m.virtualKey;
    return 0;
}

uint32_t ModifiersOf(unsigned int state)
{
    uint32_t modifiers = 0;
    if (state & Button1Mask)
        modifiers |= kModifierLeft;
    if (state & Button2Mask)
        modifiers |= kModifierMiddle;
    if (state & Button3Mask)
        modifiers |= kModifierRight;
    if (state & ControlMask)
        modifiers |= kModifierCtrl;
    if (state & Mod1Mask)
        modifiers |= kModifierAlt;
    if (state & ShiftMask)
        modifiers |= kModifierShift;
    return modifiers;
}

uint32_t ButtonModifier(unsigned int button)
{
    return button == 1 ? kModifierLeft : button == 2 ? kModifierMiddle : button == 3 ? kModifierRight : 0;
}

// UTF-8 to UTF-16 units.
void AppendUTF16(const char* text, int length, std::vector<char16_t>& out)
{
    for (int i = 0; i < length;)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        int extra = 0;
        if (c >= 0xF0)
            code = c & 0x07, extra = 3;
        else if (c >= 0xE0)
            code = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            code = c & 0x1F, extra = 1;
        if (i + extra >= length)
            break;  // a cut sequence
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += extra + 1;
        if (code >= 0x10000)
        {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        }
        else
            out.push_back(char16_t(code));
    }
}
}  // namespace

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
};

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
        ErrorRecords().erase(s.display);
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

void ZX11Connection::PutImage(uint64_t id, const uint32_t* pixels, int32_t bufferWidth, int32_t bufferHeight, int32_t x,
                              int32_t y, int32_t widthPx, int32_t heightPx)
{
    if (!IsOpen() || pixels == nullptr || widthPx <= 0 || heightPx <= 0)
        return;
    State& s = *state_;
    // The buffer's BGRA words are what a 24-bit little-endian true-colour image holds (the top byte unused).
    XImage* image = XCreateImage(s.display, s.visual, unsigned(s.depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), unsigned(bufferWidth),
                                 unsigned(bufferHeight), 32, bufferWidth * 4);
    if (image == nullptr)
        return;
    XPutImage(s.display, Window(id), s.gc, image, x, y, x, y, unsigned(widthPx), unsigned(heightPx));
    image->data = nullptr;  // ours, not Xlib's
    XDestroyImage(image);
    XFlush(s.display);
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

bool ZX11Connection::NextEvent(ZNativeEvent& out)
{
    State& s = *state_;
    while (s.queued.empty() && IsOpen() && XPending(s.display) > 0)
    {
        XEvent xe;
        XNextEvent(s.display, &xe);
        if (XFilterEvent(&xe, None))
            continue;
        ZNativeEvent e;
        e.windowId = uint64_t(xe.xany.window);
        switch (xe.type)
        {
        case Expose:
            e.kind = ZNativeEventKind::Paint;
            e.x = xe.xexpose.x;
            e.y = xe.xexpose.y;
            e.width = xe.xexpose.width;
            e.height = xe.xexpose.height;
            s.queued.push_back(e);
            break;
        case ConfigureNotify:
        {
            auto& size = s.sizes[xe.xconfigure.window];
            if (size.first == xe.xconfigure.width && size.second == xe.xconfigure.height)
                break;
            size = {xe.xconfigure.width, xe.xconfigure.height};
            e.kind = ZNativeEventKind::Resize;
            e.width = xe.xconfigure.width;
            e.height = xe.xconfigure.height;
            s.queued.push_back(e);
            break;
        }
        case SelectionRequest:
            AnswerSelectionRequest(&xe.xselectionrequest);
            break;
        case SelectionClear:
            if (xe.xselectionclear.selection == s.clipboard && xe.xselectionclear.window == s.selectionWindow)
                s.clipboardData.clear();
            break;
        case ClientMessage:
            if (Atom(xe.xclient.data.l[0]) == s.deleteWindow)
            {
                e.kind = ZNativeEventKind::Close;
                s.queued.push_back(e);
            }
            break;
        case MotionNotify:
            if (s.warpWindow == xe.xmotion.window && xe.xmotion.x == s.warpX && xe.xmotion.y == s.warpY)
            {
                s.warpWindow = 0;
                break;
            }
            e.kind = ZNativeEventKind::MouseMove;
            e.x = xe.xmotion.x;
            e.y = xe.xmotion.y;
            e.modifiers = ModifiersOf(xe.xmotion.state);
            e.timeMs = xe.xmotion.time;
            s.queued.push_back(e);
            break;
        case ButtonPress:
        case ButtonRelease:
        {
            const unsigned int button = xe.xbutton.button;
            e.x = xe.xbutton.x;
            e.y = xe.xbutton.y;
            e.timeMs = xe.xbutton.time;
            // The state is the one before the event: the pressed or released button is added or taken away.
            uint32_t modifiers = ModifiersOf(xe.xbutton.state);
            if (button == 4 || button == 5)
            {
                if (xe.type == ButtonRelease)
                    break;
                e.kind = ZNativeEventKind::Wheel;
                e.wheelDelta = button == 4 ? 120 : -120;
                e.modifiers = modifiers;
                s.queued.push_back(e);
                break;
            }
            if (button > 3)
                break;
            e.button = button == 1 ? ZMouseButton::Left : button == 2 ? ZMouseButton::Middle : ZMouseButton::Right;
            if (xe.type == ButtonPress)
                modifiers |= ButtonModifier(button);
            else
                modifiers &= ~ButtonModifier(button);
            e.modifiers = modifiers;
            e.kind = xe.type == ButtonPress ? ZNativeEventKind::ButtonDown : ZNativeEventKind::ButtonUp;
            s.queued.push_back(e);
            break;
        }
        case LeaveNotify:
            if (xe.xcrossing.mode != NotifyNormal)
                break;
            e.kind = ZNativeEventKind::MouseLeave;
            e.x = xe.xcrossing.x;
            e.y = xe.xcrossing.y;
            s.queued.push_back(e);
            break;
        case FocusIn:
        case FocusOut:
        {
            // Keyboard grabs (a window manager's or a menu's) lend the focus for a moment; moves inside our
            // window and the pointer-root bookkeeping are no change of the window's focus either.
            const int detail = xe.xfocus.detail;
            if (xe.xfocus.mode == NotifyGrab || xe.xfocus.mode == NotifyUngrab || detail == NotifyInferior ||
                detail == NotifyPointer || detail == NotifyPointerRoot || detail == NotifyDetailNone)
                break;
            if (xe.type == FocusIn)
                e.kind = ZNativeEventKind::FocusGained;
            else
            {
                e.kind = ZNativeEventKind::FocusLost;
                // The focus has moved by now: its window is the one that takes it.
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(s.display, &focus, &revert);
                if (focus != None && focus != PointerRoot && focus != xe.xfocus.window)
                    e.relatedWindowId = focus;
            }
            s.queued.push_back(e);
            break;
        }
        case KeyPress:
        case KeyRelease:
        {
            char text[64] = {};
            KeySym keysym = NoSymbol;
            int length = 0;
            const auto ic = s.ics.find(xe.xkey.window);
            if (xe.type == KeyPress && ic != s.ics.end())
            {
                Status status = 0;
                length = Xutf8LookupString(ic->second, &xe.xkey, text, sizeof(text) - 1, &keysym, &status);
                if (status != XLookupChars && status != XLookupBoth)
                    length = 0;
                if (status != XLookupKeySym && status != XLookupBoth)
                    keysym = XLookupKeysym(&xe.xkey, 0);
            }
            else
                keysym = XLookupKeysym(&xe.xkey, 0);
            // The virtual key is the unshifted key's.
            e.virtualKey = VirtualKeyOf(XkbKeycodeToKeysym(s.display, KeyCode(xe.xkey.keycode), 0, 0));
            if (e.virtualKey == 0)
                e.virtualKey = VirtualKeyOf(keysym);
            e.modifiers = ModifiersOf(xe.xkey.state);
            e.timeMs = xe.xkey.time;
            e.kind = xe.type == KeyPress ? ZNativeEventKind::KeyDown : ZNativeEventKind::KeyUp;
            s.queued.push_back(e);
            if (xe.type == KeyPress && length > 0)
            {
                std::vector<char16_t> units;
                AppendUTF16(text, length, units);
                for (char16_t unit : units)
                {
                    if (unit < 0x20 || unit == 0x7F)
                        continue;  // control characters come as keys
                    ZNativeEvent c = e;
                    c.kind = ZNativeEventKind::Character;
                    c.character = unit;
                    c.virtualKey = 0;
                    s.queued.push_back(c);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    if (s.queued.empty())
        return false;
    out = s.queued.front();
    s.queued.erase(s.queued.begin());
    return true;
}

void ZX11Connection::Wait(int32_t timeoutMs)
{
    State& s = *state_;
    if (!IsOpen())
        return;
    XFlush(s.display);
    if (!s.queued.empty() || XPending(s.display) > 0)
        return;
    pollfd fds[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wakeFd, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN) != 0)
    {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = read(s.wakeFd, &value, sizeof(value));
    }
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
    std::lock_guard<std::mutex> lock(errorMutex);
    const auto found = ErrorRecords().find(state_->display);
    if (found == ErrorRecords().end())
        return 0;
    const int32_t count = found->second.count;
    if (lastText != nullptr)
        *lastText = found->second.lastText;
    found->second.count = 0;
    return count;
}

// ---- Cursors ----

uint64_t ZX11Connection::GetStandardCursor(ZX11CursorShape shape)
{
    State& s = *state_;
    if (!IsOpen())
        return 0;
    // The theme's name first (what desktop programs show), the core font's glyph when no theme has it.
    struct Names
    {
        const char* theme;
        unsigned int font;
    };
    static constexpr Names kNames[] = {
        {"left_ptr", XC_left_ptr},
        {"watch", XC_watch},
        {"crosshair", XC_crosshair},
        {"xterm", XC_xterm},
        {"hand2", XC_hand2},
        {"crossed_circle", XC_X_cursor},
        {"fleur", XC_fleur},
        {"bottom_right_corner", XC_bottom_right_corner},
        {"sb_v_double_arrow", XC_sb_v_double_arrow},
        {"sb_h_double_arrow", XC_sb_h_double_arrow},
    };
    const int index = int(shape);
    if (index < 0 || index >= int(sizeof(kNames) / sizeof(kNames[0])))
        return 0;
    const auto found = s.standardCursors.find(index);
    if (found != s.standardCursors.end())
        return found->second;
    Cursor cursor = XcursorLibraryLoadCursor(s.display, kNames[index].theme);
    if (cursor == 0)
        cursor = XCreateFontCursor(s.display, kNames[index].font);
    if (cursor != 0)
        s.standardCursors[index] = cursor;
    return cursor;
}

uint64_t ZX11Connection::GetHiddenCursor()
{
    State& s = *state_;
    if (!IsOpen())
        return 0;
    if (s.hiddenCursor == 0)
    {
        const char empty[1] = {0};
        const Window root = RootWindow(s.display, s.screen);
        const Pixmap pixmap = XCreateBitmapFromData(s.display, root, empty, 1, 1);
        XColor black{};
        s.hiddenCursor = XCreatePixmapCursor(s.display, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(s.display, pixmap);
    }
    return s.hiddenCursor;
}

uint64_t ZX11Connection::CreateImageCursor(const uint32_t* argb, int32_t widthPx, int32_t heightPx, int32_t hotX,
                                           int32_t hotY)
{
    State& s = *state_;
    if (!IsOpen() || argb == nullptr || widthPx < 1 || heightPx < 1 || widthPx > 0x7FFF || heightPx > 0x7FFF)
        return 0;
    XcursorImage* image = XcursorImageCreate(widthPx, heightPx);
    if (image == nullptr)
        return 0;
    image->xhot = XcursorDim(std::clamp(hotX, 0, widthPx - 1));
    image->yhot = XcursorDim(std::clamp(hotY, 0, heightPx - 1));
    std::memcpy(image->pixels, argb, size_t(widthPx) * size_t(heightPx) * sizeof(uint32_t));
    const Cursor cursor = XcursorImageLoadCursor(s.display, image);
    XcursorImageDestroy(image);
    return cursor;
}

void ZX11Connection::FreeCursor(uint64_t cursor)
{
    State& s = *state_;
    if (cursor == 0)
        return;
    std::erase_if(s.definedCursors, [&](const auto& entry) { return entry.second == Cursor(cursor); });
    if (IsOpen())
        XFreeCursor(s.display, Cursor(cursor));
}

void ZX11Connection::DefineCursor(uint64_t window, uint64_t cursor)
{
    State& s = *state_;
    if (!IsOpen() || window == 0)
        return;
    s.definedCursors[Window(window)] = Cursor(cursor);
    XDefineCursor(s.display, Window(window), Cursor(cursor));
    XFlush(s.display);
}

uint64_t ZX11Connection::GetDefinedCursor(uint64_t window) const
{
    const auto found = state_->definedCursors.find(Window(window));
    return found == state_->definedCursors.end() ? 0 : found->second;
}

// ---- The CLIPBOARD selection ----

namespace
{
// The largest property one request may carry (bytes), with room for the request's own header.
size_t X11LargestProperty(Display* display)
{
    long words = XExtendedMaxRequestSize(display);
    if (words == 0)
        words = XMaxRequestSize(display);
    return words > 64 ? size_t(words - 64) * 4 : 0;
}

Bool X11IsSelectionAnswer(Display*, XEvent* event, XPointer window)
{
    return event->type == SelectionNotify && event->xselection.requestor == *reinterpret_cast<Window*>(window);
}

Bool X11IsSelectionRequest(Display*, XEvent* event, XPointer) { return event->type == SelectionRequest; }
}  // namespace

bool ZX11Connection::SetClipboard(const std::vector<std::pair<std::string, std::string>>& targets)
{
    State& s = *state_;
    if (!IsOpen())
        return false;
    if (s.selectionWindow == 0)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        s.selectionWindow = XCreateWindow(s.display, RootWindow(s.display, s.screen), -10, -10, 1, 1, 0, 0, InputOnly,
                                          CopyFromParent, CWOverrideRedirect, &attributes);
    }
    s.clipboardData.clear();
    for (const auto& [name, bytes] : targets)
        s.clipboardData.emplace_back(XInternAtom(s.display, name.c_str(), False), bytes);
    XSetSelectionOwner(s.display, s.clipboard, s.selectionWindow, CurrentTime);
    const bool owned = XGetSelectionOwner(s.display, s.clipboard) == s.selectionWindow;
    if (!owned)
        s.clipboardData.clear();
    return owned;
}

bool ZX11Connection::OwnsClipboard() const
{
    const State& s = *state_;
    return IsOpen() && s.selectionWindow != 0 && !s.clipboardData.empty() &&
           XGetSelectionOwner(s.display, s.clipboard) == s.selectionWindow;
}

void ZX11Connection::AnswerSelectionRequest(const void* record)
{
    State& s = *state_;
    const XSelectionRequestEvent& request = *static_cast<const XSelectionRequestEvent*>(record);
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.display = request.display;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    answer.property = None;
    // Old clients name no property: the target serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == s.clipboard && request.owner == s.selectionWindow && !s.clipboardData.empty())
    {
        if (request.target == s.targets)
        {
            std::vector<Atom> atoms{s.targets};
            for (const auto& [atom, bytes] : s.clipboardData)
                atoms.push_back(atom);
            XChangeProperty(s.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
            answer.property = property;
        }
        else
            for (const auto& [atom, bytes] : s.clipboardData)
                // Data beyond one request would need the incremental protocol: refused instead.
                if (atom == request.target && bytes.size() <= X11LargestProperty(s.display))
                {
                    XChangeProperty(s.display, request.requestor, property, atom, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
                    answer.property = property;
                    break;
                }
    }
    XSendEvent(s.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
    XFlush(s.display);
}

ZX11SelectionResult ZX11Connection::ReadClipboard(const std::string& target, std::string& bytes, int32_t timeoutMs)
{
    State& s = *state_;
    bytes.clear();
    if (!IsOpen())
        return ZX11SelectionResult::Failed;
    const Atom targetAtom = XInternAtom(s.display, target.c_str(), False);
    const Window owner = XGetSelectionOwner(s.display, s.clipboard);
    if (owner == None)
        return ZX11SelectionResult::NoOwner;
    if (owner == s.selectionWindow && s.selectionWindow != 0)
    {
        for (const auto& [atom, data] : s.clipboardData)
            if (atom == targetAtom)
            {
                bytes = data;
                return ZX11SelectionResult::Ok;
            }
        return ZX11SelectionResult::Refused;
    }
    if (s.selectionWindow == 0)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        s.selectionWindow = XCreateWindow(s.display, RootWindow(s.display, s.screen), -10, -10, 1, 1, 0, 0, InputOnly,
                                          CopyFromParent, CWOverrideRedirect, &attributes);
    }
    XDeleteProperty(s.display, s.selectionWindow, s.selectionProperty);
    XConvertSelection(s.display, s.clipboard, targetAtom, s.selectionProperty, s.selectionWindow, CurrentTime);
    XFlush(s.display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    XEvent event;
    Window self = s.selectionWindow;
    for (;;)
    {
        if (XCheckIfEvent(s.display, &event, X11IsSelectionAnswer, reinterpret_cast<XPointer>(&self)))
        {
            if (event.xselection.target == targetAtom)
                break;
            continue;  // the late answer of an earlier request
        }
        // Another of our connections may be the owner's peer; our own clipboard keeps answering meanwhile.
        while (XCheckIfEvent(s.display, &event, X11IsSelectionRequest, nullptr))
            AnswerSelectionRequest(&event.xselectionrequest);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || s.failed)
            return s.failed ? ZX11SelectionResult::Failed : ZX11SelectionResult::TimedOut;
        pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
        poll(&fd, 1, int(std::min<long long>(left, INT_MAX)));
    }
    if (event.xselection.property == None)
        return ZX11SelectionResult::Refused;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(s.display, s.selectionWindow, s.selectionProperty, 0, LONG_MAX / 4, True, AnyPropertyType,
                           &type, &format, &count, &after, &data) != Success)
        return ZX11SelectionResult::Refused;
    ZX11SelectionResult result = ZX11SelectionResult::Ok;
    if (type == s.incr)
        result = ZX11SelectionResult::TooLarge;
    else if (data != nullptr && format == 8)
        bytes.assign(reinterpret_cast<const char*>(data), count);
    else if (data != nullptr && count > 0)
        result = ZX11SelectionResult::Refused;  // not a byte string
    if (data != nullptr)
        XFree(data);
    return result;
}

bool ZX11Connection::CaptureWindow(uint64_t id, std::vector<uint32_t>& pixels, int32_t& widthPx, int32_t& heightPx)
{
    if (!IsOpen())
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(state_->display, Window(id), &attributes) == 0)
        return false;
    XImage* image = XGetImage(state_->display, Window(id), 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    widthPx = attributes.width;
    heightPx = attributes.height;
    pixels.resize(size_t(widthPx) * size_t(heightPx));
    for (int32_t y = 0; y < heightPx; ++y)
        for (int32_t x = 0; x < widthPx; ++x)
            pixels[size_t(y) * size_t(widthPx) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0x00FFFFFFu;
    XDestroyImage(image);
    return true;
}

int32_t ZX11Connection::CountChildren(uint64_t parent) const
{
    if (!IsOpen())
        return -1;
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const Window of = parent != 0 ? Window(parent) : RootWindow(state_->display, state_->screen);
    if (XQueryTree(state_->display, of, &root, &parentOut, &children, &count) == 0)
        return -1;
    if (children != nullptr)
        XFree(children);
    return int32_t(count);
}

bool ZX11Connection::GetScreenPosition(uint64_t id, int32_t& x, int32_t& y) const
{
    if (!IsOpen())
        return false;
    Window child = 0;
    return XTranslateCoordinates(state_->display, Window(id), RootWindow(state_->display, state_->screen), 0, 0, &x, &y,
                                 &child) == True;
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
