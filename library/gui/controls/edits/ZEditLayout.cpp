// The view side of ZEdit: lines broken at the text area's width (or at line feeds only), the scroll bars following
// the lines, the caret kept in view, points turned into caret positions, and the text, selection, caret and hint
// painted. Measuring walks the text in place with the edit's font: no line is copied to be measured.
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"

#include <algorithm>
#include <array>

namespace
{
// The UTF-16 units of an edit's text, which is never a literal unless empty.
const char16_t* Units(const ZString& text) { return text.Length() == 0 || text.IsLiteral() ? u"" : text.WideText(); }

// Widths of characters in the edit's font (all 0 without one).
class ZMeasure
{
public:
    explicit ZMeasure(const ZFont* font) : font_(font), face_(font != nullptr ? font->GetFace() : nullptr)
    {
        // -1 marks a code not measured yet; 0 would not do, as a character may really have no
        // width.
        narrow_.fill(-1);
    }

    int32_t Width(char16_t c) const
    {
        if (face_ == nullptr)
            return 0;
        // The codes below 256 come from a table filled as they are met: a megabyte measures in a few loads.
        if (c < 256)
        {
            int32_t& w = narrow_[c];
            if (w < 0)
                w = font_->GlyphWidth(face_->GetGlyph(font_->MapCode(c)));
            return w;
        }
        return font_->GlyphWidth(face_->GetGlyph(font_->MapCode(c)));
    }
    int32_t TextWidth(const char16_t* text, int32_t count) const
    {
        // Summed in 64 bits and capped, so a very long line cannot overflow into a negative width.
        int64_t width = 0;
        for (int32_t i = 0; i < count; ++i)
            width += Width(text[i]);
        return int32_t(std::min<int64_t>(width, INT32_MAX));
    }
    // How many characters go on a line of the width: a line feed ends the line and is counted; after a blank, a
    // tab or another control character the line may break; control characters other than the tab have no width.
    // Without a break opportunity the line ends before the character that does not fit.
    int32_t LineBreak(const char16_t* text, int32_t count, int32_t width) const
    {
        // With characters 10 wide and a width of 35, "ab cdef" gives 3: the blank sets breakAfter
        // to 3 and c would reach 40. "abcdef" also gives 3, but from i. A first character wider
        // than the width gives 0, which the caller must raise to make progress.
        int64_t running = 0;
        int32_t breakAfter = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            const char16_t c = text[i];
            if (c == u'\n')
                return i + 1;
            const int32_t w = c < 32 && c != u'\t' ? 0 : Width(c);
            if (running + w > width)
                return breakAfter >= 0 ? breakAfter : i;
            running += w;
            if (c <= 32)
                breakAfter = i + 1;
        }
        return count;
    }
    // The leading characters (up to a line feed) whose widths sum to at most width.
    int32_t CountFitting(const char16_t* text, int32_t count, int32_t width) const
    {
        // A character counts when it fits whole, so a point inside one lands before it: with
        // widths of 10, a width of 25 gives 2. A negative width gives 0.
        int64_t running = 0;
        int32_t i = 0;
        for (; i < count && text[i] != u'\n'; ++i)
        {
            running += Width(text[i]);
            if (running > width)
                break;
        }
        return i;
    }
    // At least 1, because Relayout and PositionFromPoint divide by it.
    int32_t LineHeight() const { return face_ != nullptr ? std::max(1, face_->GetLineHeight()) : 1; }

private:
    const ZFont* font_;
    ZFontFace* face_;
    mutable std::array<int32_t, 256> narrow_;
};
}  // namespace

const ZFont* ZEdit::FindFont() const
{
    auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    if (style == nullptr)
        return nullptr;
    const auto* font = dynamic_cast<const ZFont*>(style->GetFont(ZFontSlot::Control, this, GetStateBits()));
    return font != nullptr && font->HasSelectedFace() ? font : nullptr;
}

ZRect ZEdit::GetTextRect(const ZRect& rect) const
{
    // Both start as the whole rectangle, which stays the basis when there is no ZStyle. Edges are
    // inclusive: a width is right - left + 1.
    ZRect outer = rect, inner = rect;
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        style->GetClientRect(*this, outer, inner);
    // Beside the bars and the keyboard button that the side layouts dock inside the control.
    const auto width = [](const ZControl* c) { return std::max(c->GetWidth(), c->GetRequiredWidth()); };
    // The larger of actual and required width reserves room for a bar that is visible but not laid
    // out yet. With rect.right 199 and a bar 20 wide, the text ends at 179 and the bar has 180 to
    // 199.
    if (vBar_ != nullptr && vBar_->IsVisible())
        inner.right = std::min(inner.right, rect.right - width(vBar_));
    // A button at x above 0 counts as placed and the text stops one pixel before it; otherwise its
    // width is reserved at the right edge.
    if (keyButton_ != nullptr && keyButton_->IsVisible())
        inner.right =
            std::min(inner.right, keyButton_->GetX() > 0 ? keyButton_->GetX() - 1 : rect.right - width(keyButton_));
    if (hBar_ != nullptr && hBar_->IsVisible())
        inner.bottom = std::min(inner.bottom, rect.bottom - std::max(hBar_->GetHeight(), hBar_->GetRequiredHeight()));
    return inner;
}

ZString ZEdit::GetDisplayText() const
{
    if (multiLine_ || mask_ == 0)
        return text_;
    ZString shown;
    // One mask character per character of text_, so caret and selection positions are valid in
    // both strings.
    for (int32_t i = 0; i < text_.Length(); ++i)
        shown += mask_;
    return shown;
}

void ZEdit::EnsureLayout() const
{
    // Notices a change of size and nothing else; code that changes the text or the line mode has
    // to call Relayout itself.
    if (layoutWidth_ != GetEffectiveWidth() || layoutHeight_ != GetEffectiveHeight())
        const_cast<ZEdit*>(this)->Relayout();
}

void ZEdit::Relayout()
{
    // Recorded before any return, so an area too narrow for lines is not laid out again at each
    // paint but waits for another size.
    layoutWidth_ = GetEffectiveWidth();
    layoutHeight_ = GetEffectiveHeight();
    const ZMeasure measure(FindFont());
    if (!multiLine_)
    {
        const ZString shown = GetDisplayText();
        singleLineWidth_ = measure.TextWidth(Units(shown), shown.Length());
        UpdateScrollBars();
        return;
    }
    lines_.clear();
    // The bars' visibility follows the mode at once, so that the window's layout passes give them their room.
    vBar_->SetVisible(true);
    hBar_->SetVisible(!wrapLines_);
    // Taken after the bars' visibility is set, because GetTextRect leaves out the room of visible
    // bars. Below a width of 1 the line table stays empty, and GetCaretLine then returns -1.
    const ZRect area = GetTextRect(GetClientRect());
    const int32_t w = area.right - area.left + 1;
    if (w < 1)
        return;
    const char16_t* text = Units(text_);
    const int32_t length = text_.Length();
    if (length > 0)
    {
        if (wrapLines_)
        {
            // f is the start of the next line, r the number of characters left. Breaking at w - 1
            // keeps the last pixel column free for a caret at the end of a full line.
            int32_t f = 0, r = length;
            while (r >= 1)
            {
                // A character wider than the line still takes a line of its own.
                const int32_t n = std::max(1, measure.LineBreak(text + f, r, w - 1));
                const int32_t start = f;
                f += n;
                const bool feed = text[f - 1] == u'\n';
                // A feed at the very end opens one more, empty line for the caret: "ab" and a feed
                // give {0, 2} and {3, 0}.
                if (n == r && feed)
                {
                    lines_.push_back(Line{start, n - 1});
                    lines_.push_back(Line{f, 0});
                    break;
                }
                // A feed is left out of the length, while a blank at a soft break is kept. The
                // next line therefore starts at start + length after a soft break and one later
                // after a feed; GetCaretLine relies on this difference.
                lines_.push_back(Line{start, feed && f < length ? n - 1 : n});
                r -= n;
            }
        }
        else
        {
            widestLine_ = 0;
            int32_t start = 0;
            // i runs up to length itself, so that a last line without a feed behind it is closed
            // too.
            for (int32_t i = 0; i <= length; ++i)
                if (i == length || text[i] == u'\n')
                {
                    if (i == length && start == length && length > 0 && text[length - 1] == u'\n')
                        lines_.push_back(Line{length, 0});
                    else if (i < length || start < length)
                        lines_.push_back(Line{start, i - start});
                    widestLine_ = std::max(widestLine_, measure.TextWidth(text + start, i - start));
                    start = i + 1;
                }
        }
    }
    // Empty text still gets one line, which gives the caret a place and the clamp below a valid
    // upper end.
    if (lines_.empty())
        lines_.push_back(Line{0, 0});
    const int32_t count = int32_t(lines_.size());
    firstLine_ = std::max(0, std::min(firstLine_, count - 1));
    // Counts whole lines: 50 pixels at a line height of 16 make 3.
    visibleLines_ = std::max(0, (area.bottom - area.top + 1) / measure.LineHeight());
    UpdateScrollBars();
}

int32_t ZEdit::CaretX(int32_t line) const
{
    // The line must be a valid index. A caret outside it is measured at its nearer end, and the
    // result ignores the horizontal scroll.
    const Line& l = lines_[size_t(line)];
    const ZString shown = GetDisplayText();
    return ZMeasure(FindFont()).TextWidth(Units(shown) + l.start, std::clamp(caret_ - l.start, 0, l.length));
}

int32_t ZEdit::CountFittingInLine(int32_t line, int32_t widthPx) const
{
    const Line& l = lines_[size_t(line)];
    const ZString shown = GetDisplayText();
    return ZMeasure(FindFont()).CountFitting(Units(shown) + l.start, l.length, widthPx);
}

int32_t ZEdit::GetCaretLine() const
{
    if (lines_.empty())
        return -1;
    // The last line starting at or before the caret; a caret at a soft break belongs to the line above.
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), caret_,
                                        [](int32_t caret, const Line& line) { return caret < line.start; });
    auto k = int32_t(after - lines_.begin()) - 1;
    if (k < 0)
        return 0;
    if (k > 0)
    {
        const Line& above = lines_[size_t(k - 1)];
        if (caret_ - above.start <= above.length)
            return k - 1;
    }
    return k;
}

void ZEdit::UpdateScrollBars()
{
    if (!multiLine_)
    {
        vBar_->SetVisible(false);
        hBar_->SetVisible(false);
        return;
    }
    const ZRect area = GetTextRect(GetClientRect());
    hBar_->SetVisible(!wrapLines_);
    if (!wrapLines_)
    {
        // The range reaches one pixel past the widest line, room for a caret behind its last
        // character. With a widest line of 300 and right - left of 99, the page is 99 and the last
        // position 301 - 99 = 202.
        const int32_t page = std::max(1, std::min(widestLine_ + 1, area.right - area.left));
        const int32_t position = std::max(0, std::min(widestLine_ + 1 - page, offset_));
        hBar_->SetRange(0, widestLine_, position, page, false);
        hBar_->SetEnabled(widestLine_ >= page);
        // The position is read back from the bar, so that the painted offset and the bar agree.
        offset_ = hBar_->GetPosition();
    }
    vBar_->SetVisible(true);
    const int32_t count = std::max(1, int32_t(lines_.size()));
    const int32_t page = std::max(1, std::min(visibleLines_, count));
    // The last page ends with the last line: of 20 lines with 5 visible, the first one shown is at
    // most 15.
    const int32_t position = std::max(0, std::min(count - page, firstLine_));
    vBar_->SetRange(0, count - 1, position, page, false);
    vBar_->SetEnabled(page < count);
    firstLine_ = vBar_->GetPosition();
}

void ZEdit::EnsureCaretVisible()
{
    // A single line is scrolled by Paint, which adjusts offset_ itself.
    if (!multiLine_)
        return;
    const int32_t k = GetCaretLine();
    if (k < 0)
        return;
    if (k < firstLine_ || k >= firstLine_ + visibleLines_)
    {
        firstLine_ = k < firstLine_ ? k : k - visibleLines_ + 1;
        UpdateScrollBars();
        Invalidate();
    }
    if (wrapLines_)
        return;
    const ZMeasure measure(FindFont());
    const Line& line = lines_[size_t(k)];
    const int32_t x =
        measure.TextWidth(Units(text_) + line.start, std::max(0, std::min(caret_, text_.Length()) - line.start));
    const ZRect area = GetTextRect(GetClientRect());
    const int32_t w = area.right - area.left + 1;
    int32_t offset = offset_;
    // The caret takes one pixel column: at x 350 with w 100 the offset becomes 251, which puts it
    // in column 99, the last.
    if (x < offset)
        offset = x;
    else if (x >= offset + w)
        offset = std::max(x - w + 1, 0);
    if (offset != offset_)
    {
        offset_ = offset;
        UpdateScrollBars();
        Invalidate();
    }
}

int32_t ZEdit::PositionFromPoint(int32_t x, int32_t y) const
{
    // Centred text is not hit-tested; the caret keeps its position.
    if (centreText_)
        return caret_;
    const ZString shown = GetDisplayText();
    const char16_t* text = Units(shown);
    const ZRect area = GetTextRect(GetClientRect());
    const ZMeasure measure(FindFont());
    if (multiLine_)
    {
        if (lines_.empty())
            return 0;
        const int32_t h = measure.LineHeight();
        const int32_t index = std::clamp((y + h * firstLine_ - area.top) / h, 0, int32_t(lines_.size()) - 1);
        const Line& line = lines_[size_t(index)];
        return line.start + std::max(0, measure.CountFitting(text + line.start, line.length, x + offset_ - area.left));
    }
    int32_t c = std::min(offset_, shown.Length());
    int32_t along = x - area.left;
    if (along >= 0)
        return c + measure.CountFitting(text + c, shown.Length() - c, along);
    // Left of the text while dragging: the characters scrolled out come back one by one.
    for (;;)
    {
        // With c 5, widths of 10 and along -15, character 4 brings along to -5 and character 3 to
        // 5, so the result is 3. At the start of the text it stops at 0.
        const int32_t p = c - 1;
        if (c <= 1)
            return std::max(p, 0);
        along += measure.Width(text[p]);
        if (along >= 0)
            return p;
        c = p;
    }
}

void ZEdit::Paint(ZDrawer& drawer, const ZRect&) const
{
    EnsureLayout();
    const ZString shown = GetDisplayText();
    if (shown.IsEmpty() && HasSelection())
    {
        // A selection cannot outlive its text, so it is dropped here before GetSelectionRange is
        // asked for it.
        const_cast<ZEdit*>(this)->selectionEnd_ = -1;
        const_cast<ZEdit*>(this)->anchor_ = caret_;
    }
    const auto* font = drawer.GetFont(ZFontSlot::Control);
    const ZColor color = drawer.GetColor(colorIndex_);
    const ZRect area = GetTextRect(GetClientRect());
    const ZRect saved = drawer.GetClipRect();
    const ZRect clip = IntersectRect(area, saved);
    if (clip.IsEmpty() || area.IsEmpty() || font == nullptr || !font->HasSelectedFace())
        return;
    // The early return above comes before this change of the clip, so it has nothing to restore; a
    // return added below would have to.
    drawer.SetClipRect(clip);
    const ZMeasure measure(dynamic_cast<const ZFont*>(font));
    const char16_t* text = Units(shown);
    const int32_t length = shown.Length();
    const ZControl* window = GetWindow();
    const bool focused = window != nullptr && window->GetFocusControl() == this;
    const bool caretVisible = caretShown_ && !readOnly_;
    const ZColor white(0xFFFFFFFFu);
    // This pair makes b negative in both branches below, so nothing is inverted without a
    // selection.
    int32_t first = -1, last = -2;
    if (HasSelection())
        GetSelectionRange(first, last);
    // A focused empty edit comes in here for its caret and therefore shows no hint.
    if (length > 0 || focused)
    {
        const ZTextFlags centre = centreText_ ? ZTextFlags::Centre : ZTextFlags::None;
        if (multiLine_)
        {
            const int32_t h = measure.LineHeight();
            const int32_t x0 = area.left - offset_;
            int32_t y = area.top;
            bool caretTaken = false;
            // A last line that fits in part is painted too and cut by the clip rectangle.
            for (size_t i = size_t(std::max(firstLine_, 0)); i < lines_.size() && y <= clip.bottom; ++i, y += h)
            {
                const Line& line = lines_[i];
                const char16_t* start = text + line.start;
                drawer.AlignedTextOut(*font, ZRect{x0, y, area.right, area.bottom}, ZString(start, line.length),
                                      ZTextFlags::SingleLine | centre, color, ZBlendMode::AlphaBlend);
                // The inclusive selection relative to this line: for a line at 10 of length 5 and
                // a selection of 12 to 20, a is 2 and b is 4, so three characters are inverted.
                // The fill follows the text because it inverts what is already drawn.
                const int32_t a = std::max(first - line.start, 0), b = std::min(last - line.start, line.length - 1);
                if (b >= a)
                {
                    const int32_t x1 = x0 + measure.TextWidth(start, a);
                    const int32_t x2 = x1 + measure.TextWidth(start + a, b - a + 1) - 1;
                    drawer.FillRectangle(ZRect{x1, y, x2, y + h - 1}, white, ZBlendMode::Invert);
                }
                const int32_t o = caret_ - line.start;
                // At a soft break the caret matches the end of one line and the start of the next;
                // caretTaken keeps it to the first of them painted, so it is not inverted twice.
                if (!caretTaken && o >= 0 && (o <= line.length || i + 1 == lines_.size()))
                {
                    caretTaken = true;
                    if (caretVisible)
                    {
                        const int32_t x = x0 + measure.TextWidth(start, std::min(o, line.length));
                        drawer.FillRectangle(ZRect{x, y, x, y + h - 1}, white, ZBlendMode::Invert);
                    }
                }
            }
        }
        else
        {
            // The first character shown keeps the caret inside the area.
            const int32_t room = area.right - area.left;
            // A reference to the mutable offset_: the scroll position chosen while painting is the
            // one PositionFromPoint uses for later points.
            int32_t& c = offset_;
            const int32_t caret = std::min(caret_, length);
            if (singleLineWidth_ < room)
                c = 0;
            else if (caret < c)
                c = std::max(caret, 0);
            else
            {
                // Characters leave on the left until the caret fits. With room 100, widths of 10,
                // c 0 and the caret at 15, the width falls from 150 to 100 and c becomes 5.
                int32_t width = measure.TextWidth(text + c, caret - c);
                while (width > room && c < length)
                    width -= measure.Width(text[c++]);
            }
            c = std::clamp(c, 0, length);
            // One character more than fits, so that the one cut by the right edge is drawn in
            // part; the rest of a long text is not handed to the drawer.
            const int32_t visible = std::min(length - c, measure.CountFitting(text + c, length - c, room + 1) + 1);
            drawer.AlignedTextOut(*font, area, ZString(text + c, visible),
                                  ZTextFlags::SingleLine | ZTextFlags::VerticalCentre | centre, color,
                                  ZBlendMode::AlphaBlend);
            // Relative to the first character shown: a selection scrolled out on the left makes b
            // negative, one that starts before c is inverted from the left edge.
            const int32_t a = std::max(first - c, 0), b = last - c;
            if (b >= a && a < length - c)
            {
                const int32_t x1 = area.left + measure.TextWidth(text + c, a);
                const int32_t x2 = x1 + measure.TextWidth(text + c + a, std::min(b, length - c - 1) - a + 1) - 1;
                drawer.FillRectangle(ZRect{x1, area.top, std::min(x2, area.right + 1), area.bottom}, white,
                                     ZBlendMode::Invert);
            }
            if (caretVisible && caret >= c)
            {
                const int32_t x = area.left + measure.TextWidth(text + c, caret - c);
                drawer.FillRectangle(ZRect{x, area.top, x, area.bottom}, white, ZBlendMode::Invert);
            }
        }
    }
    else if (!hint_.IsEmpty())
    {
        // Without an italic font the hint is left out.
        if (const auto* hintFont = drawer.GetFont(ZFontSlot::Italic))
            drawer.AlignedTextOut(*hintFont, area, hint_,
                                  ZTextFlags::SingleLine | ZTextFlags::VerticalCentre |
                                      (centreText_ ? ZTextFlags::Centre : ZTextFlags::None),
                                  color, ZBlendMode::AlphaBlend);
    }
    drawer.SetClipRect(saved);
}
