// Captions: copy-on-write handles, the description attributes, painting (alignment, icons, borders, the
// contrast shadow) and measuring, with custom painting and the rich-text seam.
#include "library/gui/text/ZCaption.h"
#include "library/gui/text/ZAlignedText.h"
#include "library/gui/text/ZTextLayout.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZThrown.h"

#include <gtest/gtest.h>

using namespace texttest;

namespace captiontest
{
// Checks captions by painting them into a 160 by 60 bitmap and comparing the pixels with the same
// text drawn directly through the same drawer, and by comparing their measurements with the font's
// own widths and line height. The fixture holds the fonts, bitmap, drawer and icon; both painting
// helpers clear the shared bitmap first, so the image left there is that of the latest call. A
// counting document stands in for the rich-text engine, with sizes simple enough to work out by
// hand. The factory for such documents outlives a test, so the test that swaps it puts the old one
// back.
constexpr uint32_t kBackground = 0xFF102030u;

class ZCaptionTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        SelectRoboto(font_, -14);
        SelectRoboto(small_, -7);
        // A fatal failure here skips the test body, so the tests can use font_.GetFace() without a
        // check; TearDown still runs.
        ASSERT_NE(font_.GetFace(), nullptr);
        drawer_.fonts = {&font_, &small_};
        target_.Fill(ZColor(kBackground));
        icon_.SetSize(8, 8);
        // Full coverage makes the icon's pixels come out in exactly the colour it is painted with,
        // so a test can compare them without any blending.
        icon_.Fill(255);
    }
    void TearDown() override
    {
        // Fonts let go of their faces before the engine stops.
        font_.Clear();
        small_.Clear();
        FontTest::TearDown();
    }
    // The image also stays in target_ after the call. Some tests ignore the returned copy and call
    // this only to run InkBounds on the bitmap.
    std::vector<uint32_t> Painted(const ZCaption& caption, const ZRect& rect)
    {
        target_.Fill(ZColor(kBackground));
        caption.Paint(drawer_, rect);
        return BitmapWords(target_);
    }
    // The reference image: opaque white text with no border, icon or shadow. It overwrites
    // target_, so whatever was painted before has to be copied out first.
    std::vector<uint32_t> DirectText(const ZRect& rect, const ZString& text, ZTextFlags flags)
    {
        target_.Fill(ZColor(kBackground));
        drawer_.AlignedTextOut(font_, rect, text, flags, ZColor(0xFFFFFFFFu), ZBlendMode::AlphaBlend);
        return BitmapWords(target_);
    }

    ZFont font_, small_;
    // Must stay declared before drawer_, which is built on it: members are initialised in the
    // order of their declaration.
    ZBitmap target_{160, 60};
    StyledDrawer drawer_{target_};
    ZAlphaMask icon_;
};

// A rich-text document of fixed element sizes that counts its lives.
class CountingDocument : public ZCaptionRichText
{
public:
    // The counter belongs to the caller and has to outlive the document and its clones, because
    // the destructor writes through the pointer.
    explicit CountingDocument(int* deaths) : deaths_(deaths) {}
    ~CountingDocument() override { ++*deaths_; }
    // The clone gets the same counter, so a test sees the deaths of originals and copies in one
    // total.
    std::unique_ptr<ZCaptionRichText> Clone() const override { return std::make_unique<CountingDocument>(deaths_); }
    void SetSingleLine(bool) override {}
    void SetMarkup(const ZString& markup) override
    {
        if (markup.Find(ZString("<bad")) >= 0)
            throw ZException("Bad markup.");
    }
    bool CanWrap() const override { return true; }
    // From width 100 on the text takes one line of 10, below that two: width 99 gives height 20
    // with widest 99, width 150 gives height 10 with widest 100.
    int32_t GetHeightForWidth(ZDrawer&, ZFontSlot, int32_t width, int32_t& widest) override
    {
        widest = std::min(width, 100);
        return width >= 100 ? 10 : 20;
    }
    int32_t GetNaturalHeight(ZDrawer&, ZFontSlot) override { return 10; }
    int32_t GetMinimumWidth(ZDrawer&, ZFontSlot) override { return 40; }
    int32_t GetUnlimitedWidth(ZDrawer&, ZFontSlot) override { return 100; }
    // Rectangle edges are inclusive, so left to left + 3 fills a block of 4 by 4 pixels at the
    // corner of the box.
    void Paint(ZDrawer& drawer, const ZRect& box, ZFontSlot, ZColor color) override
    {
        drawer.FillRectangle(ZRect{box.left, box.top, box.left + 3, box.top + 3}, color, ZBlendMode::Copy);
    }

private:
    int* deaths_;
};

// The factory takes no arguments, so the counter it hands to its documents lives at namespace
// scope, where it outlasts them.
int gFactoryDeaths = 0;
std::unique_ptr<ZCaptionRichText> MakeCountingDocument() { return std::make_unique<CountingDocument>(&gFactoryDeaths); }

TEST_F(ZCaptionTest, HandlesShareUntilOneChanges)
{
    ZCaption first("First", ZTextFlags::VerticalCentre);
    ZCaption copy = first;
    EXPECT_EQ(first.GetShareCount(), 2);
    copy.SetText("Second");
    EXPECT_EQ(first.GetText().ToUTF8String(), "First");
    EXPECT_EQ(copy.GetText().ToUTF8String(), "Second");
    EXPECT_EQ(first.GetShareCount(), 1);
    ZCaption empty;
    EXPECT_EQ(empty.Data().contentAlignment, 5);
    // This default shows up again when a caption is loaded from a description: the border test
    // below expects vertically centred text though its node sets no such flag.
    EXPECT_EQ(empty.Data().textFlags, ZTextFlags::VerticalCentre);
    copy.Release();
    EXPECT_EQ(copy.GetShareCount(), 0);

    int deaths = 0;
    {
        ZCaption rich;
        rich.Edit().SetRichText(std::make_unique<CountingDocument>(&deaths));
        ZCaption shared = rich;
        ZCaption third = shared;
    }
    // The inner scope ends all three handles before the count is read. They shared one document,
    // so a second deletion or a hidden clone would show as more than 1.
    EXPECT_EQ(deaths, 1) << "the last handle deletes the document once";
    {
        ZCaption rich;
        rich.Edit().SetRichText(std::make_unique<CountingDocument>(&deaths));
        ZCaption changed = rich;
        changed.Edit().textAlpha = 10;  // un-shares: the copy clones the document
    }
    // One death from the block above plus two from this one, the original and its clone: 1 + 2 =
    // 3.
    EXPECT_EQ(deaths, 3);
}

TEST_F(ZCaptionTest, NumberSignsBetweenBlanksBecomeOneBlank)
{
    // The two signs before "c" share the blank between them. A single pass replacing " # " with "
    // " would turn "b # # c" into "b # c", so the run has to be taken as a whole.
    EXPECT_EQ(ZCaptionData::PrepareText("a # b # # c").ToUTF8String(), "a b c");
    const ZCaption marked("Room # Size", ZTextFlags::None);
    const ZCaption plain("Room Size", ZTextFlags::None);
    EXPECT_EQ(Painted(marked, ZRect{2, 2, 150, 50}), Painted(plain, ZRect{2, 2, 150, 50}));
    int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    marked.MeasureText(drawer_, w1, h1);
    plain.MeasureText(drawer_, w2, h2);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    // Ties the result to the font itself; the comparisons above would also pass if both captions
    // were measured wrongly in the same way.
    EXPECT_EQ(w1, font_.GetTextWidth("Room Size"));
}

TEST_F(ZCaptionTest, ContentAlignmentPlacesTheTextAsABlock)
{
    ZCaption centred("Mix", ZTextFlags::None);
    centred.Edit().contentAlignment = 0;
    const ZRect rect{0, 0, 159, 59};
    Painted(centred, rect);
    const ZRect ink = InkBounds(target_, kBackground);
    // Without ink the comparison below could pass on two blank images.
    ASSERT_FALSE(ink.IsEmpty());
    const int32_t w = font_.GetTextWidth("Mix"), h = font_.GetFace()->GetLineHeight();
    // The block is centred with halves rounded down: a text 25 wide starts at (160 - 25) / 2 = 67
    // and, with inclusive edges, ends at 67 + 25 - 1 = 91.
    const int32_t boxLeft = (160 - w) / 2, boxTop = (60 - h) / 2;
    EXPECT_EQ(Painted(centred, rect),
              DirectText(ZRect{boxLeft, boxTop, boxLeft + w - 1, boxTop + h - 1}, "Mix", ZTextFlags::None));
    // "left,top": the text flags alone place the text.
    ZCaption flagsOnly("Mix", ZTextFlags::Centre | ZTextFlags::VerticalCentre);
    EXPECT_EQ(Painted(flagsOnly, rect), DirectText(rect, "Mix", ZTextFlags::Centre | ZTextFlags::VerticalCentre));
}

TEST_F(ZCaptionTest, IconLeftOfTheTextKeepsTheGap)
{
    drawer_.metrics = {6, 0, 0, 0};
    ZCaption caption("Gain", ZTextFlags::None);
    caption.Edit().SetIconMask(&icon_, -1);
    caption.Edit().iconSpacing = 4;
    caption.Edit().explicitColor = ZColor(0xFF00FF00u);
    Painted(caption, ZRect{10, 10, 150, 50});
    // Taken before DirectText clears and repaints the bitmap.
    const std::vector<uint32_t> withIcon = BitmapWords(target_);
    // The text part starts at 10 + 8 + 6: the larger of the spacing and metric 0.
    const std::vector<uint32_t> text = DirectText(ZRect{24, 10, 150, 50}, "Gain", ZTextFlags::None);
    // Only columns from 24 on are compared, as the icon lies to their left. The reference text is
    // white, so this also shows that the green explicit colour leaves the text alone.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 24; x < 160; ++x)
            ASSERT_EQ(withIcon[size_t(y) * 160 + x], text[size_t(y) * 160 + x]) << x << "," << y;
    // The icon stands in its part, centred vertically, in the explicit colour.
    const int32_t iconTop = 10 + (41 - 8) / 2;
    // Rows 10 to 50 are 41 high, so the icon's top is 10 + 33 / 2 = 26; row 25 just above it must
    // still be background.
    EXPECT_EQ(withIcon[size_t(iconTop) * 160 + 10], 0xFF00FF00u);
    EXPECT_EQ(withIcon[size_t(iconTop - 1) * 160 + 10], kBackground);
    int32_t w = 0, h = 0;
    caption.MeasureText(drawer_, w, h);
    EXPECT_EQ(w, 8 + 6 + font_.GetTextWidth("Gain"));
    EXPECT_EQ(caption.GetMinimumWidth(drawer_), 8 + 6 + font_.GetTextWidth("Gain"));
}

TEST_F(ZCaptionTest, DescriptionAttributes)
{
    drawer_.metrics = {0, 0, 9, 0};
    ZXMLNode node("caption");
    // The mixed case here and in "SMALL" is deliberate input: attribute names and font names have
    // to match in either case.
    node.SetAttribute("TEXT", ZVariant(ZString("Decay")));
    node.SetAttribute("borderX", ZVariant(3));
    node.SetAttribute("font", ZVariant(ZString("SMALL")));
    node.SetAttribute("alignment", ZVariant(ZString("right,bottom")));
    node.SetAttribute("spacebetweentextandbitmap", ZVariant(7));
    node.SetAttribute("bitmap", ZVariant(ZString("question")));
    ZCaption caption;
    caption.LoadFromXML(node);
    const ZCaptionData& data = caption.Data();
    EXPECT_EQ(data.text.ToUTF8String(), "Decay");
    EXPECT_EQ(data.borderX, 3);
    EXPECT_EQ(data.fontIndex, ZFontSlot::Small);
    EXPECT_EQ(data.contentAlignment, 10);
    EXPECT_EQ(data.iconSpacing, 7);
    EXPECT_EQ(data.iconKind, ZCaptionData::kIconStandardBitmap);
    EXPECT_EQ(data.iconIndex, 3);
    // The caption's own border wins over the drawer's metric 2, which is 9 here.
    EXPECT_EQ(data.GetBorderX(drawer_), 3);

    ZXMLNode odd("caption");
    odd.SetAttribute("text", ZVariant(ZString("Decay")));
    odd.SetAttribute("font", ZVariant(ZString("huge")));
    odd.SetAttribute("alignment", ZVariant(ZString("middle")));
    odd.SetAttribute("borderx", ZVariant(3));
    ZCaption fallback;
    fallback.LoadFromXML(odd);
    // Unknown names are no error: the font falls back to the normal slot and the alignment to 0,
    // which centres the content.
    EXPECT_EQ(fallback.Data().fontIndex, ZFontSlot::Normal);
    EXPECT_EQ(fallback.Data().contentAlignment, 0);

    // borderx 3: the text starts 3 pixels in, whatever metric 2 says.
    ZXMLNode bordered("caption");
    bordered.SetAttribute("text", ZVariant(ZString("Decay")));
    bordered.SetAttribute("borderx", ZVariant(3));
    bordered.SetAttribute("bordery", ZVariant(0));
    ZCaption withBorder;
    withBorder.LoadFromXML(bordered);
    // The border comes off both sides, 20 + 3 = 23 and 150 - 3 = 147, while bordery 0 leaves the
    // top and bottom as they were.
    EXPECT_EQ(Painted(withBorder, ZRect{20, 5, 150, 50}),
              DirectText(ZRect{23, 5, 147, 50}, "Decay", ZTextFlags::VerticalCentre));
}

TEST_F(ZCaptionTest, ShadowsNeedAlphaAndALargeEnoughFace)
{
    drawer_.SetTextShadowStrength(255);
    target_.Fill(ZColor(0xFF808080u));
    AlignedTextOutWithShadow(drawer_, font_, ZRect{0, 0, 159, 59}, "Shadow", ZTextFlags::None, ZColor(0x00FFFFFFu),
                             ZBlendMode::AlphaBlend);
    EXPECT_TRUE(InkBounds(target_, 0xFF808080u).IsEmpty()) << "alpha 0 draws nothing, no shadow either";

    AlignedTextOutWithShadow(drawer_, font_, ZRect{0, 0, 159, 59}, "Shadow", ZTextFlags::None, ZColor(0xFFFFFFFFu),
                             ZBlendMode::AlphaBlend);
    bool dark = false;
    // The lowest byte starts at 0x80 in the grey background and white text can only raise it, so a
    // value below 0x60 must come from the shadow.
    for (uint32_t p : BitmapWords(target_))
        dark = dark || (p & 0xFF) < 0x60;
    EXPECT_TRUE(dark) << "a 14-pixel face gets a dark shadow under white text";

    // The last check relies on this face being small; with a taller line it would no longer test
    // the case without a shadow.
    ASSERT_LE(small_.GetFace()->GetLineHeight(), 10);
    target_.Fill(ZColor(0xFF808080u));
    AlignedTextOutWithShadow(drawer_, small_, ZRect{0, 0, 159, 59}, "Shadow", ZTextFlags::None, ZColor(0xFFFFFFFFu),
                             ZBlendMode::AlphaBlend);
    // One step below the background's 0x80 is allowed for rounding in the blend.
    for (uint32_t p : BitmapWords(target_))
        ASSERT_GE(p & 0xFF, 0x7Fu) << "a small face never gets a shadow";

    // The origin offset moves the text.
    target_.Fill(ZColor(kBackground));
    drawer_.SetTextShadowStrength(0);
    drawer_.SetOriginOffset(ZPoint{5, 2});
    AlignedTextOutWithShadow(drawer_, font_, ZRect{0, 0, 100, 40}, "Hi", ZTextFlags::None, ZColor(0xFFFFFFFFu),
                             ZBlendMode::AlphaBlend);
    const std::vector<uint32_t> moved = BitmapWords(target_);
    // DirectText draws through the same drawer, so the offset must be back at zero or the
    // reference would move as well.
    drawer_.SetOriginOffset(ZPoint{0, 0});
    EXPECT_EQ(moved, DirectText(ZRect{5, 2, 105, 42}, "Hi", ZTextFlags::None));
}

// Marks only the top left pixel of the rectangle it receives, which reveals where the caption
// placed that rectangle.
void PaintMarker(const ZCaption&, ZDrawer& drawer, const ZRect& rect, uint8_t)
{
    drawer.FillRectangle(ZRect{rect.left, rect.top, rect.left, rect.top}, ZColor(0xFFFF0000u), ZBlendMode::Copy);
}

TEST_F(ZCaptionTest, APaintCallbackAnswersOnlyItsBorders)
{
    drawer_.metrics = {0, 0, 2, 3};
    ZCaption caption("ignored", ZTextFlags::None);
    caption.Edit().SetPaintCallback(&PaintMarker);
    int32_t widest = -1;
    EXPECT_EQ(caption.GetHeight(drawer_), 0);
    EXPECT_EQ(caption.GetMinimumWidth(drawer_), 0);
    EXPECT_EQ(caption.GetHeightForWidth(drawer_, 100, widest), 0);
    EXPECT_EQ(caption.GetWidthForHeight(drawer_, 100), 0);
    int32_t w = -1, h = -1;
    caption.MeasureText(drawer_, w, h);
    EXPECT_EQ(w, 0);
    // The vertical border counts at top and bottom, 2 * 3 = 6; the text "ignored" adds nothing.
    EXPECT_EQ(h, 6);
    const std::vector<uint32_t> painted = Painted(caption, ZRect{10, 10, 60, 40});
    // The callback's rectangle starts inside the borders: 10 + 2 = 12 across and 10 + 3 = 13 down.
    EXPECT_EQ(painted[size_t(13) * 160 + 12], 0xFFFF0000u);
    EXPECT_EQ(InkBounds(target_, kBackground), (ZRect{12, 13, 12, 13}));
}

TEST_F(ZCaptionTest, RichTextIsASeamForTheRichTextEngine)
{
    ZXMLNode node("caption");
    node.SetAttribute("stml", ZVariant(ZString("<b>Help</b>")));
    ZCaption caption("Before", ZTextFlags::None);
    // Kept so that it can be put back below. The checks made while the factory is swapped are
    // EXPECT, which carry on after a failure, so the restoring line is still reached.
    const ZCaptionRichTextFactory engine = GetCaptionRichTextFactory();
    ASSERT_NE(engine, nullptr) << "the rich-text engine makes markup captions by default";
    SetCaptionRichTextFactory(nullptr);
    EXPECT_EQ(testsupport::MessageOf([&] { caption.LoadFromXML(node); }), "Rich text captions are not available.");
    EXPECT_EQ(caption.GetText().ToUTF8String(), "Before");

    SetCaptionRichTextFactory(&MakeCountingDocument);
    ZXMLNode bad("caption");
    bad.SetAttribute("stml", ZVariant(ZString("<bad")));
    EXPECT_EQ(testsupport::MessageOf([&] { caption.LoadFromXML(bad); }), "Bad markup.");
    EXPECT_EQ(caption.GetText().ToUTF8String(), "Before") << "bad markup leaves the caption as it was";
    caption.LoadFromXML(node);
    SetCaptionRichTextFactory(engine);
    EXPECT_NE(caption.Data().flags & ZCaptionData::kRichText, 0);
    EXPECT_TRUE(caption.CanWrap());
    EXPECT_EQ(caption.GetHeight(drawer_), 10);
    EXPECT_EQ(caption.GetMinimumWidth(drawer_), 40);
    // Width 100 is the narrowest at which the document is 10 high.
    EXPECT_EQ(caption.GetWidthForHeight(drawer_, 10), 100);
    EXPECT_EQ(caption.GetWidthForHeight(drawer_, 20), 41);
    Painted(caption, ZRect{4, 4, 100, 40});
    EXPECT_EQ(InkBounds(target_, kBackground), (ZRect{4, 4, 7, 7}));
}

TEST_F(ZCaptionTest, StandardIconsComeFromTheDrawer)
{
    drawer_.metrics = {2, 5, 0, 0};
    drawer_.stdIcon = &icon_;
    const ZCaption caption = ZCaption::ZCaptionFromTextAndIcon("Load", 0, ZIconPosition::Above);
    EXPECT_EQ(caption.GetIcon(drawer_).mask, &icon_);
    const int32_t lh = font_.GetFace()->GetLineHeight();
    // Icon above: its height, the gap of metric 1, then the text.
    EXPECT_EQ(caption.GetHeight(drawer_), 8 + 5 + lh);
    // With the icon above the text the two share the width, so the larger one counts and not their
    // sum.
    EXPECT_EQ(caption.GetMinimumWidth(drawer_), std::max(8, font_.GetTextWidth("Load")));
    // The caption is const and unchanged from here on: the icon is asked of the drawer at each
    // call and not kept.
    drawer_.stdIcon = nullptr;
    EXPECT_TRUE(caption.GetIcon(drawer_).IsEmpty());
    EXPECT_EQ(caption.GetHeight(drawer_), lh) << "an icon the drawer lacks takes no room";
}

TEST_F(ZCaptionTest, WrappingAndHeights)
{
    const ZCaption wrapping("alpha beta gamma", ZTextFlags::None);
    const ZCaption single("alpha beta gamma", ZTextFlags::SingleLine);
    EXPECT_TRUE(wrapping.CanWrap());
    EXPECT_FALSE(single.CanWrap());
    const int32_t lh = font_.GetFace()->GetLineHeight();
    EXPECT_EQ(wrapping.GetHeight(drawer_), lh);
    int32_t widest = 0;
    // "gamma" no longer fits beside the first two words, which makes two lines; the widest is then
    // the first line and not the whole text.
    EXPECT_EQ(wrapping.GetHeightForWidth(drawer_, font_.GetTextWidth("alpha beta"), widest), 2 * lh);
    EXPECT_EQ(widest, font_.GetTextWidth("alpha beta"));
    // Text that wraps can shrink to its widest word, while the single line below needs its full
    // length.
    EXPECT_EQ(wrapping.GetMinimumWidth(drawer_), font_.GetTextWidth("gamma"));
    EXPECT_EQ(single.GetMinimumWidth(drawer_), font_.GetTextWidth("alpha beta gamma"));
    ZCaption empty("", ZTextFlags::None);
    int32_t w = 0, h = 0;
    empty.MeasureText(drawer_, w, h);
    EXPECT_EQ(w, 0);
    // Empty text still takes the height of one line.
    EXPECT_EQ(h, lh);
}
}  // namespace captiontest
