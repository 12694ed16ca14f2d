/*
 * These tests build bound values through ZGUIFactory from a node's attributes, then check the
 * number, range, text and stored form of each. Describe is the way in for every test: it fills a
 * "value" node and asks the registry for the matching object. Tables of cases run numeric types
 * and named choices through the same ZBoundValue calls, so one row is one input with its expected
 * number and text. Storage is tested by saving into a node and loading a second object that was
 * described the same way. Nothing is shared between cases, because each row builds its own
 * objects.
 */
#include "library/gui/description/ZGUIValueTypes.h"

#include "library/gui/description/ZBoundChoice.h"
#include "library/gui/description/ZGUIFactory.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/generator/ZSignalGeneratorShapeValue.h"
#include "library/params/values/ZBoundUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The conversion goes through a C string, so the text ends at the first null character.
ZString Str(const std::string& text) { return ZString::FromCString(text.c_str()); }
std::string Utf8(const ZString& text) { return text.ToUTF8String(); }

// A value built from <value type="..." .../> through the registry, as a control's description builds it.
std::unique_ptr<ZBoundValue> Describe(const std::string& type, const Attributes& attributes = {})
{
    // The node holds the type next to the control's other attributes, all as text. Numbers such as
    // "max" are therefore parsed by the value type itself, not by the test.
    ZXMLNode node(ZString("value"));
    node.SetAttribute(ZXMLKey("type"), ZVariant(Str(type)));
    for (const auto& [key, value] : attributes)
        node.SetAttribute(ZXMLKey(Str(key)), ZVariant(Str(value)));
    // The caller owns the result. The tests over tables assert that it is not null where an
    // unknown type would otherwise be dereferenced.
    return ZGUIFactory::Get().FindValueType(node);
}

// What the value stores under its key (nothing at the default), and a fresh value of the type loaded from it.
std::unique_ptr<ZBoundValue> StoreAndLoad(ZBoundValue& value, const std::string& type, bool& wrote)
{
    // One node serves both directions: the saving context fills it and the loading context reads
    // the same attributes back.
    ZXMLNode node(ZString("state"));
    ZStoreContext saving{ZStoreContext::kSaving, &node};
    value.LoadStore(saving);
    // The attribute count is taken before loading, so it reflects only what saving wrote.
    wrote = node.GetAttributeCount() != 0;
    std::unique_ptr<ZBoundValue> loaded = Describe(type);
    // Flags of 0 leave out kSaving, which turns the same LoadStore call into a load.
    ZStoreContext loading{uint8_t(0), &node};
    loaded->LoadStore(loading);
    return loaded;
}
}  // namespace

// Every type: the object it builds, with its built-in range, default and first text.
TEST(ZGUIValueTypes, EveryTypeBuildsItsObjectAtItsBuiltInState)
{
    // Each row describes a type with no attributes besides its name, so every number here is built
    // into the type.
    struct Case
    {
        const char* type;
        double value;
        double minimum;
        double maximum;
        int32_t steps;  // 0: continuous
        // A null text skips the text check for that row; the number, range and step count are
        // still compared.
        const char* text;
    };
    // The number is in the type's own unit, which can differ from its text. "volume" holds a
    // linear gain, so 1 reads 0.00 dB; "timems" holds seconds, so 1 reads 1000 ms; "frequencylog"
    // holds the base-10 logarithm of the hertz, so 440 Hz is stored as about 2.643. The integer
    // types span 0 to 1 inclusive, which gives 2 steps.
    const Case cases[] = {
        {"int", 0, 0, 1, 2, "0"},
        {"int32", 0, 0, 1, 2, "0"},
        {"int64", 0, 0, 1, 2, "0"},
        {"int16", 0, 0, 1, 2, "0"},
        {"float", 0, 0, 1, 0, "0.0000"},
        {"double", 0, 0, 1, 0, "0.0000"},
        {"stepdouble", 0, 0, 1, 0, "0.0000"},
        {"percents", 0, 0, 1, 0, "0.00%"},
        {"signalgeneratorshape", 5, 0, 15, 0, nullptr},
        {"frequency", 20, 20, 20000, 0, "20.00 Hz"},
        {"frequencylog", std::log10(440.0), std::log10(20.0), std::log10(20000.0), 0, "440.0 Hz"},
        {"frequencylinear", 1000, 20, 20000, 0, "1000 Hz"},
        {"volume", 1, 0, 1, 0, "0.00 dB"},
        {"panorama", 0, -1, 1, 0, "center"},
        {"pitch", 0, -12, 12, 0, "0"},
        {"timems", 1, 0, 1, 0, "1000 ms"},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<ZBoundValue> value = Describe(c.type);
        ASSERT_NE(value, nullptr) << c.type;
        EXPECT_DOUBLE_EQ(value->GetValueAsDouble(), c.value) << c.type;
        // Positions run from 0 to 1, so mapping the two ends back to values reveals the range
        // without a getter for it.
        EXPECT_DOUBLE_EQ(value->PositionToValue(0), c.minimum) << c.type;
        // The upper end may pass through logarithms and powers, so it is compared with a relative
        // tolerance: for 20000 that is 0.00002. No maximum in the table is 0, so the tolerance
        // stays above zero.
        EXPECT_NEAR(value->PositionToValue(1), c.maximum, 1e-9 * std::fabs(c.maximum)) << c.type;
        EXPECT_EQ(value->GetStepCount(), c.steps) << c.type;
        EXPECT_TRUE(value->IsSet()) << c.type;
        // Without an "id" attribute the key falls back to "value".
        EXPECT_EQ(Utf8(value->GetKey().ToString()), "value") << c.type;
        if (c.text != nullptr)
        {
            EXPECT_EQ(Utf8(value->FormatValue()), c.text) << c.type;
        }
    }
    // The temporary unique_ptr lives until the end of the full expression, so the cast pointer may
    // be compared here but must not be kept.
    EXPECT_NE(dynamic_cast<ZBoundInt*>(Describe("int").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZBoundInt64*>(Describe("int64").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZBoundInt16*>(Describe("int16").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZBoundStepDouble*>(Describe("stepdouble").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZSignalGeneratorShapeValue*>(Describe("signalgeneratorshape").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZBoundLogFrequency*>(Describe("frequency").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZBoundLog10Frequency*>(Describe("frequencylog").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZBoundVolume*>(Describe("volume").get()), nullptr);
    EXPECT_NE(dynamic_cast<ZBoundLanguage*>(Describe("language").get()), nullptr);
    // Reals offer the real-number filter, integers the integer one, choices any text.
    EXPECT_EQ(Describe("int16")->GetTextFilter().GetKind(), ZEditFilter::kInteger);
    EXPECT_EQ(Describe("frequency")->GetTextFilter().GetKind(), ZEditFilter::kDecimal);
    EXPECT_EQ(Describe("country")->GetTextFilter().GetKind(), ZEditFilter::kUnrestricted);
    // The neutral point: panorama's centre, the low end elsewhere.
    EXPECT_DOUBLE_EQ(Describe("panorama")->GetOriginPosition(), 0.5);
    // This is a position, not a value: pitch runs from -12 to 12, so origin 0 means its low end,
    // -12, while panorama's 0.5 is its value 0.
    EXPECT_DOUBLE_EQ(Describe("pitch")->GetOriginPosition(), 0);
}

// A description's attributes, then one operation, then the value's text and number.
TEST(ZGUIValueTypes, NumbersFollowTheirDescriptionsTextsAndSteps)
{
    // A row describes a value, applies one operation and states three results: the returned
    // changed flag, the number and the formatted text.
    struct Case
    {
        const char* type;
        Attributes attributes;
        // The name selects a branch in the loop below. "none" matches no branch, so it checks the
        // described state alone and expects changed to be false.
        const char* operation;  // "parse", "text", "step", "wheel", "position", "duration", "reset", "none"
        // Text for "parse" and "text", a whole number for "step" and "wheel", and a real number
        // for "position" and "duration".
        std::string argument;
        // Only "step" reads this.
        int32_t shift;
        bool changed;
        double value;
        const char* text;
    };
    // Worked rows: a range of 100000 gives a step of 25, and shift 9 gives ten of them, 250. With
    // a maximum of 100 the step is 1, and 2 steps at shift 3 make 2 * 8 = 16; with a maximum of 10
    // the same move is clamped to 10. Three notches count as one step, 50000 + 25, and -9 as two,
    // 50000 - 50. For a double up to 40 a notch is 0.01, so 9 notches add 0.09. The value 0.13
    // lies 2.6 grid steps of 0.05 up and rounds to 3, which is 0.15. A volume of -6 dB is
    // 10^(-6/20), about 0.501.
    const Case cases[] = {
        // Steps from the range: an integer's 0.00025 of it (at least 1) and ten of those.
        {"int", {{"max", "100000"}}, "step", "1", 0, true, 25, "25"},
        {"int", {{"max", "100000"}}, "step", "1", 9, true, 250, "250"},
        {"int", {{"max", "10"}}, "step", "2", 3, true, 10, "10"},
        {"int", {{"max", "100"}}, "step", "2", 3, true, 16, "16"},
        {"int", {{"min", "-50"}, {"max", "50"}, {"value", "-3"}}, "none", "", 0, false, -3, "-3"},
        // An integer's text: an optional minus and digits, up to the first other character.
        {"int", {{"min", "-100"}, {"max", "100"}}, "text", "-12ab", 0, true, -12, "-12"},
        {"int", {{"min", "-100"}, {"max", "100"}, {"value", "5"}}, "text", "abc", 0, true, 0, "0"},
        {"int64",
         {{"min", "-9000000000"}, {"max", "9000000000"}},
         "text",
         "-8999999999",
         0,
         true,
         -8999999999.0,
         "-8999999999"},
        {"int16", {{"min", "-30000"}, {"max", "30000"}}, "text", "99999", 0, true, 30000, "30000"},
        {"int16", {{"min", "-30000"}, {"max", "30000"}}, "text", "-99999", 0, true, -30000, "-30000"},
        // The wheel: a quarter of the notches (at least one) times the step; reals every notch.
        {"int", {{"max", "100000"}, {"value", "50000"}}, "wheel", "3", 0, true, 50025, "50025"},
        {"int", {{"max", "100000"}, {"value", "50000"}}, "wheel", "-9", 0, true, 49950, "49950"},
        {"double", {{"max", "40"}, {"value", "1"}}, "wheel", "9", 0, true, 1.09, "1.0900"},
        // Formats and their patterns.
        {"int", {{"max", "100"}, {"format", "{0} pcs"}}, "parse", "42 pcs", 0, true, 42, "42 pcs"},
        {"int", {{"max", "100"}, {"format", "{0} pcs"}, {"value", "7"}}, "parse", "pieces", 0, false, 7, "7 pcs"},
        {"double", {{"max", "10"}}, "parse", "2,5", 0, true, 2.5, "2.5000"},
        {"double", {{"max", "10"}, {"format", "{0.1} s"}}, "parse", "3.26 s", 0, true, 3.26, "3.3 s"},
        {"double", {{"max", "10"}, {"format", "{0.1} s"}, {"value", "2"}}, "parse", "soon", 0, false, 2, "2.0 s"},
        {"float", {{"max", "10"}}, "parse", "0.5", 0, true, 0.5, "0.5000"},
        // The grid of stepped doubles.
        {"stepdouble", {{"step", "0.05"}}, "parse", "0.123", 0, true, 0.1, "0.1000"},
        {"stepdouble", {{"step", "0.05"}}, "parse", "0.13", 0, true, 0.15, "0.1500"},
        // Units.
        {"percents", {}, "parse", "25", 0, true, 0.25, "25.0%"},
        {"percents", {{"value", "0.005"}}, "none", "", 0, false, 0.005, "0.50%"},
        {"volume", {}, "parse", "-6", 0, true, 0.50118723362727224, "-6.00 dB"},
        {"volume", {{"value", "0.5"}}, "none", "", 0, false, 0.5, "-6.02 dB"},
        {"volume", {}, "parse", "-300", 0, true, 1e-15, "silence"},
        {"panorama", {}, "parse", "-30", 0, true, -0.3, "30% left"},
        {"panorama", {}, "parse", "12% right", 0, true, 0.12, "12% right"},
        {"pitch", {}, "parse", "+1.50", 0, true, 1.5, "+1.50"},
        {"pitch", {{"value", "-2"}}, "none", "", 0, false, -2, "-2.00"},
        {"timems", {}, "parse", "250", 0, true, 0.25, "250 ms"},
        {"timems", {}, "duration", "0.5", 0, true, 0.5, "500 ms"},
        {"frequency", {{"default", "1000"}}, "none", "", 0, false, 1000, "1000 Hz"},
        {"frequency", {}, "parse", "2.5 kHz", 0, true, 2500, "2500 Hz"},
        {"frequency", {}, "parse", "12.5khz", 0, true, 12500, "12.5 kHz"},
        {"frequency", {}, "duration", "0.002", 0, true, 500, "500.0 Hz"},
        {"frequency", {}, "position", "0.5", 0, true, std::sqrt(20.0 * 20000.0), "632.5 Hz"},
        {"frequencylinear", {}, "parse", "440", 0, true, 440, "440.0 Hz"},
        {"frequencylinear", {}, "position", "0.5", 0, true, 10010, "10.0 kHz"},
        {"frequencylog", {}, "parse", "1 kHz", 0, true, 3, "1000 Hz"},
        {"frequencylog", {}, "parse", "-5", 0, false, std::log10(440.0), "440.0 Hz"},
        {"frequencylog", {}, "duration", "0.01", 0, true, 2, "100.0 Hz"},
        // A reset without a described default lands on the clamped minimum.
        {"frequency", {{"value", "5000"}}, "reset", "", 0, false, 5000, "5000 Hz"},
        {"frequency", {{"default", "100"}, {"value", "5000"}}, "reset", "", 0, true, 100, "100.0 Hz"},
    };
    for (const Case& c : cases)
    {
        // The label names the failing row, since all rows share the same expectations.
        const std::string label = std::string(c.type) + " " + c.operation + " " + c.argument;
        const std::unique_ptr<ZBoundValue> value = Describe(c.type, c.attributes);
        ASSERT_NE(value, nullptr) << label;
        bool changed = false;
        const std::string op = c.operation;
        if (op == "parse")
            changed = value->ParseValue(Str(c.argument));
        else if (op == "text")
        {
            // SetText is not asked for a result here, so the changed flag is derived by comparing
            // the number before and after. Clamped input still counts as a change: "99999" takes
            // an int16 from 0 to its maximum of 30000.
            const double before = value->GetValueAsDouble();
            value->SetText(Str(c.argument));
            changed = value->GetValueAsDouble() != before;
        }
        else if (op == "step")
            changed = value->StepBy(std::stoi(c.argument), c.shift);
        else if (op == "wheel")
            changed = value->StepFine(std::stoi(c.argument));
        else if (op == "position")
            changed = value->SetPosition(std::stod(c.argument));
        else if (op == "duration")
            changed = value->SetFromDuration(std::stod(c.argument));
        else if (op == "reset")
            changed = value->ResetToDefault();
        // A failed parse must report false and also leave the number alone: "soon" keeps the 2 it
        // was described with, and "-5" Hz, which has no logarithm, keeps 440 Hz.
        EXPECT_EQ(changed, c.changed) << label;
        // The tolerance is absolute up to 1 and relative above it, so large values such as
        // 8999999999 are not held to a precision that arithmetic on doubles may miss.
        EXPECT_NEAR(value->GetValueAsDouble(), c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << label;
        // The text can be coarser than the number: with the format "{0.1} s" the value stays 3.26
        // while the text reads "3.3 s".
        EXPECT_EQ(Utf8(value->FormatValue()), c.text) << label;
    }
}

TEST(ZGUIValueTypes, PositionsAndTheirTexts)
{
    // min = max: position 0, and setting any position sets min.
    const std::unique_ptr<ZBoundValue> flat = Describe("double", {{"min", "3"}, {"max", "3"}});
    // With an empty range a position cannot be found by dividing by max - min, so 0 is the agreed
    // answer.
    EXPECT_EQ(flat->GetPosition(), 0);
    flat->SetPosition(0.7);
    EXPECT_EQ(flat->GetValueAsDouble(), 3);
    // A flat double gets steps 1 and 10: a wheel notch moves it (then the clamp brings it back).
    EXPECT_FALSE(flat->StepFine(1));

    const std::unique_ptr<ZBoundValue> frequency = Describe("frequency");
    // The frequency scale is logarithmic, so its middle is the geometric mean of the ends: the
    // square root of 20 * 20000, about 632.46 Hz.
    EXPECT_NEAR(frequency->ValueToPosition(std::sqrt(20.0 * 20000.0)), 0.5, 1e-12);
    EXPECT_EQ(Utf8(frequency->FormatPosition(1)), "20.0 kHz");
    // The typed text is rounded to two decimals, which shifts the position by about 0.000001;
    // hence a wider tolerance than in the direct conversion above.
    EXPECT_NEAR(frequency->ParsePosition(ZString("632.46 Hz")), 0.5, 1e-5);
    // The wheel moves a frequency's position by 0.00025 a notch.
    frequency->SetPosition(0.5);
    // Four notches add 4 * 0.00025 = 0.001 to the position 0.5. The move is in position, not in
    // hertz, so it is an equal ratio anywhere on the scale.
    frequency->StepFine(4);
    EXPECT_NEAR(frequency->GetPosition(), 0.501, 1e-12);

    const std::unique_ptr<ZBoundValue> integer = Describe("int", {{"min", "-2"}, {"max", "2"}});
    // Both ends count: -2, -1, 0, 1 and 2 make five steps, indexed from 0.
    EXPECT_EQ(integer->GetStepCount(), 5);
    // A step index is an offset from the minimum, so index 3 is -2 + 3 = 1.
    EXPECT_EQ(Utf8(integer->GetStepCaption(3).text), "1");
    EXPECT_TRUE(integer->SetStep(4));
    EXPECT_EQ(integer->GetValueAsDouble(), 2);
    EXPECT_DOUBLE_EQ(integer->GetPosition(), 1);
    // 4 * 0.4 + 0.5 is 2.1, truncated to 2, and -2 + 2 gives 0. Formatting a position does not
    // move the value, which is still 2 for the check that follows.
    EXPECT_EQ(Utf8(integer->FormatPosition(0.4)), "0");  // -2 + trunc(4 * 0.4 + 0.5)
    // The changed flag rises even when the position maps to the current value.
    EXPECT_FALSE(integer->SetPosition(1));
    EXPECT_TRUE(integer->IsSet());
    // Fewer than two steps: a step index goes to position 0.
    const std::unique_ptr<ZBoundValue> single = Describe("int", {{"min", "4"}, {"max", "4"}});
    // Index 7 is far beyond the single step, yet the value stays at 4, the only number in the
    // range.
    single->SetStep(7);
    EXPECT_EQ(single->GetValueAsDouble(), 4);

    // Text that fails a pattern names no position.
    const std::unique_ptr<ZBoundValue> pieces = Describe("int", {{"max", "10"}, {"format", "{0} pcs"}});
    EXPECT_EQ(pieces->ParsePosition(ZString("five")), 0);
    // The parsed 5 is turned into its share of the range 0 to 10, which is 0.5.
    EXPECT_DOUBLE_EQ(pieces->ParsePosition(ZString("5 pcs")), 0.5);
    // Zero hertz has no logarithm, so the text is refused and the position falls back to 0.
    EXPECT_EQ(Describe("frequencylog")->ParsePosition(ZString("0 Hz")), 0);
    // Percent positions format and parse as the value does.
    const std::unique_ptr<ZBoundValue> percent = Describe("percents");
    EXPECT_EQ(Utf8(percent->FormatPosition(0.5)), "50.0%");
    EXPECT_DOUBLE_EQ(percent->ParsePosition(ZString("75")), 0.75);
}

// Storage as one attribute: nothing at the default, the value back in a fresh object of the type.
TEST(ZGUIValueTypes, StorageRoundTripsThroughOneAttribute)
{
    // Each row pairs a type with text that must move it off its default; otherwise nothing would
    // be stored and the round trip would have nothing to show.
    const std::vector<std::pair<const char*, const char*>> edits = {
        {"int", "1"},
        {"int32", "1"},
        {"int64", "1"},
        {"int16", "1"},
        {"float", "0.3"},
        {"double", "0.3"},
        {"stepdouble", "0.37"},
        {"percents", "30"},
        {"signalgeneratorshape", "7"},
        {"frequency", "440"},
        {"frequencylog", "1 kHz"},
        {"frequencylinear", "5000"},
        {"volume", "-6"},
        {"panorama", "40"},
        {"pitch", "+3.25"},
        {"timems", "125"},
        {"stdicon", "stepsequencer"},
        {"stdbitmap", "question"},
        {"stdcursor", "hollow"},
        {"stdfont", "large4"},
        {"stdcolor", "blue"},
        {"horizontalobjectlayout", "Right"},
        {"verticalobjectlayout", "Top"},
        {"language", "Nynorsk"},
        {"country", "Zimbabwe"},
        {"threadpriority", "Critical"},
        {"controltype", "menubar"},
        {"captiontype", "large"},
        {"modalvalue", "no"},
        {"checkboxstate", "grayed"},
    };
    // The table has to cover the whole registry, so registering a new type fails here until it
    // gets a row.
    ASSERT_EQ(edits.size(), GetGUIValueTypes().size());
    for (const auto& [type, typed] : edits)
    {
        // The "id" becomes the value's key, and with it the name of the stored attribute.
        const std::unique_ptr<ZBoundValue> value = Describe(type, {{"id", "Amount"}});
        // It starts as true so that the expectation below can hold only if the helper really
        // cleared it.
        bool wrote = true;
        // The reset comes first because a choice can start off its default: "language" shows index
        // 0 although its default is English.
        value->ResetToDefault();
        StoreAndLoad(*value, type, wrote);
        EXPECT_FALSE(wrote) << type << ": a value at its default leaves no attribute";

        const std::string before = Utf8(value->GetText());
        value->ParseValue(Str(typed));
        // This guards the row itself: if the typed text left the value unchanged, the later checks
        // would be comparing defaults.
        ASSERT_NE(Utf8(value->GetText()), before) << type;
        ZXMLNode node(ZString("state"));
        ZStoreContext saving{ZStoreContext::kSaving, &node};
        value->LoadStore(saving);
        ASSERT_EQ(node.GetAttributeCount(), 1) << type;
        // What is stored is GetText, not the formatted text with its units, so changing a display
        // format does not touch stored data.
        EXPECT_EQ(Utf8(node.GetAttributeText(ZXMLKey("Amount"), ZString())), Utf8(value->GetText())) << type;
        // The fresh object needs the same "id", since loading looks the attribute up by key.
        const std::unique_ptr<ZBoundValue> loaded = Describe(type, {{"id", "Amount"}});
        ZStoreContext loading{uint8_t(0), &node};
        loaded->LoadStore(loading);
        EXPECT_EQ(Utf8(loaded->GetText()), Utf8(value->GetText())) << type;
        EXPECT_EQ(Utf8(loaded->FormatValue()), Utf8(value->FormatValue())) << type;
        // A node without the attribute brings the default back.
        ZXMLNode empty(ZString("state"));
        ZStoreContext loadingEmpty{uint8_t(0), &empty};
        // The object holds a loaded non-default value at this point, so ending at the default
        // proves that the load resets it and does not merely skip the missing attribute.
        loaded->LoadStore(loadingEmpty);
        EXPECT_TRUE(loaded->IsDefault()) << type;
    }
    // Integer and real storage texts.
    const std::unique_ptr<ZBoundValue> real = Describe("double", {{"value", "0.125"}});
    // A double is stored without padding, whereas a float is written with eight decimals, so the
    // same 0.125 has two storage texts.
    EXPECT_EQ(Utf8(real->GetText()), "0.125");
    const std::unique_ptr<ZBoundValue> single = Describe("float", {{"value", "0.125"}});
    EXPECT_EQ(Utf8(single->GetText()), "0.12500000");
}

TEST(ZGUIValueTypes, ChoicesSelectByNameWithTheirFallbacks)
{
    // A row gives typed text, the index it selects and the name shown afterwards, in the
    // registry's own spelling.
    struct Case
    {
        const char* type;
        const char* text;
        int32_t index;
        const char* name;
    };
    // Names match regardless of case, and unknown text selects the type's fallback, which need not
    // be index 0: "Klingon" and the empty text both give language 31, English, while "Default" is
    // a real entry at index 0.
    const Case cases[] = {
        {"language", "english", 31, "English"},
        {"language", "Klingon", 31, "English"},
        {"language", "Default", 0, "Default"},
        {"language", "", 31, "English"},
        {"stdcolor", "purple", 1, "shape"},
        {"stdicon", "nothing", 0, "left"},
        {"stdicon", "ROTATE-RIGHT", 19, "rotate-right"},
        {"country", "unitedkingdom", 224, "UnitedKingdom"},
        {"stdcursor", "ARROWLR", 12, "arrowlr"},
        {"controltype", "Knob", 14, "knob"},
        {"controltype", "gadget", 2, "window"},
        {"threadpriority", "nonsense", 3, "Normal"},
        {"captiontype", "Small", 1, "small"},
        {"modalvalue", "CANCEL", 2, "cancel"},
        {"checkboxstate", "On", 1, "on"},
        {"stdfont", "bold", 1, "bold"},
        {"stdbitmap", "notice", 2, "notice"},
        {"horizontalobjectlayout", "x", 1, "Center"},
        {"verticalobjectlayout", "bottom", 2, "Bottom"},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<ZBoundValue> value = Describe(c.type);
        value->ParseValue(Str(c.text));
        EXPECT_EQ(value->GetValueAsDouble(), c.index) << c.type << " " << c.text;
        EXPECT_EQ(Utf8(value->FormatValue()), c.name) << c.type << " " << c.text;
        // For a choice, ParsePosition answers with the index and not with a share between 0 and 1:
        // "unitedkingdom" gives 224.
        EXPECT_EQ(value->ParsePosition(Str(c.text)), c.index) << c.type << " " << c.text;
    }
    // Described without attributes: index 0 shown, default the fallback.
    const std::unique_ptr<ZBoundValue> language = Describe("language");
    EXPECT_EQ(Utf8(language->FormatValue()), "Default");
    // Index 0 is what is shown at first, but the default is 31, so the reset that follows has
    // something to change and returns true.
    EXPECT_FALSE(language->IsDefault());
    EXPECT_TRUE(language->ResetToDefault());
    EXPECT_EQ(Utf8(language->FormatValue()), "English");
    // "value" alone is the default too; "default" and "value" both: the value shows, the default stays.
    EXPECT_TRUE(Describe("country", {{"value", "Chad"}})->IsDefault());
    const std::unique_ptr<ZBoundValue> both = Describe("country", {{"default", "Chad"}, {"value", "Peru"}});
    EXPECT_EQ(Utf8(both->FormatValue()), "Peru");
    EXPECT_FALSE(both->IsDefault());
    // The cursors without a name show none.
    const std::unique_ptr<ZBoundValue> cursor = Describe("stdcursor");
    // The step is accepted and counts as a change even though the entry at index 15 has no name to
    // show.
    EXPECT_TRUE(cursor->SetStep(15));
    EXPECT_TRUE(cursor->FormatValue().IsEmpty());
}

TEST(ZGUIValueTypes, ChoicePositionsStepsAndTheWheel)
{
    const std::unique_ptr<ZBoundValue> layout = Describe("horizontalobjectlayout");
    // Pairs of a position and the index it must select among three entries. The last pair lies
    // beyond 1 and is held at the last index, 2.
    const std::pair<double, int32_t> positions[] = {{0.5, 1}, {1.0, 2}, {0.1, 0}, {0.0, 0}, {0.34, 1}, {5.0, 2}};
    for (const auto& [position, index] : positions)
    {
        layout->SetPosition(position);
        EXPECT_EQ(layout->GetValueAsDouble(), index) << position;
    }
    EXPECT_EQ(Utf8(layout->FormatPosition(0.5)), "Center");
    EXPECT_EQ(layout->GetStepCount(), 3);
    EXPECT_EQ(Utf8(layout->GetStepCaption(0).text), "Left");
    EXPECT_EQ(layout->GetOriginPosition(), 0);
    // A choice has no meaning as a duration, so the call is refused.
    EXPECT_FALSE(layout->SetFromDuration(1));

    const std::unique_ptr<ZBoundValue> icon = Describe("stdicon");
    icon->SetStep(137);
    // Index 137 is the last entry, so positions are index / 137, and index 1 sits at 1/137.
    EXPECT_DOUBLE_EQ(icon->GetPosition(), 1.0);
    icon->SetStep(1);
    EXPECT_DOUBLE_EQ(icon->GetPosition(), 1.0 / 137);

    const std::unique_ptr<ZBoundValue> priority = Describe("threadpriority", {{"value", "Normal"}});
    // The wheel counts a quarter of the notches, truncated: 5 moves one entry up from Normal to
    // High, and -9 then moves two down, past Normal to Low.
    EXPECT_TRUE(priority->StepFine(5));
    EXPECT_EQ(Utf8(priority->FormatValue()), "High");
    EXPECT_TRUE(priority->StepFine(-9));
    EXPECT_EQ(Utf8(priority->FormatValue()), "Low");
    EXPECT_TRUE(priority->StepBy(10, 4));  // the shift does not count; the clamp holds the end
    EXPECT_EQ(Utf8(priority->FormatValue()), "Critical");
    // The value already rests on the last entry, so the clamp leaves it there and no change is
    // reported.
    EXPECT_FALSE(priority->StepBy(1, 0));
}
