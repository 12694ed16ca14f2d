/*
 * Turns the text of the File parameter into the impulse that the channels are convolved with. The
 * text is checked for leaving the impulse folder, joined to the process-wide folder, read into
 * impulse_, resampled if asked and scaled by a loudness gain, then handed to the engine.
 * LoadImpulses does this inside Setup and for later reload requests, and inSetup_ decides how a
 * failure ends: with an empty engine in Setup, with an exception otherwise. Link has to come
 * first, since LoadImpulses returns at once without both parameters.
 */
#include "library/modules/thickbox/ZThickboxConvolution.h"

#include "library/core/ZException.h"
#include "library/dsp/convolution/ZImpulseResponse.h"
#include "library/io/audiofile/ZAudioFileLoader.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/parameters/ZTextListParameter.h"

#include <cmath>

namespace
{
// A function-local static is built on first use, so the folder can be set even from another static
// initialiser.
ZLock& FolderLock()
{
    static ZLock lock;
    return lock;
}

ZString& FolderText()
{
    static ZString folder;
    return folder;
}

// Whether a path part between separators is "..".
bool ClimbsOut(const ZString& text)
{
    // The loop runs one step past the end so that the last part is tested too. Only a part of
    // exactly two dots counts: "a/../b" is refused although it would stay inside, while "a..b/c"
    // passes.
    int32_t start = 0;
    const int32_t length = text.Length();
    for (int32_t i = 0; i <= length; ++i)
    {
        if (i < length && text[i] != u'/' && text[i] != u'\\')
            continue;
        if (i - start == 2 && text[start] == u'.' && text[start + 1] == u'.')
            return true;
        start = i + 1;
    }
    return false;
}
}  // namespace

// The loader has to stop here, while the members LoadImpulses uses still exist; the base
// destructor runs after they are gone.
ZThickboxConvolution::~ZThickboxConvolution() { StopLoader(); }

void ZThickboxConvolution::Link(ZTextListParameter& file, ZSwitchParameter& resampling)
{
    file_ = &file;
    resampling_ = &resampling;
}

void ZThickboxConvolution::SetImpulseFolder(const ZString& folder)
{
    const ZLockGuard guard = ZLockGuard::Wait(FolderLock());
    FolderText() = folder;
}

ZString ZThickboxConvolution::GetImpulseFolder()
{
    const ZLockGuard guard = ZLockGuard::Wait(FolderLock());
    return FolderText();
}

void ZThickboxConvolution::CheckFileText(const ZString& text)
{
    ZString message;
    if (const int32_t code = CheckText(text, message); code != 0)
        throw ZException(message, code);
}

int32_t ZThickboxConvolution::CheckText(const ZString& text, ZString& message)
{
    // A colon anywhere counts as absolute, which covers drive letters such as "C:x.wav". An empty
    // text passes here and is refused in Resolve.
    const bool absolute = !text.IsEmpty() && (text[0] == u'/' || text[0] == u'\\' || text.Find(u':') >= 0);
    if (!absolute && !ClimbsOut(text))
        return 0;
    message = ZString("The impulse file ") + text + ZString(" lies outside the impulse folder.");
    return kErrorInvalidData;
}

int32_t ZThickboxConvolution::Resolve(const ZString& text, ZString& path, ZString& message)
{
    if (const int32_t code = CheckText(text, message); code != 0)
        return code;
    if (text.IsEmpty())
    {
        message = ZString("No impulse file is chosen.");
        return kErrorInvalidArgument;
    }
    const ZString folder = GetImpulseFolder();
    if (folder.IsEmpty())
    {
        message = ZString("No impulse folder is set, so the impulse file ") + text + ZString(" cannot be read.");
        return kErrorInvalidArgument;
    }
    path = MakeAbsolutePath(CombinePath(MakeAbsolutePath(folder), text));
    return 0;
}

ZString ZThickboxConvolution::ResolvePath(const ZString& text)
{
    ZString path, message;
    if (const int32_t code = Resolve(text, path, message); code != 0)
        throw ZException(message, code);
    return path;
}

ZString ZThickboxConvolution::GetImpulseError() const
{
    const ZLockGuard guard = ZLockGuard::Wait(errorLock_);
    return error_;
}

void ZThickboxConvolution::Setup(int32_t channelCount, double sampleRate)
{
    // The flag has to drop on both ways out: left set, a later failure on the worker would clear
    // its engine instead of throwing.
    inSetup_ = true;
    try
    {
        ZConvolutionProcessor<6>::Setup(channelCount, sampleRate);
    }
    catch (...)
    {
        inSetup_ = false;
        throw;
    }
    inSetup_ = false;
}

void ZThickboxConvolution::ReadImpulse(const ZString& path, bool resample)
{
    impulse_.Clear();
    impulseGain_ = 1.0;
    LoadAudioFile(impulse_, path);
    // Resampling comes before the measurement, so the gain is taken from the samples that are
    // convolved. An empty impulse returns before channel 0 is touched and keeps the gain at 1.
    if (resample)
        impulse_.ChangeSampleRate(GetSampleRate(), true);
    if (impulse_.GetLength() <= 0 || impulse_.GetChannelCount() <= 0)
        return;
    impulseGain_ = ZImpulseResponse::ComputeLoudnessGain(impulse_.GetSampleRate(), impulse_.GetChannel(0),
                                                         impulse_.GetLength(), 0);
    impulse_.ScaleRange(float(impulseGain_), 0, impulse_.GetLength() - 1);
}

void ZThickboxConvolution::LoadImpulses(Engine& engine)
{
    if (file_ == nullptr || resampling_ == nullptr)
        return;
    try
    {
        const ZString text = file_->GetValueText();
        const bool resample = resampling_->GetState();
        ZString path, message;
        if (const int32_t code = Resolve(text, path, message); code != 0)
        {
            // No folder (the default) or no file is met on every reset: said without an exception there.
            if (!inSetup_)
                throw ZException(message, code);
            Fail(engine, message, code);
            return;
        }
        if (path != cachedPath_ || uint8_t(resample) != cachedResampling_)
        {
            // A failed read forgets the cache, so that the same file is tried again by the next request.
            cachedPath_ = ZString();
            cachedResampling_ = 255;
            ReadImpulse(path, resample);
            cachedPath_ = path;
            cachedResampling_ = uint8_t(resample);
        }
        const int32_t frames = impulse_.GetLength();
        const int32_t channels = impulse_.GetChannelCount();
        // With two impulse channels, engine channels 0 to 3 get 0, 1, 0, 1; a mono impulse feeds
        // them all.
        if (frames > 0 && channels > 0)
            for (int32_t i = 0; i < engine.GetChannelCount(); ++i)
                engine.convolutions[i]->Initialize(impulse_.GetChannel(i % channels), frames);
        const ZLockGuard guard = ZLockGuard::Wait(errorLock_);
        error_ = ZString();
    }
    catch (const ZException& e)
    {
        // The exception thrown above for an unresolved path lands here as well, so Fail records
        // its message before it leaves.
        Fail(engine, e.GetMessage(), e.GetCode());
    }
}

void ZThickboxConvolution::Fail(Engine& engine, const ZString& message, int32_t code)
{
    impulse_.Clear();
    {
        // GetImpulseError takes errorLock_ itself, so this guard has to be released before the
        // throw below.
        const ZLockGuard guard = ZLockGuard::Wait(errorLock_);
        error_ = ZString("Could not load the impulse file: ") + message;
    }
    // On the worker the running impulse stays; a reset goes on without one.
    if (!inSetup_)
        throw ZException(GetImpulseError(), code);
    engine.Clear();
}
