// Mutated image files (bytes flipped, cut, inserted, size fields replaced by large values) through every reader:
// each either reads an image or throws a ZException; nothing reads or writes out of bounds (AddressSanitizer
// watches), and no image is larger than its bytes could hold. `make fuzz` runs many rounds
// (AUROVANE_FUZZ_ROUNDS); the regular run a thousand.

#include "library/gui/images/ZImageFile.h"
#include "library/gui/images/ZJPEGFile.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/images/ZTGAFile.h"
#include "library/gui/images/ZZIMGFile.h"
#include "library/io/streams/ZZlibStream.h"
#include "tests/gui/images/ZImageTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

using namespace imagetest;

namespace imagefuzztest
{
std::string ZimgOf(const Picture& p, int32_t type, const std::string& jpeg)
{
    std::string packed;
    {
        ZMemoryStream out;
        ZZlibStream deflater;
        deflater.Attach(&out, true, 100);
        if (type == 0)
            deflater.Write(p.pixels.data(), int64_t(p.pixels.size() * 4));
        else
            for (uint32_t v : p.pixels)
            {
                const uint8_t a = uint8_t(v >> 24);
                deflater.Write(&a, 1);
            }
        deflater.Finish();
        deflater.Terminate();
        packed.assign(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize()));
    }
    std::string out = "ZIMG";
    const int32_t part1 = type == 0 ? int32_t(packed.size()) : int32_t(jpeg.size());
    const int32_t part2 = type == 0 ? 0 : int32_t(packed.size());
    for (int32_t v : {p.width, p.height, type == 2 ? 2 : 0, type, part1, part2, -1, -1})
        for (int i = 0; i < 4; ++i)
            out.push_back(char(uint32_t(v) >> (8 * i)));
    return out + (type == 0 ? packed : jpeg + packed);
}

std::vector<std::string> Seeds()
{
    testsupport::TemporaryFolder folder;
    const Picture picture = RandomPicture(12, 10, 77, false);
    Picture few{12, 10, {}};
    for (int i = 0; i < 120; ++i)
        few.pixels.push_back(0xFF000000u | uint32_t((i / 5) % 3) * 0x405060u);
    const std::string jpeg = Convert(folder, PpmBytes(picture), {"cjpeg"});
    return {
        Convert(folder, PamBytes(picture, true, false), {"pamtopng"}),
        Convert(folder, PamBytes(picture, false, true), {"pamtopng", "-interlace"}),
        Convert(folder, PpmBytes(few), {"pnmtopng"}),
        jpeg,
        Convert(folder, PpmBytes(picture), {"cjpeg", "-progressive"}),
        Convert(folder, PpmBytes(few), {"pamtotga", "-cmap"}),
        Convert(folder, PpmBytes(picture), {"pamtotga", "-rgb"}),
        Convert(folder, PpmBytes(picture), {"pamtotga", "-rgb", "-norle"}),
        ZimgOf(picture, 0, jpeg),
        ZimgOf(picture, 2, jpeg),
    };
}

std::string Mutate(const std::string& seed, fuzzrounds::SplitMix64& random)
{
    std::string bytes = seed;
    const int32_t edits = 1 + random.Below(4);
    for (int32_t e = 0; e < edits && !bytes.empty(); ++e)
    {
        const size_t at = size_t(random.Below(int32_t(bytes.size())));
        switch (random.Below(6))
        {
        case 0:
            bytes[at] = char(bytes[at] ^ (1 << random.Below(8)));
            break;
        case 1:
            bytes[at] = char(random.Next());
            break;
        case 2:
            bytes.resize(at);
            break;
        case 3:
            bytes.insert(at, std::string(size_t(1 + random.Below(16)), char(random.Next())));
            break;
        case 4:
            // A large 16- or 32-bit value where a size may stand, in either byte order.
            for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
                bytes[at + k] = char(random.OneIn(2) ? 0x7F : random.Next());
            break;
        default:
            bytes.erase(at, size_t(random.Below(8)));
            break;
        }
    }
    return bytes;
}

// Where the read pixels go, so that reading them is not optimised away.
uint64_t pixelSink = 0;

void ReadEveryWay(const std::string& bytes)
{
    // The most pixels any reader could honestly make of these bytes (1-bit PNG rows inflating fully), or the size
    // that is read without that check.
    const int64_t bound = std::max(int64_t(bytes.size()) * 8 * kMaxInflateRatio, kImagePixelsWithoutDataCheck);
    for (int reader = 0; reader < 5; ++reader)
    {
        BytesStream stream(bytes);
        ZBitmap bitmap;
        try
        {
            switch (reader)
            {
            case 0:
                LoadPNG(bitmap, stream);
                break;
            case 1:
                LoadJPEG(bitmap, stream);
                break;
            case 2:
                LoadTGA(bitmap, stream, false);
                break;
            case 3:
                LoadTGA(bitmap, stream, true);
                break;
            default:
                ReadZIMG(bitmap, stream);
                break;
            }
        }
        catch (const ZException&)
        {
            // What a failed reader allocated stays in the bitmap: held to the same bound.
            ASSERT_LE(int64_t(bitmap.GetWidth()) * bitmap.GetHeight(), std::min(bound, kMaxImagePixels))
                << "failed reader " << reader;
            continue;
        }
        const int64_t pixels = int64_t(bitmap.GetWidth()) * bitmap.GetHeight();
        ASSERT_LE(pixels, std::min(bound, kMaxImagePixels)) << "reader " << reader;
        // Every pixel of a result can be read.
        uint64_t sum = 0;
        for (uint32_t v : BitmapPixels(bitmap))
            sum += v;
        pixelSink += sum;
    }
}

void RunRounds(int64_t rounds)
{
    const std::vector<std::string> seeds = Seeds();
    for (const std::string& seed : seeds)
        ReadEveryWay(seed);
    const int64_t first = fuzzrounds::FirstRound();
    for (int64_t round = first; round < first + rounds; ++round)
    {
        fuzzrounds::SplitMix64 random{uint64_t(round) * 0x9E3779B97F4A7C15ull + 17};
        const std::string& seed = seeds[size_t(random.Below(int32_t(seeds.size())))];
        const std::string bytes = Mutate(seed, random);
        if (fuzzrounds::Logging())
            std::fprintf(stderr, "image fuzz round %lld\n", static_cast<long long>(round));
        ASSERT_NO_FATAL_FAILURE(ReadEveryWay(bytes)) << "round " << round;
    }
}

TEST(ZImageFuzz, MutatedImagesReadOrFailCleanly) { RunRounds(fuzzrounds::Rounds(1000)); }
}
