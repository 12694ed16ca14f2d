/*
 * Builds helper controls under a dialog's text field that turn piano keys, octave steps, note
 * lengths or taps into text for that field. The factory's methods go through BuildAid, which makes
 * the aid on the host's panel. The ZEntryAid constructor adds it to the panel's rows and registers
 * it with the host; the derived constructor then adds its controls and calls Place, so the window
 * is measured with everything in it. User input reaches the field through Write, or through the
 * link control for MIDI notes.
 */
#include "library/gui/graphs/ZNoteFrequencyEditor.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/piano/ZNoteToFrequencyControl.h"
#include "library/gui/controls/piano/ZPianoControl.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/window/ZTimer.h"
#include "library/plugin/host/ZHostTempo.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kLengthNames[ZTimeSyncEditor::kLengthCount] = {
    "1/128 T", "1/128",  "1/128 D", "1/64 T", "1/64",  "1/64 D", "1/32 T", "1/32",  "1/32 D", "1/16 T",
    "1/16",    "1/16 D", "1/8 T",   "1/8",    "1/8 D", "1/4 T",  "1/4",    "1/4 D", "1/2 T",  "1/2",
    "1/2 D",   "1 T",    "1",       "1 D",    "2 T",   "2",      "2 D",    "4 T",   "4",      "4 D",
    "8 T",     "8",      "8 D",     "16 T",   "16",    "16 D",   "32 T",   "32",    "32 D"};
// One entry for three names (T, plain, D), as the number of such notes in a whole note: indices 15
// to 17 share entry 5, which is 4 for a quarter. A new length needs three names, one entry here
// and a larger kLengthCount.
constexpr double kLengthBase[13] = {128, 64, 32, 16, 8, 4, 2, 1, 0.5, 0.25, 0.125, 0.0625, 0.03125};
constexpr int32_t kPianoWidth = 600, kPianoHeight = 60, kTapWidth = 150;

// Never null, because SetTempoSource replaces null with the default, so GetTempo can call it
// without a check.
ZTimeSyncEditor::TempoSource gTempoSource = &GetLastHostTempo;

// A piano of 128 keys fitted to the dialog's width, the key linked to the owner's integer.
ZPianoControl& MakePiano(ZControl& parent, int32_t* key)
{
    auto* piano = new ZPianoControl(&parent, ZString("Piano"), ZPianoControl::kFixed);
    piano->SetMinimumSize(kPianoWidth, kPianoHeight);
    // The piano gets the address of the key, so the integer has to outlive it.
    piano->SetMarkedValue(key, true);
    return *piano;
}

// A row of a label (named after the control) and the control, in a row control of the aid's.
ZControl& AddAidRow(ZControl& aid, const char* name, const char* caption, ZControl*& control,
                    ZControl* (*make)(ZControl& row))
{
    auto* row = new ZControl(&aid, ZString(name) + ZString("Row"));
    row->SetControlType(ZControlType::NoBackground);
    row->GetCell().stretchY = 0;
    auto& grid = row->AddLayout<ZGridLayout>(2);
    auto* label = new ZLabelControl(row, ZString(name) + ZString("Label"),
                                    ZCaption(ZString(caption), ZStaticControl::kSingleLineFlags));
    label->GetCell().stretchX = 0;
    grid.Add(*label);
    // `make` is a plain function pointer, so the lambdas passed in capture nothing and reach their
    // aid through the row's parent, which is the `aid` given here.
    control = make(*row);
    control->GetCell().stretchX = 100;
    control->SetLinkedControl(label);
    grid.Add(*control);
    return *row;
}

// A row of its own: the control's last layout when it is a line of rows, else a new one.
ZLayout& RowsOf(ZControl& control)
{
    // Reusing the last line layout puts the aid below rows the panel already has. The empty test
    // comes first because back() on an empty list is undefined.
    if (control.GetLayouts().empty() || dynamic_cast<ZLineLayout*>(control.GetLayouts().back().get()) == nullptr)
        return control.AddLayout<ZLineLayout>(true);
    return *control.GetLayouts().back();
}
}  // namespace

ZEntryAid::ZEntryAid(ZEntryAidHost& host)
    : ZControl(&host.GetPanel(), ZString("NoteToFrequency")), field_(host.GetField())
{
    SetControlType(ZControlType::NoBackground);
    GetCell().stretchY = 0;
    // The panel is the parent and owns the aid; the host only keeps a pointer to it.
    RowsOf(host.GetPanel()).Add(*this);
    host.SetAid(this);
}

void ZEntryAid::Place()
{
    ZControl* window = GetWindow();
    if (window == nullptr || !window->IsWindowShown())
        return;
    // The minimum sizes have to be computed before the required ones are read. The window only
    // grows: a side that is already large enough keeps its size.
    window->ComputeMinimumSizes();
    window->SetSize(std::max(window->GetWidth(), window->GetRequiredWidth()),
                    std::max(window->GetHeight(), window->GetRequiredHeight()));
    window->Relayout();
    window->Invalidate();
}

void ZEntryAid::Write(const ZString& text) { field_.SetText(text); }

// ---- Frequencies ----

double ZNoteFrequencyEditor::KeyFrequency(int32_t key, double tuningHz)
{
    // Key 69 is the tuning reference and each key is a twelfth of an octave: key 57 at 440 Hz
    // gives 2 to the power -1, so 220 Hz.
    return std::pow(2.0, (key - 69) * 0.08333333333333333) * tuningHz;
}

int32_t ZNoteFrequencyEditor::FrequencyKey(double hz, double tuningHz)
{
    // The inverse of KeyFrequency: the factor is 12 / ln 2, so 880 Hz at 440 gives 12 + 69 = 81.
    // Frequencies between two keys go to the nearest one.
    const double key = std::nearbyint(std::log(hz / tuningHz) * 17.31234049066756 + 69);
    // A negative frequency makes the logarithm NaN, which must not reach the integer conversion.
    // Zero gives minus infinity, which the clamp turns into key 0.
    return std::isnan(key) ? 0 : int32_t(std::clamp(key, 0.0, 127.0));
}

ZNoteFrequencyEditor::ZNoteFrequencyEditor(ZEntryAidHost& host, double, double)
    : ZEntryAid(host), tuning_(ZValueBinding<double>(440.0), 400, 480)
{
    tuning_.SetKey(ZString("value"));
    auto& rows = AddLayout<ZLineLayout>(true);
    piano_ = &MakePiano(*this, &key_);
    piano_->GetClickedEvent().Connect(this, &ZNoteFrequencyEditor::OnPianoClicked);
    rows.Add(*piano_);
    // Needs piano_, so it comes after the piano is made; key_ then follows the text already in the
    // field instead of its initial 69.
    MarkEnteredKey();
    ZControl* made = nullptr;
    rows.Add(AddAidRow(*this, "Tuning", "Tuning", made,
                       [](ZControl& row) -> ZControl*
                       {
                           // The cast holds because AddAidRow makes the row as a direct child of
                           // this editor. The button is given the address of tuning_, which is why
                           // the destructor deletes the controls first.
                           auto& editor = static_cast<ZNoteFrequencyEditor&>(*row.GetParent());
                           return new ZValueButton(&row, ZString("Tuning"), &editor.GetTuning(), false);
                       }));
    tuningButton_ = static_cast<ZValueButton*>(made);
    auto* octaveRow = new ZControl(this, ZString("OctaveRow"));
    octaveRow->SetControlType(ZControlType::NoBackground);
    octaveRow->GetCell().stretchY = 0;
    auto& line = octaveRow->AddLayout<ZLineLayout>(false);
    line.SetLayoutSpace(4);
    octaves_[0] = new ZButton(octaveRow, ZString("Octave down"), ZCaption(ZString("Octave down"), ZTextFlags::Centre));
    octaves_[1] = new ZButton(octaveRow, ZString("Octave up"), ZCaption(ZString("Octave up"), ZTextFlags::Centre));
    octaves_[0]->GetClickEvent().Connect(this, &ZNoteFrequencyEditor::OnOctaveDown);
    octaves_[1]->GetClickEvent().Connect(this, &ZNoteFrequencyEditor::OnOctaveUp);
    for (ZButton* button : octaves_)
    {
        button->SetMinimumSize(0, 24);
        line.Add(*button);
    }
    rows.Add(*octaveRow);
    Place();
}

ZNoteFrequencyEditor::~ZNoteFrequencyEditor()
{
    // The controls before the tuning and the key they show.
    DeleteContents();
}

double ZNoteFrequencyEditor::GetEnteredFrequency() const
{
    const ZString& text = GetField().GetText();
    double hz = text.ToDouble();
    // "1.5 kHz" is read as 1.5 and becomes 1500; without the unit the number is taken as Hz.
    if (text.FindNoCase(ZString("kHz"), 0) >= 0)
        hz *= 1000;
    // Negated so that NaN enters the branch and becomes the lower limit, while a number that is
    // too large becomes 20000. The result is always above zero, as the logarithm in FrequencyKey
    // needs.
    if (!(hz <= 20000))  // NaN too
        hz = std::isnan(hz) ? 1e-05 : 20000;
    return std::max(hz, 1e-05);
}

void ZNoteFrequencyEditor::MarkEnteredKey()
{
    // The piano shows key_ through its pointer, so after this direct write it is scrolled to the
    // key and repainted by hand.
    key_ = FrequencyKey(GetEnteredFrequency(), tuning_.Get());
    piano_->EnsureKeyVisible(key_);
    piano_->Invalidate();
}

void ZNoteFrequencyEditor::OnPianoKey()
{
    Write(ZString::FormatDouble(KeyFrequency(piano_->GetMarkedKey(), tuning_.Get()), 4));
}

void ZNoteFrequencyEditor::OnOctave(int32_t tag)
{
    // Starts from the field's text and not from the marked key, so 450 Hz becomes 900 and is not
    // rounded to a note.
    Write(ZString::FormatDouble(GetEnteredFrequency() * (tag < 1 ? 0.5 : 2.0), 4));
}

void ZNoteFrequencyEditor::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    // After the base has loaded its state, so that the mark follows the field's text.
    MarkEnteredKey();
}

// ---- Times ----

void ZTimeSyncEditor::SetTempoSource(TempoSource source)
{
    gTempoSource = source != nullptr ? source : &GetLastHostTempo;
}

double ZTimeSyncEditor::GetTempo() { return gTempoSource(); }

const char* const* ZTimeSyncEditor::GetLengthNames() { return kLengthNames; }

double ZTimeSyncEditor::LengthMs(int32_t index, double bpm)
{
    // At 120 bpm a quarter (index 16) has c = 4 and lasts 240000 / 480 = 500 ms. Its T form has c
    // = 6 and lasts about 333.3 ms, its D form has c of about 2.667 and lasts 750 ms. An index
    // outside the table is held at its ends.
    double c = kLengthBase[std::clamp(index, 0, kLengthCount - 1) / 3];
    if (index % 3 == 0)
        c *= 1.5;
    else if (index % 3 == 2)
        c *= 0.6666666666666666;
    return 240000 / (c * bpm);
}

ZTimeSyncEditor::ZTimeSyncEditor(ZEntryAidHost& host)
    : ZEntryAid(host), length_(kLengthNames, kLengthCount, kDefaultLength, ZValueBinding<int32_t>(kDefaultLength))
{
    length_.SetKey(ZString("value"));
    auto& rows = AddLayout<ZLineLayout>(true);
    ZControl* made = nullptr;
    rows.Add(AddAidRow(*this, "Sync", "Sync", made,
                       [](ZControl& row) -> ZControl*
                       {
                           // length_ is a member and so already exists here, although the
                           // constructor's body is still running.
                           auto& editor = static_cast<ZTimeSyncEditor&>(*row.GetParent());
                           return new ZItemListControl(&row, ZString("Sync"), &editor.GetLength(), false, true);
                       }));
    list_ = static_cast<ZItemListControl*>(made);
    list_->SetListFlags(ZItemListControl::kVertical);
    list_->SetColumns(3);
    list_->GetChangeEvent().Connect(this, &ZTimeSyncEditor::OnSyncChanged);
    tap_ = new ZButton(this, ZString("Tap"), ZCaption(ZString("Tap"), ZTextFlags::Centre));
    tap_->SetMinimumSize(kTapWidth, 24);
    tap_->GetCell().stretchX = 0;
    tap_->GetClickEvent().Connect(this, &ZTimeSyncEditor::OnTapClicked);
    rows.Add(*tap_);
    Place();
}

ZTimeSyncEditor::~ZTimeSyncEditor()
{
    // The list before the length it shows.
    DeleteContents();
}

void ZTimeSyncEditor::OnSync()
{
    const double bpm = GetTempo();
    const int32_t index = length_.Get();
    // A negative tempo means that none is known; the field then keeps its text.
    if (bpm < 0 || index < 0 || index >= kLengthCount)
        return;
    Write(ZString::FormatDouble(LengthMs(index, bpm), 4));
}

void ZTimeSyncEditor::OnTap(uint64_t nowMs)
{
    // The times are unsigned, so the smaller is taken from the larger; a plain difference would
    // wrap to a huge gap if the clock went back.
    const uint64_t d = nowMs > lastTap_ ? nowMs - lastTap_ : lastTap_ - nowMs;
    // A pause of more than two seconds starts a new series. Its first tap only sets the start,
    // since one tap gives no interval, and the field stays as it is.
    if (d > 2000)
    {
        firstTap_ = lastTap_ = nowMs;
        tapCount_ = 0;
        return;
    }
    // Taps closer than 10 ms are one.
    if (d > 9)
        ++tapCount_;
    lastTap_ = nowMs;
    // The average over the whole series, not the last gap: taps at 10000, 10500 and 11010 count
    // two intervals and write 1010 / 2 = "505 ms". The count is zero when the second tap came too
    // soon, and the test keeps that from dividing.
    if (tapCount_ > 0)
        Write(ZString::FromInteger(int64_t((nowMs - firstTap_) / uint64_t(tapCount_))) + ZString(" ms"));
}

void ZTimeSyncEditor::OnTapClicked(ZEvent32::PayloadType*) { OnTap(ZGUIClock::NowMs()); }

// ---- MIDI notes ----

ZNoteEditor::ZNoteEditor(ZEntryAidHost& host) : ZEntryAid(host)
{
    auto& rows = AddLayout<ZLineLayout>(true);
    // The field and the piano follow each other through the note's text link.
    link_ = new ZNoteToFrequencyControl(this, GetField());
    link_->GetPiano().SetMinimumSize(kPianoWidth, kPianoHeight);
    rows.Add(*link_);
    Place();
}

ZNoteEditor::~ZNoteEditor() { DeleteContents(); }

int32_t ZNoteEditor::GetEnteredKey() const { return ZNoteToFrequencyControl::NoteOfText(GetField().GetText()); }

ZPianoControl& ZNoteEditor::GetPiano() const { return link_->GetPiano(); }

void ZNoteEditor::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    // The piano is set from the field again once the base's state is loaded, so the text decides
    // which key is shown.
    link_->SyncPianoFromText();
}

// ---- The factory ----

namespace
{
// The aid on the host the parent is (none elsewhere); the host answers for it.
template <class Aid, class... Arguments>
ZParameterView* BuildAid(ZParameterView* parent, Arguments... arguments)
{
    // The cast also gives null for a null parent, so callers get null whenever there is no host to
    // build on.
    auto* host = dynamic_cast<ZEntryAidHost*>(parent);
    if (host == nullptr)
        return nullptr;
    // The pointer is not lost: the constructor hands the aid to the panel, which owns it, and to
    // the host's SetAid.
    new Aid(*host, arguments...);
    return host;
}

class ZEntryAidFactory final : public ZPopupEditorFactory
{
public:
    ZParameterView* CreateTempoSyncEditor(ZParameterView* parent, ZBoundValue&) override
    {
        return BuildAid<ZTimeSyncEditor>(parent);
    }
    ZParameterView* CreateNoteFrequencyEditor(ZParameterView* parent, ZBoundValue&, double minimumHz,
                                              double maximumHz) override
    {
        return BuildAid<ZNoteFrequencyEditor>(parent, minimumHz, maximumHz);
    }
    ZParameterView* CreatePianoEditor(ZParameterView* parent, ZBoundValue&) override
    {
        return BuildAid<ZNoteEditor>(parent);
    }
};
}  // namespace

ZPopupEditorFactory& GetEntryAidFactory()
{
    // Made on the first call and kept until the program ends, so callers may hold the reference.
    static ZEntryAidFactory factory;
    return factory;
}
