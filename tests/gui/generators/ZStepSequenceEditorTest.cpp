// The step sequence editor in an offscreen window painted by the built-in style, over a signal generator's steps
// and over bare levels: 2 to 32 steps and their scales, bars drawn with the pointer (snapped by the quantization)
// reaching the generator, seeded random values and shapes, Cancel, the preset store, and the controls a window
// without a generator leaves out.
#include "library/gui/generators/ZStepSequenceEditor.h"
#include "library/core/ZRandomState.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/generator/ZSignalGenerator.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

#include <cmath>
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
    const ZPoint p = At(2, 4, 0.5);
    Press(p.x, p.y);
    Release(p.x, p.y);
    EXPECT_NEAR(levels_[2], 0.5, 0.02);
    EXPECT_EQ(levels_[2], double(float(levels_[2])));
    Repaint();
    controls_test::SaveScreenshot(Screen(), "step_sequence_levels");
}
}  // namespace
