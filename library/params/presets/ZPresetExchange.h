#pragma once
// Preset folder files ("zpresets"): one folder of the preset document with everything in it, as the compressed
// document (ZBX, or XML text while DisableZBX is set). Import accepts every document form. GUI thread.

#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringArray.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>

namespace ZPresetExchange
{
inline constexpr const char* kExtension = "zpresets";
inline constexpr const char* kFilterName = "Preset files";
inline constexpr const char* kPurpose = "ExportPresets";
inline constexpr const char* kImportAllPurpose = "ImportAllFiles";
inline constexpr const char* kExportTitle = "Export a preset directory";
inline constexpr const char* kImportTitle = "Import a preset directory";
inline constexpr const char* kImportAllTitle = "Import all files from a directory";
inline constexpr const char* kInfoTitle = "Add text to information";
inline constexpr const char* kImportQuestion = "Do you want to replace the contents of the selected folder or add the "
                                               "imported presets next to existing presets?";

enum class ImportMode : int32_t
{
    kAdd = 1,
    kReplace = 2,
};

// Writes folder (a "Directory" element or the document root) with its subtree to path, replacing an existing file
// only once the new one is complete.
void ExportFolder(const ZXMLNode& folder, const ZString& path);
// Reads a preset folder file into root. Throws the file's and the loader's errors.
void LoadFolderFile(ZXMLNode& root, const ZString& path);
// Puts infoPrefix (when not empty) in front of every preset's "info" of the loaded tree, trimmed.
void PrefixInformation(ZXMLNode& loaded, const ZString& infoPrefix);
// Replace: target's children become copies of the loaded root's; Add: the loaded presets and folders are merged in
// next to existing ones. Returns the number of presets imported.
int32_t ImportFolder(ZXMLNode& target, ZXMLNode& loaded, ImportMode mode);
// "The contents have been replaced with {0} new presets." or "{0} new presets have been added.".
ZString FormatImportReport(ImportMode mode, int32_t count);
// Adds every preset folder file below directory (any depth) to target, sorting the folders into categories.
// A file that cannot be read or merged adds its message to errors (one per line) and the others go on. Returns the
// number of presets added.
int32_t ImportAllFiles(ZXMLNode& target, const ZString& directory, ZStringArray& errors);
}  // namespace ZPresetExchange
