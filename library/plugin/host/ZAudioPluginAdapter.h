#pragma once
// ZAudioPluginAdapter: the part of every host adapter (VST 2, VST 3, AAX) that drives a ZAudioPlugin: the
// process call from the host's flat channel arrays, the processing set-up with its latency report, the state
// chunk load and save, and outgoing MIDI. The format adapters derive from it and implement the host-facing
// virtuals of ZAudioPluginInterface.

#include "library/core/containers/ZArray.h"
#include "library/core/containers/ZBuffer.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/plugin/host/ZPluginTransport.h"

#include <atomic>
#include <cstdint>

class ZAudioPlugin;

class ZAudioPluginAdapter : public ZAudioPluginInterface
{
public:
    // Buffers are never sized beyond this; longer host blocks run in pieces of it.
    static constexpr int32_t kLargestBlock = 32768;
    // The rates the plug-in is set up for; others (and NaN) are not applied: its buffers grow with the rate.
    static bool IsUsableSampleRate(double rate) { return rate > 100.0 && rate < 1e7; }
    // A usable rate that the plug-in's processing also serves.
    bool AcceptsSampleRate(double rate) const;
    // Whether the host's last rate was refused: until one is taken, blocks are silent (the plug-in never runs at a
    // rate other than the host's, nor passes a channel through). Set on the control thread, read by the audio
    // thread.
    void SetRateRefused(bool refused) { rateRefused_.store(refused, std::memory_order_release); }
    bool IsRateRefused() const { return rateRefused_.load(std::memory_order_acquire); }

    // Links plug-in and adapter both ways; the plug-in must outlive the adapter.
    explicit ZAudioPluginAdapter(ZAudioPlugin& plugin);
    ~ZAudioPluginAdapter() override;

    ZAudioPlugin& GetAudioPlugin() { return plugin_; }

    // ---- Host settings (control thread) ----
    void SetSampleRate(double rate);
    // The longest block the host will pass (at most kLargestBlock); buffers are sized for it at the next set-up.
    void SetMaxBlockSize(int32_t samples);
    int32_t GetMaxBlockSize() const { return maxBlock_; }
    // Channel count = the plug-in's AdjustChannelCount(max(host inputs, host outputs)); with onlyIfChanged and
    // the same count nothing happens; else set-up, latency report, latency-changed flag.
    void ApplyProcessingSetup(bool onlyIfChanged) override;
    // The interface timer: finishes a deferred latency update (rebuilds the delay lines off the audio
    // thread), then the gestures and the latency report of the base.
    void ReleaseStaleGestures() override;

    // ---- Processing (audio thread) ----
    // The host's flat arrays: GetHostInputCount() input and GetHostOutputCount() output pointers. Sets
    // flush-to-zero, ignores a block whose first output is null, maps the channels onto the plug-in's ports (a
    // missing input reads silence, a missing output writes scratch), hands on a copy of an input channel in
    // which every sample that is not finite or exceeds 100000 in magnitude is silence (the host's buffer is left
    // alone; such a sample would ring through every line it reached, at full scale, for seconds) and corrects
    // the host position by the reported latency. No allocation once set up. inputEntries, when 0 or more, is the length
    // of the input array instead of GetHostInputCount(): a format whose side-chain arrives beside the main
    // channels lays the ports out itself (port after port, the plug-in's channel count each).
    void ProcessAudio(float* const* inputs, float* const* outputs, int32_t n, int32_t inputEntries = -1);
    // Filled by the adapter before ProcessAudio.
    ZPluginTransport& GetTransport() { return transport_; }
    // Queues one outgoing MIDI event for the host (the base sends nothing). Audio thread.
    virtual void GenerateMIDIEvent(int32_t, const uint8_t[4]) {}

    // ---- State (control thread) ----
    // The plug-in's name without blanks and non-alphanumeric characters, followed by "settings".
    ZString GetStateRootName() const;
    // Writes the whole state compressed (zlib ZBX, or XML text while DisableZBX is set). On failure shows
    // "Error saving plugin settings for {0}.\n\n{1}" and writes nothing; false then.
    bool SaveState(ZBuffer& chunk);
    // Reads a chunk in every form the document loader knows. A chunk that cannot be read or loaded leaves the
    // plug-in as it was and shows "Error loading plugin settings for {0}.\n\n{1}"; false then. A chunk equal
    // byte for byte to what SaveState would write now is not stored again: the load's set-up and notifications
    // alone follow.
    bool LoadState(const uint8_t* bytes, int64_t count);
    // The text of the last load or save error (empty when the last call succeeded).
    const ZString& GetLastErrorText() const { return lastError_; }

protected:
    // ApplyProcessingSetup with the buffers sized for block, not the current largest block (which stays).
    void ApplyProcessingSetupFor(int32_t block, bool onlyIfChanged);

private:
    // SaveState's chunk; a ZException passes on.
    void WriteState(ZBuffer& chunk);
    // True when the chunk equals what the plug-in would save now.
    bool IsRunningState(const uint8_t* bytes, int64_t count);

    ZAudioPlugin& plugin_;
    ZPluginTransport transport_;
    int32_t maxBlock_ = 8192;
    ZFloatArray silence_;
    ZFloatArray scratch_;
    // Room for the cleaned copies of the input ports' channels, one block each.
    ZFloatArray cleaned_;
    ZString lastError_;
    std::atomic<bool> rateRefused_{false};
};
