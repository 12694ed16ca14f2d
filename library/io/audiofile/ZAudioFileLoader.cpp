/*
 * Picks a reader for an audio file and runs it on a freshly opened stream. LoadAudioFile takes the
 * extension from the path: a known one goes straight to its reader and returns, so the checks at
 * the end do not apply to it. Other files go through Attempt, which turns a reader's ZException
 * into false so that the next reader gets its turn.
 */
#include "library/io/audiofile/ZAudioFileLoader.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/audiofile/ZAiffReader.h"
#include "library/io/audiofile/ZFLACCodec.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/audiofile/ZWaveReader.h"
#include "library/io/streams/ZFileStream.h"

namespace
{
// The largest int32, passed as the FLAC frame limit where the whole file is wanted.
constexpr int32_t kAllFrames = 2147483647;

ZString ExtensionOf(const ZString& path)
{
    int32_t separator = path.FindLastChar(u'\\');
    if (separator < 0)
        separator = path.FindLastChar(u'/');
    // The folder part goes first, so a dot in it is not taken for the extension: "C:\a.b\take"
    // gives an empty one, "C:\a.b\take.1.wav" gives "wav".
    const ZString name = separator < 0 ? path : path.Mid(separator + 1, path.Length() - separator - 1);
    const int32_t dot = name.FindLastChar(u'.');
    return dot < 0 ? ZString() : name.Mid(dot + 1, name.Length() - dot - 1);
}

bool ExtensionIs(const ZString& extension, const ZString& name)
{
    // The lengths are compared first because the region covers only name's characters; without
    // that "wave" would pass for "wav".
    return extension.Length() == name.Length() && extension.CompareRegion(0, name, 0, name.Length()) == 0;
}

// One step of the fallback chain: false when the reader refused the file.
template <class Reader>
bool Attempt(Reader&& reader)
{
    try
    {
        reader();
        return true;
    }
    catch (const ZException&)
    {
        return false;
    }
}
}

void LoadAIFFFile(ZSampleBuffer& buffer, const ZString& path)
{
    ZFileStream file(path, ZFileStream::kRead);
    LoadAIFF(buffer, file);
}

void LoadZAFFile(ZSampleBuffer& buffer, const ZString& path)
{
    ZFileStream file(path, ZFileStream::kRead);
    buffer.LoadZAF(file);
}

void LoadFLACFile(ZSampleBuffer& buffer, const ZString& path, int32_t maxFrames)
{
    ZFileStream file(path, ZFileStream::kRead);
    LoadFLAC(buffer, file, maxFrames);
}

void LoadMPEGFile(ZSampleBuffer& buffer, const ZString& path)
{
    ZFileStream file(path, ZFileStream::kRead);
    buffer.LoadMPEG(file);
}

void LoadAudioFile(ZSampleBuffer& buffer, const ZString& path)
{
    const ZString extension = ExtensionOf(path);
    if (ExtensionIs(extension, "wav"))
        return LoadWAVFile(buffer, path);
    // A prefix test, so "aiff" and "aifc" match as well.
    if (extension.Length() >= 3 && extension.CompareRegion(0, "aif", 0, 3) == 0)
        return LoadAIFFFile(buffer, path);
    if (ExtensionIs(extension, "zaf"))
        return LoadZAFFile(buffer, path);
    if (ExtensionIs(extension, "flac"))
        return LoadFLACFile(buffer, path, kAllFrames);
    if (ExtensionIs(extension, "mp3"))
        return LoadMPEGFile(buffer, path);

    const bool mpeg = ExtensionIs(extension, "mpg") || ExtensionIs(extension, "mpeg");
    // Each attempt opens the file anew and so starts at its first byte; the chain stops at the
    // first reader that does not throw.
    const bool loaded = Attempt([&] { LoadWAVFile(buffer, path); }) || Attempt([&] { LoadAIFFFile(buffer, path); }) ||
                        Attempt([&] { LoadZAFFile(buffer, path); }) ||
                        Attempt([&] { LoadFLACFile(buffer, path, kAllFrames); }) ||
                        (mpeg && Attempt([&] { LoadMPEGFile(buffer, path); }));
    if (!loaded)
    {
        ZFormatter message("Unknown audio format {0}.");
        message.AppendString(path);
        throw ZExceptionFromFormatter(ZString(), message, kErrorGeneral);
    }
    if (buffer.GetLength() <= 0)
        throw ZException("Empty audio file.", kErrorGeneral);
}
