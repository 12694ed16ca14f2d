#include "library/plugin/presets/ZPluginPresets.h"

#include "library/core/ZException.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/plugin/ZAudioPlugin.h"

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

ZPluginPresets::ZPluginPresets(ZAudioPlugin& plugin, const ZString& company, const ZString& product)
    : plugin_(plugin), company_(WithoutControlCharacters(company)), product_(product)
{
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

void ZPluginPresets::SavePresetFile(const ZString& folder, const ZString& name)
{
    const ZString path = GetPresetFileName(folder, name, ZString());
    const ZString directory = GetDirectoryPart(path);
    if (!DirectoryExists(directory))
        CreateDirectoryPath(directory);
    ZXMLNode root("preset");
    plugin_.SavePreset(root);
    ZXMLDocument::SaveXMLTextToFile(root, path, false);
    folders_[active_] = folder;
    names_[active_] = name;
}

void ZPluginPresets::LoadPresetFile()
{
    const ZString path = GetPresetFileName(folders_[active_], names_[active_], ZString());
    ZXMLNode root;
    ZXMLDocument::LoadFromFile(root, path);
    plugin_.ApplyPreset(root);
}

void ZPluginPresets::SetCurrentPreset(int32_t slot, const ZString& folder, const ZString& name)
{
    CheckFolderText(folder);
    CheckNameText(name);
    folders_[slot & 1] = folder;
    names_[slot & 1] = name;
}

void ZPluginPresets::CaptureABSlot()
{
    const int32_t count = plugin_.GetHostParameterCount();
    ZArray<double>& slot = values_[active_];
    slot.SetCount(count);
    for (int32_t i = 0; i < count; ++i)
        slot[i] = plugin_.GetParameter(i)->GetNormalized();
    if (!otherInitialised_)
    {
        values_[1 - active_] = slot;
        otherInitialised_ = true;
    }
}

void ZPluginPresets::ApplyABSlot()
{
    const ZArray<double>& slot = values_[active_];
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
    CaptureABSlot();
    active_ = 1 - active_;
    ApplyABSlot();
}

void ZPluginPresets::CopyAB()
{
    CaptureABSlot();
    values_[1 - active_] = values_[active_];
    folders_[1 - active_] = folders_[active_];
    names_[1 - active_] = names_[active_];
}
