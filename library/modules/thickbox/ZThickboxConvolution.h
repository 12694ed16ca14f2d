#pragma once
// The convolution stage of the Thickbox module: the impulse named by its File parameter, read from the impulse
// folder, resampled when asked and normalised in loudness, convolved per channel. A changed File or Resampling
// loads on the worker pool and crossfades in (ZConvolutionProcessor); a reset loads at once.
//
// Threads: the parameters' change handlers call RequestReload (any thread); Setup runs on the set-up thread,
// LoadImpulses on the worker or in Setup; Process on the audio thread.

#include "library/core/threads/ZLock.h"
#include "library/dsp/convolution/ZConvolutionProcessor.h"
#include "library/io/audiofile/ZSampleBuffer.h"

#include <cstdint>

class ZSwitchParameter;
class ZTextListParameter;

class ZThickboxConvolution final : public ZConvolutionProcessor<6>
{
public:
    ZThickboxConvolution() = default;
    ~ZThickboxConvolution() override;

    // The parameters LoadImpulses reads; both outlive this object.
    void Link(ZTextListParameter& file, ZSwitchParameter& resampling);

    // Set-up: every flag cleared, the impulse loaded now. A file that cannot be read leaves the stage without an
    // impulse (it passes its input through) and its message in GetImpulseError; never throws for that.
    void Setup(int32_t channelCount, double sampleRate) override;
    // Reads the impulse when File or Resampling changed since the last read, then initialises every channel's
    // convolution with impulse channel (i mod impulse channels). On the worker a failure throws, so the running
    // impulse stays; in Setup it is recorded and the engine stays empty.
    void LoadImpulses(Engine& engine) override;

    // The folder File names are relative to (process-wide; empty: none, so no file can be read). Any thread.
    static void SetImpulseFolder(const ZString& folder);
    static ZString GetImpulseFolder();
    // The absolute path of a File text inside the folder. Throws a ZException for an absolute text, a text
    // that climbs out of the folder ("..") or when no folder is set.
    static ZString ResolvePath(const ZString& text);
    // Throws the ZException of ResolvePath for an absolute text or one that climbs out of the folder.
    static void CheckFileText(const ZString& text);

    // The message of the last failed read, empty after a successful one. Not the audio thread.
    ZString GetImpulseError() const;
    // Frames and channels of the impulse last read (0 when none). Not the audio thread.
    int32_t GetImpulseFrames() const { return impulse_.GetLength(); }
    int32_t GetImpulseChannels() const { return impulse_.GetChannelCount(); }
    // The loudness gain applied to the impulse last read.
    double GetImpulseGain() const { return impulseGain_; }

private:
    // ResolvePath and CheckFileText without the exception: 0 and the path, or the error's code and message.
    static int32_t Resolve(const ZString& text, ZString& path, ZString& message);
    static int32_t CheckText(const ZString& text, ZString& message);
    void ReadImpulse(const ZString& path, bool resample);
    // A failed load: no impulse and the message kept; on the worker it throws (the running impulse stays).
    void Fail(Engine& engine, const ZString& message, int32_t code);

    ZTextListParameter* file_ = nullptr;
    ZSwitchParameter* resampling_ = nullptr;
    ZSampleBuffer impulse_;
    ZString cachedPath_;
    uint8_t cachedResampling_ = 255;  // matches neither switch state: the first load reads the file
    double impulseGain_ = 1.0;
    bool inSetup_ = false;
    mutable ZLock errorLock_;
    ZString error_;
};
