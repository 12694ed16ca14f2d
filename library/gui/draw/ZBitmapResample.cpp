// The bitmap's resampling: resized copies, halving, in-place rescaling, colour bleeding of transparent pixels and
// the Overlay vertical line.

#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"

#include <algorithm>
#include <vector>

namespace
{
// The 2 x 2 block mean: plain when all four are opaque, else weighted by alpha.
uint32_t HalveBlock(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t p[4] = {a, b, c, d};
    uint32_t alphaSum = 0;
    for (const uint32_t v : p)
        alphaSum += v >> 24;
    uint32_t out = 0;
    // Equal weights need no multiplication, and the result stays fully opaque.
    if (alphaSum == 4 * 255)
    {
        for (int shift = 0; shift < 24; shift += 8)
        {
            uint32_t sum = 0;
            for (const uint32_t v : p)
                sum += (v >> shift) & 255;
            out |= (sum >> 2) << shift;
        }
        return out | 0xFF000000u;
    }
    // No weight at all would divide by zero below; the block stays transparent with the colour of
    // its first pixel.
    if (alphaSum == 0)
        return a & 0xFFFFFFu;
    for (int shift = 0; shift < 24; shift += 8)
    {
        uint32_t sum = 0;
        for (const uint32_t v : p)
            sum += ((v >> shift) & 255) * (v >> 24);
        // Weighting keeps invisible colours out of the mean: one opaque red pixel among three
        // transparent ones stays pure red, with alpha 255 >> 2 = 63.
        out |= (sum / alphaSum) << shift;
    }
    return out | (alphaSum >> 2) << 24;
}
}

void ZBitmap::HalveFrom(const ZBitmap& source)
{
    // Rounding down drops the last column or row of an odd size, which keeps the reads at 2 * x +
    // 1 and 2 * y + 1 inside the source. A side of 1 gives an empty bitmap.
    const int32_t w = source.GetWidth() / 2, h = source.GetHeight() / 2;
    if (source.IsIndexed())
    {
        SetSizeIndexed(w, h);
        if (GetPalette() != nullptr)
        {
            std::copy_n(source.GetPalette(), 256, GetPalette());
            // Indices cannot be averaged, as neighbouring numbers may be unrelated colours, so the
            // top left index of each block is taken.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    GetIndices()[static_cast<size_t>(y) * GetIndexStride() + x] =
                        source.GetIndices()[static_cast<size_t>(2 * y) * source.GetIndexStride() + 2 * x];
        }
        MarkChanged();
        return;
    }
    SetSize(w, h);
    if (GetPixels() != nullptr && source.GetPixels() != nullptr)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                PixelAt(x, y) = HalveBlock(source.PixelAt(2 * x, 2 * y), source.PixelAt(2 * x + 1, 2 * y),
                                           source.PixelAt(2 * x, 2 * y + 1), source.PixelAt(2 * x + 1, 2 * y + 1));
    MarkChanged();
}

void ZBitmap::ResampleFrom(const ZBitmap& source, int32_t width, int32_t height, ZInterpolation interpolation)
{
    // Freeing or resizing this bitmap would destroy the source before it is read.
    if (&source == this)
        return;
    const int32_t sw = source.GetWidth(), sh = source.GetHeight();
    if (width == sw && height == sh)
    {
        Free();
        CopyFrom(source);
        return;
    }
    if (width > sw && interpolation == ZInterpolation::Nearest)
        interpolation = ZInterpolation::Bilinear;
    // Half is rounded down, so 101 x 51 to 50 x 25 also comes here. The interpolation plays no
    // part on this path, and an indexed source stays indexed, whereas the stretch below yields
    // 32-bit pixels.
    if (width == sw / 2 && height == sh / 2)
    {
        HalveFrom(source);
        return;
    }
    SetSize(width, height);
    if (GetPixels() != nullptr && sw > 0 && sh > 0)
    {
        // An indexed source is stretched through its colours.
        const ZBitmap* from = &source;
        // Declared outside the branch because from may point to it until the stretch is done.
        ZBitmap expanded;
        if (source.IsIndexed())
        {
            expanded.CopyFrom(source);
            expanded.ExpandIndexed();
            from = &expanded;
        }
        // Both rectangles are given by inclusive corners, so a source 100 pixels wide spans 0 to
        // 99.
        ZDrawerToZBitmap::StretchBltKernelCopy(*this, ZRect{0, 0, width - 1, height - 1}, *from, 0.0f, 0.0f,
                                               static_cast<float>(sw - 1), static_cast<float>(sh - 1),
                                               ZColor(0xFFFFFFFFu), interpolation);
    }
    MarkChanged();
}

void ZBitmap::Rescale(int32_t width, int32_t height, ZInterpolation interpolation)
{
    if (width == GetWidth() && height == GetHeight())
        return;
    // ResampleFrom does nothing when given its own bitmap, so the result is built separately. Free
    // then comes first because CopyFrom expects a freed bitmap.
    ZBitmap resized;
    resized.ResampleFrom(*this, width, height, interpolation);
    Free();
    CopyFrom(resized);  // the clip becomes the whole bitmap
    MarkChanged();
}

void ZBitmap::BleedTransparentColors()
{
    uint32_t* pixels = GetPixels();
    if (pixels == nullptr)
        return;
    // Marks a transparent pixel that has no colour yet. Whatever colour such pixels held before is
    // discarded.
    constexpr uint32_t kSentinel = 0x00FF0000u;
    const int32_t w = GetWidth(), h = GetHeight();
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        if ((pixels[i] >> 24) == 0)
            pixels[i] = kSentinel;
    std::vector<std::pair<int32_t, int32_t>> work;
    const auto at = [&](int32_t x, int32_t y) -> uint32_t& { return pixels[static_cast<size_t>(y) * w + x]; };
    static constexpr int32_t kNeighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int32_t x = 0; x < w; ++x)
    {
        for (int32_t y = 0; y < h; ++y)
        {
            if ((at(x, y) >> 24) != 0)
                continue;
            // The first pass colours only pixels that touch a visible one, from the neighbour with
            // the highest alpha; on a tie the first in the table wins. Pixels filled here keep
            // alpha 0, so they never serve as a source in this pass.
            uint32_t best = 0, chosen = 0;
            for (const auto& [dx, dy] : kNeighbours)
            {
                const int32_t nx = x + dx, ny = y + dy;
                if (nx < 0 || nx >= w || ny < 0 || ny >= h)
                    continue;
                const uint32_t n = at(nx, ny);
                if ((n >> 24) > best)
                    best = n >> 24, chosen = n;
            }
            if (best == 0)
                continue;
            uint32_t colour = chosen & 0xFFFFFFu;
            // Beside pure red the copied colour would equal the sentinel, and the second pass
            // would take the pixel for an unfilled one.
            if (colour == kSentinel)
                colour = 0x00FE0000u;  // never the sentinel itself
            at(x, y) = colour;
            work.emplace_back(x, y);
        }
    }
    const size_t limit = static_cast<size_t>(w) * h;
    // The list grows while it is walked, so colours spread outwards in rings, by diagonal steps. A
    // pixel is queued only when it gets its colour and stops being the sentinel, hence at most
    // once.
    for (size_t i = 0; i < work.size() && i < limit; ++i)
    {
        // The pair is copied, since emplace_back below may move the vector's storage.
        const auto [x, y] = work[i];
        for (const int32_t dx : {-1, 1})
            for (const int32_t dy : {-1, 1})
            {
                const int32_t nx = x + dx, ny = y + dy;
                if (nx >= 0 && nx < w && ny >= 0 && ny < h && at(nx, ny) == kSentinel)
                {
                    at(nx, ny) = at(x, y);
                    work.emplace_back(nx, ny);
                }
            }
    }
}

void ZBitmap::OverlayVerticalLine(int32_t x, int32_t first, int32_t last, ZColor color)
{
    const ZRect& clip = GetClipRect();
    if (GetPixels() == nullptr || x < clip.left || x > clip.right)
        return;
    const uint32_t a = color.GetAlpha(), s = color.GetARGB();
    // The ends may come in either order. A line wholly above or below the clip gives top > bottom,
    // and the loop does not run.
    const int32_t top = std::max(clip.top, std::min(first, last)),
                  bottom = std::min(clip.bottom, std::max(first, last));
    for (int32_t y = top; y <= bottom; ++y)
    {
        uint32_t& d = PixelAt(x, y);
        const uint32_t da = d >> 24;
        // A transparent pixel has no visible colour to blend with, so it takes the line's colour
        // and alpha unmixed.
        if (da == 0)
        {
            d = (s & 0xFFFFFFu) | a << 24;
            continue;
        }
        // Alphas add up and stop at 255: 100 over 200 gives 255.
        uint32_t out = std::min(a + da, 255u) << 24;
        for (int shift = 0; shift < 24; shift += 8)
        {
            const uint32_t dc = (d >> shift) & 255, sc = (s >> shift) & 255;
            // The extremes are handled apart because the shift loses a little: with a 0, a channel
            // of 200 would drop to 199. With a 128, 100 under 200 gives (12700 + 25600) >> 8 =
            // 149.
            out |= (a == 255 ? sc : a == 0 ? dc : (dc * (255 - a) + sc * a) >> 8) << shift;
        }
        d = out;
    }
}
