/*
 * Lets a panel's parameters be stored and loaded as a preset by handing the header to the owner's
 * part store; the context's mode selects the direction.
 */
#include "library/params/presets/ZGroupPresetManager.h"

#include "library/core/ZException.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <memory>
#include <optional>

bool ZPresetManagerPluginGroupBase::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent,
                                                bool silent, const ZString& proposedName)
{
    ZAudioPluginRoot* owner = header_.GetOwner();
    if (owner == nullptr)
        return false;
    // Naming comes first because it can be cancelled, and nothing of the group is written then.
    if (!ZPresetable::StorePreset(element, presetIndex, parent, silent, proposedName))
        return false;
    ZStoreContext context{ZStoreContext::kSaving, &element};
    return owner->StoreParts(&header_, context);
}

bool ZPresetManagerPluginGroupBase::LoadPreset(ZXMLNode& element)
{
    ZAudioPluginRoot* owner = header_.GetOwner();
    if (owner == nullptr)
        return false;
    // As a state load: the audio thread skips its blocks while the group changes.
    auto* plugin = dynamic_cast<ZAudioPluginBase*>(owner);
    // Declared outside the block below so that the locks last until the function returns, covering
    // the after-load calls; they are released in reverse order.
    std::optional<ZLockGuard> processing, block;
    if (plugin != nullptr)
    {
        processing.emplace(ZLockGuard::Wait(plugin->GetProcessingLock()));
        block.emplace(ZLockGuard::Wait(plugin->GetBlockLock()));
    }
    bool result = false;
    // Failures end here instead of passing on, so the after-load calls below still run for
    // parameters that were changed before the failure.
    try
    {
        ZStoreContext context{0, &element};
        result = owner->StoreParts(&header_, context);
    }
    catch (const ZException&)
    {
        result = false;
    }
    catch (...)
    {
        LogSystemException("ZPresetManagerPluginGroupBase::LoadPreset");
        result = false;
    }
    if (plugin != nullptr)
    {
        plugin->OnStateLoaded();
        plugin->OnStateLoadedGUI();
    }
    return result;
}

ZGroupPresetManager::ZGroupPresetManager(ZPanelParameter& header, const ZString& baseName, int32_t option)
    : groupTarget_(header, option)
{
    // Done in the body because the base class is constructed before groupTarget_ exists.
    SetTarget(&groupTarget_, nullptr, baseName, ZString());
}

ZGroupPresetManager& ZGroupPresetManager::Attach(ZPanelParameter& header, const ZString& baseName, int32_t option)
{
    auto manager = std::make_unique<ZGroupPresetManager>(header, baseName, option);
    // The reference stays valid after the move, which hands over the pointer and leaves the object
    // in place.
    ZGroupPresetManager& attached = *manager;
    header.SetPresetManager(std::move(manager));
    return attached;
}
