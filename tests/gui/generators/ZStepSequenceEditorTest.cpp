// The step sequence editor in an offscreen window painted by the built-in style, over a signal generator's steps
// and over bare levels: 2 to 32 steps and their scales, bars drawn with the pointer (snapped by the quantization)
// reaching the generator, seeded random values and shapes, Cancel, the preset store, and the controls a window
// without a generator leaves out.
#include "library/gui/generators/ZStepSequenceEditor.h"
#include "library/core/ZRandomState.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCaptionButton.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/parameters/ZPresetable.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"
#include "tests/gui/generators/ZRecordedPresetBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
class StepSequenceEditorTest : public controltest::StyledControlFixture
{
protected:
    ZStepSequenceEditor& Open(bool withGenerator, int32_t widthPx = 560, int32_t heightPx = 380)
    {
        ZControl& window = MakeStyledWindow(widthPx, heightPx);
        window.AddLayout<ZOverlayLayout>(true);
        if (withGenerator)
            editor_ = new ZStepSequenceEditor(&window, ZString("SignalGenerator_StepSequencer"),
                                              &generator_.ShapeModel.StepItemCount, generator_.PendingShape.StepItems,
                                              &generator_);
        else
            editor_ = new ZStepSequenceEditor(&window, ZString("steps"), &count_, levels_, nullptr);
        window.GetLayouts().back()->Add(*editor_);
        OpenStyled(window);
        editor_->GetGraph().Layout();
        Repaint();
        return *editor_;
    }
    void Repaint()
    {
        editor_->Invalidate();
        Tick();
    }
    // The window point over step i at level v.
    ZPoint At(int32_t i, int32_t n, double v) const
    {
        const ZGraphEditorControl& graph = editor_->GetGraph();
        const ZPoint o = graph.GetOriginInWindow();
        return ZPoint{o.x + int32_t(std::lround(graph.NormalToPixelX((double(i) + 0.5) / double(n)))),
                      o.y + int32_t(std::lround(graph.NormalToPixelY((v + 1.0) / 2.0)))};
    }
    static std::vector<std::string> Texts(const ZScale& scale)
    {
        std::vector<std::string> texts;
        for (const ZScaleLabel& label : scale.GetLabels())
            texts.push_back(label.caption.GetText().ToUTF8String());
        return texts;
    }

    ZSignalGenerator generator_;
    ZStepSequenceEditor* editor_ = nullptr;
    int32_t count_ = 4;
    double levels_[32] = {};
};

// 2 steps: labels 1 and 2 and an empty end; 32 steps: 32 numbered labels; counts outside are brought inside.
TEST_F(StepSequenceEditorTest, TwoToThirtyTwoStepsAndTheirScale)
{
    ZStepSequenceEditor& editor = Open(false);
    editor.SetCount(2);
    EXPECT_EQ(Texts(editor.GetXScale()), (std::vector<std::string>{"1", "2", ""}));
    editor.SetCount(32);
    const std::vector<std::string> texts = Texts(editor.GetXScale());
    ASSERT_EQ(texts.size(), 33u);
    EXPECT_EQ(texts[31], "32");
    EXPECT_EQ(texts[32], "");
    editor.SetCount(40);
    EXPECT_EQ(count_, 32);
    editor.SetCount(1);
    EXPECT_EQ(count_, 2);
    EXPECT_EQ(editor.GetItem().GetBarCount(), 2);
}

// Bars drawn with the pointer land in the generator's steps (snapped to 5 levels with quantization 5) and are
// rendered into its table at once.
TEST_F(StepSequenceEditorTest, BarsDrawnWithThePointerReachTheGeneratorSnappedByTheQuantization)
{
    generator_.ShapeModel.StepItemCount = 4;
    generator_.PendingShape.StepDepth = 1.0;
    ZStepSequenceEditor& editor = Open(true);
    controls_test::EventCounter changes(editor.GetChangeEvent());
    const double targets[4] = {0.8, -0.6, 0.3, -0.95};
    for (int32_t i = 0; i < 4; ++i)
    {
        const ZPoint p = At(i, 4, targets[i]);
        Press(p.x, p.y);
        Release(p.x, p.y);
        EXPECT_NEAR(generator_.PendingShape.StepItems[i], targets[i], 0.02) << i;
    }
    EXPECT_GE(changes.count, 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(generator_.ActiveShape.StepItems[i], generator_.PendingShape.StepItems[i]) << i;
    Repaint();
    controls_test::SaveScreenshot(Screen(), "step_sequence_editor");

    // The graph labels its axes by the step numbers and the levels.
    EXPECT_EQ(editor.GetGraph().ScaleX, &editor.GetXScale());
    EXPECT_EQ(editor.GetGraph().ScaleLeft, &editor.GetYScale());
    editor.SetQuantization(5);
    EXPECT_EQ(generator_.ShapeModel.StepQuantization, 5);
    EXPECT_EQ(Texts(editor.GetYScale()), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(editor.GetGraph().ScaleLeft, &editor.GetYScale());
    for (int32_t i = 0; i < 4; ++i)
    {
        const ZPoint p = At(i, 4, targets[i]);
        Press(p.x, p.y);
        Release(p.x, p.y);
    }
    const double snapped[4] = {1.0, -0.5, 0.5, -1.0};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(generator_.PendingShape.StepItems[i], snapped[i]) << i;
}

// Seeded: quantization 5 gives only its five levels; shapes stay within the 37 types and leave the levels; Cancel
// puts back what the window found.
TEST_F(StepSequenceEditorTest, SeededRandomValuesAndShapesAndCancel)
{
    generator_.ShapeModel.StepItemCount = 16;
    for (int32_t i = 0; i < 32; ++i)
        generator_.PendingShape.StepItems[i] = i % 2 == 0 ? 1.0 : -1.0;
    ZStepSequenceEditor& editor = Open(true);
    ASSERT_NE(editor.GetButton("RandomValues"), nullptr);
    ASSERT_NE(editor.GetButton("RandomShapes"), nullptr);
    ZRandomState::Set(0x123456789ull);
    editor.SetQuantization(5);
    editor.RandomizeValues();
    std::set<double> seen;
    for (int32_t i = 0; i < 16; ++i)
        seen.insert(generator_.PendingShape.StepItems[i]);
    for (double v : seen)
        EXPECT_TRUE(v == -1.0 || v == -0.5 || v == 0.0 || v == 0.5 || v == 1.0) << v;
    EXPECT_GE(seen.size(), 3u);
    for (int32_t i = 16; i < 32; ++i)
        EXPECT_EQ(generator_.PendingShape.StepItems[i], i % 2 == 0 ? 1.0 : -1.0) << i;
    // The same seed draws the same values.
    std::vector<double> first(generator_.PendingShape.StepItems, generator_.PendingShape.StepItems + 16);
    ZRandomState::Set(0x123456789ull);
    editor.RandomizeValues();
    EXPECT_EQ(std::vector<double>(generator_.PendingShape.StepItems, generator_.PendingShape.StepItems + 16), first);

    editor.RandomizeShapes();
    std::set<int32_t> types;
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_GE(generator_.ShapeModel.StepTypes[i], 0);
        EXPECT_LE(generator_.ShapeModel.StepTypes[i], 36);
        types.insert(generator_.ShapeModel.StepTypes[i]);
    }
    EXPECT_GE(types.size(), 4u);
    EXPECT_EQ(std::vector<double>(generator_.PendingShape.StepItems, generator_.PendingShape.StepItems + 16), first);
    EXPECT_EQ(generator_.ActiveShape.StepItems[3], first[3]);
    Repaint();
    controls_test::SaveScreenshot(Screen(), "step_sequence_editor_random");

    editor.Cancel();
    for (int32_t i = 0; i < 32; ++i)
    {
        EXPECT_EQ(generator_.PendingShape.StepItems[i], i % 2 == 0 ? 1.0 : -1.0) << i;
        EXPECT_EQ(generator_.ShapeModel.StepTypes[i], 0) << i;
    }
    EXPECT_EQ(generator_.ShapeModel.StepItemCount, 16);
}

// Quantization 1 reads "Off" and the level scale is in percent (-100 .. 100, 0 .. 100 based on 0%).
TEST_F(StepSequenceEditorTest, QuantizationOffAndThePercentScale)
{
    generator_.ShapeModel.StepBaseLowest = false;
    ZStepSequenceEditor& editor = Open(true);
    EXPECT_EQ(editor.GetQuantizationValue().FormatValue().ToUTF8String(), "Off");
    std::vector<std::string> texts = Texts(editor.GetYScale());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "-100%");
    EXPECT_EQ(texts.back(), "100%");
    generator_.ShapeModel.StepBaseLowest = true;
    editor.Rebuild();
    texts = Texts(editor.GetYScale());
    EXPECT_EQ(texts.front(), "0%");
    editor.SetQuantization(3);
    EXPECT_EQ(editor.GetQuantizationValue().FormatValue().ToUTF8String(), "3");
}

// All 32 levels are stored even for 4 steps; a flat step's type is not; a load brings everything back, and one
// without "Quantization" sets it off.
TEST_F(StepSequenceEditorTest, ThePresetStoreKeepsAllLevelsAndTheUsedTypes)
{
    generator_.ShapeModel.StepItemCount = 4;
    generator_.ShapeModel.StepTypes[1] = 7;
    for (int32_t i = 0; i < 32; ++i)
        generator_.PendingShape.StepItems[i] = double(float(0.03 * i - 0.5));
    ZStepSequenceEditor& editor = Open(true);
    editor.SetQuantization(4);
    ZXMLNode node(ZString("preset"));
    ZStoreContext saving{ZStoreContext::kSaving, &node};
    editor.StorePreset(saving);
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_TRUE(node.HasAttribute(ZXMLKey(ZString("Item") + ZString::FromInteger(i)))) << i;
    EXPECT_TRUE(node.HasAttribute("Types1"));
    EXPECT_FALSE(node.HasAttribute("Types0"));
    EXPECT_TRUE(node.HasAttribute("Quantization"));

    editor.SetCount(9);
    editor.RandomizeValues();
    generator_.ShapeModel.StepTypes[1] = 0;
    ZStoreContext loading{0, &node};
    editor.StorePreset(loading);
    EXPECT_EQ(generator_.ShapeModel.StepItemCount, 4);
    EXPECT_EQ(generator_.ShapeModel.StepTypes[1], 7);
    EXPECT_EQ(editor.GetQuantization(), 4);
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_NEAR(generator_.PendingShape.StepItems[i], 0.03 * i - 0.5, 1e-7) << i;
    node.RemoveAttribute("Quantization");
    editor.StorePreset(loading);
    EXPECT_EQ(editor.GetQuantization(), 1);
}

// Without a generator: no quantization, no random buttons; the bars are the levels.
TEST_F(StepSequenceEditorTest, AWindowWithoutAGeneratorEditsLevelsAndCountOnly)
{
    ZStepSequenceEditor& editor = Open(false);
    EXPECT_EQ(editor.GetQuantizationKnob(), nullptr);
    EXPECT_EQ(editor.GetButton("RandomValues"), nullptr);
    EXPECT_EQ(editor.GetButton("RandomShapes"), nullptr);
    ASSERT_NE(editor.GetCountKnob(), nullptr);
    EXPECT_EQ(editor.FindChild(ZString("Types")), nullptr);
    EXPECT_EQ(editor.GetTypeButton(0), nullptr);
    EXPECT_TRUE(editor.GetButtonItems().empty());
    const ZPoint p = At(2, 4, 0.5);
    Press(p.x, p.y);
    Release(p.x, p.y);
    EXPECT_NEAR(levels_[2], 0.5, 0.02);
    EXPECT_EQ(levels_[2], double(float(levels_[2])));
    Repaint();
    controls_test::SaveScreenshot(Screen(), "step_sequence_levels");
}
}  // namespace

namespace
{
// Each type button shows its step shape and chooses it: bars drawn then take it (the generator hears each), the
// others keep theirs; clicked again no type is chosen and drawn bars keep their shapes.
TEST_F(StepSequenceEditorTest, TheTypeButtonsChooseTheShapeOfTheBarsDrawn)
{
    generator_.ShapeModel.StepItemCount = 4;
    generator_.PendingShape.StepDepth = 1.0;
    ZStepSequenceEditor& editor = Open(true);
    for (int32_t j = 0; j < ZStepSequenceEditor::kStepTypes; ++j)
    {
        ZButton* button = editor.GetTypeButton(j);
        ASSERT_NE(button, nullptr) << j;
        const ZCaption caption = button->GetCaption();
        ASSERT_EQ(caption.Data().iconKind, ZCaptionData::kIconMask) << j;
        const ZAlphaMask& mask = *caption.Data().iconMask;
        ASSERT_EQ(mask.GetWidth(), 32);
        ASSERT_EQ(mask.GetHeight(), 32);
        // Every column is covered from the shape's height down to the bottom row, and nothing above its outline
        // (which joins the column before it).
        const float* table = ZShapeCatalogue::Get().StepCurve(j);
        auto topOf = [&](int32_t i) { return 31.0 - 31.0 * std::clamp(double(table[i * 32]), 0.0, 1.0); };
        for (int32_t i = 1; i < 32; i += 5)
        {
            const int32_t highest = int32_t(std::floor(std::min(topOf(i), topOf(i - 1)) - 0.5));
            EXPECT_GT(mask.CoverageAt(i, 31), 0) << j << " " << i;
            for (int32_t row = 0; row < highest; ++row)
                ASSERT_EQ(mask.CoverageAt(i, row), 0) << j << " " << i << " " << row;
        }
    }
    std::fill(generator_.ShapeModel.StepTypes, generator_.ShapeModel.StepTypes + 32, 0);
    struct Heard : ZWatchList
    {
        std::vector<int32_t> steps;
        void OnType(ZEvent32::PayloadType* payload) { steps.push_back(int32_t(payload->words[0])); }
    } heard;
    generator_.ItemEvents[ZSignalGenerator::kStepCurveChanged].Connect(&heard, &Heard::OnType);
    ZButton& seven = *editor.GetTypeButton(7);
    seven.Click(seven.GetOriginInWindow());
    Tick();
    EXPECT_EQ(editor.GetItem().SelectedType, 7);
    EXPECT_TRUE(seven.IsOn());
    EXPECT_FALSE(editor.GetTypeButton(3)->IsOn());
    const ZPoint p = At(1, 4, 0.5);
    Press(p.x, p.y);
    Release(p.x, p.y);
    EXPECT_EQ(generator_.ShapeModel.StepTypes[1], 7);
    EXPECT_EQ(generator_.ShapeModel.StepTypes[0], 0);
    EXPECT_EQ(generator_.ShapeModel.StepTypes[2], 0);
    EXPECT_NE(std::find(heard.steps.begin(), heard.steps.end(), 1), heard.steps.end());
    Repaint();
    controls_test::SaveScreenshot(Screen(), "step_sequence_types");

    seven.Click(seven.GetOriginInWindow());
    Tick();
    EXPECT_EQ(editor.GetItem().SelectedType, -1);
    EXPECT_FALSE(seven.IsOn());
    const ZPoint q = At(2, 4, -0.5);
    Press(q.x, q.y);
    Release(q.x, q.y);
    EXPECT_EQ(generator_.ShapeModel.StepTypes[2], 0);
    EXPECT_NEAR(generator_.PendingShape.StepItems[2], -0.5, 0.02);
    generator_.ItemEvents[ZSignalGenerator::kStepCurveChanged].Disconnect(&heard);
}

// The caption's "Base on 0%" switches the generator's flag: the level axis reads 0 .. 100 from the bottom, or
// -100 .. 100 without it, and the generator plays each at once.
TEST_F(StepSequenceEditorTest, BaseOnZeroPercentSwitchesTheGeneratorAndTheScale)
{
    generator_.PendingShape.StepDepth = 1.0;
    generator_.ShapeModel.StepBaseLowest = false;
    // Shaped steps: the switch moves where their shapes start.
    generator_.ShapeModel.StepItemCount = 4;
    const double levels[4] = {0.5, -0.5, 0.8, 0.2};
    for (int32_t i = 0; i < 4; ++i)
    {
        generator_.PendingShape.StepItems[i] = levels[i];
        generator_.ShapeModel.StepTypes[i] = 1;
    }
    ZStepSequenceEditor& editor = Open(true);
    ASSERT_EQ(editor.GetButtonItems().size(), 1u);
    ZButtonItem& base = *editor.GetButtonItems()[0];
    EXPECT_EQ(base.GetName(), ZString("StepBaseLowest"));
    EXPECT_EQ(base.GetCaption().GetText(), ZString("Base on 0%"));
    EXPECT_TRUE(base.IsSwitch());
    EXPECT_EQ(Texts(editor.GetYScale()).front(), "-100%");
    EXPECT_EQ(editor.GetGraph().LeftRange[0], -1.0);
    // The button a window's caption makes for the item.
    ZCaptionButton* button = ZCaptionButton::MakeForItem(editor, base);
    ASSERT_NE(button, nullptr);
    editor.Apply();
    const std::vector<float> before(generator_.WaveTable, generator_.WaveTable + 8192);
    button->Click(button->GetOriginInWindow());
    Tick();
    EXPECT_TRUE(generator_.ShapeModel.StepBaseLowest);
    EXPECT_EQ(Texts(editor.GetYScale()).front(), "0%");
    EXPECT_EQ(editor.GetGraph().LeftRange[0], 0.0);
    EXPECT_NE(std::vector<float>(generator_.WaveTable, generator_.WaveTable + 8192), before);
    Repaint();
    controls_test::SaveScreenshot(Screen(), "step_sequence_base_on_zero");
    button->Click(button->GetOriginInWindow());
    Tick();
    EXPECT_FALSE(generator_.ShapeModel.StepBaseLowest);
    EXPECT_EQ(Texts(editor.GetYScale()).front(), "-100%");
    EXPECT_EQ(std::vector<float>(generator_.WaveTable, generator_.WaveTable + 8192), before);
}

// The window carries the bar of its "ZStepSequence" presets; a preset stored through them and loaded back brings
// the steps back into the generator.
TEST_F(StepSequenceEditorTest, TheWindowCarriesItsStepSequencePresets)
{
    ZEnvelopePresets::SetBarFactory(&generatorview::RecordedPresetBar::Make);
    ZStepSequenceEditor& editor = Open(true);
    ZEnvelopePresets::SetBarFactory(nullptr);
    EXPECT_EQ(generatorview::RecordedPresetBar::Manager(), &editor.GetPresets());
    EXPECT_EQ(generatorview::RecordedPresetBar::Owner(), &editor);
    EXPECT_EQ(editor.GetPresets().GetBaseName(), ZString("ZStepSequence"));
    ZPresetable& target = *editor.GetPresets().GetTarget();
    editor.SetCount(5);
    generator_.PendingShape.StepItems[3] = 0.25;
    generator_.ShapeModel.StepTypes[3] = 12;
    ZXMLNode preset(ZString("Preset"));
    ASSERT_TRUE(target.StorePreset(preset, -1, nullptr, true, ZString("Steps")));
    EXPECT_NE(preset.FindAttribute(ZXMLKey("Count")), nullptr);
    editor.SetCount(9);
    generator_.PendingShape.StepItems[3] = -1.0;
    generator_.ShapeModel.StepTypes[3] = 0;
    ASSERT_TRUE(target.LoadPreset(preset));
    EXPECT_EQ(generator_.ShapeModel.StepItemCount, 5);
    EXPECT_EQ(generator_.ShapeModel.StepTypes[3], 12);
    EXPECT_DOUBLE_EQ(generator_.ActiveShape.StepItems[3], 0.25);
}
}  // namespace
