/*
 * Stretches one skin picture over the whole control. Loading takes the control's size from the
 * picture; painting then chooses the list and opacity for the enabled state and a variant for the
 * current width.
 */
#include "library/gui/controls/skin/ZSkinImage.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"

ZSkinImage::ZSkinImage(ZControl* parent, const ZString& name) : ZControl(parent, name)
{
    SetControlType(ZControlType::Static);
    SetMouseTransparent(true);
}

ZSkinImage::~ZSkinImage() = default;

void ZSkinImage::LoadFromXML(const ZXMLNode& node, ZImageRegistry* images)
{
    const ZColorAdjustments neutral;
    LoadSkinImage(image_, node, "image", images, neutral);
    LoadSkinImage(imageDisabled_, node, "imagedisabled", images, neutral);
    // The cast keeps the low eight bits, so 256 would become 0, fully transparent.
    alpha_ = uint8_t(ReadSkinInteger(node, "alpha", 255));
    disabledAlpha_ = ReadSkinDisabledAlpha(node);
    const ZPoint size = ClampSkinSize(NaturalSkinSize(image_.GetCount() > 0 ? image_ : imageDisabled_));
    SetSize(size.x, size.y);
}

void ZSkinImage::Paint(ZDrawer& drawer, const ZRect&) const
{
    const int32_t w = GetWidth(), h = GetHeight();
    if (w < 1 || h < 1)
        return;
    const bool enabled = HasAnyFlag(GetStateBits(), ZControlState::Enabled);
    const ZSkinImageLayer layer = ChooseSkinImage(image_, &imageDisabled_, enabled, disabledAlpha_);
    if (layer.list == nullptr)
        return;
    const ZBitmap* variant = SelectSkinVariant(*layer.list, w, true);
    if (variant == nullptr)
        return;
    // Rectangles include their last pixel: a width of 100 runs from 0 to 99. The layer's opacity
    // and the skin's own are combined into one.
    drawer.StretchBlt(ZRect{0, 0, w - 1, h - 1}, *variant, WholeSkinRect(*variant),
                      CombineSkinAlpha(layer.alpha, alpha_), ZBlendMode::AlphaBlend);
}
