#include "platform/vst3/ZVst3Interfaces.h"
#include "platform/vst3/ZVst3Helpers.h"

#include <gtest/gtest.h>

using namespace platform::vst3;

namespace
{
struct IidCase
{
    const Uid* iid;
    uint8_t bytes[16];
};

TEST(Vst3Interfaces, InterfaceIdsAreTheWordsWrittenBigEndian)
{
    const IidCase cases[] = {
        {&kIID_IComponent,
         {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
        {&kIID_FUnknown, {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {&kIID_IEditController,
         {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}},
        {&kIID_IRunLoop,
         {0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A, 0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89}},
    };
    for (const IidCase& c : cases)
        EXPECT_EQ(std::memcmp(c.iid->bytes, c.bytes, 16), 0);
    EXPECT_FALSE(kIID_IComponent.Matches(nullptr));
    EXPECT_TRUE(kIID_IComponent.Matches(reinterpret_cast<const char*>(cases[0].bytes)));
}

// A probe of the table layout: the slot a method occupies is its index in the published order.
class SlotProbe final : public IEditController
{
public:
    tresult queryInterface(const TUID, void**) override { return 0; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 2; }
    tresult initialize(FUnknown*) override { return 3; }
    tresult terminate() override { return 4; }
    tresult setComponentState(IBStream*) override { return 5; }
    tresult setState(IBStream*) override { return 6; }
    tresult getState(IBStream*) override { return 7; }
    int32 getParameterCount() override { return 8; }
    tresult getParameterInfo(int32, ParameterInfo&) override { return 9; }
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return 10; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return 11; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue) override { return 12; }
    ParamValue plainParamToNormalized(ParamID, ParamValue) override { return 13; }
    ParamValue getParamNormalized(ParamID) override { return 14; }
    tresult setParamNormalized(ParamID, ParamValue) override { return 15; }
    tresult setComponentHandler(IComponentHandler*) override { return 16; }
    IPlugView* createView(FIDString) override { return reinterpret_cast<IPlugView*>(17); }
};

TEST(Vst3Interfaces, MethodsSitInThePublishedSlots)
{
    SlotProbe probe;
    void** table = *reinterpret_cast<void***>(static_cast<IEditController*>(&probe));
    using IntCall = int32 (*)(void*);
    using CountCall = int32 (*)(void*);
    EXPECT_EQ(reinterpret_cast<IntCall>(table[1])(&probe), 1);
    EXPECT_EQ(reinterpret_cast<IntCall>(table[4])(&probe), 4);
    EXPECT_EQ(reinterpret_cast<CountCall>(table[8])(&probe), 8);
    using DoubleCall = double (*)(void*, uint32);
    EXPECT_EQ(reinterpret_cast<DoubleCall>(table[14])(&probe, 0), 14.0);
    using ViewCall = void* (*)(void*, const char*);
    EXPECT_EQ(reinterpret_cast<ViewCall>(table[17])(&probe, "editor"), reinterpret_cast<void*>(17));
}

TEST(Vst3Helpers, TextFieldsAreCutAndZeroFilled)
{
    char field[8];
    std::memset(field, 'x', sizeof(field));
    CopyText8(field, sizeof(field), "abcdefghij");
    EXPECT_STREQ(field, "abcdefg");
    CopyText8(field, sizeof(field), "ab");
    EXPECT_EQ(field[2], 0);
    EXPECT_EQ(field[7], 0);
    String128 wide;
    const std::u16string longText(300, u'a');
    CopyText16(wide, 128, longText);
    EXPECT_EQ(ReadText16(wide).size(), 127u);
    EXPECT_EQ(CountSpeakers(0x3F), 6);
    EXPECT_EQ(CountSpeakers(kSpeakerMono), 1);
}

TEST(Vst3Helpers, ParameterContainerKeepsOrderAndLimitsValues)
{
    ParameterContainer container;
    ParameterInfo info{};
    info.id = 32767;
    info.defaultNormalizedValue = 0.25;
    EXPECT_TRUE(container.Add(info));
    info.id = 3;
    EXPECT_TRUE(container.Add(info));
    EXPECT_FALSE(container.Add(info));
    EXPECT_EQ(container.GetCount(), 2);
    EXPECT_EQ(container.GetByIndex(0)->info.id, 32767u);
    EXPECT_EQ(container.GetByIndex(2), nullptr);
    EXPECT_EQ(container.GetByIndex(-1), nullptr);
    EXPECT_DOUBLE_EQ(container.Find(3)->value, 0.25);
    EXPECT_TRUE(container.SetNormalized(3, 7.0));
    EXPECT_DOUBLE_EQ(container.Find(3)->value, 1.0);
    EXPECT_FALSE(container.SetNormalized(4, 0.5));
}

class CountedObject final : public FUnknown
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        *obj = nullptr;
        if (kIID_FUnknown.Matches(iid))
        {
            *obj = this;
            addRef();
            return kResultOk;
        }
        return kNoInterface;
    }
    uint32 addRef() override { return ++count; }
    uint32 release() override { return --count; }
    int count = 1;
};

CountedObject* gCreated = nullptr;
int gDestroyed = 0;

TEST(Vst3Helpers, FactoryCreatesByClassIdAndCountsReferences)
{
    PFactoryInfo info{};
    CopyText8(info.vendor, sizeof(info.vendor), "Vendor");
    auto* factory = new PluginFactory(info, [](PluginFactory*) { ++gDestroyed; });
    PClassInfo2 cls{};
    std::memcpy(cls.cid, "ABCDefghIJKLmnop", 16);
    CopyText8(cls.name, sizeof(cls.name), "Name");
    CopyText8(cls.version, sizeof(cls.version), "2.8");
    factory->RegisterClass(cls,
                           []() -> FUnknown*
                           {
                               gCreated->addRef();  // the caller's reference
                               return gCreated;
                           });
    CountedObject object;
    gCreated = &object;

    void* out = nullptr;
    EXPECT_EQ(factory->createInstance("ABCDefghIJKLmnop", kIID_FUnknown.bytes, &out), kResultOk);
    EXPECT_EQ(out, &object);
    EXPECT_EQ(object.count, 2);  // the factory handed its reference on and dropped the one it was created with
    object.release();
    EXPECT_EQ(factory->createInstance("ABCDefghIJKLmnoq", kIID_FUnknown.bytes, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->createInstance(nullptr, kIID_FUnknown.bytes, &out), kInvalidArgument);
    EXPECT_EQ(factory->createInstance("ABCDefghIJKLmnop", kIID_IComponent.bytes, &out), kNoInterface);
    EXPECT_EQ(object.count, 1);

    PClassInfoW wide{};
    EXPECT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(ReadText16(wide.name), u"Name");
    EXPECT_EQ(ReadText16(wide.version), u"2.8");
    EXPECT_EQ(factory->getClassInfo(1, nullptr), kInvalidArgument);
    PClassInfo plain{};
    EXPECT_EQ(factory->getClassInfo(1, &plain), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(0, &plain), kResultOk);

    EXPECT_EQ(factory->setHostContext(&object), kResultOk);
    EXPECT_EQ(object.count, 2);
    factory->release();
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(object.count, 1);
}
}
