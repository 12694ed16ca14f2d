// The AAX entry points of a plug-in module, exported by name: the ACF procedures an AAX host's library looks up
// (registration calls the description; the rest report the layer's version and that the module may be unloaded
// whenever no instance lives). Built into each plug-in shared object, not into the adapter library.

#include "library/adapters/aax/ZAudioPluginAAXAdapter.h"

using namespace platform::aax;

namespace
{
// The layer's version, as the library reports it: 2.4.
constexpr uint64_t kSDKVersion = 0x0002000400000000ull;
}

extern "C" __attribute__((visibility("default"))) AAX_Result ACFRegisterPlugin(AAX_ICollection* collection)
{
    return GetEffectDescriptions(collection);
}

// Components are registered through the description alone.
extern "C" __attribute__((visibility("default"))) AAX_Result ACFRegisterComponent(void*) { return AAX_SUCCESS; }

// No class factory: the host creates instances through the description's creation procedures.
extern "C" __attribute__((visibility("default"))) AAX_Result ACFGetClassFactory(void*, void** factory)
{
    if (factory != nullptr)
        *factory = nullptr;
    return AAX_ERROR_NULL_OBJECT;
}

extern "C" __attribute__((visibility("default"))) AAX_Result ACFCanUnloadNow() { return AAX_SUCCESS; }
extern "C" __attribute__((visibility("default"))) AAX_Result ACFStartup() { return AAX_SUCCESS; }
extern "C" __attribute__((visibility("default"))) AAX_Result ACFShutdown() { return AAX_SUCCESS; }

extern "C" __attribute__((visibility("default"))) AAX_Result ACFGetSDKVersion(uint64_t* version)
{
    if (version == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *version = kSDKVersion;
    return AAX_SUCCESS;
}
