#include "library/gui/controls/menus/ZMenuBar.h"

#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

// ---- ZMenuBarItem ----

ZMenuBarItem::ZMenuBarItem(const ZCaption& caption, ZPopupMenu* popup, bool ownsPopup, bool enabled)
    : caption_(caption), popup_(popup), ownsPopup_(ownsPopup), enabled_(enabled)
{
    if (popup_ != nullptr)
        popup_->GetDestroyedEvent().Connect(this, &ZMenuBarItem::OnPopupDestroyed);
}

ZMenuBarItem::~ZMenuBarItem()
{
    ZPopupMenu* popup = popup_;
    if (popup != nullptr && ownsPopup_)
        delete popup;
}

// ---- ZMenuBar ----

ZMenuBar::ZMenuBar(ZControl* parent, const ZString& name) : ZControl(parent, name)
{
    SetControlType(ZControlType::MenuBar);
    SetFocusable(true);
    GetCell().stretchY = 0;
}

ZMenuBar::~ZMenuBar()
{
    CloseOpenPopup();
    items_.clear();
}

void ZMenuBar::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    for (const ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!child->IsNamed(ZString("item")))
            continue;
        ZCaption caption;
        // Reading only: the caption's loader takes the node by its non-const lookups' type.
        caption.LoadFromXML(const_cast<ZXMLNode&>(*child));
        const ZVariant* enabled = child->FindAttribute(ZXMLKey("enabled"));
        std::unique_ptr<ZPopupMenu> popup;
        if (child->FindSubItem(ZString("item")) != nullptr)
        {
            popup = std::make_unique<ZPopupMenu>(this, ZString("Menu"));
            popup->LoadItems(*child, this);
        }
        ZPopupMenu* menu = popup.get();
        AddItem(std::make_unique<ZMenuBarItem>(caption, menu, true, enabled == nullptr || enabled->ToBool()));
        popup.release();
    }
}

ZMenuBarItem& ZMenuBar::AddItem(std::unique_ptr<ZMenuBarItem> item)
{
    items_.push_back(std::move(item));
    measuredHeight_ = -1;
    Invalidate();
    return *items_.back();
}

ZMenuBarItem* ZMenuBar::GetItem(int32_t index) const
{
    return index >= 0 && index < GetItemCount() ? items_[size_t(index)].get() : nullptr;
}

ZPopupMenu* ZMenuBar::GetOpenPopup() const
{
    const ZMenuBarItem* item = GetItem(highlighted_);
    return popupOpen_ && item != nullptr ? item->GetPopup() : nullptr;
}

ZStyle* ZMenuBar::FindStyle() const { return dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()); }

ZRect ZMenuBar::GetInnerRect() const
{
    ZRect outer = GetClientRect();
    ZRect inner = outer;
    if (ZStyle* style = FindStyle())
        style->GetClientRect(*this, outer, inner);
    return inner;
}

void ZMenuBar::MeasureItems(int32_t heightPx)
{
    ZBitmap target(1, 1);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(FindStyle(), this);
    drawer.SetControlState(GetStateBits());
    for (const auto& item : items_)
    {
        ZCaptionData& data = item->caption_.Edit();
        data.contentAlignment = 0;  // centred both ways
        int32_t w = 0, h = 0;
        item->caption_.MeasureText(drawer, w, h);
        if (h < heightPx && item->caption_.CanWrap())
        {
            w = std::max(w, item->caption_.GetWidthForHeight(drawer, heightPx));
            h = heightPx;
        }
        item->width_ = w;
        item->height_ = h;
    }
    measuredHeight_ = heightPx;
}

void ZMenuBar::EnsureMeasured() const
{
    const ZRect inner = GetInnerRect();
    const int32_t height = inner.bottom - inner.top + 1;
    if (measuredHeight_ != height)
        const_cast<ZMenuBar&>(*this).MeasureItems(height);
}

namespace
{
struct TitleMetrics
{
    int32_t left = 0, right = 0, overlap = 0;
};

TitleMetrics ReadMetrics(ZStyle* style)
{
    if (style == nullptr)
        return TitleMetrics{4, 4, 0};
    const auto scaled = [style](ZStyleMetric metric) { return int32_t(style->ScaleX(style->GetMetric(metric))); };
    return TitleMetrics{scaled(ZStyleMetric::MenuBarLeftSize), scaled(ZStyleMetric::MenuBarRightSize),
                        scaled(ZStyleMetric::MenuBarOverlapSize)};
}
}  // namespace

void ZMenuBar::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    if (items_.empty())
    {
        widthPx = 0;
        heightPx = 0;
        return;
    }
    MeasureItems(heightPx);
    const TitleMetrics m = ReadMetrics(FindStyle());
    int64_t width = 0;
    int32_t height = 0;
    for (const auto& item : items_)
    {
        width += m.left + m.right + item->width_;
        height = std::max(height, item->height_);
    }
    width -= int64_t(items_.size() - 1) * m.overlap;
    widthPx = int32_t(std::clamp<int64_t>(width, 0, INT32_MAX / 2));
    heightPx = height;
}

int32_t ZMenuBar::GetLeft(int32_t index) const
{
    const TitleMetrics m = ReadMetrics(FindStyle());
    int32_t left = GetInnerRect().left;
    for (int32_t j = 0; j < index && j < GetItemCount(); ++j)
        left += m.left + m.right + items_[size_t(j)]->width_ - m.overlap;
    return left;
}

ZRect ZMenuBar::GetItemBox(int32_t index) const
{
    if (index < 0 || index >= GetItemCount())
        return ZRect{0, 0, -1, -1};
    EnsureMeasured();
    const TitleMetrics m = ReadMetrics(FindStyle());
    const int32_t left = GetLeft(index);
    return ZRect{left, 0, left + m.left + m.right + items_[size_t(index)]->width_ - 1, GetEffectiveHeight() - 1};
}

int32_t ZMenuBar::HitTest(int32_t x, int32_t y) const
{
    const ZRect inner = GetInnerRect();
    if (y < inner.top || y > inner.bottom)
        return -1;
    for (int32_t i = 0; i < GetItemCount(); ++i)
    {
        const ZRect box = GetItemBox(i);
        if (x >= box.left && x <= box.right)
            return i;
    }
    return -1;
}

void ZMenuBar::CloseOpenPopup()
{
    if (!popupOpen_)
        return;
    popupOpen_ = false;
    if (ZMenuBarItem* item = GetItem(highlighted_); item != nullptr && item->GetPopup() != nullptr)
    {
        ZPopupMenu* popup = item->GetPopup();
        popup->CloseSubMenus();
        popup->SetMenuOwner(nullptr);
        popup->OnClose();
    }
}

void ZMenuBar::SetHighlight(int32_t index)
{
    if (index != highlighted_ || !menuActive_)
    {
        CloseOpenPopup();
        if (index != highlighted_)
        {
            highlighted_ = index;
            Invalidate();
            QueueChange();
        }
    }
    OpenItemMenu(index);
}

void ZMenuBar::OpenItemMenu(int32_t index)
{
    ZMenuBarItem* item = GetItem(index);
    if (!menuActive_ || item == nullptr || !item->IsEnabled() || item->GetPopup() == nullptr || popupOpen_)
        return;
    ZPopupMenu& popup = *item->GetPopup();
    ZControl* window = GetWindow();
    if (window != nullptr && popup.GetOwnerWindow() != window)
        popup.SetOwnerWindow(window);
    ZWindowSystem* system = GetRoot() != nullptr ? GetRoot()->GetWindowSystem() : nullptr;
    ZPoint position = GetOriginInWindow();
    if (window != nullptr && window->HasNativeWindow() && system != nullptr)
    {
        const ZPoint screen = system->GetWindowScreenPosition(window->GetNativeId());
        position = ZPoint{screen.x + position.x, screen.y + position.y};
    }
    position.x += GetItemBox(index).left;
    position.y += GetEffectiveHeight();
    popup.MeasureRows();
    popup.Relayout();
    const ZPoint placed = popup.ClampToWorkArea(position);
    if (!popup.HasNativeWindow())
        popup.SetBounds(placed.x, placed.y, popup.GetWidth(), popup.GetHeight());
    popup.ResetRun();
    popup.SetMenuOwner(this);
    popup.SetCurrentRow(-1);
    popup.Show();
    if (popup.HasNativeWindow())
        popup.RepaintNow();
    popupOpen_ = true;
}

bool ZMenuBar::OnInputEvent(const ZInputEvent& event)
{
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::MouseMove:
    {
        if (event.kind == ZInputKind::MouseDown && event.button != ZMouseButton::Left)
            break;
        const ZRect inner = GetInnerRect();
        const int32_t index = HitTest(event.x, (inner.top + inner.bottom) / 2);
        if (event.kind == ZInputKind::MouseDown)
        {
            menuActive_ = !menuActive_;
            ZMenuBarItem* item = GetItem(index);
            if (item != nullptr && item->GetPopup() == nullptr)
            {
                if (item->IsEnabled())
                {
                    item->GetClickedEvent().QueuePayload(ZEvent24::PayloadType{nullptr, item, {0}});
                    itemChosenEvent_.QueuePayload(
                        ZEvent40::PayloadType{nullptr, this, {0, 0, uint64_t(uintptr_t(item))}});
                }
                menuActive_ = false;
                SetHighlight(-1);
                return true;
            }
        }
        SetHighlight(index);
        return true;
    }
    case ZInputKind::MouseLeave:
        if (!HasFocus() && !menuActive_)
            SetHighlight(-1);
        break;
    case ZInputKind::FocusLost:
        menuActive_ = false;
        SetHighlight(-1);
        break;
    case ZInputKind::FocusGained:
        if (highlighted_ < 0 && !items_.empty())
            SetHighlight(0);
        break;
    case ZInputKind::ActivationChange:
        // Another window took the activation: the open menu goes with it.
        if (!event.activated)
        {
            menuActive_ = false;
            SetHighlight(-1);
        }
        break;
    case ZInputKind::KeyDown:
    case ZInputKind::KeyUp:
    {
        // The open menu takes the keys first; the Left and Right it does not use come back through its owner link.
        if (ZPopupMenu* popup = GetOpenPopup(); popup != nullptr && !forwardingToPopup_)
        {
            forwardingToPopup_ = true;
            bool handled = false;
            try
            {
                handled = popup->OnInputEvent(event);
            }
            catch (...)
            {
                forwardingToPopup_ = false;
                throw;
            }
            forwardingToPopup_ = false;
            if (handled)
                return true;
        }
        const int32_t key = event.virtualKey;
        if (key == kVirtualKeyReturn || key == kVirtualKeyLeft || key == kVirtualKeyRight)
        {
            if (event.kind == ZInputKind::KeyUp || items_.empty())
                return true;
            const int32_t last = GetItemCount() - 1;
            if (key == kVirtualKeyReturn)
            {
                menuActive_ = true;
                OpenItemMenu(highlighted_);
            }
            else
                SetHighlight(std::clamp(highlighted_ + (key == kVirtualKeyRight ? 1 : -1), 0, last));
            return true;
        }
        if (event.kind == ZInputKind::KeyDown && highlighted_ < 0 && !items_.empty())
            SetHighlight(0);
        break;
    }
    case ZInputKind::PopupClosed:
    {
        menuActive_ = false;
        if (event.popupResult == 2)
            SetHighlight(highlighted_);
        else
        {
            auto* popup = dynamic_cast<ZPopupMenu*>(event.related);
            ZMenuItem* chosen = popup != nullptr ? popup->GetChosenItem() : nullptr;
            itemChosenEvent_.QueuePayload(
                ZEvent40::PayloadType{nullptr, this, {0, uint64_t(uintptr_t(popup)), uint64_t(uintptr_t(chosen))}});
            SetHighlight(-1);
        }
        ActivateWindow();
        return true;
    }
    default:
        break;
    }
    return ZControl::OnInputEvent(event);
}

ZCursorKind ZMenuBar::GetCursorAt(ZPoint point) const
{
    const ZMenuBarItem* item = GetItem(HitTest(point.x, point.y));
    return item != nullptr && item->IsEnabled() ? ZCursorKind::Hand : ZControl::GetCursorAt(point);
}

void ZMenuBar::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    if (items_.empty())
        return;
    EnsureMeasured();
    ZStyle* style = FindStyle();
    const TitleMetrics m = ReadMetrics(style);
    const ZRect inner = GetInnerRect();
    const ZRect saved = drawer.GetClipRect();
    const auto paintTitle = [&](int32_t i)
    {
        ZRect box = GetItemBox(i);
        const ZRect area = IntersectRect(
            ZRect{std::max(box.left, inner.left), box.top, std::min(box.right, inner.right), box.bottom}, clip);
        if (area.IsEmpty())
            return;
        drawer.SetClipRect(IntersectRect(area, saved));
        const ZMenuBarItem& item = *items_[size_t(i)];
        if (style != nullptr)
            style->PaintMenuBarItem(const_cast<ZMenuBar&>(*this), drawer, box, i == highlighted_, item.IsEnabled());
        ZControlState state = GetStateBits();
        if (!item.IsEnabled())
            state = state & ~ZControlState::Enabled;
        PaintItem(drawer, i, ZRect{box.left + m.left, inner.top, box.right - m.right, inner.bottom}, state);
        drawer.SetClipRect(saved);
    };
    // The highlighted title last: it lies over its neighbours' overlap.
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (i != highlighted_)
            paintTitle(i);
    if (highlighted_ >= 0 && highlighted_ < GetItemCount())
        paintTitle(highlighted_);
}

void ZMenuBar::PaintItem(ZDrawer& drawer, int32_t index, const ZRect& captionRect, ZControlState state) const
{
    const ZControlState saved = drawer.GetControlState();
    drawer.SetControlState(state);
    items_[size_t(index)]->GetCaption().Paint(drawer, captionRect, -1, 255);
    drawer.SetControlState(saved);
}
