#pragma once
// ZStyleSettingsPanel: the textured style's settings panel, the concrete style configuration window. From top to
// bottom: the style names as a selector (choosing one applies it with its own colours), the "Size" section with the
// "Resize" list from 60 % to 300 %, the "Color settings" section with the five main colours and the "Invert" and
// "Upper-case" switches, and the "Ok" and "Cancel" buttons. Every change applies at once through the window's
// ApplyValues; "Cancel" gives back what the style had when the panel opened. The main colours show as colour
// boxes: their editor (a colour button) and the colour scheme presets bar come with the preset manager, which is
// not built yet. GUI thread only.

#include "library/core/strings/ZStringArray.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/styles/ZBaseStyleConfiguration.h"

#include <array>
#include <cstdint>

class ZButton;
class ZColorBox;
class ZItemListControl;
class ZTexturedStyle;

class ZStyleSettingsPanel : public ZBaseStyleConfiguration
{
public:
    // The panel for the style of the opener's window (its window owns the panel's); the style's owner module, when
    // it has one, gets the changes (a private copy when shared).
    ZStyleSettingsPanel(ZControl* opener, ZStyle& style);

    void Apply(bool setDefaults, bool fromPreset) override;
    // Sizes the panel to its content (never smaller than it is) and lays it out.
    void LayOut();

    // Installs the panel as the styles' settings panel.
    static void Register();

    const ZStringArray& GetStyleNames() const { return names_; }
    ZItemListControl& GetStylesSelector() const { return *styles_; }
    ZItemListControl& GetSizeList() const { return *sizes_; }
    ZButton& GetInvertButton() const { return *invert_; }
    ZButton& GetUpperCaseButton() const { return *upperCase_; }
    const ZStyleConfigurationValues& GetValues() const { return values_; }

protected:
    void AfterRelayout() override;

private:
    void OnStyleChosen(ZEvent24::PayloadType*);
    void OnSizeChosen(ZEvent24::PayloadType*);
    void OnSwitchClicked(ZEvent32::PayloadType*);
    void OnCancelClicked(ZEvent32::PayloadType*);
    // The values as the controls show them, and back.
    void ReadControls();
    void ShowValues();

    ZStringArray names_;
    ZItemListControl* styles_ = nullptr;
    ZItemListControl* sizes_ = nullptr;
    int32_t styleSelection_ = -1;
    int32_t sizeSelection_ = 2;
    std::array<ZColorBox*, 5> colorBoxes_{};
    std::array<ZControl*, 2> sections_{};
    ZButton* invert_ = nullptr;
    ZButton* upperCase_ = nullptr;
    uint8_t invertByte_ = 0;
    uint8_t upperCaseByte_ = 0;
    ZStyleConfigurationValues values_;
};
