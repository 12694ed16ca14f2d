/*
 * Gives a generator's shape settings to the plugin as parameters: four that belong to the section
 * itself, and a larger optional block. Attach binds the four and has UpdateParameterBlock build
 * the block when the generator is assignable or acm is set; RegisterParameters then hands the
 * plugin pointers to what exists at that time. When an editor writes a pending setting, a
 * generator event reaches a handler that refreshes the matching parameter and notifies its
 * listeners. IsAnyParameterModulated may clear Assignable, after which the next update can drop
 * the block.
 */
#include "library/params/generator/ZLFOShapeSection.h"

#include "library/core/threads/ZLock.h"
#include "library/params/generator/ZSignalGeneratorShapeValue.h"

#include <algorithm>

namespace
{
// Lower bounds rather than final numbers: Define and the curve lists take the larger of the
// constant and the section's tag. With a tag of 100000, kShapePointsTag yields 100000 and
// kShapePostTag stays at 110500.
constexpr int32_t kShapeBlockTag = 78;
constexpr int32_t kShapeInvertTag = 150000;
constexpr int32_t kShapeCustomSampleTag = 130300;
constexpr int32_t kShapePointsTag = 90000;
constexpr int32_t kShapePostTag = 110500;

// The order is shared with the fields array in BindBlock, which also picks the signed entries by
// index, and with RegisterParameters, which splits the list after the fifth. Moving one entry
// means changing all three.
const char* const kShapeGeneratorNames[ZStepParameterBlock::kGeneratorParameters] = {
    "Harmonicity", "Slope", "Fullness", "Fundamental minimum", "Sample ratio", "Sharpen",
    "Noise",       "Clean", "Compress", "Harmonize",
};

ZString ShapeNumbered(const char* text, int32_t n) { return ZString(text) + ZString::FromInteger(n); }

// A null payload gives -1, which the range checks of the handlers reject like any other bad index.
int32_t ShapeItemIndex(const ZEvent32::PayloadType* payload)
{
    return payload != nullptr ? int32_t(int64_t(payload->words[0])) : -1;
}

// The editor wrote the pending setting: the parameter takes it, applies it and tells its listeners.
void ShapeNotify(ZParameter& parameter) { parameter.SetValueNotify(true, false, true); }
}  // namespace

ZLFOShapeSection::ZLFOShapeSection() : Shape(std::make_unique<ZSignalGeneratorShapeValue>(), false) {}

ZLFOShapeSection::~ZLFOShapeSection()
{
    // Destroys the block's parameters first, so none of them exists any more when NotifyDestroyed
    // runs.
    block_.reset();
    NotifyDestroyed();
}

// The number passed on is the larger of parameterTag and the section's tag: 78 with a tag of 200
// gives 200. It is worked out at the call, so a later change of tag does not reach parameters
// already defined.
void ZLFOShapeSection::Define(ZParameter& parameter, int32_t parameterTag, bool visible) const
{
    parameter.SetNameLengthLimit(std::max(parameterTag, tag));
    parameter.SetFlagBits(ZParameter::kFlagHostVisible, visible);
}

// The generator must not be null, since its settings are read at once. The owner may be null, and
// then the section is not entered anywhere. The parameters keep pointers into the generator's
// settings, so it has to outlive them.
void ZLFOShapeSection::Attach(ZAudioPluginBase* owner, ZSignalGenerator* generator, const ZString& sectionName,
                              bool enterInOwner, const uint8_t* options, bool acm)
{
    owner_ = owner;
    generator_ = generator;
    name = sectionName;
    if (enterInOwner && owner_ != nullptr)
        owner_->GetProviders(0).Add(this);
    // Copied, so the caller's array may go away after the call; it must hold kProductOptionCount
    // bytes. A null array sets each option to 0.
    for (int32_t k = 0; k < kProductOptionCount; ++k)
        productOptions[k] = options != nullptr ? options[k] : 0;

    ZShapeSettings& pending = generator_->PendingShape;
    ZShapeSettings& active = generator_->ActiveShape;
    const bool visible = Option(kOptionSectionVisible);
    // The member pointer lets a single row address the same field in both the pending and the
    // active settings.
    struct Row
    {
        ZBoundGeneratorParameter& parameter;
        const char* text;
        double ZShapeSettings::*field;
    };
    const Row rows[] = {
        {Shape, "Shape", &ZShapeSettings::ShapePosition},
        {CustomMorph, "Custom morph", &ZShapeSettings::EnvelopeDepth},
        {StepSequencer, "Step sequencer", &ZShapeSettings::StepDepth},
        {Smoothness, "Smoothness", &ZShapeSettings::Smoothness},
    };
    for (const Row& row : rows)
    {
        row.parameter.InitReal(nullptr, ZString(row.text), ZString("~"), ZString());
        Define(row.parameter, tag, visible);
        row.parameter.Bind(generator_, &(pending.*row.field), &(active.*row.field), false);
    }
    // Connected whether or not a block exists, so the handlers check block_ and the index
    // themselves.
    generator_->ItemEvents[ZSignalGenerator::kStepValueChanged].ConnectUnique(this,
                                                                              &ZLFOShapeSection::OnStepValueChanged);
    generator_->ItemEvents[ZSignalGenerator::kStepCurveChanged].ConnectUnique(this,
                                                                              &ZLFOShapeSection::OnStepCurveChanged);
    generator_->ItemEvents[ZSignalGenerator::kHarmonicMagnitudeChanged].ConnectUnique(
        this, &ZLFOShapeSection::OnHarmonicMagnitudeChanged);
    generator_->ItemEvents[ZSignalGenerator::kHarmonicPhaseChanged].ConnectUnique(
        this, &ZLFOShapeSection::OnHarmonicPhaseChanged);
    UpdateParameterBlock(acm);
}

// Parameters get their number when they are defined, so the block is rebuilt for the new tag. That
// destroys its old parameters, and pointers handed out by RegisterParameters die with them, so the
// tag has to be set before registration.
void ZLFOShapeSection::SetTag(int32_t minimumTag)
{
    tag = minimumTag;
    for (ZParameter* p : {static_cast<ZParameter*>(&Shape), static_cast<ZParameter*>(&CustomMorph),
                          static_cast<ZParameter*>(&StepSequencer), static_cast<ZParameter*>(&Smoothness)})
        p->SetNameLengthLimit(tag);
    if (block_ != nullptr)
    {
        // The reset is needed because UpdateParameterBlock keeps an existing block as it is. If
        // Assignable has been cleared meanwhile and acm_ is false, no new block follows.
        block_.reset();
        UpdateParameterBlock(acm_);
    }
}

// True means a block exists or has just been removed; false means there was none and none is
// wanted, or there is no generator. The result therefore does not tell whether block_ is set.
bool ZLFOShapeSection::UpdateParameterBlock(bool acm)
{
    if (generator_ == nullptr)
        return false;
    acm_ = acm;
    const bool wanted = generator_->Assignable || acm;
    if (!wanted)
    {
        if (block_ == nullptr)
            return false;
        block_.reset();
        return true;
    }
    // An existing block is kept, so pointers to its parameters stay valid; a different acm is
    // remembered but not applied to it.
    if (block_ != nullptr)
        return true;
    auto block = std::make_unique<ZStepParameterBlock>();
    BindBlock(*block, acm);
    block_ = std::move(block);
    return true;
}

// Binds the groups that the options ask for and sets a has flag for each optional one, which later
// methods test. Groups left out keep null setting pointers, so their Refresh returns at once.
void ZLFOShapeSection::BindBlock(ZStepParameterBlock& b, bool acm)
{
    ZSignalGenerator& g = *generator_;
    ZShapeSettings& pending = g.PendingShape;
    ZShapeSettings& active = g.ActiveShape;
    ZHarmonicSettings& hp = g.PendingHarmonics;
    ZHarmonicSettings& ha = g.ActiveHarmonics;
    const bool blockVisible = Option(kOptionBlockVisible);
    const bool harmonicsVisible = blockVisible && (sectionOptions & kSectionHarmonicsVisible) != 0;

    auto plain = [&](ZBoundGeneratorParameter& p, const ZString& text, double* pendingField, double* activeField,
                     int32_t t, bool visible, bool regenerate)
    {
        p.InitReal(nullptr, text, ZString("~"), ZString());
        Define(p, t, visible);
        p.Bind(&g, pendingField, activeField, regenerate);
    };
    auto ranged = [&](ZBoundGeneratorParameter& p, const char* text, double* pendingField, double* activeField,
                      double minimum, double maximum, int32_t t, bool visible, bool regenerate)
    {
        // Binding comes first because SetBoundRange takes the default from the pending setting.
        // The range is still 0 .. 1 here, so a setting of -0.4 reads as 0; SetBoundRange then
        // reloads it as -0.4, and the last Bind does the same for the effective value.
        plain(p, ZString(text), pendingField, activeField, t, visible, regenerate);
        // The default becomes the setting's value now; the effective value is taken again inside the new range.
        p.SetBoundRange(minimum, maximum);
        p.Bind(&g, pendingField, activeField, regenerate);
    };

    if (Option(kOptionStepSequencer))
    {
        b.hasSteps = true;
        for (int32_t i = 0; i < ZStepParameterBlock::kSteps; ++i)
        {
            ZBoundGeneratorParameter& p = b.StepValues[i];
            plain(p, ShapeNumbered("Value ", i + 1), &pending.StepItems[i], &active.StepItems[i], kShapeBlockTag,
                  blockVisible, false);
            // Unlike in ranged, the default is a fixed 0 and not the current setting. The second
            // Bind is needed because the first one, still on 0 .. 1, read negative steps as 0.
            p.GetValue().SetRange(-1.0, 1.0);
            p.GetValue().SetDefault(0.0);
            p.Bind(&g, &pending.StepItems[i], &active.StepItems[i], false);
        }
        for (int32_t i = 0; i < ZStepParameterBlock::kSteps; ++i)
        {
            ZBoundGeneratorList& p = b.StepShapes[i];
            p.InitChoice(nullptr, ShapeNumbered("Shape ", i + 1), ZString("~"), ZString(), 0);
            Define(p, kShapeBlockTag, blockVisible);
            // The curve type exists once, in the shape model, so there is no active copy to pass.
            p.Bind(&g, &g.ShapeModel.StepTypes[i]);
        }
    }
    ranged(b.Phase, "Phase", &pending.Phase, &active.Phase, -1, 1, kShapeBlockTag, blockVisible, false);
    ranged(b.Skew, "Skew", &pending.Skew, &active.Skew, -1, 1, kShapeBlockTag, blockVisible, false);
    ranged(b.FullSkew, "Full skew", &pending.FullSkew, &active.FullSkew, -1, 1, kShapeBlockTag, blockVisible, false);
    ranged(b.Halve, "Halve", &pending.Halve, &active.Halve, -1, 1, kShapeBlockTag, blockVisible, false);
    b.Invert.InitSwitch(nullptr, ZString("Invert"), ZString("~"), ZString(), false, 0, false);
    Define(b.Invert, kShapeInvertTag, blockVisible);
    b.Invert.Bind(&g, &g.Invert);
    // Never host-visible.
    ranged(b.CustomSample, "Custom sample", &pending.CustomDepth, &active.CustomDepth, 0, 1, kShapeCustomSampleTag,
           false, false);

    const bool pointsVisible = blockVisible && (sectionOptions & kSectionPointsVisible) != 0;
    auto curve = [&](ZGeneratorPointList& list, ZEnvelope& envelope)
    {
        list.SetGenerator(&g);
        list.SetTag(std::max(kShapePointsTag, tag));
        list.SetOffer(pointsVisible);
        list.Attach(owner_, &envelope, ZString(), false, acm);
    };
    if (Option(kOptionCustomShape))
    {
        b.hasCustomShapePoints = true;
        curve(b.CustomShapePoints, g.ShapeModel.Envelope);
    }
    if (Option(kOptionTransform))
    {
        b.hasTransformPoints = true;
        curve(b.TransformPoints, g.ShapeModel.Transform);
        curve(b.AmplitudeTransformPoints, g.ShapeModel.AmplitudeTransform);
    }
    if (Option(kOptionShapeHarmonics))
    {
        b.hasShapeHarmonics = true;
        for (int32_t i = 0; i < ZStepParameterBlock::kShapeHarmonics; ++i)
        {
            const ZString level = ShapeNumbered("Level ", i + 1);
            plain(b.ShapeHarmonicLevels[i], level, &pending.HarmonicLevels[i], &active.HarmonicLevels[i],
                  kShapeBlockTag, harmonicsVisible, false);
            // The same sequence as in ranged, which takes plain text and not a built name. The
            // phases below keep the range 0 .. 1.
            b.ShapeHarmonicLevels[i].SetBoundRange(-1, 1);
            b.ShapeHarmonicLevels[i].Bind(&g, &pending.HarmonicLevels[i], &active.HarmonicLevels[i], false);
            plain(b.ShapeHarmonicPhases[i], ShapeNumbered("Phase ", i + 1), &pending.HarmonicPhases[i],
                  &active.HarmonicPhases[i], kShapeBlockTag, harmonicsVisible, false);
        }
    }
    // Scale and Offset are bound whatever the options; only their visibility follows the
    // harmonics. Over 0 .. 10 the steps of Scale are 0.0025 and 0.025.
    ranged(b.Scale, "Scale", &pending.PostScale, &active.PostScale, 0, 10, kShapePostTag, harmonicsVisible, false);
    ranged(b.Offset, "Offset", &pending.PostAdd, &active.PostAdd, -1, 1, kShapePostTag, harmonicsVisible, false);

    if ((sectionOptions & kSectionHarmonicGenerator) != 0)
    {
        b.hasGenerator = true;
        // HardRectangle lowers the bound for the generator's numbers from 90000 to 78; the
        // section's tag still wins when it is larger.
        const int32_t h = g.HardRectangle ? kShapeBlockTag : kShapePointsTag;
        double ZHarmonicSettings::*const fields[ZStepParameterBlock::kGeneratorParameters] = {
            &ZHarmonicSettings::Harmonicity,
            &ZHarmonicSettings::Slope,
            &ZHarmonicSettings::Fullness,
            &ZHarmonicSettings::FundamentalMinimum,
            &ZHarmonicSettings::SampleRatio,
            &ZHarmonicSettings::PostProcessSharpen,
            &ZHarmonicSettings::PostProcessNoise,
            &ZHarmonicSettings::PostProcessClean,
            &ZHarmonicSettings::PostProcessCompress,
            &ZHarmonicSettings::PostProcessHarmonize,
        };
        // "Harmonicity", "Slope" and "Sharpen" are signed, ranged; the others plain.
        for (int32_t i = 0; i < ZStepParameterBlock::kGeneratorParameters; ++i)
        {
            double* pf = &(hp.*fields[i]);
            double* af = &(ha.*fields[i]);
            // The last argument makes a later normal set run GenerateHarmonics on the pending
            // harmonics. Binding only reads the settings, so nothing is generated here.
            if (i == 0 || i == 1 || i == 5)
                ranged(b.Generator[i], kShapeGeneratorNames[i], pf, af, -1, 1, h, blockVisible, true);
            else
                plain(b.Generator[i], ZString(kShapeGeneratorNames[i]), pf, af, h, blockVisible, true);
        }
        if (Option(kOptionHarmonicTable))
        {
            b.hasHarmonicTable = true;
            for (int32_t i = 0; i < ZStepParameterBlock::kHarmonicParameters; ++i)
            {
                for (bool phase : {false, true})
                {
                    ZBoundGeneratorFloatParameter& p = phase ? b.HarmonicPhases[i] : b.HarmonicLevels[i];
                    p.SetNames(nullptr, ShapeNumbered(phase ? "Phase " : "Level ", i + 1), ZString("~"), ZString());
                    Define(p, h, blockVisible);
                    if (phase)
                        p.Bind(&g, &hp.Phases[i], &ha.Phases[i]);
                    else
                        p.Bind(&g, &hp.Magnitudes[i], &ha.Magnitudes[i]);
                }
            }
        }
    }
}

// More than a query: if no modulation is found, Assignable is cleared, and the next
// UpdateParameterBlock without acm removes the block. A generator that is not assignable answers
// false at once, even if acm keeps a block alive.
bool ZLFOShapeSection::IsAnyParameterModulated(ZAudioPluginBase& root)
{
    if (generator_ == nullptr || !generator_->Assignable)
        return false;
    ZStepParameterBlock* b = block_.get();
    // A negative row means root does not hold the parameter, so it counts as not modulated.
    auto modulated = [&root](ZParameter& p)
    {
        const int32_t row = root.IndexOfParameter(&p);
        return row >= 0 && root.IsParameterModulated(row);
    };
    if (b != nullptr)
    {
        bool any = false;
        if (Option(kOptionStepSequencer) && b->hasSteps)
        {
            // The loop condition protects an earlier hit: any is assigned, not or-ed, so a pass
            // after a true result would overwrite it.
            for (int32_t i = 0; i < ZStepParameterBlock::kSteps && !any; ++i)
                any = modulated(b->StepValues[i]);
            for (int32_t i = 0; i < ZStepParameterBlock::kSteps && !any; ++i)
                any = modulated(b->StepShapes[i]);
        }
        for (ZParameter* p : {static_cast<ZParameter*>(&b->Phase), static_cast<ZParameter*>(&b->Skew),
                              static_cast<ZParameter*>(&b->FullSkew), static_cast<ZParameter*>(&b->Halve),
                              static_cast<ZParameter*>(&b->Invert), static_cast<ZParameter*>(&b->CustomSample)})
            any = any || modulated(*p);
        any = any || (b->hasCustomShapePoints && b->CustomShapePoints.IsAnyPointModulated(root));
        if (Option(kOptionTransform) && b->hasTransformPoints)
            any = any || b->TransformPoints.IsAnyPointModulated(root) ||
                  b->AmplitudeTransformPoints.IsAnyPointModulated(root);
        // A modulated phase of a shape harmonic does not keep the block.
        if (Option(kOptionShapeHarmonics) && b->hasShapeHarmonics)
            for (int32_t i = 0; i < ZStepParameterBlock::kShapeHarmonics && !any; ++i)
                any = modulated(b->ShapeHarmonicLevels[i]);
        any = any || modulated(b->Scale) || modulated(b->Offset);
        if ((sectionOptions & kSectionHarmonicGenerator) != 0 && b->hasGenerator)
        {
            for (int32_t i = 0; i < ZStepParameterBlock::kGeneratorParameters && !any; ++i)
                any = modulated(b->Generator[i]);
            // Here too only the levels are asked; a modulated phase alone does not keep the block.
            if (Option(kOptionHarmonicTable) && b->hasHarmonicTable)
                for (int32_t i = 0; i < ZStepParameterBlock::kHarmonicParameters && !any; ++i)
                    any = modulated(b->HarmonicLevels[i]);
        }
        if (any)
            return true;
    }
    // Reached without a block as well, so an assignable generator that has none also loses the
    // flag.
    generator_->Assignable = false;
    return false;
}

// The plugin gets raw pointers to members of the section and of the block, in the order of these
// calls. A block built after this has run is not registered until it runs again.
void ZLFOShapeSection::RegisterParameters(ZAudioPluginBase& plugin)
{
    if (generator_ == nullptr)
        return;
    generator_->Owner = this;
    for (ZParameter* p : {static_cast<ZParameter*>(&Shape), static_cast<ZParameter*>(&CustomMorph),
                          static_cast<ZParameter*>(&StepSequencer), static_cast<ZParameter*>(&Smoothness)})
        plugin.AddParameter(p, name);
    ZStepParameterBlock* b = block_.get();
    if (b == nullptr)
        return;
    auto group = [this](const char* text) { return ZString::AppendWithDash(name, ZString(text)); };
    plugin.AddParameter(&b->CustomSample, name);
    if (Option(kOptionStepSequencer) && b->hasSteps)
    {
        const ZString g = group("Step sequencer");
        for (ZBoundGeneratorParameter& p : b->StepValues)
            plugin.AddParameter(&p, g);
        for (ZBoundGeneratorList& p : b->StepShapes)
            plugin.AddParameter(&p, g);
    }
    const ZString transformations = group("Transformations");
    for (ZParameter* p : {static_cast<ZParameter*>(&b->Phase), static_cast<ZParameter*>(&b->Skew),
                          static_cast<ZParameter*>(&b->FullSkew), static_cast<ZParameter*>(&b->Halve),
                          static_cast<ZParameter*>(&b->Invert)})
        plugin.AddParameter(p, transformations);
    // This flag governs registration only: BindBlock attaches the curve lists without regard to
    // it.
    const bool curves = (sectionOptions & kSectionAutomateShape) != 0;
    auto curve = [&](ZGeneratorPointList& list, const char* text)
    {
        // The name goes in before the points are registered, as the list was attached with an
        // empty one.
        list.SetName(group(text));
        list.RegisterParameters(plugin);
    };
    if (curves && Option(kOptionCustomShape) && b->hasCustomShapePoints)
        curve(b->CustomShapePoints, "Custom shape");
    if (curves && Option(kOptionTransform) && b->hasTransformPoints)
    {
        curve(b->TransformPoints, "Shape transformation");
        curve(b->AmplitudeTransformPoints, "Shape amplitude transformation");
    }
    if (Option(kOptionShapeHarmonics) && b->hasShapeHarmonics)
    {
        const ZString g = group("Shape harmonics");
        for (int32_t i = 0; i < ZStepParameterBlock::kShapeHarmonics; ++i)
        {
            plugin.AddParameter(&b->ShapeHarmonicLevels[i], g);
            plugin.AddParameter(&b->ShapeHarmonicPhases[i], g);
        }
    }
    const ZString post = group("Shape post-processing");
    plugin.AddParameter(&b->Scale, post);
    plugin.AddParameter(&b->Offset, post);
    if ((sectionOptions & kSectionHarmonicGenerator) == 0 || !b->hasGenerator)
        return;
    const ZString generatorGroup = group("Generator");
    // The first five entries, Harmonicity to Sample ratio, form the generator group; Sharpen to
    // Harmonize follow as the post-processor.
    for (int32_t i = 0; i < 5; ++i)
        plugin.AddParameter(&b->Generator[i], generatorGroup);
    const ZString processor = group("Post-processor");
    for (int32_t i = 5; i < ZStepParameterBlock::kGeneratorParameters; ++i)
        plugin.AddParameter(&b->Generator[i], processor);
    if (Option(kOptionHarmonicTable) && b->hasHarmonicTable)
    {
        const ZString g = group("Harmonics");
        for (int32_t i = 0; i < ZStepParameterBlock::kHarmonicParameters; ++i)
        {
            plugin.AddParameter(&b->HarmonicLevels[i], g);
            plugin.AddParameter(&b->HarmonicPhases[i], g);
        }
    }
}

// Runs without looking at the has flags: for a parameter that was never bound, Refresh returns at
// once and TakeActive keeps the value it holds. The curve point lists are not refreshed here.
void ZLFOShapeSection::RefreshParameters()
{
    // For lists, the switch and the float table entries, whose effective values are left alone
    // here.
    auto refresh = [](auto& parameter)
    {
        parameter.Refresh();
        parameter.PostValueChanged();
    };
    // The effective values follow the active settings, which a load has just committed.
    auto refreshValue = [](ZBoundGeneratorParameter& parameter)
    {
        // The order matters: TakeActive falls back on the value that Refresh loads, and listeners
        // are told once both are in place.
        parameter.Refresh();
        parameter.TakeActive();
        parameter.PostValueChanged();
    };
    for (ZBoundGeneratorParameter* p : {&Shape, &CustomMorph, &StepSequencer, &Smoothness})
        refreshValue(*p);
    ZStepParameterBlock* b = block_.get();
    if (b == nullptr)
        return;
    for (ZBoundGeneratorParameter& p : b->StepValues)
        refreshValue(p);
    for (ZBoundGeneratorList& p : b->StepShapes)
        refresh(p);
    for (ZBoundGeneratorParameter* p :
         {&b->Phase, &b->Skew, &b->FullSkew, &b->Halve, &b->CustomSample, &b->Scale, &b->Offset})
        refreshValue(*p);
    refresh(b->Invert);
    for (ZBoundGeneratorParameter& p : b->ShapeHarmonicLevels)
        refreshValue(p);
    for (ZBoundGeneratorParameter& p : b->ShapeHarmonicPhases)
        refreshValue(p);
    for (ZBoundGeneratorParameter& p : b->Generator)
        refreshValue(p);
    for (ZBoundGeneratorFloatParameter& p : b->HarmonicLevels)
        refresh(p);
    for (ZBoundGeneratorFloatParameter& p : b->HarmonicPhases)
        refresh(p);
}

// ---- Item handlers ----

void ZLFOShapeSection::OnStepValueChanged(ZEvent32::PayloadType* payload)
{
    const int32_t n = ShapeItemIndex(payload);
    ZStepParameterBlock* b = block_.get();
    if (b == nullptr || !b->hasSteps || n < 0 || n >= ZStepParameterBlock::kSteps)
        return;
    // Refresh has to come first, since ShapeNotify applies what the parameter holds; without it
    // that would be the step's old value.
    b->StepValues[n].Refresh();
    ShapeNotify(b->StepValues[n]);
}

void ZLFOShapeSection::OnStepCurveChanged(ZEvent32::PayloadType* payload)
{
    const int32_t n = ShapeItemIndex(payload);
    ZStepParameterBlock* b = block_.get();
    if (b == nullptr || !b->hasSteps || n < 0 || n >= ZStepParameterBlock::kSteps)
        return;
    b->StepShapes[n].Refresh();
    ShapeNotify(b->StepShapes[n]);
}

// Does a parameter's work for a table entry that has none: copies it from pending to active and
// marks the generator. The limit is kHarmonics, not kHarmonicParameters, so entries beyond the
// parameters are covered too.
void ZLFOShapeSection::TakeHarmonicItem(int32_t n, bool phase)
{
    if (generator_ == nullptr || n < 0 || n >= ZSignalGenerator::kHarmonics)
        return;
    if (phase)
        generator_->ActiveHarmonics.Phases[n] = generator_->PendingHarmonics.Phases[n];
    else
        generator_->ActiveHarmonics.Magnitudes[n] = generator_->PendingHarmonics.Magnitudes[n];
    generator_->MarkChanged(false);
}

void ZLFOShapeSection::OnHarmonicMagnitudeChanged(ZEvent32::PayloadType* payload)
{
    const int32_t n = ShapeItemIndex(payload);
    ZStepParameterBlock* b = block_.get();
    // An index at or above kHarmonicParameters, or a block without the table, goes on to
    // TakeHarmonicItem. So does -1, which is turned away there.
    if (b != nullptr && b->hasHarmonicTable && n >= 0 && n < ZStepParameterBlock::kHarmonicParameters)
    {
        b->HarmonicLevels[n].Refresh();
        ShapeNotify(b->HarmonicLevels[n]);
        return;
    }
    TakeHarmonicItem(n, false);
}

void ZLFOShapeSection::OnHarmonicPhaseChanged(ZEvent32::PayloadType* payload)
{
    const int32_t n = ShapeItemIndex(payload);
    ZStepParameterBlock* b = block_.get();
    if (b != nullptr && b->hasHarmonicTable && n >= 0 && n < ZStepParameterBlock::kHarmonicParameters)
    {
        b->HarmonicPhases[n].Refresh();
        ShapeNotify(b->HarmonicPhases[n]);
        return;
    }
    TakeHarmonicItem(n, true);
}

void ZLFOShapeSection::OnShapeHarmonicLevelChanged(ZEvent32::PayloadType* payload)
{
    const int32_t k = ShapeItemIndex(payload);
    ZStepParameterBlock* b = block_.get();
    // There is no direct copy for shape harmonics: without a bound parameter the event has no
    // effect.
    if (b == nullptr || !b->hasShapeHarmonics || k < 0 || k >= ZStepParameterBlock::kShapeHarmonics)
        return;
    b->ShapeHarmonicLevels[k].Refresh();
    ShapeNotify(b->ShapeHarmonicLevels[k]);
}

void ZLFOShapeSection::OnShapeHarmonicPhaseChanged(ZEvent32::PayloadType* payload)
{
    const int32_t k = ShapeItemIndex(payload);
    ZStepParameterBlock* b = block_.get();
    if (b == nullptr || !b->hasShapeHarmonics || k < 0 || k >= ZStepParameterBlock::kShapeHarmonics)
        return;
    // Reloads the phase clamped to 0 .. 1 before listeners are told, so a pending 1.3 is taken as
    // 1.
    b->ShapeHarmonicPhases[k].Refresh();
    ShapeNotify(b->ShapeHarmonicPhases[k]);
}
