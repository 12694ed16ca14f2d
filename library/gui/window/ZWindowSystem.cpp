#include "library/gui/window/ZWindowSystem.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/window/ZTimer.h"

#include <algorithm>
#include <cstdlib>

ZWindowSystem::ZWindowSystem() = default;

ZWindowSystem::~ZWindowSystem() = default;

void ZWindowSystem::Initialize(ZWindowSystemClient& root)
{
    root_ = &root;
    windowProc_ = root.CreateEventHandler(*this);
    standardCursors_ = true;
}

void ZWindowSystem::ShowStandardCursor(uint64_t, ZCursorKind, ZCursorImage&) {}

std::unique_ptr<ZSystemCursor> ZWindowSystem::CreateCursorFromBitmap(const ZCursorImage&) { return nullptr; }

void ZWindowSystem::ShowSystemCursor(uint64_t, const ZSystemCursor&) {}

void ZWindowSystem::SetCursorShape(uint64_t id, ZCursorImage* image, ZCursorKind kind)
{
    ZMessageLoopGuard counting(*this, false);
    if (image == nullptr)
        image = ZCursorImage::GetBuiltIn(kind);
    if (standardCursors_ && IsStandardCursorKind(kind))
    {
        ShowStandardCursor(id, StandardCursorOfKind(kind), *image);
        return;
    }
    if (image == nullptr)
    {
        ShowStandardCursor(id, ZCursorKind::Arrow, *ZCursorImage::GetBuiltIn(ZCursorKind::Arrow));
        return;
    }
    ShowImageCursor(id, *image);
}

void ZWindowSystem::ShowImageCursor(uint64_t id, ZCursorImage& image)
{
    auto* cursor = dynamic_cast<ZSystemCursor*>(image.FindAttached(ZCursorImage::kSystemCursorKey));
    // A cursor another window system made (an image outlives its window system) is made again.
    if (cursor == nullptr || cursor->GetOwner() != this)
    {
        std::unique_ptr<ZSystemCursor> made = CreateCursorFromBitmap(image);
        if (made == nullptr)
            throw ZException(ZString("Could not create system cursor."));
        cursor = made.get();
        if (!image.Attach(ZCursorImage::kSystemCursorKey, std::move(made)))
            throw ZException(ZString("Could not create system cursor."));
    }
    ShowSystemCursor(id, *cursor);
}

bool ZWindowSystem::SetCursorWindowPos(uint64_t id, ZPoint point)
{
    ZMessageLoopGuard counting(*this, false);
    if (!cursorMovesAllowed_)
        return false;
    if (id == 0 || FindWindowControl(id) == nullptr)
        return true;
    const ZPoint now = GetCursorWindowPos(id);
    if (now.x != point.x || now.y != point.y)
        SetCursorPosition(id, point.x, point.y);
    return true;
}

void ZWindowSystem::MaximizeWindow(uint64_t id)
{
    ZControl* window = FindWindowControl(id);
    if (window == nullptr || root_ == nullptr)
        return;
    const ZPoint at = root_->GetWindowPosition(*window);
    root_->SetWindowBounds(*window, GetPointMonitorRect(&at));
    const ZPoint position = root_->GetWindowPosition(*window);
    const ZPoint size = root_->GetWindowSize(*window);
    SetNativeBounds(id, position.x, position.y, size.x, size.y);
    root_->RelayoutWindow(*window);
    maximized_.insert(id);
}

uint64_t ZWindowSystem::CreateWindowFor(ZControl& window, const ZNativeWindowOptions& options)
{
    if (root_ == nullptr)
        throw ZException(ZString("The window system has no GUI to serve."));
    ZMessageLoopGuard counting(*this, false);
    root_->PrepareNativeWindow(window);
    const uint64_t id = CreateNativeWindow(window, options);
    // The back buffer waits for the first software paint: a window that draws through OpenGL never needs it.
    windows_[id].control = &window;
    StartWindowSurface(id, window);
    root_->NativeWindowOpened(window, id);
    return id;
}

void ZWindowSystem::DestroyWindowFor(ZControl& window)
{
    const uint64_t id = root_ != nullptr ? root_->GetNativeId(window) : 0;
    if (id == 0)
        return;
    ZMessageLoopGuard counting(*this, false);
    root_->NativeWindowClosing(window);
    for (ModalRun* run : modalRuns_)
        if (run->window == &window)
            run->window = nullptr;
    ReleaseWindowSurface(id);
    windows_.erase(id);
    shownCursors_.erase(id);
    maximized_.erase(id);
    root_->NativeWindowClosed(window);
    DestroyNativeWindow(id);
}

ZPoint ZWindowSystem::GetWindowScreenPosition(uint64_t id) const
{
    const ZControl* window = FindWindowControl(id);
    return window != nullptr ? root_->GetWindowPosition(*window) : ZPoint{};
}

bool ZWindowSystem::ServeModalLoopOnce()
{
    ProcessPendingMessages();
    return false;
}

bool ZWindowSystem::RunModalLoop(ZControl& window)
{
    modalLoopStartMs_ = ZGUIClock::NowMs();
    ModalRun run{&window, false};
    modalRuns_.push_back(&run);
    root_->SetModalRunning(window, true);
    ++modalDepth_;
    const auto leave = [&]
    {
        --modalDepth_;
        std::erase(modalRuns_, &run);
        if (run.window != nullptr)
            root_->SetModalRunning(*run.window, false);
    };
    try
    {
        while (!run.ended && run.window != nullptr)
            if (!ServeModalLoopOnce())
                break;
    }
    catch (...)
    {
        leave();
        throw;
    }
    leave();
    return run.window != nullptr;
}

void ZWindowSystem::PostEndModal(ZControl& window, int32_t result)
{
    if (root_ != nullptr)
    {
        root_->SetModalResult(window, result);
        root_->SetModalRunning(window, false);
    }
    for (ModalRun* run : modalRuns_)
        if (run->window == &window)
            run->ended = true;
    WakeGUIThread();
}

ZControl* ZWindowSystem::FindWindowControl(uint64_t id) const
{
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.control;
}

void ZWindowSystem::ShowGPUWarning(const ZString& text)
{
    ++gpuWarnings_;
    lastGPUWarning_ = text;
}

ZBitmap* ZWindowSystem::GetBackBuffer(uint64_t id)
{
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : &found->second.backBuffer;
}

void ZWindowSystem::CaptureWindowBitmap(uint64_t id, ZBitmap& bitmap)
{
    ZControl* window = FindWindowControl(id);
    if (window == nullptr)
        throw ZException(ZString("The window has no native window to capture."));
    root_->CaptureWindow(*window, bitmap);
}

void ZWindowSystem::PaintWindow(uint64_t id, const ZRect& exposed)
{
    const auto found = windows_.find(id);
    if (found == windows_.end())
        return;
    ZControl& window = *found->second.control;
    if (PaintWindowSurface(id, window))
        return;
    const ZPoint size = root_->GetWindowSize(window);
    ZBitmap& buffer = found->second.backBuffer;
    if (buffer.GetWidth() != size.x || buffer.GetHeight() != size.y)
    {
        buffer.SetSize(std::max(1, size.x), std::max(1, size.y));
        root_->MarkWholeWindowDirty(window);
    }
    ZDrawerToZBitmap drawer(buffer);
    const ZRect painted = root_->PaintDirtyParts(window, drawer);
    const ZRect area = UnionRect(painted, IntersectRect(exposed, ZRect{0, 0, size.x - 1, size.y - 1}));
    if (!area.IsEmpty())
        PresentBackBuffer(id, buffer, area);
}

void ZWindowSystem::DispatchNativeEvent(const ZNativeEvent& nativeEvent)
{
    if (windowProc_ != nullptr)
        windowProc_->Dispatch(nativeEvent);
}

void ZWindowSystem::UpdateWindowCursor(ZControl& window, int32_t x, int32_t y)
{
    const uint64_t id = root_ != nullptr ? root_->GetNativeId(window) : 0;
    if (id == 0 || FindWindowControl(id) != &window)
        return;
    const ZCursorKind kind = root_->GetCursorKindAt(window, x, y);
    const auto shown = shownCursors_.find(id);
    if (shown == shownCursors_.end() || shown->second != kind)
    {
        shownCursors_[id] = kind;
        SetCursorShape(id, root_->GetStyleCursorImage(window, kind), kind);
    }
}

void ZWindowSystem::ActivateNativeWindow(ZControl& window)
{
    const uint64_t id = root_ != nullptr ? root_->GetNativeId(window) : 0;
    if (id == 0 || id == nativeFocus_ || FindWindowControl(id) != &window)
        return;
    if (!root_->TakesNativeFocus(window))
        return;
    FocusNativeWindow(id);
}

ZMessageLoopGuard::ZMessageLoopGuard(ZWindowSystem& system, bool checking) : system_(system), checking_(checking)
{
    const ZLockGuard guard = ZLockGuard::Wait(system_.counterLock_);
    if (!checking_)
    {
        ++system_.loopCount_;
        system_.loopThread_ = std::this_thread::get_id();
    }
    else if (system_.loopThread_ != std::this_thread::get_id() && system_.loopCount_ > 0)
        throw ZException(ZString("MessageLoopCounter not available."));
}

ZMessageLoopGuard::~ZMessageLoopGuard()
{
    if (checking_)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(system_.counterLock_);
    --system_.loopCount_;
}
