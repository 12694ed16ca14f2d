// The VST 2, VST 3 and AAX adapters of the test plug-in under a careless host (see ZHostileHost.h).
//
// Rounds: AUROVANE_FUZZ_ROUNDS (default 30 each); every round is reproducible from its number alone.
#include "tests/adapters/ZHostileHost.h"
#include "library/adapters/vst2/ZVST2Dispatch.h"
#include "tests/adapters/plugin/ZTestReverbPlugin.h"
#include "tests/adapters/vst3/ZVST3TestSupport.h"

namespace
{
vst2::AEffect* MakeVst2(vst2::HostCallback host)
{
    // The four characters pack into the unique id 0x41757276 ('A' 0x41, 'u' 0x75, 'r' 0x72, 'v'
    // 0x76).
    return ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), host);
}

platform::vst3::IComponent* MakeVst3()
{
    using namespace platform::vst3;
    // The factory reference is given back before returning, so the caller gets only the component,
    // along with the duty to release it. Because out starts as null, a creation that writes
    // nothing yields null.
    IPluginFactory* factory = vst3test::TestFactory();
    void* out = nullptr;
    factory->createInstance(vst3test::kTestDescription.classId, kIID_IComponent.bytes, &out);
    factory->release();
    return static_cast<IComponent*>(out);
}

class HostileHost : public ::testing::Test
{
protected:
    void SetUp() override { SetWarningBoxHook(&hostile::SwallowWarning); }
    // GoogleTest runs this after a failed test too, so the hook never outlasts the test that set
    // it.
    void TearDown() override { SetWarningBoxHook(nullptr); }
};

TEST_F(HostileHost, Vst2AdapterSurvivesCarelessCalls)
{
    const int64_t rounds = hostile::Rounds(30);
    const int64_t first = hostile::FirstRound();
    // With first = 7 and rounds = 2 this runs rounds 7 and 8.
    for (int64_t round = first; round < first + rounds; ++round)
    {
        SCOPED_TRACE("VST 2 round " + std::to_string(round));
        hostile::Vst2Round run(MakeVst2, uint64_t(round));
        run.Run(60);
        if (HasFailure())
        {
            ADD_FAILURE() << "the calls before:\n" << run.log_.Recent();
            return;
        }
    }
}

TEST_F(HostileHost, Vst3AdapterSurvivesCarelessCalls)
{
    const int64_t rounds = hostile::Rounds(30);
    const int64_t first = hostile::FirstRound();
    for (int64_t round = first; round < first + rounds; ++round)
    {
        SCOPED_TRACE("VST 3 round " + std::to_string(round));
        hostile::Vst3Round run(MakeVst3, uint64_t(round));
        run.Run(60);
        // HasFailure also counts non-fatal failures, so the loop stops at the first bad round,
        // while run still holds that round's log.
        if (HasFailure())
        {
            ADD_FAILURE() << "the calls before:\n" << run.log_.Recent();
            return;
        }
    }
}

TEST_F(HostileHost, AaxAdapterSurvivesCarelessCalls)
{
    const int64_t rounds = hostile::Rounds(30);
    const int64_t first = hostile::FirstRound();
    for (int64_t round = first; round < first + rounds; ++round)
    {
        SCOPED_TRACE("AAX round " + std::to_string(round));
        // Every other round the plug-in has a side-chain port.
        ZTestReverbPlugin::nextInputPorts = round % 2 == 0 ? 1 : 2;
        // Puts the static port count back to 1 on every way out of the round, including the early
        // return. Declared before run, it is destroyed after it, so the round's count (round 4
        // gives 1, round 5 gives 2) holds until run is gone.
        struct OnePort
        {
            ~OnePort() { ZTestReverbPlugin::nextInputPorts = 1; }
        } onePort;
        hostile::AaxRound run([] { return ZAAXDispatchCreateInstance("Aurovane", "Reverb"); }, uint64_t(round));
        run.Run(60);
        if (HasFailure())
        {
            ADD_FAILURE() << "the calls before:\n" << run.log_.Recent();
            return;
        }
    }
}
}  // namespace
