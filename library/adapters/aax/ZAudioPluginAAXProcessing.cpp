// The AAX adapter's processing: the set-up from the host's stem formats, the process procedure, the transport
// and the plug-in's MIDI output.

#include "library/adapters/aax/ZAudioPluginAAXAdapter.h"

#include "library/core/ZException.h"
#include "library/plugin/ZAudioPlugin.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace platform::aax;

namespace
{
constexpr double kQuarterPerTick = 1.0 / 960000.0;
}

AAX_Result ZAudioPluginAAXAdapter::PreparePlugin()
{
    const platform::ZFlushToZeroScope floatingPoint;
    return ZContainExceptions(
        "ZAudioPluginAAXAdapter::PreparePlugin",
        [&]
        {
            uint32_t inputFormat = AAX_eStemFormat_None;
            uint32_t outputFormat = AAX_eStemFormat_None;
            if (Controller() != nullptr)
            {
                Controller()->GetInputStemFormat(&inputFormat);
                Controller()->GetOutputStemFormat(&outputFormat);
            }
            inputChannels_ = StemChannelCount(inputFormat);
            outputChannels_ = StemChannelCount(outputFormat);
            SetChannelCounts(inputChannels_, outputChannels_);
            ApplyProcessingSetup(false);
            const int32_t latency = GetPlugin().GetReportedLatency();
            return Controller() != nullptr ? Controller()->SetSignalLatency(latency) : AAX_SUCCESS;
        },
        AAX_SUCCESS);
}

void ZAudioPluginAAXAdapter::ReportLatency(int32_t samples)
{
    ZContainExceptions("ZAudioPluginAAXAdapter::ReportLatency",
                       [&]
                       {
                           ZHostAdapterBase::ReportLatency(samples);
                           // The host hears of latency only once the instance exists for it.
                           if (setupFinished_ && Controller() != nullptr)
                               Controller()->SetSignalLatency(samples);
                       });
}

void ZAudioPluginAAXAdapter::ReadPlaybackInfo()
{
    ZPlaybackInfo& info = GetPlaybackInfo();
    ResetPlaybackInfo(info);
    ZContainExceptions("ZAudioPluginAAXAdapter::GetPlaybackInfo",
                       [&]
                       {
                           const AAX_ITransport* transport = Transport();
                           if (transport == nullptr)
                               return;
                           int64_t sample = -1;
                           if (transport->GetCurrentNativeSampleLocation(&sample) == AAX_SUCCESS)
                               info.samplePosition = sample;
                           double tempo = -1.0;
                           if (transport->GetCurrentTempo(&tempo) == AAX_SUCCESS)
                               info.tempo = tempo;
                           int64_t ticks = 0;
                           transport->GetCurrentTickPosition(&ticks);
                           info.position = double(ticks) * kQuarterPerTick;
                           int32_t numerator = 4, denominator = 4;
                           transport->GetCurrentMeter(&numerator, &denominator);
                           if (numerator < 1 || denominator < 1)
                               numerator = denominator = 4;
                           info.numerator = numerator;
                           info.denominator = denominator;
                           const int32_t p = int32_t(info.position);
                           info.barStart = double(p - p % numerator);
                           bool looping = false;
                           int64_t start = 0, end = 0;
                           transport->GetCurrentLoopPosition(&looping, &start, &end);
                           if (looping)
                           {
                               info.loopStart = double(start) * kQuarterPerTick;
                               info.loopEnd = double(end) * kQuarterPerTick;
                           }
                           bool playing = false;
                           transport->IsTransportPlaying(&playing);
                           if (playing)
                               info.flags |= 1;
                       });
}

void ZAudioPluginAAXAdapter::Process(void* const* context)
{
    const platform::ZFlushToZeroScope floatingPoint;
    ZContainExceptions(
        "ZAudioPluginAAXAdapter::Process",
        [&]
        {
            SetOfflineAndSetup(offlineWanted_.load(std::memory_order_acquire));
            const auto* length = static_cast<const int32_t*>(context[kAAXFieldBufferLength]);
            const int32_t n = length != nullptr ? *length : 0;
            ReadPlaybackInfo();
            ZAudioPlugin& plugin = GetPlugin();
            if ((plugin.GetMIDIFlags() & ZAudioPlugin::kMIDIFlagInput) != 0 && context[kAAXFieldMIDIIn] != nullptr)
            {
                auto* node = static_cast<AAX_IMIDINode*>(context[kAAXFieldMIDIIn]);
                if (const AAX_CMidiStream* stream = node->GetNodeBuffer(); stream != nullptr && stream->mBuffer)
                    for (uint32_t i = 0; i < stream->mBufferSize; ++i)
                        plugin.ScheduleMIDIEvent(int32_t(stream->mBuffer[i].mTimestamp), stream->mBuffer[i].mData);
            }
            // The host's input channels, port after port (the plug-in's channel count each); what the host does
            // not deliver stays null (silence).
            float* inputs[ZAudioPlugin::kPointerSlots] = {};
            const auto* hostInputs = static_cast<float* const*>(context[kAAXFieldAudioIn]);
            const int32_t width = std::clamp(std::min(plugin.GetHostChannelCount(), plugin.GetChannelsPerPort()), 1,
                                             ZAudioPlugin::kMaxChannels);
            const int32_t ports = std::min(plugin.GetInputPortCount(), 2);
            const int32_t m = std::min(inputChannels_, width);
            if (ports >= 1 && hostInputs != nullptr)
                for (int32_t c = 0; c < m; ++c)
                    inputs[c] = hostInputs[c];
            // The side-chain is one channel, after the main ones: it keys every channel of the second port. An
            // index outside what the host delivers (the main channels and the one after them) keys silence.
            const auto* sideChain = static_cast<const int32_t*>(context[kAAXFieldSideChainIn]);
            if (ports == 2 && hostInputs != nullptr && sideChain != nullptr && m >= 1 && *sideChain >= 0 &&
                *sideChain <= inputChannels_)
                for (int32_t c = 0; c < width; ++c)
                    inputs[width + c] = hostInputs[*sideChain];
            auto* const* outputs = static_cast<float* const*>(context[kAAXFieldAudioOut]);
            if (outputs != nullptr && n > 0)
                ProcessAudio(ports >= 1 ? inputs : nullptr, outputs, n, ports * width);
            if ((plugin.GetMIDIFlags() & ZAudioPlugin::kMIDIFlagOutput) != 0)
            {
                // Only tried: while another thread appends, the messages wait for the next block.
                if (midiLock_.Lock(kLockExclusive))
                {
                    auto* node = static_cast<AAX_IMIDINode*>(context[kAAXFieldMIDIOut]);
                    for (int32_t i = 0; node != nullptr && i < midiCount_; ++i)
                        node->PostMIDIPacket(&midiQueue_[i]);
                    midiCount_ = 0;
                    midiLock_.Unlock(kLockExclusive);
                }
            }
        });
}

void ZAudioPluginAAXAdapter::GenerateMIDIEvent(int32_t offset, const uint8_t message[4])
{
    ZContainExceptions("ZAudioPluginAAXAdapter::GenerateMIDIEvent",
                       [&]
                       {
                           // Without MIDI output nothing would ever post the queue.
                           if ((GetPlugin().GetMIDIFlags() & ZAudioPlugin::kMIDIFlagOutput) == 0)
                               return;
                           // The queue was sized at construction and the render thread never waits: a message
                           // beyond the reserve, or one that meets the queue being posted, is dropped.
                           if (!midiLock_.Lock(kLockExclusive))
                               return;
                           if (midiCount_ >= midiCapacity_)
                           {
                               midiLock_.Unlock(kLockExclusive);
                               return;
                           }
                           AAX_CMidiPacket& packet = midiQueue_[midiCount_++];
                           packet = {};
                           packet.mTimestamp = uint32_t(offset);
                           packet.mLength = 4;
                           std::memcpy(packet.mData, message, 4);
                           packet.mIsImmediate = false;
                           midiLock_.Unlock(kLockExclusive);
                       });
}

extern "C" void ZAAXProcessCallback(void* const* first, void* const* last)
{
    ZContainExceptions("ZAudioPluginAAXAdapter::ZAAXProcessCallback",
                       [&]
                       {
                           for (void* const* instance = first; instance != last; ++instance)
                           {
                               auto* const* context = static_cast<void* const*>(*instance);
                               ZAudioPluginAAXAdapter* adapter = nullptr;
                               if (context != nullptr && context[kAAXFieldInstance] != nullptr)
                                   std::memcpy(&adapter, context[kAAXFieldInstance], sizeof adapter);
                               if (adapter != nullptr)
                                   adapter->Process(context);
                           }
                       });
}
