#pragma once
// The saturator module's earlier class name, kept for the modules that create it as a sub-plug-in.

#include "library/modules/saturator/ZSaturator.h"

using ZSaturatorPlugin = ZSaturator;
