// The envelope graph item edited with the mouse in an offscreen window: dragging points, double clicks that add
// and delete, rectangle selection and Delete, the wheel on smoothing, curvature handles, strokes, changes
// announced once per gesture and undone through snapshots, and the painted curve lying on the model's values.
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/params/host/ZUndoHistory.h"
#include "tests/gui/graphs/ZEnvelopeEditingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using controls_test::Text;

// Drives the envelope item through injected mouse and key events and compares the envelope itself
// with what each gesture should have done. Positions start as envelope units, are turned into
// window pixels and sent through the window system, and the item turns them back, so results are
// compared with a tolerance of a pixel or two wherever that rounding takes part. A recorder
// connected to the envelope's change event stores a snapshot after each announcement, which checks
// both how often changes are announced and that the snapshots restore them. Painting is checked by
// reading the offscreen window's pixels where the model puts the curve.
ZPoint Shifted(ZPoint p, int32_t dx, int32_t dy) { return ZPoint{p.x + dx, p.y + dy}; }

// The pixels lie row after row, bitmap width apart: in a bitmap 420 wide, x 3 and y 2 give index
// 843. There is no bounds check, so the caller keeps both coordinates inside the bitmap.
uint32_t PixelOf(const ZBitmap& bitmap, int32_t x, int32_t y)
{
    return bitmap.GetPixels()[size_t(y) * size_t(bitmap.GetWidth()) + size_t(x)];
}

// Keeps an undo step of the envelope after every announced change, as an owner with undo does.
class UndoRecorder : public ZWatchList
{
public:
    // The starting state is recorded before any change arrives, so that undoing the first gesture
    // has a state to return to. The item is kept by reference and must outlive the recorder.
    UndoRecorder(ZEnvelopeGraphItem& item) : item_(item)
    {
        Record();
        item.GetEnvelope().GetChangeEvent().Connect(this, &UndoRecorder::OnChanged);
    }
    ~UndoRecorder() override { NotifyDestroyed(); }
    // Runs after the envelope has changed, so the snapshot holds the result of the gesture and not
    // the state before it. The payload's first word is read as a signed number, which is how -1
    // can arrive.
    void OnChanged(ZEvent24::PayloadType* payload)
    {
        ++changes;
        lastIndex = int64_t(payload->words[0]);
        Record();
    }
    // Steps the history back first and loads the snapshot of the step it returns, which is the
    // state before the latest gesture.
    void Undo()
    {
        ZUndoStep& step = history.StepBack();
        item_.LoadState(step.GetSnapshot());
    }
    ZUndoHistory history;
    int32_t changes = 0;
    // Starts at 0, so an expected -1 proves that an announcement has set it.
    int64_t lastIndex = 0;

private:
    // The snapshot is filled before the step is moved into the history, which owns it from then
    // on.
    void Record()
    {
        auto step = std::make_unique<ZUndoStep>(ZUndoStep::kSnapshot);
        item_.StoreState(step->GetSnapshot());
        history.Push(std::move(step), true);
    }
    ZEnvelopeGraphItem& item_;
};

class EnvelopeGraphItemTest : public graphstest::EnvelopeEditingFixture
{
protected:
    void SetUp() override
    {
        EnvelopeEditingFixture::SetUp();
        // Three points on the diagonal make a straight line from corner to corner, so a point's x
        // and y are equal and a spot off the diagonal is off the curve.
        OpenEditor({{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}}, 420, 260);
    }

    // Window coordinates of an envelope position.
    ZPoint At(double x, double y) const
    {
        // The item gives pixels relative to the editor, while injected events need window
        // coordinates, hence the origin. Rounding to whole pixels is why dragged points are
        // compared within two pixels.
        const ZPoint origin = editor_->GetOriginInWindow();
        return ZPoint{origin.x + int32_t(std::lround(item_.XToPixel(x))),
                      origin.y + int32_t(std::lround(item_.YToPixel(y)))};
    }
    // Handles the event before returning, so the envelope can be checked straight after the call.
    void Mouse(ZNativeEventKind kind, ZPoint at, ZMouseButton button, uint32_t modifiers = 0)
    {
        system_->InjectMouse(id_, kind, at.x, at.y, button, modifiers);
        system_->ProcessPendingMessages();
    }
    // Hovers at the start, presses, moves in four steps and releases. The steps use whole numbers
    // but the last one lands exactly on the end: from 100 to 110 they are 102, 105, 107 and 110.
    void Drag(ZPoint from, ZPoint to, uint32_t modifiers = 0, ZMouseButton button = ZMouseButton::Left)
    {
        // The held button is part of the modifiers for the press and the moves and is left out of
        // the release, when it is no longer down.
        const uint32_t held = button == ZMouseButton::Left    ? kModifierLeft
                              : button == ZMouseButton::Right ? kModifierRight
                                                              : kModifierMiddle;
        Mouse(ZNativeEventKind::MouseMove, from, ZMouseButton::None, modifiers);
        Mouse(ZNativeEventKind::ButtonDown, from, button, modifiers | held);
        for (int32_t step = 1; step <= 4; ++step)
            Mouse(ZNativeEventKind::MouseMove,
                  ZPoint{from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4}, ZMouseButton::None,
                  modifiers | held);
        Mouse(ZNativeEventKind::ButtonUp, to, button, modifiers);
    }
    // The double click event takes the place of the second press, so the item first sees a
    // complete single click at the same spot.
    void DoubleClick(ZPoint at)
    {
        Mouse(ZNativeEventKind::MouseMove, at, ZMouseButton::None);
        Mouse(ZNativeEventKind::ButtonDown, at, ZMouseButton::Left, kModifierLeft);
        Mouse(ZNativeEventKind::ButtonUp, at, ZMouseButton::Left);
        Mouse(ZNativeEventKind::DoubleClick, at, ZMouseButton::Left, kModifierLeft);
        Mouse(ZNativeEventKind::ButtonUp, at, ZMouseButton::Left);
    }
    // One pixel of the plot in envelope units.
    double Pixel() const { return 1.0 / (editor_->GetPlotRect().right - editor_->GetPlotRect().left); }
};

TEST_F(EnvelopeGraphItemTest, APointDraggedAddedAndDeletedWithTheMouseAndEveryGestureUndone)
{
    // With this flag cleared, the four moves of a drag lead to a single announcement at the
    // release, and so to one undo step for one gesture.
    item_.ItemFlags &= uint8_t(~ZEnvelopeGraphItem::kAnnounceEveryStep);
    UndoRecorder undo(item_);
    ASSERT_FALSE(editor_->GetPlotRect().IsEmpty());

    Drag(At(0.5, 0.5), At(0.25, 0.75));
    ASSERT_EQ(envelope_.GetPointCount(), 3);
    EXPECT_NEAR(envelope_.GetPoint(1).x, 0.25, 2 * Pixel());
    EXPECT_NEAR(envelope_.GetPoint(1).y, 0.75, 2 * Pixel());
    EXPECT_EQ(undo.changes, 1) << "one announcement, at the release";
    EXPECT_EQ(undo.lastIndex, -1);

    // Nothing lies at this spot, so the double click adds a point; its x of 0.75 falls between the
    // dragged point and the end, which gives it index 2.
    DoubleClick(At(0.75, 0.2));
    ASSERT_EQ(envelope_.GetPointCount(), 4);
    EXPECT_NEAR(envelope_.GetPoint(2).x, 0.75, 2 * Pixel());
    EXPECT_NEAR(envelope_.GetPoint(2).y, 0.2, 2 * Pixel());

    // The position is read back from the envelope because the drag ended on a whole pixel, not
    // exactly on 0.25 and 0.75. The point under the double click goes, and the one at 0.75 moves
    // down to index 1.
    DoubleClick(At(envelope_.GetPoint(1).x, envelope_.GetPoint(1).y));
    ASSERT_EQ(envelope_.GetPointCount(), 3);
    EXPECT_NEAR(envelope_.GetPoint(1).x, 0.75, 2 * Pixel());

    // Back through the steps: the deletion, the insertion, the drag.
    undo.Undo();
    // The history holds four states, the start and one after each of the three gestures, so three
    // steps back reach the start.
    EXPECT_EQ(envelope_.GetPointCount(), 4);
    undo.Undo();
    ASSERT_EQ(envelope_.GetPointCount(), 3);
    EXPECT_NEAR(envelope_.GetPoint(1).x, 0.25, 2 * Pixel());
    undo.Undo();
    ASSERT_EQ(envelope_.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).x, 0.5);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.5);
}

TEST_F(EnvelopeGraphItemTest, ThePaintedCurveLiesOnTheModelsValues)
{
    Drag(At(0.5, 0.5), At(0.3, 0.9));
    // A curved first segment makes the check follow the model's own curve formula and not just
    // straight lines between points.
    envelope_.GetPoint(0).Type = 3;
    envelope_.GetPoint(0).c = 0.6;
    envelope_.Update();
    editor_->Invalidate();
    Tick();
    const ZBitmap* screen = system_->GetScreen(id_);
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "envelope_graph_item");
    const ZRect plot = editor_->GetPlotRect();
    const ZPoint origin = editor_->GetOriginInWindow();
    // Taken at the plot's top left, far from the curve, which starts at the bottom there.
    const uint32_t background = PixelOf(*screen, origin.x + plot.left + 3, origin.y + plot.top + 1) & 0xFFFFFF;
    int32_t checked = 0;
    for (int32_t column = plot.left + 6; column < plot.right - 6; column += 7)
    {
        const double x = item_.PixelToX(column, false);
        const int32_t row = int32_t(std::lround(item_.YToPixel(envelope_.GetValueAt(x))));
        // Rows next to the plot's edges are skipped, where a frame could pass for the curve.
        if (row <= plot.top + 2 || row >= plot.bottom - 2)
            continue;
        // The curve's column differs from the background on the model's row, not several rows away.
        bool near = false;
        for (int32_t dy = -1; dy <= 1; ++dy)
            near = near || (PixelOf(*screen, origin.x + column, origin.y + row + dy) & 0xFFFFFF) != background;
        EXPECT_TRUE(near) << "column " << column << " row " << row;
        ++checked;
    }
    // Makes sure that the skipped rows did not leave the loop with next to nothing to check.
    EXPECT_GT(checked, 20);
}

TEST_F(EnvelopeGraphItemTest, ARectangleSelectsThePointsInsideAndDeleteRemovesThem)
{
    envelope_.AddPoint(new ZEnvelopePoint(0.7, 0.4, 0.0));
    envelope_.SortPoints();
    envelope_.Update();
    // The rectangle holds the points at 0.5, 0.5 and 0.7, 0.4, which have indices 1 and 2 after
    // sorting; both ends lie outside it.
    Drag(At(0.4, 0.3), At(0.8, 0.6));
    EXPECT_EQ(envelope_.CountSelected(), 2);
    EXPECT_TRUE((envelope_.GetPoint(1).FlagsB & ZEnvelopePoint::kSelected) != 0);
    EXPECT_TRUE((envelope_.GetPoint(2).FlagsB & ZEnvelopePoint::kSelected) != 0);
    // Shift keeps the selection and adds the first point.
    Drag(At(0.06, 0.1), Shifted(At(0.0, 0.0), -3, 3), kModifierShift);
    EXPECT_EQ(envelope_.CountSelected(), 3);
    // Three of the four points are selected, but this one may not be removed, so it stays along
    // with the unselected end.
    envelope_.GetPoint(0).FlagsB |= ZEnvelopePoint::kFixedX;
    system_->InjectKey(id_, kVirtualKeyDelete);
    system_->ProcessPendingMessages();
    ASSERT_EQ(envelope_.GetPointCount(), 2) << "the point fixed in x stays";
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).x, 0.0);
    system_->InjectKey(id_, 'A', kModifierCtrl);
    system_->ProcessPendingMessages();
    EXPECT_EQ(envelope_.CountSelected(), 2);
}

TEST_F(EnvelopeGraphItemTest, TheWheelOverASmoothingBarStepsItsWidths)
{
    struct Case
    {
        int32_t delta;
        double expected;
    };
    // A notch of 120 is worth 0.05, and half a notch still counts as a whole one. Three notches
    // down take off 0.15, which brings the width to 0.
    const Case cases[] = {{60, 0.05}, {120, 0.05}, {240, 0.1}, {-360, 0.0}};
    for (const Case& c : cases)
    {
        // Every case starts again from 0.15, since the wheel changes both widths.
        envelope_.GetPoint(1).SmoothX1 = envelope_.GetPoint(1).SmoothX2 = 0.15;
        Wheel(id_, At(0.5, 0.5).x + 3, At(0.5, 0.5).y, c.delta);
        // For a negative delta the last term takes the start value away, so the expected width is
        // 0.15 + 0 - 0.15 = 0.
        EXPECT_NEAR(envelope_.GetPoint(1).SmoothX1, 0.15 + c.expected - (c.delta < 0 ? 0.15 : 0), 1e-12) << c.delta;
        EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).SmoothX2, envelope_.GetPoint(1).SmoothX1);
    }
}

TEST_F(EnvelopeGraphItemTest, ACurvatureHandleFollowsTheMouseAndADoubleClickResetsIt)
{
    envelope_.GetPoint(0).Type = 3;  // curvature in both axes, its handle off the curve
    envelope_.Update();
    double hx = 0, hy = 0;
    item_.GetHandlePosition(0, hx, hy);
    // Without curvature the handle sits in the middle of the segment from 0, 0 to 0.5, 0.5.
    EXPECT_DOUBLE_EQ(hx, 0.25);
    EXPECT_DOUBLE_EQ(hy, 0.25);
    Drag(At(hx, hy), At(0.4, 0.1));
    const ZEnvelopePoint& p = envelope_.GetPoint(0);
    // The handle's place within the segment, from 0 to 1, becomes a curvature from -1 to 1: 0.4 of
    // 0.5 gives 0.6 across, and 0.1 of 0.5 gives -0.6 upwards.
    EXPECT_NEAR(p.cx, 2 * 0.4 / 0.5 - 1, 0.02);
    EXPECT_NEAR(p.c, 2 * 0.1 / 0.5 - 1, 0.02);
    // The drag has moved the handle, so its position is asked again; a double click beside it
    // could add a point, which the unchanged count rules out.
    item_.GetHandlePosition(0, hx, hy);
    DoubleClick(At(hx, hy));
    EXPECT_EQ(envelope_.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).cx, 0.0);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).c, 0.0);
}

TEST_F(EnvelopeGraphItemTest, StrokesDrawOverAndEraseOnlyUnprotectedPoints)
{
    // A Ctrl stroke from left to right replaces the middle point by the drawn ones.
    Drag(At(0.4, 0.8), At(0.6, 0.8), kModifierCtrl);
    EXPECT_GE(envelope_.GetPointCount(), 3);
    for (int32_t i = 0; i < envelope_.GetPointCount(); ++i)
        EXPECT_FALSE(std::fabs(envelope_.GetPoint(i).x - 0.5) < 1e-9 &&
                     std::fabs(envelope_.GetPoint(i).y - 0.5) < 1e-9);
    // Nearly collinear drawn points leave out the middle ones.
    for (int32_t i = 1; i + 1 < envelope_.GetPointCount(); ++i)
        EXPECT_NEAR(envelope_.GetPoint(i).y, 0.8, 2 * Pixel());
    const int32_t drawn = envelope_.GetPointCount();
    // One point for each of the five mouse positions besides the two ends would make seven, so six
    // at most shows that some were left out.
    EXPECT_LE(drawn, 6);

    // Ctrl and the right button erase to the right of a stationary click; the fixed ends survive.
    envelope_.GetPoint(0).FlagsB |= ZEnvelopePoint::kLocked;
    const ZPoint first = At(envelope_.GetPoint(0).x, envelope_.GetPoint(0).y);
    Mouse(ZNativeEventKind::ButtonDown, first, ZMouseButton::Right, kModifierCtrl | kModifierRight);
    Mouse(ZNativeEventKind::ButtonUp, first, ZMouseButton::Right, kModifierCtrl);
    // The locked first point survives a click right on it, while the same click on the unlocked
    // second point below removes exactly one.
    EXPECT_EQ(envelope_.GetPointCount(), drawn);
    const ZPoint second = At(envelope_.GetPoint(1).x, envelope_.GetPoint(1).y);
    Mouse(ZNativeEventKind::ButtonDown, second, ZMouseButton::Right, kModifierCtrl | kModifierRight);
    Mouse(ZNativeEventKind::ButtonUp, second, ZMouseButton::Right, kModifierCtrl);
    EXPECT_EQ(envelope_.GetPointCount(), drawn - 1);
}

TEST_F(EnvelopeGraphItemTest, AFineDragMovesByATenThousandthOfTheViewPerPixel)
{
    const ZPoint from = At(0.5, 0.5);
    Mouse(ZNativeEventKind::MouseMove, from, ZMouseButton::None);
    Mouse(ZNativeEventKind::ButtonDown, from, ZMouseButton::Left, kModifierLeft);
    // Shift comes with the move and not with the press. The gesture is written out because the
    // cursor has to be checked while the button is still down.
    Mouse(ZNativeEventKind::MouseMove, ZPoint{from.x + 50, from.y}, ZMouseButton::None, kModifierLeft | kModifierShift);
    EXPECT_EQ(editor_->GetCursorAt(ZPoint{0, 0}), ZCursorKind::Hidden);
    Mouse(ZNativeEventKind::ButtonUp, ZPoint{from.x + 50, from.y}, ZMouseButton::Left, kModifierShift);
    // Fifty pixels give 0.005, so x becomes 0.505; an ordinary drag of that length would move the
    // point by more than 0.1 in a window 420 wide. The tolerance is tight because the result does
    // not depend on pixel rounding.
    EXPECT_NEAR(envelope_.GetPoint(1).x, 0.5 + 50 * 1e-4, 1e-12);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.5);
}

TEST_F(EnvelopeGraphItemTest, TheCursorTellsWhatAPressWouldGrab)
{
    envelope_.GetPoint(0).Type = 3;
    envelope_.Update();
    const ZPoint origin = editor_->GetOriginInWindow();
    // The cursor is asked for in the editor's coordinates, while At gives those of the window.
    const auto local = [&](ZPoint p) { return ZPoint{p.x - origin.x, p.y - origin.y}; };
    EXPECT_EQ(editor_->GetCursorAt(local(At(0.5, 0.5))), ZCursorKind::Move);
    EXPECT_EQ(editor_->GetCursorAt(local(At(0.25, 0.25))), ZCursorKind::Hand);
    // The handle of a segment whose type keeps it on the curve sits at the segment's middle.
    EXPECT_EQ(editor_->GetCursorAt(local(At(0.75, 0.75))), ZCursorKind::Hand);
    // On the curve, but away from the points and from the handle in the segment's middle.
    EXPECT_EQ(editor_->GetCursorAt(local(At(0.9, 0.9))), ZCursorKind::ResizeVertical);
    // Eight pixels beside the point is past the point itself and on its smoothing bar, which is
    // dragged sideways.
    EXPECT_EQ(editor_->GetCursorAt(Shifted(local(At(0.5, 0.5)), 8, 0)), ZCursorKind::ResizeHorizontal);
    EXPECT_EQ(editor_->GetCursorAt(local(At(0.2, 0.9))), ZCursorKind::Arrow);
}

TEST_F(EnvelopeGraphItemTest, TheEnvelopesUnitCountsBecomeTheEditorsGridAndSnapPositions)
{
    envelope_.OverrideUnitsX = 5;
    envelope_.OverrideUnitsY = 2;  // below 3: no units
    // The layout pass hands the item's scales to the editor, so changed unit counts take effect
    // only after it.
    editor_->Layout();
    EXPECT_EQ(editor_->ScaleXOverride, &item_.UnitsScaleX);
    EXPECT_EQ(editor_->ScaleLeftOverride, nullptr);
    EXPECT_EQ(editor_->ScaleLock, &item_.ScaleLock) << "lent to an editor without its own";
    ASSERT_EQ(item_.UnitsScaleX.GetLabels().size(), 5u);
    EXPECT_EQ(item_.UnitsScaleX.GetLabels().back().caption.GetText(), Text("5"));

    editor_->Invalidate();
    Tick();
    const ZBitmap* screen = system_->GetScreen(id_);
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "envelope_graph_units");
    // Without subdivisions the labels alone are left to snap to.
    editor_->SubdivisionsX = 0;
    editor_->Invalidate();
    Tick();
    // Five labels across the range from 0 to 1 lie at 0, 0.25, 0.5, 0.75 and 1, and 0.3 is nearest
    // to 0.25.
    EXPECT_DOUBLE_EQ(item_.PixelToX(item_.XToPixel(0.3), true), 0.25) << "1 to 5: quarters";

    // A count of 0 withdraws the override at the next layout, so the editor does not keep pointing
    // at the item's scale.
    envelope_.OverrideUnitsX = 0;
    editor_->Layout();
    EXPECT_EQ(editor_->ScaleXOverride, nullptr);
}
}  // namespace
