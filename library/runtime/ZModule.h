#pragma once
// The module object: one per product name, acquired by every host entry before it creates a plug-in.
// The first module starts the library, the last release shuts it down; the module knows the file of the
// loaded object that holds the library and is the anchor of the data folders.
//
//   ZModuleIncRef(name);                 // creates and initialises the module on first use
//   ZModule* module = FindModule(name);
//   module->AddRef();                    // one per adapter
//   ...
//   module->ZModuleDecRef();             // the last one deletes the module

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZLock.h"
#include "library/core/threads/ZWatchList.h"
#include "library/io/streams/ZConsoleStream.h"

#include <atomic>
#include <cstdint>

class ZModule
{
public:
    // Starts the library (ZLibraryGlobals::Start, whose errors pass on), records the creating thread,
    // sets flush-to-zero and denormals-are-zero for it and takes a use of the font engine (when one is
    // installed). Socket and COM start-up have nothing to do on this platform.
    ZModule();
    ZModule(const ZModule&) = delete;
    ZModule& operator=(const ZModule&) = delete;
    // Releases the font engine use and the code-page tables; never throws.
    virtual ~ZModule();

    // Replaces the name; the registry entry is not touched (named once, before registration). The thread that
    // acquires the module first, under the module lock.
    virtual void SetName(const ZString& name);
    // Resolves the file path and title and, when no resource library is loaded yet, loads the file beside
    // the module with the extension "zrf". Never throws: a missing or damaged file leaves the module
    // without those resources. Once, on the thread that acquires the module first, under the module lock: it
    // reads the file system and takes the title lock.
    virtual void Initialize();
    // Returns 0. Any thread.
    virtual int32_t Query();

    // Atomically counts one more holder. Any thread.
    void AddRef();
    // Releases one holder. The holder whose release takes the count from 1 to 0 removes the module from
    // the registry and deletes it (shutting the library down when it was the last module), unless the
    // module was taken again in between. A release at 0 does nothing (asserts in debug builds).
    // Never throws. Any thread; `this` may be gone on return.
    void ZModuleDecRef();
    int32_t GetRefCount() const { return refCount_.load(std::memory_order_acquire); }

    const ZString& GetName() const { return name_; }
    // Absolute, '/' separators, no trailing separator; empty before Initialize.
    const ZString& GetFilePath() const { return filePath_; }
    // The file name without extension: the module's data sub-folder name.
    // Any thread: every instance of the product names the shared module as it starts.
    ZString GetTitle() const;
    void SetTitle(const ZString& title);
    const ZString& GetDocumentationFolder() const { return documentationFolder_; }
    uint32_t GetCreatingThreadId() const { return creatingThread_; }
    ZConsoleStream& GetConsole() { return console_; }
    ZWatchList& GetWatchList() { return watchList_; }

    // ---- Data folders (never throw; creation and copy failures leave the path returned anyway) ----
    // User data root + subfolder: returned when it exists; else the global one with fallbackToGlobal;
    // else created.
    static ZString GetDataPath_User(const ZString& subfolder, bool fallbackToGlobal);
    // Global data root + subfolder, created.
    static ZString GetDataPath_Global(const ZString& subfolder);
    // A file in the module's user folder (created); with copyFromGlobal a missing file is first copied
    // from the module's global folder.
    static ZString GetDataPath_File_User(const ZModule& module, const ZString& fileName, bool copyFromGlobal);
    // A file in the user data root; with copyFromGlobal a missing one is copied from the global data root.
    static ZString GetDataPath_File_UserShared(const ZString& fileName, bool copyFromGlobal);
    // A file in the module's global folder (created).
    static ZString GetDataPath_File_Global(const ZModule& module, const ZString& fileName);

    // The resource library file of a module file: its extension replaced by "zrf", or ".zrf" appended.
    static ZString GetResourceLibraryPath(const ZString& modulePath);

private:
    ZWatchList watchList_;
    std::atomic<int32_t> refCount_{0};
    ZString name_;
    ZString filePath_;
    mutable ZLock titleLock_;
    ZString title_;  // under titleLock_
    uint32_t creatingThread_ = 0;
    ZConsoleStream console_;
    ZString documentationFolder_;
    bool fontEngineTaken_ = false;
};

// A file in the global data root (created).
ZString GetDataPath_File_GlobalShared(const ZString& fileName);

// The module of that name, created, registered and initialised when there is none. Names compare
// ignoring ASCII case and accents. Passes on the module constructor's ZException (nothing is registered
// then). Any thread.
ZModule* ZModuleAcquire(const ZString& name);
// ZModuleAcquire and AddRef in one step under the module lock. A holder that may race the last release
// of another holder (ZModuleIncRef, FindModule, then AddRef leaves a moment in which that release can
// delete the module) takes its reference this way. Any thread.
ZModule* ZModuleAcquireReference(const ZString& name);
// ZModuleAcquire without the result; counts nothing.
void ZModuleIncRef(const ZString& name);
// The registered module of that name, or null; creates nothing.
ZModule* FindModule(const ZString& name);

// ---- Seams for the subsystems built on the module ----

// Builds the module object that ZModuleAcquire registers (the GUI runtime installs the one that builds
// its windows module); null restores the default, a plain ZModule.
using ZModuleFactory = ZModule* (*)();
void SetModuleFactory(ZModuleFactory factory);

// The font engine's use count: acquire at module construction, release at destruction. The drawing
// subsystem installs them; without them the module starts without a font engine.
void SetFontEngineHooks(void (*acquire)(), void (*release)());

// Stand-in for the instance handle the loader's entry point stores: when set (not empty), Initialize
// takes it as the module's file instead of asking the loader. Empty restores the loader's answer.
void SetModuleInstancePath(const ZString& path);
