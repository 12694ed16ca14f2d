// The editor's shell buttons and parameter lock, clicked in the product's editor on the offscreen window system:
// A/B comparison and its copy, undo and redo, random, bypass told to the host, panic, oversampling, the layout
// switch, locks that keep their multiparameters through a preset, the builder's errors for them, and the main menu
// the "menu" button opens: its rows and every command.
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/files/ZFileSelector.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/views/ZInformationWindow.h"
#include "library/gui/controls/views/ZScroller.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/presets/dialogs/ZEditorEntries.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/presets/files/ZFileSelectionPanel.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZControlHelpWindow.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZEditorBuilder.h"
#include "library/gui/shell/ZMainMenu.h"
#include "library/gui/shell/ZSkinPresetSelector.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/window/ZClipboard.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "library/plugin/presets/ZSettingsFile.h"
#include "library/runtime/ZModule.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/product/ZEditorLayoutTestSupport.h"
#include "tests/product/ZOffscreenEditorTest.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZArgumentRecorder.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace shelltest
{
using editortest::ParseLayout;
using editortest::Text;

class ShellButtonsTest : public editortest::OffscreenEditorTest
{
protected:
    void SetUp() override
    {
        OffscreenEditorTest::SetUp();
        // An editor another test opened leaves its entries installed: each test here starts without them.
        RemoveEditorEntries();
    }
    void TearDown() override
    {
        if (window_ != nullptr && window_->HasNativeWindow())
            window_->CloseNativeWindow();
        window_.reset();
        OffscreenEditorTest::TearDown();
    }
    ZMultiParameter& Mp(int32_t i) { return Plugin().GetProductMultiParameters().Get(i); }
    double Value(int32_t i) { return Mp(i).GetValueParameter().GetNormalized(); }
    void SetValue(int32_t i, double v) { product_->SetControl(i, v); }

    // The editor of the definition (or of a layout), open in an offscreen window.
    ZCustomEditorWindow& Open(const char* layoutText = nullptr)
    {
        std::unique_ptr<ZXMLNode> layout = layoutText != nullptr ? ParseLayout(layoutText) : nullptr;
        window_ = std::make_unique<ZCustomEditorWindow>(Plugin(), Text("Aurovane"));
        window_->BuildGUI(layout.get());
        EXPECT_TRUE(window_->OpenNativeWindow(true));
        window_->ShowContents();
        Tick();
        return *window_;
    }
    ZSkinItemSwitch& Button(const char* name)
    {
        auto* button = dynamic_cast<ZSkinItemSwitch*>(window_->FindChild(Text(name)));
        EXPECT_NE(button, nullptr) << name;
        return *button;
    }
    // A left click in the middle of the button, then the tick that delivers its click event.
    void Click(const char* name, uint32_t keys = 0)
    {
        ZSkinItemSwitch& b = Button(name);
        const int32_t x = b.GetX() + b.GetWidth() / 2, y = b.GetY() + b.GetHeight() / 2;
        system_->InjectMouse(window_->GetNativeId(), ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left,
                             kModifierLeft | keys);
        system_->ProcessPendingMessages();
        system_->InjectMouse(window_->GetNativeId(), ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Left, keys);
        system_->ProcessPendingMessages();
        Tick();
        system_->AdvanceClock(1000);  // no double click with the next one
    }
    void Tick() { system_->AdvanceClock(root_->GetIntervalMs()); }

    std::unique_ptr<ZCustomEditorWindow> window_;
};

TEST_F(ShellButtonsTest, AAndBSwitchTheComparisonAndCopyFillsTheOtherSlot)
{
    const int32_t time = product_->ControlRow("Time");
    ASSERT_GE(time, 0);
    Open();
    ZPluginDefinition& d = *Plugin().GetDefinition();
    SetValue(time, 0.2);
    // The first switch gives B the same values; A's flag goes off, B's on.
    Click("a");
    EXPECT_EQ(d.GetActiveSlot(), 1);
    EXPECT_FALSE(d.GetSwitchA().Get());
    EXPECT_TRUE(d.GetSwitchB().Get());
    EXPECT_NEAR(Value(time), 0.2, 1e-9);
    SetValue(time, 0.7);
    // "b" toggles as "a" does: back to A and its value.
    Click("b");
    EXPECT_EQ(d.GetActiveSlot(), 0);
    EXPECT_TRUE(d.GetSwitchA().Get());
    EXPECT_NEAR(Value(time), 0.2, 1e-9);
    Click("a");
    EXPECT_NEAR(Value(time), 0.7, 1e-9);
    // Copy: B's values into A, so switching back keeps 0.7.
    Click("copyab");
    Click("a");
    EXPECT_EQ(d.GetActiveSlot(), 0);
    EXPECT_NEAR(Value(time), 0.7, 1e-9);
    // Ctrl and Alt belong to the settings files: no copy.
    SetValue(time, 0.4);
    Click("copyab", kModifierCtrl);
    Click("a");
    EXPECT_NEAR(Value(time), 0.7, 1e-9);
}

TEST_F(ShellButtonsTest, RandomMovesTheValuesAndUndoAndRedoTakeThemBackAndForth)
{
    Open("<p><control target='random' image='SwitchCopy' pos='0,0'/><control target='Undo' image='SwitchUndo' "
         "pos='100,0'/><control target='redo' image='SwitchRedo' pos='200,0'/><control target='undo2' "
         "image='SwitchUndo' pos='300,0'/></p>");
    const int32_t count = Plugin().GetPublicMultiCount();
    // Away from the defaults first, so that undo cannot pass by resetting.
    for (const int32_t i : {0, 5, 15, 20})
        SetValue(i, 0.31);
    std::vector<double> before(static_cast<size_t>(count)), after(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        before[size_t(i)] = Value(i);
    Click("random");
    int32_t moved = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        after[size_t(i)] = Value(i);
        moved += after[size_t(i)] != before[size_t(i)];
    }
    EXPECT_GT(moved, count / 2);
    // A name the table does not hold is a button that does nothing.
    Click("undo2");
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(Value(i), after[size_t(i)]) << i;
    Click("Undo");
    for (int32_t i = 0; i < count; ++i)
        EXPECT_NEAR(Value(i), before[size_t(i)], 1e-9) << i;
    Click("redo");
    for (int32_t i = 0; i < count; ++i)
        EXPECT_NEAR(Value(i), after[size_t(i)], 1e-9) << i;
    // With Ctrl, a small step: each value at most 0.1 away.
    Click("random", kModifierCtrl);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_LE(std::abs(Value(i) - after[size_t(i)]), 0.1 + 1e-9) << i;
}

TEST_F(ShellButtonsTest, BypassSetsTheFlagAndTellsTheHostAndPanicReportsTheLatency)
{
    Open();
    ASSERT_FALSE(Plugin().IsBypassed());
    Click("bypass");
    EXPECT_TRUE(Plugin().IsBypassed());
    EXPECT_EQ(product_->adapter.bypassSends, 1);
    Click("bypass");
    EXPECT_FALSE(Plugin().IsBypassed());
    EXPECT_EQ(product_->adapter.bypassSends, 2);
    const size_t reports = product_->adapter.latencies.size();
    Click("panic");
    EXPECT_EQ(product_->adapter.latencies.size(), reports + 1);
}

// The arrows step through the product's presets (the factory bank, read from the all-users copy), wrapping at both
// ends, and the selector between them names the one loaded; a state brings its current preset back.
TEST_F(ShellButtonsTest, ThePresetArrowsStepThroughThePresetsAndTheSelectorNamesTheCurrentOne)
{
    const std::filesystem::path shared =
        testsupport::Sandbox::Instance().Root() / "usr/local/share/Tallowby/Aurovane.presets";
    std::filesystem::create_directories(shared.parent_path());
    std::filesystem::copy_file(AUROVANE_FACTORY_PRESETS, shared, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets");
    ZPresetManager& manager = Plugin().GetPresetManager();
    manager.LoadXML();
    std::vector<std::string> names;
    for (ZXMLNode* preset : manager.CollectFlatList(true))
        names.push_back(preset->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String());
    ASSERT_GE(names.size(), 3u);
    const auto nameOf = [&](size_t k) { return names[k]; };

    Open();
    auto* selector = dynamic_cast<ZSkinPresetSelector*>(window_->FindChild(Text("presets")));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->GetShownName().ToUTF8String(), "");
    const std::vector<std::string> expected = {nameOf(0), nameOf(1), nameOf(0), nameOf(names.size() - 1), nameOf(0)};
    const char* const clicks[] = {"presetnext", "presetnext", "presetprev", "presetprev", "presetnext"};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        Click(clicks[i]);
        EXPECT_EQ(manager.GetCurrentPreset().name.ToUTF8String(), expected[i]) << "click " << i + 1;
        EXPECT_EQ(selector->GetShownName().ToUTF8String(), expected[i]) << "click " << i + 1;
    }
    // The values are the preset's: loading it again changes nothing.
    Click("presetnext");
    const auto values = [&]
    {
        std::vector<double> v;
        for (int32_t i = 0; i < Plugin().GetPublicMultiCount(); ++i)
            v.push_back(Value(i));
        return v;
    };
    const std::vector<double> stepped = values();
    manager.LoadXML();
    ASSERT_TRUE(manager.ApplyPreset(*manager.CollectFlatList(true)[1], nullptr));
    EXPECT_EQ(values(), stepped);
    ZBuffer state;
    ASSERT_TRUE(product_->adapter.SaveState(state));

    // Another preset current, then the state: the stepped one is back, and the selector shows it.
    Click("presetnext");
    ASSERT_EQ(manager.GetCurrentPreset().name.ToUTF8String(), nameOf(2));
    ASSERT_TRUE(product_->adapter.LoadState(state.GetData(), state.GetSize()));
    EXPECT_EQ(manager.GetCurrentPreset().name.ToUTF8String(), nameOf(1));
    EXPECT_EQ(selector->GetShownName().ToUTF8String(), nameOf(1));
    std::filesystem::remove(shared);
}

// A preset set of its own ("presetid"): its arrows step through its preset files, its selector names the current
// one, Alt-click randomises the set's values only, and the plug-in keeps the current preset while the editor is
// closed. The main set's selector shows the folder with "presetfoldersshow".
TEST_F(ShellButtonsTest, ASetsArrowsStepItsPresetFilesAndItsSelectorNamesThemAndRandomisesWithAlt)
{
    ZPluginDefinition& d = *Plugin().GetDefinition();
    d.AddPresetID(ZString("Tail"));
    auto list = std::make_unique<ZAlignedArray<int32_t>>();
    list->Add(0);
    list->Add(1);
    d.GetPresetIDMultiParameters().Add(list.release());
    d.GetPresetIDModules().Add(new ZOwnedPtrArray<ZPresetModuleEntry>());
    std::filesystem::remove_all(Plugin().GetPresetFolder(ZString("Tail")).ToUTF8String());
    for (const auto& [folder, name, value] :
         {std::tuple{"", "a", 0.1}, std::tuple{"", "b", 0.2}, std::tuple{"sub", "c", 0.3}})
    {
        SetValue(0, value);
        Plugin().SavePresetFile(ZString(folder), ZString(name), ZString("tail"));
    }
    const char* layout = "<p><control target='presets' presetid='tail' size='200,40' pos='0,0'/><control "
                         "target='presetprev' presetid='TAIL' image='ArrowBack' pos='0,50'/><control "
                         "target='presetnext' presetid='Tail' image='ArrowForward' pos='100,50'/></p>";
    Open(layout);
    auto* selector = dynamic_cast<ZSkinPresetSelector*>(window_->FindChild(Text("presets")));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->GetPresetID().ToUTF8String(), "Tail");
    EXPECT_EQ(selector->GetShownName().ToUTF8String(), "c");
    const std::string mainBefore = Plugin().GetPresetManager().GetCurrentPreset().name.ToUTF8String();
    struct Step
    {
        const char* button;
        const char* folder;
        const char* name;
        double value;
    };
    for (const Step& s : {Step{"presetnext", "", "a", 0.1}, Step{"presetnext", "", "b", 0.2},
                          Step{"presetnext", "sub", "c", 0.3}, Step{"presetprev", "", "b", 0.2}})
    {
        SetValue(0, 0.9);
        Click(s.button);
        EXPECT_EQ(Plugin().GetCurrentPresetFolder(ZString("Tail")).ToUTF8String(), s.folder) << s.name;
        EXPECT_EQ(Plugin().GetCurrentPresetName(ZString("Tail")).ToUTF8String(), s.name);
        EXPECT_EQ(selector->GetShownName().ToUTF8String(), s.name);
        EXPECT_NEAR(Value(0), s.value, 1e-6) << s.name;
    }
    // The main set's preset is not the set's.
    EXPECT_EQ(Plugin().GetPresetManager().GetCurrentPreset().name.ToUTF8String(), mainBefore);

    // Closed and opened again: the plug-in kept the set's current preset, and stepping goes on from it.
    window_->CloseNativeWindow();
    window_.reset();
    Open(layout);
    selector = dynamic_cast<ZSkinPresetSelector*>(window_->FindChild(Text("presets")));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->GetShownName().ToUTF8String(), "b");
    // The closed window's pause of input passes.
    system_->AdvanceClock(200);
    Click("presetnext");
    EXPECT_EQ(Plugin().GetCurrentPresetFolder(ZString("Tail")).ToUTF8String(), "sub");

    // Alt-click randomises the set's two values and nothing else; no window opens.
    const int32_t count = Plugin().GetPublicMultiCount();
    std::vector<double> before;
    for (int32_t i = 0; i < count; ++i)
        before.push_back(Value(i));
    const int32_t x = selector->GetX() + selector->GetWidth() / 2, y = selector->GetY() + selector->GetHeight() / 2;
    system_->InjectMouse(window_->GetNativeId(), ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left,
                         kModifierLeft | kModifierAlt);
    system_->InjectMouse(window_->GetNativeId(), ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Left, kModifierAlt);
    system_->ProcessPendingMessages();
    Tick();
    EXPECT_TRUE(Value(0) != before[0] || Value(1) != before[1]);
    for (int32_t i = 2; i < count; ++i)
        EXPECT_EQ(Value(i), before[size_t(i)]) << i;
    EXPECT_EQ(Plugin().GetPresetManager().GetPart(), nullptr);

    // The main set's selector with "presetfoldersshow": the folder before the name; a set's selector never.
    d.SetAttribute(ZXMLKey("presetfoldersshow"), ZVariant(ZString("1")));
    ZCurrentPreset& current = Plugin().GetPresetManager().GetCurrentPreset();
    current.id = ZString("Halls~Small~Warm");
    current.name = ZString("Warm");
    EXPECT_EQ(selector->GetShownName().ToUTF8String(), "c");
    window_->CloseNativeWindow();
    window_.reset();
    Open("<p><control target='presets' size='200,40' pos='0,0'/></p>");
    selector = dynamic_cast<ZSkinPresetSelector*>(window_->FindChild(Text("presets")));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->GetShownName().ToUTF8String(), "Halls/Small / Warm");
    current.id = ZString("Warm");
    EXPECT_EQ(selector->GetShownName().ToUTF8String(), "Warm");
    d.SetAttribute(ZXMLKey("presetfoldersshow"), ZVariant(ZString("0")));
    current.id = ZString("Halls~Small~Warm");
    EXPECT_EQ(selector->GetShownName().ToUTF8String(), "Warm");
    current.Clear();
}

TEST_F(ShellButtonsTest, TheOversamplingSwitchChoosesTwoToItsValueAndTheLayoutButtonSwitchesAtTheNextTick)
{
    Open("<p><control target='oversampling' type='switch' image='SwitchA' count='4' pos='0,0'/><control "
         "target='gui' image='SwitchB' pos='100,0'/></p>");
    const size_t reports = product_->adapter.latencies.size();
    Click("oversampling");
    EXPECT_EQ(Plugin().GetDefinition()->GetOversampling().Get(), 1);
    EXPECT_EQ(Plugin().GetChosenOversamplingFactor(), 2);
    EXPECT_GT(product_->adapter.latencies.size(), reports);
    Click("oversampling");
    EXPECT_EQ(Plugin().GetChosenOversamplingFactor(), 4);
    // The switch rebuilds the window from the definition's next layout (here the definition itself), at the tick
    // after the click: the click's own button is gone by then.
    ASSERT_EQ(window_->GetPlacements().size(), 2u);
    Click("gui");
    EXPECT_GT(window_->GetPlacements().size(), 2u);
    EXPECT_EQ(window_->FindChild(Text("gui")), nullptr);
    EXPECT_NE(window_->FindChild(Text("undo")), nullptr);
}

TEST_F(ShellButtonsTest, ALockKeepsItsMultiParametersThroughAPreset)
{
    Open();
    // The product's lock holds 1 to 7, 40 and 41 under the first one's flag.
    ZSkinItemSwitch& lock = Button("1,2,3,4,5,6,7,40,41");
    EXPECT_FALSE(Mp(0).PresetLockState);
    for (const int32_t k : {1, 2, 3, 4, 5, 6, 7, 40, 41})
        EXPECT_EQ(Mp(k - 1).PresetLockSource, &Mp(0).PresetLockState) << k;
    EXPECT_EQ(Mp(7).PresetLockSource, nullptr);
    Click("1,2,3,4,5,6,7,40,41");
    EXPECT_TRUE(Mp(0).PresetLockState);
    EXPECT_GE(lock.GetValueObject()->GetPosition(), 0.5);

    // A preset of other values leaves the locked ones (1: Wet; 8 is not locked).
    ZXMLNode preset;
    Plugin().StorePresets(preset, ZString());
    SetValue(0, 0.9);
    SetValue(7, 0.9);
    const double locked = Value(0);
    Plugin().ApplyPreset(preset, ZString());
    EXPECT_EQ(Value(0), locked);
    EXPECT_NE(Value(7), 0.9);
}

TEST_F(ShellButtonsTest, UndoAfterAPresetBringsBackTheValuesBeforeIt)
{
    ZXMLNode preset;
    Plugin().StorePresets(preset, ZString());
    for (const int32_t i : {0, 5, 15, 20})
        SetValue(i, 0.31);
    Plugin().ApplyPreset(preset, ZString());
    EXPECT_NE(Value(5), 0.31);
    Plugin().Undo();
    for (const int32_t i : {0, 5, 15, 20})
        EXPECT_NEAR(Value(i), 0.31, 1e-9) << i;
}

TEST_F(ShellButtonsTest, LocksAndPresetStepsRefuseWhatTheyCannotHold)
{
    EXPECT_EQ(BuildError("<p><control target='3,0' type='lock' image='SwitchLock' pos='0,0'/></p>"),
              "Error loading control 3,0 of type lock.\n\nError: Invalid lock multiparameter number 0.");
    EXPECT_EQ(BuildError("<p><control target='3,5x,99' type='lock' image='SwitchLock' pos='0,0'/></p>"),
              "Error loading control 3,5x,99 of type lock.\n\nError: Invalid lock multiparameter number 99.");
    EXPECT_EQ(BuildError("<p><control target='presetnext' presetid='nowhere' image='ArrowForward' pos='0,0'/></p>"),
              "Error loading control presetnext of type .\n\nError: Unknown preset ID.");
    // A lock over 3 and 5: 5 follows 3's flag.
    EXPECT_EQ(BuildError("<p><control target='3,5' type='lock' image='SwitchLock' pos='0,0'/></p>"), "no error");
    EXPECT_EQ(Mp(4).PresetLockSource, &Mp(2).PresetLockState);
}

// ---- The main menu ----

class MainMenuTest : public ShellButtonsTest
{
protected:
    void TearDown() override
    {
        // The switches written to GPU.xml would reach the next test's windows.
        std::error_code ignored;
        std::filesystem::remove(ZGUIConfiguration::GetFilePath().ToUTF8String(), ignored);
        GetGUIConfiguration().ResetToStartValues();
        ZAudioPlugin::SetGlobalSleepOnSilence(true);
        ShellButtonsTest::TearDown();
    }
    // The rows' values in order, -1 for a separator.
    std::vector<int64_t> Rows()
    {
        ZMainMenu menu(*window_);
        ZPopupMenu popup(window_.get(), Text("MainMenu"));
        menu.Build(popup);
        std::vector<int64_t> rows;
        for (int32_t i = 0; i < popup.GetItems().ItemCount(); ++i)
        {
            const ZMenuItem& item = *popup.GetItems().ItemAt(i);
            rows.push_back(item.IsSeparator() ? -1 : int64_t(item.GetValue()));
        }
        return rows;
    }
    // The caption markup of the row with the value.
    std::string Caption(int64_t value)
    {
        ZMainMenu menu(*window_);
        ZPopupMenu popup(window_.get(), Text("MainMenu"));
        menu.Build(popup);
        for (int32_t i = 0; i < popup.GetItems().ItemCount(); ++i)
            if (const ZMenuItem& item = *popup.GetItems().ItemAt(i);
                !item.IsSeparator() && int64_t(item.GetValue()) == value)
                return item.GetRowMarkup().ToUTF8String();
        return "";
    }
    void Perform(int32_t command)
    {
        ZMainMenu menu(*window_);
        ZPopupMenu popup(window_.get(), Text("MainMenu"));
        menu.Build(popup);
        menu.Perform(command);
    }
    void RemoveMenuElements()
    {
        ZPluginDefinition& d = *Plugin().GetDefinition();
        for (ZXMLNode* child = d.FindSubItem(Text("menu")); child != nullptr; child = d.FindSubItem(Text("menu")))
            child->Delete();
    }
};

// The skinned editor paints without a style; its menu would take that missing style and paint black in a host.
TEST_F(MainMenuTest, TheEditorGivesItsOwnWindowsAStyleOfTheirOwn)
{
    Open();
    EXPECT_EQ(window_->GetPaintHook().GetStyle(), nullptr);
    ZStyle* style = window_->GetOwnWindowsStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(window_->GetOwnWindowsStyle(), style) << "made once for the editor";
    ZPopupMenu popup(window_.get(), Text("MainMenu"));
    PaintWindowWith(popup, style);
    EXPECT_NE(popup.GetPaintHook().GetStyle(), nullptr);
    // A menu a control makes over the editor without naming a style (a knob's parameter menu, a value list) takes
    // it too: in a host it showed black.
    ZControl* knob = nullptr;
    for (const ZCustomEditorWindow::Placement& p : window_->GetPlacements())
        if (dynamic_cast<ZSkinKnob*>(p.control) != nullptr)
            knob = p.control;
    ASSERT_NE(knob, nullptr);
    ZPopupMenu parameterMenu(knob, Text("TimeMenu"));
    EXPECT_NE(parameterMenu.GetPaintHook().GetStyle(), nullptr);
}

TEST_F(MainMenuTest, TheProductsMenuStartsWithItsTogglesAndOversamplingThenZoomCopyLinksAndSwitches)
{
    Open();
    const std::vector<int64_t> expected = {1000, 1001, 1002, 2000, 2001, 2002, 2003, -1,  0,  1,   2,   3,   4,  220,
                                           221,  210,  -1,   200,  201,  202,  203,  204, -1, 300, 301, 302, 303};
    EXPECT_EQ(Rows(), expected);
    // The toggles are named after multiparameters 7, 40 and 41.
    EXPECT_NE(Caption(1000).find(Mp(6).Name.ToUTF8String()), std::string::npos);
    EXPECT_NE(Caption(1002).find(Mp(40).Name.ToUTF8String()), std::string::npos);
    EXPECT_NE(Caption(2003).find("Oversampling 8x"), std::string::npos);
    EXPECT_NE(Caption(204).find("Version: 2.8"), std::string::npos);
    EXPECT_NE(Caption(302).find("Current status: Active"), std::string::npos);
    // Without the global sleep switch the status row goes.
    GetGUIConfiguration().pluginSleepOnSilence = false;
    EXPECT_EQ(Rows().end()[-2], 301);
}

TEST_F(MainMenuTest, TheOfferedFactorsFollowTheDefinitionsLargestAndAMenuWithoutTogglesStartsWithZoom)
{
    Open();
    ZPluginDefinition& d = *Plugin().GetDefinition();
    const struct
    {
        int32_t maximum;
        std::vector<int64_t> start;
    } cases[] = {{8, {1000, 1001, 1002, 2000, 2001, 2002, 2003, -1}},
                 {5, {1000, 1001, 1002, 2000, 2001, 2002, -1, 0}},
                 {1, {1000, 1001, 1002, 2000, -1, 0}}};
    for (const auto& c : cases)
    {
        d.SetAttribute(ZXMLKey("maxoversampling"), ZVariant(c.maximum));
        const std::vector<int64_t> rows = Rows();
        EXPECT_EQ(std::vector<int64_t>(rows.begin(), rows.begin() + int64_t(c.start.size())), c.start) << c.maximum;
    }
    RemoveMenuElements();
    EXPECT_EQ(Rows().front(), 0) << "50% first, no separator before it";
}

TEST_F(MainMenuTest, AToggleFlipsItsMultiParameterAtOneHalfAndOversamplingIsAppliedAgainEvenWhenChosen)
{
    Open();
    SetValue(6, 0.5);
    Perform(1000);
    EXPECT_DOUBLE_EQ(Mp(6).GetValueParameter().GetCurrentValue(), 0.0) << "0.5 counts as on";
    Perform(1000);
    EXPECT_DOUBLE_EQ(Mp(6).GetValueParameter().GetCurrentValue(), 1.0);

    // Each choice is one whole edit for the host: nothing is left open for the stale-gesture timer to close.
    std::vector<std::string>& edits = product_->adapter.edits;
    edits.clear();
    Perform(1000);
    EXPECT_EQ(edits, (std::vector<std::string>{"begin 6", "set 6", "end 6"}));
    EXPECT_EQ(product_->adapter.GetGestureCount(), 0);

    const size_t reports = product_->adapter.latencies.size();
    Perform(2002);
    EXPECT_EQ(Plugin().GetDefinition()->GetOversampling().Get(), 2);
    EXPECT_EQ(Plugin().GetChosenOversamplingFactor(), 4);
    EXPECT_EQ(product_->adapter.latencies.size(), reports + 1);
    const int32_t latency = product_->adapter.latencies.back();
    Perform(2002);
    EXPECT_EQ(product_->adapter.latencies.size(), reports + 2) << "the same factor is set up again";
    Perform(2000);
    EXPECT_EQ(Plugin().GetChosenOversamplingFactor(), 1);
    EXPECT_LT(product_->adapter.latencies.back(), latency) << "the host hears the shorter latency";
}

TEST_F(MainMenuTest, ZoomSizesTheWindowByTheBackgroundAndTheScaleAndTellsTheHost)
{
    Open();
    const double scale = window_->GetScale();
    const int32_t w = window_->GetReferenceWidth(), h = window_->GetReferenceHeight();
    ASSERT_GT(w, 0);
    const int32_t percents[] = {50, 75, 100, 150, 200};
    for (int32_t i : {3, 0, 2})
    {
        product_->adapter.editorSizes.clear();
        ASSERT_TRUE(window_->IsOpen());
        ASSERT_EQ(Plugin().GetHostAdapter(), &product_->adapter);
        Perform(i);
        system_->ProcessPendingMessages();
        Tick();
        const double f = percents[i] * (scale * 0.005);
        EXPECT_EQ(window_->GetWidth(), int32_t(std::nearbyint(w * f))) << percents[i];
        EXPECT_EQ(window_->GetHeight(), int32_t(std::nearbyint(h * f))) << percents[i];
        ASSERT_FALSE(product_->adapter.editorSizes.empty()) << percents[i];
        EXPECT_EQ(product_->adapter.editorSizes.back().first, window_->GetWidth());
    }
}

TEST_F(MainMenuTest, CopiedSettingsPastedIntoAnotherInstanceRestoreEveryPublicValue)
{
    Open();
    const int32_t count = Plugin().GetHostParameterCount();
    for (int32_t i = 0; i < count; ++i)
        SetValue(i, std::fmod(0.137 * (i + 1), 1.0));
    Perform(220);
    const ZString text = ZClipboard::GetText();
    ASSERT_FALSE(text.IsEmpty());
    EXPECT_EQ(text[0], u'$') << "the compact form";
    std::vector<double> copied;
    for (int32_t i = 0; i < count; ++i)
        copied.push_back(Value(i));

    // A second instance with its own editor takes them.
    window_->CloseNativeWindow();
    window_.reset();
    product_ = std::make_unique<producttest::Product>(48000.0);
    Open();
    Perform(221);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_NEAR(Value(i), copied[size_t(i)], 1e-9) << i;
}

TEST_F(MainMenuTest, PastingAClipboardThatHoldsNoSettingsIsRefusedAndChangesNothing)
{
    Open();
    SetValue(0, 0.25);
    for (const char* text : {"not a document", "$!!!!", "<?xml version=\"1.0\"?><song tempo=\"120\"/>"})
    {
        ZClipboard::SetText(Text(text));
        EXPECT_THROW(Perform(221), ZException) << text;
        EXPECT_NEAR(Value(0), 0.25, 1e-9) << text;
    }
    ZClipboard::SetData(kClipboardFormatText, ZBuffer());
    ZClipboardStore* saved = ZClipboard::SetStore(nullptr);
    ZMemoryClipboardStore empty;
    ZClipboard::SetStore(&empty);
    EXPECT_THROW(Perform(221), ZException) << "no text at all";
    ZClipboard::SetStore(saved);
    EXPECT_NEAR(Value(0), 0.25, 1e-9);
}

TEST_F(MainMenuTest, TheGlobalSwitchesAreWrittenToGPUConfigurationAtOnce)
{
    Open();
    ZGUIConfiguration& c = GetGUIConfiguration();
    c.enable = 1;
    Perform(300);
    EXPECT_EQ(c.enable.load(), 0);
    Perform(300);
    EXPECT_EQ(c.enable.load(), 2) << "never the default 1";
    Perform(301);
    EXPECT_FALSE(c.pluginSleepOnSilence.load());
    EXPECT_FALSE(ZAudioPlugin::GetGlobalSleepOnSilence());
    Perform(303);
    EXPECT_TRUE(c.tabletMode.load());
    ZXMLNode written;
    ZXMLDocument::LoadFromFile(written, ZGUIConfiguration::GetFilePath());
    EXPECT_EQ(written.GetAttributeText(ZXMLKey("PluginSleepOnSilence"), Text("?")), Text("0"));
    EXPECT_EQ(written.GetAttributeText(ZXMLKey("TabletMode"), Text("?")), Text("1"));
    // The status row does nothing.
    Perform(302);
    EXPECT_FALSE(c.pluginSleepOnSilence.load());
}

TEST_F(MainMenuTest, LinksAndThePresetsFolderReachTheOpenerAsOneArgumentEach)
{
    Open();
    testsupport::ArgumentRecorder recorder;
    const char* previous = std::getenv("AUROVANE_SHELL_OPENER");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("AUROVANE_SHELL_OPENER", recorder.Script().c_str(), 1);
    Perform(200);
    const std::vector<std::string> website = recorder.Next();
    Perform(204);
    const std::vector<std::string> check = recorder.Next();
    Perform(203);
    const std::vector<std::string> folder = recorder.Next();
    ::setenv("AUROVANE_SHELL_OPENER", saved.c_str(), 1);
    ASSERT_EQ(website.size(), 2u);
    EXPECT_EQ(website[1], std::string(ZMainMenu::kMakerAddress) + "/Aurovane/");
    ASSERT_EQ(check.size(), 2u);
    EXPECT_EQ(check[1], std::string(ZMainMenu::kMakerAddress) + "/Aurovane/version-check?v=2.8");
    ASSERT_EQ(folder.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(folder[1])) << folder[1] << ": created when missing";
    EXPECT_NE(folder[1].find("Aurovane"), std::string::npos);
}

TEST_F(MainMenuTest, TheMenuButtonAndARightClickBesideTheControlsOpenTheMenuAndItsChoiceActs)
{
    Open("<p><control target='menu' image='SwitchA' pos='0,0'/></p>");
    // While the menu runs, the script chooses its "Tablet mode" row (or closes it).
    const auto choose = [this](int64_t value)
    {
        for (ZControl* open : root_->GetOpenWindows())
            if (auto* menu = dynamic_cast<ZPopupMenu*>(open); menu != nullptr && menu->GetName() == Text("MainMenu"))
            {
                for (int32_t i = 0; i < menu->GetItems().ItemCount(); ++i)
                    if (value >= 0 && int64_t(menu->GetItems().ItemAt(i)->GetValue()) == value)
                        return menu->Choose(i);
                return menu->EndModal(2);
            }
        ADD_FAILURE() << "no main menu open";
    };
    gui_test::ZTickScript script(*root_);
    script.Add([&] { choose(ZMainMenu::kTabletMode); });
    Click("menu");
    for (int32_t i = 0; i < 10 && script.GetDone() < 1; ++i)
        Tick();
    EXPECT_EQ(script.GetDone(), 1u);
    EXPECT_TRUE(GetGUIConfiguration().tabletMode.load());

    // A right click on the background, released there.
    const auto rightClick = [this]
    {
        const int32_t x = window_->GetWidth() - 5, y = window_->GetHeight() - 5;
        system_->InjectMouse(window_->GetNativeId(), ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Right,
                             kModifierRight);
        system_->ProcessPendingMessages();
        system_->InjectMouse(window_->GetNativeId(), ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Right, 0);
        system_->ProcessPendingMessages();
        system_->AdvanceClock(1000);  // no double click with the next one
    };
    script.Add([&] { choose(ZMainMenu::kTabletMode); });
    rightClick();
    EXPECT_EQ(script.GetDone(), 2u);
    EXPECT_FALSE(GetGUIConfiguration().tabletMode.load());
    // Closed without a choice: nothing changes.
    script.Add([&] { choose(-1); });
    rightClick();
    EXPECT_EQ(script.GetDone(), 3u);
    EXPECT_FALSE(GetGUIConfiguration().tabletMode.load());
}

// The copy button's Ctrl and Alt clicks through the editor's own file selection window, answered from the GUI tick as
// a user would, over a folder of the test's own.
class SettingsFileTest : public ShellButtonsTest
{
protected:
    void SetUp() override
    {
        ShellButtonsTest::SetUp();
        InstallEditorEntries();
    }
    void TearDown() override
    {
        RemoveEditorEntries();
        ShellButtonsTest::TearDown();
    }
    // The shown modal window (the innermost), or null.
    ZControl* Modal() const { return gui_test::ShownModal(*root_); }
    // The open editor's Time knob, or null.
    ZControl* TimeKnob() const
    {
        for (const ZCustomEditorWindow::Placement& p : window_->GetPlacements())
            if (p.control->GetName() == Text("16") && dynamic_cast<ZSkinKnob*>(p.control) != nullptr)
                return p.control;
        return nullptr;
    }
    // The plug-in's own editor, open and shown in an offscreen window.
    void OpenPluginEditor()
    {
        ASSERT_TRUE(Plugin().CreateEditor());
        Plugin().OpenEditorWindow(true);
        Plugin().SetEditorOpen(true);
        Plugin().SetEditorVisible(true);
    }
    // In the next modal run: the information box's title and text are kept, then it is closed.
    void ReadInformationBox(gui_test::ZTickScript& script, const char* what, std::string& title, std::string& text)
    {
        script.Add(
            [this, what, &title, &text]
            {
                if (auto* box = ModalAs<ZInformationWindow>(what); box != nullptr)
                {
                    title = box->GetTitle().ToUTF8String();
                    text = box->GetViewer().GetText().GetCaption().GetText().ToUTF8String();
                    box->EndModal(1);
                }
            });
    }
    // The shown modal window as the kind expected, or null after a failure naming it.
    template <class Window>
    Window* ModalAs(const char* what) const
    {
        auto* window = dynamic_cast<Window*>(Modal());
        if (window == nullptr)
            ADD_FAILURE() << "no " << what;
        return window;
    }
    // In the next modal run: the selection window's title is kept, then the file typed (save) or picked (open) in
    // the folder is confirmed; or, with an empty name, the window is cancelled.
    void Answer(gui_test::ZTickScript& script, const std::string& name, std::string& title)
    {
        script.Add(
            [this, name, &title]
            {
                ZControl* window = Modal();
                ZFileSelectionPanel* panel = window != nullptr ? ZFileSelectionPanel::Of(*window) : nullptr;
                if (panel == nullptr)
                {
                    ADD_FAILURE() << "no file selection window";
                    if (window != nullptr)
                        window->EndModal(2);
                    return;
                }
                title = window->GetTitle().ToUTF8String();
                // Over the skinned editor, which paints without a style, a window without one shows blank.
                windowsStyled_ = windowsStyled_ && window->GetPaintHook().GetStyle() != nullptr;
                if (name.empty())
                    return window->EndModal(2);
                panel->GetSelector().SelectAbsolutePath(Text(folder_.Path().string().c_str()));
                if (panel->GetFileNameEdit() != nullptr && title == "Save settings")
                    panel->GetFileNameEdit()->SetText(Text(name.c_str()));
                else
                {
                    ZFileListBox& list = panel->GetSelector().GetFileList();
                    list.SelectIndex(list.FindFile(Text(name.c_str())), false);
                }
                panel->Confirm();
            });
    }
    // Runs the click with the script and waits for its steps.
    void ClickAndFinish(gui_test::ZTickScript& script, uint32_t keys)
    {
        Click("copyab", keys);
        for (int32_t i = 0; i < 20 && script.GetDone() < steps_; ++i)
            Tick();
        EXPECT_EQ(script.GetDone(), steps_);
    }
    std::string Read(const char* name)
    {
        std::ifstream in(folder_.Path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TemporaryFolder folder_;
    size_t steps_ = 0;
    bool windowsStyled_ = true;
};

TEST_F(SettingsFileTest, CtrlClickSavesTheSettingsAsOneLineAndAltClickLoadsThemBack)
{
    const int32_t time = product_->ControlRow("Time");
    ASSERT_GE(time, 0);
    Open();
    SetValue(time, 0.3);
    gui_test::ZTickScript script(*root_);
    std::string title;
    Answer(script, "mine", title);
    steps_ = 1;
    ClickAndFinish(script, kModifierCtrl);
    EXPECT_EQ(title, "Save settings");
    const std::string saved = Read("mine.settings");
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved[0], '$');
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
    EXPECT_EQ(saved.find_first_of("\r\n"), saved.size() - 2) << "one line";

    // Alt loads it into a changed state; cancelling loads nothing.
    SetValue(time, 0.8);
    Answer(script, "", title);
    steps_ = 2;
    ClickAndFinish(script, kModifierAlt);
    EXPECT_EQ(title, "Load settings");
    EXPECT_NEAR(Value(time), 0.8, 1e-9);
    Answer(script, "mine.settings", title);
    steps_ = 3;
    ClickAndFinish(script, kModifierAlt);
    EXPECT_NEAR(Value(time), 0.3, 1e-9);
    // Neither click copied the comparison slot.
    EXPECT_EQ(Plugin().GetDefinition()->GetActiveSlot(), 0);
    EXPECT_TRUE(windowsStyled_) << "the file selection windows paint in the editor's own windows style";
}

TEST_F(SettingsFileTest, ADamagedOrForeignFileShowsTheReadersMessageAndChangesNothing)
{
    Open();
    SetValue(0, 0.25);
    std::ofstream(folder_.Path() / "damaged.settings", std::ios::binary) << "$!!!!not base64\r\n";
    std::ofstream(folder_.Path() / "foreign.settings", std::ios::binary)
        << "<?xml version=\"1.0\"?><song tempo=\"120\"/>";
    gui_test::ZTickScript script(*root_);
    for (const char* name : {"damaged.settings", "foreign.settings"})
    {
        std::string expected = "no error";
        try
        {
            ZSettingsFile::Load(Plugin(), Text((folder_.Path() / name).string().c_str()));
        }
        catch (const ZException& e)
        {
            expected = e.GetMessage().ToUTF8String();
        }
        ASSERT_NE(expected, "no error") << name;
        std::string title, shown;
        Answer(script, name, title);
        script.Add(
            [&]
            {
                if (auto* box = ModalAs<ZMessageBox>("error box"); box != nullptr)
                {
                    shown = box->GetMessageControl().GetCaption().GetText().ToUTF8String();
                    box->EndModal(1);
                }
            });
        steps_ += 2;
        ClickAndFinish(script, kModifierAlt);
        EXPECT_EQ(shown, expected) << name;
        EXPECT_NEAR(Value(0), 0.25, 1e-9) << name;
    }
}

TEST_F(SettingsFileTest, AForcedReplacementLogShowsOverTheOpenEditorAndAnyOtherIsDropped)
{
    OpenPluginEditor();
    gui_test::ZTickScript script(*root_);
    std::string title, text;
    ReadInformationBox(script, "viewer", title, text);
    const ZString log = Text("Time old   >>>>   Time\nSize   >>>>   Room size   (similarity!)\n");
    // A host's load keeps it to itself.
    Plugin().ShowReplacementLog(log, false);
    EXPECT_EQ(script.GetDone(), 0u);
    Plugin().ShowReplacementLog(log, true);
    EXPECT_EQ(script.GetDone(), 1u);
    EXPECT_EQ(title, "Parameter replacement log");
    EXPECT_EQ(text, log.ToUTF8String());
    // With the editor closed nothing is shown (a box would have run the next step).
    Plugin().SetEditorOpen(false);
    script.Add(
        [&]
        {
            if (ZControl* shown = Modal(); shown != nullptr)
                shown->EndModal(1);
        });
    Plugin().ShowReplacementLog(log, true);
    EXPECT_EQ(script.GetDone(), 1u);
    Plugin().DestroyPluginWindow();
}

TEST_F(SettingsFileTest, APartPresetNamingParametersByOlderNamesShowsOneLogLinePerReplacementInLookupOrder)
{
    // Older names of two multiparameter rows ("MultiParameter N - ..." became "MultiParameters - Param N - ...").
    const ZString current = Text("MultiParameters - Param ");
    std::vector<ZString> found;
    for (int32_t row = 0; row < Plugin().GetParameterCount() && found.size() < 2; ++row)
        if (Plugin().GetParameterFullName(row).Find(current) == 0)
            found.push_back(Plugin().GetParameterFullName(row));
    ASSERT_EQ(found.size(), 2u);
    ZXMLNode preset(Text("Preset"));
    std::string expected;
    for (const ZString& name : {found[1], found[0]})
    {
        const ZString old = Text("MultiParameter ") + name.Mid(current.Length(), name.Length());
        preset.AppendChild(Text("Parameter")).SetAttribute("ParameterName", ZVariant(old));
        expected += old.ToUTF8String() + "   >>>>   " + name.ToUTF8String() + "\n";
    }
    // A name that is gone stays unresolved and writes no line.
    preset.AppendChild(Text("Parameter")).SetAttribute("ParameterName", ZVariant(Text("Gone - Nowhere")));

    OpenPluginEditor();
    gui_test::ZTickScript script(*root_);
    std::string title, text;
    ReadInformationBox(script, "viewer", title, text);
    Plugin().GetReplacementLog() = Text("left over from before\n");
    ZMultiParameter& part = Mp(10);
    EXPECT_TRUE(part.LoadPreset(preset));
    EXPECT_EQ(script.GetDone(), 1u);
    EXPECT_EQ(title, "Parameter replacement log");
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(Plugin().GetReplacementLog().IsEmpty());
    ASSERT_EQ(part.GetLinkCount(), 3);
    EXPECT_EQ(part.GetLink(0).ParameterName, found[1]);
    EXPECT_EQ(part.GetLink(0).targetIndex.load(), Plugin().FindParameterIndex(found[1]));
    EXPECT_EQ(part.GetLink(1).ParameterName, found[0]);
    EXPECT_EQ(part.GetLink(2).targetIndex.load(), -1);
    Plugin().DestroyPluginWindow();
}

TEST_F(SettingsFileTest, TheParameterMenuResetsToTheDefaultAndShowsTheHelpOfItsParameter)
{
    // The menu's entries: "Help" only for a parameter with help, both outside the table.
    Mp(0).Info = Text("<name>Wet</name> The level of the reverb.");
    Mp(1).Info = ZString();
    const int32_t withHelp = Plugin().IndexOfParameter(&Mp(0).GetValueParameter());
    const int32_t without = Plugin().IndexOfParameter(&Mp(1).GetValueParameter());
    ASSERT_GE(withHelp, 0);
    ASSERT_GE(without, 0);
    std::vector<ZParameterMenuEntry> entries;
    Plugin().BuildParameterMenu(without, entries);
    ASSERT_EQ(entries.size(), 1u);
    entries.clear();
    Plugin().BuildParameterMenu(withHelp, entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].caption, Text("Default value"));
    EXPECT_EQ(entries[0].description, Text("Resets the parameter to its default value."));
    EXPECT_EQ(entries[0].icon, 116);
    EXPECT_EQ(entries[0].command, 1);
    EXPECT_EQ(entries[1].caption, Text("Help"));
    EXPECT_EQ(entries[1].description, Text("Displays information about the parameter."));
    EXPECT_EQ(entries[1].icon, 30);
    EXPECT_EQ(entries[1].command, 4);
    entries.clear();
    Plugin().BuildParameterMenu(1 << 20, entries);
    EXPECT_EQ(entries.size(), 2u);

    // Without an open editor there is no menu and the help shows nothing.
    EXPECT_FALSE(Plugin().ShowHelp(withHelp, nullptr));
    Plugin().ExecuteParameterMenuCommand(withHelp, 4);

    OpenPluginEditor();
    ZParameter& parameter = *Plugin().GetParameter(withHelp);
    const double initial = parameter.GetDefaultNormalized();
    const double moved = initial < 0.5 ? 0.9 : 0.1;
    parameter.SetNormalized(moved);
    parameter.SetEffectiveNormalized(moved);

    // The menu over the editor: its entries, and "Default value" chosen.
    gui_test::ZTickScript script(*root_);
    std::vector<std::string> shown;
    const auto choose = [&](int32_t entry)
    {
        script.Add(
            [&, entry]
            {
                auto* menu = ModalAs<ZPopupMenu>("parameter menu");
                if (menu == nullptr)
                    return;
                shown.clear();
                for (int32_t i = 0; i < menu->GetItems().ItemCount(); ++i)
                    shown.push_back(std::to_string(menu->GetItems().ItemAt(i)->GetValue()));
                menu->Choose(entry);
            });
    };
    choose(0);
    EXPECT_TRUE(Plugin().ShowHelp(withHelp, nullptr));
    EXPECT_EQ(script.GetDone(), 1u);
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "4"}));
    EXPECT_NEAR(parameter.GetNormalized(), initial, 1e-9);

    // "Help": its help text in the box titled "Help", after the help tags (plain here, without the engine).
    const ZCaptionRichTextFactory engine = GetCaptionRichTextFactory();
    SetCaptionRichTextFactory(nullptr);
    choose(1);
    std::string title, text;
    ReadInformationBox(script, "help box", title, text);
    EXPECT_TRUE(Plugin().ShowHelp(withHelp, nullptr));
    EXPECT_EQ(script.GetDone(), 3u);
    EXPECT_EQ(title, "Help");
    EXPECT_EQ(text, std::string(ZControlHelpWindow::kTagSet) + "<name>Wet</name> The level of the reverb.");
    // Outside the table the help is "0".
    ReadInformationBox(script, "help box", title, text);
    Plugin().ExecuteParameterMenuCommand(1 << 20, 4);
    SetCaptionRichTextFactory(engine);
    EXPECT_EQ(script.GetDone(), 4u);
    EXPECT_EQ(text, std::string(ZControlHelpWindow::kTagSet) + "0");
    Plugin().DestroyPluginWindow();
}

TEST_F(SettingsFileTest, EveryPublicControlOfTheEditorCarriesTheHelpOfItsMultiParameter)
{
    Open();
    const int32_t publicCount = Plugin().GetDefinition()->GetPublicMultiCount();
    // Per public multiparameter: placed at all, placed with its help (the menus' switches are menu entries).
    std::vector<bool> placed(size_t(publicCount), false), helped(size_t(publicCount), false);
    for (const ZCustomEditorWindow::Placement& p : window_->GetPlacements())
    {
        const int32_t target = ZEditorBuilder::ParseTarget(p.control->GetName());
        if (target < 1 || target > publicCount)
            continue;
        placed[size_t(target - 1)] = true;
        if (p.control->GetHelp().IsEmpty())
            continue;
        EXPECT_EQ(p.control->GetHelp(), Mp(target - 1).GetHelpText()) << target;
        helped[size_t(target - 1)] = true;
    }
    for (int32_t i = 0; i < publicCount; ++i)
        EXPECT_EQ(helped[size_t(i)], placed[size_t(i)]) << Mp(i).Name.ToUTF8String() << " has no control with help";
    EXPECT_EQ(std::count(placed.begin(), placed.end(), true), publicCount - 3);
}

TEST_F(SettingsFileTest, F1OverTheTimeKnobOpensTheHelpBoxWithItsText)
{
    Open();
    ZControl* knob = TimeKnob();
    ASSERT_NE(knob, nullptr);
    // Its upper half: the value text lies over the lower one.
    system_->InjectMouse(window_->GetNativeId(), ZNativeEventKind::MouseMove, knob->GetX() + knob->GetWidth() / 2,
                         knob->GetY() + knob->GetHeight() / 4);
    system_->ProcessPendingMessages();
    ASSERT_EQ(window_->GetHoverControl(), knob);

    const ZCaptionRichTextFactory engine = GetCaptionRichTextFactory();
    SetCaptionRichTextFactory(nullptr);
    gui_test::ZTickScript script(*root_);
    std::string title, text;
    const ZStyleQueries* style = nullptr;
    script.Add(
        [&]
        {
            if (auto* box = ModalAs<ZInformationWindow>("help box"); box != nullptr)
            {
                title = box->GetTitle().ToUTF8String();
                text = box->GetViewer().GetText().GetCaption().GetText().ToUTF8String();
                style = box->GetPaintHook().GetStyle();
                box->EndModal(1);
            }
        });
    system_->InjectKey(window_->GetNativeId(), kVirtualKeyF1);
    system_->ProcessPendingMessages();
    SetCaptionRichTextFactory(engine);
    EXPECT_EQ(script.GetDone(), 1u);
    EXPECT_EQ(title, "Help");
    EXPECT_EQ(text, std::string(ZControlHelpWindow::kTagSet) + "<p><s/>" +
                        "Decay time of the late reverberation, about 0.17 to 5 seconds.");
    // Painted in the style the editor makes for its own windows: without one the box is black.
    EXPECT_EQ(style, static_cast<ZStyleQueries*>(window_->GetOwnWindowsStyle()));
}

TEST_F(SettingsFileTest, TheHelpBoxIsAsWideAsItsTextUpTo800PixelsAndScrollsWhatHalfTheScreenCannotHold)
{
    system_->SetWorkArea(ZRect{0, 0, 1599, 999});
    Open();
    ZControl* knob = TimeKnob();
    ASSERT_NE(knob, nullptr);
    struct Shown
    {
        int32_t viewerWidth = 0, viewerHeight = 0, textWidth = 0, textHeight = 0, needed = 0;
        bool bar = false;
    };
    // F1 at a point of the editor: what the box showed.
    const auto helpAt = [&](int32_t x, int32_t y)
    {
        system_->InjectMouse(window_->GetNativeId(), ZNativeEventKind::MouseMove, x, y);
        system_->ProcessPendingMessages();
        gui_test::ZTickScript script(*root_);
        Shown shown;
        script.Add(
            [&]
            {
                if (auto* box = ModalAs<ZInformationWindow>("help box"); box != nullptr)
                {
                    ZTextViewer& viewer = box->GetViewer();
                    ZCaptionControl& text = viewer.GetText();
                    shown = Shown{viewer.GetWidth(),
                                  viewer.GetHeight(),
                                  text.GetWidth(),
                                  text.GetHeight(),
                                  text.GetPlasticSize(false, text.GetWidth()),
                                  viewer.GetVerticalBar().IsVisible()};
                    box->EndModal(1);
                }
            });
        system_->InjectKey(window_->GetNativeId(), kVirtualKeyF1);
        system_->ProcessPendingMessages();
        EXPECT_EQ(script.GetDone(), 1u);
        return shown;
    };
    // One line: the box holds it whole, as wide as the line, not a fixed reading box around it.
    const Shown time = helpAt(knob->GetX() + knob->GetWidth() / 2, knob->GetY() + knob->GetHeight() / 4);
    EXPECT_GE(time.textHeight, time.needed);
    EXPECT_GT(time.textWidth, 150);
    EXPECT_LT(time.viewerWidth, 500);
    EXPECT_LT(time.viewerHeight, 3 * time.needed + 20);
    EXPECT_FALSE(time.bar);
    // The editor's own help lists every control: wider lines, more than half the screen tall, so it scrolls.
    const Shown all = helpAt(window_->GetWidth() / 2, window_->GetHeight() - 4);
    EXPECT_GT(all.textWidth, time.textWidth);
    EXPECT_LE(all.textWidth, 800 + 20);
    EXPECT_GT(all.needed, 1000);
    EXPECT_TRUE(all.bar);
    EXPECT_EQ(all.viewerHeight, 500);
}

TEST_F(SettingsFileTest, TheCaptionShortcutOfAWindowOverTheEditorSavesItsPictureOrWithAltItsStructure)
{
    const std::filesystem::path shots = ZModule::GetDataPath_File_UserShared(Text("SCREENSHOTS"), false).ToUTF8String();
    std::error_code ignored;
    std::filesystem::remove_all(shots, ignored);
    OpenPluginEditor();
    // The editor installs the shortcut the style's caption bars and their buttons send.
    const ZCaptionPanel::ExportHook hook = ZCaptionPanel::GetExportHook();
    ASSERT_NE(hook, nullptr);
    gui_test::ZTickScript script(*root_);
    std::string structure;
    int32_t shownWidth = 0, shownHeight = 0;
    script.Add(
        [&]
        {
            auto* viewer = ModalAs<ZInformationWindow>("viewer");
            if (viewer == nullptr)
                return;
            hook(*viewer, kModifierCtrl | kModifierShift | kModifierAlt);
            structure = (std::filesystem::path(GetSystemFolder(kFolderPrivateTemporary).ToUTF8String()) /
                         ("ControlStructure_" + viewer->GetName().ToUTF8String() + ".xml"))
                            .string();
            viewer->EndModal(1);
        });
    Plugin().ShowReplacementLog(Text("Old   >>>>   New\n"), true);
    ASSERT_EQ(script.GetDone(), 1u);
    auto& editor = dynamic_cast<ZControl&>(*Plugin().GetEditorContents());
    Tick();
    shownWidth = editor.GetWidth();
    shownHeight = editor.GetHeight();
    hook(editor, kModifierCtrl);  // no Shift: nothing
    hook(editor, kModifierCtrl | kModifierShift);
    // Without a host's module the picture is filed under no title: beside the folder, numbered; one only.
    const std::filesystem::path picture = shots.parent_path() / "SCREENSHOTS00.png";
    ASSERT_TRUE(std::filesystem::exists(picture)) << picture;
    EXPECT_FALSE(std::filesystem::exists(shots.parent_path() / "SCREENSHOTS01.png"));
    ZBitmap decoded;
    LoadPNGFile(decoded, ZString(picture.string().c_str()));
    EXPECT_GT(shownWidth, 0);
    EXPECT_EQ(decoded.GetWidth(), shownWidth);
    EXPECT_EQ(decoded.GetHeight(), shownHeight);
    ZXMLNode read;
    ZXMLDocument::LoadFromFile(read, ZString(structure.c_str()));
    EXPECT_EQ(read.GetName(), Text("ControlStructure")) << structure;
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
        std::filesystem::copy_file(picture, std::filesystem::path(folder) / "caption_shortcut_window.png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    std::filesystem::remove(picture, ignored);
    std::filesystem::remove(structure, ignored);
    Plugin().DestroyPluginWindow();
}
}  // namespace shelltest
