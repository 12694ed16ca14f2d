/*
 * Breaks the text of a source into lines inside a rectangle and hands out the places of its glyphs
 * and objects one by one. The constructor measures the text once for line count, total height and
 * widest line, from which the top of the first line follows. NextGlyph then walks the lines:
 * BeginLine measures a line again and sets the pen, NextGlyphInLine moves it along. Measuring
 * moves the source's read position, so it is set back before placing, and the source must outlive
 * the layout. The static methods answer size questions with temporary layouts or a search for the
 * widest word.
 */
#include "library/gui/text/ZTextLayout.h"

#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/text/ZFont.h"

#include <algorithm>
#include <climits>

namespace
{
bool IsLayoutSpace(char16_t code) { return code == 32 || code == 9; }

int32_t ClampLayoutInt(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }
}  // namespace

ZTextLayout::ZTextLayout(const ZRect& rect, ZTextSource& source, ZTextFlags flags)
    : rect_(rect), width_(ClampLayoutInt(int64_t(rect.right) - rect.left + 1)),
      height_(ClampLayoutInt(int64_t(rect.bottom) - rect.top + 1)), flags_(flags), source_(&source)
{
    source_->SetPosition(0);
    if (HasAnyFlag(flags_, ZTextFlags::SingleLine))
    {
        MeasureSingleLine();
        lineCount_ = 1;
        totalHeight_ = lineHeight_;
        widestLine_ = lineWidth_;
    }
    else
    {
        int64_t total = 0;
        int32_t position = 0;
        int32_t lastHeight = 0, lastHeightWithSpace = 0;
        for (;;)
        {
            MeasureLine(width_);
            // Nothing consumed means the end of the text or a first character wider than the line;
            // going on would repeat the same position for ever.
            if (consumed_ == 0)
                break;
            ++lineCount_;
            total += lineHeightWithSpace_;
            widestLine_ = std::max(widestLine_, lineWidth_);
            lastHeight = lineHeight_;
            lastHeightWithSpace = lineHeightWithSpace_;
            position += consumed_;
            // Measuring may read past the break before it settles on it, so the source goes back
            // to where the next line starts.
            source_->SetPosition(position);
        }
        // The last line counts without its extra spacing: two lines of 20, or 24 with spacing,
        // give 48 - 24 + 20 = 44.
        totalHeight_ = lineCount_ > 0 ? ClampLayoutInt(total - lastHeightWithSpace + lastHeight) : 0;
    }
    // Text taller than the rectangle starts at its top; the lower limit of 0 keeps the first line
    // from moving above it.
    int32_t offset = 0;
    if (HasAnyFlag(flags_, ZTextFlags::VerticalCentre))
        offset = std::max(0, (height_ - totalHeight_) / 2);
    else if (HasAnyFlag(flags_, ZTextFlags::Bottom))
        offset = std::max(0, height_ - totalHeight_);
    nextLineTop_ = ClampLayoutInt(int64_t(rect_.top) + offset);
    nextLineStart_ = 0;
    lineIndex_ = -1;
    ResetLine();
}

// Clears the state of one line; the pen, the next line's start and the totals of the text live on
// across lines.
void ZTextLayout::ResetLine()
{
    ascent_ = lineWidth_ = lineHeight_ = lineHeightWithSpace_ = fontLineHeight_ = 0;
    charsLeft_ = placed_ = consumed_ = 0;
    endedByNewline_ = endOfText_ = false;
    spaces_ = spacesLeft_ = extraPerChar_ = remainder_ = 0;
}

// Measures one line from the source's current position and leaves the source wherever reading
// stopped, so the caller has to set its position. placed_ counts the items to draw, consumed_
// those the line uses up, which may include the breaking character.
void ZTextLayout::MeasureLine(int64_t limit)
{
    ResetLine();
    if (source_->AtEnd())
    {
        endedByNewline_ = endOfText_ = true;
        return;
    }
    struct BreakPoint
    {
        bool set = false;
        int64_t width = 0;
        int32_t ascent = 0, lineHeight = 0, lineHeightWithSpace = 0, fontLineHeight = 0, items = 0, spaces = 0;
    } breakPoint;
    int64_t width = 0;
    int32_t items = 0;
    bool overflow = false;
    bool newline = false;
    int64_t widthBefore = 0;  // the width before the current item
    while (!source_->AtEnd())
    {
        ++items;
        widthBefore = width;
        if (!source_->IsCharacter())
        {
            int32_t w = 0, h = 0;
            source_->GetObjectSize(w, h);
            // At width 0 an object is not refused but cut to the limit, so that one too wide still
            // moves the layout on. An object is no break point: if it overflows, the line goes
            // back to the last blank or, without one, ends before the object.
            if (width > 0 && width + w > limit)
            {
                overflow = true;
                break;
            }
            if (width == 0 && w > limit)
                w = static_cast<int32_t>(std::max<int64_t>(limit, 0));
            width += w;
            lineHeight_ = std::max(lineHeight_, h);
            // An object also moves the next line down, so that lines of objects never overlap.
            lineHeightWithSpace_ = std::max(lineHeightWithSpace_, h);
        }
        else
        {
            char16_t code = 0;
            const ZFont* font = source_->NextChar(code);
            ZFontFace* face = font != nullptr ? font->GetFace() : nullptr;
            // A character without a face counts as an item but has no width and cannot break the
            // line, even a line feed.
            if (face != nullptr)
            {
                ascent_ = std::max(ascent_, face->GetAscent());
                lineHeight_ = std::max(lineHeight_, face->GetLineHeight());
                fontLineHeight_ = std::max(fontLineHeight_, face->GetLineHeight());
                lineHeightWithSpace_ = std::max(lineHeightWithSpace_, face->GetLineHeight() + font->GetVerticalSpace());
                bool measure = true;
                if (code <= 32)
                {
                    // Taken before the blank is measured and counted, but after its font has
                    // raised the line. With limit 20 and glyphs 10 wide, the blank in "ab cd" is
                    // noted at width 20 and then overflows: two characters are placed, three
                    // consumed.
                    breakPoint = BreakPoint{true,  width,  ascent_, lineHeight_, lineHeightWithSpace_, fontLineHeight_,
                                            items, spaces_};
                    if (code == 10)
                    {
                        newline = true;
                        break;
                    }
                    if (IsLayoutSpace(code))
                        ++spaces_;
                    else
                        measure = false;
                }
                if (measure)
                {
                    width += font->GlyphWidth(face->GetGlyph(font->MapCode(code)));
                    if (width > limit)
                    {
                        overflow = true;
                        break;
                    }
                }
            }
        }
        // The end of the text counts as a line end too, which keeps Justify from stretching the
        // last line.
        if (source_->AtEnd())
            endedByNewline_ = endOfText_ = true;
    }
    if (newline || (overflow && breakPoint.set))
    {
        // The breaking character is consumed but neither placed nor counted as a space.
        lineWidth_ = ClampLayoutInt(breakPoint.width);
        ascent_ = breakPoint.ascent;
        lineHeight_ = breakPoint.lineHeight;
        lineHeightWithSpace_ = breakPoint.lineHeightWithSpace;
        fontLineHeight_ = breakPoint.fontLineHeight;
        spaces_ = breakPoint.spaces;
        placed_ = breakPoint.items - 1;
        consumed_ = breakPoint.items;
        endedByNewline_ = newline || endedByNewline_;
        // A line feed that closes the text adds no empty line after it.
        if (newline && source_->AtEnd())
            endOfText_ = true;
    }
    else if (overflow)
    {
        // A word wider than the line breaks before the character that overflows.
        placed_ = consumed_ = items - 1;
        // With limit 25, "abc" at 10 each overflows on c: the width before it, 20, is kept and two
        // items are consumed.
        lineWidth_ = ClampLayoutInt(widthBefore);
        endedByNewline_ = endOfText_ = false;
    }
    else
    {
        placed_ = consumed_ = items;
        lineWidth_ = ClampLayoutInt(width);
    }
    // Without a font there is no baseline, so a line of objects gets its last row as one.
    if (fontLineHeight_ == 0)
        ascent_ = lineHeight_ - 1;
}

// Ignores the width and takes what comes before the first line feed or the end of the text as one
// line.
void ZTextLayout::MeasureSingleLine()
{
    ResetLine();
    int64_t width = 0;
    int32_t items = 0;
    char16_t lastCode = 0;
    bool lastIsCharacter = false;
    while (!source_->AtEnd())
    {
        ++items;
        lastIsCharacter = false;
        if (!source_->IsCharacter())
        {
            int32_t w = 0, h = 0;
            source_->GetObjectSize(w, h);
            width += w;
            lineHeight_ = std::max(lineHeight_, h);
            lineHeightWithSpace_ = std::max(lineHeightWithSpace_, h);
            continue;
        }
        char16_t code = 0;
        const ZFont* font = source_->NextChar(code);
        lastIsCharacter = true;
        lastCode = code;
        ZFontFace* face = font != nullptr ? font->GetFace() : nullptr;
        if (face == nullptr)
            continue;
        ascent_ = std::max(ascent_, face->GetAscent());
        lineHeight_ = std::max(lineHeight_, face->GetLineHeight());
        fontLineHeight_ = std::max(fontLineHeight_, face->GetLineHeight());
        lineHeightWithSpace_ = std::max(lineHeightWithSpace_, face->GetLineHeight() + font->GetVerticalSpace());
        if (code == 10)
        {
            endedByNewline_ = true;
            placed_ = items - 1;
            consumed_ = items;
            lineWidth_ = ClampLayoutInt(width);
            if (fontLineHeight_ == 0)
                ascent_ = lineHeight_ - 1;
            return;
        }
        if (code < 32 && code != 9)
            continue;
        if (IsLayoutSpace(code))
            ++spaces_;
        width += font->GlyphWidth(face->GetGlyph(font->MapCode(code)));
    }
    endedByNewline_ = endOfText_ = true;
    consumed_ = placed_ = items;
    // A final blank or control character at the end of the text is not placed.
    if (lastIsCharacter && lastCode >= 1 && lastCode <= 32 && placed_ > 0)
        --placed_;
    // The width still includes a final blank that is not placed: "ab " at 10 each gives 30, which
    // Centre and Right then work with.
    lineWidth_ = ClampLayoutInt(width);
    if (fontLineHeight_ == 0)
        ascent_ = lineHeight_ - 1;
}

// The constructor kept totals but no lines, so the line is measured again from its start, with the
// same width and therefore the same break.
void ZTextLayout::BeginLine()
{
    const int32_t start = nextLineStart_;
    source_->SetPosition(start);
    if (HasAnyFlag(flags_, ZTextFlags::SingleLine))
        MeasureSingleLine();
    else
        MeasureLine(width_);
    if (consumed_ == 0)
    {
        charsLeft_ = 0;
        return;
    }
    nextLineStart_ += consumed_;
    // Measuring has moved the source on; placing reads the same characters a second time.
    source_->SetPosition(start);
    charsLeft_ = placed_;
    spacesLeft_ = spaces_;
    extraPerChar_ = 0;
    remainder_ = 0;
    if (HorizontalAlignment(flags_) == ZTextFlags::Justify)
    {
        penX_ = rect_.left;
        if (!endOfText_ && !endedByNewline_)
        {
            // The free room goes first in equal parts to the characters, then the rest to the
            // blanks. With 27 left over and consumed_ at 11, that is 2 for each of 10 characters
            // and a remainder of 7. With consumed_ at 1 the divisor would be zero.
            extraPerChar_ = consumed_ >= 2 ? (width_ - lineWidth_) / (consumed_ - 1) : 0;
            remainder_ = width_ - lineWidth_ - extraPerChar_ * (consumed_ - 1);
        }
    }
    else
    {
        int32_t offset = 0;
        if (HorizontalAlignment(flags_) == ZTextFlags::Centre)
            offset = (width_ - lineWidth_ + 1) >> 1;
        else if (HorizontalAlignment(flags_) == ZTextFlags::Right)
            offset = width_ - lineWidth_;
        penX_ = ClampLayoutInt(int64_t(rect_.left) + offset);
    }
    penY_ = nextLineTop_;
    // Fixed before the line is placed, so a glyph's advanceY cannot shift the lines below.
    nextLineTop_ = ClampLayoutInt(int64_t(nextLineTop_) + lineHeightWithSpace_);
}

bool ZTextLayout::NextGlyphInLine(ZGlyphPlacement& placement)
{
    for (;;)
    {
        if (source_->AtEnd() || charsLeft_ <= 0)
            return false;
        --charsLeft_;
        placement = ZGlyphPlacement{};
        int32_t advance = 0;
        int32_t advanceY = 0;
        if (source_->IsCharacter())
        {
            char16_t code = 0;
            const ZFont* font = source_->NextChar(code);
            ZFontFace* face = font != nullptr ? font->GetFace() : nullptr;
            if (face != nullptr)
            {
                if (code < 32 && code != 9)
                    continue;  // control characters take no place
                const ZGlyph& glyph = face->GetGlyph(font->MapCode(code));
                if (glyph.mask)
                {
                    placement.mask = glyph.mask.get();
                    placement.x = ClampLayoutInt(int64_t(penX_) + glyph.leftBearing);
                    // penY_ + ascent_ is the baseline: pen 100, ascent 16 and top bearing 12 put
                    // the mask's top at 104. A positive vertical shift raises it.
                    placement.y =
                        ClampLayoutInt(int64_t(penY_) + ascent_ - glyph.topBearing - font->GetVerticalShift());
                }
                advance = font->GlyphWidth(glyph);
                if (IsLayoutSpace(code) && spacesLeft_ > 0)
                {
                    // Dividing what remains by the blanks that remain uses it up to the last unit:
                    // 7 over 3 blanks gives 2, 2 and 3.
                    const int32_t share = remainder_ / spacesLeft_;
                    advance += share;
                    remainder_ -= share;
                    --spacesLeft_;
                }
                advanceY = glyph.advanceY;
            }
        }
        else
        {
            int32_t h = 0;
            source_->GetObjectSize(advance, h);
            placement.object = true;
        }
        placement.cell = ZRect{penX_, penY_, ClampLayoutInt(int64_t(penX_) + advance - 1),
                               ClampLayoutInt(int64_t(penY_) + lineHeight_ - 1)};
        penX_ = ClampLayoutInt(int64_t(penX_) + advance + extraPerChar_);
        penY_ = ClampLayoutInt(int64_t(penY_) + advanceY);
        return true;
    }
}

bool ZTextLayout::NextGlyph(ZGlyphPlacement& placement)
{
    for (;;)
    {
        if (lineIndex_ >= 0 && NextGlyphInLine(placement))
            return true;
        // A line is begun while its top is not below the rectangle, so the last one may reach past
        // the bottom.
        if (lineIndex_ + 1 >= lineCount_ || nextLineTop_ > rect_.bottom)
            return false;
        ++lineIndex_;
        BeginLine();
    }
}

void ZTextLayout::RenderToMask(ZAlphaMask& mask, uint8_t value) const
{
    if (mask.GetCoverage() == nullptr)
        return;
    // NextGlyph moves the layout on, which a const method may not do to itself, so a copy is used
    // up. It reads through the same source, whose position does change.
    ZTextLayout pass = *this;
    const ZRect clip = mask.GetClipRect();
    // Plus one makes 255 a factor of exactly 1: 200 * 256 >> 8 is 200, while a value of 127 halves
    // it to 100.
    const uint32_t scale = uint32_t(value) + 1;
    ZGlyphPlacement placement;
    while (pass.NextGlyph(placement))
    {
        if (placement.mask == nullptr)
            continue;
        const ZAlphaMask& glyph = *placement.mask;
        const int64_t left = std::max<int64_t>(placement.x, clip.left);
        const int64_t top = std::max<int64_t>(placement.y, clip.top);
        const int64_t right = std::min<int64_t>(int64_t(placement.x) + glyph.GetWidth() - 1, clip.right);
        const int64_t bottom = std::min<int64_t>(int64_t(placement.y) + glyph.GetHeight() - 1, clip.bottom);
        if (right < left || bottom < top)
            continue;
        // A glyph placed at -3 with a clip starting at 0 begins with its column 3.
        const auto sourceX = static_cast<int32_t>(left - placement.x);
        for (int64_t y = top; y <= bottom; ++y)
        {
            const uint8_t* from = &glyph.CoverageAt(sourceX, static_cast<int32_t>(y - placement.y));
            uint8_t* to = &mask.CoverageAt(static_cast<int32_t>(left), static_cast<int32_t>(y));
            for (int64_t x = 0; x <= right - left; ++x)
            {
                // Coverage adds up where glyphs overlap and stops at 255 rather than wrapping.
                const uint32_t sum = to[x] + ((from[x] * scale) >> 8);
                to[x] = static_cast<uint8_t>(std::min<uint32_t>(sum, 255));
            }
        }
    }
    mask.MarkChanged();
}

int32_t ZTextLayout::GetHeightForWidth(int32_t width, ZTextSource& source, ZTextFlags flags, int32_t& widest)
{
    const ZTextLayout layout(ZRect{0, 0, ClampLayoutInt(int64_t(width) - 1), 2147483646}, source, flags);
    widest = layout.widestLine_;
    return layout.totalHeight_;
}

int32_t ZTextLayout::GetMinimumWidth(ZTextSource& source, ZTextFlags flags)
{
    if (HasAnyFlag(flags, ZTextFlags::SingleLine))
    {
        const ZTextLayout layout(ZRect{0, 0, 2147483645, 2147483646}, source, flags);
        return layout.widestLine_;
    }
    return GetWidestWord(source);
}

int32_t ZTextLayout::GetWidthForHeight(int32_t height, ZTextSource& source, ZTextFlags flags)
{
    if (HasAnyFlag(flags, ZTextFlags::SingleLine))
    {
        const ZTextLayout layout(ZRect{0, 0, 2147483645, 2147483646}, source, ZTextFlags::None);
        return layout.widestLine_;
    }
    int32_t low = GetWidestWord(source);
    int32_t high = ZTextLayout(ZRect{0, 0, 2147483645, 2147483646}, source, flags).widestLine_;
    // Halves the range between the widest word and the unwrapped width. A layout that fits lowers
    // high to its own widest line, so from 40 and 200 the try at 120 may give 110. If no tried
    // width meets the height, high stays at the unwrapped width.
    while (high - low > 1)
    {
        const int32_t mid = low + (high - low) / 2;
        const ZTextLayout layout(ZRect{0, 0, mid - 1, 2147483646}, source, flags);
        if (layout.totalHeight_ > height)
            low = mid;
        else
            high = layout.widestLine_;
    }
    return high;
}

// A word is what lies between codes up to 32; objects join the word they touch, as they are no
// break points in MeasureLine either.
int32_t ZTextLayout::GetWidestWord(ZTextSource& source)
{
    source.SetPosition(0);
    int64_t widest = 0, word = 0;
    while (!source.AtEnd())
    {
        if (!source.IsCharacter())
        {
            int32_t w = 0, h = 0;
            source.GetObjectSize(w, h);
            word += w;
            continue;
        }
        char16_t code = 0;
        const ZFont* font = source.NextChar(code);
        ZFontFace* face = font != nullptr ? font->GetFace() : nullptr;
        if (face == nullptr)
            continue;
        if (code <= 32)
        {
            widest = std::max(widest, word);
            word = 0;
            continue;
        }
        word += font->GlyphWidth(face->GetGlyph(font->MapCode(code)));
    }
    return ClampLayoutInt(std::max(widest, word));
}
