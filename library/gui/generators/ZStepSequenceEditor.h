#pragma once
// ZStepSequenceEditor: the window contents in which a step sequence of 2 to 32 steps is drawn as bars, each a
// level between -1 and +1. It edits its owner's variables through pointers: a signal generator's step count and
// levels (then also the step shapes, the quantization and "Base on 0%", and every edit reaches the generator at
// once), or an envelope menu's (levels and count only). Beside the graph: the "Count" knob, with a generator the
// "Quantization" knob ("Off" at 1) and the "RandomValues" and "RandomShapes" buttons, then "Ok" and "Cancel";
// Cancel puts back what the window found. With a generator the "Types" panel offers the 37 step shapes as pictures
// (the chosen one goes to every bar drawn; none chosen keeps the bars' shapes) and the caption's "Base on 0%" switch
// lets the shapes rise from the bottom. The caption bar at the window's top carries the randomizer's "Random" and the
// presets' bar ("ZStepSequence") with Copy and Paste. GUI thread only.

#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/generators/ZStepSequenceItem.h"
#include "library/gui/runtime/ZControl.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/params/values/ZBoundValue.h"

#include <cstdint>
#include <memory>

class ZButton;
class ZGraphEditorControl;
class ZKnob;
class ZSignalGenerator;
struct ZStoreContext;

// An integer whose one special value reads "Off".
class ZBoundIntWithOff : public ZBoundInt
{
public:
    ZBoundIntWithOff(const ZValueBinding<int32_t>& binding, int32_t minimum, int32_t maximum, int32_t off)
        : ZBoundInt(binding, minimum, maximum), off_(off)
    {
    }

protected:
    ZString FormatNumber(int32_t value) const override;

private:
    int32_t off_;
};

class ZStepSequenceEditor : public ZControl
{
public:
    static constexpr int32_t kSteps = 32;
    static constexpr int32_t kStepTypes = 37;

    // count and levels (32 entries) belong to the owner; generator may be null. The count is brought into 2 .. 32.
    ZStepSequenceEditor(ZControl* parent, const ZString& name, int32_t* count, double* levels,
                        ZSignalGenerator* generator);
    ~ZStepSequenceEditor() override;

    // A window at least its minimum size, laid out, its caption bar in place: when it is made and after its style
    // changed.
    void FitWindow();
    // The scales, the level bounds and the quantization from the current settings; repaints the graph.
    void Rebuild();
    // With a generator: commits and renders it and announces every used step's level and type. Then the change
    // event, and a repaint.
    void Apply();
    // Levels 2u - 1 of the shared random generator's draws (on the quantization's levels when it is above 1) for
    // the steps in use; the rest and the types stay. Then Apply.
    void RandomizeValues();
    // With a generator: step types r mod 37 of the shared random generator's draws for the steps in use. Then
    // Apply.
    void RandomizeShapes();
    // What the window found: levels, count and (with a generator) types; then Apply.
    void Cancel();
    // An envelope's steps in a modal window over the owner's: values from minimum to maximum edited as levels -1
    // to 1, the count within 2 .. 32. True when "Ok" ended it; then count and values (32) hold the edit, else they
    // are untouched.
    static bool EditValues(ZControl& owner, const ZString& name, const ZString& title, int32_t* count, double* values,
                           double minimum, double maximum);
    // "Count", "Quantization" (only when not 1), "Item0" .. "Item31" and, with a generator, "Types" for the steps
    // in use (flat steps not written). A load without "Count" keeps the count, without "Quantization" sets 1.
    void StorePreset(ZStoreContext& context);

    int32_t GetQuantization() const { return quantization_->Get(); }
    void SetQuantization(int32_t q);
    void SetCount(int32_t count);
    ZGraphEditorControl& GetGraph() const { return *graph_; }
    ZStepSequenceItem& GetItem() { return item_; }
    const ZScale& GetXScale() const { return *xScale_; }
    // The level scale with quantization, else the percent scale.
    const ZScale& GetYScale() const { return GetQuantization() > 1 ? *levelScale_ : *percentScale_; }
    ZKnob* GetCountKnob() const { return countKnob_; }
    ZKnob* GetQuantizationKnob() const { return quantizationKnob_; }
    ZBoundIntWithOff& GetQuantizationValue() const { return *quantization_; }
    ZButton* GetButton(const char* name) const;
    // The step type button j (0 .. 36); null without a generator.
    ZButton* GetTypeButton(int32_t type) const;
    ZPresetManager& GetPresets() { return presets_; }

protected:
    void OnSizeChanged() override;

private:
    class Target;
    void BuildTypes();
    void OnTypeClicked(ZEvent32::PayloadType*);
    void OnBaseChanged(ZEvent32::PayloadType*);
    void OnCountChanged(ZEvent24::PayloadType*);
    void OnQuantizationChanged(ZEvent24::PayloadType*);
    void OnItemChanged(ZEvent32::PayloadType*);
    void OnRandomValues(ZEvent32::PayloadType*) { RandomizeValues(); }
    void OnRandomShapes(ZEvent32::PayloadType*) { RandomizeShapes(); }
    // In a modal run the buttons also end it; a sub window closes on "Ok".
    void OnCancelClicked(ZEvent32::PayloadType*);
    void OnOkClicked(ZEvent32::PayloadType*);
    // The next 32-bit output of the shared random generator.
    static uint32_t NextRandom();

    std::unique_ptr<Target> target_;
    ZPresetManager presets_;
    std::unique_ptr<ZWatchList> presetBar_;
    int32_t* count_;
    double* levels_;
    ZSignalGenerator* generator_;
    // The knobs' copies of the owner's count and of the generator's quantization.
    std::unique_ptr<ZBoundInt> countValue_;
    std::unique_ptr<ZBoundIntWithOff> quantization_;
    std::unique_ptr<ZScale> xScale_, percentScale_, levelScale_;
    ZStepSequenceItem item_;
    ZGraphEditorControl* graph_ = nullptr;
    ZKnob* countKnob_ = nullptr;
    ZKnob* quantizationKnob_ = nullptr;
    ZControl* types_ = nullptr;
    double backupLevels_[kSteps] = {};
    int32_t backupCount_ = 2;
    int32_t backupTypes_[kSteps] = {};
};
