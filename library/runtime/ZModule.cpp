#include "library/runtime/ZModule.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZPooledBlock.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/core/text/ZTextCodec.h"
#include "library/core/threads/ZLock.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/resources/ZResourceLibrary.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "platform/ZModulePath.h"
#include "platform/ZProcessor.h"
#include "platform/ZThreadInfo.h"

#include <cassert>
#include <memory>
#include <mutex>
#include <string>

namespace
{
std::atomic<ZModuleFactory> g_factory{nullptr};
std::atomic<void (*)()> g_fontAcquire{nullptr};
std::atomic<void (*)()> g_fontRelease{nullptr};

std::mutex& InstancePathLock()
{
    static std::mutex lock;
    return lock;
}

ZString& InstancePath()
{
    static ZString path;
    return path;
}

ZString ModuleFileText()
{
    {
        std::lock_guard<std::mutex> guard(InstancePathLock());
        if (!InstancePath().IsEmpty())
            return InstancePath();
    }
    const std::string path = platform::GetModuleFilePath();
    return DecodeUTF8Text(reinterpret_cast<const uint8_t*>(path.data()), static_cast<int64_t>(path.size()));
}

// Whether module is still registered (found by address, so a module already deleted is never touched).
bool IsRegistered(ZNamedRegistry<ZModule>& registry, const ZModule* module)
{
    if (!registry.HasBuckets())
        return false;
    for (int32_t b = 0; b < registry.GetBucketCount(); ++b)
    {
        const auto& bucket = registry.GetBucket(b);
        for (int32_t i = 0; i < bucket.GetCount(); ++i)
        {
            if (bucket[i].value == module)
                return true;
        }
    }
    return false;
}
}

void SetModuleFactory(ZModuleFactory factory) { g_factory.store(factory, std::memory_order_release); }

void SetFontEngineHooks(void (*acquire)(), void (*release)())
{
    g_fontAcquire.store(acquire, std::memory_order_release);
    g_fontRelease.store(release, std::memory_order_release);
}

void SetModuleInstancePath(const ZString& path)
{
    std::lock_guard<std::mutex> guard(InstancePathLock());
    InstancePath() = path;
}

// ---- ZModule ----

ZModule::ZModule()
{
    documentationFolder_ = ZString("Doc");
    ZLibraryGlobals::Get().Start();
    creatingThread_ = platform::CurrentThreadId();
    platform::SetFlushToZero();
    ZContainExceptions("InitZLibrarySubSystems",
                       [&]
                       {
                           if (auto acquire = g_fontAcquire.load(std::memory_order_acquire))
                           {
                               acquire();
                               fontEngineTaken_ = true;
                           }
                       });
}

ZModule::~ZModule()
{
    ZContainExceptions("ZModule::ZModule",
                       [&]
                       {
                           if (fontEngineTaken_)
                           {
                               if (auto release = g_fontRelease.load(std::memory_order_acquire))
                                   release();
                           }
                           // Cached scratch blocks only; blocks still lent come back to the (still usable) pool.
                           FreeAllPooledBlocks();
                           // The code-page tables are not released here: other modules' threads may be reading them
                           // without a lock. The library shutdown with the last module releases them.
                       });
}

void ZModule::SetName(const ZString& name) { name_ = name; }

int32_t ZModule::Query() { return 0; }

ZString ZModule::GetResourceLibraryPath(const ZString& modulePath)
{
    return ReplaceExtension(modulePath, ZString("zrf"));
}

ZString ZModule::GetTitle() const
{
    const ZLockGuard guard = ZLockGuard::Wait(titleLock_);
    return title_;
}

void ZModule::SetTitle(const ZString& title)
{
    const ZLockGuard guard = ZLockGuard::Wait(titleLock_);
    title_ = title;
}

void ZModule::Initialize()
{
    ZContainExceptions("ZModule::Initialize",
                       [&]
                       {
                           const ZString file = ModuleFileText();
                           if (file.IsEmpty())
                               return;
                           filePath_ = MakeAbsolutePath(file);
                           {
                               const ZLockGuard guard = ZLockGuard::Wait(titleLock_);
                               if (title_.IsEmpty())
                                   title_ = GetFileTitle(filePath_);
                           }

                           ZResourceLibrary& library = ZLibraryGlobals::Get().GetResourceLibrary();
                           if (library.IsLoaded())
                               return;
                           const ZString libraryPath = GetResourceLibraryPath(filePath_);
                           if (IsExistingFile(libraryPath))
                               library.OpenFile(libraryPath);
                       });
}

void ZModule::AddRef() { refCount_.fetch_add(1, std::memory_order_acq_rel); }

void ZModule::ZModuleDecRef()
{
    int32_t count = refCount_.load(std::memory_order_acquire);
    do
    {
        if (count <= 0)
        {
            assert(!"ZModuleDecRef without a reference");
            return;
        }
    } while (!refCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    if (count != 1)
        return;

    ZModule* const self = this;
    ZContainExceptions("ZModuleDecRef",
                       [self]
                       {
                           ZLibraryGlobals& globals = ZLibraryGlobals::Get();
                           const ZLockGuard guard = ZLockGuard::Wait(globals.GetModuleLock());
                           ZNamedRegistry<ZModule>& registry = globals.GetModuleRegistry();
                           // Another holder may have released (and deleted) it, or taken it again, since the count hit
                           // 0.
                           if (!IsRegistered(registry, self) || self->GetRefCount() > 0)
                               return;
                           const ZString name = self->GetName();
                           registry.Remove(name, false);
                           if (registry.GetEntryCount() == 0)
                               globals.Shutdown();
                       });
}

// ---- Registry ----

ZModule* ZModuleAcquire(const ZString& name)
{
    ZLibraryGlobals& globals = ZLibraryGlobals::Get();
    const ZLockGuard guard = ZLockGuard::Wait(globals.GetModuleLock());
    ZNamedRegistry<ZModule>& registry = globals.GetModuleRegistry();
    if (ZModule* module = registry.FindEntry(name))
        return module;

    const ZModuleFactory factory = g_factory.load(std::memory_order_acquire);
    std::unique_ptr<ZModule> created(factory != nullptr ? factory() : new ZModule());
    created->SetName(name);
    registry.Add(name, created.get());
    ZModule* module = created.release();
    module->Initialize();
    return module;
}

ZModule* ZModuleAcquireReference(const ZString& name)
{
    const ZLockGuard guard = ZLockGuard::Wait(ZLibraryGlobals::Get().GetModuleLock());
    ZModule* module = ZModuleAcquire(name);
    module->AddRef();
    return module;
}

void ZModuleIncRef(const ZString& name) { ZModuleAcquire(name); }

ZModule* FindModule(const ZString& name)
{
    ZLibraryGlobals& globals = ZLibraryGlobals::Get();
    const ZLockGuard guard = ZLockGuard::Wait(globals.GetModuleLock());
    return globals.GetModuleRegistry().FindEntry(name);
}

// ---- Data folders ----

ZString ZModule::GetDataPath_User(const ZString& subfolder, bool fallbackToGlobal)
{
    ZString path;
    ZContainExceptions("ZModule::GetDataPath_User",
                       [&]
                       {
                           path = MakeAbsolutePath(CombinePath(GetSystemFolder(kFolderUserData), subfolder));
                           if (FileExists(path))
                               return;
                           if (fallbackToGlobal)
                           {
                               path = GetDataPath_Global(subfolder);
                               return;
                           }
                           CreateDirectoryPath(path);
                       });
    return path;
}

ZString ZModule::GetDataPath_Global(const ZString& subfolder)
{
    ZString path;
    ZContainExceptions("ZModule::GetDataPath_Global",
                       [&]
                       {
                           path = MakeAbsolutePath(CombinePath(GetSystemFolder(kFolderGlobalData), subfolder));
                           CreateDirectoryPath(path);
                       });
    return path;
}

namespace
{
// fileName in folder; with copyFromGlobal a missing file is first copied from globalFile().
template <class GlobalFile>
ZString UserFileWithCopy(const ZString& folder, const ZString& fileName, bool copyFromGlobal, GlobalFile&& globalFile)
{
    ZString path;
    ZContainExceptions("ZModule::GetDataPath_File_User",
                       [&]
                       {
                           path = CombinePath(folder, fileName);
                           if (copyFromGlobal && !FileExists(path))
                               CopyFileOrFolder(globalFile(), path);
                       });
    return path;
}
}

ZString ZModule::GetDataPath_File_User(const ZModule& module, const ZString& fileName, bool copyFromGlobal)
{
    return UserFileWithCopy(GetDataPath_User(module.GetTitle(), false), fileName, copyFromGlobal,
                            [&] { return GetDataPath_File_Global(module, fileName); });
}

ZString ZModule::GetDataPath_File_UserShared(const ZString& fileName, bool copyFromGlobal)
{
    return UserFileWithCopy(GetDataPath_User(ZString(), false), fileName, copyFromGlobal,
                            [&] { return GetDataPath_File_GlobalShared(fileName); });
}

ZString ZModule::GetDataPath_File_Global(const ZModule& module, const ZString& fileName)
{
    ZString path;
    ZContainExceptions("ZModule::GetDataPath_File_Global",
                       [&] { path = CombinePath(GetDataPath_Global(module.GetTitle()), fileName); });
    return path;
}

ZString GetDataPath_File_GlobalShared(const ZString& fileName)
{
    ZString path;
    ZContainExceptions("GetDataPath_File_GlobalShared",
                       [&] { path = CombinePath(ZModule::GetDataPath_Global(ZString()), fileName); });
    return path;
}
