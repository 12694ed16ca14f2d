#pragma once
// Merging one preset tree into another, folder by folder: the restore of a preset backup, the import of a preset
// folder file and the import of a whole directory. Presets match by name (or, without one, by their content); folders
// by "Name"; both ignoring ASCII case. GUI thread.

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>

enum class ZPresetMergeMode : int32_t
{
    kReplaceEqual = 1,  // a source preset replaces the target preset of the same key
    kAddAll = 2,  // every source preset is added
};

// Puts source's presets and folders into target (both document roots or "Directory" elements) and returns the number
// of presets added or replaced, presets inside folders copied whole included. exchangeIndex >= 0 is written as
// "ExchangeIndex" on every preset added or replaced. With sortIntoCategories each source folder is first renamed
// after the first keyword its name contains ("Sharp Leads" becomes "Arp"). Throws "Cannot merge presets without
// names." for a nameless preset with children and the required-attribute error for a folder without "Name"; what was
// merged before stays.
int32_t MergePresetTrees(ZXMLNode& target, ZXMLNode& source, int32_t exchangeIndex, ZPresetMergeMode mode,
                         bool sortIntoCategories);
// The preset's "name", or its content key.
ZString GetPresetMergeKey(const ZXMLNode& preset);
// For a preset without "name": the compressed value as text, else its attributes as "name=value;" (ExchangeIndex
// left out). Throws "Cannot merge presets without names." when it has child elements.
ZString GetPresetContentKey(const ZXMLNode& preset);
// Sets "ExchangeIndex" := text on every preset below folder; returns how many.
int32_t SetExchangeIndexRecursive(ZXMLNode& folder, const ZString& text);
// The category a folder name sorts into, or the name itself when it holds no keyword.
ZString GetPresetCategory(const ZString& folderName);
