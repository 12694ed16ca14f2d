#include "library/gui/runtime/ZWindowSystem.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZGUIConfiguration.h"
#include "library/gui/runtime/ZTimer.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindowProc.h"
#include "library/gui/runtime/ZWindows.h"

#include <algorithm>
#include <cstdlib>

ZWindowSystem::ZWindowSystem() : windowProc_(std::make_unique<ZWindowProc>(*this)) {}

ZWindowSystem::~ZWindowSystem() = default;

void ZWindowSystem::Initialize(ZWindows& root)
{
    root_ = &root;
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
    if (window == nullptr)
        return;
    const ZPoint at{window->GetX(), window->GetY()};
    const ZRect area = GetPointMonitorRect(&at);
    window->SetBounds(area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1);
    SetNativeBounds(id, window->GetX(), window->GetY(), window->GetWidth(), window->GetHeight());
    window->Relayout();
    maximized_.insert(id);
}

ZCursorKind ZWindowSystem::FindCursorKind(ZControl& window, int32_t x, int32_t y)
{
    ZControl* target = window.GetCaptureControl() != nullptr ? window.GetCaptureControl() : window.HitTest(x, y);
    for (ZControl* c = target; c != nullptr; c = c->GetParent())
    {
        const ZPoint origin = c->GetOriginInWindow();
        const ZCursorKind kind = c->GetCursorAt(ZPoint{x - origin.x, y - origin.y});
        if (kind != ZCursorKind::None)
            return kind;
        if (c == &window)
            break;
    }
    return ZCursorKind::Arrow;
}

uint64_t ZWindowSystem::CreateWindowFor(ZControl& window, const ZNativeWindowOptions& options)
{
    ZMessageLoopGuard counting(*this, false);
    window.SetWindowControl(true);
    if (root_ != nullptr)
        window.SetRoot(root_);
    const uint64_t id = CreateNativeWindow(window, options);
    if (window.paintHook_ == nullptr)
        window.paintHook_ = std::make_unique<ZWindowPaintHook>();
    Record& record = windows_[id];
    record.control = &window;
    record.backBuffer.SetSize(std::max(1, window.GetWidth()), std::max(1, window.GetHeight()));
    StartOpenGLSurface(id, record);
    window.nativeId_ = id;
    window.open_ = true;
    if (root_ != nullptr)
        root_->RegisterWindow(&window);
    // A window that keeps its state takes it from its file when it first opens.
    if (window.GetWindowStateOptions().autoSaveState && !window.GetWindowStateOptions().stateFileRead)
        window.LoadWindowStateFile();
    window.Relayout();
    window.AddWholeDirtyRect();
    window.InvalidateRect(window.GetClientRect());
    return id;
}

void ZWindowSystem::DestroyWindowFor(ZControl& window)
{
    if (window.nativeId_ == 0)
        return;
    ZMessageLoopGuard counting(*this, false);
    if (window.GetWindowStateOptions().autoSaveState)
        window.SaveControlState();
    const uint64_t id = window.nativeId_;
    window.nativeId_ = 0;
    window.open_ = false;
    for (ModalRun* run : modalRuns_)
        if (run->window == &window)
            run->window = nullptr;
    const auto found = windows_.find(id);
    // The window's context goes before its window, taking the textures released meanwhile with it.
    const bool hadOpenGL = found != windows_.end() && found->second.openGL != nullptr;
    if (hadOpenGL)
        found->second.openGL->ReleaseWindowContext();
    windows_.erase(id);
    shownCursors_.erase(id);
    maximized_.erase(id);
    // The last GL window takes the global context and its connection along: a closed editor leaves no
    // descriptor behind, and images upload again when one opens.
    if (hadOpenGL && std::none_of(windows_.begin(), windows_.end(),
                                  [](const auto& entry) { return entry.second.openGL != nullptr; }))
        ZDrawerOpenGL::ShutdownGlobal();
    if (root_ != nullptr)
        root_->UnregisterWindow(&window);
    DestroyNativeWindow(id);
}

ZPoint ZWindowSystem::GetWindowScreenPosition(uint64_t id) const
{
    const ZControl* window = FindWindowControl(id);
    return window != nullptr ? ZPoint{window->GetX(), window->GetY()} : ZPoint{};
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
    window.modalLoopRunning_ = true;
    ++modalDepth_;
    const auto leave = [&]
    {
        --modalDepth_;
        std::erase(modalRuns_, &run);
        if (run.window != nullptr)
            run.window->modalLoopRunning_ = false;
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
    window.modalResult_ = result;
    window.modalLoopRunning_ = false;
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

ZDrawerOpenGL* ZWindowSystem::GetOpenGLDrawer(uint64_t id)
{
    const auto found = windows_.find(id);
    if (found == windows_.end() || found->second.openGL == nullptr || !found->second.openGL->HasWindowContext())
        return nullptr;
    return found->second.openGL.get();
}

void ZWindowSystem::ShowGPUWarning(const ZString& text)
{
    ++gpuWarnings_;
    lastGPUWarning_ = text;
}

void ZWindowSystem::StartOpenGLSurface(uint64_t id, Record& record)
{
    ZGUIConfiguration& configuration = GetGUIConfiguration();
    const int32_t enable = configuration.enable.load();
    if (enable == 0 || !SupportsOpenGL())
        return;
    try
    {
        record.openGL = std::make_unique<ZDrawerOpenGL>();
        if (!InitializeOpenGL(id, *record.openGL))
            throw ZException(record.openGL->GetLastError());
        // Enable 2: OpenGL without framebuffer objects (every frame repaints the whole window).
        record.openGL->SetupSurface(enable != 2, std::max(1, record.control->GetWidth()),
                                    std::max(1, record.control->GetHeight()));
    }
    catch (const ZException& e)
    {
        record.openGL.reset();
        // This and every later window draw in software until the configuration turns GPU drawing on again.
        configuration.enable.store(0);
        ShowGPUWarning(ZString("Sorry, your system is out of GPU resources. The software will switch to CPU emulated "
                               "mode. Please consider buying a modern graphics card. If this occurs commonly, use "
                               "software settings to disable GPU acceleration permanently.\n\nInformation: ") +
                       e.GetMessage());
    }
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
    bitmap.SetSize(std::max(1, window->GetEffectiveWidth()), std::max(1, window->GetEffectiveHeight()));
    ZDrawerToZBitmap drawer(bitmap);
    // Every shown control in tree order, as a whole-window paint does.
    const auto paint = [&](const auto& self, const ZControl& control) -> void
    {
        if (control.GetEffectiveWidth() <= 0 || control.GetEffectiveHeight() <= 0 || !control.IsShownInTree())
            return;
        const ZRect visible = control.GetVisibleRect();
        if (!visible.IsEmpty())
            window->GetPaintHook().PaintControl(control, drawer, visible);
        for (const ZControl* child : control.GetChildren())
            if (!child->IsWindowControl())
                self(self, *child);
    };
    paint(paint, *window);
}

void ZWindowSystem::PaintWindow(uint64_t id, const ZRect& exposed)
{
    const auto found = windows_.find(id);
    if (found == windows_.end())
        return;
    ZControl& window = *found->second.control;
    if (ZDrawerOpenGL* gl = found->second.openGL.get(); gl != nullptr && gl->HasWindowContext())
    {
        // Without a framebuffer that still holds the last frame, every control is painted again.
        if (gl->BeginFrame(std::max(1, window.GetWidth()), std::max(1, window.GetHeight())))
            window.AddWholeDirtyRect();
        gl->SetClipRect(ZRect{0, 0, gl->GetWidth() - 1, gl->GetHeight() - 1});
        window.PerformPaintDispatch(*gl);
        gl->EndFrame();
        PresentOpenGLFrame(id);
        return;
    }
    ZBitmap& buffer = found->second.backBuffer;
    if (buffer.GetWidth() != window.GetWidth() || buffer.GetHeight() != window.GetHeight())
    {
        buffer.SetSize(std::max(1, window.GetWidth()), std::max(1, window.GetHeight()));
        window.AddWholeDirtyRect();
    }
    ZDrawerToZBitmap drawer(buffer);
    const ZRect painted = window.PerformPaintDispatch(drawer);
    const ZRect area = UnionRect(painted, IntersectRect(exposed, window.GetClientRect()));
    if (!area.IsEmpty())
        PresentBackBuffer(id, buffer, area);
}

void ZWindowSystem::DispatchNativeEvent(const ZNativeEvent& nativeEvent) { windowProc_->Dispatch(nativeEvent); }

void ZWindowSystem::UpdateWindowCursor(ZControl& window, int32_t x, int32_t y)
{
    const uint64_t id = window.GetNativeId();
    if (FindWindowControl(id) != &window)
        return;
    const bool reacts = window.IsActiveWindow() ||
                        (!GetGUIConfiguration().enablePluginKeyboardInput.load() && window.ReactsWithoutActivation());
    // A drag shows whether the drop would be taken; a forced cursor (the wait cursor) covers every control.
    ZCursorKind kind = root_ != nullptr ? root_->GetDragCursorKind() : ZCursorKind::None;
    if (kind == ZCursorKind::None && root_ != nullptr)
        kind = root_->GetForcedCursor();
    if (kind == ZCursorKind::None)
        kind = reacts ? FindCursorKind(window, x, y) : ZCursorKind::Arrow;
    const auto shown = shownCursors_.find(id);
    if (shown == shownCursors_.end() || shown->second != kind)
    {
        shownCursors_[id] = kind;
        ZStyleQueries* style = window.GetPaintHook().GetStyle();
        SetCursorShape(id, style != nullptr ? style->GetCursorImage(int32_t(kind)) : nullptr, kind);
    }
}

void ZWindowSystem::ActivateNativeWindow(ZControl& window)
{
    const uint64_t id = window.GetNativeId();
    if (id == 0 || id == nativeFocus_ || FindWindowControl(id) != &window)
        return;
    if (window.IsEmbedded() && !GetGUIConfiguration().enablePluginKeyboardInput.load())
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
