#pragma once
// ZLFOShapeSection: the part of a modulator that turns its signal generator's settings into parameters, so that
// hosts, multiparameters and other modulators automate and modulate the shape like any other value. Four
// parameters always exist ("Shape", "Custom morph", "Step sequencer", "Smoothness"); the rest of the generator's
// settings become parameters in a ZStepParameterBlock that exists only while the generator is assignable (or
// the configuration switch "ACM" is set), its parts chosen by product options.
//
// Threads: attach, block updates and registration on the thread that sets the modulator up or rebuilds the
// parameter lists, never the audio thread. The item handlers run on the GUI thread.

#include "library/params/generator/ZBoundGeneratorParameter.h"
#include "library/params/generator/ZGeneratorPointList.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <cstdint>
#include <memory>

// The parameters of the generator settings beyond the section's four. Created and bound in one step by the
// section, never re-bound, deleted as a whole; the generator stores the values, not these parameters.
class ZStepParameterBlock
{
public:
    static constexpr int32_t kSteps = ZShapeSettings::kMaxSteps;
    static constexpr int32_t kShapeHarmonics = ZShapeSettings::kShapeHarmonics;
    static constexpr int32_t kHarmonicParameters = 64;
    static constexpr int32_t kGeneratorParameters = 10;
    static constexpr int32_t kCurvePoints = 32;
    static constexpr int32_t kOfferedCurvePoints = 5;

    ZStepParameterBlock() = default;
    ZStepParameterBlock(const ZStepParameterBlock&) = delete;
    ZStepParameterBlock& operator=(const ZStepParameterBlock&) = delete;

    ZBoundGeneratorParameter StepValues[kSteps];
    ZBoundGeneratorList StepShapes[kSteps];
    ZBoundGeneratorParameter Phase;
    ZBoundGeneratorParameter Skew;
    ZBoundGeneratorParameter FullSkew;
    ZBoundGeneratorParameter Halve;
    ZBoundGeneratorParameter CustomSample;
    ZBoundGeneratorSwitch Invert;
    ZGeneratorPointList CustomShapePoints;
    ZGeneratorPointList TransformPoints;
    ZGeneratorPointList AmplitudeTransformPoints;
    ZBoundGeneratorParameter ShapeHarmonicLevels[kShapeHarmonics];
    ZBoundGeneratorParameter ShapeHarmonicPhases[kShapeHarmonics];
    ZBoundGeneratorParameter Scale;
    ZBoundGeneratorParameter Offset;
    // "Harmonicity", "Slope", "Fullness", "Fundamental minimum", "Sample ratio", then "Sharpen", "Noise",
    // "Clean", "Compress", "Harmonize".
    ZBoundGeneratorParameter Generator[kGeneratorParameters];
    ZBoundGeneratorFloatParameter HarmonicLevels[kHarmonicParameters];
    ZBoundGeneratorFloatParameter HarmonicPhases[kHarmonicParameters];

    // Which optional parts were bound (the others stay unbound and are never registered).
    bool hasSteps = false;
    bool hasCustomShapePoints = false;
    bool hasTransformPoints = false;
    bool hasShapeHarmonics = false;
    bool hasGenerator = false;
    bool hasHarmonicTable = false;
};

class ZLFOShapeSection : public ZWatchList, public ZParameterProvider
{
public:
    // Product options (copied from the plug-in's configuration at attach), by index.
    enum ProductOption : int32_t
    {
        kOptionStepSequencer = 0,
        kOptionCustomShape = 1,
        kOptionTransform = 2,
        kOptionShapeHarmonics = 3,
        kOptionHarmonicTable = 4,
        kOptionAutomateShape = 5,
        kOptionSectionVisible = 6,
        kOptionBlockVisible = 7,
    };
    static constexpr int32_t kProductOptionCount = 8;
    // Section option bits.
    static constexpr uint8_t kSectionHarmonicGenerator = 0x01;
    static constexpr uint8_t kSectionAutomateShape = 0x02;
    static constexpr uint8_t kSectionPointsVisible = 0x04;
    static constexpr uint8_t kSectionHarmonicsVisible = 0x08;

    ZLFOShapeSection();
    ~ZLFOShapeSection() override;
    ZLFOShapeSection(const ZLFOShapeSection&) = delete;
    ZLFOShapeSection& operator=(const ZLFOShapeSection&) = delete;

    // Records owner (may be null) and generator (not owned; both must outlive the section) and the name, enters
    // the section in the owner's first provider list when asked, copies the eight product options (null: all
    // clear), binds the four section parameters and updates the block. acm: the configuration switch "ACM".
    void Attach(ZAudioPluginBase* owner, ZSignalGenerator* generator, const ZString& name, bool enterInOwner,
                const uint8_t* productOptions, bool acm = false);
    // The block is wanted while the generator is assignable or acm: deletes an unwanted block (true), keeps an
    // existing wanted one (true), creates and binds a missing wanted one (true); false when there is none and
    // none is wanted.
    bool UpdateParameterBlock(bool acm = false);
    // A new minimum tag: the four parameters take it, and an existing block is bound again with it.
    void SetTag(int32_t minimumTag);
    // Whether root modulates any of the block's parameters; clears the generator's Assignable when none is.
    bool IsAnyParameterModulated(ZAudioPluginBase& root);

    // The four parameters under the name, then (with a block) the block's under their group names. Records the
    // section as the generator's owner.
    void RegisterParameters(ZAudioPluginBase& plugin) override;

    // Every bound parameter takes its setting again (after the generator loaded or reset itself) and posts its
    // display refresh; no setting changes. Control thread.
    void RefreshParameters();

    // Listeners of the generator's item events (payload word 0: the item's index).
    void OnStepValueChanged(ZEvent32::PayloadType* payload);
    void OnStepCurveChanged(ZEvent32::PayloadType* payload);
    void OnHarmonicMagnitudeChanged(ZEvent32::PayloadType* payload);
    void OnHarmonicPhaseChanged(ZEvent32::PayloadType* payload);
    // The shape harmonics' listeners (index 0 .. 6; other indexes touch nothing).
    void OnShapeHarmonicLevelChanged(ZEvent32::PayloadType* payload);
    void OnShapeHarmonicPhaseChanged(ZEvent32::PayloadType* payload);

    ZBoundGeneratorParameter Shape;
    ZBoundGeneratorParameter CustomMorph;
    ZBoundGeneratorParameter StepSequencer;
    ZBoundGeneratorParameter Smoothness;

    // The minimum tag of the section's parameters (their name-length limit field).
    int32_t tag = 0;
    uint8_t productOptions[kProductOptionCount] = {};
    // Bits 0 to 3 after construction.
    uint8_t sectionOptions = 0x0F;
    ZString name;

    ZSignalGenerator* GetGenerator() const { return generator_; }
    ZStepParameterBlock* GetBlock() const { return block_.get(); }

private:
    bool Option(int32_t k) const { return productOptions[k] != 0; }
    // Common steps of every bind: name, key "~", no owner, tag, host-visible flag.
    void Define(ZParameter& parameter, int32_t parameterTag, bool visible) const;
    void BindBlock(ZStepParameterBlock& block, bool acm);
    // Copies pending harmonic item n into the active copy and marks the generator changed (no regeneration).
    void TakeHarmonicItem(int32_t n, bool phase);

    ZAudioPluginBase* owner_ = nullptr;
    ZSignalGenerator* generator_ = nullptr;
    bool acm_ = false;
    std::unique_ptr<ZStepParameterBlock> block_;
};
