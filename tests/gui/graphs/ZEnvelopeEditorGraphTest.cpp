// The envelope editor graph: disabled with an envelope of its own until one is given, the envelope's changes
// passed on once per change from the envelope shown only, and the "grapheditor" element.
#include "library/gui/graphs/ZEnvelopeEditorGraph.h"
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/controls/files/ZFileSelector.h"
#include "library/gui/graphs/ZVectorEditor.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/params/presets/ZPresetManager.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using controls_test::Text;

// Checks two ways an envelope editor comes into being: built directly and handed envelopes one
// after another, or built from an XML description through the element registry. Changes are raised
// by hand on an envelope and counted at the control, which shows which envelope the control is
// connected to at that moment. The element tests search the host's children for the type they
// expect, since loading returns nothing they use.
class EnvelopeEditorGraphTest : public controls_test::StyledFixture
{
protected:
    // Advances the counter before raising the event, so a listener that compares counters sees a
    // new value. The event runs at once, which lets a test check its count on the next line.
    static void Change(ZEnvelope& envelope)
    {
        envelope.AdvanceChangeCounter();
        ZEvent24::PayloadType payload{nullptr, nullptr, {0}};
        envelope.GetChangeEvent().ExecuteImmediately(&payload);
    }
};

TEST_F(EnvelopeEditorGraphTest, WithoutAnEnvelopeItIsDisabledAndChangesComeFromTheEnvelopeShownOnly)
{
    ZControl& window = StyledWindow(300, 200);
    auto* graph = new ZEnvelopeEditorGraph(&window, Text("env"), nullptr, ZString(), 0);
    EXPECT_FALSE(graph->IsEnabled());
    EXPECT_EQ(graph->GetGraphEditor().GetName(), Text("EnvelopeEditorGraph"));
    ZEnvelope a, b;
    a.SetLine(0, 1);
    b.SetLine(1, 0);
    controls_test::EventCounter<ZEvent24> changes(graph->GetChangeEvent());
    // The first envelope enables the control, and the item edits that very object, not a copy.
    graph->SetEnvelope(&a);
    EXPECT_TRUE(graph->IsEnabled());
    EXPECT_EQ(&graph->GetItem().GetEnvelope(), &a);
    Change(a);
    EXPECT_EQ(changes.count, 1);
    graph->SetEnvelope(&b);
    Change(a);
    EXPECT_EQ(changes.count, 1) << "A no longer reaches the control";
    Change(b);
    EXPECT_EQ(changes.count, 2);
    // Setting the same envelope twice must not connect twice: a doubled connection would bring the
    // count from 2 to 4 instead of 3.
    graph->SetEnvelope(&a);
    graph->SetEnvelope(&a);
    Change(a);
    EXPECT_EQ(changes.count, 3) << "connected once";
    // Taking the envelope away disables the control again and leaves its item with an envelope
    // other than a, so the item still has one to refer to.
    graph->SetEnvelope(nullptr);
    EXPECT_FALSE(graph->IsEnabled());
    EXPECT_NE(&graph->GetItem().GetEnvelope(), &a);
}

TEST_F(EnvelopeEditorGraphTest, TheGrapheditorElementBuildsAnEnabledEditorOfARisingLine)
{
    // Both sets of elements are installed before the description is loaded, because loading finds
    // the builders by element name.
    InstallStandardElements();
    InstallGraphElements();
    ZXMLNode description;
    controls_test::Parse(description, R"(<panel><grapheditor id="Shape"/></panel>)");
    ZControl& host = StyledWindow(300, 200);
    LoadChildElements(host, description, nullptr);
    ZGraphEditorElement* built = nullptr;
    for (ZControl* child : host.GetChildren())
        if (auto* candidate = dynamic_cast<ZGraphEditorElement*>(child))
            built = candidate;
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->IsEnabled());
    EXPECT_EQ(built->GetTitle(), Text("0"));
    // The reference stays bound to the element's own envelope, so the check after the preset is
    // loaded reads the restored points.
    const ZEnvelope& e = built->GetItem().GetEnvelope();
    ASSERT_EQ(e.GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(e.GetPoint(0).y, 0.0);
    EXPECT_DOUBLE_EQ(e.GetPoint(1).y, 1.0);
    EXPECT_DOUBLE_EQ(e.GetPoint(1).x, 1.0);
    // Without an envelope of its own at construction: axes from 0 to 100 %.
    EXPECT_EQ(built->GetGraphEditor().ScaleX, &built->PercentScaleX);
    ASSERT_FALSE(built->PercentScaleX.GetLabels().empty());
    EXPECT_EQ(built->PercentScaleX.GetLabels().front().caption.GetText(), Text("0%"));
    EXPECT_EQ(built->PercentScaleX.GetLabels().back().caption.GetText(), Text("100%"));

    // Its envelope presets keep the envelope with its ranges.
    ZPresetManager& presets = built->Presets.GetManager();
    EXPECT_EQ(presets.GetPresetFilePath(), Text("zenvelope.presets"));
    // Other tests of the program share the preset file: start from none.
    std::filesystem::remove(presets.GetDocumentPath().ToUTF8String());
    ASSERT_FALSE(presets.CreatePreset(nullptr, Text("Rising")).IsEmpty());
    // The line is turned to fall from 1 to 0 after the preset was stored, so an end value of 1 can
    // only come from loading it. With the file removed beforehand, the new preset is the one that
    // a step of 1 reaches.
    built->GetItem().GetEnvelope().SetLine(1, 0);
    ASSERT_TRUE(presets.LoadAdjacentPreset(nullptr, 1));
    EXPECT_DOUBLE_EQ(e.GetPoint(1).y, 1.0);
}

TEST_F(EnvelopeEditorGraphTest, TheVectorAndFileSelectorElementsBuildTheirEditors)
{
    InstallStandardElements();
    InstallGraphElements();
    ZXMLNode description;
    controls_test::Parse(description, R"(<panel><vector2deditor id="Direction" value="3,4"/><fileselector/></panel>)");
    ZControl& host = StyledWindow(300, 200);
    LoadChildElements(host, description, nullptr);
    ZVectorEditor* vector = nullptr;
    ZFileSelector* files = nullptr;
    for (ZControl* child : host.GetChildren())
    {
        // Keeps the first match of each type and goes on looking for the other.
        vector = vector != nullptr ? vector : dynamic_cast<ZVectorEditor*>(child);
        files = files != nullptr ? files : dynamic_cast<ZFileSelector*>(child);
    }
    ASSERT_NE(vector, nullptr);
    // The value 3,4 has length 5 and is kept as a direction of length 1: 3/5 and 4/5.
    EXPECT_DOUBLE_EQ(vector->GetX(), 0.6);
    EXPECT_DOUBLE_EQ(vector->GetY(), 0.8);
    EXPECT_TRUE(vector->IsTabStop());
    EXPECT_EQ(vector->GetCell().stretchX, 0) << "keeps its size";
    EXPECT_NE(files, nullptr);
}
}  // namespace
