/*
 * Couples a text field to a piano in both directions: text is parsed into the marked key, and a
 * key chosen on the piano is written back as text. The field holds the note; the piano only
 * mirrors it.
 */
#include "library/gui/controls/piano/ZNoteToFrequencyControl.h"

#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/piano/ZPianoControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"

#include <algorithm>

ZNoteToFrequencyControl::ZNoteToFrequencyControl(ZControl* parent, ZEdit& field)
    : ZControl(parent, ZString("NoteToFrequency")), field_(field)
{
    AddLayout<ZOverlayLayout>(true);
    piano_ = new ZPianoControl(this, ZString("Piano"), ZPianoControl::kBorderButtons);
    GetLayouts().back()->Add(*piano_);
    piano_->GetChangeEvent().Connect(this, &ZNoteToFrequencyControl::OnPianoChanged);
    SyncPianoFromText();
}

ZNoteToFrequencyControl::~ZNoteToFrequencyControl() { NotifyDestroyed(); }

int32_t ZNoteToFrequencyControl::NoteOfText(const ZString& text)
{
    int32_t i = 0;
    const bool negative = text.Length() > 0 && text[0] == u'-';
    if (negative)
        ++i;
    int64_t number = 0;
    // Capping at 1000 at each digit keeps a long number from overflowing, and the result is
    // clamped to 127 anyway. "72 (C5)" stops at the space and gives 72; "-5" gives 0.
    for (; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number = std::min<int64_t>(number * 10 + (text[i] - u'0'), 1000);
    return int32_t(std::clamp<int64_t>(negative ? -number : number, 0, 127));
}

void ZNoteToFrequencyControl::SyncPianoFromText()
{
    // SetMarkedKey queues no change event, so syncing does not reformat the text through
    // OnPianoChanged.
    piano_->SetMarkedKey(NoteOfText(field_.GetText()));
    // Shown where the key is at the next layout; the field holds the note, the piano's view is not stored.
    piano_->SetFlags(uint8_t(piano_->GetFlags() | ZPianoControl::kFollowMarked));
    piano_->GetWindowStateOptions().enableSaveState = false;
}

void ZNoteToFrequencyControl::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    SyncPianoFromText();
}

void ZNoteToFrequencyControl::OnPianoChanged(ZEvent24::PayloadType*)
{
    const int32_t n = piano_->GetMarkedKey();
    const ZString text = ZString::FromInteger(n) + ZString(" (") + FormatNoteName(n) + ZString(")");
    // Text that already matches is left alone, which spares the field a needless update.
    if (field_.GetText() != text)
        field_.SetText(text);
}
