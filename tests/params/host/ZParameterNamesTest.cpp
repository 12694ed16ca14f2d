// Finding parameters by the names older versions stored.
#include "library/core/ZSystem.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using testsupport::TestPlugin;
using testsupport::Utf8;

namespace
{
int gWarnings = 0;
void CountWarning(const ZString&) { ++gWarnings; }

// A plug-in whose rows carry the given full names.
class NamedPlugin : public TestPlugin
{
public:
    explicit NamedPlugin(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            parameters.emplace_back(0, 1, 0);
            parameters.back().SetNames(nullptr, name, "", "");
        }
        for (ZValueParameter& parameter : parameters)
            AddParameter(&parameter, "");
    }
    std::deque<ZValueParameter> parameters;
};

class ZParameterNamesTest : public testsupport::LoggedLibraryTest
{
protected:
    void SetUp() override
    {
        LoggedLibraryTest::SetUp();
        gWarnings = 0;
        SetWarningBoxHook(&CountWarning);
    }
    void TearDown() override
    {
        SetWarningBoxHook(nullptr);
        LoggedLibraryTest::TearDown();
    }
};
}

TEST_F(ZParameterNamesTest, OlderNamesAreConvertedAndLogged)
{
    NamedPlugin plugin({"Dynamics - Enable", "Left Band dB Gain", "MIDI controllers - 7",
                        "Modulators - Mod 12 - Parameter 1 Value", "MultiParameters - Param 5 - Value",
                        "EQ 2 - Frequency", "Legato - Time", "Band 1 - Q", "MIDI note controllers - 3", "Low dB Gain"});
    struct Case
    {
        const char* stored;
        const char* found;
    };
    const Case cases[] = {
        {"Dynamics - Velocity max", "Dynamics - Enable"},
        {"Band (Left) Gain (dB)", "Left Band dB Gain"},
        {"Low Gain (dB)", "Low dB Gain"},
        {"MIDI controllers - Controller 7", "MIDI controllers - 7"},
        {"MIDI note controllers - Note controller 3", "MIDI note controllers - 3"},
        {"LFO 12 - Value", "Modulators - Mod 12 - Parameter 1 Value"},
        {"MultiParameter 5 - Value", "MultiParameters - Param 5 - Value"},
        {"Equalizer band 2 - Frequency", "EQ 2 - Frequency"},
        {"Q", "Band 1 - Q"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        ZString found;
        const int32_t row = plugin.FindParameter(c.stored, &found);
        EXPECT_EQ(Utf8(found), c.found);
        EXPECT_EQ(Utf8(plugin.GetParameterFullName(row)), c.found);
    }
    // A region selection became legato without a log line.
    plugin.GetReplacementLog() = ZString();
    EXPECT_EQ(Utf8(plugin.GetParameterFullName(plugin.FindParameter("Region selection - Time"))), "Legato - Time");
    EXPECT_EQ(Utf8(plugin.GetReplacementLog()), "");
}

TEST_F(ZParameterNamesTest, OneLogLinePerConvertedName)
{
    NamedPlugin plugin({"Dynamics - Enable", "Size"});
    EXPECT_EQ(plugin.FindParameter("Size"), 1);
    EXPECT_EQ(Utf8(plugin.GetReplacementLog()), "");
    EXPECT_EQ(plugin.FindParameter("Dynamics - Velocity max"), 0);
    EXPECT_EQ(Utf8(plugin.GetReplacementLog()), "Dynamics - Velocity max   >>>>   Dynamics - Enable\n");
}

TEST_F(ZParameterNamesTest, SubstringAndSimilarityFallbacks)
{
    NamedPlugin plugin({"Reverb - Early - Size", "Reverb - Late - Decay time", "Output - Gain"});
    EXPECT_EQ(plugin.FindParameter("Late - Decay"), 1);
    plugin.GetReplacementLog() = ZString();
    EXPECT_EQ(plugin.FindParameter("Decay (time) of late reverb"), 1);
    EXPECT_EQ(Utf8(plugin.GetReplacementLog()),
              "Decay (time) of late reverb   >>>>   Reverb - Late - Decay time   (similarity!)\n");
    // A name that no word matches is not found (never row 0).
    plugin.GetReplacementLog() = ZString();
    EXPECT_EQ(plugin.FindParameter("Xylophone"), -1);
    EXPECT_EQ(Utf8(plugin.GetReplacementLog()), "Xylophone   >>>>   \n");
}

TEST_F(ZParameterNamesTest, EmptyNamesAndTablesFindNothing)
{
    NamedPlugin single({"Only"});
    EXPECT_EQ(single.FindParameter(""), -1);
    NamedPlugin empty({});
    EXPECT_EQ(empty.FindParameter("Anything"), -1);
    EXPECT_EQ(empty.FindParameter(""), -1);
}

TEST_F(ZParameterNamesTest, ALeadingBracketEnds)
{
    NamedPlugin plugin({"dB Gain"});
    ZString found;
    // "(dB) Gain": the bracket at the very start is removed with its qualifier moved in front.
    EXPECT_EQ(plugin.FindParameter("(dB) Gain", &found), 0);
    EXPECT_EQ(Utf8(found), "dB Gain");
    EXPECT_EQ(plugin.FindParameter("((x)) (y) Gain (dB)"), 0);
}

TEST_F(ZParameterNamesTest, TheRenameHookIsAskedFirst)
{
    struct Renaming : NamedPlugin
    {
        Renaming() : NamedPlugin({"New name"}) {}
        bool RenameParameter(ZString& name) override
        {
            if (!(name == ZString("Old name")))
                return false;
            name = "New name";
            return true;
        }
    } plugin;
    EXPECT_EQ(plugin.FindParameter("Old name"), 0);
    EXPECT_EQ(Utf8(plugin.GetReplacementLog()), "");
    EXPECT_EQ(gWarnings, 0);
}
