// The audio call of the VST 3 adapter: parameter points with their offsets, transport, note and MIDI events, the
// audio buses, and the plug-in's MIDI output handed to the host after the block.

#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/core/ZException.h"
#include "library/plugin/ZAudioPlugin.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <cmath>

using namespace platform::vst3;

namespace
{
// The adapter whose process call runs on this thread, if any.
thread_local const ZAudioPluginVST3Adapter* tlsProcessing = nullptr;

class ProcessingScope
{
public:
    explicit ProcessingScope(const ZAudioPluginVST3Adapter* adapter) : previous_(tlsProcessing)
    {
        tlsProcessing = adapter;
    }
    ~ProcessingScope() { tlsProcessing = previous_; }
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;

private:
    const ZAudioPluginVST3Adapter* previous_;
};

// Nearest integer, ties to even.
int32_t Nearest(double x) { return int32_t(std::nearbyint(x)); }

uint8_t DataByte(double normalized) { return uint8_t(std::clamp(Nearest(normalized * 127.0), 0, 127)); }

// The MIDI bytes of a note or data event (a fourth byte of 1 marks the three-byte forms); false for the other
// kinds and for a data event without bytes.
bool MIDIMessageFromEvent(const Event& e, uint8_t message[4])
{
    message[0] = message[1] = message[2] = 0;
    message[3] = 1;
    switch (e.type)
    {
    case kNoteOnEvent:
        message[0] = uint8_t((e.noteOn.velocity != 0.0f ? 0x90 : 0x80) + (e.noteOn.channel & 0x0F));
        message[1] = uint8_t(e.noteOn.pitch & 0x7F);
        message[2] = DataByte(e.noteOn.velocity);
        return true;
    case kNoteOffEvent:
        message[0] = uint8_t(0x80 + (e.noteOff.channel & 0x0F));
        message[1] = uint8_t(e.noteOff.pitch & 0x7F);
        message[2] = DataByte(e.noteOff.velocity);
        return true;
    case kPolyPressureEvent:
        message[0] = uint8_t(0xA0 + (e.polyPressure.channel & 0x0F));
        message[1] = uint8_t(e.polyPressure.pitch & 0x7F);
        message[2] = DataByte(e.polyPressure.pressure);
        return true;
    case kDataEvent:
        // Bytes beyond the event's size read as zero.
        message[3] = 0;
        if (e.data.bytes == nullptr)
            return false;
        for (uint32 b = 0; b < 4 && b < e.data.size; ++b)
            message[b] = e.data.bytes[b];
        return true;
    default:
        return false;
    }
}
}  // namespace

tresult ZAudioPluginVST3Adapter::process(ProcessData& data)
{
    const platform::ZFlushToZeroScope floatingPoint;
    if (IsNullAddress(&data) || data.numSamples < 0)
        return kResultOk;
    ZContainExceptions("ZAudioPluginVST3Adapter::process",
                       [&]
                       {
                           // Only a host that processes straight after initialize finds a recorded set-up here.
                           BeforeHostCall();
                           // The block's parameter points reach the plug-in before its first block has run here.
                           ZAudioPluginBase::MarkAudioThread();
                           const ProcessingScope scope(this);
                           // Hosts flush parameter changes with blocks of no samples: those carry points and events
                           // only.
                           const int32 n = data.numSamples;
                           // 1. Transport first, so that a program change sees this block's position.
                           ReadTransport(data.processContext);
                           // 2. Parameter points inside the block.
                           IParameterChanges* changes = data.inputParameterChanges;
                           if (changes != nullptr)
                               ApplyParameterPoints(*changes, n, false);
                           // 3. The host's own values have reached the plug-in: the values its controller side set
                           // before this block are no longer pending. Counted, not locked: the audio thread never waits
                           // for the UI.
                           blocksStarted_.fetch_add(1, std::memory_order_acq_rel);
                           // 4. Note and MIDI events.
                           if (IEventList* events = data.inputEvents)
                               ScheduleInputEvents(*events, n);
                           // 5. A block without buses or samples only carries parameters and events.
                           if ((data.numInputs > 0 || data.numOutputs > 0) && n > 0)
                           {
                               // 6. Audio.
                               ProcessAudioBuses(data, n);
                               // 7. The plug-in's MIDI output.
                               HandOverOutputEvents(data.outputEvents, n);
                           }
                           // 8. Points past the block's last sample, for the blocks after it.
                           if (changes != nullptr && n > 0)
                               ApplyParameterPoints(*changes, n, true);
                       });
    return kResultOk;
}

void ZAudioPluginVST3Adapter::ReadTransport(const ProcessContext* context)
{
    ZPlaybackInfo& transport = GetPlaybackInfo();
    ResetPlaybackInfo(transport);
    if (context == nullptr)
        return;
    transport.samplePosition = context->projectTimeSamples;
    if ((context->state & kTempoValid) != 0 && context->tempo > 1.0)
        transport.tempo = context->tempo;
    if ((context->state & kProjectTimeMusicValid) != 0)
        transport.position = context->projectTimeMusic;
    bool haveSignature = false;
    if ((context->state & kTimeSigValid) != 0)
    {
        transport.numerator = std::max(context->timeSigNumerator, 1);
        transport.denominator = std::max(context->timeSigDenominator, 1);
        if (context->timeSigNumerator < 2)
            transport.numerator = 1;
        if (context->timeSigDenominator < 2)
            transport.denominator = 1;
        haveSignature = true;
    }
    if ((context->state & kBarPositionValid) != 0)
    {
        // The bar start on the grid of the signature's beat unit (quarters and longer: whole quarters).
        const int32_t denominator = haveSignature ? transport.denominator : 4;
        int32_t steps = denominator / 4;
        if (steps < 2)
            steps = 1;
        transport.barStart = std::nearbyint(context->barPositionMusic * steps) / steps;
    }
    if ((context->state & kCycleActive) != 0 && context->cycleStartMusic < context->cycleEndMusic - 1e-10)
    {
        transport.loopStart = context->cycleStartMusic;
        transport.loopEnd = context->cycleEndMusic;
    }
    if ((context->state & kPlaying) != 0)
        transport.flags |= ZPluginTransport::kPlaying;
}

void ZAudioPluginVST3Adapter::ApplyParameterPoints(IParameterChanges& changes, int32 n, bool past)
{
    const int32 queues = changes.getParameterCount();
    for (int32 q = 0; q < queues; ++q)
    {
        IParamValueQueue* queue = changes.getParameterData(q);
        if (queue == nullptr)
            continue;
        const ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        for (int32 p = 0; p < points; ++p)
        {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(p, offset, value) != kResultOk)
                continue;
            // A point past the block's last sample is where the block ends: Ardour ends each block's ramp with
            // one at numSamples, which its next block starts on again, and hands a VST 2 plug-in that value before
            // that block. It holds from the next block's first sample on (applied after this block's audio), not
            // from this block's last one. A block of no samples takes every point.
            if (past != (n > 0 && offset >= n))
                continue;
            // A point holds from its own sample on, the block's last one included: moving it to the block's end
            // would make the same automation depend on the host's block size.
            offset = past ? 0 : std::clamp(offset, 0, std::max(n - 1, 0));
            HandleParameterChange(id, offset, value);
        }
    }
}

void ZAudioPluginVST3Adapter::ScheduleInputEvents(IEventList& events, int32 n)
{
    const int32 count = events.getEventCount();
    for (int32 i = 0; i < count; ++i)
    {
        Event e{};
        if (events.getEvent(i, e) != kResultOk)
            continue;
        uint8_t message[4];
        if (MIDIMessageFromEvent(e, message))
            GetPlugin().ScheduleMIDIEvent(std::clamp(e.sampleOffset, 0, std::max(n - 1, 0)), message);
    }
}

// The host's buses laid out as the adapter base's flat channel arrays (port after port).
void ZAudioPluginVST3Adapter::ProcessAudioBuses(ProcessData& data, int32 n)
{
    const int32 channels = std::max(1, std::max(GetHostInputCount(), GetHostOutputCount()));
    const int32 inPorts = GetPlugin().GetInputPortCount();
    const int32 outPorts = GetPlugin().GetOutputPortCount();
    // Only the entries the adapter base reads are cleared (ports x channels), not the whole slot array.
    ZAudioPlugin::Pointers in;
    ZAudioPlugin::Pointers out;
    const int32 used = std::min(std::max(inPorts, outPorts) * channels, int32(ZAudioPlugin::kPointerSlots));
    std::fill(in.slot, in.slot + used, nullptr);
    std::fill(out.slot, out.slot + used, nullptr);
    const auto take = [&](const AudioBusBuffers* buses, int32 busCount, int32 ports, float** flat)
    {
        for (int32 port = 0; port < ports && port < busCount; ++port)
        {
            const AudioBusBuffers& bus = buses[port];
            if (bus.channelBuffers32 == nullptr || bus.numChannels < 1)
                continue;
            for (int32 c = 0; c < bus.numChannels && c < channels; ++c)
            {
                const int32 slot = port * channels + c;
                if (slot < ZAudioPlugin::kPointerSlots)
                    flat[slot] = bus.channelBuffers32[c];
            }
        }
    };
    if (data.inputs != nullptr)
        take(data.inputs, data.numInputs, inPorts, in.slot);
    if (data.outputs != nullptr)
        take(data.outputs, data.numOutputs, outPorts, out.slot);
    ProcessAudio(inPorts > 0 ? in.slot : nullptr, out.slot, n);
}

// Without the host's list the events wait for a block that has one, but not without end: a host that never
// passes a list would grow the queue for ever. What the plug-in sent from this thread goes first; the queue of
// other threads' events only when its lock is free (else at a later block).
void ZAudioPluginVST3Adapter::HandOverOutputEvents(IEventList* events, int32 n)
{
    if (events != nullptr)
    {
        for (int32_t i = 0; i < stagedCount_; ++i)
        {
            Event e = staged_[size_t(i)];
            e.sampleOffset = std::clamp(e.sampleOffset, 0, n - 1);
            if (e.type == kDataEvent)
                e.data.bytes = stagedBytes_.data() + 4 * i;
            events->addEvent(e);
        }
        stagedCount_ = 0;
    }
    const int32_t queued = queuedEvents_.load(std::memory_order_acquire);
    if (queued <= 0 || (events == nullptr && queued <= kOutputEventReserve))
        return;
    const ZLockGuard guard = ZLockGuard::Try(outputEventLock_);
    if (!guard.IsHeld())
        return;
    if (events != nullptr)
    {
        // The bytes of the data events stay in place until the next block hands over new ones.
        handedBytes_.RemoveAll();
        for (int32_t i = 0; i < outputEventBytes_.GetCount(); ++i)
            handedBytes_.Add(outputEventBytes_[i]);
        for (int32_t i = 0; i < outputEvents_.GetCount(); ++i)
        {
            Event e = outputEvents_[i];
            // Events that waited for this block, or came from another thread, take a place inside it.
            e.sampleOffset = std::clamp(e.sampleOffset, 0, n - 1);
            if (e.type == kDataEvent)
                e.data.bytes = handedBytes_.Items() + 4 * i;
            events->addEvent(e);
        }
    }
    outputEvents_.RemoveAll();
    outputEventBytes_.RemoveAll();
    queuedEvents_.store(0, std::memory_order_release);
}

void ZAudioPluginVST3Adapter::HandleParameterChange(ParamID id, int32 offset, double value)
{
    ZContainExceptions(
        "ZAudioPluginVST3Adapter::HandleParameterChange",
        [&]
        {
            if (value != value)
                return;  // NaN is no value
            if (id == kProgramListId)
            {
                // A preset loads on the controller (setParamNormalized), never on the audio thread.
                if (presetPrograms_.load(std::memory_order_relaxed))
                    return;
                const int32_t program = std::clamp(int32_t(std::floor(value * kProgramCount)), 0, kProgramCount - 1);
                GetPlugin().GetMIDIProcessor().ProcessProgramChange(0, GetTransport().position, 0, uint8_t(program));
                return;
            }
            if (id == kBypassId)
            {
                GetPlugin().SetBypass(value > 0.5);
                return;
            }
            if (id >= kControllerProxyBase)
            {
                const uint32 r = id - kControllerProxyBase;
                const uint32 k = r / uint32(kCountCtrlNumber);
                const uint32 c = r % uint32(kCountCtrlNumber);
                if (k > 15)
                    return;
                uint8_t message[4] = {0, 0, 0, 1};
                if (c == uint32(kAfterTouch))
                {
                    message[0] = uint8_t(0xD0 + k);
                    message[1] = DataByte(value);
                }
                else if (c == uint32(kPitchBend))
                {
                    const int32_t v = std::clamp(Nearest(value * 16383.0), 0, 16383);
                    message[0] = uint8_t(0xE0 + k);
                    message[1] = uint8_t(v & 0x7F);
                    message[2] = uint8_t((v >> 7) & 0x7F);
                }
                else
                {
                    message[0] = uint8_t(0xB0 + k);
                    message[1] = uint8_t(c);
                    message[2] = uint8_t(std::min(Nearest(value * 127.0), 127) & 0x7F);
                }
                GetPlugin().ScheduleMIDIEvent(offset, message);
                return;
            }
            // While the plug-in sends automation, the host's echo of it is not applied back.
            if (GetPlugin().GetAutomationCounter().load() < 1)
                GetPlugin().SetParameterFromHost(offset, int32_t(id), std::clamp(value, 0.0, 1.0));
        });
}

void ZAudioPluginVST3Adapter::GenerateMIDIEvent(int32_t offset, const uint8_t message[4])
{
    if (message == nullptr)
        return;
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = offset;
    const uint8_t status = message[0];
    const int8 channel = int8(status & 0x0F);
    switch (status & 0xF0)
    {
    case 0x80:
        e.type = kNoteOffEvent;
        e.noteOff.channel = channel;
        e.noteOff.pitch = message[1];
        e.noteOff.velocity = float(message[2]) * (1.0f / 127.0f);
        e.noteOff.noteId = -1;
        break;
    case 0x90:
        e.type = kNoteOnEvent;
        e.noteOn.channel = channel;
        e.noteOn.pitch = message[1];
        e.noteOn.velocity = float(message[2]) * (1.0f / 127.0f);
        e.noteOn.noteId = -1;
        break;
    case 0xB0:
        e.type = kLegacyMIDICCOutEvent;
        e.midiCCOut.controlNumber = message[1];
        e.midiCCOut.channel = channel;
        e.midiCCOut.value = int8(message[2] & 0x7F);
        e.midiCCOut.value2 = int8(message[3] & 0x7F);
        break;
    case 0xE0:
        e.type = kLegacyMIDICCOutEvent;
        e.midiCCOut.controlNumber = uint8_t(kPitchBend);
        e.midiCCOut.channel = channel;
        e.midiCCOut.value = int8(message[1] & 0x7F);
        e.midiCCOut.value2 = int8(message[2] & 0x7F);
        break;
    default:
        e.type = kDataEvent;
        e.data.size = 4;
        e.data.type = kMidiSysEx;
        e.data.bytes = nullptr;  // pointed at the kept bytes when handed over
        break;
    }
    if (tlsProcessing == this)
    {
        // From inside process: kept without a lock for the block's handover.
        if (stagedCount_ >= kOutputEventReserve)
            return;
        staged_[size_t(stagedCount_)] = e;
        std::copy(message, message + 4, stagedBytes_.data() + 4 * stagedCount_);
        ++stagedCount_;
        return;
    }
    ZContainExceptions("ZAudioPluginVST3Adapter::GenerateMIDIEvent",
                       [&]
                       {
                           const ZLockGuard guard = ZLockGuard::Wait(outputEventLock_);
                           outputEvents_.Add(e);
                           for (int32_t b = 0; b < 4; ++b)
                               outputEventBytes_.Add(message[b]);
                           queuedEvents_.fetch_add(1, std::memory_order_release);
                       });
}
