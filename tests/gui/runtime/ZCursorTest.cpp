// Cursors offscreen: the standard kinds, image cursors with their alpha threshold made once per image, the failure
// of a refused cursor and the cursor a control asks for under the mouse.
#include "library/core/ZException.h"
#include "library/gui/window/ZCursorImage.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <algorithm>

using namespace gui_test;

namespace cursor_test
{
// Gives all 16 pixels of a 4 by 4 image the same ARGB value, which is why the tests compare with
// vectors of 16 entries.
void FillImage(ZCursorImage& image, uint32_t pixel)
{
    image.image.SetSize(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            image.image.PixelAt(x, y) = pixel;
}

// Starts each test with an open window of 200 by 100 and keeps its native id, which the system
// calls take.
class CursorTest : public ZGuiFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because MakeWindow and Open belong to the base fixture.
        ZGuiFixture::SetUp();
        window_ = &MakeWindow(200, 100);
        id_ = Open(*window_);
    }
    ZControl* window_ = nullptr;
    uint64_t id_ = 0;
};

TEST_F(CursorTest, StandardKindsShowTheirShapes)
{
    struct Case
    {
        int32_t kind;
        ZCursorKind shape;
    };
    // Kinds are given as plain numbers to pin the numeric values as well as the shapes. Several
    // kinds share a shape: 6, 7 and 8 show the arrow like 0, and 15 shows the hand like 4.
    const Case cases[] = {
        {0, ZCursorKind::Arrow},
        {1, ZCursorKind::Wait},
        {2, ZCursorKind::Cross},
        {3, ZCursorKind::Text},
        {4, ZCursorKind::Hand},
        {5, ZCursorKind::Forbidden},
        {6, ZCursorKind::Arrow},
        {7, ZCursorKind::Arrow},
        {8, ZCursorKind::Arrow},
        {9, ZCursorKind::Move},
        {10, ZCursorKind::ResizeDiagonal},
        {11, ZCursorKind::ResizeVertical},
        {12, ZCursorKind::ResizeHorizontal},
        {13, ZCursorKind::Hidden},
        {14, ZCursorKind::Pin},
        {15, ZCursorKind::Hand},
    };
    // The table holds only while standard cursors are enabled, so the test stops here if they are
    // not.
    ASSERT_TRUE(system_->AreStandardCursorsEnabled());
    for (const Case& c : cases)
    {
        system_->SetCursorShape(id_, nullptr, ZCursorKind(c.kind));
        EXPECT_FALSE(system_->IsImageCursorShown()) << c.kind;
        EXPECT_EQ(system_->GetShownCursor(), c.shape) << c.kind;
    }
    // Standard kinds must not cause any image cursor to be made.
    EXPECT_EQ(system_->GetCursorsMade(), 0);
}

TEST_F(CursorTest, ImageCursorsFollowTheThresholdAndAreMadeOncePerImage)
{
    ZCursorImage opaque;
    FillImage(opaque, 0xFF3366CCu);
    opaque.hotX = 1;
    opaque.hotY = 2;
    // 20 lies beyond the standard kinds 0 to 15, so the image itself becomes the cursor. With a
    // standard kind the image would only go along as a picture.
    system_->SetCursorShape(id_, &opaque, ZCursorKind(20));
    ASSERT_TRUE(system_->IsImageCursorShown());
    const ZOffscreenSystemCursor* shown = system_->GetShownImageCursor();
    EXPECT_EQ(shown->pixels, std::vector<uint32_t>(16, 0xFF3366CCu));
    EXPECT_EQ(shown->hotX, 1);
    EXPECT_EQ(shown->hotY, 2);
    system_->SetCursorShape(id_, &opaque, ZCursorKind(20));
    // The second call with the same image reuses the cursor made by the first.
    EXPECT_EQ(system_->GetCursorsMade(), 1);

    ZCursorImage clear;
    FillImage(clear, 0x00FFFFFFu);
    system_->SetCursorShape(id_, &clear, ZCursorKind(21));
    // Below the threshold the whole pixel becomes 0, so the white colour goes along with the
    // alpha.
    EXPECT_EQ(system_->GetShownImageCursor()->pixels, std::vector<uint32_t>(16, 0u));

    // Tests both sides of the threshold of 128. Alpha 0x7F is 127 and becomes fully clear, while
    // 0x80 is exactly 128 and becomes fully opaque with its colour kept.
    ZCursorImage edge;
    FillImage(edge, 0x7F102030u);
    edge.image.PixelAt(3, 3) = 0x80102030u;
    edge.alphaThreshold = 128;
    system_->SetCursorShape(id_, &edge, ZCursorKind(22));
    const std::vector<uint32_t>& pixels = system_->GetShownImageCursor()->pixels;
    EXPECT_EQ(pixels[0], 0u);
    // Pixels are stored row by row, so (3, 3) is index 3 * 4 + 3 = 15.
    EXPECT_EQ(pixels[15], 0xFF102030u);
    // One cursor for each of the three images; the repeated call added none.
    EXPECT_EQ(system_->GetCursorsMade(), 3);
}

TEST_F(CursorTest, ARefusedCursorThrowsAndAttachesNothing)
{
    ZCursorImage image;
    FillImage(image, 0xFFFFFFFFu);
    system_->SetRefuseCursors(true);
    try
    {
        system_->SetCursorShape(id_, &image, ZCursorKind(30));
        ADD_FAILURE() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Could not create system cursor.");
    }
    // A failed attempt must leave nothing attached to the image, so that the next call tries again
    // instead of finding a leftover.
    EXPECT_EQ(image.FindAttached(ZCursorImage::kSystemCursorKey), nullptr);
    system_->SetRefuseCursors(false);
    // The same image succeeds once cursors are accepted, so the refusal has no lasting effect on
    // it.
    system_->SetCursorShape(id_, &image, ZCursorKind(30));
    EXPECT_NE(image.FindAttached(ZCursorImage::kSystemCursorKey), nullptr);
}

TEST_F(CursorTest, TheControlUnderTheMouseChoosesTheCursor)
{
    auto* panel = new ZCursorBox(window_, "panel", ZCursorKind::Hand, 10);
    panel->SetBounds(0, 0, 100, 100);
    auto* text = new ZCursorBox(panel, "text", ZCursorKind::Text, 10);
    text->SetBounds(40, 20, 40, 40);
    window_->Relayout();
    struct Case
    {
        int32_t x, y;
        ZCursorKind shape;
    };
    // The text box starts at x 40. The point 50 is 10 pixels inside and gets the text cursor,
    // while 45 is only 5 inside and falls through to the panel. The panel does the same at its own
    // left edge, and 150 lies outside it.
    const Case cases[] = {
        {50, 30, ZCursorKind::Text},
        {45, 30, ZCursorKind::Hand},  // the text box defers near its left edge: the panel answers
        {20, 30, ZCursorKind::Hand},
        {5, 30, ZCursorKind::Arrow},  // the panel defers too: the window's arrow
        {150, 30, ZCursorKind::Arrow},
    };
    for (const Case& c : cases)
    {
        system_->InjectMouse(id_, ZNativeEventKind::MouseMove, c.x, c.y);
        // Injected events wait in a queue, so the cursor changes only once the messages are
        // processed.
        system_->ProcessPendingMessages();
        EXPECT_EQ(system_->GetShownCursor(), c.shape) << c.x << "," << c.y;
        EXPECT_EQ(system_->GetCursorWindow(), id_);
    }
    // Moving within one control sets nothing again.
    const int32_t sets = system_->GetCursorSetCount();
    // One pixel away from the last case and still over the bare window, so the cursor does not
    // have to be set again.
    system_->InjectMouse(id_, ZNativeEventKind::MouseMove, 151, 31);
    system_->ProcessPendingMessages();
    EXPECT_EQ(system_->GetCursorSetCount(), sets);
}

TEST_F(CursorTest, PointerMovesStayPutWhenAlreadyThereAndAreRefusedDuringTouch)
{
    // Moving the window away from the origin makes screen and window coordinates differ: x 40 in
    // the window is 340 on the screen.
    window_->SetBounds(300, 200, 200, 100);
    system_->PlaceCursor(id_, ZPoint{40, 30});
    EXPECT_EQ(system_->GetCursorScreenPos().x, 340);
    EXPECT_EQ(system_->GetCursorWindowPos(id_).y, 30);
    const int32_t moves = system_->GetCursorMoveCount();
    // The result says whether the request is met, not whether the pointer moved: it is already
    // there, so the call returns true and the move count stays the same.
    EXPECT_TRUE(system_->SetCursorWindowPos(id_, ZPoint{40, 30}));
    EXPECT_EQ(system_->GetCursorMoveCount(), moves);
    EXPECT_TRUE(system_->SetCursorWindowPos(id_, ZPoint{50, 60}));
    EXPECT_EQ(system_->GetCursorMoveCount(), moves + 1);
    EXPECT_EQ(system_->GetCursorScreenPos().y, 260);
    system_->SetCursorMovesAllowed(false);
    // The target differs from the current position, so a real move would be needed; it is refused
    // with false and not counted.
    EXPECT_FALSE(system_->SetCursorWindowPos(id_, ZPoint{1, 1}));
    EXPECT_EQ(system_->GetCursorMoveCount(), moves + 1);
    system_->SetCursorMovesAllowed(true);
    EXPECT_TRUE(system_->SetCursorWindowPos(0, ZPoint{1, 1}));  // no window: nothing to move
    EXPECT_EQ(system_->GetCursorMoveCount(), moves + 1);
}

// One pointer: what the mouse events report and where a warp put it are the same position, on the screen and
// in the window (drags and popups read the first, hover updates and warps the second).
TEST_F(CursorTest, MouseEventsAndWarpsMoveTheOnePointer)
{
    window_->SetBounds(300, 200, 200, 100);
    system_->InjectMouse(id_, ZNativeEventKind::MouseMove, 30, 20);
    system_->ProcessPendingMessages();
    // Window position plus window origin: 300 + 30 and 200 + 20.
    EXPECT_EQ(system_->GetCursorScreenPos(), (ZPoint{330, 220}));
    EXPECT_EQ(system_->GetCursorWindowPos(id_), (ZPoint{30, 20}));
    EXPECT_TRUE(system_->SetCursorWindowPos(id_, ZPoint{50, 60}));
    EXPECT_EQ(system_->GetCursorScreenPos(), (ZPoint{350, 260}));
    // An event after the warp has to win, since the latest of the two decides the position.
    system_->InjectMouse(id_, ZNativeEventKind::MouseMove, 5, 6);
    system_->ProcessPendingMessages();
    EXPECT_EQ(system_->GetCursorWindowPos(id_), (ZPoint{5, 6}));
}

// Once the window system runs, a standard kind shows its shape and hands the kind's picture along (X11 makes the
// pin from it); before, the picture itself is the cursor.
TEST_F(CursorTest, StandardShapesCarryTheKindsPicture)
{
    ZCursorImage own;
    FillImage(own, 0xFF00FF00u);
    system_->SetCursorShape(id_, &own, ZCursorKind::Pin);
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Pin);
    // The shape comes from the kind even though an image was given; the very same image object
    // must be passed along as its picture.
    EXPECT_EQ(system_->GetShownCursorPicture(), &own);
    system_->SetCursorShape(id_, nullptr, ZCursorKind::Move);
    // Without an image of its own, the call falls back to the built-in picture of the kind.
    EXPECT_EQ(system_->GetShownCursorPicture(), ZCursorImage::GetBuiltIn(ZCursorKind::Move));
    EXPECT_EQ(system_->GetCursorsMade(), 0);
}
}  // namespace cursor_test
