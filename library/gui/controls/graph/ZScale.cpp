/*
 * Builders turn a value range into labels with a position from 0 to 1 along the axis and an
 * importance, where 0 ranks highest; LayoutLabels then maps those labels to pixels for one view.
 * Every builder takes lock_, empties labels_ and refills it in axis order, and a rejected range
 * leaves the scale empty. Layout relies on that order, because it treats the first and last
 * entries as the two ends of the axis. It works in labels_ and placed_ under the same lock, so
 * building and drawing cannot overlap. Space goes to the more important labels first, and many of
 * those that lose become ticks.
 */
#include "library/gui/controls/graph/ZScale.h"

#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZValueText.h"
#include "library/gui/draw/ZDrawer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr ZTextFlags kLabelAlignment = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
// Importances above this get neither a label nor a tick between the two ends, however far the view
// is zoomed in.
constexpr int32_t kMaxShownImportance = 3;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t NearestInteger(double x) { return int32_t(std::nearbyint(x)); }

ZString DecibelText(int32_t decibels)
{
    ZFormatter f("{0} dB");
    f.AppendInteger(decibels);
    return f.GetText();
}

// The first of 5, 6, 8, 4, 9, 3, 2 that divides x; 1 when none does.
int32_t FirstFactor(int32_t x)
{
    // The order decides the subdivision: 24 is divisible by 6, 8 and 4, and yields 6 because that
    // is tried first.
    for (int32_t factor : {5, 6, 8, 4, 9, 3, 2})
        if (x % factor == 0)
            return factor;
    return 1;
}

struct ZFrequencyEntry
{
    double hertz;
    // Points to a string literal, so entries can be copied freely and the text outlives the table.
    const char* text;
    int8_t importance;
};

// 1, 2 and 5 times a power of ten rank 0; the other whole multiples 1; the half steps 2.
constexpr int8_t WholeImportance(int32_t multiple) { return multiple == 1 || multiple == 2 || multiple == 5 ? 0 : 1; }

// Four decades of 18 half steps, then five single entries from 10 kHz up. Entries must stay in
// ascending frequency, since FillFrequencyScale stops at the first one above its range.
std::vector<ZFrequencyEntry> BuildFrequencyTable()
{
    static const char* const kUnits[] = {"1",   "1.5", "2",   "2.5", "3",   "3.5", "4",   "4.5", "5",
                                         "5.5", "6",   "6.5", "7",   "7.5", "8",   "8.5", "9",   "9.5"};
    static const char* const kTens[] = {"10", "15", "20", "25", "30", "35", "40", "45", "50",
                                        "55", "60", "65", "70", "75", "80", "85", "90", "95"};
    static const char* const kHundreds[] = {"100", "150", "200", "250", "300", "350", "400", "450", "500",
                                            "550", "600", "650", "700", "750", "800", "850", "900", "950"};
    static const char* const kThousands[] = {"1k",   "1.5k", "2k",   "2.5k", "3k",   "3.5k", "4k",   "4.5k", "5k",
                                             "5.5k", "6k",   "6.5k", "7k",   "7.5k", "8k",   "8.5k", "9k",   "9.5k"};
    const char* const* decades[] = {kUnits, kTens, kHundreds, kThousands};
    std::vector<ZFrequencyEntry> table;
    double scale = 1.0;
    for (const char* const* texts : decades)
    {
        for (int32_t i = 0; i < 18; ++i)
        {
            const bool whole = i % 2 == 0;
            // Even i are the whole multiples: i = 8 is multiple 5 and ranks 0, i = 10 is multiple
            // 6 and ranks 1, i = 9 is 5.5 and ranks 2.
            const int8_t importance = whole ? WholeImportance(1 + i / 2) : int8_t(2);
            table.push_back({scale * (1.0 + 0.5 * i), texts[i], importance});
        }
        scale *= 10.0;
    }
    table.push_back({10000.0, "10k", 0});
    table.push_back({12000.0, "12k", 2});
    table.push_back({15000.0, "15k", 2});
    table.push_back({18000.0, "18k", 2});
    table.push_back({20000.0, "20k", 0});
    return table;
}

const std::vector<ZFrequencyEntry>& FrequencyTable()
{
    // Built on the first call; initialisation of a local static is thread-safe, so scales filled
    // on different threads can share it.
    static const std::vector<ZFrequencyEntry> table = BuildFrequencyTable();
    return table;
}

bool IsWholeMilliseconds(double seconds)
{
    // The tolerance absorbs the rounding of the multiplication: 0.25 s counts as whole, a third of
    // a second does not.
    const double ms = seconds * 1000.0;
    return std::fabs(ms - std::nearbyint(ms)) <= 1e-10;
}
}  // namespace

// ---- builders ----

void ZScale::GetStepDivisors(int32_t period, int32_t& divisor1, int32_t& divisor2, int32_t& step)
{
    // Each result divides the one before it: divisor1 divides period, divisor2 divides divisor1
    // and step divides divisor2. AddRanked tests them in that order, so new fixed entries must
    // keep the chain. Periods below 10 keep all three at 1, which ranks every value that is not a
    // multiple of the period as 1.
    divisor1 = divisor2 = step = 1;
    if (period < 10)
        return;
    struct Fixed
    {
        int32_t period, divisor1, divisor2, step;
    };
    static constexpr Fixed kFixed[] = {{10, 2, 1, 1},  {12, 2, 1, 1},  {20, 5, 1, 1},   {25, 5, 1, 1},
                                       {50, 10, 2, 1}, {60, 20, 5, 1}, {100, 20, 5, 1}, {180, 60, 10, 2}};
    for (const Fixed& fixed : kFixed)
        if (fixed.period == period)
        {
            divisor1 = fixed.divisor1;
            divisor2 = fixed.divisor2;
            step = fixed.step;
            return;
        }
    // A value without any of the factors stays as it is, and so does every result after it.
    divisor1 = period / FirstFactor(period);
    // Period 500 gives divisor1 = 100, divisor2 = 20 and step = 4, dividing by 5 each time. Period
    // 11 has none of the factors, so all three stay 11 and only multiples of the period are
    // stepped through.
    divisor2 = divisor1 / FirstFactor(divisor1);
    step = divisor2 / FirstFactor(divisor2);
}

void ZScale::AddLabel(double position, const ZString& text, int32_t importance)
{
    // The clamp comes before the cast because int8_t cannot hold more than 127; a larger value
    // would otherwise turn negative and rank above 0.
    labels_.emplace_back(position, ZCaption(text, kLabelAlignment), int8_t(std::clamp(importance, 0, 127)));
}

void ZScale::AddRanked(double position, const ZString& text, int32_t value, int32_t period, int32_t divisor1,
                       int32_t divisor2)
{
    // With period 100 and divisors 20 and 5, 200 ranks 0, 40 ranks 1, 15 ranks 2 and 7 ranks 3.
    // Negative multiples also leave remainder 0, so they rank like positive ones.
    const int32_t importance = value % period == 0 ? 0 : value % divisor1 == 0 ? 1 : value % divisor2 == 0 ? 2 : 3;
    AddLabel(position, text, importance);
}

void ZScale::ClearLabels(bool freeStorage)
{
    // Takes no lock itself; the builders call it with lock_ held. Without freeStorage the capacity
    // stays for the refill that follows.
    labels_.clear();
    if (freeStorage)
        labels_.shrink_to_fit();
}

void ZScale::CreatePercentScale(int32_t min, int32_t max, int32_t period)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    // Clearing comes before the range check, so a bad range or period shows no labels instead of
    // the previous ones.
    ClearLabels(false);
    if (max <= min || period <= 0)
        return;
    int32_t d1 = 1, d2 = 1, step = 1;
    GetStepDivisors(period, d1, d2, step);
    for (int32_t v = min; v <= max; v += step)
        AddRanked(double(v - min) / double(max - min), ZString::FromInteger(v) + ZString("%"), v, period, d1, d2);
}

void ZScale::CreateIntegerScale(int32_t first, int32_t last, int32_t period)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ClearLabels(false);
    if (last <= first || period <= 0)
        return;
    int32_t d1 = 1, d2 = 1, step = 1;
    GetStepDivisors(period, d1, d2, step);
    for (int32_t v = first; v <= last; v += step)
        AddRanked(double(v - first) / double(last - first), ZString::FromInteger(v), v, period, d1, d2);
}

void ZScale::CreateIntegerScaleWithEnd(int32_t first, int32_t end, int32_t period)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ClearLabels(false);
    if (end <= first || period <= 0)
        return;
    int32_t d1 = 1, d2 = 1, step = 1;
    GetStepDivisors(period, d1, d2, step);
    for (int32_t v = first; v < end; v += step)
        AddRanked(double(v - first) / double(end - first), ZString::FromInteger(v), v, period, d1, d2);
    // The end value is excluded, so an empty label closes the axis. LayoutLabels always places the
    // last entry against the far edge; this one takes that role, and the last number stays at its
    // own place: with 0 to 16, 15 sits at 0.9375.
    AddLabel(1.0, ZString(), 0);
}

void ZScale::CreateLinearScale(double min, double max, int32_t period, const ZString& unit)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ClearLabels(false);
    // Written as a negation so that a NaN bound is rejected too; the margin keeps the division by
    // max - min away from zero.
    if (!(min < max - 1e-10) || period <= 0)
        return;
    const ZString spacedUnit = unit.IsEmpty() ? ZString() : ZString(" ") + unit;
    int32_t d1 = 1, d2 = 1, step = 1;
    GetStepDivisors(period, d1, d2, step);
    int32_t v = NearestInteger(min);
    const int32_t last = NearestInteger(max);
    // Labels line up with the period across zero.
    if (v < 0 && last >= 0)
        v -= v % period;
    for (; v <= last; v += step)
        AddRanked((v - min) / (max - min), ZString::FromInteger(v) + spacedUnit, v, period, d1, d2);
}

void ZScale::CreateTimeScale(double startSeconds, double endSeconds, double periodSeconds, double limitSeconds)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ClearLabels(false);
    if (!(startSeconds < endSeconds) || !(periodSeconds > 0.0))
        return;
    // Whole milliseconds allow integer stepping and exact remainders for the ranks. Other ranges
    // fall through to the loop below, where every label ranks 0.
    if (IsWholeMilliseconds(startSeconds) && IsWholeMilliseconds(endSeconds) && IsWholeMilliseconds(periodSeconds))
    {
        const int32_t periodMs = NearestInteger(periodSeconds * 1000.0);
        int32_t d1 = 1, d2 = 1, step = 1;
        GetStepDivisors(periodMs, d1, d2, step);
        // A limit below kNoTimeLimit replaces the end twice: it bounds the last label and becomes
        // position 1. The choice of text format still follows endSeconds.
        const double last = limitSeconds < kNoTimeLimit ? limitSeconds : endSeconds;
        const int32_t startMs = NearestInteger(startSeconds * 1000.0);
        const int32_t lastMs = NearestInteger(last * 1000.0);
        const bool preferMs = NearestInteger(endSeconds * 1000.0) <= 10000;
        const double spanMs = last * 1000.0 - startMs;
        for (int32_t ms = startMs; ms <= lastMs; ms += step)
            AddRanked((ms - startMs) / spanMs, FormatSecondsFromMs(ms, preferMs), ms, periodMs, d1, d2);
        return;
    }
    const double span = endSeconds - startSeconds;
    // Counted steps: a sum of fractional periods drifts.
    for (int64_t i = 0;; ++i)
    {
        const double t = startSeconds + double(i) * periodSeconds;
        if (t > endSeconds)
            break;
        AddLabel((t - startSeconds) / span, FormatSecondsFromMs(NearestInteger(t * 1000.0), true), 0);
    }
}

void ZScale::FillDecibelScale(int32_t topDecibels)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ClearLabels(false);
    AddLabel(0.0, "silence", 0);
    for (int32_t i = -120; i <= topDecibels; ++i)
    {
        const int32_t rest = std::abs(i) % 6;
        // The square root of the amplitude ratio spreads the quiet end: 40 dB below the top lies
        // at 0.1, where the plain ratio would give 0.01. Multiples of 6 dB rank 0, the odd
        // multiples of 3 rank 1 and the rest 2.
        AddLabel(std::sqrt(std::pow(10.0, (i - topDecibels) / 20.0)), DecibelText(i),
                 rest == 0   ? 0
                 : rest == 3 ? 1
                             : 2);
    }
}

void ZScale::FillDecibelScaleLinear(int32_t topDecibels)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ClearLabels(false);
    AddLabel(0.0, "silence", 0);
    for (int32_t i = -90; i <= topDecibels; ++i)
        AddLabel(std::pow(10.0, (i - topDecibels) / 20.0), DecibelText(i),
                 std::min(std::abs(i - topDecibels) / 24, 100));
}

void ZScale::FillFrequencyScale(int32_t minHz, int32_t maxHz)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ClearLabels(false);
    if (minHz <= 0 || maxHz <= minHz)
        return;
    // Needs minHz above 0, which the check before it ensures. Equal frequency ratios get equal
    // distances: from 20 Hz to 20 kHz, 200 Hz lies at one third.
    const double logMin = std::log(double(minHz));
    const double logSpan = std::log(double(maxHz)) - logMin;
    for (const ZFrequencyEntry& entry : FrequencyTable())
    {
        const int32_t rounded = NearestInteger(entry.hertz);
        if (rounded < minHz)
            continue;
        if (rounded > maxHz)
            break;
        AddLabel((std::log(entry.hertz) - logMin) / logSpan, entry.text, entry.importance);
    }
}

void ZScale::FillBarScale()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    ClearLabels(false);
    for (int32_t bar = 1; bar <= 4; ++bar)
    {
        const double start = (bar - 1) / 4.0;
        AddLabel(start, ZString::FromInteger(bar), 0);
        for (int32_t beat = 2; beat <= 4; ++beat)
        {
            ZFormatter f("{0}.{1}");
            f.AppendInteger(bar).AppendInteger(beat);
            // A beat is a sixteenth of the axis: bar 2, beat 3 lies at 0.25 + 2/16 = 0.375 and
            // reads 2.3.
            AddLabel(start + (beat - 1) / 16.0, f.GetText(), 1);
        }
    }
    AddLabel(1.0, ZString(), 0);
}

std::unique_ptr<ZScale> ZScale::ZScaleLinear(double min, double max, int32_t period, const ZString& unit)
{
    // The caller owns the result. A rejected range still returns a scale, one without labels.
    auto scale = std::make_unique<ZScale>();
    scale->CreateLinearScale(min, max, period, unit);
    return scale;
}

std::unique_ptr<ZScale> ZScale::CreateDecibelScale(int32_t topDecibels)
{
    auto scale = std::make_unique<ZScale>();
    scale->FillDecibelScale(topDecibels);
    return scale;
}

std::unique_ptr<ZScale> ZScale::CreateDecibelScaleLinear(int32_t topDecibels)
{
    auto scale = std::make_unique<ZScale>();
    scale->FillDecibelScaleLinear(topDecibels);
    return scale;
}

std::unique_ptr<ZScale> ZScale::CreateFrequencyScale(int32_t minHz, int32_t maxHz)
{
    auto scale = std::make_unique<ZScale>();
    scale->FillFrequencyScale(minHz, maxHz);
    return scale;
}

std::unique_ptr<ZScale> ZScale::CreateBarScale()
{
    auto scale = std::make_unique<ZScale>();
    scale->FillBarScale();
    return scale;
}

// ---- layout ----

bool ZScale::LayoutLabels(ZDrawer& drawer, const ZRect& axis, ZScaleOrientation orientation, ZScaleLayout& layout,
                          const ZScaleLayoutOptions& options, double viewStart, double viewEnd, int32_t font)
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    // Ticks are replaced but labels are appended, so labels already in the layout stay as they
    // are. An empty scale returns false with the ticks cleared.
    layout.ticks.clear();
    const int32_t count = int32_t(labels_.size());
    if (count == 0)
        return false;
    const bool horizontal = orientation == ZScaleOrientation::Horizontal;

    const bool zoomed = !(std::fabs(viewStart) < 1e-10 && std::fabs(viewEnd - 1.0) < 1e-10);
    const double span = zoomed ? viewEnd - viewStart : 1.0;
    // The narrower the view, the more ranks may carry text: a span of 0.6 shows rank 0 only, 0.5
    // adds rank 1, 0.2 adds rank 2, and 0.1 or less adds rank 3.
    const int32_t shown = !zoomed ? 0 : span > 0.5 ? 0 : span > 0.25 ? 1 : span > 0.1 ? 2 : 3;

    // A vertical axis is laid out from 0 at its lower end upwards, so both orientations share the
    // placing code; the flip to bitmap rows comes last.
    const int32_t begin = horizontal ? axis.left : 0;
    const int32_t end = horizontal ? axis.right : axis.bottom - axis.top;
    const double length = double(end - begin);
    const double viewSpan = viewEnd - viewStart;
    for (ZScaleLabel& label : labels_)
    {
        // With a view from 0.2 to 0.6, position 0.3 becomes 0.25, which is pixel 50 on a 200 pixel
        // axis starting at 0. A view of zero width puts every label at 0 instead of dividing by
        // zero.
        label.viewPosition = viewSpan != 0.0 ? (label.position - viewStart) / viewSpan : 0.0;
        label.pixel = begin + label.viewPosition * length;
        if (label.importance > shown)
            continue;
        if (!options.showLabels)
        {
            // A label without text still takes part in placing, with an empty span, so the gap
            // keeps applying between neighbours.
            label.extent = 0;
            continue;
        }
        if (font != kKeepFont)
            label.caption.Edit().fontIndex = ZFontSlot(font);
        int32_t width = 0, height = 0;
        label.caption.MeasureText(drawer, width, height);
        label.extent = horizontal ? width : height;
    }

    // While placing, a label's rectangle holds {low, 0, high, 0}; only the placed ones are read.
    struct Span
    {
        int32_t low, high;
    };
    auto pixelOf = [&](int32_t index) { return int32_t(labels_[size_t(index)].pixel); };
    auto place = [&](int32_t index, int32_t low, int32_t high)
    {
        ZScaleLabel& label = labels_[size_t(index)];
        // The span must be set before the copy into the layout below, because the output pass
        // reads it from that copy.
        label.rectangle = {low, 0, high, 0};
        // Keeps placed_ sorted by pixel, which the neighbour search relies on to stop early.
        const auto at =
            std::upper_bound(placed_.begin(), placed_.end(), label.pixel,
                             [&](double pixel, int32_t other) { return pixel < labels_[size_t(other)].pixel; });
        placed_.insert(at, index);
        layout.labels.push_back(label);
    };
    auto inRange = [&](int32_t low, int32_t high) { return high >= begin && low <= end; };

    placed_.clear();
    const size_t firstOutput = layout.labels.size();
    int32_t inRangeCount = 0;
    {
        // The first label starts at its pixel and the last one ends at its pixel, so at full view
        // neither is centred over the edge. Both are placed without a fit test, whatever their
        // importance.
        const int32_t low = pixelOf(0);
        const int32_t high = low + labels_[0].extent - 1;
        place(0, low, high);
        inRangeCount += inRange(low, high) ? 1 : 0;
    }
    if (count >= 2)
    {
        const int32_t high = pixelOf(count - 1);
        const int32_t low = high - labels_[size_t(count - 1)].extent + 1;
        place(count - 1, low, high);
        inRangeCount += inRange(low, high) ? 1 : 0;
    }
    auto addTick = [&](const ZScaleLabel& label)
    {
        // Unzoomed views skip the test, so a tick at position 1 is kept there; a zoomed view
        // leaves out its end.
        if (zoomed && !(label.viewPosition >= 0.0 && label.viewPosition < 1.0))
            return;
        layout.ticks.push_back({label.pixel, label.position});
    };
    constexpr int32_t kFar = std::numeric_limits<int32_t>::max() / 2;
    // Going rank by rank lets important labels claim space first; a lower rank only fills the gaps
    // that remain.
    for (int32_t level = 0; level <= shown; ++level)
    {
        for (int32_t i = 1; i < count - 1; ++i)
        {
            const ZScaleLabel& label = labels_[size_t(i)];
            if (label.importance != level)
                continue;
            // Labels between the ends are centred: extent 20 at pixel 100 covers 90 to 109.
            const int32_t low = pixelOf(i) - label.extent / 2;
            const int32_t high = low + label.extent - 1;
            if (low > end || low + label.extent <= begin)
                continue;
            ++inRangeCount;
            // The placed neighbours: the last at or before the pixel and the first at or after it.
            int32_t freeLow = -kFar, freeHigh = kFar;
            for (int32_t other : placed_)
            {
                const ZScaleLabel& neighbour = labels_[size_t(other)];
                // Each earlier neighbour overwrites the bound, so the nearest one wins. A
                // neighbour on the same pixel sets both bounds.
                if (neighbour.pixel <= label.pixel + 1e-10)
                    freeLow = neighbour.rectangle.right + options.gap;
                if (neighbour.pixel >= label.pixel - 1e-10)
                {
                    freeHigh = neighbour.rectangle.left - options.gap;
                    break;
                }
            }
            if (low >= freeLow && high <= freeHigh)
                place(i, low, high);
            else
                addTick(label);
        }
    }
    // The next finer rank appears as ticks without text, hinting at what a closer view would
    // label.
    if (shown + 1 <= kMaxShownImportance)
        for (int32_t i = 1; i < count - 1; ++i)
            if (labels_[size_t(i)].importance == shown + 1)
                addTick(labels_[size_t(i)]);

    // Output geometry: the placed spans become boxes across the axis.
    for (size_t o = firstOutput; o < layout.labels.size(); ++o)
    {
        ZScaleLabel& out = layout.labels[o];
        // Copied out first, because the assignments below overwrite the fields that hold the span.
        const Span s{out.rectangle.left, out.rectangle.right};
        if (horizontal)
            out.rectangle = {s.low, axis.top, s.high, axis.bottom};
        else
        {
            out.pixel = axis.bottom - out.pixel;
            // The flip swaps the ends: with axis.bottom at 300, the span 90 to 109 becomes rows
            // 191 to 210.
            out.rectangle = {axis.left, axis.bottom - s.high, axis.right, axis.bottom - s.low};
        }
    }
    if (!horizontal)
        for (ZScaleTick& tick : layout.ticks)
            tick.pixel = axis.bottom - (tick.pixel - begin);
    // False means a narrow view with few labels: a span of 0.1 with three labels in range fails,
    // with four it passes. Labels that only became ticks for lack of room are counted too.
    return span >= 0.2 || inRangeCount > 3;
}
