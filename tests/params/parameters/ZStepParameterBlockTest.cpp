#include "library/params/parameters/ZStepParameterBlock.h"

#include "library/params/parameters/ZPresetPieces.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

using testsupport::Utf8;

TEST(ZPowerOfTwoParameter, ShowsAndReadsPowersOfTwo)
{
    ZPowerOfTwoParameter power(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(5), 5, 15));
    EXPECT_EQ(Utf8(power.NormalizedToText(0.5)), "1024");
    ZPowerOfTwoParameter wide(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(0), -4, 20));
    struct Case
    {
        const char* text;
        int32_t exponent;
    };
    // A positive text goes down to the nearest power: 1000 lies between 512 and 1024 and gives 9.
    // Zero and negative texts have no logarithm and come back as the exponents 0 and -3.
    for (const Case& c : {Case{"1", 0}, Case{"1000", 9}, Case{"1024", 10}, Case{"0", 0}, Case{"-3", -3}})
    {
        SCOPED_TRACE(c.text);
        wide.SetNormalized(wide.TextToNormalized(c.text));
        EXPECT_EQ(wide.GetCurrentValue(), c.exponent);
    }
    // A typed value may therefore change when shown again: 1000 becomes exponent 9, which reads
    // 512.
    EXPECT_EQ(Utf8(wide.NormalizedToText(wide.TextToNormalized("1000"))), "512");
    ZPowerOfTwoParameter formatted(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(7), 5, 15));
    formatted.GetValue().SetFormat("{0} samples");
    EXPECT_EQ(Utf8(formatted.GetValueText()), "128 samples");
}

TEST(ZFloatPercentParameter, WorksInSinglePrecision)
{
    ZFloatPercentParameter percent;
    percent.SetNormalized(0.1);
    // Compares exactly with 0.1f: the double 0.1 must be rounded to float when it is stored.
    EXPECT_EQ(percent.GetValue().Get(), 0.1f);
    EXPECT_EQ(Utf8(percent.GetValueText()), "10.0%");
    percent.SetEffectiveNormalized(0.25);
    EXPECT_EQ(percent.GetEffectiveValue(), 0.25f);
    EXPECT_DOUBLE_EQ(percent.TextToNormalized("50"), 0.5);
}

TEST(ZModulatorParameterGroup, FormatsItsMembers)
{
    ZModulatorParameterGroup group;
    EXPECT_EQ(Utf8(group.first.GetValueText()), "0");
    group.second.SetNormalized(1);
    EXPECT_EQ(Utf8(group.second.GetValueText()), "+1");
    // Positive values carry a plus sign, as the second member does above, while zero is shown
    // without one.
    group.offset.SetNormalized(0.75);
    EXPECT_EQ(Utf8(group.offset.GetValueText()), "+6.00");
    EXPECT_EQ(group.offset.GetStoredDouble(), 1.7e308);
}

namespace
{
// One method serves both directions, chosen by IsSaving. A load without the attribute sets 0, not
// the initial 0.25, so a missing value cannot pass for a loaded one.
struct Settings : ZSerializerPresetable
{
    void Store(ZStoreContext& context) override
    {
        contexts.push_back(context.flags);
        if (context.IsSaving())
            context.node->SetAttribute(ZXMLKey("Attack"), ZVariant(attack));
        else
            attack = context.node->HasAttribute(ZXMLKey("Attack")) ? context.node->GetCachedAttribute().ToDouble() : 0;
    }
    double attack = 0.25;
    std::vector<uint8_t> contexts;
};

// Notes each proposed name, then gives the next prepared answer. With no answers left it returns
// false, which stands for the user cancelling.
struct NamingDialog : ZPresetNameDialog
{
    bool AskPresetName(ZString& name, ZString&, ZParameterView*) override
    {
        proposed.push_back(Utf8(name));
        if (answers.empty())
            return false;
        name = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    std::vector<std::string> proposed;
    std::vector<const char*> answers;
};
}

TEST(ZSerializerPresetable, PresetsAreTheSerialiser)
{
    Settings settings;
    ZXMLNode element("preset");
    element.SetAttribute(ZXMLKey("name"), ZVariant("Kept"));
    // The name already on the element is kept, and no dialog is needed for it.
    EXPECT_TRUE(settings.StorePreset(element, 4, nullptr, true, ""));
    EXPECT_EQ(Utf8(element.GetAttributeText(ZXMLKey("name"), "")), "Kept");
    EXPECT_EQ(settings.contexts, std::vector<uint8_t>{ZStoreContext::kSaving});
    // Cleared so that the 0.25 expected next must come from the element.
    settings.attack = 0;
    EXPECT_TRUE(settings.LoadPreset(element));
    EXPECT_EQ(settings.attack, 0.25);
    EXPECT_EQ(settings.contexts.back(), 0);

    NamingDialog dialog;
    SetPresetNameDialog(&dialog);
    // The empty first answer is not accepted as a name, so the dialog is asked again and Bright is
    // taken. The proposal counts from 1: index 4 gives Preset 5.
    dialog.answers = {"", "Bright"};
    ZXMLNode named("preset");
    EXPECT_TRUE(settings.StorePreset(named, 4, nullptr, false, ""));
    EXPECT_EQ(dialog.proposed.front(), "Preset 5");
    EXPECT_EQ(Utf8(named.GetAttributeText(ZXMLKey("name"), "")), "Bright");
    ZXMLNode cancelled("preset");
    // The answers are used up, so the dialog cancels: the store fails and writes nothing to the
    // element.
    EXPECT_FALSE(settings.StorePreset(cancelled, 0, nullptr, false, "Mine"));
    EXPECT_EQ(cancelled.GetAttributeCount(), 0);
    // The dialog is a local object reached through a global pointer, which must be cleared before
    // the object goes away.
    SetPresetNameDialog(nullptr);
    EXPECT_EQ(Utf8(settings.LoadName(cancelled)), "Unnamed preset");
}

TEST(ZPresetManager, SetTargetClearsThePartOnlyOnAChange)
{
    // Counts in a variable outside the manager's scope, so that the deletion made by the manager's
    // own destructor can still be read.
    struct CountedPart : ZPresetManagerPart
    {
        explicit CountedPart(int& deleted) : deleted(deleted) {}
        ~CountedPart() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    int kept = 7;
    {
        ZPresetManager manager;
        EXPECT_EQ(Utf8(manager.GetCaption()), "Presets");
        EXPECT_EQ(Utf8(manager.GetExtension()), "xml");
        // The list refers to the integer without owning it. It lives on the stack, so a manager
        // that deleted its entries would break here.
        manager.GetPointerList().Add(&kept);
        manager.SetTarget(nullptr, "ZADSR", "");
        manager.SetPart(std::make_unique<CountedPart>(deleted));
        // The same target again keeps the part; the new name two lines on deletes it. The part set
        // after that goes with the manager, which makes 2.
        manager.SetTarget(nullptr, "ZADSR", "");
        EXPECT_EQ(deleted, 0);
        manager.SetTarget(nullptr, "Other", "");
        EXPECT_EQ(deleted, 1);
        manager.SetPart(std::make_unique<CountedPart>(deleted));
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(kept, 7);
}
