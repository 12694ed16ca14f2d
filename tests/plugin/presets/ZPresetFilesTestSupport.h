#pragma once
// A plug-in with preset files: a gain plug-in whose definition knows the preset set "drums" and keeps every set's
// current preset, and whose files are ZPluginPresets' under the sandbox's documents folder (company "Tallowby",
// the product name given). Each file keeps the level.
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "library/plugin/presets/ZPluginPresets.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace testsupport
{
class PresetFilesPlugin : public GainPlugin
{
public:
    explicit PresetFilesPlugin(const char* product) : files_(*this, ZString("Tallowby"), ZString(product))
    {
        auto definition = std::make_unique<ZPluginDefinition>();
        definition->AddPresetID(ZString("drums"));
        SetDefinition(std::move(definition));
        Initialize();
        // Each test starts without files.
        std::filesystem::remove_all(files_.GetPresetFolder(ZString(), false).ToUTF8String());
    }

    ZString GetPresetFolder(const ZString& presetID) override
    {
        return files_.GetPresetFolder(Spelling(presetID), false);
    }
    void SavePresetFile(const ZString& folder, const ZString& name, const ZString& presetID) override
    {
        const ZString path = files_.GetPresetFileName(folder, name, Spelling(presetID));
        if (!DirectoryExists(GetDirectoryPart(path)))
            CreateDirectoryPath(GetDirectoryPart(path));
        ZXMLNode root(ZString("preset"));
        SavePreset(root);
        ZXMLDocument::SaveXMLTextToFile(root, path, false);
        ZPluginDefinition& d = *GetDefinition();
        const int32_t k = d.GetPresetByID(presetID);
        d.GetPresetFolders(d.GetActiveSlot())[k] = folder;
        d.GetPresetNames(d.GetActiveSlot())[k] = name;
    }
    void LoadPresetFile(const ZString& presetID) override
    {
        const ZString path = files_.GetPresetFileName(GetCurrentPresetFolder(presetID), GetCurrentPresetName(presetID),
                                                      Spelling(presetID));
        ZXMLNode root;
        ZXMLDocument::LoadFromFile(root, path);
        ApplyPreset(root);
        ++loads;
    }

    // A preset file of the set with the level (saved through the plug-in, whose level it leaves).
    void Save(const char* folder, const char* name, double value, const char* set = "drums")
    {
        const double before = level.GetNormalized();
        level.SetNormalized(value);
        SavePresetFile(ZString(folder), ZString(name), ZString(set));
        level.SetNormalized(before);
    }
    // The file's path in the set's folder.
    std::filesystem::path FileOf(const char* folder, const char* name, const char* set = "drums")
    {
        return files_.GetPresetFileName(ZString(folder), ZString(name), Spelling(ZString(set))).ToUTF8String();
    }
    void SetCurrent(const char* folder, const char* name, const char* set = "drums")
    {
        ZPluginDefinition& d = *GetDefinition();
        const int32_t k = d.GetPresetByID(ZString(set));
        d.GetPresetFolders(d.GetActiveSlot())[k] = ZString(folder);
        d.GetPresetNames(d.GetActiveSlot())[k] = ZString(name);
    }

    int loads = 0;

private:
    ZString Spelling(const ZString& presetID) const
    {
        const ZPluginDefinition& d = *GetDefinition();
        return d.GetPresetIDName(d.GetPresetByID(presetID));
    }
    ZPluginPresets files_;
};
}  // namespace testsupport
