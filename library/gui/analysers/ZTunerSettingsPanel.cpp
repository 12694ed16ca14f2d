/*
 * Builds the tuner's settings window and keeps three things in step: the shared settings record,
 * the values its controls are bound to, and the two detectors. An edit travels from control to
 * bound value, then into the record, and only then are the detectors told, since they read the
 * record. A loaded preset goes the other way, from the record to the bound values, and then
 * refreshes both detectors. The panel refers to its display and to the record without owning them,
 * so the display deletes it before either goes.
 */
#include "library/gui/analysers/ZTunerSettingsPanel.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/analysers/ZTunerDisplay.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/controls/values/ZSwitcher.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZEditorWindowCaption.h"
#include "library/gui/styles/ZFrameInsetLayout.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/params/values/ZBoundList.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr ZTextFlags kLabelText = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
// The window's least width at 100 %: its title and the preset bar's buttons side by side in the caption.
constexpr double kCaptionWidth = 260;

// A string's note: "Off" below 0, else the note number and its name.
class ZTunerNoteValue final : public ZBoundInt
{
public:
    using ZBoundInt::ZBoundInt;
    ZString FormatValue() const override { return ZTunerSettingsPanel::NoteText(Get()); }
    ZString FormatPosition(double position) const override
    {
        // A position between two notes shows the nearest one, in the same form as the value's own
        // text.
        return ZTunerSettingsPanel::NoteText(int32_t(std::lround(PositionToValue(position))));
    }
};

// One labelled row of a box's two-column grid.
void AddRow(ZControl& box, ZGridLayout& grid, const ZString& caption, ZControl& control)
{
    // The label goes into the grid before its control, which puts it in the left of the two
    // columns. Its name derives from the control's, as in "Note1Label".
    auto* label = new ZStaticControl(&box, control.GetName() + ZString("Label"), ZCaption(caption, kLabelText), false);
    grid.Add(*label);
    control.SetLinkedControl(label);
    grid.Add(control);
}

ZControl* WindowOf(ZControl& control)
{
    ZControl* c = &control;
    // The search starts at the control itself and gives null when no window is found up to the top
    // of the tree.
    while (c != nullptr && !c->IsWindowControl())
        c = c->GetParent();
    return c;
}
}  // namespace

// A hook that builds the preset bar's buttons. While it is null the window is made without them,
// so it has to be set before a panel is constructed.
ZTunerSettingsPanel::PresetButtons ZTunerSettingsPanel::presetButtons = nullptr;

ZString ZTunerSettingsPanel::NoteText(int32_t note)
{
    // Negative means the string is unused; 69 gives "69 (" followed by the note's name and ")".
    if (note < 0)
        return ZString("Off");
    return ZString::FromInteger(note) + ZString(" (") + FormatNoteName(note) + ZString(")");
}

// The display must have a feed here, because GetSettings reads through it; OpenSettingsPanel
// returns early without one.
ZTunerSettingsPanel::ZTunerSettingsPanel(ZTunerDisplay& display)
    : ZControl(nullptr, ZString("TunerSettings")), display_(display), settings_(display.GetSettings())
{
    const ZString title("Tuner settings");
    SetTitle(title);
    SetControlType(ZControlType::Window);
    ZControl* opener = WindowOf(display);
    // A display outside a rooted window falls back on the shared root, so the panel can still be
    // opened.
    SetRoot(opener != nullptr && opener->GetRoot() != nullptr ? opener->GetRoot() : ZWindows::Get());
    // A native window is made only when the root has a window system; otherwise the control merely
    // acts as a window owned by the opener. The 1 by 1 size is a placeholder that LayOut replaces
    // before the first Show.
    if (GetRoot() != nullptr && GetRoot()->GetWindowSystem() != nullptr)
        MakeWindow(opener, title, ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
    else
    {
        SetWindowControl(true);
        if (opener != nullptr)
            SetOwnerWindow(opener);
    }
    SetCentreOnOpen(true);

    // The presets of the whole record.
    presets_.SetTarget(&settings_, ZString("TunerSettings"), ZString());
    presets_.OnSettingsLoaded().Connect(this, &ZTunerSettingsPanel::OnSettingsLoadedEvent);
    auto& bottom = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    // The caption bar with the title and the preset bar's buttons.
    AddEditorWindowCaption(*this);
    // The rows at their own heights from the top, the string notes' box taking the rest.
    auto& frequencyPlace = AddLayout<ZSideLayout>(ZSideLayout::kTop);
    auto& tunerPlace = AddLayout<ZSideLayout>(ZSideLayout::kTop);
    auto& polyPlace = AddLayout<ZOverlayLayout>(true);
    if (presetButtons != nullptr)
        presetBar_ = presetButtons(presets_, *this);
    auto* close = new ZButton(this, ZString("Close"), ZCaption(ZString("Close"), kLabelText | ZTextFlags::Centre));
    close->GetClickEvent().Connect(this, &ZTunerSettingsPanel::OnCloseClicked);
    bottom.Add(*close);

    // The value objects clamp the record's fields into their ranges as they are built.
    baseFrequencyValue_.store(settings_.baseFrequency, std::memory_order_relaxed);
    auto* frequency =
        new ZBoundDouble(ZValueBinding<double>(baseFrequencyValue_), kMinimumBaseFrequency, kMaximumBaseFrequency);
    frequency->SetDefault(440.0);
    frequency->SetSteps(0.02, 0.2);
    frequency->SetFormat(ZString("{0.2} Hz"));
    // The value object may have clamped what it was given, so the result goes back into the
    // record. Without this the knob and the tuner could start out on different frequencies.
    settings_.baseFrequency = frequency->Get();
    auto* frequencyRow = new ZPanel(this, ZString("BaseFrequencyRow"), false);
    auto& frequencyLine = frequencyRow->AddLayout<ZSideLayout>(ZSideLayout::kLeft);
    baseFrequency_ = new ZKnob(frequencyRow, ZString("BaseFrequency"), frequency, true);
    // The knob's own caption: its text gives the knob its size.
    baseFrequency_->SetLabelCaption(ZCaption(ZString("Base frequency"), ZTextFlags::None));
    baseFrequency_->SetHelp(ZString("<name>Base frequency</name> defines the pitch standard, the predefined middle A "
                                    "frequency, which is normally 440Hz, but you may want to define it differently "
                                    "for specific musical purposes."));
    baseFrequency_->GetChangeEvent().Connect(this, &ZTunerSettingsPanel::OnBaseFrequencyEdited);
    frequencyLine.Add(*baseFrequency_);
    frequencyPlace.Add(*frequencyRow);

    tunerBox_ = NewBox(ZString("Tuner settings"));
    // A box whose analysis the display lacks is disabled but still built, so ShowSettings and the
    // edit handlers can treat all controls alike.
    tunerBox_->SetEnabled(display.HasMonoDetector());
    auto& accuracyLine = tunerBox_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto& tunerGrid = tunerBox_->AddLayout<ZGridLayout>(2);
    // Clamped before the switcher sees it, and then written back: a stored mode of 5 becomes 2
    // both here and in the record.
    modeValue_.store(std::clamp(int32_t(settings_.pitchDetectionMode), 0, 2), std::memory_order_relaxed);
    settings_.pitchDetectionMode = ZTunerPitchMode(modeValue_.load(std::memory_order_relaxed));
    mode_ = new ZSwitcher(tunerBox_, ZString("PitchDetectionMode"),
                          new ZPitchDetectionModeValue(0, ZValueBinding<int32_t>(modeValue_)), true, false);
    mode_->GetChangeEvent().Connect(this, &ZTunerSettingsPanel::OnModeEdited);
    AddRow(*tunerBox_, tunerGrid, ZString("Pitch detection mode"), *mode_);
    highAccuracyValue_ = settings_.highAccuracy ? 1 : 0;
    // The box's text beside its check mark, below the mode's row.
    highAccuracy_ =
        new ZCheckBox(tunerBox_, ZString("HighAccuracy"), ZCaption(ZString("High accuracy detector"), kLabelText),
                      ZCheckBoxBinding{&highAccuracyValue_, std::nullopt});
    highAccuracy_->GetChangeEvent().Connect(this, &ZTunerSettingsPanel::OnAccuracyEdited);
    accuracyLine.Add(*highAccuracy_);
    tunerPlace.Add(*tunerBox_);

    polyBox_ = NewBox(ZString("PolyTuner settings"));
    polyBox_->SetEnabled(display.HasPolyTuner());
    auto& notesGrid = polyBox_->AddLayout<ZGridLayout>(2);
    for (int32_t i = 0; i < ZTunerSettings::kStringCount; ++i)
    {
        noteValues_[size_t(i)].store(settings_.stringNotes[size_t(i)], std::memory_order_relaxed);
        // The range -1 to 127 covers "Off" and the MIDI notes, so a stored 200 becomes 127. The
        // line that writes Get() back into the record keeps both equal.
        auto* note = new ZTunerNoteValue(ZValueBinding<int32_t>(noteValues_[size_t(i)]), -1, 127);
        note->SetSteps(1, 10);
        settings_.stringNotes[size_t(i)] = note->Get();
        // Names and captions count from 1 while the arrays count from 0, so "Note1" edits
        // stringNotes[0].
        const ZString row = ZString::FromInteger(i + 1);
        notes_[size_t(i)] = new ZValueButton(polyBox_, ZString("Note") + row, note, true);
        // All strings share one handler, which therefore copies the whole set.
        notes_[size_t(i)]->GetChangeEvent().Connect(this, &ZTunerSettingsPanel::OnNoteEdited);
        AddRow(*polyBox_, notesGrid, ZString("Note ") + row, *notes_[size_t(i)]);
    }
    polyPlace.Add(*polyBox_);
}

// Makes the display drop its pointer, so it will not show or delete this panel again.
ZTunerSettingsPanel::~ZTunerSettingsPanel() { display_.OnSettingsPanelGone(*this); }

// Only hides the window. The panel and its bound values stay alive for the next OpenSettingsPanel.
void ZTunerSettingsPanel::OnCloseClicked(ZEvent32::PayloadType*) { SetVisible(false); }

ZPanel* ZTunerSettingsPanel::NewBox(const ZString& title)
{
    auto* box = new ZPanel(this, ZString("Tuner"), true);
    box->SetTitle(title);
    box->GetLook().captionSize = 2;
    // The contents stand inside the frame, below the title's caption bar.
    box->AddLayout<ZFrameInsetLayout>();
    return box;
}

void ZTunerSettingsPanel::LayOut()
{
    auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    SizeEditorWindowCaption(*this);
    ComputeMinimumSizes();
    // Wide enough for the caption's title beside the preset buttons, which the contents alone would cut.
    const int32_t width = style != nullptr ? int32_t(style->ScaleX(kCaptionWidth)) : 0;
    // Takes the largest of the current size, the contents' minimum and, for the width, the
    // caption's need. A window widened to 400 thus stays at 400 when it is laid out again, and the
    // first call grows it from its placeholder size.
    SetSize(std::max({GetWidth(), GetMinimumWidth(), width}), std::max(GetHeight(), GetMinimumHeight()));
    Relayout();
    // Without a ZStyle the boxes keep their captions as they are, and the caption's width above
    // counts as 0.
    if (style != nullptr)
        for (ZPanel* box : {tunerBox_, polyBox_})
            style->InitialiseCaption(*box);
    PlaceEditorWindowCaption(*this);
}

// The caption has to follow each change of size, not only those LayOut makes.
void ZTunerSettingsPanel::OnSizeChanged() { PlaceEditorWindowCaption(*this); }

void ZTunerSettingsPanel::ShowSettings()
{
    // Plain stores into the bound values raise no change events, so showing the record does not
    // run the edit handlers. That is also why the repaint is asked for explicitly at the end.
    baseFrequencyValue_.store(settings_.baseFrequency, std::memory_order_relaxed);
    modeValue_.store(int32_t(settings_.pitchDetectionMode), std::memory_order_relaxed);
    highAccuracyValue_ = settings_.highAccuracy ? 1 : 0;
    for (int32_t i = 0; i < ZTunerSettings::kStringCount; ++i)
        noteValues_[size_t(i)].store(settings_.stringNotes[size_t(i)], std::memory_order_relaxed);
    Invalidate();
}

void ZTunerSettingsPanel::OnBaseFrequencyEdited(ZEvent24::PayloadType*)
{
    // Read at the next paint of the note view and at the strings' next recomputation.
    settings_.baseFrequency = baseFrequencyValue_.load(std::memory_order_relaxed);
}

void ZTunerSettingsPanel::OnModeEdited(ZEvent24::PayloadType*)
{
    // The record is written first because ApplySettings, called through OnModeChanged, takes the
    // mode from there.
    settings_.pitchDetectionMode = ZTunerPitchMode(modeValue_.load(std::memory_order_relaxed));
    OnModeChanged();
}

void ZTunerSettingsPanel::OnAccuracyEdited(ZEvent24::PayloadType*)
{
    settings_.highAccuracy = highAccuracyValue_ != 0;
    OnAccuracyChanged();
}

void ZTunerSettingsPanel::OnNoteEdited(ZEvent24::PayloadType*)
{
    // The handler is not told which button changed, so it copies all notes; unchanged ones are
    // simply written again. The -1 passed on stands for no particular string.
    for (int32_t i = 0; i < ZTunerSettings::kStringCount; ++i)
        settings_.stringNotes[size_t(i)] = noteValues_[size_t(i)].load(std::memory_order_relaxed);
    OnNoteChanged(-1);
}

void ZTunerSettingsPanel::OnSettingsLoaded()
{
    // The controls are refreshed first, then the detectors. The full ApplySettings(true) is used
    // because a preset may change the accuracy as well as the mode.
    ShowSettings();
    if (ZTunerPitchDetector* detector = display_.GetMonoDetector())
        detector->ApplySettings(true);
    if (ZTuner* tuner = display_.GetPolyTuner())
        tuner->UpdateFrequencyLimits();
}

void ZTunerSettingsPanel::OnModeChanged()
{
    // False here, unlike for the accuracy, since a change of mode leaves the frame size alone. The
    // pointer is null when the display has no monophonic detector.
    if (ZTunerPitchDetector* detector = display_.GetMonoDetector())
        detector->ApplySettings(false);
}

void ZTunerSettingsPanel::OnAccuracyChanged()
{
    // A new frame size: SetSampleRate at the detector's own rate.
    if (ZTunerPitchDetector* detector = display_.GetMonoDetector())
        detector->ApplySettings(true);
}

void ZTunerSettingsPanel::OnNoteChanged(int32_t)
{
    // The index is ignored: the limits are worked out again from the record, which already holds
    // the new notes.
    if (ZTuner* tuner = display_.GetPolyTuner())
        tuner->UpdateFrequencyLimits();
}
