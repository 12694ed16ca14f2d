#pragma once
// The entry aids of a value's "Enter new value" dialog, built under its text field: for frequencies a piano with
// the tuning reference ("Tuning", 400 to 480 Hz) and "Octave down" / "Octave up", for times in milliseconds the
// note lengths of the tempo ("Sync") and "Tap", for MIDI notes a piano. An aid never sets the value: it writes
// text into the field, which the dialog reads as usual when confirmed. The values ask for their aid through the
// popup editor factory (GetEntryAidFactory) with a ZEntryAidHost naming the dialog's panel and field. GUI thread
// only.
#include "library/gui/runtime/ZControl.h"
#include "library/params/values/ZBoundList.h"
#include "library/params/values/ZBoundUnits.h"
#include "library/params/values/ZGuiSeams.h"

#include <array>
#include <cstdint>
#include <memory>

class ZButton;
class ZEdit;
class ZItemListControl;
class ZNoteToFrequencyControl;
class ZPianoControl;
class ZValueButton;

// Where an aid is built: the panel under the dialog's text field (which owns the aid) and the field.
class ZEntryAidHost : public ZParameterView
{
public:
    ZEntryAidHost(ZControl& panel, ZEdit& field) : panel_(panel), field_(field) {}
    ZControl& GetPanel() const { return panel_; }
    ZEdit& GetField() const { return field_; }
    // The aid built on the panel (null: none).
    ZControl* GetAid() const { return aid_; }
    void SetAid(ZControl* aid) { aid_ = aid; }

    void SetEnabled(bool) override {}
    int32_t SetVisible(bool) override { return 0; }
    void SetOnState(bool) override {}
    void SetEnabledBit(bool) override {}

private:
    ZControl& panel_;
    ZEdit& field_;
    ZControl* aid_ = nullptr;
};

// The aids' base: the control "NoteToFrequency" in a row of its own on the panel, writing into the field.
class ZEntryAid : public ZControl
{
public:
    ZEdit& GetField() const { return field_; }

protected:
    ZEntryAid(ZEntryAidHost& host);
    // Lays the dialog out again when its window is shown already.
    void Place();
    void Write(const ZString& text);

private:
    ZEdit& field_;
};

class ZNoteFrequencyEditor : public ZEntryAid
{
public:
    ZNoteFrequencyEditor(ZEntryAidHost& host, double minimumHz, double maximumHz);
    ~ZNoteFrequencyEditor() override;

    // The frequency of a key at the tuning reference, and the key of a frequency (0 to 127).
    static double KeyFrequency(int32_t key, double tuningHz);
    static int32_t FrequencyKey(double hz, double tuningHz);
    // The field's frequency: its number ("," a decimal point), times 1000 with "kHz" in any case, then at most
    // 20000 and at least 1e-05.
    double GetEnteredFrequency() const;

    void OnPianoKey();
    // tag below 1: half the entered frequency, else twice it.
    void OnOctave(int32_t tag);
    void LoadWindowState(ZXMLNode& node) override;

    ZPianoControl& GetPiano() const { return *piano_; }
    ZBoundLogFrequency& GetTuning() { return tuning_; }
    ZButton& GetOctaveButton(bool up) const { return *octaves_[up ? 1 : 0]; }

private:
    void OnPianoClicked(ZEvent24::PayloadType*) { OnPianoKey(); }
    void OnOctaveDown(ZEvent32::PayloadType*) { OnOctave(-1); }
    void OnOctaveUp(ZEvent32::PayloadType*) { OnOctave(+1); }
    void MarkEnteredKey();

    ZBoundLogFrequency tuning_;
    int32_t key_ = 69;
    ZPianoControl* piano_ = nullptr;
    ZValueButton* tuningButton_ = nullptr;
    std::array<ZButton*, 2> octaves_{};
};

class ZTimeSyncEditor : public ZEntryAid
{
public:
    static constexpr int32_t kLengthCount = 39, kDefaultLength = 16;  // "1/4"
    // The tempo the note lengths follow (beats per minute; below 0: none known): the last a host told a plug-in
    // of the process (120 before any did) unless another source is set; null sets that one back.
    using TempoSource = double (*)();
    static void SetTempoSource(TempoSource source);
    static double GetTempo();
    static const char* const* GetLengthNames();
    // Milliseconds of the note length at the tempo.
    static double LengthMs(int32_t index, double bpm);

    explicit ZTimeSyncEditor(ZEntryAidHost& host);
    ~ZTimeSyncEditor() override;

    void OnSync();
    // A tap at the GUI clock's now (ms).
    void OnTap(uint64_t nowMs);

    ZBoundList& GetLength() { return length_; }
    ZItemListControl& GetList() const { return *list_; }
    ZButton& GetTapButton() const { return *tap_; }
    int32_t GetTapCount() const { return tapCount_; }

private:
    void OnSyncChanged(ZEvent24::PayloadType*) { OnSync(); }
    void OnTapClicked(ZEvent32::PayloadType*);

    ZBoundList length_;
    ZItemListControl* list_ = nullptr;
    ZButton* tap_ = nullptr;
    uint64_t firstTap_ = 0, lastTap_ = 0;
    int32_t tapCount_ = 0;
};

// The MIDI note's aid: the field's note and the piano "Piano" follow each other (ZNoteToFrequencyControl).
class ZNoteEditor : public ZEntryAid
{
public:
    explicit ZNoteEditor(ZEntryAidHost& host);
    ~ZNoteEditor() override;

    // The key of the number the field starts with (an optional "-" and digits), 0 to 127.
    int32_t GetEnteredKey() const;
    // The base's state, then the field's note on the piano.
    void LoadWindowState(ZXMLNode& node) override;
    ZPianoControl& GetPiano() const;
    ZNoteToFrequencyControl& GetLink() const { return *link_; }

private:
    ZNoteToFrequencyControl* link_ = nullptr;
};

// Builds the aids for the values that ask (their parent is a ZEntryAidHost; the answer is the host, null when no
// aid was built).
ZPopupEditorFactory& GetEntryAidFactory();
