/*
 * Shows one signal generator as two panels, normal and harmonics, and makes visible the one that
 * matches the generator's mode. A control's change is written into the generator's pending
 * settings, then applied, then reported through the control's change event. Changes from
 * elsewhere, such as presets, stored state or conversion, run the other way and refresh knobs,
 * labels and mode buttons from the generator. The sub-windows work on the same generator and are
 * made when first opened. The generator is either owned here or belongs to a section whose
 * parameters the knobs are then bound to.
 */
#include "library/gui/generators/ZSignalGeneratorEditor.h"

#include "library/core/ZException.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/generators/ZCustomShapeEditor.h"
#include "library/gui/generators/ZHarmonicsGenerator.h"
#include "library/gui/generators/ZSignalGeneratorAdvancedSettings.h"
#include "library/gui/generators/ZStepSequenceEditor.h"
#include "library/gui/generators/ZWaveformViewer.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/audiofile/ZAudioFileLoader.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/generator/ZLFOShapeSection.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// The menu icons: one period in a small odd-sized picture.
constexpr int32_t kIconWidth = 61, kIconHeight = 41;
// The colour the icons are drawn in (the menu's style is not known when they are drawn, once per editor).
constexpr uint32_t kIconColor = 0xFFD8D8D8u;

// Makes a value from 0 to 1 with storage of its own, not tied to the generator: RefreshKnobs and
// TakeKnobs do the copying. The two step sizes divide the range into 4000 fine or 400 coarse
// steps.
std::unique_ptr<ZBoundDouble> Depth(double value)
{
    auto depth = std::make_unique<ZBoundDouble>(ZValueBinding<double>(value), 0.0, 1.0);
    depth->SetKey(ZString("value"));
    depth->SetSteps(0.00025, 0.0025);
    return depth;
}

// A button that remembers the keys held as it was pressed (its click carries none).
class ZModifierButton final : public ZButton
{
public:
    using ZButton::ZButton;
    bool OnInputEvent(const ZInputEvent& event) override
    {
        // Only a press updates the remembered keys, so letting go of Ctrl before the mouse button
        // does not change what the click means. The event still goes on to the base class, which
        // makes the click.
        if (event.kind == ZInputKind::MouseDown)
            modifiers_ = event.modifiers;
        return ZButton::OnInputEvent(event);
    }
    uint32_t GetPressModifiers() const { return modifiers_; }
    void SetPressModifiers(uint32_t modifiers) { modifiers_ = modifiers; }

private:
    uint32_t modifiers_ = 0;
};

// The help layer's writer of the sub-windows' manual pages.
ZSignalGeneratorEditor::PageWriter pageWriter = nullptr;

// A sub-window's manual page: the window shows while the writer writes it, then closes.
void WritePage(ZControl& window, void* manualBuilder)
{
    // A page writer must be set before this is called; ExportSubWindowPages tests that once for
    // its pages.
    window.Show();
    pageWriter(window, manualBuilder);
    window.OnClose();
}

// A window the editor keeps: closed while it shows, else laid out and shown again.
void ToggleKept(ZGeneratorSubWindow& window)
{
    // A window that has no size yet, or that sits in a hidden tree, counts as closed and is
    // opened. Closing keeps the object, so its controls and connections are still there next time.
    if (window.GetWidth() > 0 && window.GetHeight() > 0 && window.IsShownInTree())
        window.OnClose();
    else
    {
        // Laid out first so that the window has a size when it appears.
        window.LayOut();
        window.Show();
    }
}

// The quick buttons' icons: one period of each shape as a 32 x 22 mask, its stroke anti-aliased along the columns
// (drawn once for the process, never changed).
constexpr int32_t kQuickIconWidth = 32, kQuickIconHeight = 22;

struct QuickShapeIcons
{
    QuickShapeIcons();
    std::array<ZAlphaMask, 4> masks;
};

// For each column the curve's row is computed and the stroke's share of each pixel is stored as
// coverage from 0 to 255. A curve at the top value lies at row position 1.0, so its stroke spans
// 0.5 to 1.5 and covers rows 0 and 1 by half each, which is stored as 128.
QuickShapeIcons::QuickShapeIcons()
{
    for (size_t i = 0; i < masks.size(); ++i)
    {
        ZAlphaMask& mask = masks[i];
        mask.SetSize(kQuickIconWidth, kQuickIconHeight);
        mask.Fill(0);
        const float* table = ZShapeCatalogue::Get().Waveform(ZSignalGeneratorEditor::kQuickShapes[i]);
        // One pixel inside the top and bottom rows, so that the stroke's soft edge stays inside.
        const double half = double(kQuickIconHeight - 3) * 0.5;
        auto rowOf = [&](int32_t x)
        {
            // Picks one of the 8192 samples of the period, 256 apart: column 1 reads sample 256
            // and column 31 reads sample 7936.
            const int32_t k = (x * 8192 / kQuickIconWidth) % 8192;
            // Maps the sample to a row, with larger values higher up. Since half is 9.5, a value
            // of 1 gives 1.0, 0 gives 10.5 and -1 gives 20.0, all within the 22 rows.
            return 1.0 + half - double(std::clamp(table[k], -1.0f, 1.0f)) * half;
        };
        // Starting from the first column's own row means that nothing is joined on at the left
        // edge.
        double previous = rowOf(0);
        for (int32_t x = 0; x < kQuickIconWidth; ++x)
        {
            const double y = rowOf(x);
            // The column covers what joins it to the previous one (a rectangle's edge is a whole column), the last
            // also the jump back to the start (the saw's).
            const double next = x + 1 < kQuickIconWidth ? y : rowOf(0);
            // The stroke reaches half a pixel beyond the highest and lowest of the joined rows, so
            // a flat curve still gets a line one pixel thick.
            const double top = std::min({previous, y, next}) - 0.5, bottom = std::max({previous, y, next}) + 0.5;
            for (int32_t row = 0; row < kQuickIconHeight; ++row)
            {
                // The overlap of the pixel row with the stroke. It is negative for rows the stroke
                // does not touch, which the clamp turns into 0.
                const double cover =
                    std::clamp(std::min(double(row) + 1.0, bottom) - std::max(double(row), top), 0.0, 1.0);
                mask.CoverageAt(x, row) = uint8_t(std::lround(cover * 255.0));
            }
            previous = y;
        }
    }
}

const ZAlphaMask& QuickShapeIcon(int32_t quick)
{
    // Built on the first call for all four shapes. The masks live until the process ends, so the
    // button captions may keep plain pointers to them. The index must be 0 to 3.
    static QuickShapeIcons icons;
    return icons.masks[size_t(quick)];
}

ZButton* TextButton(ZControl* parent, const char* name, const char* text, const char* help)
{
    auto* button = new ZButton(parent, ZString(name), ZCaption(ZString(text), ZTextFlags::None));
    button->SetHelp(ZString(help));
    return button;
}
}  // namespace

// An editor made this way has a generator of its own, which is destroyed with it.
ZSignalGeneratorEditor::ZSignalGeneratorEditor(ZControl* parent, const ZString& name)
    : ZSignalGeneratorEditor(parent, name, nullptr, std::make_unique<ZSignalGenerator>())
{
}

ZSignalGeneratorEditor::ZSignalGeneratorEditor(ZControl* parent, ZLFOShapeSection& section, ZBindingSet& bindings,
                                               const ZString& name)
    : ZSignalGeneratorEditor(parent, name, section.GetGenerator(), nullptr)
{
    // Must follow the delegated constructor, because binding needs the four knobs that it builds.
    BindKnobs(section, bindings);
}

// The common constructor: pass either a generator to borrow or one to own, and the owned one wins
// if both are given. The choice tests the member and not the parameter, which is already empty
// after the move, so ownedGenerator_ has to be declared before generator_.
ZSignalGeneratorEditor::ZSignalGeneratorEditor(ZControl* parent, const ZString& name, ZSignalGenerator* generator,
                                               std::unique_ptr<ZSignalGenerator> owned)
    : ZControl(parent, name), ownedGenerator_(std::move(owned)),
      generator_(ownedGenerator_ != nullptr ? ownedGenerator_.get() : generator),
      shape_(std::make_unique<ZSignalGeneratorShapeValue>()), customDepth_(Depth(0.0)), stepDepth_(Depth(0.0)),
      smoothness_(Depth(0.0))
{
    SetControlType(ZControlType::Display);
    // Runs before any knob exists and only fills the value objects, so the knobs built below start
    // with the generator's settings. This early call is why RefreshKnobs tests its knobs and the
    // harmonic count for null.
    RefreshKnobs();
    auto& side = AddLayout<ZSideLayout>(ZSideLayout::kLeft);
    auto& rest = AddLayout<ZOverlayLayout>(true);
    modeButtons_[0] =
        TextButton(this, "ModeShape", "Normal",
                   "<name>Normal</name> button switches the generator into the normal mode, which lets you "
                   "edit the shape of the oscillator.");
    convert_ = TextButton(this, "ConvertToHarmonics", "Convert",
                          "<name><img icon=downthick> Convert</name> button converts the current shape into "
                          "harmonic-based representation.");
    modeButtons_[1] = TextButton(this, "ModeHarmonics", "Harmonics",
                                 "<name>Harmonics</name> button switches the generator into the harmonics mode, which "
                                 "lets you edit the levels and phases of individual harmonics.");
    for (int32_t mode = 0; mode < 2; ++mode)
    {
        // The number stored here is what OnModeClicked reads back as the mode, so one handler
        // serves both buttons.
        modeButtons_[size_t(mode)]->SetSwitchedValue(mode);
        modeButtons_[size_t(mode)]->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnModeClicked);
    }
    convert_->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnConvertClicked);
    side.Add(*modeButtons_[0]);
    side.Add(*convert_);
    side.Add(*modeButtons_[1]);
    normal_ = new ZPanel(this, ZString("ModeNormal"), false);
    harmonics_ = new ZPanel(this, ZString("ModeHarmonics"), false);
    rest.Add(*normal_);
    rest.Add(*harmonics_);
    BuildNormalPanel();
    BuildHarmonicsPanel();
    // Needs both panels and the mode buttons, so it comes after they are built.
    SyncModeControls();
    // Without a registered factory the editor simply has no preset bar.
    if (ZEnvelopePresets::BarFactory bar = ZEnvelopePresets::GetBarFactory(); bar != nullptr)
        presetBar_ = bar(generator_->PresetManager, *this);
    generator_->PresetManager.OnSettingsLoaded().Connect(this, &ZSignalGeneratorEditor::OnPresetLoaded);
    generator_->PresetManager.OnRandomPresetLoaded().Connect(this, &ZSignalGeneratorEditor::OnPresetLoaded);
}

ZSignalGeneratorEditor::~ZSignalGeneratorEditor()
{
    // The sub-windows go first: they hold references to the generator, and the advanced window
    // disconnects from it while being destroyed. An owned generator is released only after this
    // body, so it is still alive here.
    customEditor_.reset();
    advanced_.reset();
    steps_.reset();
    generatorWindow_.reset();
    // The bar's buttons are header items of the editor: the bar goes first.
    presetBar_.reset();
    // A borrowed generator lives on after the editor, so its preset manager must not keep handlers
    // of a destroyed control.
    generator_->PresetManager.OnSettingsLoaded().Disconnect(this);
    generator_->PresetManager.OnRandomPresetLoaded().Disconnect(this);
    // The menu's items point at the bitmaps in icons_, which are released later with the other
    // members.
    menu_.reset();
    NotifyDestroyed();
}

void ZSignalGeneratorEditor::BuildNormalPanel()
{
    auto& knobs = normal_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto& quick = normal_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto& view = normal_->AddLayout<ZOverlayLayout>(true);
    viewer_ = new ZWaveformViewer(normal_, ZString("Viewer"), *generator_);
    // The viewer edits the pending phase directly, so its change handler has nothing to copy
    // before applying.
    viewer_->BindValue(&generator_->PendingShape.Phase);
    viewer_->GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnViewerChanged);
    viewer_->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnViewerClicked);
    view.Add(*viewer_);
    const char* const names[4] = {"sin", "tri", "rect", "saw"};
    for (int32_t i = 0; i < 4; ++i)
    {
        // The shape's picture alone, in the style's colour 1.
        ZCaption caption(ZString(), ZTextFlags::None);
        // The names and the icon index follow the order of kQuickShapes. Changing one of the three
        // orders alone would put a wrong picture or name on a button.
        caption.Edit().SetIconMask(&QuickShapeIcon(i), 1);
        auto* button = new ZButton(normal_, ZString(names[i]), caption);
        button->SetHelp(ZString("<name>") + ZShapeCatalogue::Get().WaveformName(kQuickShapes[i]) +
                        ZString("</name> button selects this shape."));
        // The shape's catalogue number travels with the button and is read again by OnQuickShape.
        button->SetSwitchedValue(kQuickShapes[i]);
        button->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnQuickShape);
        quick.Add(*button);
    }
    auto knob = [&](const char* name, const char* caption, ZBoundValue* value, const char* help)
    {
        // The final false leaves the value object with the editor, which holds it in a unique_ptr,
        // unlike the knobs of the advanced window.
        auto* k = new ZKnob(normal_, ZString(name), value, false);
        k->SetLabelCaption(ZCaption(ZString(caption), ZTextFlags::None));
        k->SetHelp(ZString(help));
        // All four knobs share one handler, which tells them apart by the sender.
        k->GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnKnobChanged);
        knobs.Add(*k);
        return k;
    };
    shapeKnob_ = knob("Shape", "Shape", shape_.get(),
                      "<name>Shape</name> controls the main shape used by the signal generator.");
    customKnob_ = knob("CustomShapeDepth", "Custom", customDepth_.get(),
                       "<name>Custom</name> controls the amount of the custom shape that is blended into the main "
                       "shape.");
    stepKnob_ = knob("StepDepth", "Step", stepDepth_.get(),
                     "<name>Step</name> controls the amount of the step sequencer shape that is blended into the main "
                     "shape (which has already been blended with the custom shape).");
    smoothKnob_ = knob("Smooth", "Smooth", smoothness_.get(),
                       "<name>Smooth</name> controls the smoothness of the resulting shape.");
    ZButton* edit =
        TextButton(normal_, "edit", "Edit", "<name><img icon=graph> Edit</name> button shows the custom shape editor.");
    edit->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnEditCustomShape);
    knobs.Add(*edit);
    // "edit" is the custom shape's: both stand in one panel here.
    ZButton* steps = TextButton(normal_, "stepedit", "Edit",
                                "<name><img icon=analyse> Edit</name> button shows the step sequencer editor.");
    steps->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnEditStepSequence);
    knobs.Add(*steps);
    ZButton* advanced = TextButton(normal_, "Advanced", "Advanced",
                                   "<name>Advanced</name> button shows the advanced settings of the generator: "
                                   "transformations, extra harmonics, post-processing and the custom sample.");
    advanced->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnAdvancedClicked);
    knobs.Add(*advanced);
}

// Hands the knobs over from the editor's own value objects to the section's parameters. The two
// arrays are matched by position, so their order must stay the same.
void ZSignalGeneratorEditor::BindKnobs(ZLFOShapeSection& section, ZBindingSet& bindings)
{
    // Setting this pointer also changes two other methods: TakeKnobs stops writing the settings,
    // and RefreshKnobs starts refreshing the parameters.
    section_ = &section;
    ZKnob* const knobs[4] = {shapeKnob_, customKnob_, stepKnob_, smoothKnob_};
    ZBoundGeneratorParameter* const parameters[4] = {&section.Shape, &section.CustomMorph, &section.StepSequencer,
                                                     &section.Smoothness};
    for (size_t k = 0; k < 4; ++k)
    {
        // The parameter shows the pending setting from the start.
        parameters[k]->Refresh();
        // The binding's address is kept for RefreshKnobs to poll, so the binding must exist for as
        // long as the editor can refresh.
        knobBindings_[k] = &ZParameterBinding::Bind(*knobs[k], *parameters[k], bindings);
        knobs[k]->InvalidateValue();
        parameters[k]->GetRefreshEvent().Connect(this, &ZSignalGeneratorEditor::OnBoundParameterRefreshed);
    }
}

// Repaints and nothing more: the parameter has its setting already, so nothing is applied and no
// change is reported from here.
void ZSignalGeneratorEditor::OnBoundParameterRefreshed(ZEvent24::PayloadType*)
{
    viewer_->Invalidate();
    Invalidate();
}

void ZSignalGeneratorEditor::BuildHarmonicsPanel()
{
    auto& side = harmonics_->AddLayout<ZSideLayout>(ZSideLayout::kLeft);
    harmonicCount_ = std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(generator_->HarmonicCount), 1, 256);
    harmonicCount_->SetKey(ZString("value"));
    harmonicCount_->SetDefault(32);
    harmonicCount_->SetSteps(1, 10);
    // Clamping and writing back bring a count from outside the range into it before the bars are
    // bound: 300 becomes 256 and 0 becomes 1.
    harmonicCount_->Clamp();
    generator_->HarmonicCount = harmonicCount_->Get();
    auto* countRow = new ZPanel(harmonics_, ZString("HarmonicsRow"), false);
    countButton_ = new ZValueButton(countRow, ZString("Harmonics"), harmonicCount_.get(), false);
    countButton_->GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnHarmonicCountChanged);
    auto& countGrid = countRow->AddLayout<ZGridLayout>(2);
    auto* countLabel = new ZStaticControl(countRow, ZString("HarmonicsLabel"),
                                          ZCaption(ZString("Harmonics"), ZStaticControl::kSingleLineFlags), false);
    countButton_->SetLinkedControl(countLabel);
    countGrid.Add(*countLabel);
    countGrid.Add(*countButton_);
    side.Add(*countRow);
    ZButton* generatorButton =
        TextButton(harmonics_, "Generator", "Generator",
                   "<name>Generator</name> button shows a powerful harmonics generator, which can create unlimited "
                   "number of various timbres and even analyze a sample and extract harmonics from it.");
    generatorButton->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnGeneratorClicked);
    side.Add(*generatorButton);
    // This button has to be a ZModifierButton, because OnRandomClicked casts its sender to that
    // type to learn whether Ctrl was held.
    random_ = new ZModifierButton(harmonics_, ZString("Random"), ZCaption(ZString("Random"), ZTextFlags::None));
    random_->SetHelp(ZString("<name><img icon=randomize> Randomize</name> button selects random parameters for the "
                             "harmonics generator, so you can use it to get a random sound character instantly. Hold "
                             "<control>Ctrl</control> to slightly modify existing generator settings instead of "
                             "completely changing them."));
    random_->GetClickEvent().Connect(this, &ZSignalGeneratorEditor::OnRandomClicked);
    side.Add(*random_);
    auto& lower = harmonics_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto& upper = harmonics_->AddLayout<ZOverlayLayout>(true);
    magnitudes_ = new ZGraphEditorControl(harmonics_, ZString("Magnitudes"));
    phases_ = new ZGraphEditorControl(harmonics_, ZString("Phases"));
    magnitudes_->SetMinimumSize(200, 100);
    phases_->SetMinimumSize(200, 80);
    // The bars edit the pending harmonics in place and read the count through a pointer, so a new
    // count needs no new binding. The labels do not follow by themselves, hence the RebuildLabels
    // calls wherever the count may change.
    bars_.Magnitudes.Bind(generator_->PendingHarmonics.Magnitudes, &generator_->HarmonicCount);
    bars_.Phases.Bind(generator_->PendingHarmonics.Phases, &generator_->HarmonicCount);
    magnitudes_->AddItem(bars_.Magnitudes, true);
    phases_->AddItem(bars_.Phases, true);
    bars_.Magnitudes.GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnHarmonicChanged);
    bars_.Phases.GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnHarmonicChanged);
    bars_.RebuildLabels(generator_->HarmonicCount);
    // Both graphs count the harmonics along one scale.
    magnitudes_->ScaleX = bars_.Scale.get();
    // The scale belongs to bars_ and the graphs only borrow it.
    phases_->ScaleX = bars_.Scale.get();
    upper.Add(*magnitudes_);
    lower.Add(*phases_);
}

// An editor placed inside another control always keeps its generator's settings with its state.
// One that is a window itself does so only if its window options ask for the state of
// sub-controls.
bool ZSignalGeneratorEditor::SavesGenerator() const
{
    return !IsWindowControl() || GetWindowStateOptions().saveSubControlState;
}

bool ZSignalGeneratorEditor::StoreWindowState(ZXMLNode& node)
{
    ZControl::StoreWindowState(node);
    if (SavesGenerator())
    {
        // The settings go into a "value" item below the control's own state, the same name
        // LoadWindowState looks for.
        ZStoreContext context{ZStoreContext::kSaving, &node.SubItem(ZString("value"))};
        generator_->Store(context);
    }
    return true;
}

// The counterpart of StoreWindowState. State without a "value" item leaves the generator as it is.
// Otherwise the settings are read, committed and rendered before the controls are refreshed, so
// that they show the loaded generator.
void ZSignalGeneratorEditor::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    if (!SavesGenerator())
        return;
    ZXMLNode* value = node.FindSubItem(ZString("value"));
    if (value == nullptr)
        return;
    // A mode of 0 makes the same Store method read from the node where kSaving makes it write.
    ZStoreContext context{0, value};
    generator_->Store(context);
    generator_->CommitSettings();
    generator_->Update();
    RefreshKnobs();
    bars_.RebuildLabels(generator_->HarmonicCount);
    if (advanced_ != nullptr)
        advanced_->RefreshControls();
    SyncModeControls();
    Invalidate();
}

void ZSignalGeneratorEditor::StoreHelp(ZXMLNode& node) const
{
    node.SetAttribute(ZXMLKey("info"), ZVariant(GetHelp()));
}

// Derives all mode-dependent controls from the generator's mode, so it must be called after
// anything that may have changed it. Conversion is offered only in mode 0.
void ZSignalGeneratorEditor::SyncModeControls()
{
    const int32_t m = generator_->Mode;
    modeButtons_[0]->SetSwitched(m == 0);
    modeButtons_[1]->SetSwitched(m == 1);
    normal_->SetVisible(m == 0);
    harmonics_->SetVisible(m == 1);
    convert_->SetEnabled(m == 0);
}

// The common end of an edit to the pending settings. An assignable generator with an owner is only
// told that they changed; any other generator is committed and rendered here. Listeners hear of it
// last.
void ZSignalGeneratorEditor::ApplyPending()
{
    if (generator_->Owner != nullptr && generator_->Assignable)
        generator_->PendingSettingsChanged(false);
    else
    {
        generator_->CommitSettings();
        generator_->Update();
    }
    // The viewer's phase and the window's phase knob show one setting.
    if (advanced_ != nullptr)
        advanced_->RefreshControls();
    Invalidate();
    ExecuteOnChange();
}

void ZSignalGeneratorEditor::SetMode(int32_t mode)
{
    // Any number other than 1 means the normal mode, so the generator never gets a mode from here
    // that would hide both panels.
    generator_->Mode = mode == 1 ? 1 : 0;
    generator_->CommitSettings();
    generator_->Update();
    SyncModeControls();
    Invalidate();
    ExecuteOnChange();
}

// Does nothing outside the normal mode, so calling it twice cannot convert harmonics again. The
// controls are then read back from the generator, because the conversion works on the generator
// alone.
void ZSignalGeneratorEditor::ConvertToHarmonics()
{
    if (generator_->Mode != ZSignalGenerator::kModeNormal)
        return;
    generator_->ConvertToHarmonics();
    // The conversion sets its own harmonic count: the count button and the bar labels follow.
    RefreshKnobs();
    bars_.RebuildLabels(generator_->HarmonicCount);
    SyncModeControls();
    Invalidate();
    ExecuteOnChange();
}

// Copies the pending settings into the value objects and has the knobs redraw. It applies nothing
// and fires no change event of the editor, so it can be called after any outside change.
void ZSignalGeneratorEditor::RefreshKnobs()
{
    shape_->Set(generator_->PendingShape.ShapePosition);
    // Only the shape position is forced into its range here; the other three are passed as stored.
    shape_->Clamp();
    customDepth_->Set(generator_->PendingShape.EnvelopeDepth);
    stepDepth_->Set(generator_->PendingShape.StepDepth);
    smoothness_->Set(generator_->PendingShape.Smoothness);
    if (section_ != nullptr)
    {
        // The bound knobs show their parameters, which take the settings again.
        for (ZBoundGeneratorParameter* p :
             {&section_->Shape, &section_->CustomMorph, &section_->StepSequencer, &section_->Smoothness})
        {
            // Each parameter takes the setting before it announces its value, and the bindings are
            // polled after all four, so the knobs pick up current numbers.
            p->Refresh();
            p->PostValueChanged();
        }
        for (ZParameterBinding* binding : knobBindings_)
            binding->Poll();
    }
    for (ZKnob* k : {shapeKnob_, customKnob_, stepKnob_, smoothKnob_})
        if (k != nullptr)
            k->InvalidateValue();
    if (harmonicCount_ != nullptr)
    {
        harmonicCount_->Set(generator_->HarmonicCount);
        countButton_->InvalidateValue();
    }
}

void ZSignalGeneratorEditor::TakeKnobs()
{
    // Bound knobs have written the settings through their parameters.
    if (section_ != nullptr)
        return;
    // The same four pairs as in RefreshKnobs, in the other direction. A setting added to one must
    // be added to the other.
    generator_->PendingShape.ShapePosition = shape_->Get();
    generator_->PendingShape.EnvelopeDepth = customDepth_->Get();
    generator_->PendingShape.StepDepth = stepDepth_->Get();
    generator_->PendingShape.Smoothness = smoothness_->Get();
}

void ZSignalGeneratorEditor::OnKnobChanged(ZEvent24::PayloadType* payload)
{
    // The settings are written before they are applied, and applied before the generator's own
    // event is raised, so its listeners find the new value in place.
    TakeKnobs();
    ApplyPending();
    const ZKnob* const knobs[4] = {shapeKnob_, customKnob_, stepKnob_, smoothKnob_};
    // The position in the array is added to the first event number: the Step knob, at index 2,
    // raises kShapePositionChanged + 2. The knobs' order must therefore match the order of those
    // events.
    for (int32_t k = 0; k < 4; ++k)
        if (payload->sender == knobs[k])
            ForwardSettingChange(ZSignalGenerator::kShapePositionChanged + k, *payload);
}

void ZSignalGeneratorEditor::OnViewerChanged(ZEvent24::PayloadType* payload)
{
    ApplyPending();
    ForwardSettingChange(ZSignalGenerator::kPhaseChanged, *payload);
}

// Takes the payload by value, so listeners get the address of a copy that lives until the
// immediate call returns.
void ZSignalGeneratorEditor::ForwardSettingChange(int32_t event, ZEvent24::PayloadType payload)
{
    generator_->ChangeEvents[event].ExecuteImmediately(&payload);
}

// Used by the quick buttons and the menu alike. A number outside the shapes is ignored, so callers
// need not check it.
void ZSignalGeneratorEditor::ChooseShape(int32_t shape)
{
    if (shape < 0 || shape >= kShapes)
        return;
    generator_->PendingShape.ShapePosition = double(shape);
    // The change did not come from the knob, so the knob, and any bound parameter behind it, must
    // be brought to the new setting here.
    RefreshKnobs();
    ForwardSettingChange(ZSignalGenerator::kShapePositionChanged, ZEvent24::PayloadType{nullptr, this, {0}});
    ApplyPending();
}

void ZSignalGeneratorEditor::OnQuickShape(ZEvent32::PayloadType* payload)
{
    const auto* button = static_cast<const ZButton*>(payload->sender);
    ChooseShape(button->GetSwitchedValue());
}

void ZSignalGeneratorEditor::OnModeClicked(ZEvent32::PayloadType* payload)
{
    SetMode(static_cast<const ZButton*>(payload->sender)->GetSwitchedValue());
}

// Overrides three settings after the generator's reset, which would otherwise replace them. The
// method itself neither commits nor reports a change.
void ZSignalGeneratorEditor::ResetEditor()
{
    generator_->Reset(true);
    generator_->PendingShape.EnvelopeDepth = 0.25;
    generator_->PendingShape.StepDepth = 0.25;
    generator_->PendingShape.Smoothness = 0.5;
    RefreshKnobs();
    SyncModeControls();
    Invalidate();
}

void ZSignalGeneratorEditor::LoadCustomSampleFile(const ZString& path)
{
    // Decoded into a buffer of its own first: a refused file touches nothing of the generator.
    ZSampleBuffer buffer;
    try
    {
        LoadAudioFile(buffer, path);
        generator_->LoadCustomSample(buffer);
    }
    catch (const ZException& e)
    {
        // The new message puts the path in front of the reason and keeps the exception type, so
        // callers still catch a ZException. Leaving this way also skips ApplyPending.
        throw ZException(ZString("Error loading file \"") + path + ZString("\".\n\n") + e.GetMessage());
    }
    ApplyPending();
}

// A new window is built for each opening. If the old one was showing, the call only closes it; if
// it had been closed already, the leftover object is dropped and a fresh window opens.
void ZSignalGeneratorEditor::ToggleCustomShapeEditor()
{
    if (customEditor_ != nullptr)
    {
        // Read before closing, because afterwards the window would always look closed.
        const bool open = customEditor_->IsShownBitSet() && customEditor_->IsShownInTree();
        customEditor_->OnClose();
        customEditor_.reset();
        if (open)
            return;
    }
    customEditor_ = std::make_unique<ZCustomShapeEditor>(this, *generator_);
    // Every drawn change is heard at once.
    customEditor_->GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnCustomShapeChanged);
    customEditor_->LayOut();
    customEditor_->Show();
}

void ZSignalGeneratorEditor::ToggleAdvancedSettings()
{
    if (advanced_ == nullptr)
    {
        // Made once and then kept, so its change event is connected once as well. ApplyPending and
        // the loaders test this pointer before refreshing the window.
        advanced_ = std::make_unique<ZSignalGeneratorAdvancedSettings>(*this, *generator_);
        advanced_->GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnSubWindowChanged);
    }
    ToggleKept(*advanced_);
}

// Works like the custom shape editor: a showing window is closed and discarded, otherwise a new
// one is built over the current steps.
void ZSignalGeneratorEditor::ToggleStepSequencer()
{
    if (steps_ != nullptr)
    {
        const bool open = steps_->IsShownInTree();
        steps_->OnClose();
        steps_.reset();
        if (open)
            return;
    }
    steps_ = NewStepSequencer();
    // Every drawn step is applied by the sequencer itself; the editor repaints and tells its listeners.
    steps_->GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnSubWindowChanged);
    steps_->Show();
}

std::unique_ptr<ZStepSequenceEditor> ZSignalGeneratorEditor::NewStepSequencer()
{
    const ZString title("Step sequencer");
    // The window gets no parent and edits the generator's step count and pending steps through
    // pointers, so it must not outlive the generator.
    auto steps = std::make_unique<ZStepSequenceEditor>(nullptr, ZString("SignalGenerator_StepSequencer"),
                                                       &generator_->ShapeModel.StepItemCount,
                                                       generator_->PendingShape.StepItems, generator_);
    steps->SetHelp(ZString(
        "<name>Signal generator step sequencer editor</name> controls the step sequencer shape. You can have various "
        "numbers of steps each with a different value and shape. Note that for classic rectangular shapes the output "
        "can be very rough, hence it may be worth considering using <reference>Smoothness</reference> parameter to "
        "smooth out the resulting shape. Please note that this uses additional processing power."));
    steps->SetTitle(title);
    // Having no parent, the window needs a root set by hand: the editor's own, or the global one
    // while the editor has none.
    steps->SetRoot(GetRoot() != nullptr ? GetRoot() : ZWindows::Get());
    steps->SetControlType(ZControlType::Window);
    // Without a window system the sequencer is still returned, only with no native window behind
    // it.
    if (steps->GetRoot() != nullptr && steps->GetRoot()->GetWindowSystem() != nullptr)
    {
        steps->MakeWindow(GetWindow(), title, ZPoint{0, 0}, 560, 380, ZNativeWindowOptions{});
        // Made at a guess: the types panel, the knobs and the buttons need what they need.
        steps->FitWindow();
    }
    return steps;
}

// Passing null turns the page export off.
void ZSignalGeneratorEditor::SetPageWriter(PageWriter writer) { pageWriter = writer; }

// Writes the pages from fresh windows, so any sub-window the user has open is not touched. The
// blocks destroy one window before the next is made.
void ZSignalGeneratorEditor::ExportSubWindowPages(void* manualBuilder)
{
    if (pageWriter == nullptr)
        return;
    {
        ZCustomShapeEditor custom(this, *generator_);
        custom.LayOut();
        WritePage(custom, manualBuilder);
    }
    {
        ZSignalGeneratorAdvancedSettings advanced(*this, *generator_);
        advanced.LayOut();
        WritePage(advanced, manualBuilder);
    }
    OnEditStepSequenceModal(manualBuilder);
    ZHarmonicsGenerator harmonics(*this, *generator_);
    harmonics.LayOut();
    WritePage(harmonics, manualBuilder);
}

void ZSignalGeneratorEditor::OnEditStepSequenceModal(void* manualBuilder)
{
    std::unique_ptr<ZStepSequenceEditor> steps = NewStepSequencer();
    WritePage(*steps, manualBuilder);
}

void ZSignalGeneratorEditor::ToggleHarmonicsGenerator()
{
    if (generatorWindow_ == nullptr)
    {
        generatorWindow_ = std::make_unique<ZHarmonicsGenerator>(*this, *generator_);
        generatorWindow_->GetChangeEvent().Connect(this, &ZSignalGeneratorEditor::OnSubWindowChanged);
    }
    ToggleKept(*generatorWindow_);
}

// Draws new timbre settings, with strength 0.1 for a slight change and 1.0 for a complete one, and
// renders them into the pending harmonics. The bars are bound to those arrays, so a repaint is
// enough for them, while an open generator window has to be refreshed.
void ZSignalGeneratorEditor::RandomizeTimbre(bool slightly)
{
    generator_->RandomizeHarmonicGenerator(slightly ? 0.1 : 1.0);
    generator_->GenerateHarmonics(generator_->PendingHarmonics);
    if (generatorWindow_ != nullptr)
        generatorWindow_->RefreshControls();
    ApplyPending();
}

void ZSignalGeneratorEditor::OnRandomClicked(ZEvent32::PayloadType* payload)
{
    const auto* button = static_cast<const ZModifierButton*>(payload->sender);
    // Uses the keys held at the press, since the click itself does not carry them.
    RandomizeTimbre((button->GetPressModifiers() & kModifierCtrl) != 0);
}

// Commits and renders directly without ApplyPending. The labels are rebuilt before the graphs
// repaint, so bars and numbers agree.
void ZSignalGeneratorEditor::OnHarmonicCountChanged(ZEvent24::PayloadType*)
{
    generator_->HarmonicCount = harmonicCount_->Get();
    generator_->CommitSettings();
    generator_->Update();
    bars_.RebuildLabels(generator_->HarmonicCount);
    magnitudes_->Invalidate();
    phases_->Invalidate();
    Invalidate();
    ExecuteOnChange();
}

// Runs for stored and for random presets. It only reads the generator back into the controls and
// tells the listeners; it neither commits nor renders.
void ZSignalGeneratorEditor::OnPresetLoaded(ZEvent24::PayloadType*)
{
    RefreshKnobs();
    bars_.RebuildLabels(generator_->HarmonicCount);
    SyncModeControls();
    if (advanced_ != nullptr)
        advanced_->RefreshControls();
    RepaintNow();
    ExecuteOnChange();
}

void ZSignalGeneratorEditor::OnViewerClicked(ZEvent32::PayloadType*)
{
    OnShapeClick((viewer_->GetClickModifiers() & kModifierCtrl) != 0);
}

// Draws one period as a line over a faint fill that reaches to the zero row, and keeps the bitmap
// for later menus. The shape number must be a valid index of icons_.
void ZSignalGeneratorEditor::DrawShapeIcon(int32_t shape)
{
    auto icon = std::make_unique<ZBitmap>(kIconWidth, kIconHeight);
    ZDrawerToZBitmap drawer(*icon);
    const ZColor c(kIconColor);
    // Transparent where the curve and its fill leave it.
    icon->Fill(c.WithAlpha(0));
    // With a height of 41 both this and y0 are 20, so a value of 1 lands on row 0, 0 on row 20 and
    // -1 on row 40, the last row.
    const double amplitude = double(kIconHeight & ~1) * 0.5;
    const int32_t y0 = kIconHeight / 2;
    const float* table = ZShapeCatalogue::Get().Waveform(shape);
    ZArray<ZPointF> points;
    // Starts at the period's last sample, so that the jump into the first one appears as a
    // vertical edge at the left.
    points.Add(ZPointF{0.0, double(y0) - double(table[8191]) * amplitude});
    for (int32_t x = 0; x < kIconWidth; ++x)
    {
        // Spreads 61 columns over the 8192 samples with rounding: column 1 reads sample 134 and
        // column 60 reads sample 8058.
        const int32_t k = int32_t(std::lround(double(x) * 8192.0 / double(kIconWidth))) % 8192;
        const double y = double(y0) - double(table[k]) * amplitude;
        points.Add(ZPointF{double(x), y});
        const int32_t top = int32_t(std::lround(y));
        // The fill is a quarter as opaque as the line: an alpha of 255 gives 64.
        drawer.FillRectangle(ZRect{x, std::min(y0, top), x, std::max(y0, top)}, c.WithAlpha((c.GetAlpha() + 1) / 4),
                             ZBlendMode::Overlay);
    }
    // Ends one column past the picture at the first sample, which closes the period on the right.
    points.Add(ZPointF{double(kIconWidth), double(y0) - double(table[0]) * amplitude});
    drawer.PolyLineF(points, ZPen{c, 1, ZBlendMode::Overlay}, ZPoint{0, 0});
    icons_[size_t(shape)] = std::move(icon);
}

// With Ctrl the click resets the phase to 0 and opens no menu. Otherwise it builds the shape menu,
// whose answer arrives later in OnSignalTypeChosen.
void ZSignalGeneratorEditor::OnShapeClick(bool ctrl)
{
    if (ctrl)
    {
        generator_->PendingShape.Phase = 0.0;
        ForwardSettingChange(ZSignalGenerator::kPhaseChanged, ZEvent24::PayloadType{nullptr, nullptr, {0}});
        ApplyPending();
        return;
    }
    auto menu = std::make_unique<ZPopupMenu>(this, ZString("SignalTypeMenu"));
    // Replaces and so destroys the previous menu. The member keeps the new one alive after this
    // method returns, as the menu is shown asynchronously.
    menu_ = std::move(menu);
    // Four rows of four shapes.
    menu_->SetColumnCount(4);
    for (int32_t i = 0; i < kShapes; ++i)
    {
        // An icon is drawn the first time a menu needs it and used again by later ones.
        if (icons_[size_t(i)] == nullptr)
            DrawShapeIcon(i);
        ZCaption caption(ZShapeCatalogue::Get().WaveformName(i), ZTextFlags(25));
        caption.Edit().SetBitmap(icons_[size_t(i)].get());
        caption.Edit().SetBorders(8, 8);
        // The shape's number is the item's value and comes back in the choice event.
        menu_->AddItem(ZMenuItem::ZMenuItemFromCaption(caption, uint64_t(i)));
    }
    menu_->GetChoiceEvent().Connect(this, &ZSignalGeneratorEditor::OnSignalTypeChosen);
    // Without a native window the menu is built but not shown.
    if (GetWindow() != nullptr && GetWindow()->HasNativeWindow())
    {
        // Laid out before it shows: a menu shown unmeasured has no rows to paint or to click.
        menu_->MeasureRows();
        menu_->Relayout();
        menu_->PlacePopupNear(*viewer_, true);
        menu_->ShowModalAsync();
    }
}

void ZSignalGeneratorEditor::OnSignalTypeChosen(ZEvent40::PayloadType* payload)
{
    // Kept in 64 bits until it has been tested, so a huge value cannot shrink into a valid shape
    // number.
    const uint64_t d = payload->words[1];
    // Nothing chosen, or a value outside the shapes.
    if (d > 99)
        return;
    // The test above is coarse: a value such as 50 passes it and is then dropped by ChooseShape's
    // own range check.
    ChooseShape(int32_t(d));
}

void InstallGeneratorElements()
{
    // Lets a described interface create this editor by element name. The control starts unnamed
    // with a generator of its own, and is then handed on together with its node and layout.
    ZGUIFactory::Get().SetElementBuilder(
        ZString("signalgeneratoreditor"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZSignalGeneratorEditor(&parent, ZString()), node, layout); });
}
