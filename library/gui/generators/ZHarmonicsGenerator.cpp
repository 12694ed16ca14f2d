/*
 * Builds the window over a signal generator's harmonic settings and keeps controls, fields and
 * generated harmonics in step. A moved knob or switch writes its field and ends in ApplyChanges,
 * which regenerates the harmonics and tells the listeners; the analysis settings run AnalyzeSample
 * first. Preset loading and randomising go the other way: they change the fields, then
 * RefreshControls brings the controls up to date. Which analyser controls show depends on the
 * audio in SampleBuffer, so UpdateSampleControls has to follow whatever fills or clears that
 * buffer.
 */
#include "library/gui/generators/ZHarmonicsGenerator.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZSwitcher.h"
#include "library/gui/description/ZBoundChoice.h"
#include "library/gui/generators/ZGeneratorSampleLoader.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/audiofile/ZAudioFileLoader.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/values/ZBoundUnits.h"

#include <algorithm>

namespace
{
// "Averaging": 1 to 256 times, the knob's position the square root of the range fraction.
class ZAveragingValue final : public ZBoundShapedDouble
{
public:
    // Halfway round the knob the range fraction is 0.5 * 0.5 = 0.25, so the value is 1 + 0.25 *
    // 255 = 64.75. This gives the low counts more of the knob's travel.
    ZAveragingValue(const ZValueBinding<double>& binding)
        : ZBoundShapedDouble(binding, 1.0, 256.0, ZValueShape::kQuadratic, ZWheelStep::kPosition)
    {
        SetFormat(ZString("{0.1}x"));
    }
};

ZBoundDouble* NewValue(double* field, double minimum, double maximum, double defaultValue, bool averaging)
{
    // The averaging value brings its own range of 1 to 256, so minimum and maximum are used by the
    // percent values alone.
    ZBoundDouble* value = averaging ? static_cast<ZBoundDouble*>(new ZAveragingValue(ZValueBinding<double>(*field)))
                                    : new ZBoundPercent(ZValueBinding<double>(*field), minimum, maximum);
    // The knobs start at the left end of their arcs, the bipolar ones too.
    return ZGeneratorSubWindow::ShapeValue(value, *field, defaultValue, false);
}

// Both tests count: a buffer with channels but no samples is treated as no audio.
bool HoldsAudio(const ZSampleBuffer& buffer) { return buffer.GetChannelCount() > 0 && buffer.GetLength() > 0; }
}  // namespace

ZHarmonicsGenerator::ZHarmonicsGenerator(ZControl& editor, ZSignalGenerator& generator)
    : ZGeneratorSubWindow(editor, ZString("SignalGenerator_Harmonics_Generator"), ZString("Harmonics generator")),
      generator_(generator)
{
    SetHelp(ZString("<name>Harmonics generator</name> is a powerful tool, that can generate various harmonics-based "
                    "timbres and even analyze a sample file and extract harmonics from it."));
    AttachPresets(ZString("ZOscillator_HarmonicGenerator"));

    // The knobs below keep the addresses of these fields, so changes go straight into the pending
    // settings, and loading a preset has to fill this same object instead of replacing it.
    ZHarmonicSettings& h = generator_.PendingHarmonics;
    auto& top = AddLayout<ZSideLayout>(ZSideLayout::kTop);
    ZPanel* timbre = NewBox(
        *this, "Generator", "Generator",
        "<name>Generator panel</name> contains parameters of the harmonics generator. By changing any of the "
        "parameters, the harmonics are changed, however only <reference>Random seed</reference> button changes the "
        "structure completely. The other parameters can be used to tweak the results.");
    auto& seedRow = timbre->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    // The grid is added after the button row because AddKnob puts each knob into the panel's last
    // layout. Adding the row second would send the knobs there.
    timbre->AddLayout<ZGridLayout>(4);
    AddKnob(*timbre, "Harmonicity", "Harmonicity", &h.Harmonicity, -1.0, 1.0, 0.5,
            "<name>Harmonicity</name> controls the ratio between natural harmonics and those which sound disharmonic. "
            "<p>When harmonicity parameter is set to 100%, only octaves are allowed. By lowering the value more and "
            "more disharmonics are created and with 0% all frequencies are allowed. For values below 0% disharmonics "
            "are preferred.");
    AddKnob(*timbre, "Slope", "Slope", &h.Slope, -1.0, 1.0, -0.5,
            "<name>Slope</name> defines the amount of higher harmonics compared to lower ones. When 0%, the higher "
            "harmonics have the same levels as lower ones. Typically you use values below 0%, which attenuates the "
            "higher harmonics making the resulting sound darker. Similarly values above 0% make the sound brighter.");
    AddKnob(*timbre, "Fullness", "Fullness", &h.Fullness, 0.0, 1.0, 0.5,
            "<name>Fullness</name> controls the number of generated harmonics. With values around 0% the resulting "
            "timbers will contain only a few harmonics making the sound clear. Higher values increase number of "
            "harmonics making the timbre rich.");
    AddKnob(*timbre, "FundamentalMinimum", "Fundamental", &h.FundamentalMinimum, 0.0, 1.0, 0.75,
            "<name>Fundamental</name> controls the minimum level of the fundamental (the 1st harmonic). Most sounds "
            "have a very strong fundamental as it carries the pitch.");
    ZButton* seed = NewButton(*timbre, "NewSeed", "Random seed",
                              "<name>Random seed</name> button generates a new series of harmonics. Pressing this "
                              "button will create a whole new timbre.");
    // The button holds no value and gets no entry in links_; its click draws a new seed instead.
    seed->GetClickEvent().Connect(this, &ZHarmonicsGenerator::OnNewSeedClicked);
    seedRow.Add(*seed);

    ZPanel* post = NewBox(
        *this, "PostProcessor", "Post-processor",
        "<name>Post-processor panel</name> contains parameters of the harmonics post-processor. The generator and "
        "sample analyzer first create a series of harmonics, the timbre. These harmonics are mixed depending on the "
        "<reference>Sample ratio</reference> parameter. After that the post-processor is engaged, which can further "
        "transform the harmonics in several ways.");
    // This grid is the panel's single layout, so AddKnob finds it as the last one.
    post->AddLayout<ZGridLayout>(4);
    AddKnob(*post, "Sharpen", "Sharpen", &h.PostProcessSharpen, -1.0, 1.0, 0.0,
            "<name>Sharpen</name> is a sort of soft compression/expanding unit. Values below 0% decrease the level of "
            "quiet harmonics, while values above 0% increase their level.");
    AddKnob(*post, "Noise", "Noise", &h.PostProcessNoise, 0.0, 1.0, 0.0,
            "<name>Noise</name> defines amount of noise added to the timbre. Noise can make the results dirty "
            "providing much richer timbres.");
    AddKnob(*post, "Clean", "Clean", &h.PostProcessClean, 0.0, 1.0, 0.0,
            "<name>Clean</name> controls the threshold of a gate. It basically attenuates or removes harmonics below "
            "this level making the output cleaner.");
    AddKnob(*post, "Compress", "Compress", &h.PostProcessCompress, 0.0, 1.0, 0.0,
            "<name>Compress</name> reduces the dynamic range of the harmonics by increasing levels of the quiet ones, "
            "but keeping the levels of the loud ones.");
    AddKnob(*post, "Harmonize", "Harmonize", &h.PostProcessHarmonize, 0.0, 1.0, 0.0,
            "<name>Harmonize</name> creates additional higher harmonics from existing ones. This is especially useful "
            "to transform rich dirty disharmonic timbres into similarly rich but more harmonic timbres.");
    top.Add(*timbre);
    top.Add(*post);

    analyser_ = NewBox(
        *this, "SampleAnalyzer", "Sample analyzer",
        "<name>Sample analyzer panel</name> contains parameters of the sample analyzer. If there is no sample loaded, "
        "the sample analyzer is turned off. The analyzer takes the selected sample and a position within it, "
        "analyses one period of the signal waveform and produces the output set of harmonics. These are combined "
        "with the generator's through <reference>Sample ratio</reference>. The sample itself is not stored with the "
        "settings, its path and the analysed harmonics are.");
    AddLayout<ZOverlayLayout>(true).Add(*analyser_);
    auto& fileRow = analyser_->AddLayout<ZSideLayout>(ZSideLayout::kTop);
    ZButton* file = NewButton(*analyser_, "File", "Load file",
                              "<name>Load file</name> button lets you select a sample file to analyse.");
    file->GetClickEvent().Connect(this, &ZHarmonicsGenerator::OnLoadClicked);
    fileRow.Add(*file);
    auto& logRow = analyser_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    // The sample above its period, both above the log.
    auto& periodRow = analyser_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto& sampleRow = analyser_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    // Filled before the two graphs are made, as both point their left axis at this one scale.
    percentScale_.CreatePercentScale(-100, 100, 20);
    sampleGraph_ = NewSampleGraph("Sample", "Sample",
                                  "<name>Sample graph</name> shows the analyzed sample and contains a position mark "
                                  "which shows the position in the sample which is analyzed and from which the "
                                  "harmonics are extracted. You can drag this vertical line to change this position.");
    // The mark writes the field itself while it is dragged. Its limits stay at the defaults 0 and
    // 1, so SamplePosition is a fraction of the graph's width: 0.25 puts the line a quarter of the
    // way in.
    mark_.Value = &generator_.SamplePosition;
    mark_.GetChangeEvent().Connect(this, &ZHarmonicsGenerator::OnPositionMoved);
    // The mark before the image: it takes the presses.
    sampleGraph_->AddItem(mark_, false);
    // The image is given the address of the generator's buffer. Loading and clearing work on that
    // same object, so the image needs no new binding when another file comes in.
    sampleImage_.SetSample(&generator_.SampleBuffer);
    sampleGraph_->AddItem(sampleImage_, false);
    sampleRow.Add(*sampleGraph_);
    periodGraph_ = NewSampleGraph("SamplePeriod", "Period",
                                  "<name>Period graph</name> shows the image of one period of the analyzed signal.");
    periodImage_.SetSample(&generator_.AnalysedCycle);
    periodGraph_->AddItem(periodImage_, false);
    periodRow.Add(*periodGraph_);
    // Added after the file, log, period and sample rows, so that the last layout is this grid for
    // the two knobs, the label and the switcher that follow.
    analyser_->AddLayout<ZGridLayout>(6);
    ratio_ = AddKnob(*analyser_, "SampleRatio", "Sample ratio", &h.SampleRatio, 0.0, 1.0, 1.0,
                     "<name>Sample ratio</name> controls the ratio between the harmonics generator and the sample "
                     "analyzer. When this is 0% the sample analyzer is disabled. When this is 100% the harmonics "
                     "generator is disabled.");
    // The final argument marks this as an analysis knob: a change runs AnalyzeSample before the
    // harmonics are generated, while Sample ratio just regenerates them.
    averaging_ = AddKnob(*analyser_, "SampleAveraging", "Averaging", &generator_.SampleAveraging, 1.0, 256.0, 1.0,
                         "<name>Averaging</name> controls the number of iterations performed when extracting the "
                         "sample harmonics. Note that a higher value requires more CPU when analyzing the harmonics. "
                         "Once the analysis is complete, it has no effect on the actual processing.",
                         true);
    // A stored mode outside 0 to 2 is corrected in the generator itself before it selects an entry
    // of the three-way choice; 7 becomes 2, -1 becomes 0.
    generator_.DetectionMode = std::clamp(generator_.DetectionMode, 0, 2);
    // Unlike the knobs' values, the choice is not bound to the generator's field. OnModeChanged
    // copies it out and RefreshControls copies it in, so a new place that changes DetectionMode
    // has to refresh it too.
    mode_ = std::make_unique<ZBoundChoice>(ChoiceListOf<ZKeywords::DetectionMode>(), 2);
    mode_->SetKey(ZString("value"));
    mode_->SetDefault(2);
    mode_->Set(generator_.DetectionMode);
    modeSwitch_ = new ZSwitcher(analyser_, ZString("DetectionMode"), mode_.get(), false, false);
    modeSwitch_->SetHelp(ZString(
        "<name>Detection mode</name> controls the algorithm used to detect the signal properties. <value>Quick</value> "
        "mode is the most efficient when it comes to CPU power, however it provides the least accurate results. There "
        "is no general comparison of audio quality, so you should experiment or simply leave the default value."));
    // Connected after the initial Set, so filling in the stored mode cannot start an analysis.
    modeSwitch_->GetChangeEvent().Connect(this, &ZHarmonicsGenerator::OnModeChanged);
    // The label follows the switcher's visibility.
    auto* label = new ZStaticControl(analyser_, ZString("DetectionModeLabel"),
                                     ZCaption(ZString("Detection mode"), kLabelText), false);
    modeSwitch_->SetLinkedControl(label);
    // The label goes in before the switcher, so it takes the grid cell ahead of it.
    analyser_->GetLayouts().back()->Add(*label);
    analyser_->GetLayouts().back()->Add(*modeSwitch_);
    log_ = new ZEdit(analyser_, ZString("Log"), generator_.AnalysisMessage, false);
    log_->SetMultiLine(true);
    log_->SetReadOnly(true);
    logRow.Add(*log_);
    // The reload comes first because the visibility of the analyser controls is decided by what
    // the buffer holds afterwards. Neither call regenerates the harmonics, so opening the window
    // leaves the stored ones in use.
    ReloadSampleFile();
    UpdateSampleControls();
}

// The notice is given in this destructor's body, while the members of this class still exist.
ZHarmonicsGenerator::~ZHarmonicsGenerator() { NotifyDestroyed(); }

ZGraphEditorControl* ZHarmonicsGenerator::NewSampleGraph(const char* name, const char* title, const char* help)
{
    auto* graph = new ZGraphEditorControl(analyser_, ZString(name));
    graph->SetTitle(ZString(title));
    graph->SetHelp(ZString(help));
    graph->SetMinimumSize(250, 150);
    graph->ScaleLeft = &percentScale_;
    // Both sample graphs share the scale; its labels from -100 to 100 percent stand beside
    // amplitudes from -1 to 1.
    graph->LeftRange[0] = -1;
    graph->LeftRange[1] = 1;
    // No time axis, no zoom bars: the whole sample or period always shows.
    graph->Options &= ~(ZGraphEditorControl::kShowBottomLabels | ZGraphEditorControl::kShowZoomerX |
                        ZGraphEditorControl::kShowZoomerY);
    // Hidden until UpdateSampleControls finds audio, so an empty graph does not show.
    graph->SetVisible(false);
    return graph;
}

// Makes a knob over a generator field and records the pair in links_, through which OnValueChanged
// and RefreshControls find it. The panel must already have a layout, since the knob goes into the
// last one. The analysis flag also selects the averaging value, whose range is fixed.
ZKnob* ZHarmonicsGenerator::AddKnob(ZPanel& panel, const char* name, const char* caption, double* field, double minimum,
                                    double maximum, double defaultValue, const char* help, bool analysis)
{
    ZBoundDouble* value = NewValue(field, minimum, maximum, defaultValue, analysis);
    auto* knob = new ZKnob(&panel, ZString(name), value, true);
    knob->SetLabelCaption(ZCaption(ZString(caption), ZTextFlags::None));
    knob->SetHelp(ZString(help));
    // A knob that is connected but missing from links_ would have its changes ignored, so this
    // line and the links_ entry below belong together.
    knob->GetChangeEvent().Connect(this, &ZHarmonicsGenerator::OnValueChanged);
    panel.GetLayouts().back()->Add(*knob);
    links_.push_back(Link{value, field, knob, analysis});
    return knob;
}

// Brings the controls up to date after the fields were changed behind them. It does not call
// ApplyChanges; LoadPreset and Randomize do that themselves.
void ZHarmonicsGenerator::RefreshControls()
{
    for (Link& link : links_)
    {
        link.value->Set(*link.field);
        // A linked control of another type gets its value set but no repaint of its own here; the
        // Invalidate at the end covers the window.
        if (auto* control = dynamic_cast<ZValueControl*>(link.control))
            control->InvalidateValue();
    }
    mode_->Set(std::clamp(generator_.DetectionMode, 0, 2));
    modeSwitch_->InvalidateValue();
    Invalidate();
}

// The common last step of every change made here. The harmonics are generated first, so the log
// and the period graph show the new state, and the listeners are told last, when all of it is in
// place.
void ZHarmonicsGenerator::ApplyChanges()
{
    generator_.GenerateHarmonics(generator_.PendingHarmonics);
    log_->SetText(generator_.AnalysisMessage);
    // An analysis leaves a new period.
    periodGraph_->Invalidate();
    ExecuteOnChange();
}

void ZHarmonicsGenerator::OnValueChanged(ZEvent24::PayloadType* payload)
{
    // The sender identifies the knob. Each knob has one link, so the search stops at the first
    // match, and a sender without a link changes nothing.
    for (Link& link : links_)
        if (link.control == payload->sender)
        {
            *link.field = link.value->Get();
            if (link.analysis)
                Reanalyse();
            else
                ApplyChanges();
            return;
        }
}

void ZHarmonicsGenerator::OnModeChanged(ZEvent24::PayloadType*)
{
    // The choice is the source here and the generator's field the target, the reverse of
    // RefreshControls.
    generator_.DetectionMode = std::clamp(mode_->Get(), 0, 2);
    Reanalyse();
}

void ZHarmonicsGenerator::Reanalyse()
{
    // The analysis has to come before ApplyChanges, because generating mixes the analysed
    // harmonics with the generated ones by the sample ratio.
    generator_.AnalyzeSample();
    ApplyChanges();
}

void ZHarmonicsGenerator::NewSeed()
{
    // The low 16 bits of the draw are dropped and the cast keeps at most 32 of the rest. The one
    // value with all 32 bits set is replaced by 0, so this method does not store it as a seed.
    const uint32_t seed = uint32_t(ZRandomState::Draw() >> 16);
    generator_.Seed = seed == 0xFFFFFFFFu ? 0 : seed;
    ApplyChanges();
}

void ZHarmonicsGenerator::ReloadSampleFile()
{
    // Audio already in the buffer is kept, whatever the path says. A caller that has changed the
    // path must clear the buffer first, as LoadPreset does, or the old sample stays.
    if (HoldsAudio(generator_.SampleBuffer))
        return;
    if (generator_.SampleFilePath.IsEmpty())
    {
        generator_.SampleBuffer.Clear();
        return;
    }
    try
    {
        // Called from the constructor as well, so a missing file must not stop the window from
        // opening. Exceptions of other types still pass through.
        LoadAudioFile(generator_.SampleBuffer, generator_.SampleFilePath);
    }
    catch (const ZException&)
    {
        // A file gone since: the stored analysis keeps serving.
    }
}

void ZHarmonicsGenerator::UpdateSampleControls()
{
    const bool audio = HoldsAudio(generator_.SampleBuffer);
    // A stored analysis can be mixed in without its file: when the path no longer loads but
    // SampleAvailable is set, the ratio knob shows while the graphs, log, averaging and mode stay
    // hidden.
    ratio_->SetVisible(audio || generator_.SampleAvailable);
    for (ZControl* control :
         {static_cast<ZControl*>(averaging_), static_cast<ZControl*>(modeSwitch_), static_cast<ZControl*>(log_),
          static_cast<ZControl*>(sampleGraph_), static_cast<ZControl*>(periodGraph_)})
        control->SetVisible(audio);
    // Comes after all the visibility changes, so that the layout is worked out once for the final
    // set of controls.
    Relayout();
    Invalidate();
}

void ZHarmonicsGenerator::OnLoadFile()
{
    try
    {
        ZString path;
        // A false result leaves path and controls as they were. The path is taken over after a
        // successful load, so a load that throws does not replace the stored one.
        if (!ZGeneratorSampleLoader::Load(*this, generator_.SampleBuffer, ZString("Analyse audio file"),
                                          ZString("AudioFileAnalysis"), &path))
            return;
        generator_.SampleFilePath = path;
        ApplyChanges();
    }
    catch (const ZException& e)
    {
        ZFilePrompts::ShowError(*this, e.GetMessage());
    }
    // Reached after an error too, so the controls match whatever the buffer holds by then.
    UpdateSampleControls();
}

bool ZHarmonicsGenerator::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                                      const ZString& proposedName)
{
    // Naming comes first: when it is cancelled, nothing of the sample settings is written to the
    // element.
    if (!NamePreset(element, presetIndex, parent, silent, proposedName))
        return false;
    ZStoreContext context{ZStoreContext::kSaving, &element};
    generator_.StoreSample(context);
    return true;
}

bool ZHarmonicsGenerator::LoadPreset(ZXMLNode& element)
{
    // StoreSample works in both directions. Without kSaving in the context it reads the element
    // into the generator, so fields added there need just one place for saving and loading.
    ZStoreContext context{0, &element};
    generator_.StoreSample(context);
    // Without this the reload would find the previous preset's audio and keep it. Refreshing the
    // controls, regenerating and setting the visibility then follow, as each relies on the fields
    // and buffer being up to date.
    generator_.SampleBuffer.Clear();
    ReloadSampleFile();
    RefreshControls();
    ApplyChanges();
    UpdateSampleControls();
    RepaintNow();
    return true;
}

void ZHarmonicsGenerator::Randomize()
{
    generator_.RandomizeHarmonicGenerator(1.0);
    // With the buffer empty, UpdateSampleControls hides the graphs, the log, the averaging knob
    // and the mode switcher.
    generator_.SampleBuffer.Clear();
    // The knobs still stand at the old settings here, so they are read back from the randomised
    // fields before the listeners hear of the change.
    RefreshControls();
    UpdateSampleControls();
    ApplyChanges();
    RepaintNow();
}
