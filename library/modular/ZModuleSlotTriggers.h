#pragma once
// ZModuleSlotTriggers: the MIDI filter a module slot installs in its module's MIDI processor. Besides letting
// events through or holding them back it turns MIDI gestures into notes for the module: note-offs into short
// notes, the sustain pedal and one controller into note 60 on and off, each note event gated by a probability.
//
// Threads: the host's audio thread, inside its MIDI dispatch; nothing allocates. The host's note memory and the
// shared random state are written without a lock (one audio thread per host tree).

#include "library/plugin/midi/ZMIDIProcessor.h"

#include <atomic>
#include <cstdint>

class ZAudioPlugin;

struct ZModuleSlotTriggerSettings
{
    static constexpr int32_t kSourceVelocity = 0;
    static constexpr int32_t kSourceConstant = 1;
    static constexpr int32_t kSourceLength = 2;
    static const char* const kSourceNames[3];

    // First group.
    bool noteOnPass = true;
    bool noteOffTrigger = false;
    bool sustainDownTrigger = false;
    bool sustainUpTrigger = false;
    bool controllerUpTrigger = false;
    bool controllerDownTrigger = false;
    bool velocityOverride = false;
    int32_t velocitySource = kSourceVelocity;
    int32_t controller = 66;
    double probability = 1.0;
    double velocityRatePerSecond = -0.1;
    // Second group: read by the host's note acceptance test.
    bool acceptPedalDown = true;
    bool acceptPedalUp = true;
    int32_t velocityMin = 0;
    int32_t velocityMax = 127;
};

// The last velocity and time of each note number, shared by every slot of one host.
struct ZModuleNoteMemory
{
    float velocity[128] = {};
    uint64_t timeMs[128] = {};
};

class ZModuleSlotTriggers : public ZMIDIFilter
{
public:
    ZModuleSlotTriggers(const ZModuleSlotTriggerSettings& settings, ZModuleNoteMemory& memory)
        : settings_(settings), memory_(memory)
    {
    }
    // The module whose processor the filter sits in (set once by the slot).
    void SetModule(ZAudioPlugin* module) { module_ = module; }

    bool Passes(ZMIDIFilterTest test, int8_t channel, const ZMIDINoteMessage* message, int32_t number,
                double value) override;
    bool FilterNote(const ZMIDINoteMessage& message);
    bool FilterController(int32_t offset, double position, int8_t channel, int32_t controller, double value);
    bool FilterSustain(int32_t offset, double position, int8_t channel, bool down);
    // Both states back to false (every routing update).
    void ResetStates()
    {
        lastSustain_.store(false, std::memory_order_relaxed);
        lastController_.store(false, std::memory_order_relaxed);
    }

    // The framework's shared 48-bit generator: a draw in [0, 1).
    static double Draw();
    static void SeedRandom(uint64_t seed);

private:
    void PerformTrigger(int32_t offset, double position, int8_t channel, bool on);

    const ZModuleSlotTriggerSettings& settings_;
    ZModuleNoteMemory& memory_;
    ZAudioPlugin* module_ = nullptr;
    // Written by the graph rebuild (control thread) and the filters (audio thread).
    std::atomic<bool> lastSustain_{false};
    std::atomic<bool> lastController_{false};
};
