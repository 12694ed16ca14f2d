#pragma once
// ZAudioPluginInterface: the base of the three host adapters, as far as parameters, gestures, channel
// pointers and latency reports go. The adapters (VST 2, VST 3, AAX) implement the host-facing virtuals;
// the adapter base adds the processing entry, the 100 ms interface timer (which calls
// ReleaseStaleGestures) and ApplyProcessingSetup.

#include "library/core/containers/ZArray.h"
#include "library/core/threads/ZLock.h"
#include "library/params/parameters/ZParameter.h"

#include <atomic>
#include <cstdint>

class ZAudioPluginBase;
class ZModule;

class ZAudioPluginInterface
{
public:
    // Links nothing: the adapter base attaches itself to the plug-in (ZAudioPluginBase::SetAdapter).
    explicit ZAudioPluginInterface(ZAudioPluginBase& plugin);
    virtual ~ZAudioPluginInterface();
    ZAudioPluginInterface(const ZAudioPluginInterface&) = delete;
    ZAudioPluginInterface& operator=(const ZAudioPluginInterface&) = delete;

    // ---- What the plug-in asks of the host (the adapters implement them) ----
    // An editor gesture: kind 0 opens the row's gesture, kind 3 closes it, others are ignored. GUI thread.
    virtual void TouchAutomation(int32_t row, ZGestureRecord& gesture);
    // The host is told that an edit of the row begins. Any thread.
    virtual void BeginEdit(int32_t row) = 0;
    // Hands the host a normalised value; the adapter's result. Any thread.
    virtual int32_t SetParameterAutomated(int32_t row, double value) = 0;
    // The same for bulk sends.
    virtual int32_t Automate(int32_t row, double value) { return SetParameterAutomated(row, value); }
    virtual void EndEdit(int32_t row) = 0;
    virtual void SendBypassAutomation() {}
    // Stores the latency; a value other than 0 sets the reported flag.
    virtual void ReportLatency(int32_t samples);
    virtual void UpdateParameterNames() {}
    virtual void NotifyPresetChanged() {}
    // The presets the host lists as programs changed (stored, renamed, moved, deleted). GUI thread.
    virtual void NotifyProgramListChanged() {}
    virtual int32_t ChangeEditorSize(int32_t, int32_t) { return 0; }
    // The module object of the plug-in's file (its title names the product's data); null without one.
    virtual ZModule* GetModule() const { return nullptr; }
    // Periodic (the 100 ms interface timer, GUI thread): ends gestures idle for 1001 ms or more, then
    // reports a pending latency change.
    virtual void ReleaseStaleGestures();
    // Channel count, set-up, latency report (the adapter base). force: report even when unchanged.
    virtual void ApplyProcessingSetup(bool force) = 0;

    // ---- Automation ----
    // Sends a host-visible row's value inside an edit gesture; rows at or above the public count return
    // that count and send nothing. Any thread; the host's echo meanwhile is not sent back.
    int32_t SendAutomation(int32_t row, double value);
    // Sends every host-visible value (kFlagSendAll) that moved since it was last sent, then ends all gestures.
    void SendAllAutomation();
    void BeginGesture(int32_t row);
    void EndGesture(int32_t row);
    void EndAllGestures();
    int32_t GetGestureCount() const;
    bool HasGesture(int32_t row) const;

    // ---- Block preparation (audio thread, host-block entry) ----
    // Completes the plug-in's channel pointers (ports groups of GetChannelsPerPort pointers each) for a host
    // that offers hostChannels channels: missing inputs read silence (or the channel before them, so a mono
    // input feeds both channels), missing outputs write a scratch buffer. Nothing for hostChannels 0.
    void CompleteChannelPointers(float** channels, int32_t hostChannels, int32_t ports, bool isInput,
                                 int32_t sampleCount);
    // Sizes the silence and scratch buffers for blocks of up to sampleCount samples, so that
    // CompleteChannelPointers allocates nothing on the audio thread. Set-up.
    void PrepareChannelBuffers(int32_t sampleCount);
    // A change of the host's offline mode re-runs the processing set-up.
    void SetOfflineAndSetup(bool offline);

    // ---- Latency hand-over ----
    // 0 none, 1 report when changed, 2 or more report in any case. Set by the host-block entry.
    void RequestLatencyCheck(uint8_t request) { latencyRequest_.store(request, std::memory_order_release); }
    uint8_t GetLatencyRequest() const { return latencyRequest_.load(std::memory_order_acquire); }
    int32_t GetLastReportedLatency() const { return lastReportedLatency_.load(std::memory_order_relaxed); }
    bool HasReportedLatency() const { return latencyReported_; }

    int32_t GetHostInputCount() const { return hostInputs_; }
    int32_t GetHostOutputCount() const { return hostOutputs_; }
    void SetHostChannelCounts(int32_t inputs, int32_t outputs);

    ZAudioPluginBase& GetPlugin() { return plugin_; }

private:
    struct Gesture
    {
        int32_t row;
        uint64_t time;
    };

    // Grows a buffer to at least count floats (power of two; below 3 exactly); zeroes the new part when asked.
    static float* EnsureBuffer(ZFloatArray& buffer, int32_t count, bool zeroNew);
    void DecrementAutomationCounter();

    ZAudioPluginBase& plugin_;
    int32_t hostInputs_ = 1;
    int32_t hostOutputs_ = 1;
    mutable ZLock gestureLock_;
    ZArray<Gesture> gestures_;
    ZFloatArray zeroBuffer_;
    ZFloatArray scratchBuffer_;
    // Read by the audio thread (the transport position) while a control thread reports.
    std::atomic<int32_t> lastReportedLatency_{0};
    bool latencyReported_ = false;
    std::atomic<uint8_t> latencyRequest_{0};
};
