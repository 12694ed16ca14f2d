/*
 * Renders a sample buffer into a bitmap, either as a waveform or as a spectrogram. The waveform
 * runs on the calling thread: zoomed in it joins single samples with antialiased lines, zoomed out
 * it fills one minimum-to-maximum span per pixel, channel after channel. The spectrogram splits
 * the bitmap's time lines among worker tasks that the settings own and keep between renders; each
 * line is windowed, transformed, mapped to bands and coloured by the palette. Tasks share the
 * settings, the sample and the bitmap but write separate lines, and the call returns only when all
 * of them have finished.
 */
#include "library/gui/controls/graph/ZSampleImages.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/dsp/analysis/ZSpectrumBands.h"
#include "library/dsp/analysis/ZWindowTable.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/kernels/ZArrayKernels.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The number of band levels computed for each time line, whatever the bitmap's size; pixels
// interpolate between them.
constexpr int32_t kBands = 1024;

// Everything below divides by the bitmap's size or writes to its pixels, so both renderers call
// this first.
void RequirePixels(const ZBitmap& bitmap)
{
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 || bitmap.GetPixels() == nullptr)
        throw ZException(ZString("Bitmap is not initialized."));
}

// The colour over the pixel at half strength, at alpha (0 .. 255); a transparent pixel takes the colour.
void Blend(uint32_t& pixel, uint32_t color, uint32_t alpha)
{
    if ((pixel >> 24) == 0)
    {
        pixel = (color & 0x00FFFFFFu) | (alpha << 24);
        return;
    }
    if (alpha == 0)
        return;
    // Only the colour channels are mixed and the pixel's own alpha is kept; callers raise it
    // afterwards with RaiseAlpha.
    uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t c = (color >> shift) & 0xFF, p = (pixel >> shift) & 0xFF;
        const uint32_t half = (c + p) >> 1;
        // Colour 200 over 100 has the half-way value 150; at alpha 128 the result is (150 * 128 +
        // 100 * 127) >> 8 = 124. Full alpha is treated apart because weights adding up to 255 lose
        // a little in the shift by 8.
        const uint32_t mixed = alpha == 255 ? half : ((half * alpha) + p * (255 - alpha)) >> 8;
        out |= mixed << shift;
    }
    pixel = out;
}

void RaiseAlpha(uint32_t& pixel, uint32_t bound)
{
    // Alpha only ever grows, so overlapping strokes cannot make a pixel more transparent.
    if ((pixel >> 24) < bound)
        pixel = (pixel & 0x00FFFFFFu) | (bound << 24);
}

void Plot(ZBitmap& bitmap, int32_t x, int32_t y, uint32_t color, uint32_t coverage, uint32_t bound)
{
    // The clip test comes before PixelAt, because an antialiased line also plots the neighbour of
    // each of its pixels, which can lie just outside.
    const ZRect& clip = bitmap.GetClipRect();
    if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom)
        return;
    uint32_t& pixel = bitmap.PixelAt(x, y);
    // The + 1 makes full values exact: colour alpha 255 passes the coverage through unchanged, and
    // a bound of 240 at coverage 255 gives 240. At coverage 128 the same bound gives 120.
    Blend(pixel, color, (((color >> 24) + 1) * coverage) >> 8);
    RaiseAlpha(pixel, ((bound + 1) * coverage) >> 8);
}

float Scaled(float v, ZWaveformScale scale)
{
    switch (scale)
    {
    case ZWaveformScale::Magnitude:
        return std::fabs(v);
    case ZWaveformScale::Square:
        return v * v;
    case ZWaveformScale::Log80dB:
        // The factor is 1 / ln(10000), so 1 maps to 1, 0.01 (-40 dB) to 0.5 and 0.0001 to 0.
        // Smaller magnitudes are cut to 0, which also keeps the logarithm away from 0.
        return std::fabs(v) < 1e-4f ? 0.0f : float(std::log(std::fabs(v)) * 0.10857362047581297 + 1.0);
    case ZWaveformScale::Log120dB:
        // The same over six decades: 0.001 (-60 dB) maps to 0.5.
        return std::fabs(v) < 1e-6f ? 0.0f : float(std::log(std::fabs(v)) * 0.07238241365054197 + 1.0);
    case ZWaveformScale::Linear:
    default:
        return v;
    }
}

// Value to a coordinate across the time axis: top at 0, bottom at cross.
struct ValueAxis
{
    double top, s;
    ZWaveformScale scale;
    int32_t operator()(float v) const
    {
        // With top 1, bottom -1 and 200 pixels across, the factor is 100: 0.5 lands at 50 and -1
        // at 200, one past the last pixel, so what is drawn must still be clipped.
        const double at = (top - Scaled(v, scale)) * s;
        // Far outside the bitmap for values beyond the range; never an overflowing conversion.
        return int32_t(std::clamp(std::isnan(at) ? 0.0 : at, -1e8, 1e8));
    }
};

void DrawSampleLines(ZBitmap& bitmap, const float* samples, int32_t n, bool vertical, const ValueAxis& axis,
                     uint32_t color)
{
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    const ZColor c(color);
    // n is the index of the last sample, not the count: n + 1 samples are read. A single sample
    // becomes a straight line over the whole length, and the division by n below is avoided.
    if (n == 0)
    {
        const int32_t p = axis(samples[0]);
        if (vertical)
            DrawAntialiasedLine(bitmap, ZPoint{p, h}, ZPoint{p, 0}, c, 0xF0);
        else
            DrawAntialiasedLine(bitmap, ZPoint{0, p}, ZPoint{w, p}, c, 0xF0);
        return;
    }
    const double step = 1.0 / double(n);
    // The line starts in the middle across the time axis, so the first stroke leads from there to
    // the first sample. Vertical waveforms run upwards, from the bottom row.
    ZPoint start = vertical ? ZPoint{w / 2, h - 1} : ZPoint{0, h / 2};
    for (int32_t i = 0; i <= n; ++i)
    {
        const int32_t p = axis(samples[i]);
        const ZPoint point = vertical ? ZPoint{p, int32_t(double(n - i) * h * step)} : ZPoint{int32_t(i * w * step), p};
        // Neighbouring samples can fall on the same point. Drawing a line of no length would still
        // blend its end pixel once more and strengthen it.
        if (point.x != start.x || point.y != start.y)
        {
            DrawAntialiasedLine(bitmap, start, point, c, 0xF0);
            start = point;
        }
    }
}

void DrawSampleSpans(ZBitmap& bitmap, const float* samples, int32_t count, int32_t along, int32_t cross, bool vertical,
                     const ValueAxis& axis, uint32_t color)
{
    const uint32_t alpha = ((color >> 24) * 255 + 255) >> 8;
    const ZRect& clip = bitmap.GetClipRect();
    const int32_t h = bitmap.GetHeight();
    float previousMinimum = 0.0f, previousMaximum = 0.0f;
    int64_t start = 0;
    for (int32_t k = 0; k < along; ++k)
    {
        // Needs at least as many samples as pixels, which the caller's choice of method ensures;
        // otherwise a span could be empty. The spans leave no gaps: 1000 samples over 300 pixels
        // give 0 .. 2, 3 .. 5, 6 .. 9 and so on. The 64-bit product cannot overflow for long
        // samples.
        const int64_t end = int64_t(k + 1) * count / along;
        float mn = samples[start], mx = samples[start];
        for (int64_t i = start + 1; i < end; ++i)
        {
            mn = std::min(mn, samples[i]);
            mx = std::max(mx, samples[i]);
        }
        mn = std::max(mn, -1.0f);
        mx = std::min(mx, 1.0f);
        // Each span reaches the one before, so that steep slopes stay connected.
        mx = std::max(mx, previousMinimum);
        // After a span of 0.2 .. 0.3, one of 0.5 .. 0.6 is stretched down to 0.3. The first span
        // is compared with 0 and so reaches to 0.
        mn = std::min(mn, previousMaximum);
        previousMinimum = mn;
        previousMaximum = mx;
        int32_t a = 0, b = 0;
        // For the scales that drop the sign, a span crossing zero has its largest magnitude at one
        // end and silence within it: -0.8 .. 0.5 is filled from the place of 0.8 to the last
        // pixel. Spans of one sign map their two ends directly.
        if (axis.scale == ZWaveformScale::Linear || mn >= 0.0f || mx <= 0.0f)
            a = axis(mx), b = axis(mn);
        else
            a = axis(std::max(-mn, mx)), b = cross - 1;
        // Negative values under a scale without sign, or a range with top below bottom, reverse
        // the two coordinates.
        if (a > b)
            std::swap(a, b);
        if (vertical)
        {
            // Time runs upwards here, so the first span fills the bottom row.
            const int32_t y = h - 1 - k;
            if (y >= clip.top && y <= clip.bottom)
                for (int32_t x = std::max(a, clip.left); x <= std::min(b, clip.right); ++x)
                {
                    Blend(bitmap.PixelAt(x, y), color, alpha);
                    RaiseAlpha(bitmap.PixelAt(x, y), 240);
                }
        }
        else if (k >= clip.left && k <= clip.right)
            for (int32_t y = std::max(a, clip.top); y <= std::min(b, clip.bottom); ++y)
            {
                Blend(bitmap.PixelAt(k, y), color, alpha);
                RaiseAlpha(bitmap.PixelAt(k, y), 240);
            }
        start = end;
    }
}
}  // namespace

void DrawAntialiasedLine(ZBitmap& bitmap, ZPoint from, ZPoint to, ZColor color, uint8_t coverageBound)
{
    int32_t ax = from.x, ay = from.y, bx = to.x, by = to.y;
    // Clipping first bounds the number of steps, however far outside the bitmap ValueAxis has put
    // a point.
    if (!bitmap.GetClipRect().ClipLine(ax, ay, bx, by))
        return;
    // The clipped points come ordered by x: the one nearer the caller's end is drawn last, at full coverage.
    const auto distance = [&to](int32_t x, int32_t y)
    { return std::llabs(int64_t(x) - to.x) + std::llabs(int64_t(y) - to.y); };
    if (distance(ax, ay) < distance(bx, by))
    {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const uint32_t argb = color.GetARGB();
    const int64_t dx = int64_t(bx) - ax, dy = int64_t(by) - ay;
    // Stepping along the longer direction gives each step one position and leaves no gaps. Equal
    // lengths step along y.
    const bool alongX = std::llabs(dy) < std::llabs(dx);
    const int64_t major = alongX ? dx : dy, minor = alongX ? dy : dx;
    const int64_t steps = std::llabs(major);
    const int64_t direction = major < 0 ? -1 : 1;
    // The end pixel is not part of the loop. A line of no length makes no step, so the division by
    // steps is never reached with 0.
    for (int64_t i = 0; i < steps; ++i)
    {
        // Where the ideal line crosses this step, in 1/256 of a pixel across the minor axis.
        const int64_t exact = minor * i * 256 / steps;
        // Rounds down for negative values as well, so the remainder stays in 0 .. 255: -100 gives
        // whole -1 and remainder 156.
        const int64_t whole = exact >= 0 ? exact / 256 : -((-exact + 255) / 256);
        const uint32_t c = uint32_t(exact - whole * 256);
        const int32_t m = int32_t(i * direction);
        const int32_t px = alongX ? ax + m : ax + int32_t(whole);
        const int32_t py = alongX ? ay + int32_t(whole) : ay + m;
        Plot(bitmap, px, py, argb, 255 - c, coverageBound);
        if (c != 0)
            Plot(bitmap, alongX ? px : px + 1, alongX ? py + 1 : py, argb, c, coverageBound);
    }
    const ZRect& clip = bitmap.GetClipRect();
    if (bx >= clip.left && bx <= clip.right && by >= clip.top && by <= clip.bottom)
    {
        uint32_t& pixel = bitmap.PixelAt(bx, by);
        // The formula from Plot at full coverage; it yields the colour's own alpha.
        Blend(pixel, argb, ((argb >> 24) * 255 + 255) >> 8);
        RaiseAlpha(pixel, (uint32_t(coverageBound) * 255 + 255) >> 8);
    }
}

void RenderSampleWaveform(const ZSampleBuffer& sample, ZBitmap& bitmap, bool vertical, int32_t first, int32_t last,
                          double bottom, double top, ZColor evenChannels, ZColor oddChannels, ZWaveformScale scale)
{
    RequirePixels(bitmap);
    const int32_t length = sample.GetLength();
    if (length <= 0 || sample.GetChannelArrayCount() == 0)
        return;
    first = std::clamp(first, 0, length - 1);
    // The range includes last. Only the upper end is limited here; a last before first makes n
    // negative and draws nothing.
    last = std::min(last, length - 1);
    const int32_t n = last - first;
    if (n < 0)
        return;
    const int32_t along = vertical ? bitmap.GetHeight() : bitmap.GetWidth();
    const int32_t cross = vertical ? bitmap.GetWidth() : bitmap.GetHeight();
    // Equal limits would divide by zero; the factor 0 puts every value at coordinate 0 instead.
    // Limits given in reverse turn the picture over.
    const ValueAxis axis{top, top != bottom ? double(cross) / (top - bottom) : 0.0, scale};
    for (int32_t channel = 0; channel < sample.GetChannelArrayCount(); ++channel)
    {
        const float* samples = sample.GetChannel(channel);
        if (samples == nullptr)
            continue;
        // A channel without data is skipped but still counts, so the other channels keep their
        // colours.
        const uint32_t color = (channel % 2 == 0 ? evenChannels : oddChannels).GetARGB();
        // With n below the pixel count each sample gets its own point. From there on n + 1 samples
        // fill the pixels with at least one sample each, as DrawSampleSpans needs.
        if (n < along)
            DrawSampleLines(bitmap, samples + first, n, vertical, axis, color);
        else
            DrawSampleSpans(bitmap, samples + first, n + 1, along, cross, vertical, axis, color);
    }
}

// ---- Spectrogram ----

class ZSpectrogramTask : public ZTask
{
public:
    explicit ZSpectrogramTask(ZSpectrogramSettings& settings) : settings_(settings) {}

    // Only pointers are kept, so sample and bitmap must outlive the run; the caller waits for it.
    // The task paints the lines from first up to, but not including, end.
    void Prepare(const ZSampleBuffer& sample, ZBitmap& bitmap, int32_t first, int32_t end)
    {
        sample_ = &sample;
        bitmap_ = &bitmap;
        first_ = first;
        end_ = end;
    }
    void Execute(ZWorkerPool&, ZWorkerThread&) override;

private:
    ZSpectrogramSettings& settings_;
    const ZSampleBuffer* sample_ = nullptr;
    ZBitmap* bitmap_ = nullptr;
    int32_t first_ = 0, end_ = 0;
    // Each task has its own transform, tables and buffers, so tasks run side by side without locks
    // and reuse the memory at the next render.
    ZRealFFTOf<float> fft_;
    ZWindowTable window_;
    ZSpectrumBands bands_;
    std::vector<float> frame_, magnitudes_, levels_;
};

ZSpectrogramSettings::ZSpectrogramSettings() = default;

ZSpectrogramSettings::~ZSpectrogramSettings()
{
    // The tasks refer back to these settings and are destroyed with them, so none may still be
    // running.
    for (const auto& task : tasks_)
        task->WaitWhileState(false);
}

// The power of two nearest to 0.0853 seconds of samples, the smaller one on a tie. 48000 Hz gives
// exactly 4096; 44100 Hz gives 3763, which is nearer to 4096 than to 2048; 32000 Hz gives 2731,
// which goes to 2048.
int32_t ZSpectrogramSettings::FFTSizeFor(double sampleRate)
{
    const int64_t g = std::llround(0.08533333333333333 * sampleRate);
    int64_t b = 1;
    while (b < g && b < (int64_t(1) << 23))
        b <<= 1;
    if (g < 3)
        b = std::max<int64_t>(g, 1);
    const int64_t size = std::llabs(g - b) < std::llabs(b / 2 - g) ? b : b / 2;
    return int32_t(std::clamp<int64_t>(size, 2, int64_t(1) << 23));
}

void ZSpectrogramSettings::TaskLines(int32_t lines, int32_t tasks, int32_t index, int32_t& first, int32_t& end)
{
    // Each share ends where the next begins, so every line is painted once: 10 lines for 3 tasks
    // give 0 .. 2, 3 .. 5 and 6 .. 9.
    first = int32_t(int64_t(index) * lines / tasks);
    end = int32_t(int64_t(index + 1) * lines / tasks);
}

int32_t ZSpectrogramSettings::TaskCountFor(int32_t hardwareThreads)
{
    // Never 0, even if the thread count is unknown and given as 0: 8 threads give 7 tasks, 2 give
    // 1.
    return hardwareThreads < 3 ? 1 : hardwareThreads - 1;
}

void ZSpectrogramTask::Execute(ZWorkerPool&, ZWorkerThread&)
{
    const ZSampleBuffer& sample = *sample_;
    ZBitmap& bitmap = *bitmap_;
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    const bool vertical = settings_.vertical != 0;
    const int32_t length = sample.GetLength();
    // last is limited first and then bounds first, so the range is never reversed. The length is
    // above 0 here, since the renderer returns early for an empty sample.
    const int32_t last = std::clamp(settings_.lastSample, 0, length - 1);
    const int32_t first = std::clamp(settings_.firstSample, 0, last);
    const double rate = sample.GetSampleRate() > 0 ? sample.GetSampleRate() : 48000.0;
    const int32_t n = ZSpectrogramSettings::FFTSizeFor(rate);
    // The transform, window and buffers depend only on the size and are kept while it stays the
    // same. The bands also depend on the rate and are set up every time: 44100 and 48000 Hz share
    // the size 4096.
    if (bands_.GetCount() != kBands || fft_.GetSize() != n)
    {
        bands_.Setup(n, kBands, rate, 20.0, 20000.0);
        window_.Set(n, 2, false);
        fft_.SetSize(n);
        frame_.assign(size_t(n), 0.0f);
        magnitudes_.assign(size_t(n / 2), 0.0f);
        levels_.assign(size_t(kBands), 0.0f);
    }
    else
        bands_.Setup(n, kBands, rate, 20.0, 20000.0);
    const int32_t count = vertical ? w : h;
    const int32_t lines = vertical ? h : w;
    const double floor = settings_.floor;
    // At least 1 dB above the floor, so the division by top - floor below cannot meet 0 or turn
    // the scale over.
    const double top = std::max(floor + 1.0, settings_.ceiling);
    const float lo = float(std::pow(10.0, floor / 20.0)), hi = float(std::pow(10.0, top / 20.0));
    // Magnitudes of a full-scale sine at 1: the bins' 2 / N, over the window's mean.
    const double mean = window_.GetCount() > 0 ? double(window_.GetSum()) / window_.GetCount() : 1.0;
    // Dividing by the window's mean makes up for the level the window takes away; a mean of
    // practically 1, or one not above 0, is left out of the calculation.
    const float scale = float(2.0 / n / (std::fabs(mean - 1.0) >= 1e-10 && mean > 0 ? mean : 1.0));
    const float* channel = sample.GetChannel(0);
    const double low = settings_.low * kBands, span = (settings_.high - settings_.low) * kBands;
    for (int32_t i = first_; i < end_; ++i)
    {
        // The first line is centred on the first sample and the last line on the last one. A
        // single line would divide by zero and takes the first sample.
        const int32_t centre =
            lines > 1 ? first + int32_t(std::llround(i * double(last - first) / double(lines - 1))) : first;
        // The transform below overwrites this buffer, so it is cleared for each line; whatever
        // lies before or after the sample then counts as silence.
        std::fill(frame_.begin(), frame_.end(), 0.0f);
        // Samples centre - N/2 .. centre + N/2 - 2, what lies inside the buffer.
        const int64_t from = int64_t(centre) - n / 2;
        const int64_t begin = std::max<int64_t>(from, 0), stop = std::min<int64_t>(from + n - 1, length);
        for (int64_t s = begin; s < stop; ++s)
            frame_[size_t(s - from)] = channel[s];
        const float* points = window_.Points();
        for (int32_t s = 0; s < n; ++s)
            frame_[size_t(s)] *= points[s];
        fft_.Forward(frame_.data());
        // After the transform, value 0 holds bin 0 alone, and bin k lies in the pair 2k and 2k +
        // 1.
        magnitudes_[0] = std::fabs(frame_[0]) * scale;
        for (int32_t k = 1; k < n / 2; ++k)
            magnitudes_[size_t(k)] = std::hypot(frame_[size_t(2 * k)], frame_[size_t(2 * k + 1)]) * scale;
        bands_.Map(magnitudes_.data(), levels_.data(), true, false);
        // Limits the levels to the range from floor to top, so the conversion below gives 0 .. 1.
        // With -80 .. 0 dB, a level of 0.01 is -40 dB and becomes 0.5; 8.685889 is 20 / ln(10).
        ZVectorKernels::Clamp(levels_.data(), levels_.data(), kBands, lo, hi);
        for (float& v : levels_)
            v = float((std::log(std::max(v, 1e-15f)) * 8.685889 - floor) / (top - floor));
        for (int32_t j = 0; j < count; ++j)
        {
            // Pixels spread evenly over the chosen part of the bands, and levels between two bands
            // are interpolated. The last band has no successor and is taken as it is.
            const double u = std::clamp(span * j / count + low, 0.0, double(kBands - 1));
            const int32_t k = int32_t(u);
            const float value = k >= kBands - 1
                                    ? levels_[size_t(k)]
                                    : levels_[size_t(k)] + (levels_[size_t(k + 1)] - levels_[size_t(k)]) * float(u - k);
            // Five palette colours are spread over the level: 0.5 gives 2.5, half-way between
            // colours 2 and 3, and from 0.8 on the last colour holds. Limiting c to 3 keeps c + 1
            // inside the palette; the top value then has t = 255.
            const double v = std::clamp(double(value) * 5.0, 0.0, 4.0);
            const int32_t c = std::min(int32_t(v), 3);
            const uint32_t t = uint32_t(std::lround((v - c) * 255.0));
            const uint32_t a = settings_.palette[c], b = settings_.palette[c + 1];
            // The ends take the palette colour as it is, because the mix below would lose a little
            // in its shift.
            uint32_t color = t == 255 ? b : a;
            if (t != 0 && t != 255)
            {
                color = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    color |= ((((b >> shift) & 0xFF) * t + ((a >> shift) & 0xFF) * (255 - t)) >> 8) << shift;
            }
            // Vertical: time runs upwards and the bands from left to right. Otherwise time runs to
            // the right and the bands upwards.
            if (vertical)
                bitmap.PixelAt(j, h - 1 - i) = color;
            else
                bitmap.PixelAt(i, h - 1 - j) = color;
        }
    }
}

void RenderSampleSpectrogram(ZSpectrogramSettings& settings, const ZSampleBuffer& sample, ZBitmap& bitmap)
{
    RequirePixels(bitmap);
    // Only channel 0 is analysed. Without it the bitmap is made transparent, so no earlier picture
    // remains.
    if (sample.GetLength() <= 0 || sample.GetChannelArrayCount() == 0 || sample.GetChannel(0) == nullptr)
    {
        bitmap.Fill(ZColor(0x00000000u));
        return;
    }
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    // Created at the first render and kept by the settings, so later renders reuse the tasks with
    // their tables.
    if (settings.tasks_.empty())
    {
        pool.EnsureThreads();
        const int32_t count = ZSpectrogramSettings::TaskCountFor(platform::HardwareThreadCount());
        for (int32_t k = 0; k < count; ++k)
            settings.tasks_.push_back(std::make_unique<ZSpectrogramTask>(settings));
    }
    const int32_t lines = settings.vertical != 0 ? bitmap.GetHeight() : bitmap.GetWidth();
    // No more tasks than lines, so each one used has at least one line to paint.
    const int32_t used = std::min(int32_t(settings.tasks_.size()), lines);
    for (int32_t k = 0; k < used; ++k)
    {
        int32_t first = 0, end = 0;
        ZSpectrogramSettings::TaskLines(lines, used, k, first, end);
        settings.tasks_[size_t(k)]->Prepare(sample, bitmap, first, end);
        pool.AddTask(settings.tasks_[size_t(k)].get(), 0);
    }
    // Sample and bitmap are only borrowed, so the call waits for each task it started. Because the
    // tasks are reused, two renders with the same settings must not overlap.
    for (int32_t k = 0; k < used; ++k)
        settings.tasks_[size_t(k)]->WaitWhileState(false);
}
