/*
 * Supplies fonts and colours to a drawer that has no style, through a scoped loan that ends with
 * the Lend object. Fonts are chosen at the first request and then kept.
 */
#include "library/gui/analysers/ZAnalyserLook.h"

#include "library/gui/draw/ZDrawer.h"

namespace
{
constexpr double kFontPixels[3] = {11.0, 9.0, 16.0};
}  // namespace

ZAnalyserLook::Lend::Lend(ZDrawer& drawer, ZAnalyserLook& look, const ZControl* control) : drawer_(drawer)
{
    // Only a loan made here is undone by the destructor, so a style the drawer already had,
    // including one from an outer Lend, stays in place.
    if (drawer.GetStyle() == nullptr)
    {
        drawer.SetStyle(&look, control);
        lent_ = true;
    }
}

ZAnalyserLook::Lend::~Lend()
{
    if (lent_)
        drawer_.SetStyle(nullptr, nullptr);
}

const ZGlyphLayout* ZAnalyserLook::GetFont(ZFontSlot slot, const ZControl*, ZControlState)
{
    if (!fontsChosen_)
    {
        for (size_t k = 0; k < fonts_.size(); ++k)
        {
            ZFontSpec spec;
            spec.family = ZString("Roboto");
            spec.height = -kFontPixels[k];
            fonts_[k].SelectWithFallback(spec);
        }
        fontsChosen_ = true;
    }
    if (slot == ZFontSlot::Small)
        return &fonts_[1];
    // Relies on the slot order: Large1 and later share the 16 pixel face.
    return slot >= ZFontSlot::Large1 ? &fonts_[2] : &fonts_[0];
}

ZColor ZAnalyserLook::GetColor(int32_t index, const ZControl*, ZControlState)
{
    switch (index)
    {
    case 0:
        return ZColor(0xFFD8DEE6u);
    case 1:
        return ZColor(0xFFE8ECF2u);
    default:
        return ZColor(0x40FFFFFFu);
    }
}
