// The product behind its VST 2, VST 3 and AAX adapters under a careless host (see tests/adapters/ZHostileHost.h).
//
// Rounds: AUROVANE_FUZZ_ROUNDS (default 2 each; the product's set-up is heavier than the test plug-in's).
#include "library/adapters/vst2/ZVST2Dispatch.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "tests/adapters/ZHostileHost.h"

namespace
{
// The callback comes from the round that creates the instance, so the plug-in talks to that
// round's host.
vst2::AEffect* MakeVst2(vst2::HostCallback host)
{
    return ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), host);
}

platform::vst3::IComponent* MakeVst3()
{
    using namespace platform::vst3;
    const ZVST3ClassDescription& product = ZVST3ProductDescription();
    IPluginFactory* factory = ZVST3GetPluginFactory(product);
    // Without a factory the round receives a null component.
    if (factory == nullptr)
        return nullptr;
    void* out = nullptr;
    factory->createInstance(product.classId, kIID_IComponent.bytes, &out);
    // The factory is needed only for the creation; the component's own reference passes to the
    // caller.
    factory->release();
    return static_cast<IComponent*>(out);
}

// Puts the warning hook in place for each test and takes it out again, so that it doesn't leak
// into other tests of the process.
class ProductHostileHost : public ::testing::Test
{
protected:
    void SetUp() override { SetWarningBoxHook(&hostile::SwallowWarning); }
    void TearDown() override { SetWarningBoxHook(nullptr); }
};

TEST_F(ProductHostileHost, Vst2AdapterSurvivesCarelessCalls)
{
    const int64_t rounds = hostile::Rounds(2);
    // A round's number is handed to the run and named in the trace, so a failure tells which round
    // to repeat. Starting at 7 with 2 rounds runs 7 and 8.
    const int64_t first = hostile::FirstRound();
    for (int64_t round = first; round < first + rounds; ++round)
    {
        SCOPED_TRACE("VST 2 round " + std::to_string(round));
        hostile::Vst2Round run(MakeVst2, uint64_t(round));
        run.Run(40);
        if (HasFailure())
        {
            ADD_FAILURE() << "the calls before:\n" << run.log_.Recent();
            return;
        }
    }
}

TEST_F(ProductHostileHost, Vst3AdapterSurvivesCarelessCalls)
{
    const int64_t rounds = hostile::Rounds(2);
    const int64_t first = hostile::FirstRound();
    for (int64_t round = first; round < first + rounds; ++round)
    {
        SCOPED_TRACE("VST 3 round " + std::to_string(round));
        hostile::Vst3Round run(MakeVst3, uint64_t(round));
        run.Run(40);
        // HasFailure covers the whole test, so it stays true once set. Stopping here keeps the log
        // with the round that failed.
        if (HasFailure())
        {
            ADD_FAILURE() << "the calls before:\n" << run.log_.Recent();
            return;
        }
    }
}

TEST_F(ProductHostileHost, AaxAdapterSurvivesCarelessCalls)
{
    const int64_t rounds = hostile::Rounds(2);
    const int64_t first = hostile::FirstRound();
    for (int64_t round = first; round < first + rounds; ++round)
    {
        SCOPED_TRACE("AAX round " + std::to_string(round));
        // This creation function takes no host callback, unlike the VST 2 one.
        hostile::AaxRound run([] { return ZAAXDispatchCreateInstance("Aurovane", "Reverb"); }, uint64_t(round));
        run.Run(40);
        if (HasFailure())
        {
            ADD_FAILURE() << "the calls before:\n" << run.log_.Recent();
            return;
        }
    }
}
}  // namespace
