// The standard icons and the cursor records of a style: the built-in sets by icon size, each icon its own picture,
// a damaged set, the cursor pictures decoded once with their tag and kept over reloads, and the cursor a window
// shows taken from its style.
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/io/streams/ZZlibStream.h"
#include "tests/gui/styles/ZStyleTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

using styletest::ZPlainStyle;

namespace
{
// The icon of a set as the style reads it, at its drawn size.
void DecodeSetIcon(const ZStdIconSet& set, int32_t index, ZAlphaMask& mask)
{
    // The memory stream lies over the set's own packed bytes and the zlib stream inflates from it
    // as the mask reads. The false opens the zlib stream for reading; the damaged-set test passes
    // true to write.
    ZMemoryStream packed;
    packed.AttachMemory(const_cast<uint8_t*>(set.data[index]), set.sizes[index]);
    ZZlibStream inflater;
    inflater.Attach(&packed, false, 100);
    mask.ReadFromStream(inflater);
}

// One byte per pixel, row by row. The string does not hold the width and height, so a 2 by 8 and a
// 4 by 4 mask of equal bytes would match; the tests check the size separately.
std::string CoverageOf(const ZAlphaMask& mask)
{
    std::string bytes;
    for (int32_t y = 0; y < mask.GetHeight(); ++y)
        for (int32_t x = 0; x < mask.GetWidth(); ++x)
            bytes.push_back(char(mask.CoverageAt(x, y)));
    return bytes;
}

// The sizes are compared first because memcmp takes its length from the first bitmap alone, at
// four bytes a pixel. Two bitmaps without pixels count as different, so missing pictures cannot
// pass as equal.
bool SamePixels(const ZBitmap& a, const ZBitmap& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetPixels() != nullptr &&
           b.GetPixels() != nullptr &&
           std::memcmp(a.GetPixels(), b.GetPixels(), size_t(a.GetWidth()) * size_t(a.GetHeight()) * 4) == 0;
}

class StyleIconsTest : public texttest::FontTest
{
protected:
    void TearDown() override
    {
        // The icon sets are static state of ZStyle, and one test installs a set that points into
        // its own local arrays. Restoring the built-in sets here also covers a test that a failed
        // ASSERT ended early.
        ZStyle::SetStdIconSets(&ZStyle::GetBuiltInIconSet(false), &ZStyle::GetBuiltInIconSet(true));
        // Released by hand, since the member would otherwise live on until after the base
        // fixture's TearDown.
        style_.reset();
        FontTest::TearDown();
    }
    void Load(double resize) { style_->LoadText("Resize='" + std::to_string(resize) + "'"); }

    std::unique_ptr<ZPlainStyle> style_ = std::make_unique<ZPlainStyle>();
};

TEST_F(StyleIconsTest, EveryIconIsAPictureOfItsOwnInBothSets)
{
    for (const bool large : {false, true})
    {
        const int32_t side = large ? 26 : 13;
        // Filled anew for each size, so an icon has to differ only from the others of its own set.
        std::set<std::string> seen;
        for (int32_t i = 0; i < kStdIconCount; ++i)
        {
            ZAlphaMask mask;
            DecodeSetIcon(ZStyle::GetBuiltInIconSet(large), i, mask);
            ASSERT_EQ(mask.GetWidth(), side) << i;
            ASSERT_EQ(mask.GetHeight(), side) << i;
            // Full coverage is 255 a pixel, so a filled 13 by 13 square would sum to 43095. An
            // icon of the small set has to lie above 2154, a twentieth of that, and below 34476,
            // four fifths of it.
            int64_t ink = 0;
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x)
                    ink += mask.CoverageAt(x, y);
            // Something drawn, and not a filled square.
            EXPECT_GT(ink, 255 * side * side / 20) << i;
            EXPECT_LT(ink, 255 * side * side * 4 / 5) << i;
            EXPECT_TRUE(seen.insert(CoverageOf(mask)).second) << "icon " << i << " repeats another";
        }
    }
}

// The icon size is ScaleY(13): the small set below 18 pixels, the large one from 18, each resampled to the size.
TEST_F(StyleIconsTest, TheIconSizeChoosesTheSetAndResamplesItsPictures)
{
    struct Case
    {
        double resize;
        int32_t side;
        bool large;
    };
    // The sides are 13 times the factor, rounded to the nearest: 1.25 gives 16.25 and so 16, 1.3
    // gives 16.9 and so 17, 1.5 gives 19.5 and so 20. The factors 1.3 and 1.4 lie on either side
    // of the change of set.
    const Case cases[] = {{1, 13, false},  {1.25, 16, false}, {1.3, 17, false},
                          {1.4, 18, true}, {1.5, 20, true},   {2, 26, true}};
    for (const Case& c : cases)
    {
        Load(c.resize);
        for (const int32_t index : {0, 45, 92, 137})
        {
            const ZAlphaMask* icon = style_->GetStdIcon(index, nullptr, ZControlState::Enabled);
            ASSERT_NE(icon, nullptr);
            ASSERT_EQ(icon->GetWidth(), c.side) << c.resize;
            ASSERT_EQ(icon->GetHeight(), c.side) << c.resize;
            ZAlphaMask expected;
            DecodeSetIcon(ZStyle::GetBuiltInIconSet(c.large), index, expected);
            // The expected picture takes the same path from the packed set: at 1.25 the 13 pixel
            // icon grows to 16, at 1.4 the 26 pixel one shrinks to 18. Another interpolation here
            // would break the exact comparison.
            expected.ScaleTo(c.side, c.side, ZInterpolation::Bicubic);
            EXPECT_EQ(CoverageOf(*icon), CoverageOf(expected)) << c.resize << " icon " << index;
        }
    }
    // Control and state do not matter, and indices outside the table have no icon.
    EXPECT_EQ(style_->GetStdIcon(3, nullptr, ZControlState(0)), style_->GetStdIcon(3, nullptr, ZControlState(15)));
    // The count itself is the first index past the table.
    EXPECT_EQ(style_->GetStdIcon(kStdIconCount, nullptr, ZControlState::Enabled), nullptr);
}

TEST_F(StyleIconsTest, AnIconThatCannotBeDecodedStaysEmpty)
{
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t* data[kStdIconCount] = {};
    int32_t sizes[kStdIconCount] = {};
    // Each entry gets a valid pointer while its size stays 0 unless set below, so icon 0 is the
    // case of an empty stream.
    for (int32_t i = 0; i < kStdIconCount; ++i)
        data[i] = garbage;
    sizes[1] = int32_t(sizeof(garbage));  // not a zlib stream
    sizes[2] = 3;  // cut short
    // A valid stream of a mask header that promises more than it holds.
    const uint8_t header[] = {'M', 'A', 'S', 'K', 13, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
    // Icon 3 will point into this stream's buffer, so it has to outlive the load and the reads of
    // the damaged icons. The header announces 13 by 13, which is 169 pixels, but the whole content
    // is 21 bytes.
    ZMemoryStream target;
    {
        ZZlibStream deflater;
        deflater.Attach(&target, true, 100);
        deflater.Write(header, int64_t(sizeof(header)));
        // The compressed data must be finished before its pointer and size are taken below;
        // otherwise the zlib stream itself would be cut short, which is already the case of icon
        // 2.
        deflater.Finish();
        deflater.Terminate();
    }
    data[3] = target.GetData();
    sizes[3] = int32_t(target.GetSize());
    const ZStdIconSet damaged{data, sizes};
    // The same set serves as small and large, so the damage is met whichever one the icon size
    // selects.
    ZStyle::SetStdIconSets(&damaged, &damaged);
    Load(1);
    for (const int32_t index : {0, 1, 2, 3})
    {
        const ZAlphaMask* icon = style_->GetStdIcon(index, nullptr, ZControlState::Enabled);
        // A failed decode gives an empty mask, not null; null is the answer for an index outside
        // the table.
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetWidth() * icon->GetHeight(), 0) << index;
    }
    // The next load takes the built-in sets again and decodes at its own size.
    ZStyle::SetStdIconSets(&ZStyle::GetBuiltInIconSet(false), &ZStyle::GetBuiltInIconSet(true));
    Load(2);
    EXPECT_EQ(style_->GetStdIcon(3, nullptr, ZControlState::Enabled)->GetWidth(), 26);
}

TEST_F(StyleIconsTest, CursorRecordsHoldTheBuiltInPicturesTaggedWithTheirKind)
{
    Load(1);
    for (int32_t kind = 0; kind < kStandardCursorKinds; ++kind)
    {
        ZCursorImage* record = style_->GetCursor(ZCursorKind(kind));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(style_->GetCursorImage(kind), record);
        const ZCursorImage& builtIn = *ZCursorImage::GetBuiltIn(ZCursorKind(kind));
        // The style holds a record of its own with equal content, not a pointer to the shared
        // built-in one.
        EXPECT_NE(record, &builtIn);
        EXPECT_TRUE(SamePixels(record->image, builtIn.image)) << kind;
        EXPECT_EQ(record->hotX, builtIn.hotX);
        EXPECT_EQ(record->hotY, builtIn.hotY);
        EXPECT_EQ(record->alphaThreshold, 50);
        // The tag of kind 0 equals this starting value, so only the result of FindValue shows that
        // the tag is really there.
        uint64_t tag = 0;
        ASSERT_TRUE(record->FindValue(kStyleCursorTag, tag));
        EXPECT_EQ(tag, uint64_t(kind));
    }
    // Two kinds may share one picture, unlike the icons of a set.
    EXPECT_TRUE(
        SamePixels(style_->GetCursor(ZCursorKind::Pin)->image, style_->GetCursor(ZCursorKind::HandAlternate)->image));
    EXPECT_EQ(style_->GetCursor(ZCursorKind(16)), nullptr);
    EXPECT_EQ(style_->GetCursorImage(-1), nullptr);
}

// Icons are decoded again at each load's size; cursors, once decoded, stay with what the window system made.
TEST_F(StyleIconsTest, CursorsOutliveReloadsAndIconsFollowTheScale)
{
    Load(1);
    ZCursorImage* record = style_->GetCursor(ZCursorKind::Text);
    const uint32_t* pixels = record->image.GetPixels();
    class Made : public ZCursorAttachment
    {
    };
    // Stands in for the cursor a window system would attach under this key; the record takes
    // ownership of it.
    ASSERT_TRUE(record->Attach(ZCursorImage::kSystemCursorKey, std::make_unique<Made>()));
    EXPECT_EQ(style_->GetStdIcon(5, nullptr, ZControlState::Enabled)->GetWidth(), 13);
    Load(2);
    // Addresses are compared, not pixels: decoding again could give equal pixels in a new record
    // and lose the attachment.
    EXPECT_EQ(style_->GetCursor(ZCursorKind::Text), record);
    EXPECT_EQ(record->image.GetPixels(), pixels);
    EXPECT_NE(record->FindAttached(ZCursorImage::kSystemCursorKey), nullptr);
    EXPECT_EQ(style_->GetStdIcon(5, nullptr, ZControlState::Enabled)->GetWidth(), 26);
}

class StyleCursorWindowTest : public styletest::StyleGuiFixture
{
protected:
    // Drops the style through the base fixture's hook instead of a TearDown of its own.
    void ReleaseStyles() override { style_.reset(); }
    std::unique_ptr<ZPlainStyle> style_ = std::make_unique<ZPlainStyle>();
};

class ZMoveBox : public ZControl
{
public:
    using ZControl::ZControl;
    ZCursorKind GetCursorAt(ZPoint) const override { return ZCursorKind::Move; }
};

TEST_F(StyleCursorWindowTest, AWindowShowsTheCursorPictureOfItsStyle)
{
    style_->LoadText("");
    ZControl& window = MakeWindow(100, 60);
    auto* box = new ZMoveBox(&window, ZString("box"));
    // The box covers the right half of the window, x from 50 to 99. A mouse at x 70 or 80 is over
    // the box and one at x 20 over the bare window.
    box->SetBounds(50, 0, 50, 60);
    const uint64_t id = Open(window);
    window.Relayout();
    window.GetPaintHook().SetStyle(style_.get());
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, 70, 20, ZMouseButton::None, 0);
    // The injected move is handled here, so the shown cursor is read only afterwards.
    system_->ProcessPendingMessages();
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Move);
    EXPECT_EQ(system_->GetShownCursorPicture(), style_->GetCursor(ZCursorKind::Move));
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, 20, 20, ZMouseButton::None, 0);
    system_->ProcessPendingMessages();
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Arrow);
    EXPECT_EQ(system_->GetShownCursorPicture(), style_->GetCursor(ZCursorKind::Arrow));
    // Without a style the window system's own pictures serve.
    window.GetPaintHook().SetStyle(nullptr);
    // The move goes from the window back onto the box, so the cursor changes again and its picture
    // is chosen without the style.
    system_->InjectMouse(id, ZNativeEventKind::MouseMove, 80, 20, ZMouseButton::None, 0);
    system_->ProcessPendingMessages();
    EXPECT_EQ(system_->GetShownCursorPicture(), ZCursorImage::GetBuiltIn(ZCursorKind::Move));
}
}  // namespace
