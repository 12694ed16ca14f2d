// The product's presets window opened by a click on the editor's preset box, over the factory presets as the
// all-users copy: a folder selected, a search typed, a preset loaded by double click (the knobs show its values,
// which are the preset's), a preset renamed and deleted through the dialogs, a row dragged onto a new folder, each
// checked in the preset file. Offscreen, and once in a real X window of a private Xvfb (skipped, with the reason,
// when Xvfb cannot start). AUROVANE_SCREENSHOT_DIR=<folder> writes the pictures.
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/presets/ZPresetListBox.h"
#include "library/gui/presets/ZPresetTree.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/gui/presets/dialogs/ZEditorEntries.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZSkinPresetSelector.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/product/ZOffscreenEditorTest.h"
#include "tests/support/ZSystemRootSandbox.h"
#include "tests/support/ZX11ServerTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using editortest::Text;

// The factory presets as the all-users document, and no presets of the user's own.
void InstallFactoryPresets()
{
    const std::filesystem::path shared =
        testsupport::Sandbox::Instance().Root() / "usr/local/share/Tallowby/Aurovane.presets";
    std::filesystem::create_directories(shared.parent_path());
    std::filesystem::copy_file(AUROVANE_FACTORY_PRESETS, shared, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets");
}

void RemoveFactoryPresets()
{
    std::filesystem::remove(testsupport::Sandbox::Instance().Root() / "usr/local/share/Tallowby/Aurovane.presets");
    std::filesystem::remove(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets");
}

std::vector<std::string> Rows(const ZPresetListBox& list)
{
    std::vector<std::string> rows;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        rows.push_back(list.GetItem(i)->GetText().ToUTF8String());
    return rows;
}

// The names the user's preset file holds in the folder (the root without one), read by another manager.
std::vector<std::string> StoredNames(const char* folder)
{
    ZPresetManager reader;
    ZPresetable target;
    reader.SetTarget(&target, nullptr, ZString("Aurovane"), ZString());
    reader.LoadXML();
    if (!std::filesystem::exists(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets"))
        return {"<no user file>"};
    ZXMLNode* parent = &reader.GetDocument();
    if (folder != nullptr)
        parent = parent->FindSubItemWithAttribute(ZString("Directory"), ZString("Name"), ZVariant(ZString(folder)));
    if (parent == nullptr)
        return {"<no folder>"};
    std::vector<std::string> names;
    for (ZXMLNode* child = parent->GetFirstChild(); child != nullptr; child = child->GetNext())
        names.push_back(child->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String());
    return names;
}

class PresetsWindowEditorTest : public editortest::OffscreenEditorTest
{
protected:
    void SetUp() override
    {
        OffscreenEditorTest::SetUp();
        InstallEditorEntries();
        InstallFactoryPresets();
    }
    void TearDown() override
    {
        Plugin().GetPresetManager().SetPart(nullptr);
        if (window_ != nullptr && window_->HasNativeWindow())
            window_->CloseNativeWindow();
        window_.reset();
        RemoveEditorEntries();
        RemoveFactoryPresets();
        OffscreenEditorTest::TearDown();
    }
    ZCustomEditorWindow& OpenEditor()
    {
        window_ = std::make_unique<ZCustomEditorWindow>(Plugin(), Text("Aurovane"));
        window_->BuildGUI(nullptr);
        EXPECT_TRUE(window_->OpenNativeWindow(true));
        window_->ShowContents();
        Tick();
        return *window_;
    }
    void Tick() { system_->AdvanceClock(root_->GetIntervalMs()); }
    // A press and release at the window point, then a tick; double: twice, as a double click.
    void ClickAt(uint64_t id, int32_t x, int32_t y, bool twice = false)
    {
        for (int i = 0; i < (twice ? 2 : 1); ++i)
        {
            system_->InjectMouse(id, ZNativeEventKind::MouseMove, x, y);
            system_->InjectMouse(id, ZNativeEventKind::ButtonDown, x, y, ZMouseButton::Left, kModifierLeft);
            system_->InjectMouse(id, ZNativeEventKind::ButtonUp, x, y, ZMouseButton::Left);
            system_->ProcessPendingMessages();
        }
        Tick();
        Tick();
        system_->AdvanceClock(1000);  // no double click with the next one
    }
    void ClickControl(ZControl& control, bool twice = false)
    {
        const ZPoint at = control.GetOriginInWindow();
        ClickAt(control.GetWindow()->GetNativeId(), at.x + control.GetWidth() / 2, at.y + control.GetHeight() / 2,
                twice);
    }
    ZPoint RowCentre(ZControl& list, const ZRect& row) const
    {
        const ZPoint at = list.GetOriginInWindow();
        return ZPoint{at.x + (row.left + row.right) / 2, at.y + (row.top + row.bottom) / 2};
    }
    void Shot(ZControl& window, const char* name)
    {
        window.Invalidate();
        Tick();
        ZBitmap picture;
        window.TakeWindowScreenshot(picture);
        editortest::SaveScreenshotIfAsked(picture, name);
    }
    // The button of the shown modal window, pressed.
    void PressButton(const char* name)
    {
        ZControl* modal = gui_test::ShownModal(*root_);
        ASSERT_NE(modal, nullptr) << name;
        auto* button = dynamic_cast<ZButton*>(modal->FindChild(Text(name)));
        ASSERT_NE(button, nullptr) << name;
        button->Click(button->GetOriginInWindow());
    }
    std::vector<double> Values()
    {
        std::vector<double> v;
        for (int32_t i = 0; i < Plugin().GetPublicMultiCount(); ++i)
            v.push_back(Plugin().GetProductMultiParameters().Get(i).GetValueParameter().GetNormalized());
        return v;
    }

    std::unique_ptr<ZCustomEditorWindow> window_;
};

TEST_F(PresetsWindowEditorTest, TheBoxOpensTheWindowWhereASearchedPresetLoadsByDoubleClickIntoTheKnobs)
{
    OpenEditor();
    auto* box = dynamic_cast<ZSkinPresetSelector*>(window_->FindChild(Text("presets")));
    ASSERT_NE(box, nullptr);
    ZPresetManager& manager = Plugin().GetPresetManager();
    ClickControl(*box);
    ZPresetsWindow* presets = ZPresetsWindow::Of(manager);
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(presets->IsWindowShown());
    EXPECT_EQ(presets->GetName().ToUTF8String(), "Presets_Aurovane");
    const std::vector<std::string> all = Rows(presets->GetList());
    ASSERT_GE(all.size(), 10u);
    Shot(*presets, "product-presets-window");

    // Typed into the search field: only the halls stay.
    presets->GetSearchField()->SetFocus();
    for (char16_t c : std::u16string(u"hall"))
        system_->InjectCharacter(presets->GetNativeId(), c);
    system_->ProcessPendingMessages();
    Tick();
    Tick();
    const std::vector<std::string> halls = Rows(presets->GetList());
    ASSERT_FALSE(halls.empty());
    ASSERT_LT(halls.size(), all.size());
    for (const std::string& name : halls)
        EXPECT_NE(name.find("Hall"), std::string::npos) << name;

    // A double click on the last row loads it: the values are the preset's, and the knobs show them.
    ZPresetListBox& list = presets->GetList();
    const int32_t last = list.GetCount() - 1;
    const ZPoint at = RowCentre(list, list.GetItemRect(last));
    const std::vector<double> before = Values();
    ClickAt(presets->GetNativeId(), at.x, at.y, true);
    EXPECT_EQ(manager.GetCurrentPreset().name.ToUTF8String(), halls.back());
    EXPECT_EQ(box->GetShownName().ToUTF8String(), halls.back());
    const std::vector<double> loaded = Values();
    EXPECT_NE(loaded, before);
    window_->GetBindings().Poll();
    int32_t knobs = 0;
    for (const ZCustomEditorWindow::Placement& p : window_->GetPlacements())
        if (auto* knob = dynamic_cast<ZSkinKnob*>(p.control); knob != nullptr && knob->GetValueObject() != nullptr)
        {
            const std::string name = p.control->GetName().ToUTF8String();
            const bool numbered = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
            const int32_t index = numbered ? std::atoi(name.c_str()) - 1 : -1;
            if (index >= 0 && index < int32_t(loaded.size()))
            {
                EXPECT_NEAR(knob->GetValueObject()->GetPosition(), loaded[size_t(index)], 1e-9) << name;
                ++knobs;
            }
        }
    EXPECT_GT(knobs, 5);
    // Loading the same preset again through the manager gives the same values.
    manager.LoadXML();
    for (ZXMLNode* preset : manager.CollectFlatList(true))
    {
        if (preset->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String() == halls.back())
        {
            ASSERT_TRUE(manager.ApplyPreset(*preset, nullptr));
        }
    }
    EXPECT_EQ(Values(), loaded);
    Shot(*presets, "product-presets-window-search");
    Shot(*window_, "product-presets-editor");

    // A second click on the box closes the window.
    ClickControl(*box);
    EXPECT_EQ(ZPresetsWindow::Of(manager), nullptr);
}

// A host closes the editor and opens it again (its window shown, then the plug-in's window opened anew): the box
// opens the presets window again, a window of its own at its size.
TEST_F(PresetsWindowEditorTest, TheBoxOpensThePresetsWindowAgainInAnEditorOpenedAgain)
{
    ZPresetManager& manager = Plugin().GetPresetManager();
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE(opening);
        OpenEditor();
        auto* box = dynamic_cast<ZSkinPresetSelector*>(window_->FindChild(Text("presets")));
        ASSERT_NE(box, nullptr);
        // A window that closed leaves the others without input for 100 ms.
        system_->AdvanceClock(200);
        ClickControl(*box);
        ZPresetsWindow* presets = ZPresetsWindow::Of(manager);
        ASSERT_NE(presets, nullptr);
        EXPECT_TRUE(presets->IsWindowShown());
        EXPECT_TRUE(presets->HasNativeWindow());
        EXPECT_GT(presets->GetWidth(), 400);
        EXPECT_GT(presets->GetHeight(), 300);
        EXPECT_GE(Rows(presets->GetList()).size(), 10u);
        window_->CloseNativeWindow();
        window_.reset();
    }
}

TEST_F(PresetsWindowEditorTest, RenameDeleteAndADragIntoANewFolderReachThePresetFile)
{
    OpenEditor();
    auto* box = dynamic_cast<ZSkinPresetSelector*>(window_->FindChild(Text("presets")));
    ASSERT_NE(box, nullptr);
    ClickControl(*box);
    ZPresetsWindow* presets = ZPresetsWindow::Of(Plugin().GetPresetManager());
    ASSERT_NE(presets, nullptr);
    ZPresetListBox& list = presets->GetList();
    const std::vector<std::string> all = Rows(list);
    ASSERT_GE(all.size(), 3u);
    gui_test::ZTickScript script(*root_);

    // Rename the first preset through its dialog.
    list.SetSelection(ZListBox::IndexRequest::Plain(0), false);
    script.Add(
        [&]
        {
            ZControl* dialog = gui_test::ShownModal(*root_);
            ASSERT_NE(dialog, nullptr);
            for (ZControl* child : dialog->GetChildren())
                if (auto* edit = dynamic_cast<ZEdit*>(child))
                {
                    edit->SetText(ZString("My Room"));
                    break;
                }
        });
    script.Add([&] { PressButton("Ok"); });
    presets->RenamePreset();
    std::vector<std::string> stored = StoredNames(nullptr);
    ASSERT_EQ(stored.size(), all.size());
    EXPECT_EQ(stored[0], "My Room");
    EXPECT_EQ(Rows(list)[0], "My Room");

    // Delete the second one after the question.
    list.SetSelection(ZListBox::IndexRequest::Plain(1), false);
    script.Add([&] { PressButton("Button0"); });
    presets->DeletePreset();
    stored = StoredNames(nullptr);
    ASSERT_EQ(stored.size(), all.size() - 1);
    EXPECT_EQ(stored[1], all[2]);

    // A new folder under the root, then the first row dragged onto it with the mouse.
    presets->GetTree().SelectRow(0, false);
    script.Add([&] { PressButton("Ok"); });
    presets->NewFolder();
    presets->GetTree().SelectRow(0, false);
    presets->RefreshPresetList();
    Tick();
    ZPresetTree& tree = presets->GetTree();
    ASSERT_EQ(tree.GetRows().size(), 2u);
    const ZPoint from = RowCentre(list, list.GetItemRect(0));
    const ZPoint to = RowCentre(tree, tree.GetRowRect(1));
    const uint64_t id = presets->GetNativeId();
    // The dialogs just hidden leave the window without input for 100 ms.
    system_->AdvanceClock(200);
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, from.x, from.y);
    system_->InjectMouse(id, ZNativeEventKind::ButtonDown, from.x, from.y, ZMouseButton::Left, kModifierLeft);
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, from.x + 3, from.y, ZMouseButton::None, kModifierLeft);
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, to.x, to.y, ZMouseButton::None, kModifierLeft);
    system_->ProcessPendingMessages();
    // Over the folder the dragged row selects it.
    EXPECT_NE(root_->GetDragSource(), nullptr);
    EXPECT_EQ(tree.GetSelected(), tree.GetRows()[1]);
    system_->InjectMouse(id, ZNativeEventKind::ButtonUp, to.x, to.y, ZMouseButton::Left);
    system_->ProcessPendingMessages();
    Tick();
    EXPECT_EQ(StoredNames("New folder "), (std::vector<std::string>{"My Room"}));
    // The list stays on the root, which no longer holds the moved preset.
    EXPECT_EQ(tree.GetSelected(), presets->GetRootNode());
    EXPECT_EQ(Rows(list).size(), all.size() - 2);
    Shot(*presets, "product-presets-window-folder");
}

// The same window in a real X server: opened from the preset box, the picture captured from the server.
class PresetsWindowX11Test : public testsupport::X11ServerTest
{
protected:
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the presets window: " << reason_;
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZX11WindowSystem>();
        std::string error;
        ASSERT_TRUE(system->Open(server_->GetDisplayName(), error)) << error;
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        CustomPlugin::RegisterImages();
        product_ = std::make_unique<producttest::Product>(48000.0);
        InstallEditorEntries();
        InstallFactoryPresets();
    }
    void TearDown() override
    {
        if (server_ == nullptr)
            return;
        product_->plugin->GetPresetManager().SetPart(nullptr);
        window_.reset();
        product_.reset();
        RemoveEditorEntries();
        RemoveFactoryPresets();
        ZWindows::Release();
    }

    ZWindows* root_ = nullptr;
    ZX11WindowSystem* system_ = nullptr;
    std::unique_ptr<producttest::Product> product_;
    std::unique_ptr<ZCustomEditorWindow> window_;
};

TEST_F(PresetsWindowX11Test, TheBoxOpensThePresetsWindowInTheServer)
{
    window_ = std::make_unique<ZCustomEditorWindow>(*product_->plugin, ZString("Aurovane"));
    window_->BuildGUI(nullptr);
    ASSERT_TRUE(window_->OpenNativeWindow(true));
    window_->ShowContents();
    auto* box = dynamic_cast<ZSkinPresetSelector*>(window_->FindChild(Text("presets")));
    ASSERT_NE(box, nullptr);
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    ASSERT_TRUE(box->OnInputEvent(press));
    ZPresetsWindow* presets = ZPresetsWindow::Of(product_->plugin->GetPresetManager());
    ASSERT_NE(presets, nullptr);
    presets->GetList().SetSelection(ZListBox::IndexRequest::Plain(2), false);
    presets->LoadSelectedPreset();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && presets->HasPendingFlush())
        system_->RunOnce(20);
    system_->RunOnce(50);
    system_->GetConnection().Sync();
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(system_->GetConnection().CaptureWindow(presets->GetNativeId(), pixels, w, h));
    EXPECT_EQ(w, presets->GetWidth());
    EXPECT_EQ(h, presets->GetHeight());
    // The selected row's highlight, the style's light blue, stands in the list.
    int32_t highlighted = 0;
    for (uint32_t p : pixels)
        highlighted += ((p >> 16) & 0xFFu) < 0x70u && (p & 0xFFu) > 0xC0u ? 1 : 0;
    EXPECT_GT(highlighted, 500);
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture picture{w, h, {}};
        for (uint32_t p : pixels)
            picture.pixels.push_back(p | 0xFF000000u);
        testsupport::WritePng(std::string(folder) + "/presets_window_x11.png", picture);
    }
    EXPECT_EQ(product_->plugin->GetPresetManager().GetCurrentPreset().name.ToUTF8String(),
              presets->GetList().GetSelectedPreset()->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String());
    product_->plugin->GetPresetManager().SetPart(nullptr);
    window_->CloseNativeWindow();
}
}  // namespace
