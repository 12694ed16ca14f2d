#pragma once
// The process-wide state of the library: shared locks, the worker pools, the built-in resource library,
// the named text table and the module registry. Built on first use (which the module registry's first
// request makes), started by the first module, shut down when the last module goes, possibly several
// times in one process, and destroyed at process exit.
//
// Some members live with the code that serves them and are reached through its accessors: the worker
// pools (ZWorkerPool::GetDefault, GetHighPriority), the built-in text codecs and the codec registry
// (ZTextCodec), the object pools of XML elements, attributes and buffers. The globals start and stop
// them here.

#include "library/core/containers/ZNamedRegistry.h"
#include "library/core/threads/ZLock.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZModule;
class ZResourceLibrary;
class ZWorkerPool;

class ZLibraryGlobals
{
public:
    // Release steps of subsystems built on the globals, run by Shutdown in this order. Each subsystem
    // installs its own when it is linked in; none is installed by default.
    enum ReleaseStep : int32_t
    {
        kReleaseGuiElements = 0,  // deletes the registry of GUI element names and creators
        kReleaseFontFaces = 1,  // destroys the cached font faces (under the font lock)
        kReleaseTextures = 2,  // frees the pending texture names and the texture descriptor list
        kReleaseCount = 3,
    };
    using ShutdownStep = void (*)();
    // Null removes the step. Set before the library starts (static initialisers).
    static void SetShutdownStep(ReleaseStep which, ShutdownStep step);

    // Called after every real start (true) and every shutdown of a started library (false), under the
    // module lock. For diagnostics and tests; null removes it.
    using LifecycleHook = void (*)(bool started);
    static void SetLifecycleHook(LifecycleHook hook);

    // The singleton, built on first use (thread-safe). Destroyed at process exit: modules still
    // registered are deleted first, then the library is shut down.
    static ZLibraryGlobals& Get();

    ZLibraryGlobals(const ZLibraryGlobals&) = delete;
    ZLibraryGlobals& operator=(const ZLibraryGlobals&) = delete;

    // The first-module start: loads the recorded built-in resource library, fills the named text table,
    // raises the second pool's priority, activates the library lock. Nothing while started. A damaged
    // built-in library throws its reader's ZException and leaves the library stopped (the next module
    // creation tries again). Caller holds the module lock.
    void Start();
    // The last-module shutdown: deactivates the library lock, stops both pools' threads, runs the
    // subsystems' release steps, clears the built-in resource library, the codec registry and the named
    // text table. Never throws. Caller holds the module lock.
    void Shutdown() noexcept;
    bool IsStarted() const { return started_.load(std::memory_order_acquire); }

    // Serialises the module registry, library start and shutdown.
    ZLock& GetModuleLock() { return moduleLock_; }
    // Held by the window procedure and the GUI timer tick.
    ZLock& GetGuiLock() { return guiLock_; }
    // Guards the shared windows manager's reference count and style list.
    ZLock& GetStyleLock() { return styleLock_; }
    // Guards the cached font faces.
    ZLock& GetFontLock() { return fontLock_; }
    // Guards the shared texture lists of the OpenGL drawer.
    ZLock& GetTextureLock() { return textureLock_; }

    // The pool every user posts to (priority index 3) and the second pool (priority index 5).
    ZWorkerPool& GetWorkerPool();
    ZWorkerPool& GetSecondWorkerPool();

    // Loaded at start from the recorded block, or by the module from the file beside it.
    ZResourceLibrary& GetResourceLibrary() { return *resourceLibrary_; }
    // Written only by Start; read by ExpandTextResource.
    ZNamedTextTable& GetTextTable() { return textTable_; }
    // Name -> module; owns the modules. Only under the module lock.
    ZNamedRegistry<ZModule>& GetModuleRegistry() { return moduleRegistry_; }

private:
    ZLibraryGlobals();
    ~ZLibraryGlobals();

    ZLock moduleLock_;
    ZLock guiLock_;
    ZLock styleLock_;
    ZLock fontLock_;
    ZLock textureLock_;
    std::unique_ptr<ZResourceLibrary> resourceLibrary_;
    ZNamedTextTable textTable_;
    ZNamedRegistry<ZModule> moduleRegistry_;
    std::atomic<bool> started_{false};
};
