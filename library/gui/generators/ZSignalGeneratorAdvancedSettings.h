#pragma once
// ZSignalGeneratorAdvancedSettings: the floating "Advanced settings" window of a signal generator editor. It edits
// the generator's less common settings in place: the switches (normalisation, inversion, crossfading, the position
// mark, the 1-to-0 interpolation), the custom sample (depth, "Load sample", "Clear sample"), the shape
// transformations (phase, skew, full skew, halve), the fundamental and harmonics 2 to 8 with their phases, the
// post-processing (wrap, enable, offset, scale) and the shape and amplitude transformation graphs. It keeps no
// settings of its own: its presets ("ZOscillator_AdvancedSettings") store the generator's transform sections.
//
// Value edits reach the editor through the window's change event (the editor applies them); the switches commit
// and render the generator at once without it. The audio-file prompt is ZGeneratorSampleLoader's; without it
// "Load sample" loads nothing. GUI thread only.

#include "library/gui/generators/ZGeneratorSubWindow.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZBoundDouble;
class ZButton;
class ZCheckBox;
class ZEnvelopeEditorGraph;
class ZKnob;
class ZPanel;
class ZSampleBuffer;
class ZSignalGenerator;
class ZValueButton;

class ZSignalGeneratorAdvancedSettings : public ZGeneratorSubWindow
{
public:
    // A window owned by the editor's window over the editor's generator (which must outlive it).
    ZSignalGeneratorAdvancedSettings(ZControl& editor, ZSignalGenerator& generator);
    ~ZSignalGeneratorAdvancedSettings() override;

    // The presets: the generator's transform sections.
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override;
    bool LoadPreset(ZXMLNode& element) override;

    // "Load sample": the prompt's file as the custom sample; a file that does not take leaves the sample and
    // shows the reason in the error box.
    void OnLoadSample();
    // Takes the decoded buffer as the custom sample (the prompt's second half); throws as the generator does.
    void TakeSample(ZSampleBuffer& buffer);
    void OnClearSample();

    // The controls read the generator again (after a load from elsewhere).
    void RefreshControls();

    ZEnvelopeEditorGraph& GetShapeTransformGraph() const { return *transform_; }
    ZEnvelopeEditorGraph& GetAmplitudeTransformGraph() const { return *amplitudeTransform_; }
    ZPanel& GetTransformationsPanel() const { return *transformations_; }
    ZPanel& GetSettingsPanel() const { return *settings_; }
    // The controls enabled only while the generator has a custom sample ("Depth", "Clear").
    const std::vector<ZControl*>& GetSampleControls() const { return sampleControls_; }

private:
    // A value control over a double of the generator: owned storage copied both ways.
    struct Link
    {
        ZBoundDouble* value = nullptr;
        double* field = nullptr;
        ZControl* control = nullptr;
        int32_t harmonic = -1;  // 0 .. 6 for harmonics 2 .. 8
        bool phase = false;  // the harmonic's phase rather than its level
        bool commits = false;  // commits and renders before the editor hears it
    };

    void BuildSettings(ZPanel& panel);
    void BuildCustomSample(ZPanel& panel);
    void BuildShape(ZPanel& panel);
    void BuildHarmonics(ZPanel& panel);
    void BuildPostProcessing(ZPanel& panel);
    void BuildTransformations();
    ZKnob* AddKnob(ZPanel& panel, const char* name, const char* caption, double* field, double minimum, double maximum,
                   double defaultValue, bool degrees);
    ZValueButton* AddValueButton(ZPanel& panel, const ZString& name, double* field, double minimum, double maximum,
                                 double defaultValue, bool degrees);
    ZCheckBox* AddSwitch(ZPanel& panel, const char* name, const char* caption, bool* field, const char* help);
    Link* FindLink(const ZControl* control);
    // Commit, render, the sample controls enabled by the sample, repaint, and the change queued for the editor.
    void AfterSettingsLoaded();
    void EnableSampleControls();
    void CommitAndRender();

    void OnValueChanged(ZEvent24::PayloadType* payload);
    void OnSwitchChanged(ZEvent24::PayloadType*) { CommitAndRender(); }
    void OnPositionChanged(ZEvent24::PayloadType*);
    void OnHeaderSwitch(ZEvent32::PayloadType*);
    void OnGraphChanged(ZEvent24::PayloadType*) { ExecuteOnChange(); }
    void OnLoadClicked(ZEvent32::PayloadType*) { OnLoadSample(); }
    void OnClearClicked(ZEvent32::PayloadType*) { OnClearSample(); }
    void OnGeneratorRendered(ZEvent32::PayloadType*) { Invalidate(); }

    ZSignalGenerator& generator_;
    std::vector<Link> links_;
    std::vector<ZControl*> sampleControls_;
    ZCheckBox* position_ = nullptr;
    ZPanel* settings_ = nullptr;
    ZPanel* transformations_ = nullptr;
    ZEnvelopeEditorGraph* transform_ = nullptr;
    ZEnvelopeEditorGraph* amplitudeTransform_ = nullptr;
};
