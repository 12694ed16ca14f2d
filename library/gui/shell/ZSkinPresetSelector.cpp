#include "library/gui/shell/ZSkinPresetSelector.h"

#include "library/gui/window/ZInputEvent.h"
#include "library/params/presets/ZPresetManager.h"

namespace
{
ZSkinPresetSelector::WindowOpener g_presetsWindowOpener = nullptr;
}  // namespace

void ZSkinPresetSelector::SetWindowOpener(WindowOpener opener) { g_presetsWindowOpener = opener; }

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

bool ZSkinPresetSelector::OnInputEvent(const ZInputEvent& event)
{
    if (event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left && presets_ != nullptr &&
        g_presetsWindowOpener != nullptr)
    {
        g_presetsWindowOpener(*presets_, *this);
        return true;
    }
    return ZSkinText::OnInputEvent(event);
}
