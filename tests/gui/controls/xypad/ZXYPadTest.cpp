// The XY pad: two values edited at once in the offscreen window system (relative drags with the pointer held in
// place, the Alt half rule, fine drags, Esc, the defaults, the wheel and the keys), the source weights its lines
// show and banks mix with, and its painting (the grid's lines and alphas, the circle, the value text's place).
#include "library/gui/controls/xypad/ZXYPad.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"
#include "tests/gui/controls/base/ZValueControlTestSupport.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/support/ZGoldenPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
std::unique_ptr<ZBoundDouble> Value(double position, double defaultValue = 0.5)
{
    auto value = std::make_unique<ZBoundDouble>();
    value->SetDefault(defaultValue);
    value->SetPosition(position);
    return value;
}

class XYPadTest : public valuetest::ValueControlFixture
{
protected:
    // A pad of the size at the window's (0, 0), square sources at the corners, the values at (x, y).
    ZXYPad& OpenPad(int32_t size, double x = 0.5, double y = 0.5, int32_t sources = 4)
    {
        ZControl& window = MakeWindow(size + 20, size + 20);
        x_ = Value(x);
        y_ = Value(y);
        pad_ =
            new ZXYPad(&window, ZString("pad"), ZString("X"), x_.get(), ZString("Y"), y_.get(), false, false, sources);
        pad_->SetBounds(0, 0, size, size);
        id_ = Open(window);
        return *pad_;
    }
    double X() const { return x_->GetPosition(); }
    double Y() const { return y_->GetPosition(); }
    void Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint32_t keys = 0)
    {
        Press(fromX, fromY, keys);
        MoveHeld(toX, toY, keys);
    }

    std::unique_ptr<ZBoundDouble> x_, y_;
    ZXYPad* pad_ = nullptr;
};

TEST_F(XYPadTest, ADragMovesByTheLargerOfThePadAndTwoHundredPixelsPerRange)
{
    struct Case
    {
        int32_t size;
        double perPixel;
    };
    for (const Case c : {Case{100, 1.0 / 200}, Case{400, 1.0 / 400}})
    {
        windows_.clear();
        OpenPad(c.size);
        const int32_t middle = c.size / 2;
        // Right 10 pixels and up 10 (Y grows upwards); the pointer goes back to the anchor after each move.
        Drag(middle, middle, middle + 10, middle - 10);
        EXPECT_NEAR(X(), 0.5 + 10 * c.perPixel, 1e-12) << c.size;
        EXPECT_NEAR(Y(), 0.5 + 10 * c.perPixel, 1e-12) << c.size;
        MoveHeld(middle + 10, middle);
        EXPECT_NEAR(X(), 0.5 + 20 * c.perPixel, 1e-12) << c.size;
        Release(middle, middle);
        EXPECT_FALSE(pad_->IsDragging());
    }
}

TEST_F(XYPadTest, CtrlDragsAFifthAsFastAndAltHoldsTheOtherHalfsValue)
{
    OpenPad(100);
    Drag(50, 50, 60, 50, kModifierCtrl);
    EXPECT_NEAR(X(), 0.5 + 2.0 / 200, 1e-12);
    Release(50, 50);
    // Alt on the diagonal through the top-right corner (y - top == right - x) is the lower-right half: X moves.
    x_->SetPosition(0.5);
    Drag(79, 20, 89, 10, kModifierAlt);
    EXPECT_NEAR(X(), 0.5 + 10.0 / 200, 1e-12);
    EXPECT_DOUBLE_EQ(Y(), 0.5);
    Release(79, 20);
    // Above it, only Y moves.
    x_->SetPosition(0.5);
    Drag(10, 10, 20, 0, kModifierAlt);
    EXPECT_DOUBLE_EQ(X(), 0.5);
    EXPECT_NEAR(Y(), 0.5 + 10.0 / 200, 1e-12);
}

TEST_F(XYPadTest, EscRestoresBothValuesAndTheDragGoesOnFromThem)
{
    OpenPad(100, 0.3, 0.6);
    Drag(50, 50, 70, 30);
    ASSERT_NE(X(), 0.3);
    Key(kVirtualKeyEscape);
    EXPECT_DOUBLE_EQ(X(), 0.3);
    EXPECT_DOUBLE_EQ(Y(), 0.6);
    EXPECT_TRUE(pad_->IsDragging());
    MoveHeld(60, 50);
    EXPECT_NEAR(X(), 0.3 + 10.0 / 200, 1e-12);
}

TEST_F(XYPadTest, OnTheCircleADragTowardsACornerStopsOnTheCircle)
{
    OpenPad(100, 0.9, 0.9, 3);
    ASSERT_NE(pad_->GetShapeFlags() & ZXYPad::kCircle, 0);
    Drag(50, 50, 150, -50);  // towards the top-right: X and Y up to 1 before the confinement
    const double edge = 0.5 + 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(X(), edge, 1e-12);
    // Y grows upwards, the circle is confined on the screen's y.
    EXPECT_NEAR(Y(), edge, 1e-12);
}

TEST_F(XYPadTest, ARightClickNeedsCtrlForTheDefaultsAndAltKeepsTheOtherCoordinate)
{
    OpenPad(100, 0.2, 0.8);
    Press(80, 80, 0, ZMouseButton::Right);
    Release(80, 80, 0, ZMouseButton::Right);
    EXPECT_DOUBLE_EQ(X(), 0.2);
    EXPECT_DOUBLE_EQ(Y(), 0.8);
    EXPECT_EQ(pad_->GetValueMenu(), nullptr);
    // Lower-right half with Ctrl + Alt: only X.
    Press(80, 80, kModifierCtrl | kModifierAlt, ZMouseButton::Right);
    Release(80, 80, kModifierCtrl | kModifierAlt, ZMouseButton::Right);
    EXPECT_DOUBLE_EQ(X(), 0.5);
    EXPECT_DOUBLE_EQ(Y(), 0.8);
    Press(80, 80, kModifierCtrl, ZMouseButton::Right);
    Release(80, 80, kModifierCtrl, ZMouseButton::Right);
    EXPECT_DOUBLE_EQ(Y(), 0.5);
}

TEST_F(XYPadTest, TheWheelStepsFourStepsANotchAndArrowsTenOrOne)
{
    OpenPad(100, 0.5, 0.5);
    auto reference = Value(0.5);
    // The wheel at (50, 25) of a 100-pixel pad is in the upper-left half: Y.
    reference->StepBy(8, 0);
    Wheel(240);
    EXPECT_DOUBLE_EQ(Y(), reference->GetPosition());
    reference->StepBy(4, 0);
    Wheel(30);
    EXPECT_DOUBLE_EQ(Y(), reference->GetPosition());
    auto x = Value(0.5);
    x->StepBy(10, 0);
    pad_->SetFocus();
    Key(kVirtualKeyRight);
    EXPECT_DOUBLE_EQ(X(), x->GetPosition());
    x->StepBy(-1, 0);
    Key(kVirtualKeyLeft, kModifierCtrl);
    EXPECT_DOUBLE_EQ(X(), x->GetPosition());
}

TEST(XYPadWeightsTest, WeightsFollowTheSourcesAndSumToOne)
{
    double w[4];
    ZXYPad::ComputeSourceWeights(4, 0.25, 0.5, w, nullptr, 2);
    EXPECT_DOUBLE_EQ(w[0], 0.375);
    EXPECT_DOUBLE_EQ(w[1], 0.125);
    EXPECT_DOUBLE_EQ(w[2], 0.375);
    EXPECT_DOUBLE_EQ(w[3], 0.125);

    double positions[6];
    ZXYPad::ComputeSourceWeights(3, 0.5, 0.5, w, positions, 2);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(w[i], 1.0 / 3, 1e-12) << i;
    // Three sources: top centre, then lower left and lower right.
    EXPECT_NEAR(positions[0], 0.5, 1e-12);
    EXPECT_NEAR(positions[1], 0.0, 1e-12);
    EXPECT_LT(positions[2], 0.5);
    EXPECT_GT(positions[4], 0.5);
    // On a source: practically all of the weight.
    double five[5], at[10];
    ZXYPad::ComputeSourcePositions(5, at);
    ZXYPad::ComputeSourceWeights(5, at[4], at[5], five, nullptr, 2);
    EXPECT_NEAR(five[2], 1.0, 1e-9);
    // An exponent within 1e-10 of 2 squares; a thousandth away it takes the power.
    double near[5], far[5], squared[5];
    ZXYPad::ComputeSourceWeights(5, 0.3, 0.7, near, nullptr, 2 + 1e-11);
    ZXYPad::ComputeSourceWeights(5, 0.3, 0.7, squared, nullptr, 2);
    ZXYPad::ComputeSourceWeights(5, 0.3, 0.7, far, nullptr, 2.001);
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(near[i], squared[i]);
        EXPECT_NE(far[i], squared[i]);
    }
}

TEST_F(XYPadTest, TheGridHasFiveLinesEachWayAtAFifthOfTheColoursAlpha)
{
    OpenPad(100);
    ZBitmap bitmap;
    bitmap.SetSize(102, 102);
    bitmap.Fill(ZColor(0xFF000000u));
    ZDrawerToZBitmap drawer(bitmap);
    ZXYPad& pad = *pad_;
    pad.PaintGrid(drawer, ZColor(0xFFFFFFFFu), ZRect{1, 1, 100, 100});
    // Vertical lines at 0, 25, 50, 75 and 100 of the range (one past the right edge), horizontal ones from the
    // bottom up; pad coordinates + 1.
    // White at alpha 40 over opaque black.
    for (int32_t x : {1, 26, 51, 76, 101})
        EXPECT_NEAR(double(bitmap.PixelAt(x, 40) & 0xFF), 40.0, 1.0) << x;
    for (int32_t y : {100, 75, 50, 25, 0})
        EXPECT_NEAR(double(bitmap.PixelAt(40, y) & 0xFF), 40.0, 1.0) << y;
    EXPECT_EQ(bitmap.PixelAt(40, 40), 0xFF000000u);
}

TEST_F(XYPadTest, TwoSourcesPaintNothingAndSourceCountFourKeepsItsColours)
{
    OpenPad(100);
    pad_->SetSourceColor(0, ZColor(0xFF123456u));
    pad_->SetSourceCount(4);
    EXPECT_EQ(pad_->GetSourceColor(0).GetARGB(), 0xFF123456u);
    pad_->SetSourceCount(2);
    ZBitmap bitmap;
    bitmap.SetSize(100, 100);
    bitmap.Fill(ZColor(0u));
    ZDrawerToZBitmap drawer(bitmap);
    const ZPoint p = pad_->PaintPad(drawer, ZColor(0xFFFFFFFFu), true, true);
    EXPECT_EQ(p, (ZPoint{0, 0}));
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(bitmap.PixelAt(x, y), 0u);
}

TEST_F(XYPadTest, TheLinesShowTheWeightsScaledToTheStrongest)
{
    // Four sources at (0.25, 0.5): the corners on the left at full weight, the right ones at a third.
    OpenPad(101, 0.25, 0.5);
    pad_->SetDisplayFlags(0);
    pad_->SetShapeFlags(ZXYPad::kYUpwards);
    ZBitmap bitmap;
    bitmap.SetSize(101, 101);
    bitmap.Fill(ZColor(0xFF000000u));
    ZDrawerToZBitmap drawer(bitmap);
    for (int32_t i = 0; i < 4; ++i)
        pad_->SetSourceColor(i, ZColor(0xFFFFFFFFu));
    const ZPoint p = pad_->PaintPad(drawer, ZColor(0x00000000u), true, false);
    EXPECT_EQ(p, (ZPoint{25, 50}));
    // A line's coverage summed across it: along a row for the steep line from the top-left corner, along a column
    // for the flat one from the top-right corner.
    uint32_t topLeft = 0, topRight = 0;
    for (int32_t x = 0; x < 20; ++x)
        topLeft += bitmap.PixelAt(x, 10) & 0xFF;
    for (int32_t y = 0; y < 20; ++y)
        topRight += bitmap.PixelAt(95, y) & 0xFF;
    EXPECT_NEAR(double(topLeft), 255.0, 8.0);  // weight 1
    EXPECT_NEAR(double(topRight), 85.0, 8.0);  // a third
}

TEST_F(XYPadTest, HelpNamesTheControlAndItsUsage)
{
    OpenPad(100);
    ZXMLNode help;
    pad_->StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("control"), ZString()),
              ZString("XY pad lets you edit 2 values at once using the 2 dimensions of the screen."));
    EXPECT_EQ(help.GetChildCount(), 8);
}
}  // namespace

namespace
{
class XYPadLookTest : public styletest::StyleGuiFixture
{
protected:
    void ReleaseStyles() override { style_.reset(); }
    std::unique_ptr<styletest::ZPlainStyle> style_ = std::make_unique<styletest::ZPlainStyle>();
};

TEST_F(XYPadLookTest, ThePadsLookMatchesItsGoldenPicture)
{
    // A square pad with its axes, grid, names and value text, and a mixer of five sources beside it.
    style_->LoadText("MainColor0='202830' MainColor1='D65CD6' MainColor2='D65CD6'");
    ZControl& window = MakeWindow(420, 210);
    (new gui_test::ZTestBox(&window, "back", ZColor(0xFF202830u)))->SetBounds(0, 0, 420, 210);
    auto x = Value(0.7), y = Value(0.3);
    auto* square =
        new ZXYPad(&window, ZString("square"), ZString("Size"), x.get(), ZString("Decay"), y.get(), false, false, 4);
    square->SetBounds(5, 5, 200, 200);
    auto mixX = Value(0.2), mixY = Value(0.6);
    auto* mixer = new ZXYPad(&window, ZString("mixer"), ZString(), mixX.get(), ZString(), mixY.get(), false, false, 5);
    mixer->SetBounds(215, 5, 200, 200);
    mixer->SetSourceMode(5);
    const uint64_t id = Open(window);
    window.GetPaintHook().SetStyle(style_.get());
    window.Invalidate();
    Tick();
    const ZBitmap& screen = *system_->GetScreen(id);
    testsupport::TestPicture picture;
    picture.width = screen.GetWidth();
    picture.height = screen.GetHeight();
    picture.pixels.assign(screen.GetPixels(), screen.GetPixels() + size_t(picture.width) * picture.height);
    testsupport::ExpectGoldenPicture(picture, 1, AUROVANE_XYPAD_GOLDEN_DIR, "xypads.png");
    window.GetPaintHook().SetStyle(nullptr);
    window.DeleteContents();
}
}  // namespace
