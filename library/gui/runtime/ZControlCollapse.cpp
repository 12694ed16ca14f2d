// Collapsing and expanding controls, alone or in groups that collapse together, and the window size that
// follows them.
#include "library/gui/runtime/ZControl.h"

#include <algorithm>

void ZControl::SetCollapsedSize(int32_t widthPx, int32_t heightPx)
{
    // Negative sizes become 0, so -5 is stored as 0.
    collapsedWidth_ = std::max(0, widthPx);
    collapsedHeight_ = std::max(0, heightPx);
}

void ZControl::SetCollapsed(bool collapsed, int32_t collapsedWidth, int32_t collapsedHeight)
{
    SetCollapsedSize(collapsedWidth, collapsedHeight);
    SetCollapsed(collapsed);
}

// This control leaves its old group and takes over the other's state; OnCollapseChanged is not
// called for that. The group holds raw pointers, so a member must leave before it is destroyed.
void ZControl::ShareCollapseStateWith(ZControl& other)
{
    if (&other == this || (collapseGroup_ != nullptr && collapseGroup_ == other.collapseGroup_))
        return;
    LeaveCollapseGroup();
    if (other.collapseGroup_ == nullptr)
        other.collapseGroup_ = std::make_shared<std::vector<ZControl*>>(1, &other);
    collapseGroup_ = other.collapseGroup_;
    collapseGroup_->push_back(this);
    if (collapsed_ != other.collapsed_)
    {
        collapsed_ = other.collapsed_;
        ApplyCollapse(collapsed_);
    }
}

void ZControl::LeaveCollapseGroup()
{
    if (collapseGroup_ == nullptr)
        return;
    std::erase(*collapseGroup_, this);
    collapseGroup_.reset();
}

void ZControl::SetCollapsed(bool collapsed)
{
    // A copy, so a member joining or leaving during the callbacks below cannot invalidate the
    // loops.
    const std::vector<ZControl*> members = collapseGroup_ != nullptr ? *collapseGroup_ : std::vector<ZControl*>{this};
    if (std::all_of(members.begin(), members.end(), [&](const ZControl* c) { return c->collapsed_ == collapsed; }))
        return;
    // All flags change before any window is refreshed, so a window holding several members is laid
    // out with the final state.
    for (ZControl* member : members)
        member->collapsed_ = collapsed;
    OnCollapseChanged();
    // Each window once; this control's window first, so that its size rule sees the change.
    ApplyCollapse(collapsed);
    std::vector<ZControl*> done{GetWindow()};
    for (ZControl* member : members)
    {
        ZControl* window = member->GetWindow();
        if (member == this || std::find(done.begin(), done.end(), window) != done.end())
            continue;
        done.push_back(window);
        member->ApplyCollapse(collapsed);
    }
}

void ZControl::ApplyCollapse(bool collapsed)
{
    ZControl* window = GetWindow();
    if (window == nullptr || !window->open_)
        return;
    if (parent_ == nullptr || window == this)
    {
        Refresh();
        return;
    }
    // Measured before Refresh, as the baseline for both directions.
    int32_t w = window->GetEffectiveWidth(), h = window->GetEffectiveHeight();
    if (collapsed)
    {
        // The window shrinks only if the last expansion made it grow. With width_ 200,
        // collapsedWidth_ 20 and a window 500 wide, it becomes 320.
        if (windowWidthReduced_)
            w -= std::max(0, width_ - collapsedWidth_);
        if (windowHeightReduced_)
            h -= std::max(0, height_ - collapsedHeight_);
        if (windowWidthReduced_ || windowHeightReduced_)
        {
            window->width_ = std::max(0, w);
            window->height_ = std::max(0, h);
        }
    }
    window->Refresh();
    if (!collapsed)
    {
        // Remembers for the next collapse whether Refresh had to enlarge the window: 320 growing
        // to 500 sets the flag, while a window that already had room keeps its size.
        windowWidthReduced_ = window->GetEffectiveWidth() > w;
        windowHeightReduced_ = window->GetEffectiveHeight() > h;
    }
}
