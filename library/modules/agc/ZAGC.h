#pragma once
// ZAGC: the automatic gain control module (registry type "AGC"): brings its main input to the loudness of its
// side-chain. Both mean squares, channel-averaged and optionally K-weighted, are averaged over a sliding window of
// Speed seconds; the main signal is multiplied by the ratio of the two RMS levels limited to +/- Range dB. "Set
// output gain" captures the current compensation into "Gain Out" and holds it; "Side-chain listen" monitors the
// side-chain. With "Hold in pauses" on, the gain holds while the side-chain pauses (its level over the last few
// milliseconds 20 dB under its window's, 30 dB under the highest window level it reached, falling by 6 dB a
// second, or under -90 dB), so that what the main input goes on carrying (a reverb's tail) is not brought down to
// the silence; outside a pause the gain glides to the windows' ratio over about 20 ms.
//
// Threads: construction, DefineParameters and Reset run on the control thread (under the processing lock);
// ProcessBasicPlugin and UpdateProcessing run on the audio thread and allocate nothing: the windows' rings are
// sized at reset for the longest Speed. An AGC bypassed at a real-time reset holds no rings (megabytes, growing with
// the rate): switched on, it passes its input unchanged until a worker has made them, then takes them in its
// block; offline, or with no worker pool, it makes them in the block. A capture writes Gain Out's value on the
// audio thread and tells the GUI and the host through the pending-event queue.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWorkerPool.h"
#include "library/dsp/common/ZLargePageArena.h"
#include "library/kernels/ZFilterKernels.h"
#include "library/modules/common/ZModulePlugin.h"

#include <atomic>
#include <cstdint>

// The mean of the last length values of a ring sized once for the longest length. A length change keeps the
// history: the newest values stay, and a longer window reaches back into older ones.
class ZAGCWindow
{
public:
    ZAGCWindow() = default;
    ~ZAGCWindow();
    ZAGCWindow(const ZAGCWindow&) = delete;
    ZAGCWindow& operator=(const ZAGCWindow&) = delete;
    // Room for capacity values (a power of two at or above it), zeroed; length 1. Allocates: set-up.
    void Prepare(int32_t capacity);
    // A ring for Prepare(capacity) made apart, its pages mapped. Allocates: any thread but the audio thread.
    static ZLargePageFloats MakeRing(int32_t capacity);
    // Prepare with a ring from MakeRing, taken without allocating while this window holds none (the audio thread).
    void Take(ZLargePageFloats&& ring);
    // Gives the ring back: length 1, Process passes its input through. Control thread.
    void Release();
    // Sum, position and ring zeroed.
    void Reset();
    // Length limited to 1 .. the capacity; the sum is recomputed from the newest values. No allocation.
    void SetLength(int32_t length);
    // output[i] = the mean after input[i] entered, at least 0. input may be output. No allocation.
    void Process(const float* input, float* output, int32_t count);

    int32_t GetLength() const { return length_; }
    int32_t GetCapacity() const { return int32_t(ring_.size()); }

private:
    ZLargePageFloats ring_;
    int32_t mask_ = 0;
    int32_t position_ = 0;
    int32_t length_ = 1;
    double sum_ = 0.0;
    // Whether Process wrote to the ring since it was last zeroed: an instance resets its windows several times
    // before its first block, and each is megabytes.
    bool dirty_ = false;
};

// Makes the two windows' rings on a worker for an AGC switched on in real time without them.
class ZAGCWindowTask : public ZTask
{
public:
    void Execute(ZWorkerPool& pool, ZWorkerThread& worker) override;

    int32_t capacity = 0;  // written by the audio thread while the task is idle
    ZLargePageFloats main;
    ZLargePageFloats side;
    std::atomic<bool> ready{false};
};

class ZAGC : public ZModulePlugin
{
public:
    static constexpr int32_t kChunk = 1024;

    explicit ZAGC(ZModule& module);
    ~ZAGC() override;

    void DefineParameters() override;
    // Real time: the worker pool started for the windows' rings.
    void Setup_Locked() override;
    // Both windows to max(1, trunc(Speed x rate)) samples, keeping the newest samples.
    void UpdateProcessing() override;
    // Set memory from "Set output gain", windows cleared and sized (given back when bypassed in real time),
    // prefilter designed, filter states zeroed.
    void ResetState() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    // Asleep nothing sounds to glide: the gain ramps start where their values stand.
    void TakeRampOrigins() override;

    // The window length Speed gives at the current rate.
    int32_t WindowLength() const;
    const ZAGCWindow& GetMainWindow() const { return mainWindow_; }
    const ZAGCWindow& GetSideWindow() const { return sideWindow_; }
    // The gain of the last processed sample (1 while held).
    float GetLastGain() const { return lastGain_; }

    ZDecibelParameter gainIn;
    ZDecibelParameter gainOut;
    ZDecibelParameter range;
    ZTimeParameter speed;
    ZSwitchParameter prefilter;
    ZSwitchParameter setOutputGain;
    ZSwitchParameter sideChainListen;
    ZSwitchParameter holdInPauses;

private:
    struct ChannelStates
    {
        ZFilterSectionState s[2];
    };

    // Channel-averaged (optionally weighted) mean square of one port into square; states per channel.
    void MeanSquare(float* const* channels, int32_t offset, int32_t n, ChannelStates* states, bool weighted,
                    float* square, float* scratch);
    // The windows' ratio of the side-chain's level to the main input's as a gain within low .. high.
    static float Ratio(float main, float side, float low, float high);
    // main (the main window's levels) <- the gain that holds in the side-chain's pauses and glides outside them;
    // side holds the side-chain window's levels, instant the side-chain's mean square of each sample.
    void HoldInPauses(float* main, const float* side, const float* instant, int32_t n, float low, float high);
    // Listener of the capture event (GUI thread): tells the GUI and the host about the new Gain Out.
    void OnCapture(ZEvent24::PayloadType* payload);
    // The windows' rings for a block when a reset left none: made here off the audio thread or offline, else taken
    // from the worker once it made them (false until then, the task queued).
    bool TakeWindows();
    // The worker's task idle and its rings dropped. Control thread.
    void StopWindowTask();

    ZAGCWindow mainWindow_;
    ZAGCWindow sideWindow_;
    int32_t windowCapacity_ = 0;  // what the last reset with a rate sized the windows for
    ZAGCWindowTask windowTask_;
    ZFilterCoefficients sections_[2];
    int32_t sectionCount_ = 2;
    ZArray<ChannelStates, 2> mainStates_;
    ZArray<ChannelStates, 2> sideStates_;
    bool setMemory_ = false;
    float lastGain_ = 1.0f;
    // Hold in pauses: the side-chain's windowed level the pause test compares with, and the gain held or gliding.
    double reference_ = 0.0;
    double recent_ = 0.0;
    double heldGain_ = 1.0;
    std::atomic<bool> capturePending_{false};
    ZEvent24 captureEvent_;
};

// "AGC": lean.
ZAudioPlugin* CreateAGCModule(ZModule& module);
