/*
 * Shows a view of floating-point position and page size on an integer inner scroll bar, with
 * optional buttons for zooming and locking. Zooming and range changes alter the two values and
 * then call UpdateScrollBar, which clamps them, sets the inner bar and enables the buttons. A move
 * of the inner bar takes the opposite way through OnScrolled. With external zoom, the zoom methods
 * only raise a request event and its handler chooses the page size. Position, page size and lock
 * may live in an owner's variables, so a change made here is written there.
 */
#include "library/gui/controls/scroll/ZZoomScrollBar.h"

#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Inner positions start at 0, so the inner bar spans exactly kInnerRange units.
constexpr int32_t kInnerMaximum = ZZoomScrollBar::kInnerRange - 1;
// The smallest margin the button rules compare with.
constexpr double kTiny = 2.3e-308;

double ReadDouble(const ZXMLNode& node, const char* name, double current)
{
    const ZVariant* v = node.FindAttribute(ZXMLKey(ZString(name, int32_t(std::strlen(name)))));
    return v != nullptr ? v->ToDouble() : current;
}
}  // namespace

ZZoomScrollBar::ZZoomScrollBar(ZControl* parent, const ZString& name, bool horizontal, double minimum, double maximum,
                               int32_t buttons, double minimumPageSize)
    : ZControl(parent, name), horizontal_(horizontal), minimum_(minimum), maximum_(maximum),
      minimumPageSize_(minimumPageSize), position_(minimum), pageSize_(maximum - minimum)
{
    SetControlType(ZControlType::Empty);
    SetTabStop(false);
    BuildChildren(buttons);
    // The children must exist by now, since this call gives the inner bar its range and the
    // buttons their state.
    UpdateScrollBar(false);
}

// Makes no children, because the orientation is known only once LoadFromXML has read it. Until
// then bar_ is null, which UpdateScrollBar and ScrollBySteps allow for.
ZZoomScrollBar::ZZoomScrollBar(ZControl* parent, ForDescription)
    : ZControl(parent, ZString()), position_(0.0), pageSize_(1.0)
{
    SetControlType(ZControlType::Empty);
    SetTabStop(false);
}

ZZoomScrollBar* ZZoomScrollBar::CreateForDescription(ZControl& parent)
{
    return new ZZoomScrollBar(&parent, ForDescription{});
}

ZZoomScrollBar::~ZZoomScrollBar() = default;

void ZZoomScrollBar::BuildChildren(int32_t buttons)
{
    // Stretched along the bar only, as the inner bar is.
    GetCell().stretchX = horizontal_ ? 100 : 0;
    GetCell().stretchY = horizontal_ ? 0 : 100;
    // These numbers are placeholders: both callers run UpdateScrollBar right after building.
    bar_ = new ZScrollBar(this, ZString("ScrollBar"), horizontal_, 0, 100, 0, 10);
    bar_->GetChangeEvent().Connect(this, &ZZoomScrollBar::OnScrolled);
    if ((buttons & kZoomDefault) != 0)
        zoomDefault_ = CreateButton("ZoomDefault", 84, &ZZoomScrollBar::OnZoomDefaultClicked, false);
    if ((buttons & kZoomOut) != 0)
        zoomOut_ = CreateButton("ZoomOut", 83, &ZZoomScrollBar::OnZoomOutClicked, false);
    if ((buttons & kZoomIn) != 0)
        zoomIn_ = CreateButton("ZoomIn", 82, &ZZoomScrollBar::OnZoomInClicked, false);
    if ((buttons & kZoomLock) != 0)
        lockButton_ = CreateButton("ZoomLock", 61, &ZZoomScrollBar::OnLockClicked, true);
    // The inner bar takes what the buttons leave.
    AddLayout<ZOverlayLayout>(false).Add(*bar_);
}

ZButton* ZZoomScrollBar::CreateButton(const char* name, int32_t icon,
                                      void (ZZoomScrollBar::*handler)(ZEvent32::PayloadType*), bool lock)
{
    ZCaption caption = ZCaption::ZCaptionFromStdIcon(icon, 0);
    caption.Edit().SetBorders(horizontal_ ? 4 : 0, horizontal_ ? 0 : 4);
    auto* button = new ZButton(this, ZString(name), caption);
    button->SetControlType(ZControlType::NoBackground);
    button->SetTabStop(false);
    button->SetUsesParentHelp(true);
    if (lock)
    {
        button->SetSwitchable(true);
        // The button switches the lock's own storage, so no copy has to be kept in step; LinkLock
        // must link it again when that storage changes.
        button->GetSwitchedFlag().Link(lock_.GetStorage());
    }
    button->GetClickEvent().Connect(this, handler);
    AddLayout<ZSideLayout>(horizontal_ ? ZSideLayout::kRight : ZSideLayout::kBottom).Add(*button);
    return button;
}

void ZZoomScrollBar::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    const ZVariant* vertical = node.FindAttribute("vertical");
    const bool horizontal = vertical != nullptr && !vertical->ToBool();
    // An absent attribute means the default here, not the current value as in LoadWindowState.
    minimum_ = ReadDouble(node, "mmin", 0.0);
    maximum_ = ReadDouble(node, "mmax", 1.0);
    minimumPageSize_ = ReadDouble(node, "minpagesize", 0.1);
    pageSize_.Set(ReadDouble(node, "pagesize", 1.0));
    position_.Set(ReadDouble(node, "position", 0.0));
    // Children are built once. A later load changes the numbers but keeps the orientation the
    // children were laid out for.
    if (bar_ == nullptr)
    {
        horizontal_ = horizontal;
        BuildChildren(kAllButtons);
    }
    UpdateScrollBar(false);
}

void ZZoomScrollBar::SetRange(double minimum, double maximum, double position, double pageSize, bool notify)
{
    minimum_ = minimum;
    maximum_ = maximum;
    position_.Set(position);
    pageSize_.Set(pageSize);
    UpdateScrollBar(notify);
}

void ZZoomScrollBar::UpdateScrollBar(bool notify)
{
    const double range = maximum_ - minimum_;
    // The minimum page wins when it exceeds the range.
    pageSize_.Set(std::max(std::min(pageSize_.Get(), range), minimumPageSize_));
    // Needs the page clamped first. For 0 .. 10 with a page of 4, position 8 becomes 6; if the
    // minimum page is longer than the range, the position ends at the minimum.
    position_.Set(std::max(std::min(position_.Get(), maximum_ - pageSize_.Get()), minimum_));
    // Inner units per unit of the view; a range close to zero gets a fixed scale instead of a
    // division by almost nothing.
    const double scale = std::abs(range) >= 1e-10 ? kInnerMaximum / range : double(kInnerMaximum);
    // The page is rounded to the nearest inner unit and is at least 1, so a deep zoom still leaves
    // a page to drag.
    const double page = std::floor(std::max(pageSize_.Get() * scale, 1.0) + 0.5);
    const auto innerPage = int32_t(std::clamp(page, 1.0, double(kInnerRange)));
    const double at = std::trunc((position_.Get() - minimum_) * scale);
    const auto innerPosition = int32_t(std::clamp(at, 0.0, double(kInnerRange - innerPage)));
    // Does not notify: the inner bar's change event would come back through OnScrolled into this
    // method.
    if (bar_ != nullptr)
        bar_->SetRange(0, kInnerMaximum, innerPosition, innerPage, false);
    const bool locked = IsLocked();
    if (zoomIn_ != nullptr)
        zoomIn_->SetEnabled(pageSize_.Get() > minimumPageSize_ + kTiny && !locked);
    // Zooming out and the default zoom are offered under the same condition, a page smaller than
    // the range. A lock turns off the zoom buttons but leaves scrolling free.
    const bool canZoomOut = pageSize_.Get() < (maximum_ - kTiny) - minimum_ && !locked;
    if (zoomOut_ != nullptr)
        zoomOut_->SetEnabled(canZoomOut);
    if (zoomDefault_ != nullptr)
        zoomDefault_->SetEnabled(canZoomOut);
    if (notify)
        ExecuteOnChange();
}

void ZZoomScrollBar::OnScrolled(ZEvent24::PayloadType*)
{
    // Undoes the scaling of UpdateScrollBar: with a range of 0 .. 10, an inner position halfway to
    // kInnerMaximum gives 5.
    position_.Set(minimum_ + double(bar_->GetPosition()) * (maximum_ - minimum_) / kInnerMaximum);
    UpdateScrollBar(true);
}

void ZZoomScrollBar::RequestZoom(ZEvent24& request, bool notify)
{
    const double oldPosition = position_.Get(), oldPage = pageSize_.Get();
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    request.ExecuteImmediately(&payload);
    // The handler is expected to change the page size; the centre of the old view is then kept.
    // From position 2 and page 4, a new page of 2 gives 2 + (4 - 2) / 2 = 3, so the centre stays
    // at 4. A position set by the handler is overwritten.
    position_.Set(oldPosition + (oldPage - pageSize_.Get()) / 2);
    UpdateScrollBar(notify);
}

void ZZoomScrollBar::ZoomIn(bool notify, bool force)
{
    if (IsLocked() && !force)
        return;
    if (externalZoom_)
    {
        RequestZoom(zoomInRequested_, notify);
        return;
    }
    // Keeps the centre and needs the old page, so it comes before the page changes. With a factor
    // of 0.5, position 2 and page 4 become 3 and 2, both centred on 4.
    position_.Set(position_.Get() + (0.5 - 0.5 * zoomFactor_) * pageSize_.Get());
    pageSize_.Set(pageSize_.Get() * zoomFactor_);
    UpdateScrollBar(notify);
}

void ZZoomScrollBar::ZoomOut(bool notify, bool force)
{
    if (IsLocked() && !force)
        return;
    if (externalZoom_)
    {
        RequestZoom(zoomOutRequested_, notify);
        return;
    }
    // Reverse order of ZoomIn: the position is computed from the enlarged page. With a factor of
    // 0.5, position 3 and page 2 go back to 2 and 4, unless the clamp at the range's ends steps
    // in.
    pageSize_.Set(pageSize_.Get() / zoomFactor_);
    position_.Set(position_.Get() - 0.5 * (1 - zoomFactor_) * pageSize_.Get());
    UpdateScrollBar(notify);
}

void ZZoomScrollBar::ZoomInAt(double x, bool notify, bool force)
{
    if (IsLocked() && !force)
        return;
    if (externalZoom_)
    {
        ZEvent24::PayloadType payload{nullptr, this, {0}};
        // Unlike RequestZoom, nothing is recentred or updated afterwards; the view is left as the
        // handler sets it.
        zoomInRequested_.ExecuteImmediately(&payload);
        return;
    }
    // Keeps x at the same relative place in the view. With a factor of 0.5 and x = 3, position 2
    // and page 4 become 2.5 and 2, and x stays a quarter of the way in.
    position_.Set((position_.Get() - x) * zoomFactor_ + x);
    pageSize_.Set(pageSize_.Get() * zoomFactor_);
    UpdateScrollBar(notify);
}

void ZZoomScrollBar::ZoomOutAt(double x, bool notify, bool force)
{
    if (IsLocked() && !force)
        return;
    if (externalZoom_)
    {
        ZEvent24::PayloadType payload{nullptr, this, {0}};
        zoomOutRequested_.ExecuteImmediately(&payload);
        return;
    }
    pageSize_.Set(pageSize_.Get() / zoomFactor_);
    position_.Set((position_.Get() - x) / zoomFactor_ + x);
    UpdateScrollBar(notify);
}

void ZZoomScrollBar::ZoomDefault(bool notify)
{
    // There is no force here: a locked zoom refuses the default for every caller.
    if (IsLocked())
        return;
    pageSize_.Set(maximum_ - minimum_);
    position_.Set(minimum_);
    UpdateScrollBar(notify);
}

void ZZoomScrollBar::ScrollBySteps(int32_t n, bool notify)
{
    if (bar_ == nullptr)
        return;
    // A positive n moves towards the minimum, as a positive wheel delta does on a vertical bar.
    // The step is read once, so all n moves have the same length.
    const int32_t step = bar_->GetArrowStep();
    for (int32_t i = 0; i < std::abs(n); ++i)
        bar_->SetPosition(bar_->GetPosition() + (n < 0 ? step : -step), notify);
}

void ZZoomScrollBar::LinkLock(uint8_t* lock, bool notify)
{
    // Read before linking, since afterwards Get answers from the new storage. The button is linked
    // again even when the value is equal, because the storage differs.
    const uint8_t before = lock_.Get();
    lock_.Link(lock);
    if (lock_.Get() != before)
        UpdateScrollBar(notify);
    if (lockButton_ != nullptr)
    {
        lockButton_->GetSwitchedFlag().Link(lock_.GetStorage());
        lockButton_->Invalidate();
    }
}

void ZZoomScrollBar::LinkView(double* position, double* pageSize)
{
    // Both values are linked before the update, which clamps them together and writes the result
    // into the owner's variables.
    position_.Link(position);
    pageSize_.Link(pageSize);
    UpdateScrollBar(false);
}

bool ZZoomScrollBar::StoreWindowState(ZXMLNode& node)
{
    ZControl::StoreWindowState(node);
    node.SetAttribute(ZXMLKey("mmin"), ZVariant(minimum_));
    node.SetAttribute(ZXMLKey("mmax"), ZVariant(maximum_));
    node.SetAttribute(ZXMLKey("pos"), ZVariant(position_.Get()));
    node.SetAttribute(ZXMLKey("pagesize"), ZVariant(pageSize_.Get()));
    return true;
}

void ZZoomScrollBar::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    // The values are all read before the one update, so they are clamped against each other. The
    // minimum page size is not part of the state, and the current one applies.
    pageSize_.Set(ReadDouble(node, "pagesize", pageSize_.Get()));
    position_.Set(ReadDouble(node, "pos", position_.Get()));
    maximum_ = ReadDouble(node, "mmax", maximum_);
    minimum_ = ReadDouble(node, "mmin", minimum_);
    UpdateScrollBar(false);
}

void ZZoomScrollBar::StoreHelp(ZXMLNode& node) const
{
    ZControl::StoreHelp(node);
    // The text is fixed and describes all four buttons, whichever of them this bar was made with.
    StoreHelpTitle(node, "Zoomer", "Zoomer provides a simple way to zoom and move in an enlargeable view. ");
    StoreHelpItems(node, {"<control><img icon=zoomin> Plus button</control> zooms-in.",
                          "<control><img icon=zoomout> Minus button</control> zooms-out.",
                          "<control><img icon=zoomdefault> Zoom default button</control> zooms to the default ratio, "
                          "which typically means full zoom-out.",
                          "<control><img icon=lock> Lock button</control> locks the zoom ratio."});
}
