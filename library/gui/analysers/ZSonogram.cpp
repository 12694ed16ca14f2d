/*
 * Carries spectrum frames from the analysis to the screen in three stages. OnSpectrum fills
 * pending_ under the lock, Paint copies those rows into the circular history_ at writeIndex_, and
 * renderIndex_ follows behind while CreateBitmap colours each row into its strip. historyLength_
 * ties the stages together: while it is zero no frame is queued, and Paint sets it once the rows
 * and strips exist. look_ records the settings the strips were rendered with, so Paint can tell
 * when they are out of date.
 */
#include "library/gui/analysers/ZSonogram.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kRowFloats = ZAnalyzerCurve::kPoints;

// make_unique zero-fills the array, so a history row that has received no frame holds zeros.
std::unique_ptr<float[]> NewRow() { return std::make_unique<float[]>(size_t(kRowFloats)); }

bool Differs(double a, double b) { return std::fabs(a - b) >= 1e-10; }
}  // namespace

ZSonogram::ZSonogram()
{
    colorIndex = 1;
    ShowColorValues = false;
    Reset();
}

ZSonogram::~ZSonogram()
{
    // The listener base unregisters after the rows are gone; nothing is captured into freed rows.
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    historyLength_.store(0);
}

void ZSonogram::Reset()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    history_.clear();
    strips_.clear();
    pending_.clear();
    // A zero length makes OnSpectrum ignore frames until the next paint, which sees a height
    // mismatch and allocates everything again.
    historyLength_.store(0);
    writeIndex_ = renderIndex_ = pendingCount_ = 0;
    look_ = Look{};
}

void ZSonogram::FetchSpectrum(float* dst)
{
    // Without a provider or source a row of zeros is still queued, so the picture keeps moving.
    if (provider == nullptr || source_ == nullptr)
    {
        std::fill(dst, dst + kRowFloats, 0.0f);
        return;
    }
    provider->GetDisplaySpectrum(*source_, dst, slot_, bindings.GetDeharmonize());
}

// The announcing source is not used; the row comes from the source and slot given to SetSource.
void ZSonogram::OnSpectrum(ZSpectrumSource&)
{
    if (historyLength_.load(std::memory_order_relaxed) == 0)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    if (pendingCount_ >= kMaxPending)
        return;
    // Paint resets only the count, so rows allocated here are reused for later frames.
    if (int32_t(pending_.size()) <= pendingCount_)
        pending_.push_back(NewRow());
    FetchSpectrum(pending_[size_t(pendingCount_)].get());
    ++pendingCount_;
}

// Exceptions end here, so one failed row cannot stop the paint; Paint moves on to the next row
// regardless.
void ZSonogram::CreateBitmap(int32_t row, const ZRect& plot, double xMin, double xMax)
{
    try
    {
        const int32_t width = plot.right - plot.left + 1;
        ZBitmap& strip = *strips_[size_t(row / kStripRows)];
        // A new width also counts as a change of look, so Paint renders all rows again after this
        // resize.
        if (strip.GetWidth() != width || strip.GetHeight() != kStripRows)
            strip.SetSize(width, kStripRows);
        strip.MarkChanged();
        const int32_t line = row % kStripRows;
        float* curve = GetCurve();
        // Works on a copy because the processing below changes the curve in place. The history
        // keeps the spectrum as fetched, so a new gain or tilt can be applied to old rows.
        std::memcpy(curve, history_[size_t(row)].get(), sizeof(float) * size_t(kRowFloats));
        if (provider != nullptr)
            provider->ApplyPrefilter(curve);
        // The class name is required: this class overrides ProcessCurve to do nothing, and a plain
        // call would skip the processing.
        ZAnalyzerCurve::ProcessCurve(curve);
        ComputeLevels();
        ChooseSampler(xMin, xMax, width);
        const uint32_t* stops = provider != nullptr ? provider->ColorMap : look_.stops;
        // One less than the pixel count, so the first pixel samples xMin and the last xMax. The
        // minimum of 1 avoids dividing by zero in a plot one pixel wide.
        const double span = double(std::max(plot.right - plot.left, 1));
        for (int32_t j = 0; j < width; ++j)
        {
            const double x = xMin + (xMax - xMin) * j / span;
            strip.PixelAt(j, line) = LevelToColor(SampleLevel(x), stops);
        }
        ++renderedRows_;
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException("Sonogram::CreateBitmap");
    }
}

void ZSonogram::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        const int32_t length = historyLength_.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < pendingCount_ && length > 0; ++i)
        {
            std::memcpy(history_[size_t(writeIndex_)].get(), pending_[size_t(i)].get(),
                        sizeof(float) * size_t(kRowFloats));
            writeIndex_ = (writeIndex_ + 1) % length;
        }
        pendingCount_ = 0;
    }
    const ZRect plot = graph.GetGraphArea();
    const int32_t height = plot.bottom - plot.top + 1;
    const int32_t width = plot.right - plot.left + 1;
    if (height <= 0 || width <= 0)
        return;
    const ZGraphItemHost::Zoom zoom = graph.GetHorizontalZoom();
    const double xMin = zoom.enabled ? zoom.position : 0.0;
    const double xMax = zoom.enabled ? zoom.position + zoom.factor : 1.0;

    int32_t length = historyLength_.load(std::memory_order_relaxed);
    while (length > 0 && renderIndex_ != writeIndex_)
    {
        CreateBitmap(renderIndex_, plot, xMin, xMax);
        renderIndex_ = (renderIndex_ + 1) % length;
    }

    Look now;
    now.slope = bindings.GetSlope();
    now.gain = bindings.GetGain();
    if (bindings.smoother != nullptr)
    {
        now.smoothMax = bindings.smoother->GetMaximumWidth();
        now.smoothMin = bindings.smoother->GetMinimumWidth();
    }
    now.xMin = xMin;
    now.xMax = xMax;
    now.floor = provider != nullptr ? provider->RangeFloor : -80.0;
    now.width = width;
    static constexpr uint32_t kDefaultStops[5] = {0x00000000u, 0xFF143C78u, 0xFFBE6E00u, 0xFFFFBE00u, 0xFFFFFFFFu};
    std::copy_n(provider != nullptr ? provider->ColorMap : kDefaultStops, 5, now.stops);
    // On the first paint, and after Reset, the length is 0 and differs from any height, which
    // triggers the allocation below.
    bool changed = length != height || now.width != look_.width || !std::equal(now.stops, now.stops + 5, look_.stops);
    for (auto [a, b] : {std::pair{now.slope, look_.slope},
                        {now.gain, look_.gain},
                        {now.smoothMin, look_.smoothMin},
                        {now.smoothMax, look_.smoothMax},
                        {now.xMin, look_.xMin},
                        {now.xMax, look_.xMax},
                        {now.floor, look_.floor}})
        changed = changed || Differs(a, b);
    if (changed)
    {
        look_ = now;
        if (length != height)
        {
            // The old positions may lie beyond a smaller history: 250 is no valid row once 300
            // rows shrink to 200.
            writeIndex_ = renderIndex_ = 0;
            const ZLockGuard guard = ZLockGuard::Wait(lock_);
            // Rows up to the smaller height keep their contents; added rows are zero.
            history_.resize(size_t(height));
            for (auto& row : history_)
                if (!row)
                    row = NewRow();
            // Rounds up, so 200 rows take 4 strips and 64 rows take 1.
            strips_.resize(size_t((height - 1 + kStripRows) / kStripRows));
            for (auto& strip : strips_)
                if (!strip)
                    strip = std::make_unique<ZBitmap>();
            // Set after the rows and strips exist, and still under the lock, because OnSpectrum
            // starts queueing once the length is not zero.
            historyLength_.store(height);
            length = height;
        }
        for (int32_t row = 0; row < height; ++row)
            CreateBitmap(row, plot, xMin, xMax);
    }

    const uint32_t styleAlpha = drawer.GetColor(1).GetARGB() >> 24;
    // Adding 1 lets full opacity keep the style's alpha exactly: 256 * 255 >> 8 is 255. An opacity
    // of 0.5 gives 128 * 255 >> 8, which is 127.
    const uint8_t alpha = uint8_t((((uint32_t(int32_t(opacity * 255.0f)) & 255u) + 1u) * styleAlpha) >> 8);
    // The row to be overwritten next is the oldest one.
    const int32_t oldest = writeIndex_ % height;
    int32_t y = plot.top;
    auto copyRows = [&](int32_t from, int32_t to)
    {
        for (int32_t row = from; row < to;)
        {
            // A copy reads from a single strip, so runs end at strip borders: rows 100 to 199 go
            // as 100-127, 128-191 and 192-199.
            const int32_t runEnd = std::min(to, (row / kStripRows + 1) * kStripRows);
            ZRect dst{plot.left, y, plot.right - 1, y + (runEnd - row) - 1};
            drawer.BitBlt(dst, *strips_[size_t(row / kStripRows)], ZPoint{0, row % kStripRows}, alpha,
                          ZBlendMode::AlphaBlend);
            y += runEnd - row;
            row = runEnd;
        }
    };
    // Unrolls the circle in time order; y carries on from the first call to the second. With 200
    // rows and the oldest at 50, rows 50-199 come first, then 0-49.
    copyRows(oldest, height);
    copyRows(0, oldest);
}
