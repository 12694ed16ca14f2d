// The host's program calls reach the product's presets: VST 2 numPrograms and the program opcodes, the VST 3 program
// list with its program change parameter. A program chosen sounds as the same preset loaded through the preset
// manager, bit for bit, and the current preset travels with the state.
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/io/files/ZSystemFolders.h"
#include "platform/vst2/ZVst2Interface.h"
#include "product/CustomPlugin.h"
#include "tests/product/ZProductHostRender.h"
#include "tests/support/ZSystemRootSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using hostrender::Channels;
using hostrender::Narrow;

namespace
{
// The factory presets' names in the table's order (the document's).
std::vector<std::string> FactoryNames()
{
    // A file that can't be opened gives an empty text and so no names, which the size check in
    // SetUp then reports.
    std::ifstream in(AUROVANE_FACTORY_PRESET_TABLE);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    // Matches a table row that starts at the very beginning of a line with a brace, a quoted name,
    // a comma and another brace; the first group is the name. Indented rows don't match. The
    // expression and the text are both named variables because the iterator refers to them
    // throughout the loop.
    const std::regex start(R"re(\n\{"([^"]+)", \{)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), start); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// A host's component handler that keeps the restart flags it is sent.
class RestartRecorder final : public platform::vst3::HostObject<platform::vst3::IComponentHandler>
{
public:
    RestartRecorder() : HostObject(platform::vst3::kIID_IComponentHandler) {}
    platform::vst3::tresult beginEdit(platform::vst3::ParamID) override { return platform::vst3::kResultOk; }
    platform::vst3::tresult performEdit(platform::vst3::ParamID, platform::vst3::ParamValue) override
    {
        return platform::vst3::kResultOk;
    }
    platform::vst3::tresult endEdit(platform::vst3::ParamID) override { return platform::vst3::kResultOk; }
    platform::vst3::tresult restartComponent(platform::vst3::int32 restart) override
    {
        // Flags from several calls are gathered, so a test checks for a bit with a mask whatever
        // else was sent.
        flags |= restart;
        return platform::vst3::kResultOk;
    }
    platform::vst3::int32 flags = 0;
};

// A host's component handler that also takes unit and program-list notices.
class UnitRecorder final : public platform::vst3::IComponentHandler, public platform::vst3::IUnitHandler
{
public:
    platform::vst3::tresult queryInterface(const platform::vst3::TUID iid, void** obj) override
    {
        using namespace platform::vst3;
        *obj = nullptr;
        // Both base interfaces carry the common base of their own, so a request for it needs one
        // fixed answer; the component handler's side is used. The unit handler has to be asked for
        // separately, which is how a plug-in learns that this host has one.
        if (kIID_IComponentHandler.Matches(iid) || kIID_FUnknown.Matches(iid))
            *obj = static_cast<IComponentHandler*>(this);
        else if (kIID_IUnitHandler.Matches(iid))
            *obj = static_cast<IUnitHandler*>(this);
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    // The object lives on the test's stack, so its reference count is a constant and release never
    // deletes it. A test must detach it from the controller before it goes out of scope.
    platform::vst3::uint32 addRef() override { return 1; }
    platform::vst3::uint32 release() override { return 1; }
    platform::vst3::tresult beginEdit(platform::vst3::ParamID) override { return platform::vst3::kResultOk; }
    platform::vst3::tresult performEdit(platform::vst3::ParamID, platform::vst3::ParamValue) override
    {
        return platform::vst3::kResultOk;
    }
    platform::vst3::tresult endEdit(platform::vst3::ParamID) override { return platform::vst3::kResultOk; }
    platform::vst3::tresult restartComponent(platform::vst3::int32 restart) override
    {
        flags |= restart;
        return platform::vst3::kResultOk;
    }
    platform::vst3::tresult notifyUnitSelection(platform::vst3::UnitID) override { return platform::vst3::kResultOk; }
    platform::vst3::tresult notifyProgramListChange(platform::vst3::ProgramListID list,
                                                    platform::vst3::int32 program) override
    {
        // Each notice is kept in order, so a test can count them as well as read the last one.
        notices.push_back({list, program});
        return platform::vst3::kResultOk;
    }
    platform::vst3::int32 flags = 0;
    std::vector<std::pair<platform::vst3::ProgramListID, platform::vst3::int32>> notices;
};

// Lays the factory bank where the all-users copy is read and removes the user's own document.
struct ProductPrograms : ::testing::Test
{
    void SetUp() override
    {
        testsupport::Sandbox::Instance();
        // A document left from an earlier run would put its presets in place of the bank's.
        // Removing one that isn't there is no error.
        std::filesystem::remove_all(UserDocument());
        std::filesystem::create_directories(shared.parent_path());
        std::filesystem::copy_file(AUROVANE_FACTORY_PRESETS, shared, std::filesystem::copy_options::overwrite_existing);
        names = FactoryNames();
        // The tests pick programs up to index 6 and divide by the count less one, so a short or
        // empty list must stop here.
        ASSERT_GE(names.size(), 10u);
        input.assign(2, std::vector<float>(6000, 0.0f));
        // A single full-scale sample in both channels; whatever follows it in the output comes
        // from the plug-in. The 6000 samples make 12 blocks of 512, the last one with 368.
        input[0][0] = input[1][0] = 1.0f;
    }
    void TearDown() override
    {
        // Tests rename, store and delete presets, so both documents go and the next test starts
        // from the factory bank again.
        std::filesystem::remove(shared);
        std::filesystem::remove_all(UserDocument());
    }
    static std::string UserDocument() { return GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets"; }
    // Throws if the plug-in behind the adapter is of another type, instead of handing out a wrong
    // reference.
    static CustomPlugin& ProductOf(ZAudioPlugin& plugin) { return dynamic_cast<CustomPlugin&>(plugin); }

    // An impulse through a started VST 2 instance.
    Channels RenderVst2(hostrender::Vst2Plugin& plugin)
    {
        // Expects an opened instance that isn't running yet, and leaves it running for its
        // destructor to stop. The spec's default block of 512 is the size the tests give to Open.
        plugin.Resume();
        hostrender::RenderSpec spec;
        spec.input = &input;
        return hostrender::RenderBlocks(spec, [&](int32_t, float** in, float** out, int32_t n)
                                        { plugin.Process(in, out, n); });
    }
    // The same preset loaded by the manager itself.
    Channels RenderVst2FromManager(int32_t program)
    {
        hostrender::Vst2Plugin plugin;
        plugin.Open(48000.0, 512);
        ZPresetManager& manager =
            ProductOf(ZAudioPluginVSTAdapter::FromEffect(plugin.Effect())->GetPlugin()).GetPresetManager();
        // The manager has to read the documents before its list can be collected. An entry's place
        // in that flat list is the program number a host uses, so the same index fits both ways of
        // loading.
        manager.LoadXML();
        EXPECT_TRUE(manager.ApplyPreset(*manager.CollectFlatList(true)[size_t(program)], nullptr));
        return RenderVst2(plugin);
    }

    // Set when the fixture is constructed, before SetUp runs, so asking for the sandbox here
    // already creates it.
    const std::filesystem::path shared =
        testsupport::Sandbox::Instance().Root() / "usr/local/share/Tallowby/Aurovane.presets";
    std::vector<std::string> names;
    Channels input;
};
}  // namespace

TEST_F(ProductPrograms, Vst2ProgramsAreThePresetsAndAChosenOneSoundsAsThePreset)
{
    hostrender::Vst2Plugin plugin;
    ASSERT_TRUE(plugin.Valid());
    plugin.Open(48000.0, 512);
    // The count is read after Open and straight from the effect's structure, where a VST 2 host
    // finds it.
    EXPECT_EQ(plugin.Effect()->numPrograms, int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
    {
        char text[32] = {};
        EXPECT_EQ(plugin.Dispatch(vst2::effGetProgramNameIndexed, int32_t(i), 0, text), 1);
        // VST 2 allows 24 bytes for a program name with its terminator, so longer names arrive cut
        // to 23 characters.
        EXPECT_EQ(std::string(text), names[i].substr(0, 23));
    }
    // Filled beforehand, so an empty string afterwards shows that the call cleared the buffer. The
    // index asked for is one past the last program.
    char none[32] = "x";
    EXPECT_EQ(plugin.Dispatch(vst2::effGetProgramNameIndexed, int32_t(names.size()), 0, none), 0);
    EXPECT_STREQ(none, "");
    EXPECT_EQ(plugin.Dispatch(vst2::effGetProgram), 0);

    const int32_t program = 3;
    plugin.Dispatch(vst2::effSetProgram, 0, program);
    EXPECT_EQ(plugin.Dispatch(vst2::effGetProgram), program);
    char name[32] = {};
    plugin.Dispatch(vst2::effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::string(name), names[size_t(program)].substr(0, 23));
    // Outside the list nothing changes.
    plugin.Dispatch(vst2::effSetProgram, 0, 9999);
    // Both the value far above the list and the negative one must leave program 3 current.
    plugin.Dispatch(vst2::effSetProgram, 0, -1);
    EXPECT_EQ(plugin.Dispatch(vst2::effGetProgram), program);

    // Saved before the render, so the state holds the chosen program and nothing that processing
    // might add.
    const hostrender::Bytes state = plugin.Save();
    const Channels chosen = RenderVst2(plugin);
    const Channels loaded = RenderVst2FromManager(program);
    ASSERT_EQ(chosen.size(), loaded.size());
    // Exact equality is fair because both renders use a new instance with the same rate, block
    // size and input. Comparing inside EXPECT_TRUE keeps a failure from printing thousands of
    // samples.
    EXPECT_TRUE(chosen == loaded) << "program " << program << " and its preset loaded by the manager differ";
    // Two silent renders would also be equal, so the output must carry some energy.
    EXPECT_GT(hostrender::Energy(chosen, 0, int32_t(input[0].size())), 0.0);

    // The current preset comes back with the state; a state without one has none.
    hostrender::Vst2Plugin restored;
    restored.Open(48000.0, 512);
    // This instance never received a program call: its program number and name can only come from
    // the state.
    ASSERT_TRUE(restored.Load(state));
    EXPECT_EQ(restored.Dispatch(vst2::effGetProgram), program);
    char restoredName[32] = {};
    restored.Dispatch(vst2::effGetProgramName, 0, 0, restoredName);
    EXPECT_EQ(std::string(restoredName), names[size_t(program)].substr(0, 23));
    hostrender::Vst2Plugin fresh;
    fresh.Open(48000.0, 512);
    // The fresh instance never chose a program. Loading its state over one that has a current
    // preset must remove that preset's name, not merely leave it alone.
    ASSERT_TRUE(restored.Load(fresh.Save()));
    char cleared[32] = "x";
    restored.Dispatch(vst2::effGetProgramName, 0, 0, cleared);
    EXPECT_STREQ(cleared, "");
}

TEST_F(ProductPrograms, Vst2RenamesTheCurrentPresetInTheUsersDocumentOnly)
{
    // Compared after the rename to show that the all-users copy wasn't rewritten.
    const auto sharedSize = std::filesystem::file_size(shared);
    hostrender::Vst2Plugin plugin;
    plugin.Open(48000.0, 512);
    char unnamed[] = "No current preset";
    // With no current preset there is nothing to rename, so the user's document must not even be
    // created.
    plugin.Dispatch(vst2::effSetProgramName, 0, 0, unnamed);
    EXPECT_FALSE(std::filesystem::exists(UserDocument()));

    plugin.Dispatch(vst2::effSetProgram, 0, 1);
    // A host's buffer holds 24 bytes: what lies beyond is never read.
    char longName[] = "A name far longer than a program name may be";
    plugin.Dispatch(vst2::effSetProgramName, 0, 0, longName);
    ASSERT_TRUE(std::filesystem::exists(UserDocument()));
    EXPECT_EQ(std::filesystem::file_size(shared), sharedSize);
    char text[32] = {};
    plugin.Dispatch(vst2::effGetProgramNameIndexed, 1, 0, text);
    // The first 23 characters, the last of which is the space after "than". The list and the
    // current name must both show it.
    EXPECT_EQ(std::string(text), "A name far longer than ");
    plugin.Dispatch(vst2::effGetProgramName, 0, 0, text);
    EXPECT_EQ(std::string(text), "A name far longer than ");
    // Renaming must not move the selection.
    EXPECT_EQ(plugin.Dispatch(vst2::effGetProgram), 1);

    // Another instance reads the renamed preset from the user's document.
    hostrender::Vst2Plugin other;
    // Opened after the rename was written, so it finds the new name through the document and not
    // through shared memory of the first instance's manager.
    other.Open(48000.0, 512);
    other.Dispatch(vst2::effGetProgramNameIndexed, 1, 0, text);
    EXPECT_EQ(std::string(text), "A name far longer than ");
    other.Dispatch(vst2::effGetProgramNameIndexed, 2, 0, text);
    // The neighbouring entry keeps its factory name: the rename touched one preset only.
    EXPECT_EQ(std::string(text), names[2].substr(0, 23));
}

TEST_F(ProductPrograms, Vst3ProgramListNamesThePresetsAndItsParameterLoadsThem)
{
    using namespace platform::vst3;
    hostrender::Vst3Plugin plugin;
    ASSERT_TRUE(plugin.Valid());
    plugin.Initialize();
    // The adapter also implements the unit interface; the list and its names are asked for there
    // and not through the controller.
    auto& units = static_cast<IUnitInfo&>(plugin.Adapter());
    const int32_t n = int32_t(names.size());
    ProgramListInfo list{};
    ASSERT_EQ(units.getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, ProgramListID(ZAudioPluginVST3Adapter::kProgramListId));
    EXPECT_EQ(list.programCount, n);
    UnitInfo root{};
    ASSERT_EQ(units.getUnitInfo(0, root), kResultOk);
    // The root unit must point at the list, since that link is how a host connects the two.
    EXPECT_EQ(root.programListId, list.id);
    for (int32_t i = 0; i < n; ++i)
    {
        String128 text = {};
        EXPECT_EQ(units.getProgramName(list.id, i, text), kResultOk);
        // Names arrive whole here, because the VST 3 field has room for 128 units against 24 bytes
        // in VST 2.
        EXPECT_EQ(Narrow(text), names[size_t(i)]);
    }
    String128 beyond = {};
    // The valid indices run from 0 to n - 1, so n is the first one refused.
    EXPECT_EQ(units.getProgramName(list.id, n, beyond), kResultFalse);

    // The program change parameter: one step a program, the names as its texts.
    IEditController& controller = plugin.Controller();
    ParameterInfo program{};
    bool found = false;
    // The loop ends as soon as the parameter is found, so that program still holds its description
    // and not the next parameter's.
    for (int32 i = 0; i < controller.getParameterCount() && !found; ++i)
        found = controller.getParameterInfo(i, program) == kResultOk &&
                program.id == ZAudioPluginVST3Adapter::kProgramListId;
    ASSERT_TRUE(found);
    EXPECT_NE(program.flags & kIsProgramChange, 0);
    // Steps are the gaps between values: 11 programs need 10 steps.
    EXPECT_EQ(program.stepCount, n - 1);
    EXPECT_EQ(program.unitId, root.id);
    const int32_t chosen = 5;
    // A program's index divided by the number of steps: with 11 programs, program 5 lies at 0.5.
    const double value = double(chosen) / double(n - 1);
    // The list's id doubles as the parameter's id. Text expects a row, and IdOf passes any number
    // other than kBypass through unchanged.
    EXPECT_EQ(plugin.Text(int32_t(ZAudioPluginVST3Adapter::kProgramListId), value), names[size_t(chosen)]);
    ASSERT_EQ(controller.setParamNormalized(ZAudioPluginVST3Adapter::kProgramListId, value), kResultOk);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(ZAudioPluginVST3Adapter::kProgramListId), value);
    // Setting the value on the controller is enough to load the preset; no block has been
    // processed yet.
    EXPECT_EQ(ProductOf(plugin.Adapter().GetPlugin()).GetPresetManager().GetCurrentPreset().name.ToUTF8String(),
              names[size_t(chosen)]);
    // A preset loaded another way (the editor's arrows) makes the host read the values again: the program
    // parameter follows.
    RestartRecorder recorder;
    ASSERT_EQ(controller.setComponentHandler(&recorder), kResultOk);
    // Moves one preset on from the chosen one, so the value expected below is that of program 6.
    ASSERT_TRUE(ProductOf(plugin.Adapter().GetPlugin()).GetPresetManager().LoadAdjacentPreset(nullptr, 1));
    EXPECT_EQ(recorder.flags & kParamValuesChanged, kParamValuesChanged);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(ZAudioPluginVST3Adapter::kProgramListId),
                     double(chosen + 1) / double(n - 1));

    // It sounds as the preset the manager loads, and the parameter reaching the processor changes nothing.
    const auto render = [&](bool fromManager)
    {
        hostrender::Vst3Plugin instance;
        instance.Initialize();
        // The two ways differ only in who picks the preset. It happens before the set-up in both,
        // so the processing starts from the same point.
        if (fromManager)
        {
            ZPresetManager& manager = ProductOf(instance.Adapter().GetPlugin()).GetPresetManager();
            manager.LoadXML();
            EXPECT_TRUE(manager.ApplyPreset(*manager.CollectFlatList(true)[size_t(chosen)], nullptr));
        }
        else
            EXPECT_EQ(instance.Controller().setParamNormalized(ZAudioPluginVST3Adapter::kProgramListId, value),
                      kResultOk);
        EXPECT_EQ(instance.Setup(48000.0, 512, false), kResultOk);
        instance.Activate();
        hostrender::RenderSpec spec;
        spec.input = &input;
        ParameterChanges changes;
        return hostrender::RenderBlocks(spec,
                                        [&](int32_t b, float** in, float** out, int32_t frames)
                                        {
                                            changes.Clear();
                                            // In the second block the program parameter arrives at
                                            // the processor with 0.0, the value of the first
                                            // program. If the processor acted on it, this render
                                            // would depart from the manager's, which gets no such
                                            // change.
                                            if (!fromManager && b == 1)
                                                changes.Add(ZAudioPluginVST3Adapter::kProgramListId, 0, 0.0);
                                            instance.Process(in, out, frames,
                                                             changes.getParameterCount() > 0 ? &changes : nullptr);
                                        });
    };
    const Channels byProgram = render(false);
    EXPECT_TRUE(byProgram == render(true)) << "the program and its preset loaded by the manager differ";
    // Guards against both renders being equal because they are silent.
    EXPECT_GT(hostrender::Energy(byProgram, 0, int32_t(input[0].size())), 0.0);
}

// A preset stored or renamed through the manager (the presets window's operations) changes the host's program list:
// the host hears of the whole list's change and reads the program parameter again, whose steps follow the count.
TEST_F(ProductPrograms, Vst3HostsHearOfStoredAndRenamedPresetsInTheProgramList)
{
    using namespace platform::vst3;
    hostrender::Vst3Plugin plugin;
    ASSERT_TRUE(plugin.Valid());
    plugin.Initialize();
    UnitRecorder recorder;
    IEditController& controller = plugin.Controller();
    ASSERT_EQ(controller.setComponentHandler(&recorder), kResultOk);
    auto& units = static_cast<IUnitInfo&>(plugin.Adapter());
    // Asks the adapter anew at each call, so the tests below see the list as it is at that moment.
    const auto programCount = [&]
    {
        ProgramListInfo list{};
        EXPECT_EQ(units.getProgramListInfo(0, list), kResultOk);
        return list.programCount;
    };
    const auto programSteps = [&]
    {
        ParameterInfo info{};
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
            if (controller.getParameterInfo(i, info) == kResultOk && info.id == ZAudioPluginVST3Adapter::kProgramListId)
                return info.stepCount;
        // No step count is negative, so -1 can't pass for a real answer when the parameter is
        // missing.
        return -1;
    };
    const int32_t n = int32_t(names.size());
    ASSERT_EQ(programCount(), n);
    ZPresetManager& manager = ProductOf(plugin.Adapter().GetPlugin()).GetPresetManager();
    // Stored through the manager while the host's handler is attached, as the notices checked
    // below depend on it.
    manager.CreatePreset(nullptr, ZString("Mine"));
    EXPECT_EQ(programCount(), n + 1);
    // One step fewer than there are programs, and there are now n + 1 of them.
    EXPECT_EQ(programSteps(), n);
    String128 text = {};
    // The stored preset is appended, so the index that was refused before is now valid and the
    // factory presets keep their numbers.
    EXPECT_EQ(units.getProgramName(ZAudioPluginVST3Adapter::kProgramListId, n, text), kResultOk);
    EXPECT_EQ(Narrow(text), "Mine");
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].first, ProgramListID(ZAudioPluginVST3Adapter::kProgramListId));
    // This value in place of a program index says that the whole list changed, so the host reads
    // all the names again.
    EXPECT_EQ(recorder.notices[0].second, kAllProgramInvalid);
    // The values flag covers the program parameter's own value, the titles flag its new step
    // count. The mask leaves other flags out of the comparison.
    EXPECT_EQ(recorder.flags & (kParamValuesChanged | kParamTitlesChanged), kParamValuesChanged | kParamTitlesChanged);

    // A rename is a notice of its own; the count stays.
    manager.LoadXML();
    manager.RenamePreset(*manager.CollectFlatList(true)[0], ZString("First renamed"), ZString());
    // One more than before: a rename sends a single notice, and loading the documents sends none.
    EXPECT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(programCount(), n + 1);
    EXPECT_EQ(units.getProgramName(ZAudioPluginVST3Adapter::kProgramListId, 0, text), kResultOk);
    EXPECT_EQ(Narrow(text), "First renamed");
    // A host without a unit handler still reads the values and titles again.
    RestartRecorder plain;
    // From here on the unit recorder is no longer told anything; this handler answers for the
    // component handler interface alone.
    ASSERT_EQ(controller.setComponentHandler(&plain), kResultOk);
    manager.DeletePreset(*manager.CollectFlatList(true)[0]);
    // Deleting one of the n + 1 presets brings the count back to the factory's number.
    EXPECT_EQ(programCount(), n);
    EXPECT_EQ(plain.flags & kParamTitlesChanged, kParamTitlesChanged);
    // Both handlers were declared after the plug-in and are destroyed before it, so the controller
    // must let go of them first.
    ASSERT_EQ(controller.setComponentHandler(nullptr), kResultOk);
}

// VST 2 offers as many programs as there are presets after one is stored.
TEST_F(ProductPrograms, Vst2CountsAStoredPresetAsAProgram)
{
    hostrender::Vst2Plugin plugin;
    plugin.Open(48000.0, 512);
    const int32_t n = int32_t(names.size());
    ASSERT_EQ(plugin.Effect()->numPrograms, n);
    ZPresetManager& manager =
        ProductOf(ZAudioPluginVSTAdapter::FromEffect(plugin.Effect())->GetPlugin()).GetPresetManager();
    manager.CreatePreset(nullptr, ZString("Mine"));
    // The host reads this field directly, so the adapter has to update it in the existing
    // structure when the list grows.
    EXPECT_EQ(plugin.Effect()->numPrograms, n + 1);
    char text[32] = {};
    // The new preset takes the index after the last factory one.
    EXPECT_EQ(plugin.Dispatch(vst2::effGetProgramNameIndexed, n, 0, text), 1);
    EXPECT_STREQ(text, "Mine");
}

// With no preset anywhere both formats still offer one program, which loads nothing.
TEST_F(ProductPrograms, WithoutPresetsOneProgramIsOffered)
{
    // SetUp laid the bank and removed the user's document, so removing this file leaves no presets
    // at all.
    std::filesystem::remove(shared);
    hostrender::Vst2Plugin vst2;
    vst2.Open(48000.0, 512);
    // One and not zero: a host that expects a current program still has a valid index to ask for.
    EXPECT_EQ(vst2.Effect()->numPrograms, 1);
    char text[32] = {};
    EXPECT_EQ(vst2.Dispatch(vst2::effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_STREQ(text, "Default");
    const hostrender::Bytes before = vst2.Save();
    vst2.Dispatch(vst2::effSetProgram, 0, 0);
    // The saved bytes before and after are the same, which shows that choosing the placeholder
    // program alters neither a parameter nor the current preset.
    EXPECT_EQ(vst2.Save(), before);

    using namespace platform::vst3;
    hostrender::Vst3Plugin vst3;
    vst3.Initialize();
    auto& units = static_cast<IUnitInfo&>(vst3.Adapter());
    ProgramListInfo list{};
    ASSERT_EQ(units.getProgramListInfo(0, list), kResultOk);
    // VST 3 gives the same count and the same name as VST 2, so a host sees one list in both
    // formats.
    EXPECT_EQ(list.programCount, 1);
    String128 name = {};
    EXPECT_EQ(units.getProgramName(list.id, 0, name), kResultOk);
    EXPECT_EQ(Narrow(name), "Default");
}
