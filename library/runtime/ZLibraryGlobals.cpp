#include "library/runtime/ZLibraryGlobals.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/text/ZTextCodec.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/io/resources/ZResourceLibrary.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/runtime/ZModule.h"
#include "library/runtime/ZResourceRegistry.h"

#include <atomic>

namespace
{
std::atomic<ZLibraryGlobals::ShutdownStep> g_shutdownSteps[ZLibraryGlobals::kReleaseCount];
std::atomic<ZLibraryGlobals::LifecycleHook> g_lifecycleHook{nullptr};

void ReportLifecycle(bool started)
{
    if (ZLibraryGlobals::LifecycleHook hook = g_lifecycleHook.load(std::memory_order_acquire))
        hook(started);
}
}

void ZLibraryGlobals::SetShutdownStep(ReleaseStep which, ShutdownStep step)
{
    if (which >= 0 && which < kReleaseCount)
        g_shutdownSteps[which].store(step, std::memory_order_release);
}

void ZLibraryGlobals::SetLifecycleHook(LifecycleHook hook) { g_lifecycleHook.store(hook, std::memory_order_release); }

ZLibraryGlobals& ZLibraryGlobals::Get()
{
    static ZLibraryGlobals globals;
    return globals;
}

ZLibraryGlobals::ZLibraryGlobals()
{
    // The members that live with their own code are built now, before this object is complete, so that
    // they are destroyed after it: the exit clear of the module registry still uses them.
    ZWorkerPool::GetDefault();
    ZWorkerPool::GetHighPriority();
    ZXMLNodePool::Instance();
    ZAttributeNodePool::Instance();
    ZBufferPool::Release(ZBufferPool::Allocate());
    ZTextCodec::ReleaseCodePages();
    resourceLibrary_ = std::make_unique<ZResourceLibrary>();
}

ZLibraryGlobals::~ZLibraryGlobals()
{
    // Process exit: a module still registered is deleted (its destructor runs), then the library stops.
    ZContainExceptions("ZLibraryGlobals::~ZLibraryGlobals",
                       [&]
                       {
                           const ZLockGuard guard = ZLockGuard::Wait(moduleLock_);
                           moduleRegistry_.ClearOwned(false, true);
                       });
    Shutdown();
}

ZWorkerPool& ZLibraryGlobals::GetWorkerPool() { return ZWorkerPool::GetDefault(); }

ZWorkerPool& ZLibraryGlobals::GetSecondWorkerPool() { return ZWorkerPool::GetHighPriority(); }

void ZLibraryGlobals::Start()
{
    if (IsStarted())
        return;

    int32_t blobSize = 0;
    const uint8_t* blob = GetResourceLibraryBlob(blobSize);
    if (blob != nullptr && blobSize > 0)
    {
        // Read in place: the block stays where it was recorded and is used directly afterwards.
        ZMemoryStream source;
        source.AttachMemory(const_cast<uint8_t*>(blob), blobSize);
        resourceLibrary_->LoadFromMemory(source);
    }

    if (const ZStaticTextEntry* entry = GetStaticTextTable())
    {
        try
        {
            for (; entry->name != nullptr; ++entry)
                textTable_.Add(ZString::FromCString(entry->name),
                               entry->text != nullptr ? ZString::FromCString(entry->text) : ZString());
        }
        catch (...)
        {
            textTable_.Clear(true);
            resourceLibrary_->Clear();
            throw;
        }
    }

    ZWorkerPool& second = GetSecondWorkerPool();
    second.SetPriorityIndex(5);

    // Every kernel slot bound now, so that no first call (and no processor detection) lands on an audio thread.
    ZVectorKernels::Prepare();

    started_.store(true, std::memory_order_release);
    SetLibraryLockActive(true);
    ReportLifecycle(true);
}

void ZLibraryGlobals::Shutdown() noexcept
{
    const bool wasStarted = started_.exchange(false, std::memory_order_acq_rel);
    // From here on the library lock is not taken.
    SetLibraryLockActive(false);

    ZContainExceptions("ZLibraryGlobals::Shutdown", [&] { GetWorkerPool().StopThreads(); });
    ZContainExceptions("ZLibraryGlobals::Shutdown", [&] { GetSecondWorkerPool().StopThreads(); });

    // The font faces and the texture lists are released under their own locks.
    ZLock* const stepLocks[kReleaseCount] = {nullptr, &fontLock_, &textureLock_};
    for (int32_t which = 0; which < kReleaseCount; ++which)
    {
        if (ShutdownStep step = g_shutdownSteps[which].load(std::memory_order_acquire))
        {
            ZContainExceptions("ZLibraryGlobals::Shutdown",
                               [&]
                               {
                                   ZLockGuard guard =
                                       ZLockGuard::ZLockGuardOptional(stepLocks[which], kLockWait | kLockExclusive);
                                   step();
                               });
        }
    }

    ZContainExceptions("ZLibraryGlobals::Shutdown", [&] { resourceLibrary_->Clear(); });
    ZContainExceptions("ZLibraryGlobals::Shutdown", [&] { ZTextCodec::ReleaseCodePages(); });
    textTable_.Clear(true);

    if (wasStarted)
        ReportLifecycle(false);
}
