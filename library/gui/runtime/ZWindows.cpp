#include "library/gui/runtime/ZWindows.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <atomic>

namespace
{
// Written under the GUI configuration lock; Get reads it without, as every host idle call asks.
std::atomic<ZWindows*> guiRoot{nullptr};
}

ZLock& GetGUILock()
{
    static ZLock lock;
    return lock;
}

ZLock& GetPaintLock()
{
    static ZLock lock;
    return lock;
}

ZLock& GetGUIConfigurationLock()
{
    static ZLock lock;
    return lock;
}

ZWindows& ZWindows::Acquire()
{
    const ZLockGuard guard = ZLockGuard::Wait(GetGUIConfigurationLock());
    ZWindows* root = guiRoot.load(std::memory_order_relaxed);
    if (root == nullptr)
    {
        root = new ZWindows();
        guiRoot.store(root, std::memory_order_release);
    }
    root->referenceCount_.fetch_add(1);
    return *root;
}

void ZWindows::Release()
{
    const ZLockGuard guard = ZLockGuard::Wait(GetGUIConfigurationLock());
    ZWindows* root = guiRoot.load(std::memory_order_relaxed);
    if (root == nullptr)
        return;
    if (root->referenceCount_.fetch_sub(1) - 1 <= 0)
    {
        guiRoot.store(nullptr, std::memory_order_release);
        delete root;
    }
}

ZWindows* ZWindows::Get() { return guiRoot.load(std::memory_order_acquire); }

ZWindows::ZWindows()
{
    ZGUIConfiguration& configuration = GetGUIConfiguration();
    // A missing or damaged file leaves every key at its start value.
    try
    {
        ZXMLNode document;
        ZXMLDocument::LoadFromFile(document, ZGUIConfiguration::GetFilePath());
        configuration.Store(ZStoreContext{0, &document});
    }
    catch (const ZException&)
    {
    }
    Start(configuration.GetTimerIntervalMs());
}

ZWindows::~ZWindows()
{
    // Every texture and the process-wide GL context go with the GUI.
    CloseWindowSystem();
    Stop();
}

void ZWindows::SetWindowSystem(std::unique_ptr<ZWindowSystem> system)
{
    if (windowSystem_ != nullptr || system == nullptr)
        return;
    windowSystem_ = std::move(system);
    try
    {
        windowSystem_->Initialize(*this);
    }
    catch (const ZException&)
    {
        windowSystem_.reset();
        throw;
    }
}

void ZWindows::CloseWindowSystem()
{
    // A system that drew with OpenGL takes the GL context along.
    std::unique_ptr<ZWindowSystem> system = std::move(windowSystem_);
    system.reset();
}

void ZWindows::OnTimer()
{
    if (IsWarningBoxOpen())
        return;
    ZContainExceptions("ZWindows::OnTimer",
                       [&]
                       {
                           const ZLockGuard guard = ZLockGuard::Wait(GetGUILock());
                           platform::SetFlushToZero();
                           Fire();
                           ZGlobalEventDispatcher().ReleaseAll();
                           RunPostedShows();
                           std::vector<ZControl*> taken;
                           TakeDeferredTasks(taken);
                           for (ZControl* control : taken)
                               control->Invalidate();
                           // A copy: a flush may paint, and a paint may close a window. The outermost tick
                           // reuses one list, so an idle tick allocates nothing.
                           std::vector<ZControl*> nested;
                           const bool outermost = !flushing_;
                           std::vector<ZControl*>& windows = outermost ? flushList_ : nested;
                           windows.assign(openWindows_.begin(), openWindows_.end());
                           // Released on every way out, a throwing paint included.
                           struct FlushScope
                           {
                               ZWindows& root;
                               bool outermost;
                               ~FlushScope()
                               {
                                   if (outermost)
                                   {
                                       root.flushing_ = false;
                                       root.flushList_.clear();
                                   }
                               }
                           } scope{*this, outermost};
                           flushing_ = true;
                           for (ZControl* window : windows)
                               window->FlushInvalidation();
                       });
}

void ZWindows::RegisterWindow(ZControl* window)
{
    if (std::find(openWindows_.begin(), openWindows_.end(), window) == openWindows_.end())
        openWindows_.push_back(window);
}

void ZWindows::UnregisterWindow(ZControl* window)
{
    openWindows_.erase(std::remove(openWindows_.begin(), openWindows_.end(), window), openWindows_.end());
    if (modalWindow_ == window)
        modalWindow_ = nullptr;
}

bool ZWindows::AnyWindowVisible() const
{
    if (windowSystem_ == nullptr)
        return false;
    return std::any_of(openWindows_.begin(), openWindows_.end(),
                       [&](const ZControl* window)
                       { return window->HasNativeWindow() && windowSystem_->IsWindowVisible(window->GetNativeId()); });
}

void ZWindows::BeginWaitCursor() { SetForcedCursor(ZCursorKind::Wait); }

void ZWindows::EndWaitCursor() { SetForcedCursor(ZCursorKind::None); }

void ZWindows::SetForcedCursor(ZCursorKind kind)
{
    forcedCursor_ = kind;
    // Other windows change at the next mouse move over them.
    if (windowSystem_ != nullptr)
        if (ZControl* foreground = windowSystem_->FindWindowControl(windowSystem_->GetNativeFocusWindow()))
            foreground->UpdateMouseOver();
}

ZModalCursorScope::ZModalCursorScope() : root_(ZWindows::Get())
{
    if (root_ == nullptr)
        return;
    saved_ = root_->GetForcedCursor();
    root_->SetForcedCursor(ZCursorKind::None);
}

ZModalCursorScope::~ZModalCursorScope()
{
    if (root_ != nullptr)
        root_->SetForcedCursor(saved_);
}

void ZWindows::NoteWindowHidden()
{
    lastHideTimeMs_ = ZGUIClock::NowMs();
    inputSuppressionEndMs_ = lastHideTimeMs_ + 100;
}

bool ZWindows::IsInputSuppressed() const { return ZGUIClock::NowMs() < inputSuppressionEndMs_; }

void ZWindows::DeferInvalidation(ZControl* control)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(deferredLock_);
        deferred_.push_back(control);
    }
    if (windowSystem_ != nullptr)
        windowSystem_->WakeGUIThread();
}

void ZWindows::RunPostedShows()
{
    std::vector<std::pair<ZControl*, bool>> shows;
    {
        const ZLockGuard guard = ZLockGuard::Wait(deferredLock_);
        shows.swap(deferredShows_);
    }
    for (const auto& [control, show] : shows)
    {
        // A window shows and hides its native window (and its owned windows) too.
        if (control->IsWindowControl() && control->HasNativeWindow() && control->GetWindow() == control)
        {
            if (show)
                control->Show();
            else
                control->HideWindowTree();
        }
        else
            control->SetVisible(show);
    }
}

void ZWindows::PostShow(ZControl* control, bool show)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(deferredLock_);
        deferredShows_.emplace_back(control, show);
    }
    if (windowSystem_ != nullptr)
        windowSystem_->WakeGUIThread();
}

void ZWindows::ForgetControl(ZControl* control)
{
    if (dragSource_ == control)
        SetDrag(nullptr, ZString());
    if (modalWindow_ == control)
        modalWindow_ = nullptr;
    const ZLockGuard guard = ZLockGuard::Wait(deferredLock_);
    std::erase_if(deferredShows_, [&](const auto& entry) { return entry.first == control; });
    const auto found = std::find(deferred_.begin(), deferred_.end(), control);
    if (found != deferred_.end())
        deferred_.erase(found);
}

void ZWindows::TakeDeferredTasks(std::vector<ZControl*>& target)
{
    const ZLockGuard guard = ZLockGuard::Wait(deferredLock_);
    if (target.empty())
        target.swap(deferred_);
    else
        target.insert(target.end(), deferred_.begin(), deferred_.end());
    deferred_.clear();
}

void ZWindows::SaveGlobalConfiguration()
{
    const ZString path = ZGUIConfiguration::GetFilePath();
    ZXMLNode document(ZString("GPU"));
    try
    {
        ZXMLDocument::LoadFromFile(document, path);
    }
    catch (const ZException&)
    {
        document.Clear();
        document.SetName(ZString("GPU"));
    }
    GetGUIConfiguration().Store(ZStoreContext{ZStoreContext::kSaving, &document});
    ZXMLDocument::SaveXMLTextToFile(document, path, false);
    Start(GetGUIConfiguration().GetTimerIntervalMs());
}
