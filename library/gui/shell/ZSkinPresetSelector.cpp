/*
 * Shows the current preset name of one preset set and turns left clicks into opening the presets
 * window or randomising. The class keeps no copy of the name: the manager's event only invalidates
 * the control, and the next Paint fetches the text again through GetShownName and GetCurrentText.
 * The window opener is a single pointer shared by all selectors, null until SetWindowOpener sets
 * it.
 */
#include "library/gui/shell/ZSkinPresetSelector.h"

#include "library/core/ZException.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginDefinition.h"

namespace
{
ZSkinPresetSelector::WindowOpener g_presetsWindowOpener = nullptr;

// The folders of a preset manager's current preset id ("Halls~Small~Warm": Halls/Small); none for an index id.
ZString FolderOfPresetID(const ZString& id)
{
    const int32_t last = id.FindLastChar(u'~');
    // A '~' at position 0 has no folder text before it, so it counts as no folder.
    if (last <= 0)
        return ZString();
    ZString folder;
    for (int32_t i = 0; i < last; ++i)
        folder += id[i] == u'~' ? u'/' : id[i];
    return folder;
}
}  // namespace

void ZSkinPresetSelector::SetWindowOpener(WindowOpener opener) { g_presetsWindowOpener = opener; }

ZSkinPresetSelector::ZSkinPresetSelector(ZControl* parent, const ZString& name, ZAudioPlugin& plugin,
                                         const ZString& presetID)
    : ZSkinText(parent, name), plugin_(plugin), presetID_(presetID), presets_(plugin.GetHostPresets())
{
    // The manager is fetched once, so it must stay the same live object until the destructor
    // disconnects from it.
    if (presets_ != nullptr)
        presets_->OnCurrentPresetChanged().Connect(this, &ZSkinPresetSelector::OnCurrentPresetChanged);
}

ZSkinPresetSelector::~ZSkinPresetSelector()
{
    if (presets_ != nullptr)
        presets_->OnCurrentPresetChanged().Disconnect(this);
}

ZString ZSkinPresetSelector::GetCurrentText() const
{
    if (!presetID_.IsEmpty())
        return plugin_.GetCurrentPresetName(presetID_);
    if (presets_ == nullptr)
        return ZString();
    const ZCurrentPreset& current = presets_->GetCurrentPreset();
    ZPluginDefinition* definition = plugin_.GetDefinition();
    const bool foldersShown = definition != nullptr && definition->GetInteger(ZXMLKey("presetfoldersshow"), 0) != 0;
    // An unnamed preset gets no folder either, so a folder never stands alone. Name "Warm" with
    // the id above gives "Halls/Small / Warm".
    const ZString folder = foldersShown && !current.name.IsEmpty() ? FolderOfPresetID(current.id) : ZString();
    return folder.IsEmpty() ? current.name : folder + ZString(" / ") + current.name;
}

ZString ZSkinPresetSelector::GetShownName() const
{
    try
    {
        return GetFontDescription().TransformText(GetCurrentText());
    }
    catch (const ZException&)
    {
        // A set the definition no longer knows names nothing.
        return ZString();
    }
}

void ZSkinPresetSelector::Paint(ZDrawer& drawer, const ZRect&) const { PaintText(drawer, GetShownName()); }

bool ZSkinPresetSelector::OnInputEvent(const ZInputEvent& event)
{
    if (event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left)
    {
        // Alt on the main set is not handled here, so it falls through and acts as a plain click.
        if (!presetID_.IsEmpty() && (event.modifiers & kModifierAlt) != 0)
        {
            try
            {
                plugin_.RandomizeMultiParameters(presetID_, (event.modifiers & kModifierCtrl) != 0);
            }
            catch (const ZException&)
            {
                // The builder refused a selector of an unknown set: a set gone since randomises nothing.
            }
            return true;
        }
        // Without an opener the click goes on to the base class instead of being consumed.
        if (g_presetsWindowOpener != nullptr)
        {
            g_presetsWindowOpener(*this);
            return true;
        }
    }
    return ZSkinText::OnInputEvent(event);
}
