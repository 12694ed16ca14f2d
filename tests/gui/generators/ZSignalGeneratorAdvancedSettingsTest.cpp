// The advanced settings window of the signal generator editor, offscreen: "Advanced" toggles one kept window; the
// controls edit the generator's fields (clamped into their ranges as the window opens); value edits reach the
// editor, switches only re-render; the harmonic buttons announce their harmonics; the sample controls follow the
// custom sample; the transformations start folded while unused; its presets carry the generator's transforms.
#include "library/gui/generators/ZSignalGeneratorAdvancedSettings.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/graphs/ZEnvelopeEditorGraph.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/generators/ZGeneratorEditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// Hears the editor's changes and the generator's harmonic announcements.
struct Listener : ZWatchList
{
    void OnEditorChanged(ZEvent24::PayloadType*) { ++editorChanges; }
    void OnHarmonic(ZEvent32::PayloadType* payload) { harmonicEvents.push_back(int64_t(payload->words[1])); }
    int32_t editorChanges = 0;
    std::vector<int64_t> harmonicEvents;
};

class SignalGeneratorAdvancedSettingsTest : public generatorview::GeneratorEditorFixture
{
protected:
    ZSignalGeneratorAdvancedSettings& OpenWindow()
    {
        ZSignalGeneratorEditor& editor = Open();
        editor.GetGenerator().HighlightPosition = 0.0;
        auto* advanced = dynamic_cast<ZButton*>(editor.FindChild(ZString("Advanced")));
        EXPECT_NE(advanced, nullptr);
        advanced->Click(advanced->GetOriginInWindow());
        Tick();
        ZSignalGeneratorAdvancedSettings* window = editor.GetAdvancedSettings();
        EXPECT_NE(window, nullptr);
        window->GetPaintHook().SetStyle(style_.get());
        window->LayOut();
        window->Invalidate();
        Tick();
        editor.GetChangeEvent().Connect(&listener_, &Listener::OnEditorChanged);
        return *window;
    }
    template <class T>
    static T& Find(ZControl& window, const char* name)
    {
        T* control = dynamic_cast<T*>(window.FindChild(ZString(name)));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
    // A value edit as the control makes it: the value moved, the change event run.
    static void Edit(ZValueControl& control, double value)
    {
        static_cast<ZBoundDouble*>(control.GetValueObject())->Set(value);
        control.ExecuteOnChange();
    }

    Listener listener_;
};

TEST_F(SignalGeneratorAdvancedSettingsTest, AdvancedTogglesOneKeptWindow)
{
    ZSignalGeneratorEditor& editor = Open();
    auto* advanced = dynamic_cast<ZButton*>(editor.FindChild(ZString("Advanced")));
    ASSERT_NE(advanced, nullptr);
    editor.ToggleAdvancedSettings();
    Tick();
    ZSignalGeneratorAdvancedSettings* window = editor.GetAdvancedSettings();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetName(), ZString("SignalGenerator_AdvancedSettings"));
    EXPECT_TRUE(window->IsShownInTree());
    editor.ToggleAdvancedSettings();
    Tick();
    EXPECT_FALSE(window->IsShownInTree());
    editor.ToggleAdvancedSettings();
    Tick();
    EXPECT_EQ(editor.GetAdvancedSettings(), window);
    EXPECT_TRUE(window->IsShownInTree());
}

// "Show position" stands only for a generator that reports where it plays.
TEST_F(SignalGeneratorAdvancedSettingsTest, ShowPositionOnlyForAGeneratorWithAPosition)
{
    ZSignalGeneratorEditor& editor = Open();
    for (const double position : {-1.0, 0.0, 0.5})
    {
        editor.GetGenerator().HighlightPosition = position;
        ZSignalGeneratorAdvancedSettings window(editor, editor.GetGenerator());
        int32_t switches = 0;
        for (ZControl* child : window.GetSettingsPanel().GetChildren())
            switches += dynamic_cast<ZCheckBox*>(child) != nullptr;
        EXPECT_EQ(switches, position < 0.0 ? 4 : 5) << position;
        EXPECT_EQ(window.GetSettingsPanel().FindChild(ZString("Position")) != nullptr, position >= 0.0);
    }
}

// Fields outside their ranges are clamped as the window opens, and the generator takes the clamped values.
TEST_F(SignalGeneratorAdvancedSettingsTest, OutOfRangeFieldsAreClampedAtOpening)
{
    ZSignalGeneratorEditor& editor = Open();
    ZShapeSettings& s = editor.GetGenerator().PendingShape;
    s.PostScale = 12.0;
    s.Phase = -3.0;
    s.HarmonicPhases[3] = 1.5;
    s.Skew = 0.25;
    ZSignalGeneratorAdvancedSettings window(editor, editor.GetGenerator());
    struct Case
    {
        const char* name;
        double expected;
        const double* field;
    };
    const Case cases[] = {{"Scale", 10.0, &s.PostScale},
                          {"Phase", -1.0, &s.Phase},
                          {"5phase", 1.0, &s.HarmonicPhases[3]},
                          {"Skew", 0.25, &s.Skew}};
    for (const Case& c : cases)
    {
        auto& control = Find<ZValueControl>(window, c.name);
        EXPECT_DOUBLE_EQ(*c.field, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(static_cast<ZBoundDouble*>(control.GetValueObject())->Get(), c.expected) << c.name;
    }
}

// Level buttons announce harmonic i (0 for the 2nd), phase buttons its phase; the fundamental neither, it
// commits and renders; each reaches the editor, which applies the pending settings.
TEST_F(SignalGeneratorAdvancedSettingsTest, HarmonicButtonsAnnounceTheirHarmonics)
{
    ZSignalGeneratorAdvancedSettings& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    generator.ItemEvents[ZSignalGenerator::kHarmonicMagnitudeChanged].Connect(&listener_, &Listener::OnHarmonic);
    generator.ItemEvents[ZSignalGenerator::kHarmonicPhaseChanged].Connect(&listener_, &Listener::OnHarmonic);
    struct Case
    {
        const char* name;
        double value;
        std::vector<int64_t> events;
    };
    const Case cases[] = {{"2", 0.5, {0}}, {"8phase", 0.25, {6}}, {"1", 0.5, {}}, {"5", -0.5, {3}}};
    for (const Case& c : cases)
    {
        listener_.harmonicEvents.clear();
        const int32_t before = listener_.editorChanges;
        Edit(Find<ZValueButton>(window, c.name), c.value);
        EXPECT_EQ(listener_.harmonicEvents, c.events) << c.name;
        EXPECT_EQ(listener_.editorChanges, before + 1) << c.name;
    }
    EXPECT_DOUBLE_EQ(generator.PendingShape.HarmonicLevels[0], 0.5);
    EXPECT_DOUBLE_EQ(generator.ActiveShape.HarmonicLevels[0], 0.5);
    EXPECT_DOUBLE_EQ(generator.ActiveShape.HarmonicPhases[6], 0.25);
    EXPECT_DOUBLE_EQ(generator.ShapeModel.Fundamental, 0.5);
    EXPECT_DOUBLE_EQ(generator.ActiveShape.HarmonicLevels[3], -0.5);
}

// A switch re-renders the generator without telling the editor; a knob reaches the editor, which applies it.
TEST_F(SignalGeneratorAdvancedSettingsTest, SwitchesRenderAtOnceAndKnobsGoThroughTheEditor)
{
    ZSignalGeneratorAdvancedSettings& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    const float before = generator.WaveTable[2048];
    ASSERT_GT(before, 0.5f);
    Find<ZCheckBox>(window, "Invert").Toggle();
    EXPECT_TRUE(generator.Invert);
    EXPECT_NEAR(generator.WaveTable[2048], -before, 1e-6);
    EXPECT_EQ(listener_.editorChanges, 0);

    Edit(Find<ZValueControl>(window, "Offset"), 0.25);
    EXPECT_EQ(listener_.editorChanges, 1);
    EXPECT_DOUBLE_EQ(generator.ActiveShape.PostAdd, 0.25);

    // The caption's "Enable" of the post-processing switches it on, rendered, and the editor hears it.
    auto& post = Find<ZPanel>(window, "PostProcessing");
    ZButtonItem* enable = nullptr;
    for (const auto& item : post.GetButtonItems())
        if (item->GetName() == ZString("Enable"))
            enable = item.get();
    ASSERT_NE(enable, nullptr);
    ASSERT_NE(enable->GetButton(), nullptr);
    auto* button = dynamic_cast<ZCaptionButton*>(enable->GetButton());
    ASSERT_NE(button, nullptr);
    button->Click(button->GetOriginInWindow());
    Tick();
    EXPECT_TRUE(generator.PendingShape.PostEnable);
    EXPECT_TRUE(generator.ActiveShape.PostEnable);
    EXPECT_EQ(listener_.editorChanges, 2);

    // The viewer's phase edit shows in the window's phase knob.
    generator.PendingShape.Phase = 0.25;
    editor_->ApplyPending();
    EXPECT_DOUBLE_EQ(static_cast<ZBoundDouble*>(Find<ZValueControl>(window, "Phase").GetValueObject())->Get(), 0.25);
}

// "Depth" and "Clear sample" work only with a custom sample.
TEST_F(SignalGeneratorAdvancedSettingsTest, SampleControlsFollowTheCustomSample)
{
    ZSignalGeneratorAdvancedSettings& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    ASSERT_EQ(window.GetSampleControls().size(), 2u);
    auto enabled = [&]
    {
        int32_t count = 0;
        for (ZControl* control : window.GetSampleControls())
            count += control->IsEnabled();
        return count;
    };
    EXPECT_EQ(enabled(), 0);
    ZSampleBuffer buffer;
    buffer.Allocate(1, 441);
    for (int32_t i = 0; i < 441; ++i)
        buffer.GetChannel(0)[i] = float(std::sin(2.0 * std::numbers::pi * i / 441.0));
    window.TakeSample(buffer);
    EXPECT_TRUE(generator.ShapeModel.CustomSampleAvailable);
    EXPECT_EQ(enabled(), 2);
    window.OnClearSample();
    EXPECT_FALSE(generator.ShapeModel.CustomSampleAvailable);
    EXPECT_EQ(enabled(), 0);
}

// Folded exactly while neither transformation is in use; a later switch leaves the fold alone.
TEST_F(SignalGeneratorAdvancedSettingsTest, TransformationsStartFoldedWhileUnused)
{
    ZSignalGeneratorEditor& editor = Open();
    ZShapeModel& m = editor.GetGenerator().ShapeModel;
    const struct
    {
        bool shape, amplitude, folded;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const auto& c : cases)
    {
        m.TransformEnable = c.shape;
        m.AmplitudeTransformEnable = c.amplitude;
        ZSignalGeneratorAdvancedSettings window(editor, editor.GetGenerator());
        EXPECT_EQ(window.GetTransformationsPanel().IsCollapsed(), c.folded) << c.shape << c.amplitude;
        EXPECT_EQ(window.GetShapeTransformGraph().GetParent()->GetButtonItems().size(), 1u);
    }
}

// A preset holds the transform sections: loaded over changed settings it brings them back, committed, and the
// controls show them.
TEST_F(SignalGeneratorAdvancedSettingsTest, PresetsCarryTheTransformSections)
{
    ZSignalGeneratorAdvancedSettings& window = OpenWindow();
    ZSignalGenerator& generator = editor_->GetGenerator();
    generator.PendingShape.Skew = 0.4;
    generator.PendingShape.PostScale = 2.0;
    ZXMLNode preset(ZString("Preset"));
    ASSERT_TRUE(window.StorePreset(preset, 0, nullptr, true, ZString("Skewed")));
    generator.PendingShape.Skew = -0.2;
    generator.PendingShape.PostScale = 1.0;
    ASSERT_TRUE(window.LoadPreset(preset));
    EXPECT_DOUBLE_EQ(generator.ActiveShape.Skew, 0.4);
    EXPECT_DOUBLE_EQ(generator.ActiveShape.PostScale, 2.0);
    EXPECT_DOUBLE_EQ(static_cast<ZBoundDouble*>(Find<ZValueControl>(window, "Skew").GetValueObject())->Get(), 0.4);
    Tick();
    EXPECT_GE(listener_.editorChanges, 1);
    window.Invalidate();
    Tick();
    ZBitmap picture;
    window.TakeWindowScreenshot(picture);
    controls_test::SaveScreenshot(picture, "signal_generator_advanced_settings");
    // Unfolded, the two transformation graphs with their switches.
    window.GetTransformationsPanel().SetCollapsed(false);
    window.LayOut();
    window.Invalidate();
    Tick();
    ZBitmap open;
    window.TakeWindowScreenshot(open);
    controls_test::SaveScreenshot(open, "signal_generator_advanced_settings_open");
    EXPECT_GT(open.GetHeight(), picture.GetHeight() + 400);
}
}  // namespace
