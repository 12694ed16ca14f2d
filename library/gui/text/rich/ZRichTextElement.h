#pragma once
// The element tree of a rich text: the element base with its border and background painting, the vertical
// container (the base of the document and of table cells), the colour helpers every element shares and the
// readers of attribute values. Elements lay themselves out for a width and paint through ZDrawer; nothing keeps
// laid-out lines between passes. GUI thread only.

#include "library/core/ZColor.h"
#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawTypes.h"
#include "library/io/xml/ZXMLKey.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZDrawer;
class ZRichText;

// What every layout or paint pass is given.
struct ZRichTextPaintContext
{
    ZRichText* document = nullptr;  // serves images by identifier
    ZDrawer* drawer = nullptr;
    ZFontSlot fontIndex = ZFontSlot::Control;  // runs without a font of their own
    ZColor textColor = ZColor(0xFF000000u);  // runs without a colour index of their own
};

class ZRichTextElement
{
public:
    ZRichTextElement() = default;
    ZRichTextElement(const ZRichTextElement&) = default;
    ZRichTextElement& operator=(const ZRichTextElement&) = delete;
    virtual ~ZRichTextElement() = default;

    virtual std::unique_ptr<ZRichTextElement> Clone() const { return nullptr; }
    // Lays out for the width and maximum height, stores the height and returns it.
    virtual int32_t Layout(ZRichTextPaintContext& context, int32_t width, int32_t height);
    // The height needed at the width (kUnlimited: unwrapped) and the width really needed; stores nothing.
    virtual int32_t Measure(ZRichTextPaintContext& context, int32_t width, int32_t& needed);
    virtual int32_t GetMinWidth(ZRichTextPaintContext& context);
    virtual int32_t GetNaturalHeight(ZRichTextPaintContext& context);
    virtual void Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight);
    virtual bool IsMultiLine() const { return false; }

    // Border outlines and background; shrinks the rectangle by the border and returns the contrast flag the
    // content must use.
    bool PaintBackground(ZRichTextPaintContext& context, ZRect& rect, bool highlight, int32_t borderWidth,
                         uint8_t borderAlpha) const;
    // "fill", "invert" and "fillalpha".
    void ReadFillAttributes(const ZAttributeList& attributes);

    static constexpr int32_t kUnlimited = 0x7FFFFFFF;

    int32_t height = 0;
    bool invert = false;
    uint8_t fillAlpha = 0;
    ZColor fillColor = ZColor(0x00FFFFFFu);
};

// Children stacked from top to bottom.
class ZRichTextContainer : public ZRichTextElement
{
public:
    ZRichTextContainer() = default;
    // Copies the base fields and clones every child.
    ZRichTextContainer(const ZRichTextContainer& other);

    std::unique_ptr<ZRichTextElement> Clone() const override;
    int32_t Layout(ZRichTextPaintContext& context, int32_t width, int32_t height) override;
    int32_t Measure(ZRichTextPaintContext& context, int32_t width, int32_t& needed) override;
    int32_t GetMinWidth(ZRichTextPaintContext& context) override;
    int32_t GetNaturalHeight(ZRichTextPaintContext& context) override;
    void Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight) override;
    bool IsMultiLine() const override;

    // Paints the children from the rectangle's top with the highlight.
    void PaintChildren(ZRichTextPaintContext& context, const ZRect& rect, bool highlight);

    std::vector<std::unique_ptr<ZRichTextElement>> children;
};

// Colour and number helpers shared by the elements.
namespace richtext
{
// Bright colours a little darker, dark ones a little lighter; alpha unchanged.
ZColor Shade(ZColor color);
// Dark colours raised to full brightness with their hue, bright ones to black; alpha unchanged.
ZColor Contrast(ZColor color);
// Red, green and blue inverted.
ZColor InvertRGB(ZColor color);
// The colour with alpha ((its alpha + 1) * alpha) >> 8.
ZColor ScaleAlpha(ZColor color, uint8_t alpha);
// Upper half from the colour to its shade, lower half back.
void FillTwoBands(ZDrawer& drawer, const ZRect& rect, ZColor color);

// Values as the markup writes them.
int32_t ParseDecimal(const ZString& text);
ZColor ParseHexColor(const ZString& text);
uint8_t ParseHexByte(const ZString& text);
// Index of the name (ignoring case and accents) among the names, or fallback.
int32_t ParseName(const ZString& text, const char* const* names, int32_t count, int32_t fallback);

// Saturating conversions and sums for sizes from outside input.
int32_t Clamp32(int64_t value);
int32_t ScaledX(ZDrawer& drawer, int32_t value);
int32_t ScaledY(ZDrawer& drawer, int32_t value);

// Calls visit(name, value) for every attribute in order.
template <class Visit>
void ForEachAttribute(const ZAttributeList& attributes, Visit&& visit)
{
    for (const ZXMLAttribute* a = attributes.GetFirst(); a != nullptr; a = a->next)
        visit(a->key.GetName().ToString(), a->value.ToString());
}
}  // namespace richtext
