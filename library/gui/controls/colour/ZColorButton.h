#pragma once
// ZColorButton: a push button that shows a colour as a swatch framed in the style's colour of its state. The
// colour is the button's own (initially 0xFFFFFFFF) or a colour stored elsewhere that it shares and writes.
// ZColorPickButton opens the modal window "Select a color" on click: the colour editor starts at the button's
// colour, every change in it shows on the button at once (and is written into shared storage), Ok keeps the last
// colour and Cancel or closing gives back the colour the button had. Both post their change event whenever the
// colour changes. GUI thread only.
#include "library/core/ZColor.h"
#include "library/gui/controls/buttons/ZButton.h"

class ZColorEditor;

class ZColorButton : public ZButton
{
public:
    // shared: storage elsewhere that outlives the button; null: the button's own colour.
    ZColorButton(ZControl* parent, const ZString& name, ZColor* shared = nullptr);

    ZColor GetColor() const { return *color_; }
    // Writes into the storage the button uses; repaints when it changed. Silent.
    void SetColor(ZColor color);
    // From here on the button shows and writes the storage (null: its own colour again).
    void ShareColor(ZColor* shared);
    bool IsColorSet() const { return set_; }

    // The button's attributes, then "color" (hexadecimal, RRGGBBAA when 8 digits long, else RRGGBB).
    void LoadFromXML(const ZXMLNode& node) override;
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    // A frame inset by 4 pixels in style colour 1, the colour filled inside it at that colour's alpha.
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // "color" beside the button's own state.
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;

private:
    ZColor own_{0xFFFFFFFFu};
    ZColor* color_ = &own_;
    bool set_ = false;
};

class ZColorPickButton : public ZColorButton
{
public:
    using ZColorButton::ZColorButton;
    ~ZColorPickButton() override;

    // The button's click, then the colour editor window, run modally.
    void Click(ZPoint windowPoint) override;
    // The open window's editor (null while none is open).
    ZColorEditor* GetOpenEditor() const { return editor_; }

private:
    void OnEditorChange(ZEvent24::PayloadType*);

    ZColorEditor* editor_ = nullptr;
};
