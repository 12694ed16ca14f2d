#pragma once
// VST 2 preset files (".fxp"): one program as an opaque chunk ("FPCh") or as parameter values ("FxCk"), big-endian,
// with the plug-in's four-character id so that a preset is not loaded into another plug-in.

#include "tools/host/ZHostedPlugin.h"

#include <string>

// Writes the plug-in's current program; chunk plug-ins write their state chunk.
void SaveFxpPreset(ZHostedPlugin& plugin, bool usesChunks, const std::string& name, const std::string& path);
// Loads a preset into the plug-in. Throws ZException for a file that is not an fxp preset, is damaged or
// belongs to another plug-in, and when the plug-in refuses the state; the plug-in is left as it was then.
void LoadFxpPreset(ZHostedPlugin& plugin, const std::string& path);
