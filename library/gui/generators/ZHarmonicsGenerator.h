#pragma once
// ZHarmonicsGenerator: the floating "Harmonics generator" window of a signal generator editor. It edits the
// settings from which the generator's harmonics mode builds its harmonics: the timbre generator (harmonicity,
// slope, fullness, the fundamental's minimum, "Random seed"), the post-processor (sharpen, noise, clean, compress,
// harmonize) and the sample analyser (the sample's share, averaging, detection mode, "Load file" and the analysis
// log). Every change renders the pending harmonics from the settings and reaches the editor through the window's
// change event (the editor applies them). Its presets ("ZOscillator_HarmonicGenerator") store the generator's
// sample-analysis section; their "Random" draws a new timbre and forgets the analysed sample.
//
// With audio to analyse the analyser shows it in the "Sample" graph, with the analysed position as a line the user
// drags (every step analyses again), and the analysed period in the "SamplePeriod" graph. The audio-file prompt is
// ZGeneratorSampleLoader's. GUI thread only.

#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/generators/ZGeneratorSubWindow.h"
#include "library/gui/graphs/ZGraphPositionMark.h"
#include "library/gui/graphs/ZSampleWaveformItem.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZBoundChoice;
class ZBoundDouble;
class ZEdit;
class ZGraphEditorControl;
class ZKnob;
class ZPanel;
class ZSignalGenerator;
class ZSwitcher;

class ZHarmonicsGenerator : public ZGeneratorSubWindow
{
public:
    // A window owned by the editor's window over the editor's generator (which must outlive it).
    ZHarmonicsGenerator(ZControl& editor, ZSignalGenerator& generator);
    ~ZHarmonicsGenerator() override;

    // Renders the pending harmonics from the settings, shows the analysis log and tells the editor.
    void ApplyChanges();
    // "Random seed": the next draw of the shared random generator (bits 16 .. 47 of its state) as the seed.
    void NewSeed();
    // Analyses the sample again (position, averaging, detection mode changed), then ApplyChanges.
    void Reanalyse();
    // "Load file": the prompt's file as the analysis sample, its path kept; a refused file is shown in the error
    // box. The file is analysed when the analysis settings change.
    void OnLoadFile();
    // The analyser's controls follow whether the analysis sample holds audio ("SampleRatio" also while stored
    // results exist).
    void UpdateSampleControls();

    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override;
    bool LoadPreset(ZXMLNode& element) override;
    // The preset bar's "Random": a new timbre, the analysis sample emptied.
    void Randomize() override;

    void RefreshControls();

    ZSignalGenerator& GetGenerator() const { return generator_; }
    ZEdit& GetLog() const { return *log_; }
    ZPanel& GetAnalyserPanel() const { return *analyser_; }
    ZGraphEditorControl& GetSampleGraph() const { return *sampleGraph_; }
    ZGraphEditorControl& GetPeriodGraph() const { return *periodGraph_; }
    ZGraphPositionMark& GetPositionMark() { return mark_; }
    const ZSampleWaveformItem& GetPeriodImage() const { return periodImage_; }

private:
    struct Link
    {
        ZBoundDouble* value = nullptr;
        double* field = nullptr;
        ZControl* control = nullptr;
        bool analysis = false;  // analyses the sample again
    };

    ZKnob* AddKnob(ZPanel& panel, const char* name, const char* caption, double* field, double minimum, double maximum,
                   double defaultValue, const char* help, bool analysis = false);
    void OnValueChanged(ZEvent24::PayloadType* payload);
    void OnModeChanged(ZEvent24::PayloadType*);
    void OnNewSeedClicked(ZEvent32::PayloadType*) { NewSeed(); }
    void OnLoadClicked(ZEvent32::PayloadType*) { OnLoadFile(); }
    void OnPositionMoved(ZEvent24::PayloadType*) { Reanalyse(); }
    ZGraphEditorControl* NewSampleGraph(const char* name, const char* title, const char* help);
    // Opening and preset loads: the file named by the path into an empty analysis sample (a missing one ignored).
    void ReloadSampleFile();

    ZSignalGenerator& generator_;
    std::vector<Link> links_;
    std::unique_ptr<ZBoundChoice> mode_;
    ZKnob* ratio_ = nullptr;
    ZKnob* averaging_ = nullptr;
    ZSwitcher* modeSwitch_ = nullptr;
    ZEdit* log_ = nullptr;
    ZPanel* analyser_ = nullptr;
    // The graphs' items: the analysis sample, its analysed period, the analysed position.
    ZSampleWaveformItem sampleImage_, periodImage_;
    ZGraphPositionMark mark_;
    ZScale percentScale_;
    ZGraphEditorControl* sampleGraph_ = nullptr;
    ZGraphEditorControl* periodGraph_ = nullptr;
};
