#pragma once
// ZStyleSettingsPanel: the textured style's settings panel, the concrete style configuration window. From top to
// bottom: the style names as a selector (choosing one applies it with its own colours), the "Size" section with the
// "Resize" list from 60 % to 300 %, the "Color settings" section with the five main colours and the "Invert" and
// "Upper-case" switches, and the "Ok" and "Cancel" buttons. Every change applies at once through the window's
// ApplyValues; "Cancel" gives back what the style had when the panel opened. "Invert" and "Upper-case" are switch
// buttons of the colour section's caption, where the presets layer puts the colour schemes' preset bar
// (SetSchemeBarMaker). Each main colour is a colour button whose editor window applies every change live (Cancel
// there gives back the colour it opened with). The panel's change event runs after every colour scheme loaded into
// the style. GUI thread only.

#include "library/core/strings/ZStringArray.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/styles/ZBaseStyleConfiguration.h"

#include <array>
#include <cstdint>
#include <memory>

class ZButton;
class ZButtonItem;
class ZColorPickButton;
class ZItemListControl;
class ZPresetManager;
class ZTexturedStyle;
class ZWatchList;

class ZStyleSettingsPanel : public ZBaseStyleConfiguration
{
public:
    // The panel for the style of the opener's window (its window owns the panel's); the style's owner module, when
    // it has one, gets the changes (a private copy when shared).
    ZStyleSettingsPanel(ZControl* opener, ZStyle& style);

    void Apply(bool setDefaults, bool fromPreset) override;
    // Sizes the panel to its content (never smaller than it is) and lays it out.
    void LayOut();

    ~ZStyleSettingsPanel() override;

    // Installs the panel as the styles' settings panel (and the caption buttons its switches need).
    static void Register();
    // How the colour schemes' preset bar is made in the colour section (the presets layer installs it; the panel
    // owns the bar, which goes before the section). Null: none.
    using SchemeBarMaker = std::unique_ptr<ZWatchList> (*)(ZPresetManager& schemes, ZControl& section);
    static void SetSchemeBarMaker(SchemeBarMaker maker);

    const ZStringArray& GetStyleNames() const { return names_; }
    ZItemListControl& GetStylesSelector() const { return *styles_; }
    ZItemListControl& GetSizeList() const { return *sizes_; }
    // The switches of the colour section's caption, and the caption buttons made for them (null until made).
    ZButtonItem& GetInvertItem() const { return *invert_; }
    ZButtonItem& GetUpperCaseItem() const { return *upperCase_; }
    ZButton* GetInvertButton() const;
    ZButton* GetUpperCaseButton() const;
    ZControl& GetColorSection() const { return *sections_[1]; }
    const ZStyleConfigurationValues& GetValues() const { return values_; }

protected:
    void AfterRelayout() override;

private:
    void OnStyleChosen(ZEvent24::PayloadType*);
    void OnSizeChosen(ZEvent24::PayloadType*);
    void OnSwitchClicked(ZEvent32::PayloadType*);
    void OnColorChosen(ZEvent24::PayloadType*);
    void OnSchemeChosen(ZEvent24::PayloadType*);
    void OnCancelClicked(ZEvent32::PayloadType*);
    // The values as the controls show them, and back.
    void ReadControls();
    void ShowValues();

    ZStringArray names_;
    ZItemListControl* styles_ = nullptr;
    ZItemListControl* sizes_ = nullptr;
    int32_t styleSelection_ = -1;
    int32_t sizeSelection_ = 2;
    std::array<ZColorPickButton*, 5> colorButtons_{};
    std::array<ZControl*, 2> sections_{};
    ZButtonItem* invert_ = nullptr;
    ZButtonItem* upperCase_ = nullptr;
    bool invertOn_ = false;
    bool upperCaseOn_ = false;
    ZStyleConfigurationValues values_;
    std::unique_ptr<ZWatchList> schemeBar_;
};
