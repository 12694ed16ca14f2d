/*
 * Pins down the behaviour the numeric parameters share: range and default, steps, text, storage,
 * loading from a description node, and conversion between positions and values. A value reaches
 * its number through a binding, which either holds it or refers to an outside atomic, so a clamp
 * on construction shows in the caller's variable. Most tests set up one value, change it and read
 * it back through another route. The range matters to nearly all of them, since the default is
 * kept inside it and the steps derive from it unless set explicitly.
 */
#include "library/params/values/ZBoundValue.h"

#include "platform/ZProcessor.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using testsupport::Utf8;

namespace
{
// Fills a node from key and text pairs, so every attribute is text, as it would be in a parsed
// document. The returned pointer refers to the caller's node and owns nothing.
ZXMLNode* Describe(ZXMLNode& root, std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    for (const auto& [key, value] : attributes)
        root.SetAttribute(ZXMLKey(ZString(key)), ZVariant(ZString(value)));
    return &root;
}
}

TEST(ZBoundDouble, DefaultObjectHasTheDocumentedDescription)
{
    ZBoundDouble value;
    EXPECT_EQ(Utf8(value.GetKey().ToString()), "value");
    EXPECT_TRUE(value.IsSet());
    EXPECT_EQ(value.GetMinimum(), 0);
    EXPECT_EQ(value.GetMaximum(), 1);
    EXPECT_EQ(value.GetDefault(), 0);
    // The derived steps are 1/4000 and 1/400 of the range.
    EXPECT_DOUBLE_EQ(value.GetStep(), 0.00025);
    EXPECT_DOUBLE_EQ(value.GetCoarseStep(), 0.0025);
    EXPECT_EQ(Utf8(value.GetFormat().ToString()), "{0.2}");
}

TEST(ZBoundDouble, EmptyRangeReportsPositionZeroAndUnitSteps)
{
    // Minimum equals maximum, so a position would be 0 / 0 and the derived steps would be 0.
    // Position 0 and steps 1 and 10 stand in for them.
    ZBoundDouble value(ZValueBinding<double>(5.0), 5, 5);
    value.RangeChanged();
    EXPECT_EQ(value.GetPosition(), 0);
    EXPECT_EQ(value.ValueToPosition(5), 0);
    EXPECT_EQ(value.GetStep(), 1);
    EXPECT_EQ(value.GetCoarseStep(), 10);
}

TEST(ZBoundDouble, BindingConstructorClampsTheVariableAndTheDefault)
{
    std::atomic<double> variable{3.0};
    ZBoundDouble value(ZValueBinding<double>(variable), 0, 1);
    // The clamp writes through the binding: the outside variable itself goes from 3 to 1.
    EXPECT_EQ(variable.load(), 1.0);
    EXPECT_TRUE(value.IsSet());
    // A default outside the range would never be the value again: it is kept inside the range.
    EXPECT_EQ(value.GetDefault(), 1.0);
    EXPECT_TRUE(value.IsDefault());
}

// The binding constructor leaves what a range set afterwards leaves (value and default clamped once, steps from the
// range): below, inside, above, an empty range, an inverted one and a value that is not a number.
TEST(ZBoundDouble, BindingConstructorEqualsTheRangeSetAfterwards)
{
    struct Case
    {
        double value, minimum, maximum;
    };
    const Case cases[] = {{-3, 0, 1}, {0.25, 0, 1}, {7, 0, 1},    {5, 5, 5},
                          {2, 4, 1},  {0.5, 4, 1},  {NAN, -1, 1}, {1e6, 20, 20000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.minimum << " .. " << c.maximum);
        // Two separate variables, since each construction writes its clamped result back and would
        // otherwise feed the other.
        std::atomic<double> made{c.value};
        std::atomic<double> ranged{c.value};
        const ZBoundDouble value(ZValueBinding<double>(made), c.minimum, c.maximum);
        // The first range is wide enough to leave every case's value alone, so what is compared
        // afterwards comes from SetRange.
        ZBoundDouble later(ZValueBinding<double>(ranged), -1e300, 1e300);
        later.SetRange(c.minimum, c.maximum);
        // NaN is unequal to itself, so both sides are first compared for being NaN, and by value
        // when they are numbers.
        EXPECT_EQ(std::isnan(made.load()), std::isnan(ranged.load()));
        if (!std::isnan(ranged.load()))
        {
            EXPECT_EQ(made.load(), ranged.load());
        }
        EXPECT_EQ(std::isnan(value.GetDefault()), std::isnan(later.GetDefault()));
        if (!std::isnan(later.GetDefault()))
        {
            EXPECT_EQ(value.GetDefault(), later.GetDefault());
        }
        EXPECT_EQ(value.GetStep(), later.GetStep());
        EXPECT_EQ(value.GetCoarseStep(), later.GetCoarseStep());
    }
    const int32_t integers[][3] = {{-3, 0, 10}, {4, 0, 10}, {70000, 0, 65535}, {3, 9, 2}};
    for (const auto& c : integers)
    {
        SCOPED_TRACE(testing::Message() << c[0] << " in " << c[1] << " .. " << c[2]);
        const ZBoundInt value(ZValueBinding<int32_t>(c[0]), c[1], c[2]);
        // The full int32_t range plays the part of the wide range here: construction cannot change
        // the value.
        ZBoundInt later(ZValueBinding<int32_t>(c[0]), INT32_MIN, INT32_MAX);
        later.SetRange(c[1], c[2]);
        EXPECT_EQ(value.Get(), later.Get());
        EXPECT_EQ(value.GetDefault(), later.GetDefault());
        EXPECT_EQ(value.GetStep(), later.GetStep());
        EXPECT_EQ(value.GetCoarseStep(), later.GetCoarseStep());
    }
}

TEST(ZBoundDouble, TextStorageAndParsing)
{
    ZBoundDouble value(ZValueBinding<double>(0.0), -100, 100);
    // A comma is taken as the decimal point.
    value.SetText("1,5");
    EXPECT_EQ(value.Get(), 1.5);
    value.SetFormat("{+0.2} dB");
    EXPECT_TRUE(value.ParseValue("12.5 dB"));
    EXPECT_EQ(value.Get(), 12.5);
    value.SetFormat("1 : {0}");
    // The text around the placeholder has to match: "4.00 : 1" does not begin with "1 : ", so the
    // parse fails and the value stays at 12.5.
    EXPECT_FALSE(value.ParseValue("4.00 : 1"));
    EXPECT_EQ(value.Get(), 12.5);
    // A failed position parse answers 0, which is also the position of the minimum; a caller
    // cannot tell the two apart from the result.
    EXPECT_EQ(value.ParsePosition("4.00 : 1"), 0);
    EXPECT_TRUE(value.ParseValue("1 : 7"));
    EXPECT_EQ(value.Get(), 7);
    // More than one placeholder never parses.
    value.SetFormat("{0} to {1}");
    EXPECT_FALSE(value.ParseValue("1 to 2"));
}

TEST(ZBoundDouble, StoresOnlyWhatDiffersFromTheDefault)
{
    // The number bound at construction, 0.25, becomes the default, so the first save has nothing
    // to write.
    ZBoundDouble value(ZValueBinding<double>(0.25), 0, 1);
    value.SetKey("mix");
    ZXMLNode node("settings");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    value.LoadStore(save);
    EXPECT_EQ(node.GetAttributeCount(), 0);
    value.Set(0.75);
    value.LoadStore(save);
    EXPECT_EQ(Utf8(node.GetAttributeText(ZXMLKey("mix"), "")), "0.75");

    ZBoundDouble loaded(ZValueBinding<double>(0.25), 0, 1);
    loaded.SetKey("mix");
    ZStoreContext load{0, &node};
    loaded.LoadStore(load);
    EXPECT_EQ(loaded.Get(), 0.75);
    ZXMLNode empty("settings");
    ZStoreContext loadEmpty{0, &empty};
    // A missing attribute means the default: the value returns from 0.75 to 0.25 instead of
    // staying. Leaving defaults out of a save depends on this.
    loaded.LoadStore(loadEmpty);
    EXPECT_EQ(loaded.Get(), 0.25);
}

TEST(ZBoundDouble, StepsByKeyAndWheel)
{
    ZBoundDouble value(ZValueBinding<double>(0.0), 0, 1);
    value.SetSteps(0.001, 0.002);
    EXPECT_TRUE(value.StepBy(3, 2));
    EXPECT_NEAR(value.Get(), 0.006, 1e-12);
    EXPECT_TRUE(value.StepFine(-2));
    EXPECT_NEAR(value.Get(), 0.004, 1e-12);
    // The move is cut off at the minimum but still reports true, because the value changed. The
    // next step down starts on the minimum, changes nothing and reports false.
    EXPECT_TRUE(value.StepBy(-100, 0));
    EXPECT_EQ(value.Get(), 0);
    EXPECT_FALSE(value.StepFine(-1));
}

TEST(ZBoundDouble, SteppedPositionRoundsToDiscretePositions)
{
    ZBoundDouble value(ZValueBinding<double>(0.6), 0, 1);
    // Five positions lie 0.25 apart: 0.6 * 4 = 2.4 rounds to 2, and 2 / 4 = 0.5.
    value.SetDiscreteCount(5);
    EXPECT_EQ(value.GetSteppedPosition(), 0.5);
}

TEST(ZBoundDouble, DescriptionStepsSurviveTheRangeChange)
{
    ZXMLNode node("value");
    Describe(node, {{"id", "Freq"},
                    {"min", "10"},
                    {"max", "110"},
                    {"default", "200"},
                    {"inc", "0.5"},
                    {"maxinc", "7"},
                    {"format", "{0.1} Hz"}});
    ZBoundDouble value;
    value.LoadDescription(node);
    EXPECT_EQ(Utf8(value.GetKey().ToString()), "Freq");
    EXPECT_EQ(value.GetStep(), 0.5);
    EXPECT_EQ(value.GetCoarseStep(), 7);
    // The described default lies outside the range: clamped into it, and so is the value.
    EXPECT_EQ(value.GetDefault(), 110);
    EXPECT_EQ(value.Get(), 110);
    // The new range would derive steps of 0.25 and 2.5; the described 0.5 and 7 have to win over
    // them.
    value.SetRange(0, 1000);
    EXPECT_EQ(value.GetStep(), 0.5);
    EXPECT_EQ(value.GetCoarseStep(), 7);
    EXPECT_EQ(Utf8(value.FormatValue()), "110.0 Hz");

    ZXMLNode plain("value");
    // Without a "default" attribute the described value, 40, serves as the default. Without "inc"
    // and "maxinc" the steps come from the range: 100 / 4000 and 100 / 400.
    Describe(plain, {{"min", "0"}, {"max", "100"}, {"value", "40"}});
    ZBoundDouble derived;
    derived.LoadDescription(plain);
    EXPECT_EQ(derived.GetDefault(), 40);
    EXPECT_DOUBLE_EQ(derived.GetStep(), 0.025);
    EXPECT_DOUBLE_EQ(derived.GetCoarseStep(), 0.25);
}

TEST(ZBoundDouble, PositionsToValuesConvertsABlock)
{
    ZBoundDouble value(ZValueBinding<double>(0.0), -2, 6);
    // Converted in place as -2 + position * 8, so 0.5 becomes 2.
    double positions[5] = {0, 0.25, 0.5, 0.75, 1};
    value.PositionsToValues(positions, 5);
    EXPECT_EQ(positions[0], -2);
    EXPECT_EQ(positions[2], 2);
    EXPECT_EQ(positions[4], 6);
    float floats[3] = {0, 0.5f, 1};
    value.PositionsToValues(floats, 3);
    EXPECT_EQ(floats[1], 2.0f);
}

TEST(ZBoundInt, StepsPositionsAndText)
{
    ZBoundInt value(ZValueBinding<int32_t>(0), 0, 100);
    EXPECT_EQ(value.GetStepCount(), 101);
    // Position 0.505 is 50.5 on this range and rounds up to 51.
    EXPECT_EQ(value.PositionToValue(0.505), 51);
    value.Set(50);
    // Nine fine steps move this value by two, from 50 to 48, so a fine step must not be read as
    // one whole unit.
    EXPECT_TRUE(value.StepFine(-9));
    EXPECT_EQ(value.Get(), 48);
    // The text ends on the minimum, 0; the value does not stay at 48.
    value.SetText("-12abc");
    EXPECT_EQ(value.Get(), 0);
    value.SetText("77");
    EXPECT_EQ(Utf8(value.GetText()), "77");
    // Addresses are compared: the filter is one shared object, not a copy made for each value.
    EXPECT_EQ(&value.GetTextFilter(), &ZEditFilter::Integer());

    ZBoundInt defaults;
    EXPECT_EQ(Utf8(defaults.FormatValue()), "0");
    defaults.Set(1);
    EXPECT_EQ(Utf8(defaults.FormatValue()), "+1");
}

// Hosts call with denormals-are-zero, under which a subnormal number compares equal to zero: one just past a
// bound of zero must still come back to it (a negative time gives no number through a power).
TEST(ZBoundDouble, SubnormalsPastABoundOfZeroClampToItUnderDenormalsAreZero)
{
    // Held by name until the end of the test, so that the clamps and the checks run in this mode;
    // an unnamed temporary would restore the old mode at once.
    const platform::ZFlushToZeroScope asHostsCall;
    const double tiny = std::numeric_limits<double>::denorm_min() * 4096;
    struct Case
    {
        double minimum, maximum, set;
    };
    // One value just below a minimum of zero, one just above a maximum of zero, and one inside the
    // range but too small to count. All three must end as positive zero.
    for (const Case& c : {Case{0, 1, -tiny}, Case{-1, 0, tiny}, Case{0, 1, tiny}})
    {
        ZBoundDouble value(ZValueBinding<double>(0.5), c.minimum, c.maximum);
        value.Set(c.set);
        value.Clamp();
        // Bits are compared because in this mode a leftover subnormal equals 0.0, and so does
        // negative zero in any mode; a plain comparison would pass for both.
        EXPECT_EQ(std::bit_cast<uint64_t>(value.Get()), std::bit_cast<uint64_t>(0.0))
            << c.minimum << " .. " << c.maximum << ", set " << c.set;
    }
    ZBoundFloat single(ZValueBinding<float>(0.5f), 0.0f, 1.0f);
    single.Set(-std::numeric_limits<float>::denorm_min());
    single.Clamp();
    EXPECT_EQ(std::bit_cast<uint32_t>(single.Get()), 0u);
}

TEST(ZBoundFloat, KeepsSinglePrecision)
{
    ZBoundFloat value(ZValueBinding<float>(0.1f), 0.0f, 1.0f);
    EXPECT_EQ(value.Get(), 0.1f);
    EXPECT_TRUE(value.IsDefault());
    value.SetText("0.3");
    // Exact on purpose: the text must arrive at the float nearest to 0.3, which is not the same
    // number as the double 0.3.
    EXPECT_EQ(value.Get(), 0.3f);
    EXPECT_EQ(&value.GetTextFilter(), &ZEditFilter::Decimal());
}

TEST(ZEditFilter, AcceptsItsCharacters)
{
    EXPECT_TRUE(ZEditFilter::Integer().IsCharAllowed(u'-'));
    EXPECT_FALSE(ZEditFilter::Integer().IsCharAllowed(u'.'));
    // The comma has to pass because parsing accepts it as a decimal point. Letters do not, so a
    // unit prefix such as k needs the unrestricted filter.
    EXPECT_TRUE(ZEditFilter::Decimal().IsCharAllowed(u','));
    EXPECT_FALSE(ZEditFilter::Decimal().IsCharAllowed(u'k'));
    EXPECT_TRUE(ZEditFilter::Unrestricted().IsCharAllowed(u'k'));
}
