#pragma once
// ZBaseStyleConfiguration: the window "Style configuration" in which the user changes style, size and colours
// live. Every change is applied to the running style at once and repaints the windows that paint with it; the only
// pending state is the settings the style had when the window opened, which "Cancel" puts back (ApplyAndClose).
// The settings panel (ZStyleSettingsPanel, in the controls) derives from it: it holds the edited values and calls
// ApplyValues. A style that another plug-in instance shares is copied on the first change, so that instance keeps
// its look. GUI thread only.

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyleSettings.h"
#include "library/io/xml/ZXMLNode.h"

#include <array>
#include <cstdint>
#include <vector>

class ZStyle;
class ZWindowsModule;

// What the settings panel edits.
struct ZStyleConfigurationValues
{
    ZString styleName;  // the selected entry of the style list (empty: none)
    int32_t sizeIndex = 3;  // into ZBaseStyleConfiguration::kSizePercents
    std::array<ZColor, 5> mainColors{};
    bool invert = false;
    bool upperCase = false;
};

class ZBaseStyleConfiguration : public ZControl
{
public:
    // The size list, in percent.
    static constexpr std::array<int32_t, 11> kSizePercents = {60, 80, 90, 100, 120, 140, 160, 180, 200, 250, 300};
    // The size list entry for a size factor (a factor above 3 gives 90 %).
    static int32_t SizeIndexFor(double resize);

    // A window owned by the opener's window (null: none) that configures the style; with a module whose default
    // style it is, changes go to the module's style (a private copy once the style is shared). The style's
    // current settings are kept for Cancel.
    ZBaseStyleConfiguration(ZControl* opener, ZStyle& style, ZWindowsModule* module);
    ~ZBaseStyleConfiguration() override;

    // The panel's apply operation: setDefaults when another style was chosen (its own or its scheme's colours
    // apply), fromPreset when a colour scheme was loaded into the style.
    virtual void Apply(bool setDefaults, bool fromPreset) = 0;
    void OnSetDefaults() { Apply(true, false); }
    void OnValuesChanged() { Apply(false, false); }
    void OnPresetChosen() { Apply(false, true); }
    // "Cancel": the opening settings back on the style, reloaded and repainted, and the modal run ended with 2.
    void ApplyAndClose();
    // Reloads the style (replaceFirst: copies a shared one first) and repaints every window that paints with it;
    // the window does not shrink.
    void RefreshStyle(bool replaceFirst);

    // The style being configured (the private copy after the first change of a shared style).
    ZStyle& GetConfiguredStyle() const { return *style_; }
    const ZXMLNode& GetOpeningSettings() const { return opening_; }
    // The colour schemes of the selected style; loading one into the style applies it (OnPresetChosen).
    ZStyleSettings& GetColorSchemes() { return schemes_; }
    ZWindowsModule* GetModule() const { return module_; }

protected:
    // Apply as the settings panel does it: the style's settings with the values written over them (the colours
    // only without setDefaults, nothing with fromPreset), applied and reloaded. With setDefaults or fromPreset the
    // values then take the style's colours, inversion and upper case back.
    void ApplyValues(ZStyleConfigurationValues& values, bool setDefaults, bool fromPreset);
    // Lays the window out again after the style changed (the panel's sections and lists follow their sizes).
    virtual void AfterRelayout() { Relayout(); }

private:
    // The module's default style replaced by its private copy when shared; the windows this window serves follow.
    void ReplaceSharedStyle();
    void OnSchemeLoaded(ZEvent24::PayloadType*) { OnPresetChosen(); }

    ZStyle* style_;
    ZWindowsModule* module_;
    ZXMLNode opening_;
    ZControl* openerWindow_ = nullptr;
    ZStyleSettings schemes_;
};
