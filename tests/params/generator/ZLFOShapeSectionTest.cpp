/*
 * Drives a shape section that exposes a signal generator's shape settings as plug-in parameters. A
 * normal set writes the generator's pending settings, while an effective set writes the active
 * ones and raises Changed, after which Update renders the wave table. Four parameters are there
 * from the start; the others live in a block that exists while the generator is assignable or the
 * caller asks to keep it. Option bytes passed to Attach and the section's own bits decide which
 * groups of the block are bound, registered and visible to the host. Item events and loads take
 * the opposite way, from the generator back into the parameters.
 */
#include "library/params/generator/ZLFOShapeSection.h"

#include "library/dsp/generator/ZShapeCatalogue.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/params/generator/ZSignalGeneratorTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace shapesectiontest
{
using testsupport::TestPlugin;
using testsupport::Utf8;

// A plug-in that answers the modulation query for the parameters named in `modulated`.
class ModulatingPlugin : public TestPlugin
{
public:
    // Translates the row into its parameter, since the tests pick their targets by pointer; a row
    // without a parameter counts as not modulated.
    bool IsParameterModulated(int32_t row) const override
    {
        const ZParameter* p = GetParameter(row);
        return p != nullptr && modulated.count(p) > 0;
    }
    std::set<const ZParameter*> modulated;
};

struct Options
{
    // All options start off. Where the object is a temporary, the array is gone at the end of the
    // statement that calls Attach, so the section cannot go on using the pointer afterwards.
    uint8_t bytes[ZLFOShapeSection::kProductOptionCount] = {};
    // Returns the object itself so that options can be chained, as in Options().Set(0).Set(3). The
    // index is not checked and must stay below kProductOptionCount.
    Options& Set(int32_t k)
    {
        bytes[k] = 1;
        return *this;
    }
};

class ZLFOShapeSectionTest : public testsupport::LoggedLibraryTest
{
protected:
    // A section as a modulator attaches it: bits 0, 2 and 3 cleared, then named with bit 1 set.
    void AttachModulatorSection(const Options& options, uint8_t sectionBits = ZLFOShapeSection::kSectionAutomateShape)
    {
        section.sectionOptions = 0;
        section.Attach(nullptr, generator.get(), ZString(), false, options.bytes);
        section.name = ZString("Mod 1 - Shape");
        section.sectionOptions = sectionBits;
    }
    // Registers the section with the first provider group and returns the full names in row order.
    // The plug-in belongs to the caller and must not outlive the section it now refers to.
    std::vector<std::string> RegisteredNames(TestPlugin& plugin)
    {
        plugin.GetProviders(0).Add(&section);
        plugin.Initialize();
        std::vector<std::string> names;
        for (int32_t row = 0; row < plugin.GetParameterCount(); ++row)
            names.push_back(Utf8(plugin.GetParameterFullName(row)));
        return names;
    }

    // Declared before the section, so that the section bound to it is destroyed first.
    std::unique_ptr<ZSignalGenerator> generator = generatortest::NewGenerator();
    ZLFOShapeSection section;
};

// Builds the event an editor sends for one item, with the index in the first data word. The index
// is widened with its sign, so -1 still reads as -1 in 64 bits.
ZEvent32::PayloadType ItemPayload(int32_t index)
{
    return ZEvent32::PayloadType{nullptr, nullptr, {uint64_t(int64_t(index)), 0}};
}

TEST_F(ZLFOShapeSectionTest, TheFourParametersAreBoundToTheGenerator)
{
    // Has to be set before attaching, because Attach decides from it whether the block is built.
    generator->Assignable = false;
    AttachModulatorSection(Options());
    EXPECT_EQ(section.GetBlock(), nullptr);
    EXPECT_EQ(Utf8(section.Shape.GetRawName().ToString()), "Shape");
    // Never stored by its owner: the generator stores the setting.
    EXPECT_FALSE(section.Shape.HasFlag(ZParameter::kFlagStored));
    EXPECT_EQ(section.Shape.GetValue().GetMinimum(), 0.0);
    EXPECT_EQ(section.Shape.GetValue().GetMaximum(), 15.0);
    EXPECT_EQ(section.Shape.GetValue().GetDefault(), 5.0);
    EXPECT_EQ(Utf8(section.Shape.GetValueText()), Utf8(FormatShapeMorph(5.0)));

    struct Case
    {
        ZBoundGeneratorParameter* parameter;
        // A pointer to member lets the same loop read one setting from both the pending and the
        // active shape.
        double ZShapeSettings::*field;
        double normalized;
        double value;
    };
    const Case cases[] = {
        {&section.Shape, &ZShapeSettings::ShapePosition, 1.0 / 15.0, 1.0},
        {&section.CustomMorph, &ZShapeSettings::EnvelopeDepth, 0.25, 0.25},
        {&section.StepSequencer, &ZShapeSettings::StepDepth, 0.5, 0.5},
        {&section.Smoothness, &ZShapeSettings::Smoothness, 0.75, 0.75},
    };
    for (const Case& c : cases)
    {
        // A normal set writes the pending setting only.
        generator->Changed = false;
        c.parameter->SetNormalized(c.normalized);
        EXPECT_NEAR(generator->PendingShape.*c.field, c.value, 1e-12);
        EXPECT_NE(generator->ActiveShape.*c.field, generator->PendingShape.*c.field);
        EXPECT_FALSE(generator->Changed.load());
        // The effective path writes the active one and marks the generator.
        c.parameter->SetEffectiveNormalized(c.normalized);
        EXPECT_NEAR(generator->ActiveShape.*c.field, c.value, 1e-12);
        EXPECT_TRUE(generator->Changed.load());
        EXPECT_FALSE(generator->RegenerateHarmonics.load());
        // The same value again asks for no new render.
        generator->Changed = false;
        c.parameter->SetEffectiveNormalized(c.normalized);
        // Committing brings the effective value to the normal one; both are equal here, so this
        // must not mark the generator either.
        c.parameter->CommitEffective();
        EXPECT_FALSE(generator->Changed.load());
    }
}

TEST_F(ZLFOShapeSectionTest, AnotherShapeRendersThatShape)
{
    generator->Assignable = false;
    AttachModulatorSection(Options());
    section.Shape.SetNormalized(ZShapeCatalogue::kTrianglePosition / 15.0);
    // The normal set reached the pending settings only; the commit carries the value to the active
    // ones, which the render uses.
    section.Shape.CommitEffective();
    // Reads and clears the mark in one step, the way a renderer takes over a change before calling
    // Update.
    ASSERT_TRUE(generator->Changed.exchange(false));
    generator->Update();
    auto reference = generatortest::NewGenerator();
    // The reference gets the same position straight through its settings, without any parameter,
    // so equal tables show that the parameter path adds nothing of its own.
    reference->PendingShape.ShapePosition = ZShapeCatalogue::kTrianglePosition;
    reference->CommitSettings();
    reference->Update();
    auto sine = generatortest::NewGenerator();
    double differenceFromSine = 0;
    for (int32_t i = 0; i < ZSignalGenerator::kCycle; ++i)
    {
        // Exact equality is meant, since both tables come from the same computation on the same
        // settings.
        ASSERT_EQ(generator->WaveTable[i], reference->WaveTable[i]) << i;
        differenceFromSine =
            std::max(differenceFromSine, double(std::fabs(generator->WaveTable[i] - sine->WaveTable[i])));
    }
    // Two tables that both stayed at the default shape would also be equal, so the result must
    // differ clearly from an untouched generator.
    EXPECT_GT(differenceFromSine, 0.05);
}

TEST_F(ZLFOShapeSectionTest, ValuesStayInsideTheirRanges)
{
    AttachModulatorSection(Options());
    ZStepParameterBlock& b = *section.GetBlock();
    // Normalized input is held to 0..1 before it is scaled: 7 becomes 1 and gives position 15, -2
    // becomes 0 and gives phase -1, and 3 becomes 1 and gives scale 10. This holds for effective
    // and normal sets alike.
    section.Shape.SetEffectiveNormalized(7.0);
    EXPECT_EQ(generator->ActiveShape.ShapePosition, 15.0);
    b.Phase.SetEffectiveNormalized(-2.0);
    EXPECT_EQ(generator->ActiveShape.Phase, -1.0);
    b.Scale.SetNormalized(3.0);
    EXPECT_EQ(generator->PendingShape.PostScale, 10.0);
}

TEST_F(ZLFOShapeSectionTest, ASectionWithoutBlockRegistersFourParameters)
{
    generator->Assignable = false;
    // Options 0, 3 and 4 ask for groups of the block, but without an assignable generator there is
    // no block and they add nothing.
    AttachModulatorSection(Options().Set(0).Set(3).Set(4));
    TestPlugin plugin;
    const std::vector<std::string> expected = {"Mod 1 - Shape - Shape", "Mod 1 - Shape - Custom morph",
                                               "Mod 1 - Shape - Step sequencer", "Mod 1 - Shape - Smoothness"};
    EXPECT_EQ(RegisteredNames(plugin), expected);
    EXPECT_EQ(generator->Owner, &section);
}

TEST_F(ZLFOShapeSectionTest, AModulatorsUsualBlockBindsEightParameters)
{
    AttachModulatorSection(Options().Set(4));
    ASSERT_NE(section.GetBlock(), nullptr);
    TestPlugin plugin;
    // The four fixed parameters are followed by the eight of the block: the custom sample, five
    // transformations and two for post-processing.
    const std::vector<std::string> expected = {
        "Mod 1 - Shape - Shape",
        "Mod 1 - Shape - Custom morph",
        "Mod 1 - Shape - Step sequencer",
        "Mod 1 - Shape - Smoothness",
        "Mod 1 - Shape - Custom sample",
        "Mod 1 - Shape - Transformations - Phase",
        "Mod 1 - Shape - Transformations - Skew",
        "Mod 1 - Shape - Transformations - Full skew",
        "Mod 1 - Shape - Transformations - Halve",
        "Mod 1 - Shape - Transformations - Invert",
        "Mod 1 - Shape - Shape post-processing - Scale",
        "Mod 1 - Shape - Shape post-processing - Offset",
    };
    // Bit 0 clear: no "Generator", "Post-processor" or "Harmonics" group whatever option 4 says.
    EXPECT_EQ(RegisteredNames(plugin), expected);
    EXPECT_FALSE(section.GetBlock()->hasGenerator);
    EXPECT_FALSE(section.GetBlock()->hasHarmonicTable);
}

TEST_F(ZLFOShapeSectionTest, EveryGroupRegistersInItsOrder)
{
    // Attached directly, so the section keeps its default bits, unlike a modulator's section. That
    // is what lets the generator, post-processor and harmonics groups appear.
    section.Attach(nullptr, generator.get(), ZString("S"), false, Options().Set(0).Set(3).Set(4).bytes);
    TestPlugin plugin;
    const std::vector<std::string> names = RegisteredNames(plugin);
    // The sum follows the order of registration: 4 fixed, 1 custom sample, 32 step values and 32
    // step shapes, 5 transformations, 7 pairs of shape harmonics, 2 for post-processing, 5 each
    // for generator and post-processor, and 64 harmonic pairs, 228 in all.
    ASSERT_EQ(names.size(), 4u + 1 + 64 + 5 + 14 + 2 + 10 + 128);
    EXPECT_EQ(names[5], "S - Step sequencer - Value 1");
    EXPECT_EQ(names[36], "S - Step sequencer - Value 32");
    EXPECT_EQ(names[37], "S - Step sequencer - Shape 1");
    EXPECT_EQ(names[68], "S - Step sequencer - Shape 32");
    EXPECT_EQ(names[69], "S - Transformations - Phase");
    EXPECT_EQ(names[74], "S - Shape harmonics - Level 1");
    // Harmonics register as level and phase pairs, whereas the steps list all values before all
    // shapes. Phase 7 is therefore at 74 + 2 * 6 + 1 = 87.
    EXPECT_EQ(names[75], "S - Shape harmonics - Phase 1");
    EXPECT_EQ(names[87], "S - Shape harmonics - Phase 7");
    EXPECT_EQ(names[88], "S - Shape post-processing - Scale");
    EXPECT_EQ(names[90], "S - Generator - Harmonicity");
    EXPECT_EQ(names[94], "S - Generator - Sample ratio");
    EXPECT_EQ(names[95], "S - Post-processor - Sharpen");
    EXPECT_EQ(names[99], "S - Post-processor - Harmonize");
    EXPECT_EQ(names[100], "S - Harmonics - Level 1");
    EXPECT_EQ(names[101], "S - Harmonics - Phase 1");
    EXPECT_EQ(names.back(), "S - Harmonics - Phase 64");
}

TEST_F(ZLFOShapeSectionTest, CurveGroupsNeedSectionBitOne)
{
    // The curves carry their own assignable flag, which is set before Attach so that their points
    // can be bound.
    for (ZEnvelope* e :
         {&generator->ShapeModel.Envelope, &generator->ShapeModel.Transform, &generator->ShapeModel.AmplitudeTransform})
        e->SetFlagBits(ZEnvelope::kAssignable);
    for (const bool bit : {false, true})
    {
        ZLFOShapeSection s;
        s.sectionOptions = 0;
        s.Attach(nullptr, generator.get(), ZString("S"), false, Options().Set(1).Set(2).bytes);
        // Set after Attach on purpose: the points are bound either way, as the count of 128 shows,
        // and the bit only decides whether the three groups are registered.
        s.sectionOptions = bit ? ZLFOShapeSection::kSectionAutomateShape : 0;
        EXPECT_EQ(s.GetBlock()->CustomShapePoints.GetParameterCount(), 128);
        TestPlugin plugin;
        plugin.GetProviders(0).Add(&s);
        plugin.Initialize();
        EXPECT_EQ(plugin.GetParameterCount(), bit ? 12 + 3 * 128 : 12) << bit;
        if (bit)
        {
            // Ten rows come first: 4 fixed, the custom sample and 5 transformations. The curve
            // groups follow at steps of 128, ahead of the post-processing.
            EXPECT_EQ(Utf8(plugin.GetParameterFullName(10)), "S - Custom shape - Point 1 X");
            EXPECT_EQ(Utf8(plugin.GetParameterFullName(10 + 128)), "S - Shape transformation - Point 1 X");
            EXPECT_EQ(Utf8(plugin.GetParameterFullName(10 + 256)), "S - Shape amplitude transformation - Point 1 X");
        }
        // The section of this pass ends here while the generator lives on, so the generator must
        // not keep it as its owner.
        generator->Owner = nullptr;
    }
}

TEST_F(ZLFOShapeSectionTest, VisibilityAndTagsFollowTheOptions)
{
    // Set before Attach, because the parameters take their tag while they are bound.
    section.tag = 90;
    generator->HardRectangle = false;
    section.Attach(nullptr, generator.get(), ZString("S"), false, Options().Set(6).Set(7).Set(3).Set(4).bytes);
    ZStepParameterBlock& b = *section.GetBlock();
    struct Case
    {
        ZParameter* parameter;
        bool visible;
        int32_t tag;
    };
    // Some parameters take the section's tag of 90 and others carry a number of their own. The
    // check below reads the tag back through GetNameLengthLimit.
    const Case cases[] = {
        {&section.Shape, true, 90},
        {&section.Smoothness, true, 90},
        {&b.Phase, true, 90},
        {&b.Invert, true, 150000},
        // Never host-visible.
        {&b.CustomSample, false, 130300},
        {&b.ShapeHarmonicLevels[0], true, 90},
        {&b.Scale, true, 110500},
        {&b.Generator[0], true, 90000},
        {&b.HarmonicLevels[63], true, 90000},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.parameter->HasFlag(ZParameter::kFlagHostVisible), c.visible)
            << Utf8(c.parameter->GetRawName().ToString());
        EXPECT_EQ(c.parameter->GetNameLengthLimit(), c.tag) << Utf8(c.parameter->GetRawName().ToString());
    }
    // Bit 3 clear hides the shape harmonics and the post-processing.
    ZLFOShapeSection quiet;
    // Only this bit is set, so option 3 still binds the shape harmonics but they stay hidden,
    // while Phase is shown as before.
    quiet.sectionOptions = ZLFOShapeSection::kSectionHarmonicGenerator;
    quiet.Attach(nullptr, generator.get(), ZString("Q"), false, Options().Set(7).Set(3).bytes);
    EXPECT_FALSE(quiet.GetBlock()->Scale.HasFlag(ZParameter::kFlagHostVisible));
    EXPECT_FALSE(quiet.GetBlock()->ShapeHarmonicLevels[0].HasFlag(ZParameter::kFlagHostVisible));
    EXPECT_TRUE(quiet.GetBlock()->Phase.HasFlag(ZParameter::kFlagHostVisible));
}

TEST_F(ZLFOShapeSectionTest, RangedDefaultsAreTheSettingsAtBinding)
{
    // Changed before attaching, because the block takes the pending value at that moment as the
    // default of its ranged parameters.
    generator->PendingShape.PostScale = 1.0;
    AttachModulatorSection(Options());
    ZStepParameterBlock* b = section.GetBlock();
    EXPECT_EQ(b->Scale.GetValue().GetDefault(), 1.0);
    EXPECT_EQ(b->Scale.GetValue().GetMaximum(), 10.0);
    EXPECT_NEAR(b->Scale.GetValue().GetStep(), 0.0025, 1e-15);
    EXPECT_EQ(b->Phase.GetValue().GetMinimum(), -1.0);
    generator->Assignable = false;
    // The result does not mean that something changed: it is true when a block is dropped, built
    // or kept, and false when there was none and there still is none.
    EXPECT_TRUE(section.UpdateParameterBlock());
    EXPECT_EQ(section.GetBlock(), nullptr);
    EXPECT_FALSE(section.UpdateParameterBlock());
    generator->PendingShape.PostScale = 2.0;
    generator->Assignable = true;
    EXPECT_TRUE(section.UpdateParameterBlock());
    // Fetched again because the block was dropped and rebuilt. The rebuild also took a new
    // default, the 2.0 set in between.
    b = section.GetBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Scale.GetValue().GetDefault(), 2.0);
    // Reset to default: a ranged parameter to its binding value, a plain one to 0.
    b->Scale.SetNormalized(0.9);
    b->Scale.SetNormalized(b->Scale.GetDefaultNormalized());
    EXPECT_NEAR(generator->PendingShape.PostScale, 2.0, 1e-12);
    section.CustomMorph.SetNormalized(0.5);
    section.CustomMorph.SetNormalized(section.CustomMorph.GetDefaultNormalized());
    EXPECT_EQ(generator->PendingShape.EnvelopeDepth, 0.0);
    // "ACM" keeps the block while the generator is not assignable.
    generator->Assignable = false;
    EXPECT_TRUE(section.UpdateParameterBlock(true));
    EXPECT_NE(section.GetBlock(), nullptr);
}

TEST_F(ZLFOShapeSectionTest, StepParametersWriteAndFollowTheirSteps)
{
    AttachModulatorSection(Options().Set(0));
    ZStepParameterBlock& b = *section.GetBlock();
    EXPECT_EQ(b.StepShapes[0].GetValue().GetCount(), ZShapeCatalogue::kStepCurveCount);
    EXPECT_EQ(Utf8(b.StepShapes[0].GetValueText()), Utf8(ZShapeCatalogue::Get().StepCurveName(0)));
    // A normalized value picks one curve from the list, here number 3, and the choice lands in the
    // step type with the same index as the parameter.
    b.StepShapes[11].SetNormalized(3.5 / 37.0);
    EXPECT_EQ(generator->ShapeModel.StepTypes[11], 3);
    EXPECT_EQ(b.StepValues[0].GetValue().GetMinimum(), -1.0);

    // An editor wrote step 5: only "Value 5" takes it, and the generator is told.
    std::vector<double> before;
    for (ZBoundGeneratorParameter& p : b.StepValues)
        before.push_back(p.GetCurrentValue());
    generator->PendingShape.StepItems[4] = 0.3;
    // Changed without an event of its own. The parameter must keep its old value, since the
    // event's index alone decides what is read back.
    generator->PendingShape.StepItems[5] = -0.7;
    generator->Changed = false;
    ZEvent32::PayloadType payload = ItemPayload(4);
    section.OnStepValueChanged(&payload);
    for (int32_t i = 0; i < ZStepParameterBlock::kSteps; ++i)
        EXPECT_EQ(b.StepValues[i].GetCurrentValue(), i == 4 ? 0.3 : before[size_t(i)]) << i;
    EXPECT_DOUBLE_EQ(generator->ActiveShape.StepItems[4], 0.3);
    EXPECT_TRUE(generator->Changed.load());
    // A type beyond the list is held to its last curve when the parameter reads it.
    generator->ShapeModel.StepTypes[2] = 99;
    payload = ItemPayload(2);
    section.OnStepCurveChanged(&payload);
    EXPECT_EQ(b.StepShapes[2].GetIndex(), ZShapeCatalogue::kStepCurveCount - 1);
    // Indexes outside the table touch nothing.
    for (int32_t index : {-1, 32, 1000})
    {
        payload = ItemPayload(index);
        section.OnStepValueChanged(&payload);
        section.OnStepCurveChanged(&payload);
    }
}

TEST_F(ZLFOShapeSectionTest, ItemChangesWithoutBlock)
{
    generator->Assignable = false;
    AttachModulatorSection(Options().Set(0));
    generator->PendingShape.StepItems[3] = 0.5;
    // Taken before the event, since without a block a changed step stays pending and must not
    // reach the active settings. Harmonics behave differently, as shown below.
    const double active = generator->ActiveShape.StepItems[3];
    ZEvent32::PayloadType payload = ItemPayload(3);
    section.OnStepValueChanged(&payload);
    EXPECT_EQ(generator->ActiveShape.StepItems[3], active);
    EXPECT_FALSE(generator->Changed.load());
    // A harmonic without parameter is copied into the active settings at once.
    generator->PendingHarmonics.Magnitudes[100] = 0.25f;
    payload = ItemPayload(100);
    section.OnHarmonicMagnitudeChanged(&payload);
    EXPECT_EQ(generator->ActiveHarmonics.Magnitudes[100], 0.25f);
    EXPECT_TRUE(generator->Changed.load());
    // The generator has to render again but not recompute its harmonics, because the written
    // magnitude is itself the new harmonic content.
    EXPECT_FALSE(generator->RegenerateHarmonics.load());
    generator->PendingHarmonics.Phases[7] = 0.5f;
    payload = ItemPayload(7);
    section.OnHarmonicPhaseChanged(&payload);
    EXPECT_EQ(generator->ActiveHarmonics.Phases[7], 0.5f);
    payload = ItemPayload(256);
    section.OnHarmonicPhaseChanged(&payload);
}

TEST_F(ZLFOShapeSectionTest, HarmonicItemsWithTheirParameters)
{
    section.Attach(nullptr, generator.get(), ZString("S"), false, Options().Set(4).bytes);
    ZStepParameterBlock& b = *section.GetBlock();
    ASSERT_TRUE(b.hasHarmonicTable);
    generator->PendingHarmonics.Magnitudes[10] = 0.5f;
    // The table has 64 levels, so harmonic 10 has a parameter and harmonic 100 has none. The first
    // takes its value through the parameter, the second is copied directly, and both end up in the
    // active harmonics.
    generator->PendingHarmonics.Magnitudes[100] = 0.75f;
    ZEvent32::PayloadType payload = ItemPayload(10);
    section.OnHarmonicMagnitudeChanged(&payload);
    EXPECT_EQ(b.HarmonicLevels[10].GetValue().Get(), 0.5f);
    EXPECT_EQ(b.HarmonicLevels[11].GetValue().Get(), 0.0f);
    EXPECT_EQ(generator->ActiveHarmonics.Magnitudes[10], 0.5f);
    payload = ItemPayload(100);
    section.OnHarmonicMagnitudeChanged(&payload);
    EXPECT_EQ(generator->ActiveHarmonics.Magnitudes[100], 0.75f);
    // The harmonic generator's settings run the generator on the pending harmonics at once.
    b.Generator[0].SetNormalized(0.0);
    EXPECT_EQ(generator->PendingHarmonics.Harmonicity, -1.0);
    // Other than the shape parameters, which leave RegenerateHarmonics clear, an effective write
    // to this one raises it. The normal set before it only changed the pending harmonicity, where
    // a normalized 0 means -1.
    b.Generator[0].SetEffectiveNormalized(0.0);
    EXPECT_TRUE(generator->RegenerateHarmonics.load());
}

TEST_F(ZLFOShapeSectionTest, TheModulationQueryKeepsOrDropsTheBlock)
{
    struct Case
    {
        const char* what;
        // Selects from the targets array below, which can be filled only once the block exists,
        // because it holds addresses inside it.
        int32_t index;  // 0 none, 1 a shape-harmonic phase, 2 a shape-harmonic level, 3 "Halve", 4 a step shape
        bool keeps;
    };
    const Case cases[] = {
        {"none", 0, false}, {"phase 3", 1, false}, {"level 3", 2, true}, {"Halve", 3, true}, {"shape 9", 4, true}};
    for (const Case& c : cases)
    {
        // Set anew on every pass, because the query below clears it when it finds nothing that
        // counts.
        generator->Assignable = true;
        ZLFOShapeSection s;
        s.Attach(nullptr, generator.get(), ZString("S"), false, Options().Set(0).Set(3).bytes);
        ModulatingPlugin plugin;
        plugin.GetProviders(0).Add(&s);
        plugin.Initialize();
        ZStepParameterBlock& b = *s.GetBlock();
        ZParameter* const targets[] = {nullptr, &b.ShapeHarmonicPhases[2], &b.ShapeHarmonicLevels[2], &b.Halve,
                                       &b.StepShapes[8]};
        if (targets[c.index] != nullptr)
            plugin.modulated.insert(targets[c.index]);
        // The query and the update are two steps: the query records its answer in Assignable, and
        // the block stays in place until UpdateParameterBlock acts on it. The reference b must not
        // be used after that.
        EXPECT_EQ(s.IsAnyParameterModulated(plugin), c.keeps) << c.what;
        EXPECT_EQ(generator->Assignable, c.keeps) << c.what;
        EXPECT_TRUE(s.UpdateParameterBlock());
        EXPECT_EQ(s.GetBlock() != nullptr, c.keeps) << c.what;
        // The section is local to this pass, so the generator has to let go of it before the next
        // one attaches.
        generator->Owner = nullptr;
    }
    generator->Assignable = false;
    ModulatingPlugin plugin;
    // The fixture's own section was not attached in this test, so there is no block to look
    // through and the answer is false.
    EXPECT_FALSE(section.IsAnyParameterModulated(plugin));
}

TEST_F(ZLFOShapeSectionTest, LoadsReachTheParametersAndCorruptOnesChangeNothing)
{
    AttachModulatorSection(Options().Set(0));
    section.Shape.SetNormalized(2.0 / 15.0);
    section.GetBlock()->Phase.SetNormalized(0.75);
    section.GetBlock()->StepValues[0].SetNormalized(0.25);
    generator->CommitSettings();
    // The saved text serves as a fingerprint of all stored settings, so one comparison shows
    // whether the failed load left anything behind.
    const std::string before = generatortest::Save(*generator, false);

    // A step key without its value: the load fails clearly and nothing changes.
    ZXMLNode root(ZString("Signal"));
    ZStoreContext save{ZStoreContext::kSaving, &root};
    generator->Store(save);
    root.SubItem(ZString("Step")).SubItem(ZString("Item0"));
    // Makes the tree differ from the current state, so a load that applied the shape before
    // failing on the step would show up as position 9 instead of 2.
    root.SetAttribute(ZXMLKey("value"), ZVariant(9.0));
    const testsupport::Thrown thrown = testsupport::Catch(
        [&]
        {
            ZStoreContext load{0, &root};
            generator->Store(load);
        });
    EXPECT_TRUE(thrown.thrown);
    EXPECT_EQ(thrown.message, "Could not find required attribute (value).");
    EXPECT_EQ(generatortest::Save(*generator, false), before);
    // Reads the parameters back from the generator. They still show the values set at the start:
    // 2/15 gives position 2, and a normalized 0.75 gives phase 0.5.
    section.RefreshParameters();
    EXPECT_NEAR(section.Shape.GetCurrentValue(), 2.0, 1e-12);
    EXPECT_NEAR(section.GetBlock()->Phase.GetCurrentValue(), 0.5, 1e-12);

    // Stored values beyond their ranges load held inside them.
    ZXMLNode wide(ZString("Signal"));
    wide.SetAttribute(ZXMLKey("value"), ZVariant(99.0));
    wide.SetAttribute(ZXMLKey("EnvelopeDepth"), ZVariant(-3.0));
    wide.SubItem(ZString("Step")).SetAttribute(ZXMLKey("StepDepth"), ZVariant(7.0));
    ZStoreContext load{0, &wide};
    generator->Store(load);
    EXPECT_EQ(generator->PendingShape.ShapePosition, 15.0);
    EXPECT_EQ(generator->PendingShape.EnvelopeDepth, 0.0);
    EXPECT_EQ(generator->PendingShape.StepDepth, 1.0);
    section.RefreshParameters();
    EXPECT_EQ(section.Shape.GetCurrentValue(), 15.0);
    // The refresh has to bring the effective value along as well, or the parameter would go on
    // reporting the old shape.
    EXPECT_EQ(section.Shape.GetEffectiveValue(), 15.0);
    EXPECT_EQ(section.StepSequencer.GetCurrentValue(), 1.0);
    // Neither the phase nor the step values are in the tree, so they fall back to 0 and 1 instead
    // of keeping the 0.5 and -0.5 set earlier.
    EXPECT_EQ(section.GetBlock()->Phase.GetCurrentValue(), 0.0);
    EXPECT_EQ(section.GetBlock()->StepValues[0].GetCurrentValue(), 1.0);
}

TEST_F(ZLFOShapeSectionTest, EffectiveSetsAndTheRenderAreRealtimeSafe)
{
    AttachModulatorSection(Options().Set(0).Set(3));
    ZStepParameterBlock& b = *section.GetBlock();
    // The first render is done outside the measurement, so only repeated work is counted.
    generator->Update();
    const auto report = testsupport::CountRealtimeViolations(
        [&]
        {
            section.Shape.SetEffectiveNormalized(0.3);
            section.Smoothness.SetEffectiveNormalized(0.2);
            b.Phase.SetEffectiveNormalized(0.6);
            b.StepValues[3].SetEffectiveNormalized(0.9);
            b.ShapeHarmonicLevels[1].SetEffectiveNormalized(0.7);
            // Follows the order used on the audio path: several effective writes first, then one
            // render for all of them. The render is part of the measurement.
            if (generator->Changed.exchange(false))
                generator->Update();
        });
    EXPECT_TRUE(report.Clean()) << report;
    // Shows that the writes took effect while being measured: 0.3 of the range 0 to 15 is 4.5.
    EXPECT_NEAR(generator->ActiveShape.ShapePosition, 4.5, 1e-12);
}

}  // namespace shapesectiontest
