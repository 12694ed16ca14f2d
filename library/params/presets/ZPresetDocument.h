#pragma once
// The preset document: a tree of "Directory" folders (named by "Name") and "preset" elements (named by "name",
// attribute names match case-insensitively, so both spell one key). A named preset is kept compressed: its
// settings, as the element was before, are the element's zlib-deflated value, and outside stay "name", "info",
// "compressed", "Favourite" and "ExchangeIndex". These are the document's free operations; the manager that
// reads and writes the file is ZPresetManager. GUI thread (whoever owns the document).

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>
#include <vector>

class ZSearchQuery;

namespace ZPresetKeys
{
inline constexpr ZXMLKey kName("name");  // "Name" of folders is the same key
inline constexpr ZXMLKey kFolderName("Name");
inline constexpr ZXMLKey kInfo("info");
inline constexpr ZXMLKey kCompressed("compressed");
inline constexpr ZXMLKey kFavourite("Favourite");
inline constexpr ZXMLKey kExchangeIndex("ExchangeIndex");
inline constexpr const char* kPresetElement = "preset";
inline constexpr const char* kFolderElement = "Directory";
inline constexpr const char* kFolderNameAttribute = "Name";
inline constexpr const char* kOnlineFolder = "ONLINE EXCHANGE";
inline constexpr const char* kRandomizerFolder = "Randomizer";
inline constexpr const char* kRandomizerMultiFolder = "Randomizer Multi";
inline constexpr int32_t kSharedAttributeCount = 100;
}  // namespace ZPresetKeys

using ZPresetList = std::vector<ZXMLNode*>;

// The process-wide authoring switch (off at load): shows the randomizer folders and the authoring tools.
void SetPresetAuthoringMode(bool on);
bool IsPresetAuthoringMode();

bool IsPresetElement(const ZXMLNode& element);
bool IsPresetFolderElement(const ZXMLNode& element);
// A folder's "Name" (empty when absent).
ZString GetPresetFolderName(const ZXMLNode& folder);
// "Randomizer" or "Randomizer Multi" (case and accents aside).
bool IsRandomizerFolderName(const ZString& name);

// Flattens "ONLINE EXCHANGE" and turns every named plain preset into the compressed form; returns the number of
// changes. A nameless preset with content stops the pass and reports 0 (the changes made so far stay).
int32_t NormalizePresetDocument(ZXMLNode& root);

// Appends the folder's presets, then those of its sub-folders sorted by name (recursively). skipRandomizer leaves
// out the folder's own randomizer folders unless authoring mode is on.
void CollectPresets(ZXMLNode& folder, ZPresetList& list, bool skipRandomizer);
// The preset's index in list by full name ("~N", or folder names and the preset name joined by "~"); -1 when
// there is none.
int32_t FindPresetIndex(ZXMLNode& root, const ZPresetList& list, const ZString& fullName);
ZString GetPresetFullName(const ZXMLNode& preset, const ZPresetList& list);
// The folder names from the outermost (the root excluded) and the preset's name, joined by "~".
ZString BuildPresetPath(const ZXMLNode& preset);
// "SharedAttribute0", "SharedAttribute1", ... from the preset or its folder onto settingsRoot, up to the first index
// neither has.
void CopySharedAttributes(const ZXMLNode& preset, ZXMLNode& settingsRoot);
// The preset's settings: the inflated document of a compressed preset, else a copy of the element. Throws the
// loader's error for a damaged value.
void GetPresetSettingsDocument(const ZXMLNode& preset, ZXMLNode& out);
// Folder children of folder sorted by name (stable; case and accents aside).
std::vector<ZXMLNode*> GetSortedSubFolders(ZXMLNode& folder);
// Appends the presets of folder and every folder below it (in flat-list order) whose "name", a space and "info"
// match query; a query without alternatives matches every preset.
void FindMatchingPresets(ZXMLNode& folder, const ZSearchQuery& query, ZPresetList& out);
// Number of "preset" elements in the subtree below element.
int32_t CountPresetsRecursive(const ZXMLNode& element);
