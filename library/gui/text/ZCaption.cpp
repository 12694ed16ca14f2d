/*
 * Measures, paints and loads captions from XML, and manages the copy-on-write storage that holds
 * them. A ZCaption forwards its calls to the ZCaptionData in its shared block, or to one static
 * set of defaults while the handle is empty; changes go through Edit, which makes the block
 * private first. Measure condenses flags, text, font, icon and borders into a Parts value, from
 * which the sizing methods and Paint work in the same order of precedence: custom painting, then
 * rich text, then plain text and icon. The rich-text factory and the standard icon names are
 * process-wide, so they must be installed before markup or XML that depends on them is loaded.
 */
#include "library/gui/text/ZCaption.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/gui/text/ZAlignedText.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/text/ZTextLayout.h"
#include "library/gui/text/rich/ZRichText.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// Returns a reference so that the setter can assign through it. The function-local static is built
// on first use, so a caption made during static initialisation elsewhere still finds the factory.
ZCaptionRichTextFactory& RichTextFactory()
{
    static ZCaptionRichTextFactory factory = &ZRichText::MakeCaptionDocument;
    return factory;
}

// Also built on first use; the list stays empty until SetStandardIconNames fills it, and every
// "icon" keyword resolves to 0 until then.
std::vector<ZString>& StandardIconNames()
{
    static std::vector<ZString> names;
    return names;
}

// The index of a keyword (ignoring case) in a list; 0 for an empty value or one outside it.
template <class Name>
int32_t CaptionKeywordIndex(const ZString& value, const Name* names, int32_t count)
{
    if (value.IsEmpty())
        return 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Wrapping the entry in a ZString lets the same template serve ZString tables and tables
        // of whatever else a ZString can be made from.
        if (value.CompareNoCase(ZString(names[i])) == 0)
            return i;
    }
    // Callers can't tell this 0 from a match on the first entry, so entry 0 of each table acts as
    // the default.
    return 0;
}

// The position in the table is the alignment value that Paint tests bit by bit: 1 left, 2 right, 4
// top, 8 bottom, and no bit for centred. "right,bottom" sits at 10, which is 2 + 8. The entries at
// 3 and 7 hold their places so that the later ones keep their values; don't reorder or remove any.
const ZString kCaptionAlignmentNames[] = {"center,center", "left,center", "right,center", "yyy",
                                          "center,top",    "left,top",    "right,top",    "xxx",
                                          "center,bottom", "left,bottom", "right,bottom"};
// The position is the index passed to SetStdBitmap, so the order matters here too.
const ZString kCaptionBitmapNames[] = {"yes", "no", "notice", "question", "exclamation"};

// The block a ZCaption's handle points to. Copy hands over the data alone, so the new block starts
// with its own count of 1 instead of inheriting the count of the source.
struct CaptionDataBlock : ZRefHandle::Block
{
    CaptionDataBlock() = default;
    explicit CaptionDataBlock(const ZCaptionData& source) : data(source) {}
    Block* Copy() const override { return new CaptionDataBlock(data); }
    ZCaptionData data;
};

// Stands in for the data of empty handles, which can then be read without allocating a block. It
// is const and shared by all of them.
const ZCaptionData& DefaultCaptionData()
{
    static const ZCaptionData data;
    return data;
}

// Swaps the top byte of the ARGB value and keeps the colour: 0xFF102030 with alpha 128 gives
// 0x80102030. The alpha replaces the old one, so callers multiply the colour's own alpha in
// beforehand.
ZColor CaptionColorWithAlpha(ZColor color, uint32_t alpha)
{
    return ZColor((color.GetARGB() & 0x00FFFFFFu) | (alpha & 255) << 24);
}
}  // namespace

void SetCaptionRichTextFactory(ZCaptionRichTextFactory factory) { RichTextFactory() = factory; }
ZCaptionRichTextFactory GetCaptionRichTextFactory() { return RichTextFactory(); }

// ---- ZCaptionData ----

struct ZCaptionData::Parts
{
    // Border of one side; the sizing methods add each twice.
    int32_t bx = 0, by = 0;
    bool text = false;  // a text with a font and at least one character
    bool textFlag = false;  // flag 1 with a font (an empty text still measures a line)
    ZString prepared;
    // May be set although its face is missing, so test text or textFlag before using it, not the
    // pointer.
    ZFont* font = nullptr;
    bool icon = false;
    ZCaptionIcon image;
    // Icon size after scaling, and the distance between icon and text. The gap is filled in even
    // when one of the two is absent, so add it only when both are present.
    int32_t iw = 0, ih = 0, gap = 0;
    bool vertical = false;  // icon above or below the text
};

// Reset calls DropPainter, which reads flags and painter_; the member initialisers in the class
// have already made them 0 and null.
ZCaptionData::ZCaptionData() { Reset(); }

// Members are listed by hand, so a new field has to be added here or copies silently fall back to
// its default. Copying the raw iconBitmap pointer is fine for an owned bitmap because ownedBitmap_
// shares ownership with the copy.
ZCaptionData::ZCaptionData(const ZCaptionData& other)
    : flags(other.flags), text(other.text), textFlags(other.textFlags), textAlpha(other.textAlpha),
      textColorIndex(other.textColorIndex), explicitColor(other.explicitColor), fontIndex(other.fontIndex),
      iconFlags(other.iconFlags), iconAlpha(other.iconAlpha), iconColorIndex(other.iconColorIndex),
      iconKind(other.iconKind), iconBitmap(other.iconBitmap), iconMask(other.iconMask), iconIndex(other.iconIndex),
      iconPosition(other.iconPosition), iconSpacing(other.iconSpacing), iconMode(other.iconMode),
      borderX(other.borderX), borderY(other.borderY), contentAlignment(other.contentAlignment),
      textCallback_(other.textCallback_), iconCallback_(other.iconCallback_), paintCallback_(other.paintCallback_),
      ownedBitmap_(other.ownedBitmap_)
{
    if (other.painter_ != nullptr)
    {
        // The flags copied above include kOwnsPainter, so the copy will delete its painter; it
        // needs a clone of its own, or both objects would delete the same one. A painter that
        // isn't owned is shared by pointer.
        if ((other.flags & kOwnsPainter) != 0)
            painter_ = other.painter_->Clone().release();
        else
            painter_ = other.painter_;
    }
    if (other.richText_)
        richText_ = other.richText_->Clone();
}

ZCaptionData::~ZCaptionData() { DropPainter(); }

// Decides by kOwnsPainter but leaves the bit as it is, so callers must run this before they change
// flags and must set the bit afresh afterwards.
void ZCaptionData::DropPainter()
{
    if ((flags & kOwnsPainter) != 0)
        delete painter_;
    painter_ = nullptr;
}

// Goes back to an empty caption, but contentAlignment, explicitColor and the stored border values
// survive. The border values no longer count, since clearing flags also clears the explicit-border
// bits and the drawer's metrics apply again.
void ZCaptionData::Reset()
{
    // Has to come before flags is zeroed, or an owned painter would no longer be recognised and
    // would leak.
    DropPainter();
    flags = 0;
    text.Reset();
    textFlags = ZTextFlags::VerticalCentre;
    textAlpha = 255;
    textColorIndex = 0;
    textCallback_ = nullptr;
    fontIndex = ZFontSlot::Control;
    iconFlags = ZFitFlags::Centre;
    iconAlpha = 255;
    iconColorIndex = 1;
    iconKind = 0;
    iconBitmap = nullptr;
    iconMask = nullptr;
    iconIndex = 0;
    iconCallback_ = nullptr;
    iconPosition = ZIconPosition::Left;
    iconSpacing = 0;
    iconMode = 0;
    paintCallback_ = nullptr;
    richText_.reset();
    ownedBitmap_.reset();
}

void ZCaptionData::SetText(const ZString& value)
{
    text = value;
    flags |= kHasText;
    // Measure and GetText prefer a callback to the stored text, so the new text would not show
    // while one is set.
    textCallback_ = nullptr;
}

// Stores the bare pointer, so the bitmap must outlive this data. The fields of other icon kinds
// keep their values; iconKind alone decides which one GetIcon reads.
void ZCaptionData::SetBitmap(const ZBitmap* bitmap)
{
    iconKind = kIconBitmap;
    iconBitmap = bitmap;
    flags |= kHasIcon;
}

void ZCaptionData::SetOwnedBitmap(std::shared_ptr<ZBitmap> bitmap)
{
    // The pointer is taken before the move below, which empties the parameter.
    SetBitmap(bitmap.get());
    ownedBitmap_ = std::move(bitmap);
}

// A colour index of -1 selects explicitColor when the mask is painted; other values are looked up
// in the drawer.
void ZCaptionData::SetIconMask(const ZAlphaMask* mask, int32_t colorIndex)
{
    iconKind = kIconMask;
    iconMask = mask;
    iconColorIndex = colorIndex;
    flags |= kHasIcon;
}

void ZCaptionData::SetStdIcon(int32_t index)
{
    iconKind = kIconStandard;
    iconIndex = index;
    flags |= kHasIcon;
}

void ZCaptionData::SetStdBitmap(int32_t index)
{
    iconKind = kIconStandardBitmap;
    iconIndex = index;
    flags |= kHasIcon;
}

// The callback runs whenever the caption is measured or painted, so it should be cheap. A null
// callback or a null result counts as having no icon.
void ZCaptionData::SetIconCallback(IconCallback callback)
{
    iconKind = kIconCallback;
    iconCallback_ = callback;
    flags |= kHasIcon;
}

// While a paint callback is set it takes precedence over a painter. It has no way to report a
// size, so the sizing methods then answer 0, or just the vertical borders in MeasureText.
void ZCaptionData::SetPaintCallback(PaintCallback callback)
{
    paintCallback_ = callback;
    flags |= kCustomPainting;
}

void ZCaptionData::SetPainter(ZCaptionPainter* painter, bool owned)
{
    // The old painter is released while flags still tells whether it was owned; the next lines
    // rewrite that bit for the new one.
    DropPainter();
    painter_ = painter;
    flags = static_cast<uint16_t>((flags | kCustomPainting) & ~kOwnsPainter);
    if (owned)
        flags |= kOwnsPainter;
}

// Builds and fills the document completely before touching this object, so a failure in the
// factory or the parser leaves the caption unchanged.
void ZCaptionData::SetRichTextFromMarkup(const ZString& markup)
{
    const ZCaptionRichTextFactory factory = RichTextFactory();
    if (factory == nullptr)
        throw ZException("Rich text captions are not available.");
    std::unique_ptr<ZCaptionRichText> document = factory();
    if (!document)
        throw ZException("Rich text captions are not available.");
    document->SetSingleLine(HasAnyFlag(textFlags, ZTextFlags::SingleLine));
    document->SetMarkup(markup);  // a bad markup throws before the data changes
    // Saved because Reset puts textFlags back to its default; the single-line choice is the one
    // text flag that carries over to the rich caption.
    const ZTextFlags singleLine = textFlags & ZTextFlags::SingleLine;
    Reset();
    textFlags = (textFlags & ~ZTextFlags::SingleLine) | singleLine;
    flags |= kRichText;
    richText_ = std::move(document);
}

// Replaces all earlier content. A null document is accepted: the caption then measures as its
// borders alone and paints nothing.
void ZCaptionData::SetRichText(std::unique_ptr<ZCaptionRichText> document)
{
    Reset();
    flags |= kRichText;
    richText_ = std::move(document);
}

// The flag bits, not the values, mark a border as explicit, so SetBorders(0, 0) really gives no
// border, whereas a caption without the bits uses the drawer's metrics.
void ZCaptionData::SetBorders(int16_t horizontal, int16_t vertical)
{
    borderX = horizontal;
    borderY = vertical;
    flags |= kExplicitBorderX | kExplicitBorderY;
}

int32_t ZCaptionData::GetBorderX(ZDrawer& drawer) const
{
    return (flags & kExplicitBorderX) != 0 ? borderX : drawer.GetMetric(2);
}

int32_t ZCaptionData::GetBorderY(ZDrawer& drawer) const
{
    return (flags & kExplicitBorderY) != 0 ? borderY : drawer.GetMetric(3);
}

ZString ZCaptionData::PrepareText(const ZString& value)
{
    ZString result = value;
    int32_t at = result.Find(ZString(" # "), 0);
    while (at >= 0)
    {
        result.ReplaceRange(at, 3, ZString(" "));
        // Searches again from the blank just written, since it can start the next match: "a # # b"
        // becomes "a # b" and then "a b".
        at = result.Find(ZString(" # "), at);
    }
    return result;
}

// Resolves the icon for the current drawer and sets at most one of the two pointers. An unknown
// kind gives an empty icon, which Measure treats as no icon.
ZCaptionIcon ZCaptionData::GetIcon(const ZCaption& caption, ZDrawer& drawer) const
{
    ZCaptionIcon icon;
    switch (iconKind)
    {
    case kIconBitmap:
        icon.bitmap = iconBitmap;
        break;
    case kIconMask:
        icon.mask = iconMask;
        break;
    case kIconStandard:
        icon.mask = drawer.GetStdIcon(iconIndex);
        break;
    case kIconStandardBitmap:
        icon.bitmap = drawer.GetStdBitmap(iconIndex);
        break;
    case kIconCallback:
        icon.bitmap = iconCallback_ != nullptr ? iconCallback_(caption, drawer) : nullptr;
        break;
    default:
        break;
    }
    return icon;
}

// Gathers what the sizing methods and Paint share. It fetches text and icon anew on each call, so
// callbacks run again each time; a Paint with an alignment other than 5 measures three times, once
// itself and once in each of the two sizing methods it calls.
ZCaptionData::Parts ZCaptionData::Measure(const ZCaption& caption, ZDrawer& drawer) const
{
    Parts parts;
    parts.bx = GetBorderX(drawer);
    parts.by = GetBorderY(drawer);
    if ((flags & kHasText) != 0)
    {
        // A slot that doesn't yield a ZFont with a face leaves text and textFlag false, and the
        // caption is laid out as if it had no text.
        parts.font = const_cast<ZFont*>(dynamic_cast<const ZFont*>(drawer.GetFont(fontIndex)));
        if (parts.font != nullptr && parts.font->GetFace() != nullptr)
        {
            ZString raw;
            if (textCallback_ != nullptr)
                textCallback_(raw, caption);
            else
                raw = text;
            parts.prepared = PrepareText(raw);
            parts.textFlag = true;
            parts.text = !parts.prepared.IsEmpty();
        }
    }
    if ((flags & kHasIcon) != 0)
    {
        parts.image = GetIcon(caption, drawer);
        // Bitmap and mask are cast to their common base so that size, flags and density can be
        // read in one way.
        const ZBitmapBase* raster = parts.image.bitmap != nullptr ? static_cast<const ZBitmapBase*>(parts.image.bitmap)
                                                                  : static_cast<const ZBitmapBase*>(parts.image.mask);
        if (raster != nullptr)
        {
            parts.icon = true;
            parts.iw = raster->GetWidth();
            parts.ih = raster->GetHeight();
            if ((raster->GetFlags() & ZBitmapBase::kScalable) != 0)
            {
                // Scalable rasters hold more pixels than they cover, by the density factor. If the
                // drawer scales a width of 32 to 48 and the density is 2, the icon takes 24. The
                // lower bound of 1 avoids a division by zero.
                const int32_t divisor = std::max<int32_t>(raster->GetPixelDensity(), 1);
                parts.iw = static_cast<int32_t>(drawer.ScaleX(parts.iw) / divisor);
                parts.ih = static_cast<int32_t>(drawer.ScaleY(parts.ih) / divisor);
            }
        }
    }
    parts.vertical = iconPosition == ZIconPosition::Below || iconPosition == ZIconPosition::Above;
    // The drawer's metric is a minimum: iconSpacing can widen the gap but not narrow it. With a
    // metric of 4, a spacing of 2 gives 4 and a spacing of 10 gives 10.
    parts.gap = std::max(iconSpacing, drawer.GetMetric(parts.vertical ? 1 : 0));
    return parts;
}

// Finds by bisection the narrowest width at which the document is no taller than height, relying
// on the height not growing as the width grows. Callers check richText_ for null first.
int32_t ZCaptionData::RichWidthForHeight(ZDrawer& drawer, int32_t height) const
{
    ZCaptionRichText& document = *richText_;
    int32_t low = document.GetMinimumWidth(drawer, fontIndex);
    int32_t high = document.GetUnlimitedWidth(drawer, fontIndex);
    if (high - low <= 1)
        return high;
    // low counts as too narrow and high as wide enough. With a minimum of 40, an unlimited width
    // of 48 and a document that fits from 43 on, it tries 44 (fits), 42 (too tall) and 43 (fits),
    // then stops with 43. The starting high is not tested, so it is the answer when no probe fits.
    while (high - low > 1)
    {
        const int32_t mid = low + (high - low) / 2;
        int32_t widest = 0;
        if (document.GetHeightForWidth(drawer, fontIndex, mid, widest) > height)
            low = mid;
        else
            high = mid;
    }
    return high;
}

// Wraps the content to the width and returns the height with borders; widest receives the width
// actually used, also with borders. Both width and result are outer sizes, so the borders come off
// before the layout and go back on afterwards.
int32_t ZCaptionData::GetHeightForWidth(const ZCaption& caption, ZDrawer& drawer, int32_t width, int32_t& widest) const
{
    widest = 0;
    const Parts p = Measure(caption, drawer);
    const int32_t innerWidth = width - 2 * p.bx;
    if ((flags & kCustomPainting) != 0)
    {
        // A paint callback can't be asked for its size, and without a painter there is nobody to
        // ask; 0 makes Paint keep the whole rectangle.
        if (paintCallback_ != nullptr || painter_ == nullptr)
            return 0;
        int32_t painterWidth = 0;
        const int32_t height = painter_->GetHeightForWidth(caption, drawer, innerWidth, painterWidth);
        widest = painterWidth + 2 * p.bx;
        return height + 2 * p.by;
    }
    if ((flags & kRichText) != 0)
    {
        if (!richText_)
            return 2 * p.by;
        int32_t elementWidest = 0;
        const int32_t height = richText_->GetHeightForWidth(drawer, fontIndex, innerWidth, elementWidest);
        widest = elementWidest + 2 * p.bx;
        return height + 2 * p.by;
    }
    int32_t height = 0;
    int32_t out = 0;
    if (p.text)
    {
        ZStringTextSource source(p.prepared, *p.font);
        int32_t textWidest = 0;
        if (!p.icon)
        {
            height = ZTextLayout::GetHeightForWidth(innerWidth, source, textFlags, textWidest);
            out = textWidest;
        }
        else if (p.vertical)
        {
            height = ZTextLayout::GetHeightForWidth(innerWidth, source, textFlags, textWidest) + p.gap + p.ih;
            out = std::max(p.iw, textWidest);
        }
        else
        {
            // The icon and the gap take their share first. For width 100, border 4, icon 16 and
            // gap 4, the inner width is 92 and the text wraps at 72; if its widest line is 60, the
            // content is 80 wide and widest becomes 88.
            height = std::max(p.ih,
                              ZTextLayout::GetHeightForWidth(innerWidth - p.iw - p.gap, source, textFlags, textWidest));
            out = p.iw + p.gap + textWidest;
        }
    }
    else if (p.icon)
    {
        height = p.ih;
        out = p.iw;
    }
    widest = out + 2 * p.bx;
    return height + 2 * p.by;
}

// The counterpart of GetHeightForWidth: the width, borders included, at which the content fits the
// given outer height.
int32_t ZCaptionData::GetWidthForHeight(const ZCaption& caption, ZDrawer& drawer, int32_t height) const
{
    const Parts p = Measure(caption, drawer);
    const int32_t innerHeight = height - 2 * p.by;
    if ((flags & kCustomPainting) != 0)
    {
        if (paintCallback_ != nullptr || painter_ == nullptr)
            return 0;
        return painter_->GetWidthForHeight(caption, drawer, innerHeight) + 2 * p.bx;
    }
    if ((flags & kRichText) != 0)
        return (richText_ ? RichWidthForHeight(drawer, innerHeight) : 0) + 2 * p.bx;
    int32_t width = 0;
    if (p.text)
    {
        ZStringTextSource source(p.prepared, *p.font);
        // An icon above or below takes its height and the gap away from the text's height, while
        // one at the side leaves the text the full height and adds to the width.
        if (!p.icon)
            width = ZTextLayout::GetWidthForHeight(innerHeight, source, textFlags);
        else if (p.vertical)
            width = std::max(p.iw, ZTextLayout::GetWidthForHeight(innerHeight - p.ih - p.gap, source, textFlags));
        else
            width = p.iw + p.gap + ZTextLayout::GetWidthForHeight(innerHeight, source, textFlags);
    }
    else if (p.icon)
    {
        width = p.iw;
    }
    return width + 2 * p.bx;
}

// The height without wrapping to a width: text is measured as it stands, and rich text reports its
// natural height.
int32_t ZCaptionData::GetHeight(const ZCaption& caption, ZDrawer& drawer) const
{
    const Parts p = Measure(caption, drawer);
    if ((flags & kCustomPainting) != 0)
    {
        if (paintCallback_ != nullptr || painter_ == nullptr)
            return 0;
        return painter_->GetHeight(caption, drawer) + 2 * p.by;
    }
    if ((flags & kRichText) != 0)
        return (richText_ ? richText_->GetNaturalHeight(drawer, fontIndex) : 0) + 2 * p.by;
    int32_t textHeight = 0;
    if (p.text)
    {
        int32_t textWidth = 0;
        p.font->MeasureText(p.prepared, textWidth, textHeight);
    }
    int32_t height = textHeight;
    // Without text the icon counts alone and the gap is left out; stacked heights add up, side by
    // side the taller one wins.
    if (p.icon)
        height = !p.text ? p.ih : p.vertical ? p.ih + p.gap + textHeight : std::max(p.ih, textHeight);
    return height + 2 * p.by;
}

// The narrowest width the content can take. Text beside an icon adds icon and gap to its own
// minimum, stacked text needs just the wider of the two.
int32_t ZCaptionData::GetMinimumWidth(const ZCaption& caption, ZDrawer& drawer) const
{
    const Parts p = Measure(caption, drawer);
    if ((flags & kCustomPainting) != 0)
    {
        if (paintCallback_ != nullptr || painter_ == nullptr)
            return 0;
        return painter_->GetMinimumWidth(caption, drawer) + 2 * p.bx;
    }
    if ((flags & kRichText) != 0)
        return (richText_ ? richText_->GetMinimumWidth(drawer, fontIndex) : 0) + 2 * p.bx;
    int32_t textWidth = 0;
    if (p.text)
    {
        ZStringTextSource source(p.prepared, *p.font);
        textWidth = ZTextLayout::GetMinimumWidth(source, textFlags);
    }
    int32_t width = textWidth;
    if (p.icon)
        width = !p.text ? p.iw : p.vertical ? std::max(p.iw, textWidth) : p.iw + textWidth + p.gap;
    return width + 2 * p.bx;
}

// The natural size, without a width or height to fit into. Unlike the other sizing methods it
// works from textFlag, so a caption with an empty text still gets the height of one line.
void ZCaptionData::MeasureText(const ZCaption& caption, ZDrawer& drawer, int32_t& width, int32_t& height) const
{
    width = height = 0;
    const Parts p = Measure(caption, drawer);
    if ((flags & kCustomPainting) != 0)
    {
        if (paintCallback_ == nullptr && painter_ != nullptr)
            painter_->Measure(caption, drawer, width, height);
    }
    else if ((flags & kRichText) != 0)
    {
        if (richText_)
        {
            height = richText_->GetNaturalHeight(drawer, fontIndex);
            width = RichWidthForHeight(drawer, height);
        }
    }
    else if (p.textFlag)
    {
        // textFlag guarantees that both the font and its face exist, so neither is checked again.
        int32_t tw = 0, th = p.font->GetFace()->GetLineHeight();
        if (p.text)
            p.font->MeasureText(p.prepared, tw, th);
        width = tw;
        height = th;
        if (p.icon && p.vertical)
        {
            width = std::max(p.iw, tw);
            height = p.ih + p.gap + th;
        }
        else if (p.icon)
        {
            width = p.iw + p.gap + tw;
            height = std::max(p.ih, th);
        }
    }
    else if (p.icon)
    {
        width = p.iw;
        height = p.ih;
    }
    // Content without width gets no horizontal border, but the vertical border is added in any
    // case: an empty text with a 12-pixel line and a border of 3 reports 0 by 18.
    if (width > 0)
        width += 2 * p.bx;
    height += 2 * p.by;
}

// Follows the same precedence as painting. A paint callback or an icon alone can't wrap; plain
// text can unless it is marked single-line.
bool ZCaptionData::CanWrap() const
{
    if ((flags & kCustomPainting) != 0)
        return paintCallback_ == nullptr && painter_ != nullptr && painter_->CanWrap();
    if ((flags & kRichText) != 0)
        return richText_ && richText_->CanWrap();
    if ((flags & kHasText) != 0)
        return !HasAnyFlag(textFlags, ZTextFlags::SingleLine);
    return false;
}

// Rectangles include their right and bottom edges, hence the + 1 and - 1 terms. A 16-pixel icon in
// a part from 0 to 19 starts at 2 and ends at 17.
void ZCaptionData::PaintIcon(ZDrawer& drawer, const ZCaptionIcon& icon, const ZRect& part, int32_t iconWidth,
                             int32_t iconHeight, uint8_t alpha) const
{
    // Centred in its part at its measured size (the fitting painters of the composite drawing operations take
    // over here once they exist).
    const int32_t left = part.left + (part.right - part.left + 1 - iconWidth) / 2;
    const int32_t top = part.top + (part.bottom - part.top + 1 - iconHeight) / 2;
    const ZRect placed{left, top, left + iconWidth - 1, top + iconHeight - 1};
    if (icon.bitmap != nullptr)
    {
        // Multiplies two alphas of 0 to 255. Adding 1 before the shift lets an opaque colour leave
        // the other alpha unchanged: 255 * 256 >> 8 is 255, and a colour alpha of 127 gives 255 *
        // 128 >> 8 = 127.
        const uint32_t bitmapAlpha = (uint32_t(alpha) * (uint32_t(drawer.GetColor(1).GetAlpha()) + 1)) >> 8;
        const ZBitmap& bitmap = *icon.bitmap;
        drawer.StretchBlt(placed, bitmap, ZRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1},
                          static_cast<uint8_t>(bitmapAlpha), ZBlendMode::AlphaBlend);
    }
    else if (icon.mask != nullptr)
    {
        // Index -1 selects the same explicitColor that the text uses for its own index of -1.
        const ZColor color = iconColorIndex == -1 ? explicitColor : drawer.GetColor(iconColorIndex);
        const uint32_t maskAlpha = (uint32_t(alpha) * (uint32_t(color.GetAlpha()) + 1)) >> 8;
        drawer.AlphaMaskByValue(placed, *icon.mask, ZPoint{0, 0}, CaptionColorWithAlpha(color, maskAlpha),
                                ZBlendMode::AlphaBlend);
    }
}

// Places a content box in the rectangle, takes off the borders, clips and draws. The work happens
// in a lambda, so the early returns below leave just the lambda.
void ZCaptionData::Paint(const ZCaption& caption, ZDrawer& drawer, const ZRect& rect, int32_t alignmentOverride,
                         uint8_t alpha) const
{
    ZContainExceptions(
        "ZCaptionData::Paint",
        [&]
        {
            const Parts p = Measure(caption, drawer);
            const ZColor baseColor = textColorIndex == -1 ? explicitColor : drawer.GetColor(textColorIndex);
            // Combines the colour's alpha, the caption's textAlpha and the alpha of this call,
            // again adding 1 so that 255 is neutral. An opaque colour with 128 and 128 gives 128
            // after the first step and 129 * 128 >> 8 = 64 after the second.
            const uint32_t textAlphaValue =
                (((((uint32_t(baseColor.GetAlpha()) + 1) * textAlpha) >> 8) + 1) * alpha) >> 8;
            const ZColor textColor = CaptionColorWithAlpha(baseColor, textAlphaValue);
            const auto iconAlphaValue = static_cast<uint8_t>(((uint32_t(alpha) + 1) * iconAlpha) >> 8);

            ZRect box = rect;
            const int32_t alignment = alignmentOverride >= 0 ? alignmentOverride : contentAlignment;
            // 5 is left plus top, which keeps the whole rectangle, so the costly measuring is
            // skipped; the text flags then place the text within it.
            if (alignment != 5)
            {
                const int32_t w = rect.right - rect.left + 1, height = rect.bottom - rect.top + 1;
                int32_t widest = 0;
                // Height first at the full width, then the width needed for that height, which
                // shrinks the box around wrapped text. Both include the borders that are taken off
                // further down.
                const int32_t h = GetHeightForWidth(caption, drawer, w, widest);
                const int32_t v = GetWidthForHeight(caption, drawer, h);
                // A size below 1, as with a paint callback, means there is nothing to align, and
                // the box stays the whole rectangle.
                if (h >= 1 && v >= 1)
                {
                    // Bit 1 keeps the full width; otherwise bit 2 moves the box to the right and
                    // no bit centres it. In a rectangle from 0 to 99 with content 60 wide, right
                    // gives 40 to 99 and centred gives 20 to 79. The min keeps oversized content
                    // within the rectangle.
                    if ((alignment & 1) == 0)
                    {
                        const int32_t boxWidth = std::min(v, w);
                        if ((alignment & 2) != 0)
                            box.left = rect.right - boxWidth + 1;
                        else
                            box.left = rect.left + (w - boxWidth) / 2;
                        box.right = box.left + boxWidth - 1;
                    }
                    // The same scheme vertically, with bit 4 for the full height and bit 8 for the
                    // bottom.
                    if ((alignment & 4) == 0)
                    {
                        const int32_t boxHeight = std::min(h, height);
                        if ((alignment & 8) != 0)
                            box.top = rect.bottom - boxHeight + 1;
                        else
                            box.top = rect.top + (height - boxHeight) / 2;
                        box.bottom = box.top + boxHeight - 1;
                    }
                }
            }
            box.left += p.bx;
            box.right -= p.bx;
            box.top += p.by;
            box.bottom -= p.by;

            // Clips to the full rectangle rather than the inner box, so drawing may reach into the
            // borders but not beyond the caption.
            const ZClipRectGuard clip(drawer, rect, true);
            if (clip.IsEmpty())
                return;
            if ((flags & kCustomPainting) != 0)
            {
                // The custom drawer receives the combined text alpha, including that of the text
                // colour, and has to apply it itself.
                if (paintCallback_ != nullptr)
                    paintCallback_(caption, drawer, box, static_cast<uint8_t>(textAlphaValue));
                else if (painter_ != nullptr)
                    painter_->Paint(caption, drawer, box, static_cast<uint8_t>(textAlphaValue));
                return;
            }
            if ((flags & kRichText) != 0)
            {
                if (!richText_)
                    return;
                // An explicit colour is passed on with its combined alpha; any other index gives
                // the drawer's colour 0. That colour also replaces one whose alpha comes out as 0.
                ZColor richColor = textColorIndex == -1 ? textColor : drawer.GetColor(0);
                if (richColor.GetAlpha() == 0)
                    richColor = drawer.GetColor(0);
                richText_->Paint(drawer, box, fontIndex == ZFontSlot::Control ? ZFontSlot::Normal : fontIndex,
                                 richColor);
                return;
            }
            if (p.text && p.icon)
            {
                // Both parts start as the whole box, and each case trims one edge of each. With
                // the icon at the left, a box from 0 to 99, icon width 16 and gap 4, the icon gets
                // 0 to 15 and the text 20 to 99; the other dimension stays full so that each can
                // be aligned in it.
                ZRect textPart = box, iconPart = box;
                switch (iconPosition)
                {
                case ZIconPosition::Right:
                    textPart.right = box.right - p.gap - p.iw;
                    iconPart.left = box.right - p.iw + 1;
                    break;
                case ZIconPosition::Left:
                    textPart.left = box.left + p.iw + p.gap;
                    iconPart.right = box.left + p.iw - 1;
                    break;
                case ZIconPosition::Below:
                    textPart.bottom = box.bottom - p.ih - p.gap;
                    iconPart.top = box.bottom - p.ih + 1;
                    break;
                case ZIconPosition::Above:
                    textPart.top = box.top + p.ih + p.gap;
                    iconPart.bottom = box.top + p.ih - 1;
                    break;
                default:
                    // A position outside the four known ones draws neither text nor icon.
                    return;
                }
                AlignedTextOutWithShadow(drawer, *p.font, textPart, p.prepared, textFlags, textColor,
                                         ZBlendMode::AlphaBlend);
                PaintIcon(drawer, p.image, iconPart, p.iw, p.ih, iconAlphaValue);
                return;
            }
            if (p.text)
            {
                AlignedTextOutWithShadow(drawer, *p.font, box, p.prepared, textFlags, textColor,
                                         ZBlendMode::AlphaBlend);
                return;
            }
            if (p.icon)
                PaintIcon(drawer, p.image, box, p.iw, p.ih, iconAlphaValue);
        });
}

ZString ZCaptionData::GetStandardIconName(int32_t index)
{
    const std::vector<ZString>& names = StandardIconNames();
    return index >= 0 && index < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(index)] : ZString();
}

// Replaces the whole list; a count of 0 or less empties it. Captions store the index and not the
// name, so ones loaded earlier keep their number even if the new list gives it another meaning.
void ZCaptionData::SetStandardIconNames(const ZString* names, int32_t count)
{
    StandardIconNames().assign(names, names + std::max(count, 0));
}

// Attributes that are absent leave their fields alone, while a present but empty or unknown
// keyword selects entry 0: alignment="" centres the content instead of keeping the default of 5.
void ZCaptionData::LoadFromXML(ZXMLNode& node)
{
    // Markup excludes text, icon and bitmap. It must be handled first because it resets the data,
    // which would wipe a font, border or spacing read before it. Bad markup throws here, before
    // any other attribute is applied.
    if (node.FindAttribute("stml") != nullptr)
    {
        SetRichTextFromMarkup(node.GetAttributeText("stml", ZString()));
    }
    else
    {
        if (node.FindAttribute("text") != nullptr)
            SetText(node.GetAttributeText("text", ZString()));
        // The icon wins when both attributes are given, since a caption has just one icon kind.
        if (node.FindAttribute("icon") != nullptr)
        {
            const std::vector<ZString>& names = StandardIconNames();
            SetStdIcon(CaptionKeywordIndex(node.GetAttributeText("icon", ZString()), names.data(),
                                           static_cast<int32_t>(names.size())));
        }
        else if (node.FindAttribute("bitmap") != nullptr)
        {
            SetStdBitmap(CaptionKeywordIndex(node.GetAttributeText("bitmap", ZString()), kCaptionBitmapNames,
                                             static_cast<int32_t>(std::size(kCaptionBitmapNames))));
        }
    }
    if (node.FindAttribute("font") != nullptr)
    {
        fontIndex =
            ZFontSlot(CaptionKeywordIndex(node.GetAttributeText("font", ZString()), kFontSlotNames, kFontSlotCount));
    }
    if (node.FindAttribute("alignment") != nullptr)
    {
        contentAlignment = static_cast<uint8_t>(
            CaptionKeywordIndex(node.GetAttributeText("alignment", ZString()), kCaptionAlignmentNames,
                                static_cast<int32_t>(std::size(kCaptionAlignmentNames))));
    }
    if (const ZVariant* attribute = node.FindAttribute("borderx"))
    {
        borderX = static_cast<int16_t>(attribute->ToInt32());
        flags |= kExplicitBorderX;
    }
    if (const ZVariant* attributeValue = node.FindAttribute("bordery"))
    {
        borderY = static_cast<int16_t>(attributeValue->ToInt32());
        flags |= kExplicitBorderY;
    }
    if (const ZVariant* attribute = node.FindAttribute("spacebetweentextandbitmap"))
        iconSpacing = attribute->ToInt32();
}

// ---- ZRefHandle ----

ZRefHandle::ZRefHandle(const ZRefHandle& other) : block_(other.block_)
{
    // Relaxed order is enough for taking a reference: the source handle already keeps the block
    // alive, and no data is published by the increment.
    if (block_ != nullptr)
        block_->count.fetch_add(1, std::memory_order_relaxed);
}

ZRefHandle& ZRefHandle::operator=(const ZRefHandle& other)
{
    if (other.block_ != nullptr)
        other.block_->count.fetch_add(1, std::memory_order_relaxed);
    Release();
    block_ = other.block_;
    return *this;
}

ZRefHandle::~ZRefHandle() { Release(); }

// The handle is emptied before the block can be destroyed, so code run by the destructor doesn't
// find a pointer to a dying block.
void ZRefHandle::Release() noexcept
{
    Block* block = block_;
    block_ = nullptr;
    // fetch_sub returns the count before the decrement, so an old value of 1 marks the last owner.
    // acq_rel makes the other threads' earlier use of the block complete before it is deleted.
    if (block != nullptr && block->count.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
        delete block;
}

// A snapshot that other threads may outdate at once; 0 means the handle is empty.
int32_t ZRefHandle::GetShareCount() const
{
    return block_ != nullptr ? block_->count.load(std::memory_order_acquire) : 0;
}

void ZRefHandle::MakeUniqueBlock(Block* (*create)())
{
    if (block_ == nullptr)
    {
        block_ = create();
        return;
    }
    if (block_->count.load(std::memory_order_acquire) > 1)
    {
        // Copied before the reference is given up, so the source is still alive and an exception
        // from Copy leaves the handle as it was. If the other owners let go in the meantime, the
        // copy is merely superfluous.
        Block* copy = block_->Copy();
        Release();
        block_ = copy;
    }
}

// ---- ZCaption ----

ZCaption::ZCaption(const ZString& text, ZTextFlags textFlags)
{
    ZCaptionData& data = Edit();
    data.SetText(text);
    data.textFlags = textFlags;
}

ZCaption::ZCaption(const ZFormatter& text, ZTextFlags textFlags) : ZCaption(text.GetText(), textFlags) {}

ZCaption ZCaption::ZCaptionFromTextAndIcon(const ZString& text, int32_t standardIcon, ZIconPosition iconPosition)
{
    ZCaption caption;
    ZCaptionData& data = caption.Edit();
    data.SetText(text);
    data.SetStdIcon(standardIcon);
    data.iconPosition = iconPosition;
    return caption;
}

ZCaption ZCaption::ZCaptionFromStdIcon(int32_t index, uint8_t mode)
{
    ZCaption caption;
    ZCaptionData& data = caption.Edit();
    data.SetStdIcon(index);
    data.iconMode = mode;
    return caption;
}

ZCaption ZCaption::ZCaptionFromStdBitmap(int32_t index, uint8_t pictureAlignment)
{
    ZCaption caption;
    ZCaptionData& data = caption.Edit();
    data.SetStdBitmap(index);
    data.iconFlags = ZFitFlags(pictureAlignment);
    return caption;
}

ZCaption ZCaption::ZCaptionFromBitmap(const ZBitmap* bitmap, uint8_t pictureAlignment)
{
    ZCaption caption;
    ZCaptionData& data = caption.Edit();
    data.SetBitmap(bitmap);
    data.iconFlags = ZFitFlags(pictureAlignment);
    return caption;
}

ZCaption ZCaption::ZCaptionFromControl(std::unique_ptr<ZCaptionRichText> document)
{
    ZCaption caption;
    caption.Edit().SetRichText(std::move(document));
    return caption;
}

// The cast relies on MakeUnique creating blocks of this type for captions. The reference may point
// into a shared block, so fetch it again after an Edit, which can move this caption to a new one.
const ZCaptionData& ZCaption::Data() const
{
    return block_ != nullptr ? static_cast<const CaptionDataBlock*>(block_)->data : DefaultCaptionData();
}

void ZCaption::MakeUnique()
{
    MakeUniqueBlock([]() -> Block* { return new CaptionDataBlock; });
}

// Don't keep the reference across a copy of the caption: the copy shares the block, and a later
// write through the old reference would change both.
ZCaptionData& ZCaption::Edit()
{
    MakeUnique();
    return static_cast<CaptionDataBlock*>(block_)->data;
}

// Leaves textFlags and a text callback in place; while a callback is set, it still supplies the
// text that is shown.
void ZCaption::SetText(const ZString& text)
{
    ZCaptionData& data = Edit();
    data.text = text;
    data.flags |= ZCaptionData::kHasText;
}

// Returns the text as stored or computed, without PrepareText, so any " # " is still in it.
ZString ZCaption::GetText() const
{
    const ZCaptionData& data = Data();
    if (data.GetTextCallback() != nullptr)
    {
        ZString text;
        data.GetTextCallback()(text, *this);
        return text;
    }
    return data.text;
}
