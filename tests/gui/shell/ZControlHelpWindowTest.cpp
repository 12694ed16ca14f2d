// The control help window: the text it composes from a control, the ancestor it defers to and its listed
// sub-controls, and F1 over a control opening the box modally.
#include "library/gui/shell/ZControlHelpWindow.h"

#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZInputEvent.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using gui_test::ZTestBox;

std::string U8(const ZString& s) { return s.ToUTF8String(); }

// Composed text opens with the tag set, so each non-empty expectation in these tests starts with
// it. An expectation without it means that nothing at all was composed.
const std::string kTags = ZControlHelpWindow::kTagSet;
// The hint closes the text once at least one sub-control is listed. A control that shows just its
// own help must come without it.
const std::string kHintPart = std::string("<p/><p><i><cgreen>") + ZControlHelpWindow::kHint + "</cgreen></i>";

using TickScript = gui_test::ZTickScript;

// The panel fills the window and holds two boxes side by side. All four controls start without
// help text, so what a test expects comes from the texts and flags it sets itself.
class ControlHelpTest : public gui_test::ZGuiFixture
{
protected:
    void SetUp() override
    {
        ZGuiFixture::SetUp();
        window_ = &MakeWindow(200, 100);
        panel_ = new ZControl(window_, ZString("panel"));
        panel_->SetBounds(0, 0, 200, 100);
        knob_ = new ZTestBox(panel_, "knob", ZColor(0xFF404040u));
        knob_->SetBounds(10, 10, 40, 40);
        // The F1 test still expects the knob as the hover control, so help has to reach a control
        // with handling switched off.
        knob_->SetHandles(false);
        slider_ = new ZTestBox(panel_, "slider", ZColor(0xFF606060u));
        slider_->SetBounds(60, 10, 40, 40);
    }
    // Returns the composed text as UTF-8. The optional target receives the control whose help is
    // shown, which is an ancestor when the control defers to its parent.
    std::string Compose(ZControl& control, ZControl** target = nullptr)
    {
        ZControl* t = nullptr;
        const std::string text = U8(ZControlHelpWindow::ComposeHelp(control, t));
        if (target != nullptr)
            *target = t;
        return text;
    }

    ZControl* window_ = nullptr;
    ZControl* panel_ = nullptr;
    ZTestBox* knob_ = nullptr;
    ZTestBox* slider_ = nullptr;
};

TEST_F(ControlHelpTest, NothingToSayOpensNothing)
{
    EXPECT_EQ(Compose(*knob_), "");
    EXPECT_EQ(Compose(*panel_), "");
    // With nothing to say Create returns null instead of an empty box, so callers must check the
    // result.
    EXPECT_EQ(ZControlHelpWindow::Create(*knob_), nullptr);
    // A sub-control's empty help adds nothing either.
    slider_->SetHelp(ZString(""));
    EXPECT_EQ(Compose(*panel_), "");
}

TEST_F(ControlHelpTest, OwnHelpComesAloneAndListedEntriesBringTheHint)
{
    knob_->SetHelp(ZString("<name>Decay</name> sets the tail."));
    EXPECT_EQ(Compose(*knob_), kTags + "<p><s/><name>Decay</name> sets the tail.");
    slider_->SetHelp(ZString("Size of the room."));
    // The panel has no text of its own yet, so the entries follow the tag set directly, knob
    // before slider as they were created. Entries carry the left tag, the control's own text does
    // not.
    EXPECT_EQ(Compose(*panel_),
              kTags + "<p><s/><left><name>Decay</name> sets the tail.<p><s/><left>Size of the room." + kHintPart);
    panel_->SetHelp(ZString("The reverb."));
    EXPECT_EQ(Compose(*panel_), kTags +
                                    "<p><s/>The reverb.<p><s/><left><name>Decay</name> sets the tail."
                                    "<p><s/><left>Size of the room." +
                                    kHintPart);
    // Hidden sub-controls go with their subtree; one that is visible but of no size stays listed.
    knob_->SetVisible(false);
    slider_->SetBounds(60, 10, 0, 0);
    EXPECT_EQ(Compose(*panel_), kTags + "<p><s/>The reverb.<p><s/><left>Size of the room." + kHintPart);
    // Not listed in the parent's help, or no sub-control help at all.
    slider_->SetListedInParentHelp(false);
    // The knob is still hidden, so the slider was the last entry. Without it the hint has to go as
    // well.
    EXPECT_EQ(Compose(*panel_), kTags + "<p><s/>The reverb.");
    slider_->SetListedInParentHelp(true);
    // The slider is listed again first, so the missing entry can only come from the panel's own
    // switch.
    panel_->SetShowsSubControlHelp(false);
    EXPECT_EQ(Compose(*panel_), kTags + "<p><s/>The reverb.");
}

// A help root below the composed control is replaced by its sub-controls: the texts of panel and
// deeper are left out, while knob, slider and inner appear as if they sat directly under the
// window.
TEST_F(ControlHelpTest, HelpRootsStandForTheirSubControlsAtAnyDepth)
{
    knob_->SetHelp(ZString("Knob."));
    slider_->SetHelp(ZString("Slider."));
    panel_->SetHelp(ZString("Panel."));
    panel_->SetHelpRoot(true);
    auto* deeper = new ZControl(panel_, ZString("deeper"));
    deeper->SetHelpRoot(true);
    deeper->SetHelp(ZString("Never listed."));
    auto* inner = new ZTestBox(deeper, "inner", ZColor(0xFF000000u));
    inner->SetHelp(ZString("Inner."));
    // Created after the panel, so its entry must follow the whole panel subtree, inner included.
    // This pins the depth-first order of the list.
    auto* after = new ZTestBox(window_, "after", ZColor(0xFF000000u));
    after->SetHelp(ZString("After."));
    window_->SetHelp(ZString("Window."));
    EXPECT_EQ(Compose(*window_), kTags +
                                     "<p><s/>Window.<p><s/><left>Knob.<p><s/><left>Slider.<p><s/><left>Inner."
                                     "<p><s/><left>After." +
                                     kHintPart);
}

TEST_F(ControlHelpTest, ParentHelpIsFollowedUpToTheWindowRoot)
{
    panel_->SetHelp(ZString("Panel."));
    knob_->SetHelp(ZString("Knob."));
    knob_->SetUsesParentHelp(true);
    ZControl* target = nullptr;
    // The parent's store replaces the knob's own text; the parent lists its sub-controls.
    EXPECT_EQ(Compose(*knob_, &target), kTags + "<p><s/>Panel.<p><s/><left>Knob." + kHintPart);
    EXPECT_EQ(target, panel_);
    // On the window root the flag has no effect.
    window_->SetUsesParentHelp(true);
    window_->SetHelp(ZString("Window."));
    panel_->SetShowsSubControlHelp(false);
    window_->SetShowsSubControlHelp(false);
    EXPECT_EQ(Compose(*window_, &target), kTags + "<p><s/>Window.");
    EXPECT_EQ(target, window_);
}

// The help box runs its modal loop while the injected key is being processed. The test can
// therefore look at the box only from a tick script, and the script has to end the modal run so
// that processing can return.
TEST_F(ControlHelpTest, F1OverAControlShowsItsHelpBoxUntilClosed)
{
    knob_->SetHelp(ZString("<name>Decay</name> sets the tail."));
    window_->SetWindowF1Help(true);
    ZControlHelpWindow::Install();
    const uint64_t id = Open(*window_);
    // The point 20,20 lies in the knob, which covers 10 to 50 both ways. The hover control must be
    // set before the key arrives, since F1 asks for the control under the mouse.
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, 20, 20);
    system_->ProcessPendingMessages();
    ASSERT_EQ(window_->GetHoverControl(), knob_);
    TickScript script(*root_);
    ZControl* box = nullptr;
    script.Add(
        [&]
        {
            for (ZControl* owned : window_->GetOwnedWindows())
                if (owned->GetName() == ZString("Help"))
                    box = owned;
            // A failed ASSERT leaves only this lambda, not the test, so the count and the box are
            // checked again after the key was processed.
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(U8(box->GetTitle()), "Help");
            EXPECT_TRUE(box->IsModalLoopRunning());
            EXPECT_NE(box->FindChild(ZString("Close")), nullptr);
            box->EndModal(2);
        });
    system_->InjectKey(id, kVirtualKeyF1);
    system_->ProcessPendingMessages();
    EXPECT_EQ(script.GetDone(), 1u);
    EXPECT_NE(box, nullptr);
    // Ctrl+H does the same; a window without the flag passes F1 on.
    TickScript again(*root_);
    // Counting the boxes lets the same number show later that F1 opened no further one.
    int32_t opened = 0;
    again.Add(
        [&]
        {
            for (ZControl* owned : window_->GetOwnedWindows())
                if (owned->GetName() == ZString("Help") && owned->IsModalLoopRunning())
                {
                    ++opened;
                    owned->EndModal(2);
                }
        });
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, 21, 20);
    system_->ProcessPendingMessages();
    system_->InjectKey(id, 'H', kModifierCtrl);
    system_->ProcessPendingMessages();
    EXPECT_EQ(opened, 1);
    window_->SetWindowF1Help(false);
    system_->InjectKey(id, kVirtualKeyF1);
    system_->ProcessPendingMessages();
    EXPECT_EQ(opened, 1);
    // The handler does not belong to the fixture's window, so it is taken out here to keep it from
    // reaching later tests.
    SetControlHelpHandler(nullptr);
}
}  // namespace
