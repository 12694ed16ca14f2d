#pragma once
// Rich-text table rows and their cells. A row places its cells from left to right, sized by fixed widths,
// autosize or percentages of what is left, and is as high as its tallest cell; a cell is a vertical container
// with padding, a border and a vertical alignment. Cell widths are worked out again in every pass. GUI thread
// only.

#include "library/gui/text/rich/ZRichTextSizedElement.h"

class ZRichTextCell : public ZRichTextContainer
{
public:
    ZRichTextCell();
    ZRichTextCell(const ZRichTextCell&) = default;

    std::unique_ptr<ZRichTextElement> Clone() const override { return std::make_unique<ZRichTextCell>(*this); }
    int32_t Layout(ZRichTextPaintContext& context, int32_t width, int32_t height) override;
    int32_t Measure(ZRichTextPaintContext& context, int32_t width, int32_t& needed) override;
    int32_t GetMinWidth(ZRichTextPaintContext& context) override;
    int32_t GetNaturalHeight(ZRichTextPaintContext& context) override;
    void Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight) override;

    // "width", "valign", "padding", "autosize", "border", "borderalpha", then the fill attributes.
    void ReadAttributes(const ZAttributeList& attributes);
    // Padding and border, scaled, on one side.
    int32_t GetInset(ZDrawer& drawer) const;

    int32_t width = 0;  // written by the row before every use
    ZRichTextSizeSpec widthSpec;  // percent 0: an equal share of what the other cells leave
    int16_t padding = 2;
    uint8_t borderAlpha = 255;
    int16_t border = 0;
    int32_t valign = 0;
    uint8_t autosize = 0;
};

class ZRichTextRow : public ZRichTextElement
{
public:
    ZRichTextRow() = default;
    ZRichTextRow(const ZRichTextRow& other);

    std::unique_ptr<ZRichTextElement> Clone() const override { return std::make_unique<ZRichTextRow>(*this); }
    int32_t Layout(ZRichTextPaintContext& context, int32_t width, int32_t height) override;
    int32_t Measure(ZRichTextPaintContext& context, int32_t width, int32_t& needed) override;
    int32_t GetMinWidth(ZRichTextPaintContext& context) override;
    int32_t GetNaturalHeight(ZRichTextPaintContext& context) override;
    void Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight) override;
    bool IsMultiLine() const override;

    // "height", "padding", "cellspaces", "border" and "borderalpha".
    void ReadAttributes(const ZAttributeList& attributes);
    // Sizes the fixed and autosized cells, hands out the shares of unassigned percent cells; the fixed total.
    int32_t ResolveCellWidths(ZRichTextPaintContext& context);
    // Every percent cell that is not autosized gets its share of the room.
    void SetPercentWidths(int32_t room);
    int32_t GetInset(ZDrawer& drawer) const;

    std::vector<std::unique_ptr<ZRichTextCell>> cells;
    ZRichTextSizeSpec heightSpec;
    int16_t padding = 0;
    uint8_t borderAlpha = 255;
    int16_t border = 0;
    int16_t cellSpacing = 0;
};
