// The textured style's control-type elements: the table of the 25 types with its fallbacks and border growth, the
// geometry of sliders, knobs, check boxes, scroll bars and captions, and the painting of each piece in its place.
#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/text/ZCaption.h"
#include "tests/gui/styles/ZStyleSheetSupport.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tools/artwork/ZStyleArtwork.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using stylesheet::ZSheetControl;
using styletest::FilledPicture;
using styletest::Pictures;

// Fixture for the element tests: Load builds a style from XML fragments, Make puts a control of a
// given type under panel_, and Paint draws it into painted_. The controls are made with a
// reference to the style, so they have to go before it, in Load as in TearDown. A style or control
// reference obtained earlier is dead after the next Load.
class TexturedElementsTest : public texttest::FontTest
{
protected:
    void TearDown() override
    {
        // The controls were made with *style_, so they go first; the base class tears down last,
        // in reverse of the set-up.
        controls_.clear();
        style_.reset();
        FontTest::TearDown();
    }
    // Returns the new style so that a query can be chained to the call. Pictures are given by the
    // id that the XML fragments name, and resize is the scale the definition is loaded at.
    ZTexturedStyle& Load(const std::string& children, const Pictures& pictures = {}, double resize = 1,
                         const std::string& attributes = "")
    {
        controls_.clear();
        style_ = styletest::LoadTextured(attributes, children, pictures, resize);
        return *style_;
    }
    // A control of the type and size under a panel.
    ZSheetControl& Make(ZControlType type, int32_t width, int32_t height, ZControl* parent = nullptr)
    {
        // The vector owns the controls through unique_ptr, so references returned earlier stay
        // valid while it grows. A caller that passes a parent of its own has to clear controls_
        // before that parent goes out of scope.
        controls_.push_back(std::make_unique<ZSheetControl>(parent != nullptr ? parent : &panel_, type, *style_));
        controls_.back()->SetBounds(0, 0, width, height);
        return *controls_.back();
    }
    // Paints the control's background in the state into a fresh bitmap of its size on black.
    ZBitmap& Paint(ZSheetControl& control, ZControlState state = ZControlState::Enabled)
    {
        // Each call reuses painted_, so a reference returned earlier shows the newest picture; a
        // pixel to be compared between states has to be copied out first. The black fill makes a
        // pixel that no piece covers read 0xFF000000.
        painted_.SetSize(control.GetWidth(), control.GetHeight());
        painted_.Fill(ZColor(0xFF000000u));
        ZDrawerToZBitmap drawer(painted_);
        drawer.SetStyle(style_.get(), &control);
        // The state goes to the drawer and not to the control, so one control can be painted
        // enabled and disabled in turn.
        drawer.SetControlState(state);
        style_->PaintBackground(control, drawer);
        return painted_;
    }

    // Members are destroyed in reverse order: the controls go before panel_, their parent, and
    // both before the style the controls refer to.
    std::unique_ptr<ZTexturedStyle> style_;
    ZControl panel_{nullptr, ZString("panel")};
    std::vector<std::unique_ptr<ZSheetControl>> controls_;
    ZBitmap painted_;
};

// ---- The table ----

TEST_F(TexturedElementsTest, MissingElementsFallBackAndTypesWithoutElementHaveNone)
{
    // Only two elements are defined. Display has none and takes over the control element;
    // Switcher, Value and Selector take over the edit element.
    Load("<control><image borderx='7' bordery='5' contentoffsetx='2'/></control>"
         "<edit><image borderx='3' bordery='4'/></edit>");
    const auto& display = style_->GetTypeEntry(ZControlType::Display);
    EXPECT_EQ(display.borderx, 7);
    EXPECT_EQ(display.bordery, 5);
    EXPECT_EQ(display.contentoffsetx, 2);
    // The pointers are compared as well as the numbers: a type that falls back shares the one
    // element and holds no copy of it.
    EXPECT_EQ(display.element, style_->GetTypeEntry(ZControlType::Control).element);
    for (const ZControlType type : {ZControlType::Switcher, ZControlType::Value, ZControlType::Selector})
    {
        EXPECT_EQ(style_->GetTypeEntry(type).element, style_->GetTypeEntry(ZControlType::Edit).element);
        EXPECT_EQ(style_->GetTypeEntry(type).borderx, 3);
    }
    // No fallback applies to these three: the entry's element is null, so code that reads it has
    // to test for that, while the border query can be asked all the same and answers 0, 0.
    for (const ZControlType type : {ZControlType::Empty, ZControlType::NoBackground, ZControlType::Static})
    {
        EXPECT_EQ(style_->GetTypeEntry(type).element, nullptr);
        EXPECT_EQ(style_->GetElementBorder(type, 0), (ZPoint{0, 0}));
    }
}

TEST_F(TexturedElementsTest, FramesDrawnFromShapesGrowTheirBordersWithTheScale)
{
    // At scale 1.5 the borders 6 and 5 multiply out to 9 and 7.5, and the expected 10 and 9 lie
    // above both. The oversampled frame further down follows another rule: its 12 counts pixels of
    // a picture at twice the resolution, so 12 / 2 x 1.5 = 9.
    const std::string panel = "<panel><image borderx='6' bordery='5'/></panel>";
    EXPECT_EQ(Load(panel, {}, 1.0).GetElementBorder(ZControlType::Panel, 0), (ZPoint{6, 5}));
    EXPECT_EQ(Load(panel, {}, 1.5).GetElementBorder(ZControlType::Panel, 0), (ZPoint{10, 9}));
    // An oversampled frame keeps its borders (written at its resolution).
    EXPECT_EQ(Load("<panel><image borderx='12'><normal><image id='p' Oversampling='2'/></normal></image></panel>",
                   {{"p", FilledPicture(8, 8, 0xFF808080u)}}, 1.5)
                  .GetElementBorder(ZControlType::Panel, 0)
                  .x,
              9);
}

TEST_F(TexturedElementsTest, ACheckBoxMakesRoomForItsMarkAndCentresItInTheBorder)
{
    // The on mark is 17 wide and the off picture 13, so the room has to follow the wider one. Half
    // of that width and the contentspace, rounded up, is (17 + 4 + 1) / 2 = 11, which is added to
    // the written border 4 and is the content offset too.
    Load("<checkbox contentspace='4'><image borderx='4'/><on><normal width='17'/></on>"
         "<off><normal><image id='off'/></normal></off></checkbox>",
         {{"off", FilledPicture(13, 13, 0xFFFF0000u)}});
    const auto& entry = style_->GetTypeEntry(ZControlType::CheckBox);
    EXPECT_EQ(entry.borderx, 4 + 11);
    EXPECT_EQ(entry.contentoffsetx, 11);
    ZSheetControl& box = Make(ZControlType::CheckBox, 60, 20);
    // State 0 picks the off mark, the one that has a picture here.
    box.checkState = 0;
    const ZBitmap& painted = Paint(box);
    // left = (8 + 17 - 13 + 1) / 2 = 6, top = (20 - 13) / 2 = 3.
    EXPECT_EQ(painted.PixelAt(5, 9), 0xFF000000u);
    // The picture covers columns 6 to 18 and rows 3 to 15. Two opposite corners and the pixels one
    // step beyond the left, right and top edges are read, so a shift by a single pixel fails. The
    // 8 in the formula is twice the written border 4, not twice the grown 15.
    EXPECT_EQ(painted.PixelAt(6, 3) & 0xFF0000u, 0xFF0000u);
    EXPECT_EQ(painted.PixelAt(18, 15) & 0xFF0000u, 0xFF0000u);
    EXPECT_EQ(painted.PixelAt(19, 9), 0xFF000000u);
    EXPECT_EQ(painted.PixelAt(10, 2), 0xFF000000u);
}

TEST_F(TexturedElementsTest, ARequiredListIconMissingFailsTheLoad)
{
    // Two of the three icons are given, so the message has only one attribute left to name.
    ZMemoryStream stream;
    styletest::WriteStyleLibrary(stream, "<zstyle>" + styletest::RobotoFonts() +
                                             "<controlcheckbox iconoff='a' icongrayed='b'/></zstyle>");
    // Load is bypassed because the exception has to be caught around LoadDefinition alone.
    // LoadResources comes first, since the definition is part of the library in the stream.
    ZTexturedStyle style;
    style.LoadResources(stream);
    try
    {
        style.LoadDefinition(nullptr);
        // FAIL records the failure and returns without throwing, so the handler below cannot
        // swallow it.
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Could not find required attribute (iconon)."));
    }
}

TEST_F(TexturedElementsTest, KnobVariantsServeTheirContextOnlyWhenEnabled)
{
    // The editor variant is enabled, so its 0.25 holds inside an editor. The display variant gives
    // 0.75 but no enabled attribute, so a knob in a display gets the main knob's default 0.5, like
    // a knob under the plain panel.
    Load("<knob enablevaluebutton='1'/><knobineditor enabled='1' selectorratio='0.25'/>"
         "<knobindisplay selectorratio='0.75'><image/></knobindisplay>");
    ZControl editor(&panel_, ZString("editor"));
    editor.SetControlType(ZControlType::Editor);
    ZControl display(&panel_, ZString("display"));
    display.SetControlType(ZControlType::Display);
    EXPECT_DOUBLE_EQ(style_->GetKnobElement(Make(ZControlType::Knob, 10, 10, &editor)).selectorRatio, 0.25);
    EXPECT_DOUBLE_EQ(style_->GetKnobElement(Make(ZControlType::Knob, 10, 10, &display)).selectorRatio, 0.5);
    EXPECT_DOUBLE_EQ(style_->GetKnobElement(Make(ZControlType::Knob, 10, 10)).selectorRatio, 0.5);
    // The two parents are locals, while controls_ and panel_ are members that outlive them. The
    // knobs go first and the parents then leave panel_, so that nothing is left pointing at a
    // destroyed control.
    controls_.clear();
    editor.SetParent(nullptr);
    display.SetParent(nullptr);
}

// ---- Sliders ----

TEST_F(TexturedElementsTest, ATrackerPlacesItsValueButtonWhenThereIsRoomAndMapsPixelsToValues)
{
    Load("<tracker enablevaluebutton='1' enablepointer='1' resizepointery='0'><valuebutton><normal width='80'/>"
         "</valuebutton><pointer><normal width='10' height='8'/></pointer></tracker>");
    // A button of 80 is left out of a control 100 wide and fits into one of 104. Its right edge is
    // then the last column 103 and its left edge 103 - 80 = 23, which leaves columns 0 to 22 for
    // the track.
    EXPECT_TRUE(style_->GetTrackerValueButtonRect(Make(ZControlType::Tracker, 100, 20)).IsEmpty());
    ZSheetControl& wide = Make(ZControlType::Tracker, 104, 20);
    EXPECT_EQ(style_->GetTrackerValueButtonRect(wide), (ZRect{23, 0, 103, 19}));
    // The travel runs from 5 to 22 - 5 = 17 (half the pointer in from each end of the track 0..22).
    EXPECT_DOUBLE_EQ(style_->TrackerPositionToValue(wide, 5), 0.0);
    EXPECT_DOUBLE_EQ(style_->TrackerPositionToValue(wide, 17), 1.0);
    // Positions beyond the travel are not limited to 0 and 1. On a travel of 12 pixels, 0 comes to
    // (0 - 5) / 12, about -0.42, and 20 to 15 / 12 = 1.25.
    EXPECT_LT(style_->TrackerPositionToValue(wide, 0), 0.0);
    EXPECT_GT(style_->TrackerPositionToValue(wide, 20), 1.0);
}

TEST_F(TexturedElementsTest, AValueButtonIsAtLeastSixtyPixelsWideAndAVerticalOneSixteenHigh)
{
    // The minimum grows with the scale. The left edges are 99 - 60 = 39 and, at 1.5, 199 - 90 =
    // 109; the tops are 99 - 16 = 83 and, at 2, 99 - 32 = 67. The written height 5 is below the
    // vertical minimum and gives way to it.
    const std::string tracker =
        "<tracker enablevaluebutton='1'><valuebutton><normal height='5'/></valuebutton></tracker>";
    // The chained form relies on the order C++17 fixes: Load runs before the argument's Make. The
    // other way round, Make would use the former style and Load would then destroy the new
    // control.
    EXPECT_EQ(Load(tracker).GetTrackerValueButtonRect(Make(ZControlType::Tracker, 100, 10)).left, 39);
    EXPECT_EQ(Load(tracker, {}, 1.5).GetTrackerValueButtonRect(Make(ZControlType::Tracker, 200, 10)).left, 109);
    EXPECT_EQ(Load(tracker).GetVTrackerValueButtonRect(Make(ZControlType::VTracker, 20, 100)), (ZRect{0, 83, 19, 99}));
    EXPECT_EQ(Load(tracker, {}, 2).GetVTrackerValueButtonRect(Make(ZControlType::VTracker, 20, 100)).top, 67);
}

TEST_F(TexturedElementsTest, ATrackerFillsFromItsLeftEndToTheValueAndPaintsPointersOnEachEndOfARange)
{
    // Each piece has a flat colour of its own without gradient, so a single pixel tells which
    // piece lies on top.
    Load("<tracker enablepointer='1' resizepointery='0'><image><normal height='8' color='404040FF' "
         "cornertype='Normal' gradient='0'/></image><selector><normal color='00FF00FF' cornertype='Normal' "
         "gradient='0'/></selector>"
         "<pointer><normal width='4' height='20' color='FF0000FF' cornertype='Normal' gradient='0'/></pointer>"
         "</tracker>");
    // Track 0..39 (rows 6 to 13), travel 2..37: pos(v) = 2 + trunc(34 v); the pointer covers f - 2 to f + 1.
    ZSheetControl& tracker = Make(ZControlType::Tracker, 40, 20);
    // Turns pixel row 10, which runs through the middle of the track, into one character for each
    // column. A blended or unexpected colour becomes '?', so it cannot pass for one of the three
    // pieces.
    const auto row = [this, &tracker](double value)
    {
        tracker.value = value;
        const ZBitmap& painted = Paint(tracker);
        std::string cells;
        for (int32_t x = 0; x < 40; ++x)
        {
            const uint32_t p = painted.PixelAt(x, 10) & 0xFFFFFFu;
            cells += p == 0xFF0000u ? 'P' : p == 0x00FF00u ? '#' : p == 0x404040u ? '-' : '?';
        }
        return cells;
    };
    EXPECT_EQ(row(0.0), "PPPP------------------------------------");
    // Without a value the number in tracker.value is ignored: the same 0.0 that gave an empty
    // track now fills all of it.
    tracker.hasValue = false;
    EXPECT_EQ(row(0.0), "########################################");  // no value: the whole track, no pointer
    tracker.hasValue = true;
    // pos(1) = 2 + 34 = 36, so the pointer covers columns 34 to 37, with 34 filled columns before
    // it and two of bare track after it.
    EXPECT_EQ(row(1.0), "##################################PPPP--");
    // As an interval, value is the lower end and maximum the upper one. Only the part between them
    // is filled: column 10 lies left of pos(0.5) and shows the track, where a single value of 0.5
    // would have filled it.
    tracker.interval = true;
    tracker.value = 0.5;
    tracker.maximum = 1.0;
    const ZBitmap& range = Paint(tracker);
    EXPECT_EQ(range.PixelAt(19, 10) & 0xFFFFFFu, 0xFF0000u);  // pos(0.5) = 19
    EXPECT_EQ(range.PixelAt(35, 10) & 0xFFFFFFu, 0xFF0000u);  // pos(1) = 36
    EXPECT_EQ(range.PixelAt(10, 10) & 0xFFFFFFu, 0x404040u);
}

TEST_F(TexturedElementsTest, AProgressBarPaintsTheTrackOnBothSidesAndNoPointer)
{
    // The pointer is enabled and has a colour of its own on purpose. Around pos(0.5) = 19 it would
    // cover columns 17 to 20, but the pixels at 19 and 20 have to show the fill and the track. Its
    // width still shortens the travel by 2 at each end.
    Load("<progressbar valuebordersize='2' enablepointer='1'><image><normal color='404040FF' cornertype='Normal' "
         "gradient='0'/></image><selector><normal color='00FF00FF' cornertype='Normal' gradient='0'/></selector>"
         "<pointer><normal width='4' color='FF0000FF' cornertype='Normal' gradient='0'/></pointer></progressbar>");
    ZSheetControl& bar = Make(ZControlType::ProgressBar, 40, 10);
    bar.progress = 0.5;
    const ZBitmap& painted = Paint(bar);
    // Travel 2 + 2 .. 37 - 2: pos(0) = 4, pos(0.5) = 4 + trunc(30 / 2) = 19.
    EXPECT_EQ(painted.PixelAt(3, 5) & 0xFFFFFFu, 0x404040u);
    EXPECT_EQ(painted.PixelAt(4, 5) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(painted.PixelAt(19, 5) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(painted.PixelAt(20, 5) & 0xFFFFFFu, 0x404040u);
}

TEST_F(TexturedElementsTest, AnEmptyVerticalTrackerIsTheTrackerTurned)
{
    // The vtracker element is present but empty, so it takes the tracker's pieces with width and
    // height exchanged: the pointer 9 x 4 becomes 4 x 9.
    Load("<tracker enablepointer='1'><pointer><normal width='9' height='4'/></pointer></tracker><vtracker/>");
    const ZStyleSliderElement& vertical = style_->GetSlider(ZControlType::VTracker);
    EXPECT_TRUE(vertical.vertical);
    EXPECT_EQ(vertical.pointer.Normal().shape.width, 4);
    EXPECT_EQ(vertical.pointer.Normal().shape.height, 9);
}

// ---- Knobs ----

TEST_F(TexturedElementsTest, TheKnobLayoutCentresTheKnobImageAndScalesItsFrames)
{
    // The picture is 60 pixels at twice the resolution, so the knob counts as 30. With d = (40 -
    // 30) / 2 = 5 and the border 2, the client rows run from 5 + 2 = 7 to 39 - 5 - 2 = 32; the
    // columns have no border and keep the full width.
    Load("<knob><image borderx='0' bordery='2'><normal><image id='k' Oversampling='2'/></normal></image></knob>",
         {{"k", FilledPicture(60, 60, 0xFF808080u)}});
    // e = 30, H = 40: d = 5, client rows 7 to 32.
    ZSheetControl& knob = Make(ZControlType::Knob, 50, 40);
    ZRect outer, inner;
    style_->GetClientRect(knob, outer, inner);
    EXPECT_EQ(inner, (ZRect{0, 7, 49, 32}));
    // Content of 10 x 10 is smaller than the knob picture, so the picture's 30 x 30 decides the
    // outer size.
    EXPECT_EQ(style_->GetOuterSize(knob, ZPoint{10, 10}, 0), (ZPoint{30, 30}));

    const std::string strip = "<knob><image><normal><image id='s' Oversampling='2'/></normal></image></knob>";
    // A strip of 4800 / 48 = 100 square frames. At scale 1.5 and oversampling 2 it shrinks by 0.75
    // to 36 x 3600, which keeps the frames square and their number whole.
    const Pictures pictures{{"s", FilledPicture(48, 4800, 0xFF808080u)}};
    // at15 refers into the loaded style, so its checks have to come before the next Load, which
    // destroys that style.
    const ZBitmap& at15 = Load(strip, pictures, 1.5).GetMainKnob(false).image.Normal().images.front()->bitmap;
    EXPECT_EQ(at15.GetWidth(), 36);
    EXPECT_EQ(at15.GetHeight(), 3600);
    // The frame size is given without the scale: 48 / 2 = 24, although the scaled bitmap is 36
    // wide.
    EXPECT_EQ(style_->GetMainKnob(false).GetFrameSize(), 24);
    // substr(6) cuts off the leading "<knob>", so that the same strip can be put behind an opening
    // tag with the extra attribute.
    const std::string multi = "<knob enablemultiimage='1'>" + strip.substr(6);
    // At scale 1 the strip is halved to its natural size and its oversampling drops to 1, since
    // its pixels now match the units. At scale 2 the 48 pixels are just what is needed and the
    // width stays.
    const ZStyleState& reduced = Load(multi, pictures, 1.0).GetMainKnob(false).image.Normal();
    EXPECT_EQ(reduced.images.front()->bitmap.GetWidth(), 24);
    EXPECT_EQ(reduced.naturalHeight, 2400);
    EXPECT_EQ(reduced.images.front()->placement.oversampling, 1);
    EXPECT_EQ(Load(multi, pictures, 2.0).GetMainKnob(false).image.Normal().images.front()->bitmap.GetWidth(), 48);
}

TEST_F(TexturedElementsTest, KnobDefinitionsReadTheirFlagsAndFontsWithTheirDefaults)
{
    // Font names are read without regard to case: 'LARGE2' on the rotator gives slot 5, while the
    // knob, which names no font, has its default 1.
    Load("<knob hascenterimage='1' enablevaluebutton='1'><image/></knob><rotator fontlabel='LARGE2'/>");
    const ZStyleKnobElement& knob = style_->GetMainKnob(false);
    // The attribute alone is not enough: without the child element the flag is cleared, so
    // painting does not look for a picture that does not exist.
    EXPECT_FALSE(knob.hasCenterImage);  // no imagecenter child
    EXPECT_FALSE(knob.hasArc);
    EXPECT_EQ(knob.labelFont, 1);
    EXPECT_EQ(knob.valueButton.Normal().shape.width, 60);
    EXPECT_EQ(style_->GetMainKnob(true).labelFont, 5);
    // An unknown font name gives slot 0 and not the knob's default 1. The rotator is left out
    // altogether and has its own default 4.
    Load("<knob fontlabel='huge'/>");
    EXPECT_EQ(style_->GetMainKnob(false).labelFont, 0);
    EXPECT_EQ(style_->GetMainKnob(true).labelFont, 4);
}

TEST_F(TexturedElementsTest, TheSelectorDotRunsClockwiseFromTheLowerLeftOverTheTop)
{
    // The face is fully transparent, so the black ground shows through and the red dot is the only
    // thing the scan can find.
    Load("<knob enablepointer='1'><image><normal><image id='face'/></normal></image>"
         "<selector><normal><image id='dot'/></normal></selector></knob>",
         {{"face", FilledPicture(40, 40, 0x00000000u)}, {"dot", FilledPicture(4, 4, 0xFFFF0000u)}});
    ZSheetControl& knob = Make(ZControlType::Knob, 40, 40);
    // Finds the dot by its colour and returns its upper left corner. The start value 99 lies
    // outside the bitmap, so a dot that is not painted cannot pass, and the count of 4 x 4 = 16
    // shows that it is neither clipped nor stretched.
    const auto dotAt = [&](double value)
    {
        knob.value = value;
        const ZBitmap& painted = Paint(knob);
        ZPoint first{99, 99};
        int32_t count = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                if ((painted.PixelAt(x, y) & 0xFF0000u) == 0xFF0000u)
                {
                    first = ZPoint{std::min(first.x, x), std::min(first.y, y)};
                    ++count;
                }
        EXPECT_EQ(count, 16) << value;
        return first;
    };
    // Centre (19, 19), offsets of half the radius 20: straight above at 0.5 (dy -10), 45 degrees below the
    // horizontal on the left at 0 (trunc(14.14) x 0.5 = 7); the 4 x 4 dot starts 2 left and up of its centre.
    EXPECT_EQ(dotAt(0.5), (ZPoint{17, 7}));
    EXPECT_EQ(dotAt(0.0), (ZPoint{10, 24}));
    EXPECT_EQ(dotAt(1.0), (ZPoint{24, 24}));
}

// The arc shows the value as a sector of its frame, clockwise from the knob's default over the top: angles run from
// straight down (0) through the left (pi / 2) and the top (pi) to the right (3 pi / 2), and the travel leaves the base
// angle pi / 4 free on each side of straight down. From 0 to the whole travel the whole frame shows.
TEST_F(TexturedElementsTest, TheArcSweepsClockwiseFromTheDefaultToTheValue)
{
    // The face is transparent and the arc picture fills the whole frame in red, so a red pixel
    // means that its angle lies inside the painted sector.
    Load("<knob hasarc='1'><image><normal><image id='face'/></normal></image>"
         "<imagearc><normal><image id='arc'/></normal></imagearc></knob>",
         {{"face", FilledPicture(40, 40, 0x00000000u)}, {"arc", FilledPicture(40, 40, 0xFFFF0000u)}});
    ZSheetControl& knob = Make(ZControlType::Knob, 40, 40);
    // Reads seven points in clockwise order, beginning straight down, and writes '#' where the arc
    // shows. The string can thus be read as the sweep itself.
    const auto arcAt = [&](double from, double to)
    {
        knob.defaultValue = from;
        knob.value = to;
        const ZBitmap& painted = Paint(knob);
        std::string rows;
        // Straight down, the lower left past the base angle, the left, just left and just right of the top, the
        // upper right, the right.
        for (const ZPoint p : {ZPoint{20, 37}, ZPoint{4, 28}, ZPoint{2, 20}, ZPoint{17, 2}, ZPoint{22, 2},
                               ZPoint{32, 8}, ZPoint{37, 20}})
            rows += (painted.PixelAt(p.x, p.y) & 0xFF0000u) == 0xFF0000u ? '#' : '.';
        return rows;
    };
    // A value v stands at the angle pi / 4 + v x 3 pi / 2. For 0.5 that is pi, the top: the point
    // just left of it is covered and the one just right of it is not.
    EXPECT_EQ(arcAt(0.0, 0.5), ".###...") << "pi / 4 to pi";
    EXPECT_EQ(arcAt(0.0, 0.75), ".#####.") << "pi / 4 to 11 pi / 8";
    EXPECT_EQ(arcAt(0.5, 0.75), "....##.") << "a bipolar knob's arc from the top";
    // By angle alone the sweep would end at 7 pi / 4 and leave the point straight down bare. The
    // full travel is a case of its own that shows the frame uncut.
    EXPECT_EQ(arcAt(0.0, 1.0), "#######") << "the whole frame";
    EXPECT_EQ(arcAt(0.0, 0.0), ".......");
}

// ---- Scroll bars ----

TEST_F(TexturedElementsTest, ScrollBarsReadTheirSizesAndUseTheLightLookWithoutDarkElements)
{
    // One bar has a locator picture and default sizes, the other the reverse, so each default and
    // each written size is seen once.
    Load("<hscrollbar><locator><normal><image id='l'/></normal></locator></hscrollbar>"
         "<vscrollbar arrowsize='0' scrollbarsize='7'/>",
         {{"l", FilledPicture(10, 24, 0xFF808080u)}});
    const ZStyleScrollBarElement& h = style_->GetScrollBar(true);
    EXPECT_EQ(h.arrowSize, (ZPoint{16, 16}));
    // The larger value wins on each axis: the picture is 10 x 24 and the floor 16, which makes 16
    // x 24. The vertical bar has no picture and stays at 16 x 16.
    EXPECT_EQ(h.minLocatorSize, (ZPoint{16, 24}));
    EXPECT_EQ(h.scrollBarSize, 12);
    // No dark locator is defined, so the light one's picture stands in for it.
    EXPECT_EQ(h.locatorDark.Normal().images.size(), 1u);
    const ZStyleScrollBarElement& v = style_->GetScrollBar(false);
    EXPECT_EQ(v.arrowSize, (ZPoint{0, 0}));
    EXPECT_EQ(v.minLocatorSize, (ZPoint{16, 16}));
    // Across the bar the definition's 7 decides, not the content's 3; along the bar the content's
    // 40 is kept.
    EXPECT_EQ(style_->GetOuterSize(Make(ZControlType::VScrollBar, 5, 5), ZPoint{3, 40}, 0), (ZPoint{7, 40}));
}

TEST_F(TexturedElementsTest, ScrollBarCursorsShowTheArrowZonesAndTheLocator)
{
    Load("<hscrollbar arrowsize='16'/>");
    ZSheetControl& bar = Make(ZControlType::HScrollBar, 100, 12);  // the locator covers 25 to 58
    // The columns are taken in pairs on both sides of each border: the arrow zones are 0 to 15 and
    // 85 to 99, the locator 25 to 58, and the bare track between them has the plain arrow cursor.
    struct Case
    {
        int32_t x;
        ZCursorKind cursor;
    };
    for (const Case c : {Case{0, ZCursorKind::Hand}, Case{15, ZCursorKind::Hand}, Case{16, ZCursorKind::Arrow},
                         Case{24, ZCursorKind::Arrow}, Case{25, ZCursorKind::Move}, Case{58, ZCursorKind::Move},
                         Case{59, ZCursorKind::Arrow}, Case{84, ZCursorKind::Arrow}, Case{85, ZCursorKind::Hand},
                         Case{99, ZCursorKind::Hand}})
        EXPECT_EQ(style_->GetScrollBarCursor(bar, ZPoint{c.x, 5}), c.cursor) << c.x;
}

TEST_F(TexturedElementsTest, AScrollBarOnADarkParentUsesTheDarkElements)
{
    Load("<vscrollbar><image><normal color='FFFFFFFF' cornertype='Normal' gradient='0'/></image>"
         "<imagedark><normal color='0000FFFF' cornertype='Normal' gradient='0'/></imagedark></vscrollbar>",
         {}, 1, "MainColor2='7F7F7FFF'");
    // Text and shapes of 7F: brightened to white for light parents; the inverted parent takes the 7F alternate.
    ZSheetControl& bar = Make(ZControlType::VScrollBar, 10, 40);
    EXPECT_EQ(Paint(bar).PixelAt(5, 2), 0xFFFFFFFFu);
    // The inversion is set on the parent and not on the bar: the bar chooses between its light and
    // dark elements by what it stands on, anew at each painting.
    panel_.GetLook().ownInvert = true;
    EXPECT_EQ(Paint(bar).PixelAt(5, 2), 0xFF0000FFu);
    panel_.GetLook().ownInvert = false;
}

// ---- Captions and windows ----

// A text item of any caption bar of the built-in style and of "Neon" can show its whole text at every scale: a line
// of the normal font fits the band a caption button fills (it paints over its element's borders as well).
TEST_F(TexturedElementsTest, ALineOfTheNormalFontFitsEveryCaptionBandAtEveryScale)
{
    const ZCaption text(ZString("Restore from backup"), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
    for (const bool neon : {false, true})
        for (const double scale : {1.0, 1.5, 2.0})
        {
            // style_ is replaced here without Load, so the controls of the previous round have to
            // be cleared by hand before their style goes.
            controls_.clear();
            style_ = neon ? stylesheet::MakeNeonStyle(scale) : stylesheet::MakeBuiltInStyle(scale);
            int32_t bands = 0;
            for (const ZControlType type :
                 {ZControlType::Window, ZControlType::Panel, ZControlType::Control, ZControlType::Edit})
                for (int32_t size = 1; size <= 3; ++size)
                {
                    // A caption the definition leaves out is empty: no band.
                    const ZStyleCaption* caption = style_->GetCaptionElement(type, size);
                    if (caption == nullptr || caption->captionImageHeight <= 0)
                        continue;
                    const std::string where = std::string(neon ? "Neon" : "zstyle") + " scale " +
                                              std::to_string(scale) + " type " + std::to_string(int32_t(type)) +
                                              " size " + std::to_string(size);
                    // The band is what the caption picture leaves between its upper and lower
                    // content borders, and it is the height the button gets.
                    const int32_t band =
                        caption->captionImageHeight - caption->contentTopBorder - caption->contentBottomBorder;
                    ZSheetControl& item = Make(ZControlType::CaptionButton, 4 * band, band);
                    // The drawer only measures here, so painted_ needs neither a size nor a fill.
                    // It still needs the style and the control, from which the font comes.
                    ZDrawerToZBitmap drawer(painted_);
                    drawer.SetStyle(style_.get(), &item);
                    drawer.SetControlState(ZControlState::Enabled);
                    int32_t w = 0, h = 0;
                    text.MeasureText(drawer, w, h);
                    // A text without height would fit any band, so the measurement itself is
                    // checked first.
                    EXPECT_GT(h, 0) << where;
                    EXPECT_GE(band, h) << where;
                    ++bands;
                }
            // Captions left out are skipped above; this lower limit keeps the loop from passing
            // because it found nothing to measure.
            EXPECT_GE(bands, 6) << scale;
        }
}

TEST_F(TexturedElementsTest, CaptionMetricsScaleAsTheirResizeFlagsSay)
{
    const std::string window =
        "<window><normalcaption captionheight='31' contenttopborder='3' contentbottomborder='3' contentleftborder='9' "
        "contentrightborder='3' centertext='0' resizerightborder='0' topborder='8'/></window>";
    const ZStyleCaption* at1 = Load(window).GetCaptionElement(ZControlType::Window, 2);
    ASSERT_NE(at1, nullptr);
    EXPECT_EQ(at1->captionImageHeight, 31);
    ZSheetControl& control = Make(ZControlType::Window, 200, 100);
    // Size 2 is the one defined by normalcaption, and InitialiseCaption builds the child panel for
    // the size set here.
    control.GetLook().captionSize = 2;
    style_->InitialiseCaption(control);
    const ZControl* panel = control.FindChild(ZString("CaptionPanel"));
    ASSERT_NE(panel, nullptr);
    // ZRect only serves to compare four numbers at once: the last two are width and height, not
    // right and bottom. They come from 200 - 9 - 3 = 188 and 31 - 3 - 3 = 25.
    EXPECT_EQ((ZRect{panel->GetX(), panel->GetY(), panel->GetWidth(), panel->GetHeight()}), (ZRect{9, 3, 188, 25}));
    // The last argument leaves out the top border: 31 + 8 = 39 with it, 31 without.
    EXPECT_EQ(style_->GetCaptionHeight(ZControlType::Window, 2, false), 39);
    EXPECT_EQ(style_->GetCaptionHeight(ZControlType::Window, 2, true), 31);
    style_->RemoveCaption(control);
    EXPECT_EQ(control.FindChild(ZString("CaptionPanel")), nullptr);

    // This Load also destroys control and the caption at1 points to, so neither may be used from
    // here on.
    const ZStyleCaption* at2 = Load(window, {}, 2).GetCaptionElement(ZControlType::Window, 2);
    // Only the content part doubles: (31 - 3 - 3) x 2 + 3 + 3 = 56. The upper and lower content
    // borders stay 3, and so does the right one, whose resize flag is 0, while the left and the
    // top border double.
    EXPECT_EQ(at2->captionImageHeight, 56);
    EXPECT_EQ(at2->captionHeight, 56);
    EXPECT_EQ(at2->contentLeftBorder, 18);
    EXPECT_EQ(at2->contentRightBorder, 3);
    EXPECT_EQ(at2->contentTopBorder, 3);
    EXPECT_EQ(at2->contentBottomBorder, 3);
    EXPECT_EQ(at2->topBorder, 16);
}

TEST_F(TexturedElementsTest, AHighCaptionPaintsOnlyInsideItsBand)
{
    // The panel's own colour has alpha 0, so whatever shows is the caption. With a height of 31 it
    // covers rows 0 to 30, and row 31 has to stay black.
    Load("<panel><image><normal color='00000000'/></image><normalcaption captionheight='31' painthighcaption='1' "
         "color='FF0000FF' cornertype='Normal' gradient='0'/></panel>");
    ZSheetControl& panel = Make(ZControlType::Panel, 40, 60);
    panel.GetLook().captionSize = 2;
    const ZBitmap& painted = Paint(panel);
    EXPECT_EQ(painted.PixelAt(20, 30), 0xFFFF0000u);
    EXPECT_EQ(painted.PixelAt(20, 31), 0xFF000000u);
}

TEST_F(TexturedElementsTest, AResizableWindowWithAGripPaintsItInItsCorner)
{
    Load("<window><image borderx='10' bordery='10'><normal linewidth='4' color='FFFFFFFF' cornertype='Normal' "
         "gradient='0'/></image></window>");
    ZSheetControl& window = Make(ZControlType::Window, 60, 60);
    window.SetWindowControl(true);
    window.SetResizable(true, true);
    // The grip is painted for a resizable window control with this flag set; the flag alone is
    // switched off further down to show the difference.
    window.GetLook().grip = true;
    // a = 4, s = max(9, 15) = 15: the triangle (44, 54), (54, 54), (54, 44).
    const ZBitmap& painted = Paint(window);
    // The slanted edge runs along x + y = 98. (53, 53) lies inside the triangle and is black, (50,
    // 47) with 97 is just outside it, and (56, 56) lies beyond its corner in the frame.
    EXPECT_EQ(painted.PixelAt(53, 53), 0xFF000000u);
    EXPECT_EQ(painted.PixelAt(50, 47), 0xFFFFFFFFu);
    EXPECT_EQ(painted.PixelAt(56, 56), 0xFFFFFFFFu);
    window.GetLook().grip = false;
    EXPECT_EQ(Paint(window).PixelAt(53, 53), 0xFFFFFFFFu);
    window.SetWindowControl(false);
}

// ---- Inversion and item pieces ----

TEST_F(TexturedElementsTest, ControlsWithoutElementTakeTheirParentsInversionAndCaptionPanelsKeepTheirs)
{
    // An empty definition gives Static no element, so the inversion cannot come from a colour of
    // its own and has to be taken from the parent.
    Load("");
    ZSheetControl& text = Make(ZControlType::Static, 10, 10);
    panel_.GetLook().elementInverted = true;
    style_->UpdateInversion(text);
    EXPECT_TRUE(text.GetLook().elementInverted);
    // Without a parent there is nothing to inherit, and a flag left from before is reset. With
    // keepInversion set the update leaves the flag as it finds it.
    ZSheetControl orphan(nullptr, ZControlType::Static, *style_);
    orphan.GetLook().elementInverted = true;
    style_->UpdateInversion(orphan);
    EXPECT_FALSE(orphan.GetLook().elementInverted);
    orphan.GetLook().keepInversion = true;
    orphan.GetLook().elementInverted = true;
    style_->UpdateInversion(orphan);
    EXPECT_TRUE(orphan.GetLook().elementInverted);
    panel_.GetLook().elementInverted = false;
}

TEST_F(TexturedElementsTest, ListRowsPaintOnlyWhenSelectedOrUnderTheCursorAndDisabledRowsLookDisabled)
{
    // The disabled alpha is 255, so the disabled colour comes out at full strength and can be
    // compared exactly.
    Load("<listcontrol><selecteditem Disabledalpha='255'><normal color='00FF00FF' cornertype='Normal' "
         "gradient='0'/><disabled color='0000FFFF' cornertype='Normal' gradient='0'/></selecteditem></listcontrol>");
    ZSheetControl& list = Make(ZControlType::Control, 10, 10);
    ZBitmap target(10, 10);
    target.Fill(ZColor(0xFF000000u));
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(style_.get(), &list);
    drawer.SetControlState(ZControlState::Enabled);
    // One bitmap serves all three calls, so the call that paints nothing has to come first, while
    // the ground is still black. State 4 alone leaves the row bare, 4 | 8 brings the normal
    // colour, and 8 without 4 the disabled one.
    style_->PaintItemBackground(list, drawer, ZRect{0, 0, 9, 9}, 4, false);
    EXPECT_EQ(target.PixelAt(5, 5), 0xFF000000u);
    style_->PaintItemBackground(list, drawer, ZRect{0, 0, 9, 9}, 4 | 8, false);
    EXPECT_EQ(target.PixelAt(5, 5), 0xFF00FF00u);
    style_->PaintItemBackground(list, drawer, ZRect{0, 0, 9, 9}, 8, false);
    EXPECT_EQ(target.PixelAt(5, 5), 0xFF0000FFu);
}

TEST_F(TexturedElementsTest, ADraggedSplitterPaintsItsClickedState)
{
    Load("<splitter><vimage><normal color='00FF00FF' cornertype='Normal' gradient='0'/><clicked color='FF0000FF' "
         "cornertype='Normal' gradient='0'/></vimage></splitter>");
    ZSheetControl& grid = Make(ZControlType::Control, 10, 10);
    ZBitmap target(10, 10);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(style_.get(), &grid);
    drawer.SetControlState(ZControlState::Enabled);
    // The last argument tells whether the splitter is being dragged and chooses the clicked state;
    // the drawer's state is Enabled both times.
    style_->PaintSplitter(grid, drawer, ZRect{0, 0, 9, 9}, 2, true);
    EXPECT_EQ(target.PixelAt(5, 5), 0xFFFF0000u);
    style_->PaintSplitter(grid, drawer, ZRect{0, 0, 9, 9}, 2, false);
    EXPECT_EQ(target.PixelAt(5, 5), 0xFF00FF00u);
}

TEST_F(TexturedElementsTest, InvertedTreeLinesAreBlackOnALightShapeColourWithWhiteCrosses)
{
    Load("<treecontrol invertlinecolor='1' parentcrossoffset='3'/>", {}, 1, "NoColor2ForTextAndShapes='255'");
    ZSheetControl& tree = Make(ZControlType::Control, 20, 20);
    ZBitmap target(20, 20);
    // On a grey ground both the black lines and the white cross can be told from a pixel that was
    // not painted.
    target.Fill(ZColor(0xFF808080u));
    ZDrawerToZBitmap drawer(target);
    style_->PaintTreeLine(tree, drawer, ZPoint{0, 1}, ZPoint{19, 1});
    EXPECT_EQ(target.PixelAt(10, 1), 0xFF000000u);
    style_->PaintTreeExpander(tree, drawer, ZRect{2, 4, 14, 16}, 8, 10, false);
    // (8, 10) is the centre of the rectangle, where the arms of the cross meet. (8, 6) is straight
    // above it, beyond the end of the arm but still on the disc.
    EXPECT_EQ(target.PixelAt(8, 10), 0xFFFFFFFFu);  // the cross
    EXPECT_EQ(target.PixelAt(8, 6), 0xFF000000u);  // the disc
}

TEST_F(TexturedElementsTest, ADisabledButtonWithoutDisabledStatePaintsNormalWithTheDisabledAlpha)
{
    // No disabled state is defined, so the normal one is painted with the element's disabled alpha
    // instead.
    Load("<button><image Disabledalpha='127'><normal color='FFFFFFFF' cornertype='Normal' gradient='0'/></image>"
         "</button>");
    ZSheetControl& button = Make(ZControlType::Button, 10, 10);
    // Alpha (127 + 1) x 255 >> 8 = 127 over black.
    const uint32_t faint = Paint(button, ZControlState::None).PixelAt(5, 5);
    // One step of tolerance leaves room for rounding in the blend. Equal red and blue below show
    // that the white was only dimmed and not tinted.
    EXPECT_NEAR(double(faint & 255), 127.0, 1.0);
    EXPECT_EQ(faint & 255, (faint >> 16) & 255);
    EXPECT_EQ(Paint(button, ZControlState::Enabled).PixelAt(5, 5), 0xFFFFFFFFu);
}
}  // namespace
