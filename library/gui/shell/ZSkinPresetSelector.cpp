#include "library/gui/shell/ZSkinPresetSelector.h"

#include "library/params/presets/ZPresetManager.h"

ZSkinPresetSelector::ZSkinPresetSelector(ZControl* parent, const ZString& name, ZPresetManager* presets)
    : ZSkinText(parent, name), presets_(presets)
{
    if (presets_ != nullptr)
        presets_->OnCurrentPresetChanged().Connect(this, &ZSkinPresetSelector::OnCurrentPresetChanged);
}

ZSkinPresetSelector::~ZSkinPresetSelector()
{
    if (presets_ != nullptr)
        presets_->OnCurrentPresetChanged().Disconnect(this);
}

ZString ZSkinPresetSelector::GetShownName() const
{
    return presets_ != nullptr ? GetFontDescription().TransformText(presets_->GetCurrentPreset().name) : ZString();
}

void ZSkinPresetSelector::Paint(ZDrawer& drawer, const ZRect&) const { PaintText(drawer, GetShownName()); }
