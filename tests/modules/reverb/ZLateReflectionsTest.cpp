/*
 * Tests the late reflections generator from three sides: its error text under concurrent writing
 * and reading, the array of algorithm contexts, and the parameters whose numbers live inside the
 * generator. The last test pairs each listed parameter with a newly built twin that owns its
 * number and hands both to lentvaluetest::ExpectAnswersAsOwned. That helper also sets a new value
 * on both, so a pair serves for one comparison. The functions in the unnamed namespace build the
 * twins' numbers.
 */
#include "library/modules/reverb/ZLateReflections.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "tests/modules/reverb/ZLentValueTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The error text passes between the audio thread (writer) and the editor (reader) whole: every read is one of the
// texts written.
TEST(ZLateReflections, RaceErrorTextIsReadWhole)
{
    ZLateReflections generator;
    // The two texts differ in length and content, so a read that mixed them would equal neither
    // and count as torn.
    const ZString a("Unknown processor 'abcdefghijklmnopqrstuvwxyz'.");
    const ZString b("Unexpected end of the algorithm.");
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            // Even passes write a and odd ones b, so every write after the first changes the text;
            // the last pass, 19999, leaves b.
            for (int32_t i = 0; i < 20000; ++i)
                generator.SetErrorText(i % 2 == 0 ? a : b);
            done.store(true);
        });
    // Reading goes on until the writer is done and at least 1000 reads were made, so a writer that
    // finishes early still leaves reads to check.
    int64_t reads = 0;
    int64_t torn = 0;
    while (!done.load() || reads < 1000)
    {
        const ZString text = generator.GetErrorText();
        // A read can come before the writer's first SetErrorText, so an empty text also counts as
        // whole.
        torn += (text.IsEmpty() || text == a || text == b) ? 0 : 1;
        ++reads;
    }
    // The lambda holds locals by reference, and destroying a thread that is still joinable ends
    // the process, so the join must come before the test returns.
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(ZLateReflections, ContextArraySizesAndDefaults)
{
    ZAlgorithmContextArray holder;
    holder.SetCount(3);
    EXPECT_EQ(holder.GetCount(), 3);
    // The defaults are read from the last of the three elements, which shows that SetCount sets up
    // more than the first.
    EXPECT_EQ(holder[2].settings.mode, 4);
    EXPECT_EQ(holder[2].settings.seed, -1);
    EXPECT_DOUBLE_EQ(holder[2].settings.nodeFilterLast, 12.0);
    EXPECT_EQ(holder[2].settings.nodeFilterModes[1], 1);
    holder.SetCount(1);
    EXPECT_EQ(holder.GetCount(), 1);
    holder.Clear(false, true);
    EXPECT_EQ(holder.GetCount(), 0);
}

namespace
{
ZValueBinding<double> At(double v) { return ZValueBinding<double>(v); }
// Takes the start value first, then the range: Own<ZBoundPanorama>(0, -1, 1) starts at 0 between
// -1 and 1.
template <class Value>
std::unique_ptr<Value> Own(double v, double minimum, double maximum)
{
    return std::make_unique<Value>(At(v), minimum, maximum);
}
// The numbers are base-ten logarithms of hertz: 20 Hz gives 1.3010, 20000 Hz gives 4.3010, and the
// start of 2.6435 is 440 Hz.
std::unique_ptr<ZBoundDouble> LogHz()
{
    auto v = Own<ZBoundDouble>(2.6434526764861874, 1.3010299956639813, 4.301029995663981);
    // The comparison reads the default as well as the value, so the default is set here
    // explicitly.
    v->SetDefault(2.6434526764861874);
    return v;
}
}  // namespace

// The generator's numbers live in one block lent to its parameters: each parameter reads, writes, shows and ramps
// as one owning its number built as a heap block would (kind, range, default, texts, the resting ramp), and the
// number it shows is its own.
TEST(ZLateReflections, LentNumbersAnswerAsOwnedOnes)
{
    // Declared before the table because the rows keep references to its members.
    ZLateReflections g;
    using Q = ZQuarticValue;
    const struct
    {
        const char* name;
        ZValueParameter& lent;
        // The row frees its twin. A const row still gives a changeable parameter, as const does
        // not reach through the pointer or the reference above.
        std::unique_ptr<ZValueParameter> owned;
    } cases[] = {
        {"length", g.length, std::make_unique<ZTimeParameter>(Own<ZBoundTime>(0, 0, 1))},
        {"size", g.size, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"predelay", g.predelay, std::make_unique<ZTimeParameter>(Own<ZBoundTime>(0, 0, 1))},
        {"volume", g.volume, std::make_unique<ZGainParameter>(Own<ZBoundGain>(1, 0, 2), true)},
        {"panorama", g.panorama, std::make_unique<ZPanParameter>(Own<ZBoundPanorama>(0, -1, 1))},
        {"widening", g.widening, std::make_unique<ZValueParameter>(Own<ZStereoWidthValue>(0, -1, 2))},
        {"cross", g.cross, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"depth", g.depth, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"rate", g.rate, std::make_unique<ZFrequencyParameter>(Own<ZBoundLogFrequency>(20, 20, 20000))},
        {"highPassFrequency", g.highPassFrequency, std::make_unique<ZLogFrequencyParameter>(LogHz())},
        {"highPassQ", g.highPassQ, std::make_unique<ZValueParameter>(Own<Q>(0.7071067811865476, 0.05, 100))},
        {"lowPassFrequency", g.lowPassFrequency, std::make_unique<ZLogFrequencyParameter>(LogHz())},
        {"lowPassQ", g.lowPassQ, std::make_unique<ZValueParameter>(Own<Q>(0.7071067811865476, 0.05, 100))},
        {"dampLow", g.dampLow, std::make_unique<ZDecibelParameter>(ZBoundDouble::ZBoundDoubleDecibel(At(0), -24, 24))},
        {"dampLowFrequency", g.dampLowFrequency,
         std::make_unique<ZFrequencyParameter>(Own<ZBoundLogFrequency>(200, 20, 20000))},
        {"dampLowQ", g.dampLowQ, std::make_unique<ZValueParameter>(Own<ZBoundDouble>(0, 0, 1))},
        {"dampHigh", g.dampHigh,
         std::make_unique<ZDecibelParameter>(ZBoundDouble::ZBoundDoubleDecibel(At(0), -24, 24))},
        {"dampHighFrequency", g.dampHighFrequency,
         std::make_unique<ZFrequencyParameter>(Own<ZBoundLogFrequency>(8000, 20, 20000))},
        {"dampHighQ", g.dampHighQ, std::make_unique<ZValueParameter>(Own<ZBoundDouble>(0, 0, 1))},
        {"param1", g.param1, std::make_unique<ZValueParameter>(Own<ZBoundDouble>(0, 0, 1))},
        {"param2", g.param2, std::make_unique<ZValueParameter>(Own<ZBoundDouble>(0, 0, 1))},
        {"param3", g.param3, std::make_unique<ZValueParameter>(Own<ZBoundDouble>(0, 0, 1))},
        {"delayMin", g.delayMin, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"delayMax", g.delayMax, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"pitchShift", g.pitchShift, std::make_unique<ZSignedValueParameter>(Own<ZBoundSignedDouble>(0, -12, 12))},
        {"focusDelay", g.focusDelay, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"widthDelay", g.widthDelay, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"focusIn", g.focusIn, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"widthIn", g.widthIn, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"focusOut", g.focusOut, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
        {"widthOut", g.widthOut, std::make_unique<ZPercentParameter>(Own<ZBoundPercent>(0, 0, 1))},
    };
    for (const auto& c : cases)
    {
        // The checks sit in a shared helper, so this name is what tells which row failed.
        SCOPED_TRACE(c.name);
        // The address and size of g.values bound where the lent number must lie.
        lentvaluetest::ExpectAnswersAsOwned(c.lent, *c.owned, &g.values, sizeof(g.values));
    }
}
