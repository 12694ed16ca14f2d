#pragma once
// ZSampleLevelAnalyzer: the envelope menu's "Convert audio level into graph" window. The user loads an audio file,
// chooses the part of it to use (from the start to the end time) and with "Detail" how long a stretch of audio one
// point stands for; at every change the target item's envelope is rebuilt at once, one point per stretch at the
// stretch's peak, the loudest at MaxY (ZEnvelopeLevelConverter). The "Sample" graph shows the file, hidden without
// audio, with the "Start" and "End" marks the user drags over it (their values in seconds, shown in milliseconds
// while dragged). Closing keeps the envelope as last rebuilt. Run modally by its caller. GUI thread only.
//
// The file prompt lives in a layer above the graphs and installs itself through SetLoader; without it "Load file"
// loads nothing.

#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/graphs/ZGraphPositionMark.h"
#include "library/gui/graphs/ZSampleWaveformItem.h"
#include "library/gui/runtime/ZControl.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/params/values/ZBoundUnits.h"

#include <cstdint>

class ZButton;
class ZEnvelopeGraphItem;
class ZGraphEditorControl;
class ZKnob;

class ZSampleLevelAnalyzer : public ZControl
{
public:
    // Loads a chosen audio file into the buffer under the title and purpose; false when cancelled or failed (the
    // prompt tells the user of a failure).
    using Loader = bool (*)(ZControl& owner, ZSampleBuffer& buffer, const ZString& title, const ZString& purpose);
    static void SetLoader(Loader loader);
    static Loader GetLoader();

    // A window owned by the parent's window; the item must outlive it.
    ZSampleLevelAnalyzer(ZControl& parent, ZEnvelopeGraphItem& target);
    ~ZSampleLevelAnalyzer() override;

    // "Load file": the old audio goes, the prompt runs, and the envelope follows the new audio.
    void OnLoadFile();
    // Rebuilds the envelope from the audio (nothing without audio) and announces it; the points made.
    int32_t Analyse();
    // The graph shown with audio only, its time axis over the audio's duration.
    void UpdateSampleDisplay();
    // The part of the audio used, in seconds (initially 0 and 1, kept when another file loads); rebuilds the
    // envelope. The marks set them as they are dragged.
    void SetTimes(double startSeconds, double endSeconds);

    double GetStartTime() const { return start_; }
    double GetEndTime() const { return end_; }
    ZBoundTime& GetDetail() { return detail_; }
    ZKnob& GetDetailKnob() const { return *knob_; }
    ZSampleBuffer& GetAudio() { return audio_; }
    ZGraphEditorControl& GetGraph() const { return *graph_; }
    ZGraphPositionMark& GetStartMark() { return startMark_; }
    ZGraphPositionMark& GetEndMark() { return endMark_; }
    const ZString& GetPath() const { return path_; }

private:
    void OnLoadClicked(ZEvent32::PayloadType*) { OnLoadFile(); }
    void OnDetailChanged(ZEvent24::PayloadType*) { Analyse(); }
    void OnMarkMoved(ZEvent24::PayloadType*) { Analyse(); }

    ZEnvelopeGraphItem& target_;
    ZSampleWaveformItem wave_;
    ZSampleBuffer audio_;
    ZGraphPositionMark startMark_, endMark_;
    ZScale timeScale_, percentScale_;
    ZString path_;
    double start_ = 0.0, end_ = 1.0;
    ZBoundTime detail_;
    ZGraphEditorControl* graph_ = nullptr;
    ZKnob* knob_ = nullptr;
};
