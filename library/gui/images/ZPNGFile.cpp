#include "library/gui/images/ZPNGFile.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZImageFile.h"
#include "library/io/streams/ZFileStream.h"
#include "platform/image/ZPngCodec.h"

#include <array>
#include <cstring>
#include <exception>

namespace
{
// The stream and bitmap behind libpng's callbacks; an exception is kept here and thrown again after libpng has
// been left.
class PngFileReader final : public platform::ZPngReadTarget
{
public:
    PngFileReader(ZBitmap& bitmap, ZStream& stream) : bitmap_(bitmap), stream_(stream) {}

    int64_t ReadBytes(uint8_t* buffer, size_t count) noexcept override
    {
        try
        {
            return stream_.Read(buffer, static_cast<int64_t>(count));
        }
        catch (...)
        {
            failure_ = std::current_exception();
            return -1;
        }
    }

    platform::ZPngPixels BeginPixels(const platform::ZPngHeader& header, bool indexed,
                                     const uint32_t* palette) noexcept override
    {
        try
        {
            // Filtered rows inflate at most kMaxInflateRatio to one.
            const int64_t fileBytes =
                static_cast<int64_t>(header.height) * static_cast<int64_t>(header.fileRowBytes + 1);
            CheckImageSize(header.width, header.height, stream_, fileBytes / kMaxInflateRatio);
            const auto width = static_cast<int32_t>(header.width), height = static_cast<int32_t>(header.height);
            if (indexed)
            {
                std::array<uint32_t, 256> colors;
                std::memcpy(colors.data(), palette, sizeof(uint32_t) * 256);
                bitmap_.SetSizeIndexedWithSystemBitmap(width, height, colors);
                return {bitmap_.GetIndices(), bitmap_.GetIndexStride()};
            }
            bitmap_.SetSize(width, height);
            return {reinterpret_cast<uint8_t*>(bitmap_.GetPixels()), static_cast<ptrdiff_t>(width) * 4};
        }
        catch (...)
        {
            failure_ = std::current_exception();
            return {};
        }
    }

    void RethrowFailure() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    ZBitmap& bitmap_;
    ZStream& stream_;
    std::exception_ptr failure_;
};

class PngFileWriter final : public platform::ZPngWriteTarget
{
public:
    explicit PngFileWriter(ZStream& stream) : stream_(stream) {}

    bool WriteBytes(const uint8_t* bytes, size_t count) noexcept override
    {
        try
        {
            stream_.Write(bytes, static_cast<int64_t>(count));
            return true;
        }
        catch (...)
        {
            failure_ = std::current_exception();
            return false;
        }
    }

    void FlushBytes() noexcept override
    {
        try
        {
            stream_.Flush();
        }
        catch (...)
        {
            // A stream that cannot flush has its bytes anyway; the file form flushes when it closes.
        }
    }

    void RethrowFailure() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    ZStream& stream_;
    std::exception_ptr failure_;
};

[[noreturn]] void ThrowPngResult(platform::ZPngResult result)
{
    switch (result)
    {
    case platform::ZPngResult::kNoStruct:
        throw ZException(ZString("Could not initialize libpng."));
    case platform::ZPngResult::kNoInfo:
        throw ZException(ZString("Could not initialize libpng info structure."));
    case platform::ZPngResult::kPaletteTooLarge:
        throw ZException(ZString("Error loading PNG palette."));
    default:
        throw ZException(ZString("Error loading a PNG file."));
    }
}
}

void LoadPNG(ZBitmap& bitmap, ZStream& stream)
{
    bitmap.Free();
    PngFileReader reader(bitmap, stream);
    const platform::ZPngResult result = platform::ReadPng(reader);
    if (result == platform::ZPngResult::kOk)
        return;
    reader.RethrowFailure();
    ThrowPngResult(result);
}

void LoadPNGFile(ZBitmap& bitmap, const ZString& path)
{
    ZFileStream stream(path, ZFileStream::kRead);
    LoadPNG(bitmap, stream);
    stream.Close();
}

void SavePNGToStream(const ZBitmap& bitmap, ZStream& stream)
{
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 ||
        (bitmap.IsIndexed() ? bitmap.GetIndices() == nullptr : bitmap.GetPixels() == nullptr))
        throw ZException(ZString("Empty image cannot be saved to PNG."));
    platform::ZPngImage image;
    image.width = static_cast<uint32_t>(bitmap.GetWidth());
    image.height = static_cast<uint32_t>(bitmap.GetHeight());
    image.indexed = bitmap.IsIndexed();
    if (image.indexed)
    {
        image.firstRow = bitmap.GetIndices();
        image.stride = bitmap.GetIndexStride();
        image.palette = bitmap.GetPalette();
    }
    else
    {
        image.firstRow = reinterpret_cast<const uint8_t*>(bitmap.GetPixels());
        image.stride = static_cast<ptrdiff_t>(bitmap.GetWidth()) * 4;
    }
    PngFileWriter writer(stream);
    const platform::ZPngResult result = platform::WritePng(writer, image);
    if (result == platform::ZPngResult::kOk)
        return;
    writer.RethrowFailure();
    ThrowPngResult(result);
}

void SavePNG(const ZBitmap& bitmap, const ZString& path)
{
    ZAtomicFileStream stream(path);
    SavePNGToStream(bitmap, stream);
    stream.Commit(false);
}
