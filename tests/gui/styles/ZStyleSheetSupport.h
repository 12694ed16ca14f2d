#pragma once
// The style's contact sheet: every control type painted from its element of the built-in "zstyle" in each of the
// seven states, at a scale and in a colour scheme. Test controls stand in for the control families: they carry the
// values the style reads (a tracker's value, a knob's label and value text, a check state, a scroll bar's thumb)
// and paint a caption text the way a captioned control does. The golden tests compare sheets with the pictures in
// tests/gui/styles/golden; AUROVANE_STYLE_SHEET=<file.png> writes the documentation sheet (`make style-sheet`).

#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyledControls.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/text/ZFont.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZLibraryGlobals.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace stylesheet
{
// A control of a type with a caption, a value (or an interval), a check state, a scroll bar thumb, a progress.
class ZSheetControl : public ZControl,
                      public ZStyledValue,
                      public ZStyledCheck,
                      public ZStyledScrollBar,
                      public ZStyledProgress
{
public:
    ZSheetControl(ZControl* parent, ZControlType type, ZTexturedStyle& style)
        : ZControl(parent, ZString("sheet")), style_(&style)
    {
        SetControlType(type);
    }

    ZString text;  // the caption (a tracker's value text, a knob's value text)
    ZString label;  // a knob's label
    bool hasValue = true;
    double value = 0.35;
    double defaultValue = 0;
    bool interval = false;
    double maximum = 0.8;
    int32_t checkState = 1;
    bool radio = false;
    double progress = 0.6;

    bool HasValueObject() const override { return hasValue; }
    double GetNormalizedStep() const override { return value; }
    double GetDefaultNormalized() const override { return defaultValue; }
    bool HasMaximumObject() const override { return interval; }
    double GetMaximumNormalizedStep() const override { return maximum; }
    ZString GetLabelText() const override { return label; }
    ZString GetValueText() const override { return text; }
    int32_t GetCheckState() const override { return checkState; }
    bool IsRadio() const override { return radio; }
    double GetProgress() const override { return progress; }
    ZPoint UpdateThumb(int32_t, int32_t) const override
    {
        const bool horizontal = GetControlType() == ZControlType::HScrollBar;
        const int32_t length = horizontal ? GetWidth() : GetHeight();
        return ZPoint{length / 4, length / 4 + length / 3};
    }
    ZPoint GetThumbSpan() const override { return UpdateThumb(0, 0); }

    // The caption in the client rectangle, as captioned controls paint it (knobs paint their own texts).
    void Paint(ZDrawer& drawer, const ZRect&) const override
    {
        const ZControlType type = GetControlType();
        auto& self = const_cast<ZSheetControl&>(*this);
        const auto items = [&](int32_t count, auto paint)
        {
            ZRect outer, inner;
            style_->GetClientRect(*this, outer, inner);
            const int32_t w = (inner.right - inner.left + 1) / count;
            for (int32_t i = 0; i < count; ++i)
            {
                const ZRect item{inner.left + i * w, inner.top, inner.left + (i + 1) * w - 2, inner.bottom};
                paint(i, item);
                static const char* const kNames[3] = {"One", "Two", "Three"};
                drawer.AlignedTextOut(*drawer.GetFont(ZFontSlot::Control), item, ZString(kNames[i % 3]),
                                      ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine,
                                      drawer.GetColor(0), ZBlendMode::AlphaBlend);
            }
        };
        if (type == ZControlType::TabSet)
            return items(3, [&](int32_t i, const ZRect& r) { style_->PaintTab(self, drawer, r, i == 0); });
        if (type == ZControlType::MenuBar)
            return items(3,
                         [&](int32_t i, const ZRect& r) { style_->PaintMenuBarItem(self, drawer, r, i == 1, i != 2); });
        if (text.IsEmpty() || type == ZControlType::Knob || type == ZControlType::Rotator)
            return;
        ZRect outer, inner;
        style_->GetClientRect(*this, outer, inner);
        const ZTextFlags flags = type == ZControlType::CheckBox
                                     ? ZTextFlags::VerticalCentre | ZTextFlags::SingleLine
                                     : ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
        drawer.AlignedTextOut(*drawer.GetFont(ZFontSlot::Control), inner, text, flags, drawer.GetColor(0),
                              ZBlendMode::AlphaBlend);
    }

private:
    ZTexturedStyle* style_;
};

// The seven states in the sheet's column order.
struct SheetState
{
    const char* name;
    ZControlState bits;
};
inline const SheetState kStates[7] = {
    {"normal", ZControlState::Enabled},
    {"focused", ZControlState::Enabled | ZControlState::Focused},
    {"highlighted", ZControlState::Enabled | ZControlState::Hovered},
    {"focused highlighted", ZControlState::Enabled | ZControlState::Focused | ZControlState::Hovered},
    {"clicked", ZControlState::Enabled | ZControlState::Pressed},
    {"clicked highlighted", ZControlState::Enabled | ZControlState::Pressed | ZControlState::Hovered},
    {"disabled", ZControlState::None},
};

// The built-in style at a scale with settings merged into its definition ("MainColor0" ... "InvertColors").
inline std::unique_ptr<ZTexturedStyle> MakeBuiltInStyle(double scale, const ZXMLNode* settings = nullptr)
{
    InstallBuiltInResources();
    ZResourceLibrary& registry = ZLibraryGlobals::Get().GetResourceLibrary();
    auto library = std::make_unique<ZResourceLibrary>();
    library->LoadIndex(registry.GetResourceStream(registry.FindResource(ZString("zstyle"))));
    auto style = std::make_unique<ZTexturedStyle>();
    style->SetResources(std::move(library));
    ZXMLNode& root = style->GetResources().GetIndex();
    if (settings != nullptr)
        root.MergeAttributes(*settings);
    root.SetAttribute(ZXMLKey("Resize"), ZVariant(scale));
    style->LoadDefinition(nullptr);
    return style;
}

// The style file "Neon" of the source tree at a scale.
inline std::unique_ptr<ZTexturedStyle> MakeNeonStyle(double scale)
{
    auto style = std::make_unique<ZTexturedStyle>();
    ZFileStream file(ZString(AUROVANE_SOURCE_ROOT "/library/gui/styles/Neon.zstyle"), ZFileStream::kRead);
    style->LoadResources(file);
    style->GetResources().GetIndex().SetAttribute(ZXMLKey("Resize"), ZVariant(scale));
    style->LoadDefinition(nullptr);
    return style;
}

// One row of the sheet: a control of a type and size (unscaled) set up by its row.
struct SheetRow
{
    const char* name;
    ZControlType type;
    int32_t width;
    int32_t height;
    void (*setUp)(ZSheetControl&);
};

inline const std::vector<SheetRow>& Rows()
{
    static const std::vector<SheetRow> rows = {
        {"empty", ZControlType::Empty, 60, 24, nullptr},
        {"nobackground", ZControlType::NoBackground, 60, 24, nullptr},
        {"window", ZControlType::Window, 150, 64,
         [](ZSheetControl& c)
         {
             c.GetLook().captionSize = 2;
             c.SetTitle(ZString("Window"));
         }},
        {"panel", ZControlType::Panel, 150, 64,
         [](ZSheetControl& c)
         {
             c.GetLook().captionSize = 2;
             c.SetTitle(ZString("REVERB"));
         }},
        {"control", ZControlType::Control, 150, 40, [](ZSheetControl& c) { c.text = ZString("Control"); }},
        {"display", ZControlType::Display, 150, 40, [](ZSheetControl& c) { c.text = ZString("Display"); }},
        {"editor", ZControlType::Editor, 150, 40, [](ZSheetControl& c) { c.text = ZString("Editor"); }},
        {"static", ZControlType::Static, 150, 20, [](ZSheetControl& c) { c.text = ZString("Static text"); }},
        {"button", ZControlType::Button, 100, 26, [](ZSheetControl& c) { c.text = ZString("Button"); }},
        {"captionbutton", ZControlType::CaptionButton, 26, 26, [](ZSheetControl& c) { c.text = ZString("x"); }},
        {"checkbox on", ZControlType::CheckBox, 120, 22, [](ZSheetControl& c) { c.text = ZString("Check box"); }},
        {"checkbox off", ZControlType::CheckBox, 120, 22,
         [](ZSheetControl& c)
         {
             c.text = ZString("Check box");
             c.checkState = 0;
         }},
        {"checkbox grayed", ZControlType::CheckBox, 120, 22,
         [](ZSheetControl& c)
         {
             c.text = ZString("Check box");
             c.checkState = 2;
         }},
        {"radio on", ZControlType::CheckBox, 120, 22,
         [](ZSheetControl& c)
         {
             c.text = ZString("Radio");
             c.radio = true;
         }},
        {"radio off", ZControlType::CheckBox, 120, 22,
         [](ZSheetControl& c)
         {
             c.text = ZString("Radio");
             c.radio = true;
             c.checkState = 0;
         }},
        {"tracker", ZControlType::Tracker, 150, 22, [](ZSheetControl& c) { c.text = ZString("35 %"); }},
        {"tracker interval", ZControlType::Tracker, 150, 22,
         [](ZSheetControl& c)
         {
             c.text = ZString("35-80");
             c.interval = true;
         }},
        {"vtracker", ZControlType::VTracker, 40, 110, [](ZSheetControl& c) { c.text = ZString("35"); }},
        {"rotator", ZControlType::Rotator, 84, 84,
         [](ZSheetControl& c)
         {
             c.label = ZString("Time");
             c.text = ZString("2.4 s");
             c.value = 0.62;
         }},
        {"knob", ZControlType::Knob, 150, 44,
         [](ZSheetControl& c)
         {
             c.label = ZString("Density");
             c.text = ZString("26 %");
             c.value = 0.26;
         }},
        {"knob bipolar", ZControlType::Knob, 150, 44,
         [](ZSheetControl& c)
         {
             c.label = ZString("Width");
             c.text = ZString("-40 %");
             c.value = 0.3;
             c.defaultValue = 0.5;
         }},
        {"hscrollbar", ZControlType::HScrollBar, 150, 12, nullptr},
        {"vscrollbar", ZControlType::VScrollBar, 12, 90, nullptr},
        {"edit", ZControlType::Edit, 150, 24, [](ZSheetControl& c) { c.text = ZString("Edit text"); }},
        {"switcher", ZControlType::Switcher, 100, 24, [](ZSheetControl& c) { c.text = ZString("Mode A"); }},
        {"value", ZControlType::Value, 100, 24, [](ZSheetControl& c) { c.text = ZString("51 %"); }},
        {"selector", ZControlType::Selector, 100, 24, [](ZSheetControl& c) { c.text = ZString("Item"); }},
        {"progressbar", ZControlType::ProgressBar, 150, 16, nullptr},
        {"tabset", ZControlType::TabSet, 150, 26, nullptr},
        {"menu", ZControlType::Menu, 150, 40, [](ZSheetControl& c) { c.text = ZString("Menu"); }},
        {"menubar", ZControlType::MenuBar, 150, 22, nullptr},
    };
    return rows;
}

// Where the sheet's parts go at the style's scale: the gap between cells, the row names' width, the cells' width,
// the state names' height and the whole size.
struct SheetGeometry
{
    int32_t gap = 0, labels = 0, cellWidth = 0, header = 0;
    ZPoint size;
};
inline SheetGeometry GeometryOf(ZTexturedStyle& style, const std::vector<SheetRow>& rows = Rows())
{
    SheetGeometry g;
    g.gap = style.ScaleSize(8);
    g.labels = style.ScaleSize(96);
    for (const SheetRow& row : rows)
        g.cellWidth = std::max(g.cellWidth, style.ScaleSize(row.width));
    g.header = style.ScaleSize(18);
    int32_t height = g.header + g.gap;
    for (const SheetRow& row : rows)
        height += style.ScaleSize(row.height) + g.gap;
    g.size = ZPoint{g.labels + g.gap + 7 * (g.cellWidth + g.gap), height};
    return g;
}

// A sheet of the rows (all by default) in the seven states, on the style's window background, drawn by any drawer
// whose pixels are the sheet's (a bitmap's, a window's).
inline void DrawSheetOn(ZTexturedStyle& style, ZDrawer& target, const std::vector<SheetRow>& rows = Rows())
{
    const auto scaled = [&style](int32_t v) { return style.ScaleSize(v); };
    const SheetGeometry geometry = GeometryOf(style, rows);
    const int32_t gap = geometry.gap, labels = geometry.labels, cellWidth = geometry.cellWidth;
    const int32_t header = geometry.header;
    const ZPoint size = geometry.size;
    target.FillRectangle(ZRect{0, 0, size.x - 1, size.y - 1}, style.GetMainColor(0), ZBlendMode::Copy);
    // A panel around the cells: knobs and scroll bars read their context and parent, texts without an element
    // its inversion.
    ZControl root(nullptr, ZString("root"));
    root.SetControlType(ZControlType::Panel);
    style.UpdateInversionForState(root, ZControlState::Enabled);
    // The state names above the columns, the row names on the left, in the style's small font and text colour.
    const ZGlyphLayout& small = style.GetStyleFont(ZFontSlot::Small);
    const ZColor ink = style.GetColor(0, &root, ZControlState::Enabled);
    const ZTextFlags left = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
    for (int32_t column = 0; column < 7; ++column)
    {
        const int32_t x = labels + gap + column * (cellWidth + gap);
        target.AlignedTextOut(small, ZRect{x, 0, x + cellWidth - 1, header - 1}, ZString(kStates[column].name), left,
                              ink, ZBlendMode::AlphaBlend);
    }

    int32_t y = header + gap;
    for (const SheetRow& row : rows)
    {
        const int32_t w = scaled(row.width), h = scaled(row.height);
        // The cells below narrow the clip of the sheet's drawer.
        target.SetClipRect(ZRect{0, 0, size.x - 1, size.y - 1});
        target.AlignedTextOut(small, ZRect{gap, y, labels - 1, y + h - 1}, ZString(row.name), left, ink,
                              ZBlendMode::AlphaBlend);
        for (int32_t column = 0; column < 7; ++column)
        {
            auto control = std::make_unique<ZSheetControl>(&root, row.type, style);
            control->SetBounds(0, 0, w, h);
            if (row.setUp != nullptr)
                row.setUp(*control);
            if (row.type == ZControlType::Knob || row.type == ZControlType::Rotator)
                control->SetFontIndex(ZFontSlot::Bold);
            style.InitialiseCaption(*control);
            const ZControlState state = kStates[column].bits;
            ZDrawerWithOffset cell(target, ZPoint{labels + gap + column * (cellWidth + gap), y}, ZPoint{w, h});
            cell.SetClipRect(ZRect{0, 0, w - 1, h - 1});
            cell.SetStyle(&style, control.get());
            cell.SetControlState(state);
            style.UpdateInversionForState(*control, state);
            if (style.PaintBackground(*control, cell))
                control->Paint(cell, ZRect{0, 0, w - 1, h - 1});
            control->SetParent(nullptr);
        }
        y += h + gap;
    }
}
inline void DrawSheet(ZTexturedStyle& style, ZBitmap& sheet, const std::vector<SheetRow>& rows = Rows())
{
    const ZPoint size = GeometryOf(style, rows).size;
    sheet.SetSize(size.x, size.y);
    ZDrawerToZBitmap target(sheet);
    DrawSheetOn(style, target, rows);
}

// Settings of the colour schemes the sheets show: the built-in colours, a green and a warm one, inverted or not.
inline void SchemeSettings(ZXMLNode& settings, const char* scheme, bool inverted)
{
    const std::string name = scheme;
    const char* colors[4] = {"171A20FF", "2E333BFF", "CCCCCCFF", "5C99D6FF"};
    if (name == "Forest")
    {
        static const char* const forest[4] = {"161D19FF", "2C3A31FF", "D0DCD2FF", "5CD68AFF"};
        std::copy(forest, forest + 4, colors);
    }
    else if (name == "Ember")
    {
        static const char* const ember[4] = {"1F1916FF", "3D322CFF", "DED0C6FF", "D6995CFF"};
        std::copy(ember, ember + 4, colors);
    }
    for (int32_t i = 0; i < 4; ++i)
        settings.SetAttribute(ZXMLKey(ZString(("MainColor" + std::to_string(i)).c_str())),
                              ZVariant(ZString(colors[i])));
    settings.SetAttribute(ZXMLKey("InvertColors"), ZVariant(int32_t(inverted ? 1 : 0)));
}

// Sheets side by side in rows of the given count, each under its title.
inline void ComposeSheets(const std::vector<std::pair<std::string, const ZBitmap*>>& sheets, int32_t perRow,
                          ZTexturedStyle& style, ZBitmap& out)
{
    const int32_t gap = 16, title = 28;
    int32_t cellW = 0, cellH = 0;
    for (const auto& sheet : sheets)
    {
        cellW = std::max(cellW, sheet.second->GetWidth());
        cellH = std::max(cellH, sheet.second->GetHeight());
    }
    const auto rows = int32_t((sheets.size() + size_t(perRow) - 1) / size_t(perRow));
    out.SetSize(gap + perRow * (cellW + gap), gap + rows * (title + cellH + gap));
    ZDrawerToZBitmap drawer(out);
    drawer.FillRectangle(ZRect{0, 0, out.GetWidth() - 1, out.GetHeight() - 1}, ZColor(0xFF0D0F12u), ZBlendMode::Copy);
    for (size_t i = 0; i < sheets.size(); ++i)
    {
        const int32_t x = gap + int32_t(i % size_t(perRow)) * (cellW + gap);
        const int32_t y = gap + int32_t(i / size_t(perRow)) * (title + cellH + gap);
        drawer.AlignedTextOut(style.GetStyleFont(ZFontSlot::Large1), ZRect{x, y, x + cellW - 1, y + title - 1},
                              ZString(sheets[i].first.c_str()), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine,
                              ZColor(0xFFCCCCCCu), ZBlendMode::AlphaBlend);
        ZRect dst{x, y + title, x + sheets[i].second->GetWidth() - 1, y + title + sheets[i].second->GetHeight() - 1};
        drawer.BitBlt(dst, *sheets[i].second, ZPoint{0, 0}, 255, ZBlendMode::Copy);
    }
}
}  // namespace stylesheet
