#pragma once
// Where the adapters meet the product: the creation record and the factory that the product defines. The
// adapters only declare CreateProductPlugin; the plug-in module links the definition (the product's, or a test
// plug-in's), so the adapter library never depends on the product.

#include "library/core/strings/ZString.h"

class ZAudioPlugin;
class ZModule;

// What every plug-in constructor receives: the module object found by the product name, the product name and
// the category ("Reverb").
struct ZPluginCreateInfo
{
    ZModule* module = nullptr;
    ZString name;
    ZString category;
};

// Constructs the product plug-in (the caller owns it). On a ZException it shows "Could not create plugin
// {0}.\n\nError: {1}" in a warning box and throws the exception on. Host loading thread.
ZAudioPlugin* CreateProductPlugin(const ZPluginCreateInfo& info);
