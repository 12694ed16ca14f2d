// The editor's shell buttons and parameter lock, clicked in the product's editor on the offscreen window system:
// A/B comparison and its copy, undo and redo, random, bypass told to the host, panic, oversampling, the layout
// switch, locks that keep their multiparameters through a preset, and the builder's errors for them.
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/product/ZEditorLayoutTestSupport.h"
#include "tests/product/ZProductTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace shelltest
{
using editortest::ParseLayout;
using editortest::Text;

class ShellButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZOffscreenWindowSystem>();
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        CustomPlugin::RegisterImages();
    }
    void TearDown() override
    {
        if (window_ != nullptr && window_->HasNativeWindow())
            window_->CloseNativeWindow();
        window_.reset();
        product_.reset();
        ZWindows::Release();
    }
    CustomPlugin& Plugin() { return *product_->plugin; }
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
    std::string BuildError(const char* layoutText)
    {
        auto layout = ParseLayout(layoutText);
        try
        {
            ZCustomEditorWindow window(Plugin(), Text("Aurovane"));
            window.BuildGUI(layout.get());
        }
        catch (const ZException& e)
        {
            return e.GetMessage().ToUTF8String();
        }
        return "no error";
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

    ZWindows* root_ = nullptr;
    ZOffscreenWindowSystem* system_ = nullptr;
    std::unique_ptr<producttest::Product> product_ = std::make_unique<producttest::Product>(48000.0);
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
}  // namespace shelltest
