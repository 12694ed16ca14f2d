// The product's editor opened and closed a hundred times in one host window through its VST 2 and VST 3 entry
// points, in a private Xvfb: nothing stays behind, counted exactly after every closing and after the hundred (the
// windows under the host's and on the display, the GUI's running timers, what the editor registered on the host's
// run loop, the process's descriptors).
#include "library/gui/window/ZTimer.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/product/ZFormatHostFixture.h"
#include "tests/support/ZEditorDisplayTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using formathost::Format;

int32_t CountDescriptors()
{
    int32_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class EditorHostLifeTest : public testsupport::EditorDisplayTest, public ::testing::WithParamInterface<Format>
{
};

TEST_P(EditorHostLifeTest, OpeningAndClosingAHundredTimesLeavesNoWindowTimerRegistrationOrDescriptorBehind)
{
    platform::ZX11Connection host;
    std::string error;
    ASSERT_TRUE(host.Open(server_->GetDisplayName(), error)) << error;
    platform::ZX11WindowSpec spec;
    spec.widthPx = 1024;
    spec.heightPx = 512;
    const uint64_t window = host.CreateWindow(spec);
    host.ShowWindow(window, true);
    host.Sync();
    const int32_t topLevelBefore = host.CountChildren(0);
    const int32_t timersBefore = ZTimerService::GetRunningCount();
    const int32_t descriptorsBefore = CountDescriptors();
    std::unique_ptr<formathost::FormatHost> plugin = formathost::MakeFormatHost(GetParam());
    int32_t timers = -1, openRegistrations = 0;
    const auto cycle = [&]
    {
        ASSERT_TRUE(plugin->OpenEditor(window));
        for (int32_t i = 0; i < 3; ++i)
            plugin->ServeEditor();
        host.Sync();
        EXPECT_EQ(host.CountChildren(window), 1);
        openRegistrations = plugin->GetRunLoopRegistrations();
        plugin->CloseEditor();
        host.Sync();
        EXPECT_EQ(host.CountChildren(window), 0);
        EXPECT_EQ(plugin->GetRunLoopRegistrations(), 0);
        // The GUI root's tick stays with the editor's contents, which the plug-in keeps for its next opening.
        const int32_t running = ZTimerService::GetRunningCount();
        EXPECT_TRUE(timers < 0 || running == timers) << running << " timers run, " << timers << " before";
        timers = running;
    };
    // The first opening loads what stays for the process (images, fonts, the GL library).
    cycle();
    // VST 3: the tick and the connection's descriptor on the host's run loop while open.
    EXPECT_EQ(openRegistrations, GetParam() == Format::Vst3 ? 2 : 0);
    const int32_t topLevel = host.CountChildren(0);
    const int32_t descriptors = CountDescriptors();
    for (int32_t i = 0; i < 100 && !HasFailure(); ++i)
        cycle();
    host.Sync();
    EXPECT_EQ(host.CountChildren(0), topLevel);
    EXPECT_EQ(CountDescriptors(), descriptors);
    // The plug-in gone, its editor's contents go with it: no timer, window or descriptor of the GUI stays.
    plugin.reset();
    host.Sync();
    EXPECT_EQ(ZTimerService::GetRunningCount(), timersBefore);
    EXPECT_EQ(host.CountChildren(0), topLevelBefore);
    EXPECT_EQ(CountDescriptors(), descriptorsBefore);
    host.DestroyWindow(window);
    host.Sync();
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorHostLifeTest, ::testing::Values(Format::Vst2, Format::Vst3),
                         [](const ::testing::TestParamInfo<Format>& info)
                         { return info.param == Format::Vst2 ? "Vst2" : "Vst3"; });
}  // namespace
