// The vector editor: a described value normalised (or left at (0, 0)), a left drag pointing the line at the mouse
// in either y direction, the value kept in the owner's pair, the window state and the picture.
#include "library/gui/graphs/ZVectorEditor.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using controls_test::Text;

// The fixture opens one vector editor in a 120 x 120 styled window and drives it through injected
// mouse input. OpenEditor must run before DragBy, because it sets both the editor and the window
// id that the events are sent to.
class VectorEditorTest : public controls_test::StyledFixture
{
protected:
    // With a null value the tests read the vector through GetX and GetY; with a pair given, the
    // drag test reads the results straight from that array.
    void OpenEditor(double* value = nullptr)
    {
        ZControl& window = StyledWindow(120, 120);
        window.AddLayout<ZOverlayLayout>(true);
        editor_ = new ZVectorEditor(&window, Text("vector"), value);
        window.GetLayouts().back()->Add(*editor_);
        id_ = OpenStyled(window);
    }
    // A left drag from the centre to the offset, in window coordinates.
    void DragBy(int32_t dx, int32_t dy)
    {
        const ZPoint origin = editor_->GetOriginInWindow();
        const ZRect r = editor_->GetClientRect();
        // The client rectangle is relative to the control, so its centre needs the control's
        // origin added before it can serve as a position in the window.
        const int32_t cx = origin.x + (r.left + r.right) / 2, cy = origin.y + (r.top + r.bottom) / 2;
        system_->InjectMouse(id_, ZNativeEventKind::MouseMove, cx, cy);
        system_->InjectMouse(id_, ZNativeEventKind::ButtonDown, cx, cy, ZMouseButton::Left);
        system_->InjectMouse(id_, ZNativeEventKind::MouseMove, cx + dx, cy + dy, ZMouseButton::Left);
        system_->InjectMouse(id_, ZNativeEventKind::ButtonUp, cx + dx, cy + dy, ZMouseButton::Left);
        // The injected events take effect only once the pending messages are processed, so callers
        // can check the value as soon as DragBy returns.
        system_->ProcessPendingMessages();
        Tick();
    }
    ZVectorEditor* editor_ = nullptr;
    uint64_t id_ = 0;
};

TEST_F(VectorEditorTest, ADescribedValueIsNormalisedUnlessItIsZeroOrUnchanged)
{
    OpenEditor();
    struct Case
    {
        const char* value;
        double x, y;
    };
    // 3 and 4 have length 5, giving 0.6 and 0.8, with a comma or a semicolon between them. The
    // zero case in the middle clears the value, so "3;4" cannot pass on what "3,4" left behind.
    const Case cases[] = {{"3,4", 0.6, 0.8}, {"0,0", 0.0, 0.0}, {"3;4", 0.6, 0.8}, {"-2;0", -1.0, 0.0}};
    for (const Case& c : cases)
    {
        ZXMLNode node;
        node.SetAttribute("value", ZVariant(Text(c.value)));
        editor_->LoadFromXML(node);
        EXPECT_DOUBLE_EQ(editor_->GetX(), c.x) << c.value;
        EXPECT_DOUBLE_EQ(editor_->GetY(), c.y) << c.value;
    }
    // Starting from zero puts the next value within the tolerance of the current one. Had 2e-11
    // been taken and normalised, x would read 1.
    editor_->SetVector(0.0, 0.0);
    editor_->SetVector(2e-11, 0.0);
    EXPECT_EQ(editor_->GetX(), 0.0) << "within 1e-10: not taken, not normalised";
}

TEST_F(VectorEditorTest, ALeftDragPointsTheLineAtTheMouseInTheOwnersPair)
{
    double pair[2] = {1.0, 0.0};
    OpenEditor(pair);
    controls_test::EventCounter<ZEvent24> changes(editor_->GetChangeEvent());
    DragBy(0, 20);
    EXPECT_NEAR(pair[0], 0.0, 1e-12);
    EXPECT_NEAR(pair[1], 1.0, 1e-12) << "below the centre: a positive y";
    EXPECT_GE(changes.count, 1);
    const ZBitmap* screen = system_->GetScreen(id_);
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "vector_editor");

    editor_->Options |= ZVectorEditor::kYUpwards;
    // The offset has length 15 times the root of 2, so each part becomes 0.7071 in size, and the
    // option turns the sign of y.
    DragBy(-15, 15);
    EXPECT_NEAR(pair[0], -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(pair[1], -std::sqrt(0.5), 1e-12) << "y upwards: below is negative";

    ZXMLNode state;
    EXPECT_TRUE(editor_->StoreWindowState(state));
    // Overwriting the vector first means the old x can only come back from the stored state.
    editor_->SetVector(1.0, 0.0);
    editor_->LoadWindowState(state);
    EXPECT_NEAR(editor_->GetX(), -std::sqrt(0.5), 1e-12);
}
}  // namespace
