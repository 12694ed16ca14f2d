// The preset bar over an editor window and a preset file in the test's user data folder: the buttons in the
// caption and their order, stepping and the Presets button's name, the Presets menu's rows (top-level presets only,
// "Unnamed preset", at most 100, then "Add" and "Presets"), loading a chosen row, and the error box of a failure.
#include "library/gui/presets/ZPresetBar.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/window/ZClipboard.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/presets/ZGroupPresetManager.h"
#include "tests/gui/presets/ZPresetsGuiSupport.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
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

// Random ends the bar's first group and Paste the clipboard's: the caption keeps a gap after each, none between the
// buttons of a group.
TEST_F(PresetBarTest, TheLastButtonOfEachGroupKeepsAGapAfterIt)
{
    editor_->GetLook().captionSize = 2;
    editor_->GetLook().captionOptions = 0x01;
    ZPresetBar bar(manager_, *editor_, ZPresetBar::Variant::Direct);
    bar.CreateClipboardButtons();
    style_->InitialiseCaption(*editor_);
    std::string ends;
    std::map<std::string, const ZControl*> buttons;
    for (const auto& item : editor_->GetButtonItems())
    {
        if (item->IsGroupEnd())
            ends += item->GetName().ToUTF8String() + " ";
        ASSERT_NE(item->GetButton(), nullptr);
        buttons[item->GetName().ToUTF8String()] = item->GetButton();
    }
    EXPECT_EQ(ends, "Random Paste ");
    ASSERT_NE(buttons["Paste"]->GetParent(), nullptr);
    buttons["Close"] = buttons["Paste"]->GetParent()->FindChild(ZString("Close"));
    ASSERT_NE(buttons["Close"], nullptr);
    const auto space = [&](const char* left, const char* right)
    { return buttons[right]->GetX() - (buttons[left]->GetX() + buttons[left]->GetWidth()); };
    const int32_t gap = style_->ScaleSize(8);
    EXPECT_EQ(space("Presets", "Previous"), 0);
    EXPECT_EQ(space("Next", "Random"), 0);
    EXPECT_EQ(space("Random", "Copy"), gap);
    EXPECT_EQ(space("Copy", "Paste"), 0);
    EXPECT_EQ(space("Paste", "Close"), gap);
    editor_->Invalidate();
    Tick();
    ZBitmap picture;
    editor_->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "preset-bar-groups");
}

// In a window's small caption the Presets face (icon and name) is taller than its button's inner room: it is drawn
// over the button's borders as well, not cut at the room's edges.
TEST_F(PresetBarTest, AFaceTallerThanItsCaptionButtonsRoomUsesItsBorders)
{
    editor_->GetLook().captionSize = 1;
    editor_->GetLook().captionOptions = 0x01;
    ZPresetBar bar(manager_, *editor_, ZPresetBar::Variant::Direct);
    style_->InitialiseCaption(*editor_);
    ZControl* small = bar.GetPresetsButton()->GetButton();
    ASSERT_NE(small, nullptr);
    editor_->Invalidate();
    Tick();
    ZRect outer{0, 0, small->GetWidth() - 1, small->GetHeight() - 1}, inner = outer;
    style_->GetClientRect(*small, outer, inner);
    ASSERT_LT(inner.bottom - inner.top + 1, small->GetHeight()) << "the element has borders";
    ZBitmap picture;
    editor_->TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "preset-bar-small-caption");
    // The rows in which a button shows anything but what stands behind its right end.
    const auto inkRows = [&](const ZControl& button)
    {
        const ZPoint o = button.GetOriginInWindow();
        const auto pixel = [&](int32_t x, int32_t y)
        { return picture.GetPixels()[size_t(o.y + y) * size_t(picture.GetWidth()) + size_t(o.x + x)] & 0xFFFFFF; };
        int32_t rows = 0;
        for (int32_t y = 0; y < button.GetHeight(); ++y)
            for (int32_t x = 0; x < button.GetWidth() - 2; ++x)
                if (pixel(x, y) != pixel(button.GetWidth() - 1, y))
                {
                    ++rows;
                    break;
                }
        return rows;
    };
    EXPECT_GT(inkRows(*small), inner.bottom - inner.top + 1) << "more rows than the inner room";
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

// Settings of this target that it gives up on halfway are refused in the error box, and the target gets its own
// settings back.
TEST_F(PresetBarTest, SettingsTheTargetGivesUpOnHalfwayPutItsOwnBack)
{
    // Loads "first", then refuses a "second" below 0.
    class Halfway : public ZPresetable
    {
    public:
        bool StorePreset(ZXMLNode& element, int32_t, ZParameterView*, bool, const ZString&) override
        {
            element.SetAttribute(ZXMLKey("first"), ZVariant(first));
            element.SetAttribute(ZXMLKey("second"), ZVariant(second));
            return true;
        }
        bool LoadPreset(ZXMLNode& element) override
        {
            const ZVariant* a = element.FindAttribute(ZXMLKey("first"));
            const ZVariant* b = element.FindAttribute(ZXMLKey("second"));
            if (a == nullptr || b == nullptr)
                return false;
            first = a->ToInt32();
            const int32_t next = b->ToInt32();
            if (next < 0)
                throw ZException(ZString("Negative."));
            second = next;
            return true;
        }
        int32_t first = 1, second = 2;
    } target;
    ZMemoryClipboardStore store;
    ZClipboardStore* previous = ZClipboard::SetStore(&store);
    ZPresetManager manager;
    manager.SetTarget(&target, nullptr, presettest::Text("Halfway"), ZString());
    ZPresetBar bar(manager, *editor_, ZPresetBar::Variant::Direct);
    ZClipboard::SetText(presettest::Text("<Halfway first=\"7\" second=\"-1\"/>"));
    std::string message;
    During(
        [&]
        {
            message = Modal()->GetTitle().ToUTF8String();
            ClickButton("Button0");
        });
    EXPECT_FALSE(bar.PasteFromClipboard());
    EXPECT_EQ(message, "Error");
    EXPECT_EQ(target.first, 1) << "the first setting is put back";
    EXPECT_EQ(target.second, 2);
    ZClipboard::SetText(presettest::Text("<Halfway first=\"7\" second=\"8\"/>"));
    EXPECT_TRUE(bar.PasteFromClipboard());
    EXPECT_EQ(target.first, 7);
    EXPECT_EQ(target.second, 8);
    ZClipboard::SetStore(previous);
}

// The randomizer's Random stands last, ends its group and loads a setting mixed from the presets, leaving no
// current preset; a preset it cannot read is shown in the error box.
TEST_F(PresetBarTest, TheRandomizersButtonLoadsASettingMixedFromThePresets)
{
    WritePresets(Preset("Hall", 11) + Preset("Room", 22));
    ZRandomizerButton& random = ZRandomizerButton::Create(manager_, *editor_, true);
    EXPECT_EQ(random.GetOrder(), ZRandomizerButton::kOrder);
    EXPECT_GT(uint8_t(random.GetOrder()), uint8_t(ZPresetBar::kOrderClipboard)) << "after Copy and Paste";
    EXPECT_TRUE(random.IsGroupEnd());
    EXPECT_EQ(random.GetCaption().GetText().ToUTF8String(), "Random");
    EXPECT_EQ(random.GetOwner(), editor_);
    ASSERT_TRUE(manager_.LoadAdjacentPreset(nullptr, +1));
    EXPECT_FALSE(manager_.GetCurrentPreset().name.IsEmpty());
    const int loads = target_.loads;
    ZEvent32::PayloadType click{nullptr, &random, {0, 0}};
    random.GetClickedEvent().ExecuteImmediately(&click);
    EXPECT_EQ(target_.loads, loads + 1);
    EXPECT_TRUE(target_.value == 11 || target_.value == 22) << target_.value;
    EXPECT_TRUE(manager_.GetCurrentPreset().name.IsEmpty()) << "a mix is no preset";

    WritePresets("<preset name=\"A\" compressed=\"1\">not deflated</preset>" +
                 std::string("<preset name=\"B\" compressed=\"1\">not deflated</preset>"));
    std::string title;
    During(
        [&]
        {
            title = Modal()->GetTitle().ToUTF8String();
            ClickButton("Button0");
        });
    EXPECT_EQ(random.Randomize(), 0);
    EXPECT_EQ(title, "Error");
}
}  // namespace
