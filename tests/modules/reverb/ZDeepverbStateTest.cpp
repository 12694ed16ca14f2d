/*
 * Checks how the reverb module's state survives a round trip through an XML tree, and how the
 * editor hooks follow its parameters. The round-trip tests share one path: FillTaps sets known
 * values, Save writes them through StoreLock, a second FillTaps with another offset overwrites
 * them, and Load must bring the first values back. Without that second fill, a load that did
 * nothing would pass. The other tests attach small local views or recorders to the plugin and
 * count or keep what reaches them. Those objects live on the test's stack, so the order in which
 * they and the Rig go out of scope matters.
 */
#include "library/modules/reverb/ZDeepverbPlugin.h"

#include "library/io/xml/ZStoreContext.h"
#include "library/params/presets/ZPresetManager.h"
#include "platform/ZProcessor.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using namespace reverbtest;

namespace
{
// Every tap of every generator to a value that needs all 64 bits.
void FillTaps(ZDeepverbPlugin& p, double offset)
{
    // The 128 taps of a generator are two sets of 64, which the state stores as the c0 and c1
    // blobs.
    for (int32_t g = 0; g < 4; ++g)
        for (int32_t i = 0; i < 128; ++i)
        {
            // The fmod keeps times from 0 up to but not including 1, and the division by 3 below
            // keeps levels within a third of zero, so clamping on load cannot alter them. A new
            // offset moves the values: tap 5 of generator 0 gets time 0.75 with offset 0.25, but
            // 0.25 with offset 0.75.
            Set(*p.EarlyGenerators()[size_t(g)].tapTimes[size_t(i)], std::fmod(offset + 0.1 * i + g / 3.0, 1.0));
            Set(*p.EarlyGenerators()[size_t(g)].tapLevels[size_t(i)], std::sin(offset + i * 0.7 + g) / 3.0);
        }
}

// Comparing bit patterns is stricter than comparing doubles: it also tells 0.0 from -0.0, and a
// lost last digit cannot hide.
uint64_t Bits(double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Writes the whole module state as children of root; the node must outlive the context, which only
// points to it.
void Save(ZDeepverbPlugin& p, ZXMLNode& root)
{
    ZStoreContext save{ZStoreContext::kSaving, &root};
    p.StoreLock(save);
}

// A context without the saving flag makes the same StoreLock call read from root instead.
void Load(ZDeepverbPlugin& p, ZXMLNode& root)
{
    ZStoreContext load{0, &root};
    p.StoreLock(load);
}
}  // namespace

TEST(ZDeepverbState, TapsAreStoredAsFourBlobsPerGeneratorAndRestoredBitForBit)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    FillTaps(p, 0.123456789);
    // Times and levels alternate here, one pair per tap; the check after the load has to walk in
    // the same order, as it runs through this list with a single index.
    std::vector<uint64_t> before;
    for (auto& e : p.EarlyGenerators())
        for (int32_t i = 0; i < 128; ++i)
        {
            before.push_back(Bits(e.tapTimes[size_t(i)]->GetCurrentValue()));
            before.push_back(Bits(e.tapLevels[size_t(i)]->GetCurrentValue()));
        }
    ZXMLNode root("Test");
    Save(p, root);
    for (int32_t g = 0; g < 4; ++g)
    {
        ZXMLNode* taps = root.FindSubItem(ZString("ERTaps") + ZString::FromInteger(g));
        ASSERT_NE(taps, nullptr);
        for (const char* name : {"c0Time", "c0Level", "c1Time", "c1Level"})
        {
            ZXMLNode* blob = taps->FindSubItem(ZString(name));
            ASSERT_NE(blob, nullptr) << name;
            uint8_t bytes[600];
            // 64 taps of 8 bytes make 512. The buffer has room for more, so the count reflects the
            // blob and not the buffer's size.
            EXPECT_EQ(blob->GetValueBytes(bytes, 600, false, 1), 512) << name;
        }
    }
    FillTaps(p, 0.5);
    Load(p, root);
    size_t k = 0;
    for (auto& e : p.EarlyGenerators())
        for (int32_t i = 0; i < 128; ++i)
        {
            // The assertion macros evaluate their arguments once, so the increment moves exactly
            // one entry per check.
            ASSERT_EQ(Bits(e.tapTimes[size_t(i)]->GetCurrentValue()), before[k++]);
            ASSERT_EQ(Bits(e.tapLevels[size_t(i)]->GetCurrentValue()), before[k++]);
            // The index already stands past the level, hence k - 1. The effective value must
            // follow the load as well, not just the current one.
            ASSERT_EQ(Bits(e.tapLevels[size_t(i)]->GetEffectiveValue()), before[k - 1]);
        }
}

// A short or missing blob keeps that blob's values; the rest of the state still loads.
TEST(ZDeepverbState, ShortOrMissingTapBlobKeepsItsValues)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    FillTaps(p, 0.25);
    Set(p.dryWet, 0.8);
    ZXMLNode root("Test");
    Save(p, root);
    // Both saved values come from blobs that stay intact below, next to the damaged ones, and so
    // must be restored.
    const double savedTime = p.EarlyGenerators()[0].TapTime(0, 5).GetCurrentValue();
    const double savedLevel1 = p.EarlyGenerators()[1].TapLevel(1, 9).GetCurrentValue();
    ZXMLNode& taps0 = *root.FindSubItem(ZString("ERTaps0"));
    // 100 bytes hold twelve whole doubles, so tap 5 at bytes 40 to 47 lies inside them. If the
    // short blob were applied as far as it goes, that tap would become 0 and the check on
    // keptLevel would fail.
    uint8_t shortBlob[100] = {};
    taps0.FindSubItem(ZString("c0Level"))->SetValueBytes(shortBlob, 100, false);
    root.FindSubItem(ZString("ERTaps1"))->RemoveSubItems(ZString("c1Time"));
    FillTaps(p, 0.75);
    Set(p.dryWet, 0.1);
    // Taken after the second fill and before the load: these are the values a rejected or absent
    // blob has to leave in place.
    const double keptLevel = p.EarlyGenerators()[0].TapLevel(0, 5).GetCurrentValue();
    const double keptMissing = p.EarlyGenerators()[1].TapTime(1, 9).GetCurrentValue();
    Load(p, root);
    // The damaged tap blobs must not stop the load of ordinary parameters.
    EXPECT_DOUBLE_EQ(p.dryWet.GetCurrentValue(), 0.8);
    EXPECT_EQ(p.EarlyGenerators()[0].TapTime(0, 5).GetCurrentValue(), savedTime);
    EXPECT_EQ(p.EarlyGenerators()[0].TapLevel(0, 5).GetCurrentValue(), keptLevel);
    EXPECT_EQ(p.EarlyGenerators()[1].TapTime(1, 9).GetCurrentValue(), keptMissing);
    EXPECT_EQ(p.EarlyGenerators()[1].TapLevel(1, 9).GetCurrentValue(), savedLevel1);
}

TEST(ZDeepverbState, TapBlobsOutsideTheTapRangesLoadClampedOrNotAtAll)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One number of generator 0's blob replaced; kept: the whole blob keeps the values from before the load.
    struct Case
    {
        // The last member matters only where kept is false; the rows with kept set just fill it
        // with 0.
        const char* blob;
        double stored;
        bool kept;
        double loaded;
    };
    // A negative subnormal time: under denormals-are-zero, as hosts call, it compares equal to the range's 0, yet
    // it must load as 0 (a power of it is not a number, nor then the tap's delay).
    const double belowZero = -1.0609978954826362e-314;
    // Finite values are clamped, times to 0..1 and levels to -1..1, so 1e300 loads as 1 and a
    // level of -2 as -1. Infinities and NaN have no sensible clamp and make the whole blob be
    // ignored.
    const Case cases[] = {
        {"c0Time", 1e300, false, 1.0}, {"c0Time", -4.0, false, 0.0},   {"c0Time", nan, true, 0},
        {"c0Time", inf, true, 0},      {"c1Level", 1e300, false, 1.0}, {"c1Level", -2.0, false, -1.0},
        {"c1Level", -inf, true, 0},    {"c1Level", nan, true, 0},      {"c0Time", belowZero, false, 0.0}};
    for (const Case& c : cases)
    {
        // Declared first in the loop body, so that the mode covers the set-up, the load and the
        // audio run of each case.
        const platform::ZFlushToZeroScope asHostsCall;
        Rig rig;
        ZDeepverbPlugin& p = *rig.plugin;
        // The generator has to be on, or the audio run at the end would not pass through the
        // loaded taps.
        Set(p.EarlyGenerators()[0].early, true);
        FillTaps(p, 0.25);
        ZXMLNode root("Test");
        Save(p, root);
        ZXMLNode& blob = *root.FindSubItem(ZString("ERTaps0"))->FindSubItem(ZString(c.blob));
        uint8_t bytes[8 * 64];
        ASSERT_EQ(blob.GetValueBytes(bytes, int32_t(sizeof bytes), false, 0), int64_t(sizeof bytes));
        // Overwrites tap 5 alone, bytes 40 to 47; its neighbours keep valid saved numbers, which
        // lets tap 6 show whether the rest of the blob was loaded.
        std::memcpy(bytes + 8 * 5, &c.stored, 8);
        blob.SetValueBytes(bytes, int64_t(sizeof bytes), false);
        FillTaps(p, 0.75);
        // The blob's name gives the parameter to look at: in "c1Level" the third character is not
        // 'T', so it is a level, and the digit gives set 1.
        const bool time = c.blob[2] == 'T';
        const int32_t set = c.blob[1] - '0';
        // The casts give both branches one base type, so the lambda can return a reference to
        // either kind of tap.
        auto tap = [&](int32_t i) -> ZValueParameter&
        {
            return time ? static_cast<ZValueParameter&>(p.EarlyGenerators()[0].TapTime(set, i))
                        : static_cast<ZValueParameter&>(p.EarlyGenerators()[0].TapLevel(set, i));
        };
        const double before5 = tap(5).GetCurrentValue(), before6 = tap(6).GetCurrentValue();
        Load(p, root);
        if (c.kept)
        {
            EXPECT_EQ(tap(5).GetCurrentValue(), before5) << c.blob << " " << c.stored;
            // Tap 6 was valid in the blob, so its staying put shows that one bad number discards
            // all 64.
            EXPECT_EQ(tap(6).GetCurrentValue(), before6) << c.blob << " " << c.stored;
        }
        else
        {
            // As bits: denormals-are-zero makes a subnormal compare equal to zero.
            EXPECT_EQ(std::bit_cast<uint64_t>(tap(5).GetCurrentValue()), std::bit_cast<uint64_t>(c.loaded))
                << c.blob << " " << c.stored << " loaded as " << tap(5).GetCurrentValue();
            // Here only the bad number is changed: tap 6 must have taken its saved value, which
            // differs from that of the second fill.
            EXPECT_NE(tap(6).GetCurrentValue(), before6) << c.blob << " " << c.stored;
        }
        // The generator's lines stay within its length, the output finite.
        const auto out = rig.Run(testsupport::Noise(2, 2048, 5), 512);
        for (const auto& channel : out)
            for (float y : channel)
                ASSERT_TRUE(std::isfinite(y)) << c.blob << " " << c.stored;
    }
}

TEST(ZDeepverbState, PanelPresetCarriesTheTaps)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    FillTaps(p, 0.3);
    const double time = p.EarlyGenerators()[2].TapTime(1, 7).GetCurrentValue();
    ZXMLNode preset("Preset");
    ZStoreContext save{ZStoreContext::kSaving, &preset};
    // The address of a panel's header parameter selects which part is stored, here the third early
    // generator. The blobs are then looked up right under the preset node, whereas in a full state
    // they sit under an ERTaps child.
    EXPECT_TRUE(p.StoreParts(&p.EarlyGenerators()[2].early, save));
    EXPECT_NE(preset.FindSubItem(ZString("c1Time")), nullptr);
    FillTaps(p, 0.6);
    ZStoreContext load{0, &preset};
    p.StoreParts(&p.EarlyGenerators()[2].early, load);
    EXPECT_EQ(p.EarlyGenerators()[2].TapTime(1, 7).GetCurrentValue(), time);
}

// Each early, late and dynamics panel keeps presets of its own, in a document of its kind.
TEST(ZDeepverbState, PanelsHaveTheirOwnPresetDocuments)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    // A header without a preset manager yields an empty name, so it fails the comparison instead
    // of dereferencing null.
    const auto baseName = [](const ZPanelParameter& header)
    { return header.GetPresetManager() != nullptr ? header.GetPresetManager()->GetBaseName().ToUTF8String() : ""; };
    for (const ZEarlyReflections& e : p.EarlyGenerators())
        EXPECT_EQ(baseName(e.early), "ZDeepverbEarly");
    for (const ZLateReflections& l : p.LateGenerators())
        EXPECT_EQ(baseName(l.late), "ZDeepverbLate");
    EXPECT_EQ(baseName(p.DynamicsSection().dynamics), "ZDeepverbDynamics");
}

TEST(ZDeepverbState, TapVisibilityFollowsComplexityAndMonophonic)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    // A fractional complexity rounds up, so 10.2 shows 11 taps and 29.2 shows 30. Monophonic hides
    // the whole right set. The row after the mono one checks that the right taps come back.
    const struct
    {
        double complexity;
        bool mono;
        int32_t left, right;
    } cases[] = {{10.2, false, 11, 11}, {64.0, false, 64, 64}, {30.0, true, 30, 0}, {29.2, false, 30, 30}};
    for (const auto& row : cases)
    {
        Set(p.EarlyGenerators()[0].complexity, row.complexity);
        p.EarlyGenerators()[0].monophonic.SetNormalized(row.mono ? 1.0 : 0.0);
        p.UpdateTapVisibility();
        int32_t left = 0;
        int32_t right = 0;
        for (int32_t i = 0; i < 64; ++i)
        {
            // The first 64 flags belong to the left set and the next 64 to the right; each visible
            // one adds 1.
            left += p.EarlyGenerators()[0].tapVisible[size_t(i)].load();
            right += p.EarlyGenerators()[0].tapVisible[size_t(64 + i)].load();
        }
        EXPECT_EQ(left, row.left) << row.complexity;
        EXPECT_EQ(right, row.right) << row.complexity;
    }
}

// A taps graph is redrawn when a tap of any generator moves once one is attached; before, the taps have no
// listener of the module (an instance no editor shows never connects them).
TEST(ZDeepverbState, AnAttachedTapsGraphIsRedrawnWhenATapMoves)
{
    struct View : ZTapsGraphView
    {
        void SetTimeSpan(double, double) override {}
        void Invalidate() override { ++redraws; }
        int32_t redraws = 0;
    };
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    ZEarlyReflections& third = p.EarlyGenerators()[2];
    // The taps may already have listeners of their own, so the test compares against this count
    // and not against zero.
    const int32_t before = third.TapTime(1, 5).GetValueChangedEvent().GetListenerCount();
    View view;
    // Valid indices run from 0 to 3, so 4 has to be ignored without touching any generator.
    p.AttachTapsGraph(4, &view);
    EXPECT_EQ(p.EarlyGenerators()[2].graphView, nullptr) << "no fifth generator";
    p.AttachTapsGraph(2, &view);
    EXPECT_EQ(third.graphView, &view);
    EXPECT_EQ(third.TapTime(1, 5).GetValueChangedEvent().GetListenerCount(), before + 1);
    struct Move
    {
        const char* what;
        ZValueParameter& tap;
        double value;
    };
    // The second row moves a tap of generator 0 while the graph is attached to generator 2: every
    // generator's taps redraw it.
    const Move moves[] = {{"a time of the attached generator", third.TapTime(1, 5), 0.25},
                          {"a level of another generator", p.EarlyGenerators()[0].TapLevel(0, 63), -0.5}};
    for (const Move& m : moves)
    {
        const int32_t redraws = view.redraws;
        Set(m.tap, m.value);
        m.tap.SetValueNotify(true, false, true);
        // Only growth is required, as one move may well cause more than one redraw.
        EXPECT_GT(view.redraws, redraws) << m.what;
    }
    // A second graph connects nothing again.
    View other;
    // Were the listeners connected on every attach, the count would rise again and each move would
    // notify once more per graph.
    p.AttachTapsGraph(0, &other);
    EXPECT_EQ(third.TapTime(1, 5).GetValueChangedEvent().GetListenerCount(), before + 1);
    p.AttachTapsGraph(2, nullptr);
    EXPECT_EQ(third.graphView, nullptr);
}

TEST(ZDeepverbState, StatusLinesAfterTheNextRefresh)
{
    struct View : ZLateReflections::StatusView
    {
        void SetStatusMarkup(const ZString& markup) override { text = Text(markup); }
        std::string text;
    };
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    View views[6];
    for (int32_t k = 0; k < 6; ++k)
    {
        p.LateGenerators()[size_t(k)].statusView = &views[k];
        p.LateGenerators()[size_t(k)].late.SetNormalized(1.0);
    }
    // No processor has this name, so generator 3 alone fails to build and the others must still
    // report Ok.
    p.LateGenerators()[3].algorithm.SetText(ZString("nothing"), true);
    p.TakeProcessingUpdatePending();
    // The order matters: UpdateProcessing builds the trees and sets the error texts, at once
    // because Rig turns background builds off, and ProcessUpdate then hands the status to the
    // views and clears the dirty flag.
    p.UpdateProcessing();
    p.ProcessUpdate();
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(views[k].text, k == 3 ? "Status: <cred>Unknown processor 'nothing'." : "Status: <cgreen>Ok") << k;
    EXPECT_FALSE(p.IsStatusDirty());
    // The views are declared after the rig and so destroyed before it; clearing the pointers keeps
    // the plugin from holding dead ones during its teardown.
    for (auto& l : p.LateGenerators())
        l.statusView = nullptr;
}

namespace
{
// Stands in for the analyser and the meters of the editor layers: counts its stores and keeps one attribute.
struct RecordingAnalysis : ZSpectrumAnalysisSeam
{
    bool WantsData() const override { return false; }
    void SetSampleRate(double) override {}
    void FeedInput(const float* const*, int32_t, int32_t) override {}
    void FeedOutput(const float* const*, int32_t, int32_t) override {}
    void Store(const ZStoreContext& context) override
    {
        loads += context.IsSaving() ? 0 : 1;
        // When loading, HasAttribute must run before GetCachedAttribute, which takes no name and
        // reads what was just looked up. A node without the attribute sets the range to 0, so a
        // load call with an empty node would leave a trace.
        if (context.IsSaving())
            context.Node().SetAttribute("Range", ZVariant(range));
        else
            range = context.Node().HasAttribute("Range") ? context.Node().GetCachedAttribute().ToInt32() : 0;
    }
    int32_t loads = 0;
    int32_t range = 0;
};

struct RecordingMeters : ZDynamicsDisplaySeam
{
    void FeedInput(const float* const*, int32_t, int32_t) override {}
    void FeedSideChain(const float* const*, int32_t, int32_t) override {}
    void FeedOutput(const float* const*, int32_t, int32_t) override {}
    void Store(const ZStoreContext& context) override { (context.IsSaving() ? saves : loads) += 1; }
    int32_t saves = 0;
    int32_t loads = 0;
};
}  // namespace

TEST(ZDeepverbState, EqualisersAnalysersAndMetersAreStoredChildren)
{
    Rig rig;
    ZDeepverbPlugin& p = *rig.plugin;
    ZXMLNode root(ZString("Reverb"));
    Save(p, root);
    // In this order after the taps, also without an analyser or meters attached.
    std::vector<std::string> names;
    for (ZXMLNode* c = root.GetFirstChild(); c != nullptr; c = c->GetNext())
        names.push_back(Text(c->GetName()));
    const std::vector<std::string> tail = {"Eq", "Analyzer", "EqMS", "AnalyzerMS", "DynamicMeters2"};
    // Finds the five names only as an unbroken run in this order; other children may come before
    // or after it.
    auto at = std::search(names.begin(), names.end(), tail.begin(), tail.end());
    EXPECT_NE(at, names.end());

    RecordingAnalysis analysis[2];
    RecordingMeters meters;
    // Two different values, so that swapping the two sections' nodes would be noticed.
    analysis[0].range = 7;
    analysis[1].range = 9;
    p.EqSections()[0].analysis = &analysis[0];
    p.EqSections()[1].analysis = &analysis[1];
    p.DynamicsSection().display = &meters;
    ZXMLNode with(ZString("Reverb"));
    Save(p, with);
    EXPECT_EQ(with.FindSubItem(ZString("Analyzer"))->GetAttributeText("Range", ZString()), ZString("7"));
    EXPECT_EQ(with.FindSubItem(ZString("AnalyzerMS"))->GetAttributeText("Range", ZString()), ZString("9"));
    // The earlier save into root ran before the meters were attached and does not count.
    EXPECT_EQ(meters.saves, 1);
    analysis[0].range = analysis[1].range = 0;
    Load(p, with);
    EXPECT_EQ(analysis[0].range, 7);
    EXPECT_EQ(analysis[1].range, 9);
    EXPECT_EQ(meters.loads, 1);
    // A state without the children loads and leaves the analysers and meters as they are.
    ZXMLNode without(ZString("Reverb"));
    Save(p, without);
    // The Eq and EqMS children stay, so only the analyser and meter nodes are absent.
    for (const char* name : {"Analyzer", "AnalyzerMS", "DynamicMeters2"})
        without.FindSubItem(ZString(name))->Delete();
    const int32_t before = analysis[0].loads;
    Load(p, without);
    EXPECT_EQ(analysis[0].loads, before);
    EXPECT_EQ(meters.loads, 1);
    // Still 7, since Store was not called; a call with a node lacking the attribute would have
    // reset it to 0.
    EXPECT_EQ(analysis[0].range, 7);
    // The recorders go out of scope before the rig, so the plugin must let go of them first.
    p.EqSections()[0].analysis = p.EqSections()[1].analysis = nullptr;
    p.DynamicsSection().display = nullptr;
}
