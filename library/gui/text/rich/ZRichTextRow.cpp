/*
 * Arranges table cells side by side in a row, and lays out, measures and paints both. Cell widths
 * come in two steps: ResolveCellWidths sets those that don't depend on the row's width and returns
 * their sum, then SetPercentWidths divides the room that is left among the percentage cells. Both
 * store their results in the cells, so the order matters. Paint works the widths out again for its
 * own rectangle, but a cell aligns its content by the height that Layout stored, so Layout has to
 * come first. Sums are made in 64 bits and clamped on the way back to 32.
 */
#include "library/gui/text/rich/ZRichTextRow.h"

#include "library/gui/draw/ZDrawer.h"

#include <algorithm>

namespace
{
// The index of a name is the stored valign, and ZRichTextCell::Paint tests for 1 and 2, so the
// order must not change.
const char* const kRichCellVAlignNames[] = {"Top", "Center", "Bottom"};

// Autosize wins over any width given, so such a cell never shares in the percentages.
bool RichIsPercentCell(const ZRichTextCell& cell)
{
    return cell.autosize == 0 && cell.widthSpec.kind == ZRichTextSizeSpec::kPercent;
}

// Gaps lie only between cells: three cells with a spacing of 4 need 8. The test also keeps the
// unsigned cells - 1 from wrapping in an empty row.
int64_t RichSpacing(size_t cells, int16_t spacing) { return cells > 1 ? int64_t(cells - 1) * spacing : 0; }
}  // namespace

// Makes a cell without a width a percentage cell; with a value of 0 it gets a share of what the
// other percentages leave.
ZRichTextCell::ZRichTextCell() { widthSpec.kind = ZRichTextSizeSpec::kPercent; }

// The inset of one side; callers double it for a width or a height.
int32_t ZRichTextCell::GetInset(ZDrawer& drawer) const
{
    return richtext::Clamp32(int64_t(richtext::ScaledX(drawer, padding)) + richtext::ScaledX(drawer, border));
}

void ZRichTextCell::ReadAttributes(const ZAttributeList& attributes)
{
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& value)
                               {
                                   if (name.EqualsNoCase("width"))
                                       ZRichTextSizeSpec::Parse(widthSpec, value);
                                   else if (name.EqualsNoCase("valign"))
                                       valign = richtext::ParseName(value, kRichCellVAlignNames, 3, 1);
                                   else if (name.EqualsNoCase("padding"))
                                       padding = int16_t(richtext::ParseDecimal(value));
                                   else if (name.EqualsNoCase("autosize"))
                                       autosize = uint8_t(richtext::ParseDecimal(value)) != 0 ? 1 : 0;
                                   else if (name.EqualsNoCase("border"))
                                       border = int16_t(richtext::ParseDecimal(value));
                                   else if (name.EqualsNoCase("borderalpha"))
                                       borderAlpha = richtext::ParseHexByte(value);
                               });
    ReadFillAttributes(attributes);
}

// Each child is offered the height its predecessors left over, and the result is capped at the
// height offered. With h 100 and an inset of 5 there is room for 90, so children of 60 and 50 give
// 100, not 120.
int32_t ZRichTextCell::Layout(ZRichTextPaintContext& context, int32_t w, int32_t h)
{
    const int64_t inset2 = 2 * int64_t(GetInset(*context.drawer));
    const int32_t innerWidth = richtext::Clamp32(w - inset2);
    const int64_t innerHeight = h - inset2;
    int64_t sum = 0;
    for (const std::unique_ptr<ZRichTextElement>& child : children)
        sum += child->Layout(context, innerWidth, richtext::Clamp32(innerHeight - sum));
    height = richtext::Clamp32(inset2 + std::min(innerHeight, sum));
    return height;
}

int32_t ZRichTextCell::Measure(ZRichTextPaintContext& context, int32_t w, int32_t& needed)
{
    const int64_t inset2 = 2 * int64_t(GetInset(*context.drawer));
    int32_t widest = 0;
    const int32_t sum =
        ZRichTextContainer::Measure(context, richtext::Clamp32(w == kUnlimited ? w : w - inset2), widest);
    needed = richtext::Clamp32(inset2 + widest);
    return richtext::Clamp32(inset2 + sum);
}

// A width given in pixels or as a metric is a lower limit for the content, before the insets:
// content of 60 with a given 80 and an inset of 5 yields 90. Percentages are left to the row,
// which knows what they refer to.
int32_t ZRichTextCell::GetMinWidth(ZRichTextPaintContext& context)
{
    int32_t widest = ZRichTextContainer::GetMinWidth(context);
    if (widthSpec.kind != ZRichTextSizeSpec::kPercent)
        widest = std::max(widest, widthSpec.kind == ZRichTextSizeSpec::kMetric
                                      ? context.drawer->GetMetric(widthSpec.metricIndex)
                                      : richtext::ScaledX(*context.drawer, widthSpec.value));
    return richtext::Clamp32(int64_t(widest) + 2 * int64_t(GetInset(*context.drawer)));
}

int32_t ZRichTextCell::GetNaturalHeight(ZRichTextPaintContext& context)
{
    return richtext::Clamp32(int64_t(ZRichTextContainer::GetNaturalHeight(context)) +
                             2 * int64_t(GetInset(*context.drawer)));
}

void ZRichTextCell::Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight)
{
    ZDrawer& drawer = *context.drawer;
    ZRect background = rect;
    const bool s = PaintBackground(context, background, highlight, richtext::ScaledX(drawer, border), borderAlpha);
    const int32_t inset = GetInset(drawer);
    ZRect inner{richtext::Clamp32(int64_t(rect.left) + inset), richtext::Clamp32(int64_t(rect.top) + inset),
                richtext::Clamp32(int64_t(rect.right) - inset), richtext::Clamp32(int64_t(rect.bottom) - inset)};
    // The content's laid-out height less one, because edges are inclusive. The rectangle may be
    // taller than that, as the row gives every cell its full inner height. Take a rectangle from 0
    // to 99, an inset of 5 and a height of 51: c is 40 and the inner area runs from 5 to 94.
    const int64_t c = int64_t(height) - 2 * int64_t(inset) - 1;
    if (valign == 2)
    {
        // In that example the content starts at 94 - 40 = 54. The maximum keeps content that is
        // too tall from starting above the inset.
        inner.top = richtext::Clamp32(std::max<int64_t>(inner.top, inner.bottom - c));
    }
    else if (valign == 1)
    {
        // Here g is (0 + 99 - 40 + 1) / 2 = 30, so the content runs from 30 to 70. Content that
        // fills the cell fails the test below and stays at the top.
        const int64_t g = (int64_t(rect.top) + rect.bottom - c + 1) / 2;
        if (g > inner.top)
        {
            inner.top = richtext::Clamp32(g);
            inner.bottom = richtext::Clamp32(c + g);
        }
    }
    PaintChildren(context, inner, s);
}

// The cells are owned through pointers and have to be copied one by one; each copy clones its own
// children. A new field of the row must be added to the list here.
ZRichTextRow::ZRichTextRow(const ZRichTextRow& other)
    : ZRichTextElement(other), heightSpec(other.heightSpec), padding(other.padding), borderAlpha(other.borderAlpha),
      border(other.border), cellSpacing(other.cellSpacing)
{
    cells.reserve(other.cells.size());
    for (const std::unique_ptr<ZRichTextCell>& cell : other.cells)
        cells.push_back(std::make_unique<ZRichTextCell>(*cell));
}

int32_t ZRichTextRow::GetInset(ZDrawer& drawer) const
{
    return richtext::Clamp32(int64_t(richtext::ScaledX(drawer, padding)) + richtext::ScaledX(drawer, border));
}

void ZRichTextRow::ReadAttributes(const ZAttributeList& attributes)
{
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& value)
                               {
                                   if (name.EqualsNoCase("height"))
                                       ZRichTextSizeSpec::Parse(heightSpec, value);
                                   else if (name.EqualsNoCase("padding"))
                                       padding = int16_t(richtext::ParseDecimal(value));
                                   else if (name.EqualsNoCase("cellspaces"))
                                       cellSpacing = int16_t(richtext::ParseDecimal(value));
                                   else if (name.EqualsNoCase("border"))
                                       border = int16_t(richtext::ParseDecimal(value));
                                   else if (name.EqualsNoCase("borderalpha"))
                                       borderAlpha = richtext::ParseHexByte(value);
                               });
}

// One cell that can wrap is enough; a row without cells is not multi-line.
bool ZRichTextRow::IsMultiLine() const
{
    return std::any_of(cells.begin(), cells.end(),
                       [](const std::unique_ptr<ZRichTextCell>& c) { return c->IsMultiLine(); });
}

// Leaves the width of percentage cells alone, since it depends on the room the returned sum
// leaves. It must therefore run before SetPercentWidths, which also needs the shares handed out
// here.
int32_t ZRichTextRow::ResolveCellWidths(ZRichTextPaintContext& context)
{
    ZDrawer& drawer = *context.drawer;
    int64_t fixed = 0;
    int64_t percentTotal = 0;
    int32_t unassigned = 0;
    for (const std::unique_ptr<ZRichTextCell>& cell : cells)
    {
        const int64_t inset2 = 2 * int64_t(cell->GetInset(drawer));
        if (cell->autosize != 0)
        {
            int32_t w = 0;
            // Measured unwrapped, so an autosize cell becomes as wide as its content wants,
            // whatever the row's width.
            cell->Measure(context, kUnlimited, w);
            cell->width = richtext::Clamp32(w + inset2);
            fixed += cell->width;
        }
        else if (cell->widthSpec.kind == ZRichTextSizeSpec::kPercent)
        {
            percentTotal += cell->widthSpec.value;
            unassigned += cell->widthSpec.value == 0 ? 1 : 0;
        }
        else
        {
            const int64_t w = cell->widthSpec.kind == ZRichTextSizeSpec::kMetric
                                  ? drawer.GetMetric(cell->widthSpec.metricIndex)
                                  : richtext::ScaledX(drawer, cell->widthSpec.value);
            // A given width is that of the content, so the insets come on top: 100 with an inset
            // of 5 makes a cell of 110.
            cell->width = richtext::Clamp32(w + inset2);
            fixed += cell->width;
        }
    }
    if (unassigned > 0)
    {
        int64_t rest = 100 - percentTotal;
        int64_t left = unassigned;
        for (const std::unique_ptr<ZRichTextCell>& cell : cells)
        {
            if (!RichIsPercentCell(*cell) || cell->widthSpec.value != 0)
                continue;
            // Dividing what is left by the cells still waiting passes the rounding on to the last
            // ones: 100 over three cells gives 33, 33 and 34. The share is written into the cell's
            // own widthSpec, so a nonzero one counts as given in later passes.
            const int64_t share = rest / left;
            cell->widthSpec =
                ZRichTextSizeSpec{ZRichTextSizeSpec::kPercent, richtext::Clamp32(share), cell->widthSpec.metricIndex};
            rest -= share;
            --left;
        }
    }
    return richtext::Clamp32(fixed);
}

void ZRichTextRow::SetPercentWidths(int32_t room)
{
    for (const std::unique_ptr<ZRichTextCell>& cell : cells)
    {
        // Multiplied in 64 bits, since room times percentage can exceed 32. The division rounds
        // down: 30 percent of 167 is 50.
        if (RichIsPercentCell(*cell))
            cell->width = richtext::Clamp32(int64_t(room) * cell->widthSpec.value / 100);
    }
}

int32_t ZRichTextRow::Layout(ZRichTextPaintContext& context, int32_t w, int32_t h)
{
    ZDrawer& drawer = *context.drawer;
    const int64_t inset2 = 2 * int64_t(GetInset(drawer));
    const int32_t fixed = ResolveCellWidths(context);
    // The percentages refer to what remains after gaps, row insets and fixed cells, not to the
    // whole row.
    SetPercentWidths(richtext::Clamp32(w - RichSpacing(cells.size(), cellSpacing) - inset2 - fixed));
    int32_t content = 0;
    for (const std::unique_ptr<ZRichTextCell>& cell : cells)
        content = std::max(content, cell->Layout(context, cell->width, richtext::Clamp32(h - inset2)));
    int32_t result = richtext::Clamp32(inset2 + content);
    // A given height is only a minimum, as taller content wins. Pixels and metrics are limited to
    // the height offered, and a percentage is taken of it: 50 percent of 200 makes a row with 48
    // of content and insets 100 high.
    if (heightSpec.IsGiven())
    {
        int32_t given = 0;
        if (heightSpec.kind == ZRichTextSizeSpec::kMetric)
            given = std::min(h, drawer.GetMetric(heightSpec.metricIndex));
        else if (heightSpec.kind == ZRichTextSizeSpec::kPercent)
            given = richtext::Clamp32(int64_t(heightSpec.value) * h / 100);
        else
            given = std::min(h, richtext::ScaledY(drawer, heightSpec.value));
        result = std::max(result, given);
    }
    height = result;
    return height;
}

int32_t ZRichTextRow::Measure(ZRichTextPaintContext& context, int32_t w, int32_t& needed)
{
    ZDrawer& drawer = *context.drawer;
    // A fixed height answers at once, without measuring the content's height. A percentage can't
    // be used here because no height is offered, so such a row is measured by its content.
    if (heightSpec.IsGiven() && heightSpec.kind != ZRichTextSizeSpec::kPercent)
    {
        needed = GetMinWidth(context);
        return heightSpec.kind == ZRichTextSizeSpec::kMetric ? drawer.GetMetric(heightSpec.metricIndex)
                                                             : richtext::ScaledY(drawer, heightSpec.value);
    }
    const int64_t inset2 = 2 * int64_t(GetInset(drawer));
    int64_t need = RichSpacing(cells.size(), cellSpacing) + inset2;
    const int32_t fixed = ResolveCellWidths(context);
    SetPercentWidths(richtext::Clamp32(int64_t(w) - need - fixed));
    int32_t tallest = 0;
    int64_t percentRequest = 0;
    for (const std::unique_ptr<ZRichTextCell>& cell : cells)
    {
        int32_t cw = 0;
        tallest = std::max(tallest, cell->Measure(context, cell->width, cw));
        // Percentage cells all share one room, so the largest request counts, not the sum. A cell
        // needing 50 at 30 percent asks for 167, rounded up because 166 would give it only 49.
        if (!RichIsPercentCell(*cell))
            need += cell->width;
        else if (cell->widthSpec.value > 0)
            percentRequest =
                std::max(percentRequest, (int64_t(cw) * 100 + cell->widthSpec.value - 1) / cell->widthSpec.value);
    }
    needed = richtext::Clamp32(need + percentRequest);
    return richtext::Clamp32(tallest + inset2);
}

// Works like the width part of Measure, but from the cells' minimum widths. Fixed cells of 110, a
// percentage cell needing 50 at 25 percent (200), row insets of 10 and gaps of 4 add up to 324.
int32_t ZRichTextRow::GetMinWidth(ZRichTextPaintContext& context)
{
    const int32_t fixed = ResolveCellWidths(context);
    int64_t largest = 0;
    for (const std::unique_ptr<ZRichTextCell>& cell : cells)
    {
        if (RichIsPercentCell(*cell) && cell->widthSpec.value > 0)
            largest = std::max(largest, (int64_t(cell->GetMinWidth(context)) * 100 + cell->widthSpec.value - 1) /
                                            cell->widthSpec.value);
    }
    return richtext::Clamp32(fixed + largest + 2 * int64_t(GetInset(*context.drawer)) +
                             RichSpacing(cells.size(), cellSpacing));
}

// A fixed height replaces the content's even when it is smaller; a percentage is ignored.
int32_t ZRichTextRow::GetNaturalHeight(ZRichTextPaintContext& context)
{
    ZDrawer& drawer = *context.drawer;
    if (heightSpec.IsGiven() && heightSpec.kind != ZRichTextSizeSpec::kPercent)
        return heightSpec.kind == ZRichTextSizeSpec::kMetric ? drawer.GetMetric(heightSpec.metricIndex)
                                                             : richtext::ScaledY(drawer, heightSpec.value);
    int32_t tallest = 0;
    for (const std::unique_ptr<ZRichTextCell>& cell : cells)
        tallest = std::max(tallest, cell->GetNaturalHeight(context));
    return richtext::Clamp32(tallest + 2 * int64_t(GetInset(drawer)));
}

void ZRichTextRow::Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight)
{
    ZDrawer& drawer = *context.drawer;
    ZRect background = rect;
    const bool s = PaintBackground(context, background, highlight, richtext::ScaledX(drawer, border), borderAlpha);
    const int32_t inset = GetInset(drawer);
    const ZRect inner{richtext::Clamp32(int64_t(rect.left) + inset), richtext::Clamp32(int64_t(rect.top) + inset),
                      richtext::Clamp32(int64_t(rect.right) - inset), richtext::Clamp32(int64_t(rect.bottom) - inset)};
    const int32_t fixed = ResolveCellWidths(context);
    // The rectangle may differ in width from the one laid out, so the widths are set afresh. The +
    // 1 turns inclusive edges into a width: 10 to 309 is 300.
    SetPercentWidths(
        richtext::Clamp32(int64_t(inner.right) - inner.left + 1 - fixed - RichSpacing(cells.size(), cellSpacing)));
    int64_t x = inner.left;
    for (const std::unique_ptr<ZRichTextCell>& cell : cells)
    {
        cell->Paint(context,
                    ZRect{richtext::Clamp32(x), inner.top, richtext::Clamp32(x + cell->width - 1), inner.bottom}, s);
        // The next cell starts after this one and a gap. Summing in 64 bits keeps very wide cells
        // from wrapping round to the left.
        x += int64_t(cell->width) + cellSpacing;
    }
}
