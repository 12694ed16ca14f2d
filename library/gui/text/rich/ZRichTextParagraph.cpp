/*
 * Lays out, measures and paints a paragraph by feeding its styled runs to ZTextLayout as one
 * stream of characters. Each pass that needs line breaking builds a ZRichTextRunCursor on the
 * stack, from which the layout pulls characters, fonts and object sizes. Paint then reads colour,
 * contrast and inline object back from that same cursor after each placement, so the two must stay
 * paired for the whole loop. AtEnd moves the cursor on to the next run and SetPosition jumps to a
 * position; both reload the run's style. A paragraph without text still takes the height of one
 * line.
 */
#include "library/gui/text/rich/ZRichTextParagraph.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/text/rich/ZRichTextSizedElement.h"

#include <algorithm>

// Null when the drawer's font is of another type, so callers have to cope with null.
const ZFont* ZRichTextFont(ZDrawer& drawer, ZFontSlot slot) { return dynamic_cast<const ZFont*>(drawer.GetFont(slot)); }

namespace
{
int32_t RichFontLineHeight(const ZFont* font)
{
    return font != nullptr && font->GetFace() != nullptr ? font->GetFace()->GetLineHeight() : 0;
}
}  // namespace

// The run owns its object, so a copy needs a clone of it. A field added to the run must be added
// to this list too, or copies silently fall back to its default.
ZRichTextRun::ZRichTextRun(const ZRichTextRun& other)
    : object(other.object ? other.object->Clone() : nullptr), text(other.text), fontIndex(other.fontIndex),
      colorIndex(other.colorIndex), explicitColor(other.explicitColor), alpha(other.alpha), contrast(other.contrast)
{
}

std::unique_ptr<ZRichTextElement> ZRichTextParagraph::Clone() const
{
    return std::make_unique<ZRichTextParagraph>(*this);
}

bool ZRichTextParagraph::HasText() const
{
    return std::any_of(runs.begin(), runs.end(), [](const ZRichTextRun& r) { return !r.text.IsEmpty(); });
}

// Keeps a blank paragraph from collapsing to nothing: it is as high as a line in its first run's
// font, or in the Control font when there are no runs.
int32_t ZRichTextParagraph::EmptyLineHeight(ZRichTextPaintContext& context) const
{
    return RichFontLineHeight(ZRichTextFont(*context.drawer, runs.empty() ? ZFontSlot::Control : runs[0].fontIndex));
}

int32_t ZRichTextParagraph::Layout(ZRichTextPaintContext& context, int32_t width, int32_t heightOffered)
{
    ZRichTextRunCursor cursor(context, *this);
    // The rectangle's edges are inclusive, hence the -1: a width of 200 gives 0 to 199.
    const ZTextLayout layout(
        ZRect{0, 0, richtext::Clamp32(int64_t(width) - 1), richtext::Clamp32(int64_t(heightOffered) - 1)}, cursor,
        flags);
    // A single-line layout of no text has one line of no height: an empty paragraph is one line either way.
    height = layout.GetLineCount() == 0 || !HasText() ? EmptyLineHeight(context) : layout.GetTotalHeight();
    return height;
}

int32_t ZRichTextParagraph::Measure(ZRichTextPaintContext& context, int32_t width, int32_t& needed)
{
    ZRichTextRunCursor cursor(context, *this);
    needed = 0;
    // Without text the needed width stays 0, while the height is still that of a line.
    if (!HasText())
        return EmptyLineHeight(context);
    int32_t widest = 0;
    const int32_t total = ZTextLayout::GetHeightForWidth(width, cursor, flags, widest);
    if (total == 0)
        return EmptyLineHeight(context);
    needed = widest;
    return total;
}

int32_t ZRichTextParagraph::GetMinWidth(ZRichTextPaintContext& context)
{
    ZRichTextRunCursor cursor(context, *this);
    return ZTextLayout::GetMinimumWidth(cursor, flags);
}

// The height of one line holding all the runs, set by the tallest font; nothing is wrapped and the
// sizes of inline objects don't count.
int32_t ZRichTextParagraph::GetNaturalHeight(ZRichTextPaintContext& context)
{
    int32_t tallest = 0;
    for (const ZRichTextRun& run : runs)
        tallest = std::max(tallest, RichFontLineHeight(ZRichTextFont(*context.drawer, run.fontIndex)));
    return tallest != 0 ? tallest : EmptyLineHeight(context);
}

void ZRichTextParagraph::Paint(ZRichTextPaintContext& context, const ZRect& rect, bool highlight)
{
    ZDrawer& drawer = *context.drawer;
    ZColor c0 = drawer.GetColor(0);
    if (highlight)
        c0 = richtext::InvertRGB(c0);
    // PaintBackground shrinks the rectangle it is given, so it gets a copy and the text is laid
    // out in the full one.
    ZRect background = rect;
    const bool s = PaintBackground(context, background, highlight, 0, 255);
    ZRichTextRunCursor cursor(context, *this);
    ZTextLayout layout(rect, cursor, flags);
    ZGlyphPlacement placement;
    while (layout.NextGlyph(placement))
    {
        // Relies on the cursor still standing in the run of the glyph just placed. A contrast run
        // first gets its cell filled, so the glyph has to be drawn after this.
        const bool contrast = cursor.GetContrast();
        if (contrast)
            drawer.FillRectangle(placement.cell, c0, ZBlendMode::AlphaBlend);
        if (placement.object)
        {
            if (ZRichTextElement* object = cursor.GetObject())
                object->Paint(context, placement.cell, contrast != s);
            continue;
        }
        if (placement.mask == nullptr)
            continue;
        // The run's flag and the background's cancel each other out: the colour changes when
        // exactly one of them is set. Inline objects are given the same combination as their
        // highlight.
        const ZColor color = contrast != s ? richtext::Contrast(cursor.GetColor()) : cursor.GetColor();
        ZRect target{placement.x, placement.y, richtext::Clamp32(int64_t(placement.x) + placement.mask->GetWidth() - 1),
                     richtext::Clamp32(int64_t(placement.y) + placement.mask->GetHeight() - 1)};
        drawer.AlphaMask(target, *placement.mask, ZPoint{0, 0}, color, ZBlendMode::AlphaBlend);
    }
}

void ZRichTextParagraph::ReadAttributes(const ZAttributeList& attributes)
{
    richtext::ForEachAttribute(attributes,
                               [&](const ZString& name, const ZString& value)
                               {
                                   // Touches only the SingleLine bit, so the alignment kept in the
                                   // same flags survives.
                                   if (name.EqualsNoCase("singleline"))
                                       flags = richtext::ParseDecimal(value) != 0 ? flags | ZTextFlags::SingleLine
                                                                                  : flags & ~ZTextFlags::SingleLine;
                               });
    ReadFillAttributes(attributes);
}

ZRichTextRunCursor::ZRichTextRunCursor(ZRichTextPaintContext& context, ZRichTextParagraph& paragraph)
    : context_(&context), paragraph_(&paragraph)
{
    LoadRunStyle();
}

ZRichTextElement* ZRichTextRunCursor::GetObject() const
{
    return size_t(runIndex_) < paragraph_->runs.size() ? paragraph_->runs[size_t(runIndex_)].object.get() : nullptr;
}

// Must run after every change of runIndex_, since the getters return what was loaded here. Past
// the last run it changes nothing, and for an object run it updates only the contrast flag,
// leaving the earlier font and colour in place.
void ZRichTextRunCursor::LoadRunStyle()
{
    if (size_t(runIndex_) >= paragraph_->runs.size())
        return;
    const ZRichTextRun& run = paragraph_->runs[size_t(runIndex_)];
    contrast_ = run.contrast;
    if (run.object)
        return;
    ZDrawer& drawer = *context_->drawer;
    ZColor base = run.colorIndex == -1 ? context_->textColor : drawer.GetColor(run.colorIndex);
    base = richtext::ScaleAlpha(base, run.alpha);
    if (run.explicitColor.GetAlpha() != 0)
    {
        // The explicit colour gives the hue and the base colour the brightness: (200, 100, 0) over
        // a base whose brightest channel is 100 becomes (100, 50, 0). Black has no hue to scale
        // and would divide by zero, so it becomes a grey of the base's brightness.
        const ZColor o = drawer.GetContrastColor(richtext::ScaleAlpha(run.explicitColor, run.alpha));
        const int32_t baseMax = std::max({base.GetRed(), base.GetGreen(), base.GetBlue()});
        const int32_t oMax = std::max({o.GetRed(), o.GetGreen(), o.GetBlue()});
        if (oMax == 0)
            color_ = ZColor(uint8_t(baseMax), uint8_t(baseMax), uint8_t(baseMax), o.GetAlpha());
        else
            color_ = ZColor(uint8_t(o.GetRed() * baseMax / oMax), uint8_t(o.GetGreen() * baseMax / oMax),
                            uint8_t(o.GetBlue() * baseMax / oMax), o.GetAlpha());
    }
    else
    {
        color_ = base;
    }
    // Lines seek back to their first run and runs alternate between few fonts: ask the drawer only on a change.
    const ZFontSlot fontIndex = run.fontIndex == ZFontSlot::Control ? context_->fontIndex : run.fontIndex;
    // fontIndex_ starts out as a real slot, so fontLoaded_ is needed to make a first run in that
    // slot load its font.
    if (fontIndex != fontIndex_ || !fontLoaded_)
    {
        font_ = ZRichTextFont(drawer, fontIndex);
        fontIndex_ = fontIndex;
        fontLoaded_ = true;
    }
}

// Not a plain query: at the end of a run it steps to the next one with text and loads its style.
// Empty runs are skipped, so an inline object is reached only if its run holds a character.
bool ZRichTextRunCursor::AtEnd()
{
    const std::vector<ZRichTextRun>& runs = paragraph_->runs;
    if (size_t(runIndex_) < runs.size() && charIndex_ < runs[size_t(runIndex_)].text.Length())
        return false;
    for (size_t i = size_t(std::max(runIndex_, -1) + 1); i < runs.size(); ++i)
    {
        if (!runs[i].text.IsEmpty())
        {
            // Counts the run being left and the empty ones skipped, which keeps runStart_ equal to
            // the characters before the new run.
            for (size_t k = size_t(std::max(runIndex_, 0)); k < i; ++k)
                runStart_ += runs[k].text.Length();
            runIndex_ = int32_t(i);
            charIndex_ = 0;
            LoadRunStyle();
            return false;
        }
    }
    charIndex_ = 0x7FFFFFFF;
    return true;
}

bool ZRichTextRunCursor::IsCharacter() { return GetObject() == nullptr; }

// Stays within the current run; at its end the code is 0 until AtEnd has moved the cursor on.
const ZFont* ZRichTextRunCursor::NextChar(char16_t& code)
{
    const std::vector<ZRichTextRun>& runs = paragraph_->runs;
    if (size_t(runIndex_) < runs.size() && charIndex_ < runs[size_t(runIndex_)].text.Length())
        code = runs[size_t(runIndex_)].text[charIndex_++];
    else
        code = 0;
    return font_;
}

void ZRichTextRunCursor::GetObjectSize(int32_t& width, int32_t& heightOut)
{
    width = heightOut = 0;
    if (auto* sized = dynamic_cast<ZRichTextSizedElement*>(GetObject()))
    {
        const ZRichTextSize size = sized->GetNaturalSize(*context_);
        width = size.width;
        heightOut = size.height;
    }
    // Steps over the character that stands for the object, even when the object has no size.
    ++charIndex_;
}

void ZRichTextRunCursor::SetPosition(int32_t position)
{
    const std::vector<ZRichTextRun>& runs = paragraph_->runs;
    int64_t remaining = std::max(position, 0);
    size_t i = 0;
    // Lines are sought in reading order: walk on from the current run when the position lies past its start
    // (the same run the walk from the first one finds, since a position equal to a run's end stays in it).
    if (size_t(runIndex_) < runs.size() && remaining > runStart_)
    {
        i = size_t(runIndex_);
        remaining -= runStart_;
    }
    else
    {
        runStart_ = 0;
    }
    for (; i < runs.size(); ++i)
    {
        // With runs of 3 and 4 characters, position 3 stays at the end of the first run and
        // position 5 is character 2 of the second. Past the last run the index equals the run
        // count, which the other methods check for.
        if (remaining <= runs[i].text.Length())
            break;
        remaining -= runs[i].text.Length();
        runStart_ += runs[i].text.Length();
    }
    runIndex_ = int32_t(i);
    charIndex_ = i < runs.size() ? int32_t(remaining) : 0;
    LoadRunStyle();
}
