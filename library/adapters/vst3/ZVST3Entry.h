#pragma once
// The VST 3 side of a plug-in module: the plug-in factory with its one class, and the dispatcher that creates the
// product's plug-in object (CreateProductPlugin) and wraps it in a ZAudioPluginVST3Adapter. The exported
// GetPluginFactory, ModuleEntry and ModuleExit (adapters/entry/ZVST3Main.cpp) call these.

#include "library/core/strings/ZString.h"
#include "platform/vst3/ZVst3Interfaces.h"

#include <string>

// What the factory reports of the module's class.
struct ZVST3ClassDescription
{
    char classId[16];
    const char* className;  // what hosts list, e.g. "Aurovane"
    const char* productName;  // the module object and the plug-in's name, e.g. "Aurovane"
    const char* category;  // the plug-in's category, e.g. "Reverb"
    const char* subCategories;  // e.g. "Fx|Reverb"
    const char* version;  // e.g. "2.8"
    const char* vendor;
    const char* url;
    const char* email;
};

// The product's class: id "BWLT" "paor" "Aurv" "Aurv" (the vendor's code in reversed byte order, four fixed bytes,
// the product's id twice), "Aurovane", "Fx|Reverb", version "2.8", vendor "Tallowby".
const ZVST3ClassDescription& ZVST3ProductDescription();

// The factory for a class, with one reference for the caller: the existing one while it lives (one more
// reference), else a new one. Null when it cannot be made. Never throws. Any thread: the factory's lock is held
// while it is found or made.
platform::vst3::IPluginFactory* ZVST3GetPluginFactory(const ZVST3ClassDescription& description);
// The context the host passed to IPluginFactory3::setHostContext (Linux hosts offer their run loop there), or null.
platform::vst3::FUnknown* ZVST3GetFactoryHostContext();
// Nested module entries are counted; the exit answers false when called more often than the entry. The host's
// loading thread (an atomic count, no lock).
bool ZVST3ModuleEntry();
bool ZVST3ModuleExit();

// The UTF-16 units of a text, for the interface's fixed fields.
std::u16string ZVST3ToUtf16(const ZString& text);

// Creates the plug-in object and its adapter; the adapter's IAudioProcessor with one reference, or null (a
// failure of the product's creation was shown by it; anything else is logged). context is not used. The thread
// that asks the factory for an instance (the host's UI thread): it builds and initialises the plug-in.
extern "C" void* ZVST3DispatchCreateInstance(void* context, const char* name, const char* category);
