// The envelope editor window: Cancel puts back every point, range and setting of the envelope as it was when the
// window opened, keeps the owner's flags, raises the change counter and tells the window's listeners; Ok keeps the
// edits.
#include "library/gui/graphs/ZEnvelopeEditorWindow.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using controls_test::Text;

class EnvelopeEditorWindowTest : public controls_test::StyledFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        envelope_.AddPoint(new ZEnvelopePoint(0.0, 0.1, 0.0));
        envelope_.AddPoint(new ZEnvelopePoint(0.6, 0.9, 0.3));
        envelope_.AddPoint(new ZEnvelopePoint(1.0, 0.4, 0.0));
        envelope_.GetPoint(1).Type = 3;
        envelope_.SetFlags(ZEnvelope::kExposedAsParameters | ZEnvelope::kAssignable);
        envelope_.Update();
        owner_ = &StyledWindow(300, 200);
        Open(*owner_);
    }
    ZEnvelope envelope_;
    ZControl* owner_ = nullptr;
};

TEST_F(EnvelopeEditorWindowTest, CancelRestoresTheEnvelopeAsItWasWhenTheWindowOpened)
{
    ZEnvelopeEditorWindow window(owner_, Text("EnvelopeWindow"), Text("Shape"), envelope_);
    EXPECT_EQ(window.GetGraphEditor().GetName(), Text("EnvelopeEditorGraph"));
    EXPECT_EQ(window.GetGraphEditor().GetMinimumWidth(), 400);
    EXPECT_EQ(window.GetTitle(), Text("Shape"));
    controls_test::EventCounter<ZEvent24> changes(window.GetChangeEvent());

    // Several edits, announced through the item as the mouse's would be.
    envelope_.GetPoint(1).y = 0.2;
    envelope_.GetPoint(1).c = -0.8;
    envelope_.AddPoint(new ZEnvelopePoint(0.8, 0.7, 0.0));
    envelope_.SortPoints();
    envelope_.MaxY = 2.0;
    envelope_.SnapToGridX = true;
    envelope_.Update();
    window.GetItem().NotifyAll();
    EXPECT_EQ(changes.count, 1);
    const int32_t counter = envelope_.GetChangeCounter();

    window.OnCancel();
    ASSERT_EQ(envelope_.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).x, 0.6);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.9);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).c, 0.3);
    EXPECT_EQ(envelope_.GetPoint(1).Type, 3);
    EXPECT_DOUBLE_EQ(envelope_.MaxY, 1.0);
    EXPECT_FALSE(envelope_.SnapToGridX);
    EXPECT_NE(envelope_.GetChangeCounter(), counter);
    EXPECT_EQ(envelope_.GetFlags(), ZEnvelope::kExposedAsParameters | ZEnvelope::kAssignable)
        << "the owner's envelope stays exposed as parameters";
    EXPECT_EQ(changes.count, 2);
}

TEST_F(EnvelopeEditorWindowTest, OkKeepsTheEditsAndClosesTheWindow)
{
    ZEnvelopeEditorWindow window(owner_, Text("EnvelopeWindow"), Text("Shape"), envelope_);
    window.Show();
    envelope_.GetPoint(1).y = 0.25;
    envelope_.Update();
    ZEvent32::PayloadType click{nullptr, &window.GetOkButton(), {0, 0}};
    window.GetOkButton().GetClickEvent().ExecuteImmediately(&click);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.25);
    EXPECT_FALSE(system_->IsWindowVisible(window.GetNativeId()));
}
}  // namespace
