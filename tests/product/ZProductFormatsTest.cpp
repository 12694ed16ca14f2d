// What the product's two formats tell a host about it: its version and maker, that it takes and sends MIDI (VST 2
// answers receiveVstEvents and sendVstEvents, VST 3 offers an event input and an event output bus: the
// arpeggiator's notes) and the names of the MIDI proxies a host can feed.
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/adapters/vst2/ZVST2Dispatch.h"
#include "library/adapters/vst3/ZAudioPluginVST3Adapter.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "platform/vst2/ZVst2Interface.h"
#include "platform/vst3/ZVst3HostObjects.h"
#include "product/CustomPlugin.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
vst2::VstIntPtr FormatsHost(vst2::AEffect*, int32_t opcode, int32_t, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

std::string Narrow(const platform::vst3::char16* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += char(*text);
    return out;
}
}  // namespace

TEST(ZProductFormats, Vst2ReportsTheVersionAndTakesAndSendsMidi)
{
    vst2::AEffect* effect =
        ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), &FormatsHost);
    ASSERT_NE(effect, nullptr);
    const auto dispatch = [effect](int32_t opcode, void* ptr = nullptr)
    { return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f); };
    // 2.8.0, the same number as the vendor version.
    EXPECT_EQ(effect->version, 133120);
    EXPECT_EQ(dispatch(vst2::effGetVendorVersion), 133120);
    char receive[] = "receiveVstEvents";
    char send[] = "sendVstEvents";
    EXPECT_EQ(dispatch(vst2::effCanDo, receive), 1);
    EXPECT_EQ(dispatch(vst2::effCanDo, send), 1);
    // An effect with inputs, not an instrument, although it takes MIDI.
    EXPECT_EQ(effect->flags & vst2::effFlagsIsSynth, 0);
    EXPECT_EQ(dispatch(vst2::effGetPlugCategory), vst2::kPlugCategRoomFx);
    dispatch(vst2::effClose);
}

TEST(ZProductFormats, Vst3OffersEventBusesAndNamesTheMidiProxies)
{
    using namespace platform::vst3;
    const ZVST3ClassDescription& product = ZVST3ProductDescription();
    IPluginFactory* factory = ZVST3GetPluginFactory(product);
    ASSERT_NE(factory, nullptr);
    void* out = nullptr;
    ASSERT_EQ(factory->createInstance(product.classId, kIID_IComponent.bytes, &out), kResultOk);
    factory->release();
    auto* component = static_cast<IComponent*>(out);
    HostApplication host{u"Formats Host"};
    ASSERT_EQ(component->initialize(&host), kResultOk);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 1);
    BusInfo bus{};
    EXPECT_EQ(component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
    EXPECT_EQ(Narrow(bus.name), "Midi In");
    EXPECT_EQ(bus.channelCount, 16);

    auto* controller = static_cast<IEditController*>(static_cast<ZAudioPluginVST3Adapter*>(component));
    std::map<ParamID, std::string> titles;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        titles[info.id] = Narrow(info.title);
    }
    const ParamID base = ZAudioPluginVST3Adapter::kControllerProxyBase;
    EXPECT_EQ(titles[base + 0], "MIDI CC 0");
    EXPECT_EQ(titles[base + 127], "MIDI CC 127");
    // The two proxies past the controllers carry channel pressure and pitch bend.
    EXPECT_EQ(titles[base + 128], "MIDI Aftertouch");
    EXPECT_EQ(titles[base + 129], "MIDI Pitch-bend");
    component->terminate();
    component->release();
}
