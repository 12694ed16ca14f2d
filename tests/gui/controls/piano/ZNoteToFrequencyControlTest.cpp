// The note entry's text field and its piano follow each other: a chosen key writes "<note> (<name>)", the number
// at the start of the field marks its key (limited to 0 .. 127) when built and when the state loads.
#include "library/gui/controls/piano/ZNoteToFrequencyControl.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/piano/ZPianoControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

namespace
{
class NoteToFrequencyTest : public controltest::StyledControlFixture
{
protected:
    ZNoteToFrequencyControl& OpenControl(const char* text)
    {
        ZControl& window = MakeStyledWindow(480, 120);
        auto& rows = window.AddLayout<ZSideLayout>(ZSideLayout::kTop);
        field_ = new ZEdit(&window, ZString("Note"), ZString(text), false);
        rows.Add(*field_);
        control_ = new ZNoteToFrequencyControl(&window, *field_);
        window.AddLayout<ZOverlayLayout>(true).Add(*control_);
        OpenStyled(window);
        return *control_;
    }

    ZEdit* field_ = nullptr;
    ZNoteToFrequencyControl* control_ = nullptr;
};

TEST(NoteToFrequencyText, TheNumberAtTheStartIsTheNoteLimitedToTheKeys)
{
    const struct
    {
        const char* text;
        int32_t note;
    } cases[] = {{"72 (C5)", 72}, {"-5", 0},  {"300", 127}, {"abc", 0},   {"", 0},
                 {"60", 60},      {"7x9", 7}, {"-", 0},     {"127", 127}, {"99999999999", 127}};
    for (const auto& c : cases)
        EXPECT_EQ(ZNoteToFrequencyControl::NoteOfText(ZString(c.text)), c.note) << '"' << c.text << '"';
}

// Built over a field, the piano marks the field's note; a chosen key writes its number and name, which marks the
// same key again when read back.
TEST_F(NoteToFrequencyTest, TheFieldAndThePianoFollowEachOther)
{
    ZNoteToFrequencyControl& control = OpenControl("64");
    ZPianoControl& piano = control.GetPiano();
    EXPECT_EQ(piano.GetName(), ZString("Piano"));
    EXPECT_EQ(control.GetName(), ZString("NoteToFrequency"));
    EXPECT_EQ(piano.GetMarkedKey(), 64);
    EXPECT_FALSE(piano.GetWindowStateOptions().enableSaveState);

    piano.SetMarkedKey(72);
    piano.QueueChange();
    Tick();
    EXPECT_EQ(field_->GetText(), ZString("72 (C5)"));
    field_->Invalidate();
    piano.Invalidate();
    Tick();
    controls_test::SaveScreenshot(Screen(), "note_to_frequency");
    piano.SetMarkedKey(10);
    control.SyncPianoFromText();
    EXPECT_EQ(piano.GetMarkedKey(), 72);

    // A state load reads the field again.
    field_->SetText(ZString("300"));
    ZXMLNode state(ZString("state"));
    control.LoadWindowState(state);
    EXPECT_EQ(piano.GetMarkedKey(), 127);
}
}  // namespace
