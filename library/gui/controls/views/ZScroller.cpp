/*
 * Shows content larger than its view by shifting it by the positions of two scroll bars. The bars
 * are docked first, then ContentLayout sets their ranges and places the content in what is left;
 * moving a bar repeats just that placement. Width is settled before height, because the height is
 * asked for a given width through GetContentHeightFor, which the text viewer overrides for its
 * wrapped text. The viewer's two sizing methods measure in the style's pixels and store the result
 * as unscaled minimum sizes.
 */
#include "library/gui/controls/views/ZScroller.h"

#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZCornerLayout.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>

namespace
{
// Null when the control has no style or one that is not a ZStyle; both sizing methods test for it.
ZStyle* ViewStyleOf(const ZControl& control) { return dynamic_cast<ZStyle*>(control.GetPaintHook().GetStyle()); }
}  // namespace

// Places the content inside what the bars leave: moved by the bars' positions along the scrolled axes, at least
// its minimum size there, the free size along the others.
class ZScroller::ContentLayout : public ZLayout
{
public:
    // The cast holds because the ZScroller constructor adds this layout to the scroller itself.
    explicit ContentLayout(ZControl& owner) : ZLayout(owner), scroller_(static_cast<ZScroller&>(owner)) {}

    ZRect Arrange(ZControl&, const ZRect& free) override
    {
        // A full pass may follow a change of the text, so the height kept from before is dropped.
        // Rearrange goes straight to Place and keeps it.
        measured_ = false;
        return Place(free);
    }
    ZRect Place(const ZRect& free)
    {
        free_ = free;
        ZControl& content = *scroller_.content_;
        const bool scrolling = (scroller_.flags_ & kScrolling) != 0;
        const auto axis = [&](ZScrollBar& bar, int32_t view, int32_t minimum, int32_t& offset, int32_t& length)
        {
            // These values stand when the axis does not scroll: the content gets exactly the
            // view's length, even below its minimum.
            offset = 0;
            length = view;
            if (!scrolling || !bar.IsVisible())
                return;
            if (minimum > view)
                bar.SetRange(0, minimum, bar.GetPosition(), view, false);
            else
                bar.Reset(false);
            // The position is read after SetRange or Reset, so the content follows whatever
            // position the bar holds then. With a view of 100, a minimum of 250 and position 40,
            // the content starts at -40 and is 250 long.
            offset = -bar.GetPosition();
            length = std::max(minimum, view);
        };
        int32_t x = 0, y = 0, w = 0, h = 0;
        // Rectangles include their right and bottom edges, hence the + 1: 0 to 99 is 100 pixels.
        axis(*scroller_.hBar_, free.right - free.left + 1, content.GetRequiredWidth(), x, w);
        // A moved bar changes no size: the content's height for the width stands (a long text's costs a layout).
        if (!measured_ || w != measuredWidth_)
        {
            contentHeight_ = scroller_.GetContentHeightFor(w);
            measuredWidth_ = w;
            measured_ = true;
        }
        axis(*scroller_.vBar_, free.bottom - free.top + 1, contentHeight_, y, h);
        // A view smaller than its bars gives a negative length, which is cut to 0 here.
        content.SetBounds(free.left + x, free.top + y, std::max(w, 0), std::max(h, 0));
        return ZRect{};
    }
    void ComputeSize(ZControl&, ZLayoutSize& size, bool minimum) override
    {
        // A scrolled axis adds nothing to the size, so the scroller may be smaller than its
        // content there. A vertical scroller still asks for the content's width, and the larger of
        // that and the size gathered so far wins.
        const ZControl& content = *scroller_.content_;
        const bool scrolling = (scroller_.flags_ & kScrolling) != 0;
        if (!scrolling || (scroller_.directions_ & kHorizontal) == 0)
            size.innerWidth = std::max(size.innerWidth, ExtentWidth(content, minimum));
        if (!scrolling || (scroller_.directions_ & kVertical) == 0)
            size.innerHeight = std::max(size.innerHeight, ExtentHeight(content, minimum));
    }

    // The content placed again in the rectangle of the last pass (a bar moved).
    void Rearrange() { Place(free_); }

private:
    ZScroller& scroller_;
    ZRect free_;
    bool measured_ = false;
    // The width contentHeight_ was measured for; both mean something while measured_ is true.
    int32_t measuredWidth_ = 0;
    int32_t contentHeight_ = 0;
};

ZScroller::ZScroller(ZControl* parent, const ZString& name, uint8_t directions, ZControlType type)
    : ZControl(parent, name), directions_(directions)
{
    SetTabStop(false);
    SetPointerPassive(true);
    SetControlType(type);
    // Added before ContentLayout, so that the bars take their edges first and the content gets the
    // remaining room.
    auto& corners = AddLayout<ZCornerLayout>();
    hBar_ = new ZScrollBar(this, ZString("hscrollbar"), true, 0, 100, 0, 10);
    hBar_->GetChangeEvent().Connect(this, &ZScroller::OnScrollBarChanged);
    corners.PlaceChild(*hBar_, ZString("bottom"));
    vBar_ = new ZScrollBar(this, ZString("vscrollbar"), false, 0, 100, 0, 10);
    vBar_->GetChangeEvent().Connect(this, &ZScroller::OnScrollBarChanged);
    corners.PlaceChild(*vBar_, ZString("right"));
    content_ = new ZControl(this, ZString("ScrollerContainer"));
    content_->SetControlType(ZControlType::NoBackground);
    content_->SetPointerPassive(true);
    content_->SetTabStop(false);
    // Placing the content dereferences both bars and content_, so the layout is added once all
    // three exist.
    contentLayout_ = &AddLayout<ContentLayout>();
    UpdateBars();
}

// A bar's visibility follows the scrolling flag and its direction bit, not the need for it: when
// the content fits, the bar stays shown and is reset. SetVisible is called just when the state
// differs.
void ZScroller::UpdateBars()
{
    const bool scrolling = (flags_ & kScrolling) != 0;
    if (hBar_->IsVisible() != (scrolling && (directions_ & kHorizontal) != 0))
        hBar_->SetVisible(!hBar_->IsVisible());
    if (vBar_->IsVisible() != (scrolling && (directions_ & kVertical) != 0))
        vBar_->SetVisible(!vBar_->IsVisible());
}

void ZScroller::SetDirections(uint8_t directions)
{
    directions_ = directions;
    UpdateBars();
}

void ZScroller::SetFlags(uint8_t flags)
{
    // Replaces the whole set, so a caller that wants to add one bit combines it with GetFlags(),
    // as ZTextViewer does. Dropping kScrolling hides both bars.
    flags_ = flags;
    UpdateBars();
}

void ZScroller::LoadFromXML(const ZXMLNode& node)
{
    ZControl::LoadFromXML(node);
    // A missing attribute leaves its direction as it was. Starting from vertical (2), "hscrollbar"
    // true gives 3, and "vscrollbar" false then gives 1.
    if (const ZVariant* v = node.FindAttribute("hscrollbar"))
        directions_ = uint8_t(v->ToBool() ? directions_ | kHorizontal : directions_ & ~kHorizontal);
    if (const ZVariant* v = node.FindAttribute("vscrollbar"))
        directions_ = uint8_t(v->ToBool() ? directions_ | kVertical : directions_ & ~kVertical);
    UpdateBars();
}

void ZScroller::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    // The sizes come in as well as go out. A vertical scroller given 300 x 200, with content
    // requiring 240 x 900, answers 240 x 200.
    const bool scrolling = (flags_ & kScrolling) != 0;
    if (!scrolling || (directions_ & kHorizontal) == 0)
        widthPx = content_->GetRequiredWidth();
    if (!scrolling || (directions_ & kVertical) == 0)
        heightPx = content_->GetRequiredHeight();
}

// The width is ignored here; content whose height depends on it needs an override.
int32_t ZScroller::GetContentHeightFor(int32_t) const { return content_->GetRequiredHeight(); }

void ZScroller::InvalidateContent()
{
    content_->Relayout();
    Relayout();
}

void ZScroller::OnScrollBarChanged(ZEvent24::PayloadType*)
{
    // The content follows the bar while it is dragged.
    contentLayout_->Rearrange();
    UpdatePlacement();
    Invalidate();
    // Painting at once keeps the picture in step with the drag instead of leaving it to a later
    // paint. This needs an open window with a native one behind it.
    if (ZControl* window = GetWindow(); window != nullptr && window->IsOpen() && window->HasNativeWindow())
        window->RepaintNow();
}

bool ZScroller::OnInputEvent(const ZInputEvent& event)
{
    constexpr uint32_t kModifiers = kModifierCtrl | kModifierAlt | kModifierShift;
    // The wheel needs Ctrl, Alt or Shift unless kWheelWithoutModifier is set. The vertical bar is
    // tried first whichever modifier is held; the horizontal one gets the wheel when the vertical
    // one is off or returns false, and the base control gets what neither takes.
    if (event.kind == ZInputKind::Wheel && (flags_ & kScrolling) != 0 &&
        ((flags_ & kWheelWithoutModifier) != 0 || (event.modifiers & kModifiers) != 0))
    {
        if ((directions_ & kVertical) != 0 && vBar_->IsVisible() && vBar_->IsEnabled() &&
            vBar_->Wheel(event.wheelDelta))
            return true;
        if ((directions_ & kHorizontal) != 0 && hBar_->IsVisible() && hBar_->IsEnabled() &&
            hBar_->Wheel(event.wheelDelta))
            return true;
    }
    return ZControl::OnInputEvent(event);
}

// ---- Text viewer ----

ZTextViewer::ZTextViewer(ZControl* parent, const ZString& name, const ZCaption& caption, bool autoSize)
    : ZScroller(parent, name, kVertical, ZControlType::Panel)
{
    ZControl& content = GetContent();
    // GetContentHeightFor counts these insets as 20 in each direction, so the two places must
    // change together.
    content.AddLayout<ZOccupyBorderLayout>(10, 10, 10, 10);
    ZCaption wrapping = caption;
    // Made unique before the edit, so that clearing SingleLine does not reach the caller's
    // caption.
    wrapping.MakeUnique();
    ZCaptionData& data = wrapping.Edit();
    data.textFlags = data.textFlags & ~ZTextFlags::SingleLine;
    text_ = new ZCaptionControl(&content, ZString("static"), wrapping);
    text_->SetControlType(ZControlType::NoBackground);
    text_->GetCell().stretchX = text_->GetCell().stretchY = 100;
    // The height is left at 0 because GetContentHeightFor works it out from the width.
    text_->SetMinimumSize(200, 0);
    content.AddLayout<ZOverlayLayout>(false).Add(*text_);
    SetFlags(uint8_t(GetFlags() | kWheelWithoutModifier));
    if (autoSize)
        SizeToText();
}

int32_t ZTextViewer::GetContentHeightFor(int32_t widthPx) const
{
    // The text's height follows its width inside the content's insets of 10.
    const int32_t text = text_->GetPlasticSize(false, std::max(1, widthPx - 20));
    // A content width of 300 leaves 280 for the text; if that wraps to 500, the answer is 520. The
    // content's own minimum height is the floor.
    return std::max(ZScroller::GetContentHeightFor(widthPx), text + 20);
}

void ZTextViewer::SizeToText()
{
    ZWindows* root = GetRoot() != nullptr ? GetRoot() : ZWindows::Get();
    const ZWindowSystem* system = root != nullptr ? root->GetWindowSystem() : nullptr;
    // Without a work area to measure against, the minimum set before stays.
    if (system == nullptr)
        return;
    const ZRect work = system->GetPointMonitorRect(nullptr);
    // Half the work area rounded up: 1920 x 1080 gives g = 960 and h = 540, while 1081 gives 541.
    const int32_t g = (work.right - work.left + 1 + 1) / 2;
    const int32_t h = (work.bottom - work.top + 1 + 1) / 2;
    int32_t f = 0, t = 0;
    text_->SetMeasureFlags(ZCaptionControl::kMeasureWidth | ZCaptionControl::kMeasureHeight);
    text_->GetPreferredSize(f, t);
    // A text that measures to nothing would end in an empty box, so the minimum is left alone.
    if (f <= 0 || t <= 0)
        return;
    int32_t width = 0, height = 0;
    // A text wider than half the work area is wrapped at that width first. If it is still too
    // tall, the box takes the full half and the rest scrolls; otherwise the wrapped size goes on
    // as the text's size.
    if (g < f)
    {
        const int32_t forG = text_->GetPlasticSize(false, g);
        if (forG > h)
        {
            width = g;
            height = h;
        }
        else
        {
            t = forG;
            f = g;
        }
    }
    if (width == 0)
    {
        // Looks for a box with the area f * t and the proportions g : h. For a text of 600 x 200
        // with g = 960 and h = 540, the root of 960 * 200 * 600 / 540 is about 461.9, so the width
        // is 461. The height is then measured again, since the wrapping changes with the width.
        width = std::min(g, int32_t(std::trunc(std::sqrt(double(g) * t * f / h))));
        height = text_->GetPlasticSize(false, width);
    }
    double scale = 1.0;
    // ScaleX(1000) / 1000 is the scale factor: an answer of 1500 means 1.5, and a measured width
    // of 600 is stored as 400. Without a ZStyle the factor stays 1.
    if (ZStyle* style = ViewStyleOf(*this))
        scale = style->ScaleX(1000.0) / 1000.0;
    width = int32_t(std::lround(width / scale));
    height = int32_t(std::lround(height / scale));
    text_->SetMinimumSize(width, height);
    SetMinimumSize(width, height);
}

void ZTextViewer::SizeToWidth(int32_t maxWidthPx, int32_t minWidthPx)
{
    ZStyle* style = ViewStyleOf(*this);
    if (style == nullptr)
        return;
    // Measured in the style's pixels; minimum sizes are unscaled.
    const double scale = style->ScaleX(1000.0) / 1000.0;
    const auto scaled = [&](int32_t px) { return int32_t(std::lround(px * scale)); };
    const auto unscaled = [&](int32_t px) { return int32_t(std::lround(px / scale)); };
    int32_t natural = 0, naturalHeight = 0;
    text_->SetMeasureFlags(ZCaptionControl::kMeasureWidth | ZCaptionControl::kMeasureHeight);
    text_->GetPreferredSize(natural, naturalHeight);
    text_->SetMeasureFlags(0);
    // The upper bound is raised to the lower one when needed, because std::clamp requires them in
    // order. At scale 1.5, limits of 200 and 400 become 300 and 600, so a natural width of 800 is
    // cut to 600.
    const int32_t width = std::clamp(natural, scaled(minWidthPx), std::max(scaled(minWidthPx), scaled(maxWidthPx)));
    const int32_t height = std::max(1, text_->GetPlasticSize(false, width));
    int32_t limit = height;
    ZWindows* root = GetRoot() != nullptr ? GetRoot() : ZWindows::Get();
    if (const ZWindowSystem* system = root != nullptr ? root->GetWindowSystem() : nullptr)
    {
        const ZRect work = system->GetPointMonitorRect(nullptr);
        // Half the work area's height, but no less than 100 unscaled units, so a very low work
        // area still leaves room to read.
        limit = std::max(scaled(100), (work.bottom - work.top + 1) / 2);
    }
    // The viewer holds the content as its layout asks for the text (the content's insets, the text's borders); a
    // text taller than the limit scrolls beside the vertical bar, a shorter one needs no bar.
    text_->SetMinimumSize(unscaled(width), unscaled(height));
    // The text's new minimum has to reach the content before its required width is read below.
    GetContent().ComputeMinimumSizes();
    const int32_t contentWidth = GetContent().GetRequiredWidth();
    const int32_t contentHeight = GetContentHeightFor(contentWidth);
    const bool scrolls = contentHeight > limit;
    SetDirections(scrolls ? kVertical : 0);
    int32_t barWidth = 0, barHeight = 0;
    if (scrolls)
        GetVerticalBar().GetPreferredSize(barWidth, barHeight);
    // The bar's width is added so that the text keeps the width it was measured for beside the
    // bar. A content height of 900 with a limit of 540 gives a viewer 540 high.
    SetMinimumSize(unscaled(contentWidth + barWidth), unscaled(std::min(contentHeight, limit)));
}
