/*
 * Works on the preset document's XML tree: brings it into its normal form, flattens it into a
 * list, and translates between presets, list positions and names joined by "~". A list holds
 * pointers into the tree, not copies, so it must be collected after NormalizePresetDocument, which
 * moves and deletes elements, and again after any later removal. List positions depend on the
 * order CollectPresets walks in, so an index means something only together with the list it came
 * from. The authoring flag is the one piece of shared state, and it alters only what
 * CollectPresets leaves out.
 */
#include "library/params/presets/ZPresetDocument.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLSearch.h"

#include <algorithm>
#include <atomic>

namespace
{
// Relaxed access is enough because the flag stands alone and publishes no other data.
std::atomic<bool> gAuthoringMode{false};

using ZPresetKeys::kFolderName;

ZXMLNode* FirstFolder(ZXMLNode& parent)
{
    ZXMLNode* child = parent.GetFirstChild();
    while (child != nullptr && !IsPresetFolderElement(*child))
        child = child->GetNext();
    return child;
}

ZXMLNode* FindFolder(ZXMLNode& parent, const ZString& name)
{
    // Looks at direct children only; of several folders whose names differ only in case, the first
    // in the document wins.
    for (ZXMLNode* child = parent.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetFolderElement(*child) && GetPresetFolderName(*child).EqualsNoCase(name))
            return child;
    }
    return nullptr;
}

ZXMLNode* FindNamedPreset(ZXMLNode& parent, const ZString& name)
{
    for (ZXMLNode* child = parent.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        const ZVariant* value = child->FindAttribute(ZPresetKeys::kName);
        if (IsPresetElement(*child) && value != nullptr && value->ToString().EqualsNoCase(name))
            return child;
    }
    return nullptr;
}

// Converts one named plain preset into the compressed form.
void CompressPreset(ZXMLNode& preset)
{
    // Whatever must stay readable without unpacking is taken out before Clear empties the element.
    const ZString name = preset.GetRequiredAttribute(ZPresetKeys::kName).ToString();
    const ZString info = preset.GetAttributeText(ZPresetKeys::kInfo, ZString());
    const bool favourite = preset.FindAttribute(ZPresetKeys::kFavourite) != nullptr;
    const bool exchange = preset.FindAttribute(ZPresetKeys::kExchangeIndex) != nullptr;
    ZMemoryStream stream;
    // The whole preset, attributes included, goes into the stream, so this too has to come before
    // Clear.
    ZXMLDocument::Save(preset, stream, false);
    preset.Clear();
    preset.SetAttribute(ZPresetKeys::kName, ZVariant(name));
    if (!info.IsEmpty())
        preset.SetAttribute(ZPresetKeys::kInfo, ZVariant(info));
    preset.SetAttribute(ZPresetKeys::kCompressed, ZVariant(true));
    if (favourite)
        preset.SetAttribute(ZPresetKeys::kFavourite, ZVariant(true));
    if (exchange)
        preset.SetAttribute(ZPresetKeys::kExchangeIndex, ZVariant(int32_t(0)));
    // GetPresetSettingsDocument is the counterpart that unpacks this value again.
    preset.GetValue().SetBinary(stream.GetData(), stream.GetSize(), true);
}

// Depth first, children before the following siblings. False: a nameless preset with content stopped the pass.
bool NormalizeBelow(ZXMLNode& element, int32_t& changes)
{
    ZXMLNode* child = element.GetFirstChild();
    while (child != nullptr)
    {
        // Taken now, because child may be deleted below.
        ZXMLNode* next = child->GetNext();
        if (IsPresetElement(*child))
        {
            if (child->FindAttribute(ZPresetKeys::kName) == nullptr)
            {
                // A nameless preset with neither attributes nor children is an empty shell and is
                // removed without counting as a change; one with either stops the whole pass.
                if (child->GetAttributeCount() > 0 || child->GetChildCount() > 0)
                    return false;
                child->Delete();
                child = next;
                continue;
            }
            if (child->FindAttribute(ZPresetKeys::kCompressed) == nullptr)
            {
                CompressPreset(*child);
                ++changes;
            }
            // A compressed preset's settings are its value, never children to walk.
        }
        else if (!NormalizeBelow(*child, changes))
        {
            return false;
        }
        child = next;
    }
    return true;
}
}  // namespace

void SetPresetAuthoringMode(bool on) { gAuthoringMode.store(on, std::memory_order_relaxed); }
bool IsPresetAuthoringMode() { return gAuthoringMode.load(std::memory_order_relaxed); }

bool IsPresetElement(const ZXMLNode& element) { return element.IsNamed(ZPresetKeys::kPresetElement); }
bool IsPresetFolderElement(const ZXMLNode& element) { return element.IsNamed(ZPresetKeys::kFolderElement); }

ZString GetPresetFolderName(const ZXMLNode& folder) { return folder.GetAttributeText(kFolderName, ZString()); }

bool IsRandomizerFolderName(const ZString& name)
{
    return name.EqualsNoCase(ZPresetKeys::kRandomizerFolder) || name.EqualsNoCase(ZPresetKeys::kRandomizerMultiFolder);
}

int32_t NormalizePresetDocument(ZXMLNode& root)
{
    int32_t changes = 0;
    if (ZXMLNode* online = FindFolder(root, ZPresetKeys::kOnlineFolder))
    {
        // Folders moved up are flattened in turn: the loop ends when no sub-folder is left.
        while (ZXMLNode* sub = FirstFolder(*online))
        {
            // Takes the first child each time, so the order is kept: a folder holding preset a and
            // sub-folder S with b and c ends up as a, b, c. Deleting the emptied element is what
            // lets the loop advance.
            while (ZXMLNode* moved = sub->GetFirstChild())
            {
                ZXMLNode& appended = online->AppendChild(moved->GetName());
                appended.TakeContents(*moved);
                moved->Delete();
            }
            sub->Delete();
            // Set, not counted: flattening two folders and then compressing three presets returns
            // 4.
            changes = 1;
        }
    }
    // A stopped pass reports 0 whatever was converted before the stop, so 0 does not prove that
    // the tree is untouched.
    if (!NormalizeBelow(root, changes))
        return 0;
    return changes;
}

void CollectPresets(ZXMLNode& folder, ZPresetList& list, bool skipRandomizer)
{
    // Authoring mode overrides the caller's wish to skip.
    const bool skip = skipRandomizer && !IsPresetAuthoringMode();
    // A folder's own presets come first, in document order, and its sub-folders follow sorted by
    // name. This order defines the positions that "~" and a number refer to.
    for (ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetElement(*child))
            list.push_back(child);
    }
    ZXMLNode* randomizer = nullptr;
    ZXMLNode* randomizerMulti = nullptr;
    if (skip)
    {
        randomizer = FindFolder(folder, ZPresetKeys::kRandomizerFolder);
        randomizerMulti = FindFolder(folder, ZPresetKeys::kRandomizerMultiFolder);
    }
    for (ZXMLNode* sub : GetSortedSubFolders(folder))
    {
        // Passing false limits the skipping to the folder the call started with; a randomizer
        // folder deeper down is collected like any other.
        if (sub != randomizer && sub != randomizerMulti)
            CollectPresets(*sub, list, false);
    }
}

std::vector<ZXMLNode*> GetSortedSubFolders(ZXMLNode& folder)
{
    std::vector<std::pair<ZString, ZXMLNode*>> named;
    for (ZXMLNode* child = folder.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (IsPresetFolderElement(*child))
            named.emplace_back(GetPresetFolderName(*child), child);
    }
    // The stable sort keeps folders with equal names in document order, so the same tree gives the
    // same positions each time.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first.CompareNoCase(b.first) < 0; });
    std::vector<ZXMLNode*> sorted;
    sorted.reserve(named.size());
    for (auto& entry : named)
        sorted.push_back(entry.second);
    return sorted;
}

int32_t FindPresetIndex(ZXMLNode& root, const ZPresetList& list, const ZString& fullName)
{
    if (fullName.IsEmpty())
        return -1;
    const int32_t count = int32_t(list.size());
    // A leading "~" marks a position in the list. With five presets "~3" gives 3 and "~5" gives
    // -1; "~-1", which GetPresetFullName builds for a preset outside its list, gives -1 too.
    if (fullName.At(0) == u'~')
    {
        int32_t i = 1;
        bool negative = false;
        if (i < fullName.Length() && fullName.At(i) == u'-')
        {
            negative = true;
            ++i;
        }
        int64_t number = 0;
        for (; i < fullName.Length() && fullName.At(i) >= u'0' && fullName.At(i) <= u'9'; ++i)
        {
            number = number * 10 + (fullName.At(i) - u'0');
            // Further digits could only make the number larger, so stopping here loses nothing and
            // keeps a long row of digits from overflowing.
            if (number > count)
                break;
        }
        if (negative)
            number = -number;
        return number >= 0 && number < count ? int32_t(number) : -1;
    }
    // Walks down one folder per separator. "Bass~Deep~Sub" has them at 4 and 9, so Bass and then
    // Deep are entered and "Sub", from 10 on, is the preset's name.
    ZXMLNode* folder = &root;
    int32_t start = 0;
    for (;;)
    {
        const int32_t separator = fullName.Find(u'~', start);
        if (separator < 0)
            break;
        folder = FindFolder(*folder, fullName.Mid(start, separator - start));
        if (folder == nullptr)
            return -1;
        start = separator + 1;
    }
    ZXMLNode* preset = FindNamedPreset(*folder, fullName.Mid(start, fullName.Length() - start));
    if (preset == nullptr)
        return -1;
    // A preset can be in the tree and still be missing from the list, for example when its
    // randomizer folder was skipped.
    const auto found = std::find(list.begin(), list.end(), preset);
    return found == list.end() ? -1 : int32_t(found - list.begin());
}

ZString BuildPresetPath(const ZXMLNode& preset)
{
    ZString path = preset.GetAttributeText(ZPresetKeys::kName, ZString());
    // Goes upwards and puts each folder in front. The root, which has no parent, ends the loop and
    // adds no name, so the result fits FindPresetIndex.
    for (const ZXMLNode* parent = preset.GetParent(); parent != nullptr && parent->GetParent() != nullptr;
         parent = parent->GetParent())
        path = GetPresetFolderName(*parent) + ZString("~") + path;
    return path;
}

ZString GetPresetFullName(const ZXMLNode& preset, const ZPresetList& list)
{
    if (preset.FindAttribute(ZPresetKeys::kName) != nullptr)
        return BuildPresetPath(preset);
    // Without a name only the position identifies the preset, so the result holds for this list
    // alone.
    const auto found = std::find(list.begin(), list.end(), &preset);
    const int64_t index = found == list.end() ? -1 : int64_t(found - list.begin());
    return ZString("~") + ZString::FromInteger(index);
}

void CopySharedAttributes(const ZXMLNode& preset, ZXMLNode& settingsRoot)
{
    const ZXMLNode* parent = preset.GetParent();
    for (int32_t i = 0; i < ZPresetKeys::kSharedAttributeCount; ++i)
    {
        const ZXMLKey key(ZString("SharedAttribute") + ZString::FromInteger(i));
        const ZVariant* value = preset.FindAttribute(key);
        // The preset's own value goes before its folder's; folders further up are not asked.
        if (value == nullptr && parent != nullptr)
            value = parent->FindAttribute(key);
        // The first gap ends the copying: with 0, 1 and 3 present, 3 is not copied.
        if (value == nullptr)
            return;
        settingsRoot.SetAttribute(key, *value);
    }
}

void GetPresetSettingsDocument(const ZXMLNode& preset, ZXMLNode& out)
{
    // A plain preset is its own settings document; a compressed one carries that document in its
    // value.
    if (preset.FindAttribute(ZPresetKeys::kCompressed) == nullptr)
    {
        out.Assign(preset);
        return;
    }
    ZMemoryStream stream;
    preset.WriteValueTo(stream, true);
    stream.Seek(0, ZStream::kSeekStart);
    ZXMLDocument::Load(out, stream);
}

int32_t CountPresetsRecursive(const ZXMLNode& element)
{
    int32_t count = 0;
    // Goes into every child element, not only folders, and leaves out no randomizer folder, so the
    // count can exceed the length of a collected list.
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
        count += (IsPresetElement(*child) ? 1 : 0) + CountPresetsRecursive(*child);
    return count;
}

void FindMatchingPresets(ZXMLNode& folder, const ZSearchQuery& query, ZPresetList& out)
{
    ZPresetList all;
    CollectPresets(folder, all, true);
    // An empty query matches everything, in the collected order.
    if (query.GetAlternativeCount() == 0)
    {
        out.insert(out.end(), all.begin(), all.end());
        return;
    }
    ZString text;
    for (ZXMLNode* preset : all)
    {
        text = preset->GetAttributeText(ZPresetKeys::kName, ZString());
        // The space keeps the name's last word and the info's first from running together into a
        // false match.
        text += u' ';
        text += preset->GetAttributeText(ZPresetKeys::kInfo, ZString());
        if (query.Matches(text))
            out.push_back(preset);
    }
}
