// The VST 3 entry points of a plug-in module, exported by name: GetPluginFactory, ModuleEntry and ModuleExit (the
// Linux names). Built into each plug-in shared object, not into the adapter library. The class is the product's;
// a module of another name (the test plug-in) reports that name and an id of its own, so the two never collide in
// a host.

#include "library/adapters/vst3/ZVST3Entry.h"

#include <cstring>

#ifndef AUROVANE_MODULE_NAME
#define AUROVANE_MODULE_NAME "Aurovane"
#endif

namespace
{
ZVST3ClassDescription MakeDescription()
{
    ZVST3ClassDescription description = ZVST3ProductDescription();
    const char* module = AUROVANE_MODULE_NAME;
    if (std::strcmp(module, description.className) == 0)
        return description;
    description.className = module;
    // The id's last four bytes: the characters that follow the product's name ("AurovaneTest" gives "Test").
    const size_t skip = std::strncmp(module, "Aurovane", 8) == 0 ? 8 : 0;
    const size_t length = std::strlen(module + skip);
    for (size_t i = 0; i < 4; ++i)
        description.classId[12 + i] = i < length ? module[skip + i] : '_';
    return description;
}

const ZVST3ClassDescription moduleClass = MakeDescription();
}

extern "C" __attribute__((visibility("default"))) platform::vst3::IPluginFactory* GetPluginFactory()
{
    return ZVST3GetPluginFactory(moduleClass);
}

extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) { return ZVST3ModuleEntry(); }

extern "C" __attribute__((visibility("default"))) bool ModuleExit() { return ZVST3ModuleExit(); }
