#pragma once
// The one layout engine of every text the system measures or draws: reads characters (and inline objects) from
// a source, wraps lines at spaces, aligns lines (left, centre, right, justified) and the block (top, centre,
// bottom), and hands out one placement per item. A layout is a plain record: copy it to iterate a second time
// without measuring again; iterating allocates nothing. GUI thread only (the glyph lookups themselves are safe
// anywhere).

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>

class ZAlphaMask;
class ZFont;

// What the layout reads.
class ZTextSource
{
public:
    virtual ~ZTextSource() = default;
    virtual bool AtEnd() = 0;
    // True when the next item is a character, false for an inline object.
    virtual bool IsCharacter() = 0;
    // Takes the next character; the font it is set in (a font without face: the character takes no room).
    virtual const ZFont* NextChar(char16_t& code) = 0;
    // Takes the next inline object and gives its size in pixels.
    virtual void GetObjectSize(int32_t& width, int32_t& height) = 0;
    // Moves to an item index counted from the start.
    virtual void SetPosition(int32_t position) = 0;
};

// One text in one font.
class ZStringTextSource : public ZTextSource
{
public:
    ZStringTextSource(const ZString& text, const ZFont& font) : text_(text), font_(&font) {}
    bool AtEnd() override { return position_ >= text_.Length(); }
    bool IsCharacter() override { return true; }
    const ZFont* NextChar(char16_t& code) override
    {
        code = position_ < text_.Length() ? text_[position_] : char16_t(0);
        ++position_;
        return font_;
    }
    void GetObjectSize(int32_t& width, int32_t& height) override { width = height = 0; }
    void SetPosition(int32_t position) override { position_ = position; }

private:
    ZString text_;
    const ZFont* font_;
    int32_t position_ = 0;
};

// One result of the iteration.
struct ZGlyphPlacement
{
    bool object = false;
    int32_t x = 0;  // the mask's top-left pixel (only with a mask)
    int32_t y = 0;
    const ZAlphaMask* mask = nullptr;  // the face's cached glyph; null for spaces, missing glyphs and objects
    ZRect cell;  // the pen's advance across the line's height
};

class ZTextLayout
{
public:
    // Measures the whole text; the source must outlive the layout and its copies.
    ZTextLayout(const ZRect& rect, ZTextSource& source, ZTextFlags flags);

    // The next placement in reading order; false when the text, the lines or the rectangle's height run out.
    bool NextGlyph(ZGlyphPlacement& placement);

    int32_t GetLineCount() const { return lineCount_; }
    int32_t GetTotalHeight() const { return totalHeight_; }
    int32_t GetWidestLine() const { return widestLine_; }

    // Adds every glyph of the layout into the mask: min(255, target + coverage * (value + 1) / 256).
    void RenderToMask(ZAlphaMask& mask, uint8_t value) const;

    // Total height of the text wrapped to the width, and its widest line.
    static int32_t GetHeightForWidth(int32_t width, ZTextSource& source, ZTextFlags flags, int32_t& widest);
    // Single line: its width; otherwise the widest word.
    static int32_t GetMinimumWidth(ZTextSource& source, ZTextFlags flags);
    // The narrowest wrapping width whose height stays within the height.
    static int32_t GetWidthForHeight(int32_t height, ZTextSource& source, ZTextFlags flags);
    // The widest run of items between characters with codes up to 32.
    static int32_t GetWidestWord(ZTextSource& source);

private:
    void ResetLine();
    void MeasureLine(int64_t limit);
    void MeasureSingleLine();
    void BeginLine();
    bool NextGlyphInLine(ZGlyphPlacement& placement);

    ZRect rect_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    ZTextFlags flags_ = ZTextFlags::None;
    ZTextSource* source_ = nullptr;

    int32_t lineCount_ = 0;
    int32_t totalHeight_ = 0;
    int32_t widestLine_ = 0;

    int32_t lineIndex_ = -1;  // the line being placed; -1 before the first
    int32_t nextLineStart_ = 0;
    int32_t nextLineTop_ = 0;

    int32_t penX_ = 0;
    int32_t penY_ = 0;
    int32_t ascent_ = 0;
    int32_t lineWidth_ = 0;
    int32_t lineHeight_ = 0;
    int32_t lineHeightWithSpace_ = 0;
    int32_t fontLineHeight_ = 0;
    int32_t charsLeft_ = 0;  // items still to place
    int32_t placed_ = 0;
    int32_t consumed_ = 0;
    bool endedByNewline_ = false;
    bool endOfText_ = false;
    int32_t spaces_ = 0;
    int32_t spacesLeft_ = 0;
    int32_t extraPerChar_ = 0;
    int32_t remainder_ = 0;
};
