#include "library/gui/images/ZImageFile.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZStream.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/images/ZJPEGFile.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/images/ZTGAFile.h"
#include "library/gui/images/ZZIMGFile.h"
#include "library/io/streams/ZFileStream.h"

int64_t GetRemainingStreamBytes(ZStream& stream)
{
    try
    {
        const int64_t size = stream.GetSize();
        const int64_t position = stream.GetPosition();
        return size >= position && position >= 0 ? size - position : -1;
    }
    catch (const ZException&)
    {
        return -1;
    }
}

void CheckImageSize(int64_t width, int64_t height, ZStream& stream, int64_t minimumBytes, int64_t bufferedBytes)
{
    const char* pattern = nullptr;
    if (width > 0 && height > 0 && width * height > kMaxImagePixels)
        pattern = "Image is too large: {0} x {1} pixels.";
    else if (width * height <= kImagePixelsWithoutDataCheck)
        return;
    else if (const int64_t remaining = GetRemainingStreamBytes(stream);
             remaining >= 0 && remaining + bufferedBytes < minimumBytes)
        pattern = "Image data is too short for an image of {0} x {1} pixels.";
    if (pattern == nullptr)
        return;
    ZFormatter formatter{ZString(pattern)};
    formatter.AppendInteger(width).AppendInteger(height);
    throw ZExceptionFromFormatter(ZString(), formatter, kErrorInvalidData);
}

namespace
{
enum class ImageFileKind
{
    Png,
    Zimg,
    Jpeg,
    Tga
};

// One attempt: the file opened anew, one reader; false when a ZException ended it.
bool TryImageFile(ZBitmap& bitmap, const ZString& path, ImageFileKind kind)
{
    try
    {
        ZFileStream stream(path, ZFileStream::kRead);
        switch (kind)
        {
        case ImageFileKind::Png:
            LoadPNG(bitmap, stream);
            break;
        case ImageFileKind::Zimg:
            ReadZIMG(bitmap, stream);
            break;
        case ImageFileKind::Jpeg:
            LoadJPEG(bitmap, stream);
            break;
        case ImageFileKind::Tga:
            LoadTGA(bitmap, stream, false);
            break;
        }
        return true;
    }
    catch (const ZException&)
    {
        return false;
    }
}

// The text after the last '.' of the file name (after the last '\', else after the last '/').
ZString ImageFileExtension(const ZString& path)
{
    int32_t nameStart = path.FindLastChar(u'\\');
    if (nameStart < 0)
        nameStart = path.FindLastChar(u'/');
    const ZString name = nameStart < 0 ? path : path.Mid(nameStart + 1, path.Length() - nameStart - 1);
    const int32_t dot = name.FindLastChar(u'.');
    return dot < 0 ? ZString() : name.Mid(dot + 1, name.Length() - dot - 1);
}
}

void LoadImageFile(ZBitmap& bitmap, const ZString& path)
{
    bitmap.MarkChanged();
    const ZString extension = ImageFileExtension(path);
    if (extension.EqualsNoCase(ZString("png")) && TryImageFile(bitmap, path, ImageFileKind::Png))
        return;
    if (extension.EqualsNoCase(ZString("zimg")) && TryImageFile(bitmap, path, ImageFileKind::Zimg))
        return;
    if ((extension.EqualsNoCase(ZString("jpg")) || extension.EqualsNoCase(ZString("jpeg"))) &&
        TryImageFile(bitmap, path, ImageFileKind::Jpeg))
        return;
    if (TryImageFile(bitmap, path, ImageFileKind::Tga))
        return;
    ZFormatter formatter{ZString("Could not load image \"{0}\".")};
    formatter.AppendString(path);
    throw ZExceptionFromFormatter(ZString(), formatter);
}
