// PNG pictures of a rendered impulse response through libpng: the level of every output channel in dBFS, the
// energy decay curve with the lines fitted for EDT, T20 and T30 drawn over the ranges they were fitted on, and a
// spectrogram on a logarithmic frequency axis with its dB colour scale. Every axis has its title and unit; texts
// are drawn with FreeType from the DejaVu Sans font of the Debian package fonts-dejavu-core.

#include "library/core/ZException.h"
#include "library/dsp/analysis/ZRealFFT.h"
#include "tools/host/ZEditorSession.h"
#include "tools/host/ZRenderReport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// Writes an RGB PNG whose rows fill(y, row) writes (3 bytes a pixel).
template <class Fill>
void WriteRGBPicture(const std::string& path, int32_t width, int32_t height, Fill&& fill)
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
        throw ZException(ZString::FromCString(("Cannot write the picture " + path + ".").c_str()), kErrorInvalidData);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y)
    {
        fill(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

struct Color
{
    uint8_t r, g, b;
};

constexpr Color kBackground{250, 250, 248};
constexpr Color kGrid{222, 222, 216};
constexpr Color kAxis{70, 70, 70};
constexpr Color kTrace{30, 90, 170};
constexpr Color kFill{150, 185, 225};
constexpr Color kFits[3] = {{200, 60, 40}, {40, 150, 70}, {150, 70, 170}};

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

[[noreturn]] void PictureFailure(const std::string& text)
{
    throw ZException(ZString::FromCString(text.c_str()), kErrorInvalidData);
}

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
    void Blend(int32_t x, int32_t y, Color c, double alpha)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0)
            return;
        Color& p = pixels_[size_t(y * width_ + x)];
        const auto mix = [alpha](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * alpha)); };
        p = Color{mix(p.r, c.r), mix(p.g, c.g), mix(p.b, c.b)};
    }
    void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color c)
    {
        for (int32_t y = y0; y <= y1; ++y)
            HorizontalLine(x0, x1, y, c);
    }
    void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color c)
    {
        HorizontalLine(x0, x1, y0, c);
        HorizontalLine(x0, x1, y1, c);
        VerticalLine(x0, y0, y1, c);
        VerticalLine(x1, y0, y1, c);
    }
    // A line of the given width in pixels.
    void ThickLine(double x0, double y0, double x1, double y1, Color c, int32_t width)
    {
        for (int32_t d = 0; d < width; ++d)
            Line(x0, y0 + d - width / 2, x1, y1 + d - width / 2, c);
    }

    void Save(const std::string& path) const
    {
        WriteRGBPicture(path, width_, height_,
                        [&](int32_t y, uint8_t* row)
                        {
                            for (int32_t x = 0; x < width_; ++x)
                            {
                                const Color c = pixels_[size_t(y * width_ + x)];
                                row[size_t(x) * 3] = c.r;
                                row[size_t(x) * 3 + 1] = c.g;
                                row[size_t(x) * 3 + 2] = c.b;
                            }
                        });
    }

private:
    int32_t width_;
    int32_t height_;
    std::vector<Color> pixels_;
};

// Texts drawn with FreeType, antialiased, horizontal or turned a quarter left (for a vertical axis' title).
class Font
{
public:
    explicit Font(int32_t pixels)
    {
        if (FT_Init_FreeType(&library_) != 0)
            PictureFailure("The pictures cannot start FreeType.");
        if (FT_New_Face(library_, kFontPath, 0, &face_) != 0)
        {
            FT_Done_FreeType(library_);
            PictureFailure(std::string("The pictures need the font ") + kFontPath +
                           " (Debian package fonts-dejavu-core).");
        }
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
    }
    ~Font()
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int32_t Ascent() const { return int32_t(face_->size->metrics.ascender >> 6); }
    int32_t Height() const { return int32_t(face_->size->metrics.height >> 6); }
    int32_t Width(const std::string& text)
    {
        int32_t width = 0;
        for (const char ch : text)
            if (FT_Load_Char(face_, FT_ULong(uint8_t(ch)), FT_LOAD_DEFAULT) == 0)
                width += int32_t(face_->glyph->advance.x >> 6);
        return width;
    }
    // align: 0 left edge at x, 1 centred on x, 2 right edge at x; y is the top of the line.
    void Draw(Image& image, int32_t x, int32_t y, const std::string& text, Color c, int32_t align = 0,
              bool vertical = false)
    {
        const int32_t width = Width(text);
        const int32_t shift = align == 1 ? width / 2 : align == 2 ? width : 0;
        int32_t pen = 0;
        for (const char ch : text)
        {
            if (FT_Load_Char(face_, FT_ULong(uint8_t(ch)), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face_->glyph;
            for (uint32_t row = 0; row < g->bitmap.rows; ++row)
                for (uint32_t column = 0; column < g->bitmap.width; ++column)
                {
                    const double alpha = g->bitmap.buffer[row * uint32_t(g->bitmap.pitch) + column] / 255.0;
                    // Horizontal position along the text, vertical position below the line's top.
                    const int32_t along = pen + g->bitmap_left + int32_t(column) - shift;
                    const int32_t down = Ascent() - g->bitmap_top + int32_t(row);
                    if (vertical)
                        image.Blend(x + down, y - along, c, alpha);
                    else
                        image.Blend(x + along, y + down, c, alpha);
                }
            pen += int32_t(g->advance.x >> 6);
        }
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// The plot area inside the margins, mapping seconds and values to pixels.
struct Frame
{
    int32_t left = 78, top = 40, right = 0, bottom = 0;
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

// Grid (not over a picture that fills the frame), tick labels and title of the time axis, and the frame's two axis
// lines.
void TimeAxis(Image& image, Font& font, const Frame& f, const std::string& title, bool grid = true)
{
    const double step = TickStep(f.x1 - f.x0, 8);
    const int32_t decimals = step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
    for (double t = 0; t <= f.x1 + 1e-9; t += step)
    {
        const int32_t x = int32_t(std::lround(f.X(t)));
        if (grid)
            image.VerticalLine(x, f.top, f.bottom, kGrid);
        image.VerticalLine(x, f.bottom, f.bottom + 4, kAxis);
        font.Draw(image, x, f.bottom + 6, Number(t, decimals), kAxis, 1);
    }
    font.Draw(image, (f.left + f.right) / 2, f.bottom + 8 + font.Height(), title, kAxis, 1);
    image.HorizontalLine(f.left, f.right, f.bottom, kAxis);
    image.VerticalLine(f.left, f.top, f.bottom, kAxis);
}

// The title of a vertical axis, turned, left of its tick labels.
void ValueTitle(Image& image, Font& font, const Frame& f, const std::string& title)
{
    font.Draw(image, 6, (f.top + f.bottom) / 2, title, kAxis, 1, true);
}

// A legend box in the top right corner of the frame: one coloured line and text per entry.
void Legend(Image& image, Font& font, const Frame& f, const std::vector<std::pair<Color, std::string>>& entries)
{
    if (entries.empty())
        return;
    int32_t width = 0;
    for (const auto& entry : entries)
        width = std::max(width, font.Width(entry.second));
    const int32_t line = font.Height() + 4;
    const int32_t x1 = f.right - 8, x0 = x1 - width - 48;
    const int32_t y0 = f.top + 8, y1 = y0 + line * int32_t(entries.size()) + 8;
    image.FillRect(x0, y0, x1, y1, Color{255, 255, 255});
    image.Rect(x0, y0, x1, y1, kGrid);
    for (size_t k = 0; k < entries.size(); ++k)
    {
        const int32_t y = y0 + 6 + line * int32_t(k);
        image.ThickLine(x0 + 8, y + line / 2 - 2, x0 + 36, y + line / 2 - 2, entries[k].first, 3);
        font.Draw(image, x0 + 42, y, entries[k].second, kAxis);
    }
}

// The energy decay curve of all channels together, in dB from the onset.
std::vector<double> DecayCurveDb(const ZChannels& output, const ZImpulseResponseReport& analysis, double rate)
{
    std::vector<double> energy(output.empty() ? 0 : output[0].size(), 0.0);
    for (const auto& channel : output)
        for (size_t i = 0; i < channel.size(); ++i)
            energy[i] += double(channel[i]) * channel[i];
    return ZImpulseResponseAnalysis::EnergyDecayCurveDb(energy, analysis.onsetFrame, rate);
}

// Seconds shown: the onset and the decay until its curve falls 70 dB, with a tenth more; at least 0.1 s, at most
// the render.
double ShownSeconds(const std::vector<double>& curve, const ZImpulseResponseReport& analysis, int64_t frames,
                    double rate)
{
    const double all = double(frames) / rate;
    size_t end = curve.size();
    for (size_t i = 0; i < curve.size(); ++i)
        if (curve[i] <= -70.0)
        {
            end = i;
            break;
        }
    const double decayed =
        double(analysis.onsetFrame) / rate + std::min(double(end) / rate, analysis.truncationSeconds);
    return std::clamp(decayed * 1.1, std::min(0.1, all), all);
}

const char* ChannelName(int32_t channel, int32_t count)
{
    if (count == 2)
        return channel == 0 ? "left" : "right";
    return "";
}

void Waveform(const std::string& path, const ZChannels& output, double rate, double seconds)
{
    constexpr double kFloorDb = -120.0;
    constexpr int32_t kLane = 250;
    const int32_t lanes = std::max<int32_t>(1, int32_t(output.size()));
    Image image(900, 10 + kLane * lanes);
    Font font(13);
    const int64_t frames = int64_t(seconds * rate);
    for (int32_t lane = 0; lane < int32_t(output.size()); ++lane)
    {
        Frame f;
        f.right = image.Width() - 20;
        f.top = 40 + lane * kLane;
        f.bottom = f.top + kLane - 90;
        f.x1 = seconds;
        f.y0 = kFloorDb;
        f.y1 = 0;
        const std::vector<float>& channel = output[size_t(lane)];
        for (int32_t db = 0; db >= int32_t(kFloorDb); db -= 20)
        {
            const int32_t y = int32_t(f.Y(db));
            image.HorizontalLine(f.left, f.right, y, kGrid);
            image.HorizontalLine(f.left - 4, f.left, y, kAxis);
            font.Draw(image, f.left - 6, y - font.Ascent() / 2 - 2, Number(db, 0), kAxis, 2);
        }
        // The largest magnitude within each pixel column, in dBFS, filled down to the floor.
        const int32_t width = f.right - f.left - 1;
        int32_t lastY = f.bottom;
        for (int32_t x = 0; x < width; ++x)
        {
            const int64_t from = frames * x / width;
            const int64_t to = std::max(from + 1, frames * (x + 1) / width);
            float peak = 0;
            for (int64_t i = from; i < to && i < int64_t(channel.size()); ++i)
                peak = std::max(peak, std::fabs(channel[size_t(i)]));
            const double db = std::clamp(20.0 * std::log10(double(peak) + 1e-30), kFloorDb, 0.0);
            // One pixel right of the axis line, which would hide the first column (the dry impulse).
            if (db > kFloorDb)
                image.VerticalLine(f.left + 1 + x, int32_t(f.Y(db)), f.bottom - 1, kFill);
            // The outline joins the columns, so a single loud sample (the dry impulse) shows as a dark stroke.
            const int32_t y = int32_t(f.Y(db));
            image.VerticalLine(f.left + 1 + x, x == 0 ? f.bottom : lastY, y, kTrace);
            lastY = y;
        }
        TimeAxis(image, font, f, "time (s)");
        ValueTitle(image, font, f, "peak level (dBFS)");
        const std::string name = ChannelName(lane, int32_t(output.size()));
        font.Draw(image, f.left, f.top - 8 - font.Height(),
                  "Output channel " + std::to_string(lane + 1) + (name.empty() ? "" : " (" + name + ")") +
                      ": peak level per pixel column",
                  kAxis);
    }
    image.Save(path);
}

void DecayCurve(const std::string& path, const std::vector<double>& curve, double rate, double seconds,
                const ZImpulseResponseReport& analysis)
{
    Image image(900, 460);
    Font font(13);
    Frame f;
    f.right = image.Width() - 20;
    f.bottom = image.Height() - 50;
    const double onset = double(analysis.onsetFrame) / rate;
    f.x1 = std::max(seconds - onset, 0.01);
    f.y0 = -80;
    f.y1 = 0;
    for (int32_t db = 0; db >= -80; db -= 10)
    {
        const int32_t y = int32_t(f.Y(db));
        image.HorizontalLine(f.left, f.right, y, kGrid);
        image.HorizontalLine(f.left - 4, f.left, y, kAxis);
        font.Draw(image, f.left - 6, y - font.Ascent() / 2 - 2, Number(db, 0), kAxis, 2);
    }
    TimeAxis(image, font, f, "time after the onset (s)");
    ValueTitle(image, font, f, "energy decay (dB)");
    double lastX = f.X(0), lastY = f.Y(0);
    for (size_t i = 0; i < curve.size(); i += 4)
    {
        const double x = f.X(double(i) / rate);
        const double y = f.Y(std::max(curve[i], -80.0));
        if (x > f.right)
            break;
        image.ThickLine(lastX, lastY, x, y, kTrace, 2);
        lastX = x;
        lastY = y;
    }
    // Each valid fit over the range it was fitted on; an invalid one is neither drawn nor listed. The fits of a
    // clean decay lie on one line: the longer ranges go first and wider, so that each shorter one shows on top.
    std::vector<std::pair<Color, std::string>> legend = {{kTrace, "energy decay curve (Schroeder)"}};
    const ZDecayFit* fits[3] = {&analysis.edt, &analysis.t20, &analysis.t30};
    const char* names[3] = {"EDT", "T20", "T30"};
    constexpr int32_t kWidths[3] = {2, 4, 6};
    for (int32_t k = 2; k >= 0; --k)
    {
        const ZDecayFit& fit = *fits[k];
        if (!fit.valid)
            continue;
        const double t0 = fit.startSeconds, t1 = fit.endSeconds;
        image.ThickLine(f.X(t0), f.Y(fit.interceptDb + fit.slopeDbPerSecond * t0), f.X(std::min(t1, f.x1)),
                        f.Y(std::max(-80.0, fit.interceptDb + fit.slopeDbPerSecond * std::min(t1, f.x1))), kFits[k],
                        kWidths[k]);
    }
    for (int32_t k = 0; k < 3; ++k)
        if (fits[k]->valid)
            legend.emplace_back(kFits[k], std::string(names[k]) + " fit, " + Number(fits[k]->fromDb, 0) + " to " +
                                              Number(fits[k]->toDb, 0) +
                                              " dB: " + Number(fits[k]->reverbTimeSeconds, 2) + " s");
    Legend(image, font, f, legend);
    font.Draw(image, f.left, f.top - 8 - font.Height(), "Energy decay of the impulse response, all channels", kAxis);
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
    constexpr double kRangeDb = 90.0;
    Image image(900, 460);
    Font font(13);
    Frame f;
    f.right = image.Width() - 110;
    f.bottom = image.Height() - 50;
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
            image.Set(f.left + x, f.top + y, Heat((levels[size_t(x)][size_t(y)] - loudest + kRangeDb) / kRangeDb));
    TimeAxis(image, font, f, "time (s)", false);
    ValueTitle(image, font, f, "frequency (Hz)");
    for (const double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
        if (hz < highHz)
        {
            const int32_t y = int32_t(f.Y(std::log10(hz)));
            image.HorizontalLine(f.left - 4, f.left, y, kAxis);
            font.Draw(image, f.left - 6, y - font.Ascent() / 2 - 2,
                      hz >= 1000 ? Number(hz / 1000, 0) + "k" : Number(hz, 0), kAxis, 2);
        }
    // The colour scale: dB below the loudest cell.
    const int32_t barLeft = f.right + 24, barRight = barLeft + 18;
    for (int32_t y = f.top; y <= f.bottom; ++y)
        image.HorizontalLine(barLeft, barRight, y, Heat(1.0 - double(y - f.top) / (f.bottom - f.top)));
    image.Rect(barLeft, f.top, barRight, f.bottom, kAxis);
    for (int32_t db = 0; db >= -int32_t(kRangeDb); db -= 15)
    {
        const int32_t y = f.top + int32_t(std::lround(-db / kRangeDb * (f.bottom - f.top)));
        image.HorizontalLine(barRight, barRight + 4, y, kAxis);
        font.Draw(image, barRight + 7, y - font.Ascent() / 2 - 2, Number(db, 0), kAxis);
    }
    font.Draw(image, barLeft - 4, f.top - 8 - font.Height(), "dB (re max)", kAxis);
    font.Draw(image, f.left, f.top - 8 - font.Height(), "Spectrogram of the channels' sum (2048-point Hann window)",
              kAxis);
    image.Save(path);
}
}

std::vector<std::string> SavePictures(const std::string& prefix, const ZChannels& output, double sampleRate,
                                      const ZImpulseResponseReport& analysis)
{
    const int64_t frames = output.empty() ? 0 : int64_t(output[0].size());
    const std::vector<double> curve = DecayCurveDb(output, analysis, sampleRate);
    const double seconds = ShownSeconds(curve, analysis, frames, sampleRate);
    const std::vector<std::string> paths = {prefix + "-waveform.png", prefix + "-decay.png",
                                            prefix + "-spectrogram.png"};
    Waveform(paths[0], output, sampleRate, seconds);
    DecayCurve(paths[1], curve, sampleRate, seconds, analysis);
    Spectrogram(paths[2], output, sampleRate, seconds);
    return paths;
}

void SaveRGBPicture(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    WriteRGBPicture(path, width, height,
                    [&](int32_t y, uint8_t* row)
                    {
                        for (int32_t x = 0; x < width; ++x)
                        {
                            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                            row[size_t(x) * 3] = uint8_t(p >> 16);
                            row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
                            row[size_t(x) * 3 + 2] = uint8_t(p);
                        }
                    });
}
