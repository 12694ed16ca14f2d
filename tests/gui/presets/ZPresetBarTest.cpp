// The preset bar over an editor window and a preset file in the test's user data folder: the buttons in the
// caption and their order, stepping and the Presets button's name, the Presets menu's rows (top-level presets only,
// "Unnamed preset", at most 100, then "Add" and "Presets"), loading a chosen row, and the error box of a failure.
#include "library/gui/presets/ZPresetBar.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/window/ZClipboard.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/presets/ZGroupPresetManager.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace
{
class PresetBarTest : public presets_test::PresetFileFixture
{
protected:
    PresetBarTest() : PresetFileFixture("BarTest") {}
    static std::string Preset(const std::string& name, int value)
    {
        return "<preset name=\"" + name + "\" value=\"" + std::to_string(value) + "\"/>";
    }
    std::vector<std::string> Captions()
    {
        manager_.LoadXML();
        std::vector<ZCaption> captions;
        CollectPresetMenuCaptions(manager_, captions, ZPresetBar::kMenuLimit);
        std::vector<std::string> texts;
        for (const ZCaption& c : captions)
            texts.push_back(c.GetText().ToUTF8String());
        return texts;
    }
};

TEST_F(PresetBarTest, TheMenuListsTheTopLevelPresetsOnlyWithUnnamedOnesAndAtMostAHundred)
{
    WritePresets(Preset("Hall", 1) + "<preset name=\"\" value=\"2\"/><preset value=\"3\"/>" +
                 "<Directory Name=\"Plates\">" + Preset("Plate", 4) + "</Directory>");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Hall", "Unnamed preset", ""}));
    WritePresets("<Directory Name=\"Plates\">" + Preset("Plate", 4) + "</Directory>");
    EXPECT_TRUE(Captions().empty());
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += Preset("P" + std::to_string(i), i);
    WritePresets(many);
    const std::vector<std::string> hundred = Captions();
    ASSERT_EQ(hundred.size(), 100u);
    EXPECT_EQ(hundred.back(), "P99");
}

TEST_F(PresetBarTest, AChosenMenuRowLoadsThatPresetAndPresetsAsksForTheWindow)
{
    WritePresets(Preset("Hall", 11) + Preset("Room", 22));
    std::vector<std::string> rows;
    During(
        [&]
        {
            auto* menu = dynamic_cast<ZPopupMenu*>(Modal());
            ASSERT_NE(menu, nullptr);
            for (int32_t i = 0; i < menu->GetItems().ItemCount(); ++i)
                rows.push_back(menu->GetItems().ItemAt(i)->GetCaption().GetText().ToUTF8String());
            menu->Choose(1);
        });
    EXPECT_EQ(ShowPresetsMenu(manager_, *panel_), 0);
    EXPECT_EQ(target_.value, 22);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Hall");
    EXPECT_EQ(rows[1], "Room");
    // The current preset stays as it was.
    EXPECT_TRUE(manager_.GetCurrentPreset().name.IsEmpty());
    bool chose = false;
    During(
        [&]
        {
            auto* menu = dynamic_cast<ZPopupMenu*>(Modal());
            ASSERT_NE(menu, nullptr);
            chose = true;
            menu->Choose(3);
        });
    EXPECT_EQ(ShowPresetsMenu(manager_, *panel_), 1);
    EXPECT_TRUE(chose);
}

TEST_F(PresetBarTest, TheBarsButtonsStandInOrderStepThePresetsAndNameTheCurrentOne)
{
    WritePresets(Preset("Hall", 11) + Preset("Room", 22) + Preset("Plate", 33));
    editor_->GetLook().captionSize = 2;
    editor_->GetLook().captionOptions = 0x01;
    ZPresetBar bar(manager_, *editor_, ZPresetBar::Variant::Menu);
    style_->InitialiseCaption(*editor_);
    std::string order;
    for (const auto& item : editor_->GetButtonItems())
        order += item->GetName().ToUTF8String() + " ";
    EXPECT_EQ(order, "Presets Previous Next Random ");
    ASSERT_NE(bar.GetPresetsButton()->GetButton(), nullptr);
    EXPECT_EQ(Caption(bar.GetPresetsButton()->GetButton()).ToUTF8String(), "Presets");
    EXPECT_TRUE(bar.StepPreset(+1));
    EXPECT_EQ(target_.value, 11);
    EXPECT_EQ(Caption(bar.GetPresetsButton()->GetButton()).ToUTF8String(), "Hall");
    // Back from the first wraps to the last.
    EXPECT_TRUE(bar.StepPreset(-1));
    EXPECT_EQ(target_.value, 33);
    EXPECT_EQ(Caption(bar.GetPresetsButton()->GetButton()).ToUTF8String(), "Plate");
    // The Next button's click in the caption steps too.
    auto* next = dynamic_cast<ZButton*>(manager_.GetPointerList().GetCount() > 2
                                            ? static_cast<ZButtonItem*>(manager_.GetPointerList()[2])->GetButton()
                                            : nullptr);
    ASSERT_NE(next, nullptr);
    next->Click(next->GetOriginInWindow());
    EXPECT_EQ(target_.value, 11);
    Tick();
    ZBitmap picture;
    editor_->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "preset-bar");
}

// A panel's header with presets of its own gives the panel its group's bar: the steps load the group alone, the
// Presets button names the current group preset after the header's refresh, and a header without them gives none.
TEST_F(PresetBarTest, APanelCarriesTheBarOfItsGroupsPresets)
{
    class GroupPlugin : public testsupport::TestPlugin
    {
    public:
        GroupPlugin()
        {
            early.InitPanelSwitch(this, ZString("Early"), ZString("Early1"), ZString(), false, true);
            size.SetNames(this, ZString("Size"), ZString("Size1"), ZString());
            late.InitPanel(this, ZString("Late"), ZString("Late1"), ZString(), false);
            decay.SetNames(this, ZString("Decay"), ZString("Decay1"), ZString());
        }
        ZPanelParameter early;
        ZValueParameter size{0, 10, 2};
        ZPanelParameter late;
        ZValueParameter decay{0, 10, 3};
    } plugin;
    EXPECT_EQ(AttachGroupPresetBar(plugin.early, *editor_), nullptr);
    ZGroupPresetManager& group = ZGroupPresetManager::Attach(plugin.early, ZString("BarTestEarly"), 39);
    for (const auto& [name, size] : {std::pair{"Small", 0.2}, std::pair{"Large", 0.8}})
    {
        plugin.size.SetNormalized(size);
        group.CreatePreset(nullptr, ZString(name));
    }
    editor_->GetLook().captionSize = 2;
    editor_->GetLook().captionOptions = 0x01;
    const std::unique_ptr<ZPresetBar> bar = AttachGroupPresetBar(plugin.early, *editor_);
    ASSERT_NE(bar, nullptr);
    style_->InitialiseCaption(*editor_);
    std::string order;
    for (const auto& item : editor_->GetButtonItems())
        order += item->GetName().ToUTF8String() + " ";
    EXPECT_EQ(order, "Presets Previous Next Random ");
    plugin.decay.SetNormalized(0.5);
    EXPECT_TRUE(bar->StepPreset(+1));
    EXPECT_NEAR(plugin.size.GetNormalized(), 0.2, 1e-9);
    EXPECT_TRUE(bar->StepPreset(+1));
    EXPECT_NEAR(plugin.size.GetNormalized(), 0.8, 1e-9);
    EXPECT_NEAR(plugin.decay.GetNormalized(), 0.5, 1e-9) << "the next panel is not the group's";
    plugin.early.RefreshControl();
    EXPECT_EQ(Caption(bar->GetPresetsButton()->GetButton()).ToUTF8String(), "Large");
    EXPECT_TRUE(bar->LoadRandomPreset());
    const double randomSize = plugin.size.GetNormalized();
    EXPECT_TRUE(std::abs(randomSize - 0.2) < 1e-9 || std::abs(randomSize - 0.8) < 1e-9) << randomSize;
    Tick();
    ZBitmap picture;
    editor_->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "group-preset-bar");
}

TEST_F(PresetBarTest, AFailureIsShownInTheErrorBox)
{
    // A preset whose compressed settings are damaged cannot be loaded.
    WritePresets("<preset name=\"Broken\" compressed=\"1\">not deflated</preset>");
    ZPresetBar bar(manager_, *editor_, ZPresetBar::Variant::Menu);
    std::string title;
    During(
        [&]
        {
            title = Modal()->GetTitle().ToUTF8String();
            ClickButton("Button0");
        });
    EXPECT_FALSE(bar.StepPreset(+1));
    EXPECT_EQ(title, "Error");
}
// Copy puts the target's settings on the clipboard as "$" text and Paste brings them back after a change.
TEST_F(PresetBarTest, CopyAndPasteCarryTheSettingsThroughTheClipboard)
{
    ZMemoryClipboardStore store;
    ZClipboardStore* previous = ZClipboard::SetStore(&store);
    ZPresetBar bar(manager_, *editor_, ZPresetBar::Variant::Direct);
    bar.CreateClipboardButtons();
    std::string order;
    for (const auto& item : editor_->GetButtonItems())
        order += item->GetName().ToUTF8String() + " ";
    EXPECT_EQ(order, "Presets Previous Next Random Copy Paste ");
    target_.value = 42;
    EXPECT_TRUE(bar.CopyToClipboard());
    EXPECT_EQ(ZClipboard::GetText().ToUTF8String().substr(0, 1), "$");
    target_.value = 7;
    EXPECT_TRUE(bar.PasteFromClipboard());
    EXPECT_EQ(target_.value, 42);
    ZClipboard::SetStore(previous);
}

// Text that is not this target's settings is refused in the error box and the target keeps its settings.
TEST_F(PresetBarTest, PasteRefusesTextThatIsNotThisTargetsSettings)
{
    ZMemoryClipboardStore store;
    ZClipboardStore* previous = ZClipboard::SetStore(&store);
    ZPresetBar bar(manager_, *editor_, ZPresetBar::Variant::Direct);
    for (const char* text : {"just some words", "<OtherEditor value=\"5\"/>", "<BarTest value=\"5\"", "$AAAA!!", ""})
    {
        ZClipboard::SetText(presettest::Text(text));
        target_.value = 3;
        const int loads = target_.loads;
        std::string title;
        During(
            [&]
            {
                title = Modal()->GetTitle().ToUTF8String();
                ClickButton("Button0");
            });
        EXPECT_FALSE(bar.PasteFromClipboard()) << text;
        EXPECT_EQ(title, "Error") << text;
        EXPECT_EQ(target_.value, 3) << text;
        EXPECT_EQ(target_.loads, loads) << text;
    }
    ZClipboard::SetStore(previous);
}
}  // namespace
