/*
 * Turns a font element into a selected font and paints text with it. LoadFromXML fills the fields,
 * GetFontForScale or SelectSkinFont then selects a face into font_ for a scale, and PaintText uses
 * that face. The face is kept between calls together with the scale it was selected for, while
 * text, colour and rectangle are worked out anew at each paint.
 */
#include "library/gui/controls/skin/ZFontDescription.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/xml/ZXMLNode.h"

#include <cmath>

namespace
{
// Where an attribute comes from: the node, else the template element.
const ZVariant* FindWithTemplate(const ZXMLNode& node, const ZXMLNode* templateNode, const ZXMLKey& key)
{
    if (const ZVariant* own = node.FindAttribute(key))
        return own;
    return templateNode != nullptr ? templateNode->FindAttribute(key) : nullptr;
}

ZString TextOf(const ZVariant* attribute, const ZString& defaultText)
{
    return attribute != nullptr ? attribute->ToString() : defaultText;
}
}

ZFontDescription::ZFontDescription() : spaceCharacters(" "), face("Roboto") {}

ZFontDescription::~ZFontDescription() { font_.Clear(); }

ZTextFlags ZFontDescription::ParseLayout(const ZString& name)
{
    // Left has no flag of its own here: it is the absence of Right and Centre. Names other than
    // these two, the empty one included, centre the text.
    if (name.CompareNoCase(ZString("Left")) == 0)
        return ZTextFlags::VerticalCentre;
    if (name.CompareNoCase(ZString("Right")) == 0)
        return ZTextFlags::Right | ZTextFlags::VerticalCentre;
    return ZTextFlags::Centre | ZTextFlags::VerticalCentre;
}

void ZFontDescription::LoadFromXML(const ZXMLNode& node)
{
    const ZXMLNode* templateNode = nullptr;
    // A fonttemplate of "2" names the sibling element "font2". Attributes missing on the node come
    // from there, then from the defaults; the template's own fonttemplate is not followed.
    if (const ZVariant* name = node.FindAttribute("fonttemplate"))
        if (const ZXMLNode* parent = node.GetParent())
            templateNode = parent->FindSubItem(ZString("font") + name->ToString());

    const auto text = [&](const ZXMLKey& key, const ZString& defaultText)
    { return TextOf(FindWithTemplate(node, templateNode, key), defaultText); };
    const auto real = [&](const ZXMLKey& key, double defaultValue)
    {
        const ZVariant* attribute = FindWithTemplate(node, templateNode, key);
        return attribute != nullptr ? attribute->ToDouble() : defaultValue;
    };
    const auto integer = [&](const ZXMLKey& key)
    {
        const ZVariant* attribute = FindWithTemplate(node, templateNode, key);
        return attribute != nullptr ? attribute->ToInt32() : 0;
    };

    face = text("font", ZString("Roboto"));
    height = real("fontheight", 20);
    width = real("fontwidth", 0);
    bold = uint8_t(integer("fontbold"));
    italic = uint8_t(integer("fontitalic"));
    characterSpacing = real("fontspacebetweenchars", 0);
    verticalShift = integer("fontverticalshift");
    verticalSpace = integer("fontverticalspace");
    shift = ParseSkinPair(text("fontshift", ZString()));
    upperCase = integer("uppercase") != 0;
    removeUnits = integer("removeunits") != 0;
    removeDecimals = integer("removedecimals") != 0;
    spaceIsNewline = integer("spaceisnewline") != 0;
    spaceCharacters = text("spacechars", ZString(" "));
    layout = ParseLayout(text("fontlayout", ZString()));
    color = ZColor::FromHexString(text("color", ZString("000000FF")));
    disabledAlpha = ReadSkinDisabledAlpha(templateNode != nullptr ? *templateNode : node);
}

void ZFontDescription::GetFontForScale(ZSkinScale scale)
{
    const bool sameScale = std::fabs(scale.x - cachedScale_.x) < 1e-10 && std::fabs(scale.y - cachedScale_.y) < 1e-10;
    // A new face is selected only when there is none or a scale factor moved by 1e-10 or more.
    if (!font_.HasSelectedFace() || !sameScale)
    {
        cachedScale_ = scale;
        ZFontSpec spec;
        spec.family = face;
        spec.bold = bold != 0;
        spec.italic = italic != 0;
        spec.anyStyle = true;
        spec.height = height * scale.y;
        spec.width = width * scale.x;
        try
        {
            font_.Select(spec);
        }
        catch (const ZException&)
        {
            // A family that cannot be selected falls back to Roboto at the same size and style. If
            // that throws too, the exception reaches the caller; SelectSkinFont turns it into a
            // cleared font and false.
            spec.family = ZString("Roboto");
            font_.Select(spec);
        }
    }
    // Spacing is passed in 64ths, so 2 at a horizontal scale of 1.5 becomes 192; the two vertical
    // values are rounded to whole numbers. All three are set on each call, even when the face is
    // kept.
    font_.SetSpacing(int32_t(std::lrint(float(scale.x * characterSpacing) * 64.0f)));
    font_.SetVerticalShift(int32_t(std::lrint(double(verticalShift) * scale.y)));
    font_.SetVerticalSpace(int32_t(std::lrint(double(verticalSpace) * scale.y)));
}

bool SelectSkinFont(ZFontDescription& font, ZSkinScale scale)
{
    try
    {
        font.GetFontForScale(scale);
    }
    catch (const ZException&)
    {
        font.GetFont().Clear();
    }
    return font.GetFont().HasSelectedFace();
}

ZString ZFontDescription::TransformText(const ZString& text) const
{
    ZString result = ZCaptionData::PrepareText(text);
    result.ReplaceChar(u'^', u'\n');
    if (upperCase)
        result.MakeUpperAscii();
    // This runs before the units are cut: with a blank among spaceCharacters, removeUnits finds no
    // blank afterwards and the words all stay.
    if (spaceIsNewline)
        result.ReplaceEachCharOf(spaceCharacters, ZString("\n"));
    if (removeUnits)
    {
        const int32_t blank = result.Find(u' ');
        if (blank >= 0)
            result = result.Left(blank);
    }
    if (removeDecimals)
    {
        const int32_t point = result.Find(u'.');
        if (point >= 0)
        {
            // The cut ends at the next blank or at the end of the text: "12.50 dB" becomes "12 dB"
            // and "12.50" becomes "12".
            const int32_t blank = result.Find(u' ', point);
            result.ReplaceRange(point, (blank < 0 ? result.Length() : blank) - point, ZString());
        }
    }
    return result;
}

ZColor ZFontDescription::GetPaintColor(bool enabled) const
{
    return enabled ? color : DisabledSkinColor(color, disabledAlpha);
}

ZRect ZFontDescription::GetTextRect(ZPoint sizePx, ZSkinScale scale) const
{
    // The shift moves the rectangle without shrinking it: a width of 100 with a scaled shift of 5
    // covers 5..104, both edges included.
    const int32_t left = ScaleSkinLength(shift.x, scale.x);
    const int32_t top = ScaleSkinLength(shift.y, scale.y);
    // A huge size or shift saturates instead of wrapping.
    return ZRect{left, top, SaturateSkinPx(int64_t(sizePx.x) - 1 + left), SaturateSkinPx(int64_t(sizePx.y) - 1 + top)};
}

void ZFontDescription::PaintText(ZDrawer& drawer, const ZString& text, ZPoint sizePx, ZSkinScale scale,
                                 bool enabled) const
{
    // Being const, this cannot select a face itself, so one must have been selected beforehand or
    // nothing is drawn.
    if (!font_.HasSelectedFace())
        return;
    drawer.AlignedTextOut(font_, GetTextRect(sizePx, scale), TransformText(text), layout, GetPaintColor(enabled),
                          ZBlendMode::AlphaBlend);
}
