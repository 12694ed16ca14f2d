// The product editor's shell buttons as a host sees them, through the VST 2 and VST 3 entry points: the edits a
// click sends (begin, perform, end), the bypass told to the host, the values the host reads after A/B, copy, undo,
// redo and a preset step, the notices of a preset step and of panic, a link switch moving the value it links, and a
// lock keeping its values through a preset.
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "library/io/files/ZSystemFolders.h"
#include "tests/product/ZFormatHostFixture.h"
#include "tests/product/ZOffscreenEditorTest.h"
#include "tests/product/ZProductHostRender.h"
#include "tests/support/ZSystemRootSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace shellhosttest
{
using editortest::Text;

constexpr int32_t kWet = 0, kLinkDryWet = 1, kTime = 15;

using formathost::Format;
using formathost::FormatHost;
using formathost::HostCall;

class ShellButtonsHostTest;

// A row of the table: what is set up, the button pressed, and what the host then sees.
struct ButtonCase
{
    const char* name;
    std::function<void(ShellButtonsHostTest&)> run;
};

class ShellButtonsHostTest : public editortest::OffscreenEditorTest,
                             public ::testing::WithParamInterface<std::tuple<Format, ButtonCase>>
{
public:
    void SetUp() override
    {
        OffscreenEditorTest::SetUp();
        // The factory bank in the all-users folder: the preset arrows step through it.
        shared_ = testsupport::Sandbox::Instance().Root() / "usr/local/share/Tallowby/Aurovane.presets";
        std::filesystem::create_directories(shared_.parent_path());
        std::filesystem::copy_file(AUROVANE_FACTORY_PRESETS, shared_,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(GetSystemFolder(kFolderUserData).ToUTF8String() + "/Aurovane.presets");
        host_ = formathost::MakeFormatHost(std::get<0>(GetParam()));
        host_->Plugin().SetClock(clock_);
        host_->Plugin().GetPresetManager().LoadXML();
        window_ = std::make_unique<ZCustomEditorWindow>(host_->Plugin(), Text("Aurovane"));
        window_->BuildGUI(nullptr);
        ASSERT_TRUE(window_->OpenNativeWindow(true));
        window_->ShowContents();
        Tick();
        host_->calls.clear();
    }
    void TearDown() override
    {
        if (window_ != nullptr && window_->HasNativeWindow())
            window_->CloseNativeWindow();
        window_.reset();
        host_.reset();
        std::filesystem::remove(shared_);
        OffscreenEditorTest::TearDown();
    }

    bool Vst3() const { return std::get<0>(GetParam()) == Format::Vst3; }
    CustomPlugin& Product() { return host_->Plugin(); }
    ZMultiParameter& Mp(int32_t row) { return Product().GetProductMultiParameters().Get(row); }
    double HostValue(int32_t row) { return host_->HostValue(row); }
    // The host moves a row; the editor's next tick shows it.
    void HostSets(int32_t row, double value)
    {
        host_->HostSets(row, value);
        Tick();
        ASSERT_NEAR(HostValue(row), value, 1e-6);
    }
    // The host's idle a second later: the edits that bulk sends left open are ended by then.
    void Settle()
    {
        clock_.now += 1100;
        if (ZAudioPluginInterface* adapter = Product().GetAdapter())
            adapter->ReleaseStaleGestures();
    }
    std::vector<HostCall> TakeCalls()
    {
        Settle();
        std::vector<HostCall> taken;
        taken.swap(host_->calls);
        return taken;
    }
    // The edits of one row among the calls, as a string such as "B P0.5 E".
    static std::string Edits(const std::vector<HostCall>& calls, int32_t row)
    {
        std::string out;
        for (const HostCall& c : calls)
        {
            if (c.row != row || c.kind > HostCall::End)
                continue;
            if (!out.empty())
                out += ' ';
            if (c.kind == HostCall::Begin)
                out += 'B';
            else if (c.kind == HostCall::End)
                out += 'E';
            else
            {
                char value[32];
                std::snprintf(value, sizeof value, "P%.3g", c.value);
                out += value;
            }
        }
        return out;
    }
    static int Count(const std::vector<HostCall>& calls, HostCall::Kind kind)
    {
        int n = 0;
        for (const HostCall& c : calls)
            n += c.kind == kind ? 1 : 0;
        return n;
    }
    // The calls as a line such as "B15 P15=0.3 E15 R L" (R: values changed, L: latency changed).
    static std::string Describe(const std::vector<HostCall>& calls)
    {
        std::string out;
        for (const HostCall& c : calls)
        {
            char one[48];
            const char* kinds = "BPERL";
            if (c.kind == HostCall::Perform)
                std::snprintf(one, sizeof one, " P%d=%.3g", c.row, c.value);
            else if (c.kind <= HostCall::End)
                std::snprintf(one, sizeof one, " %c%d", kinds[c.kind], c.row);
            else
                std::snprintf(one, sizeof one, " %c", kinds[c.kind]);
            out += one;
        }
        return out;
    }
    // Every edit sent is inside a begin and end of its row, and every begin has its end.
    static void ExpectBracketed(const std::vector<HostCall>& calls)
    {
        std::vector<int32_t> open;
        std::string faults;
        for (const HostCall& c : calls)
        {
            const auto at = std::find(open.begin(), open.end(), c.row);
            if (c.kind == HostCall::Begin)
                open.push_back(c.row);
            else if (c.kind == HostCall::Perform && at == open.end())
                faults += " unbracketed P" + std::to_string(c.row);
            else if (c.kind == HostCall::End && at == open.end())
                faults += " unopened E" + std::to_string(c.row);
            else if (c.kind == HostCall::End)
                open.erase(at);
        }
        for (const int32_t row : open)
            faults += " unended B" + std::to_string(row);
        EXPECT_EQ(faults, "") << "host calls:" << Describe(calls);
    }

    ZControl& Control(const std::string& name)
    {
        ZControl* found = window_->FindChild(Text(name.c_str()));
        EXPECT_NE(found, nullptr) << name;
        return found != nullptr ? *found : *window_->GetPlacements()[0].control;
    }
    // A left click in the middle of a button (by its name) or a switch (by its row's number).
    void Click(const std::string& name, uint32_t keys = 0)
    {
        ZControl& b = Control(name);
        ASSERT_NE(dynamic_cast<ZSkinItemSwitch*>(&b), nullptr) << name;
        ClickMiddle(*window_, b, keys);
    }
    // The knob of a row dragged upwards in one gesture.
    void Drag(int32_t row, int32_t pixels)
    {
        ZControl& knob = Control(std::to_string(row + 1));
        ASSERT_NE(dynamic_cast<ZSkinKnob*>(&knob), nullptr);
        DragUp(*window_, knob, pixels);
    }
    std::string CurrentPreset() { return Product().GetPresetManager().GetCurrentPreset().name.ToUTF8String(); }

private:
    struct ManualClock final : ZMillisecondClock
    {
        uint64_t NowMilliseconds() const override { return now; }
        uint64_t now = 1000;
    };
    ManualClock clock_;
    std::filesystem::path shared_;
    std::unique_ptr<FormatHost> host_;
    std::unique_ptr<ZCustomEditorWindow> window_;
};

const ButtonCase kCases[] = {
    {"CompareAB",
     [](ShellButtonsHostTest& t)
     {
         t.HostSets(kTime, 0.2);
         t.Click("a");  // to B, which starts as a copy of A
         EXPECT_NEAR(t.HostValue(kTime), 0.2, 1e-6);
         t.HostSets(kTime, 0.7);
         t.TakeCalls();
         t.Click("b");  // back to A
         EXPECT_NEAR(t.HostValue(kTime), 0.2, 1e-6);
         t.Click("a");
         EXPECT_NEAR(t.HostValue(kTime), 0.7, 1e-6);
         ShellButtonsHostTest::ExpectBracketed(t.TakeCalls());
     }},
    {"CopyAB",
     [](ShellButtonsHostTest& t)
     {
         t.Click("a");
         t.HostSets(kTime, 0.3);  // in B
         t.Click("copyab");  // B into A
         t.Click("a");
         EXPECT_NEAR(t.HostValue(kTime), 0.3, 1e-6);
         t.HostSets(kTime, 0.9);
         t.Click("a");
         EXPECT_NEAR(t.HostValue(kTime), 0.3, 1e-6);
     }},
    {"UndoRedo",
     [](ShellButtonsHostTest& t)
     {
         t.HostSets(kTime, 0.3);
         t.TakeCalls();
         t.Drag(kTime, 40);
         const std::vector<HostCall> drag = t.TakeCalls();
         const double dragged = t.HostValue(kTime);
         ASSERT_GT(dragged, 0.31);
         const std::string edits = ShellButtonsHostTest::Edits(drag, kTime);
         EXPECT_EQ(edits.front(), 'B') << edits;
         EXPECT_EQ(edits.back(), 'E') << edits;
         ShellButtonsHostTest::ExpectBracketed(drag);
         t.Click("undo");
         EXPECT_NEAR(t.HostValue(kTime), 0.3, 1e-6);
         t.Click("redo");
         EXPECT_NEAR(t.HostValue(kTime), dragged, 1e-6);
         ShellButtonsHostTest::ExpectBracketed(t.TakeCalls());
     }},
    {"Bypass",
     [](ShellButtonsHostTest& t)
     {
         ASSERT_FALSE(t.Product().IsBypassed());
         t.Click("bypass");
         EXPECT_TRUE(t.Product().IsBypassed());
         std::vector<HostCall> calls = t.TakeCalls();
         // VST 2 has no way for a plug-in to report its bypass; a VST 3 host hears it as an edit of its bypass.
         if (t.Vst3())
         {
             EXPECT_EQ(ShellButtonsHostTest::Edits(calls, hostrender::kBypass), "B P1 E");
             EXPECT_EQ(t.HostValue(hostrender::kBypass), 1.0);
         }
         ShellButtonsHostTest::ExpectBracketed(calls);
         t.Click("bypass");
         EXPECT_FALSE(t.Product().IsBypassed());
         calls = t.TakeCalls();
         if (t.Vst3())
         {
             EXPECT_EQ(ShellButtonsHostTest::Edits(calls, hostrender::kBypass), "B P0 E");
         }
     }},
    {"PresetArrows",
     [](ShellButtonsHostTest& t)
     {
         ZPresetManager& manager = t.Product().GetPresetManager();
         const std::vector<ZXMLNode*> presets = manager.CollectFlatList(true);
         ASSERT_GE(presets.size(), 3u);
         const auto name = [&](size_t k)
         { return presets[k]->GetAttributeText(ZXMLKey("name"), ZString()).ToUTF8String(); };
         t.Click("presetnext");
         EXPECT_EQ(t.CurrentPreset(), name(0));
         t.Click("presetnext");
         EXPECT_EQ(t.CurrentPreset(), name(1));
         std::vector<double> stepped;
         for (int32_t row = 0; row < t.Product().GetPublicMultiCount(); ++row)
             stepped.push_back(t.HostValue(row));
         t.Click("presetprev");
         t.Click("presetprev");
         EXPECT_EQ(t.CurrentPreset(), name(presets.size() - 1));
         t.Click("presetnext");
         t.Click("presetnext");
         EXPECT_EQ(t.CurrentPreset(), name(1));
         // The host reads the preset's values and is told they changed.
         for (int32_t row = 0; row < t.Product().GetPublicMultiCount(); ++row)
             EXPECT_NEAR(t.HostValue(row), t.Mp(row).GetValueParameter().GetNormalized(), 1e-6) << row;
         std::vector<double> again;
         for (int32_t row = 0; row < t.Product().GetPublicMultiCount(); ++row)
             again.push_back(t.HostValue(row));
         EXPECT_EQ(again, stepped);
         // A VST 2 host is sent the new values as automation (without gestures, as VST 2 re-sends values), a
         // VST 3 host re-reads them.
         const std::vector<HostCall> calls = t.TakeCalls();
         EXPECT_GE(ShellButtonsHostTest::Count(calls, HostCall::ParameterValuesChanged), 1);
         if (t.Vst3())
         {
             ShellButtonsHostTest::ExpectBracketed(calls);
         }
         else
         {
             EXPECT_GE(ShellButtonsHostTest::Count(calls, HostCall::Perform), 1);
         }
     }},
    {"Panic",
     [](ShellButtonsHostTest& t)
     {
         t.Click("panic");
         EXPECT_EQ(ShellButtonsHostTest::Count(t.TakeCalls(), HostCall::LatencyChanged), 1);
     }},
    {"LinkSwitch",
     [](ShellButtonsHostTest& t)
     {
         // With Wet at its top, Link D/W takes the dry path away: its link moves the value it drives.
         t.HostSets(kWet, 1.0);
         ZMultiParameter& link = t.Mp(kLinkDryWet);
         ASSERT_EQ(link.Name, ZString("Link D/W"));
         std::vector<double> before;
         for (int32_t k = 0; k < link.GetLinkCount(); ++k)
             if (ZParameter* target = link.GetLink(k).GetTarget())
                 before.push_back(target->GetNormalized());
         ASSERT_FALSE(before.empty());
         t.TakeCalls();
         t.Click(std::to_string(kLinkDryWet + 1));
         const std::vector<HostCall> calls = t.TakeCalls();
         EXPECT_EQ(ShellButtonsHostTest::Edits(calls, kLinkDryWet), "B P1 E");
         EXPECT_EQ(t.HostValue(kLinkDryWet), 1.0);
         std::vector<double> after;
         for (int32_t k = 0; k < link.GetLinkCount(); ++k)
             if (ZParameter* target = link.GetLink(k).GetTarget())
                 after.push_back(target->GetNormalized());
         EXPECT_NE(after, before);
         ShellButtonsHostTest::ExpectBracketed(calls);
     }},
    {"Lock",
     [](ShellButtonsHostTest& t)
     {
         // The product's lock holds 1 to 7, 40 and 41 (Wet is 1, Time 16 is not held).
         t.Click("1,2,3,4,5,6,7,40,41");
         EXPECT_TRUE(t.Mp(0).PresetLockState);
         t.HostSets(kWet, 0.93);
         t.HostSets(kTime, 0.93);
         t.Click("presetnext");
         ASSERT_FALSE(t.CurrentPreset().empty());
         EXPECT_NEAR(t.HostValue(kWet), 0.93, 1e-6);
         EXPECT_NEAR(t.HostValue(kTime), t.Mp(kTime).GetValueParameter().GetNormalized(), 1e-6);
         EXPECT_NE(t.HostValue(kTime), 0.93);
     }},
};

TEST_P(ShellButtonsHostTest, ActsAndTellsTheHost) { std::get<1>(GetParam()).run(*this); }

INSTANTIATE_TEST_SUITE_P(Formats, ShellButtonsHostTest,
                         ::testing::Combine(::testing::Values(Format::Vst2, Format::Vst3), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Format, ButtonCase>>& info) {
                             return std::string(std::get<0>(info.param) == Format::Vst2 ? "Vst2_" : "Vst3_") +
                                    std::get<1>(info.param).name;
                         });
}  // namespace shellhosttest
