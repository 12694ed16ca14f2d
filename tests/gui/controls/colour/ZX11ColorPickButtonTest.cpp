// The colour selection button of a description in a real X11 window of a private Xvfb server: its click opens the
// modal window "Select a color" on the screen, an XTest click on a swatch there shows on the button while the window
// is open, and an XTest click on "Ok" keeps the colour (AUROVANE_SCREENSHOT_DIR=<folder> writes the window's
// picture). Skipped, with the reason, when Xvfb cannot start.
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/colour/ZColorButton.h"
#include "library/gui/controls/colour/ZColorEditor.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"

#include <memory>

namespace
{
using namespace controls_x11;

// Runs the step at every tick of the GUI root (the modal run's too).
class TickSteps : public ZWatchList
{
public:
    TickSteps(ZWindows& root, std::function<void()> step) : step_(std::move(step))
    {
        root.GetTickEvent().Connect(this, &TickSteps::OnTick);
    }
    ~TickSteps() override { NotifyDestroyed(); }
    void OnTick(ZEventPayload16*)
    {
        ++ticks;
        step_();
    }
    int32_t ticks = 0;

private:
    std::function<void()> step_;
};

TEST_F(X11ControlsTest, TheColourSelectionButtonsWindowTakesASwatchAndOkKeepsIt)
{
    OpenSystem(0);
    ZCaptionButton::Register();
    ZControl& window = OpenDescribed(
        R"(<window><vertical><colorselectbutton id="Pick" color="3366CC" minclientsizex="80" minclientsizey="32"/>)"
        R"(</vertical></window>)",
        200, 80);
    auto* pick = dynamic_cast<ZColorPickButton*>(window.FindChild(ZString("Pick")));
    ASSERT_NE(pick, nullptr);
    ASSERT_EQ(pick->GetColor(), ZColor(0xFF3366CCu));

    // The user's steps inside the modal run: once the window is on the screen a click on the first hue swatch, then
    // (the button showing it) a click on "Ok"; a run that never gets there gives up.
    enum Stage
    {
        kWaiting,
        kSwatchClicked,
        kOkClicked
    } stage = kWaiting;
    ZColor swatch;
    ZColor shownWhileOpen;
    std::unique_ptr<ZBitmap> picture;
    const auto clickAt = [&](const ZControl& control)
    {
        int32_t sx = 0, sy = 0;
        host_.GetScreenPosition(control.GetWindow()->GetNativeId(), sx, sy);
        const ZPoint o = control.GetOriginInWindow();
        host_.FakeMotion(sx + o.x + control.GetWidth() / 2, sy + o.y + control.GetHeight() / 2);
        host_.FakeButton(1, true);
        host_.FakeButton(1, false);
    };
    TickSteps steps(
        *root_,
        [&]
        {
            ZColorEditor* editor = pick->GetOpenEditor();
            if (editor == nullptr)
                return;
            if (stage == kWaiting && host_.IsWindowMapped(editor->GetNativeId()) && editor->IsModalLoopRunning())
            {
                auto* first =
                    dynamic_cast<ZColorButton*>(editor->FindChild(ZString("Swatches"))->GetChildren().front());
                ASSERT_NE(first, nullptr);
                swatch = first->GetColor();
                clickAt(*first);
                stage = kSwatchClicked;
            }
            else if (stage == kSwatchClicked && pick->GetColor() == swatch)
            {
                shownWhileOpen = pick->GetColor();
                picture = std::make_unique<ZBitmap>(Capture(editor->GetNativeId()));
                clickAt(*editor->FindChild(ZString("ok")));
                stage = kOkClicked;
            }
            else if (steps.ticks > 600)
                editor->EndModal(2);
        });
    pick->Click(pick->GetOriginInWindow());
    EXPECT_EQ(stage, kOkClicked);
    EXPECT_EQ(shownWhileOpen, swatch);
    EXPECT_EQ(pick->GetColor(), swatch);
    EXPECT_NE(swatch, ZColor(0xFF3366CCu));
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->GetWidth(), 600);
    SaveShot(*picture, "color-pick-window-x11.png");
}
}  // namespace
