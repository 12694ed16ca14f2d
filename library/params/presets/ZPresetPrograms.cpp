/*
 * Presents the manager's presets as numbered programs. Each query reloads the document and
 * collects the flat list anew, so an index is only meaningful against the list of that moment, and
 * no element pointer is kept between calls. Selecting and renaming work on the element found that
 * way and then record it as current.
 */
#include "library/params/presets/ZPresetPrograms.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/presets/ZPresetDocument.h"
#include "library/params/presets/ZPresetManager.h"

#include <algorithm>

namespace
{
// An inactive manager yields an empty list, which the callers treat like a document without
// presets.
ZPresetList CollectPrograms(ZPresetManager& manager)
{
    if (!manager.IsActive())
        return {};
    manager.LoadXML();
    return manager.CollectFlatList(true);
}
}  // namespace

int32_t ZPresetPrograms::GetCount() { return std::max(1, int32_t(CollectPrograms(manager_).size())); }

int32_t ZPresetPrograms::GetCurrent()
{
    const ZPresetList list = CollectPrograms(manager_);
    if (list.empty() || manager_.GetCurrentPreset().id.IsEmpty())
        return -1;
    return FindPresetIndex(manager_.GetDocument(), list, manager_.GetCurrentPreset().id);
}

ZString ZPresetPrograms::GetName(int32_t index)
{
    const ZPresetList list = CollectPrograms(manager_);
    if (list.empty() && index == 0)
        return ZString(kEmptyProgramName);
    if (index < 0 || size_t(index) >= list.size())
        return ZString();
    // The number in the fallback starts at 1: an unnamed program 0 is "Preset 1".
    const ZString name = list[size_t(index)]->GetAttributeText(ZPresetKeys::kName, ZString());
    return !name.IsEmpty() ? name : ZString("Preset ") + ZString::FromInteger(index + 1);
}

bool ZPresetPrograms::Select(int32_t index)
{
    const ZPresetList list = CollectPrograms(manager_);
    if (index < 0 || size_t(index) >= list.size())
        return false;
    ZXMLNode& preset = *list[size_t(index)];
    if (!manager_.ApplyPreset(preset, nullptr))
        return false;
    // Reached only after the target accepted the preset, so a refusal leaves the current one in
    // place.
    manager_.RecordCurrentPreset(preset);
    return true;
}

bool ZPresetPrograms::RenameCurrent(const ZString& name)
{
    const int32_t current = GetCurrent();
    if (current < 0 || name.IsEmpty())
        return false;
    // Collected without another reload, so the index from GetCurrent still fits the document.
    ZXMLNode& preset = *manager_.CollectFlatList(true)[size_t(current)];
    const ZVariant* had = preset.FindAttribute(ZPresetKeys::kName);
    // Copied before the rename: after a failure the old text is restored from here, had being only
    // tested for null by then.
    const ZString old = had != nullptr ? had->ToString() : ZString();
    if (had != nullptr && old == name)
        return true;
    try
    {
        manager_.RenamePreset(preset, name, ZString());
    }
    catch (const ZException&)
    {
        if (had != nullptr)
            preset.SetAttribute(ZPresetKeys::kName, ZVariant(old));
        else
            preset.RemoveAttribute(ZPresetKeys::kName);
        throw;
    }
    manager_.RecordCurrentPreset(preset);
    return true;
}
