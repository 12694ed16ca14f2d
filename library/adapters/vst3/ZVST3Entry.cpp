#include "library/adapters/vst3/ZVST3Entry.h"

#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/core/ZException.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/runtime/ZModule.h"
#include "platform/vst3/ZVst3Helpers.h"

#include <atomic>
#include <mutex>

using namespace platform::vst3;

namespace
{
// The class id: the vendor's code in reversed byte order, four fixed bytes, the product's id twice.
const ZVST3ClassDescription kDefaultDescription = {
    {'B', 'W', 'L', 'T', 'p', 'a', 'o', 'r', 'A', 'u', 'r', 'v', 'A', 'u', 'r', 'v'},
    "Aurovane",
    "Reverb",
    "Fx|Reverb",
    "2.8",
    "Tallowby",
    "https://www.tallowby.com",
    "support@tallowby.com",
};

ZVST3ClassDescription gDescription = kDefaultDescription;
ZVST3PluginCreator gCreator = nullptr;
std::mutex gFactoryMutex;
PluginFactory* gFactory = nullptr;
std::atomic<int32_t> gEntryCount{0};

void OnFactoryDestroyed(PluginFactory* factory)
{
    // The last release; never called with the mutex held (the entry only adds references under it).
    std::lock_guard<std::mutex> guard(gFactoryMutex);
    if (gFactory == factory)
        gFactory = nullptr;
}

FUnknown* CreateProductInstance()
{
    void* processor = ZVST3DispatchCreateInstance(nullptr, gDescription.name, gDescription.category);
    return static_cast<IAudioProcessor*>(processor);
}
}

std::u16string ZVST3ToUtf16(const ZString& text)
{
    std::u16string units;
    units.reserve(size_t(text.Length()));
    for (int32_t i = 0; i < text.Length(); ++i)
        units += text[i];
    return units;
}

void ZVST3RegisterProduct(const ZVST3ClassDescription& description, ZVST3PluginCreator creator)
{
    gDescription = description;
    gCreator = creator;
}

const ZVST3ClassDescription& ZVST3GetProductDescription() { return gDescription; }

FUnknown* ZVST3GetFactoryHostContext()
{
    std::lock_guard<std::mutex> guard(gFactoryMutex);
    return gFactory != nullptr ? gFactory->GetHostContext() : nullptr;
}

void* ZVST3DispatchCreateInstance(void*, const char* name, const char* category)
{
    try
    {
        if (gCreator == nullptr || name == nullptr)
            return nullptr;
        const ZString moduleName = ZString::FromCString(name);
        ZModule* module = ZModuleAcquireReference(moduleName);
        std::unique_ptr<ZAudioPlugin> plugin;
        try
        {
            plugin = gCreator(moduleName, ZString::FromCString(category != nullptr ? category : ""));
        }
        catch (...)
        {
            module->ZModuleDecRef();
            throw;
        }
        if (!plugin)
        {
            module->ZModuleDecRef();
            return nullptr;
        }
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

IPluginFactory* GetPluginFactory()
{
    try
    {
        std::lock_guard<std::mutex> guard(gFactoryMutex);
        if (gFactory != nullptr)
        {
            gFactory->addRef();
            return gFactory;
        }
        if (gCreator == nullptr)
            return nullptr;
        PFactoryInfo info{};
        CopyText8(info.vendor, sizeof(info.vendor), gDescription.vendor);
        CopyText8(info.url, sizeof(info.url), gDescription.url);
        CopyText8(info.email, sizeof(info.email), gDescription.email);
        info.flags = kFactoryUnicode;
        auto* factory = new PluginFactory(info, OnFactoryDestroyed);
        PClassInfo2 cls{};
        std::memcpy(cls.cid, gDescription.classId, 16);
        cls.cardinality = kManyInstances;
        CopyText8(cls.category, sizeof(cls.category), "Audio Module Class");
        CopyText8(cls.name, sizeof(cls.name), gDescription.name);
        cls.classFlags = 0;
        CopyText8(cls.subCategories, sizeof(cls.subCategories), gDescription.subCategories);
        CopyText8(cls.vendor, sizeof(cls.vendor), "");
        CopyText8(cls.version, sizeof(cls.version), gDescription.version);
        CopyText8(cls.sdkVersion, sizeof(cls.sdkVersion), "VST 3.6.5");
        factory->RegisterClass(cls, CreateProductInstance);
        gFactory = factory;
        return factory;
    }
    catch (...)
    {
        LogSystemException("VST3 Plugin main");
        return nullptr;
    }
}

bool ModuleEntry(void*)
{
    // The library starts with the first instance; nothing to do here but count.
    gEntryCount.fetch_add(1);
    return true;
}

bool ModuleExit()
{
    int32_t count = gEntryCount.load();
    while (count > 0 && !gEntryCount.compare_exchange_weak(count, count - 1))
    {
    }
    return count > 0;
}
