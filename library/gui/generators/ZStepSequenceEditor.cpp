/*
 * Draws a step sequence as bars in a graph and writes edits straight into variables the owner
 * lends by pointer. Drawing, knobs, random buttons and preset loads change those variables first.
 * Rebuild then fits the scales and the graph's range to the settings, while Apply hands the result
 * to the generator, if there is one, and fires the change event. Values the constructor saved let
 * Cancel undo drawn edits, and because edits are live, "Ok" has nothing to copy. EditValues runs
 * the same editor on local copies, so its caller's values change only after "Ok".
 */
#include "library/gui/generators/ZStepSequenceEditor.h"

#include "library/core/ZRandomState.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZEditorWindowCaption.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/parameters/ZPresetable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int32_t kStepGraphWidth = 300, kStepGraphHeight = 200;
constexpr int32_t kWindowWidth = 560, kWindowHeight = 380;
constexpr int32_t kTypeIconSize = 32;

// The step types' pictures, 32 x 32: the shape filled faintly down to the bottom row, its outline in full (both
// drawn in the style's colour 1). Made once for the process, never changed.
struct StepTypeIcons
{
    StepTypeIcons();
    std::array<ZAlphaMask, ZStepSequenceEditor::kStepTypes> masks;
};

// Each picture takes 32 samples of a step curve, one per pixel column, and is painted in two
// passes per column: a faint fill, then the outline over it.
StepTypeIcons::StepTypeIcons()
{
    constexpr int32_t n = kTypeIconSize;
    for (int32_t j = 0; j < ZStepSequenceEditor::kStepTypes; ++j)
    {
        ZAlphaMask& mask = masks[size_t(j)];
        mask.SetSize(n, n);
        mask.Fill(0);
        const float* table = ZShapeCatalogue::Get().StepCurve(j);
        // Reads every 32nd table entry, so column 31 reads entry 992. Rows count downwards, so the
        // height is turned over: 1.0 gives row 0, 0.5 gives row 15.5 and 0.0 gives row 31. The
        // clamp keeps the row inside the mask for curves that leave 0 to 1.
        auto rowOf = [&](int32_t i)
        { return double(n - 1) - double(n - 1) * std::clamp(double(table[i * 32]), 0.0, 1.0); };
        // Starts at the first column's own height, so that column gets no vertical joining stroke.
        double previous = rowOf(0);
        for (int32_t i = 0; i < n; ++i)
        {
            const double y = rowOf(i);
            const int32_t top = int32_t(std::lround(std::min(y, double(n - 1))));
            for (int32_t row = top; row < n; ++row)
                mask.CoverageAt(i, row) = 90;
            // The outline joins the previous column's height to this one's.
            const double a = std::min(previous, y) - 0.5, b = std::max(previous, y) + 0.5;
            for (int32_t row = 0; row < n; ++row)
            {
                // The share of this pixel row that the band from a to b covers. A flat curve at y
                // = 15.5 has the band 15 to 16, so row 15 is fully covered (255). At y = 31 the
                // band is 30.5 to 31.5, so rows 30 and 31 get half each (128). Taking the larger
                // of this and the value already there keeps a thin outline from lowering the
                // fill's 90.
                const double cover = std::clamp(std::min(double(row) + 1.0, b) - std::max(double(row), a), 0.0, 1.0);
                if (cover > 0)
                    mask.CoverageAt(i, row) =
                        uint8_t(std::max(int32_t(mask.CoverageAt(i, row)), int32_t(std::lround(cover * 255.0))));
            }
            previous = y;
        }
    }
}

// The masks are made on the first call and live until the process ends, so captions may keep
// pointers to them. The index is not checked: type must be 0 to 36.
const ZAlphaMask& StepTypeIcon(int32_t type)
{
    static StepTypeIcons icons;
    return icons.masks[size_t(type)];
}
}  // namespace

// The presets' target: the editor's store, after the naming every presetable does.
class ZStepSequenceEditor::Target final : public ZPresetable
{
public:
    explicit Target(ZStepSequenceEditor& editor) : editor_(editor) {}
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override
    {
        // The base class goes first. If it refuses, nothing of the sequence is written to the
        // element.
        if (!ZPresetable::StorePreset(element, presetIndex, parent, silent, proposedName))
            return false;
        ZStoreContext context{ZStoreContext::kSaving, &element};
        editor_.StorePreset(context);
        return true;
    }
    bool LoadPreset(ZXMLNode& element) override
    {
        // Flags of 0, without kSaving, make the same StorePreset read from the element instead of
        // writing to it.
        ZStoreContext context{0, &element};
        editor_.StorePreset(context);
        return true;
    }

private:
    ZStepSequenceEditor& editor_;
};

ZString ZBoundIntWithOff::FormatNumber(int32_t value) const
{
    return value == off_ ? ZString("Off") : ZBoundInt::FormatNumber(value);
}

ZStepSequenceEditor::ZStepSequenceEditor(ZControl* parent, const ZString& name, int32_t* count, double* levels,
                                         ZSignalGenerator* generator)
    : ZControl(parent, name), target_(std::make_unique<Target>(*this)), count_(count), levels_(levels),
      generator_(generator), xScale_(std::make_unique<ZScale>()), percentScale_(std::make_unique<ZScale>()),
      levelScale_(std::make_unique<ZScale>())
{
    *count_ = std::clamp(*count_, 2, kSteps);
    countValue_ = std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(*count_), 2, kSteps);
    countValue_->SetKey(ZString("value"));
    countValue_->SetSteps(1, 10);
    // Without a generator the quantization starts at 1, which the knob value shows as "Off" and
    // Rebuild treats as continuous levels.
    const int32_t q = generator_ != nullptr ? std::clamp(generator_->ShapeModel.StepQuantization, 1, 100) : 1;
    quantization_ = std::make_unique<ZBoundIntWithOff>(ZValueBinding<int32_t>(q), 1, 100, 1);
    quantization_->SetSteps(1, 10);
    xScale_->CreateIntegerScale(0, 10, 1);
    percentScale_->CreatePercentScale(0, 100, 20);

    item_.Bind(count_, levels_, generator_);
    item_.GetChangeEvent().Connect(this, &ZStepSequenceEditor::OnItemChanged);
    // All 32 entries are saved, not just the steps in use, because raising the count during the
    // edit exposes further steps that can then be drawn.
    std::copy(levels_, levels_ + kSteps, backupLevels_);
    backupCount_ = *count_;
    if (generator_ != nullptr)
        std::copy(generator_->ShapeModel.StepTypes, generator_->ShapeModel.StepTypes + kSteps, backupTypes_);

    if (generator_ != nullptr)
    {
        auto base = std::make_unique<ZButtonItem>(
            ZString("StepBaseLowest"),
            ZCaption(ZString("Base on 0%"), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine),
            &generator_->ShapeModel.StepBaseLowest, true);
        base->SetHelp(ZString("<name>Base on 0%</name> makes the step shapes rise from the lowest level instead of "
                              "from the middle."));
        base->GetChangedEvent().Connect(this, &ZStepSequenceEditor::OnBaseChanged);
        AttachBinding(std::move(base));
    }
    // The caption bar with the title, "Base on 0%" and the preset bar's buttons.
    AddEditorWindowCaption(*this);
    auto& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto& knobs = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    if (generator_ != nullptr)
    {
        BuildTypes();
        AddLayout<ZSideLayout>(ZSideLayout::kRight).Add(*types_);
    }
    auto& rest = AddLayout<ZOverlayLayout>(true);
    graph_ = new ZGraphEditorControl(this, ZString("graph"));
    graph_->SetMinimumSize(kStepGraphWidth, kStepGraphHeight);
    // The whole sequence always shows.
    graph_->Options &= ~(ZGraphEditorControl::kShowZoomerX | ZGraphEditorControl::kShowZoomerY);
    graph_->AddItem(item_, true);
    graph_->ScaleX = xScale_.get();
    rest.Add(*graph_);

    countKnob_ = new ZKnob(this, ZString("Count"), countValue_.get(), false);
    countKnob_->SetLabelCaption(ZCaption(ZString("Number of steps"), ZTextFlags::None));
    countKnob_->GetChangeEvent().Connect(this, &ZStepSequenceEditor::OnCountChanged);
    knobs.Add(*countKnob_);
    if (generator_ != nullptr)
    {
        quantizationKnob_ = new ZKnob(this, ZString("Quantization"), quantization_.get(), false);
        quantizationKnob_->SetLabelCaption(ZCaption(ZString("Quantization"), ZTextFlags::None));
        quantizationKnob_->GetChangeEvent().Connect(this, &ZStepSequenceEditor::OnQuantizationChanged);
        knobs.Add(*quantizationKnob_);
        auto* values = new ZButton(this, ZString("RandomValues"), ZCaption(ZString("Random values"), ZTextFlags::None));
        values->SetHelp(ZString("<name><img icon=randomize> Random values</name> button generates random sequence of "
                                "values, but keeps the shape of each step."));
        values->GetClickEvent().Connect(this, &ZStepSequenceEditor::OnRandomValues);
        knobs.Add(*values);
        auto* shapes = new ZButton(this, ZString("RandomShapes"), ZCaption(ZString("Random shapes"), ZTextFlags::None));
        shapes->SetHelp(ZString("<name><img icon=randomize> Random shapes</name> button generates random sequence of "
                                "shapes, but keeps the values of each step."));
        shapes->GetClickEvent().Connect(this, &ZStepSequenceEditor::OnRandomShapes);
        knobs.Add(*shapes);
    }
    ZButton* cancel = ZButton::ZButtonOfKind(this, ZString("Cancel"), 1);
    // The button carries no modal result of its own. The click handler ends the modal run, after
    // the saved values are back in place; the same holds for "Ok" below.
    cancel->SetModalValue(ZButton::kModalNone);
    cancel->GetClickEvent().Connect(this, &ZStepSequenceEditor::OnCancelClicked);
    ZButton* ok = ZButton::ZButtonOfKind(this, ZString("Ok"), 0);
    ok->SetModalValue(ZButton::kModalNone);
    ok->GetClickEvent().Connect(this, &ZStepSequenceEditor::OnOkClicked);
    buttons.Add(*cancel);
    buttons.Add(*ok);
    presets_.SetTarget(target_.get(), ZString("ZStepSequence"), ZString());
    // The preset bar is optional, as its factory may be null. The randomizer is asked for only
    // when there is a bar, and it is attached before the bar is made.
    if (ZEnvelopePresets::BarFactory bar = ZEnvelopePresets::GetBarFactory(); bar != nullptr)
    {
        if (ZEnvelopePresets::RandomizerFactory random = ZEnvelopePresets::GetRandomizerFactory(); random != nullptr)
            random(presets_, *this, true);
        presetBar_ = bar(presets_, *this);
    }
    // Comes last because Rebuild uses the graph, the scales and the quantization value without
    // checking that they exist.
    Rebuild();
}

// Members are destroyed in reverse order of declaration, after this body. The preset manager thus
// goes before target_, whose pointer it was given; keep target_ declared ahead of presets_.
ZStepSequenceEditor::~ZStepSequenceEditor()
{
    // The bar's buttons are header items of this window: the bar goes first.
    presetBar_.reset();
    NotifyDestroyed();
}

// Called only with a generator. Without one types_ stays null, and GetTypeButton relies on that.
void ZStepSequenceEditor::BuildTypes()
{
    types_ = new ZPanel(this, ZString("Types"), false);
    types_->SetHelp(ZString("<name>Step types</name> contain the shapes of the steps. Choose one and draw the steps "
                            "that should take it; with none chosen the drawn steps keep their shapes."));
    // The flat step alone in the first row, the 36 shapes in four columns below it.
    auto& first = types_->AddLayout<ZSideLayout>(ZSideLayout::kTop);
    auto& grid = types_->AddLayout<ZGridLayout>(4);
    for (int32_t j = 0; j < kStepTypes; ++j)
    {
        ZCaption caption(ZString(), ZTextFlags::None);
        caption.Edit().SetIconMask(&StepTypeIcon(j), 1);
        // GetTypeButton finds the buttons again by this name, "Type0" to "Type36", so both places
        // must build it the same way.
        auto* button = new ZButton(types_, ZString("Type") + ZString::FromInteger(j), caption);
        button->SetHelp(ZString("<name>") + ZShapeCatalogue::Get().StepCurveName(j) +
                        ZString("</name> button chooses this shape for the steps drawn next; click it again to "
                                "choose none."));
        // Clicked again, the chosen type is none again.
        button->SetFlags(uint8_t(button->GetFlags() | ZButton::kSwitchable | ZButton::kUnswitchable));
        button->SetSwitchedValue(j);
        button->SetUnswitchedValue(-1);
        // All the type buttons share one variable as their group, so a single shape is chosen at a
        // time. Button 5 stands for 5 when switched on and -1 when switched off; OnItemChanged
        // takes any negative value as "keep the shape".
        button->SetValueGroup(&item_.SelectedType);
        button->GetClickEvent().Connect(this, &ZStepSequenceEditor::OnTypeClicked);
        if (j == 0)
            first.Add(*button);
        else
            grid.Add(*button);
    }
}

ZButton* ZStepSequenceEditor::GetTypeButton(int32_t type) const
{
    if (types_ == nullptr || type < 0 || type >= kStepTypes)
        return nullptr;
    return dynamic_cast<ZButton*>(types_->FindChild(ZString("Type") + ZString::FromInteger(type)));
}

// Choosing a shape alters no step yet, so a repaint is enough and nothing is committed to the
// generator.
void ZStepSequenceEditor::OnTypeClicked(ZEvent32::PayloadType*)
{
    types_->Invalidate();
    graph_->Invalidate();
}

// The switch is bound directly to the generator's StepBaseLowest, so the new setting is already
// there. Rebuild moves the graph's lower bound, then Apply commits the setting.
void ZStepSequenceEditor::OnBaseChanged(ZEvent32::PayloadType*)
{
    Rebuild();
    Apply();
}

ZButton* ZStepSequenceEditor::GetButton(const char* name) const
{
    return dynamic_cast<ZButton*>(FindChild(ZString(name)));
}

// The order matters: the caption's size is settled before the minimum sizes are computed, and the
// caption is placed once the final width is known. The window grows to what it needs but never
// shrinks: at 560 wide with 600 required it becomes 600, with 500 required it stays 560.
void ZStepSequenceEditor::FitWindow()
{
    SizeEditorWindowCaption(*this);
    ComputeMinimumSizes();
    SetSize(std::max(GetWidth(), GetRequiredWidth()), std::max(GetHeight(), GetRequiredHeight()));
    Relayout();
    PlaceEditorWindowCaption(*this);
}

void ZStepSequenceEditor::OnSizeChanged() { PlaceEditorWindowCaption(*this); }

// Changes only what is displayed. It neither commits to the generator nor fires the change event,
// so callers that changed data also call Apply.
void ZStepSequenceEditor::Rebuild()
{
    const int32_t n = std::clamp(*count_, 2, kSteps);
    // Step k at (k - 1) / n, and an empty label at the end.
    xScale_->CreateIntegerScaleWithEnd(1, n + 1, 1);
    const bool baseOnLowest = generator_ != nullptr && generator_->ShapeModel.StepBaseLowest;
    const int32_t q = GetQuantization();
    item_.Levels = q;
    // Quantized levels are labelled by number: q = 5 gives 0 to 4, standing for the levels -1,
    // -0.5, 0, 0.5 and 1. Otherwise the labels are percentages that start at 0 or -100, to match
    // the graph's lower bound set below.
    if (q > 1)
        levelScale_->CreateIntegerScale(0, q - 1, 1);
    else
        percentScale_->CreatePercentScale(baseOnLowest ? 0 : -100, 100, 20);
    graph_->LeftRange[0] = baseOnLowest ? 0.0 : -1.0;
    graph_->LeftRange[1] = 1.0;
    graph_->ScaleLeft = q > 1 ? levelScale_.get() : percentScale_.get();
    graph_->Invalidate();
}

void ZStepSequenceEditor::Apply()
{
    if (generator_ != nullptr)
    {
        // The count and the quantization live in the editor's own variables and must be copied
        // over before the commit. Levels and step types need no copy here, since edits write them
        // in place.
        generator_->ShapeModel.StepItemCount = *count_;
        generator_->ShapeModel.StepQuantization = GetQuantization();
        generator_->CommitSettings();
        generator_->Update();
        for (int32_t i = 0; i < *count_; ++i)
        {
            // The events come after the update, so listeners find the new result. The first
            // payload word carries the step's index, counted from 0.
            ZEvent32::PayloadType payload{nullptr, generator_, {uint64_t(i), 0}};
            generator_->ItemEvents[ZSignalGenerator::kStepValueChanged].ExecuteImmediately(&payload);
            generator_->ItemEvents[ZSignalGenerator::kStepCurveChanged].ExecuteImmediately(&payload);
        }
    }
    // Fires with or without a generator; for an owner without one, this is the notice that the
    // levels or the count changed.
    ExecuteOnChange();
    graph_->Invalidate();
}

// Keeps bits 16 to 47 of the draw; the cast drops those above.
uint32_t ZStepSequenceEditor::NextRandom() { return uint32_t(ZRandomState::Draw() >> 16); }

void ZStepSequenceEditor::RandomizeValues()
{
    const int32_t q = GetQuantization();
    for (int32_t i = 0; i < *count_; ++i)
    {
        const uint32_t r = NextRandom();
        // The largest draw is mapped to 0, so u stays below 1.
        const double u = r == 0xFFFFFFFFu ? 0.0 : double(r) / 4294967295.0;
        // With q = 5 and u = 0.3, 0.3 * 4 = 1.2 rounds to 1, and 1 * 2 / 4 - 1 gives -0.5. Without
        // quantization the same u gives -0.4. Rounding gives the two end levels half the chance of
        // the inner ones: the lowest takes u up to 0.125, the next from there to 0.375.
        const double level = q > 1 ? std::nearbyint(u * double(q - 1)) * 2.0 / double(q - 1) - 1.0 : 2.0 * u - 1.0;
        // Going through float cuts the level to single precision, so storing it as a float later
        // loses nothing more.
        levels_[i] = double(float(level));
    }
    Apply();
}

void ZStepSequenceEditor::RandomizeShapes()
{
    if (generator_ == nullptr)
        return;
    for (int32_t i = 0; i < *count_; ++i)
        generator_->ShapeModel.StepTypes[i] = int32_t(NextRandom() % uint32_t(kStepTypes));
    // No Rebuild is needed, because neither the scales nor the graph's range depend on the step
    // types.
    Apply();
}

// Edits have already reached the owner and the generator, so putting the variables back is not
// enough: the final Apply makes the generator render the restored sequence and tells listeners.
void ZStepSequenceEditor::Cancel()
{
    std::copy(backupLevels_, backupLevels_ + kSteps, levels_);
    *count_ = backupCount_;
    // The knob shows its own copy of the count, which must be set along with the owner's or the
    // two would differ.
    countValue_->Set(*count_);
    if (generator_ != nullptr)
        std::copy(backupTypes_, backupTypes_ + kSteps, generator_->ShapeModel.StepTypes);
    countKnob_->InvalidateValue();
    Rebuild();
    Apply();
}

// Restores first, then ends the modal run if there is one. In a sub window the handler only
// restores and does not close it.
void ZStepSequenceEditor::OnCancelClicked(ZEvent32::PayloadType*)
{
    Cancel();
    if (IsModalLoopRunning())
        EndModal(ZButton::kModalCancel);
}

void ZStepSequenceEditor::OnOkClicked(ZEvent32::PayloadType*)
{
    if (IsModalLoopRunning())
        EndModal(ZButton::kModalOk);
    else
        OnClose();
}

bool ZStepSequenceEditor::EditValues(ZControl& owner, const ZString& name, const ZString& title, int32_t* count,
                                     double* values, double minimum, double maximum)
{
    // An empty range has one value: every level stands for it.
    const double span = maximum - minimum;
    int32_t steps = std::clamp(*count, 2, kSteps);
    double levels[kSteps] = {};
    // Maps the caller's range onto -1 to 1. With minimum 0 and maximum 10, 7.5 becomes 2 * 7.5 /
    // 10 - 1 = 0.5, and 12 is clamped to 1.
    for (int32_t i = 0; i < kSteps; ++i)
        levels[i] = span > 0 ? std::clamp(2.0 * (values[i] - minimum) / span - 1.0, -1.0, 1.0) : 0.0;
    // The editor keeps pointers to steps and levels, so these locals are declared before it and
    // outlive it. Its live edits and its Cancel touch only them.
    ZStepSequenceEditor editor(nullptr, name, &steps, levels, nullptr);
    editor.SetTitle(title);
    editor.SetRoot(owner.GetRoot());
    editor.SetControlType(ZControlType::Window);
    // Without a root or a window system no window can be shown. This counts as not confirmed, and
    // the caller's data is left alone.
    if (editor.GetRoot() == nullptr || editor.GetRoot()->GetWindowSystem() == nullptr)
        return false;
    // The size comes from the bounds when the window is placed by the system.
    editor.SetBounds(0, 0, kWindowWidth, kWindowHeight);
    editor.MakeWindow(owner.GetWindow(), title, ZPoint{0, 0}, kWindowWidth, kWindowHeight, ZNativeWindowOptions{});
    // Laid out in the style it will paint in: without it its caption bar would have no room above the graph.
    TakeOwnersStyle(editor);
    editor.FitWindow();
    if (editor.ExecuteModal() != ZButton::kModalOk)
        return false;
    *count = steps;
    // The inverse mapping: 0.5 becomes 0 + 1.5 * 0.5 * 10 = 7.5 again. All 32 entries are written,
    // including those past the count, so a value that was outside the range comes back as the
    // nearest bound.
    for (int32_t i = 0; i < kSteps; ++i)
        values[i] = span > 0 ? minimum + (levels[i] + 1.0) * 0.5 * span : minimum;
    return true;
}

void ZStepSequenceEditor::SetCount(int32_t count)
{
    *count_ = std::clamp(count, 2, kSteps);
    countValue_->Set(*count_);
    countKnob_->InvalidateValue();
    Rebuild();
    Apply();
}

void ZStepSequenceEditor::SetQuantization(int32_t q)
{
    // Set before Rebuild, which reads the quantization from this value. The knob exists only with
    // a generator, hence the null test that follows.
    quantization_->Set(std::clamp(q, 1, 100));
    if (quantizationKnob_ != nullptr)
        quantizationKnob_->InvalidateValue();
    Rebuild();
    if (generator_ != nullptr)
        generator_->ShapeModel.StepQuantization = GetQuantization();
}

void ZStepSequenceEditor::OnCountChanged(ZEvent24::PayloadType*)
{
    // The knob's value is the editor's copy of the owner's count.
    *count_ = std::clamp(countValue_->Get(), 2, kSteps);
    Rebuild();
    Apply();
}

// The knob has already changed the value. Passing it through the setter adds the clamp, the new
// scale and the copy to the generator.
void ZStepSequenceEditor::OnQuantizationChanged(ZEvent24::PayloadType*) { SetQuantization(GetQuantization()); }

void ZStepSequenceEditor::OnItemChanged(ZEvent32::PayloadType* payload)
{
    // A drawn bar takes the chosen step type.
    const int32_t i = int32_t(payload->words[0]);
    // The step type is stored before Apply, so the generator takes the new level and the new shape
    // in one update. The index is checked because it comes from the event's payload.
    if (generator_ != nullptr && item_.SelectedType >= 0 && i >= 0 && i < kSteps)
        generator_->ShapeModel.StepTypes[i] = item_.SelectedType;
    Apply();
}

// One routine serves both directions, so the attribute names for saving and loading stay side by
// side and must be changed together.
void ZStepSequenceEditor::StorePreset(ZStoreContext& context)
{
    ZXMLNode& node = *context.node;
    if (context.IsSaving())
    {
        node.SetAttribute("Count", ZVariant(int32_t(*count_)));
        if (GetQuantization() != 1)
            node.SetAttribute("Quantization", ZVariant(int32_t(GetQuantization())));
        // Levels are saved for all 32 steps, whatever the count, while the types below cover only
        // the steps in use.
        for (int32_t i = 0; i < kSteps; ++i)
            node.SetAttribute(ZXMLKey(ZString("Item") + ZString::FromInteger(i)), ZVariant(levels_[i]));
        if (generator_ != nullptr)
            StoreStepValues(context, generator_->ShapeModel.StepTypes, *count_, "Types", 0, 0);
        return;
    }
    // The count is loaded first because the number of step types read further down depends on it.
    if (const ZVariant* c = node.FindAttribute(ZXMLKey("Count")))
    {
        *count_ = std::clamp(int32_t(c->ToDouble()), 2, kSteps);
        countValue_->Set(*count_);
    }
    const ZVariant* q = node.FindAttribute(ZXMLKey("Quantization"));
    // Saving leaves out a quantization of 1, so a missing attribute has to reset it; otherwise the
    // previous sequence's quantization would stay in force.
    quantization_->Set(q != nullptr ? std::clamp(int32_t(q->ToDouble()), 1, 100) : 1);
    StoreIndexedDoubles(context, levels_, kSteps, "Item", 0, 0.0);
    if (generator_ != nullptr)
        StoreStepValues(context, generator_->ShapeModel.StepTypes, *count_, "Types", 0, 0);
    // Apply can run ahead of Rebuild because it takes the count and the quantization from their
    // variables, both loaded by now, and not from the scales.
    Apply();
    Rebuild();
    countKnob_->InvalidateValue();
}
