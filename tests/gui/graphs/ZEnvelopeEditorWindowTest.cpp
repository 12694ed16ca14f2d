// The envelope editor window: Cancel puts back every point, range and setting of the envelope as it was when the
// window opened, keeps the owner's flags, raises the change counter and tells the window's listeners; Ok keeps the
// edits; the axes are percent scales of the envelope's ranges and the markers draw where the owner puts them.
#include "library/gui/graphs/ZEnvelopeEditorWindow.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/graphs/ZGraphPictures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using controls_test::Text;

// Opens the editor window on an envelope owned by the test and changes that envelope directly, as
// the window edits it in place and keeps what it needs to put it back. The tests then leave by
// Cancel or Ok and read the same envelope again. Every window is built after the envelope has the
// state under test, because that state is what Cancel returns to.
class EnvelopeEditorWindowTest : public graphstest::PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        envelope_.AddPoint(new ZEnvelopePoint(0.0, 0.1, 0.0));
        envelope_.AddPoint(new ZEnvelopePoint(0.6, 0.9, 0.3));
        envelope_.AddPoint(new ZEnvelopePoint(1.0, 0.4, 0.0));
        // A type and flags other than the plain ones let the Cancel test tell a full restore from
        // one that brings back positions only.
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
    // Taken after the edits: Cancel has to move the counter on again, so that whoever saw the
    // edited envelope notices the restored one too.
    const int32_t counter = envelope_.GetChangeCounter();

    window.OnCancel();
    // The point added at 0.8 is gone, so the count falls from four to three and index 1 is again
    // the point at 0.6.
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
    // One announcement for the edits and one for the restore.
    EXPECT_EQ(changes.count, 2);
}

TEST_F(EnvelopeEditorWindowTest, OkKeepsTheEditsAndClosesTheWindow)
{
    ZEnvelopeEditorWindow window(owner_, Text("EnvelopeWindow"), Text("Shape"), envelope_);
    // The window is shown first, since the check that it is no longer visible would otherwise hold
    // without any click.
    window.Show();
    envelope_.GetPoint(1).y = 0.25;
    envelope_.Update();
    ZEvent32::PayloadType click{nullptr, &window.GetOkButton(), {0, 0}};
    window.GetOkButton().GetClickEvent().ExecuteImmediately(&click);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.25);
    EXPECT_FALSE(system_->IsWindowVisible(window.GetNativeId()));
}

TEST_F(EnvelopeEditorWindowTest, PercentAxesOfTheRangesAndMarkerLinesWhereTheOwnerPutsThem)
{
    // Set before the window is built; with the upper limit at 1 the vertical axis then runs from
    // -100% to 100%.
    envelope_.MinY = -1.0;
    ZEnvelopeEditorWindow window(owner_, Text("EnvelopeWindow"), Text("Shape"), envelope_);
    ZGraphEditorControl& graph = window.GetGraphEditor();
    EXPECT_EQ(graph.ScaleX, &window.PercentScaleX);
    EXPECT_EQ(graph.ScaleLeft, &window.PercentScaleY);
    ASSERT_FALSE(window.PercentScaleY.GetLabels().empty());
    EXPECT_EQ(window.PercentScaleY.GetLabels().front().caption.GetText(), Text("-100%"));
    EXPECT_EQ(window.PercentScaleY.GetLabels().back().caption.GetText(), Text("100%"));

    window.Markers.Positions = {0.3};
    graph.AddItem(window.Markers, false);
    const ZBitmap* screen = ShowPicture(window, "envelope_editor_window_markers");
    ASSERT_NE(screen, nullptr);
    const ZRect plot = graph.GetPlotRect();
    const auto pixel = [&](int32_t x, int32_t y) { return graphstest::PixelIn(*screen, graph, x, y); };
    const int32_t column = int32_t(std::lround(graph.NormalToPixelX(0.3)));
    const int32_t row = plot.top + 4;
    // Two pixels of the same row are compared, so anything that crosses both columns alike does
    // not count as the marker.
    EXPECT_NE(pixel(column, row), pixel(column + 3, row)) << "the marker line";
    // The graph was given the window's own marker item by reference, so it is taken out before the
    // window is destroyed.
    graph.RemoveItem(window.Markers);
    window.GetPaintHook().SetStyle(nullptr);
}
}  // namespace
