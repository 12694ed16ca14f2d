/*
 * Builds boxes of controls over one generator and carries values between the two. The builder
 * helpers put each control into the panel's most recently added layout, and for knobs and value
 * buttons record a link joining control, value object and generator field. An edit finds its link,
 * copies the value into the field and tells the editor; a refresh walks the links the other way.
 * The bound switches and graphs work on the generator's own storage and need no link. Loading a
 * preset or a sample, or clearing it, ends in one step that commits, renders and refreshes the
 * controls.
 */
#include "library/gui/generators/ZSignalGeneratorAdvancedSettings.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/generators/ZGeneratorSampleLoader.h"
#include "library/gui/graphs/ZEnvelopeEditorGraph.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/values/ZBoundUnits.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int32_t kGraphSize = 220;

// A phase in cycles shown as degrees with its share of the cycle ("90° (25.0%)"); typed text is in degrees.
class ZGeneratorPhaseValue final : public ZBoundDouble
{
public:
    using ZBoundDouble::ZBoundDouble;

protected:
    ZString FormatNumber(double value) const override { return FormatValueWithPercent(value); }
    ZParsedNumber<double> ParseNumber(const ZString& text) const override
    {
        // Typed degrees become cycles, the unit of the stored field: "90" gives 0.25 and "-90"
        // gives -0.25. Nothing is limited to the range here.
        return ZParsedNumber<double>{text.ToDouble() / 360.0, true};
    }
};

// The value over a generator field: its own storage holding the field; bipolar ranges count from their middle.
ZBoundDouble* NewValue(double& field, double minimum, double maximum, double defaultValue, bool degrees)
{
    // The cast gives both branches of the conditional one pointer type, which two different
    // derived classes would not have by themselves.
    ZBoundDouble* value =
        degrees ? static_cast<ZBoundDouble*>(new ZGeneratorPhaseValue(ZValueBinding<double>(field), minimum, maximum))
                : new ZBoundPercent(ZValueBinding<double>(field), minimum, maximum);
    // A negative minimum is what marks a range as bipolar: -1 .. 1 counts from its middle, 0 .. 10
    // from its lower end.
    return ZGeneratorSubWindow::ShapeValue(value, field, defaultValue, minimum < 0.0);
}
}  // namespace

ZSignalGeneratorAdvancedSettings::ZSignalGeneratorAdvancedSettings(ZControl& editor, ZSignalGenerator& generator)
    : ZGeneratorSubWindow(editor, ZString("SignalGenerator_AdvancedSettings"), ZString("Advanced settings")),
      generator_(generator)
{
    AttachPresets(ZString("ZOscillator_AdvancedSettings"));

    auto& columns = AddLayout<ZSideLayout>(ZSideLayout::kTop);
    auto* left = new ZPanel(this, ZString("Left"), false);
    auto* right = new ZPanel(this, ZString("Right"), false);
    columns.Add(*left);
    columns.Add(*right);
    left->AddLayout<ZLineLayout>(true).SetLayoutSpace(4);
    right->AddLayout<ZLineLayout>(true).SetLayoutSpace(4);

    settings_ = NewBox(*left, "Settings", "Settings",
                       "<name>Settings panel</name> contains some global settings of the oscillator.", true);
    BuildSettings(*settings_);
    ZPanel* sample = NewBox(
        *left, "CustomSample", "Custom sample",
        "<name>Custom sample panel</name> contains parameters of the custom sample that you can load and mix with the "
        "other sources. Do NOT confuse this with a sampler, the custom sample is taken as one period of the waveform. "
        "It can be used for creative effects, or to import a custom waveform. The sample is stored with limited "
        "precision within the settings, so you do not need to keep the file. To limit the space required by the "
        "settings, the sample is stored only if the depth is not 0%, meaning only if the sample is actually used.");
    BuildCustomSample(*sample);
    ZPanel* shape = NewBox(
        *left, "Shape", "Shape",
        "<name>Shape panel</name> contains parameters performing various transformations on the signal shape. Please "
        "note that most transformation require a significant amount of CPU resources, so you should not automate or "
        "modulate the signal shape if you are using them.");
    BuildShape(*shape);
    // The column's own last layout is still the line layout added above, because the builders add
    // their layouts to the boxes and not to the column.
    for (ZPanel* box : {settings_, sample, shape})
        left->GetLayouts().back()->Add(*box);

    ZPanel* harmonics = NewBox(*right, "Harmonics", "Harmonics",
                               "<name>Harmonics panel</name> lets you add separate harmonics of the original signal.");
    BuildHarmonics(*harmonics);
    ZPanel* post = NewBox(
        *right, "PostProcessing", "Post-processing",
        "<name>Post-processing panel</name> lets you post-process the shape after all the previous generator items.");
    BuildPostProcessing(*post);
    right->GetLayouts().back()->Add(*harmonics);
    right->GetLayouts().back()->Add(*post);

    // Comes after both columns, since it adds a further layout to the window itself.
    BuildTransformations();
    // From here on a render repaints this window whoever caused it, the main editor included.
    generator_.WaveformUpdated.Connect(this, &ZSignalGeneratorAdvancedSettings::OnGeneratorRendered);
    // Needs the list that BuildCustomSample fills, so that a window opened without a sample starts
    // with those controls disabled.
    EnableSampleControls();
}

ZSignalGeneratorAdvancedSettings::~ZSignalGeneratorAdvancedSettings()
{
    // The generator outlives the window, so its event must forget this handler; a later render
    // would otherwise call into a destroyed object.
    generator_.WaveformUpdated.Disconnect(this);
    NotifyDestroyed();
}

// With a field the box works on that bool directly and OnSwitchChanged has nothing to copy. With a
// null field the box gets neither storage nor handler, and the caller sets its state and connects
// it, as BuildSettings does for "Position". The panel must already have a layout, because the box
// goes into the last one.
ZCheckBox* ZSignalGeneratorAdvancedSettings::AddSwitch(ZPanel& panel, const char* name, const char* caption,
                                                       bool* field, const char* help)
{
    // The generator's bool is the box's state byte (0 or 1).
    ZCheckBoxBinding binding;
    if (field != nullptr)
        binding.outside = reinterpret_cast<uint8_t*>(field);
    auto* box = new ZCheckBox(&panel, ZString(name), ZCaption(ZString(caption), kLabelText), binding);
    box->SetHelp(ZString(help));
    if (field != nullptr)
        box->GetChangeEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnSwitchChanged);
    panel.GetLayouts().back()->Add(*box);
    return box;
}

void ZSignalGeneratorAdvancedSettings::BuildSettings(ZPanel& panel)
{
    panel.AddLayout<ZGridLayout>(2);
    AddSwitch(panel, "Normalize", "Normalize", &generator_.Normalize,
              "<name>Normalize</name> switch enables normalization to -1..+1. It is generally desirable since even if "
              "you draw a custom shape, you usually want it to have the full range. You may want to disable it if you "
              "want to create some custom shapes, where the level actually matters.");
    AddSwitch(panel, "Invert", "Invert", &generator_.Invert,
              "<name>Invert</name> switch simply inverts the output shape vertically.");
    AddSwitch(panel, "Crossfading", "Enable crossfading", &generator_.InterpolateShapeChanges,
              "<name>Enable crossfading</name> enables interpolation between shapes when the shape is changing. This "
              "requires more CPU, but can avoid zipper noise when the shape is being modulated for example.");
    // Only a generator that reports where it plays can show it.
    if (generator_.HighlightPosition >= 0.0)
    {
        // position_ stays null when the generator reports a negative position. Its handler may use
        // the pointer untested because it is connected only together with the box.
        position_ = AddSwitch(panel, "Position", "Show position", nullptr,
                              "<name>Show position</name> makes the editor display a position indicator.");
        // The state comes from a static setting of the generator class, so it is shared between
        // generators and is not part of this one's stored settings.
        position_->SetState(ZCheckBoxBinding{nullptr, ZSignalGenerator::GetShowHighlightPosition() ? 1 : 0});
        position_->GetChangeEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnPositionChanged);
    }
    AddSwitch(panel, "Interpolate10", "Interpolate between 1 and 0", &generator_.Interpolate10,
              "<name>Interpolate between 1 and 0</name> smoothens the discontinuity between 1 and 0 values, which is "
              "inevitable for shapes such as saw or rect for example. However when this is a high frequency "
              "oscillator (HFO), this discontinuity is what creates the highest frequencies, so it is actually "
              "desirable. When using it as an LFO, you may also want the discontinuity in some extreme cases.");
}

// The field is read once to start the value object, which then has storage of its own. After that
// the two agree only through OnValueChanged and RefreshControls, so code that writes the field
// elsewhere must call the latter.
ZKnob* ZSignalGeneratorAdvancedSettings::AddKnob(ZPanel& panel, const char* name, const char* caption, double* field,
                                                 double minimum, double maximum, double defaultValue, bool degrees)
{
    ZBoundDouble* value = NewValue(*field, minimum, maximum, defaultValue, degrees);
    // The final true hands the value object over to the knob; the link below only borrows it.
    auto* knob = new ZKnob(&panel, ZString(name), value, true);
    knob->SetLabelCaption(ZCaption(ZString(caption), ZTextFlags::None));
    knob->GetChangeEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnValueChanged);
    panel.GetLayouts().back()->Add(*knob);
    // The link starts as a plain one, with no harmonic number and no commit. Callers that need
    // more change links_.back() right after this call.
    links_.push_back(Link{value, field, knob});
    return knob;
}

// Works as AddKnob does but sets no caption, so the harmonics grid supplies its own labels. The
// new link is the last one on return, which BuildHarmonics relies on.
ZValueButton* ZSignalGeneratorAdvancedSettings::AddValueButton(ZPanel& panel, const ZString& name, double* field,
                                                               double minimum, double maximum, double defaultValue,
                                                               bool degrees)
{
    ZBoundDouble* value = NewValue(*field, minimum, maximum, defaultValue, degrees);
    auto* button = new ZValueButton(&panel, name, value, true);
    button->GetChangeEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnValueChanged);
    panel.GetLayouts().back()->Add(*button);
    links_.push_back(Link{value, field, button});
    return button;
}

void ZSignalGeneratorAdvancedSettings::BuildCustomSample(ZPanel& panel)
{
    auto& buttons = panel.AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    // Added after the button strip on purpose: AddKnob uses the last layout, so Depth lands here
    // while the two buttons go into the strip by reference.
    panel.AddLayout<ZOverlayLayout>(true);
    ZKnob* depth = AddKnob(panel, "Depth", "Depth", &generator_.PendingShape.CustomDepth, 0.0, 1.0, 0.0, false);
    depth->SetHelp(ZString("<name>Depth</name> controls the amount of custom sample mix. 0% means the sample is not "
                           "used even if there actually is one loaded. 100% means the sample completely overrides the "
                           "basic shape, custom shape, step sequencer... However, transformations are still performed "
                           "on the sample."));
    ZButton* load = NewButton(panel, "Load", "Load sample",
                              "<name>Load sample</name> button displays a file selection window, which lets you "
                              "select the custom sample file.");
    ZButton* clear = NewButton(panel, "Clear", "Clear sample",
                               "<name>Clear sample</name> button removes the custom sample if it has been loaded.");
    load->GetClickEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnLoadClicked);
    clear->GetClickEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnClearClicked);
    buttons.Add(*load);
    buttons.Add(*clear);
    // "Load" is left out of the list, as it has to work while there is no sample yet.
    sampleControls_ = {depth, clear};
}

void ZSignalGeneratorAdvancedSettings::BuildShape(ZPanel& panel)
{
    panel.AddLayout<ZGridLayout>(4);
    ZShapeSettings& s = generator_.PendingShape;
    // The one knob of this box that shows degrees: its -1 .. 1 cycles read as -360 to 360 degrees,
    // and a stored 0.25 reads as 90.
    AddKnob(panel, "Phase", "Phase", &s.Phase, -1.0, 1.0, 0.0, true);
    AddKnob(panel, "Skew", "Skew", &s.Skew, -1.0, 1.0, 0.0, false);
    AddKnob(panel, "FullSkew", "Full skew", &s.FullSkew, -1.0, 1.0, 0.0, false);
    AddKnob(panel, "Halve", "Halve", &s.Halve, -1.0, 1.0, 0.0, false);
}

void ZSignalGeneratorAdvancedSettings::BuildHarmonics(ZPanel& panel)
{
    // Three cells make a row: number, level, phase. Each harmonic must add exactly three controls
    // in that order, or all the rows after it shift sideways.
    auto& grid = panel.AddLayout<ZGridLayout>(3);
    auto row = [&](int32_t number)
    {
        auto* label = new ZStaticControl(&panel, ZString::FromInteger(number) + ZString("Label"),
                                         ZCaption(ZString::FromInteger(number), kLabelText), false);
        grid.Add(*label);
    };
    row(1);
    // This field lies in the shape model and not in the pending settings like the other harmonics,
    // which is why its link is marked to commit.
    AddValueButton(panel, ZString("1"), &generator_.ShapeModel.Fundamental, -1.0, 1.0, 1.0, false);
    links_.back().commits = true;
    // The fundamental has no phase of its own.
    grid.Add(*new ZStaticControl(&panel, ZString("1phase"), ZCaption(), false));
    ZShapeSettings& s = generator_.PendingShape;
    for (int32_t i = 0; i < ZShapeSettings::kShapeHarmonics; ++i)
    {
        // The loop index is two below the harmonic's number: index 0 makes the controls "2" and
        // "2phase", index 6 makes "8" and "8phase".
        const ZString number = ZString::FromInteger(i + 2);
        row(i + 2);
        AddValueButton(panel, number, &s.HarmonicLevels[i], -1.0, 1.0, 0.0, false);
        // The index, not the harmonic's number, is stored, because OnValueChanged sends it on as
        // the item of the generator's event.
        links_.back().harmonic = i;
        AddValueButton(panel, number + ZString("phase"), &s.HarmonicPhases[i], 0.0, 1.0, 0.0, true);
        links_.back().harmonic = i;
        links_.back().phase = true;
    }
}

void ZSignalGeneratorAdvancedSettings::BuildPostProcessing(ZPanel& panel)
{
    panel.AddLayout<ZGridLayout>(4);
    ZShapeSettings& s = generator_.PendingShape;
    auto wrap =
        std::make_unique<ZButtonItem>(ZString("Wrap"), ZCaption(ZString("Wrap"), kLabelText), &s.PostWrap, true);
    // The handler is connected before the item is moved into the panel; afterwards the local
    // pointer is null.
    wrap->GetChangedEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnHeaderSwitch);
    panel.AttachBinding(std::move(wrap));
    auto enable =
        std::make_unique<ZButtonItem>(ZString("Enable"), ZCaption(ZString("Enable"), kLabelText), &s.PostEnable, true);
    enable->GetChangedEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnHeaderSwitch);
    panel.AttachBinding(std::move(enable));
    AddKnob(panel, "Offset", "Offset", &s.PostAdd, -1.0, 1.0, 0.0, false);
    AddKnob(panel, "Scale", "Scale", &s.PostScale, 0.0, 10.0, 1.0, false);
}

// Builds both transformation graphs with one local helper. Each graph edits the model's envelope
// through a pointer and each switch writes the model's bool, so neither has a link to copy.
void ZSignalGeneratorAdvancedSettings::BuildTransformations()
{
    ZShapeModel& m = generator_.ShapeModel;
    transformations_ = NewBox(*this, "Transformations", "Transformations", "", true);
    auto& stack = transformations_->AddLayout<ZLineLayout>(true);
    AddLayout<ZOverlayLayout>(true).Add(*transformations_);
    // Each graph in a titled frame whose caption carries its "Enable" switch.
    auto framed = [&](const char* name, const char* title, ZEnvelope& envelope, bool& enabled, const char* help)
    {
        // The frame takes the graph's name with a suffix, such as "TransformFrame", so that the
        // two controls have different names.
        ZPanel* frame = NewBox(*transformations_, (std::string(name) + "Frame").c_str(), title, help);
        frame->AddLayout<ZOverlayLayout>(true);
        auto* graph = new ZEnvelopeEditorGraph(frame, ZString(name), &envelope, ZString(), kGraphSize);
        graph->SetHelp(ZString(help));
        frame->GetLayouts().back()->Add(*graph);
        auto enable =
            std::make_unique<ZButtonItem>(ZString("Enable"), ZCaption(ZString("Enable"), kLabelText), &enabled, true);
        enable->GetChangedEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnHeaderSwitch);
        frame->AttachBinding(std::move(enable));
        // A drawn change goes straight to the editor through OnGraphChanged, with no commit here,
        // whereas the "Enable" switch commits and renders first.
        graph->GetChangeEvent().Connect(this, &ZSignalGeneratorAdvancedSettings::OnGraphChanged);
        stack.Add(*frame);
        return graph;
    };
    transform_ = framed(
        "Transform", "Shape", m.Transform, m.TransformEnable,
        "<name>Shape transformation graph</name> lets you perform arbitrary modification of the graph shape. "
        "Basically this graph lets you modify the shape \"in time\". The Y axis represents the position in the source "
        "signal related to the position in the target signal. The best way to check what it does is simply to try "
        "it.");
    amplitudeTransform_ = framed(
        "AmplitudeTransform", "Amplitude", m.AmplitudeTransform, m.AmplitudeTransformEnable,
        "<name>Amplitude transformation graph</name> lets you perform arbitrary modification of the graph amplitude. "
        "Basically this graph lets you modify the shape's level, vertical axis. The X axis represents the original "
        "values, the Y axis defines the resulting values. The best way to check what it does is simply to try it.");
    // Folded away while neither transformation is in use; later switches leave the fold as the user set it.
    if (!m.TransformEnable && !m.AmplitudeTransformEnable)
        transformations_->SetCollapsed(true);
}

// Searches by the control's address. The returned pointer points into the links_ vector and stays
// valid because links are added only while the constructor runs.
ZSignalGeneratorAdvancedSettings::Link* ZSignalGeneratorAdvancedSettings::FindLink(const ZControl* control)
{
    for (Link& link : links_)
        if (link.control == control)
            return &link;
    return nullptr;
}

// The commit comes first so that the render works from the settings just edited.
void ZSignalGeneratorAdvancedSettings::CommitAndRender()
{
    generator_.CommitSettings();
    generator_.Update();
}

// Copies the edited value into its field, then takes one of three ways. The fundamental commits
// and renders at once. A harmonic raises the generator's item event: editing "3phase" sends the
// phase event with item 1. Any other control does neither. In all three cases the editor is told
// last, when the field already holds the new value. A sender without a link is ignored.
void ZSignalGeneratorAdvancedSettings::OnValueChanged(ZEvent24::PayloadType* payload)
{
    Link* link = FindLink(static_cast<const ZControl*>(payload->sender));
    if (link == nullptr)
        return;
    *link->field = link->value->Get();
    if (link->commits)
        CommitAndRender();
    else if (link->harmonic >= 0)
    {
        // The second word carries the harmonic's index and the sender is this window, not the
        // button that was turned.
        ZEvent32::PayloadType item{nullptr, this, {0, uint64_t(link->harmonic)}};
        generator_
            .ItemEvents[link->phase ? ZSignalGenerator::kHarmonicPhaseChanged
                                    : ZSignalGenerator::kHarmonicMagnitudeChanged]
            .ExecuteImmediately(&item);
    }
    ExecuteOnChange();
}

void ZSignalGeneratorAdvancedSettings::OnPositionChanged(ZEvent24::PayloadType*)
{
    // Changes only the shared display setting, so there is nothing to commit, render or report to
    // the editor.
    ZSignalGenerator::SetShowHighlightPosition(position_->GetState() != 0);
}

// The item has already written its bool when this runs. Unlike the check boxes of the settings
// box, a header switch also tells the editor.
void ZSignalGeneratorAdvancedSettings::OnHeaderSwitch(ZEvent32::PayloadType*)
{
    CommitAndRender();
    ExecuteOnChange();
}

void ZSignalGeneratorAdvancedSettings::EnableSampleControls()
{
    for (ZControl* control : sampleControls_)
        control->SetEnabled(generator_.ShapeModel.CustomSampleAvailable);
}

// The reverse of OnValueChanged: each field is copied into its value object and the control
// redraws it. Without this an open window would keep showing old numbers after the generator was
// changed elsewhere.
void ZSignalGeneratorAdvancedSettings::RefreshControls()
{
    for (Link& link : links_)
    {
        link.value->Set(*link.field);
        // A link holds a plain control pointer, so the cast is needed to reach the value controls'
        // own repaint.
        if (auto* control = dynamic_cast<ZValueControl*>(link.control))
            control->InvalidateValue();
    }
    // Covers the bound switches and the graphs, which have no link and show the generator's
    // storage directly.
    Invalidate();
}

void ZSignalGeneratorAdvancedSettings::AfterSettingsLoaded()
{
    // Committing comes first, so the sample controls and the values below are read from a
    // generator that has already taken the loaded settings.
    CommitAndRender();
    EnableSampleControls();
    RefreshControls();
    RepaintNow();
    // The editor's notice is queued here, while single edits send theirs at once with
    // ExecuteOnChange.
    QueueChange();
}

bool ZSignalGeneratorAdvancedSettings::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent,
                                                   bool silent, const ZString& proposedName)
{
    // When no name results, the method stops before any setting is written into the element.
    if (!NamePreset(element, presetIndex, parent, silent, proposedName))
        return false;
    ZStoreContext context{ZStoreContext::kSaving, &element};
    // The same generator method serves both directions; the context's mode decides. Here it saves,
    // while LoadPreset passes 0 and reads.
    generator_.StoreTransform(context);
    return true;
}

bool ZSignalGeneratorAdvancedSettings::LoadPreset(ZXMLNode& element)
{
    ZStoreContext context{0, &element};
    generator_.StoreTransform(context);
    // Reading alone changes only stored fields, so this step is needed to render them and to bring
    // knobs and sample controls up to date.
    AfterSettingsLoaded();
    return true;
}

void ZSignalGeneratorAdvancedSettings::TakeSample(ZSampleBuffer& buffer)
{
    // If this throws, the refresh below is skipped and the exception goes to the caller, which for
    // OnLoadSample means the error box.
    generator_.LoadCustomSample(buffer);
    AfterSettingsLoaded();
}

void ZSignalGeneratorAdvancedSettings::OnLoadSample()
{
    ZSampleBuffer buffer;
    try
    {
        // A false result ends the method without touching the generator. TakeSample stays inside
        // the try block, so a file that decodes but is refused by the generator is reported the
        // same way.
        if (ZGeneratorSampleLoader::Load(*this, buffer, ZString("Load a custom sample"), ZString("AudioFileAnalysis"),
                                         nullptr))
            TakeSample(buffer);
    }
    catch (const ZException& e)
    {
        ZFilePrompts::ShowError(*this, e.GetMessage());
    }
}

// Follows the path of a load: after clearing, the shared step finds no sample available and
// disables Depth and "Clear sample".
void ZSignalGeneratorAdvancedSettings::OnClearSample()
{
    try
    {
        generator_.ClearCustomSample();
        AfterSettingsLoaded();
    }
    catch (const ZException& e)
    {
        ZFilePrompts::ShowError(*this, e.GetMessage());
    }
}
