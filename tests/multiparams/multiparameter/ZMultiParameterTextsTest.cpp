#include "library/multiparams/multiparameter/ZMultiParameter.h"

#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using testsupport::AddLink;
using testsupport::TargetPlugin;

namespace
{
struct Rig
{
    Rig() : plugin(2), host(&plugin) { host.CreateMultiParameters(1); }
    ZMultiParameter& mp() { return host.Get(0); }
    TargetPlugin plugin;
    ZMultiParameterHost host;
};

void SetBanks(ZMultiParameter& mp, std::vector<const char*> names, bool cyclic = false)
{
    mp.SetMode(ZMultiParameter::kBanks);
    mp.BankCount = int32_t(names.size());
    mp.CyclicMode = cyclic;
    mp.ResizeBankNames();
    for (size_t i = 0; i < names.size(); ++i)
        mp.BankName[i] = names[i];
}
}

// Every value mode: the exact text at x, and the value that text reads back as.
TEST(ZMultiParameterTexts, EveryValueModeShowsAndReadsBack)
{
    const std::vector<const char*> letters{"A", "B", "C", "D"};
    const std::vector<const char*> rooms{"Small room", "Big hall", "Plate", "Spring"};
    struct Case
    {
        int32_t valueMode;
        std::vector<const char*> banks;  // empty: Normal mode
        double x;
        const char* text;
        double back;
        double tolerance;
    };
    const Case cases[] = {
        {0, {}, 0.25, "25.0%", 0.25, 1e-12},
        {1, {}, 0.25, "-50.0%", 0.25, 1e-12},
        {1, {}, 0.75, "+50.0%", 0.75, 1e-12},
        {3, {}, 0.25, "25.0%", 0.25, 1e-12},  // the bank modes show percents outside Banks mode
        {7, {}, 0.6, "60.0%", 0.6, 1e-12},
        {0, letters, 0.5, "50.0%", 0.5, 1e-12},
        {1, letters, 0.5, "0.00%", 0.5, 1e-12},
        {3, rooms, 2.0 / 3, "Plate", 2.0 / 3, 1e-12},
        {3, rooms, 0.3, "Big hall", 1.0 / 3, 1e-12},  // nearest bank
        {4, letters, 0.5, "50% B, 50% C", 0.5, 1e-12},
        {4, letters, 0.4, "80% B, 20% C", 0.4, 1e-12},
        {4, rooms, 0.1, "70% Small room, 30% Big hall", 0.1, 1e-12},
        {4, letters, 0.3333, "B", 1.0 / 3, 1e-12},  // f > 0.999: the next bank alone
        {4, letters, 0.0, "A", 0.0, 1e-12},
        {5, {"100 Hz", "200 Hz"}, 0.5, "150.0 Hz", 0.5, 1e-12},
        {5, {"+3 dB", "+6 dB"}, 0.5, "+4.50 dB", 0.5, 1e-12},
        {5, {"-12 dB", "0 dB"}, 0.25, "-9.00 dB", 0.25, 1e-12},
        {5, {"500 Hz", "1500 Hz"}, 0.75, "1250 Hz", 0.75, 1e-12},
        {5, letters, 0.34, "B", 1.0 / 3, 1e-12},  // names that are not numbers: by bank name
        {6, rooms, 0.9, "Spring", 1.0, 1e-12},
        {6, {"100 Hz", "200 Hz"}, 0.5, "141.4 Hz", std::log(1.414) / std::log(2.0), 1e-3},
        {7, letters, 1.0, "4.00", 1.0, 1e-12},
        {7, letters, 1.0 / 3, "2.00", 1.0 / 3, 1e-12},
        {8, rooms, 1.0 / 3, "2.00 Big hall", 1.0 / 3, 1e-12},
    };
    for (const Case& c : cases)
    {
        Rig rig;
        ZMultiParameter& mp = rig.mp();
        if (!c.banks.empty())
            SetBanks(mp, c.banks);
        mp.ValueMode = c.valueMode;
        const ZString text = mp.GetValueParameter().NormalizedToText(c.x);
        EXPECT_EQ(text, ZString(c.text)) << "mode " << c.valueMode << " x " << c.x << ": " << text.ToUTF8String();
        EXPECT_NEAR(mp.GetValueParameter().TextToNormalized(text), c.back, c.tolerance)
            << "mode " << c.valueMode << " text " << c.text;
    }
}

TEST(ZMultiParameterTexts, ByFirstParameterFollowsTheFirstLink)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.ValueMode = 2;
    EXPECT_EQ(mp.ValueToText(0.4), ZString("40.0%"));  // no link
    AddLink(mp, 0, 0, 0.2, 1).Invert = true;
    AddLink(mp, 1);
    ZParameter& target = *rig.plugin.GetParameter(0);
    const ZString text = mp.ValueToText(0.25);
    EXPECT_NEAR(mp.FirstLinkValueAt(0.25), 0.3, 1e-12);  // 0.2 to 0.4 downward
    EXPECT_EQ(text, target.NormalizedToText(0.3));
    EXPECT_NEAR(mp.TextToValue(text), 0.25, 1e-6);

    // Banks: the first link's bank value; typed text finds the pair of banks around it.
    SetBanks(mp, {"A", "B", "C", "D"});
    ZParameterRange& first = mp.GetLink(0);
    const double banks[4] = {0.1, 0.2, 0.6, 0.9};
    for (int32_t i = 0; i < 4; ++i)
        first.MakeBankValues()[i] = banks[i];
    const ZString bankText = mp.ValueToText(0.5);
    EXPECT_EQ(bankText, target.NormalizedToText(0.4));
    EXPECT_NEAR(mp.TextToValue(bankText), 0.5, 1e-9);

    // A first link whose target row is outside the table: empty text, 0 back.
    first.targetIndex = 99;
    EXPECT_EQ(mp.ValueToText(0.5), ZString());
    EXPECT_EQ(mp.TextToValue(ZString("0.3")), 0.0);
}

TEST(ZMultiParameterTexts, OffStepsAndPercentInput)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.MinIsOff = true;
    for (int32_t mode = 0; mode < 10; ++mode)
    {
        mp.ValueMode = mode;
        EXPECT_EQ(mp.ValueToText(0), ZString("Off")) << mode;
    }
    mp.ValueMode = 0;
    mp.MinIsOff = false;
    mp.MaxIsOff = true;
    EXPECT_EQ(mp.ValueToText(1), ZString("Off"));
    EXPECT_EQ(mp.ValueToText(0), ZString("0.00%"));
    mp.MaxIsOff = false;
    mp.OriginIsOff = true;
    mp.Origin = 0.5;
    EXPECT_EQ(mp.ValueToText(0.5), ZString("Off"));
    mp.OriginIsOff = false;

    EXPECT_EQ(mp.StepCount.GetValueText(), ZString("Off"));  // continuous
    mp.StepCount.GetValue().Set(5);
    EXPECT_EQ(mp.StepCount.GetValueText(), ZString("5"));
    EXPECT_EQ(mp.ValueToText(0.6), ZString("50.0%"));

    // A stepped value reads as the step its targets take, the "Off" ends too (a switch at 0.3 is off).
    mp.MinIsOff = true;
    mp.MaxIsOff = true;
    EXPECT_EQ(mp.ValueToText(0.1), ZString("Off"));
    EXPECT_EQ(mp.ValueToText(0.9), ZString("Off"));
    EXPECT_EQ(mp.ValueToText(0.2), ZString("25.0%"));
    mp.MaxIsOff = false;
    mp.StepCount.GetValue().Set(2);
    EXPECT_EQ(mp.ValueToText(0.3), ZString("Off"));
    EXPECT_EQ(mp.ValueToText(0.5), ZString("Off"));  // the middle rounds to even, as the targets' step does
    EXPECT_EQ(mp.ValueToText(0.51), ZString("100.0%"));
    mp.MinIsOff = false;
    mp.StepCount.GetValue().Set(1);
    mp.MinIsOff = true;
    EXPECT_EQ(mp.ValueToText(0.3), ZString("30.0%"));  // continuous: only the very end is off
    mp.MinIsOff = false;

    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("150")), 1.5);  // not clamped
    mp.ValueMode = 1;
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("-100")), 0.0);
}

// A stepped value typed as one of its steps' texts is that step, also where its value mode cannot read the text
// (a template that reads "On" takes the text as a number); what the value mode reads stands when it reads as typed.
TEST(ZMultiParameterTexts, StepTextsTypedBackAreTheirSteps)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.ValueMode = 9;
    mp.VMExpression = "On";
    mp.MinIsOff = true;
    mp.StepCount.GetValue().Set(2);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("On")), 1.0);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString(" on ")), 1.0);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("Off")), 0.0);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("0.7")), 0.7);  // a number: the value mode's reading
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("Maybe")), 0.0);

    mp.MinIsOff = false;
    mp.VMExpression = "{x*3+1;0} voices";
    mp.StepCount.GetValue().Set(4);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("3 voices")), 2.0 / 3);
    mp.VMExpressionToValue = "(x-1)/3";
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("2 voices")), 1.0 / 3);

    // Percentages: a typed value between steps keeps the value mode's reading.
    mp.ValueMode = 0;
    mp.StepCount.GetValue().Set(5);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("30")), 0.3);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("75.0%")), 0.75);
    // Continuous: no steps to match.
    mp.ValueMode = 9;
    mp.VMExpression = "On";
    mp.VMExpressionToValue = "";
    mp.StepCount.GetValue().Set(1);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("On")), 0.0);
}

TEST(ZMultiParameterTexts, ExpressionTemplate)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.ValueMode = 9;
    struct Case
    {
        const char* templateText;
        double x;
        const char* text;
    };
    const Case cases[] = {
        {"{x*100;1}% of {SR;0} Hz", 0.5, "50.0% of 48000 Hz"},
        {"{x}", 0.126, "0.13"},  // no format: 2 decimals
        {"{x;}", 0.75, "1"},  // empty format: 0 decimals
        {"{x;12}", 1.0 / 3, "0.3333333333"},  // decimals clamped to 10
        {"{x;Percents}", 0.25, "25.0%"},
        {"{x*1000;frequency}", 0.44, "440.0 Hz"},
        {"{x*880;NOTE}", 0.5, "A4"},
        {"{x;unknown}", 0.5, "0.50"},
        {"plain", 0.5, "plain"},
        {"{x*100", 0.5, "Missing '}'"},
        {"{x+}", 0.5, ""},  // the compiler's message, checked below
    };
    for (const Case& c : cases)
    {
        mp.VMExpression = c.templateText;
        const ZString text = mp.ValueToText(c.x);
        if (c.text[0] != 0)
            EXPECT_EQ(text, ZString(c.text)) << c.templateText << ": " << text.ToUTF8String();
        else
            EXPECT_FALSE(text.IsEmpty()) << c.templateText;
    }
    mp.VMExpression = "{x;phase}";
    EXPECT_EQ(mp.ValueToText(0.25).ToUTF8String(), std::string("90\u00b0 (25.0%)"));
    // The reverse direction: the expression at x = the typed number, clamped; faulty or empty: the number.
    mp.VMExpressionToValue = "x/100";
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("50.0% of 48000 Hz")), 0.5);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("250")), 1.0);
    mp.VMExpressionToValue = "x/";
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("0.25")), 0.25);
    mp.VMExpressionToValue = "";
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("0.75")), 0.75);
}

TEST(ZMultiParameterTexts, MatchScore)
{
    struct Case
    {
        const char* a;
        const char* b;
        int32_t score;
    };
    const Case cases[] = {
        {"Bank", "bank 2", 3990}, {"Low", "High", 0}, {"Hall big", "Big hall", 7}, {"aa", "aaa", 2 * 2 * 1000 - 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ZMultiParameter::MatchScore(ZString(c.a), ZString(c.b)), c.score) << c.a << " / " << c.b;
    // The highest score wins; the first of equal scores.
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    SetBanks(mp, {"Room", "Hall", "Hall"});
    mp.ValueMode = 3;
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("hall")), 0.5);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("zzz")), 0.0);
}

TEST(ZMultiParameterTexts, EqualNeighbourBanksMatchOnlyTheirValue)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    SetBanks(mp, {"100 Hz", "100 Hz", "200 Hz"});
    mp.ValueMode = 5;
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("150")), 0.75);
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("100")), 0.0);
    mp.ValueMode = 6;
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("100")), 0.0);
    EXPECT_NEAR(mp.TextToValue(ZString("141.42135623730951")), 0.75, 1e-9);
    SetBanks(mp, {"5 dB"});  // one bank, not cyclic: span 0
    mp.ValueMode = 7;
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("3")), 0.0);
}

TEST(ZMultiParameterTexts, MissingTextAttributesLoadTheDefaults)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.ValueMode = 9;
    mp.MinIsOff = mp.MaxIsOff = mp.OriginIsOff = true;
    mp.VMExpression = "{x}";
    mp.VMExpressionToValue = "x";
    mp.StepCount.GetValue().Set(5);
    ZXMLNode node("MultiParameter0");
    node.SetAttribute("Name", ZVariant(ZString("Size")));
    ZStoreContext load{0, &node};
    mp.StoreSettings(load);
    EXPECT_EQ(mp.ValueMode.load(), 0);
    EXPECT_FALSE(mp.MinIsOff || mp.MaxIsOff || mp.OriginIsOff);
    EXPECT_TRUE(mp.VMExpression.IsEmpty());
    EXPECT_TRUE(mp.VMExpressionToValue.IsEmpty());
    EXPECT_EQ(mp.StepCount.GetCurrentValue(), 1);
    EXPECT_EQ(mp.ValueToText(0), ZString("0.00%"));
    EXPECT_EQ(mp.ValueToText(0.6), ZString("60.0%"));
}

TEST(ZMultiParameterTexts, ValueObjectShowsAndParsesThroughTheValueMode)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    SetBanks(mp, {"A", "B", "C", "D"});
    mp.ValueMode = 3;
    ZBoundDouble& value = mp.GetValueParameter().GetValue();
    value.Set(1.0 / 3);
    EXPECT_EQ(mp.GetValueParameter().GetValueText(), ZString("B"));
    EXPECT_EQ(value.FormatPosition(1), ZString("D"));
    EXPECT_TRUE(value.ParseValue(ZString("c")));
    EXPECT_DOUBLE_EQ(value.Get(), 2.0 / 3);
    EXPECT_FALSE(value.ParseValue(ZString("C")));  // no change
    mp.SetMode(ZMultiParameter::kNormal);
    mp.ValueMode = 0;
    EXPECT_TRUE(value.ParseValue(ZString("150")));
    EXPECT_EQ(value.Get(), 1.0);  // clamped
    EXPECT_FALSE(value.ParseValue(ZString("200")));
    EXPECT_EQ(mp.GetValueParameter().GetValueText(), ZString("100.0%"));
}

TEST(ZMultiParameterTexts, NestedConversionsGiveThePlainResult)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    SetBanks(mp, {"A", "B", "C", "D"});
    mp.ValueMode = 3;
    mp.ValueTextGuard = 1;  // a conversion of this multiparameter is running
    EXPECT_EQ(mp.ValueToText(1.0 / 3), ZString("33.3%"));
    mp.ValueTextGuard = 0;
    EXPECT_EQ(mp.ValueToText(1.0 / 3), ZString("B"));
    mp.TextValueGuard = 1;
    EXPECT_EQ(mp.TextToValue(ZString("C")), 0.0);
    mp.TextValueGuard = 0;
    EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("C")), 2.0 / 3);
}

TEST(ZMultiParameterTexts, BothDirectionsRunAtOnceOnTwoThreads)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    mp.ValueMode = 9;
    mp.VMExpression = "{x*100;1}%";
    mp.VMExpressionToValue = "x/100";
    std::thread other(
        [&mp]
        {
            for (int32_t i = 0; i < 200; ++i)
                EXPECT_DOUBLE_EQ(mp.TextToValue(ZString("25")), 0.25);
        });
    for (int32_t i = 0; i < 200; ++i)
        EXPECT_EQ(mp.ValueToText(0.5), ZString("50.0%"));
    other.join();
}

TEST(ZMultiParameterTexts, BankBlendsReadBackAcrossTheCycleAndIgnoreCase)
{
    Rig rig;
    ZMultiParameter& mp = rig.mp();
    SetBanks(mp, {"A", "B", "C", "D"}, true);
    mp.ValueMode = 4;
    const ZString text = mp.ValueToText(0.875);
    EXPECT_EQ(text, ZString("50% D, 50% A"));
    EXPECT_NEAR(mp.TextToValue(text), 0.875, 1e-12);
    EXPECT_NEAR(mp.TextToValue(ZString(" c ")), 0.5, 1e-12);
    EXPECT_NEAR(mp.TextToValue(ZString("3")), 0.5, 1e-12);  // a typed bank number still counts
    // Not neighbours: no blend, but a number (bank 50, clamped).
    EXPECT_NEAR(mp.TextToValue(ZString("50% A, 50% C")), 1.0, 1e-12);
}
