#pragma once
// ZSignalGeneratorEditor: the control that edits one signal generator it owns, in two stacked panels of which the
// generator's mode shows one. "ModeNormal": the "Shape" knob with the "sin", "tri", "rect" and "saw" buttons, the
// waveform viewer (a click opens the signal type menu, the sixteen shapes in four columns, with Ctrl it resets the
// phase), the "CustomShapeDepth", "StepDepth" and "Smooth" knobs and the custom shape's "edit" button and "Advanced",
// the advanced settings window. "ModeHarmonics": the "Magnitudes" and "Phases" harmonic bar graphs. The "Normal" and
// "Harmonics" buttons switch the mode, "ConvertToHarmonics" turns the shape into harmonics. Every edit is applied at
// once (committed and rendered when no modulator owns the generator) and announced by the editor's change event; a
// knob's, the viewer's, a shape choice's and a phase reset's also by the generator's change event of that setting.
// An editor of a modulator's generator also binds its four knobs to the modulator's parameters of the same settings,
// so that the host hears their edits as parameter edits and automation shows in them. GUI thread only.

#include "library/gui/draw/ZBitmap.h"
#include "library/gui/generators/ZHarmonicBarItem.h"
#include "library/gui/runtime/ZControl.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/generator/ZSignalGeneratorShapeValue.h"

#include <array>
#include <cstdint>
#include <memory>

class ZBindingSet;
class ZButton;
class ZCustomShapeEditor;
class ZGraphEditorControl;
class ZKnob;
class ZLFOShapeSection;
class ZPanel;
class ZParameterBinding;
class ZPopupMenu;
class ZSignalGeneratorAdvancedSettings;
class ZStepSequenceEditor;
class ZHarmonicsGenerator;
class ZValueButton;
class ZWaveformViewer;

class ZSignalGeneratorEditor : public ZControl
{
public:
    static constexpr int32_t kShapes = 16;
    // The quick buttons' shape positions: "Sine", "Triangle", "Rectangle", "Saw".
    static constexpr int32_t kQuickShapes[4] = {5, 1, 11, 13};

    // An editor of a generator of its own.
    explicit ZSignalGeneratorEditor(ZControl* parent, const ZString& name = ZString("signalgeneratoreditor"));
    // An editor of the section's generator (the section, its generator and the set outlive the editor): the
    // "Shape", "Custom", "Step" and "Smooth" knobs show and edit the section's "Shape", "Custom morph", "Step
    // sequencer" and "Smoothness" parameters, polled by the set; the viewer follows their changes made elsewhere.
    ZSignalGeneratorEditor(ZControl* parent, ZLFOShapeSection& section, ZBindingSet& bindings,
                           const ZString& name = ZString("signalgeneratoreditor"));
    ~ZSignalGeneratorEditor() override;

    ZSignalGenerator& GetGenerator() { return *generator_; }
    // The knobs' parameter bindings, Shape, Custom, Step and Smooth (null without a section).
    ZParameterBinding* GetKnobBinding(int32_t knob) const { return knobBindings_[size_t(knob)]; }

    // The window state carries the whole generator in its child "value" (unless the editor is a window of its own
    // that saves no sub-control state); a loaded generator is committed and rendered at once, and a generator that
    // does not load throws the generator's message and stays as it was.
    bool StoreWindowState(ZXMLNode& node) override;
    void LoadWindowState(ZXMLNode& node) override;
    // "info" is written also without a help text.
    void StoreHelp(ZXMLNode& node) const override;

    // The buttons' pressed states, the visible panel and "ConvertToHarmonics" enabled by the generator's mode.
    void SyncModeControls();
    // The pending settings applied (committed and rendered without an owning modulator, else the owner asked to
    // take them), the editor repainted, its change event run.
    void ApplyPending();
    void SetMode(int32_t mode);
    void ConvertToHarmonics();
    // A quick button or a menu entry: the shape position, applied.
    void ChooseShape(int32_t shape);
    // The viewer's or the knob's click: with Ctrl the phase back to 0, else the signal type menu.
    void OnShapeClick(bool ctrl);
    // Resets the generator, then custom depth 0.25, step depth 0.25 and smoothness 0.5.
    void ResetEditor();
    // Loads an audio file through the audio readers as the generator's custom cycle and applies it. A file that
    // does not decode throws "Error loading file \"<path>\".", with the reader's message after it, and leaves the
    // generator as it was. GUI thread.
    void LoadCustomSampleFile(const ZString& path);
    // The custom "edit" button: opens the custom shape editor, or closes it when it is open.
    void ToggleCustomShapeEditor();
    ZCustomShapeEditor* GetCustomShapeEditor() const { return customEditor_.get(); }
    // The "Advanced" button: opens the advanced settings window (made once, then kept), or closes it when it is
    // open.
    void ToggleAdvancedSettings();
    ZSignalGeneratorAdvancedSettings* GetAdvancedSettings() const { return advanced_.get(); }
    // The step "edit" button: opens a fresh step sequencer window over the generator's steps (edits go live), or
    // closes the open one.
    void ToggleStepSequencer();
    ZStepSequenceEditor* GetStepSequencer() const { return steps_.get(); }
    // "Generator" of the harmonics mode: the harmonics generator window, made once and kept, shown or closed.
    void ToggleHarmonicsGenerator();
    ZHarmonicsGenerator* GetHarmonicsGenerator() const { return generatorWindow_.get(); }
    // The help manual's page of a sub-window, written while the window shows by the help layer above, which
    // installs the writer (none: no pages). GUI thread.
    using PageWriter = void (*)(ZControl& window, void* manualBuilder);
    static void SetPageWriter(PageWriter writer);
    // The manual's pages of the custom shape editor, the advanced settings, the step sequencer and the harmonics
    // generator, in that order: each window made for its page, shown, written and closed; the windows the editor
    // keeps stay as they are.
    void ExportSubWindowPages(void* manualBuilder);

    // "Random" of the harmonics mode: a new timbre (with Ctrl each setting moved by at most 0.1, the seed kept),
    // rendered into the harmonics and applied.
    void RandomizeTimbre(bool slightly);

    ZWaveformViewer& GetViewer() const { return *viewer_; }
    ZPopupMenu* GetSignalTypeMenu() const { return menu_.get(); }
    ZPanel& GetNormalPanel() const { return *normal_; }
    ZPanel& GetHarmonicsPanel() const { return *harmonics_; }
    ZButton& GetModeButton(int32_t mode) const { return *modeButtons_[size_t(mode)]; }
    ZButton& GetConvertButton() const { return *convert_; }
    ZKnob& GetShapeKnob() const { return *shapeKnob_; }
    ZHarmonicBars& GetHarmonicBars() { return bars_; }
    // The menu's icon of a shape, drawn on first use (null before).
    const ZBitmap* GetShapeIcon(int32_t shape) const { return icons_[size_t(shape)].get(); }

private:
    ZSignalGeneratorEditor(ZControl* parent, const ZString& name, ZSignalGenerator* generator,
                           std::unique_ptr<ZSignalGenerator> owned);
    void BindKnobs(ZLFOShapeSection& section, ZBindingSet& bindings);
    bool SavesGenerator() const;
    void BuildNormalPanel();
    void BuildHarmonicsPanel();
    void DrawShapeIcon(int32_t shape);
    // The knobs' copies into the generator's pending settings.
    void TakeKnobs();
    void RefreshKnobs();

    void OnModeClicked(ZEvent32::PayloadType* payload);
    void OnConvertClicked(ZEvent32::PayloadType*) { ConvertToHarmonics(); }
    void OnQuickShape(ZEvent32::PayloadType* payload);
    void OnKnobChanged(ZEvent24::PayloadType*);
    void OnViewerChanged(ZEvent24::PayloadType* payload);
    // The generator's change event of one setting (SettingEvent) runs with the payload.
    void ForwardSettingChange(int32_t event, ZEvent24::PayloadType payload);
    void OnViewerClicked(ZEvent32::PayloadType* payload);
    void OnSignalTypeChosen(ZEvent40::PayloadType* payload);
    void OnHarmonicChanged(ZEvent32::PayloadType*) { ApplyPending(); }
    void OnEditCustomShape(ZEvent32::PayloadType*) { ToggleCustomShapeEditor(); }
    void OnCustomShapeChanged(ZEvent24::PayloadType*) { ApplyPending(); }
    void OnAdvancedClicked(ZEvent32::PayloadType*) { ToggleAdvancedSettings(); }
    void OnEditStepSequence(ZEvent32::PayloadType*) { ToggleStepSequencer(); }
    // The step "Edit" button's page: a step sequencer of the moment over the generator, shown while it is written.
    void OnEditStepSequenceModal(void* manualBuilder);
    // The step sequencer window over the generator's steps, "SignalGenerator_StepSequencer" titled "Step sequencer".
    std::unique_ptr<ZStepSequenceEditor> NewStepSequencer();
    void OnGeneratorClicked(ZEvent32::PayloadType*) { ToggleHarmonicsGenerator(); }
    void OnRandomClicked(ZEvent32::PayloadType* payload);
    void OnHarmonicCountChanged(ZEvent24::PayloadType*);
    void OnPresetLoaded(ZEvent24::PayloadType*);
    void OnSubWindowChanged(ZEvent24::PayloadType*) { ApplyPending(); }
    // A bound parameter changed elsewhere (the host, automation): the viewer shows what it now renders.
    void OnBoundParameterRefreshed(ZEvent24::PayloadType*);

    // Null when a modulator's section holds the generator.
    std::unique_ptr<ZSignalGenerator> ownedGenerator_;
    ZSignalGenerator* generator_;
    ZLFOShapeSection* section_ = nullptr;
    std::array<ZParameterBinding*, 4> knobBindings_{};
    std::unique_ptr<ZSignalGeneratorShapeValue> shape_;
    std::unique_ptr<ZBoundDouble> customDepth_, stepDepth_, smoothness_;
    ZHarmonicBars bars_;
    std::array<std::unique_ptr<ZBitmap>, kShapes> icons_;
    std::unique_ptr<ZPopupMenu> menu_;
    std::unique_ptr<ZCustomShapeEditor> customEditor_;
    std::unique_ptr<ZSignalGeneratorAdvancedSettings> advanced_;
    std::unique_ptr<ZStepSequenceEditor> steps_;
    std::unique_ptr<ZHarmonicsGenerator> generatorWindow_;
    std::unique_ptr<ZBoundInt> harmonicCount_;
    ZValueButton* countButton_ = nullptr;
    ZButton* random_ = nullptr;
    // The generator's presets in the editor's caption (Presets, Previous, Next, Random) once the presets layer
    // installed its bar.
    std::unique_ptr<ZWatchList> presetBar_;
    std::array<ZButton*, 2> modeButtons_{};
    ZButton* convert_ = nullptr;
    ZPanel* normal_ = nullptr;
    ZPanel* harmonics_ = nullptr;
    ZKnob* shapeKnob_ = nullptr;
    ZKnob* customKnob_ = nullptr;
    ZKnob* stepKnob_ = nullptr;
    ZKnob* smoothKnob_ = nullptr;
    ZWaveformViewer* viewer_ = nullptr;
    ZGraphEditorControl* magnitudes_ = nullptr;
    ZGraphEditorControl* phases_ = nullptr;
};

// Registers the description element "signalgeneratoreditor" (an editor of a generator of its own); once, on the GUI
// thread, before descriptions load.
void InstallGeneratorElements();
