#pragma once
// Helpers of the image-file tests: pictures as netpbm files for the outside tools (netpbm, cjpeg), tool runs
// whose output is a file's bytes, and streams over bytes.

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZBitmap.h"
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace imagetest
{
// Pixels 0xAARRGGBB, rows top first.
struct Picture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

inline Picture RandomPicture(int32_t width, int32_t height, uint32_t seed, bool opaque)
{
    std::mt19937 random(seed);
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (uint32_t& v : p.pixels)
        v = opaque ? (random() | 0xFF000000u) : random();
    return p;
}

// A smooth picture (JPEG keeps it close).
inline Picture SmoothPicture(int32_t width, int32_t height)
{
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t r = uint32_t(x * 255 / std::max(width - 1, 1));
            const uint32_t g = uint32_t(y * 255 / std::max(height - 1, 1));
            const uint32_t b = uint32_t((x + y) * 127 / std::max(width + height - 2, 1));
            p.pixels[size_t(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return p;
}

// Binary PPM (P6) of the colours; alpha is dropped.
inline std::string PpmBytes(const Picture& p)
{
    std::string out = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    for (uint32_t v : p.pixels)
    {
        out.push_back(char((v >> 16) & 255));
        out.push_back(char((v >> 8) & 255));
        out.push_back(char(v & 255));
    }
    return out;
}

// PAM of the picture: RGB_ALPHA, or RGB without alpha; 8 or 16 bits per sample (16: each byte doubled, so that
// the high byte is the 8-bit value and the low byte differs from it only where noted by lowByte).
inline std::string PamBytes(const Picture& p, bool alpha, bool sixteen, uint8_t lowByte = 0x5A)
{
    std::string out = "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT " + std::to_string(p.height) + "\nDEPTH " +
                      (alpha ? "4" : "3") + "\nMAXVAL " + (sixteen ? "65535" : "255") + "\nTUPLTYPE " +
                      (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    const auto put = [&](uint32_t sample)
    {
        out.push_back(char(sample));
        if (sixteen)
            out.push_back(char(lowByte));
    };
    for (uint32_t v : p.pixels)
    {
        put((v >> 16) & 255);
        put((v >> 8) & 255);
        put(v & 255);
        if (alpha)
            put(v >> 24);
    }
    return out;
}

// Binary PGM (P5) of grey values.
inline std::string PgmBytes(int32_t width, int32_t height, const std::vector<uint8_t>& grey, int maxval = 255)
{
    std::string out =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
    out.append(grey.begin(), grey.end());
    return out;
}

// Runs the tool with the arguments and the input file last; its standard output is the result.
inline std::string ToolOutput(const std::vector<std::string>& arguments, const std::string& inputPath)
{
    std::vector<std::string> argv = arguments;
    argv.push_back(inputPath);
    const testsupport::ToolRun run = testsupport::RunTool(argv);
    EXPECT_TRUE(testsupport::Succeeded(run));
    return run.output;
}

// The input bytes written to a file of the folder, then the tool run on it.
inline std::string Convert(const testsupport::TemporaryFolder& folder, const std::string& input,
                           const std::vector<std::string>& arguments)
{
    static int counter = 0;
    const std::string path = folder.File("input" + std::to_string(counter++));
    testsupport::WriteFile(path, input);
    return ToolOutput(arguments, path);
}

// A memory stream reading the bytes in place (they must outlive it).
class BytesStream : public ZMemoryStream
{
public:
    explicit BytesStream(const std::string& bytes)
    {
        AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
    }
};

inline std::vector<uint32_t> BitmapPixels(const ZBitmap& bitmap)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            out.push_back(bitmap.IsIndexed() ? bitmap.GetPalette()[bitmap.GetIndices()[y * bitmap.GetIndexStride() + x]]
                                             : bitmap.PixelAt(x, y));
    return out;
}

inline void LoadPicture(ZBitmap& bitmap, const Picture& p)
{
    bitmap.SetSize(p.width, p.height);
    std::copy(p.pixels.begin(), p.pixels.end(), bitmap.GetPixels());
}

// The message of the ZException the statement throws; empty when it throws none.
template <class F>
std::string ThrownMessage(F&& f)
{
    try
    {
        f();
    }
    catch (const ZException& e)
    {
        return e.GetMessage().ToUTF8String();
    }
    return std::string();
}
}
