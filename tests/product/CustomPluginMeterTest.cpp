// A time graph's meters in the product's editor window, fed by audio rendered through the plug-in (offscreen):
// the level bars follow the input and the output, and the window's picture shows them.
#include "library/gui/analysers/ZChannelPanel.h"
#include "library/gui/analysers/ZTimeGraph.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "tests/product/ZOffscreenEditorTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
class CustomPluginMeterTest : public editortest::OffscreenEditorTest
{
};

TEST_F(CustomPluginMeterTest, MetersShowTheLevelsOfAudioRenderedThroughThePlugin)
{
    ZCustomEditorWindow& window = BuildLayout("<p></p>");
    auto* meters = new ZPanel(&window, ZString("Meters"), true);
    meters->SetBounds(40, 40, 480, 160);
    ZTimeGraph graph;
    ZTimeGraph::Views views;
    views.owner = meters;
    views.metersPanel = meters;
    graph.SetViews(views);
    graph.panelFlags =
        ZTimeGraph::kPanelHorizontal | ZTimeGraph::kPanelContentButton | ZTimeGraph::kPanelFormatterOption;
    graph.maxChannels = 2;
    graph.active = true;
    ZMultiChannelGraphCurve input(2), output(2);
    ZChannelPanel inputMeter(ZString("In"), input), outputMeter(ZString("Out"), output);
    graph.AttachFeed(input, &inputMeter, nullptr);
    graph.AttachFeed(output, &outputMeter, nullptr);
    graph.Setup(2, 48000.0);
    graph.ApplyScaleSettings();
    meters->Relayout();

    // Two seconds of noise at -12 dBFS peak through the default state, in 512-sample blocks, metered both sides.
    const int32_t total = 2 * 48000;
    producttest::Channels in(2, std::vector<float>(size_t(total)));
    std::mt19937 rng(3u);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    for (auto& channel : in)
        for (float& x : channel)
            x = noise(rng);
    const producttest::Channels out = product_->Render(in);
    for (int32_t at = 0; at + 512 <= total; at += 512)
    {
        const float* ip[2] = {in[0].data() + at, in[1].data() + at};
        const float* op[2] = {out[0].data() + at, out[1].data() + at};
        ASSERT_TRUE(graph.IsMeterPanelActive(inputMeter));
        input.FeedChannels(ip, 512, 2);
        output.FeedChannels(op, 512, 2);
    }
    graph.ProcessUpdate();
    for (ZChannelPanel* meter : {&inputMeter, &outputMeter})
        for (int32_t c = 0; c < 2; ++c)
        {
            const ZChannelDisplay& display = *meter->GetChannelControl(c);
            EXPECT_GT(display.current.endValue.Get(), 0.05) << meter->GetName().ToUTF8String() << c;
            EXPECT_LT(display.current.endValue.Get(), 1.0) << meter->GetName().ToUTF8String() << c;
        }
    // The read-out names the output's level in decibels.
    EXPECT_NE(outputMeter.GetContentButton()->GetCaption().GetText().ToUTF8String().find("dB"), std::string::npos);

    ASSERT_TRUE(window.OpenNativeWindow(true));
    window.ShowContents();
    system_->AdvanceClock(root_->GetIntervalMs());
    ZBitmap shot;
    window.TakeWindowScreenshot(shot);
    ASSERT_GT(shot.GetWidth(), 0);
    // A bar's pixels differ from the panel's background beside the channel.
    const ZChannelDisplay& left = *inputMeter.GetChannelControl(0);
    const ZPoint origin = left.GetOriginInWindow();
    const auto pixel = [&](int32_t x, int32_t y)
    { return shot.GetPixels()[size_t(y) * size_t(shot.GetWidth()) + size_t(x)]; };
    const int32_t y = origin.y + left.GetHeight() / 2;
    EXPECT_NE(pixel(origin.x + 2, y), pixel(origin.x + left.GetWidth() - 2, y));
    editortest::SaveScreenshotIfAsked(shot, "editor_meters");
    window.CloseNativeWindow();
    graph.DetachFeed(input, &inputMeter, nullptr);
    graph.DetachFeed(output, &outputMeter, nullptr);
}
}  // namespace
