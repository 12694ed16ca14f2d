#pragma once
// ZAlphaMask: an 8-bit coverage raster, one byte per pixel (0 not covered, 255 fully), rows top first with a
// stride of width bytes. Text glyphs, standard icons and embedded symbols are masks; drawers paint a colour
// through one. An optional run list names the non-empty stretches of rows for the mask loops. GUI thread only.

#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZBitmapBase.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZStream;

// A stretch of covered mask pixels: one row, first and last column inclusive.
struct ZMaskRun
{
    int32_t row = 0;
    int32_t firstColumn = 0;
    int32_t lastColumn = -1;
};

class ZAlphaMask : public ZBitmapBase
{
public:
    // The most pixels a mask is made with (64 MiB of coverage, the largest image's pixel count): a text's mask is
    // sized by what its font measures, and a face from outside can measure anything.
    static constexpr int64_t kMaxMaskPixels = int64_t(1) << 26;

    ZAlphaMask() = default;
    ~ZAlphaMask() override;

    // Frees coverage and derived data; size 0 x 0; flags untouched.
    void Free();
    // A new coverage of width x height bytes, not cleared; a width or height of 0 or less leaves the mask empty.
    // The changed flag is not set. Beyond kMaxMaskPixels: "Mask is too large: {0} x {1} pixels."; an allocation
    // that fails: "Out of memory."; the mask is then left as it was.
    void SetSize(int32_t width, int32_t height);
    // Every coverage byte = value; drops the derived data.
    void Fill(uint8_t value);
    // An anti-aliased disc of the value, clipped to the clip rectangle; bytes inside are replaced.
    void FillDisc(int32_t x, int32_t y, int32_t radius, uint8_t value);
    // An anti-aliased rounded rectangle of the value (radius limited to half the smaller side), clipped to the
    // clip rectangle; the corner arcs reach one pixel beyond the radius with a fading edge.
    void FillRoundRect(const ZRect& rect, int32_t radius, uint8_t value);
    // A bitmap of the mask's size in the colour with alpha ((A + 1) * coverage) >> 8, cached per colour; the
    // mask keeps it.
    const ZBitmap& GetColoredBitmap(ZColor color);
    // Writes the source rectangle (floats, inclusive) scaled into the destination rectangle, which comes back
    // clipped. Bicubic reads as Bilinear; results (value * (s + 1)) >> 8 replace the bytes.
    void StretchFrom(ZRect& destination, const ZAlphaMask& source, float sourceLeft, float sourceTop, float sourceRight,
                     float sourceBottom, uint8_t value, ZInterpolation interpolation);
    // A copy of the source at the size.
    void ScaleFrom(const ZAlphaMask& source, int32_t width, int32_t height, ZInterpolation interpolation);
    // Rescales in place; nothing when the size is the current one.
    void ScaleTo(int32_t width, int32_t height, ZInterpolation interpolation);

    // The "MASK" format: tag, width, height, two reserved words (4 bytes each, little-endian), then the coverage.
    // Errors ("Could not read the required data from stream.", "Alphamask stream content is invalid.") leave
    // the mask as it was.
    void ReadFromStream(ZStream& stream);
    // Reads a mask from memory without copying it; compressed data goes through zlib first, and when that fails
    // the bytes are read again as a plain "MASK" stream.
    void LoadFromData(const void* data, int64_t count, bool compressed);

    uint8_t* GetCoverage() const { return coverage_.get(); }
    uint8_t& CoverageAt(int32_t x, int32_t y) const { return coverage_[static_cast<size_t>(y) * width_ + x]; }

    // The run list (null when the mask has none); filling the coverage drops it.
    const std::vector<ZMaskRun>* GetRuns() const { return runs_.get(); }
    void SetRuns(std::vector<ZMaskRun> runs) { runs_ = std::make_unique<std::vector<ZMaskRun>>(std::move(runs)); }

private:
    void DropDerived();

    std::unique_ptr<uint8_t[]> rowCache_;
    std::unique_ptr<ZBitmap> coloredBitmap_;
    uint32_t coloredColor_ = 0xFFFFFFFFu;
    std::unique_ptr<uint8_t[]> coverage_;
    std::unique_ptr<std::vector<ZMaskRun>> runs_;
};
