// The editing graph: wheel zoom and scroll, the Alt rectangle and Alt+Ctrl scroll drags with their cursors, zooms
// over the label areas past the locks, items first in the event order, hint boxes kept in the plot, the window
// state of every item, the help text, the view bound to a stored record, the built-in axes and the scaled ones
// whose grid lines are where snapping lands.
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/graphs/ZGraphPictures.h"

#include <gtest/gtest.h>

namespace
{
using controls_test::Text;

// Stands in for a graph item and records what the editor asks of it: the order of painting over
// all probes, and the mouse events that reach this one.
class ProbeItem final : public ZGraphEditorItem
{
public:
    void Paint(ZGraphEditorControl&, ZDrawer&) override { order.push_back(this); }
    bool OnMouseEvent(ZGraphEditorControl&, const ZInputEvent& event) override
    {
        // Wheel events are left out of the count. The probe claims an event only when takes is
        // set, and then just the press, not moves or releases.
        if (event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::MouseMove ||
            event.kind == ZInputKind::MouseUp)
            ++events;
        return takes && event.kind == ZInputKind::MouseDown;
    }
    bool StoreState(ZXMLNode& node) override
    {
        node.SetAttribute("probe", ZVariant(int32_t(1)));
        return true;
    }
    // The editor's help test expects these three pieces folded into one text: the name as a
    // header, the description, then the hint as a list entry.
    void StoreHelp(ZXMLNode& node) const override
    {
        node.SetAttribute("controlname", ZVariant(ZString("Probe")));
        node.SetAttribute("control", ZVariant(ZString("Shows a probe.")));
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(ZString("Hint one"));
    }
    // Shared by all probes, because the order between different items is what the paint test
    // compares.
    static inline std::vector<ProbeItem*> order;
    int32_t events = 0;
    bool takes = false;
};

// Shows one editor with one probe item in a styled 400 by 300 window. The helpers translate
// between plot positions, window coordinates and the editor's own.
class GraphEditorControlTest : public controls_test::StyledFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        ZControl& window = StyledWindow(400, 300);
        window.AddLayout<ZOverlayLayout>(true);
        editor_ = new ZGraphEditorControl(&window, Text("graph"));
        window.GetLayouts().back()->Add(*editor_);
        editor_->AddItem(item_, true);
        id_ = OpenStyled(window);
        // Mouse positions are worked out from the plot rectangle, so the layout has to be done
        // before a test calls At.
        editor_->Layout();
        // The list is static and opening the window may already have painted, so it is emptied as
        // the last step.
        ProbeItem::order.clear();
    }
    // Window coordinates of a normalised position of the plot.
    ZPoint At(double x, double y) const
    {
        // Rounded to whole pixels, so a position can be off by a fraction of a pixel; tests that
        // read the view back allow for that.
        const ZPoint origin = editor_->GetOriginInWindow();
        return ZPoint{origin.x + int32_t(std::lround(editor_->NormalToPixelX(x))),
                      origin.y + int32_t(std::lround(editor_->NormalToPixelY(y)))};
    }
    void Mouse(ZNativeEventKind kind, ZPoint at, ZMouseButton button, uint32_t modifiers = 0)
    {
        // The event is injected and processed in one go, so its effect can be checked as soon as
        // the call returns.
        system_->InjectMouse(id_, kind, at.x, at.y, button, modifiers);
        system_->ProcessPendingMessages();
    }
    // The way back from window coordinates, needed for GetCursorAt, which takes positions relative
    // to the editor.
    ZPoint Local(ZPoint window) const
    {
        const ZPoint origin = editor_->GetOriginInWindow();
        return ZPoint{window.x - origin.x, window.y - origin.y};
    }

    ProbeItem item_;
    ZGraphEditorControl* editor_ = nullptr;
    uint64_t id_ = 0;
};

TEST_F(GraphEditorControlTest, EachWheelEventZoomsOneStepWhateverItsDelta)
{
    struct Case
    {
        int32_t delta;
        double page;
    };
    // Each row continues from the view the previous one left: 1 to 0.8, back to 1, 0.8, 0.64, and
    // back to 0.8. Only the sign of the delta counts, not its size, and a delta of 0 zooms in.
    const Case cases[] = {{240, 0.8}, {-30, 1.0}, {0, 0.8}, {120, 0.8 * 0.8}, {-360, 0.8}};
    for (const Case& c : cases)
    {
        Wheel(id_, At(0.5, 0.5).x, At(0.5, 0.5).y, c.delta);
        EXPECT_NEAR(editor_->GetMaxX() - editor_->GetMinX(), c.page, 1e-9) << c.delta;
        EXPECT_NEAR(editor_->GetMaxY() - editor_->GetMinY(), c.page, 1e-9) << c.delta;
    }
}

TEST_F(GraphEditorControlTest, ShiftAndCtrlWheelsScrollInsteadOfZooming)
{
    // Zooming in twice near the top left corner leaves room to the right and below; a full view
    // would have nothing to scroll.
    editor_->ZoomInAt(ZPoint{editor_->GetPlotRect().left + 10, editor_->GetPlotRect().top + 10}, 3);
    editor_->ZoomInAt(ZPoint{editor_->GetPlotRect().left + 10, editor_->GetPlotRect().top + 10}, 3);
    const double minX = editor_->GetMinX(), minY = editor_->GetMinY(), pageX = editor_->GetMaxX() - minX;
    Wheel(id_, At(0.5, 0.5).x, At(0.5, 0.5).y, -360, kModifierShift);
    EXPECT_GT(editor_->GetMinX(), minX) << "a negative delta moves the view right";
    // The width of the view is unchanged, which tells a scroll from a zoom.
    EXPECT_NEAR(editor_->GetMaxX() - editor_->GetMinX(), pageX, 1e-9);
    const double movedX = editor_->GetMinX();
    Wheel(id_, At(0.5, 0.5).x, At(0.5, 0.5).y, 120, kModifierShift);
    EXPECT_LT(editor_->GetMinX(), movedX);
    Wheel(id_, At(0.5, 0.5).x, At(0.5, 0.5).y, -50, kModifierCtrl);
    EXPECT_LT(editor_->GetMinY(), minY) << "Ctrl scrolls the view down";
}

TEST_F(GraphEditorControlTest, AnAltRectangleZoomsIntoItAndAnAltCtrlDragScrolls)
{
    Mouse(ZNativeEventKind::MouseMove, At(0.2, 0.8), ZMouseButton::None, kModifierAlt);
    // Noted after the first move, which may still reach the item, so that only the drag itself is
    // measured.
    const int32_t heard = item_.events;
    Mouse(ZNativeEventKind::ButtonDown, At(0.2, 0.8), ZMouseButton::Left, kModifierAlt | kModifierLeft);
    // Asked at a place other than the press: the cross belongs to the running drag, not to one
    // spot.
    EXPECT_EQ(editor_->GetCursorAt(Local(At(0.3, 0.5))), ZCursorKind::Cross);
    Mouse(ZNativeEventKind::MouseMove, At(0.6, 0.3), ZMouseButton::None, kModifierAlt | kModifierLeft);
    EXPECT_EQ(item_.events, heard) << "the zoom drag does not reach the items";
    Mouse(ZNativeEventKind::ButtonUp, At(0.6, 0.3), ZMouseButton::Left, kModifierAlt);
    // The size of one pixel as a fraction of the plot. Mouse positions are whole pixels, so each
    // edge of the zoomed view may be off by that much.
    const double pixelX = 1.0 / (editor_->GetPlotRect().right - editor_->GetPlotRect().left);
    const double pixelY = 1.0 / (editor_->GetPlotRect().bottom - editor_->GetPlotRect().top);
    EXPECT_NEAR(editor_->GetMinX(), 0.2, pixelX);
    EXPECT_NEAR(editor_->GetMaxX(), 0.6, pixelX);
    EXPECT_NEAR(editor_->GetMinY(), 0.3, pixelY);
    EXPECT_NEAR(editor_->GetMaxY(), 0.8, pixelY);
    // The Y zoomer counts from the top while the axis counts from the bottom: a view from 0.3 to
    // 0.8 has position 1 - 0.8 = 0.2 and page 0.5. The page depends on two edges, so it gets twice
    // the tolerance.
    EXPECT_NEAR(editor_->GetZoomerY().GetPosition(), 0.2, pixelY);
    EXPECT_NEAR(editor_->GetZoomerY().GetPageSize(), 0.5, 2 * pixelY);

    // Dragging the view a quarter of the plot to the left shows what lies to the right.
    const double minX = editor_->GetMinX();
    const ZPoint from = At(0.5, 0.5),
                 to = ZPoint{from.x - (editor_->GetPlotRect().right - editor_->GetPlotRect().left) / 4, from.y};
    Mouse(ZNativeEventKind::ButtonDown, from, ZMouseButton::Left, kModifierAlt | kModifierCtrl | kModifierLeft);
    EXPECT_EQ(editor_->GetCursorAt(Local(from)), ZCursorKind::Move);
    Mouse(ZNativeEventKind::MouseMove, to, ZMouseButton::None, kModifierAlt | kModifierCtrl | kModifierLeft);
    Mouse(ZNativeEventKind::ButtonUp, to, ZMouseButton::Left, kModifierAlt | kModifierCtrl);
    // The view is 0.4 wide, so a quarter of the plot is worth 0.1, and the width has to stay 0.4.
    EXPECT_NEAR(editor_->GetMinX() - minX, 0.1, 2 * pixelX);
    EXPECT_NEAR(editor_->GetMaxX() - editor_->GetMinX(), 0.4, 2 * pixelX);
}

TEST_F(GraphEditorControlTest, OverTheLeftLabelsOnlyYZoomsEvenWhenLocked)
{
    // The editor works directly on the bound record, so the results are read from view and not
    // from the editor.
    ZGraphView view;
    view.LockY = 1;
    editor_->SetView(&view);
    const ZRect plot = editor_->GetPlotRect();
    const ZPoint origin = editor_->GetOriginInWindow();
    // Five pixels left of the plot is the label area. Y zooms there in spite of its lock, and X
    // keeps its full range.
    Wheel(id_, origin.x + plot.left - 5, origin.y + (plot.top + plot.bottom) / 2, 120);
    EXPECT_NEAR(view.MaxY - view.MinY, 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(view.MaxX - view.MinX, 1.0);
    // Below the plot the wheel acts on X alone, and Y stays at the 0.8 it had.
    Wheel(id_, origin.x + (plot.left + plot.right) / 2, origin.y + plot.bottom + 5, 120);
    EXPECT_NEAR(view.MaxX - view.MinX, 0.8, 1e-9);
    // Inside the plot the lock holds Y.
    Wheel(id_, origin.x + (plot.left + plot.right) / 2, origin.y + (plot.top + plot.bottom) / 2, 120);
    EXPECT_NEAR(view.MaxX - view.MinX, 0.64, 1e-9);
    EXPECT_NEAR(view.MaxY - view.MinY, 0.8, 1e-9);
    // The record is a local while the editor lives on in the fixture, so it has to be unbound
    // before the test returns.
    editor_->SetView(nullptr);
}

TEST_F(GraphEditorControlTest, ItemsHearTheMouseFirstAndWithoutZoomersAltReachesThem)
{
    // The probe would claim every press it hears, so a count of 0 under Alt shows that the editor
    // took the press before asking its items.
    item_.takes = true;
    Mouse(ZNativeEventKind::ButtonDown, At(0.5, 0.5), ZMouseButton::Left, kModifierAlt | kModifierLeft);
    EXPECT_TRUE(editor_->Has(ZGraphEditorControl::kZoomRectDragging)) << "zoomers on: the rectangle comes first";
    EXPECT_EQ(item_.events, 0);
    // Releases the button to end the rectangle drag, so that the plain press below starts afresh.
    Mouse(ZNativeEventKind::ButtonUp, At(0.5, 0.5), ZMouseButton::Left, kModifierAlt);
    Mouse(ZNativeEventKind::ButtonDown, At(0.5, 0.5), ZMouseButton::Left, kModifierLeft);
    Mouse(ZNativeEventKind::ButtonUp, At(0.5, 0.5), ZMouseButton::Left);
    EXPECT_GT(item_.events, 0);
    // Removes the zoomers and the margins. The same Alt press then has no rectangle to start and
    // goes to the item.
    editor_->MakeBare();
    const int32_t before = item_.events;
    Mouse(ZNativeEventKind::ButtonDown, At(0.5, 0.5), ZMouseButton::Left, kModifierAlt | kModifierLeft);
    Mouse(ZNativeEventKind::ButtonUp, At(0.5, 0.5), ZMouseButton::Left, kModifierAlt);
    EXPECT_FALSE(editor_->Has(ZGraphEditorControl::kZoomRectDragging));
    EXPECT_GT(item_.events, before);
    EXPECT_EQ(editor_->GetPlotRect().left, 0) << "a bare plot has no margins";
}

TEST_F(GraphEditorControlTest, HintBoxesFlipToStayInsideThePlot)
{
    const ZRect plot = editor_->GetPlotRect();
    ZRect box{};
    // The anchor is 5 pixels from the right and bottom edges, too near for a box of 60 by 30, so
    // the box goes to the left of it and above.
    editor_->PlaceHintBox(box, ZPoint{plot.right - 5, plot.bottom - 5}, ZPoint{60, 30}, true, true);
    EXPECT_LT(box.right, plot.right - 5);
    EXPECT_LT(box.bottom, plot.bottom - 5);
    EXPECT_GE(box.left, plot.left);
    EXPECT_GE(box.top, plot.top);
    // Right and bottom belong to the rectangle, so the width is the difference plus one.
    EXPECT_EQ(box.right - box.left + 1, 60);
    // Near the top left there is room in both directions, and the box starts exactly at the
    // anchor.
    editor_->PlaceHintBox(box, ZPoint{plot.left + 5, plot.top + 5}, ZPoint{60, 30}, false, false);
    EXPECT_EQ(box.left, plot.left + 5);
    EXPECT_EQ(box.top, plot.top + 5);
}

TEST_F(GraphEditorControlTest, EveryItemStoresItsStateInItsOwnChild)
{
    ProbeItem second, third;
    editor_->AddItem(second, false);
    editor_->AddItem(third, false);
    ZXMLNode node("state");
    EXPECT_TRUE(editor_->StoreWindowState(node));
    // The child names are the control's name "graph" followed by the item's index, which keeps the
    // same attribute of several items apart.
    for (const char* name : {"graph0", "graph1", "graph2"})
        EXPECT_NE(node.FindSubItem(ZString(name)), nullptr) << name;
    // Both items are locals, so they leave the editor before they go out of scope.
    editor_->RemoveItem(second);
    editor_->RemoveItem(third);
    EXPECT_EQ(editor_->GetItemCount(), 1);
}

TEST_F(GraphEditorControlTest, TheHelpNamesTheZoomGesturesAndFoldsInTheItems)
{
    ZXMLNode node("help");
    editor_->StoreHelp(node);
    // The probe writes a controlname too; the editor's own name must not be overwritten by it.
    EXPECT_EQ(node.GetAttributeText("controlname", ZString()), ZString("Graph editor"));
    int32_t items = 0;
    for (ZXMLNode* child = node.GetChildren().GetFirst(); child != nullptr; child = child->GetNext())
        ++items;
    // The four are the editor's own zoom gestures. The probe's hint is not a fifth child but
    // appears in the info text.
    EXPECT_EQ(items, 4);
    const ZString info = node.GetAttributeText("info", ZString());
    EXPECT_EQ(info, ZString("<header1>Probe</header1>Shows a probe.<li>Hint one</li>"));

    // Without either zoomer there are no zoom gestures to explain, so no children are written.
    editor_->Options &= ~(ZGraphEditorControl::kShowZoomerX | ZGraphEditorControl::kShowZoomerY);
    ZXMLNode bare("help");
    editor_->StoreHelp(bare);
    EXPECT_EQ(bare.GetChildCount(), 0);
}

TEST_F(GraphEditorControlTest, ItemsAddedFirstPaintLastAndTopPassItemsAboveAll)
{
    ProbeItem second, top;
    // The flag is added to those the item already has. This item goes in before the second one, so
    // only the flag can explain that it paints last.
    top.SetFlags(uint8_t(top.GetFlags() | ZGraphEditorItem::kTopPass));
    editor_->AddItem(top, false);
    editor_->AddItem(second, false);
    ZBitmap target(400, 300);
    ZDrawerToZBitmap drawer(target);
    editor_->Paint(drawer, ZRect{0, 0, 399, 299});
    ASSERT_EQ(ProbeItem::order.size(), 3u);
    // Among ordinary items the later one paints first and the one from SetUp lies over it; the top
    // pass follows after both.
    EXPECT_EQ(ProbeItem::order[0], &second);
    EXPECT_EQ(ProbeItem::order[1], &item_);
    EXPECT_EQ(ProbeItem::order[2], &top);
    editor_->RemoveItem(second);
    editor_->RemoveItem(top);
}

TEST_F(GraphEditorControlTest, ArrowKeysStepTheZoomersBySixteenthsOfTheirPage)
{
    // A full view cannot scroll, so one zoom step about the middle makes room. It leaves roughly
    // 0.1 on the left, which the key press has to exceed.
    editor_->ZoomInAt(At(0.5, 0.5), 3);
    // Key events go to the focused control, so the editor needs the focus before the key is
    // injected.
    editor_->SetFocus();
    ZScrollBar* bar = editor_->GetZoomerX().GetScrollBar();
    ASSERT_NE(bar, nullptr);
    const int32_t before = bar->GetPosition();
    system_->InjectKey(id_, kVirtualKeyRight);
    system_->ProcessPendingMessages();
    // The lower bound of 1 keeps the key working when a sixteenth of the page rounds down to 0.
    EXPECT_EQ(bar->GetPosition(), before + std::max(1, bar->GetPageSize() / 16));
    EXPECT_GT(editor_->GetMinX(), 0.1);
}

TEST_F(GraphEditorControlTest, AScaledAxisSnapsToItsLabelsAndTheirSubdivisionsAndAnOverrideWins)
{
    ZBitmap target(400, 300);
    ZDrawerToZBitmap drawer(target);
    // Painting records the grid lines that SnapX then uses, so a changed scale takes effect only
    // after another paint.
    const auto snapAfterPaint = [&](double x)
    {
        editor_->Paint(drawer, ZRect{0, 0, 399, 299});
        return editor_->SnapX(x);
    };
    EXPECT_DOUBLE_EQ(snapAfterPaint(0.3), 0.3) << "the built-in axis records no grid";

    ZScale quarters, halves;
    // Labels from 0 to 4 lie at 0, 0.25, 0.5, 0.75 and 1, so 0.3 snaps to 0.25, and 0.6 to 0.5,
    // which is 0.1 away against 0.15 for 0.75.
    quarters.CreateIntegerScale(0, 4, 1);
    halves.CreateIntegerScale(0, 2, 1);
    editor_->ScaleX = &quarters;
    editor_->SubdivisionsX = 0;
    EXPECT_DOUBLE_EQ(snapAfterPaint(0.3), 0.25);
    EXPECT_DOUBLE_EQ(snapAfterPaint(0.6), 0.5);
    // The override has lines at 0, 0.5 and 1 only, so 0.3 now goes to 0.5, being 0.2 away from it
    // and 0.3 from 0. ScaleX is still set and is passed over.
    editor_->ScaleXOverride = &halves;
    EXPECT_DOUBLE_EQ(snapAfterPaint(0.3), 0.5);
    // Two parts between neighbouring labels add lines at 0.25 and 0.75, which brings 0.3 back to
    // 0.25.
    editor_->SubdivisionsX = 2;
    EXPECT_DOUBLE_EQ(snapAfterPaint(0.3), 0.25) << "subdivisions between the labels snap too";

    // The left axis the same along Y; the view zoomed in keeps the positions the whole axis's.
    editor_->ScaleLeft = &quarters;
    editor_->SubdivisionsY = 0;
    editor_->Paint(drawer, ZRect{0, 0, 399, 299});
    EXPECT_DOUBLE_EQ(editor_->SnapY(0.7), 0.75);
    // The scales are locals and the editor holds bare pointers to them, so all three are cleared
    // before they go.
    editor_->ScaleX = editor_->ScaleXOverride = editor_->ScaleLeft = nullptr;
}

TEST_F(GraphEditorControlTest, ScaledAxesDrawTheirLabelsAndGridLines)
{
    ZScale quarters, percent;
    quarters.CreateIntegerScale(0, 4, 1);
    percent.CreatePercentScale(0, 100, 20);
    editor_->ScaleX = &quarters;
    editor_->ScaleLeft = &percent;
    editor_->Options |= ZGraphEditorControl::kShowRightLabels;
    editor_->ScaleRight = &quarters;
    // The right labels need a margin of their own, so the plot rectangle has to be laid out again
    // before it is read or painted.
    editor_->Layout();
    editor_->Invalidate();
    Tick();
    const ZBitmap* screen = system_->GetScreen(id_);
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "graph_editor_scaled_axes");
    const ZRect plot = editor_->GetPlotRect();
    const auto pixel = [&](int32_t x, int32_t y) { return graphstest::PixelIn(*screen, *editor_, x, y); };
    // The grid line at the middle label stands out of the plot beside it.
    const int32_t middle = int32_t(editor_->NormalToPixelX(0.5));
    // Three rows off the middle, because the right scale has its own middle label at half height
    // and a horizontal line there would hide the difference.
    const int32_t row = (plot.top + plot.bottom) / 2 + 3;
    EXPECT_NE(pixel(middle, row), pixel(middle + 3, row));
    // Label text below the plot at the middle label, none halfway between labels.
    int32_t inked = 0;
    // The background colour is taken 20 pixels below the plot, beneath the strip of 2 to 15 pixels
    // that is searched for text.
    const uint32_t back = pixel(middle, plot.bottom + 20);
    for (int32_t y = plot.bottom + 2; y < plot.bottom + 16; ++y)
        for (int32_t x = middle - 4; x <= middle + 4; ++x)
            inked += pixel(x, y) != back ? 1 : 0;
    // The strip has 9 by 14 = 126 pixels; a few that differ from the background are enough, so the
    // check does not depend on the exact shape of the digit.
    EXPECT_GT(inked, 3);
    editor_->ScaleX = editor_->ScaleLeft = editor_->ScaleRight = nullptr;
}
}  // namespace
