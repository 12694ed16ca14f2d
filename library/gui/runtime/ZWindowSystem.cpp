#include "library/gui/runtime/ZWindowSystem.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZGUIConfiguration.h"
#include "library/gui/runtime/ZWindows.h"

#include <algorithm>
#include <cstdlib>

ZWindowSystem::ZWindowSystem() = default;

ZWindowSystem::~ZWindowSystem() = default;

void ZWindowSystem::Initialize(ZWindows& root) { root_ = &root; }

uint64_t ZWindowSystem::CreateWindowFor(ZControl& window, const ZNativeWindowOptions& options)
{
    ZMessageLoopGuard counting(*this, false);
    window.SetWindowControl(true);
    if (root_ != nullptr)
        window.SetRoot(root_);
    const uint64_t id = CreateNativeWindow(window, options);
    Record& record = windows_[id];
    record.control = &window;
    record.backBuffer.SetSize(std::max(1, window.GetWidth()), std::max(1, window.GetHeight()));
    StartOpenGLSurface(id, record);
    window.nativeId_ = id;
    window.open_ = true;
    if (root_ != nullptr)
        root_->RegisterWindow(&window);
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
    const uint64_t id = window.nativeId_;
    window.nativeId_ = 0;
    window.open_ = false;
    const auto found = windows_.find(id);
    // The window's context goes before its window, taking the textures released meanwhile with it.
    const bool hadOpenGL = found != windows_.end() && found->second.openGL != nullptr;
    if (hadOpenGL)
        found->second.openGL->ReleaseWindowContext();
    windows_.erase(id);
    // The last GL window takes the global context and its connection along: a closed editor leaves no
    // descriptor behind, and images upload again when one opens.
    if (hadOpenGL && std::none_of(windows_.begin(), windows_.end(),
                                  [](const auto& entry) { return entry.second.openGL != nullptr; }))
        ZDrawerOpenGL::ShutdownGlobal();
    if (root_ != nullptr)
        root_->UnregisterWindow(&window);
    DestroyNativeWindow(id);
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

namespace
{
ZInputKind InputKindOf(ZNativeEventKind kind)
{
    switch (kind)
    {
    case ZNativeEventKind::ButtonDown:
        return ZInputKind::MouseDown;
    case ZNativeEventKind::ButtonUp:
        return ZInputKind::MouseUp;
    case ZNativeEventKind::DoubleClick:
        return ZInputKind::DoubleClick;
    case ZNativeEventKind::Wheel:
        return ZInputKind::Wheel;
    case ZNativeEventKind::MouseLeave:
        return ZInputKind::MouseLeave;
    case ZNativeEventKind::KeyDown:
        return ZInputKind::KeyDown;
    case ZNativeEventKind::KeyUp:
        return ZInputKind::KeyUp;
    case ZNativeEventKind::Character:
        return ZInputKind::Character;
    default:
        return ZInputKind::MouseMove;
    }
}
}  // namespace

void ZWindowSystem::DispatchNativeEvent(const ZNativeEvent& nativeEvent)
{
    ZContainExceptions(
        "ZWindowSystem::DispatchNativeEvent",
        [&]
        {
            ZLockGuard gui(GetGUILock());
            ZMessageLoopGuard checking(*this, true);
            ZControl* window = FindWindowControl(nativeEvent.windowId);
            if (window == nullptr)
                return;
            ZNativeEvent event = nativeEvent;
            switch (event.kind)
            {
            case ZNativeEventKind::None:
            case ZNativeEventKind::FocusGained:
            case ZNativeEventKind::FocusLost:
                return;
            case ZNativeEventKind::Paint:
                PaintWindow(event.windowId,
                            ZRect{event.x, event.y, event.x + event.width - 1, event.y + event.height - 1});
                return;
            case ZNativeEventKind::Resize:
                if (event.width != window->GetWidth() || event.height != window->GetHeight())
                {
                    window->SetBounds(window->GetX(), window->GetY(), event.width, event.height);
                    window->Relayout();
                    window->AddWholeDirtyRect();
                    window->InvalidateRect(window->GetClientRect());
                }
                return;
            case ZNativeEventKind::Close:
                ShowNativeWindow(event.windowId, false);
                if (root_ != nullptr)
                    root_->NoteWindowHidden();
                return;
            default:
                break;
            }
            const bool button = event.kind == ZNativeEventKind::ButtonDown ||
                                event.kind == ZNativeEventKind::ButtonUp || event.kind == ZNativeEventKind::DoubleClick;
            // Clicks that reach a window just after another was hidden belong to the hidden one.
            if (button && root_ != nullptr && root_->IsInputSuppressed())
                return;
            // While a modal window runs, other windows take no mouse buttons and no keys.
            if (root_ != nullptr && root_->GetModalWindow() != nullptr && root_->GetModalWindow() != window &&
                event.kind != ZNativeEventKind::MouseMove && event.kind != ZNativeEventKind::MouseLeave)
                return;
            if (event.kind == ZNativeEventKind::ButtonDown)
            {
                const bool isDouble = event.button == lastDownButton_ && event.windowId == lastDownWindow_ &&
                                      event.timeMs - lastDownTimeMs_ <= kDoubleClickTimeMs &&
                                      std::abs(event.x - lastDownX_) <= kDoubleClickDistancePx &&
                                      std::abs(event.y - lastDownY_) <= kDoubleClickDistancePx;
                if (isDouble)
                {
                    event.kind = ZNativeEventKind::DoubleClick;
                    lastDownButton_ = ZMouseButton::None;  // a third press starts anew
                }
                else
                {
                    lastDownButton_ = event.button;
                    lastDownWindow_ = event.windowId;
                    lastDownTimeMs_ = event.timeMs;
                    lastDownX_ = event.x;
                    lastDownY_ = event.y;
                }
            }
            ZInputEvent input;
            input.kind = InputKindOf(event.kind);
            input.x = event.x;
            input.y = event.y;
            input.button = event.button;
            input.modifiers = event.modifiers;
            input.wheelDelta = event.wheelDelta;
            input.virtualKey = event.virtualKey;
            input.character = event.character;
            input.timeMs = event.timeMs;
            const int32_t handled = window->RouteInputEvent(input);
            if (handled == 0 && !input.IsMouse() && GetGUIConfiguration().forwardPluginKeyboardInput.load())
                ++forwardedKeys_;  // the host's answer: the key was not ours
        });
}

ZMessageLoopGuard::ZMessageLoopGuard(ZWindowSystem& system, bool checking) : system_(system), checking_(checking)
{
    ZLockGuard guard(system_.counterLock_);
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
    ZLockGuard guard(system_.counterLock_);
    --system_.loopCount_;
}
