// The style configuration window: every change applies to the running style and repaints the windows at once,
// "Cancel" gives back exactly the pixels the window opened with, and a style shared with another plug-in instance
// is copied on the first change. The styles are the style file "Neon" and a second style file of the same
// definition with other colours, in a folder of the test root.
#include "library/gui/styles/ZBaseStyleConfiguration.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/xml/ZXMLKey.h"
#include "tests/gui/styles/ZStyleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using styletest::PixelsOf;
class TestConfiguration : public ZBaseStyleConfiguration
{
public:
    using ZBaseStyleConfiguration::ZBaseStyleConfiguration;
    void Apply(bool setDefaults, bool fromPreset) override { ApplyValues(values, setDefaults, fromPreset); }
    ZStyleConfigurationValues values;
};

class StyleConfigurationTest : public styletest::StyleGuiFixture
{
protected:
    void SetUp() override
    {
        StyleGuiFixture::SetUp();
        folder_ = styletest::MakeNeonFolder("configuration-styles");
        styletest::WriteStyleFile(folder_, "Second.zstyle", "MainColor0='203040FF' MainColor3='E0A040FF'",
                                  "<button><image borderx='4' bordery='3' color='808080' changecolortomain3='255'>"
                                  "<normal/></image></button>");
    }
    void ReleaseStyles() override
    {
        for (auto& module : modules_)
            module->CloseZWindows();
        modules_.clear();
        texttest::RemoveInsideSandbox(folder_);
    }
    // A module whose default style is "Neon" from the folder.
    ZWindowsModule& StartModule()
    {
        modules_.push_back(std::make_unique<ZWindowsModule>());
        styletest::StartStyleOfFolder(*modules_.back(), folder_, "Neon");
        return *modules_.back();
    }
    // A window of a panel with a caption, a button and a knob painted by the module's style.
    ZControl& OpenEditor(ZWindowsModule& module)
    {
        ZControl& window = MakeWindow(240, 120);
        window.SetControlType(ZControlType::Window);
        auto* panel = new ZControl(&window, ZString("panel"));
        panel->SetControlType(ZControlType::Panel);
        panel->SetBounds(8, 8, 150, 100);
        auto* button = new ZControl(&window, ZString("button"));
        button->SetControlType(ZControlType::Button);
        button->SetBounds(166, 16, 64, 24);
        auto* edit = new ZControl(&window, ZString("edit"));
        edit->SetControlType(ZControlType::Edit);
        edit->SetBounds(166, 56, 64, 24);
        module.ApplyStyleTo(window);
        Open(window);
        return window;
    }
    static std::vector<uint32_t> Screenshot(ZControl& window)
    {
        ZBitmap picture;
        window.TakeWindowScreenshot(picture);
        return PixelsOf(picture);
    }

    std::string folder_;
    std::vector<std::unique_ptr<ZWindowsModule>> modules_;
};

TEST_F(StyleConfigurationTest, ChangesApplyLiveAndCancelRestoresThePixelsExactly)
{
    ZWindowsModule& module = StartModule();
    ZControl& editor = OpenEditor(module);
    const std::vector<uint32_t> opening = Screenshot(editor);
    auto* configuration = new TestConfiguration(&editor, *module.GetDefaultStyle(), &module);
    windows_.emplace(windows_.begin(), configuration);  // goes before its owner
    configuration->SetSize(200, 100);
    configuration->Show();
    EXPECT_TRUE(configuration->IsWindowShown());
    EXPECT_EQ(configuration->GetTitle(), ZString("Style configuration"));
    EXPECT_EQ(configuration->GetOwnerWindow(), &editor);
    EXPECT_EQ(configuration->GetOpeningSettings().GetAttributeText(ZXMLKey("Style"), ZString()), ZString("Neon"));

    ZStyleConfigurationValues& v = configuration->values;
    v.styleName = ZString("Neon");
    for (int32_t i = 0; i < 5; ++i)
        v.mainColors[size_t(i)] = module.GetDefaultStyle()->GetConfiguredMainColor(i);
    v.mainColors[0] = ZColor(0xFF503020u);
    configuration->OnValuesChanged();
    const std::vector<uint32_t> recoloured = Screenshot(editor);
    EXPECT_NE(recoloured, opening);
    EXPECT_EQ(module.GetDefaultStyle()->GetMainColor(0), ZColor(0xFF503020u));

    v.invert = true;
    v.sizeIndex = 8;  // 200 %
    configuration->OnValuesChanged();
    EXPECT_EQ(module.GetDefaultStyle()->GetScale(), 2.0);
    EXPECT_TRUE(module.GetDefaultStyle()->IsInvertColors());
    EXPECT_NE(Screenshot(editor), recoloured);

    // Another style with its own colours: the panel takes them back.
    v.styleName = ZString("Second");
    configuration->OnSetDefaults();
    auto& style = static_cast<ZTexturedStyle&>(*module.GetDefaultStyle());
    EXPECT_EQ(style.GetStyleName(), ZString("Second"));
    EXPECT_EQ(v.mainColors[0], ZColor(0xFF203040u));
    EXPECT_EQ(v.mainColors[3], ZColor(0xFFE0A040u));

    configuration->ApplyAndClose();
    EXPECT_EQ(configuration->GetModalResult(), 2);
    EXPECT_FALSE(configuration->IsWindowShown());
    // The window kept its size while the style grew and shrank.
    EXPECT_GE(configuration->GetWidth(), 200);
    EXPECT_EQ(style.GetStyleName(), ZString("Neon"));
    EXPECT_EQ(style.GetScale(), 1.0);
    EXPECT_FALSE(style.IsInvertColors());
    EXPECT_EQ(Screenshot(editor), opening);
}

TEST_F(StyleConfigurationTest, AStyleSharedWithAnotherInstanceIsCopiedOnTheFirstChange)
{
    ZWindowsModule& first = StartModule();
    ZStyle* shared = first.GetDefaultStyle();
    modules_.push_back(std::make_unique<ZWindowsModule>());
    ZWindowsModule& second = *modules_.back();
    ZXMLNode stored;
    shared->StoreSettings(stored);
    // The second instance's settings find the first one's style in the list: the same object.
    ZStyle* found = ZStyleList::Get().FindOrCreateStyle(second, stored);
    ASSERT_EQ(found, shared);
    ZControl& other = MakeWindow(100, 60);
    other.SetControlType(ZControlType::Window);
    PaintWindowWith(other, found);
    Open(other);
    const std::vector<uint32_t> otherBefore = Screenshot(other);

    ZControl& editor = OpenEditor(first);
    auto* configuration = new TestConfiguration(&editor, *shared, &first);
    windows_.emplace(windows_.begin(), configuration);  // goes before its owner
    ZStyleConfigurationValues& v = configuration->values;
    v.styleName = ZString("Neon");
    v.mainColors[0] = ZColor(0xFF205020u);
    configuration->OnValuesChanged();
    EXPECT_NE(first.GetDefaultStyle(), shared);
    EXPECT_EQ(&configuration->GetConfiguredStyle(), first.GetDefaultStyle());
    EXPECT_EQ(first.GetDefaultStyle()->GetMainColor(0), ZColor(0xFF205020u));
    EXPECT_EQ(shared->GetMainColor(0), ZColor(0xFF120E1Fu));
    EXPECT_EQ(Screenshot(other), otherBefore);
    ZStyleList::Get().ReleaseStyle(found);
}

TEST(StyleConfigurationSizes, TheSizeListEntryFollowsTheFactor)
{
    const std::pair<double, int32_t> cases[] = {{0.5, 0},  {0.6, 0}, {0.61, 1}, {0.85, 2}, {1.0, 3},
                                                {1.21, 5}, {2.0, 8}, {2.5, 9},  {3.0, 10}, {3.5, 2}};
    for (const auto& [factor, entry] : cases)
        EXPECT_EQ(ZBaseStyleConfiguration::SizeIndexFor(factor), entry) << factor;
}
}  // namespace
