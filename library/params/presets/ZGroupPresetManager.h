#pragma once
// Presets of one panel of a plug-in: the settings its header parameter heads (the header and the parameters after
// it up to the next section header), stored and loaded through the owner's part store in a preset document of
// their own, beside the plug-in's presets. The header owns its manager; a second manager replaces the first.
//
//   ZGroupPresetManager::Attach(late.late, ZString("ZDeepverbLate"), 39);
//
// GUI thread only. A group load takes the owner's processing and block locks (when the owner is a plug-in) and
// runs its after-load operations with them held, as a state load does.
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"

#include <cstdint>

class ZPanelParameter;

// The target of a group's presets: the panel its header heads.
class ZPresetManagerPluginGroupBase : public ZPresetable
{
public:
    ZPresetManagerPluginGroupBase(ZPanelParameter& header, int32_t option) : header_(header), option_(option) {}

    // Names the preset (as every target does), then stores the group into it; false without an owner, when
    // naming was cancelled or when the owner's part store refuses the header.
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override;
    // Loads the group from the preset; false without an owner or when the part store fails (a failure other than
    // a ZException is logged). The owner's after-load operations run in every case an owner exists.
    bool LoadPreset(ZXMLNode& element) override;

    ZPanelParameter& GetHeader() const { return header_; }
    int32_t GetOption() const { return option_; }

private:
    ZPanelParameter& header_;
    int32_t option_;
};

class ZGroupPresetManager : public ZPresetManager
{
public:
    ZGroupPresetManager(ZPanelParameter& header, const ZString& baseName, int32_t option);

    // A manager for header's group, which the header then owns (deleting the one it had); returns it.
    static ZGroupPresetManager& Attach(ZPanelParameter& header, const ZString& baseName, int32_t option);

    ZPresetManagerPluginGroupBase& GetGroupTarget() { return groupTarget_; }

private:
    ZPresetManagerPluginGroupBase groupTarget_;
};
