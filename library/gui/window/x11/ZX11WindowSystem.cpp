/*
 * Runs the GUI's windows over one X connection, with OpenGL or software drawing chosen per window.
 * RunOnce drives everything: it waits for events or the next timer, dispatches what arrived,
 * paints what was invalidated and runs the due timers. Invalidation merely collects a rectangle
 * per window, which ProcessPendingMessages paints after the event queue is empty. The same pass
 * then looks for X errors, closing all windows if there are some, and brings the pointer grab in
 * line with the open menus. Window ids key the maps for visibility, invalid areas and GL drawers,
 * so a window's entries have to go when it does.
 */
#include "library/gui/window/x11/ZX11WindowSystem.h"

#include "library/core/ZException.h"
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZTimer.h"

#include <algorithm>

// The clipboard keeps a reference to connection_, which the class declares earlier, so the
// connection is built before it and destroyed after it.
ZX11WindowSystem::ZX11WindowSystem() : clipboard_(std::make_unique<ZX11Clipboard>(connection_)) {}

ZX11WindowSystem::~ZX11WindowSystem()
{
    // The store is process-wide. It is withdrawn only while it is still this system's, so one that
    // another system has set since stays in place.
    if (&ZClipboard::GetStore() == clipboard_.get())
        ZClipboard::SetStore(nullptr);
    connection_.Close();
    // Every texture and the process-wide GL context go with the system.
    surfaces_.clear();
    ZDrawerOpenGL::ShutdownGlobal();
}

void ZX11WindowSystem::Initialize(ZWindowSystemClient& root)
{
    ZWindowSystem::Initialize(root);
    ZClipboard::SetStore(clipboard_.get());
}

namespace
{
// An X cursor owned by the image it was made from. The weak pointer expires with the window
// system; after that the destructor must not touch connection_, whose reference then leads
// nowhere.
class ZX11SystemCursor : public ZSystemCursor
{
public:
    ZX11SystemCursor(const void* owner, platform::ZX11Connection& connection, std::weak_ptr<bool> alive, uint64_t id)
        : ZSystemCursor(owner), connection_(connection), alive_(std::move(alive)), id_(id)
    {
    }
    ~ZX11SystemCursor() override
    {
        if (alive_.lock() != nullptr)
            connection_.FreeCursor(id_);
    }
    uint64_t GetId() const { return id_; }

private:
    platform::ZX11Connection& connection_;
    std::weak_ptr<bool> alive_;
    uint64_t id_;
};
}  // namespace

void ZX11WindowSystem::ShowStandardCursor(uint64_t id, ZCursorKind shape, ZCursorImage& picture)
{
    using platform::ZX11CursorShape;
    // Kinds without a case of their own show the arrow.
    ZX11CursorShape x11 = ZX11CursorShape::Arrow;
    switch (shape)
    {
    case ZCursorKind::Hidden:
        connection_.DefineCursor(id, connection_.GetHiddenCursor());
        return;
    case ZCursorKind::Pin:
        // X has no pin shape: the kind's picture serves, made into an Xcursor image.
        ShowImageCursor(id, picture);
        return;
    case ZCursorKind::Wait:
        x11 = ZX11CursorShape::Wait;
        break;
    case ZCursorKind::Cross:
        x11 = ZX11CursorShape::Cross;
        break;
    case ZCursorKind::Text:
        x11 = ZX11CursorShape::Text;
        break;
    case ZCursorKind::Hand:
        x11 = ZX11CursorShape::Hand;
        break;
    case ZCursorKind::Forbidden:
        x11 = ZX11CursorShape::Forbidden;
        break;
    case ZCursorKind::Move:
        x11 = ZX11CursorShape::Move;
        break;
    case ZCursorKind::ResizeDiagonal:
        x11 = ZX11CursorShape::ResizeDiagonal;
        break;
    case ZCursorKind::ResizeVertical:
        x11 = ZX11CursorShape::ResizeVertical;
        break;
    case ZCursorKind::ResizeHorizontal:
        x11 = ZX11CursorShape::ResizeHorizontal;
        break;
    default:
        break;
    }
    connection_.DefineCursor(id, connection_.GetStandardCursor(x11));
}

std::unique_ptr<ZSystemCursor> ZX11WindowSystem::CreateCursorFromBitmap(const ZCursorImage& image)
{
    const std::vector<uint32_t> pixels = image.BuildCursorPixels();
    const uint64_t cursor = connection_.CreateImageCursor(pixels.data(), image.image.GetWidth(),
                                                          image.image.GetHeight(), image.hotX, image.hotY);
    if (cursor == 0)
        return nullptr;
    return std::make_unique<ZX11SystemCursor>(this, connection_, alive_, cursor);
}

void ZX11WindowSystem::ShowSystemCursor(uint64_t id, const ZSystemCursor& cursor)
{
    // The cast holds only for cursors that CreateCursorFromBitmap made; another kind of
    // ZSystemCursor must not get here.
    connection_.DefineCursor(id, static_cast<const ZX11SystemCursor&>(cursor).GetId());
}

bool ZX11WindowSystem::Open(const std::string& displayName, std::string& error)
{
    // Kept because InitializeOpenGL has to reach the same server by name, through a connection of
    // its own.
    displayName_ = displayName;
    return connection_.Open(displayName, error);
}

bool ZX11WindowSystem::InitializeOpenGL(uint64_t id, ZDrawerOpenGL& drawer)
{
    connection_.Sync();  // the window exists on the server before the GL connection names it
    return drawer.Initialize(displayName_, id);
}

void ZX11WindowSystem::StartWindowSurface(uint64_t id, ZControl& window)
{
    ZGUIConfiguration& configuration = GetGUIConfiguration();
    // Read once, so the test for 0 and the choice of framebuffer objects below work from the same
    // value even if the setting changes meanwhile.
    const int32_t enable = configuration.enable.load();
    if (enable == 0)
        return;
    std::unique_ptr<ZDrawerOpenGL>& surface = surfaces_[id];
    try
    {
        surface = std::make_unique<ZDrawerOpenGL>();
        if (!InitializeOpenGL(id, *surface))
            throw ZException(surface->GetLastError());
        // Enable 2: OpenGL without framebuffer objects (every frame repaints the whole window).
        const ZPoint size = root_->GetWindowSize(window);
        surface->SetupSurface(enable != 2, std::max(1, size.x), std::max(1, size.y));
    }
    catch (const ZException& e)
    {
        // Drops the half-made drawer, so GetOpenGLDrawer answers null and painting falls to
        // software. The reference surface is dead from here on.
        surfaces_.erase(id);
        // This and every later window draw in software until the configuration turns GPU drawing on again.
        configuration.enable.store(0);
        ShowGPUWarning(ZString("Sorry, your system is out of GPU resources. The software will switch to CPU emulated "
                               "mode. Please consider buying a modern graphics card. If this occurs commonly, use "
                               "software settings to disable GPU acceleration permanently.\n\nInformation: ") +
                       e.GetMessage());
    }
}

// Paints one frame with OpenGL and swaps it in. False means nothing was drawn because the window
// has no usable GL context, and the caller has to paint it another way.
bool ZX11WindowSystem::PaintWindowSurface(uint64_t id, ZControl& window)
{
    ZDrawerOpenGL* gl = GetOpenGLDrawer(id);
    if (gl == nullptr)
        return false;
    const ZPoint size = root_->GetWindowSize(window);
    // Without a framebuffer that still holds the last frame, every control is painted again.
    if (gl->BeginFrame(std::max(1, size.x), std::max(1, size.y)))
        root_->MarkWholeWindowDirty(window);
    // Clip rectangles include their last pixel: a drawer 800 wide is clipped at 799. The clip is
    // set after BeginFrame, which is given the current size.
    gl->SetClipRect(ZRect{0, 0, gl->GetWidth() - 1, gl->GetHeight() - 1});
    root_->PaintDirtyParts(window, *gl);
    gl->EndFrame();
    PresentOpenGLFrame(id);
    return true;
}

void ZX11WindowSystem::ReleaseWindowSurface(uint64_t id)
{
    const auto found = surfaces_.find(id);
    if (found == surfaces_.end())
        return;
    // The window's context goes before its window, taking the textures released meanwhile with it.
    found->second->ReleaseWindowContext();
    surfaces_.erase(found);
    // The last GL window takes the global context and its connection along: a closed editor leaves no
    // descriptor behind, and images upload again when one opens.
    if (surfaces_.empty())
        ZDrawerOpenGL::ShutdownGlobal();
}

// An entry alone is not enough: StartWindowSurface adds it before the drawer exists, and a drawer
// can be without its window context.
ZDrawerOpenGL* ZX11WindowSystem::GetOpenGLDrawer(uint64_t id)
{
    const auto found = surfaces_.find(id);
    if (found == surfaces_.end() || found->second == nullptr || !found->second->HasWindowContext())
        return nullptr;
    return found->second.get();
}

// IsWindowMapped is called for its exchange with the server, not for its answer. An error about a
// dead window then lands on our connection, where CheckForErrors finds it.
void ZX11WindowSystem::PresentOpenGLFrame(uint64_t id)
{
    ++presents_;
    ZDrawerOpenGL::SyncDisplay();
    // The GL connection's errors are its own: a window that died with a host's window shows up here, on ours.
    connection_.IsWindowMapped(id);
}

// Never returns 0: a window the server did not create ends in an exception, so callers can use the
// id as a key at once.
uint64_t ZX11WindowSystem::CreateNativeWindow(ZControl& window, const ZNativeWindowOptions& options)
{
    platform::ZX11WindowSpec spec;
    spec.parent = options.parentId;
    const ZPoint position = root_->GetWindowPosition(window);
    const ZPoint size = root_->GetWindowSize(window);
    spec.x = position.x;
    spec.y = position.y;
    spec.widthPx = size.x;
    spec.heightPx = size.y;
    spec.popup = options.popup;
    spec.toolWindow = options.toolWindow;
    spec.title = options.title.ToUTF8String();
    const uint64_t id = connection_.CreateWindow(spec);
    if (id == 0)
        throw ZException(ZString("Could not create the window."));
    return id;
}

void ZX11WindowSystem::DestroyNativeWindow(uint64_t id)
{
    // With the entries gone, a paint still pending for this id is skipped, since
    // UpdateNativeWindow no longer finds it.
    invalid_.erase(id);
    shown_.erase(id);
    // The server ends a grab whose window goes away.
    if (popupGrab_ == id)
        popupGrab_ = 0;
    if (captureGrab_ == id)
        captureGrab_ = 0;
    connection_.DestroyWindow(id);
}

void ZX11WindowSystem::ShowNativeWindow(uint64_t id, bool show)
{
    ZMessageLoopGuard counting(*this, false);
    shown_[id] = show;
    connection_.ShowWindow(id, show);
    if (!show && popupGrab_ == id)
        popupGrab_ = 0;  // ended with the window's unmapping
}

// Answers what ShowNativeWindow last asked for, without a question to the server. A window never
// shown counts as hidden, and a successful Iconify in MinimizeWindow leaves the answer as it was.
bool ZX11WindowSystem::IsWindowVisible(uint64_t id) const
{
    const auto found = shown_.find(id);
    return found != shown_.end() && found->second;
}

void ZX11WindowSystem::SetNativeBounds(uint64_t id, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx)
{
    ZMessageLoopGuard counting(*this, false);
    connection_.MoveResize(id, x, y, widthPx, heightPx);
}

// Nothing is painted here. Each window keeps a single rectangle that grows to take in every new
// one, so many small invalidations end in one paint.
void ZX11WindowSystem::InvalidateNativeRect(uint64_t id, const ZRect& rect)
{
    ZRect& invalid = invalid_[id];
    invalid = UnionRect(invalid, rect);
}

void ZX11WindowSystem::UpdateNativeWindow(uint64_t id)
{
    const auto found = invalid_.find(id);
    if (found == invalid_.end() || found->second.IsEmpty())
        return;
    // Cleared before the paint, not after it, so that whatever the painting itself invalidates is
    // kept for the next pass.
    found->second = ZRect{};
    PaintWindow(id, ZRect{});
}

void ZX11WindowSystem::PresentBackBuffer(uint64_t id, const ZBitmap& backBuffer, const ZRect& area)
{
    ++presents_;
    // The area includes its right and bottom edges, hence the + 1: left 10 and right 19 send 10
    // columns.
    connection_.PutImage(id, backBuffer.GetPixels(), backBuffer.GetWidth(), backBuffer.GetHeight(), area.left, area.top,
                         area.right - area.left + 1, area.bottom - area.top + 1);
}

void ZX11WindowSystem::SetMouseCapture(uint64_t id, bool capture)
{
    ZMessageLoopGuard counting(*this, false);
    connection_.GrabPointer(id, capture);
    // Either way a menu's grab is gone: a capture replaces it, a release ends every grab of ours.
    popupGrab_ = 0;
    // While this is set UpdatePopupGrab wants no grab. If window 5 captures the mouse over menu 7,
    // popupGrab_ becomes 0; after the release the next pass finds 7 wanted again and grabs for it.
    captureGrab_ = capture ? id : 0;
}

// Compares the grab that should exist with the one that does, and talks to the server only when
// they differ, so it is cheap to call after every batch of events.
void ZX11WindowSystem::UpdatePopupGrab()
{
    uint64_t wanted = 0;
    if (root_ != nullptr && captureGrab_ == 0)
        for (const ZControl* window : root_->GetOpenWindows())
            if (root_->HoldsPopupGrab(*window) && IsWindowVisible(root_->GetNativeId(*window)))
                wanted = root_->GetNativeId(*window);  // the last opened: the innermost run
    if (wanted == popupGrab_)
        return;
    ZMessageLoopGuard counting(*this, false);
    // A refused grab is recorded as 0. It still differs from the wanted window on the next pass,
    // so it is tried again.
    if (wanted != 0)
        popupGrab_ = connection_.GrabPointerForPopup(wanted) ? wanted : 0;
    else
    {
        // Letting go of the pointer would also end a mouse capture, so it is done only when there
        // is none.
        if (captureGrab_ == 0)
            connection_.GrabPointer(popupGrab_, false);
        popupGrab_ = 0;
    }
}

void ZX11WindowSystem::FocusNativeWindow(uint64_t id)
{
    ZMessageLoopGuard counting(*this, false);
    connection_.SetInputFocus(id);
}

void ZX11WindowSystem::SetCursorPosition(uint64_t id, int32_t x, int32_t y)
{
    ZMessageLoopGuard counting(*this, false);
    connection_.WarpPointer(id, x, y);
}

ZPoint ZX11WindowSystem::GetCursorScreenPos() const
{
    ZPoint point;
    if (!connection_.QueryPointer(point.x, point.y))
        return ZWindowSystem::GetCursorScreenPos();
    return point;
}

ZPoint ZX11WindowSystem::GetCursorWindowPos(uint64_t id) const
{
    // No window, or a pointer that cannot be queried, gives the point 0, 0.
    int32_t wx = 0, wy = 0, sx = 0, sy = 0;
    if (id == 0 || !connection_.QueryPointer(id, wx, wy, sx, sy))
        return ZPoint{};
    return ZPoint{wx, wy};
}

ZRect ZX11WindowSystem::GetPointMonitorRect(const ZPoint*) const
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    const_cast<platform::ZX11Connection&>(connection_).GetWorkArea(x, y, w, h);
    // Converts position and size to inclusive edges: x 0 and w 1920 give a right edge of 1919. The
    // point passed in plays no part.
    return ZRect{x, y, x + w - 1, y + h - 1};
}

double ZX11WindowSystem::GetGlobalScale() const { return connection_.GetScale(); }

void ZX11WindowSystem::ProcessPendingMessages()
{
    ZNativeEvent event;
    while (connection_.NextEvent(event))
    {
        // Exposed areas are shown again from the back buffer; the paint below brings what is invalid.
        DispatchNativeEvent(event);
    }
    // The ids are copied first because painting can invalidate, open or destroy windows, which
    // changes invalid_ during the walk. A hidden window is passed over and its rectangle stays for
    // later.
    std::vector<uint64_t> ids;
    for (const auto& [id, rect] : invalid_)
        if (!rect.IsEmpty() && IsWindowVisible(id))
            ids.push_back(id);
    for (uint64_t id : ids)
        UpdateNativeWindow(id);
    // Errors come before the grab: the windows closed here must not be chosen to hold the pointer.
    CheckForErrors();
    UpdatePopupGrab();
}

void ZX11WindowSystem::RunOnce(int32_t maxWaitMs)
{
    const uint64_t now = ZGUIClock::NowMs();
    const uint64_t due = ZTimerService::NextDueMs();
    int32_t waitMs = maxWaitMs;
    if (due != UINT64_MAX)
    {
        // An overdue timer gives 0, so the wait returns at once. With now 1000 and due 1020, a
        // maximum of 50 becomes 20, and so does -1. The cap keeps a far-off timer within 32 bits.
        const int32_t untilDue = due <= now ? 0 : int32_t(std::min<uint64_t>(due - now, INT32_MAX));
        waitMs = waitMs < 0 ? untilDue : std::min(waitMs, untilDue);
    }
    connection_.Wait(waitMs);
    ProcessPendingMessages();
    // The clock is read again because the wait and the events took time. The second pass after it
    // shows what the timers invalidated without waiting for another call.
    ZTimerService::RunDue(ZGUIClock::NowMs());
    ProcessPendingMessages();
}

ZPoint ZX11WindowSystem::GetWindowScreenPosition(uint64_t id) const
{
    ZPoint point;
    if (!connection_.GetScreenPosition(id, point.x, point.y))
        return ZWindowSystem::GetWindowScreenPosition(id);
    return point;
}

void ZX11WindowSystem::MinimizeWindow(uint64_t id)
{
    ZMessageLoopGuard counting(*this, false);
    // Without a window manager nothing would iconify it: it is unmapped like a hidden window then.
    if (!connection_.Iconify(id))
        ShowNativeWindow(id, false);
}

// Also false after an X error on a connection that is still open: CheckForErrors has then closed
// the windows, and a modal run would have nothing left to wait for.
bool ZX11WindowSystem::ServeModalLoopOnce()
{
    if (!connection_.IsOpen())
        return false;
    RunOnce(50);
    return connection_.IsOpen() && failure_.empty();
}

void ZX11WindowSystem::CheckForErrors()
{
    std::string text;
    const int32_t errors = connection_.TakeErrors(&text);
    if (errors == 0 && !connection_.HasFailed())
        return;
    // A lost connection takes precedence over the text of single errors, which may merely follow
    // from it.
    failure_ = connection_.HasFailed() ? std::string("The connection to the X server was lost.") : "X error: " + text;
    // Our windows may be gone with the host's: close every one, so nothing more is sent to them.
    const std::vector<ZControl*> open = root_ != nullptr ? root_->GetOpenWindows() : std::vector<ZControl*>{};
    for (ZControl* window : open)
        DestroyWindowFor(*window);
}
