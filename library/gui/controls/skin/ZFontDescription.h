#pragma once
// ZFontDescription: the font and text style a skinned control paints its texts with, read from its skin node
// ("font", "fontheight", ... "color"), optionally through a font template (the sibling element "font" + the
// "fonttemplate" name), and the font it selects for the window scale. The control embeds one per text it
// paints. GUI thread only.
//
//   ZFontDescription text;
//   text.LoadFromXML(node);                  // when the skin loads
//   text.GetFontForScale(scale);             // when the scale is set (a face only when it moved)
//   text.PaintText(drawer, value, sizePx, scale, enabled);   // in Paint

#include "library/core/strings/ZString.h"
#include "library/gui/controls/skin/ZSkinAttributes.h"
#include "library/gui/text/ZFont.h"

#include <cstdint>

class ZDrawer;
class ZXMLNode;

class ZFontDescription;
// GetFontForScale for a control's scale change: a face the system cannot give (not even Roboto) leaves the text
// unpainted instead of failing the editor's scale change. True when a face is selected.
bool SelectSkinFont(ZFontDescription& font, ZSkinScale scale);

class ZFontDescription
{
public:
    ZFontDescription();
    ZFontDescription(const ZFontDescription&) = delete;
    ZFontDescription& operator=(const ZFontDescription&) = delete;
    ~ZFontDescription();

    // Every attribute from the node, else from the template element, else its default (nothing of an earlier
    // load is kept); the disabled alpha from the template element when there is one. Never throws. The font
    // keeps its face until the next GetFontForScale finds the scale moved.
    void LoadFromXML(const ZXMLNode& node);
    // Selects the face for the scale when none is selected or the scale moved by 1e-10 or more (a face the
    // system lacks falls back to "Roboto"; a failure of that passes the ZException on), then sets the spacing,
    // vertical shift and space for the scale.
    void GetFontForScale(ZSkinScale scale);
    // The text as it is painted: " # " to a blank, '^' to a line break, upper case, space characters to line
    // breaks, units removed (from the first blank on), decimals removed (a '.' up to the next blank).
    ZString TransformText(const ZString& text) const;

    // The colour a text paints with: the description's, its alpha lowered by the disabled alpha when disabled.
    ZColor GetPaintColor(bool enabled) const;
    // The control's rectangle (device pixels) moved by the scaled shift.
    ZRect GetTextRect(ZPoint sizePx, ZSkinScale scale) const;
    // Transforms the text and paints it in the text rectangle with the layout flags (alpha blended). Nothing
    // without a selected face.
    void PaintText(ZDrawer& drawer, const ZString& text, ZPoint sizePx, ZSkinScale scale, bool enabled) const;

    const ZFont& GetFont() const { return font_; }
    ZFont& GetFont() { return font_; }

    // Members, in the order the description lists them.
    bool spaceIsNewline = false;
    bool upperCase = false;
    bool removeUnits = false;
    bool removeDecimals = false;
    ZString spaceCharacters;
    ZString face;
    double height = 20;
    double width = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    double characterSpacing = 0;  // pixels
    int32_t verticalShift = 0;  // pixels
    int32_t verticalSpace = 0;  // pixels
    ZColor color{0xFF000000u};
    ZTextFlags layout = ZTextFlags::Centre | ZTextFlags::VerticalCentre;
    ZPoint shift;  // pixels
    uint8_t disabledAlpha = 30;

    // "Left" 8, "Center" 9, "Right" 10 (any case); anything else 9.
    static ZTextFlags ParseLayout(const ZString& name);

private:
    ZSkinScale cachedScale_{0, 0};
    ZFont font_;
};
