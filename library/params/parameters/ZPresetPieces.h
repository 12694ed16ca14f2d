#pragma once
// A piece that sits beside the parameters: the preset manager that editors, settings objects and panels
// embed (library/params/presets). The modulators' tempo synchronisation is ZTempoSync (library/plugin).

#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/presets/ZPresetManager.h"
