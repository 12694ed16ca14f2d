// The VST 2 entry points of a plug-in module, exported by name: VSTPluginMain, and the legacy main and MAIN
// (given by assembler label, since C++ reserves the name main). Built into each plug-in shared object, not into
// the adapter library.

#include "library/adapters/vst2/ZVST2Dispatch.h"

using namespace vst2;

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback host)
{
    // A host that answers no version cannot host an instance.
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return ZVST2DispatchCreateInstance("Aurovane", "Reverb", FourCharCode('A', 'u', 'r', 'v'), host);
}

extern "C" __attribute__((visibility("default"))) AEffect* ZVST2LegacyMain(HostCallback host) __asm__("main");
extern "C" __attribute__((visibility("default"))) AEffect* ZVST2LegacyMAIN(HostCallback host) __asm__("MAIN");

AEffect* ZVST2LegacyMain(HostCallback host) { return VSTPluginMain(host); }
AEffect* ZVST2LegacyMAIN(HostCallback host) { return VSTPluginMain(host); }
