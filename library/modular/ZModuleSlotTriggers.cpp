/*
 * Decides whether a MIDI event reaches the module and plays extra notes along the way. Passes
 * hands each test to the matching filter, and the note filter is the only one that can answer
 * false. Note-ons leave their velocity and time in the shared memory, from which a later note-off
 * computes the velocity of the note that replaces it. The sustain and controller filters remember
 * their last state, so a repeated value plays nothing. Generated notes go directly to the module's
 * MIDI processor.
 */
#include "library/modular/ZModuleSlotTriggers.h"

#include "library/plugin/ZAudioPlugin.h"

#include <algorithm>
#include <atomic>
#include <cmath>

const char* const ZModuleSlotTriggerSettings::kSourceNames[3] = {"Note-on velocity", "Constant", "Length"};

namespace
{
// The shared 48-bit linear congruential state; relaxed atomics keep concurrent hosts free of data races.
std::atomic<uint64_t> randomState{0x5DEECE66Dull};
}  // namespace

// Keeps the low 48 bits, the range that Draw's state stays in. The same seed repeats the same
// sequence.
void ZModuleSlotTriggers::SeedRandom(uint64_t seed)
{
    randomState.store(seed & ((uint64_t(1) << 48) - 1), std::memory_order_relaxed);
}

double ZModuleSlotTriggers::Draw()
{
    // The product may overflow 64 bits; unsigned wrap-around leaves the low 48 bits correct, and
    // the mask keeps just those.
    const uint64_t x = (randomState.load(std::memory_order_relaxed) * 25214903917ull + 11) & ((uint64_t(1) << 48) - 1);
    randomState.store(x, std::memory_order_relaxed);
    const uint64_t high = x >> 16;
    // The largest 32-bit value would divide to exactly 1.0, so it is mapped to 0 and the result
    // stays below 1.
    return high == 4294967295ull ? 0.0 : double(high) / 4294967295.0;
}

bool ZModuleSlotTriggers::Passes(ZMIDIFilterTest test, int8_t channel, const ZMIDINoteMessage* message, int32_t number,
                                 double value)
{
    switch (test)
    {
    case ZMIDIFilterTest::Note:
        return message == nullptr || FilterNote(*message);
    case ZMIDIFilterTest::ControlChange:
        return FilterController(0, 0, channel, number, value);
    case ZMIDIFilterTest::Sustain:
        return FilterSustain(0, 0, channel, value >= 0.5);
    default:
        return true;
    }
}

bool ZModuleSlotTriggers::FilterNote(const ZMIDINoteMessage& message)
{
    if (module_ == nullptr)
        return true;
    // At full probability nothing is drawn, so the shared sequence does not advance. Otherwise one
    // draw is made per event, before its kind is looked at: with 0.25 a draw of 0.3 drops the
    // event, and a dropped note-on is not remembered.
    if (settings_.probability < 0.9999999999 && Draw() > settings_.probability)
        return false;
    const int32_t note = message.note & 127;
    const uint64_t now = module_->GetClock().NowMilliseconds();
    if (message.kind == ZMIDINoteMessage::kNoteOn)
    {
        // Stored even when the note-on itself is held back, since the note-off may still need its
        // velocity and start time.
        memory_.velocity[note] = float(message.value);
        memory_.timeMs[note] = now;
        return settings_.noteOnPass;
    }
    if (message.kind != ZMIDINoteMessage::kNoteOff || !settings_.noteOffTrigger)
        return true;

    ZMIDINoteMessage on = message;
    on.kind = ZMIDINoteMessage::kNoteOn;
    // A release velocity of practically zero is replaced even without the override; a usable one
    // is otherwise played as it came.
    if (settings_.velocityOverride || message.value < 0.00001)
    {
        switch (settings_.velocitySource)
        {
        case ZModuleSlotTriggerSettings::kSourceVelocity:
            on.value = memory_.velocity[note];
            break;
        case ZModuleSlotTriggerSettings::kSourceConstant:
            on.value = 1.0;
            break;
        case ZModuleSlotTriggerSettings::kSourceLength:
        {
            // A negative rate falls from 1, a positive one rises from 0. At -0.1 per second a note
            // held for 3 s gives -0.3 + 1 = 0.7, and one held for 12 s gives -0.2, which is
            // clamped to 0.
            double v = settings_.velocityRatePerSecond * 0.001 * double(now - memory_.timeMs[note]);
            if (v < 0)
                v += 1;
            on.value = std::clamp(v, 0.0, 1.0);
            break;
        }
        default:
            break;
        }
    }
    module_->GetMIDIProcessor().ProcessNotePerformCore(on, true);
    // The matching note-off is scheduled one second's worth of samples ahead, 48000 at a rate of
    // 48 kHz.
    const uint8_t off[4] = {uint8_t(0x80 | (on.channel & 15)), uint8_t(note),
                            uint8_t(std::clamp(std::lrint(on.value * 127), 0L, 127L)), 1};
    module_->ScheduleMIDIEvent(int32_t(std::lrint(module_->GetInternalSampleRate())), off);
    // The incoming note-off has been turned into a note, so it must not go on as well.
    return false;
}

void ZModuleSlotTriggers::PerformTrigger(int32_t offset, double position, int8_t channel, bool on)
{
    if (module_ == nullptr)
        return;
    ZMIDINoteMessage message;
    message.offset = offset;
    message.position = position;
    message.channel = channel;
    message.note = 60;
    message.value = 1.0;
    message.kind = on ? ZMIDINoteMessage::kNoteOn : ZMIDINoteMessage::kNoteOff;
    module_->GetMIDIProcessor().ProcessNotePerformCore(message, true);
}

bool ZModuleSlotTriggers::FilterController(int32_t offset, double position, int8_t channel, int32_t controller,
                                           double value)
{
    if (controller != settings_.controller)
        return true;
    const bool state = value >= 0.5;
    // Acts on changes alone: values 0.2, 0.6, 0.9, 0.3 after a reset trigger at 0.6 and at 0.3.
    if (state == lastController_.load(std::memory_order_relaxed))
        return true;
    lastController_.store(state, std::memory_order_relaxed);
    // The up trigger holds the note while the controller is high, the down trigger while it is
    // low. With both enabled, one change sends both kinds, in this order.
    if (settings_.controllerUpTrigger)
        PerformTrigger(offset, position, channel, state);
    if (settings_.controllerDownTrigger)
        PerformTrigger(offset, position, channel, !state);
    return true;
}

bool ZModuleSlotTriggers::FilterSustain(int32_t offset, double position, int8_t channel, bool down)
{
    if (down == lastSustain_.load(std::memory_order_relaxed))
        return true;
    lastSustain_.store(down, std::memory_order_relaxed);
    if (settings_.sustainDownTrigger)
        PerformTrigger(offset, position, channel, down);
    if (settings_.sustainUpTrigger)
        PerformTrigger(offset, position, channel, !down);
    return true;
}
