#pragma once
// The VST 3 entry of the shared object: the plug-in factory with its one class, the dispatcher that creates the
// plug-in object and wraps it in a ZAudioPluginVST3Adapter, and the exported GetPluginFactory, ModuleEntry and
// ModuleExit. The product (or the test plug-in) describes its class and how its plug-in object is made.

#include "library/core/strings/ZString.h"
#include "platform/vst3/ZVst3Interfaces.h"

#include <memory>
#include <string>

class ZAudioPlugin;

struct ZVST3ClassDescription
{
    char classId[16];
    const char* name;  // class and module name, e.g. "Aurovane"
    const char* category;  // the plug-in's category, e.g. "Reverb"
    const char* subCategories;  // e.g. "Fx|Reverb"
    const char* version;  // e.g. "2.8"
    const char* vendor;
    const char* url;
    const char* email;
};

// The UTF-16 units of a text, for the interface's fixed fields.
std::u16string ZVST3ToUtf16(const ZString& text);

// Builds and initialises the plug-in object for a creation record (module name, category); throws ZException.
using ZVST3PluginCreator = std::unique_ptr<ZAudioPlugin> (*)(const ZString& name, const ZString& category);

// The product's class; the entry answers no factory until one is registered. Call before the host's first
// GetPluginFactory (static initialisation of the shared object).
void ZVST3RegisterProduct(const ZVST3ClassDescription& description, ZVST3PluginCreator creator);
// The description the factory reports: the registered one, or the product's defaults.
const ZVST3ClassDescription& ZVST3GetProductDescription();
// The context the host passed to IPluginFactory3::setHostContext (Linux hosts offer their run loop there), or null.
platform::vst3::FUnknown* ZVST3GetFactoryHostContext();

extern "C"
{
    // Creates the plug-in object and its adapter; the adapter's IAudioProcessor with one reference, or null. Never
    // throws; a failure is logged.
    __attribute__((visibility("default"))) void* ZVST3DispatchCreateInstance(void* context, const char* name,
                                                                             const char* category);
    __attribute__((visibility("default"))) platform::vst3::IPluginFactory* GetPluginFactory();
    __attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle);
    __attribute__((visibility("default"))) bool ModuleExit();
}
