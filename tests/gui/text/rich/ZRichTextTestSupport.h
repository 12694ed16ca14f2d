#pragma once
// Helpers of the rich-text tests: the pinned Roboto in the style's eight standard fonts, a drawer that answers
// the style's colours, metrics, bullet icons and bitmaps, and documents laid out and painted into a bitmap.

#include "library/gui/text/rich/ZRichText.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <array>
#include <map>

namespace richtexttest
{
constexpr uint32_t kPaper = 0xFF202428u;

class RichDrawer : public texttest::StyledDrawer
{
public:
    explicit RichDrawer(ZBitmap& target) : StyledDrawer(target) {}
    const ZAlphaMask* GetStdIcon(int32_t index) override
    {
        auto it = icons.find(index);
        return it != icons.end() ? it->second : nullptr;
    }
    const ZBitmap* GetStdBitmap(int32_t index) override
    {
        auto it = bitmaps.find(index);
        return it != bitmaps.end() ? it->second : nullptr;
    }
    std::map<int32_t, const ZAlphaMask*> icons;
    std::map<int32_t, const ZBitmap*> bitmaps;
};

class RichTextTest : public texttest::FontTest
{
protected:
    static constexpr double kSizes[8] = {-13, -13, -13, -10, -20, -17, -15, -14};

    void SetUp() override
    {
        FontTest::SetUp();
        for (size_t i = 0; i < fonts_.size(); ++i)
        {
            ZFontSpec spec;
            spec.family = "Roboto";
            spec.height = kSizes[i];
            spec.anyStyle = true;
            spec.bold = i == 1;
            spec.italic = i == 2;
            fonts_[i].Select(spec);
            ASSERT_NE(fonts_[i].GetFace(), nullptr);
            drawer_.fonts.push_back(&fonts_[i]);
        }
        drawer_.colors = {ZColor(0xFFE8E8E8u), ZColor(0xFFA0A8B0u), ZColor(0xFFFF5050u), ZColor(0xFF50E050u),
                          ZColor(0xFF5080FFu)};
        drawer_.metrics.assign(50, 0);
        drawer_.metrics[18] = 16;  // MaxStdIconSizeX
        // Bullets: a filled 6x6 square, a 4x4 one and a 2x2 one.
        for (int32_t i = 0; i < 3; ++i)
        {
            bullets_[size_t(i)].SetSize(6 - 2 * i, 6 - 2 * i);
            bullets_[size_t(i)].Fill(255);
            drawer_.icons[ZRichTextImage::StdIconIndex(ZString("bullet1")) + i] = &bullets_[size_t(i)];
        }
        leftIcon_.SetSize(10, 10);
        leftIcon_.Fill(255);
        drawer_.icons[0] = &leftIcon_;
        yes_.SetSize(12, 12);
        yes_.Fill(ZColor(0xFF30C030u));
        drawer_.bitmaps[0] = &yes_;
        target_.Fill(ZColor(kPaper));
    }
    void TearDown() override
    {
        for (ZFont& font : fonts_)
            font.Clear();
        FontTest::TearDown();
    }

    ZRichTextPaintContext Context(ZRichText& document)
    {
        return ZRichTextPaintContext{&document, &drawer_, ZFontSlot::Control, drawer_.colors[0]};
    }
    // Lays the document out for the rectangle and paints it there.
    void LayOutAndPaint(ZRichText& document, const ZRect& rect)
    {
        ZRichTextPaintContext context = Context(document);
        document.Layout(context, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
        document.Paint(context, rect, false);
    }
    int32_t LineHeight(int32_t font) const { return fonts_[size_t(font)].GetFace()->GetLineHeight(); }

    std::array<ZFont, 8> fonts_;
    ZBitmap target_{400, 300};
    RichDrawer drawer_{target_};
    std::array<ZAlphaMask, 3> bullets_;
    ZAlphaMask leftIcon_;
    ZBitmap yes_;
};

// The children of a document as a given kind (null when the kind differs).
template <class T>
T* ChildAs(ZRichTextContainer& container, size_t index)
{
    return index < container.children.size() ? dynamic_cast<T*>(container.children[index].get()) : nullptr;
}
}  // namespace richtexttest
