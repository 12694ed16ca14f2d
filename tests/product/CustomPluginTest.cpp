// The product plug-in: construction from the embedded definition, initialisation from the embedded default
// state, the public host parameters, the product state keys with the A/B arrays, the output ceiling and the
// audio path at the usual rates.
#include "product/CustomPlugin.h"
#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/multiband/ZBandLimitParameter.h"
#include "product/ZProductImages.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const kPublicNames[41] = {
    "Wet",      "Link D/W",   "Dry",      "In",       "Link I/O", "Out",        "Auto",    "One",      "Three",
    "Five",     "Mode",       "X",        "Y",        "X",        "Y",          "Time",    "Size",     "Damp",
    "Density",  "Early/Late", "Par/Ser",  "Predelay", "Filter",   "Modulation", "Tilt",    "Distance", "Width",
    "Multiply", "Space",      "Resonate", "Form",     "Shimmer",  "Pitch",      "Inertia", "Tone",     "Focus",
    "Follow",   "Transient",  "Dynamics", "Limiter",  "Eco"};

std::vector<std::string> Warnings;
void RecordWarning(const ZString& text) { Warnings.push_back(text.ToUTF8String()); }

CustomPlugin* NewProduct() { return new CustomPlugin(ZPluginCreateInfo{nullptr, ZString("Aurovane"), ZString()}); }

ZValueParameter& Ceiling(CustomPlugin& plugin)
{
    auto* ceiling = dynamic_cast<ZValueParameter*>(plugin.GetCeilingParameter());
    EXPECT_NE(ceiling, nullptr);
    return *ceiling;
}

std::vector<uint8_t> Save(CustomPlugin& plugin)
{
    ZXMLNode root(ZString("Aurovanesettings"));
    ZStoreContext context{ZStoreContext::kSaving, &root};
    plugin.Store(context);
    ZMemoryStream stream;
    ZXMLDocument::Save(root, stream, false);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

void Load(CustomPlugin& plugin, ZXMLNode& root)
{
    ZStoreContext context{0, &root};
    plugin.Store(context);
}

struct Fixture : ::testing::Test
{
    void SetUp() override
    {
        Warnings.clear();
        SetWarningBoxHook(RecordWarning);
        plugin.Initialize();
    }
    void TearDown() override { SetWarningBoxHook(nullptr); }
    std::unique_ptr<CustomPlugin> owned{NewProduct()};
    CustomPlugin& plugin = *owned;
};
using CustomPluginTest = Fixture;
}  // namespace

TEST(CustomPluginConstruction, BuildsFromTheEmbeddedDefinition)
{
    CustomPlugin plugin(ZPluginCreateInfo{nullptr, ZString("Aurovane"), ZString()});
    EXPECT_EQ(plugin.GetName(), ZString("Aurovane"));
    // The product's own category text is empty whatever the record names (the adapters keep the entry's).
    EXPECT_EQ(plugin.GetCategory(), ZString());
    CustomPlugin reverb(ZPluginCreateInfo{nullptr, ZString("Aurovane"), ZString("Reverb")});
    EXPECT_EQ(reverb.GetCategory(), ZString());
    ASSERT_NE(plugin.GetDefinition(), nullptr);
    EXPECT_EQ(plugin.GetPublicMultiCount(), 41);
    EXPECT_TRUE(plugin.GetProductDefinition().GetSwitchA().Get());
    EXPECT_FALSE(plugin.GetProductDefinition().GetSwitchB().Get());
    const ZPluginFeatureOptions& o = plugin.GetFeatureOptions();
    EXPECT_EQ(o.deepverbAutomateTaps, 1);
    EXPECT_EQ(o.modularExMods, 1);
    EXPECT_EQ(o.modularExMPs, 0);
    EXPECT_EQ(o.transientAutomateShapes, 0);
}

TEST(CustomPluginConstruction, InitialisationBuildsTheGraphAndFindsTheCeiling)
{
    Warnings.clear();
    SetWarningBoxHook(RecordWarning);
    std::unique_ptr<CustomPlugin> plugin(NewProduct());
    plugin->Initialize();
    SetWarningBoxHook(nullptr);
    EXPECT_TRUE(Warnings.empty()) << (Warnings.empty() ? "" : Warnings[0]);
    EXPECT_EQ(plugin->GetHostParameterCount(), 41);
    ASSERT_NE(plugin->GetCeilingParameter(), nullptr);
    EXPECT_EQ(plugin->GetParameterFullName(plugin->IndexOfParameter(plugin->GetCeilingParameter())),
              ZString("Limiter 1 - Ceiling"));
    // Sixteen modules at the top level; the nested host holds the other nine. Every module is named after its
    // type's display name ("DynamicEq 1", "Volume & Panorama 2"), not its type id.
    const auto namedAfterDisplayName = [](const ZAudioPluginModular& host, const ZModuleSlot& slot)
    {
        const ZModuleType* type = host.FindModuleType(slot.GetTypeId());
        ASSERT_NE(type, nullptr);
        const std::string name = slot.GetInstanceName().ToUTF8String();
        const std::string display = type->GetDisplayName().ToUTF8String() + " ";
        EXPECT_EQ(name.rfind(display, 0), 0u) << name;
        EXPECT_GE(std::atoi(name.c_str() + std::min(display.size(), name.size())), 1) << name;
    };
    int32_t modules = 0;
    for (int32_t bus = 0; bus < plugin->GetBusCount(); ++bus)
        for (int32_t row = 0; row < plugin->GetRowCount(); ++row)
            if (ZModuleSlot* slot = plugin->GetCell(bus, row))
            {
                ++modules;
                namedAfterDisplayName(*plugin, *slot);
                if (slot->GetTypeId() == ZString("Modular"))
                {
                    auto& nested = dynamic_cast<ZAudioPluginModular&>(slot->GetModule());
                    int32_t inner = 0;
                    for (int32_t b = 0; b < nested.GetBusCount(); ++b)
                        for (int32_t r = 0; r < nested.GetRowCount(); ++r)
                            if (ZModuleSlot* cell = nested.GetCell(b, r))
                            {
                                ++inner;
                                namedAfterDisplayName(nested, *cell);
                            }
                    EXPECT_EQ(inner, 10);
                }
            }
    EXPECT_EQ(modules, 16);
    EXPECT_NO_THROW(plugin->FindModuleByID(ZString("Volume & Panorama 4")));
    EXPECT_NO_THROW(dynamic_cast<ZAudioPluginModular&>(plugin->FindModuleByID(ZString("Modular 1")).GetModule())
                        .FindModuleByID(ZString("DynamicEq 1")));
    EXPECT_EQ(plugin->FindModuleByID(ZString("Volume & Panorama 3")).GetModule().GetName(),
              ZString("ZSFVolumePanorama"));
    EXPECT_EQ(plugin->FindModuleByID(ZString("Limiter 1")).GetModule().GetName(), ZString("ZLimiter"));
}

TEST(CustomPluginConstruction, CreateProductPluginReturnsTheProduct)
{
    std::unique_ptr<ZAudioPlugin> plugin(CreateProductPlugin({nullptr, ZString("Aurovane"), ZString()}));
    EXPECT_NE(dynamic_cast<CustomPlugin*>(plugin.get()), nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->GetName(), ZString("Aurovane"));
}

TEST_F(CustomPluginTest, ReportsTheFortyOnePublicMultiparametersInOrder)
{
    ASSERT_EQ(plugin.GetHostParameterCount(), 41);
    for (int32_t i = 0; i < 41; ++i)
        EXPECT_EQ(plugin.GetProductMultiParameters().Get(i).Name, ZString(kPublicNames[i])) << i;
    for (int32_t row = 0; row < 41; ++row)
        EXPECT_EQ(plugin.GetParameter(row), &plugin.GetProductMultiParameters().Get(row).GetValueParameter()) << row;
    EXPECT_EQ(plugin.GetProductMultiParameters().GetCount(), 45);
    EXPECT_EQ(plugin.GetProductMultiParameters().Get(43).Name, ZString("I"));
    EXPECT_EQ(plugin.GetProductMultiParameters().Get(44).Name, ZString("O"));
    EXPECT_EQ(plugin.GetFeatureOptions().smartInterpolation[0], 256);
    EXPECT_EQ(plugin.GetFeatureOptions().smartInterpolation[1], 256);
    EXPECT_EQ(plugin.GetClassSettings().maxChannels, 2);
    EXPECT_EQ(plugin.GetProductDefinition().GetOversampling().GetMaximum(), 3);
    EXPECT_EQ(plugin.GetProductDefinition().GetSlotValues(0).GetCount(), 41);
    EXPECT_FALSE(plugin.IsBypassed());
    EXPECT_TRUE(Warnings.empty());
}

TEST_F(CustomPluginTest, OutputCeilingIsALinearAmplitude)
{
    ZValueParameter& ceiling = Ceiling(plugin);
    const std::pair<double, double> cases[] = {
        {0.0, 1.0}, {-6.0, 0.501187233627}, {-24.0, 0.063095734448}, {6.0, 1.995262314969}};
    for (const auto& [db, linear] : cases)
    {
        ceiling.StoreEffective(db);
        EXPECT_NEAR(plugin.GetOutputCeiling(), linear, 1e-9) << db;
    }
}

TEST_F(CustomPluginTest, OversampledOutputIsClampedToTheCeilingAmplitude)
{
    // The block processor applies the ceiling after down-sampling: choose 2x oversampling.
    ZXMLNode state;
    state.SetAttribute("Oversampling", ZVariant(int32_t(1)));
    Load(plugin, state);
    Ceiling(plugin).GetValue().Set(-6.0);
    Ceiling(plugin).StoreEffective(-6.0);
    // Dry only: the reverb's tail would decide whether a channel still touches the ceiling late in the block.
    ZMultiParameter& wet = plugin.GetProductMultiParameters().Get(0);
    wet.GetValueParameter().SetBoth(0.0);
    wet.UpdateTargets(false, true);
    testsupport::TestAdapter adapter(plugin);
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.SetMaxBlockSize(4096);
    adapter.SetOfflineAndSetup(true);  // the reverb builds its trees in the block: the same output every run
    adapter.ApplyProcessingSetup(false);
    // Above full scale: the output limiter clamps to it and scales by its ceiling gain, so the output reaches the
    // ceiling (an input below full scale would leave it scaled below the ceiling).
    std::vector<float> left(4096, 1.5f), right(4096, -1.5f), outL(4096), outR(4096);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    adapter.ProcessAudio(in, out, 4096);
    const float ceiling = float(std::pow(10.0, -6.0 / 20.0));
    for (int32_t i = 0; i < 4096; ++i)
    {
        ASSERT_LE(std::fabs(outL[size_t(i)]), ceiling + 1e-6f) << i;
        ASSERT_LE(std::fabs(outR[size_t(i)]), ceiling + 1e-6f) << i;
    }
    // The DC input far above the ceiling reaches it (not 0, not the decibel number); the reverb's tail may let the
    // level dip below it, so the peak is what is checked.
    float peakL = 0.0f, peakR = 0.0f;
    for (int32_t i = 2048; i < 4096; ++i)
    {
        peakL = std::max(peakL, outL[size_t(i)]);
        peakR = std::max(peakR, -outR[size_t(i)]);
    }
    EXPECT_NEAR(peakL, ceiling, 1e-4);
    EXPECT_NEAR(peakR, ceiling, 1e-4);
}

TEST_F(CustomPluginTest, ProcessesAudioThroughTheGraphAtTheUsualRates)
{
    plugin.GetOptions().smartBypass = false;
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        testsupport::TestAdapter adapter(plugin);
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(512);
        adapter.ApplyProcessingSetup(false);
        // A burst of noise, then silence: the reverb engines keep sounding after the input ends.
        auto burst = testsupport::Noise(2, 512, 3);
        std::vector<std::vector<float>> silence(2, std::vector<float>(512, 0.0f));
        std::vector<std::vector<float>> out(2, std::vector<float>(512, 7.0f));
        float* op[2] = {out[0].data(), out[1].data()};
        double tail = 0;
        for (int32_t block = 0; block < 24; ++block)
        {
            auto& in = block == 0 ? burst : silence;
            float* ip[2] = {in[0].data(), in[1].data()};
            adapter.ProcessAudio(ip, op, 512);
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < 512; ++i)
                {
                    const float y = out[size_t(c)][size_t(i)];
                    ASSERT_TRUE(std::isfinite(y)) << rate;
                    ASSERT_LT(std::fabs(y), 100.0f) << rate;
                    if (block >= 4)
                        tail += double(y) * y;
                }
        }
        EXPECT_GT(tail, 1e-6) << rate << ": no reverberation after the burst";
    }
}

TEST_F(CustomPluginTest, StateRoundTripsByteIdentical)
{
    plugin.GetProductMultiParameters().Get(0).GetValueParameter().SetNormalized(0.8);
    plugin.SetBypass(true);
    plugin.SetEditorSize(1368, 829);
    const std::vector<uint8_t> first = Save(plugin);

    std::unique_ptr<CustomPlugin> owner(NewProduct());
    CustomPlugin& other = *owner;
    other.Initialize();
    ZXMLNode root;
    ZMemoryStream stream;
    stream.Write(first.data(), int64_t(first.size()));
    stream.Seek(0, 0);
    ZXMLDocument::Load(root, stream);
    Load(other, root);
    EXPECT_TRUE(other.IsBypassed());
    EXPECT_EQ(other.GetEditorWidth(), 1368);
    EXPECT_NEAR(other.GetProductMultiParameters().Get(0).GetValueParameter().GetCurrentValue(), 0.8, 1e-12);
    EXPECT_EQ(Save(other), first);
}

TEST_F(CustomPluginTest, DefaultsAreNotWritten)
{
    ZXMLNode root;
    ZStoreContext save{ZStoreContext::kSaving, &root};
    plugin.Store(save);
    for (const char* key : {"AB", "Bypass", "Oversampling", "PresetFolderA", "PresetFolderB"})
        EXPECT_FALSE(root.HasAttribute(ZXMLKey(ZString(key)))) << key;
    // The main preset ID's names start as "INIT".
    EXPECT_EQ(root.GetAttributeText("PresetNameA", ZString()), ZString("INIT"));
    ASSERT_NE(root.FindSubItem(ZString("a")), nullptr);
    ASSERT_NE(root.FindSubItem(ZString("b")), nullptr);
}

TEST_F(CustomPluginTest, MissingABValuesLoadTheDefaults)
{
    plugin.GetProductMultiParameters().Get(3).GetValueParameter().SetNormalized(0.9);
    ZXMLNode empty;
    Load(plugin, empty);
    EXPECT_EQ(plugin.GetProductDefinition().GetActiveSlot(), 0);
    for (int32_t slot = 0; slot < 2; ++slot)
        for (int32_t i = 0; i < 41; ++i)
            EXPECT_DOUBLE_EQ(plugin.GetProductDefinition().GetSlotValues(slot)[i],
                             plugin.GetProductMultiParameters().Get(i).DefaultValue);
    EXPECT_NEAR(plugin.GetProductMultiParameters().Get(3).GetValueParameter().GetCurrentValue(),
                plugin.GetProductMultiParameters().Get(3).DefaultValue, 1e-12);
    // Every public control then sits at its default as the host reads it, a stepped one (Mode) as well: its
    // default lies on one of its steps.
    for (int32_t i = 0; i < 41; ++i)
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(i);
        EXPECT_NEAR(mp.GetValueParameter().GetNormalized(), mp.GetValueParameter().GetDefaultNormalized(), 1e-12)
            << mp.Name.ToUTF8String();
    }
    // Absent preset texts load empty, not "INIT".
    EXPECT_EQ(plugin.GetProductDefinition().GetPresetNames(0)[0], ZString());
}

// A save keeps the A/B arrays' packing for the next one: every save holds each slot's values of the moment,
// packed as a first save packs them, after a live control moved, after a slot changed and with nothing changed.
TEST_F(CustomPluginTest, ABValuesSavedAgainAreThoseOfTheMoment)
{
    ZPluginDefinition& d = plugin.GetProductDefinition();
    std::vector<uint8_t> previous;
    for (int32_t round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        if (round == 1)
            plugin.GetProductMultiParameters().Get(3).GetValueParameter().SetNormalized(0.9);
        if (round == 2)
            d.GetSlotValues(1)[40] = 0.75;
        ZXMLNode root(ZString("Aurovanesettings"));
        ZStoreContext save{ZStoreContext::kSaving, &root};
        plugin.Store(save);
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            const ZXMLNode* child = root.FindSubItem(ZString(slot == 0 ? "a" : "b"));
            ASSERT_NE(child, nullptr);
            const ZAlignedArray<double>& values = d.GetSlotValues(slot);
            std::vector<uint8_t> bytes(size_t(values.GetCount()) * 8);
            std::memcpy(bytes.data(), values.Items(), bytes.size());
            ZXMLNode expected;
            expected.SetValueBytes(bytes.data(), int64_t(bytes.size()), true);
            EXPECT_EQ(child->GetValue().Compare(expected.GetValue()), 0) << slot;
        }
        if (round == 2)
        {
            EXPECT_DOUBLE_EQ(d.GetSlotValues(1)[40], 0.75);
        }
        ZMemoryStream stream;
        ZXMLDocument::Save(root, stream, false);
        const std::vector<uint8_t> saved(stream.GetData(), stream.GetData() + stream.GetSize());
        EXPECT_EQ(saved == previous, round == 3);
        previous = saved;
    }
}

TEST_F(CustomPluginTest, ShortAndLongABArraysAreCompletedOrCut)
{
    for (int32_t stored : {3, 60})
    {
        std::vector<double> values(size_t(stored), 0.25);
        ZXMLNode root;
        root.SubItem(ZString("a")).SetValueBytes(values.data(), int64_t(values.size() * 8), true);
        Load(plugin, root);
        const auto& slot = plugin.GetProductDefinition().GetSlotValues(0);
        ASSERT_EQ(slot.GetCount(), 41);
        for (int32_t i = 0; i < 41; ++i)
            EXPECT_DOUBLE_EQ(slot[i], i < stored ? 0.25 : plugin.GetProductMultiParameters().Get(i).DefaultValue)
                << stored << " " << i;
    }
}

TEST_F(CustomPluginTest, EditorSizeReadsBothSeparators)
{
    const std::pair<const char*, std::pair<int, int>> cases[] = {
        {"1368,829", {1368, 829}}, {"800;600", {800, 600}}, {"junk", {0, 0}}};
    for (const auto& [text, size] : cases)
    {
        ZXMLNode root;
        root.SetAttribute("EditorSize2", ZVariant(ZString(text)));
        Load(plugin, root);
        EXPECT_EQ(plugin.GetEditorWidth(), size.first) << text;
        EXPECT_EQ(plugin.GetEditorHeight(), size.second) << text;
    }
}

TEST_F(CustomPluginTest, SlotBAndOversamplingAreStored)
{
    ZXMLNode root;
    root.SetAttribute("AB", ZVariant(int32_t(1)));
    root.SetAttribute("Oversampling", ZVariant(int32_t(2)));
    Load(plugin, root);
    EXPECT_EQ(plugin.GetProductDefinition().GetActiveSlot(), 1);
    EXPECT_TRUE(plugin.GetProductDefinition().GetSwitchB().Get());
    EXPECT_EQ(plugin.GetProductDefinition().GetOversampling().Get(), 2);
    EXPECT_EQ(plugin.GetOversamplingNormal().GetIndex(), ZAudioPlugin::FactorToIndex(4));
    ZXMLNode saved;
    ZStoreContext save{ZStoreContext::kSaving, &saved};
    plugin.Store(save);
    EXPECT_EQ(saved.GetAttributeText("AB", ZString()), ZString("1"));
    EXPECT_EQ(saved.GetAttributeText("Oversampling", ZString()), ZString("2"));
}

TEST_F(CustomPluginTest, PublicControlsDriveTheBuiltModules)
{
    struct Case
    {
        int32_t mp;
        const char* module;
        const char* parameter;
    };
    const Case cases[] = {{2, "Volume & Panorama 3", "Volume"},
                          {3, "Volume & Panorama 2", "Volume"},
                          {26, "Volume & Panorama 4", "Widening"},
                          {5, "Limiter 1", "Output gain"},
                          {38, "Dynamics 1", "Dry/Wet"}};
    for (const Case& c : cases)
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(c.mp);
        ZAudioPlugin& module = plugin.FindModuleByID(ZString(c.module)).GetModule();
        ZParameter* expected = nullptr;
        for (int32_t i = 0; i < module.GetDefinedCount(); ++i)
            if (module.GetDefined(i).GetName(false) == ZString(c.parameter))
                expected = &module.GetDefined(i);
        ASSERT_NE(expected, nullptr) << c.parameter;
        bool linked = false;
        for (int32_t k = 0; k < mp.GetLinkCount(); ++k)
            linked = linked || mp.GetLink(k).GetTarget() == expected;
        EXPECT_TRUE(linked) << mp.Name.ToUTF8String() << " -> " << c.module << " - " << c.parameter;
    }
}

TEST_F(CustomPluginTest, OpeningEditorsRegistersTheImagesOnce)
{
    // The images are registered before the window is built, with a display to build it on or without.
    plugin.CreateEditor();
    EXPECT_TRUE(ZProductImages::AreRegistered());
    std::unique_ptr<CustomPlugin> second(NewProduct());
    second->CreateEditor();
    EXPECT_TRUE(ZProductImages::AreRegistered());
}

TEST_F(CustomPluginTest, PublicControlsReachTheReverbEnginesInsideTheNestedHost)
{
    // Engine count, eco (its Enabled links) and the engines' global parameters.
    for (int32_t index : {7, 8, 9, 19, 20, 21})
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(index);
        ASSERT_GT(mp.GetLinkCount(), 0);
        for (int32_t k = 0; k < mp.GetLinkCount(); ++k)
            EXPECT_NE(mp.GetLink(k).GetTarget(), nullptr)
                << mp.Name.ToUTF8String() << " -> " << mp.GetLink(k).ParameterName.ToUTF8String();
    }
    const int32_t row = plugin.FindParameterIndex(ZString("Modular 1 - Deepverb 3 - Predelay"));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(plugin.GetParameter(row)->HasFlag(ZParameter::kFlagHostVisible));
}

// Every module of the graph is built, and every link of the default state names a parameter its module has (the
// link switches name the Value parameters of the controls they drive).
TEST_F(CustomPluginTest, EveryLinkToABuiltModuleReachesItsParameter)
{
    std::vector<std::string> unwired;
    for (int32_t i = 0; i < plugin.GetPublicMultiCount(); ++i)
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(i);
        for (int32_t k = 0; k < mp.GetLinkCount(); ++k)
        {
            const std::string target = mp.GetLink(k).ParameterName.ToUTF8String();
            if (mp.GetLink(k).GetTarget() != nullptr)
                continue;
            unwired.push_back(mp.Name.ToUTF8String() + " -> " + target);
        }
    }
    EXPECT_TRUE(unwired.empty()) << unwired.front();
}

// Focus names the crossover's first band limit and, at its default, asks for the limit the crossover starts with
// for the host's pin count (one band limit every 3/P decades from 20 Hz), so the default sound stays when the
// product's crossover stops passing its input through. Its ends move the limit half a decade down and up.
TEST_F(CustomPluginTest, FocusKeepsTheCrossoversFirstBandLimitAtItsDefault)
{
    ZMultiParameter& focus = plugin.GetProductMultiParameters().Get(35);
    ASSERT_EQ(focus.Name, ZString("Focus"));
    ASSERT_EQ(focus.GetLinkCount(), 1);
    ZParameterRange& link = focus.GetLink(0);
    EXPECT_EQ(link.ParameterName, ZString("Crossover 1 - Band limit 1"));
    const double pins = double(plugin.GetBusCount());
    const double decades = ZBandLimitParameter::kLog10Max - ZBandLimitParameter::kLog10Min;
    EXPECT_NEAR(link.Apply(focus.DefaultValue, nullptr), (3.0 / pins) / decades, 1e-6);
    EXPECT_NEAR(link.Apply(0.0, nullptr) * decades, 0.0, 1e-6);
    EXPECT_NEAR(link.Apply(1.0, nullptr) * decades, 6.0 / pins, 1e-6);
}

TEST_F(CustomPluginTest, ReverbParametersHaveDistinctNamesPerGenerator)
{
    for (const char* name : {"Modular 1 - Deepverb 1 - Late reflections 1 - Length",
                             "Modular 1 - Deepverb 1 - Late reflections 6 - Length",
                             "Modular 1 - Deepverb 5 - Late reflections 1 - Dampening High - Frequency",
                             "Modular 1 - Deepverb 2 - Early reflections 4 - Modulation - Depth",
                             "Modular 1 - Deepverb 3 - Late reflections 2 - Designer - Param 1",
                             "Modular 1 - Deepverb 1 - Dry/Wet", "Modular 1 - Deepverb 1 - Equalizer M/S - Dry/Wet"})
        EXPECT_GE(plugin.FindParameterIndex(ZString(name)), 0) << name;
    EXPECT_TRUE(Warnings.empty()) << Warnings.front();
    // No two rows of the table share a name.
    std::set<std::string> names;
    for (int32_t row = 0; row < plugin.GetParameterCount(); ++row)
    {
        const std::string name = plugin.GetParameterFullName(row).ToUTF8String();
        if (name.find("Deepverb") != std::string::npos)
        {
            EXPECT_TRUE(names.insert(name).second) << name;
        }
    }
}

TEST_F(CustomPluginTest, EachWiredControlMovesItsTargets)
{
    // Each control from the default state: some share targets with others (the engine switches), whose settings
    // decide what this one can still move.
    for (int32_t i = 0; i < plugin.GetPublicMultiCount(); ++i)
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(i);
        const double initial = mp.GetValueParameter().GetCurrentValue();
        // The link switches act once the control they follow leaves its default: Wet and In at their tops.
        const int32_t partner = mp.Name == ZString("Link D/W") ? 0 : mp.Name == ZString("Link I/O") ? 3 : -1;
        const auto setPartner = [&](double x)
        {
            if (partner < 0)
                return;
            ZMultiParameter& other = plugin.GetProductMultiParameters().Get(partner);
            other.GetValueParameter().SetBoth(x);
            other.UpdateTargets(false, true);
        };
        const double partnerInitial =
            partner >= 0 ? plugin.GetProductMultiParameters().Get(partner).GetValueParameter().GetCurrentValue() : 0.0;
        setPartner(1.0);
        std::vector<double> low, high;
        for (double x : {0.0, 1.0})
        {
            mp.GetValueParameter().SetBoth(x);
            mp.UpdateTargets(false, true);
            for (int32_t k = 0; k < mp.GetLinkCount(); ++k)
                if (ZParameter* target = mp.GetLink(k).GetTarget())
                    (x == 0.0 ? low : high).push_back(target->GetNormalized());
        }
        ASSERT_EQ(low.size(), high.size());
        bool moved = low.empty();
        for (size_t k = 0; k < low.size(); ++k)
            moved = moved || std::fabs(low[k] - high[k]) > 1e-6;
        EXPECT_TRUE(moved) << mp.Name.ToUTF8String();
        mp.GetValueParameter().SetBoth(initial);
        mp.UpdateTargets(false, true);
        setPartner(partnerInitial);
    }
}

namespace
{
// Sets public controls to values, then pushes each control's targets, the control at index last after the others.
void SetControlsPushingLast(CustomPlugin& plugin, const std::vector<std::pair<int32_t, double>>& values, int32_t last)
{
    ZMultiParameterHost& all = plugin.GetProductMultiParameters();
    for (const auto& [index, value] : values)
        all.Get(index).GetValueParameter().SetBoth(value);
    for (const auto& [index, value] : values)
        if (index != last)
            all.Get(index).UpdateTargets(false, true);
    all.Get(last).UpdateTargets(false, true);
}

ZParameter& EngineParameter(CustomPlugin& plugin, int32_t engine, const char* name)
{
    const int32_t row =
        plugin.FindParameterIndex(ZString("Modular 1 - Deepverb ") + ZString::FromInteger(engine) + ZString(name));
    EXPECT_GE(row, 0) << name;
    return *plugin.GetParameter(std::max(row, 0));
}
}  // namespace

// "Density" and "Eco" both drive the late rings' sizes of engines 1 to 3. Whichever control pushes its targets last,
// the size is the same: Density's with Eco off, at most Eco's short rings with it on (engines 4 and 5 are off then).
TEST_F(CustomPluginTest, DensityAndEcoAgreeOnEveryEnginesRing)
{
    constexpr int32_t kDensity = 18, kEco = 40;
    struct Case
    {
        double density, eco;
        std::vector<int32_t> nodes;  // engines 1 to 5
    };
    const Case cases[] = {
        {0.5, 0.0, {12, 12, 12, 12, 12}},  // the default state's sound
        {0.0, 0.0, {4, 4, 4, 4, 4}},      {1.0, 0.0, {20, 20, 20, 20, 20}},
        {0.5, 1.0, {7, 7, 7, 12, 12}},    {0.0, 1.0, {4, 4, 4, 4, 4}},  // Eco caps the rings, Density may go below
        {0.5, 0.3, {12, 12, 12, 12, 12}},  // Eco between its ends acts as the end it reads
        {0.5, 0.7, {7, 7, 7, 12, 12}}};
    for (const Case& c : cases)
        for (int32_t last : {kDensity, kEco})
        {
            SetControlsPushingLast(plugin, {{kDensity, c.density}, {kEco, c.eco}}, last);
            std::vector<int32_t> nodes;
            for (int32_t k = 1; k <= 5; ++k)
                nodes.push_back(
                    dynamic_cast<ZIntegerParameter&>(EngineParameter(plugin, k, " - Late reflections 1 - Complexity"))
                        .GetCurrentValue());
            EXPECT_EQ(nodes, c.nodes) << "Density " << c.density << ", Eco " << c.eco << ", pushed last " << last;
        }
}

// The engine-count switches and Eco switch engines on and off by one rule, whichever of them pushes last: the
// smallest count switched on wins, none on leaves one engine, and Eco keeps engines 4 and 5 off.
TEST_F(CustomPluginTest, EngineCountSwitchesAgreeWhicheverPushesLast)
{
    constexpr int32_t kOne = 7, kThree = 8, kFive = 9, kEco = 40;
    struct Case
    {
        double one, three, five, eco;
        int32_t engines;  // engines 1 to engines on, the rest off
    };
    // A switch between its ends acts as the end it reads (on above its middle), in every switch's links.
    const Case cases[] = {{0, 0, 1, 0, 5},       {1, 0, 0, 0, 1},         {0, 1, 0, 0, 3},
                          {0, 1, 1, 0, 3},       {1, 1, 1, 0, 1},         {0, 0, 0, 0, 1},
                          {0, 0, 1, 1, 3},       {0, 1, 0, 1, 3},         {1, 0, 1, 1, 1},
                          {0.3, 0.3, 0.3, 0, 1}, {0.5, 0.5, 0.7, 0.5, 5}, {0.3, 0.2, 0.7, 0.4, 5},
                          {0.4, 0.6, 0.9, 0, 3}, {0.7, 0.6, 0.9, 0, 1},   {0, 0.2, 0.8, 0.6, 3}};
    for (const Case& c : cases)
        for (int32_t last : {kOne, kThree, kFive, kEco})
        {
            SetControlsPushingLast(plugin, {{kOne, c.one}, {kThree, c.three}, {kFive, c.five}, {kEco, c.eco}}, last);
            for (int32_t k = 2; k <= 5; ++k)
                EXPECT_EQ(EngineParameter(plugin, k, " - Enabled").GetNormalized() > 0.5, k <= c.engines)
                    << "engine " << k << " with One " << c.one << ", Three " << c.three << ", Five " << c.five
                    << ", Eco " << c.eco << ", pushed last " << last;
        }
}

// A host sets a switch anywhere from 0 to 1 (a VST 2 slider, an automation curve): its targets take the state it
// shows.
TEST_F(CustomPluginTest, EverySwitchActsAsItReads)
{
    ZMultiParameterHost& all = plugin.GetProductMultiParameters();
    const auto set = [](ZMultiParameter& mp, double x)
    {
        mp.GetValueParameter().SetBoth(x);
        mp.UpdateTargets(false, true);
    };
    const auto targets = [](ZMultiParameter& mp)
    {
        std::vector<double> values;
        for (int32_t k = 0; k < mp.GetLinkCount(); ++k)
            if (ZParameter* target = mp.GetLink(k).GetTarget())
                values.push_back(target->GetNormalized());
        return values;
    };
    int32_t switches = 0;
    for (int32_t i = 0; i < plugin.GetPublicMultiCount(); ++i)
    {
        ZMultiParameter& mp = all.Get(i);
        if (mp.GetMode() != ZMultiParameter::kSwitch)
            continue;
        ++switches;
        const std::string name = mp.Name.ToUTF8String();
        const double initial = mp.GetValueParameter().GetCurrentValue();
        for (double x : {0.01, 0.3, 0.5, 0.51, 0.7, 0.99})
        {
            const ZString text = mp.ValueToText(x);
            ASSERT_TRUE(text == ZString("On") || text == ZString("Off")) << name << " at " << x;
            set(mp, x);
            const std::vector<double> at = targets(mp);
            set(mp, text == ZString("On") ? 1.0 : 0.0);
            EXPECT_EQ(at, targets(mp)) << name << " at " << x << " reads " << text.ToUTF8String();
        }
        set(mp, initial);
    }
    EXPECT_EQ(switches, 9);
}

TEST_F(CustomPluginTest, WetSetsTheVolumeOfEveryReverbEngine)
{
    ZMultiParameter& wet = plugin.GetProductMultiParameters().Get(0);
    int32_t engines = 0;
    for (int32_t k = 0; k < wet.GetLinkCount(); ++k)
    {
        const ZString name = wet.GetLink(k).ParameterName;
        if (name.Find(ZString("Deepverb"), 0) < 0)
            continue;
        ++engines;
        const int32_t row = plugin.FindParameterIndex(name);
        ASSERT_GE(row, 0) << name.ToUTF8String();
        EXPECT_EQ(wet.GetLink(k).GetTarget(), plugin.GetParameter(row));
    }
    EXPECT_EQ(engines, 5);
}

TEST_F(CustomPluginTest, InitialisedTableEqualsAFreshRebuild)
{
    // Initialisation builds the table once; a rebuild from scratch gives the same rows, objects and visibility.
    struct Row
    {
        std::string name;
        ZParameter* parameter;
        bool visible;
        bool operator==(const Row&) const = default;
    };
    const auto rows = [&]
    {
        std::vector<Row> table;
        for (int32_t r = 0; r < plugin.GetParameterCount(); ++r)
            table.push_back({plugin.GetRecord(r).name, plugin.GetParameter(r),
                             plugin.GetParameter(r)->HasFlag(ZParameter::kFlagHostVisible)});
        return table;
    };
    const std::vector<Row> initialised = rows();
    ASSERT_GT(initialised.size(), 41u);
    plugin.ClearParameters();
    plugin.RebuildParameterList(true);
    EXPECT_TRUE(initialised == rows());
    EXPECT_EQ(plugin.GetHostParameterCount(), 41);
}

TEST(CustomPluginConstruction, PresetIDListsAreTrimmedAndSkipEmptyParts)
{
    std::unique_ptr<CustomPlugin> plugin(NewProduct());
    ZPluginDefinition& d = plugin->GetProductDefinition();
    ZXMLNode& id = d.AppendChild(ZString("presetid"));
    id.SetAttribute("name", ZVariant(ZString("Late")));
    id.SetAttribute("Modules", ZVariant(ZString(" Volume & Panorama 2 ,Volume & Panorama 3 ")));
    id.GetValue() = ZVariant(ZString(" 1, 3,,5"));
    plugin->Initialize();
    ASSERT_EQ(d.GetPresetIDCount(), 2);
    EXPECT_EQ(d.GetPresetIDName(1), ZString("Late"));
    ASSERT_EQ(d.GetPresetIDMultiParameters().GetCount(), 1);
    const ZAlignedArray<int32_t>& indexes = *d.GetPresetIDMultiParameters()[0];
    ASSERT_EQ(indexes.GetCount(), 3);
    EXPECT_EQ(indexes[0], 0);
    EXPECT_EQ(indexes[1], 2);
    EXPECT_EQ(indexes[2], 4);
    const ZOwnedPtrArray<ZPresetModuleEntry>& modules = *d.GetPresetIDModules()[0];
    ASSERT_EQ(modules.GetCount(), 2);
    EXPECT_EQ(modules[0]->id, ZString("Volume & Panorama 2"));
    EXPECT_EQ(modules[1]->id, ZString("Volume & Panorama 3"));
    EXPECT_NE(modules[0]->module, nullptr);
}

TEST(CustomPluginConstruction, IgnoredMultiparametersStayOutOfPresetsAndABComparison)
{
    std::unique_ptr<CustomPlugin> plugin(NewProduct());
    plugin->GetProductDefinition().AppendChild(ZString("ignoremultiparameters")).GetValue() = ZVariant(ZString("2,5"));
    plugin->Initialize();
    ZMultiParameterHost& controls = plugin->GetProductMultiParameters();
    // Away from their defaults, so that a load that reached them would show.
    const auto setAwayFromDefault = [&](int32_t i)
    {
        ZMultiParameter& mp = controls.Get(i);
        mp.GetValueParameter().SetBoth(mp.DefaultValue < 0.5 ? 0.9 : 0.1);
        mp.UpdateTargets(false, true);
        return mp.GetValueParameter().GetCurrentValue();
    };
    const double second = setAwayFromDefault(1), fifth = setAwayFromDefault(4);
    setAwayFromDefault(0);

    ZXMLNode preset(ZString("preset"));
    plugin->SavePreset(preset);
    EXPECT_TRUE(preset.HasAttribute(ZXMLKey(ZString("1"))));
    EXPECT_FALSE(preset.HasAttribute(ZXMLKey(ZString("2"))));
    EXPECT_FALSE(preset.HasAttribute(ZXMLKey(ZString("5"))));
    ZXMLNode values(ZString("preset"));
    for (const char* key : {"1", "2", "5"})
        values.SetAttribute(ZXMLKey(ZString(key)), ZVariant(ZString("0.5000000000")));
    plugin->ApplyPreset(values);
    EXPECT_NEAR(controls.Get(0).GetValueParameter().GetNormalized(), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(controls.Get(1).GetValueParameter().GetCurrentValue(), second);
    EXPECT_DOUBLE_EQ(controls.Get(4).GetValueParameter().GetCurrentValue(), fifth);

    // Switching to slot B, whose values are the defaults, leaves them too.
    ZXMLNode root;
    root.SetAttribute("AB", ZVariant(int32_t(1)));
    Load(*plugin, root);
    EXPECT_NEAR(controls.Get(0).GetValueParameter().GetCurrentValue(), controls.Get(0).DefaultValue, 1e-12);
    EXPECT_DOUBLE_EQ(controls.Get(1).GetValueParameter().GetCurrentValue(), second);
    EXPECT_DOUBLE_EQ(controls.Get(4).GetValueParameter().GetCurrentValue(), fifth);
}

TEST(CustomPluginConstruction, IgnoredMultiparametersOutsideTheCountAreRefused)
{
    for (const char* list : {"0", "1000,1", "3,x"})
    {
        std::unique_ptr<CustomPlugin> plugin(NewProduct());
        plugin->GetProductDefinition().AppendChild(ZString("ignoremultiparameters")).GetValue() =
            ZVariant(ZString(list));
        EXPECT_THROW(plugin->Initialize(), ZException) << list;
    }
}

TEST_F(CustomPluginTest, PresetFoldersLeavingThePresetFolderRefuseTheState)
{
    ZXMLNode good;
    good.SetAttribute("PresetFolderA", ZVariant(ZString("Halls/Large")));
    good.SetAttribute("PresetNameA", ZVariant(ZString("Cathedral")));
    ZStoreContext load{0, &good};
    plugin.StoreLock(load);
    ASSERT_EQ(plugin.GetProductDefinition().GetPresetFolders(0)[0], ZString("Halls/Large"));
    for (const char* folder : {"../../etc", "/etc", "Halls/../../x", "C:\\Windows"})
    {
        ZXMLNode bad;
        bad.SetAttribute("PresetFolderB", ZVariant(ZString(folder)));
        bad.SetAttribute("PresetNameA", ZVariant(ZString("Other")));
        bad.SetAttribute("Bypass", ZVariant(true));
        ZStoreContext context{0, &bad};
        try
        {
            plugin.StoreLock(context);
            ADD_FAILURE() << folder << " was accepted";
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage(), ZString("Invalid preset folder: ") + ZString(folder));
        }
        // The previous state is kept whole.
        EXPECT_EQ(plugin.GetProductDefinition().GetPresetFolders(0)[0], ZString("Halls/Large")) << folder;
        EXPECT_EQ(plugin.GetProductDefinition().GetPresetNames(0)[0], ZString("Cathedral")) << folder;
        EXPECT_EQ(plugin.GetProductDefinition().GetPresetFolders(1)[0], ZString()) << folder;
        EXPECT_FALSE(plugin.IsBypassed()) << folder;
    }
}

TEST_F(CustomPluginTest, ApplyOversamplingChoiceMakesTheExponentTheFactor)
{
    plugin.SetSampleRate(48000);
    plugin.Setup();
    ASSERT_EQ(plugin.GetOversamplingFactor(), 1);
    plugin.GetProductDefinition().GetOversampling().Set(2);
    plugin.ApplyOversamplingChoice(false);
    EXPECT_EQ(plugin.GetOversamplingNormal().GetIndex(), ZAudioPlugin::FactorToIndex(4));
    EXPECT_EQ(plugin.GetOversamplingFactor(), 4);
    plugin.GetProductDefinition().GetOversampling().Set(1);
    plugin.ApplyOversamplingChoice(true);
    EXPECT_EQ(plugin.GetOversamplingNormal().GetIndex(), ZAudioPlugin::FactorToIndex(2));
    EXPECT_EQ(plugin.GetOversamplingFactor(), 2) << "set up again at once";
}

TEST_F(CustomPluginTest, APresetCarriesThePublicMultiparameterValues)
{
    plugin.GetProductMultiParameters().Get(0).GetValueParameter().SetNormalized(0.8);
    ZXMLNode preset(ZString("preset"));
    plugin.SavePreset(preset);
    // "1" ... "41", nothing for the hidden multiparameters beyond the public count.
    for (int32_t i = 1; i <= 41; ++i)
        EXPECT_TRUE(preset.HasAttribute(ZXMLKey(ZString::FromInteger(i)))) << i;
    EXPECT_FALSE(preset.HasAttribute(ZXMLKey(ZString("42"))));
    ASSERT_TRUE(preset.HasAttribute(ZXMLKey(ZString("1"))));
    EXPECT_NEAR(preset.GetCachedAttribute().ToDouble(), plugin.GetProductMultiParameters().Get(0).GetStoredPosition(),
                1e-9);

    std::unique_ptr<CustomPlugin> owner(NewProduct());
    CustomPlugin& other = *owner;
    other.Initialize();
    ZXMLNode values(ZString("preset"));
    values.SetAttribute(ZXMLKey(ZString("1")), ZVariant(preset.GetAttributeText("1", ZString())));
    other.ApplyPreset(values);
    EXPECT_NEAR(other.GetProductMultiParameters().Get(0).GetValueParameter().GetCurrentValue(),
                plugin.GetProductMultiParameters().Get(0).GetValueParameter().GetCurrentValue(), 1e-9);
    EXPECT_NEAR(other.GetProductMultiParameters().Get(1).GetValueParameter().GetCurrentValue(),
                other.GetProductMultiParameters().Get(1).DefaultValue, 1e-12)
        << "a value missing from the preset is the default";
}

TEST_F(CustomPluginTest, RandomizeMultiParametersMovesThePublicOnes)
{
    ZMultiParameterHost& mps = plugin.GetProductMultiParameters();
    std::vector<double> before;
    for (int32_t i = 0; i < mps.GetCount(); ++i)
        before.push_back(mps.Get(i).GetValueParameter().GetCurrentValue());
    plugin.RandomizeMultiParameters(ZString(), false);
    int32_t moved = 0;
    for (int32_t i = 0; i < mps.GetCount(); ++i)
    {
        const double now = mps.Get(i).GetValueParameter().GetCurrentValue();
        if (i >= 41)
            EXPECT_EQ(now, before[size_t(i)]) << "multiparameter " << i << " is not public";
        else
            moved += now != before[size_t(i)] ? 1 : 0;
    }
    EXPECT_GT(moved, 30);
    const double first = mps.Get(3).GetValueParameter().GetCurrentValue();
    plugin.RandomizeMultiParameters(ZString(), true);
    EXPECT_LE(std::fabs(mps.Get(3).GetValueParameter().GetCurrentValue() - first), 0.1 + 1e-9);
    EXPECT_THROW(plugin.RandomizeMultiParameters(ZString("Nope"), false), ZException);
}

TEST_F(CustomPluginTest, LoadColorsTakesTheDefinitionsMainColours)
{
    EXPECT_TRUE(plugin.LoadColors());
    const char* const expected[4] = {"666666FF", "CCCCCCFF", "333333FF", "999999FF"};
    for (int32_t n = 0; n < 4; ++n)
        EXPECT_EQ(
            plugin.GetColors().GetAttributeText(ZXMLKey(ZString("MainColor") + ZString::FromInteger(n)), ZString()),
            ZString(expected[n]))
            << n;
    EXPECT_EQ(plugin.GetColors().GetName(), ZString("D"));
    // The base class has no editor.
    testsupport::GainPlugin plain;
    EXPECT_FALSE(plain.LoadColors());
}

// The default state's 241 links, each reaching a parameter of its module or naming one it does not have, the six
// that switch the level stages of engines 2 and 3 with their engines (One, Three, Five): a stage whose engine is
// off would pass the engines' input on to the wet sum and so raise the dry signal; and the three by which Follow
// switches the Thickbox on and sets its Dynamics and its mode.
TEST_F(CustomPluginTest, TheDefaultStateHoldsItsLinks)
{
    int32_t links = 0;
    for (int32_t i = 0; i < plugin.GetProductMultiParameters().GetCount(); ++i)
        links += plugin.GetProductMultiParameters().Get(i).GetLinkCount();
    // Besides: one for each link switch and the second late stage's output balance and volume that Multiply sets
    // (ten) and the length of the stages Inertia gives the second transient module; less the two that named
    // parameters no module has (a Thickbox tone, a dynamic equaliser's amount) and the three by which Wet moved the
    // level stages of engines 1 to 3 (its change was about twice its text then). Tone's treble shelves of both late
    // stages (ten) and its equaliser low-passes (five) make it heard below its middle; Follow's mode replaces the
    // threshold it moved, which Dynamics now holds (one). Mode sets each step's early level, tap count and
    // high-pass in every engine (fifteen); pad 1's X widens the four engines it pans (four).
    EXPECT_EQ(links, 241 + 6 + 2 + 2 + 10 + 1 - 2 - 3 + 10 + 5 + 1 + 15 + 4);
}

// The links the default state gives the second late stage and the first early stage leave the default state's
// sound as it was: at every control's default each target keeps the value its module starts with (or the second
// late stage's, which is off). Moved, the second late stage follows the first, and the early reflections follow
// Time (decay), the second pad's height (width), Filter and Modulation.
TEST_F(CustomPluginTest, TheStagesFollowTheFirstLateStageAndKeepTheDefaultSound)
{
    struct Case
    {
        int32_t mp;
        const char* follower;
        const char* leader;  // its counterpart in the first late stage, or null
    };
    const Case cases[] = {
        {13, " - Late reflections 2 - Cross", " - Late reflections 1 - Cross"},
        {14, " - Late reflections 2 - Widening", " - Late reflections 1 - Widening"},
        {15, " - Late reflections 2 - Length", " - Late reflections 1 - Length"},
        {16, " - Late reflections 2 - Size", " - Late reflections 1 - Size"},
        {17, " - Late reflections 2 - Dampening High - Frequency",
         " - Late reflections 1 - Dampening High - Frequency"},
        {22, " - Late reflections 2 - Low-pass - Frequency", " - Late reflections 1 - Low-pass - Frequency"},
        {23, " - Late reflections 2 - Modulation - Depth", " - Late reflections 1 - Modulation - Depth"},
        {29, " - Late reflections 2 - Low-pass - Q", " - Late reflections 1 - Low-pass - Q"},
        {30, " - Late reflections 2 - Designer - Param 1", " - Late reflections 1 - Designer - Param 1"},
        {34, " - Late reflections 2 - High-pass - Frequency", " - Late reflections 1 - High-pass - Frequency"},
        {14, " - Early reflections 1 - Widening", nullptr},
        {15, " - Early reflections 1 - Decay", nullptr},
        {23, " - Early reflections 1 - Modulation - Depth", nullptr}};
    // Modulation starts at 0: its stages are switched on, and nothing modulates until the control moves.
    const auto holdsTheModulesValue = [](const Case& c) { return c.mp != 23; };
    reverbtest::Rig rig;
    ZDeepverbPlugin& fresh = *rig.plugin;
    for (const Case& c : cases)
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(c.mp);
        const double initial = mp.GetValueParameter().GetCurrentValue();
        for (double x : {0.0, 0.3, 1.0})
        {
            mp.GetValueParameter().SetBoth(x);
            mp.UpdateTargets(false, true);
            for (int32_t engine = 1; engine <= 5 && c.leader != nullptr; ++engine)
            {
                EXPECT_DOUBLE_EQ(EngineParameter(plugin, engine, c.follower).GetNormalized(),
                                 EngineParameter(plugin, engine, c.leader).GetNormalized())
                    << mp.Name.ToUTF8String() << " at " << x << ": engine " << engine << c.follower;
            }
        }
        // Back at the default, an early stage's target holds the value of a module that no link has moved.
        mp.GetValueParameter().SetBoth(mp.DefaultValue);
        mp.UpdateTargets(false, true);
        if (c.leader == nullptr)
        {
            const int32_t row = fresh.FindParameterIndex(ZString(c.follower + 3));
            ASSERT_GE(row, 0) << c.follower;
            for (int32_t engine = 1; engine <= 5; ++engine)
                EXPECT_NEAR(EngineParameter(plugin, engine, c.follower).GetNormalized(),
                            holdsTheModulesValue(c) ? fresh.GetParameter(row)->GetNormalized() : 0.0, 1e-12)
                    << "engine " << engine << c.follower;
        }
        mp.GetValueParameter().SetBoth(initial);
        mp.UpdateTargets(false, true);
    }
    // Time lengthens the early decay as it lengthens the late one.
    ZMultiParameter& time = plugin.GetProductMultiParameters().Get(15);
    time.GetValueParameter().SetBoth(0.8);
    time.UpdateTargets(false, true);
    EXPECT_GT(EngineParameter(plugin, 1, " - Early reflections 1 - Decay").GetNormalized(),
              fresh.GetParameter(fresh.FindParameterIndex(ZString("Early reflections 1 - Decay")))->GetNormalized());
}

// The public controls show their units and choices and take them back as typed: the text of a value read back
// gives the same text.
TEST_F(CustomPluginTest, PublicControlsShowTheirUnitsAndTakeThemBack)
{
    struct Case
    {
        int32_t mp;
        double x;
        const char* text;
    };
    const Case cases[] = {{15, 0.4, "1.71 s"},
                          {15, 0.0, "0.17 s"},
                          {15, 1.0, "4.99 s"},
                          {26, 0.5, "100.0%"},
                          {21, 0.5, "8.1 ms"},
                          {17, 0.5, "1783 Hz"},
                          {10, 0.0, "Direct"},
                          {10, 1.0, "Reverb 1"},
                          {1, 0.0, "Off"},
                          {1, 1.0, "On"},
                          {39, 1.0, "On"},
                          {32, 0.0, "-12.0 semitones"},
                          {31, 1.0, "+12.0 semitones"},
                          {24, 0.0, "-100.0%"},
                          {0, 1.0, "0.00 dB"}};
    for (const Case& c : cases)
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(c.mp);
        EXPECT_EQ(mp.ValueToText(c.x).ToUTF8String(), c.text) << mp.Name.ToUTF8String() << " at " << c.x;
    }
    // Typed values, with or without a space before the unit.
    ZMultiParameter& time = plugin.GetProductMultiParameters().Get(15);
    for (const char* typed : {"2.5 s", "2.5s", "2.50"})
        EXPECT_EQ(time.ValueToText(time.TextToValue(ZString(typed))).ToUTF8String(), "2.50 s") << typed;
    EXPECT_NEAR(time.TextToValue(ZString("1.7052 s")), 0.4, 1e-4);  // 1.70523 s exactly
    // The law's inverse takes the shortest lines' share back too: a typed short time reads as typed.
    for (const char* typed : {"0.20 s", "0.30 s", "0.50 s"})
        EXPECT_EQ(time.ValueToText(time.TextToValue(ZString(typed))).ToUTF8String(), typed) << typed;
    ZMultiParameter& pitch = plugin.GetProductMultiParameters().Get(32);
    EXPECT_NEAR(pitch.TextToValue(ZString("+6 semitones")), 0.75, 1e-12);
    ZMultiParameter& predelay = plugin.GetProductMultiParameters().Get(21);
    EXPECT_EQ(predelay.ValueToText(predelay.TextToValue(ZString("41 ms"))).ToUTF8String(), "41 ms");
    // Every stepped control (switches and Mode) takes each of its steps back as it reads: "On" typed is on.
    int32_t stepped = 0;
    for (int32_t i = 0; i < plugin.GetHostParameterCount(); ++i)
    {
        ZMultiParameter& mp = plugin.GetProductMultiParameters().Get(i);
        const int32_t n = mp.StepCount.GetCurrentValue();
        if (n < 2)
            continue;
        ++stepped;
        for (int32_t k = 0; k < n; ++k)
        {
            const double step = double(k) / double(n - 1);
            const ZString text = mp.ValueToText(step);
            EXPECT_NEAR(mp.TextToValue(text), step, 1e-6) << mp.Name.ToUTF8String() << " " << text.ToUTF8String();
        }
    }
    EXPECT_EQ(stepped, 10);  // the nine switches and Mode
}

namespace custompluginpresetidtest
{
// A product with the further preset ID "Late" over multiparameters 1, 3 and 5 and the second volume and
// panorama module.
std::unique_ptr<CustomPlugin> NewProductWithLateID()
{
    std::unique_ptr<CustomPlugin> plugin(NewProduct());
    ZXMLNode& id = plugin->GetProductDefinition().AppendChild(ZString("presetid"));
    id.SetAttribute("name", ZVariant(ZString("Late")));
    id.SetAttribute("Modules", ZVariant(ZString("Volume & Panorama 2")));
    id.GetValue() = ZVariant(ZString("1, 3,5"));
    plugin->Initialize();
    return plugin;
}

// The first parameter of the Late ID's module (not of its slot) in the product's table that no multiparameter
// drives.
ZParameter* ModuleParameter(CustomPlugin& plugin)
{
    const ZAudioPlugin* module = (*plugin.GetProductDefinition().GetPresetIDModules()[0])[0]->module;
    for (int32_t row = 0; row < plugin.GetParameterCount(); ++row)
        if (plugin.GetParameter(row)->GetOwner() == module && !plugin.IsParameterModulated(row))
            return plugin.GetParameter(row);
    return nullptr;
}

// The same product with a further ID "Late" over multiparameters only.
std::unique_ptr<CustomPlugin> NewProductWithPlainLateID()
{
    std::unique_ptr<CustomPlugin> plugin(NewProduct());
    ZXMLNode& id = plugin->GetProductDefinition().AppendChild(ZString("presetid"));
    id.SetAttribute("name", ZVariant(ZString("Late")));
    id.GetValue() = ZVariant(ZString("1, 3,5"));
    plugin->Initialize();
    return plugin;
}

double Current(CustomPlugin& plugin, int32_t mp)
{
    return plugin.GetProductMultiParameters().Get(mp).GetValueParameter().GetCurrentValue();
}
}  // namespace custompluginpresetidtest

TEST(CustomPluginPresetIDs, APresetOfAFurtherIDHoldsItsMultiparametersAndModules)
{
    using namespace custompluginpresetidtest;
    std::unique_ptr<CustomPlugin> owner = NewProductWithLateID();
    CustomPlugin& plugin = *owner;
    ZMultiParameterHost& mps = plugin.GetProductMultiParameters();
    for (int32_t i : {0, 1, 2, 4})
        mps.Get(i).GetValueParameter().SetNormalized(0.9);
    ZParameter* pan = ModuleParameter(plugin);
    ASSERT_NE(pan, nullptr);
    const double panDefault = pan->GetNormalized();
    pan->SetNormalized(panDefault > 0.5 ? 0.1 : 0.9);
    const double panStored = pan->GetNormalized();

    ZXMLNode preset(ZString("preset"));
    SetPresetTree(preset, true);
    plugin.StorePresets(preset, ZString("late"));
    for (const char* key : {"1", "3", "5"})
        EXPECT_TRUE(preset.HasAttribute(ZXMLKey(key))) << key;
    for (const char* key : {"2", "4", "41"})
        EXPECT_FALSE(preset.HasAttribute(ZXMLKey(key))) << key;
    ASSERT_NE(preset.FindSubItem(ZString("Volume & Panorama 2")), nullptr);
    EXPECT_EQ(preset.FindSubItem(ZString("Presets")), nullptr) << "only the main ID's preset names the others";

    // Applied to a fresh instance: the ID's multiparameters and module change, the others stay.
    std::unique_ptr<CustomPlugin> otherOwner = NewProductWithLateID();
    CustomPlugin& other = *otherOwner;
    const double secondBefore = Current(other, 1);
    preset.RemoveAttribute("5");
    other.ApplyPreset(preset, ZString("Late"));
    EXPECT_NEAR(Current(other, 0), Current(plugin, 0), 1e-9);
    EXPECT_NEAR(Current(other, 2), Current(plugin, 2), 1e-9);
    EXPECT_NEAR(Current(other, 4), other.GetProductMultiParameters().Get(4).DefaultValue, 1e-12)
        << "a value missing from the preset is the default";
    EXPECT_EQ(Current(other, 1), secondBefore) << "not the ID's";
    ZParameter* otherPan = ModuleParameter(other);
    ASSERT_NE(otherPan, nullptr);
    EXPECT_NEAR(otherPan->GetNormalized(), panStored, 1e-9);
    EXPECT_NEAR(other.GetProductDefinition().GetSlotValues(other.GetProductDefinition().GetActiveSlot())[0],
                mps.Get(0).GetStoredPosition(), 1e-9)
        << "the loaded values become the active slot's";

    EXPECT_THROW(plugin.StorePresets(preset, ZString("Early")), ZException);
    EXPECT_THROW(other.ApplyPreset(preset, ZString("Early")), ZException);
}

TEST(CustomPluginPresetIDs, TheMainPresetNamesTheFurtherIDsCurrentPresets)
{
    using namespace custompluginpresetidtest;
    std::unique_ptr<CustomPlugin> owner = NewProductWithPlainLateID();
    CustomPlugin& plugin = *owner;
    ZPluginDefinition& d = plugin.GetProductDefinition();
    plugin.GetProductMultiParameters().Get(1).GetValueParameter().SetNormalized(0.2);
    plugin.SavePresetFile(ZString("Rooms"), ZString("Small"), ZString("Late"));
    EXPECT_EQ(d.GetPresetFolders(0)[1], ZString("Rooms"));
    EXPECT_EQ(plugin.GetPresetByIDChecked(ZString("Late")), ZString("Small"));
    const ZString latePath = plugin.GetPresetFileName(ZString("Rooms"), ZString("Small"), ZString("late"));
    EXPECT_GE(latePath.Find(ZString("@Late")), 0) << latePath.ToUTF8String();

    ZXMLNode main(ZString("preset"));
    SetPresetTree(main, true);
    plugin.StorePresets(main, ZString());
    for (int32_t i = 1; i <= 41; ++i)
        EXPECT_TRUE(main.HasAttribute(ZXMLKey(ZString::FromInteger(i)))) << i;
    ZXMLNode* presets = main.FindSubItem(ZString("Presets"));
    ASSERT_NE(presets, nullptr);
    ZXMLNode* late = presets->FindSubItem(ZString("Late"));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->GetValue().ToString(), ZString("Rooms"));
    EXPECT_EQ(late->GetAttributeText("name", ZString()), ZString("Small"));

    // The main preset's file gives the further ID its current preset back when it loads.
    plugin.SavePresetFile(ZString(), ZString("Everything"), ZString());
    d.GetPresetFolders(0)[1] = ZString("Other");
    d.GetPresetNames(0)[1] = ZString("Else");
    plugin.GetProductMultiParameters().Get(1).GetValueParameter().SetNormalized(0.7);
    plugin.LoadPresetFile(ZString());
    EXPECT_EQ(d.GetPresetFolders(0)[1], ZString("Rooms"));
    EXPECT_EQ(d.GetPresetNames(0)[1], ZString("Small"));

    // The Late file applies Late's values.
    plugin.GetProductMultiParameters().Get(0).GetValueParameter().SetNormalized(0.95);
    const double saved = plugin.GetProductMultiParameters().Get(0).GetStoredPosition();
    plugin.SavePresetFile(ZString("Rooms"), ZString("Small"), ZString("Late"));
    plugin.GetProductMultiParameters().Get(0).GetValueParameter().SetNormalized(0.05);
    plugin.LoadPresetFile(ZString("Late"));
    EXPECT_NEAR(plugin.GetProductMultiParameters().Get(0).GetStoredPosition(), saved, 1e-9);
}

TEST(CustomPluginPresetIDs, AMainPresetWhoseFurtherFolderLeavesThePresetFolderIsRefusedWhole)
{
    using namespace custompluginpresetidtest;
    std::unique_ptr<CustomPlugin> owner = NewProductWithPlainLateID();
    CustomPlugin& plugin = *owner;
    ZPluginDefinition& d = plugin.GetProductDefinition();
    plugin.SavePresetFile(ZString(), ZString("Bad"), ZString());
    const ZString path = plugin.GetPresetFileName(ZString(), ZString("Bad"), ZString());
    ZXMLNode root;
    ZXMLDocument::LoadFromFile(root, path);
    root.SubItem(ZString("Presets")).SubItem(ZString("Late")).GetValue() = ZVariant(ZString("../../etc"));
    root.SetAttribute(ZXMLKey("1"), ZVariant(ZString("0.0100000000")));
    ZXMLDocument::SaveXMLTextToFile(root, path, false);
    const double before = Current(plugin, 0);
    try
    {
        plugin.LoadPresetFile(ZString());
        ADD_FAILURE() << "accepted";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Invalid preset folder: ../../etc"));
    }
    EXPECT_EQ(Current(plugin, 0), before);
    EXPECT_EQ(d.GetPresetFolders(0)[1], ZString());
}

// A preset ID's modules are children named by their ids; the slots' ids hold blanks and "&", which XML text
// cannot carry as element names: saving that ID's preset file fails with the writer's message, writes no file
// and keeps the ID's current preset.
TEST(CustomPluginPresetIDs, AFileThatCannotHoldAModuleIdIsNotWritten)
{
    using namespace custompluginpresetidtest;
    std::unique_ptr<CustomPlugin> owner = NewProductWithLateID();
    CustomPlugin& plugin = *owner;
    const ZString path = plugin.GetPresetFileName(ZString("Rooms"), ZString("Wide"), ZString("Late"));
    try
    {
        plugin.SavePresetFile(ZString("Rooms"), ZString("Wide"), ZString("Late"));
        ADD_FAILURE() << "written";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Element name 'Volume & Panorama 2' cannot be written to a document."));
    }
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(plugin.GetPresetByIDChecked(ZString("Late")), ZString("INIT"));
    EXPECT_EQ(plugin.GetProductDefinition().GetPresetFolders(0)[1], ZString());
}
