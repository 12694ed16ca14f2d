/*
 * Builds checked paths for preset files, writes and reads the plug-in's state through them, and
 * switches between two snapshots of the host parameters. The active slot index ties both halves
 * together: it picks the parameter snapshot and, in each set's entry, the current folder and name.
 * Saving, loading, stepping and restoring add a set's entry when it is first needed, while the
 * getters add nothing. Saving and stepping record the new current preset last, after the file work
 * has succeeded, so an exception leaves the old one in place.
 */
#include "library/plugin/presets/ZPluginPresets.h"

#include "library/core/ZException.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/params/presets/ZFavoriteDirectories.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginDefinition.h"

#include <algorithm>

namespace
{
bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

ZString WithoutControlCharacters(const ZString& text)
{
    ZString out;
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] > 32)
            out += text[i];
    return out;
}
}  // namespace

// Both texts become folder names, so a bad one makes construction throw. Blanks vanish from the
// company only: "My Co" becomes "MyCo", while the product keeps its spaces.
ZPluginPresets::ZPluginPresets(ZAudioPlugin& plugin, const ZString& company, const ZString& product)
    : plugin_(plugin), company_(WithoutControlCharacters(company)), product_(product)
{
    // Tested after the clean-up, so a company made only of spaces also gets the fallback.
    if (company_.Length() == 0)
        company_ = ZString("Tallowby");
    if (product_.Length() == 0)
        product_ = plugin.GetName();
    CheckNameText(company_);
    CheckNameText(product_);
}

void ZPluginPresets::CheckNameText(const ZString& name)
{
    bool bad = name.Length() == 0 || name == ZString(".") || name == ZString("..");
    for (int32_t i = 0; i < name.Length() && !bad; ++i)
        bad = name[i] < 32 || IsSeparator(name[i]) || name[i] == u':';
    if (bad)
        throw ZException(ZString("Invalid preset name: ") + name);
}

void ZPluginPresets::CheckFolderText(const ZString& folder)
{
    bool bad = folder.Length() > 0 && IsSeparator(folder[0]);
    int32_t start = 0;
    // Runs one step past the last character so that the final component is checked too. "a/../b"
    // fails at the second separator, where start is 2 and the length is 2, and "a//b" fails on its
    // empty component. A single trailing separator passes, as does an empty folder text, because
    // an empty component is refused only before the end.
    for (int32_t i = 0; i <= folder.Length() && !bad; ++i)
    {
        if (i < folder.Length() && (folder[i] < 32 || folder[i] == u':'))
            bad = true;
        else if (i == folder.Length() || IsSeparator(folder[i]))
        {
            const int32_t length = i - start;
            const bool dot = length == 1 && folder[start] == u'.';
            const bool dots = length == 2 && folder[start] == u'.' && folder[start + 1] == u'.';
            bad = dot || dots || (length == 0 && i < folder.Length());
            start = i + 1;
        }
    }
    if (bad)
        throw ZException(ZString("Invalid preset folder: ") + folder);
}

ZString ZPluginPresets::GetPresetFolder(const ZString& presetID, bool common) const
{
    auto build = [&](bool shared)
    {
        ZString folder = CombinePath(GetSystemFolder(shared ? kFolderPublicDocuments : kFolderDocuments), company_);
        folder = CombinePath(folder, product_);
        if (presetID.Length() > 0)
            folder = CombinePath(folder, ZString("@") + presetID);
        return folder;
    };
    if (presetID.Length() > 0)
        CheckNameText(presetID);
    const ZString folder = build(common);
    // Seeding is tried only while the user folder is missing; once it exists, later changes in the
    // shared folder are not copied over.
    if (!common && !DirectoryExists(folder))
    {
        const ZString shared = build(true);
        try
        {
            CreateDirectoryPath(folder);
            if (DirectoryExists(shared) && !(shared == folder))
                CopyFileOrFolder(shared, folder);
        }
        catch (const ZException&)
        {
            // Seeding from the presets installed for all users is best effort.
        }
    }
    if (!DirectoryExists(folder))
        CreateDirectoryPath(folder);
    return folder;
}

ZString ZPluginPresets::GetPresetFileName(const ZString& folder, const ZString& name, const ZString& presetID) const
{
    CheckFolderText(folder);
    CheckNameText(name);
    return CombinePath(CombinePath(GetPresetFolder(presetID, false), folder), name + ZString(".preset"));
}

namespace
{
bool SameText(const ZString& a, const ZString& b)
{
    return a.Length() == b.Length() && a.CompareRegion(0, b, 0, 2147483647) == 0;
}
}  // namespace

// Read-only counterpart of GetSet: a known set without an entry reads as empty folders and the
// name "INIT", taken from one shared constant object. An ID that has no entry throws when there is
// no definition to check it against.
const ZPluginPresets::SetCurrent& ZPluginPresets::FindSet(const ZString& presetID) const
{
    for (const SetCurrent& set : sets_)
        if (SameText(set.id, presetID))
            return set;
    const ZPluginDefinition* definition = plugin_.GetDefinition();
    if (definition == nullptr)
        throw ZException(ZString("Unknown preset ID."));
    (void)definition->GetPresetByID(presetID);
    static const SetCurrent untouched;
    return untouched;
}

// The reference points into a vector, so it holds only until a call with a new ID appends an
// entry; fetch it again after such a call.
ZPluginPresets::SetCurrent& ZPluginPresets::GetSet(const ZString& presetID)
{
    for (SetCurrent& set : sets_)
        if (SameText(set.id, presetID))
            return set;
    const ZPluginDefinition* definition = plugin_.GetDefinition();
    if (definition == nullptr)
        throw ZException(ZString("Unknown preset ID."));
    SetCurrent added;
    // The definition's spelling names the set's folder, whatever case the caller used.
    added.id = definition->GetPresetIDName(definition->GetPresetByID(presetID));
    sets_.push_back(added);
    return sets_.back();
}

const ZString& ZPluginPresets::GetCurrentFolder(int32_t slot, const ZString& presetID) const
{
    // Only the lowest bit of slot counts, so 2 reads slot 0 and no value can index past the two
    // entries.
    return FindSet(presetID).folders[slot & 1];
}

const ZString& ZPluginPresets::GetCurrentName(int32_t slot, const ZString& presetID) const
{
    return FindSet(presetID).names[slot & 1];
}

void ZPluginPresets::SavePresetFile(const ZString& folder, const ZString& name, const ZString& presetID)
{
    SetCurrent& set = GetSet(presetID);
    const ZString path = GetPresetFileName(folder, name, set.id);
    const ZString directory = GetDirectoryPart(path);
    if (!DirectoryExists(directory))
        CreateDirectoryPath(directory);
    ZXMLNode root("preset");
    plugin_.SavePreset(root);
    ZXMLDocument::SaveXMLTextToFile(root, path, false);
    set.folders[active_] = folder;
    set.names[active_] = name;
}

void ZPluginPresets::LoadPresetFile(const ZString& presetID)
{
    const SetCurrent& set = GetSet(presetID);
    // A set whose current preset was never changed asks for INIT.preset directly in its folder.
    const ZString path = GetPresetFileName(set.folders[active_], set.names[active_], set.id);
    ZXMLNode root;
    ZXMLDocument::LoadFromFile(root, path);
    plugin_.ApplyPreset(root);
}

bool ZPluginPresets::FindSteppedPreset(const ZString& setFolder, bool mainSet, const ZString& currentFolder,
                                       const ZString& currentName, int32_t step, ZString& folder, ZString& name)
{
    ZFileTypeFilter filter;
    filter.AddGroup(ZString("Presets"), ZString("preset"));
    ZStringArray found;
    ZFile::GetFileList(kListFiles | kListRecursive, setFolder, setFolder, found, &filter);
    std::vector<ZString> files;
    for (int32_t i = 0; i < found.GetCount(); ++i)
        if (!mainSet || found[i].Find(u'@') < 0)
            files.push_back(found[i]);
    if (files.empty())
        return false;
    std::stable_sort(files.begin(), files.end(),
                     [](const ZString& a, const ZString& b) { return ComparePresetFilePaths(a, b) < 0; });

    const ZString current = currentFolder.Length() > 0 ? currentFolder + ZString("/") + currentName : currentName;
    const ZString currentFile = current + ZString(".preset");
    const int32_t n = int32_t(files.size());
    int32_t index = 0;
    for (int32_t i = 0; i < n; ++i)
        if (SameText(files[size_t(i)], currentFile))
        {
            // The remainder of a negative sum can be negative, so n is added and the remainder
            // taken again: with n = 3, i = 0 and step = -1 the values are -1, 2 and 2. The sum is
            // 64-bit because a large step could overflow 32 bits.
            index = int32_t(((int64_t(i) + step) % n + n) % n);
            break;
        }
    const ZString& chosen = files[size_t(index)];
    // The listed path is split back into the two texts a set stores: "Bass/Deep.preset" gives
    // "Bass" and "Deep", and a file without a slash gets an empty folder.
    const int32_t slash = chosen.FindLastChar(u'/');
    const ZString chosenFolder = slash < 0 ? ZString() : chosen.Left(slash);
    const ZString chosenName = GetFileTitle(chosen);
    // Checked before anything changes: a file name the preset texts refuse is never made current.
    CheckFolderText(chosenFolder);
    CheckNameText(chosenName);
    folder = chosenFolder;
    name = chosenName;
    return true;
}

bool ZPluginPresets::StepPreset(int32_t step, const ZString& presetID)
{
    SetCurrent& set = GetSet(presetID);
    ZString chosenFolder, chosenName;
    if (!FindSteppedPreset(GetPresetFolder(set.id, false), set.id.Length() == 0, set.folders[active_],
                           set.names[active_], step, chosenFolder, chosenName))
        return false;
    const ZString path = GetPresetFileName(chosenFolder, chosenName, set.id);
    ZXMLNode root;
    ZXMLDocument::LoadFromFile(root, path);
    plugin_.ApplyPreset(root);
    set.folders[active_] = chosenFolder;
    set.names[active_] = chosenName;
    return true;
}

void ZPluginPresets::SetCurrentPreset(int32_t slot, const ZString& folder, const ZString& name, const ZString& presetID)
{
    // Both texts are checked before GetSet, so a refused one neither changes nor adds an entry.
    CheckFolderText(folder);
    CheckNameText(name);
    SetCurrent& set = GetSet(presetID);
    set.folders[slot & 1] = folder;
    set.names[slot & 1] = name;
}

void ZPluginPresets::CaptureABSlot()
{
    const int32_t count = plugin_.GetHostParameterCount();
    ZArray<double>& slot = values_[active_];
    slot.SetCount(count);
    for (int32_t i = 0; i < count; ++i)
        slot[i] = plugin_.GetParameter(i)->GetNormalized();
    // Without this copy the other slot would still be empty at the first switch. The flag then
    // stays set, so later captures leave the other slot alone.
    if (!otherInitialised_)
    {
        values_[1 - active_] = slot;
        otherInitialised_ = true;
    }
}

void ZPluginPresets::ApplyABSlot()
{
    const ZArray<double>& slot = values_[active_];
    // Limited to the shorter count: a slot that was never captured holds no values and changes
    // nothing, and parameters past the stored count keep their live values.
    const int32_t count = std::min(slot.GetCount(), plugin_.GetHostParameterCount());
    for (int32_t i = 0; i < count; ++i)
    {
        ZParameter* parameter = plugin_.GetParameter(i);
        parameter->SetNormalized(slot[i]);
        parameter->SetEffectiveNormalized(slot[i]);
    }
    if (plugin_.GetAdapter() != nullptr)
        plugin_.GetAdapter()->SendAllAutomation();
}

void ZPluginPresets::ToggleAB()
{
    // The capture must come before the index flips, or the live values would overwrite the slot
    // being switched to. After the flip, ApplyABSlot reads that other slot through the same index.
    CaptureABSlot();
    active_ = 1 - active_;
    ApplyABSlot();
}

void ZPluginPresets::CopyAB()
{
    // Captured first, so the copy holds the live values and not those of the last capture. The
    // active slot and the live parameters stay as they are.
    CaptureABSlot();
    values_[1 - active_] = values_[active_];
    for (SetCurrent& set : sets_)
    {
        set.folders[1 - active_] = set.folders[active_];
        set.names[1 - active_] = set.names[active_];
    }
}
