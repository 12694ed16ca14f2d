#include "library/gui/images/ZJPEGFile.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZImageFile.h"
#include "platform/image/ZJpegDecoder.h"

#include <exception>
#include <string>

namespace
{
// The least JPEG data of an image: even a uniform picture spends about a bit on every 8 x 8 block of its
// largest component in Huffman coding; one byte per 4096 pixels leaves a wide margin.
constexpr int64_t kJpegPixelsPerByte = 4096;

class JpegFileReader final : public platform::ZJpegReadTarget
{
public:
    JpegFileReader(ZBitmap& bitmap, ZStream& stream) : bitmap_(bitmap), stream_(stream) {}

    int64_t ReadBytes(uint8_t* buffer, size_t count) noexcept override
    {
        try
        {
            const int64_t got = stream_.Read(buffer, static_cast<int64_t>(count));
            bytesRead_ += got > 0 ? got : 0;
            return got > 0 ? got : 0;
        }
        catch (...)
        {
            failure_ = std::current_exception();
            return -1;
        }
    }

    platform::ZJpegPixels BeginPixels(uint32_t width, uint32_t height) noexcept override
    {
        try
        {
            // The decoder's buffer holds at most what was read so far.
            CheckImageSize(width, height, stream_, static_cast<int64_t>(width) * height / kJpegPixelsPerByte,
                           bytesRead_);
            bitmap_.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
            if (bitmap_.GetPixels() == nullptr)
                return {};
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
    int64_t bytesRead_ = 0;
};
}

void LoadJPEG(ZBitmap& bitmap, ZStream& stream, uint32_t reduction)
{
    JpegFileReader reader(bitmap, stream);
    std::string errorText;
    const platform::ZJpegResult result = platform::ReadJpeg(reader, errorText, reduction);
    if (result == platform::ZJpegResult::kOk)
        return;
    reader.RethrowFailure();
    ZFormatter formatter{ZString("Error loading JPEG file - {0}")};
    if (result == platform::ZJpegResult::kRejected)
        formatter.AppendString(ZString("the image has no pixels"));
    else
        formatter.AppendString(ZString::FromCString(errorText.c_str()));
    throw ZExceptionFromFormatter(ZString(), formatter);
}
