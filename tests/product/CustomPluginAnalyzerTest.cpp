// The editor's analyser and tuner elements in the product: their slots and errors, an analyser and a tuner fed
// by audio rendered through the plug-in (offscreen), what the audio thread does for them, and what is left
// when the window goes.
#include "library/core/ZException.h"
#include "library/gui/analysers/ZAnalyzerGraph.h"
#include "library/gui/analysers/ZTunerDisplay.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/product/ZOffscreenEditorTest.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace
{
using editortest::ParseLayout;
using editortest::Text;

class CustomPluginAnalyzerTest : public editortest::OffscreenEditorTest
{
protected:
    ZPluginDefinition& Definition() { return *Plugin().GetDefinition(); }
    // seconds of a sine into both inputs, in 512-sample blocks, with an editor tick every fourth block.
    void Render(double hz, double seconds, float level = 0.5f)
    {
        const int32_t total = int32_t(seconds * 48000.0);
        std::vector<float> in[2], out[2];
        for (auto& c : in)
            c.resize(512);
        for (auto& c : out)
            c.resize(512);
        for (int32_t at = 0, block = 0; at < total; at += 512, ++block)
        {
            for (int32_t i = 0; i < 512; ++i)
                in[0][size_t(i)] = in[1][size_t(i)] =
                    level * float(std::sin(2.0 * std::numbers::pi * hz * double(phase_++) / 48000.0));
            float* ip[2] = {in[0].data(), in[1].data()};
            float* op[2] = {out[0].data(), out[1].data()};
            product_->adapter.ProcessAudio(ip, op, 512);
            if (block % 4 == 3)
                Plugin().UpdateEditorAnalysis();
        }
        Plugin().UpdateEditorAnalysis();
    }

    int64_t phase_ = 0;
};

TEST_F(CustomPluginAnalyzerTest, SourcesOutsideOneToSixteenFailAndLeaveTheSlots)
{
    struct Case
    {
        const char* layout;
        const char* error;
    };
    const Case cases[] = {
        {"<p><control type='analyzer' source='0'/></p>",
         "Error loading control  of type analyzer.\n\nError: Analyzer has invalid source."},
        {"<p><control type='analyzer' source='17'/></p>",
         "Error loading control  of type analyzer.\n\nError: Analyzer has invalid source."},
        {"<p><control type='tuner' source='0'/></p>",
         "Error loading control  of type tuner.\n\nError: Tuner has invalid source."},
        {"<p><control type='tuner' source='17'/></p>",
         "Error loading control  of type tuner.\n\nError: Tuner has invalid source."},
        {"<p><control type='analyzer'/></p>",
         "Error loading control  of type analyzer.\n\nError: Could not find required attribute (source)."},
        // Stored settings that are no binary text.
        {"<p><control type='analyzer' source='1'>zz</control></p>",
         "Error loading control  of type analyzer.\n\nError: Invalid character to be converted to a number."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildError(c.layout), c.error) << c.layout;
    for (int32_t s = 0; s < ZPluginDefinition::kFeedSlots; ++s)
    {
        EXPECT_EQ(Definition().GetAnalyzer(s), nullptr);
        EXPECT_EQ(Definition().GetTuner(s), nullptr);
    }
    EXPECT_FALSE(Definition().IsFeedPresent());
}

TEST_F(CustomPluginAnalyzerTest, ElementsFillTheirSlotsAndTheLaterOneOfASourceWins)
{
    ZCustomEditorWindow& window =
        BuildLayout("<p><control type='analyzer' source='1' pos='10,20' size='400,200'/>"
                    "<control type='analyzer' source='16'/><control type='analyzer' source='1'/>"
                    "<control type='tuner' source='3' notes='40,-1,50,51,52,53,60,61' polytuner='1'/></p>");
    EXPECT_TRUE(Definition().IsFeedPresent());
    auto* first = dynamic_cast<ZAnalyzerFeed*>(Definition().GetAnalyzer(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Definition().GetAnalyzer(15), nullptr);
    // The first analyser of source 1 went with its replacement: its graph stays, empty.
    const auto& placements = window.GetPlacements();
    ASSERT_EQ(placements.size(), 4u);
    auto* orphan = dynamic_cast<ZAnalyzerGraph*>(placements[0].control);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->GetFeed(), nullptr);
    EXPECT_TRUE(orphan->GetItems().empty());
    EXPECT_EQ(placements[0].left, 10);
    EXPECT_EQ(placements[0].right, 409);
    EXPECT_EQ(first->GetGraphCount(), 1);
    EXPECT_EQ(first->GetAnalyzer().Source, 2);
    EXPECT_FLOAT_EQ(first->GetAnalyzer().Alpha, 0.75f);
    EXPECT_EQ(first->GetAnalyzer().DisplayOptions & 0x76, 0x24);
    EXPECT_GT(first->GetAnalyzer().GetSampleRate(), 1.0);
    // The first six notes change; strings 7 and 8 keep theirs.
    auto* tuner = dynamic_cast<ZTunerFeed*>(Definition().GetTuner(2));
    ASSERT_NE(tuner, nullptr);
    const std::array<int32_t, 8> notes = {40, -1, 50, 51, 52, 53, 64, -1};
    EXPECT_EQ(tuner->GetSettings().stringNotes, notes);
    EXPECT_LT(tuner->GetPolyTuner().GetTargetFrequency(1), 0.0);
    EXPECT_NEAR(tuner->GetPolyTuner().GetTargetFrequency(0), 82.4069, 1e-3);
    auto* display = dynamic_cast<ZTunerDisplay*>(placements[3].control);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->displayFlags & 0x13, 0x02);
}

TEST_F(CustomPluginAnalyzerTest, StoredSettingsWinOverTheElementsDefaults)
{
    // <a Alpha="0.5"/> as hexadecimal pairs.
    std::string hex;
    for (unsigned char c : std::string("<a Alpha=\"0.5\"/>"))
    {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    BuildLayout(("<p><control type='analyzer' source='2'>" + hex + "</control></p>").c_str());
    auto* feed = dynamic_cast<ZAnalyzerFeed*>(Definition().GetAnalyzer(1));
    ASSERT_NE(feed, nullptr);
    EXPECT_FLOAT_EQ(feed->GetAnalyzer().Alpha, 0.5f);
    EXPECT_EQ(feed->GetAnalyzer().Source, 2);
}

// A sine rendered through the plug-in reaches the analyser (input and output compared) and is drawn where its
// frequency lies; the editor's picture is written for a look.
TEST_F(CustomPluginAnalyzerTest, AnAnalyserShowsTheSpectrumOfAudioRenderedThroughThePlugin)
{
    ZCustomEditorWindow& window =
        BuildLayout("<p><control type='analyzer' source='1' pos='40,40' size='944,432'/></p>");
    auto* feed = dynamic_cast<ZAnalyzerFeed*>(Definition().GetAnalyzer(0));
    ASSERT_NE(feed, nullptr);
    Render(1000.0, 1.0);
    ZAnalyzerGraph* graph = dynamic_cast<ZAnalyzerGraph*>(window.GetPlacements()[0].control);
    ASSERT_NE(graph, nullptr);
    for (int32_t source = 0; source < 2; ++source)
    {
        ZAnalyzerChannel& view = graph->GetView(source, 0);
        EXPECT_TRUE(view.IsVisible()) << source;
        view.ComputeLevels();
        ZArray<ZAnalyzerChannel::Peak> peaks;
        view.FindPeaks(peaks);
        ASSERT_GE(peaks.GetCount(), 1) << source;
        EXPECT_NEAR(view.PeakFrequency(peaks[0].index), 1000.0, 30.0) << source;
    }
    // The graph's level range scales to the shown primary curve's peak (the second signal's curves do not count
    // under the element's display options).
    EXPECT_GT(feed->GetMaximumLevel(), 0.0f);
    EXPECT_FLOAT_EQ(feed->GetMaximumLevel(), graph->GetView(0, 0).GetPeakLevel());

    ASSERT_TRUE(window.OpenNativeWindow(true));
    window.ShowContents();
    system_->AdvanceClock(root_->GetIntervalMs());
    ZBitmap shot;
    window.TakeWindowScreenshot(shot);
    ASSERT_GT(shot.GetWidth(), 0);
    // The plot darkens the background inside the control.
    const int32_t x = shot.GetWidth() / 2, y = shot.GetHeight() / 2;
    EXPECT_NE(shot.GetPixels()[size_t(y) * size_t(shot.GetWidth()) + size_t(x)], 0u);
    editortest::SaveScreenshotIfAsked(shot, "editor_analyzer");
    window.CloseNativeWindow();
}

TEST_F(CustomPluginAnalyzerTest, ATunerReadsTheNoteOfTheInput)
{
    ZCustomEditorWindow& window = BuildLayout("<p><control type='tuner' source='1' pos='312,156' size='400,200'/></p>");
    auto* feed = dynamic_cast<ZTunerFeed*>(Definition().GetTuner(0));
    ASSERT_NE(feed, nullptr);
    Render(446.0, 1.5);
    double frequency = 0.0, deviation = 0.0;
    ZString name;
    ASSERT_TRUE(feed->GetDetector().GetNote(frequency, deviation, name));
    EXPECT_EQ(name.ToUTF8String(), "A4");
    EXPECT_NEAR(deviation * 100.0, 1200.0 * std::log2(446.0 / 440.0), 1.0);
    EXPECT_EQ(feed->GetDropped(), 0);

    ASSERT_TRUE(window.OpenNativeWindow(true));
    window.ShowContents();
    system_->AdvanceClock(root_->GetIntervalMs());
    ZBitmap shot;
    window.TakeWindowScreenshot(shot);
    editortest::SaveScreenshotIfAsked(shot, "editor_tuner");
    window.CloseNativeWindow();
}

// On the audio thread: blocks that feed an analyser and a tuner allocate nothing and wait for no lock.
TEST_F(CustomPluginAnalyzerTest, FeedingTheAnalysisIsRealtimeSafe)
{
    BuildLayout("<p><control type='analyzer' source='1'/><control type='tuner' source='2'/></p>");
    std::vector<float> in(512, 0.25f), out0(512), out1(512);
    std::thread audio(
        [&]
        {
            ZAudioPluginBase::MarkAudioThread();
            float* ip[2] = {in.data(), in.data()};
            float* op[2] = {out0.data(), out1.data()};
            for (int32_t b = 0; b < 20; ++b)
                product_->adapter.ProcessAudio(ip, op, 512);
            for (int32_t b = 0; b < 8; ++b)
            {
                const auto counts =
                    testsupport::CountRealtimeViolations([&] { product_->adapter.ProcessAudio(ip, op, 512); });
                EXPECT_TRUE(counts.Clean()) << "block " << b << ": " << counts;
            }
        });
    audio.join();
    auto* feed = dynamic_cast<ZAnalyzerFeed*>(Definition().GetAnalyzer(0));
    ASSERT_NE(feed, nullptr);
    EXPECT_GT(feed->GetAnalyzer().GetSource(0).handOver.GetQueued(), 0);
}

// Without a window the analysis objects stay in their slots, and the analyser is fed nothing.
TEST_F(CustomPluginAnalyzerTest, AClosedEditorLeavesTheObjectsUnfed)
{
    BuildLayout("<p><control type='analyzer' source='1'/></p>");
    windows_.clear();
    auto* feed = dynamic_cast<ZAnalyzerFeed*>(Definition().GetAnalyzer(0));
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->GetGraphCount(), 0);
    Render(1000.0, 0.1);
    EXPECT_EQ(feed->GetAnalyzer().GetSource(0).handOver.GetQueued(), 0);
}

// A tuner without its display takes nothing from the audio thread either; shown again, it reads what comes.
TEST_F(CustomPluginAnalyzerTest, AClosedTunerIsFedNothingAndReadsAgainWhenShown)
{
    BuildLayout("<p><control type='tuner' source='1'/></p>");
    windows_.clear();
    auto* feed = dynamic_cast<ZTunerFeed*>(Definition().GetTuner(0));
    ASSERT_NE(feed, nullptr);
    Render(330.0, 1.5);
    double frequency = 0.0, deviation = 0.0;
    ZString name;
    EXPECT_FALSE(feed->GetDetector().GetNote(frequency, deviation, name));
    EXPECT_EQ(feed->GetDropped(), 0);
    ZControl root(nullptr, ZString("root"));
    new ZTunerDisplay(&root, *feed);
    Render(440.0, 1.5);
    ASSERT_TRUE(feed->GetDetector().GetNote(frequency, deviation, name));
    EXPECT_EQ(name.ToUTF8String(), "A4");
}
}  // namespace
