/*
 * Shows a value's steps, or items from a description, as cells and keeps one of them selected. The
 * index sits behind selection_, which points to the control's own integer or a bound one. Clicks,
 * arrow keys and restored window state write it and pass it to the value as a step;
 * InvalidateValue brings the value's step back. Loading fills the items before it clamps the
 * index, because the clamp depends on their count. Painting and hit tests both take their cells
 * from CellRect, so they agree.
 */
#include "library/gui/controls/selectors/ZItemListControl.h"

#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/gui/styles/ZStyle.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>

namespace
{
// The selection's second gradient colour: lighter or darker by g, as the colour's brightest channel allows.
ZColor ShadeBy(ZColor color, int32_t g)
{
    const int32_t r = color.GetRed(), gr = color.GetGreen(), b = color.GetBlue();
    const int32_t m = std::max({r, gr, b});
    int32_t nr = 0, ng = 0, nb = 0;
    // All channels scale by one ratio, which keeps the hue: (200, 100, 50) with g 40 has m 200 and
    // becomes (160, 80, 40). Once g reaches m the result stays black.
    if (m >= 128)
    {
        if (g < m)
        {
            nr = r * (m - g) / m;
            ng = gr * (m - g) / m;
            nb = b * (m - g) / m;
        }
    }
    else if (m == 0)
        nr = ng = nb = std::clamp(g, 0, 255);
    else
    {
        // The brightest channel rises to top and the others follow in proportion: (100, 50, 0)
        // with g 40 gives (140, 70, 0). Black has no proportions and would divide by zero, hence
        // the grey branch before this one.
        const int32_t top = std::clamp(m + g, 0, 255);
        nr = r * top / m;
        ng = gr * top / m;
        nb = b * top / m;
    }
    return ZColor((color.GetARGB() & 0xFF000000u) | uint32_t(std::clamp(nr, 0, 255)) << 16 |
                  uint32_t(std::clamp(ng, 0, 255)) << 8 | uint32_t(std::clamp(nb, 0, 255)));
}
}  // namespace

ZItemListControl::ZItemListControl(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned,
                                   bool loadItems)
    : ZValueControl(parent, name, value, valueOwned, nullptr, false)
{
    SetControlType(ZControlType::Selector);
    SetFocusable(true);
    if (value != nullptr && loadItems)
        LoadFromParameter(*value);
}

// Appends to the items already there, so a caller that replaces the list clears it first, as
// SetValueObject does. Steps beyond kMaxItems get no cell.
void ZItemListControl::LoadFromParameter(const ZBoundValue& value)
{
    const int32_t count = std::min(value.GetStepCount(), kMaxItems);
    for (int32_t j = 0; j < count; ++j)
    {
        const ZCaptionText text = value.GetStepCaption(j);
        AddItem(ZCaption(text.text, ZTextFlags(uint8_t(text.type))));
    }
    *selection_ = Clamped(GetCurrentStep());
}

void ZItemListControl::LoadFromXML(const ZXMLNode& node)
{
    ZCaptionControl::LoadFromXML(node);
    // The value types read their elements through the non-const lookups; they leave the tree as it is.
    if (ZXMLNode* child = node.FindSubItem(ZString("value")))
        SetValueObject(ZGUIFactory::Get().FindValueType(*child).release(), true);
    // Items supplied by the value win: the "item" children are read only while the list is still
    // empty.
    if (items_.empty())
        for (const ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
        {
            if (!child->IsNamed(ZString("item")) || GetItemCount() >= kMaxItems)
                continue;
            ZCaption caption(ZString(), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
            // Reading only: the caption's loader takes the node by its non-const lookups' type.
            caption.LoadFromXML(const_cast<ZXMLNode&>(*child));
            AddItem(caption);
        }
    *selection_ = Clamped(*selection_);
    LayOutCells();
}

void ZItemListControl::AddItem(const ZCaption& caption)
{
    Item item;
    item.caption = caption;
    item.caption.Edit().contentAlignment = 0;  // centred both ways
    items_.push_back(std::move(item));
}

void ZItemListControl::ClearItems()
{
    items_.clear();
    items_.shrink_to_fit();
    // The old hover index could point past the emptied list. The selection is left alone; the next
    // load clamps it.
    hover_ = -1;
}

void ZItemListControl::SetValueObject(ZBoundValue* value, bool owned)
{
    // The old captions describe the old value's steps, so they go before new ones are appended. A
    // null value leaves the list empty.
    ClearItems();
    ZValueControl::SetValueObject(value, owned);
    if (value != nullptr)
        LoadFromParameter(*value);
    LayOutCells();
    Invalidate();
}

void ZItemListControl::BindSelection(int32_t* selection)
{
    selection_ = selection != nullptr ? selection : &ownSelection_;
    Invalidate();
}

int32_t ZItemListControl::Clamped(int32_t index) const
{
    if ((listFlags_ & kUnclamped) != 0)
        return index;
    // An empty list needs its own case, since std::clamp with bounds 0 and -1 is undefined. With 4
    // items, index 9 becomes 3 and -2 becomes 0.
    return items_.empty() ? 0 : std::clamp(index, 0, GetItemCount() - 1);
}

void ZItemListControl::Select(int32_t index, bool notify)
{
    if (*selection_ == index)
        return;
    *selection_ = Clamped(index);
    if (ZBoundValue* value = GetValueObject())
        value->SetStep(*selection_);
    Invalidate();
    if (notify)
        QueueChange();
}

void ZItemListControl::InvalidateValue()
{
    ZValueControl::InvalidateValue();
    if (GetValueObject() == nullptr || items_.empty())
        return;
    // Unless kUnclamped is set, a step outside the items is clamped and written back so that both
    // sides agree: step 6 with 4 items turns into 3. Unlike Select, this queues no change event
    // itself.
    if (const int32_t step = GetCurrentStep(); step != *selection_)
    {
        *selection_ = Clamped(step);
        GetValueObject()->SetStep(*selection_);
        Invalidate();
    }
}

void ZItemListControl::LayOutCells()
{
    for (int32_t o = 0; o < GetItemCount(); ++o)
        items_[size_t(o)].cell = CellRect(o);
}

ZRect ZItemListControl::CellRect(int32_t index) const
{
    const ZRect inner = GetInnerRect();
    const int64_t n = GetItemCount();
    // h is the number of cells per row and m the number of rows, rounded up: 5 items in 2 columns
    // take 3 rows. In one-row mode h is the item count, so there must be at least one item or the
    // next line divides by zero.
    const int64_t h = (listFlags_ & kVertical) != 0 ? columns_ : n;
    const int64_t m = (n + h - 1) / h;
    const int64_t w = inner.right - inner.left + 1, height = inner.bottom - inner.top + 1;
    const int64_t o = index;
    // Edges are inclusive and each cell ends one pixel before its neighbour begins, so the integer
    // divisions leave no gap: a width of 100 with 3 items gives 0..32, 33..65 and 66..99.
    return ZRect{int32_t(inner.left + w * (o % h) / h), int32_t(inner.top + height * (o / h) / m),
                 int32_t(inner.left - 1 + w * (o % h + 1) / h), int32_t(inner.top - 1 + height * (o / h + 1) / m)};
}

void ZItemListControl::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    ZStyle* style = FindStyle();
    if (items_.empty())
    {
        widthPx = style != nullptr ? style->ScaleSize(16) : 16;
        heightPx = widthPx;
        return;
    }
    ZBitmap target(1, 1);
    ZDrawerToZBitmap measuring(target);
    measuring.SetStyle(style, this);
    measuring.SetControlState(GetStateBits());
    int32_t w = 0, h = 0;
    for (const Item& item : items_)
    {
        int32_t iw = 0, ih = 0;
        item.caption.MeasureText(measuring, iw, ih);
        w = std::max(w, iw);
        h = std::max(h, ih);
    }
    w += itemMargin_;
    h += itemMargin_;
    const int64_t n = GetItemCount();
    const int64_t width = (listFlags_ & kVertical) != 0 ? int64_t(columns_) * w : w * n;
    const int64_t height = (listFlags_ & kVertical) != 0 ? h * ((columns_ + n - 1) / columns_) : h;
    // No editor is larger: thousands of cells ask for no larger window.
    constexpr int64_t kMaxLengthPx = 65536;
    widthPx = int32_t(std::min(width, kMaxLengthPx));
    heightPx = int32_t(std::min(height, kMaxLengthPx));
}

void ZItemListControl::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    const ZColor shape = drawer.GetColor(1);
    ZStyle* style = FindStyle();
    const ZColor selected =
        style != nullptr ? style->GetItemButtonColor(*this, itemButtonColorize_, itemButtonAlpha_) : shape;
    const int32_t gradient = drawer.GetMetric(int32_t(ZStyleMetric::SelectorGradient));
    const uint32_t hoverAlpha = ((uint32_t(shape.GetAlpha()) * 30) + 30) >> 8;
    const ZColor hoverColor((shape.GetARGB() & 0x00FFFFFFu) | hoverAlpha << 24);
    for (int32_t i = 0; i < GetItemCount(); ++i)
    {
        const ZRect cell = CellRect(i);
        if (cell.IsEmpty() || IntersectRect(cell, clip).IsEmpty())
            continue;
        if (i == *selection_)
        {
            if (gradient == 0)
                drawer.FillRectangle(cell, selected, ZBlendMode::AlphaBlend);
            else
            {
                const ZColor other = ShadeBy(selected, gradient);
                // Two mirrored gradients put the selection colour at the outer edges and the
                // shaded one in the middle. The halves must not share a row, which would be
                // blended twice: rows 0..19 split into 0..9 and 10..19.
                const int32_t middle = cell.top + (cell.bottom - cell.top + 1) / 2;
                drawer.FillRectangleGradient(ZRect{cell.left, cell.top, cell.right, middle - 1}, selected, other,
                                             ZGradientDirection::TopToBottom, ZBlendMode::AlphaBlend);
                drawer.FillRectangleGradient(ZRect{cell.left, middle, cell.right, cell.bottom}, other, selected,
                                             ZGradientDirection::TopToBottom, ZBlendMode::AlphaBlend);
            }
            if (frameShape_ != 0)
            {
                ZFrameStyle frame;
                frame.rect = cell;
                frame.borderWidth = style != nullptr ? style->ScaleSize(frameSize_) : frameSize_;
                frame.borderColor = selected;
                frame.frameType = frameShape_ <= int32_t(ZFrameStyle::kSteppedCorners) ? int32_t(frameShape_)
                                                                                       : int32_t(ZFrameStyle::kPlain);
                drawer.PaintStyleFrame(frame);
            }
        }
        else if (i == hover_)
            drawer.FillRectangle(cell, hoverColor, ZBlendMode::AlphaBlend);
    }
    // Captions come in a second pass, so no cell's background or frame can paint over a
    // neighbour's text.
    for (int32_t i = 0; i < GetItemCount(); ++i)
    {
        const ZRect cell = CellRect(i);
        if (!cell.IsEmpty() && !IntersectRect(cell, clip).IsEmpty())
            items_[size_t(i)].caption.Paint(drawer, cell, -1, 255);
    }
}

int32_t ZItemListControl::ItemAt(int32_t x, int32_t y) const
{
    for (int32_t i = 0; i < GetItemCount(); ++i)
    {
        const ZRect c = CellRect(i);
        if (x >= c.left && x <= c.right && y >= c.top && y <= c.bottom)
            return i;
    }
    return -1;
}

bool ZItemListControl::OnInputEvent(const ZInputEvent& event)
{
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::MouseMove:
    {
        const int32_t under = ItemAt(event.x, event.y);
        if (event.kind == ZInputKind::MouseDown && event.button == ZMouseButton::Left && under >= 0)
            Select(under, true);
        if (under != hover_)
        {
            hover_ = under;
            Invalidate();
        }
        return true;
    }
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Right && HandleRightClick(&event))
        {
            // After a handled right click the value may stand at another step. Select takes it
            // over, and does nothing if it is the current one.
            Select(GetCurrentStep(), true);
            return true;
        }
        break;
    case ZInputKind::MouseLeave:
        if (hover_ != -1)
        {
            hover_ = -1;
            Invalidate();
        }
        break;
    case ZInputKind::KeyDown:
        if (event.virtualKey == kVirtualKeyRight)
        {
            // At either end the key changes nothing but still counts as handled, so it does not
            // reach the base class.
            if (*selection_ < GetItemCount() - 1)
                Select(*selection_ + 1, true);
            return true;
        }
        if (event.virtualKey == kVirtualKeyLeft)
        {
            if (*selection_ >= 1)
                Select(*selection_ - 1, true);
            return true;
        }
        break;
    case ZInputKind::KeyUp:
        if (event.virtualKey == kVirtualKeyRight || event.virtualKey == kVirtualKeyLeft)
            return true;
        break;
    default:
        break;
    }
    return ZValueControl::OnInputEvent(event);
}

bool ZItemListControl::StoreWindowState(ZXMLNode& node)
{
    // Goes to ZControl directly and adds only the index; the value control's own loading is used
    // just for nodes without "selected".
    ZControl::StoreWindowState(node);
    node.SetAttribute(ZXMLKey("selected"), ZVariant(*selection_));
    return true;
}

void ZItemListControl::LoadWindowState(ZXMLNode& node)
{
    const ZVariant* selected = node.FindAttribute(ZXMLKey("selected"));
    if (selected == nullptr)
    {
        ZValueControl::LoadWindowState(node);
        return;
    }
    ZControl::LoadWindowState(node);
    // This clamps even with kUnclamped set, and gives 0 for an empty list. The value's step
    // follows, but no change event is queued here.
    const int32_t index = std::max(0, std::min(selected->ToInt32(), GetItemCount() - 1));
    if (index != *selection_)
    {
        *selection_ = index;
        if (ZBoundValue* value = GetValueObject())
            value->SetStep(index);
        Invalidate();
    }
}
