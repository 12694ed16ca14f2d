// The plug-in base and its host parameter table.
#include "library/params/host/ZAudioPluginBase.h"

#include "library/core/ZSystem.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/params/parameters/ZStepParameterBlock.h"
#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

using testsupport::RecordingAdapter;
using testsupport::TestPlugin;
using testsupport::Utf8;

namespace
{
std::vector<std::string> gWarnings;
void RecordWarning(const ZString& text) { gWarnings.push_back(text.ToUTF8String()); }

class ZParameterTableTest : public testsupport::LoggedLibraryTest
{
protected:
    void SetUp() override
    {
        LoggedLibraryTest::SetUp();
        gWarnings.clear();
        SetWarningBoxHook(&RecordWarning);
    }
    void TearDown() override
    {
        SetWarningBoxHook(nullptr);
        LoggedLibraryTest::TearDown();
    }
};

// A small plug-in: a panel, three values (one hidden from the host) and a switch.
struct Plugin : TestPlugin
{
    Plugin()
    {
        early.InitPanel(this, "Early", "Early", "", false);
        early.SetPanelFlags(uint8_t(early.GetPanelFlags() | ZPanelParameter::kPanelTopLevel));
        size.InitReal(this, "Size", "Size", "");
        hidden.InitReal(this, "Hidden", "Hidden", "");
        hidden.SetFlagBits(ZParameter::kFlagHostVisible, false);
        damping.InitReal(this, "Damping", "Damping", "");
        bypass.InitSwitch(this, "Bypass", "Bypass", "", false, 0, false);
    }
    ZPanelParameter early;
    ZValueParameter hidden{0, 1, 0};
    ZValueParameter size{0, 1, 0.5};
    ZValueParameter damping{0, 1, 0.25};
    ZSwitchParameter bypass;
};

std::vector<std::string> RowNames(ZAudioPluginBase& plugin)
{
    std::vector<std::string> names;
    for (int32_t row = 0; row < plugin.GetParameterCount(); ++row)
        names.push_back(Utf8(plugin.GetParameterFullName(row)));
    return names;
}
}

TEST_F(ZParameterTableTest, PortNames)
{
    TestPlugin plugin;
    EXPECT_EQ(Utf8(plugin.GetInputName(0)), "In");
    EXPECT_EQ(Utf8(plugin.GetOutputName(3)), "Out");
    plugin.SetPortLayout(2, 2, 3);
    EXPECT_EQ(Utf8(plugin.GetInputName(0)), "In");
    EXPECT_EQ(Utf8(plugin.GetInputName(1)), "Sidechain");
    EXPECT_EQ(Utf8(plugin.GetOutputName(2)), "Out 3");
    plugin.SetPortLayout(2, 3, 1);
    EXPECT_EQ(Utf8(plugin.GetInputName(0)), "In 1");
    EXPECT_EQ(Utf8(plugin.GetInputName(2)), "In 3");
}

TEST_F(ZParameterTableTest, RebuildPutsHostVisibleRowsFirstUnderTheirGroupNames)
{
    Plugin plugin;
    plugin.Initialize();
    EXPECT_EQ(RowNames(plugin),
              (std::vector<std::string>{"Early - Size", "Early - Damping", "Early - Bypass", "Early - Hidden"}));
    EXPECT_EQ(plugin.GetHostParameterCount(), 3);
    EXPECT_EQ(plugin.size.GetOwnerRow(), 0);
    EXPECT_EQ(plugin.hidden.GetOwnerRow(), 3);
    EXPECT_TRUE(plugin.size.HasFlag(ZParameter::kFlagBound));
    EXPECT_EQ(plugin.GetRecord(1).GetLastValue(), 0.25);
    // A second rebuild of a filled table does nothing.
    plugin.RebuildParameterList(true);
    EXPECT_EQ(plugin.GetParameterCount(), 4);
}

TEST_F(ZParameterTableTest, FixedOrderKeepsRegistrationOrder)
{
    Plugin plugin;
    plugin.SetOptions(uint8_t(plugin.GetOptions() | ZAudioPluginRoot::kOptionFixedOrder));
    plugin.Initialize();
    EXPECT_EQ(RowNames(plugin),
              (std::vector<std::string>{"Early - Size", "Early - Hidden", "Early - Damping", "Early - Bypass"}));
}

TEST_F(ZParameterTableTest, GroupHeadersChangeThePrefix)
{
    TestPlugin plugin;
    ZPanelParameter top, inner, end;
    ZValueParameter a(0, 1, 0), b(0, 1, 0), c(0, 1, 0);
    top.InitPanel(&plugin, "Reverb", "R", "", false);
    top.SetPanelFlags(ZPanelParameter::kPanelTopLevel);
    a.InitReal(&plugin, "A", "A", "");
    inner.InitPanel(&plugin, "Early", "E", "", false);
    b.InitReal(&plugin, "B", "B", "");
    end.InitPanel(&plugin, "End", "End", "", false);
    end.SetPanelFlags(ZPanelParameter::kPanelTopLevel | ZPanelParameter::kPanelEndOfGroup);
    c.InitReal(&plugin, "C", "C", "");
    plugin.AddParameterGroup(plugin.GetDefinedParameters(), "Module");
    EXPECT_EQ(RowNames(plugin),
              (std::vector<std::string>{"Module - Reverb - A", "Module - Reverb - Early - B", "Module - C"}));
}

TEST_F(ZParameterTableTest, SwitchableHeadersBelongToTheGroupAroundThem)
{
    // Repeated panels: each switch is named once, inside the group that holds it, and the rows it opens are
    // distinct per panel.
    TestPlugin plugin;
    ZPanelParameter first, second, modulation;
    ZValueParameter a(0, 1, 0), b(0, 1, 0), depth(0, 1, 0);
    ZTabParameter tab;
    first.InitPanelSwitch(&plugin, "Late 1", "L1", "", false, true);
    first.SetPanelFlags(uint8_t(first.GetPanelFlags() | ZPanelParameter::kPanelTopLevel));
    a.InitReal(&plugin, "Length", "A", "");
    modulation.InitPanelSwitch(&plugin, "Modulation", "M1", "", false, false);
    depth.InitReal(&plugin, "Depth", "D", "");
    tab.RegisterWithoutKey(&plugin, "LR 2");
    second.InitPanelSwitch(&plugin, "Late 2", "L2", "", false, false);
    second.SetPanelFlags(uint8_t(second.GetPanelFlags() | ZPanelParameter::kPanelTopLevel));
    b.InitReal(&plugin, "Length", "B", "");
    plugin.AddParameterGroup(plugin.GetDefinedParameters(), "Reverb 1");
    EXPECT_EQ(RowNames(plugin),
              (std::vector<std::string>{"Reverb 1 - Late 1", "Reverb 1 - Late 1 - Length",
                                        "Reverb 1 - Late 1 - Modulation", "Reverb 1 - Late 1 - Modulation - Depth",
                                        "Reverb 1 - Late 2", "Reverb 1 - Late 2 - Length"}));
}

TEST_F(ZParameterTableTest, LookupsByObjectAndName)
{
    Plugin plugin;
    plugin.Initialize();
    EXPECT_EQ(plugin.IndexOfParameter(&plugin.damping), 1);
    ZValueParameter stranger(0, 1, 0);
    EXPECT_EQ(plugin.IndexOfParameter(&stranger), -1);
    EXPECT_EQ(plugin.FindParameterIndex("Early - Damping"), 1);
    // Names differing only in case share a bucket but do not match.
    EXPECT_EQ(plugin.LookupParameterName("early - damping"), nullptr);
    EXPECT_TRUE(gWarnings.empty());
    EXPECT_EQ(plugin.FindParameterIndex("Nothing"), -1);
    ASSERT_EQ(gWarnings.size(), 1u);
    EXPECT_EQ(gWarnings[0], "Parameter doesn't exist! Module 'Test', parameter 'Nothing'");
    // An empty name names no row.
    EXPECT_EQ(plugin.FindParameterIndex(""), -1);

    plugin.ClearParameters();
    EXPECT_EQ(plugin.GetParameterCount(), 0);
    EXPECT_EQ(plugin.GetHostParameterCount(), 0);
    EXPECT_EQ(plugin.IndexOfParameter(&plugin.damping), -1);
    plugin.RebuildParameterList(false);
    EXPECT_EQ(plugin.IndexOfParameter(&plugin.damping), 1);
}

// A name is looked up by its 8-bit form whatever its storage: borrowed, copied, wide with characters folded to their
// base letter, and longer than the room kept on the stack.
TEST_F(ZParameterTableTest, LookupsByNamesOfEveryStorage)
{
    const ZString accented(u"Caf\u00e9 \u0100");
    const ZString longName = ZString::FromCString(std::string(300, 'q').c_str());
    struct Named : TestPlugin
    {
        Named(const ZString& accented, const ZString& longName)
        {
            first.InitReal(this, accented, accented, "");
            second.InitReal(this, longName, longName, "");
            third.InitReal(this, "Size", "Size", "");
        }
        ZValueParameter first{0, 1, 0};
        ZValueParameter second{0, 1, 0};
        ZValueParameter third{0, 1, 0};
    } plugin(accented, longName);
    plugin.Initialize();
    struct Case
    {
        ZString name;
        int32_t row;
    };
    const Case cases[] = {
        {accented, 0},
        {ZString::FromCString("Caf\xe9 A"), 0},
        {ZString(u"Caf\u00e9 \u0104"), 0},
        {ZString(u"Caf\u00e9 \u0101"), -1},
        {longName, 1},
        {ZString::FromCString((std::string(300, 'q') + "q").c_str()), -1},
        {ZString("Size"), 2},
        {ZString(u"Size"), 2},
        {ZString::FromCString("Siz"), -1},
    };
    for (const Case& c : cases)
    {
        const int32_t* found = plugin.LookupParameterName(c.name);
        EXPECT_EQ(found != nullptr ? *found : -1, c.row) << Utf8(c.name);
    }
}

// Without an adapter the rows leave their parameters' value changes alone (the base would do nothing with them);
// an adapter attached to the built table, or present when it is built, has every row listening to them.
TEST_F(ZParameterTableTest, RowsHearValueChangesOnlyWithAnAdapter)
{
    const auto listening = [](ZAudioPluginBase& plugin, bool toValues)
    {
        int32_t count = 0;
        for (int32_t row = 0; row < plugin.GetParameterCount(); ++row)
        {
            ZAudioPluginBase::Parameter& record = plugin.GetRecord(row);
            count += record.IsWatching(toValues ? static_cast<ZEvent*>(&record.parameter->GetValueChangedEvent())
                                                : static_cast<ZEvent*>(&record.parameter->GetGestureEvent()))
                         ? 1
                         : 0;
        }
        return count;
    };
    Plugin alone;
    alone.Initialize();
    const int32_t rows = alone.GetParameterCount();
    ASSERT_GT(rows, 0);
    EXPECT_EQ(listening(alone, false), rows);
    EXPECT_EQ(listening(alone, true), 0);
    // Moved without an adapter (a module, or a load before the host came): an attaching adapter starts from the
    // values as they are.
    alone.size.SetNormalized(0.8);
    {
        RecordingAdapter late(alone);
        EXPECT_EQ(listening(alone, true), rows);
        EXPECT_EQ(alone.GetRecord(alone.IndexOfParameter(&alone.size)).GetLastValue(), 0.8);
    }
    Plugin attached;
    RecordingAdapter first(attached);
    attached.Initialize();
    EXPECT_EQ(listening(attached, true), rows);
}

TEST_F(ZParameterTableTest, MissingNamesTryBandOne)
{
    TestPlugin plugin;
    ZValueParameter gain(0, 1, 0);
    gain.InitReal(&plugin, "Band 1 Gain", "G", "");
    plugin.Initialize();
    EXPECT_EQ(plugin.FindParameterIndex("Gain"), 0);
    EXPECT_EQ(gWarnings.size(), 1u);
}

TEST_F(ZParameterTableTest, EmptyTableIndexesHaveNoBuckets)
{
    ZParameterNameIndex names;
    names.Build(0);
    EXPECT_EQ(names.GetBucketCount(), 0);
    EXPECT_EQ(names.Find("x"), nullptr);
    names.Insert("x", 3);
    EXPECT_EQ(names.GetBucketCount(), 32);
    ASSERT_NE(names.Find("x"), nullptr);
    EXPECT_EQ(*names.Find("x"), 3);
    for (int rows : {1, 2, 3, 5, 8})
    {
        names.Build(rows);
        EXPECT_EQ(names.GetBucketCount(), rows <= 2 ? rows : rows <= 4 ? 4 : 8);
    }
    // Case only, on both sides of an eight-byte step and in the bytes after the last one.
    const std::pair<const char*, const char*> sameHash[] = {
        {"ABC", "abc"},
        {"Modular 1 - Deepverb 2 - Early Time", "mODULAR 1 - deepverb 2 - early time"},
        {"@[`{Zz\xC1\xE1", "@[`{zZ\xC1\xE1"}};
    for (const auto& [a, b] : sameHash)
        EXPECT_EQ(HashParameterName(a), HashParameterName(b)) << a;
    // The characters beside the letters are not folded onto them.
    for (const auto& [a, b] : {std::pair{"@", "`"}, std::pair{"[", "{"}, std::pair{"\xC1", "\xE1"}})
        EXPECT_NE(HashParameterName(a), HashParameterName(b)) << a;
}

// A whole table indexed at once finds the row the inserts of rows 0, 1, ... find, duplicate names (and names
// differing only in case) included, at several sizes; absent names stay absent.
TEST_F(ZParameterTableTest, NameIndexAssignedAtOnceFindsAsRowByRowInserts)
{
    std::mt19937 random(11);
    for (int32_t rows : {1, 2, 7, 64, 300, 1000})
    {
        std::vector<std::string> names;
        for (int32_t row = 0; row < rows; ++row)
        {
            std::string name = "Modular 1 - ";
            const int32_t length = int32_t(random() % 4);
            for (int32_t i = 0; i < length; ++i)
                name += "aAbB"[random() % 4];
            names.push_back(name);
        }
        ZParameterNameIndex inserted;
        inserted.Build(rows);
        for (int32_t row = 0; row < rows; ++row)
            inserted.Insert(names[size_t(row)].c_str(), row);
        ZParameterNameIndex assigned;
        assigned.Assign(rows, [&](int32_t row) { return names[size_t(row)].c_str(); });
        EXPECT_EQ(assigned.GetEntryCount(), rows);
        EXPECT_EQ(assigned.GetBucketCount(), inserted.GetBucketCount());
        for (const std::string& name : names)
        {
            const int32_t* a = assigned.Find(name.c_str());
            const int32_t* b = inserted.Find(name.c_str());
            ASSERT_NE(a, nullptr) << name;
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(*a, *b) << name << " " << rows;
            EXPECT_EQ(names[size_t(*a)], name);
        }
        for (const char* absent : {"", "Modular 1", "Modular 1 - c", "Modular 1 - aaaaa"})
            EXPECT_EQ(assigned.Find(absent), nullptr) << absent;
    }
}

// A large table named as the one indexed before it (in other storage, which is scribbled over and freed first)
// finds as row-by-row inserts of its own names do; so does one that differs in one name, in a swap of two rows
// or in its row count, which must not take the earlier table's layout.
TEST_F(ZParameterTableTest, NameIndexOfATableNamedAsTheLastFindsItsOwnNames)
{
    const int32_t rows = ZParameterNameIndex::kRememberedRows + 37;
    std::mt19937 random(5);
    std::vector<std::string> first;
    for (int32_t row = 0; row < rows; ++row)
    {
        std::string name = "Modular 1 - Deepverb " + std::to_string(row % 5) + " - ";
        const int32_t length = int32_t(random() % 5);
        for (int32_t i = 0; i < length; ++i)
            name += "aAbB"[random() % 4];
        first.push_back(name);
    }
    enum class Change
    {
        kNone,
        kMiddleName,
        kLastName,
        kSwap,
        kOneMore,
        kOneFewer
    };
    for (const Change change :
         {Change::kNone, Change::kMiddleName, Change::kLastName, Change::kSwap, Change::kOneMore, Change::kOneFewer})
    {
        auto earlier = std::make_unique<std::vector<std::string>>(first);
        {
            ZParameterNameIndex index;
            index.Assign(rows, [&](int32_t row) { return (*earlier)[size_t(row)].c_str(); });
        }
        std::vector<std::string> names = first;
        if (change == Change::kMiddleName)
            names[size_t(rows / 2)] = "Modular 1 - Changed";
        else if (change == Change::kLastName)
            names.back() += "b";
        else if (change == Change::kSwap)
            std::swap(names[3], names[size_t(rows - 3)]);
        else if (change == Change::kOneMore)
            names.push_back("Modular 1 - Added");
        else if (change == Change::kOneFewer)
            names.pop_back();
        for (std::string& name : *earlier)
            std::fill(name.begin(), name.end(), 'x');
        earlier.reset();
        const int32_t count = int32_t(names.size());
        ZParameterNameIndex assigned;
        assigned.Assign(count, [&](int32_t row) { return names[size_t(row)].c_str(); });
        ZParameterNameIndex inserted;
        inserted.Build(count);
        for (int32_t row = 0; row < count; ++row)
            inserted.Insert(names[size_t(row)].c_str(), row);
        EXPECT_EQ(assigned.GetEntryCount(), count);
        EXPECT_EQ(assigned.GetBucketCount(), inserted.GetBucketCount());
        for (int32_t row = 0; row < count; ++row)
        {
            const int32_t* a = assigned.Find(names[size_t(row)].c_str());
            const int32_t* b = inserted.Find(names[size_t(row)].c_str());
            ASSERT_NE(a, nullptr) << names[size_t(row)] << " " << int(change);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(*a, *b) << names[size_t(row)] << " " << int(change);
        }
        for (const std::string& name : first)
            EXPECT_EQ(assigned.Find(name.c_str()) == nullptr, inserted.Find(name.c_str()) == nullptr) << name;
        EXPECT_EQ(assigned.Find(std::string(first[0].size(), 'x').c_str()), nullptr);
    }
}

// The hash is its definition at every length and byte: eight bytes a step, each of 'A'..'Z' lowered, the last
// bytes zero-extended to a word, whichever steps the implementation takes (names of up to 200 bytes, at several
// offsets of their storage).
TEST_F(ZParameterTableTest, NameHashIsItsDefinitionAtEveryLength)
{
    const auto reference = [](const std::string& name)
    {
        uint64_t h = 0x243F6A8885A308D3ull ^ name.size();
        for (size_t at = 0; at < name.size(); at += 8)
        {
            uint64_t word = 0;
            for (size_t b = 0; b < 8 && at + b < name.size(); ++b)
            {
                uint8_t c = uint8_t(name[at + b]);
                if (c >= 'A' && c <= 'Z')
                    c = uint8_t(c + 32);
                word |= uint64_t(c) << (8 * b);
            }
            h = (h ^ word) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        h *= 0xBF58476D1CE4E5B9ull;
        return uint32_t(h ^ (h >> 32));
    };
    std::mt19937 random(7);
    const std::string alphabet = "AZaz@[`{ -019MmQq\x80\xC1\xE1\xFF";
    std::vector<char> storage(256 + 16);
    for (size_t length = 0; length <= 200; ++length)
        for (int round = 0; round < 4; ++round)
        {
            std::string name;
            for (size_t i = 0; i < length; ++i)
                name += round == 0 ? alphabet[random() % alphabet.size()] : char(1 + random() % 255);
            const size_t offset = size_t(round) * 5 % 16;
            std::memcpy(storage.data() + offset, name.c_str(), length + 1);
            EXPECT_EQ(HashParameterName(storage.data() + offset), reference(name)) << length << " " << round;
        }
}

TEST_F(ZParameterTableTest, AliasesOptionsAndOwners)
{
    TestPlugin host("Host");
    TestPlugin module("Module");
    ZValueParameter moduleGain(0, 1, 0);
    moduleGain.InitReal(&module, "Gain", "Gain", "");
    host.AddParameter(&moduleGain, "Module");
    EXPECT_EQ(moduleGain.GetOwner(), &module);
    ZAudioPluginBase::Parameter& alias = host.AddParameterAlias(host.GetRecord(0), "Link");
    EXPECT_TRUE(alias.alias);
    EXPECT_EQ(Utf8(host.GetParameterFullName(1)), "Link - Module - Gain");
    // Rows of another plug-in's parameter and their aliases belong to the table that holds them.
    EXPECT_EQ(host.GetRecord(0).GetOwner(), &host);
    EXPECT_EQ(alias.GetOwner(), &host);

    ZValueParameter limited(0, 1, 0);
    limited.SetNames(nullptr, "Limited", "", "");
    host.AddParameterWithOptions(&limited, "", 24, 0, true);
    EXPECT_EQ(limited.GetNameLengthLimit(), 24);
    EXPECT_FALSE(limited.HasFlag(ZParameter::kFlagHostVisible));
    host.AddParameterWithOptions(&limited, "", 8, -1, true);
    EXPECT_EQ(limited.GetNameLengthLimit(), 24);
    EXPECT_FALSE(limited.HasFlag(ZParameter::kFlagHostVisible));
    host.AddParameterWithOptions(&limited, "", 8, 1, false);
    EXPECT_EQ(limited.GetNameLengthLimit(), 8);
    EXPECT_TRUE(limited.HasFlag(ZParameter::kFlagHostVisible));
    EXPECT_EQ(limited.GetOwner(), &host);
}

// After a rebuild a row knows whether its parameter is one the table defines: rows of its own definitions do,
// rows it adds for another plug-in's parameters and aliases of them do not, however many parameters there are.
TEST_F(ZParameterTableTest, RowsKnowWhetherTheTableDefinesTheirParameter)
{
    struct Host : TestPlugin
    {
        Host(int32_t own, TestPlugin& module) : TestPlugin("Host"), module_(module)
        {
            for (int32_t i = 0; i < own; ++i)
            {
                parameters.push_back(std::make_unique<ZValueParameter>(0, 1, 0));
                const ZString name = ZString("Own ") + ZString::FromInteger(i);
                parameters.back()->InitReal(this, name, name, "");
            }
        }
        void NameParameters() override
        {
            TestPlugin::NameParameters();
            for (int32_t row = 0; row < module_.GetParameterCount(); ++row)
            {
                AddParameter(module_.GetParameter(row), "Module");
                AddParameterAlias(module_.GetRecord(row), "Link");
            }
        }
        TestPlugin& module_;
        std::vector<std::unique_ptr<ZValueParameter>> parameters;
    };
    for (const int32_t own : {0, 1, 7, 300, 1500})
    {
        SCOPED_TRACE(own);
        TestPlugin module("Module");
        std::vector<std::unique_ptr<ZValueParameter>> foreign;
        for (int32_t i = 0; i < 5; ++i)
        {
            foreign.push_back(std::make_unique<ZValueParameter>(0, 1, 0));
            const ZString name = ZString("Foreign ") + ZString::FromInteger(i);
            foreign.back()->InitReal(&module, name, name, "");
        }
        module.Initialize();
        Host host(own, module);
        host.Initialize();
        ASSERT_EQ(host.GetParameterCount(), own + 2 * module.GetParameterCount());
        int32_t defined = 0;
        for (int32_t row = 0; row < host.GetParameterCount(); ++row)
        {
            const ZAudioPluginBase::Parameter& record = host.GetRecord(row);
            bool expected = false;
            for (const auto& parameter : host.parameters)
                expected = expected || record.parameter == parameter.get();
            EXPECT_EQ(record.defined, expected) << row;
            defined += record.defined ? 1 : 0;
        }
        EXPECT_EQ(defined, own);
    }
}

// A host whose alias rows are its modules' rows leaves their effective values to the modules' set-ups, which
// follow its own; its other rows it commits itself.
TEST_F(ZParameterTableTest, AliasRowsOfModulesAreCommittedByTheModules)
{
    struct Host : TestPlugin
    {
        Host() : TestPlugin("Host") { SetAliasRowsSetUpByModules(true); }
    };
    Host host;
    TestPlugin module("Module");
    ZValueParameter gain(0, 1, 0), own(0, 1, 0);
    gain.InitReal(&module, "Gain", "Gain", "");
    own.InitReal(&host, "Own", "Own", "");
    module.AddParameter(&gain, "");
    host.AddParameterAlias(module.GetRecord(0), "Module");
    host.AddParameter(&own, "");
    gain.SetNormalized(0.75);
    own.SetNormalized(0.5);
    host.Setup_Locked();
    EXPECT_EQ(gain.GetEffectiveValue(), 0.0);
    EXPECT_EQ(own.GetEffectiveValue(), 0.5);
    module.Setup_Locked();
    EXPECT_EQ(gain.GetEffectiveValue(), 0.75);
}

// A set-up commits the rows the table holds at the time: each change of the table (rows added, a rebuild, the
// table cleared, the alias rule) is seen by the set-up after it, never the rows of an earlier one.
TEST_F(ZParameterTableTest, SetUpCommitsTheRowsOfTheTableAsItIsNow)
{
    struct Hosting : Plugin
    {
        using ZAudioPluginBase::SetAliasRowsSetUpByModules;
    };
    Hosting plugin;
    TestPlugin module("Module");
    ZValueParameter extra(0, 1, 0), aliased(0, 1, 0);
    extra.InitReal(&module, "Extra", "Extra", "");
    aliased.InitReal(&module, "Aliased", "Aliased", "");
    module.AddParameter(&aliased, "");
    const auto moveAndSetUp = [&](double to)
    {
        for (ZValueParameter* p : {&plugin.size, &extra, &aliased})
            p->SetNormalized(to);
        // The first set-up of a table walks its rows, the second its packed lists: both commit the same.
        plugin.Setup_Locked();
        plugin.Setup_Locked();
    };
    struct Step
    {
        const char* what;
        void (*change)(Hosting&, ZValueParameter&, TestPlugin&);
        double to, size, extra, aliased;  // the value all three move to, then the effective values expected
    };
    const Step steps[] = {
        {"defined rows only", [](Hosting& p, ZValueParameter&, TestPlugin&) { p.Initialize(); }, 0.1, 0.1, 0, 0},
        {"a row added", [](Hosting& p, ZValueParameter& e, TestPlugin&) { p.AddParameter(&e, ""); }, 0.2, 0.2, 0.2, 0},
        {"an alias row added",
         [](Hosting& p, ZValueParameter&, TestPlugin& m) { p.AddParameterAlias(m.GetRecord(0), "Module"); }, 0.3, 0.3,
         0.3, 0.3},
        {"alias rows left to the modules",
         [](Hosting& p, ZValueParameter&, TestPlugin&) { p.SetAliasRowsSetUpByModules(true); }, 0.4, 0.4, 0.4, 0.3},
        {"defined rows left to the host",
         [](Hosting& p, ZValueParameter&, TestPlugin&) { p.SetRowsCommittedByHost(true); }, 0.5, 0.4, 0.5, 0.3},
        {"the table cleared", [](Hosting& p, ZValueParameter&, TestPlugin&) { p.ClearParameters(); }, 0.6, 0.4, 0.5,
         0.3},
        {"the table rebuilt",
         [](Hosting& p, ZValueParameter&, TestPlugin&)
         {
             p.SetRowsCommittedByHost(false);
             p.Initialize();
         },
         0.7, 0.7, 0.5, 0.3},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change(plugin, extra, module);
        moveAndSetUp(step.to);
        EXPECT_DOUBLE_EQ(plugin.size.GetEffectiveValue(), step.size);
        EXPECT_DOUBLE_EQ(extra.GetEffectiveValue(), step.extra);
        EXPECT_DOUBLE_EQ(aliased.GetEffectiveValue(), step.aliased);
    }
}

// The rows' last values taken from their values: every row of the table as it is now, also after rows were added
// and after a rebuild.
TEST_F(ZParameterTableTest, LastValuesAreTakenForEveryRowOfTheTableAsItIsNow)
{
    Plugin plugin;
    TestPlugin module("Module");
    ZValueParameter extra(0, 1, 0);
    extra.InitReal(&module, "Extra", "Extra", "");
    const auto expectLastValues = [&](int32_t rows)
    {
        ASSERT_EQ(plugin.GetParameterCount(), rows);
        for (int32_t row = 0; row < rows; ++row)
            EXPECT_EQ(plugin.GetRecord(row).GetLastValue(), plugin.GetRecord(row).parameter->GetNormalized())
                << Utf8(plugin.GetParameterFullName(row));
    };
    plugin.Initialize();
    plugin.size.SetNormalized(0.3);
    plugin.SetLastValuesToValues();
    expectLastValues(4);
    plugin.AddParameter(&extra, "");
    plugin.size.SetNormalized(0.6);
    extra.SetNormalized(0.7);
    plugin.SetLastValuesToValues();
    expectLastValues(5);
    plugin.ClearParameters();
    plugin.SetLastValuesToValues();
    expectLastValues(0);
    plugin.Initialize();
    plugin.damping.SetNormalized(0.9);
    plugin.SetLastValuesToValues();
    expectLastValues(4);
}

// A last value is written only where it differs from the value in its bits: a moved value, and a zero that changed
// its sign, are taken; equal ones stay as they are (no row's line is written for nothing).
TEST_F(ZParameterTableTest, LastValuesTakeEveryValueThatDiffersInItsBits)
{
    struct Fixed : ZParameter
    {
        double GetNormalized() const override { return value; }
        double value = 0;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double last, value;
    };
    const Case cases[] = {{0.25, 0.25}, {0.25, 0.75}, {0.0, -0.0}, {-0.0, 0.0}, {nan, nan}, {nan, 0.5}, {1.0, nan}};
    constexpr size_t kCases = sizeof(cases) / sizeof(cases[0]);
    TestPlugin plugin;
    Fixed rows[kCases];
    for (size_t i = 0; i < kCases; ++i)
    {
        rows[i].SetNames(nullptr, ZString("Row ") + ZString::FromInteger(int64_t(i)), "", "");
        plugin.AddParameter(&rows[i], "");
    }
    // Twice: the first walk makes the packed list, the second walks it.
    for (int32_t walk = 0; walk < 2; ++walk)
    {
        for (size_t i = 0; i < kCases; ++i)
        {
            plugin.GetRecord(int32_t(i)).SetLastValue(cases[i].last);
            rows[i].value = cases[i].value;
        }
        plugin.SetLastValuesToValues();
        for (size_t i = 0; i < kCases; ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(plugin.GetRecord(int32_t(i)).GetLastValue()),
                      std::bit_cast<uint64_t>(cases[i].value))
                << "walk " << walk << ", case " << i;
    }
}

// Every row keeps a last value of its own, also where the rows fill several blocks (their last values lie together
// after each block's rows): the walk over the packed list takes each row's value, and a value that moves afterwards
// still reaches the host and becomes its row's last value, no other row's.
TEST_F(ZParameterTableTest, EveryRowKeepsItsOwnLastValueAndAMovedValueStillReachesTheHost)
{
    constexpr int32_t kRows = 1100;  // four blocks of rows
    TestPlugin plugin;
    std::vector<std::unique_ptr<ZValueParameter>> values;
    for (int32_t i = 0; i < kRows; ++i)
    {
        values.push_back(std::make_unique<ZValueParameter>(0, 1, 0));
        const ZString name = ZString("Value ") + ZString::FromInteger(i);
        values.back()->InitReal(&plugin, name, name, "");
    }
    plugin.Initialize();
    plugin.GetUndoSuppression() = 0;
    RecordingAdapter adapter(plugin);
    ASSERT_EQ(plugin.GetParameterCount(), kRows);
    const auto expectLastValues = [&]
    {
        for (int32_t row = 0; row < kRows; ++row)
        {
            ASSERT_EQ(plugin.GetRecord(row).GetLastValue(), plugin.GetRecord(row).parameter->GetNormalized()) << row;
            // Found from the row's block, as its last value is.
            ASSERT_EQ(plugin.GetRecord(row).GetOwner(), &plugin) << row;
        }
    };
    // Twice: the first walk makes the packed list, the second walks it.
    for (int32_t walk = 0; walk < 2; ++walk)
    {
        for (int32_t i = 0; i < kRows; ++i)
            values[size_t(i)]->SetNormalized(double(i + 1 + walk) / double(kRows + 2));
        plugin.SetLastValuesToValues();
        expectLastValues();
    }
    for (const int32_t i : {0, 339, 340, 679, 680, 1019, 1020, kRows - 1})
    {
        SCOPED_TRACE(i);
        ZValueParameter& moved = *values[size_t(i)];
        const int32_t row = plugin.IndexOfParameter(&moved);
        adapter.calls.clear();
        adapter.values.clear();
        // An equal value tells the host nothing; a moved one is sent and taken as the row's last value.
        moved.SetValueNotify(true, false, true);
        EXPECT_TRUE(adapter.values.empty());
        moved.SetNormalized(0.995);
        moved.SetValueNotify(true, false, true);
        ASSERT_EQ(adapter.values, std::vector<double>{moved.GetNormalized()});
        EXPECT_NE(std::find(adapter.calls.begin(), adapter.calls.end(), "set " + std::to_string(row)),
                  adapter.calls.end());
        EXPECT_EQ(plugin.GetRecord(row).GetLastValue(), moved.GetNormalized());
        expectLastValues();
        adapter.EndAllGestures();
    }
    plugin.SetLastValuesToValues();
    expectLastValues();
}

namespace
{
// A kind of its own (tables share names with tables of their kind): count values named stem + number.
struct NamedAlikePlugin : TestPlugin
{
    NamedAlikePlugin(int32_t count, const char* stem)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            values.push_back(std::make_unique<ZValueParameter>(0, 1, 0));
            const ZString name = ZString::FromCString(stem) + ZString::FromInteger(i);
            values.back()->InitReal(this, name, name, "");
        }
    }
    std::vector<std::unique_ptr<ZValueParameter>> values;
};

std::vector<std::string> NumberedNames(const char* stem, int32_t count)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        names.push_back(stem + std::to_string(i));
    return names;
}
}  // namespace

// Tables of one kind named alike point their rows at one copy of the names, which outlives the table that made it;
// a table named otherwise keeps texts of its own where its names differ, and a longer naming is kept for later ones.
TEST_F(ZParameterTableTest, TablesOfAKindNamedAlikeShareTheNamesTexts)
{
    auto first = std::make_unique<NamedAlikePlugin>(400, "Value ");
    first->Initialize();
    NamedAlikePlugin second(400, "Value ");
    second.Initialize();
    ASSERT_EQ(second.GetParameterCount(), 400);
    for (int32_t row = 0; row < 400; ++row)
        ASSERT_EQ(second.GetRecord(row).name, first->GetRecord(row).name) << row;

    NamedAlikePlugin other(400, "Other ");
    other.Initialize();
    EXPECT_EQ(RowNames(other), NumberedNames("Other ", 400));
    EXPECT_NE(other.GetRecord(0).name, first->GetRecord(0).name);

    first.reset();
    EXPECT_EQ(RowNames(second), NumberedNames("Value ", 400));

    // The longer naming is kept in copies of its own: the table that made it may go first.
    auto longer = std::make_unique<NamedAlikePlugin>(700, "Value ");
    longer->Initialize();
    EXPECT_EQ(longer->GetRecord(0).name, second.GetRecord(0).name);
    longer.reset();
    NamedAlikePlugin after(700, "Value ");
    after.Initialize();
    NamedAlikePlugin again(700, "Value ");
    again.Initialize();
    EXPECT_EQ(RowNames(after), NumberedNames("Value ", 700));
    for (const int32_t row : {0, 399, 400, 699})
        EXPECT_EQ(again.GetRecord(row).name, after.GetRecord(row).name) << row;

    // A table named again keeps its names (its rows kept or named anew) through the load's rebuild.
    ZAudioPluginBase::ZDetachedRows kept = after.DetachParameterRows();
    EXPECT_TRUE(after.RebuildParameterListKeeping(kept));
    EXPECT_EQ(RowNames(after), NumberedNames("Value ", 700));
    after.ClearParameters();
    after.RebuildParameterList(false);
    EXPECT_EQ(RowNames(after), NumberedNames("Value ", 700));
}

namespace
{
// A kind of its own for the race below.
struct RacedNamesPlugin : NamedAlikePlugin
{
    RacedNamesPlugin() : NamedAlikePlugin(300, "Raced ") {}
};
}  // namespace

// Instances of one kind named on two threads at once: each table's rows carry their own names, whichever naming
// came first and kept its names for the others.
TEST_F(ZParameterTableTest, RaceTablesOfAKindNamedOnTwoThreadsKeepTheirNames)
{
    const std::vector<std::string> expected = NumberedNames("Raced ", 300);
    std::vector<std::vector<std::string>> seen(2);
    const auto name = [&](int32_t side)
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            RacedNamesPlugin plugin;
            plugin.Initialize();
            seen[size_t(side)] = RowNames(plugin);
            if (seen[size_t(side)] != expected)
                return;
        }
    };
    std::thread other(name, 1);
    name(0);
    other.join();
    EXPECT_EQ(seen[0], expected);
    EXPECT_EQ(seen[1], expected);
}

namespace
{
// Numbers in static storage, lent to parameters that live in blocks of 64 MB (mapped apart from the program's
// data): the packed walks keep a row's lines as offsets from its parameter, and these lie beyond their reach.
ZBoundDouble gFarNumbers[] = {{ZValueBinding<double>(0.0), 0.0, 1.0}, {ZValueBinding<double>(0.0), 0.0, 1.0}};
struct FarRow
{
    FarRow(ZBoundDouble& number) : parameter(ZValueParameter::LentValue{number}) {}
    unsigned char room[64 << 20];  // never touched
    ZValueParameter parameter;
};
}  // namespace

// Plain rows whose value objects lie beside them and far from them: both walks of the packed lists take each row's
// own position and commit its own value (a far value object read at a cut offset reads another's memory).
TEST_F(ZParameterTableTest, PackedWalksReadRowsWhoseValueObjectsLieFarFromThem)
{
    TestPlugin plugin;
    std::vector<std::unique_ptr<FarRow>> far;
    std::vector<std::unique_ptr<ZValueParameter>> near;
    std::vector<ZValueParameter*> rows;
    for (ZBoundDouble& number : gFarNumbers)
    {
        far.push_back(std::make_unique<FarRow>(number));
        rows.push_back(&far.back()->parameter);
        near.push_back(std::make_unique<ZValueParameter>(0, 1, 0));
        rows.push_back(near.back().get());
    }
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const ZString name = ZString("Row ") + ZString::FromInteger(int64_t(i));
        rows[i]->InitReal(&plugin, name, name, "");
    }
    plugin.Initialize();
    ASSERT_EQ(plugin.GetParameterCount(), int32_t(rows.size()));
    // Twice: the first walk makes the packed lists, the later ones walk them.
    for (int32_t walk = 0; walk < 3; ++walk)
    {
        SCOPED_TRACE(walk);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->SetNormalized(double(i + 1 + walk) / 16.0);
        plugin.Setup_Locked();
        plugin.SetLastValuesToValues();
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const int32_t row = plugin.IndexOfParameter(rows[i]);
            EXPECT_EQ(plugin.GetRecord(row).GetLastValue(), double(i + 1 + walk) / 16.0) << i;
            EXPECT_EQ(rows[i]->GetEffectiveValue(), double(i + 1 + walk) / 16.0) << i;
        }
    }
}

namespace
{
// Standard classes that read or commit their own way: the walks must call theirs.
struct OwnReading : ZPercentParameter
{
    double GetNormalized() const override { return 0.125; }
};
struct OwnCommit : ZTimeParameter
{
    OwnCommit() : ZTimeParameter(std::make_unique<ZBoundDouble>(ZValueBinding<double>(0.0), 0.0, 1.0)) {}
    void CommitEffective() override
    {
        ++commits;
        StoreEffective(0.5);
    }
    int32_t commits = 0;
};
struct DerivedOnly : ZPercentParameter
{
};
struct SwitchWithCommit : ZSwitchParameter
{
    void CommitEffective() override { ++commits; }
    int32_t commits = 0;
};
}  // namespace

// The plain value parameters are those of the standard classes themselves, never a class derived from one (which
// may read or commit its own way), nor another kind.
TEST_F(ZParameterTableTest, PlainValueParametersAreTheStandardClassesThemselves)
{
    const auto value = [] { return std::make_unique<ZBoundDouble>(ZValueBinding<double>(0.0), 0.0, 1.0); };
    ZValueParameter plainValue(0, 1, 0);
    ZPercentParameter percent;
    ZTimeParameter time(value());
    ZDecibelParameter decibels(value());
    ZPanParameter pan(value());
    ZLogFrequencyParameter logFrequency(value());
    for (ZValueParameter* plain :
         std::initializer_list<ZValueParameter*>{&plainValue, &percent, &time, &decibels, &pan, &logFrequency})
        EXPECT_EQ(ZPlainValueParameter(*plain), plain) << typeid(*plain).name();
    OwnReading reading;
    OwnCommit commit;
    DerivedOnly derived;
    ZSwitchParameter onOff;
    for (ZParameter* other :
         std::initializer_list<ZParameter*>{&reading, &commit, &derived, static_cast<ZParameter*>(&onOff)})
        EXPECT_EQ(ZPlainValueParameter(*other), nullptr) << typeid(*other).name();
}

// The rows whose commit does nothing are the integer, list, switch and panel parameters of exactly those classes;
// a class derived from one may commit.
TEST_F(ZParameterTableTest, RowsThatCommitNothingAreThoseOfTheStandardClassesThemselves)
{
    ZIntegerParameter integer;
    ZListParameter list;
    ZSwitchParameter onOff;
    ZPanelParameter panel;
    for (const ZParameter* none : std::initializer_list<const ZParameter*>{&integer, &list, &onOff, &panel})
        EXPECT_TRUE(ZCommitsNothing(*none)) << typeid(*none).name();
    SwitchWithCommit committing;
    ZValueParameter value(0, 1, 0);
    for (const ZParameter* other : std::initializer_list<const ZParameter*>{&committing, &value})
        EXPECT_FALSE(ZCommitsNothing(*other)) << typeid(*other).name();
}

// The walks over the packed lists take a plain row's position and commit it without its virtual calls, and still
// call a derived class's own: the last values and the effective values are what the parameters' own calls give.
TEST_F(ZParameterTableTest, WalksCallTheParametersOwnReadsAndCommitsWhereTheyHaveThem)
{
    TestPlugin plugin;
    ZValueParameter plainValue(0, 2, 0);
    ZPercentParameter percent;
    OwnReading reading;
    OwnCommit commit;
    DerivedOnly derived;
    ZSwitchParameter onOff;
    SwitchWithCommit committingSwitch;
    ZValueParameter* const rows[] = {&plainValue, &percent, &reading, &commit, &derived};
    for (ZValueParameter* row : rows)
    {
        row->SetNames(nullptr, ZString(typeid(*row).name()), "", "");
        plugin.AddParameter(row, "");
    }
    for (ZParameter* row : std::initializer_list<ZParameter*>{&onOff, &committingSwitch})
    {
        row->SetNames(nullptr, ZString(typeid(*row).name()), "", "");
        plugin.AddParameter(row, "");
    }
    // The first set-up walks the rows themselves, the next ones the packed lists; the last values make theirs.
    for (int32_t round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < std::size(rows); ++i)
            rows[i]->SetNormalized(0.1 * double(round + 1) + 0.05 * double(i));
        plugin.Setup_Locked();
        plugin.SetLastValuesToValues();
        for (int32_t row = 0; row < int32_t(std::size(rows)); ++row)
        {
            const auto& parameter = static_cast<const ZValueParameter&>(*plugin.GetRecord(row).parameter);
            EXPECT_EQ(plugin.GetRecord(row).GetLastValue(), parameter.GetNormalized()) << row;
            EXPECT_EQ(parameter.GetEffectiveValue(), &parameter == &commit ? 0.5 : parameter.GetCurrentValue()) << row;
        }
        EXPECT_EQ(commit.commits, round + 1);
        EXPECT_EQ(committingSwitch.commits, round + 1);
        for (ZParameter* row : std::initializer_list<ZParameter*>{&onOff, &committingSwitch})
            EXPECT_EQ(plugin.GetRecord(plugin.IndexOfParameter(row)).GetLastValue(), row->GetNormalized());
        EXPECT_EQ(plugin.GetRecord(plugin.IndexOfParameter(&reading)).GetLastValue(), 0.125);
    }
}

// A set-up's walk adds every committed row's change to the variable that counts its parameter's changes, rows in a
// row counting into one variable, into others, into none, and a row that commits its own way among them: each count
// moves on by its rows, as one add a row would.
TEST_F(ZParameterTableTest, SetUpWalksCountEveryCommittedRowsChange)
{
    TestPlugin plugin;
    std::atomic<uint32_t> first{0}, second{0};
    ZValueParameter a(0, 1, 0), b(0, 1, 0), c(0, 1, 0), d(0, 1, 0), e(0, 1, 0), f(0, 1, 0);
    OwnCommit own;
    struct Row
    {
        ZValueParameter* parameter;
        std::atomic<uint32_t>* counter;
    };
    const Row rows[] = {{&a, &first}, {&b, &first},  {&c, &second}, {&own, &first},
                        {&d, &first}, {&e, nullptr}, {&f, &second}};
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        rows[i].parameter->SetNames(nullptr, ZString("Row ") + ZString::FromInteger(int64_t(i)), "", "");
        rows[i].parameter->CountEffectiveChanges(rows[i].counter);
        plugin.AddParameter(rows[i].parameter, "");
    }
    // The first set-up walks the rows themselves, the next ones the packed lists.
    for (uint32_t round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < std::size(rows); ++i)
            rows[i].parameter->SetNormalized(0.1 * double(round) + 0.05 * double(i));
        plugin.Setup_Locked();
        EXPECT_EQ(first.load(), 4 * round);
        EXPECT_EQ(second.load(), 2 * round);
        for (const Row& row : rows)
            EXPECT_EQ(row.parameter->GetEffectiveValue(),
                      row.parameter == &own ? 0.5 : row.parameter->GetCurrentValue());
    }
}

TEST_F(ZParameterTableTest, ProvidersAddAndPrefixTheirRows)
{
    struct Provider : ZParameterProvider
    {
        void RegisterParameters(ZAudioPluginBase& plugin) override { plugin.AddParameter(&value, "Inner"); }
        ZValueParameter value{0, 1, 0};
    } provider;
    provider.value.SetNames(nullptr, "Depth", "", "");
    TestPlugin plugin;
    ZArray<ZParameterProvider*> providers;
    providers.Add(&provider);
    plugin.AddParameterProviders(providers, "LFO 1");
    EXPECT_EQ(RowNames(plugin), std::vector<std::string>{"LFO 1 - Inner - Depth"});
}

TEST_F(ZParameterTableTest, DisplayNames)
{
    struct Named : ZValueParameter
    {
        Named() : ZValueParameter(0, 1, 0) {}
        bool HasCustomName() const override { return true; }
        ZString GetCustomName(bool) const override { return "Drive"; }
    } custom;
    custom.SetNames(nullptr, "Param 3", "", "");
    TestPlugin plugin;
    ZValueParameter size(0, 1, 0);
    size.SetNames(nullptr, "Size", "", "");
    ZValueParameter plain(0, 1, 0);
    plain.SetNames(nullptr, "Plain", "", "");
    plugin.AddParameter(&size, "Reverb 1 - Early");
    plugin.AddParameter(&plain, "");
    ZAudioPluginBase::Parameter& multi = plugin.AddParameter(&custom, "MultiParameters");
    plugin.AddParameterAlias(multi, "");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(0, false)), "Size (Reverb 1 - Early)");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(0, true)), "Reverb 1 - Early - Size");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(1, false)), "Plain");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(2, false)), "Drive");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(3, false)), "MultiParameters Drive");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(3, true)), "Drive");
    EXPECT_EQ(Utf8(plugin.GetParameterDisplayName(9, true)), "");
}

TEST_F(ZParameterTableTest, NamesDigestTellsTheAdapterAboutRenames)
{
    struct Renamable : ZValueParameter
    {
        Renamable() : ZValueParameter(0, 1, 0) {}
        bool HasCustomName() const override { return true; }
        ZString GetCustomName(bool) const override { return name; }
        ZString name = "First";
    };
    TestPlugin plugin;
    Renamable multi;
    multi.InitReal(&plugin, "Param 1", "P1", "");
    EXPECT_EQ(Utf8(plugin.GetParameterNamesDigest()), "");
    RecordingAdapter adapter(plugin);
    plugin.Initialize();
    const ZString before = plugin.GetNamesDigest();
    EXPECT_FALSE(before.IsEmpty());
    plugin.CheckParameterNames(false);
    EXPECT_EQ(adapter.nameUpdates, 0);
    multi.name = "Second";
    plugin.SetupGUI();
    EXPECT_EQ(adapter.nameUpdates, 1);
    plugin.SetupGUI();
    EXPECT_EQ(adapter.nameUpdates, 1);
    plugin.CheckParameterNames(true);
    EXPECT_EQ(adapter.nameUpdates, 2);
}

TEST_F(ZParameterTableTest, NamesDigestIsTheMD5OfTheHostNamesInUpperCaseHex)
{
    TestPlugin plugin;
    ZValueParameter gain{0, 1, 0};
    ZValueParameter mix{0, 1, 0};
    gain.InitReal(&plugin, "Gain", "Gain", "");
    mix.InitReal(&plugin, "Mix", "Mix", "");
    RecordingAdapter adapter(plugin);
    plugin.Initialize();
    // The names joined without separator or terminator: MD5("GainMix").
    EXPECT_EQ(Utf8(plugin.GetNamesDigest()), "41F50E7E5B4F018B83EDD4447EDCAB50");
    EXPECT_EQ(Utf8(plugin.GetParameterNamesDigest()), "41F50E7E5B4F018B83EDD4447EDCAB50");
}

TEST_F(ZParameterTableTest, SetupRequestsSetupGUIOncePerTick)
{
    struct Counting : TestPlugin
    {
        void SetupGUIContents() override { ++setups; }
        int setups = 0;
    } plugin;
    plugin.SetSampleRate(48000);
    plugin.Setup_Locked();
    plugin.Setup_Locked();
    EXPECT_NE(plugin.GetStateFlags() & ZAudioPluginRoot::kStateSetupDone, 0);
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(plugin.setups, 1);
}

TEST_F(ZParameterTableTest, DeferredClearAndRebuildRequests)
{
    Plugin plugin;
    plugin.Initialize();
    plugin.GetRequestEvent(ZAudioPluginBase::Request::ClearParameters)
        .QueuePayload(ZEvent24::PayloadType{nullptr, &plugin, {0}});
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(plugin.GetParameterCount(), 0);
    plugin.SetEventFlagBits(ZAudioPluginBase::kEventRebuildSuppressed, true);
    plugin.GetRequestEvent(ZAudioPluginBase::Request::RebuildParameters)
        .QueuePayload(ZEvent24::PayloadType{nullptr, &plugin, {0}});
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(plugin.GetParameterCount(), 0);
    plugin.SetEventFlagBits(ZAudioPluginBase::kEventRebuildSuppressed, false);
    plugin.GetRequestEvent(ZAudioPluginBase::Request::RebuildParameters)
        .QueuePayload(ZEvent24::PayloadType{nullptr, &plugin, {0}});
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(plugin.GetParameterCount(), 4);
}

TEST_F(ZParameterTableTest, StorePartsStopsAtTheNextHeader)
{
    Plugin plugin;
    ZPanelParameter second;
    second.InitPanel(&plugin, "Late", "Late", "", false);
    ZValueParameter late(0, 1, 0);
    late.InitReal(&plugin, "Late size", "LateSize", "");
    plugin.size.SetNormalized(0.9);
    late.SetNormalized(0.9);
    ZXMLNode node("s");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    EXPECT_TRUE(plugin.StoreParts(&plugin.early, save));
    EXPECT_TRUE(node.HasAttribute(ZXMLKey("#Size")));
    EXPECT_FALSE(node.HasAttribute(ZXMLKey("#LateSize")));
    ZValueParameter stranger(0, 1, 0);
    EXPECT_FALSE(plugin.StoreParts(&stranger, save));
}
