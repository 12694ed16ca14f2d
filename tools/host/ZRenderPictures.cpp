// PNG pictures of a rendered impulse response through libpng: the waveform of every output channel, the energy
// decay curve with the lines fitted for EDT, T20 and T30, and a spectrogram on a logarithmic frequency axis.
// Tick labels are drawn with a small built-in digit font.

#include "library/core/ZException.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "tools/host/ZRenderReport.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{
struct Color
{
    uint8_t r, g, b;
};

constexpr Color kBackground{250, 250, 248};
constexpr Color kGrid{214, 214, 208};
constexpr Color kAxis{90, 90, 90};
constexpr Color kTrace{30, 90, 170};
constexpr Color kFits[3] = {{200, 60, 40}, {40, 150, 70}, {150, 70, 170}};

// 3 x 5 glyphs for "0123456789.-k", one row per 3 bits.
constexpr std::array<std::array<uint8_t, 5>, 13> kGlyphs = {{{7, 5, 5, 5, 7},
                                                             {2, 6, 2, 2, 7},
                                                             {7, 1, 7, 4, 7},
                                                             {7, 1, 7, 1, 7},
                                                             {5, 5, 7, 1, 1},
                                                             {7, 4, 7, 1, 7},
                                                             {7, 4, 7, 5, 7},
                                                             {7, 1, 1, 1, 1},
                                                             {7, 5, 7, 5, 7},
                                                             {7, 5, 7, 1, 7},
                                                             {0, 0, 0, 0, 2},
                                                             {0, 0, 7, 0, 0},
                                                             {4, 5, 6, 5, 5}}};

class Image
{
public:
    Image(int32_t width, int32_t height) : width_(width), height_(height), pixels_(size_t(width * height), kBackground)
    {
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    void Set(int32_t x, int32_t y, Color c)
    {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            pixels_[size_t(y * width_ + x)] = c;
    }
    void HorizontalLine(int32_t x0, int32_t x1, int32_t y, Color c)
    {
        for (int32_t x = x0; x <= x1; ++x)
            Set(x, y, c);
    }
    void VerticalLine(int32_t x, int32_t y0, int32_t y1, Color c)
    {
        if (y0 > y1)
            std::swap(y0, y1);
        for (int32_t y = y0; y <= y1; ++y)
            Set(x, y, c);
    }
    void Line(double x0, double y0, double x1, double y1, Color c)
    {
        const int32_t steps = int32_t(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int32_t i = 0; i <= steps; ++i)
        {
            const double t = double(i) / steps;
            Set(int32_t(std::lround(x0 + (x1 - x0) * t)), int32_t(std::lround(y0 + (y1 - y0) * t)), c);
        }
    }
    // Digits, '.', '-' and 'k' at 2x scale; x is the left edge, y the top.
    void Text(int32_t x, int32_t y, const std::string& text, Color c)
    {
        for (const char ch : text)
        {
            int32_t glyph = -1;
            if (ch >= '0' && ch <= '9')
                glyph = ch - '0';
            else if (ch == '.')
                glyph = 10;
            else if (ch == '-')
                glyph = 11;
            else if (ch == 'k')
                glyph = 12;
            if (glyph >= 0)
                for (int32_t row = 0; row < 5; ++row)
                    for (int32_t column = 0; column < 3; ++column)
                        if ((kGlyphs[size_t(glyph)][size_t(row)] >> (2 - column)) & 1)
                            for (int32_t dy = 0; dy < 2; ++dy)
                                for (int32_t dx = 0; dx < 2; ++dx)
                                    Set(x + column * 2 + dx, y + row * 2 + dy, c);
            x += 8;
        }
    }

    void Save(const std::string& path) const
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            throw ZException(ZString::FromCString(("Cannot write " + path + ".").c_str()), kErrorInvalidData);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            throw ZException(ZString::FromCString(("Cannot write the picture " + path + ".").c_str()),
                             kErrorInvalidData);
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width_), png_uint_32(height_), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(width_) * 3);
        for (int32_t y = 0; y < height_; ++y)
        {
            for (int32_t x = 0; x < width_; ++x)
            {
                const Color c = pixels_[size_t(y * width_ + x)];
                row[size_t(x) * 3] = c.r;
                row[size_t(x) * 3 + 1] = c.g;
                row[size_t(x) * 3 + 2] = c.b;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }

private:
    int32_t width_;
    int32_t height_;
    std::vector<Color> pixels_;
};

// The plot area inside the margins, mapping seconds and values to pixels.
struct Frame
{
    int32_t left = 60, top = 14, right = 0, bottom = 0;
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    double X(double x) const { return left + (x - x0) / (x1 - x0) * (right - left); }
    double Y(double y) const { return bottom - (y - y0) / (y1 - y0) * (bottom - top); }
};

std::string Number(double value, int32_t decimals)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

// A step of 1, 2 or 5 times a power of ten giving about count ticks over span.
double TickStep(double span, int32_t count)
{
    const double raw = span / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10.0 * power;
}

void TimeAxis(Image& image, const Frame& f)
{
    const double step = TickStep(f.x1 - f.x0, 8);
    const int32_t decimals = step < 0.1 ? 2 : step < 1 ? 1 : 0;
    for (double t = 0; t <= f.x1 + 1e-9; t += step)
    {
        const int32_t x = int32_t(std::lround(f.X(t)));
        image.VerticalLine(x, f.top, f.bottom, kGrid);
        const std::string label = Number(t, decimals);
        image.Text(std::min(x - 8, image.Width() - 2 - 8 * int32_t(label.size())), f.bottom + 6, label, kAxis);
    }
    image.HorizontalLine(f.left, f.right, f.bottom, kAxis);
    image.VerticalLine(f.left, f.top, f.bottom, kAxis);
}

// Seconds shown: up to where the response has decayed into its floor, at least 0.1 s.
double ShownSeconds(const ZImpulseResponseReport& analysis, int64_t frames, double rate)
{
    const double all = double(frames) / rate;
    const double decayed = double(analysis.onsetFrame) / rate + analysis.truncationSeconds;
    return std::clamp(decayed * 1.1, std::min(0.1, all), all);
}

void Waveform(const std::string& path, const ZChannels& output, double rate, double seconds)
{
    const int32_t lanes = std::max<int32_t>(1, int32_t(output.size()));
    Image image(900, 40 + 160 * lanes);
    const int64_t frames = int64_t(seconds * rate);
    for (int32_t lane = 0; lane < int32_t(output.size()); ++lane)
    {
        Frame f;
        f.right = image.Width() - 12;
        f.top = 14 + lane * 160;
        f.bottom = f.top + 130;
        f.x1 = seconds;
        const std::vector<float>& channel = output[size_t(lane)];
        float peak = 1e-9f;
        for (int64_t i = 0; i < frames && i < int64_t(channel.size()); ++i)
            peak = std::max(peak, std::fabs(channel[size_t(i)]));
        f.y0 = -peak;
        f.y1 = peak;
        TimeAxis(image, f);
        image.HorizontalLine(f.left, f.right, int32_t(f.Y(0)), kGrid);
        image.Text(4, f.top, Number(peak, 3), kAxis);
        image.Text(4, f.bottom - 10, Number(-peak, 3), kAxis);
        const int32_t width = f.right - f.left;
        for (int32_t x = 0; x < width; ++x)
        {
            const int64_t from = frames * x / width;
            const int64_t to = std::max(from + 1, frames * (x + 1) / width);
            float low = 0, high = 0;
            for (int64_t i = from; i < to && i < int64_t(channel.size()); ++i)
            {
                low = std::min(low, channel[size_t(i)]);
                high = std::max(high, channel[size_t(i)]);
            }
            image.VerticalLine(f.left + x, int32_t(f.Y(low)), int32_t(f.Y(high)), kTrace);
        }
    }
    image.Save(path);
}

void DecayCurve(const std::string& path, const ZChannels& output, double rate, double seconds,
                const ZImpulseResponseReport& analysis)
{
    Image image(900, 420);
    Frame f;
    f.right = image.Width() - 12;
    f.bottom = image.Height() - 30;
    f.x1 = seconds;
    f.y0 = -80;
    f.y1 = 0;
    TimeAxis(image, f);
    for (int32_t db = 0; db >= -80; db -= 10)
    {
        const int32_t y = int32_t(f.Y(db));
        image.HorizontalLine(f.left, f.right, y, kGrid);
        image.Text(8, y - 5, Number(db, 0), kAxis);
    }
    std::vector<double> energy(output.empty() ? 0 : output[0].size(), 0.0);
    for (const auto& channel : output)
        for (size_t i = 0; i < channel.size(); ++i)
            energy[i] += double(channel[i]) * channel[i];
    const std::vector<double> curve = ZImpulseResponseAnalysis::EnergyDecayCurveDb(energy, analysis.onsetFrame, rate);
    const double onset = double(analysis.onsetFrame) / rate;
    double lastX = f.X(onset), lastY = f.Y(0);
    for (size_t i = 0; i < curve.size(); i += 16)
    {
        const double x = f.X(onset + double(i) / rate);
        const double y = f.Y(std::max(curve[i], -80.0));
        if (x > f.right)
            break;
        image.Line(lastX, lastY, x, y, kTrace);
        lastX = x;
        lastY = y;
    }
    const ZDecayFit* fits[3] = {&analysis.edt, &analysis.t20, &analysis.t30};
    for (int32_t k = 0; k < 3; ++k)
    {
        const ZDecayFit& fit = *fits[k];
        if (!fit.valid)
            continue;
        // The fitted line over its range, extended to -60 dB below its start.
        const double t0 = fit.startSeconds;
        const double t1 = std::min(seconds - onset, (fit.fromDb - 60.0 - fit.interceptDb) / fit.slopeDbPerSecond);
        image.Line(f.X(onset + t0), f.Y(fit.interceptDb + fit.slopeDbPerSecond * t0), f.X(onset + t1),
                   f.Y(std::max(-80.0, fit.interceptDb + fit.slopeDbPerSecond * t1)), kFits[k]);
    }
    image.Save(path);
}

// A colour from dark blue through green to yellow for 0 .. 1.
Color Heat(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    const double r = std::clamp(1.6 * v - 0.55, 0.0, 1.0);
    const double g = std::clamp(1.2 * v, 0.0, 0.95);
    const double b = std::clamp(0.55 - 0.6 * std::fabs(v - 0.35), 0.1, 0.6);
    return Color{uint8_t(255 * r), uint8_t(255 * g), uint8_t(255 * b)};
}

void Spectrogram(const std::string& path, const ZChannels& output, double rate, double seconds)
{
    constexpr int32_t kSize = 2048;
    Image image(900, 420);
    Frame f;
    f.right = image.Width() - 12;
    f.bottom = image.Height() - 30;
    f.x1 = seconds;
    const double lowHz = 20.0;
    const double highHz = rate / 2;
    f.y0 = std::log10(lowHz);
    f.y1 = std::log10(highHz);
    std::vector<float> mono(output.empty() ? 0 : output[0].size(), 0.0f);
    for (const auto& channel : output)
        for (size_t i = 0; i < channel.size(); ++i)
            mono[i] += channel[i];
    ZRealFFT fft;
    fft.SetSize(kSize);
    std::vector<float> frame(kSize);
    const int32_t columns = f.right - f.left;
    const int32_t rows = f.bottom - f.top;
    const int64_t frames = int64_t(seconds * rate);
    std::vector<std::vector<double>> levels(size_t(columns), std::vector<double>(size_t(rows), -200.0));
    double loudest = -200.0;
    for (int32_t x = 0; x < columns; ++x)
    {
        const int64_t centre = frames * x / columns;
        for (int32_t i = 0; i < kSize; ++i)
        {
            const int64_t at = centre - kSize / 2 + i;
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / kSize);
            frame[size_t(i)] = at >= 0 && at < int64_t(mono.size()) ? float(mono[size_t(at)] * window) : 0.0f;
        }
        fft.Forward(frame.data());
        for (int32_t y = 0; y < rows; ++y)
        {
            const double hz = std::pow(10.0, f.y0 + (f.y1 - f.y0) * (rows - 1 - y) / (rows - 1));
            const int32_t bin = std::clamp(int32_t(std::lround(hz * kSize / rate)), 1, kSize / 2 - 1);
            const double re = frame[size_t(2 * bin)], im = frame[size_t(2 * bin + 1)];
            const double db = 10.0 * std::log10(re * re + im * im + 1e-30);
            levels[size_t(x)][size_t(y)] = db;
            loudest = std::max(loudest, db);
        }
    }
    for (int32_t x = 0; x < columns; ++x)
        for (int32_t y = 0; y < rows; ++y)
            image.Set(f.left + x, f.top + y, Heat((levels[size_t(x)][size_t(y)] - loudest + 90.0) / 90.0));
    TimeAxis(image, f);
    for (const double hz : {100.0, 1000.0, 10000.0})
        if (hz < highHz)
        {
            const int32_t y = int32_t(f.Y(std::log10(hz)));
            image.HorizontalLine(f.left - 4, f.left, y, kAxis);
            image.Text(8, y - 5, hz >= 1000 ? Number(hz / 1000, 0) + "k" : Number(hz, 0), kAxis);
        }
    image.Save(path);
}
}

std::vector<std::string> SavePictures(const std::string& prefix, const ZChannels& output, double sampleRate,
                                      const ZImpulseResponseReport& analysis)
{
    const int64_t frames = output.empty() ? 0 : int64_t(output[0].size());
    const double seconds = ShownSeconds(analysis, frames, sampleRate);
    const std::vector<std::string> paths = {prefix + "-waveform.png", prefix + "-decay.png",
                                            prefix + "-spectrogram.png"};
    Waveform(paths[0], output, sampleRate, seconds);
    DecayCurve(paths[1], output, sampleRate, seconds, analysis);
    Spectrogram(paths[2], output, sampleRate, seconds);
    return paths;
}
