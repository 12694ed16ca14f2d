/*
 * Lets a test drive a plug-in through the VST 2 dispatcher and see both directions of the traffic.
 * The test sends opcodes with the fixture's helpers, while calls going back to the host land in a
 * static callback that finds its host through one shared pointer. The fixture sets that pointer
 * before the test body runs and clears it after closing the effect, so calls made during creation
 * and closing are answered and logged too. Warning texts go to a shared list through a hook that
 * is installed and removed along with it.
 */
#pragma once
// A scripted VST 2 host for in-process adapter tests: answers the host callback from its fields and records
// what the plug-in asked. One host at a time (the callback has no context of its own).

#include "library/adapters/ZProductFactory.h"
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/adapters/vst2/ZVST2Dispatch.h"
#include "library/core/ZSystem.h"
#include "platform/vst2/ZVst2Interface.h"
#include "tests/adapters/plugin/ZTestReverbPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vst2test
{
struct FakeHost
{
    vst2::VstIntPtr version = 2400;
    std::string product = "Test Host";
    vst2::VstInt32 processLevel = vst2::kVstProcessLevelRealtime;
    bool giveTime = true;
    vst2::VstTimeInfo time{};
    std::vector<vst2::VstInt32> opcodes;
    std::vector<std::pair<int32_t, float>> automated;
    std::vector<vst2::VstMidiEvent> midiOut;
    int32_t ioChanged = 0;
    int32_t wantMidi = 0;

    // A function-local static gives the header one pointer shared by the whole test program. While
    // it is null the callback answers 0 and logs nothing.
    static FakeHost*& Current()
    {
        static FakeHost* current = nullptr;
        return current;
    }

    static vst2::VstIntPtr Callback(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value,
                                    void* ptr, float opt)
    {
        FakeHost* host = Current();
        if (host == nullptr)
            return 0;
        // Logged before the switch, so opcodes that fall to the default answer appear too, in the
        // order of the calls.
        host->opcodes.push_back(opcode);
        switch (opcode)
        {
        case vst2::audioMasterVersion:
            return host->version;
        case vst2::audioMasterGetProductString:
            std::strncpy(static_cast<char*>(ptr), host->product.c_str(), 63);
            return 1;
        case vst2::audioMasterGetCurrentProcessLevel:
            return host->processLevel;
        case vst2::audioMasterGetTime:
            // Hands out the address of the host's own field, so a test can change time between
            // blocks without another step. With giveTime false the answer is 0, a host that has no
            // time to give.
            return host->giveTime ? reinterpret_cast<vst2::VstIntPtr>(&host->time) : 0;
        case vst2::audioMasterAutomate:
            host->automated.emplace_back(index, opt);
            return 1;
        case vst2::audioMasterIOChanged:
            ++host->ioChanged;
            return 1;
        case vst2::audioMasterWantMidi:
            // Sums the values passed rather than counting calls: a 1 followed by a 0 leaves 1.
            host->wantMidi += int32_t(value);
            return 1;
        case vst2::audioMasterProcessEvents:
        {
            const auto* list = static_cast<const vst2::VstEvents*>(ptr);
            // Events are copied because the list belongs to the caller and need not outlive this
            // call.
            for (int32_t i = 0; i < list->numEvents; ++i)
                host->midiOut.push_back(*reinterpret_cast<const vst2::VstMidiEvent*>(list->events[i]));
            return 1;
        }
        default:
            return 0;
        }
    }
};

// Records warning boxes instead of printing them.
inline std::vector<std::string>& Warnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}
inline void RecordWarning(const ZString& text) { Warnings().push_back(text.ToUTF8String()); }

// One instance created through the dispatcher, as the entry does, with a scripted host.
class AdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWarningBoxHook(&RecordWarning);
        // The list is static and outlives each test, so warnings of the previous one are dropped
        // here.
        Warnings().clear();
        FakeHost::Current() = &host;
    }
    void TearDown() override
    {
        // Closing comes first, while the host pointer is still set, so that calls the plug-in
        // makes on its way out reach this test's host.
        Close();
        FakeHost::Current() = nullptr;
        SetWarningBoxHook(nullptr);
    }

    vst2::AEffect* Open()
    {
        effect = ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'),
                                             &FakeHost::Callback);
        return effect;
    }
    void Close()
    {
        if (effect != nullptr)
            Dispatch(vst2::effClose);
        // Forgetting the pointer lets a test close early: the Close in TearDown then sends
        // nothing.
        effect = nullptr;
    }
    vst2::VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    // Rate, block size, resume: ready to process.
    void Start(float rate = 48000.0f, int32_t block = 512)
    {
        // Rate and block size go in while the effect is still suspended, as VST 2 expects; the 1
        // sent with effMainsChanged resumes it. The rate travels in opt and the block size in
        // value.
        Dispatch(vst2::effOpen);
        Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
        Dispatch(vst2::effSetBlockSize, 0, block);
        Dispatch(vst2::effMainsChanged, 0, 1);
        Dispatch(vst2::effStartProcess);
    }
    ZAudioPluginVSTAdapter& Adapter() { return *ZAudioPluginVSTAdapter::FromEffect(effect); }
    ZTestReverbPlugin& Plugin() { return static_cast<ZTestReverbPlugin&>(Adapter().GetPlugin()); }
    std::string Text(int32_t opcode, int32_t index)
    {
        char buffer[256];
        // Filled with a character other than zero, so that the string's end comes from the
        // terminator the plug-in writes and not from a cleared buffer.
        std::memset(buffer, 'x', sizeof(buffer));
        Dispatch(opcode, index, 0, buffer);
        return std::string(buffer);
    }

    FakeHost host;
    vst2::AEffect* effect = nullptr;
};
}
