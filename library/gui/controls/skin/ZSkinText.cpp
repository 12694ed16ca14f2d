/*
 * Loads a text with its font description and paints it aligned within the control. SetScale
 * selects the font face for a scale, and PaintText relies on that selection, so a scale change has
 * to go through SetScale.
 */
#include "library/gui/controls/skin/ZSkinText.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/io/xml/ZXMLNode.h"

ZSkinText::ZSkinText(ZControl* parent, const ZString& name) : ZControl(parent, name)
{
    SetControlType(ZControlType::NoBackground);
}

void ZSkinText::LoadFromXML(const ZXMLNode& node, ZImageRegistry*)
{
    font_.LoadFromXML(node);
    text_ = font_.TransformText(node.GetAttributeText("text", ZString()));
    const ZPoint size = ClampSkinSize(RequireSkinPair(node, "size"));
    SetBounds(GetX(), GetY(), size.x, size.y);
    // Selects a face at the scale already held, so the text can be painted before any outside call
    // to SetScale. The font must be loaded by then.
    SetScale(scale_);
}

void ZSkinText::SetScale(ZSkinScale scale)
{
    scale_ = scale;
    try
    {
        font_.GetFontForScale(scale);
    }
    catch (const ZException&)
    {
        // Without a face (not even Roboto) the text paints nothing.
    }
}

// Drawn as stored: the text was transformed when it loaded.
void ZSkinText::Paint(ZDrawer& drawer, const ZRect&) const { PaintText(drawer, text_); }

void ZSkinText::PaintText(ZDrawer& drawer, const ZString& text) const
{
    // Covers the case where SetScale found no face.
    if (text.IsEmpty() || !font_.GetFont().HasSelectedFace())
        return;
    const bool enabled = HasAnyFlag(GetStateBits(), ZControlState::Enabled);
    drawer.AlignedTextOut(font_.GetFont(), font_.GetTextRect(ZPoint{GetWidth(), GetHeight()}, scale_), text,
                          font_.layout, font_.GetPaintColor(enabled), ZBlendMode::AlphaBlend);
}
