#pragma once
// Rich-text elements with a size of their own rather than text: the rule, the rectangle, the value bar and the
// picture (also the bullet of a list item). The base reads the optional width and height, places the element in
// the space it is given and hands the target to the concrete class. GUI thread only.

#include "library/gui/text/rich/ZRichTextElement.h"

class ZAlphaMask;
class ZBitmap;

struct ZRichTextSize
{
    int32_t width = 0;
    int32_t height = 0;
};

// A width or height as the markup gives it: pixels, percent or a style metric.
struct ZRichTextSizeSpec
{
    static constexpr int32_t kPixels = 0;
    static constexpr int32_t kPercent = 1;
    static constexpr int32_t kMetric = 2;

    int32_t kind = kPixels;
    int32_t value = 0;
    int32_t metricIndex = 0;

    // Kind 0 with value 0: nothing given.
    bool IsGiven() const { return value != 0 || kind == kMetric; }
    static void Parse(ZRichTextSizeSpec& spec, const ZString& text);
    // The style metric names, in index order.
    static const char* const* GetMetricNames(int32_t& count);
};

class ZRichTextSizedElement : public ZRichTextElement
{
public:
    int32_t Layout(ZRichTextPaintContext& context, int32_t width, int32_t height) override;
    int32_t Measure(ZRichTextPaintContext& context, int32_t width, int32_t& needed) override;
    int32_t GetMinWidth(ZRichTextPaintContext& context) override;
    int32_t GetNaturalHeight(ZRichTextPaintContext& context) override;
    void Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight) override;

    virtual ZRichTextSize GetNaturalSize(ZRichTextPaintContext& context) = 0;
    virtual void PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool highlight) = 0;

    // "width", "height", "align" and "valign".
    void ReadSizeAttributes(const ZAttributeList& attributes);

    ZRichTextSizeSpec widthSpec;
    ZRichTextSizeSpec heightSpec;
    int32_t align = 0;  // 0 left, 1 centred, 2 right
    int32_t valign = 1;  // 0 top, 1 centred, 2 bottom
};

// The horizontal rule.
class ZRichTextHLine : public ZRichTextSizedElement
{
public:
    ZRichTextHLine();
    std::unique_ptr<ZRichTextElement> Clone() const override { return std::make_unique<ZRichTextHLine>(*this); }
    ZRichTextSize GetNaturalSize(ZRichTextPaintContext& context) override;
    void PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool highlight) override;
    void ReadAttributes(const ZAttributeList& attributes);

    int32_t size = 1;  // thickness, unscaled
    int32_t colorIndex = 1;
    uint8_t alpha = 200;
    int32_t hspace = 6;
    int32_t vspace = 6;
};

class ZRichTextRectangle : public ZRichTextSizedElement
{
public:
    std::unique_ptr<ZRichTextElement> Clone() const override { return std::make_unique<ZRichTextRectangle>(*this); }
    ZRichTextSize GetNaturalSize(ZRichTextPaintContext&) override { return ZRichTextSize{1, 1}; }
    void PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool highlight) override;
    void ReadAttributes(const ZAttributeList& attributes);

    ZColor color = ZColor(0xFFFF0000u);
    ZColor borderColor = ZColor(0x00FFFFFFu);
};

// A level bar, or a bipolar one when the middle lies between minimum and maximum.
class ZRichTextIndicator : public ZRichTextSizedElement
{
public:
    std::unique_ptr<ZRichTextElement> Clone() const override { return std::make_unique<ZRichTextIndicator>(*this); }
    ZRichTextSize GetNaturalSize(ZRichTextPaintContext&) override { return ZRichTextSize{1, 1}; }
    void PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool highlight) override;
    void ReadAttributes(const ZAttributeList& attributes);

    ZColor color = ZColor(0xFFFF0000u);
    ZColor borderColor = ZColor(0xFF000000u);
    double value = 0;
    double minimum = 0;
    double maximum = 1;
    double middle = 0;
};

class ZRichTextImage : public ZRichTextSizedElement
{
public:
    static constexpr int32_t kById = 0;
    static constexpr int32_t kStdIcon = 1;
    static constexpr int32_t kStdBitmap = 2;

    std::unique_ptr<ZRichTextElement> Clone() const override { return std::make_unique<ZRichTextImage>(*this); }
    ZRichTextSize GetNaturalSize(ZRichTextPaintContext& context) override;
    void PaintContent(ZRichTextPaintContext& context, const ZRect& target, bool highlight) override;
    // "id", "number", "icon" and "bitmap" (after the size attributes).
    void ReadAttributes(const ZAttributeList& attributes);

    // The first four characters packed, the first in the lowest byte.
    static uint32_t PackIdentifier(const ZString& text);
    // The packed characters back as text, up to the first zero byte (for sources that keep pictures by name).
    static ZString UnpackIdentifier(uint32_t identifier);
    // The index of a standard icon name; 0 for an empty or unknown one.
    static int32_t StdIconIndex(const ZString& name);

    int32_t kind = kById;
    uint32_t identifier = 0;
};

// The drawer's icon mask fitted into the target: centred at its own size, or scaled down keeping its aspect.
ZRect ZRichTextFitImageRect(int32_t width, int32_t height, const ZRect& target);
