// The signal generator editor in an offscreen window painted by the built-in style: each of the sixteen shapes
// chosen from the signal type menu opened by a click on the viewer, drawn there as the generator renders it; Ctrl
// and the phase; the quick buttons; the modes and the conversion to harmonics.
#include "library/gui/generators/ZSignalGeneratorEditor.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/generators/ZStepSequenceEditor.h"
#include "library/gui/generators/ZWaveformViewer.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/generators/ZGeneratorEditorFixture.h"
#include "tests/gui/generators/ZGeneratorViewTestSupport.h"
#include "tests/gui/generators/ZRecordedPresetBar.h"
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"
#include "tests/support/ZThrown.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
class SignalGeneratorEditorTest : public generatorview::GeneratorEditorFixture
{
protected:
    ZPoint ViewerCentre() const
    {
        const ZWaveformViewer& viewer = editor_->GetViewer();
        const ZPoint o = viewer.GetOriginInWindow();
        const ZRect r = viewer.GetClientRect();
        return ZPoint{o.x + r.right / 2, o.y + r.bottom / 2};
    }
    void ClickButton(ZButton& button)
    {
        button.Click(button.GetOriginInWindow());
        Tick();
    }
};

// Every shape from the menu: the shape position is exactly the entry's, and the viewer shows what the generator
// then plays (its table, read at the viewer's columns). The icons are drawn once.
TEST_F(SignalGeneratorEditorTest, EachShapeChosenFromTheMenuIsDrawnAsTheGeneratorPlaysIt)
{
    ZSignalGeneratorEditor& editor = Open();
    ZSignalGenerator& generator = editor.GetGenerator();
    const ZWaveformViewer& viewer = editor.GetViewer();
    ASSERT_GT(viewer.GetClientRect().right, 100);
    const ZBitmap* firstIcon = nullptr;
    for (int32_t shape = 0; shape < ZSignalGeneratorEditor::kShapes; ++shape)
    {
        SCOPED_TRACE(ZShapeCatalogue::Get().WaveformName(shape).ToUTF8String());
        const ZPoint p = ViewerCentre();
        // Apart from the last click: no double click.
        Click(p.x + (shape % 2 == 0 ? -30 : 30), p.y);
        Tick();
        ZPopupMenu* menu = editor.GetSignalTypeMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->GetItems().ItemCount(), 16);
        if (shape == 0)
            firstIcon = editor.GetShapeIcon(0);
        EXPECT_EQ(editor.GetShapeIcon(0), firstIcon);
        menu->Choose(shape);
        Tick();
        EXPECT_EQ(generator.PendingShape.ShapePosition, double(shape));
        EXPECT_EQ(generator.ActiveShape.ShapePosition, double(shape));
        Repaint();
        const ZArray<ZPointF>& curve = viewer.GetCurve();
        const int32_t n = curve.GetCount();
        ASSERT_GT(n, 100);
        for (int32_t i = 0; i < n; i += 9)
            ASSERT_NEAR(generatorview::CurveValue(viewer, curve[i]), generatorview::TableAt(generator.WaveTable, i, n),
                        generatorview::kCurveTolerance)
                << i;
        if (shape == 5)
            controls_test::SaveScreenshot(Screen(), "signal_generator_editor_sine");
    }
    ASSERT_NE(editor.GetShapeIcon(15), nullptr);
    EXPECT_EQ(editor.GetShapeIcon(15)->GetWidth() % 2, 1);
}

// Each quick button shows its shape's period as a 32 x 22 mask in the style's colour 1: the stroke's middle in
// every column is where the shape's table puts it, and the button's face is lit along it.
TEST_F(SignalGeneratorEditorTest, TheQuickButtonsShowTheirShapes)
{
    ZSignalGeneratorEditor& editor = Open();
    const char* const names[4] = {"sin", "tri", "rect", "saw"};
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(names[i]);
        auto* button = dynamic_cast<ZButton*>(editor.FindChild(ZString(names[i])));
        ASSERT_NE(button, nullptr);
        const ZCaption caption = button->GetCaption();
        ASSERT_EQ(caption.Data().iconKind, ZCaptionData::kIconMask);
        EXPECT_EQ(caption.Data().iconColorIndex, 1);
        EXPECT_TRUE(caption.GetText().IsEmpty());
        const ZAlphaMask& mask = *caption.Data().iconMask;
        ASSERT_EQ(mask.GetWidth(), 32);
        ASSERT_EQ(mask.GetHeight(), 22);
        const float* table = ZShapeCatalogue::Get().Waveform(ZSignalGeneratorEditor::kQuickShapes[i]);
        for (int32_t x = 1; x < 31; ++x)
        {
            const double expected = 1.0 + 9.5 - double(table[x * 256]) * 9.5;
            double weight = 0, sum = 0;
            for (int32_t y = 0; y < 22; ++y)
            {
                weight += mask.CoverageAt(x, y);
                sum += double(mask.CoverageAt(x, y)) * (double(y) + 0.5);
            }
            ASSERT_GT(weight, 0.0) << x;
            // Where the shape jumps (the rectangle's edges) the column spans the jump.
            const double previous = 1.0 + 9.5 - double(table[(x - 1) * 256]) * 9.5;
            const double low = std::min(previous, expected) - 0.6, high = std::max(previous, expected) + 0.6;
            EXPECT_GE(sum / weight, low) << x;
            EXPECT_LE(sum / weight, high) << x;
        }
        // Painted: the face differs from the button's plain background somewhere inside the icon.
        const ZBitmap& screen = Screen();
        const ZPoint o = button->GetOriginInWindow();
        const ZRect r = button->GetClientRect();
        const uint32_t plain = screen.PixelAt(o.x + 3, o.y + r.bottom / 2) & 0xFFFFFFu;
        int32_t lit = 0;
        for (int32_t y = o.y; y < o.y + r.bottom; ++y)
            for (int32_t x = o.x + r.right / 2 - 16; x < o.x + r.right / 2 + 16; ++x)
                lit += (screen.PixelAt(x, y) & 0xFFFFFFu) != plain;
        EXPECT_GT(lit, 30);
    }
}

// Ctrl and a click on the viewer: the phase back to 0 and no menu.
TEST_F(SignalGeneratorEditorTest, CtrlClickResetsThePhaseAndOpensNoMenu)
{
    ZSignalGeneratorEditor& editor = Open();
    editor.GetGenerator().PendingShape.Phase = 0.3;
    const ZPoint p = ViewerCentre();
    Click(p.x, p.y, kModifierCtrl);
    Tick();
    EXPECT_EQ(editor.GetSignalTypeMenu(), nullptr);
    EXPECT_EQ(editor.GetGenerator().PendingShape.Phase, 0.0);
    EXPECT_EQ(editor.GetGenerator().ActiveShape.Phase, 0.0);
}

// The quick buttons set their shapes; the mode buttons show one panel; Convert turns the saw into harmonics.
TEST_F(SignalGeneratorEditorTest, QuickShapesModesAndTheConversion)
{
    ZSignalGeneratorEditor& editor = Open();
    ZSignalGenerator& generator = editor.GetGenerator();
    auto* saw = dynamic_cast<ZButton*>(editor.FindChild(ZString("saw")));
    ASSERT_NE(saw, nullptr);
    ClickButton(*saw);
    EXPECT_EQ(generator.PendingShape.ShapePosition, 13.0);
    EXPECT_TRUE(editor.GetNormalPanel().IsVisible());
    EXPECT_FALSE(editor.GetHarmonicsPanel().IsVisible());
    EXPECT_TRUE(editor.GetConvertButton().IsEnabled());

    ClickButton(editor.GetConvertButton());
    EXPECT_EQ(generator.Mode, ZSignalGenerator::kModeHarmonics);
    EXPECT_FALSE(editor.GetNormalPanel().IsVisible());
    EXPECT_TRUE(editor.GetHarmonicsPanel().IsVisible());
    EXPECT_FALSE(editor.GetConvertButton().IsEnabled());
    EXPECT_TRUE(editor.GetModeButton(1).IsOn());
    // The saw's harmonics fall as 1 / k: the stored magnitudes as their square roots.
    const float* m = generator.PendingHarmonics.Magnitudes;
    EXPECT_NE(editor.GetHarmonicsPanel().FindChild(ZString("Magnitudes")), nullptr);
    EXPECT_NEAR(double(m[1]) / double(m[0]), std::sqrt(0.5), 0.02);
    // The conversion's harmonic count shows in the count button and along the bars' scale.
    auto* count = dynamic_cast<ZValueControl*>(editor.FindChild(ZString("Harmonics")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValueObject()->GetValueAsDouble(), double(generator.HarmonicCount));
    ASSERT_FALSE(editor.GetHarmonicBars().Scale->GetLabels().empty());
    int32_t highest = 0;
    for (const ZScaleLabel& label : editor.GetHarmonicBars().Scale->GetLabels())
        highest = std::max(highest, int32_t(label.caption.GetText().ToDouble()));
    EXPECT_GT(highest, 128);
    EXPECT_LE(highest, generator.HarmonicCount);
    Repaint();
    controls_test::SaveScreenshot(Screen(), "signal_generator_editor_harmonics");

    ClickButton(editor.GetModeButton(0));
    EXPECT_EQ(generator.Mode, ZSignalGenerator::kModeNormal);
    EXPECT_TRUE(editor.GetNormalPanel().IsVisible());
}

// The menu stands in four columns of four shapes, each row apart from the others and wide enough for its icon and
// name; painted, every row shows its icon.
TEST_F(SignalGeneratorEditorTest, TheSignalTypeMenuStandsInFourColumnsOfFour)
{
    ZSignalGeneratorEditor& editor = Open();
    const ZPoint p = ViewerCentre();
    Click(p.x, p.y);
    Tick();
    ZPopupMenu* menu = editor.GetSignalTypeMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetColumnCount(), 4);
    // Wide enough for every name beside its icon in the fonts the menu paints with.
    ZBitmap scratch(1, 1);
    ZDrawerToZBitmap fonts(scratch);
    fonts.SetStyle(style_.get(), menu);
    EXPECT_EQ(menu->GetRowsPerColumn(), 4);
    for (int32_t row = 0; row < ZSignalGeneratorEditor::kShapes; ++row)
    {
        const ZRect r = menu->GetRowRect(row);
        ASSERT_FALSE(r.IsEmpty()) << row;
        EXPECT_GE(r.right - r.left + 1, menu->GetItems().ItemAt(row)->GetCaption().GetMinimumWidth(fonts)) << row;
        EXPECT_GE(r.bottom - r.top + 1, editor.GetShapeIcon(row)->GetHeight()) << row;
        EXPECT_EQ(menu->RowAtPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2), row);
        for (int32_t other = 0; other < row; ++other)
        {
            const ZRect o = menu->GetRowRect(other);
            EXPECT_TRUE(r.left > o.right || o.left > r.right || r.top > o.bottom || o.top > r.bottom)
                << row << " " << other;
        }
    }
    // The icons are transparent beside the curve: the sine's top corner shows the row behind it.
    const ZBitmap& sine = *editor.GetShapeIcon(5);
    EXPECT_EQ(sine.PixelAt(0, 0) >> 24, 0u);
    int32_t opaque = 0;
    for (int32_t y = 0; y < sine.GetHeight(); ++y)
        for (int32_t x = 0; x < sine.GetWidth(); ++x)
            opaque += (sine.PixelAt(x, y) >> 24) == 255u;
    EXPECT_GT(opaque, sine.GetWidth());
    // Column by column: the first column holds the first four shapes.
    EXPECT_EQ(menu->GetRowRect(3).left, menu->GetRowRect(0).left);
    EXPECT_GT(menu->GetRowRect(4).left, menu->GetRowRect(0).left);

    // The menu as it stands on the screen: every row shows its icon's curve.
    ASSERT_TRUE(menu->HasNativeWindow());
    // Painted by the style the test gives each window.
    menu->GetPaintHook().SetStyle(style_.get());
    menu->Invalidate();
    Tick();
    const ZBitmap* shown = system_->GetScreen(menu->GetNativeId());
    ASSERT_NE(shown, nullptr);
    const ZBitmap& picture = *shown;
    controls_test::SaveScreenshot(picture, "signal_generator_type_menu");
    ASSERT_GE(picture.GetWidth(), menu->GetRowRect(15).right + 1);
    const uint32_t background = picture.PixelAt(menu->GetRowRect(0).right - 2, menu->GetRowRect(0).top + 2) & 0xFFFFFFu;
    for (int32_t row = 0; row < ZSignalGeneratorEditor::kShapes; ++row)
    {
        const ZRect r = menu->GetRowRect(row);
        int32_t lit = 0;
        for (int32_t y = r.top; y <= r.bottom; ++y)
            for (int32_t x = r.left; x <= r.right; ++x)
                lit += (picture.PixelAt(x, y) & 0xFFFFFFu) != background;
        EXPECT_GT(lit, 60) << row;
    }
}

// The description element builds an editor of a generator of its own, at the sine, in the panel it stands in.
TEST_F(SignalGeneratorEditorTest, TheDescriptionElementBuildsAnEditorOfItsOwnGenerator)
{
    InstallStandardElements();
    InstallGeneratorElements();
    ZXMLNode description;
    controls_test::Parse(description, R"(<panel><signalgeneratoreditor id="LFO"/><signalgeneratoreditor/></panel>)");
    ZControl& host = MakeStyledWindow(640, 420);
    LoadChildElements(host, description, nullptr);
    std::vector<ZSignalGeneratorEditor*> built;
    for (ZControl* child : host.GetChildren())
        if (auto* editor = dynamic_cast<ZSignalGeneratorEditor*>(child))
            built.push_back(editor);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0]->GetName(), ZString("LFO"));
    EXPECT_NE(&built[0]->GetGenerator(), &built[1]->GetGenerator());
    EXPECT_EQ(built[0]->GetGenerator().PendingShape.ShapePosition, 5.0);
    EXPECT_NE(built[0]->FindChild(ZString("Viewer")), nullptr);
    EXPECT_NE(built[0]->FindChild(ZString("Shape")), nullptr);
}
}  // namespace

namespace
{
// A sample made by sox becomes the custom cycle; a file that does not decode is refused with the reader's message
// and the generator keeps its shape.
TEST_F(SignalGeneratorEditorTest, SamplesLoadThroughTheAudioReadersAndBadFilesAreRefused)
{
    ZSignalGeneratorEditor& editor = Open();
    ZSignalGenerator& generator = editor.GetGenerator();
    testsupport::TemporaryFolder folder;
    const std::string wav = folder.File("tone.wav");
    const testsupport::ToolRun sox =
        testsupport::RunTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.01", "saw", "100"});
    ASSERT_EQ(sox.exitCode, 0) << sox.command << ": " << sox.errors;
    editor.LoadCustomSampleFile(testsupport::FromStd(wav));
    EXPECT_TRUE(generator.ShapeModel.CustomSampleAvailable);
    const std::vector<float> cycle(generator.ShapeModel.CustomSample, generator.ShapeModel.CustomSample + 8192);
    float peak = 0.0f;
    for (float v : cycle)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.5f);

    const std::string bad = folder.File("broken.wav");
    std::ofstream(bad, std::ios::binary) << "RIFF....WAVEnot really a wave file";
    const std::vector<float> table(generator.WaveTable, generator.WaveTable + 8192);
    const testsupport::Thrown thrown =
        testsupport::Catch([&] { editor.LoadCustomSampleFile(testsupport::FromStd(bad)); });
    EXPECT_EQ(thrown.message.rfind("Error loading file \"" + bad + "\".\n\n", 0), 0u) << thrown.message;
    EXPECT_GT(thrown.message.size(), bad.size() + 25);
    EXPECT_TRUE(generator.ShapeModel.CustomSampleAvailable);
    EXPECT_EQ(std::vector<float>(generator.ShapeModel.CustomSample, generator.ShapeModel.CustomSample + 8192), cycle);
    EXPECT_EQ(std::vector<float>(generator.WaveTable, generator.WaveTable + 8192), table);
}
}  // namespace

namespace
{
// The step "Edit" button opens the step sequencer window over the generator's steps: a drawn step count reaches
// the generator at once and the editor hears it; clicked again the window closes.
TEST_F(SignalGeneratorEditorTest, TheStepEditButtonOpensTheSequencerOverTheGenerator)
{
    ZSignalGeneratorEditor& editor = Open();
    ZSignalGenerator& generator = editor.GetGenerator();
    auto* edit = dynamic_cast<ZButton*>(editor.FindChild(ZString("stepedit")));
    ASSERT_NE(edit, nullptr);
    ClickButton(*edit);
    ZStepSequenceEditor* steps = editor.GetStepSequencer();
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(steps->IsWindowControl());
    EXPECT_TRUE(steps->IsShownInTree());
    EXPECT_EQ(steps->GetTitle(), ZString("Step sequencer"));
    int32_t heard = 0;
    struct Counter : ZWatchList
    {
        int32_t* count;
        void OnChange(ZEvent24::PayloadType*) { ++*count; }
    } counter;
    counter.count = &heard;
    editor.GetChangeEvent().Connect(&counter, &Counter::OnChange);
    generator.PendingShape.StepDepth = 1.0;
    steps->SetCount(4);
    steps->RandomizeValues();
    EXPECT_EQ(generator.ShapeModel.StepItemCount, 4);
    EXPECT_GE(heard, 1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(generator.ActiveShape.StepItems[i], generator.PendingShape.StepItems[i]) << i;
    editor.GetChangeEvent().Disconnect(&counter);
    ClickButton(*edit);
    EXPECT_EQ(editor.GetStepSequencer(), nullptr);
}

// The generator's presets load into the editor: the knobs show the loaded settings.
TEST_F(SignalGeneratorEditorTest, APresetLoadedIntoTheGeneratorShowsInTheKnobs)
{
    ZSignalGeneratorEditor& editor = Open();
    ZSignalGenerator& generator = editor.GetGenerator();
    generator.PendingShape.ShapePosition = 13.0;
    generator.PendingShape.Smoothness = 0.75;
    ZXMLNode preset(ZString("Preset"));
    ZStoreContext save{ZStoreContext::kSaving, &preset};
    generator.Store(save);
    editor.ResetEditor();
    ASSERT_TRUE(generator.LoadPreset(preset));
    ZEvent24::PayloadType loaded{nullptr, &generator.PresetManager, {0}};
    generator.PresetManager.OnSettingsLoaded().ExecuteImmediately(&loaded);
    EXPECT_EQ(generator.ActiveShape.ShapePosition, 13.0);
    auto* shape = static_cast<ZBoundDouble*>(editor.GetShapeKnob().GetValueObject());
    EXPECT_DOUBLE_EQ(shape->Get(), 13.0);
    auto* smooth = dynamic_cast<ZValueControl*>(editor.FindChild(ZString("Smooth")));
    ASSERT_NE(smooth, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<ZBoundDouble*>(smooth->GetValueObject())->Get(), 0.75);
}
}  // namespace

namespace
{
// With the presets layer's bar installed, the editor carries the bar of its generator's presets.
TEST_F(SignalGeneratorEditorTest, TheEditorCarriesTheBarOfItsGeneratorsPresets)
{
    ZEnvelopePresets::SetBarFactory(&generatorview::RecordedPresetBar::Make);
    ZSignalGeneratorEditor& editor = Open();
    ZEnvelopePresets::SetBarFactory(nullptr);
    EXPECT_EQ(generatorview::RecordedPresetBar::Manager(), &editor.GetGenerator().PresetManager);
    EXPECT_EQ(generatorview::RecordedPresetBar::Owner(), &editor);
}
}  // namespace

namespace
{
// The window state carries the whole generator: loaded into a fresh editor it is audible at once (committed), the
// mode panel and knobs follow; a state whose generator does not load throws and leaves the generator as it was.
TEST_F(SignalGeneratorEditorTest, TheWindowStateCarriesTheGenerator)
{
    ZSignalGeneratorEditor& editor = Open();
    ZSignalGenerator& generator = editor.GetGenerator();
    generator.PendingShape.ShapePosition = 11.0;
    generator.PendingShape.Smoothness = 0.3;
    editor.ApplyPending();
    ZXMLNode state(ZString("state"));
    EXPECT_TRUE(editor.StoreWindowState(state));
    ASSERT_NE(state.FindSubItem(ZString("value")), nullptr);
    const std::vector<float> table(generator.WaveTable, generator.WaveTable + 8192);
    editor.ResetEditor();
    editor.LoadWindowState(state);
    EXPECT_EQ(generator.ActiveShape.ShapePosition, 11.0);
    EXPECT_DOUBLE_EQ(static_cast<ZBoundDouble*>(editor.GetShapeKnob().GetValueObject())->Get(), 11.0);
    for (int32_t i = 0; i < 8192; i += 512)
        EXPECT_NEAR(generator.WaveTable[i], table[size_t(i)], 1e-5) << i;

    // A harmonics-mode state brings its mode and panel back.
    editor.ConvertToHarmonics();
    ZXMLNode harmonics(ZString("state"));
    EXPECT_TRUE(editor.StoreWindowState(harmonics));
    editor.ResetEditor();
    editor.SetMode(ZSignalGenerator::kModeNormal);
    ASSERT_TRUE(editor.GetNormalPanel().IsVisible());
    editor.LoadWindowState(harmonics);
    EXPECT_EQ(generator.Mode, ZSignalGenerator::kModeHarmonics);
    EXPECT_TRUE(editor.GetHarmonicsPanel().IsVisible());
    EXPECT_FALSE(editor.GetNormalPanel().IsVisible());

    // A step key without its required "value" refuses the load.
    editor.SetMode(ZSignalGenerator::kModeNormal);
    generator.PendingShape.StepItems[0] = 0.5;
    editor.ApplyPending();
    ZXMLNode broken(ZString("state"));
    EXPECT_TRUE(editor.StoreWindowState(broken));
    broken.SubItem(ZString("value")).SubItem(ZString("Step")).AppendChild(ZString("Item0"));
    generator.PendingShape.ShapePosition = 7.0;
    editor.ApplyPending();
    const testsupport::Thrown thrown = testsupport::Catch([&] { editor.LoadWindowState(broken); });
    EXPECT_FALSE(thrown.message.empty());
    EXPECT_EQ(generator.ActiveShape.ShapePosition, 7.0);
    EXPECT_EQ(generator.Mode, ZSignalGenerator::kModeNormal);
}

TEST_F(SignalGeneratorEditorTest, HelpIsWrittenEvenWhenEmpty)
{
    ZSignalGeneratorEditor& editor = Open();
    ZXMLNode node(ZString("help"));
    editor.StoreHelp(node);
    EXPECT_TRUE(node.HasAttribute(ZXMLKey("info")));
}
}  // namespace

namespace
{
// The senders each of the generator's setting events heard.
struct SettingEventRecorder : ZWatchList
{
    std::vector<const void*> senders;
    void OnEvent(ZEvent24::PayloadType* payload) { senders.push_back(payload->sender); }
};

// A knob turned, the viewer's phase dragged by the wheel, a phase reset and a quick shape each reach the
// generator's change event of their setting, and that one only: a knob's and the viewer's with their payload, the
// reset's with none, a shape choice's naming the editor.
TEST_F(SignalGeneratorEditorTest, EachEditIsForwardedToTheGeneratorsEventOfItsSetting)
{
    ZSignalGeneratorEditor& editor = Open();
    ZSignalGenerator& generator = editor.GetGenerator();
    std::array<SettingEventRecorder, 5> heard;
    for (int32_t e = 0; e < 5; ++e)
        generator.ChangeEvents[e].Connect(&heard[size_t(e)], &SettingEventRecorder::OnEvent);
    const auto counts = [&]
    {
        std::vector<size_t> n;
        for (const SettingEventRecorder& r : heard)
            n.push_back(r.senders.size());
        return n;
    };
    const char* const knobs[4] = {"Shape", "CustomShapeDepth", "StepDepth", "Smooth"};
    for (int32_t k = 0; k < 4; ++k)
    {
        ZControl* knob = editor.FindChild(ZString(knobs[k]));
        ASSERT_NE(knob, nullptr) << knobs[k];
        const ZPoint o = knob->GetOriginInWindow();
        Wheel(o.x + knob->GetWidth() / 2, o.y + knob->GetHeight() / 2, -120);
        Tick();
        std::vector<size_t> expected(5, 0);
        for (int32_t j = 0; j <= k; ++j)
            expected[size_t(ZSignalGenerator::kShapePositionChanged + j)] = 1;
        ASSERT_EQ(counts(), expected) << knobs[k];
        EXPECT_EQ(heard[size_t(k)].senders.back(), knob);
    }
    const ZPoint p = ViewerCentre();
    Wheel(p.x, p.y, 120);
    Tick();
    ASSERT_EQ(heard[ZSignalGenerator::kPhaseChanged].senders.size(), 1u);
    EXPECT_EQ(heard[ZSignalGenerator::kPhaseChanged].senders.back(), &editor.GetViewer());
    Click(p.x, p.y, kModifierCtrl);
    Tick();
    ASSERT_EQ(heard[ZSignalGenerator::kPhaseChanged].senders.size(), 2u);
    EXPECT_EQ(heard[ZSignalGenerator::kPhaseChanged].senders.back(), nullptr);
    auto* saw = dynamic_cast<ZButton*>(editor.FindChild(ZString("saw")));
    ASSERT_NE(saw, nullptr);
    ClickButton(*saw);
    EXPECT_EQ(counts(), (std::vector<size_t>{2, 1, 1, 1, 2}));
    EXPECT_EQ(heard[ZSignalGenerator::kShapePositionChanged].senders.back(), &editor);
    for (int32_t e = 0; e < 5; ++e)
        generator.ChangeEvents[e].Disconnect(&heard[size_t(e)]);
}
}  // namespace

namespace
{
// What the help layer's page writer was given: each window's name, whether it showed, and the builder.
struct WrittenPage
{
    std::string name;
    bool shown;
    void* builder;
};
std::vector<WrittenPage> writtenPages;
void RecordPage(ZControl& window, void* builder)
{
    writtenPages.push_back({window.GetName().ToUTF8String(), window.IsShownInTree(), builder});
}

// The manual's pages of the four sub-windows: each made for its page and shown while it is written; the windows
// the editor keeps are neither made nor closed by it. Without a writer nothing is written.
TEST_F(SignalGeneratorEditorTest, TheSubWindowsPagesAreWrittenWhileEachShows)
{
    ZSignalGeneratorEditor& editor = Open();
    editor.ToggleAdvancedSettings();
    ASSERT_NE(editor.GetAdvancedSettings(), nullptr);
    writtenPages.clear();
    int builder = 0;
    editor.ExportSubWindowPages(&builder);
    EXPECT_TRUE(writtenPages.empty()) << "no writer installed";
    ZSignalGeneratorEditor::SetPageWriter(&RecordPage);
    editor.ExportSubWindowPages(&builder);
    ZSignalGeneratorEditor::SetPageWriter(nullptr);
    const std::vector<std::string> names{"SignalGenerator_EnvelopeEditor", "SignalGenerator_AdvancedSettings",
                                         "SignalGenerator_StepSequencer", "SignalGenerator_Harmonics_Generator"};
    ASSERT_EQ(writtenPages.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(writtenPages[i].name, names[i]);
        EXPECT_TRUE(writtenPages[i].shown) << names[i];
        EXPECT_EQ(writtenPages[i].builder, &builder);
    }
    EXPECT_TRUE(editor.GetAdvancedSettings()->IsShownInTree()) << "the kept window stays open";
    EXPECT_EQ(editor.GetStepSequencer(), nullptr);
    EXPECT_EQ(editor.GetHarmonicsGenerator(), nullptr);
    EXPECT_EQ(editor.GetCustomShapeEditor(), nullptr);
    writtenPages.clear();
}
}  // namespace
