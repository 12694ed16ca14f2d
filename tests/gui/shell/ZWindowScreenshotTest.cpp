// The caption's developer shortcuts: numbered window screenshots in the product's folder, and the control
// structure file with each control's flags, geometry and layouts.
#include "library/gui/shell/ZWindowScreenshot.h"
#include "library/gui/shell/ZControlStructure.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/runtime/ZModule.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using gui_test::ZTestBox;

// The warning hook is a plain function without access to a fixture, so the texts are collected at
// file level and cleared before each test.
std::vector<std::string> warnings;
void RecordWarning(const ZString& text) { warnings.push_back(text.ToUTF8String()); }

// SetUp and TearDown delete everything below this folder, so numbering starts at 00 in each test.
std::filesystem::path ScreenshotRoot()
{
    return ZModule::GetDataPath_File_UserShared(ZString("SCREENSHOTS"), false).ToUTF8String();
}

// The boxes split the 120 by 80 window into a left half in one colour and a right half in another,
// so a single pixel tells which box was painted there.
class WindowShortcutTest : public gui_test::ZGuiFixture
{
protected:
    void SetUp() override
    {
        ZGuiFixture::SetUp();
        std::filesystem::remove_all(ScreenshotRoot());
        // Warnings go into the list instead of a box on screen, and tests can check both that one
        // came and that none did.
        SetWarningBoxHook(&RecordWarning);
        warnings.clear();
        window_ = &MakeWindow(120, 80);
        // The name matters: it becomes the ID in the structure file and the last part of that
        // file's name.
        window_->SetName(ZString("Main"));
        left_ = new ZTestBox(window_, "left", ZColor(0xFF2040C0u));
        left_->SetBounds(0, 0, 60, 80);
        right_ = new ZTestBox(window_, "right", ZColor(0xFFC04020u));
        right_->SetBounds(60, 0, 60, 80);
        id_ = Open(*window_);
    }
    void TearDown() override
    {
        SetWarningBoxHook(nullptr);
        std::filesystem::remove_all(ScreenshotRoot());
        ZGuiFixture::TearDown();
    }
    static std::string Name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

    ZControl* window_ = nullptr;
    ZTestBox* left_ = nullptr;
    ZTestBox* right_ = nullptr;
    uint64_t id_ = 0;
};

// The word goes in any letter case, as often as it occurs and also from the middle of a title, but
// only together with a blank after it. Joined to an X it stays. A title of just the word and its
// blank becomes empty, a case the numbering test relies on.
TEST(ZWindowScreenshot, TheProductTitleLosesTheCompanyWordWithItsBlank)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Tessaline Aurovane", "Aurovane"},
        {"TESSALINE aurovane", "aurovane"},
        {"tessaline Tessaline X", "X"},
        {"TessalineX", "TessalineX"},
        {"Tessaline ", ""},
        {"Aurovane", "Aurovane"},
        {"My Tessaline Verb", "My Verb"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(ZWindowScreenshot::ProductTitle(ZString(title)).ToUTF8String(), expected) << title;
}

TEST_F(WindowShortcutTest, ScreenshotsTakeTheFirstFreeNumberAndDecodeAsTheWindowShows)
{
    // The title is shortened before use, and the result names both the folder and the start of the
    // file name. The control passed is the right box, not the window, which matters for the
    // picture checks below.
    const std::string first = ZWindowScreenshot::Write(*right_, ZString("Tessaline Aurovane")).ToUTF8String();
    EXPECT_EQ(Name(first), "Aurovane00.png");
    EXPECT_EQ(std::filesystem::path(first).parent_path(), ScreenshotRoot() / "Aurovane");
    EXPECT_EQ(Name(ZWindowScreenshot::Write(*window_, ZString("Aurovane")).ToUTF8String()), "Aurovane01.png");
    EXPECT_EQ(Name(ZWindowScreenshot::Write(*window_, ZString("Aurovane")).ToUTF8String()), "Aurovane02.png");
    // With 00 and 02 still there, the next shot must fill the gap at 01. Counting the files or
    // adding one to the highest number would give a different name.
    std::filesystem::remove(ScreenshotRoot() / "Aurovane" / "Aurovane01.png");
    EXPECT_EQ(Name(ZWindowScreenshot::Write(*window_, ZString("Aurovane")).ToUTF8String()), "Aurovane01.png");
    // The picture is the whole window of the control, opaque.
    ZBitmap picture;
    LoadPNGFile(picture, ZString(first.c_str()));
    ASSERT_EQ(picture.GetWidth(), 120);
    ASSERT_EQ(picture.GetHeight(), 80);
    // Pixels are stored row by row, so row 10, column 10 is index 10 * 120 + 10 = 1210, in the
    // left box. Column 100 of the same row is index 1300, in the right box. The top byte FF is the
    // full alpha.
    EXPECT_EQ(picture.GetPixels()[10 * 120 + 10], 0xFF2040C0u);
    EXPECT_EQ(picture.GetPixels()[10 * 120 + 100], 0xFFC04020u);
}

TEST_F(WindowShortcutTest, AllHundredNumbersTakenOverwritesTheLastAndNoTitleNamesTheFilesAfterTheRoot)
{
    std::filesystem::create_directories(ScreenshotRoot() / "Verb");
    // Takes all the two-digit numbers, with 7 written as 07, so that no free one is left. Each
    // stream is a temporary that closes its file at the end of the statement.
    for (int n = 0; n < 100; ++n)
    {
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        std::ofstream(ScreenshotRoot() / "Verb" / ("Verb" + number + ".png")) << "x";
    }
    const std::string last = ZWindowScreenshot::Write(*window_, ZString("Verb")).ToUTF8String();
    EXPECT_EQ(Name(last), "Verb99.png");
    // The placeholder holds one byte, so a larger file shows that 99 was really overwritten.
    EXPECT_GT(std::filesystem::file_size(last), 1u);
    // This title shortens to nothing, so there is no product folder: the picture lands beside the
    // screenshot folder and takes that folder's name.
    const std::string bare = ZWindowScreenshot::Write(*window_, ZString("Tessaline ")).ToUTF8String();
    EXPECT_EQ(std::filesystem::path(bare), ScreenshotRoot().parent_path() / "SCREENSHOTS00.png");
    // The file lies outside the folder that TearDown deletes. If it stayed, the next run would
    // find 00 taken and get 01.
    std::filesystem::remove(bare);
}

TEST_F(WindowShortcutTest, AFolderThatCannotBeMadeIsShownNotThrown)
{
    // A file stands where the product folder would be.
    std::filesystem::create_directories(ScreenshotRoot());
    std::ofstream(ScreenshotRoot() / "Blocked") << "x";
    // Write passes the failure on to its caller, while Save below turns the same failure into a
    // warning. The module's title shortens to the same blocked folder name.
    EXPECT_THROW(ZWindowScreenshot::Write(*window_, ZString("Blocked")), ZException);
    ZModule module;
    module.SetTitle(ZString("Tessaline Blocked"));
    EXPECT_NO_THROW(ZWindowScreenshot::Save(*window_, &module));
    // Exactly one warning: the direct Write before it added none.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Could not create path"), std::string::npos) << warnings[0];
}

TEST_F(WindowShortcutTest, TheStructureFileDescribesEveryControl)
{
    window_->AddLayout<ZOverlayLayout>(true).Add(*left_);
    auto* empty = new ZControl(window_, ZString("empty"));
    empty->AddLayout<ZOverlayLayout>(true);
    right_->SetVisible(false);
    auto* inner = new ZTestBox(right_, "inner", ZColor(0xFF00FF00u));
    inner->SetBounds(1, 2, 10, 0);
    left_->SetUsesParentHelp(true);
    left_->SetHelpRoot(true);
    left_->SetShowsSubControlHelp(false);
    left_->SetEnabled(false);
    window_->SetResizable(true, false);
    ZXMLNode root(ZString("ControlStructure"));
    ZControlStructure::WriteNode(*window_, root);
    // Joins the attributes in their stored order, so a comparison with the whole text also fixes
    // that order. The blank after each value makes a search for "Visible=0 " match the complete
    // value only.
    const auto attributes = [](const ZXMLNode& node)
    {
        std::string text;
        for (const ZXMLAttribute* a = node.GetAttributes().GetFirst(); a != nullptr; a = a->next)
            text += a->key.GetName().ToString().ToUTF8String() + "=" + a->value.ToString().ToUTF8String() + " ";
        return text;
    };
    // Only the height was fixed, so ResizableY=0 is written and ResizableX does not appear at all.
    // Likewise the window is visible and enabled, and no such flags are listed.
    EXPECT_EQ(attributes(root), "ID=Main SUBCONTROLS=4 ResizableY=0 Pos=0,0 MinSize=0,0 Size=120,80 TotalPos=0,0 "
                                "LayoutRatio=100,100 ");
    std::vector<const ZXMLNode*> children;
    for (const ZXMLNode* c = root.GetFirstChild(); c != nullptr; c = c->GetNext())
        children.push_back(c);
    // The window's layout comes first, then left, right and empty in the order of their creation.
    // The indexes below depend on this.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0]->GetName().ToUTF8String(), "layout");
    // Each control placed by the layout adds its name and a comma with a blank, even the last one.
    EXPECT_EQ(children[0]->GetValue().ToString().ToUTF8String(), "left, ");
    // The four settings changed on the left box above each show up here as one flag.
    EXPECT_EQ(attributes(*children[1]),
              "ID=left SUBCONTROLS=0 Enabled=0 UseParentHelp=1 HelpRoot=1 ShowSubControlHelp=0 ResizableX=0 "
              "ResizableY=0 Pos=0,0 MinSize=0,0 Size=60,80 TotalPos=0,0 LayoutRatio=100,100 ");
    // A hidden control: both flags; its child inside it: not shown but its own flag on (and of no height).
    EXPECT_NE(attributes(*children[2]).find("Visible=0 VisibleControl=0 "), std::string::npos);
    const ZXMLNode* innerNode = children[2]->GetFirstChild();
    ASSERT_NE(innerNode, nullptr);
    EXPECT_NE(attributes(*innerNode).find("Visible=0 "), std::string::npos);
    EXPECT_EQ(attributes(*innerNode).find("VisibleControl"), std::string::npos);
    // The position is the one given to SetBounds, relative to the parent: inner stands at 1,2
    // inside the right box, which itself begins at x 60.
    EXPECT_NE(attributes(*innerNode).find("Pos=1,2 "), std::string::npos);
    // A layout that places nothing: an empty "layout" element.
    const ZXMLNode* emptyLayout = children[3]->GetFirstChild();
    ASSERT_NE(emptyLayout, nullptr);
    EXPECT_EQ(emptyLayout->GetValue().ToString().ToUTF8String(), "");
}

TEST_F(WindowShortcutTest, TheCaptionShortcutWantsCtrlAndShiftAndAltChoosesTheStructure)
{
    const std::filesystem::path structure =
        std::filesystem::path(GetSystemFolder(kFolderPrivateTemporary).ToUTF8String()) / "ControlStructure_Main.xml";
    // A file left by an earlier run would make the check for an export pass wrongly and the check
    // for no export fail.
    std::filesystem::remove(structure);
    // Counts files at any depth, because pictures lie in a folder per product. The existence check
    // comes first since the directory iterator throws on a missing folder, and SetUp has just
    // removed it.
    const auto screenshots = []
    {
        int32_t n = 0;
        if (std::filesystem::exists(ScreenshotRoot()))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(ScreenshotRoot()))
                n += entry.is_regular_file() ? 1 : 0;
        return n;
    };
    // Each of these two clicks lacks one of the required keys, so Alt alone with the other must
    // write neither file.
    HandleCaptionExportClick(*window_, kModifierCtrl | kModifierAlt, nullptr);
    HandleCaptionExportClick(*window_, kModifierShift | kModifierAlt, nullptr);
    EXPECT_FALSE(std::filesystem::exists(structure));
    EXPECT_EQ(screenshots(), 0);
    HandleCaptionExportClick(*window_, kModifierCtrl | kModifierShift | kModifierAlt, nullptr);
    ASSERT_TRUE(std::filesystem::exists(structure));
    // Twice: the same file again.
    HandleCaptionExportClick(*window_, kModifierCtrl | kModifierShift | kModifierAlt, nullptr);
    ZXMLNode loaded;
    ZXMLDocument::LoadFromFile(loaded, ZString(structure.string().c_str()));
    EXPECT_EQ(loaded.GetName().ToUTF8String(), "ControlStructure");
    // The fixture's window holds just its two boxes here, so the count read back from the file is
    // 2.
    EXPECT_EQ(loaded.GetAttributeText(ZXMLKey("SUBCONTROLS"), ZString()).ToUTF8String(), "2");
    EXPECT_EQ(screenshots(), 0);
    ZModule module;
    module.SetTitle(ZString("Aurovane"));
    // Without Alt the same click takes a screenshot, and the module's title names its folder and
    // file. The structure exports above needed no module.
    HandleCaptionExportClick(*window_, kModifierCtrl | kModifierShift, &module);
    EXPECT_EQ(screenshots(), 1);
    EXPECT_TRUE(std::filesystem::exists(ScreenshotRoot() / "Aurovane" / "Aurovane00.png"));
    EXPECT_TRUE(warnings.empty());
    // The structure file is in the temporary folder, which TearDown does not clear.
    std::filesystem::remove(structure);
}
}  // namespace
