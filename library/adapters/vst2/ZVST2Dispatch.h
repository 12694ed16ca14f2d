#pragma once
// Creates one VST 2 instance of the product: module object, product plug-in (through the product's factory) and
// adapter. The plug-in module's exported entry calls it.

#include "platform/vst2/ZVst2Interface.h"

#include <cstdint>

// The new instance's effect record, or null: a ZException on the way answers null (the product's factory has
// shown its warning), any other exception is logged as "SYSTEM EXCEPTION! VST Plugin main" and answers null.
// Host loading thread.
extern "C" vst2::AEffect* ZVST2DispatchCreateInstance(const char* productName, const char* category, int32_t uniqueId,
                                                      vst2::HostCallback host);
