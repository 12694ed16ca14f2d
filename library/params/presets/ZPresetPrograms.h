#pragma once
// The presets of a preset manager as a host's programs: program i is preset i of the flat list (the randomizer
// folders left out), named by its "name" ("Preset " and its number when it has none). Hosts want one program at
// least: without presets there is one, named kEmptyProgramName, which loads nothing. Every call first makes the
// document reflect its file, so presets stored in any instance show at the host's next question. The adapters'
// program calls (VST 2 effSetProgram and its kin, the VST 3 program list and its program change) use these.
// GUI thread, as the manager.
//
//   ZPresetPrograms programs(manager);
//   if (programs.Select(3)) ...   // loaded and current

#include "library/core/strings/ZString.h"

#include <cstdint>

class ZPresetManager;

class ZPresetPrograms
{
public:
    static constexpr const char* kEmptyProgramName = "Default";

    explicit ZPresetPrograms(ZPresetManager& manager) : manager_(manager) {}

    // One at least.
    int32_t GetCount();
    // The current preset's program; -1 when none is current or it is gone.
    int32_t GetCurrent();
    // Empty for an index outside the list.
    ZString GetName(int32_t index);
    // Loads program index into the target and makes it current; false for an index outside the list or a preset
    // the target refused (nothing changes then).
    bool Select(int32_t index);
    // Names the current program (the document written back); false without a current program or with an empty
    // name. Throws the file's ZException; the document stays as it was then.
    bool RenameCurrent(const ZString& name);

private:
    ZPresetManager& manager_;
};
