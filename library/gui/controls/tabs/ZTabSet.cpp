/*
 * Lays out, paints and scrolls a row of tabs and turns clicks, arrow keys and menu choices into a
 * selected index. GetPreferredSize stores each tab's measured width in its extent, and GetTabRect
 * derives the rectangles from those extents, so measuring has to come before layout, hit testing
 * and painting. GetTabAt searches those same rectangles, which keeps mouse, cursor, scroll buttons
 * and painting in agreement. SelectTab changes the index and calls Actualise, which shifts the
 * scroll offset through ScrollToTab and refreshes the buttons. The same step runs at the end of a
 * layout pass, because the tab area may have changed by then.
 */
#include "library/gui/controls/tabs/ZTabSet.h"

#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
bool Contains(const ZRect& r, ZPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }
}  // namespace

// The last layout: once the scroll buttons are placed, the selected tab is brought into view.
class ZTabSet::ActualiseLayout final : public ZLayout
{
public:
    ActualiseLayout(ZControl& owner, ZTabSet& tabs) : ZLayout(owner), tabs_(tabs) {}
    ZRect Arrange(ZControl&, const ZRect& free) override
    {
        // Actualise skips its work when there are no tabs or when it is already running, so the
        // buttons are refreshed here once more; this is what hides them for an empty row. The free
        // rectangle goes back unchanged because this layout takes no room itself.
        tabs_.Actualise();
        tabs_.UpdateScrollButtons();
        return free;
    }
    void ComputeSize(ZControl&, ZLayoutSize&, bool) override {}

private:
    ZTabSet& tabs_;
};

ZTabSet::ZTabSet(ZControl* parent, const ZString& name, bool fitAllButtons)
    : ZControl(parent, name), fitAllButtons_(fitAllButtons)
{
    SetControlType(ZControlType::TabSet);
    GetCell().stretchY = 0;
    left_ = MakeScrollButton("Left", 9, ZSideLayout::kLeft);  // "lefttriangle"
    left_->GetClickEvent().Connect(this, &ZTabSet::OnScrollLeft);
    right_ = MakeScrollButton("Right", 8, ZSideLayout::kRight);  // "righttriangle"
    right_->GetClickEvent().Connect(this, &ZTabSet::OnScrollRight);
    AddLayout<ActualiseLayout>(*this);
    // Dereferences both button pointers, so it must stay after the two MakeScrollButton calls.
    // With no tabs yet it hides both buttons.
    UpdateScrollButtons();
}

ZTabSet::~ZTabSet()
{
    // Before the tabs: the menu's rows share their captions.
    contextMenu_.reset();
}

ZRepeaterButton* ZTabSet::MakeScrollButton(const char* name, int32_t icon, int32_t side)
{
    auto* button = new ZRepeaterButton(this, ZString(name), ZCaption::ZCaptionFromStdIcon(icon, 0));
    button->Relayout();
    // The button is part of the tab set to the user: it shows the tab set's help and is no stop of
    // its own for the Tab key.
    button->SetUsesParentHelp(true);
    button->SetTabStop(false);
    AddLayout<ZSideLayout>(side).Add(*button);
    return button;
}

void ZTabSet::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    // Without the attribute the value given to the constructor stays.
    if (const ZVariant* fit = node.FindAttribute(ZXMLKey("fitallbuttons")))
        fitAllButtons_ = fit->ToBool();
    // The loader completes the description with the (empty) list of tabs it reads.
    const ZXMLNode& items = const_cast<ZXMLNode&>(node).SubItem(ZString("items"));
    for (const ZXMLNode* child = items.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!child->IsNamed(ZString("item")))
            continue;
        ZCaption caption;
        // Reading only: the caption's loader takes the node by its non-const lookups' type.
        caption.LoadFromXML(const_cast<ZXMLNode&>(*child));
        // Tabs are appended to those already present; the list is not cleared first.
        AddTab(caption);
    }
    UpdateScrollButtons();
}

ZTabSetItem& ZTabSet::AddTab(const ZCaption& caption)
{
    // Tabs are held by pointer so that the returned reference stays valid when the vector grows.
    // The extent is 0 until GetPreferredSize has run, so a rectangle computed earlier covers
    // little more than the spacing.
    tabs_.push_back(std::make_unique<ZTabSetItem>(ZTabSetItem{caption, 0}));
    Invalidate();
    return *tabs_.back();
}

ZTabSet::Spacing ZTabSet::GetSpacing() const
{
    Spacing spacing;
    // Without a style all three values stay 0 and the tabs sit side by side with no padding.
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
    {
        const auto scaled = [style](ZStyleMetric metric) { return int32_t(style->ScaleX(style->GetMetric(metric))); };
        spacing.left = scaled(ZStyleMetric::TabSetLeftSize);
        spacing.right = scaled(ZStyleMetric::TabSetRightSize);
        spacing.overlap = scaled(ZStyleMetric::TabSetOverlapSize);
    }
    return spacing;
}

// The incoming heightPx is a minimum: the row starts at that height and grows with the tallest
// caption. Captions are visited in order and a wrapping one is tried against the height reached so
// far, so the result can depend on the order of the tabs.
void ZTabSet::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    const int32_t n = GetTabCount();
    if (n == 0)
    {
        widthPx = heightPx = 0;
        return;
    }
    UpdateScrollButtons();
    // The bitmap merely gives the drawer something to measure text with; nothing is drawn into it,
    // so one pixel is enough.
    ZBitmap target(1, 1);
    ZDrawerToZBitmap drawer(target);
    drawer.SetStyle(dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()), this);
    drawer.SetControlState(GetStateBits());
    const Spacing spacing = GetSpacing();
    const int32_t p = spacing.left + spacing.right;
    int32_t h = std::max(heightPx, 0), sum = 0, widest = 0;
    for (const auto& tab : tabs_)
    {
        int32_t w = 0, th = 0;
        tab->caption.MeasureText(drawer, w, th);
        // Stored before the wrapping test, so GetTabRect works with the unwrapped width even when
        // the narrower one enters the sum below.
        tab->extent = w;
        // A caption that wraps may take the row's height for less width.
        if (th < h && tab->caption.CanWrap())
        {
            const int32_t narrower = tab->caption.GetWidthForHeight(drawer, h);
            if (narrower < w)
            {
                w = narrower;
                th = h;
            }
        }
        sum += w;
        widest = std::max(widest, w);
        h = std::max(h, th);
    }
    // Neighbours share the overlap, so it is taken off once per gap. With 3 tabs, a padding p of
    // 10, captions adding up to 60 and an overlap of 2, the width is 30 + 60 - 4 = 86. A scrolling
    // row asks for no more than its widest tab.
    widthPx = fitAllButtons_ ? p * n + sum + (1 - n) * spacing.overlap : p + widest;
    heightPx = h;
}

ZRect ZTabSet::GetTabArea() const
{
    // The layouts leave the room between the scroll buttons once they are placed.
    return fitAllButtons_ ? GetClientRect() : GetLayoutFreeRect();
}

// Once there are tabs, position must lie between 0 and the count minus 1, as it indexes tabs_
// directly; the callers here see to that. An empty row or an inverted area returns the area
// itself.
ZRect ZTabSet::GetTabRect(int32_t position) const
{
    const ZRect r = GetTabArea();
    const int32_t n = GetTabCount();
    if (n == 0 || r.right < r.left || r.bottom < r.top)
        return r;
    const Spacing spacing = GetSpacing();
    // p is the padding around one caption, a the step from one tab's left edge to the next beyond
    // the caption's width.
    const int32_t p = spacing.left + spacing.right, a = p - spacing.overlap;
    int32_t left = r.left;
    if (fitAllButtons_)
    {
        int32_t free = r.right - r.left;
        for (const auto& tab : tabs_)
            free -= tab->extent + a;
        // The free space (negative when the captions do not fit) handed out in order, truncating.
        int32_t leftOver = free, share = 0;
        // Dividing what is left by the tabs still to come loses no pixel to rounding. With 10
        // pixels for 3 tabs the shares are 10 / 3 = 3, 7 / 2 = 3 and 4 / 1 = 4. The loop includes
        // position itself because its share is needed for the right edge.
        for (int32_t j = 0; j <= position; ++j)
        {
            share = leftOver / (n - j);
            leftOver -= share;
            if (j < position)
                left += tabs_[size_t(j)]->extent + share + a;
        }
        return ZRect{left, r.top, left + tabs_[size_t(position)]->extent + share + p, r.bottom};
    }
    left -= scrollOffset_;
    for (int32_t j = 0; j < position; ++j)
        left += tabs_[size_t(j)]->extent + a;
    // The right edge is inclusive, hence the - 1: with no overlap the next tab starts one pixel
    // further on.
    return ZRect{left, r.top, left + p + tabs_[size_t(position)]->extent - 1, r.bottom};
}

int32_t ZTabSet::GetTabAt(ZPoint point) const
{
    if (!Contains(GetTabArea(), point))
        return -1;
    // The search runs from the left, so a point in the overlap of two neighbours yields the left
    // one.
    for (int32_t i = 0; i < GetTabCount(); ++i)
        if (Contains(GetTabRect(i), point))
            return i;
    return -1;
}

void ZTabSet::ScrollToTab(int32_t position)
{
    const int32_t n = GetTabCount();
    if (n <= 1)
    {
        scrollOffset_ = 0;
        return;
    }
    if (fitAllButtons_)
        return;
    // Tabs exist at this point, so the upper bound is not below the lower one, which std::clamp
    // requires.
    position = std::clamp(position, 0, n - 1);
    const ZRect r = GetTabArea();
    const int32_t before = scrollOffset_;
    // No space is left after the last tab.
    const ZRect last = GetTabRect(n - 1);
    // If the area ends at 99 and the last tab at 79, the offset drops by 20 and the row moves
    // right to close the gap. A row shorter than the area makes the offset negative for now; the
    // limit to 0 further down corrects that.
    if (last.right < r.right)
        scrollOffset_ += last.right - r.right;
    // Read after the offset was adjusted, since GetTabRect depends on it.
    const ZRect tab = GetTabRect(position);
    if (tab.left < r.left)
        scrollOffset_ += tab.left - r.left;
    else if (tab.top < r.top || tab.right > r.right || tab.bottom > r.bottom)
        scrollOffset_ += r.right - r.left + 1 <= tab.right - tab.left + 1 ? tab.left - r.left : tab.right - r.right;
    scrollOffset_ = std::max(scrollOffset_, 0);
    if (scrollOffset_ != before)
    {
        Invalidate();
        UpdateScrollButtons();
    }
}

void ZTabSet::UpdateScrollButtons()
{
    if (fitAllButtons_ || tabs_.empty())
    {
        left_->SetVisible(false);
        right_->SetVisible(false);
        return;
    }
    const ZRect r = GetTabArea();
    const Spacing spacing = GetSpacing();
    // The probe lies inside the border by the tab's right spacing, so the button is enabled once
    // the first tab shows nothing but that spacing. Both 0 and -1 (no tab there) disable it.
    left_->SetEnabled(GetTabAt(ZPoint{r.left + spacing.right, r.top}) > 0);
    left_->SetVisible(true);
    // The mirror image: a last tab showing no more than its left spacing still counts as hidden,
    // so the button stays enabled.
    const int32_t last = GetTabAt(ZPoint{r.right - spacing.left, r.bottom});
    right_->SetEnabled(last >= 0 && last != GetTabCount() - 1);
    right_->SetVisible(true);
}

void ZTabSet::OnScrollLeft(ZEvent32::PayloadType*)
{
    if (scrollOffset_ < 1)
        return;
    const ZRect r = GetTabArea();
    // Takes the tab before the one at the left edge: 3 leads to 2, while 0 or -1 leads to 0. If
    // the tab at the edge is cut off, bringing in its predecessor uncovers it too.
    ScrollToTab(std::max(GetTabAt(ZPoint{r.left, r.top}), 1) - 1);
}

void ZTabSet::OnScrollRight(ZEvent32::PayloadType*)
{
    const ZRect r = GetTabArea();
    // Takes the tab after the one at the right edge, stopping at the last: with 6 tabs, 4 leads to
    // 5 and 5 stays 5.
    ScrollToTab(std::max(0, std::min(GetTabAt(ZPoint{r.right, r.bottom}) + 1, GetTabCount() - 1)));
}

// The test for no tabs must come first, as std::clamp is undefined when the upper bound is -1.
int32_t ZTabSet::GetClampedSelected() const { return tabs_.empty() ? 0 : std::clamp(selected_, 0, GetTabCount() - 1); }

void ZTabSet::SelectTab(int32_t value, bool notify)
{
    // Without tabs the request is dropped, not remembered, so tabs have to be added before a
    // selection is set.
    if (tabs_.empty() || value == selected_)
        return;
    selected_ = std::clamp(value, 0, GetTabCount() - 1);
    Actualise();
    Invalidate();
    // Queued last, when the index and the scroll offset are already settled.
    if (notify)
        QueueChange();
}

void ZTabSet::Actualise()
{
    // A call that arrives while another is running, such as from a layout pass started by it,
    // returns at once instead of recursing.
    if (actualiseDepth_ >= 1)
        return;
    ++actualiseDepth_;
    if (!tabs_.empty())
    {
        ScrollToTab(GetClampedSelected());
        // ScrollToTab refreshes the buttons only when the offset moved, but the area or the number
        // of tabs may have changed without that.
        UpdateScrollButtons();
    }
    --actualiseDepth_;
}

// ---- Painting ----

void ZTabSet::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    const int32_t n = GetTabCount();
    if (n == 0)
        return;
    const int32_t selected = GetClampedSelected();
    // Hovering is shown per tab, so the control's own flag is removed here and added back for the
    // hot tab alone.
    const ZControlState state = GetStateBits() & ~ZControlState::Hovered;
    const Spacing spacing = GetSpacing();
    const ZRect saved = drawer.GetClipRect();
    const ZRect view = IntersectRect(clip, saved);
    const bool styled = GetControlType() == ZControlType::TabSet;
    const ZColor tint = drawer.GetColor(1);
    if (!styled)
    {
        // Scales the tint's alpha down for a faint background: 255 gives 30 * 256 >> 8 = 30, and
        // 127 gives 15. The selected tab is later filled with the unscaled tint, so it stands out.
        const uint32_t alpha = (30u * (uint32_t(tint.GetAlpha()) + 1u)) >> 8;
        drawer.FillRectangle(view, ZColor((tint.GetARGB() & 0x00FFFFFFu) | alpha << 24), ZBlendMode::AlphaBlend);
    }
    ZStyle* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    // Scrolled tabs end at the scroll buttons: none runs under them.
    const ZRect area = GetTabArea();
    const ZRect band{area.left, 0, area.right, GetEffectiveHeight() - 1};
    const auto paintOne = [&](int32_t i)
    {
        const ZRect tab = GetTabRect(i);
        const ZRect box{tab.left, 0, tab.right, GetEffectiveHeight() - 1};
        const ZRect shown = IntersectRect(IntersectRect(box, band), view);
        // Leaving before the clip is set means there is nothing to restore.
        if (shown.IsEmpty())
            return;
        drawer.SetClipRect(shown);
        if (styled)
        {
            if (style != nullptr)
                style->PaintTab(const_cast<ZTabSet&>(*this), drawer, box, i == selected);
        }
        else if (i == selected)
            drawer.FillRectangle(box, tint, ZBlendMode::AlphaBlend);
        PaintTab(drawer, i, ZRect{tab.left + spacing.left, tab.top, tab.right - spacing.right, tab.bottom},
                 i == hot_ ? state | ZControlState::Hovered : state);
        // The next tab starts from the drawer's own clip again, and the caller gets it back as it
        // was.
        drawer.SetClipRect(saved);
    };
    for (int32_t i = 0; i < n; ++i)
        if (i != selected)
            paintOne(i);
    paintOne(selected);
}

void ZTabSet::PaintTab(ZDrawer& drawer, int32_t position, const ZRect& rect, ZControlState state) const
{
    const ZControlState saved = drawer.GetControlState();
    drawer.SetControlState(state);
    tabs_[size_t(position)]->caption.Paint(drawer, rect, -1, 255);
    drawer.SetControlState(saved);
}

// ---- Input ----

void ZTabSet::SetHot(int32_t hot)
{
    // Mouse moves arrive constantly; the row is repainted only when the hovered tab really
    // changes.
    if (hot == hot_)
        return;
    hot_ = hot;
    Invalidate();
}

bool ZTabSet::OnInputEvent(const ZInputEvent& event)
{
    const ZPoint point{event.x, event.y};
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:
        if (event.button == ZMouseButton::Left)
        {
            if (Contains(GetClientRect(), point))
                if (const int32_t tab = GetTabAt(point); tab >= 0)
                    SelectTab(tab, true);
            SetHot(GetTabAt(point));
            return true;
        }
        // The right press is claimed here, but the menu opens on the release.
        if (event.button == ZMouseButton::Right && event.kind == ZInputKind::MouseDown)
            return true;
        break;
    case ZInputKind::MouseMove:
        SetHot(GetTabAt(point));
        return true;
    case ZInputKind::MouseLeave:
        SetHot(-1);
        // The base class still gets to see the pointer leave.
        break;
    case ZInputKind::MouseUp:
        if (event.button == ZMouseButton::Right && !fitAllButtons_)
        {
            ShowContextMenu();
            return true;
        }
        break;
    case ZInputKind::KeyDown:
    case ZInputKind::KeyUp:
        if (event.virtualKey == kVirtualKeyLeft || event.virtualKey == kVirtualKeyRight)
        {
            // The release is claimed without effect, so a key stroke selects on the press alone.
            // At either end of the row the key is swallowed and the selection does not wrap
            // around.
            if (event.kind == ZInputKind::KeyUp || tabs_.empty())
                return true;
            const int32_t current = GetClampedSelected();
            if (event.virtualKey == kVirtualKeyRight && current < GetTabCount() - 1)
                SelectTab(current + 1, true);
            else if (event.virtualKey == kVirtualKeyLeft && current >= 1)
                SelectTab(current - 1, true);
            return true;
        }
        break;
    default:
        break;
    }
    return ZControl::OnInputEvent(event);
}

ZCursorKind ZTabSet::GetCursorAt(ZPoint point) const
{
    const int32_t tab = GetTabAt(point);
    return tab >= 0 && tab != GetClampedSelected() ? ZCursorKind::Hand : ZControl::GetCursorAt(point);
}

void ZTabSet::ShowContextMenu()
{
    // The old menu (and its rows' shared captions) goes before the new one is built.
    contextMenu_.reset();
    // Held in a member because the menu stays open after this function has returned.
    contextMenu_ = std::make_unique<ZPopupMenu>(this, ZString("ZTabSetContextMenu"));
    ZPopupMenu& menu = *contextMenu_;
    // The tab's index travels as the item's value and comes back in the choice payload.
    for (int32_t i = 0; i < GetTabCount(); ++i)
        menu.AddItem(ZMenuItem::ZMenuItemFromCaption(tabs_[size_t(i)]->caption, uint64_t(i)));
    menu.GetChoiceEvent().Connect(this, &ZTabSet::OnContextMenuChoice);
    ZWindowSystem* system = GetRoot() != nullptr ? GetRoot()->GetWindowSystem() : nullptr;
    const ZPoint cursor = system != nullptr ? system->GetCursorScreenPos() : ZPoint{};
    menu.SetCentreOnOpen(false);
    // Rows are measured and laid out before placing, since the bounds set below read the menu's
    // width and height.
    menu.MeasureRows();
    menu.Relayout();
    const ZPoint placed = menu.ClampToWorkArea(cursor);
    if (!menu.HasNativeWindow())
        menu.SetBounds(placed.x, placed.y, menu.GetWidth(), menu.GetHeight());
    menu.ResetRun();
    menu.ShowModalAsync();
}

void ZTabSet::OnContextMenuChoice(ZEvent40::PayloadType* payload)
{
    // Checked as an unsigned 64-bit number before narrowing, so an oversized value cannot turn
    // into a valid index.
    if (payload == nullptr || payload->words[1] >= uint64_t(GetTabCount()))
        return;
    // Selecting silently and queueing separately gives exactly one event. With notify set, a
    // changed tab would be announced twice.
    SelectTab(int32_t(payload->words[1]), false);
    QueueChange();
}

// ---- Stored state and help ----

bool ZTabSet::StoreWindowState(ZXMLNode& node)
{
    ZControl::StoreWindowState(node);
    node.SetAttribute(ZXMLKey("selected"), ZVariant(GetClampedSelected()));
    return true;
}

void ZTabSet::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    const ZVariant* stored = node.FindAttribute(ZXMLKey("selected"));
    // A state without the attribute keeps the current selection. Restoring queues no change event,
    // and it needs the tabs to be loaded already.
    const int32_t value = stored != nullptr ? stored->ToInt32() : GetClampedSelected();
    if (!tabs_.empty())
        SelectTab(std::clamp(value, 0, GetTabCount() - 1), false);
}

void ZTabSet::StoreHelp(ZXMLNode& node) const
{
    ZControl::StoreHelp(node);
    StoreHelpTitle(node, "Tab-set",
                   "Tab-set is typically used wherever there is too much to edit, but not enough space to display it "
                   "all. It can be also used to switch between possible alternatives.");
    StoreHelpItems(node, {"<control>Left mouse button</control> selects a tab.",
                          "<control>Ctrl + Left mouse button or Right mouse button</control> displays the whole tab in "
                          "a pop-up window (this is not used for all sets of tabs). This comes handy when you want to "
                          "have multiple tabs visible at the same time.",
                          "<control>Left and Right arrows</control> select the neighbouring tab.",
                          "Click on one of the buttons on the border to scroll the control and show tabs that are "
                          "currently invisible."});
}

void RegisterTabSetElement()
{
    // Builds the set with fitted buttons as the default, which the element's own attribute can
    // override.
    ZGUIFactory::Get().SetElementBuilder(
        ZString("tabset"), [](ZControl& parent, const ZXMLNode& node, ZLayout* layout)
        { PlaceDescribedControl(*new ZTabSet(&parent, ZString(), true), node, layout); });
}
