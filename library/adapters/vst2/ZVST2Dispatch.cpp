#include "library/adapters/vst2/ZVST2Dispatch.h"

#include "library/adapters/ZProductFactory.h"
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/core/ZException.h"
#include "library/runtime/ZModule.h"
#include "platform/ZProcessor.h"

#include <memory>

extern "C" vst2::AEffect* ZVST2DispatchCreateInstance(const char* productName, const char* category, int32_t uniqueId,
                                                      vst2::HostCallback host)
{
    // The library's start sets flush-to-zero on the calling thread; the host's thread gets its own state back.
    const platform::ZFlushToZeroScope flushToZero;
    try
    {
        const ZString name = ZString::FromCString(productName);
        // A reference for the time of the creation, so that another instance's last release cannot take the module
        // away in between; the adapter takes its own.
        ZModule* module = ZModuleAcquireReference(name);
        struct Hold
        {
            ZModule* module;
            ~Hold() { module->ZModuleDecRef(); }
        } hold{module};
        const ZPluginCreateInfo info{module, name, ZString::FromCString(category)};
        std::unique_ptr<ZAudioPlugin> plugin(CreateProductPlugin(info));
        if (plugin == nullptr)
            return nullptr;
        // More than two channels per port only through the surround settings.
        plugin->SetMultichannelAllowed(false);
        auto* adapter = new ZAudioPluginVSTAdapter(host, std::move(plugin), module, uniqueId);
        adapter->SetEntryCategory(info.category);
        return adapter->GetEffect();
    }
    catch (const ZException&)
    {
        return nullptr;
    }
    catch (...)
    {
        LogSystemException("VST Plugin main");
        return nullptr;
    }
}
