#include "library/adapters/vst3/ZVST3Entry.h"

#include "library/adapters/ZProductFactory.h"
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/core/ZException.h"
#include "library/core/threads/ZLock.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/runtime/ZModule.h"
#include "platform/ZProcessor.h"
#include "platform/vst3/ZVst3Helpers.h"

#include <atomic>

using namespace platform::vst3;

namespace
{
const ZVST3ClassDescription kProduct = {
    {'B', 'W', 'L', 'T', 'p', 'a', 'o', 'r', 'A', 'u', 'r', 'v', 'A', 'u', 'r', 'v'},
    "Aurovane",
    "Aurovane",
    "Reverb",
    "Fx|Reverb",
    "2.8",
    "Tallowby",
    // The project's own addresses (its maintainers' domain), as the product definition's "www" and "email" give them.
    "https://c-seed-1fe83d00.example/",
    "maintainers@users.noreply.c-seed-1fe83d00.example",
};

ZLock factoryLock;
PluginFactory* factory = nullptr;
// The class the factory creates; set with the factory, read by its create function.
const ZVST3ClassDescription* factoryClass = nullptr;
std::atomic<int32_t> entryCount{0};

void OnFactoryDestroyed(PluginFactory* dying)
{
    // The last release; never runs with the lock held (the entry only adds references under it).
    const ZLockGuard guard = ZLockGuard::Wait(factoryLock);
    if (factory == dying)
        factory = nullptr;
}

FUnknown* CreateClassInstance()
{
    const ZVST3ClassDescription* description = factoryClass;
    if (description == nullptr)
        return nullptr;
    void* processor = ZVST3DispatchCreateInstance(nullptr, description->productName, description->category);
    return static_cast<IAudioProcessor*>(processor);
}
}

const ZVST3ClassDescription& ZVST3ProductDescription() { return kProduct; }

std::u16string ZVST3ToUtf16(const ZString& text)
{
    std::u16string units;
    units.reserve(size_t(text.Length()));
    for (int32_t i = 0; i < text.Length(); ++i)
        units += text[i];
    return units;
}

FUnknown* ZVST3GetFactoryHostContext()
{
    const ZLockGuard guard = ZLockGuard::Wait(factoryLock);
    return factory != nullptr ? factory->GetHostContext() : nullptr;
}

void* ZVST3DispatchCreateInstance(void*, const char* name, const char* category)
{
    // The library's start sets flush-to-zero on the calling thread; the host's thread gets its own state back.
    const platform::ZFlushToZeroScope flushToZero;
    try
    {
        if (name == nullptr)
            return nullptr;
        const ZString productName = ZString::FromCString(name);
        // A reference for the time of the creation, so that another instance's last release cannot take the module
        // away in between; the adapter takes its own.
        ZModule* module = ZModuleAcquireReference(productName);
        struct Hold
        {
            ZModule* module;
            ~Hold() { module->ZModuleDecRef(); }
        } hold{module};
        const ZPluginCreateInfo info{module, productName, ZString::FromCString(category != nullptr ? category : "")};
        std::unique_ptr<ZAudioPlugin> plugin(CreateProductPlugin(info));
        if (plugin == nullptr)
            return nullptr;
        // More than two channels per port only through the surround settings.
        plugin->SetMultichannelAllowed(false);
        auto* adapter = new ZAudioPluginVST3Adapter(std::move(plugin), module);
        return static_cast<IAudioProcessor*>(adapter);
    }
    catch (const ZException&)
    {
        return nullptr;
    }
    catch (...)
    {
        LogSystemException("VST3 Plugin main");
        return nullptr;
    }
}

IPluginFactory* ZVST3GetPluginFactory(const ZVST3ClassDescription& description)
{
    try
    {
        const ZLockGuard guard = ZLockGuard::Wait(factoryLock);
        if (factory != nullptr && factoryClass == &description)
        {
            factory->addRef();
            return factory;
        }
        PFactoryInfo info{};
        CopyText8(info.vendor, sizeof(info.vendor), description.vendor);
        CopyText8(info.url, sizeof(info.url), description.url);
        CopyText8(info.email, sizeof(info.email), description.email);
        info.flags = kFactoryUnicode;
        auto* made = new PluginFactory(info, OnFactoryDestroyed);
        PClassInfo2 cls{};
        std::memcpy(cls.cid, description.classId, 16);
        cls.cardinality = kManyInstances;
        CopyText8(cls.category, sizeof(cls.category), "Audio Module Class");
        CopyText8(cls.name, sizeof(cls.name), description.className);
        cls.classFlags = 0;
        CopyText8(cls.subCategories, sizeof(cls.subCategories), description.subCategories);
        // The maker in the class too: hosts that list classes show it from there, not from the factory.
        CopyText8(cls.vendor, sizeof(cls.vendor), description.vendor);
        CopyText8(cls.version, sizeof(cls.version), description.version);
        CopyText8(cls.sdkVersion, sizeof(cls.sdkVersion), "VST 3.6.5");
        made->RegisterClass(cls, CreateClassInstance);
        factoryClass = &description;
        factory = made;
        return made;
    }
    catch (...)
    {
        LogSystemException("VST3 Plugin main");
        return nullptr;
    }
}

bool ZVST3ModuleEntry()
{
    // The library starts with the first instance; nothing to do here but count.
    entryCount.fetch_add(1);
    return true;
}

bool ZVST3ModuleExit()
{
    int32_t count = entryCount.load();
    while (count > 0 && !entryCount.compare_exchange_weak(count, count - 1))
    {
    }
    return count > 0;
}
