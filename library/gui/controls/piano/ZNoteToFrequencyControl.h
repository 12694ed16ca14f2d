#pragma once
// ZNoteToFrequencyControl: the piano "Piano" that a note entry's text field and its keyboard share. Choosing a key
// writes "<note> (<name>)" into the field ("72 (C5)"); the number at the start of the field marks its key when the
// control is built and when its state is loaded (a leading "-" and the digits before the first other character;
// none reads as 0; limited to 0 .. 127). The piano is left out of the stored control state. GUI thread only.

#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZEdit;
class ZPianoControl;

class ZNoteToFrequencyControl : public ZControl
{
public:
    // The field must outlive the control.
    ZNoteToFrequencyControl(ZControl* parent, ZEdit& field);
    ~ZNoteToFrequencyControl() override;

    // The base's state, then the field's note on the piano.
    void LoadWindowState(ZXMLNode& node) override;
    // The field's number marks its key (brought into view at the piano's next layout).
    void SyncPianoFromText();
    // The note number the start of a text reads as, limited to 0 .. 127.
    static int32_t NoteOfText(const ZString& text);

    ZPianoControl& GetPiano() const { return *piano_; }

private:
    void OnPianoChanged(ZEvent24::PayloadType*);

    ZEdit& field_;
    ZPianoControl* piano_ = nullptr;
};
