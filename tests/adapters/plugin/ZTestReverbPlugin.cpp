/*
 * Runs every sample through two ring buffers per channel, a fixed delay for the dry signal and a
 * feedback comb, and mixes them with any side-chain input. The buffers get their size in the
 * constructor, so processing and ResetState work without allocating. A note travels through shared
 * fields: ProcessNote stores a click, and the next ProcessBasicPlugin call puts it on its first
 * sample and clears it. CreateProductPlugin builds the instances, and the static knobs must be set
 * before the step that reads them.
 */
#include "tests/adapters/plugin/ZTestReverbPlugin.h"

#include "library/adapters/ZProductFactory.h"
#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "platform/ZProcessor.h"

#include <algorithm>
#include <cmath>

// nextInputPorts is read once, here, so a change affects later instances and leaves existing ones
// alone.
ZTestReverbPlugin::ZTestReverbPlugin(const ZString& name, const ZString& category)
    : ZAudioPlugin(name, category), gain(0, 2, 1), wet(0, 1, 0), decayTime(0.1, 10, 1), diffusion(0, 100, 50)
{
    // The order of these calls is the order in which a host numbers the parameters: the adapter
    // tests use 0 for gain, 2 for decay time and 4 for freeze.
    gain.InitReal(this, ZString("Gain"), ZString("Gain"), ZString());
    wet.InitReal(this, ZString("Wet"), ZString("Wet"), ZString());
    decayTime.InitReal(this, ZString("Decay Time"), ZString("DecayTime"), ZString());
    diffusion.InitReal(this, ZString("Late Reflections Diffusion Amount"), ZString("Diffusion"), ZString());
    freeze.SetNames(this, ZString("Freeze"), ZString("Freeze"), ZString());
    SetMIDIFlags(kMIDIFlagInput | kMIDIFlagOutput);
    settings_.midiControllerCount = 0;
    SetPortLayout(GetChannelsPerPort(), nextInputPorts, GetOutputPortCount());
    for (auto& line : latencyLines_)
        line.assign(kLatency, 0.0f);
    for (auto& line : combLines_)
        line.assign(kCombDelayFrames, 0.0f);
}

// Clears sound and the waiting click but keeps notes and noteCount, so a test can still read them
// after another set-up.
void ZTestReverbPlugin::ResetState()
{
    resetCount.fetch_add(1);
    for (auto& line : latencyLines_)
        std::fill(line.begin(), line.end(), 0.0f);
    for (auto& line : combLines_)
        std::fill(line.begin(), line.end(), 0.0f);
    latencyPosition_ = 0;
    combPosition_ = 0;
    pendingClick_ = 0.0f;
}

void ZTestReverbPlugin::UpdateProcessing() {}

// The base class is initialised before the failure is thrown, so a caller meets a half-finished
// start.
void ZTestReverbPlugin::Initialize()
{
    ZAudioPlugin::Initialize();
    if (failInitialize)
        throw ZException(ZString("initialise failed"));
}

void ZTestReverbPlugin::ProcessNote(ZMIDINoteMessage& message)
{
    ZAudioPlugin::ProcessNote(message);
    if (message.kind != ZMIDINoteMessage::kNoteOn)
        return;
    // The chain starts a sub-block at the event: the click goes to its first sample.
    pendingClick_ = float(message.value);
    // One click can wait at a time: a second note-on before the next block replaces it, though
    // both are recorded in notes.
    pendingNote_ = message.note;
    const int32_t index = noteCount.load(std::memory_order_relaxed);
    if (index < kMaxNotes)
    {
        // The entry is written before the count is released, so a reader that sees the new count
        // also sees the entry. Notes beyond kMaxNotes are not recorded.
        notes[size_t(index)] = Note{GetSubBlockOffset(), message.note};
        noteCount.store(index + 1, std::memory_order_release);
    }
}

void ZTestReverbPlugin::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    flushToZeroInProcess.store(platform::IsFlushToZeroSet(), std::memory_order_relaxed);
    if (throwInProcess.load())
    {
        // A sample is written before the throw, so the caller is left with a partly written
        // output.
        outputs[0][0] = 123.0f;
        throw ZException(ZString("processing failed"));
    }
    // At 48000 Hz and a decay time of 1 s the feedback is 10^(-3 * 1553 / 48000), about 0.80.
    const double rate = GetSampleRate() > 0 ? GetSampleRate() : 48000.0;
    // The comb falls 60 dB in the decay time: g^(T rate / D) = 1e-3.
    const float feedback = float(std::pow(10.0, -3.0 * kCombDelayFrames / (decayTime.GetCurrentValue() * rate)));
    const float g = float(gain.GetCurrentValue());
    const float w = float(wet.GetCurrentValue());
    const int32_t channels = std::min(GetChannelCount(), 2);
    int32_t latencyPosition = latencyPosition_;
    int32_t combPosition = combPosition_;
    for (int32_t c = 0; c < channels; ++c)
    {
        // Each channel starts from the same stored positions; they move on once per block, after
        // the loop.
        latencyPosition = latencyPosition_;
        combPosition = combPosition_;
        const float* x = inputs != nullptr ? inputs[c] : nullptr;
        // With a side-chain port its channel is added to the output as it arrives.
        const float* key = inputs != nullptr && GetInputPortCount() >= 2 ? inputs[GetChannelsPerPort() + c] : nullptr;
        float* y = outputs[c];
        for (int32_t i = 0; i < n; ++i)
        {
            const float in = x != nullptr ? x[i] : 0.0f;
            // The slot still holds the input of kLatency frames ago, so it must be read before it
            // is overwritten.
            float& delayed = latencyLines_[c][size_t(latencyPosition)];
            const float dry = delayed;
            delayed = in;
            float& comb = combLines_[c][size_t(combPosition)];
            const float echo = comb;
            // With wet at 1 an impulse returns at full level after 1553 frames, then scaled by the
            // feedback after 3106.
            comb = in + feedback * echo;
            y[i] = g * dry + w * echo + (key != nullptr ? key[i] : 0.0f);
            latencyPosition = latencyPosition + 1 == kLatency ? 0 : latencyPosition + 1;
            combPosition = combPosition + 1 == kCombDelayFrames ? 0 : combPosition + 1;
        }
    }
    latencyPosition_ = latencyPosition;
    combPosition_ = combPosition;
    // An empty block leaves the click waiting for the next one that has frames.
    if (pendingClick_ != 0.0f && n > 0 && channels > 0)
    {
        outputs[0][0] += pendingClick_;
        // Note-on on the first MIDI channel, with velocity 127 whatever velocity came in.
        const uint8_t echo[4] = {0x90, pendingNote_, 0x7F, 0};
        outputSink_.SendMIDI(0, echo);
        pendingClick_ = 0.0f;
    }
}

// A ZException is shown to the user and then rethrown, so the caller still learns that there is no
// plug-in.
ZAudioPlugin* CreateProductPlugin(const ZPluginCreateInfo& info)
{
    try
    {
        if (ZTestReverbPlugin::failConstruction)
            throw ZException(ZString("construction failed"));
        return new ZTestReverbPlugin(info.name, info.category);
    }
    catch (const ZException& e)
    {
        ShowWarningMessage(ZString("Could not create plugin ") + info.name + ZString(".\n\nError: ") + e.GetMessage());
        throw;
    }
}

// For tests that load this module as a host does: the input ports of the instances made from now on (and of
// the description a host reads), so that a host can be shown a side-chain input.
extern "C" __attribute__((visibility("default"))) void AurovaneTestSetInputPorts(int32_t ports)
{
    ZTestReverbPlugin::nextInputPorts = ports;
}
