/*
 * Merges one preset tree into another, level by level. On each level the target's presets are
 * indexed by merge key, and the source's presets replace a match or are appended; then folders are
 * matched by name, a matching pair being merged recursively and an unmatched folder copied whole.
 * Counts are passed up through the recursion, so the outermost call returns the total. The source
 * is not read-only: sorting into categories renames its folders in place.
 */
#include "library/params/presets/ZPresetMerge.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZNamedRegistry.h"
#include "library/params/presets/ZPresetDocument.h"

namespace
{
using ZPresetKeys::kFolderName;

struct Category
{
    const char* keyword;
    const char* name;
};
// Searched in this order: the first keyword a folder name contains wins.
constexpr Category kCategories[] = {
    {"drum", "Drums"},      {"arp", "Arp"},     {"bass", "Bass"},      {"fx", "FX"},       {"effect", "FX"},
    {"pad", "Pad"},         {"lead", "Lead"},   {"key", "Keyboards"},  {"organ", "Organ"}, {"bell", "Bells"},
    {"perc", "Percussive"}, {"pluck", "Pluck"}, {"syn", "Synth"},      {"brass", "Brass"}, {"gato", "Gator"},
    {"seq", "Sequences"},   {"dron", "Drones"}, {"string", "Strings"},
};

// A negative index writes nothing, so an "ExchangeIndex" already on the preset stays.
void MarkExchange(ZXMLNode& preset, int32_t exchangeIndex)
{
    if (exchangeIndex >= 0)
        preset.SetAttribute(ZPresetKeys::kExchangeIndex, ZVariant(exchangeIndex));
}
}  // namespace

ZString GetPresetCategory(const ZString& folderName)
{
    // Keywords match anywhere in the name, so the table order settles overlaps: "Synth Bass"
    // becomes "Bass" because "bass" stands before "syn".
    for (const Category& category : kCategories)
    {
        if (folderName.FindNoCase(ZString(category.keyword), 0) >= 0)
            return ZString(category.name);
    }
    return folderName;
}

ZString GetPresetContentKey(const ZXMLNode& preset)
{
    // The key is built from value and attributes alone and could not tell apart presets that
    // differ only in their children.
    if (preset.GetChildCount() > 0)
        throw ZException("Cannot merge presets without names.");
    const ZVariant* compressed = preset.FindAttribute(ZPresetKeys::kCompressed);
    if (!preset.GetValue().IsEmpty() && compressed != nullptr && compressed->ToInt32() != 0)
        return preset.GetValue().ToString();
    ZString key;
    for (const ZXMLAttribute* attribute = preset.GetAttributes().GetFirst(); attribute != nullptr;
         attribute = attribute->next)
    {
        const ZString name = attribute->key.GetName().ToString();
        // Merging writes this attribute, so with it in the key a preset would no longer match its
        // own copy after an import. Attributes A and B give "A=1;B=2;", in stored order.
        if (name.EqualsNoCase(ZString("ExchangeIndex")))
            continue;
        key += name;
        key += u'=';
        key += attribute->value.ToString();
        key += u';';
    }
    return key;
}

ZString GetPresetMergeKey(const ZXMLNode& preset)
{
    if (const ZVariant* name = preset.FindAttribute(ZPresetKeys::kName))
        return name->ToString();
    return GetPresetContentKey(preset);
}

int32_t SetExchangeIndexRecursive(ZXMLNode& folder, const ZString& text)
{
    int32_t count = 0;
    for (ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetElement(*child))
        {
            child->SetAttribute(ZPresetKeys::kExchangeIndex, ZVariant(text));
            ++count;
        }
    }
    for (ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetFolderElement(*child))
            count += SetExchangeIndexRecursive(*child, text);
    }
    return count;
}

int32_t MergePresetTrees(ZXMLNode& target, ZXMLNode& source, int32_t exchangeIndex, ZPresetMergeMode mode,
                         bool sortIntoCategories)
{
    int32_t count = 0;
    // Elements appended below are not in the indexes: later source entries never match them.
    ZNamedRegistry<ZXMLNode> presets;
    for (ZXMLNode* child = target.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetElement(*child))
            presets.Add(GetPresetMergeKey(*child), child);
    }
    for (ZXMLNode* preset = source.GetFirstChild(); preset != nullptr; preset = preset->GetNext())
    {
        if (!IsPresetElement(*preset))
            continue;
        // Built in both modes, so a nameless preset with children throws under kAddAll too.
        const ZString key = GetPresetMergeKey(*preset);
        ZXMLNode* existing = mode == ZPresetMergeMode::kReplaceEqual ? presets.FindEntry(key) : nullptr;
        if (existing != nullptr)
        {
            if (preset->FindAttribute(ZPresetKeys::kCompressed) != nullptr)
            {
                // Only the settings: the target keeps its name, information and favourite mark.
                existing->ClearSubItems();
                existing->SetAttribute(ZPresetKeys::kCompressed, ZVariant(true));
                existing->GetValue() = preset->GetValue();
            }
            else
            {
                existing->Assign(*preset);
            }
            MarkExchange(*existing, exchangeIndex);
        }
        else
        {
            ZXMLNode& added = target.AppendChild(preset->GetName());
            added.Assign(*preset);
            MarkExchange(added, exchangeIndex);
        }
        ++count;
    }
    // Indexed before any folder is appended: source folders that sort into one category all go
    // into the target's folder of that name if it was there at the start.
    ZNamedRegistry<ZXMLNode> folders;
    for (ZXMLNode* child = target.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetFolderElement(*child))
            folders.Add(child->GetRequiredAttribute(kFolderName).ToString(), child);
    }
    for (ZXMLNode* folder = source.GetFirstChild(); folder != nullptr; folder = folder->GetNext())
    {
        if (!IsPresetFolderElement(*folder))
            continue;
        ZString name = folder->GetRequiredAttribute(kFolderName).ToString();
        if (sortIntoCategories)
        {
            name = GetPresetCategory(name);
            // The copy below takes its name from the source element, so the new name has to be
            // stored there first.
            folder->SetAttribute(kFolderName, ZVariant(name));
        }
        if (ZXMLNode* existing = folders.FindEntry(name))
        {
            count += MergePresetTrees(*existing, *folder, exchangeIndex, mode, sortIntoCategories);
            continue;
        }
        // Sub-folders of a folder copied whole keep their names: categories are applied only on
        // the levels the merge walks itself.
        ZXMLNode& copy = target.AppendChild(folder->GetName());
        copy.Assign(*folder);
        // Without an index the copy is only counted; from 0 up, one walk both marks and counts.
        if (exchangeIndex < 0)
            count += CountPresetsRecursive(copy);
        else
            count += SetExchangeIndexRecursive(copy, ZString::FromInteger(exchangeIndex));
    }
    return count;
}
