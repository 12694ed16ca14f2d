#include "library/gui/runtime/ZX11WindowSystem.h"

#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZTimer.h"
#include "library/gui/runtime/ZWindows.h"

#include <algorithm>

ZX11WindowSystem::ZX11WindowSystem() = default;

ZX11WindowSystem::~ZX11WindowSystem() { connection_.Close(); }

bool ZX11WindowSystem::Open(const std::string& displayName, std::string& error)
{
    displayName_ = displayName;
    return connection_.Open(displayName, error);
}

bool ZX11WindowSystem::InitializeOpenGL(uint64_t id, ZDrawerOpenGL& drawer)
{
    connection_.Sync();  // the window exists on the server before the GL connection names it
    return drawer.Initialize(displayName_, id);
}

void ZX11WindowSystem::PresentOpenGLFrame(uint64_t id)
{
    ++presents_;
    ZDrawerOpenGL::SyncDisplay();
    // The GL connection's errors are its own: a window that died with a host's window shows up here, on ours.
    connection_.IsWindowMapped(id);
}

uint64_t ZX11WindowSystem::CreateNativeWindow(ZControl& window, const ZNativeWindowOptions& options)
{
    platform::ZX11WindowSpec spec;
    spec.parent = options.parentId;
    spec.x = window.GetX();
    spec.y = window.GetY();
    spec.widthPx = window.GetWidth();
    spec.heightPx = window.GetHeight();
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
    invalid_.erase(id);
    shown_.erase(id);
    connection_.DestroyWindow(id);
}

void ZX11WindowSystem::ShowNativeWindow(uint64_t id, bool show)
{
    ZMessageLoopGuard counting(*this, false);
    shown_[id] = show;
    connection_.ShowWindow(id, show);
}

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

void ZX11WindowSystem::InvalidateNativeRect(uint64_t id, const ZRect& rect)
{
    ZRect& invalid = invalid_[id];
    invalid = UnionRect(invalid, ZRect{rect.left, rect.top, rect.right - 1, rect.bottom - 1});
}

void ZX11WindowSystem::UpdateNativeWindow(uint64_t id)
{
    const auto found = invalid_.find(id);
    if (found == invalid_.end() || found->second.IsEmpty())
        return;
    found->second = ZRect{};
    PaintWindow(id, ZRect{});
}

void ZX11WindowSystem::PresentBackBuffer(uint64_t id, const ZBitmap& backBuffer, const ZRect& area)
{
    ++presents_;
    connection_.PutImage(id, backBuffer.GetPixels(), backBuffer.GetWidth(), backBuffer.GetHeight(), area.left, area.top,
                         area.right - area.left + 1, area.bottom - area.top + 1);
}

void ZX11WindowSystem::SetMouseCapture(uint64_t id, bool capture)
{
    ZMessageLoopGuard counting(*this, false);
    connection_.GrabPointer(id, capture);
}

void ZX11WindowSystem::SetCursorPosition(uint64_t id, int32_t x, int32_t y)
{
    ZMessageLoopGuard counting(*this, false);
    connection_.WarpPointer(id, x, y);
}

ZRect ZX11WindowSystem::GetPointMonitorRect(const ZPoint*) const
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    const_cast<platform::ZX11Connection&>(connection_).GetWorkArea(x, y, w, h);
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
    std::vector<uint64_t> ids;
    for (const auto& [id, rect] : invalid_)
        if (!rect.IsEmpty() && IsWindowVisible(id))
            ids.push_back(id);
    for (uint64_t id : ids)
        UpdateNativeWindow(id);
    CheckForErrors();
}

void ZX11WindowSystem::RunOnce(int32_t maxWaitMs)
{
    const uint64_t now = ZGUIClock::NowMs();
    const uint64_t due = ZTimerService::NextDueMs();
    int32_t waitMs = maxWaitMs;
    if (due != UINT64_MAX)
    {
        const int32_t untilDue = due <= now ? 0 : int32_t(std::min<uint64_t>(due - now, INT32_MAX));
        waitMs = waitMs < 0 ? untilDue : std::min(waitMs, untilDue);
    }
    connection_.Wait(waitMs);
    ProcessPendingMessages();
    ZTimerService::RunDue(ZGUIClock::NowMs());
    ProcessPendingMessages();
}

void ZX11WindowSystem::CheckForErrors()
{
    std::string text;
    const int32_t errors = connection_.TakeErrors(&text);
    if (errors == 0 && !connection_.HasFailed())
        return;
    failure_ = connection_.HasFailed() ? std::string("The connection to the X server was lost.") : "X error: " + text;
    // Our windows may be gone with the host's: close every one, so nothing more is sent to them.
    const std::vector<ZControl*> open = root_ != nullptr ? root_->GetOpenWindows() : std::vector<ZControl*>{};
    for (ZControl* window : open)
        DestroyWindowFor(*window);
}
