// Static texts, labels, colour boxes, panels, grids and the progress bar in a styled offscreen window.
#include "library/gui/controls/progress/ZProgressBar.h"
#include "library/gui/controls/statics/ZColorBox.h"
#include "library/gui/controls/statics/ZGridControl.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/styles/ZStyle.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

namespace statics_test
{
using controls_test::Text;

// The fixture adds no state; the tests reach StyledWindow, OpenStyled and style_ through the base.
// GoogleTest builds a new fixture object for each test, so a window opened in one test is not
// there in the next.
class StaticControlsTest : public controls_test::StyledFixture
{
};

TEST_F(StaticControlsTest, StaticsAndPanelsTakeNoFocusAndPassThePointerToTheirParent)
{
    ZControl& window = StyledWindow(200, 100);
    auto* text =
        new ZStaticControl(&window, Text("text"), ZCaption(Text("Static"), ZStaticControl::kSingleLineFlags), false);
    auto* label = new ZLabelControl(&window, Text("label"), ZCaption(Text("Label"), ZStaticControl::kSingleLineFlags));
    auto* bordered = new ZPanel(&window, Text("panel"), true);
    auto* plain = new ZPanel(&window, Text("container"), false);
    // One loop holds the four controls to the same two rules. The control's name goes into the
    // failure text, since the line alone would not tell which of them broke.
    for (ZControl* c : std::initializer_list<ZControl*>{text, label, bordered, plain})
    {
        EXPECT_FALSE(c->IsTabStop()) << c->GetName().ToUTF8String();
        EXPECT_TRUE(c->IsPointerPassive()) << c->GetName().ToUTF8String();
    }
    EXPECT_EQ(text->GetControlType(), ZControlType::Static);
    EXPECT_EQ(label->GetControlType(), ZControlType::Static);
    EXPECT_EQ(text->GetCaptionAlpha(), 180);
    // The two classes differ in their default cell: the static stretches downwards but not
    // sideways, the label in neither direction.
    EXPECT_EQ(text->GetCell().stretchX, 0);
    EXPECT_EQ(text->GetCell().stretchY, 100);
    EXPECT_EQ(label->GetCell().stretchX, 0);
    EXPECT_EQ(label->GetCell().stretchY, 0);
    EXPECT_EQ(bordered->GetControlType(), ZControlType::Panel);
    EXPECT_FALSE(bordered->UsesParentHelp());
    EXPECT_EQ(plain->GetControlType(), ZControlType::Empty);
    EXPECT_TRUE(plain->UsesParentHelp());
    // The last constructor argument decides the sideways stretch: true gives 100 here, where false
    // gave 0 for the first static.
    auto* stretching = new ZStaticControl(&window, Text("wide"), ZCaption(), true);
    EXPECT_EQ(stretching->GetCell().stretchX, 100);
    // A press on a static lands on its parent.
    text->SetBounds(10, 10, 50, 20);
    // The point lies inside the text, which covers x 10 to 59 and y 10 to 29. Outside it the
    // window would be the answer even if the text took the pointer.
    EXPECT_EQ(window.HitTest(15, 15), &window);
}

TEST_F(StaticControlsTest, ALabelIsWiderThanItsCaptionByExactlyTheStylesLabelSpace)
{
    ZControl& window = StyledWindow(200, 100);
    // Both controls get the same caption, so a difference in size can only come from their
    // classes.
    const ZCaption caption(Text("Room size"), ZStaticControl::kSingleLineFlags);
    auto* text = new ZStaticControl(&window, Text("text"), caption, false);
    auto* label = new ZLabelControl(&window, Text("label"), caption);
    // LabelSpace is a metric of the style, so the window is opened with the style before a size is
    // asked.
    OpenStyled(window);
    int32_t tw = 0, th = 0, lw = 0, lh = 0;
    text->GetPreferredSize(tw, th);
    label->GetPreferredSize(lw, lh);
    // Guards the equation below: with a text width of 0 it would also hold for a label that
    // measured no caption at all.
    EXPECT_GT(tw, 0);
    EXPECT_EQ(lw, tw + style_->GetMetric(ZStyleMetric::LabelSpace));
    EXPECT_EQ(lh, th);
}

TEST_F(StaticControlsTest, AColourBoxFillsWithItsOwnColourOrTheStylesAndRoundsItsCorners)
{
    ZControl& window = StyledWindow(120, 60);
    // The three boxes stand side by side, 40 pixels each, and fill the 120 pixels of the window.
    // Their centres are therefore at x 20, 60 and 100.
    auto* own = new ZColorBox(&window, Text("own"));
    own->SetBounds(0, 0, 40, 40);
    own->SetOwnColor(ZColor(0xFF20C040u));
    auto* styled = new ZColorBox(&window, Text("styled"));
    styled->SetBounds(40, 0, 40, 40);
    auto* rounded = new ZColorBox(&window, Text("rounded"));
    rounded->SetBounds(80, 0, 40, 40);
    rounded->SetOwnColor(ZColor(0xFF2040C0u));
    rounded->SetCornerRadius(8);
    rounded->SetMargin(2);
    const uint64_t id = OpenStyled(window);
    (void)id;
    ZBitmap picture(120, 60);
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "color_boxes");
    // The box without a colour of its own is compared with what the style returns for this very
    // control in its present state, not with a fixed number, so a changed style does not break the
    // test.
    const uint32_t shape = style_->GetColor(1, styled, styled->GetStateBits()).GetARGB();
    // The mask drops the alpha byte; only red, green and blue are compared.
    EXPECT_EQ(picture.PixelAt(20, 20) & 0xFFFFFFu, 0x20C040u);
    EXPECT_EQ(picture.PixelAt(60, 20) & 0xFFFFFFu, shape & 0xFFFFFFu) << "transparent own colour: style colour 1";
    EXPECT_EQ(picture.PixelAt(100, 20) & 0xFFFFFFu, 0x2040C0u);
    // With a margin of 2 the filled area starts at (82, 2), and a radius of 8 puts the corner's
    // centre at (90, 10). The point (83, 3) is about 9.9 pixels from it, so it is past the margin
    // but outside the curve.
    EXPECT_NE(picture.PixelAt(83, 3) & 0xFFFFFFu, 0x2040C0u) << "the rounded corner is not filled";
    EXPECT_NE(picture.PixelAt(81, 20) & 0xFFFFFFu, 0x2040C0u) << "the margin is not filled";
    int32_t w = 0, h = 0;
    // A box without a caption asks for one pixel each way; once it has a caption, the text decides
    // the width.
    own->GetPreferredSize(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    own->SetCaption(ZCaption(Text("#20C040"), ZStaticControl::kSingleLineFlags));
    own->GetPreferredSize(w, h);
    EXPECT_GT(w, 10);
}

TEST_F(StaticControlsTest, AGridKeepsSizesSetEarlierAndDroppedRowsKeepTheirControls)
{
    ZControl& window = StyledWindow(200, 100);
    auto* grid = new ZGridControl(&window, Text("grid"), false);
    EXPECT_EQ(grid->GetControlType(), ZControlType::NoBackground);
    EXPECT_TRUE(grid->UsesParentHelp());
    EXPECT_EQ(grid->GetCellGap(), 2);
    // A pair of -1 stands for no divider, the state of a grid before a drag.
    EXPECT_EQ(grid->GetDraggedDivider(), (ZPoint{-1, -1}));
    grid->SetCellSizes(2, 3);
    EXPECT_EQ(grid->GetColumnCount(), 2);
    EXPECT_EQ(grid->GetRowCount(), 3);
    // New records are unset but already carry a minimum of one pixel.
    EXPECT_FALSE(grid->GetColumnSize(0).IsSet());
    EXPECT_EQ(grid->GetColumnSize(1).minimumPx, 1);
    auto* a = new ZControl(grid, Text("a"));
    a->GetCell().stretchX = 30;
    a->GetCell().stretchY = 0;
    // Only the column share of b is chosen. Its row share keeps the default, which row 2 takes
    // over as 100 further down.
    auto* b = new ZControl(grid, Text("b"));
    b->GetCell().stretchX = 70;
    // Placing a child hands its stretch to the column and row records that are still unset. The
    // first call gives column 0 the 30 of a; the second finds that column set, so the 70 of b is
    // ignored, but row 2 is unset and takes its share.
    EXPECT_TRUE(grid->SetChildAt(0, 0, a));
    EXPECT_TRUE(grid->SetChildAt(0, 2, b));
    EXPECT_DOUBLE_EQ(grid->GetColumnSize(0).Get(), 30) << "the column keeps the size set first";
    EXPECT_FALSE(grid->GetRowSize(0).IsSet()) << "a ratio of 0 leaves the row unset";
    EXPECT_DOUBLE_EQ(grid->GetRowSize(2).Get(), 100);
    // The arguments are column, then row. With two columns the valid ones are 0 and 1, so column 2
    // is refused through the return value.
    EXPECT_FALSE(grid->SetChildAt(2, 0, a)) << "outside the matrix";
    grid->SetCellSizes(2, 1);
    EXPECT_EQ(grid->GetRowCount(), 1);
    EXPECT_EQ(grid->GetChildAt(0, 0), a);
    // A cell outside the shrunken matrix reads as empty and does not fail.
    EXPECT_EQ(grid->GetChildAt(0, 2), nullptr);
    EXPECT_EQ(b->GetParent(), grid) << "the dropped row's control stays a child";
    EXPECT_DOUBLE_EQ(grid->GetColumnSize(0).Get(), 30) << "records that still fit keep their values";
    // A negative count ends up as 0 columns.
    grid->SetCellSizes(-3, 5);
    EXPECT_EQ(grid->GetColumnCount(), 0);
}

TEST_F(StaticControlsTest, TheProgressBarWritesItsPercentageRoundedToEvenAndUnclamped)
{
    ZControl& window = StyledWindow(200, 60);
    auto* bar = new ZProgressBar(&window, Text("progress"));
    EXPECT_EQ(bar->GetControlType(), ZControlType::ProgressBar);
    EXPECT_EQ(bar->GetCell().stretchY, 0);
    EXPECT_FALSE(bar->IsTabStop());
    EXPECT_TRUE(bar->IsPointerPassive());
    // The text and the filled part follow different rules. The text is not held to 0 to 100, so
    // 150 gives "150%" and -20 gives "-20%", while the fill stays within 0 and 1. Halves go to the
    // even neighbour: 12.5 becomes 12, 13.5 becomes 14. An empty range (7 to 7) counts as
    // finished, and so does one of 1e-300. With 1e-5 the range still counts, but the quotient of
    // 1e305 is cut to a largest number in the text.
    const struct
    {
        double minimum, maximum, value;
        const char* text;
        double filled;
    } cases[] = {
        {0, 100, 50, "50%", 0.5},    {0, 200, 50, "25%", 0.25},      {7, 7, 3, "100%", 1.0},
        {0, 100, 150, "150%", 1.0},  {0, 100, 12.5, "12%", 0.125},   {0, 100, 13.5, "14%", 0.135},
        {0, 100, -20, "-20%", 0.0},  {0, 1e300, 1e300, "100%", 1.0}, {0, 1e-5, 1e300, "1000000000000000%", 1.0},
        {0, 1e-300, 5, "100%", 1.0},
    };
    for (const auto& c : cases)
    {
        // One bar runs through all the cases, so range and value are both set anew each time.
        bar->SetRange(c.minimum, c.maximum);
        bar->SetValue(c.value);
        EXPECT_EQ(bar->GetPercentText().ToUTF8String(), c.text) << c.value;
        EXPECT_DOUBLE_EQ(bar->GetProgress(), c.filled) << c.value;
    }
    ZXMLNode node;
    controls_test::Parse(node, R"(<progressbar min="10" max="20" value="15"/>)");
    // Loading replaces the range and value of the last case: (15 - 10) / (20 - 10) is one half.
    // The picture at the end relies on this value.
    bar->LoadFromXML(node);
    EXPECT_EQ(bar->GetPercentText().ToUTF8String(), "50%");
    ZXMLNode help(Text("help"));
    bar->StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()).ToUTF8String(), "Progress-bar");
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("control"), ZString()).ToUTF8String(),
              "Progress bar shows the state during a time-consuming operation. The operation is finished when the "
              "progress percentage reaches 100%.");
    // Measured as "100%" in its font; painted as the style's bar with the text.
    bar->SetBounds(10, 10, 180, 30);
    OpenStyled(window);
    int32_t w = 0, h = 0;
    bar->GetPreferredSize(w, h);
    EXPECT_GT(w, 10);
    EXPECT_GT(h, 5);
    ZBitmap picture(200, 60);
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "progress_bar");
    // The bar covers x 10 to 189 and is half full, so its fill ends near x 100. The two points lie
    // 20 pixels inside either end, one on each side of that border.
    EXPECT_NE(picture.PixelAt(30, 25), picture.PixelAt(170, 25)) << "filled on the left half only";
}
}  // namespace statics_test
