/*
 * Draws a scrollable or stretched keyboard and turns clicks into key marks. The layout pass
 * records the key area and fits the zoom bar; Paint then computes the key rectangles, and KeyAt
 * tests the pointer against those same rectangles, so input follows what was last painted. Marks
 * are either one key number or, when a flag array is set, one byte per key. The scroll position is
 * held in pixels at zoom level 1, in the zoom bar if there is one and otherwise in scroll_, and is
 * multiplied by the zoom where it is used.
 */
#include "library/gui/controls/piano/ZPianoControl.h"

#include "library/gui/controls/base/ZControlHelp.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/layouts/ZLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Per note of the octave: the right edge of its upper part, of its lower part, and whether it is black.
struct KeyShape
{
    // Both edges count from the start of the octave, which ends at 110 in the table. A part's left
    // edge is not stored: it follows from the right edge of the part before it.
    int32_t upper;
    int32_t lower;
    bool black;
};
// A black key repeats the lower edge of the white key before it, but LayOutKeys reads that field
// for white keys only.
constexpr KeyShape kKeyShapes[12] = {{9, 15, false},  {19, 15, true},  {27, 31, false}, {37, 31, true},
                                     {46, 46, false}, {55, 62, false}, {65, 62, true},  {73, 78, false},
                                     {83, 78, true},  {91, 94, false}, {101, 94, true}, {110, 110, false}};
constexpr uint32_t kWhite = 240, kGrey = 180, kBlack = 20;

// All four edges are inclusive, so the rectangle {0, 0, -1, -1} contains no point and serves as
// the empty one.
bool Contains(const ZRect& r, ZPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

ZColor WithAlpha(uint32_t grey, uint8_t alpha) { return ZColor(uint8_t(grey), uint8_t(grey), uint8_t(grey), alpha); }

// Channels scaled so that the largest becomes target (all target when the colour is black).
ZColor ScaledTo(ZColor c, int32_t target, uint8_t alpha)
{
    // The ratios between channels stay: (200, 100, 50) with target 220 gives (220, 110, 55).
    const int32_t m = std::max({int32_t(c.GetRed()), int32_t(c.GetGreen()), int32_t(c.GetBlue())});
    const auto channel = [&](int32_t v) { return uint8_t(std::min(255, m == 0 ? target : v * target / m)); };
    return ZColor(channel(c.GetRed()), channel(c.GetGreen()), channel(c.GetBlue()), alpha);
}

int32_t Largest(ZColor c) { return std::max({int32_t(c.GetRed()), int32_t(c.GetGreen()), int32_t(c.GetBlue())}); }

ZColor Darkened(ZColor c)
{
    const auto channel = [](uint8_t v) { return uint8_t(std::min(255.0, v * 0.6)); };
    return ZColor(channel(c.GetRed()), channel(c.GetGreen()), channel(c.GetBlue()), c.GetAlpha());
}

int32_t Notches(int32_t delta)
{
    // A delta below one full notch still counts as one, so fine-grained wheels scroll too: 240
    // gives 2, -30 gives -1, 0 gives 0.
    if (std::abs(delta) >= 120)
        return delta / 120;
    return delta > 0 ? 1 : (delta < 0 ? -1 : 0);
}
}  // namespace

// The last layout: what the border buttons and the zoom bar leave is the key area.
class ZPianoControl::KeyAreaLayout final : public ZLayout
{
public:
    KeyAreaLayout(ZControl& owner, ZPianoControl& piano) : ZLayout(owner), piano_(piano) {}
    ZRect Arrange(ZControl&, const ZRect& free) override
    {
        // The area must be stored and flagged before Initialise runs, because Initialise reads it
        // through GetKeyArea.
        piano_.keyArea_ = free;
        piano_.arranged_ = true;
        piano_.Initialise();
        return free;
    }
    void ComputeSize(ZControl&, ZLayoutSize&, bool) override {}

private:
    ZPianoControl& piano_;
};

ZPianoControl::ZPianoControl(ZControl* parent, const ZString& name, int32_t type) : ZControl(parent, name)
{
    SetControlType(ZControlType::NoBackground);
    SetFocusable(true);
    SetTabStop(true);
    flags_ = kLabelBand;
    if (type == kFixed)
        flags_ |= kFixedFlag;
    else if (type == kBorderButtons)
    {
        const auto make = [this](int32_t icon, int32_t direction)
        {
            auto* button = new ZRepeaterButton(this, ZString(), ZCaption::ZCaptionFromStdIcon(icon, 0));
            button->SetUsesParentHelp(true);
            // Keyboard focus goes to the piano itself, not to its scroll buttons.
            button->SetTabStop(false);
            AddLayout<ZSideLayout>(direction).Add(*button);
            return button;
        };
        leftButton_ = make(9, ZSideLayout::kLeft);  // "lefttriangle"
        rightButton_ = make(8, ZSideLayout::kRight);  // "righttriangle"
        leftButton_->GetClickEvent().Connect(this, &ZPianoControl::OnLeftClicked);
        rightButton_->GetClickEvent().Connect(this, &ZPianoControl::OnRightClicked);
    }
    else if (type == kZoomBar || type == kZoomBarWithButtons)
    {
        flags_ |= kZoomable;
        const int32_t buttons = type == kZoomBar ? 0 : ZZoomScrollBar::kZoomIn | ZZoomScrollBar::kZoomOut;
        zoomBar_ = new ZZoomScrollBar(this, ZString("Zoomer"), true, 0.0, 1.0, buttons, 1e-8);
        // The zoom level lives in zoom_; the bar's zoom requests are handled by OnZoomIn and
        // OnZoomOut.
        zoomBar_->SetExternalZoom(true);
        AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*zoomBar_);
        zoomBar_->GetChangeEvent().Connect(this, &ZPianoControl::OnZoomBarChanged);
        zoomBar_->GetZoomInRequested().Connect(this, &ZPianoControl::OnZoomIn);
        zoomBar_->GetZoomOutRequested().Connect(this, &ZPianoControl::OnZoomOut);
    }
    // Must be added last: the side layouts before it take their strips first, and this one records
    // what remains as the key area.
    AddLayout<KeyAreaLayout>(*this);
}

ZPianoControl::~ZPianoControl() = default;

double ZPianoControl::Scale(double value, bool horizontal) const
{
    // Without a style, sizes are used unscaled.
    ZStyleQueries* style = GetPaintHook().GetStyle();
    if (style == nullptr)
        return value;
    return horizontal ? style->ScaleX(value) : style->ScaleY(value);
}

// The width at zoom level 1. The octave is cut to whole pixels before multiplying, as the drawing
// does: 88 keys with octaves of 110 pixels give 9680 / 12 = 806.
int32_t ZPianoControl::FullWidth() const { return int32_t(Scale(kOctaveUnits, true)) * keyCount_ / 12; }

// Until the first layout pass the client rectangle stands in for the key area.
ZRect ZPianoControl::GetKeyArea() const { return arranged_ ? keyArea_ : GetClientRect(); }

int32_t ZPianoControl::GetScrollPosition() const
{
    if (IsFixed())
        return 0;
    // The bar holds a fractional position, while the drawing needs whole pixels.
    if (zoomBar_ != nullptr)
        return int32_t(std::lround(zoomBar_->GetPosition()));
    return scroll_.Get();
}

void ZPianoControl::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    // A fixed piano stretches its keys over whatever width it is given, so it asks for just one
    // pixel; the others ask for the whole keyboard at the current zoom.
    widthPx = IsFixed() ? 1 : keyCount_ * int32_t(Scale(zoom_.Get() * kOctaveUnits, true)) / 12;
    heightPx = int32_t(Scale(keyHeight_ + 56, false));
}

void ZPianoControl::FitZoomBar()
{
    if (zoomBar_ == nullptr || IsFixed())
        return;
    const ZRect area = GetKeyArea();
    // The bar works in pixels at zoom level 1, so the visible part shrinks as the zoom grows: an
    // area of 600 pixels at zoom 3 shows 200 of them.
    zoomBar_->SetRange(0, FullWidth(), zoomBar_->GetPosition(), double(area.right - area.left + 1) / zoom_.Get(),
                       false);
}

void ZPianoControl::Initialise()
{
    FitZoomBar();
    // The flag is not cleared here, so every layout pass brings the marked key back into view.
    // With a flag array there is no single marked key to follow.
    if ((flags_ & kFollowMarked) != 0 && markFlags_ == nullptr)
        EnsureKeyVisible(marked_.Get());
}

void ZPianoControl::SetMarkedValue(int32_t* link, bool scroll)
{
    marked_.Link(link);
    Invalidate();
    if (scroll)
        EnsureKeyVisible(marked_.Get());
}

void ZPianoControl::SetMarkedKey(int32_t key)
{
    // Unlike a click, this neither queues a change event nor scrolls. The number is not checked
    // here; one outside the keyboard matches no key in Paint.
    marked_.Set(key);
    Invalidate();
}

void ZPianoControl::EnsureKeyVisible(int32_t key)
{
    const ZRect area = GetKeyArea();
    const int32_t width = area.right - area.left + 1;
    if (IsFixed() || width < 1)
        return;
    const int32_t s = GetScrollPosition(), z = zoom_.Get();
    // The key's place is estimated as an even twelfth of the octave, in zoomed pixels. At zoom 2
    // with octaves of 110 pixels, key 60 lies at 1100; an area 400 wide scrolled to 0 does not
    // show it, so the new position is (1100 - 200) / 2 = 450, which puts the key in the middle.
    const int32_t x = int32_t(Scale(z * kOctaveUnits, true) * key / 12);
    if (x < s * z || x >= s * z + width)
        ScrollTo((x - width / 2) / z);
}

void ZPianoControl::ScrollTo(int32_t position)
{
    if (IsFixed())
        return;
    const ZRect area = GetKeyArea();
    const int32_t width = area.right - area.left + 1;
    // Setting the range also moves the bar, so position and page size stay consistent in one call.
    if (zoomBar_ != nullptr)
        zoomBar_->SetRange(0, FullWidth(), position, double(width) / zoom_.Get(), false);
    else
        scroll_.Set(std::clamp(position, 0, std::max(0, FullWidth() - width)));
    // The inner maximum covers a keyboard narrower than its area: the upper limit would otherwise
    // fall below 0, and std::clamp needs ordered limits.
    Invalidate();
}

void ZPianoControl::OnZoomIn(ZEvent24::PayloadType*)
{
    zoom_.Set(std::min(zoom_.Get() + 1, kMaxZoom));
    // The bar's page size depends on the zoom, so it is refitted after the change.
    FitZoomBar();
}

void ZPianoControl::OnZoomOut(ZEvent24::PayloadType*)
{
    zoom_.Set(std::max(zoom_.Get() - 1, 1));
    FitZoomBar();
}

// Half an octave per click, as the octave table spans 110 units.
void ZPianoControl::OnLeftClicked(ZEvent32::PayloadType*) { ScrollTo(GetScrollPosition() - int32_t(Scale(55, true))); }

void ZPianoControl::OnRightClicked(ZEvent32::PayloadType*) { ScrollTo(GetScrollPosition() + int32_t(Scale(55, true))); }

// ---- Marks ----

namespace
{
// An array of count zeros that keeps what the old one held (of its count).
std::unique_ptr<uint8_t[]> Regrown(const uint8_t* old, int32_t oldCount, int32_t count)
{
    // make_unique zeroes the array, so added keys start unmarked. At least one byte is allocated
    // even for a count of 0.
    auto flags = std::make_unique<uint8_t[]>(size_t(std::max(count, 1)));
    if (old != nullptr)
        std::memcpy(flags.get(), old, size_t(std::min(oldCount, count)));
    return flags;
}
}  // namespace

void ZPianoControl::UseMarkFlags(uint8_t* flags)
{
    // The caller keeps ownership, and the array needs one byte for each key. Null goes back to the
    // single marked key. An array made earlier by CreateMarkFlags is freed here, so its pointer
    // must not be used again.
    ownedMarks_.reset();
    markFlags_ = flags;
    Invalidate();
}

uint8_t* ZPianoControl::CreateMarkFlags()
{
    // Starts with no key marked and drops earlier marks. The returned pointer stays valid until
    // the next CreateMarkFlags, UseMarkFlags or SetKeyCount.
    ownedMarks_ = Regrown(nullptr, 0, keyCount_);
    markFlags_ = ownedMarks_.get();
    Invalidate();
    return markFlags_;
}

void ZPianoControl::UseHighlightFlags(uint8_t* flags)
{
    // Ownership works as for the mark flags, but null simply means no highlights. Clicks do not
    // change highlights; they only affect the colours in Paint.
    ownedHighlights_.reset();
    highlightFlags_ = flags;
    Invalidate();
}

uint8_t* ZPianoControl::CreateHighlightFlags()
{
    ownedHighlights_ = Regrown(nullptr, 0, keyCount_);
    highlightFlags_ = ownedHighlights_.get();
    Invalidate();
    return highlightFlags_;
}

void ZPianoControl::SetKeyCount(int32_t count)
{
    count = std::max(count, 1);
    // Owned arrays are regrown while keyCount_ still holds the old count, which limits the copy.
    // This moves them, so pointers from the Create methods must be fetched again. A borrowed array
    // is not resized: its owner must provide enough bytes for the new count.
    if (ownedMarks_ != nullptr)
    {
        ownedMarks_ = Regrown(ownedMarks_.get(), keyCount_, count);
        markFlags_ = ownedMarks_.get();
    }
    if (ownedHighlights_ != nullptr)
    {
        ownedHighlights_ = Regrown(ownedHighlights_.get(), keyCount_, count);
        highlightFlags_ = ownedHighlights_.get();
    }
    keyCount_ = count;
    // The old rectangles no longer fit the keys. Until the next paint lays them out again, KeyAt
    // finds nothing.
    keyRects_.clear();
    lowerRects_.clear();
    hover_ = -1;
    FitZoomBar();
    Invalidate();
}

void ZPianoControl::SetColors(ColorReference marked, ColorReference highlighted, ColorReference both)
{
    colorMarked_ = marked;
    colorHighlighted_ = highlighted;
    colorBoth_ = both;
    Invalidate();
}

int32_t ZPianoControl::KeyAt(ZPoint point) const
{
    // The lists may be longer than the keyboard, hence the second limit. They are empty before the
    // first paint, which gives -1.
    for (size_t i = 0; i < keyRects_.size() && int32_t(i) < keyCount_; ++i)
        if (Contains(keyRects_[i], point) || Contains(lowerRects_[i], point))
            return int32_t(i);
    return -1;
}

void ZPianoControl::ToggleKeyAt(ZPoint point)
{
    const int32_t key = KeyAt(point);
    bool changed = false;
    if (key >= 0)
    {
        if (markFlags_ != nullptr)
        {
            // Any nonzero byte counts as marked and is cleared to 0.
            markFlags_[key] = markFlags_[key] != 0 ? 0 : 1;
            changed = true;
        }
        else if (marked_.Get() != key)
        {
            // In single-key mode a click moves the mark; clicking the marked key again changes
            // nothing and queues no change event.
            marked_.Set(key);
            changed = true;
        }
    }
    if (changed)
    {
        QueueChange();
        Invalidate();
    }
    // Queued for every left press, including one beside the keys or one that changed nothing.
    clickedEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
}

// ---- Input ----

bool ZPianoControl::OnInputEvent(const ZInputEvent& event)
{
    const ZPoint point{event.x, event.y};
    switch (event.kind)
    {
    case ZInputKind::MouseDown:
    case ZInputKind::DoubleClick:  // a quick second click flips the key again
        if (event.button != ZMouseButton::Left)
            break;
        ToggleKeyAt(point);
        return true;
    case ZInputKind::MouseMove:
    {
        const int32_t key = KeyAt(point);
        // Repaints only when the pointer enters another key, not on every move. The event still
        // goes on to the base class.
        if (key != hover_)
        {
            hover_ = key;
            Invalidate();
        }
        break;
    }
    case ZInputKind::MouseLeave:
        if (hover_ != -1)
        {
            hover_ = -1;
            Invalidate();
        }
        break;
    case ZInputKind::Wheel:
        // With Alt held the wheel is left to the base class.
        if ((event.modifiers & kModifierAlt) != 0)
            break;
        if ((event.modifiers & kModifierCtrl) != 0 && zoomBar_ != nullptr)
        {
            if (event.wheelDelta > 0)
                zoomBar_->ZoomIn(false, false);
            else
                zoomBar_->ZoomOut(false, false);
            Invalidate();
            return true;
        }
        // A notch is 20 pixels at zoom level 1, so 40 on screen at zoom 2. Turning the wheel by a
        // positive delta moves towards higher keys. A fixed piano consumes the event although
        // ScrollTo does nothing there.
        ScrollTo(GetScrollPosition() + 20 * Notches(event.wheelDelta));
        return true;
    default:
        break;
    }
    return ZControl::OnInputEvent(event);
}

void ZPianoControl::StoreHelp(ZXMLNode& node) const
{
    ZControl::StoreHelp(node);
    StoreHelpTitle(node, "Piano", "Piano provides an easy way to mark a set of keys for some purpose.");
    StoreHelpItems(node, {"<control>Left mouse button</control> marks or unmarks a particular key.",
                          "<control>Mouse-wheel</control> or <control>border buttons</control> scroll the piano if "
                          "the display does not fit in the available space."});
}

// ---- Painting ----

ZString ZPianoControl::GetOctaveLabel(int32_t octave) const
{
    if (octave >= 0 && octave < int32_t(octaveNames_.size()))
        return octaveNames_[size_t(octave)];
    // Octaves without a given name are numbered: with an offset of -1, octave 6 reads "C5".
    return ZString("C") + ZString::FromInteger(octaveOffset_ + octave);
}

ZColor ZPianoControl::Resolve(ZDrawer& drawer, const ColorReference& reference) const
{
    // An alpha of 0 marks a reference to a style colour, so a fully transparent direct colour
    // cannot be expressed.
    if ((reference.argb >> 24) != 0)
        return ZColor(reference.argb);
    return drawer.GetColor(reference.styleIndex);
}

void ZPianoControl::LayOutKeys(ZDrawer& drawer, int32_t upperBottom, int32_t keyTop, int32_t keyBottom) const
{
    const ZRect area = GetKeyArea();
    // Rounded up to a power of two, 88 keys giving 128 entries. The surplus entries and the lower
    // parts of black keys keep the empty rectangle.
    const size_t capacity = std::bit_ceil(size_t(keyCount_));
    keyRects_.assign(capacity, ZRect{0, 0, -1, -1});
    lowerRects_.assign(capacity, ZRect{0, 0, -1, -1});
    const bool fixed = IsFixed();
    // Fixed: the keyboard's units stretched over the width; else whole pixels per unit and zoom level.
    const double stretch = fixed ? double(area.right - area.left + 1) / (keyCount_ * kOctaveUnits / 12) : 0.0;
    const int32_t z = zoom_.Get();
    const int32_t octaveWidth = fixed ? 0 : int32_t(drawer.ScaleX(z * kOctaveUnits));
    const int32_t scroll = GetScrollPosition();
    const auto edge = [&](int32_t octave, int32_t units)
    {
        // Rounded from the start of the keyboard for each edge, so rounding errors do not add up
        // over the octaves.
        if (fixed)
            return area.left + int32_t(std::lround((kOctaveUnits * octave + units) * stretch));
        // With zoom 2, scroll position 450 and octaves of 220 zoomed pixels, octave 5 starts at
        // -900 + 1100 = 200 from the left of the area.
        return area.left - scroll * z + octave * octaveWidth + z * int32_t(drawer.ScaleX(units));
    };
    int32_t previousUpper = 0, previousLower = 0;
    for (int32_t key = 0; key < keyCount_; ++key)
    {
        const int32_t octave = key / 12, note = key % 12;
        const KeyShape& shape = kKeyShapes[note];
        // Restarting at each octave makes C begin exactly on the octave's edge, whatever the
        // rounding of the keys before it.
        if (note == 0)
            previousUpper = previousLower = edge(octave, 0) - 1;
        const int32_t upper = edge(octave, shape.upper);
        // E and B end one pixel early: the gap before the next white key.
        keyRects_[size_t(key)] =
            ZRect{previousUpper + 1, keyTop, upper - (note == 4 || note == 11 ? 1 : 0), upperBottom};
        previousUpper = upper;
        if (!shape.black)
        {
            // One pixel stays free between the lower parts: unscaled, C covers 0 to 14 and D
            // starts at 16. Black keys leave previousLower alone, so D continues from C and not
            // from the black key between them.
            const int32_t lower = edge(octave, shape.lower);
            lowerRects_[size_t(key)] = ZRect{previousLower + 1, upperBottom + 1, lower - 1, keyBottom};
            previousLower = lower;
        }
    }
}

void ZPianoControl::Paint(ZDrawer& drawer, const ZRect&) const
{
    const ZRect area = GetKeyArea();
    if (area.right < area.left || area.bottom < area.top)
        return;
    const bool band = (flags_ & kLabelBand) != 0;
    const int32_t bandHeight = int32_t(drawer.ScaleY(14));
    // A positive key height is measured up from the bottom of the area, label band included;
    // otherwise the keys fill the area's height.
    const int32_t keyTop = keyHeight_ > 0 ? area.bottom - int32_t(drawer.ScaleY(keyHeight_)) : area.top;
    const int32_t keyBottom = band ? area.bottom - bandHeight : area.bottom;
    // The upper parts take two thirds of the height: keys from 0 to 90 split at 60, with the lower
    // parts starting at 61.
    const int32_t upperBottom = keyTop + (keyBottom - keyTop) * 2 / 3;
    // Has to run before the loop below, which draws from the rectangles it fills.
    LayOutKeys(drawer, upperBottom, keyTop, keyBottom);

    // The alpha of this style colour fades the whole keyboard, marks and labels included.
    const uint8_t shapeAlpha = drawer.GetColor(1).GetAlpha();
    const ZColor marked = Resolve(drawer, colorMarked_), highlighted = Resolve(drawer, colorHighlighted_),
                 both = Resolve(drawer, colorBoth_);
    const ZRect saved = drawer.GetClipRect();
    // Scrolled keys reach beyond the key area and would otherwise be drawn over the buttons or the
    // zoom bar.
    drawer.SetClipRect(IntersectRect(saved, area));
    for (int32_t key = 0; key < keyCount_; ++key)
    {
        const bool black = kKeyShapes[key % 12].black;
        // A flag array replaces the single marked key entirely.
        const bool isMarked = markFlags_ != nullptr ? markFlags_[key] != 0 : key == marked_.Get();
        const bool isHighlighted = highlightFlags_ != nullptr && highlightFlags_[key] != 0;
        // Each C is grey for orientation, but only on keyboards longer than one octave.
        ZColor color = black                                ? WithAlpha(kBlack, shapeAlpha)
                       : (key % 12 == 0 && keyCount_ >= 13) ? WithAlpha(kGrey, shapeAlpha)
                                                            : WithAlpha(kWhite, shapeAlpha);
        if (isMarked || isHighlighted)
        {
            color = isMarked && isHighlighted ? both : (isMarked ? marked : highlighted);
            // Darkening keeps marked black keys distinguishable from marked white ones.
            if (black)
                color = Darkened(color);
        }
        if (key == hover_)
        {
            // Brightens by 20 without passing 255: a largest channel of 20 becomes 40, and 240
            // becomes 255.
            const int32_t m = Largest(color);
            color = ScaledTo(color, std::min(m, 235) + 20, uint8_t(std::min(255, color.GetAlpha() + 20)));
        }
        const int32_t m = Largest(color);
        // Adding 1 lets an opaque colour keep the full shape alpha: 256 * 200 / 256 = 200, while
        // 127 gives 128 * 200 / 256 = 100.
        const auto alpha = uint8_t((color.GetAlpha() + 1) * shapeAlpha / 256);
        const ZColor fill(color.GetRed(), color.GetGreen(), color.GetBlue(), alpha);
        // The upper part runs from a lighter tone to the fill colour, and the lower part goes on
        // from the fill to a darker one, so no step shows where they meet.
        drawer.FillRectangleGradient(keyRects_[size_t(key)], ScaledTo(color, std::min(m, 235) + 20, alpha), fill,
                                     ZGradientDirection::TopToBottom, ZBlendMode::AlphaBlend);
        if (!black)
            drawer.FillRectangleGradient(lowerRects_[size_t(key)], fill, ScaledTo(color, std::max(m - 40, 0), alpha),
                                         ZGradientDirection::TopToBottom, ZBlendMode::AlphaBlend);
        // The octave's label under its keys.
        if (band && (key % 12 == 11 || key == keyCount_ - 1))
        {
            // Reached at the last key of an octave or of the keyboard, so an incomplete last
            // octave gets a label just as wide as its keys. The larger right edge is taken because
            // a black last key has only an upper part.
            const int32_t octave = key / 12;
            const ZRect labelBand{keyRects_[size_t(octave * 12)].left, area.bottom - bandHeight + 1,
                                  std::max(keyRects_[size_t(key)].right, lowerRects_[size_t(key)].right), area.bottom};
            drawer.FillRectangle(labelBand, WithAlpha(kBlack, shapeAlpha), ZBlendMode::AlphaBlend);
            // Without a font the dark band is still drawn, just without text.
            if (const ZGlyphLayout* font = drawer.GetFont(ZFontSlot::Control))
            {
                // Given names are centred under the octave; numbered labels start two pixels in,
                // beneath their C.
                const bool named = octave < int32_t(octaveNames_.size());
                const ZTextFlags flags = ZTextFlags::SingleLine | ZTextFlags::VerticalCentre |
                                         (named ? ZTextFlags::Centre : ZTextFlags::None);
                ZRect text = labelBand;
                text.left += named ? 0 : 2;
                drawer.AlignedTextOut(*font, text, GetOctaveLabel(octave), flags, WithAlpha(kWhite, shapeAlpha),
                                      ZBlendMode::AlphaBlend);
            }
        }
    }
    // The caller's clip rectangle is put back so that later drawing is not confined to the key
    // area.
    drawer.SetClipRect(saved);
}
