/*
 * Carries audio from the plug-in to the tuner picture. FeedAudio copies one channel into the
 * hand-over, UpdateViews drains it through the enabled analyses on the editor's tick, and each
 * registered display then decides whether to repaint. Paint reads the detectors' results directly,
 * so nothing is copied into the display. Feed and display point at each other, and either may be
 * destroyed first: a display takes itself off the feed's list, and a dying feed clears the pointer
 * in its displays. The settings panel belongs to the display and must go before the record it
 * edits.
 */
#include "library/gui/analysers/ZTunerDisplay.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/analysers/ZTunerSettingsPanel.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/window/ZInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kPopChunk = 2048;
// A second of the fastest rate the tuners take, so a slow editor tick drops nothing.
constexpr double kHandOverSeconds = 1.0;

const ZTextFlags kCentred = ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;

// Scales only the alpha and keeps the RGB bits. The added 1 lets an opaque colour take the factor
// exactly: alpha 255 with factor 80 gives (256 * 80) >> 8 = 80. Keep the factor below 256, because
// 256 on an opaque colour would shift out of the top byte.
ZColor ScaledAlpha(ZColor color, uint32_t factor)
{
    const uint32_t alpha = ((uint32_t(color.GetAlpha()) + 1) * factor) >> 8;
    return ZColor((color.GetARGB() & 0x00FFFFFFu) | (alpha << 24));
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// ZTunerFeed

ZTunerFeed::ZTunerFeed()
{
    detector_.SetSettings(&settings_);
    tuner_.SetSettings(&settings_);
    tuner_.UpdateFrequencyLimits();
    // Sized once here; AnalyzePending pops at most kPopChunk samples at a time into it and never
    // resizes it.
    scratch_.resize(kPopChunk);
}

ZTunerFeed::~ZTunerFeed()
{
    // OnFeedGone does not touch displays_, so the loop's iterators stay valid. Afterwards the
    // displays' own destructors see a null feed and leave the list alone.
    for (ZTunerDisplay* display : displays_)
        display->OnFeedGone();
}

void ZTunerFeed::Prepare(double sampleRate)
{
    // Written as a negated comparison so that NaN is turned away as well as rates below 1, which
    // would truncate to a reserve of zero samples.
    if (!(sampleRate >= 1.0))
        return;
    // Held to the end, so a new rate cannot arrive between two chunks of a running AnalyzePending.
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    handOver_.Reserve(int32_t(sampleRate * kHandOverSeconds));
    tuner_.UpdateFrequencyLimits();
    detector_.SetSampleRate(sampleRate);
    tuner_.SetSampleRate(sampleRate);
    tuner_.Reset();
}

void ZTunerFeed::FeedAudio(const float* const* inputs, const float* const* outputs, int32_t count, int32_t)
{
    // The instrument being tuned is the plug-in's input; without one its output.
    const float* const* channels = inputs != nullptr ? inputs : outputs;
    // Only the first channel is checked because only the first is copied.
    if (channels == nullptr || channels[0] == nullptr || count <= 0)
        return;
    // Relaxed loads are enough: the flags only decide whether a block is copied and publish no
    // other data. A toggle seen late costs or adds a few blocks.
    if (shown_.load(std::memory_order_relaxed) > 0 &&
        (monoOn_.load(std::memory_order_relaxed) || polyOn_.load(std::memory_order_relaxed)))
        handOver_.Push(channels[0], count);
}

int32_t ZTunerFeed::AnalyzePending()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    // The switches are read once per call, so all chunks drained in this call go through the same
    // analyses.
    const bool mono = settings_.tunerEnabled;
    const bool poly = settings_.polyTunerEnabled || (monoDisplay && mono);
    int32_t total = 0;
    // Drains the hand-over even when both analyses are off, so leftovers from before a switch-off
    // do not reach a later analysis.
    for (int32_t n; (n = handOver_.Pop(scratch_.data(), kPopChunk)) > 0; total += n)
    {
        if (mono)
        {
            // The detector has its own lock, taken inside the feed's and released after each
            // chunk. Code that needs both must take them in this order, or the two threads can
            // deadlock.
            const ZLockGuard detector = ZLockGuard::Wait(detector_.GetLock());
            detector_.Process(scratch_.data(), n);
        }
        if (poly)
            tuner_.Process(scratch_.data(), n);
    }
    // The audio thread learns of a switch only here, so after a click it starts or stops copying
    // from the next tick on.
    monoOn_.store(mono, std::memory_order_relaxed);
    polyOn_.store(poly, std::memory_order_relaxed);
    return total;
}

void ZTunerFeed::UpdateViews()
{
    // Without new samples no repaint is asked for; a click asks for its own in OnInputEvent.
    if (AnalyzePending() > 0)
        for (ZTunerDisplay* display : displays_)
            display->Invalidate();
}

// ---------------------------------------------------------------------------------------------------------------
// ZTunerDisplay

ZTunerDisplay::ZTunerDisplay(ZControl* parent, ZTunerFeed& feed, bool mono, bool poly)
    : ZControl(parent, ZString("Tuner")), feed_(&feed), mono_(mono), poly_(poly)
{
    SetControlType(ZControlType::Display);
    // What was handed over before a display showed the tuner is stale.
    if (feed.displays_.empty())
        feed.handOver_.Discard();
    feed.displays_.push_back(this);
    // Stored after the discard: a count above zero is what lets FeedAudio push, so the first
    // display's stale samples are gone before fresh ones come in.
    feed.shown_.store(int32_t(feed.displays_.size()), std::memory_order_relaxed);
}

ZTunerDisplay::~ZTunerDisplay()
{
    // The member is cleared before the delete runs. The panel's destructor calls
    // OnSettingsPanelGone, which then finds null and has nothing to do.
    delete std::exchange(settingsPanel_, nullptr);
    if (feed_ == nullptr)
        return;
    std::erase(feed_->displays_, this);
    feed_->shown_.store(int32_t(feed_->displays_.size()), std::memory_order_relaxed);
}

void ZTunerDisplay::OnFeedGone()
{
    // The panel holds a reference to the feed's settings, so it cannot outlive the feed.
    delete std::exchange(settingsPanel_, nullptr);
    feed_ = nullptr;
}

ZTunerSettingsPanel* ZTunerDisplay::OpenSettingsPanel()
{
    if (feed_ == nullptr)
        return nullptr;
    if (settingsPanel_ == nullptr)
        settingsPanel_ = new ZTunerSettingsPanel(*this);
    // Laid out at each opening, not just the first, since the Close button only hides the panel
    // and the scale may differ by the next time.
    settingsPanel_->LayOut();
    settingsPanel_->Show();
    return settingsPanel_;
}

void ZTunerDisplay::OnSettingsPanelGone(ZTunerSettingsPanel& panel)
{
    // Reached from the panel's destructor. When the panel was destroyed by something other than
    // this display, clearing the pointer makes the next right click build a new one.
    if (settingsPanel_ == &panel)
        settingsPanel_ = nullptr;
}

bool ZTunerDisplay::IsEnabled() const
{
    // With both analyses present the monophonic switch decides. OnInputEvent picks the flag by the
    // same test, and the two must stay alike or a click would not change what is shown.
    return feed_ != nullptr && (mono_ ? feed_->settings_.tunerEnabled : feed_->settings_.polyTunerEnabled);
}

void ZTunerDisplay::Invalidate()
{
    const bool on = IsEnabled();
    const Placement now{GetOriginInWindow(), GetVisibleRect(), IsShownInTree()};
    // After a switch-off the first call still sees repaintedOn_ true and goes through; the next
    // one finds it false with the same placement and returns here.
    if (!on && !repaintedOn_ && now == repainted_)
        return;
    repainted_ = now;
    repaintedOn_ = on;
    ZControl::Invalidate();
}

bool ZTunerDisplay::ShowsPolyView() const
{
    if (feed_ == nullptr || !poly_ || (displayFlags & kNoPolyView) != 0)
        return false;
    // Without the automatic view, or without a note view to fall back on, the strings are shown
    // whatever is detected.
    if ((displayFlags & kAutomaticView) == 0 || !mono_)
        return true;
    int32_t detected = 0;
    for (int32_t i = 0; i < ZTuner::kStringCount; ++i)
        if (feed_->settings_.stringNotes[size_t(i)] >= 0 && feed_->tuner_.IsDetected(i))
            ++detected;
    // Strings set to off do not count. With six strings set, five detected at once show the string
    // view and four show the note.
    return detected > 4;
}

ZColor ZTunerDisplay::IndexColor(int32_t index, uint8_t saturation, uint8_t value)
{
    ZColor color;
    // The cast keeps the low eight bits, so hues wrap: index 0 gives 255, index 1 gives 208 and
    // index 6 gives 229.
    color.FromHSV(uint8_t((std::max(index, 0) * 47) ^ 255), saturation, value);
    return ZColor(color.GetARGB() | 0xFF000000u);
}

ZString ZTunerDisplay::CentsText(double deviation)
{
    // Rounds to whole cents before the test, so 0.004 reads "ok" and -0.12 reads "-12". The sign
    // is written by hand because positive values need a "+".
    const long cents = std::lround(100.0 * deviation);
    if (cents == 0)
        return ZString("ok");
    return ZString(cents < 0 ? "-" : "+") + ZString::FromInteger(int32_t(std::labs(cents)));
}

uint32_t ZTunerDisplay::BarColor(double deviation)
{
    // Within two cents either way, limits included, the bar is green; flat is reddish and sharp is
    // bluish.
    if (deviation < -0.02)
        return 0xF07F4040u;
    return deviation > 0.02 ? 0xF03F647Fu : 0xF03F7F4Bu;
}

uint32_t ZTunerDisplay::TextColor(double deviation)
{
    const uint32_t base = deviation >= 0 ? 0xFF3F647Fu : 0xFF7F4040u;
    // Blend weight of the base colour, full from 0.125 semitones on. A deviation of -0.0625 gives
    // 128, and red becomes (63 * 127 + 127 * 128) >> 8 = 94.
    const uint32_t w = uint32_t(std::lround(std::min(8.0 * std::fabs(deviation), 1.0) * 255.0));
    // The end points skip the blend: its weights add up to 255 but it divides by 256, which would
    // turn 127 into 126.
    if (w == 255)
        return base;
    if (w == 0)
        return 0xFF3F7F4Bu;
    // From green towards the base over the first eighth of a semitone.
    constexpr uint32_t green[3] = {63, 127, 75};
    uint32_t out = ((255u * 255u) >> 8) << 24;
    for (int32_t k = 0; k < 3; ++k)
    {
        const uint32_t b = (base >> (16 - 8 * k)) & 0xFFu;
        out |= (((green[k] * (255 - w) + b * w) >> 8) & 0xFFu) << (16 - 8 * k);
    }
    return out;
}

const ZGlyphLayout* ZTunerDisplay::SizedFont(ZFont& font, double height) const
{
    ZFontSpec spec;
    spec.family = ZString("Roboto");
    spec.height = height;
    // Selects into the caller's font and returns that same object, so two sizes used in one paint
    // need two font members.
    font.SelectWithFallback(spec);
    return &font;
}

void ZTunerDisplay::Paint(ZDrawer& drawer, const ZRect&) const
{
    const ZRect rect = GetClientRect();
    if (rect.IsEmpty() || feed_ == nullptr)
        return;
    const ZAnalyserLook::Lend look(drawer, look_, this);
    if (!IsEnabled())
    {
        const char* text = mono_ && poly_ ? "Disabled" : (poly_ ? "PolyTuner Disabled" : "Tuner Disabled");
        if (const ZGlyphLayout* font = drawer.GetFont(ZFontSlot::Normal))
            drawer.AlignedTextOut(*font, rect, ZString(text), kCentred, ScaledAlpha(drawer.GetColor(1), 80),
                                  ZBlendMode::AlphaBlend);
        return;
    }
    if (ShowsPolyView())
        PaintPoly(drawer, rect);
    else if (mono_)
        PaintMono(drawer, rect);
}

void ZTunerDisplay::PaintMono(ZDrawer& drawer, const ZRect& r) const
{
    double frequency = 0.0, c = 0.0;
    ZString name;
    if (!feed_->detector_.GetNote(frequency, c, name))
        return;
    const int32_t W = r.right - r.left + 1;
    const int32_t midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const ZGlyphLayout* big = nullptr;
    const ZGlyphLayout* small = nullptr;
    if ((displayFlags & kSizedFonts) != 0)
    {
        // A quarter and an eighth of the width: 200 pixels give 50 and 25.
        big = SizedFont(bigFont_, -double(W / 4));
        small = SizedFont(smallFont_, -double(W / 8));
    }
    else
    {
        const bool smaller = (displayFlags & kSmallStandardFonts) != 0;
        big = drawer.GetFont(smaller ? ZFontSlot::Large2 : ZFontSlot::Large4);
        small = drawer.GetFont(smaller ? ZFontSlot::Large1 : ZFontSlot::Large3);
    }
    int32_t u = int32_t(drawer.ScaleX(5));
    if (u < 2)
        u = 1;
    drawer.Rectangle(ZRect{r.left, midY, r.right, r.bottom}, ZColor(0x64000000u), ZBlendMode::AlphaBlend);
    // Edges are inclusive. For r from 0 to 199 and u = 5, midX is 99 and a deviation of 0.5 gives
    // 95, so the bar runs from 104 to 199, the right edge.
    const int32_t o = int32_t(std::lround((W - 2 * u) * c));
    if (o != 0)
    {
        const int32_t x0 = o > 0 ? midX + u : midX - u;
        const ZRect bar{std::min(x0, x0 + o), midY, std::max(x0, x0 + o), r.bottom};
        drawer.FillRectangle(bar, ZColor(BarColor(c)), ZBlendMode::AlphaBlend);
    }
    drawer.FillRectangle(ZRect{midX - u + 1, midY, midX + u - 1, r.bottom}, ZColor(0xFF000000u),
                         ZBlendMode::AlphaBlend);
    // The meter is already drawn, so a missing font costs only the texts.
    if (big == nullptr || small == nullptr)
        return;
    const ZColor text(TextColor(c));
    const ZString cents = CentsText(c);
    const ZString hz = ZString::FormatDouble(frequency, 1) + ZString(" Hz");
    const auto* bigFont = dynamic_cast<const ZFont*>(big);
    const auto* smallFont = dynamic_cast<const ZFont*>(small);
    // Three columns need room: at a width of 200 the name may take 40 pixels and the frequency
    // must stay below 40. Fonts that cannot be measured get the two-column form, which leaves the
    // frequency out.
    const bool wide = bigFont != nullptr && smallFont != nullptr && bigFont->GetTextWidth(name) <= (2 * W) / 10 &&
                      smallFont->GetTextWidth(hz) < (2 * W) / 10;
    if (wide)
    {
        drawer.AlignedTextOut(*big, ZRect{r.left, r.top, r.right, midY}, name, kCentred, text, ZBlendMode::AlphaBlend);
        const int32_t t = W / 3;
        const int32_t n = int32_t(std::lround(100.0 * c));
        // Used as the tint's alpha, so the side panel deepens with the error: 0.1 semitones give
        // 100, and from 0.255 on it stays at 255.
        const int32_t m = int32_t(std::lround(1000.0 * c));
        const ZRect left{r.left, r.top, r.left + t, midY};
        const ZRect right{r.right - t, r.top, r.right, midY};
        if (n < 0)
            drawer.FillRectangle(left, ZColor(0x007F4040u | (uint32_t(std::clamp(-m, 0, 255)) << 24)),
                                 ZBlendMode::AlphaBlend);
        if (n > 0)
            drawer.FillRectangle(right, ZColor(0x003F647Fu | (uint32_t(std::clamp(m, 0, 255)) << 24)),
                                 ZBlendMode::AlphaBlend);
        drawer.AlignedTextOut(*small, left, cents, kCentred, drawer.GetColor(1), ZBlendMode::AlphaBlend);
        drawer.AlignedTextOut(*small, right, hz, ZTextFlags::Centre | ZTextFlags::VerticalCentre, drawer.GetColor(1),
                              ZBlendMode::AlphaBlend);
    }
    else
    {
        drawer.AlignedTextOut(*big, ZRect{r.left, r.top, midX, midY}, name, kCentred, text, ZBlendMode::AlphaBlend);
        drawer.AlignedTextOut(*big, ZRect{midX, r.top, r.right, midY}, cents, kCentred, text, ZBlendMode::AlphaBlend);
    }
}

void ZTunerDisplay::PaintPoly(ZDrawer& drawer, const ZRect& r) const
{
    const ZTunerSettings& settings = feed_->settings_;
    int32_t k = 0;
    for (int32_t note : settings.stringNotes)
        k += note >= 0 ? 1 : 0;
    // Also keeps the divisions by k below from dividing by zero.
    if (k == 0)
        return;
    const bool side = (displayFlags & kSideBySide) != 0;
    const int32_t W = r.right - r.left + 1, H = r.bottom - r.top + 1;
    const ZGlyphLayout* font = nullptr;
    if ((displayFlags & kSizedFonts) != 0)
        font = SizedFont(stringFont_, side ? -double(W / k) : -double(std::lround(0.8 * (double(H) / k))));
    else
        font = drawer.GetFont(ZFontSlot::Control);
    if (font == nullptr)
        return;
    const auto* measured = dynamic_cast<const ZFont*>(font);
    // Room the bars leave free around the centred name; zero when the font cannot be measured, so
    // bars then start at the middle.
    int32_t label = 0;
    if (!side)
        label = measured != nullptr ? measured->GetTextWidth(ZString("XX")) : 0;
    else if (measured != nullptr)
    {
        int32_t w = 0, h = 0;
        measured->MeasureText(ZString("X"), w, h);
        label = 3 * h / 2;
    }
    const int32_t g = int32_t(std::lround(drawer.ScaleX(2)));
    int32_t start = side ? r.left : r.top;
    int32_t left = side ? W : H;
    int32_t remaining = k;
    // Stacked cells run from the bottom up; each bar starts at its name's edge and spans the room beyond it.
    for (int32_t i = 0; i < ZTuner::kStringCount; ++i)
    {
        const int32_t note = settings.stringNotes[size_t(i)];
        if (note < 0)
            continue;
        // Dividing what is left by the cells left spreads the rounding: 100 pixels over six
        // strings give 16, 16, 17, 17, 17, 17, with no gap at the end.
        const int32_t extent = left / remaining;
        left -= extent;
        --remaining;
        ZRect box = r;
        if (side)
        {
            box.left = start + g;
            box.right = start + extent - 1 - g;
        }
        else
        {
            // Mirrors start, which counts from the top, so the first string lands at the bottom.
            const int32_t bottom = r.bottom - (start - r.top);
            box.bottom = bottom - g;
            box.top = bottom - extent + 1 + g;
        }
        start += extent;
        const ZString name = FormatNoteName(note);
        if (!feed_->tuner_.IsDetected(i))
        {
            drawer.AlignedTextOut(*font, box, name, kCentred, ScaledAlpha(drawer.GetColor(1), 30),
                                  ZBlendMode::AlphaBlend);
            continue;
        }
        const ZColor color = drawer.GetContrastColor(IndexColor(i, 128, 128));
        const double d = feed_->tuner_.GetShownDeviation(i);
        if (std::fabs(d) >= 0.01)
        {
            // A quarter of a semitone fills the bar; larger errors stay at full length.
            const double x = std::clamp(4.0 * d, -1.0, 1.0);
            ZRect bar = box;
            if (!side)
            {
                if (x > 0)
                {
                    const int32_t e = (box.left + box.right + label) / 2;
                    bar.left = e;
                    bar.right = e + int32_t(std::lround(x * (box.right - e + 1)));
                }
                else
                {
                    const int32_t e = (box.left + box.right - label) / 2;
                    bar.right = e;
                    bar.left = e - int32_t(std::lround(-x * (e - box.left + 1)));
                }
            }
            else if (x > 0)
            {
                const int32_t e = (box.top + box.bottom - label) / 2;
                bar.bottom = e;
                bar.top = e - int32_t(std::lround(x * (e - box.top + 1)));
            }
            else
            {
                const int32_t e = (box.top + box.bottom + label) / 2;
                bar.top = e;
                bar.bottom = e + int32_t(std::lround(-x * (box.bottom - e + 1)));
            }
            // A full bar overshoots by one pixel: in a box from 0 to 99 with label 20 it starts at
            // 59 and ends at 100. The intersection trims it.
            bar = IntersectRect(bar, box);
            drawer.FillRectangle(bar, color, ZBlendMode::AlphaBlend);
        }
        drawer.AlignedTextOut(*font, box, name, kCentred, color, ZBlendMode::AlphaBlend);
    }
}

bool ZTunerDisplay::OnInputEvent(const ZInputEvent& event)
{
    // Double clicks count too, so the second press of a fast pair also toggles.
    if (feed_ != nullptr && event.button == ZMouseButton::Left &&
        (event.kind == ZInputKind::MouseDown || event.kind == ZInputKind::DoubleClick))
    {
        bool& enabled = mono_ ? feed_->settings_.tunerEnabled : feed_->settings_.polyTunerEnabled;
        enabled = !enabled;
        Invalidate();
        return true;
    }
    if (feed_ != nullptr && event.button == ZMouseButton::Right && event.kind == ZInputKind::MouseDown)
    {
        OpenSettingsPanel();
        return true;
    }
    return ZControl::OnInputEvent(event);
}
