/*
 * Drives parameters through their public calls and checks flags, names, values, events, control
 * links, ramps and stored forms. A value parameter keeps a current value and an effective value
 * apart: SetNormalized moves the first, while SetEffectiveNormalized, StoreEffective and
 * CommitEffective move the second. Refresh events wait in the global dispatcher until ReleaseAll,
 * whereas effective-change events reach the listener inside the call, so the recorded senders are
 * read after a release in one case and straight away in the other.
 */
#include "library/params/parameters/ZParameter.h"

#include "library/params/parameters/ZStandardParameters.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include "library/io/xml/ZXMLSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

using testsupport::Utf8;

namespace
{
class ZParameterTest : public testsupport::LoggedLibraryTest
{
};

// Keeps the sender and dispatcher of each event in arrival order, so a test can check how often an
// event fired and by which path. A null dispatcher marks one delivered synchronously.
struct Listener : ZWatchList
{
    void OnEvent(ZParameterEventPayload* payload)
    {
        senders.push_back(payload->sender);
        dispatchers.push_back(payload->dispatcher);
    }
    std::vector<void*> senders;
    std::vector<ZEventDispatcher*> dispatchers;
};
}

TEST_F(ZParameterTest, ConstructionSetsTheDocumentedDefaults)
{
    ZValueParameter parameter(0, 1, 0.5);
    // Both flag words are compared whole, so a change to any default bit fails here.
    EXPECT_EQ(parameter.GetFlags(), 0x4F85D8u);
    EXPECT_EQ(parameter.GetFlags2(), 0x5E);
    EXPECT_TRUE(parameter.HasFlag(ZParameter::kFlagStored));
    EXPECT_EQ(parameter.GetOwner(), nullptr);
    EXPECT_EQ(parameter.GetOwnerRow(), 0);
    EXPECT_EQ(parameter.displayColour, 0x808080u);
    EXPECT_EQ(parameter.displayInteger, 100);
    EXPECT_EQ(parameter.GetStoredDouble(), 1.7e308);
    EXPECT_EQ(parameter.GetKind(), ZParameter::Kind::Value);
    EXPECT_EQ(parameter.GetEffectiveValue(), 0.5);
}

// Setting and clearing flag bits, some already as asked and some not, from flags holding none, some or all of
// them: exactly the asked bits change, the others stay.
TEST_F(ZParameterTest, FlagBitsSetAndClearOnlyTheAskedBits)
{
    struct Case
    {
        uint32_t before, bits;
        bool on;
        uint32_t after;
    };
    // Worked by hand: 0x41 with 0x30 switched on is 0x71, and 0x71 with 0x30 switched off is 0x41
    // again. The last two rows reach bit 31, the top of the 32-bit word.
    const Case cases[] = {
        {0x00u, 0x30u, true, 0x30u},         {0x10u, 0x30u, true, 0x30u},  {0x30u, 0x30u, true, 0x30u},
        {0x41u, 0x30u, true, 0x71u},         {0x00u, 0x30u, false, 0x00u}, {0x10u, 0x30u, false, 0x00u},
        {0x71u, 0x30u, false, 0x41u},        {0x41u, 0x30u, false, 0x41u}, {~0u, 0x80000000u, false, 0x7FFFFFFFu},
        {0u, 0x80000001u, true, 0x80000001u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " " << c.bits << " " << c.on);
        ZValueParameter parameter(0, 1, 0.5);
        // SetFlags replaces the whole word, construction defaults included, so the result depends
        // on the row alone.
        parameter.SetFlags(c.before);
        parameter.SetFlagBits(c.bits, c.on);
        EXPECT_EQ(parameter.GetFlags(), c.after);
    }
}

TEST_F(ZParameterTest, TwoChangesBetweenTicksQueueOneRefresh)
{
    ZValueParameter parameter(0, 1, 0);
    Listener display;
    // The listener has to be connected before the changes, because a refresh with no listener is
    // not posted at all.
    parameter.GetRefreshEvent().Connect(&display, &Listener::OnEvent);
    parameter.SetNormalized(0.2);
    parameter.SetNormalized(0.3);
    // The second change joins the post already waiting, so a display redraws once per release
    // however often the value moved.
    EXPECT_EQ(parameter.GetRefreshEvent().GetPendingCount(), 1);
    ZGlobalEventDispatcher().ReleaseAll();
    ASSERT_EQ(display.senders.size(), 1u);
    EXPECT_EQ(display.senders[0], &parameter);
    EXPECT_EQ(display.dispatchers[0], &ZGlobalEventDispatcher());
}

TEST_F(ZParameterTest, WithoutDisplaysNothingIsPosted)
{
    ZValueParameter parameter(0, 1, 0);
    parameter.SetNormalized(0.7);
    EXPECT_EQ(parameter.GetRefreshEvent().GetPendingCount(), 0);
    // This count covers the whole shared queue, so a post still waiting from elsewhere would fail
    // it too.
    EXPECT_EQ(ZGlobalEventDispatcher().GetCount(), 0);
}

TEST_F(ZParameterTest, EffectiveValueFollowsAndFiresSynchronously)
{
    ZValueParameter parameter(0, 10, 0);
    Listener processing;
    parameter.GetEffectiveChangedEvent().Connect(&processing, &Listener::OnEvent);
    // Half of the range 0 to 10 makes the effective value 5, while the current value stays at 0:
    // automation does not move what the user set.
    parameter.SetEffectiveNormalized(0.5);
    EXPECT_EQ(parameter.GetEffectiveValue(), 5);
    EXPECT_EQ(parameter.GetCurrentValue(), 0);
    ASSERT_EQ(processing.senders.size(), 1u);
    EXPECT_EQ(processing.dispatchers[0], nullptr);
    parameter.SetNormalized(0.3);
    // SetNormalized changed only the current value, to 3. The commit copies it to the effective
    // value and to the previous effective value as well, so no difference is left between those
    // two.
    parameter.CommitEffective();
    EXPECT_EQ(parameter.GetEffectiveValue(), 3);
    EXPECT_EQ(parameter.GetPreviousEffective(), 3);
}

// Parameters sharing a change count add one to it on every write of their effective value, however it is
// written (loads, commits, automation), and a parameter counted nowhere leaves it alone.
TEST_F(ZParameterTest, EffectiveWritesAreCountedWhereAsked)
{
    // Both atomics are declared before the parameters that receive their addresses. Locals are
    // destroyed in reverse order, so the atomics outlive every parameter that points at them.
    std::atomic<uint32_t> changes{0};
    std::atomic<double> bound{0.0};
    ZValueParameter a(0, 10, 0);
    ZValueParameter b(0, 10, 0);
    ZValueParameter uncounted(0, 10, 0);
    b.BindEffective(&bound);
    a.CountEffectiveChanges(&changes);
    b.CountEffectiveChanges(&changes);
    EXPECT_EQ(changes.load(), 0u);
    a.SetEffectiveNormalized(0.5);
    EXPECT_EQ(changes.load(), 1u);
    // StoreEffective takes a value in the parameter's own range, not a normalised one: 2.0 arrives
    // in the bound atomic as 2.0, and the write still counts once.
    b.StoreEffective(2.0);
    EXPECT_EQ(changes.load(), 2u);
    EXPECT_EQ(bound.load(), 2.0);
    a.SetNormalized(0.3);  // the value alone: nothing processing reads moved
    EXPECT_EQ(changes.load(), 2u);
    a.CommitEffective();
    EXPECT_EQ(changes.load(), 3u);
    uncounted.StoreEffective(4.0);
    EXPECT_EQ(changes.load(), 3u);
    // Passing null ends the counting, so the store that follows leaves the count at 3.
    a.CountEffectiveChanges(nullptr);
    a.StoreEffective(1.0);
    EXPECT_EQ(changes.load(), 3u);
}

TEST_F(ZParameterTest, BoundNotImmediateParametersRouteThroughTheApplyRequest)
{
    ZValueParameter parameter(0, 1, 0);
    Listener table;
    parameter.GetApplyRequestEvent().Connect(&table, &Listener::OnEvent);
    parameter.SetFlagBits(ZParameter::kFlagBound);
    parameter.SetNormalized(0.8);
    // With the bound flag set and the immediate flag clear, these two calls together raise one
    // apply request and leave the effective value at 0. Applying it is left to whoever listens.
    parameter.SetValueNotify(false, false, false);
    EXPECT_EQ(parameter.GetEffectiveValue(), 0);
    EXPECT_EQ(table.senders.size(), 1u);
    // A true second argument applies the value directly: the effective value becomes 0.8, and the
    // total checked at the end shows that no further request was raised.
    parameter.SetValueNotify(false, true, false);
    EXPECT_DOUBLE_EQ(parameter.GetEffectiveValue(), 0.8);
    // The immediate flag outweighs the bound one, so 0.1 goes straight through without a request.
    parameter.SetFlagBits(ZParameter::kFlagImmediate);
    parameter.SetNormalized(0.1);
    parameter.SetValueNotify(false, false, false);
    EXPECT_DOUBLE_EQ(parameter.GetEffectiveValue(), 0.1);
    EXPECT_EQ(table.senders.size(), 1u);
}

TEST_F(ZParameterTest, NamesPrefixesAndShortNames)
{
    ZValueParameter parameter(0, 1, 0);
    parameter.SetNames(nullptr, "Gain", "", "Help");
    EXPECT_EQ(Utf8(parameter.GetKey().ToString()), "Gain");
    parameter.PrefixName("A");
    // Each prefix goes in front of those already there, so the one added last is read first.
    parameter.PrefixName("B");
    EXPECT_EQ(Utf8(parameter.GetName(false)), "B - A - Gain");
    EXPECT_EQ(Utf8(parameter.GetName(true)), "B - A - Gain");
    // The short name needs both this flag and a true argument. Without the flag, GetName(true)
    // gives the full prefixed name, as checked just above.
    parameter.SetFlagBits(ZParameter::kFlagPreferShortName);
    EXPECT_EQ(Utf8(parameter.GetName(true)), "Gain");
    EXPECT_EQ(Utf8(parameter.GetHelpText()), "Help");
    // A prefix that already ends in the separator does not get a second one.
    parameter.PrefixName("Group - ");
    EXPECT_EQ(Utf8(parameter.GetName(false)), "Group - B - A - Gain");
}

TEST_F(ZParameterTest, LastingTextsAreReferredToNotCopied)
{
    // Static storage matters here, since the strings keep these addresses rather than copies. The
    // lengths passed below leave out the terminating null that sizeof counts.
    static const char kName[] = "Early 1 Channel 0 Tap 5 Time";
    static const char kKey[] = "Early1Channel0Tap5Time";
    ZValueParameter parameter(0, 1, 0);
    parameter.SetNames(nullptr, ZTinyString::FromLastingText(kName, int32_t(sizeof(kName) - 1)),
                       ZTinyString::FromLastingText(kKey, int32_t(sizeof(kKey) - 1)));
    ASSERT_TRUE(parameter.GetRawName().IsLiteral() && parameter.GetKey().IsLiteral());
    // Comparing char pointers with EXPECT_EQ compares addresses, not characters, which is what
    // proves that no copy was made.
    EXPECT_EQ(parameter.GetRawName().LiteralText(), kName);
    EXPECT_EQ(parameter.GetKey().LiteralText(), kKey);
    EXPECT_EQ(Utf8(parameter.GetName(false)), kName);
    EXPECT_EQ(Utf8(parameter.GetKey().ToString()), kKey);
    EXPECT_TRUE(parameter.GetHelpText().IsEmpty());
    EXPECT_EQ(parameter.GetOwner(), nullptr);
}

namespace
{
// Counts destructions in an integer the test owns, which must outlive the object. The destructor
// overrides a virtual one, so deletion through a base pointer is counted too.
struct CountedValue : ZBoundDouble
{
    explicit CountedValue(int32_t& destroyed) : ZBoundDouble(ZValueBinding<double>(0.25), 0.0, 1.0), count(destroyed) {}
    ~CountedValue() override { ++count; }
    int32_t& count;
};
}

TEST_F(ZParameterTest, ALentValueOutlivesItsParameterAndAnOwnedOneGoesWithIt)
{
    int32_t destroyed = 0;
    {
        CountedValue lent(destroyed);
        {
            // LentValue passes a reference without ownership, so the value has to outlive the
            // parameter. The inner scope ends the parameter first, and the value keeps the 0.75
            // written through it.
            ZValueParameter parameter(ZValueParameter::LentValue{lent});
            EXPECT_EQ(&parameter.GetValue(), &lent);
            EXPECT_EQ(parameter.GetEffectiveValue(), 0.25);
            parameter.SetNormalized(0.75);
            EXPECT_EQ(lent.Get(), 0.75);
        }
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(lent.Get(), 0.75);
    }
    EXPECT_EQ(destroyed, 1);
    {
        // Passing a unique_ptr hands the value over, so it is destroyed together with the
        // parameter at the end of this scope.
        ZValueParameter owner(std::make_unique<CountedValue>(destroyed));
    }
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ZParameterTest, ControlsReceiveEnabledAndVisibleState)
{
    ZValueParameter parameter(0, 1, 0);
    EXPECT_EQ(parameter.UpdateControlState(), 0);
    testsupport::FakeControl control;
    // The handle has to be kept in a variable: its destructor detaches the control, so a discarded
    // result would undo the attachment at once.
    const ZControlAttachment link = parameter.AttachControl(control);
    parameter.SetFlagBits(ZParameter::kFlagEnabled, false);
    EXPECT_EQ(parameter.UpdateControlState(), 7);
    EXPECT_EQ(control.enabled, std::vector<bool>{false});
    EXPECT_EQ(control.visible, std::vector<bool>{true});
    parameter.DetachControl();
    EXPECT_EQ(parameter.GetControl(), nullptr);
}

// The handle detaches its own control only: a control attached after it stays.
TEST_F(ZParameterTest, AttachmentDetachesWhenItsControlGoes)
{
    ZValueParameter parameter(0, 1, 0);
    testsupport::FakeControl first, second;
    {
        const ZControlAttachment link = parameter.AttachControl(first);
        EXPECT_EQ(parameter.GetControl(), &first);
    }
    EXPECT_EQ(parameter.GetControl(), nullptr);
    ZControlAttachment stale = parameter.AttachControl(first);
    const ZControlAttachment current = parameter.AttachControl(second);
    // The second attachment replaced the first, so this handle no longer matches the parameter's
    // control and detaching it changes nothing.
    stale.Detach();
    EXPECT_EQ(parameter.GetControl(), &second);
}

TEST_F(ZParameterTest, ReadingAndSettingEffectiveValuesIsRealtimeSafe)
{
    // Construction and connection, which may allocate, are done before the probe starts, so only
    // the calls inside the lambda are judged.
    ZGainParameter gain(std::make_unique<ZBoundGain>(ZValueBinding<double>(1.0), 0, 2), true);
    Listener display;
    gain.GetRefreshEvent().Connect(&display, &Listener::OnEvent);
    double sum = 0;
    auto audioPath = [&]
    {
        for (int i = 0; i < 100; ++i)
        {
            gain.SetEffectiveNormalized(i / 100.0);
            sum += gain.GetEffectiveValue() + gain.GetEffectiveNormalized() + gain.GetNormalized();
            double start = 0, step = 0;
            gain.GetInterpolationRamp(64, start, step, 1.0);
        }
    };
    EXPECT_REALTIME_SAFE(audioPath());
    EXPECT_GT(sum, 0);
}

TEST_F(ZParameterTest, GainAndDecibelScalingAndRamps)
{
    ZGainParameter gain(std::make_unique<ZBoundGain>(ZValueBinding<double>(0.5), 0, 2), true);
    // Gain values are square roots of the amplitude, so a factor of 4 doubles the value: 0.5 *
    // sqrt(4) = 1.0. The later factor of 100 would give 10 and stops at the upper limit, 2.
    EXPECT_TRUE(gain.ScaleByFactor(4));
    EXPECT_DOUBLE_EQ(gain.GetCurrentValue(), 1.0);
    EXPECT_DOUBLE_EQ(gain.GetEffectiveValue(), 1.0);
    gain.ScaleByFactor(100);
    EXPECT_EQ(gain.GetCurrentValue(), 2.0);

    gain.SetPreviousEffective(1.0);
    double start = 0, step = 0;
    // The ramp runs in amplitude, which is the squared value times the last argument: from 1 * 1 *
    // 0.5 = 0.5 to 2 * 2 * 0.5 = 2.0, or 0.015 for each of 100 samples.
    EXPECT_TRUE(gain.GetInterpolationRamp(100, start, step, 0.5));
    EXPECT_DOUBLE_EQ(start, 0.5);
    EXPECT_DOUBLE_EQ(step, (0.5 * 4 - 0.5) / 100);
    // The first call moved the previous value up to the effective one, so nothing is left to ramp.
    // The result is false, yet start still carries the constant factor 2.0.
    EXPECT_FALSE(gain.GetInterpolationRamp(100, start, step, 0.5));
    EXPECT_DOUBLE_EQ(start, 2.0);
    EXPECT_EQ(step, 0);

    ZGainParameter plain(std::make_unique<ZBoundGain>(ZValueBinding<double>(0.5), 0, 2));
    // Built without the second constructor argument, the gain offers no ramp: start is set to 0,
    // not to the current level, so a caller must check the result before using it.
    EXPECT_FALSE(plain.GetInterpolationRamp(100, start, step, 1));
    EXPECT_EQ(start, 0);

    ZDecibelParameter decibels(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -60, 12));
    // Doubling the amplitude adds 20 * log10(2), about 6.02 dB, to the value. The ramp below is
    // again linear in amplitude, from 1.0 at 0 dB to 2.0 after ten steps.
    EXPECT_TRUE(decibels.ScaleByFactor(2));
    EXPECT_NEAR(decibels.GetCurrentValue(), 6.0206, 1e-4);
    decibels.SetPreviousEffective(0);
    EXPECT_TRUE(decibels.GetInterpolationRamp(10, start, step, 1));
    EXPECT_DOUBLE_EQ(start, 1.0);
    EXPECT_NEAR(start + 10 * step, 2.0, 1e-9);
}

TEST_F(ZParameterTest, LogStoredFrequencySnapsToTheRangeEnds)
{
    ZFrequencyParameter frequency(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(1000.0), 20, 20000), true);
    EXPECT_DOUBLE_EQ(frequency.ToStoredValue(1000), 3);
    // The stored form is the base-10 logarithm, and reading it back may miss a limit by a rounding
    // error. Results very close to either end therefore become exactly 20 or 20000, while 100 in
    // mid-range is merely converted.
    EXPECT_EQ(frequency.FromStoredValue(std::log10(20.00005)), 20);
    EXPECT_EQ(frequency.FromStoredValue(std::log10(19999.99995)), 20000);
    EXPECT_NEAR(frequency.FromStoredValue(2), 100, 1e-9);
}

TEST_F(ZParameterTest, SwitchChangesFireTheEffectiveEventAtOnce)
{
    ZSwitchParameter toggle;
    Listener processing;
    toggle.GetEffectiveChangedEvent().Connect(&processing, &Listener::OnEvent);
    EXPECT_TRUE(toggle.SetNormalized(0.5));
    // Both 0.5 and 0.9 mean on, so the second call changes nothing, returns false and fires no
    // event.
    EXPECT_FALSE(toggle.SetNormalized(0.9));
    EXPECT_EQ(processing.senders.size(), 1u);
    EXPECT_EQ(toggle.GetEffectiveNormalized(), 1);
    ZPanelParameter panel;
    panel.GetEffectiveChangedEvent().Connect(&processing, &Listener::OnEvent);
    // A panel parameter reports the change but fires no effective event, so the shared listener
    // still holds only the one from the toggle.
    EXPECT_TRUE(panel.SetNormalized(1));
    EXPECT_EQ(processing.senders.size(), 1u);
}

TEST_F(ZParameterTest, IntegerRandomisingDrawsFromTheSharedGenerator)
{
    ZIntegerParameter integer(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(0), 10, 19));
    // Randomize does nothing until it is allowed. The value reads 10 because the initial 0 lies
    // below the range 10 to 19.
    integer.Randomize();
    EXPECT_EQ(integer.GetCurrentValue(), 10);
    integer.SetRandomizable(true);
    ZRandomState::Set(12345);
    // The expected draw is worked out from the same seed that was just set, so no other draw may
    // come between Set and Randomize.
    const uint64_t next = ZRandomState::Step(12345);
    integer.Randomize();
    // The draw drops the low 16 bits, keeps the next 32 and takes them modulo 10, the number of
    // integers from 10 to 19 with both ends included.
    EXPECT_EQ(integer.GetCurrentValue(), int32_t(10 + uint32_t(next >> 16) % 10));
}
