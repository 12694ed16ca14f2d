#pragma once
// The "Tuner settings" window a right click on the tuner display opens: the base frequency, the monophonic
// detector's mode and accuracy in the framed "Tuner settings" box, the eight string notes of the polyphonic tuner in
// the "PolyTuner settings" box, presets of the whole record (their buttons in the caption bar at its top) and a close
// button. Every control edits the display's settings record (opening the panel clamps its fields into the controls'
// ranges); after an edit the panel applies the settings to the detectors that read the record. A box whose detector
// the display lacks is disabled. GUI thread only (the detectors' SetSampleRate takes their lock).

#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/runtime/ZControl.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/params/tuner/ZTunerSettings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class ZCheckBox;
class ZKnob;
class ZPanel;
class ZSwitcher;
class ZTunerDisplay;
class ZValueButton;

class ZTunerSettingsPanel : public ZControl
{
public:
    // The preset manager's button bar (with random, previous and next) in the panel's caption: built by the presets
    // layer above, which installs it; the panel keeps the bar as long as it lives. Without it the panel has no preset
    // buttons.
    using PresetButtons = std::unique_ptr<ZWatchList> (*)(ZPresetManager& manager, ZControl& panel);
    static PresetButtons presetButtons;
    static constexpr double kMinimumBaseFrequency = 400.0;
    static constexpr double kMaximumBaseFrequency = 480.0;

    explicit ZTunerSettingsPanel(ZTunerDisplay& display);
    ~ZTunerSettingsPanel() override;

    // At least its minimum size, laid out, its caption bar with the preset buttons in place: before it shows.
    void LayOut();
    ZPresetManager& GetPresetManager() { return presets_; }
    ZKnob& GetBaseFrequencyKnob() const { return *baseFrequency_; }
    ZSwitcher& GetModeSwitcher() const { return *mode_; }
    ZCheckBox& GetHighAccuracyBox() const { return *highAccuracy_; }
    ZValueButton& GetNoteButton(int32_t string) const { return *notes_[size_t(string)]; }
    ZPanel& GetTunerBox() const { return *tunerBox_; }
    ZPanel& GetPolyTunerBox() const { return *polyBox_; }

    // The reactions to edits, each skipping a detector the display lacks: a loaded preset (or pasted settings)
    // applies everything to both; a mode change the monophonic detector's limits, stabilization and mode; the
    // accuracy its frame size; a note the string targets.
    void OnSettingsLoaded();
    void OnModeChanged();
    void OnAccuracyChanged();
    void OnNoteChanged(int32_t string);

    // "Off" for a negative note, else the number and its name: "40 (E2)".
    static ZString NoteText(int32_t note);

protected:
    void OnSizeChanged() override;

private:
    void OnSettingsLoadedEvent(ZEvent24::PayloadType*) { OnSettingsLoaded(); }
    void OnBaseFrequencyEdited(ZEvent24::PayloadType*);
    void OnModeEdited(ZEvent24::PayloadType*);
    void OnAccuracyEdited(ZEvent24::PayloadType*);
    void OnNoteEdited(ZEvent24::PayloadType*);
    void OnCloseClicked(ZEvent32::PayloadType*);
    // A framed box titled in its caption bar, its contents inside the frame.
    ZPanel* NewBox(const ZString& title);
    // The controls show the record again (after a preset).
    void ShowSettings();

    ZTunerDisplay& display_;
    ZTunerSettings& settings_;
    ZPresetManager presets_;
    // Goes before the manager it acts on; the panel destroys the bar's buttons afterwards.
    std::unique_ptr<ZWatchList> presetBar_;
    // What the controls edit, copied into the record at every change.
    std::atomic<double> baseFrequencyValue_{440.0};
    std::atomic<int32_t> modeValue_{0};
    uint8_t highAccuracyValue_ = 1;
    std::array<std::atomic<int32_t>, ZTunerSettings::kStringCount> noteValues_{};
    ZKnob* baseFrequency_ = nullptr;
    ZSwitcher* mode_ = nullptr;
    ZCheckBox* highAccuracy_ = nullptr;
    std::array<ZValueButton*, ZTunerSettings::kStringCount> notes_{};
    ZPanel* tunerBox_ = nullptr;
    ZPanel* polyBox_ = nullptr;
};
