// The VST 2 adapter's audio path: the host's process level and time information, MIDI in and out, and the
// layout of the host's channel arrays on the plug-in's ports. Audio thread; nothing here allocates, and the
// audio thread only tries the MIDI locks: a queue that another thread holds at that moment waits for the next
// block (incoming) or loses the event (outgoing, which only the audio thread touches).

#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"

#include "library/core/ZException.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vst2;

int32_t ZAudioPluginVSTAdapter::processEvents(const VstEvents* events)
{
    if (events == nullptr || events->numEvents <= 0)
        return 1;
    ZContainExceptions("ZAudioPluginVSTAdapter::processEvents",
                       [&]
                       {
                           // The host calls this on its audio thread: polled, as the block's hand-over holds the
                           // lock only for a swap.
                           const ZLockGuard guard = ZLockGuard::Poll(midiInLock_);
                           for (int32_t i = 0; i < events->numEvents && incoming_.count < kMidiQueueCapacity; ++i)
                           {
                               const VstEvent* event = events->events[i];
                               if (event == nullptr || event->type != kVstMidiType)
                                   continue;
                               std::memcpy(&incoming_.records[size_t(incoming_.count++)], event, sizeof(VstMidiEvent));
                           }
                       });
    return 1;
}

void ZAudioPluginVSTAdapter::GenerateMIDIEvent(int32_t offset, const uint8_t midi[4])
{
    const ZLockGuard guard = ZLockGuard::Try(midiOutLock_);
    if (!guard.IsHeld() || outgoing_.count >= kMidiQueueCapacity)
        return;
    VstMidiEvent& record = outgoing_.records[size_t(outgoing_.count++)];
    std::memset(&record, 0, sizeof(record));
    record.type = kVstMidiType;
    record.byteSize = int32_t(sizeof(VstMidiEvent));
    record.deltaFrames = offset;
    std::memcpy(record.midiData, midi, 4);
}

void ZAudioPluginVSTAdapter::DeliverMIDIInput()
{
    {
        const ZLockGuard guard = ZLockGuard::Try(midiInLock_);
        if (!guard.IsHeld())
            return;
        delivering_.Swap(incoming_);
    }
    ZAudioPlugin& plugin = GetPlugin();
    for (int32_t i = 0; i < delivering_.count; ++i)
    {
        const VstMidiEvent& event = delivering_.records[size_t(i)];
        uint8_t bytes[4];
        std::memcpy(bytes, event.midiData, 4);
        plugin.ScheduleMIDIEvent(event.deltaFrames, bytes);
    }
    delivering_.count = 0;
}

void ZAudioPluginVSTAdapter::SendMIDIOutput()
{
    {
        const ZLockGuard guard = ZLockGuard::Try(midiOutLock_);
        if (!guard.IsHeld())
            return;
        sending_.Swap(outgoing_);
    }
    if (sending_.count == 0)
        return;
    auto* list = reinterpret_cast<VstEvents*>(eventsBlock_.get());
    list->numEvents = sending_.count;
    list->reserved = 0;
    for (int32_t i = 0; i < sending_.count; ++i)
        list->events[i] = reinterpret_cast<VstEvent*>(&sending_.records[size_t(i)]);
    CallHost(audioMasterProcessEvents, 0, 0, list);
    sending_.count = 0;
}

void ZAudioPluginVSTAdapter::FillPlaybackInfo(bool offline)
{
    ZPlaybackInfo& info = GetPlaybackInfo();
    ResetPlaybackInfo(info);
    const auto* time = reinterpret_cast<const VstTimeInfo*>(CallHost(audioMasterGetTime, 0, kTimeInfoRequest));
    if (time == nullptr)
        return;
    // Beyond the transport's range (or NaN) the number has no whole value: not said.
    if ((!offline || time->samplePos > 1e-10) && std::fabs(time->samplePos) < ZPluginTransport::kLargest)
        info.samplePosition = int64_t(std::nearbyint(time->samplePos));
    if ((time->flags & kVstTempoValid) != 0 && time->tempo > 1.0)
        info.tempo = time->tempo;
    if ((time->flags & kVstPpqPosValid) != 0 && (!offline || time->ppqPos > 1e-10))
        info.position = time->ppqPos;
    int32_t denominator = 4;
    if ((time->flags & kVstTimeSigValid) != 0 && time->timeSigNumerator != 0)
    {
        info.numerator = time->timeSigNumerator;
        info.denominator = time->timeSigDenominator;
        denominator = time->timeSigDenominator;
    }
    if ((time->flags & kVstBarsValid) != 0)
    {
        const int32_t quarters = denominator / 4;
        const int32_t grid = quarters >= 2 ? quarters : 1;
        info.barStart = std::nearbyint(time->barStartPos * grid) / grid;
    }
    if (time->cycleEndPos - 1e-10 > time->cycleStartPos)
    {
        info.loopStart = time->cycleStartPos;
        info.loopEnd = time->cycleEndPos;
    }
    if (offline || (time->flags & kVstTransportPlaying) != 0)
        info.flags |= ZPlaybackInfo::kPlaying;
}

void ZAudioPluginVSTAdapter::ProcessLaidOut(float** inputs, float** outputs, int32_t sampleFrames)
{
    ZAudioPlugin& plugin = GetPlugin();
    const int32_t width = plugin.GetChannelsPerPort();
    const int32_t channels = std::min(plugin.GetHostChannelCount(), width);
    const int32_t inPorts = std::min(plugin.GetInputPortCount(), ZAudioPlugin::kMaxPorts);
    const int32_t outPorts = std::min(plugin.GetOutputPortCount(), ZAudioPlugin::kMaxPorts);
    if (fullLayout_ && (channels == width || (inPorts == 1 && outPorts == 1)))
    {
        ProcessAudio(inputs, outputs, sampleFrames);
        return;
    }
    // The host's arrays, port by port, channels slots each: a port whose first host pointer is missing is null
    // as a whole (the processing entry reads silence for it); indices stop at the host's last channel.
    float* inTable[ZAudioPlugin::kPointerSlots] = {};
    float* outTable[ZAudioPlugin::kPointerSlots] = {};
    const int32_t perPort = std::clamp(channels, 0, ZAudioPlugin::kMaxChannels);
    int32_t slot = 0;
    int32_t h = 0;
    for (int32_t port = 0; port < inPorts; ++port)
    {
        const bool missing = inputs == nullptr || h >= hostInputChannels_ || inputs[h] == nullptr;
        for (int32_t c = 0; c < perPort; ++c, ++h)
            inTable[slot++] = missing ? nullptr : inputs[std::min(h, hostInputChannels_ - 1)];
    }
    slot = 0;
    h = 0;
    for (int32_t port = 0; port < outPorts; ++port)
    {
        const bool missing = hostOutputChannels_ <= 0 || outputs[std::min(h, hostOutputChannels_ - 1)] == nullptr;
        for (int32_t c = 0; c < perPort; ++c, ++h)
            outTable[slot++] = missing ? nullptr : outputs[std::min(h, hostOutputChannels_ - 1)];
    }
    ProcessAudio(inTable, outTable, sampleFrames);
    // Host outputs beyond the slots of the last set-up (speakers changed without a resume) hold silence.
    for (int32_t c = std::max(0, outPorts * perPort); c < hostOutputChannels_; ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, size_t(sampleFrames) * sizeof(float));
}

void ZAudioPluginVSTAdapter::processReplacing(float** inputs, float** outputs, int32_t sampleFrames)
{
    if (outputs == nullptr || sampleFrames <= 0)
        return;
    ZContainExceptions("ZAudioPluginVSTAdapter::processReplacing",
                       [&]
                       {
                           // Only a host that processes without a resume finds a recorded set-up here.
                           RunRecordedSetup();
                           const bool offline = IsOfflineNow();
                           SetOfflineAndSetup(offline);
                           FillPlaybackInfo(offline);
                           DeliverMIDIInput();
                           ProcessLaidOut(inputs, outputs, sampleFrames);
                           SendMIDIOutput();
                       });
}
