#pragma once
// ZColorEditor: a panel that edits one colour 0xAARRGGBB: "Random" and "Random with alpha" in its caption, a row of
// nine greys and four rows of twenty hues (ten saturated, ten half saturated) as colour buttons, the colour picker,
// sliders for red, green, blue, alpha, hue, saturation and value (the checked one of Hue, Saturation and Value is
// the picker's strip), the "hex" field (RRGGBBAA; RRGGBB reads as opaque) and the current colour beside the
// previous one, which a click takes back. Every path to a new colour runs SetColor, and every user change posts
// the panel's change event. Black keeps the last hue and saturation, a grey the last hue. Its presets ("zcolor")
// hold the colour as "value"; their bar is made by the presets layer, which installs its factory here. GUI thread
// only.
#include "library/core/ZColor.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/params/values/ZBoundValue.h"

#include <array>
#include <cstdint>
#include <memory>

class ZColorBox;
class ZColorButton;
class ZColorPicker;
class ZEdit;
class ZPresetManager;
class ZPresetable;
class ZTracker;

class ZColorEditor : public ZPanel
{
public:
    // The seven settings, in order.
    enum Channel : int32_t
    {
        kRed,
        kGreen,
        kBlue,
        kAlpha,
        kHue,
        kSaturation,
        kValue,
        kChannelCount
    };
    // The bar over the editor's presets, its buttons in the editor's caption; null: no bar.
    using BarFactory = std::unique_ptr<ZWatchList> (*)(ZPresetManager& manager, ZControl& owner);
    static void SetBarFactory(BarFactory factory);
    // Installs the "coloreditor" and "colorselectbutton" elements.
    static void RegisterElements();
    // The nine greys and the hue rows' values, as the swatches show them.
    static std::array<uint8_t, 9> GreyLevels();
    static std::array<uint8_t, 10> SwatchHues();

    // shared: storage elsewhere that outlives the editor; null: its own colour, opaque black.
    ZColorEditor(ZControl* parent, const ZString& name, ZColor* shared = nullptr);
    ~ZColorEditor() override;

    // The one path to a new colour: the settings, sliders, the picker (updatePicker), "hex", the current box and
    // (setPrevious) the previous box follow it.
    void SetColor(ZColor color, bool updatePicker, bool setPrevious);
    ZColor GetColor() const { return *color_; }
    // The colour of the red, green, blue and alpha settings.
    ZColor GetSettingsColor() const;
    // From here on the editor writes the storage (null: its own again).
    void ShareColor(ZColor* shared) { color_ = shared != nullptr ? shared : &own_; }

    // Ok and Cancel below the rest, with the modal values 1 and 2.
    void AddDialogButtons();
    // Sizes the editor to its content (never smaller than it is) and lays it out.
    void LayOut();

    // The handlers, each ending with the change event queued.
    void OnRandom();
    void OnRandomWithAlpha();
    void OnSwatch(const ZColorButton& swatch);
    void OnPickerChange();
    void OnRGBAChange();
    void OnHSVChange();
    void OnHexChange();
    void OnPreviousColor();
    void OnChannelMode();

    ZBoundInt& GetSetting(Channel channel) { return settings_[size_t(channel)]; }
    ZTracker& GetSlider(Channel channel) const { return *sliders_[size_t(channel)]; }
    ZCheckBox& GetModeBox(int32_t mode) const { return *modeBoxes_[size_t(mode)]; }
    ZColorPicker& GetPicker() const { return *picker_; }
    ZEdit& GetHexField() const { return *hex_; }
    ZColorBox& GetColorBox() const { return *box_; }
    ZColorBox& GetPreviousBox() const { return *previous_; }
    ZPresetManager& GetPresets() const { return *presets_; }

    // "value": RRGGBBAA of the four settings; loading reads it (absent: opaque black) into the editor.
    void StorePreset(ZXMLNode& element) const;
    void LoadPreset(const ZXMLNode& element);
    // The control's attributes, then "color", which sets the colour and the previous one.
    void LoadFromXML(const ZXMLNode& node) override;
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    // "color" beside the control's own state; loading it (when window state is kept) also restores the picker.
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;
    void OnSizeChanged() override;

private:
    using ChangePayload = ZEvent24::PayloadType;
    using ClickPayload = ZEvent32::PayloadType;
    void OnPresetLoaded(ChangePayload*) { QueueChange(); }
    void OnRandomClicked(ClickPayload*) { OnRandom(); }
    void OnRandomWithAlphaClicked(ClickPayload*) { OnRandomWithAlpha(); }
    void OnSwatchClicked(ClickPayload* payload);
    void OnPickerChanged(ChangePayload*) { OnPickerChange(); }
    void OnModeChanged(ChangePayload*) { OnChannelMode(); }
    void OnRGBAChanged(ChangePayload*) { OnRGBAChange(); }
    void OnHSVChanged(ChangePayload*) { OnHSVChange(); }
    void OnHexChanged(ChangePayload*) { OnHexChange(); }
    void Build();
    ZColorButton& AddSwatch(ZControl& row, ZColor color);
    void SetFromHSV();

    ZColor own_{0xFF000000u};
    ZColor* color_ = &own_;
    std::array<ZBoundInt, kChannelCount> settings_;
    std::array<ZTracker*, kChannelCount> sliders_{};
    std::array<ZCheckBox*, 3> modeBoxes_{};
    ZCheckBoxGroup modeGroup_;
    ZColorPicker* picker_ = nullptr;
    ZEdit* hex_ = nullptr;
    ZColorBox* box_ = nullptr;
    ZColorBox* previous_ = nullptr;
    ZControl* dialogRow_ = nullptr;
    std::unique_ptr<ZPresetable> target_;
    std::unique_ptr<ZPresetManager> presets_;
    std::unique_ptr<ZWatchList> bar_;
    bool settingColor_ = false;
};
