// The custom shape editor of the signal generator editor: the "edit" button opens, closes and opens a fresh
// window; its time axis reads in bars and beats with point times between 1.00 and 5.00; a drawn change reaches
// the generator's table and the editor's change event at once.
#include "library/gui/generators/ZCustomShapeEditor.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/generators/ZSignalGeneratorEditor.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/generators/ZGeneratorEditorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CustomShapeEditorTest : public generatorview::GeneratorEditorFixture
{
protected:
    void ClickEdit()
    {
        auto* edit = dynamic_cast<ZButton*>(editor_->GetNormalPanel().FindChild(ZString("edit")));
        ASSERT_NE(edit, nullptr);
        edit->Click(edit->GetOriginInWindow());
        Tick();
    }
};

TEST_F(CustomShapeEditorTest, TheEditButtonOpensClosesAndOpensAFreshWindow)
{
    ZSignalGeneratorEditor& editor = Open();
    ClickEdit();
    ZCustomShapeEditor* first = editor.GetCustomShapeEditor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName().ToUTF8String(), "SignalGenerator_EnvelopeEditor");
    EXPECT_EQ(first->GetTitle().ToUTF8String(), "Edit the signal shape");
    EXPECT_TRUE(system_->IsWindowVisible(first->GetNativeId()));
    ClickEdit();
    EXPECT_EQ(editor.GetCustomShapeEditor(), nullptr);
    ClickEdit();
    ASSERT_NE(editor.GetCustomShapeEditor(), nullptr);
    EXPECT_TRUE(system_->IsWindowVisible(editor.GetCustomShapeEditor()->GetNativeId()));
}

TEST_F(CustomShapeEditorTest, TheTimeAxisReadsInBarsAndBeats)
{
    ZSignalGeneratorEditor& editor = Open();
    ClickEdit();
    ZCustomShapeEditor& window = *editor.GetCustomShapeEditor();
    std::vector<std::string> labels;
    for (const ZScaleLabel& label : window.GetBarScale().GetLabels())
        labels.push_back(label.caption.GetText().ToUTF8String());
    ASSERT_EQ(labels.size(), 17u);
    EXPECT_EQ(labels[0], "1");
    EXPECT_EQ(labels[1], "1.2");
    EXPECT_EQ(labels[3], "1.4");
    EXPECT_EQ(labels[4], "2");
    EXPECT_EQ(labels[15], "4.4");
    EXPECT_EQ(labels[16], "");
    EXPECT_EQ(window.GetGraphEditor().ScaleX, &window.GetBarScale());
    EXPECT_EQ(window.GetGraphEditor().FormatXValue(1.0).ToUTF8String(), "1.00");
    EXPECT_EQ(window.GetGraphEditor().FormatXValue(5.0).ToUTF8String(), "5.00");
}

// With the custom shape blended in whole, a drawn change renders the generator's table again and tells the
// editor's listeners.
TEST_F(CustomShapeEditorTest, ADrawnChangeReachesTheGeneratorAtOnce)
{
    ZSignalGeneratorEditor& editor = Open();
    ZSignalGenerator& generator = editor.GetGenerator();
    generator.PendingShape.EnvelopeDepth = 1.0;
    editor.ApplyPending();
    ClickEdit();
    ZCustomShapeEditor& window = *editor.GetCustomShapeEditor();
    controls_test::EventCounter<ZEvent24> changes(editor.GetChangeEvent());
    const std::vector<float> before(generator.WaveTable, generator.WaveTable + 8192);
    ZEnvelope& shape = generator.ShapeModel.Envelope;
    {
        const ZLockGuard guard = ZLockGuard::Wait(shape.GetLock());
        shape.GetPoint(1).y = -0.4;
        shape.Update();
    }
    shape.AdvanceChangeCounter();
    window.GetItem().NotifyAll();
    EXPECT_EQ(changes.count, 1);
    const std::vector<float> after(generator.WaveTable, generator.WaveTable + 8192);
    EXPECT_NE(before, after);
}
}  // namespace
