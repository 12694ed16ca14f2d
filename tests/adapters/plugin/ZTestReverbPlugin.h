#pragma once
// The plug-in the adapter and render-host tests load in place of the product: a gain on the dry path delayed by a
// fixed latency, a feedback comb whose decay time is a parameter (so an impulse response has a known RT60), a
// long-named parameter for the name shortening, MIDI input and output, and a state made of its parameters.
//
// With two input ports (nextInputPorts) the second is a side-chain whose channels are added to the outputs
// undelayed, so tests see whether and where the host's side-chain arrived.
//
// MIDI: every note-on puts a click of its velocity on the first output at the event's sample and is echoed to
// the host at the same offset, so tests see through audio and through MIDI where events landed.

#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/ZAudioPlugin.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class ZTestReverbPlugin : public ZAudioPlugin
{
public:
    static constexpr int32_t kLatency = 32;
    static constexpr int32_t kCombDelayFrames = 1553;
    static constexpr int32_t kMaxNotes = 256;

    ZTestReverbPlugin(const ZString& name, const ZString& category);

    int32_t GetLatency() const override { return kLatency; }
    void ResetState() override;
    void UpdateProcessing() override;
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override;
    void ProcessNote(ZMIDINoteMessage& message) override;
    ZString GetCurrentProgramName() const override { return programName; }

    // Knobs of in-process tests: input ports of the next instance, a program name, a failing block.
    static inline int32_t nextInputPorts = 1;
    static inline bool failConstruction = false;
    static inline bool failInitialize = false;
    void Initialize() override;
    ZString programName;
    // The parameter help texts the plug-in was asked to show (GUI thread).
    void ShowParameterHelp(const ZString& helpText) override { shownHelp.push_back(helpText); }
    std::vector<ZString> shownHelp;
    std::atomic<bool> throwInProcess{false};
    // Whether the last block ran with flush-to-zero set (the adapter's processing call sets it).
    std::atomic<bool> flushToZeroInProcess{false};

    // Notes received, for in-process tests (audio thread writes, the test reads after processing).
    struct Note
    {
        int32_t offset;
        uint8_t note;
    };
    std::array<Note, kMaxNotes> notes{};
    std::atomic<int32_t> noteCount{0};
    // ResetState calls (every set-up makes one), for the adapters' tests.
    std::atomic<int32_t> resetCount{0};

    ZValueParameter gain;
    ZValueParameter wet;
    ZValueParameter decayTime;
    ZValueParameter diffusion;  // does nothing; its name is longer than a VST 2 name field
    ZSwitchParameter freeze;

private:
    std::vector<float> latencyLines_[2];
    std::vector<float> combLines_[2];
    int32_t latencyPosition_ = 0;
    int32_t combPosition_ = 0;
    float pendingClick_ = 0.0f;
    uint8_t pendingNote_ = 0;
};
