/*
 * A window that loads an audio file, shows it with a start and an end mark, and turns the level of
 * the marked part into points of the target's envelope. The marks and the knob work directly on
 * start_, end_ and detail_, and Analyse reads those three each time it runs. OnLoadFile fills
 * audio_, analyses it and then calls UpdateSampleDisplay, which fits the graph, the marks and the
 * time scale to the new duration. The target is held by reference and has to outlive the window.
 */
#include "library/gui/graphs/ZSampleLevelAnalyzer.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/envelope/ZEnvelopeLevelConverter.h"

#include <algorithm>

namespace
{
// Shared by all analysers; while it is null, OnLoadFile clears the sample and loads nothing.
ZSampleLevelAnalyzer::Loader gLoader = nullptr;
constexpr double kMinDetail = 0.0001, kMaxDetail = 1.0;
const char* const kTitle = "Convert audio level into graph";
}  // namespace

void ZSampleLevelAnalyzer::SetLoader(Loader loader) { gLoader = loader; }
ZSampleLevelAnalyzer::Loader ZSampleLevelAnalyzer::GetLoader() { return gLoader; }

ZSampleLevelAnalyzer::ZSampleLevelAnalyzer(ZControl& parent, ZEnvelopeGraphItem& target)
    : ZControl(nullptr, ZString("SampleLevelAnalyzer")), target_(target),
      detail_(ZValueBinding<double>(0.01), kMinDetail, kMaxDetail)
{
    // The control is created without a parent, so it takes its root from `parent` here; MakeWindow
    // below ties it to the parent's window.
    SetRoot(parent.GetRoot());
    SetTitle(ZString(kTitle));
    // The item is given the address of audio_, and each load refills that same object, so this is
    // needed only once.
    wave_.SetSample(&audio_);
    percentScale_.CreatePercentScale(0, 100, 20);
    detail_.SetKey(ZString("value"));
    detail_.SetDefault(0.01);
    // Both steps are shares of the range 0.9999: about 0.00025 and, ten times larger, 0.0025.
    detail_.SetSteps((kMaxDetail - kMinDetail) * 0.00025, (kMaxDetail - kMinDetail) * 0.0025);

    auto& bottom = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    ZButton* close = ZButton::ZButtonOfKind(this, ZString("Close"), 2);
    close->SetModalValue(ZButton::kModalOk);
    bottom.Add(*close);
    auto& top = AddLayout<ZSideLayout>(ZSideLayout::kTop);
    auto* load = new ZButton(this, ZString("File"), ZCaption(ZString("Load file"), ZTextFlags::Centre));
    load->SetHelp(ZString("<name>Load file</name> button lets you select an audio file to analyse."));
    load->GetClickEvent().Connect(this, &ZSampleLevelAnalyzer::OnLoadClicked);
    top.Add(*load);
    knob_ = new ZKnob(this, ZString(), &detail_, false);
    knob_->SetLabelCaption(ZCaption(ZString("Detail"), ZTextFlags::Centre));
    knob_->SetHelp(ZString(
        "<name>Detail</name> controls how the time interval represented by one point. Lower this value to create "
        "more points hence more accurate curve at the expense of higher CPU requirements when using the graph. Too "
        "many points may also produce too erratic results. Increase this value to get a smoother graph."));
    knob_->GetChangeEvent().Connect(this, &ZSampleLevelAnalyzer::OnDetailChanged);
    top.Add(*knob_);

    auto& rest = AddLayout<ZOverlayLayout>(true);
    graph_ = new ZGraphEditorControl(this, ZString("Sample"));
    graph_->SetTitle(ZString("Sample"));
    graph_->SetHelp(ZString("<name>Sample graph</name> shows the analyzed sample and contains a position marks which "
                            "control the portion of the audio to be analyzed."));
    graph_->SetMinimumSize(250, 150);
    // The marks above the sample, and first to hear the mouse.
    struct MarkSetup
    {
        ZGraphPositionMark& mark;
        double* value;
        const char* name;
        uint8_t side;
        double position;
    };
    for (const MarkSetup& m : {MarkSetup{startMark_, &start_, "Start", ZGraphPositionMark::kRight, 0.0},
                               MarkSetup{endMark_, &end_, "End", ZGraphPositionMark::kLeft, 1.0}})
    {
        // The marks write through these pointers, so a drag changes start_ or end_ before the
        // change event runs.
        m.mark.Value = m.value;
        m.mark.JumpToPress = false;  // the two share the plot
        m.mark.Name = ZString(m.name);
        m.mark.LabelSide = m.side;
        m.mark.LabelPosition = m.position;
        m.mark.GetChangeEvent().Connect(this, &ZSampleLevelAnalyzer::OnMarkMoved);
        graph_->AddItem(m.mark, false);
    }
    // Added after the marks, because the order of the items decides which is on top and which gets
    // the mouse first.
    graph_->AddItem(wave_, false);
    graph_->SetXFormatter([](ZString& text, const ZGraphEditorControl&, double seconds)
                          { text = FormatMilliseconds(seconds); });
    graph_->ScaleX = &timeScale_;
    graph_->ScaleLeft = &percentScale_;
    graph_->LeftRange[0] = -1;
    graph_->LeftRange[1] = 1;
    // Hidden until UpdateSampleDisplay finds audio to show.
    graph_->SetVisible(false);
    rest.Add(*graph_);

    SetControlType(ZControlType::Window);
    // Comes after all controls and layouts, since the window's size is taken from what they
    // require, with at least 420 by 320.
    ComputeMinimumSizes();
    MakeWindow(parent.GetWindow(), ZString(kTitle), ZPoint{0, 0}, std::max(GetRequiredWidth(), 420),
               std::max(GetRequiredHeight(), 320), ZNativeWindowOptions{});
}

ZSampleLevelAnalyzer::~ZSampleLevelAnalyzer()
{
    // The controls go before the items and values they show.
    DeleteContents();
    NotifyDestroyed();
}

void ZSampleLevelAnalyzer::OnLoadFile()
{
    // The old sample goes before the prompt, so a load that brings nothing ends with the graph
    // hidden and not with the previous file still shown.
    audio_.Clear();
    try
    {
        if (gLoader != nullptr && gLoader(*this, audio_, ZString(kTitle), ZString("SampleLevelAnalyzerLoad")))
        {
            path_ = audio_.GetName();
            graph_->Invalidate();
            Analyse();
        }
    }
    catch (const ZException& e)
    {
        ZFilePrompts::ShowError(*this, e.GetMessage());
    }
    // Runs after success, refusal and a caught error alike, so the display matches whatever audio_
    // now holds.
    UpdateSampleDisplay();
}

int32_t ZSampleLevelAnalyzer::Analyse()
{
    // Without samples the target's envelope is left untouched and no event is sent; 0 is the
    // number of points made.
    if (audio_.GetChannelCount() < 1 || audio_.GetLength() < 1)
        return 0;
    ZEnvelope& envelope = target_.GetEnvelope();
    const int32_t made = ZEnvelopeLevelConverter::Analyse(envelope, audio_, start_, end_, detail_.Get());
    // Before the event, so that a listener comparing the counter already finds it changed.
    envelope.AdvanceChangeCounter();
    ZEvent24::PayloadType payload{nullptr, &target_, {uint64_t(int64_t(-1))}};
    envelope.GetChangeEvent().ExecuteImmediately(&payload);
    return made;
}

void ZSampleLevelAnalyzer::UpdateSampleDisplay()
{
    // Stricter than the test in Analyse: the sample rate must be above zero too, because the
    // duration is divided by it.
    const bool audio = audio_.GetChannelCount() >= 1 && audio_.GetLength() >= 1 && audio_.GetSampleRate() > 0;
    if (graph_->IsVisible() != audio)
        graph_->SetVisible(audio);
    if (audio)
    {
        // In seconds: 88200 samples at 44100 Hz give 2, which becomes the right end of the graph
        // and the upper limit of both marks.
        const double d = audio_.GetLength() / audio_.GetSampleRate();
        graph_->XRange[0] = 0;
        graph_->XRange[1] = d;
        startMark_.Maximum = endMark_.Maximum = d;
        timeScale_.CreateTimeScale(0, d, 0.1, ZScale::kNoTimeLimit);
    }
    // Showing or hiding the graph changes what the layouts have to place.
    Relayout();
    Invalidate();
}

void ZSampleLevelAnalyzer::SetTimes(double startSeconds, double endSeconds)
{
    // The marks read these fields through their pointers and need no update of their own. Times
    // outside the sample are drawn at the edge by ValueToPixel, but the analysis gets them as
    // given.
    start_ = startSeconds;
    end_ = endSeconds;
    Analyse();
}
