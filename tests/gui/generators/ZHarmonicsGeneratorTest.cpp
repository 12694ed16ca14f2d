// The harmonics generator window of the signal generator editor, offscreen: "Generator" toggles one kept window;
// the timbre knobs render the harmonics and reach the editor; "Random seed" draws the seed from the shared random
// generator; the editor's "Random" redraws the timbre (with Ctrl only slightly); the analyser's controls follow the
// sample; its presets carry the sample-analysis section.
#include "library/gui/generators/ZHarmonicsGenerator.h"
#include "library/core/ZRandomState.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/generators/ZGeneratorSampleLoader.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/generators/ZGeneratorEditorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
class HarmonicsGeneratorTest : public generatorview::GeneratorEditorFixture
{
protected:
    ZHarmonicsGenerator& OpenWindow()
    {
        ZSignalGeneratorEditor& editor = Open();
        editor.SetMode(ZSignalGenerator::kModeHarmonics);
        auto* button = dynamic_cast<ZButton*>(editor.FindChild(ZString("Generator")));
        EXPECT_NE(button, nullptr);
        button->Click(button->GetOriginInWindow());
        Tick();
        ZHarmonicsGenerator* window = editor.GetHarmonicsGenerator();
        EXPECT_NE(window, nullptr);
        window->GetPaintHook().SetStyle(style_.get());
        window->LayOut();
        window->Invalidate();
        Tick();
        return *window;
    }
    static ZValueControl& Control(ZControl& window, const char* name)
    {
        auto* control = dynamic_cast<ZValueControl*>(window.FindChild(ZString(name)));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    static void Edit(ZValueControl& control, double value)
    {
        static_cast<ZBoundDouble*>(control.GetValueObject())->Set(value);
        control.ExecuteOnChange();
    }
    std::vector<float> Magnitudes() const
    {
        const float* m = editor_->GetGenerator().ActiveHarmonics.Magnitudes;
        return std::vector<float>(m, m + 64);
    }
};

TEST_F(HarmonicsGeneratorTest, GeneratorTogglesOneKeptWindow)
{
    ZSignalGeneratorEditor& editor = Open();
    editor.ToggleHarmonicsGenerator();
    ZHarmonicsGenerator* window = editor.GetHarmonicsGenerator();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetName(), ZString("SignalGenerator_Harmonics_Generator"));
    EXPECT_EQ(window->GetTitle(), ZString("Harmonics generator"));
    EXPECT_TRUE(window->IsShownInTree());
    editor.ToggleHarmonicsGenerator();
    EXPECT_FALSE(window->IsShownInTree());
    editor.ToggleHarmonicsGenerator();
    EXPECT_EQ(editor.GetHarmonicsGenerator(), window);
    EXPECT_TRUE(window->IsShownInTree());
}

// A timbre knob renders new harmonics, the editor applies them (the active harmonics follow).
TEST_F(HarmonicsGeneratorTest, TimbreKnobsRenderTheHarmonicsThroughTheEditor)
{
    ZHarmonicsGenerator& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    const std::vector<float> before = Magnitudes();
    struct Case
    {
        const char* name;
        double value;
        const double* field;
    };
    const ZHarmonicSettings& h = generator.PendingHarmonics;
    const Case cases[] = {{"Slope", 0.5, &h.Slope},
                          {"Fullness", 1.0, &h.Fullness},
                          {"Harmonize", 0.6, &h.PostProcessHarmonize},
                          {"Harmonicity", -0.5, &h.Harmonicity}};
    for (const Case& c : cases)
    {
        const std::vector<float> was = Magnitudes();
        Edit(Control(window, c.name), c.value);
        EXPECT_DOUBLE_EQ(*c.field, c.value) << c.name;
        EXPECT_NE(Magnitudes(), was) << c.name;
    }
    EXPECT_NE(Magnitudes(), before);
    EXPECT_EQ(generator.Mode, ZSignalGenerator::kModeHarmonics);
}

// "Random seed" stores bits 16 .. 47 of the shared generator's next state; two presses, two seeds, two timbres.
TEST_F(HarmonicsGeneratorTest, RandomSeedTakesTheSharedGeneratorsNextDraw)
{
    ZHarmonicsGenerator& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    const uint64_t s0 = 0x123456789ABCull;
    ZRandomState::Set(s0);
    window.NewSeed();
    EXPECT_EQ(generator.Seed, (ZRandomState::Step(s0) >> 16) & 0xFFFFFFFFull);
    const uint64_t first = generator.Seed;
    const std::vector<float> timbre = Magnitudes();
    auto* seed = dynamic_cast<ZButton*>(window.FindChild(ZString("NewSeed")));
    ASSERT_NE(seed, nullptr);
    seed->Click(seed->GetOriginInWindow());
    Tick();
    EXPECT_NE(generator.Seed, first);
    EXPECT_NE(Magnitudes(), timbre);
}

// The editor's "Random": without Ctrl everything anew, the seed too; with Ctrl each setting moves by at most 0.1
// and the seed stays.
TEST_F(HarmonicsGeneratorTest, TheEditorsRandomRedrawsTheTimbreOrNudgesItWithCtrl)
{
    ZHarmonicsGenerator& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    ZRandomState::Set(77);
    const uint64_t seed = generator.Seed;
    editor_->RandomizeTimbre(false);
    EXPECT_NE(generator.Seed, seed);
    const ZHarmonicSettings before = generator.PendingHarmonics;
    const uint64_t drawn = generator.Seed;
    editor_->RandomizeTimbre(true);
    EXPECT_EQ(generator.Seed, drawn);
    const ZHarmonicSettings& after = generator.PendingHarmonics;
    for (auto field : {&ZHarmonicSettings::Harmonicity, &ZHarmonicSettings::Slope, &ZHarmonicSettings::Fullness,
                       &ZHarmonicSettings::FundamentalMinimum})
        EXPECT_LE(std::fabs(after.*field - before.*field), 0.1 + 1e-12);
    // The window shows the drawn settings.
    EXPECT_DOUBLE_EQ(static_cast<ZBoundDouble*>(Control(window, "Slope").GetValueObject())->Get(), after.Slope);
}

// Without audio in the analysis sample only "Sample ratio" may stay (while stored results exist); with audio the
// whole analyser shows, and the preset bar's "Random" empties the sample again.
TEST_F(HarmonicsGeneratorTest, TheAnalyserFollowsTheSample)
{
    ZHarmonicsGenerator& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    auto shown = [&](const char* name) { return window.FindChild(ZString(name))->IsVisible(); };
    EXPECT_FALSE(shown("SampleRatio"));
    EXPECT_FALSE(shown("SampleAveraging"));
    EXPECT_FALSE(shown("DetectionMode"));
    EXPECT_FALSE(shown("Log"));
    generator.SampleBuffer.Allocate(1, 44100);
    for (int32_t i = 0; i < 44100; ++i)
        generator.SampleBuffer.GetChannel(0)[i] = float(std::sin(2.0 * std::numbers::pi * 220.0 * i / 44100.0));
    generator.SampleBuffer.SetSampleRate(44100.0);
    window.UpdateSampleControls();
    for (const char* name : {"SampleRatio", "SampleAveraging", "DetectionMode", "Log"})
        EXPECT_TRUE(shown(name)) << name;
    window.Reanalyse();
    EXPECT_EQ(window.GetLog().GetText(), generator.AnalysisMessage);
    window.LayOut();
    window.Invalidate();
    Tick();
    ZBitmap picture;
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "signal_generator_harmonics_generator");

    window.Randomize();
    EXPECT_EQ(generator.SampleBuffer.GetLength(), 0);
    EXPECT_FALSE(shown("SampleAveraging"));
    EXPECT_EQ(shown("SampleRatio"), generator.SampleAvailable);
}

// With audio the analyser shows it and its analysed period; a press and a drag in the "Sample" graph move the
// analysed position there, and every step analyses again (a sample whose timbre changes halfway gives another
// period on either side).
TEST_F(HarmonicsGeneratorTest, TheSampleGraphsShowTheAudioAndTheDraggedPositionIsAnalysed)
{
    ZHarmonicsGenerator& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    EXPECT_FALSE(window.GetSampleGraph().IsVisible());
    EXPECT_FALSE(window.GetPeriodGraph().IsVisible());
    // 220 Hz: a sine in the first half, a square wave in the second.
    const int32_t n = 44100;
    generator.SampleBuffer.Allocate(1, n);
    for (int32_t i = 0; i < n; ++i)
    {
        const double t = double(i) / 44100.0;
        generator.SampleBuffer.GetChannel(0)[i] =
            i < n / 2 ? float(0.8 * std::sin(2.0 * std::numbers::pi * 220.0 * t))
                      : (std::sin(2.0 * std::numbers::pi * 220.0 * t) >= 0 ? 0.5f : -0.5f);
    }
    generator.SampleBuffer.SetSampleRate(44100.0);
    window.UpdateSampleControls();
    window.LayOut();
    window.Invalidate();
    Tick();
    ASSERT_TRUE(window.GetSampleGraph().IsVisible());
    ASSERT_TRUE(window.GetPeriodGraph().IsVisible());
    EXPECT_EQ(window.GetPeriodImage().GetSample(), &generator.AnalysedCycle);
    EXPECT_EQ(window.GetPositionMark().Value, &generator.SamplePosition);

    struct Listener : ZWatchList
    {
        int32_t changes = 0;
        void OnChange(ZEvent24::PayloadType*) { ++changes; }
    } listener;
    window.GetChangeEvent().Connect(&listener, &Listener::OnChange);
    ZGraphEditorControl& graph = window.GetSampleGraph();
    const ZRect plot = graph.GetPlotRect();
    const ZPoint o = graph.GetOriginInWindow();
    const int32_t y = o.y + (plot.top + plot.bottom) / 2;
    auto columnAt = [&](double fraction) { return o.x + int32_t(std::lround(graph.NormalToPixelX(fraction))); };
    // The third harmonic against the fundamental (the sample alone makes the harmonics at a ratio of 1): none
    // in a sine, a third in a square (stored as square roots).
    generator.PendingHarmonics.SampleRatio = 1.0;
    auto third = [&]
    {
        const float* m = generator.PendingHarmonics.Magnitudes;
        return double(m[2]) / double(std::max(m[0], 1e-9f));
    };
    ZInputEvent press{ZInputKind::MouseDown, columnAt(0.25) - o.x, y - o.y, ZMouseButton::Left};
    ASSERT_TRUE(graph.OnInputEvent(press));
    EXPECT_NEAR(generator.SamplePosition, 0.25, 0.01);
    ASSERT_GT(generator.AnalysedCycle.GetLength(), 0);
    EXPECT_LT(third(), 0.1);
    ZInputEvent move{ZInputKind::MouseMove, columnAt(0.75) - o.x, y - o.y, ZMouseButton::None, kModifierLeft};
    ASSERT_TRUE(graph.OnInputEvent(move));
    // While dragged the mark shows its value as the graph writes X values.
    EXPECT_TRUE(window.GetPositionMark().IsDragging());
    EXPECT_EQ(window.GetPositionMark().GetLabelText(graph), graph.FormatXValue(generator.SamplePosition));
    EXPECT_FALSE(window.GetPositionMark().GetLabelText(graph).IsEmpty());
    window.Invalidate();
    Tick();
    ZBitmap dragged;
    window.TakeWindowScreenshot(dragged);
    controls_test::SaveScreenshot(dragged, "signal_generator_harmonics_position_drag");
    ZInputEvent release{ZInputKind::MouseUp, columnAt(0.75) - o.x, y - o.y, ZMouseButton::Left};
    graph.OnInputEvent(release);
    EXPECT_NEAR(generator.SamplePosition, 0.75, 0.01);
    EXPECT_NEAR(third(), std::sqrt(1.0 / 3.0), 0.1);
    EXPECT_FALSE(window.GetPositionMark().IsDragging());
    EXPECT_EQ(listener.changes, 2);
    EXPECT_EQ(window.GetLog().GetText(), generator.AnalysisMessage);
    // Beyond the plot the position stays at its end.
    graph.OnInputEvent(ZInputEvent{ZInputKind::MouseDown, plot.right - 1, y - o.y, ZMouseButton::Left});
    graph.OnInputEvent(ZInputEvent{ZInputKind::MouseMove, plot.right + 50, y - o.y, ZMouseButton::None, kModifierLeft});
    graph.OnInputEvent(ZInputEvent{ZInputKind::MouseUp, plot.right + 50, y - o.y, ZMouseButton::Left});
    EXPECT_DOUBLE_EQ(generator.SamplePosition, 1.0);
    window.GetChangeEvent().Disconnect(&listener);
}

// A preset holds the sample-analysis section: loaded over changed settings it brings them back, and the window
// shows them.
TEST_F(HarmonicsGeneratorTest, PresetsCarryTheSampleAnalysisSection)
{
    ZHarmonicsGenerator& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    Edit(Control(window, "Fullness"), 0.9);
    Edit(Control(window, "Noise"), 0.3);
    ZXMLNode preset(ZString("Preset"));
    ASSERT_TRUE(window.StorePreset(preset, 0, nullptr, true, ZString("Full")));
    Edit(Control(window, "Fullness"), 0.1);
    Edit(Control(window, "Noise"), 0.0);
    ASSERT_TRUE(window.LoadPreset(preset));
    EXPECT_DOUBLE_EQ(generator.PendingHarmonics.Fullness, 0.9);
    EXPECT_DOUBLE_EQ(generator.PendingHarmonics.PostProcessNoise, 0.3);
    EXPECT_DOUBLE_EQ(static_cast<ZBoundDouble*>(Control(window, "Fullness").GetValueObject())->Get(), 0.9);
}
}  // namespace
