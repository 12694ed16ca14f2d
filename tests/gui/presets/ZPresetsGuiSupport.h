#pragma once
// The presets layer's GUI tests: an editor window painted by the built-in style in the offscreen window system, the
// modal box or dialog that runs over it, and the user's clicks and keys on it, given from the GUI tick while the
// modal run serves its loop.
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/presets/ZPresetTree.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/params/presets/ZPresetTestSupport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace presets_test
{
class DialogFixture : public controls_test::StyledFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        editor_ = &StyledWindow(400, 300);
        panel_ = new ZControl(editor_, ZString("panel"));
        panel_->SetBounds(20, 30, 120, 40);
        OpenStyled(*editor_);
        script_ = std::make_unique<gui_test::ZTickScript>(*root_);
    }
    void TearDown() override
    {
        script_.reset();
        StyledFixture::TearDown();
    }

    // The shown modal window over the editor (the innermost), or null.
    ZControl* Modal() const { return gui_test::ShownModal(*root_); }
    // Steps the user takes inside the next modal run, one every few ticks.
    void During(std::function<void()> step) { script_->Add(std::move(step)); }
    // A click on a control of the modal window, through the window system.
    void ClickOn(ZControl& control)
    {
        ZControl* window = control.GetWindow();
        const ZPoint at = control.GetOriginInWindow();
        Click(window->GetNativeId(), at.x + control.GetWidth() / 2, at.y + control.GetHeight() / 2);
    }
    void ClickButton(const char* name)
    {
        ZControl* window = Modal();
        ASSERT_NE(window, nullptr);
        ZControl* button = window->FindChild(controls_test::Text(name));
        ASSERT_NE(button, nullptr) << name;
        ClickOn(*button);
    }
    void KeyOnModal(int32_t virtualKey)
    {
        ZControl* window = Modal();
        ASSERT_NE(window, nullptr);
        Key(window->GetNativeId(), virtualKey);
    }
    // A hidden window leaves the others without input for 100 ms: the clock passes them.
    void PassInputPause()
    {
        for (int i = 0; i * root_->GetIntervalMs() <= 100; ++i)
            Tick();
    }
    // Remembers the modal window's picture (and writes it for looking at).
    void Snapshot(const std::string& name)
    {
        ZControl* window = Modal();
        ASSERT_NE(window, nullptr);
        window->TakeWindowScreenshot(picture_);
        controls_test::SaveScreenshot(picture_, name);
    }
    static ZString Caption(const ZControl* control)
    {
        auto* button = dynamic_cast<const ZCaptionControl*>(control);
        return button != nullptr ? button->GetCaption().GetText() : ZString();
    }

    ZControl* editor_ = nullptr;
    ZControl* panel_ = nullptr;
    std::unique_ptr<gui_test::ZTickScript> script_;
    ZBitmap picture_;
};

// The dialog fixture with an emptied user data folder and a preset manager of the base name over a number target.
class PresetFileFixture : public DialogFixture
{
protected:
    explicit PresetFileFixture(std::string baseName) : baseName_(std::move(baseName)) {}
    void SetUp() override
    {
        DialogFixture::SetUp();
        testsupport::Sandbox::Instance();
        std::filesystem::remove_all(presettest::UserFolder());
        std::filesystem::create_directories(presettest::UserFolder());
        ZCaptionButton::Register();
        manager_.SetTarget(&target_, nullptr, presettest::Text(baseName_), ZString());
    }
    void TearDown() override
    {
        manager_.SetPart(nullptr);
        ZStyle::SetCaptionButtonHooks({});
        DialogFixture::TearDown();
    }
    // The manager's preset file as XML text around body.
    void WritePresets(const std::string& body)
    {
        presettest::WriteBytes(presettest::UserFolder() / (baseName_ + ".presets"),
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + baseName_ + ">" + body + "</" +
                                   baseName_ + ">");
    }
    // The children of a folder (null: the root) of the document as another manager reads it from disk, each as
    // describe tells; {"<no folder>"} when there is no such folder.
    std::vector<std::string> StoredChildren(const char* folder,
                                            const std::function<std::string(const ZXMLNode&)>& describe) const
    {
        ZPresetManager reader;
        presettest::NumberTarget target;
        reader.SetTarget(&target, nullptr, presettest::Text(baseName_), ZString());
        reader.LoadXML();
        ZXMLNode* parent = &reader.GetDocument();
        if (folder != nullptr)
            parent = parent->FindSubItemWithAttribute(ZString("Directory"), ZString("Name"), ZVariant(ZString(folder)));
        if (parent == nullptr)
            return {"<no folder>"};
        std::vector<std::string> children;
        for (ZXMLNode* child = parent->GetFirstChild(); child != nullptr; child = child->GetNext())
            children.push_back(describe(*child));
        return children;
    }
    // The manager's presets window, opened over the panel.
    ZPresetsWindow& OpenPresetsWindow()
    {
        ShowPresetsWindow(manager_, *panel_, false);
        Tick();
        ZPresetsWindow* window = ZPresetsWindow::Of(manager_);
        EXPECT_NE(window, nullptr);
        return *window;
    }
    // Selects the folder's row (no event) and lists it.
    static void SelectFolder(ZPresetsWindow& window, const char* name)
    {
        for (ZPresetTreeNode* node : window.GetTree().GetRows())
            if (node->name.ToUTF8String() == name)
            {
                window.GetTree().SelectRow(window.GetTree().RowOf(node), false);
                window.RefreshPresetList();
                return;
            }
        ADD_FAILURE() << "no folder " << name;
    }

    std::string baseName_;
    presettest::NumberTarget target_;
    ZPresetManager manager_;
};
}  // namespace presets_test
