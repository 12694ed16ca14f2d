// The entry aids under a text field, in an offscreen window laid out as the value dialog is (the field "Editor" over
// the panel "Panel"): which values ask for which aid, the frequency the field holds, piano keys and octaves written
// as frequencies at the tuning, note lengths at the tempo, taps timed by the GUI clock, and MIDI note keys; the
// aids write only the field.
#include "library/gui/graphs/ZNoteFrequencyEditor.h"
#include "library/core/strings/ZValueText.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/piano/ZNoteToFrequencyControl.h"
#include "library/gui/controls/piano/ZPianoControl.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/plugin/host/ZHostTempo.h"
#include "tests/gui/graphs/ZGraphPictures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using controls_test::Text;

class EntryAidTest : public graphstest::PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        SetPopupEditorFactory(&GetEntryAidFactory());
    }
    void TearDown() override
    {
        SetPopupEditorFactory(nullptr);
        ZTimeSyncEditor::SetTempoSource(nullptr);
        PictureFixture::TearDown();
    }
    // The dialog's field with the text over its panel, in an opened window; the host names both.
    ZEntryAidHost& OpenDialog(const char* text)
    {
        ZControl& window = StyledWindow(460, 300);
        auto& rows = window.AddLayout<ZLineLayout>(true);
        field_ = new ZEdit(&window, Text("Editor"), Text(text), false);
        field_->GetCell().stretchY = 0;
        rows.Add(*field_);
        panel_ = new ZPanel(&window, Text("Panel"), false);
        rows.Add(*panel_);
        window_ = &window;
        id_ = OpenStyled(window);
        host_ = std::make_unique<ZEntryAidHost>(*panel_, *field_);
        return *host_;
    }
    // The aid the value asks for on the host (null: none).
    ZControl* AidFor(ZBoundValue& value)
    {
        ZParameterView* answer = value.CreatePopupEditor(host_.get());
        EXPECT_EQ(answer, host_->GetAid() != nullptr ? host_.get() : nullptr);
        return host_->GetAid();
    }
    void Relayout()
    {
        window_->Relayout();
        window_->Invalidate();
        Tick();
    }
    // A click on the key through the window (the key rectangles of the last paint).
    void ClickKey(ZPianoControl& piano, int32_t key)
    {
        Relayout();
        piano.EnsureKeyVisible(key);
        Relayout();
        const ZRect r = piano.GetKeyRects()[size_t(key)];
        const ZPoint o = piano.GetOriginInWindow();
        Click(id_, o.x + (r.left + r.right) / 2, o.y + (r.top + r.bottom) / 2);
        Tick();
    }
    ZString FieldText() const { return field_->GetText(); }

    ZControl* window_ = nullptr;
    ZEdit* field_ = nullptr;
    ZPanel* panel_ = nullptr;
    uint64_t id_ = 0;
    std::unique_ptr<ZEntryAidHost> host_;
};

TEST_F(EntryAidTest, FrequencyValuesReachingIntoTheAudibleRangeTimesAndNotesGetTheirAids)
{
    struct Case
    {
        double minimum, maximum;
        bool aid;
    };
    for (const Case& c : {Case{20, 20000, true}, Case{5, 21, true}, Case{1, 20, false}, Case{19999, 30000, true},
                          Case{20000, 30000, false}})
    {
        OpenDialog("440");
        ZBoundFrequencyLinear hz(ZValueBinding<double>(c.minimum), c.minimum, c.maximum);
        ZControl* aid = AidFor(hz);
        EXPECT_EQ(dynamic_cast<ZNoteFrequencyEditor*>(aid) != nullptr, c.aid) << c.minimum << " " << c.maximum;
        if (aid != nullptr)
        {
            EXPECT_EQ(aid->GetName(), Text("NoteToFrequency"));
        }
        delete aid;
        host_.reset();
    }
    OpenDialog("100 ms");
    ZBoundTime time(ZValueBinding<double>(100), 1, 1000);
    EXPECT_NE(dynamic_cast<ZTimeSyncEditor*>(AidFor(time)), nullptr);
    delete host_->GetAid();
    host_ = std::make_unique<ZEntryAidHost>(*panel_, *field_);
    ZBoundMIDINote note(ZValueBinding<int32_t>(60));
    EXPECT_NE(dynamic_cast<ZNoteEditor*>(AidFor(note)), nullptr);
}

TEST_F(EntryAidTest, TheEnteredFrequencyReadsKiloHertzAndKeepsToTheAudibleRange)
{
    ZNoteFrequencyEditor aid(OpenDialog(""), 20, 20000);
    const struct
    {
        const char* text;
        double hz;
    } cases[] = {{"1.5kHz", 1500}, {"1.5 KHZ", 1500}, {"0", 1e-05}, {"25000", 20000}, {"440,5", 440.5}, {"", 1e-05}};
    for (const auto& c : cases)
    {
        field_->SetText(Text(c.text));
        EXPECT_DOUBLE_EQ(aid.GetEnteredFrequency(), c.hz) << c.text;
    }
    EXPECT_EQ(ZNoteFrequencyEditor::FrequencyKey(440, 440), 69);
    EXPECT_EQ(ZNoteFrequencyEditor::FrequencyKey(1e-05, 440), 0);
    EXPECT_EQ(ZNoteFrequencyEditor::FrequencyKey(1e9, 440), 127);
}

TEST_F(EntryAidTest, PianoKeysAndOctavesWriteFrequenciesAtTheTuning)
{
    OpenDialog("1000");
    auto* aid = new ZNoteFrequencyEditor(*host_, 20, 20000);
    Relayout();
    // The key of the field's frequency is marked.
    EXPECT_EQ(aid->GetPiano().GetMarkedKey(), 83);
    ClickKey(aid->GetPiano(), 69);
    EXPECT_EQ(FieldText(), Text("440.0000"));
    ClickKey(aid->GetPiano(), 57);
    EXPECT_EQ(FieldText(), Text("220.0000"));
    aid->GetTuning().Set(432);
    ClickKey(aid->GetPiano(), 69);
    EXPECT_EQ(FieldText(), Text("432.0000"));

    const struct
    {
        const char* text;
        bool up;
        const char* written;
    } octaves[] = {{"15000", true, "30000.0000"}, {"440", false, "220.0000"}, {"2kHz", true, "4000.0000"}};
    for (const auto& o : octaves)
    {
        field_->SetText(Text(o.text));
        ZButton& button = aid->GetOctaveButton(o.up);
        button.Click(button.GetOriginInWindow());
        Tick();
        EXPECT_EQ(FieldText(), Text(o.written)) << o.text;
    }
    Relayout();
    graphstest::PictureFixture::ShowPicture(*window_, "entry-aid-frequency");
}

TEST_F(EntryAidTest, NoteLengthsFollowTheTempoAndTapsTimeTheirDistance)
{
    OpenDialog("100 ms");
    auto* aid = new ZTimeSyncEditor(*host_);
    EXPECT_EQ(aid->GetLength().Get(), 16);
    EXPECT_EQ(aid->GetList().GetItemCount(), 39);
    const struct
    {
        int32_t index;
        const char* written;
    } lengths[] = {{15, "333.3333"}, {16, "500.0000"}, {17, "750.0000"}, {37, "64000.0000"}, {0, "10.4167"}};
    for (const auto& l : lengths)
    {
        EXPECT_EQ(Text(ZTimeSyncEditor::GetLengthNames()[l.index]), aid->GetList().GetItem(l.index).caption.GetText());
        aid->GetList().Select(l.index, true);
        Tick();
        EXPECT_EQ(FieldText(), Text(l.written)) << l.index;
    }
    // Another tempo; an unknown one (below 0) writes nothing.
    ZTimeSyncEditor::SetTempoSource([] { return 60.0; });
    aid->GetList().Select(16, true);
    Tick();
    EXPECT_EQ(FieldText(), Text("1000.0000"));
    ZTimeSyncEditor::SetTempoSource([] { return -1.0; });
    aid->GetList().Select(13, true);
    Tick();
    EXPECT_EQ(FieldText(), Text("1000.0000"));
    // Without a source of its own: the last tempo a host told a plug-in.
    ZTimeSyncEditor::SetTempoSource(nullptr);
    RecordHostTempo(90);
    aid->GetList().Select(16, true);
    Tick();
    EXPECT_EQ(FieldText(), Text("666.6667"));
    RecordHostTempo(120);

    // The first tap starts; taps within 2 s count, closer than 10 ms they are one.
    field_->SetText(Text("x"));
    const struct
    {
        uint64_t at;
        const char* written;
    } taps[] = {{10000, "x"},      {10500, "500 ms"}, {10505, "505 ms"},
                {11000, "500 ms"}, {14000, "500 ms"}, {14250, "250 ms"}};
    for (const auto& t : taps)
    {
        aid->OnTap(t.at);
        EXPECT_EQ(FieldText(), Text(t.written)) << t.at;
    }
    // The button taps at the GUI clock.
    field_->SetText(Text("x"));
    for (int32_t tap = 0; tap < 2; ++tap)
    {
        aid->GetTapButton().Click(aid->GetTapButton().GetOriginInWindow());
        Tick();
        if (tap == 0)
            system_->AdvanceClock(3000 - root_->GetIntervalMs());
    }
    EXPECT_EQ(FieldText(), Text("x")) << "a first tap after a pause only starts";
    system_->AdvanceClock(400 - root_->GetIntervalMs());
    aid->GetTapButton().Click(aid->GetTapButton().GetOriginInWindow());
    Tick();
    EXPECT_EQ(FieldText(), Text("400 ms"));
}

TEST_F(EntryAidTest, TheNotePianoMarksTheTypedNumberAndWritesTheKeyWithItsName)
{
    struct Case
    {
        const char* text;
        int32_t key;
    };
    for (const Case& c : {Case{"64", 64}, Case{"-5", 0}, Case{"300 (x)", 127}, Case{"C4", 0}})
    {
        OpenDialog(c.text);
        ZNoteEditor aid(*host_);
        EXPECT_EQ(aid.GetPiano().GetMarkedKey(), c.key) << c.text;
        host_.reset();
    }
    OpenDialog("64");
    auto* aid = new ZNoteEditor(*host_);
    ClickKey(aid->GetPiano(), 60);
    EXPECT_EQ(FieldText(), Text("60 (") + FormatNoteName(60) + Text(")"));
    EXPECT_EQ(FormatNoteName(60), Text("C4"));
    // The field and the piano meet in the note's text link, whose piano is left out of the stored state; a state
    // load reads the field again.
    EXPECT_EQ(aid->GetLink().GetName(), Text("NoteToFrequency"));
    EXPECT_EQ(aid->GetPiano().GetParent(), &aid->GetLink());
    EXPECT_FALSE(aid->GetPiano().GetWindowStateOptions().enableSaveState);
    graphstest::PictureFixture::ShowPicture(*window_, "entry-aid-note");
    host_->GetField().SetText(Text("300"));
    ZXMLNode state(Text("state"));
    aid->LoadWindowState(state);
    EXPECT_EQ(aid->GetPiano().GetMarkedKey(), 127);
}
}  // namespace
