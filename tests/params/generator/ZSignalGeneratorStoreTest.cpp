/*
 * Checks that a generator's state survives saving and loading, and that loading is all or nothing.
 * Store works in both directions on an XML node, with the context's flags choosing saving or
 * loading; the Save and Load helpers do the same through whole documents in text or ZBX form.
 * Tests fill a generator's pending settings, save it, load the result into another and compare
 * saved bytes and wave tables. Others build elements by hand to pin down defaults, accepted
 * spellings and clamped ranges. The damage tests break stored data and expect either a successful
 * load or an exception that leaves state and table as they were.
 */
#include "library/params/generator/ZSignalGenerator.h"

#include "library/core/ZRandomState.h"
#include "library/io/audiofile/ZFLACCodec.h"
#include "tests/params/generator/ZSignalGeneratorTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZThrown.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace
{
constexpr int32_t kStoreTestCycle = ZSignalGenerator::kCycle;
using generatortest::Load;
using generatortest::NewGenerator;
using generatortest::Save;

class ZSignalGeneratorStoreTest : public testsupport::LoggedLibraryTest
{
protected:
    generatortest::EnvelopeStoreScope envelopes;
};

// Loads the element built by fill into g.
template <class Fill>
void LoadGeneratorElement(ZSignalGenerator& g, Fill fill)
{
    // Flags of 0 mean loading, as opposed to kSaving. An exception from Store passes through to
    // the caller, which the failure tests rely on.
    ZXMLNode root(ZString("Signal"));
    fill(root);
    ZStoreContext context{0, &root};
    g.Store(context);
}

// A Normal-mode generator with every section away from its default.
void MakeBusyNormalGenerator(ZSignalGenerator& g)
{
    // Shape values go into PendingShape, so the wave table doesn't follow until CommitSettings and
    // then Update are called. Tests that compare tables make both calls; those that compare only
    // saved text can do without Update.
    g.PendingShape.ShapePosition = 7.25;
    g.PendingShape.Smoothness = 0.125;
    g.PendingShape.EnvelopeDepth = 0.5;
    g.PendingShape.StepDepth = 0.25;
    g.PendingShape.Phase = 0.125;
    g.PendingShape.Skew = -0.5;
    g.PendingShape.FullSkew = 0.25;
    g.PendingShape.Halve = 0.75;
    g.PendingShape.HarmonicLevels[3] = 0.25;
    g.PendingShape.HarmonicPhases[3] = 0.5;
    g.PendingShape.PostEnable = g.PendingShape.PostWrap = true;
    g.PendingShape.PostScale = 2;
    g.PendingShape.PostAdd = -0.25;
    g.PendingShape.StepItems[2] = 0.5;
    g.PendingShape.CustomDepth = 0.375;
    g.ShapeModel.StepItemCount = 12;
    g.ShapeModel.StepTypes[1] = 7;
    g.ShapeModel.StepBaseLowest = false;
    g.ShapeModel.StepQuantization = 4;
    g.ShapeModel.Fundamental = 0.5;
    g.ShapeModel.TransformEnable = g.ShapeModel.AmplitudeTransformEnable = true;
    SetEnvelopeLine(g.ShapeModel.Transform, 0.25, 0.75);
    SetEnvelopeLine(g.ShapeModel.Envelope, -1.0, 1.0);
    g.ShapeModel.CustomSampleAvailable = true;
    // Half scale leaves headroom, so the cycle passes through the FLAC encoding without reaching
    // full scale.
    for (int32_t n = 0; n < kStoreTestCycle; ++n)
        g.ShapeModel.CustomSample[n] = float(std::sin(n * 0.01) * 0.5);
    g.Normalize = false;
    g.Invert = true;
    g.Interpolate10 = false;
    g.CurrentPresetID = ZString("id-7");
}

// The counterpart in Harmonics mode. It fills the pending harmonics up to its count of 40 and also
// the sample analysis fields, so a failed load of a Normal state into it shows up as a difference
// in mode, harmonics or sample data.
void MakeBusyHarmonicsGenerator(ZSignalGenerator& g)
{
    g.Mode = ZSignalGenerator::kModeHarmonics;
    g.HarmonicCount = 40;
    for (int32_t k = 0; k < 40; ++k)
    {
        g.PendingHarmonics.Magnitudes[k] = 1.0f / float(k + 1);
        g.PendingHarmonics.Phases[k] = 0.01f * float(k);
    }
    g.PendingHarmonics.Harmonicity = -0.25;
    g.PendingHarmonics.PostProcessClean = 0.5;
    g.Seed = 424242;
    g.SamplePosition = 0.5;
    g.SampleAveraging = 2.5;
    g.DetectionMode = 0;
    g.SampleFilePath = ZString("Samples/a.wav");
    g.SampleAvailable = true;
    g.SampleMagnitudes[3] = 0.75f;
    g.SamplePhases[3] = 0.5f;
}

TEST_F(ZSignalGeneratorStoreTest, AResetGeneratorSavesOneAttribute)
{
    auto g = NewGenerator();
    ZXMLNode root(ZString("Signal"));
    ZStoreContext context{ZStoreContext::kSaving, &root};
    g->Store(context);
    // Values at their defaults are left out. STEPPRESET is written even so, because its absence
    // has a meaning of its own: an element without it loads eight unit steps instead of
    // alternating ones.
    ASSERT_EQ(root.GetAttributeCount(), 1);
    EXPECT_TRUE(root.HasAttribute(ZXMLKey("STEPPRESET")));
    // Reads the attribute found by the HasAttribute call just before, so the two lines must stay
    // together and in this order.
    EXPECT_EQ(root.GetCachedAttribute().ToInt32(), 0);
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST_F(ZSignalGeneratorStoreTest, StatesRoundTripByteForByte)
{
    // Six cases: a reset, a busy Normal and a busy Harmonics generator, each in XML and in ZBX.
    for (bool zbx : {false, true})
        for (int kind = 0; kind < 3; ++kind)
        {
            auto g = NewGenerator();
            if (kind == 1)
                MakeBusyNormalGenerator(*g);
            if (kind == 2)
                MakeBusyHarmonicsGenerator(*g);
            // CommitSettings comes first so that Update renders the table from the values just
            // set. The loaded generator h gets neither call, since loading has to render by
            // itself.
            g->CommitSettings();
            g->Update();
            const std::string first = Save(*g, zbx);
            auto h = NewGenerator();
            Load(*h, first);
            // Saving again must give identical bytes, which catches a field that is lost, rounded
            // or reordered on the way. The tables are compared with a tolerance because they are
            // computed, not stored.
            EXPECT_EQ(Save(*h, zbx), first) << "kind " << kind << " zbx " << zbx;
            for (int32_t n = 0; n < kStoreTestCycle; ++n)
                ASSERT_NEAR(h->WaveTable[n], g->WaveTable[n], 1e-5) << kind << " at " << n;
        }
}

TEST_F(ZSignalGeneratorStoreTest, LoadingRendersTheLoadedShape)
{
    auto g = NewGenerator();
    g->PendingShape.ShapePosition = 13;
    const std::string saved = Save(*g, true);
    auto h = NewGenerator();
    Load(*h, saved);
    // The position was set in PendingShape but is expected in ActiveShape, so loading also
    // commits. The table must already match it, and the cleared flag shows that no update is left
    // outstanding.
    EXPECT_EQ(h->ActiveShape.ShapePosition, 13.0);
    EXPECT_EQ(h->WaveTable[0], 1.0f);
    EXPECT_FALSE(h->Changed.load());
}

TEST_F(ZSignalGeneratorStoreTest, AnEmptyElementGivesEightUnitSteps)
{
    auto g = NewGenerator();
    LoadGeneratorElement(*g, [](ZXMLNode&) {});
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(g->PendingShape.StepItems[i], 1.0) << i;
    // Only the first eight items are replaced; item 9 still holds the -1.0 of the alternating
    // pattern.
    EXPECT_EQ(g->PendingShape.StepItems[9], -1.0);
    EXPECT_EQ(g->PendingShape.ShapePosition, 5.0);
}

TEST_F(ZSignalGeneratorStoreTest, KeysLoadAsTheirTablesSay)
{
    // Rows pair an attribute and its text with a predicate. Mode names ignore case, and an unknown
    // word or a number such as "1" falls back to mode 0. Numbers are clamped (3 becomes 1.0, -0.5
    // becomes 0.0) and may use a decimal comma. Flags accept 1 as well as true and false in any
    // case. An empty STEPPRESET still counts as present.
    const struct Case
    {
        const char* key;
        const char* text;
        bool (*check)(const ZSignalGenerator&);
    } cases[] = {
        {"Mode", "HARMONICS", [](const ZSignalGenerator& g) { return g.Mode == 1; }},
        {"Mode", "Sine", [](const ZSignalGenerator& g) { return g.Mode == 0; }},
        {"Mode", "1", [](const ZSignalGenerator& g) { return g.Mode == 0; }},
        {"Smoothness", "3", [](const ZSignalGenerator& g) { return g.PendingShape.Smoothness == 1.0; }},
        {"Smoothness", "-0.5", [](const ZSignalGenerator& g) { return g.PendingShape.Smoothness == 0.0; }},
        {"Invert", "1", [](const ZSignalGenerator& g) { return g.Invert; }},
        {"Invert", "true", [](const ZSignalGenerator& g) { return g.Invert; }},
        {"Normalize", "FALSE", [](const ZSignalGenerator& g) { return !g.Normalize; }},
        {"value", "0,5", [](const ZSignalGenerator& g) { return g.ActiveShape.ShapePosition == 0.5; }},
        {"STEPPRESET", "", [](const ZSignalGenerator& g) { return g.PendingShape.StepsAreAlternating(); }},
    };
    for (const Case& c : cases)
    {
        auto g = NewGenerator();
        LoadGeneratorElement(*g, [&](ZXMLNode& root)
                             { root.SetAttribute(ZXMLKey(ZString(c.key)), ZVariant(ZString(c.text))); });
        EXPECT_TRUE(c.check(*g)) << c.key << " = " << c.text;
    }
}

TEST_F(ZSignalGeneratorStoreTest, StepKeysAsChildrenOrAttributes)
{
    auto g = NewGenerator();
    LoadGeneratorElement(*g,
                         [](ZXMLNode& root)
                         {
                             // A step item may be a child element with a value attribute or a
                             // plain attribute of Step, and both forms may be mixed. Type numbers
                             // are read from the leading digits, so "12xyz" gives 12.
                             ZXMLNode& step = root.SubItem(ZString("Step"));
                             step.SubItem(ZString("Item3")).SetAttribute(ZXMLKey("value"), ZVariant(ZString("0,25")));
                             step.SetAttribute(ZXMLKey("Item2"), ZVariant(ZString("0,5")));
                             step.SetAttribute(ZXMLKey("Types1"), ZVariant(ZString("12xyz")));
                             step.SetAttribute(ZXMLKey("Types2"), ZVariant(ZString("99")));
                         });
    EXPECT_EQ(g->PendingShape.StepItems[3], 0.25);
    EXPECT_EQ(g->PendingShape.StepItems[2], 0.5);
    EXPECT_EQ(g->ShapeModel.StepTypes[1], 12);
    EXPECT_EQ(g->ShapeModel.StepTypes[2], 36);  // held inside the curve table
}

TEST_F(ZSignalGeneratorStoreTest, StoredCountsAreHeldInTheirRanges)
{
    // Step counts are held in 1 .. 32: 0 and -5 become 1, 33 and two thousand million become 32,
    // and 7 passes unchanged.
    const struct
    {
        const char* count;
        int32_t steps;
    } cases[] = {{"0", 1}, {"-5", 1}, {"33", 32}, {"2000000000", 32}, {"7", 7}};
    for (const auto& c : cases)
    {
        auto g = NewGenerator();
        LoadGeneratorElement(
            *g, [&](ZXMLNode& root)
            { root.SubItem(ZString("Step")).SetAttribute(ZXMLKey("StepItemCount"), ZVariant(ZString(c.count))); });
        EXPECT_EQ(g->ShapeModel.StepItemCount, c.steps) << c.count;
    }
    for (const char* count : {"0", "300", "-1"})
    {
        auto g = NewGenerator();
        LoadGeneratorElement(
            *g,
            [&](ZXMLNode& root)
            {
                root.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString("Harmonics")));
                root.SubItem(ZString("Harmonics")).SetAttribute(ZXMLKey("Count"), ZVariant(ZString(count)));
            });
        // Only the bounds are checked here, not which value a bad count turns into.
        EXPECT_GE(g->HarmonicCount, 1);
        EXPECT_LE(g->HarmonicCount, 256);
    }
}

TEST_F(ZSignalGeneratorStoreTest, HarmonicsSectionForms)
{
    {
        auto g = NewGenerator();
        const float two[2] = {0.5f, 0.25f};
        LoadGeneratorElement(*g,
                             [&](ZXMLNode& root)
                             {
                                 root.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString("Harmonics")));
                                 ZXMLNode& h = root.SubItem(ZString("Harmonics"));
                                 h.SetAttribute(ZXMLKey("Count"), ZVariant(int32_t(4)));
                                 // Eight bytes are two floats, fewer than the count of 4. The
                                 // missing magnitudes must be zero, not left over or read past the
                                 // data.
                                 h.SubItem(ZString("Magnitudes")).SetValueBytes(two, 8, true);
                             });
        EXPECT_EQ(g->PendingHarmonics.Magnitudes[0], 0.5f);
        EXPECT_EQ(g->PendingHarmonics.Magnitudes[1], 0.25f);
        EXPECT_EQ(g->PendingHarmonics.Magnitudes[2], 0.0f);
        EXPECT_EQ(g->PendingHarmonics.Magnitudes[3], 0.0f);
        EXPECT_EQ(g->HarmonicCount, 4);
    }
    {
        auto g = NewGenerator();
        LoadGeneratorElement(*g,
                             [&](ZXMLNode& root)
                             {
                                 root.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString("Harmonics")));
                                 ZXMLNode& h = root.SubItem(ZString("Harmonics"));
                                 // The form without packed data: attributes X0, X1 and so on hold
                                 // one magnitude each, counted from zero, and those not given are
                                 // zero.
                                 h.SetAttribute(ZXMLKey("X0"), ZVariant(ZString("1")));
                                 h.SetAttribute(ZXMLKey("X1"), ZVariant(ZString("0.5")));
                                 h.SetAttribute(ZXMLKey("DetectionMode"), ZVariant(ZString("quick")));
                             });
        EXPECT_EQ(g->PendingHarmonics.Magnitudes[0], 1.0f);
        EXPECT_EQ(g->PendingHarmonics.Magnitudes[1], 0.5f);
        EXPECT_EQ(g->PendingHarmonics.Magnitudes[2], 0.0f);
        EXPECT_EQ(g->DetectionMode, 0);
    }
    {
        auto g = NewGenerator();
        // Harmonics mode without a Harmonics child: the count falls back to 32, the magnitudes to
        // zero and the detection mode to 2.
        LoadGeneratorElement(*g, [&](ZXMLNode& root)
                             { root.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString("Harmonics"))); });
        EXPECT_EQ(g->HarmonicCount, 32);
        EXPECT_EQ(g->PendingHarmonics.Magnitudes[0], 0.0f);
        EXPECT_EQ(g->DetectionMode, 2);
    }
}

TEST_F(ZSignalGeneratorStoreTest, OperationsAndTheCustomSample)
{
    auto g = NewGenerator();
    LoadGeneratorElement(*g,
                         [&](ZXMLNode& root)
                         {
                             ZXMLNode& ops = root.SubItem(ZString("Operations"));
                             // Harmonic5 lands in slot 3, so the slot is the number less 2 and
                             // slot 0 belongs to Harmonic2. Harmonic1 has no slot, and neither it
                             // nor Harmonic9 may end up in slot 0.
                             ops.SetAttribute(ZXMLKey("Harmonic5"), ZVariant(0.25));
                             ops.SetAttribute(ZXMLKey("Harmonic1"), ZVariant(0.75));
                             ops.SetAttribute(ZXMLKey("Harmonic9"), ZVariant(0.75));
                             ops.SubItem(ZString("Transform")).SetAttribute(ZXMLKey("n"), ZVariant(int32_t(1)));
                             // An empty element is enough to make the custom sample available,
                             // while its depth stays 0.
                             root.SubItem(ZString("CustomSample"));
                         });
    EXPECT_EQ(g->PendingShape.HarmonicLevels[3], 0.25);
    EXPECT_EQ(g->PendingShape.HarmonicLevels[0], 0.0);
    EXPECT_EQ(g->ShapeModel.Transform.GetPointCount(), 2);  // the flag is off: the reset line stays
    EXPECT_TRUE(g->ShapeModel.CustomSampleAvailable);
    EXPECT_EQ(g->PendingShape.CustomDepth, 0.0);
}

TEST_F(ZSignalGeneratorStoreTest, TheCustomCycleTravelsAsTwentyFourBitFLAC)
{
    auto g = NewGenerator();
    g->ShapeModel.CustomSampleAvailable = true;
    for (int32_t n = 0; n < kStoreTestCycle; ++n)
        g->ShapeModel.CustomSample[n] = float(std::sin(n * 0.003)) * 0.9f;
    ZXMLNode root(ZString("Signal"));
    ZStoreContext save{ZStoreContext::kSaving, &root};
    g->Store(save);
    ASSERT_TRUE(root.HasSubItem(ZString("CustomSample")));
    // Returns the child found by HasSubItem above, so no other lookup may come between them.
    ZXMLNode& custom = root.GetCachedSubItem();
    EXPECT_TRUE(custom.HasAttribute(ZXMLKey("flac")));
    // "flac" with any value still means FLAC.
    custom.SetAttribute(ZXMLKey("flac"), ZVariant(ZString("0")));
    auto h = NewGenerator();
    ZStoreContext load{0, &root};
    h->Store(load);
    // The tolerance is half a quantising step, 0.5 / 8388605 or about 6.0e-8, plus a little for
    // rounding. A 16-bit encoding, with steps 256 times as coarse, would fail.
    for (int32_t n = 0; n < kStoreTestCycle; ++n)
        ASSERT_NEAR(h->ShapeModel.CustomSample[n], g->ShapeModel.CustomSample[n], 0.5 / 8388605.0 + 1e-9) << n;
}

// Every damaged state fails with the reader's message or loads; a failure leaves the previous state.
TEST_F(ZSignalGeneratorStoreTest, CorruptStatesLeaveThePreviousState)
{
    auto source = NewGenerator();
    MakeBusyNormalGenerator(*source);
    ZXMLNode root(ZString("Signal"));
    ZStoreContext save{ZStoreContext::kSaving, &root};
    // The saved tree is kept and reused for all attempts; they replace just the value of its
    // CustomSample child, so the rest of the element stays valid. The encoded bytes are copied out
    // below as the undamaged original.
    source->Store(save);
    ZMemoryStream blob;
    root.FindSubItem(ZString("CustomSample"))->WriteValueTo(blob, true);
    const std::string flac = generatortest::Bytes(blob);

    // The target is in Harmonics mode and the damaged element describes a Normal generator, so a
    // load that applied some fields before failing would change the saved text.
    auto g = NewGenerator();
    MakeBusyHarmonicsGenerator(*g);
    g->CommitSettings();
    g->Update();
    const std::string before = Save(*g, true);
    // The saved text covers the settings, the table copy covers what was rendered from them. A
    // failure must preserve both.
    const std::vector<float> table(g->WaveTable, g->WaveTable + kStoreTestCycle);

    // A fixed seed makes the damage the same on each run, so a failing round can be repeated.
    std::mt19937 random(5);
    int failures = 0;
    const auto attempt = [&](const std::string& bytes)
    {
        ZXMLNode& custom = root.SubItem(ZString("CustomSample"));
        custom.SetValueBytes(bytes.data(), int64_t(bytes.size()), false);
        const testsupport::Thrown thrown = testsupport::Catch(
            [&]
            {
                ZStoreContext load{0, &root};
                g->Store(load);
            });
        if (thrown.thrown)
        {
            ++failures;
            EXPECT_FALSE(thrown.message.empty());
            EXPECT_EQ(Save(*g, true), before);
            EXPECT_EQ(std::vector<float>(g->WaveTable, g->WaveTable + kStoreTestCycle), table);
        }
        else
        {
            // A load that succeeded is taken back for the next round.
            Load(*g, before);
        }
    };
    // Cuts the data at about 97 evenly spaced lengths, starting with none at all: 9700 bytes would
    // give steps of 100. The minimum step of 1 keeps the loop moving if the data is shorter than
    // 97 bytes.
    for (size_t length = 0; length < flac.size(); length += std::max<size_t>(1, flac.size() / 97))
        attempt(flac.substr(0, length));
    for (int round = 0; round < 60; ++round)
    {
        std::string damaged = flac;
        // Flips three randomly chosen bits in a fresh copy, so damage doesn't build up over the
        // rounds. Two flips may hit the same bit and cancel out, one reason why a successful load
        // is allowed.
        for (int flip = 0; flip < 3; ++flip)
            damaged[random() % damaged.size()] ^= char(1 << (random() % 8));
        attempt(damaged);
    }
    // Without this the test would also pass if no attempt had failed and the rollback checks had
    // never run.
    EXPECT_GT(failures, 0);
}

TEST_F(ZSignalGeneratorStoreTest, AStepChildWithoutValueFailsClearly)
{
    auto g = NewGenerator();
    // A busy generator is used because a reset one could hide a load that put fields back to their
    // defaults before it failed.
    MakeBusyNormalGenerator(*g);
    g->CommitSettings();
    const std::string before = Save(*g, false);
    const testsupport::Thrown thrown = testsupport::Catch(
        [&]
        { LoadGeneratorElement(*g, [](ZXMLNode& root) { root.SubItem(ZString("Step")).SubItem(ZString("Item0")); }); });
    EXPECT_TRUE(thrown.thrown);
    EXPECT_EQ(thrown.message, "Could not find required attribute (value).");
    EXPECT_EQ(Save(*g, false), before);
}

TEST_F(ZSignalGeneratorStoreTest, AShortUncodedCustomSampleFails)
{
    auto g = NewGenerator();
    const std::string before = Save(*g, true);
    const testsupport::Thrown thrown = testsupport::Catch(
        [&]
        {
            // Four bytes without the flac attribute are taken as uncoded samples and are too few
            // for a cycle. A CustomSample with no value at all is accepted, as the Operations test
            // shows.
            LoadGeneratorElement(*g, [](ZXMLNode& root)
                                 { root.SubItem(ZString("CustomSample")).SetValueBytes("abcd", 4, false); });
        });
    EXPECT_TRUE(thrown.thrown);
    EXPECT_EQ(thrown.message, "Value doesn't have correct format.");
    EXPECT_EQ(Save(*g, true), before);
}

TEST_F(ZSignalGeneratorStoreTest, EveryPrefixOfADocumentLoadsOrFailsCleanly)
{
    auto source = NewGenerator();
    MakeBusyNormalGenerator(*source);
    const std::string saved = Save(*source, false);
    auto g = NewGenerator();
    const std::string before = Save(*g, true);
    // Cuts the XML text at every seventh character, from the empty document on. After a cut that
    // loads, the earlier state is loaded back so that the next comparison starts from the same
    // point.
    for (size_t length = 0; length < saved.size(); length += 7)
    {
        const testsupport::Thrown thrown = testsupport::Catch([&] { Load(*g, saved.substr(0, length)); });
        if (thrown.thrown)
            EXPECT_EQ(Save(*g, true), before) << length;
        else
            Load(*g, before);
    }
}
}  // namespace

namespace
{
// Random byte flips of whole ZBX and XML documents: the document reader refuses them, or the generator loads
// them, or it refuses them with a message and keeps what it held.
TEST_F(ZSignalGeneratorStoreTest, FlippedDocumentsLoadOrLeaveThePreviousState)
{
    // One random sequence serves both formats, so the XML rounds continue where the ZBX rounds
    // stopped. Changing the round count therefore changes the damage done to the XML documents
    // too.
    std::mt19937 random(17);
    for (bool zbx : {true, false})
    {
        auto source = NewGenerator();
        MakeBusyNormalGenerator(*source);
        const std::string saved = Save(*source, zbx);
        auto g = NewGenerator();
        MakeBusyHarmonicsGenerator(*g);
        g->CommitSettings();
        g->Update();
        const std::string before = Save(*g, true);
        for (int round = 0; round < 150; ++round)
        {
            std::string damaged = saved;
            for (int flip = 0; flip < 2; ++flip)
                damaged[random() % damaged.size()] ^= char(1 << (random() % 8));
            const testsupport::Thrown thrown = testsupport::Catch([&] { Load(*g, damaged); });
            if (thrown.thrown)
            {
                EXPECT_FALSE(thrown.message.empty());
                // ASSERT rather than EXPECT: later rounds compare with the same saved text, so
                // once the state has drifted their results would mean nothing.
                ASSERT_EQ(Save(*g, true), before) << "round " << round;
            }
            else
                Load(*g, before);
            // Reached after both outcomes, when g holds its earlier state again, either kept
            // through the failure or loaded back.
            for (int32_t n = 0; n < kStoreTestCycle; ++n)
                ASSERT_TRUE(std::isfinite(g->WaveTable[n]));
        }
    }
}
}  // namespace
