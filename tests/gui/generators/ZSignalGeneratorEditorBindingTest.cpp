// The signal generator editor of a modulator's generator: its four knobs show and edit the modulator's shape
// parameters, each edit one gesture of that parameter that reaches the generator; changes made elsewhere show at
// the next tick.
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/generators/ZSignalGeneratorEditor.h"
#include "library/gui/generators/ZWaveformViewer.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/generator/ZLFOShapeSection.h"
#include "library/params/parameters/ZParameter.h"
#include "tests/gui/controls/ZStyledControlFixture.h"
#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
struct GestureLog : ZWatchList
{
    std::vector<int32_t> kinds;
    void OnGesture(ZEvent32::PayloadType* payload)
    {
        kinds.push_back(reinterpret_cast<const ZGestureRecord*>(uintptr_t(payload->words[1]))->kind);
    }
};

class SignalGeneratorEditorBindingTest : public controltest::StyledControlFixture
{
protected:
    void SetUp() override
    {
        StyledControlFixture::SetUp();
        section_.Attach(nullptr, &generator_, ZString("Shape"), false, nullptr);
        // Registered as a modulator registers it: the section becomes the generator's owner.
        plugin_.GetProviders(0).Add(&section_);
        plugin_.Initialize();
        generator_.Assignable = false;
        bindings_ = std::make_unique<ZBindingSet>(*ZWindows::Get());
    }
    void TearDown() override
    {
        windows_.clear();
        bindings_.reset();
        StyledControlFixture::TearDown();
    }
    ZSignalGeneratorEditor& Open()
    {
        ZControl& window = MakeStyledWindow(640, 420);
        window.AddLayout<ZOverlayLayout>(true);
        editor_ = new ZSignalGeneratorEditor(&window, section_, *bindings_);
        window.GetLayouts().back()->Add(*editor_);
        OpenStyled(window);
        return *editor_;
    }
    ZKnob& KnobNamed(const char* name) { return *static_cast<ZKnob*>(editor_->FindChild(ZString(name))); }
    static ZPoint Centre(const ZControl& control)
    {
        const ZPoint o = control.GetOriginInWindow();
        const ZRect r = control.GetClientRect();
        return ZPoint{o.x + r.right / 2, o.y + r.bottom / 2};
    }
    static double Shown(const ZKnob& knob) { return knob.GetValueObject()->GetPosition(); }

    ZSignalGenerator generator_;
    ZLFOShapeSection section_;
    testsupport::TestPlugin plugin_;
    std::unique_ptr<ZBindingSet> bindings_;
    ZSignalGeneratorEditor* editor_ = nullptr;
};

TEST_F(SignalGeneratorEditorBindingTest, EachKnobShowsTheSectionParameterOfItsSetting)
{
    generator_.PendingShape.Smoothness = 0.3;
    generator_.PendingShape.StepDepth = 0.6;
    ZSignalGeneratorEditor& editor = Open();
    const struct
    {
        const char* knob;
        ZParameter* parameter;
    } rows[] = {{"Shape", &section_.Shape},
                {"CustomShapeDepth", &section_.CustomMorph},
                {"StepDepth", &section_.StepSequencer},
                {"Smooth", &section_.Smoothness}};
    for (int32_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(rows[k].knob);
        ZKnob& knob = KnobNamed(rows[k].knob);
        ASSERT_NE(editor.GetKnobBinding(k), nullptr);
        EXPECT_EQ(&editor.GetKnobBinding(k)->GetParameter(), rows[k].parameter);
        EXPECT_EQ(knob.GetBinding(), editor.GetKnobBinding(k));
        EXPECT_DOUBLE_EQ(Shown(knob), rows[k].parameter->GetNormalized());
    }
    EXPECT_NEAR(Shown(KnobNamed("Smooth")), 0.3, 1e-12);
    EXPECT_NEAR(Shown(KnobNamed("StepDepth")), 0.6, 1e-12);
}

// A wheel step on a knob is one gesture of its parameter, and the generator plays what the parameter took (the
// editor's own copy of the knob's setting does not write over it).
TEST_F(SignalGeneratorEditorBindingTest, AKnobEditIsAGestureOfItsParameterAndReachesTheGenerator)
{
    Open();
    GestureLog log;
    section_.Smoothness.GetGestureEvent().Connect(&log, &GestureLog::OnGesture);
    const double before = section_.Smoothness.GetNormalized();
    const ZPoint at = Centre(KnobNamed("Smooth"));
    Wheel(at.x, at.y, 120);
    Tick();
    const double after = section_.Smoothness.GetNormalized();
    EXPECT_GT(after, before);
    EXPECT_EQ(log.kinds, (std::vector<int32_t>{ZGestureRecord::kBegin, ZGestureRecord::kEnd}));
    EXPECT_DOUBLE_EQ(generator_.PendingShape.Smoothness, section_.Smoothness.GetValue().Get());
    // Not assignable: committed at once.
    EXPECT_DOUBLE_EQ(generator_.ActiveShape.Smoothness, generator_.PendingShape.Smoothness);
    // The other settings kept theirs.
    EXPECT_DOUBLE_EQ(generator_.PendingShape.ShapePosition, section_.Shape.GetValue().Get());
    EXPECT_DOUBLE_EQ(generator_.PendingShape.EnvelopeDepth, section_.CustomMorph.GetValue().Get());
    section_.Smoothness.GetGestureEvent().Disconnect(&log);
}

// The host's change shows at the next tick; a generator loaded into the editor shows at once.
TEST_F(SignalGeneratorEditorBindingTest, ChangesMadeElsewhereShowInTheKnobs)
{
    ZSignalGeneratorEditor& editor = Open();
    section_.CustomMorph.SetNormalized(0.75);
    section_.CustomMorph.PostValueChanged();
    Tick();
    EXPECT_NEAR(Shown(KnobNamed("CustomShapeDepth")), 0.75, 1e-12);

    // The shape moved by the host from the sine to the saw: the viewer draws the saw at the next tick.
    editor.Invalidate();
    Tick();
    const ZWaveformViewer& viewer = editor.GetViewer();
    const std::vector<ZPointF> sine(viewer.GetCurve().begin(), viewer.GetCurve().end());
    ASSERT_GT(sine.size(), 100u);
    section_.Shape.SetNormalized(13.0 / 15.0);
    section_.Shape.PostValueChanged();
    Tick();
    EXPECT_DOUBLE_EQ(generator_.PendingShape.ShapePosition, 13.0);
    EXPECT_NEAR(Shown(KnobNamed("Shape")), 13.0 / 15.0, 1e-12);
    const ZArray<ZPointF>& saw = viewer.GetCurve();
    ASSERT_EQ(size_t(saw.GetCount()), sine.size());
    double moved = 0;
    for (int32_t i = 0; i < saw.GetCount(); ++i)
        moved = std::max(moved, std::fabs(saw[i].y - sine[size_t(i)].y));
    EXPECT_GT(moved, 10.0);

    ZSignalGenerator other;
    other.PendingShape.StepDepth = 0.4;
    other.CommitSettings();
    ZXMLNode state(ZString("state"));
    ZStoreContext saving{ZStoreContext::kSaving, &state.SubItem(ZString("value"))};
    other.Store(saving);
    editor.LoadWindowState(state);
    EXPECT_NEAR(Shown(KnobNamed("StepDepth")), 0.4, 1e-12);
    EXPECT_NEAR(section_.StepSequencer.GetNormalized(), 0.4, 1e-12);
}
}  // namespace
