/*
 * Gives the tests a running plug-in instance and a short way to push audio through it.
 * Constructing an Instance creates the component and queries its other interfaces; Initialize then
 * takes it through the host's start sequence, and only after that may Process be called. Tests
 * reach past the interfaces to the adapter and the plug-in through static casts, which works
 * because everything is linked into one binary.
 */
#pragma once
// A VST 3 instance of the test gain plug-in made the way a host makes it: through the exported factory, with the
// host objects of platform/vst3 as its context.

#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "platform/vst3/ZVst3HostObjects.h"
#include "tests/adapters/plugin/ZTestReverbPlugin.h"

#include <gtest/gtest.h>

namespace vst3test
{
using namespace platform::vst3;

// The test plug-in under a class of its own.
inline const ZVST3ClassDescription kTestDescription = {
    {'B', 'W', 'L', 'T', 'p', 'a', 'o', 'r', 'A', 'u', 'r', 'v', 'T', 'e', 's', 't'},
    "Test Reverb",
    "Aurovane",
    "Reverb",
    "Fx|Reverb",
    "2.8",
    "Tallowby",
    "https://test.example/",
    "test@test.example",
};

// The factory with one reference.
inline IPluginFactory* TestFactory() { return ZVST3GetPluginFactory(kTestDescription); }

struct Instance
{
    Instance()
    {
        IPluginFactory* factory = TestFactory();
        void* out = nullptr;
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which GoogleTest
        // does not allow in a constructor.
        EXPECT_EQ(factory->createInstance(kTestDescription.classId, kIID_IComponent.bytes, &out), kResultOk);
        component = static_cast<IComponent*>(out);
        factory->release();
        adapter = static_cast<ZAudioPluginVST3Adapter*>(component);
        void* p = nullptr;
        // Each successful query adds a reference that the destructor gives back. The result must
        // be cast from void* to exactly the interface asked for, since each base of the adapter
        // may sit at a different address.
        component->queryInterface(kIID_IAudioProcessor.bytes, &p);
        processor = static_cast<IAudioProcessor*>(p);
        component->queryInterface(kIID_IEditController.bytes, &p);
        controller = static_cast<IEditController*>(p);
        component->queryInterface(kIID_IUnitInfo.bytes, &p);
        units = static_cast<IUnitInfo*>(p);
        component->queryInterface(kIID_IMidiMapping.bytes, &p);
        mapping = static_cast<IMidiMapping*>(p);
    }
    // The body runs before the members are destroyed, so host and handler still exist while the
    // last references go. The adapter pointer is a borrowed view of component and is not released.
    ~Instance()
    {
        for (FUnknown* unknown : std::initializer_list<FUnknown*>{processor, controller, units, mapping})
            if (unknown != nullptr)
                unknown->release();
        if (component != nullptr)
            component->release();
    }
    // The order is the one VST 3 sets: initialize, processing setup, activation, then processing.
    // A failed ASSERT leaves only this method, not the calling test.
    void Initialize(double rate = 48000, int32 block = 512)
    {
        ASSERT_EQ(component->initialize(&host), kResultOk);
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        ProcessSetup setup{kRealtime, kSample32, block, rate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(1), kResultOk);
        ASSERT_EQ(processor->setProcessing(1), kResultOk);
    }
    ZTestReverbPlugin& Plugin() { return static_cast<ZTestReverbPlugin&>(adapter->GetPlugin()); }

    // One stereo block; changes and events may be null.
    void Process(std::vector<float>& left, std::vector<float>& right, std::vector<float>& outLeft,
                 std::vector<float>& outRight, IParameterChanges* changes = nullptr, IEventList* events = nullptr,
                 IEventList* outEvents = nullptr, ProcessContext* context = nullptr)
    {
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        AudioBusBuffers inBus{};
        inBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        AudioBusBuffers outBus{};
        outBus.numChannels = 2;
        outBus.channelBuffers32 = out;
        ProcessData data{};
        // The length of left sets the block, so the other three vectors must be at least as long,
        // and it must not exceed the block size given to Initialize, 512 by default.
        data.numSamples = int32(left.size());
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        data.inputEvents = events;
        data.outputEvents = outEvents;
        data.processContext = context;
        EXPECT_EQ(processor->process(data), kResultOk);
    }

    HostApplication host{u"Test Host"};
    ComponentHandler handler;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IUnitInfo* units = nullptr;
    IMidiMapping* mapping = nullptr;
    ZAudioPluginVST3Adapter* adapter = nullptr;
};
}
