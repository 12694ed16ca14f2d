/*
 * Gives a list its geometry: a scroll bar docked on the right, the rectangle left for rows, and a
 * row height and check-box size taken from the style and the loaded item height. The sizes are
 * kept in members, so RecomputeMetrics must run again after the style, its scale or the item
 * height changes. Selection changes go out as queued events.
 */
#include "library/gui/controls/lists/ZListControlBase.h"

#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
// Lengths from descriptions stay where row arithmetic cannot overflow (no list is taller than 65536 pixels).
constexpr int32_t kMaxLengthPx = 65536;
}  // namespace

ZListControlBase::ZListControlBase(ZControl* parent, const ZString& name) : ZControl(parent, name)
{
    scrollBar_ = new ZScrollBar(this, ZString("VScrollBar"), false, 0, 100, 0, 10);
    AddLayout<ZSideLayout>(ZSideLayout::kRight).Add(*scrollBar_);
    SetFocusable(true);
}

ZListControlBase::~ZListControlBase() = default;

// Missing or empty attributes keep the current values. Both numbers are limited to 0 to 65536, so
// -5 becomes 0.
void ZListControlBase::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    const auto text = [&node](const char* name) { return node.GetAttributeText(ZXMLKey(name), ZString()); };
    if (const ZString v = text("itemchecks"); !v.IsEmpty())
        SetItemChecks(ZVariant(v).ToBool());
    if (const ZString v = text("itemheight"); !v.IsEmpty())
        itemHeight_ = std::clamp(ZVariant(v).ToInt32(), 0, kMaxLengthPx);
    if (const ZString v = text("minvisiblerows"); !v.IsEmpty())
        minVisibleRows_ = std::clamp(ZVariant(v).ToInt32(), 0, kMaxLengthPx);
}

ZRect ZListControlBase::GetRowsArea() const
{
    ZRect rect = GetClientRect();
    if (ZStyle* style = FindStyle())
    {
        ZRect outer = rect;
        style->GetClientRect(*this, outer, rect);
    }
    const ZScrollBar& bar = GetScrollBar();
    // A bar at x 180 limits the rows' right edge to 179; a hidden bar or one without width takes
    // nothing.
    if (bar.IsVisible() && bar.GetEffectiveWidth() > 0)
        rect.right = std::min(rect.right, bar.GetX() - 1);
    // Button bars a list lays out along its edges take their room from the rows.
    const ZRect free = GetLayoutFreeRect();
    rect.left = std::max(rect.left, free.left);
    rect.top = std::max(rect.top, free.top);
    rect.bottom = std::min(rect.bottom, free.bottom);
    return rect;
}

ZStyle* ZListControlBase::FindStyle() const { return dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()); }

// With line height 16, item height 20, style metric 18 and a scale of 1.5 the candidates are 16,
// 30 and 27, so rows are 30 high; with kItemHeightInPixels they are 16, 20 and 27, giving 27.
// Without a style only the item height counts, and the result can be 0.
void ZListControlBase::RecomputeMetrics()
{
    ZStyle* style = FindStyle();
    int32_t lineHeight = 0;
    if (style != nullptr)
        if (const auto* font = dynamic_cast<const ZFont*>(style->GetFont(ZFontSlot::Control, this, GetStateBits())))
            if (const ZFontFace* face = font->GetFace())
                lineHeight = face->GetLineHeight();
    const auto scaleY = [style](int32_t v) { return style != nullptr ? int32_t(style->ScaleY(v)) : v; };
    const auto scaleX = [style](int32_t v) { return style != nullptr ? int32_t(style->ScaleX(v)) : v; };
    const int32_t item = (listFlags_ & kItemHeightInPixels) != 0 ? itemHeight_ : scaleY(itemHeight_);
    rowHeight_ = std::max(lineHeight, item);
    if (style != nullptr)
        rowHeight_ = std::max(rowHeight_, scaleY(style->GetMetric(ZStyleMetric::DefaultTreeItemHeight)));
    rowHeight_ = std::min(rowHeight_, kMaxLengthPx);
    // Overwrites a size set through SetCheckBoxSize; without a style it becomes 0.
    checkBoxSize_ = style != nullptr ? scaleX(style->GetMetric(ZStyleMetric::TreeItemCheckBoxSize)) : 0;
}

void ZListControlBase::PostSelectionChange()
{
    selectionChangeEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
}
