#pragma once
// The editor's own modal message boxes: an error, an information, a Yes/No question, a three-choice question and an
// information viewer for long texts. Each is a top-level window built on the spot over the parent control's window,
// run modally (the call returns when the user answered) and destroyed. The message wraps at 800 scaled pixels; the
// buttons stand in a row along the bottom. GUI thread only: the run nests a message loop on the calling thread.
//
//   if (ShowQuestionBox(*control, ZCaption(ZString("Delete the preset?"), kMessageFlags), false, ZString()))
//       ...

#include "library/gui/runtime/ZControl.h"
#include "library/gui/text/ZCaption.h"

#include <array>
#include <cstdint>

class ZButton;
class ZStaticControl;

// The flags a message built from a text carries (one line, vertically centred); the box wraps it.
constexpr ZTextFlags kMessageFlags = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;

class ZMessageBox : public ZControl
{
public:
    static constexpr int32_t kMaxButtons = 8;
    // The box's message width at most (unscaled pixels) and its message control's least width.
    static constexpr int32_t kMaxMessageWidthPx = 800;
    static constexpr int32_t kMinMessageWidthPx = 150;

    // A box owned by parent's window (parent required), hidden until run. buttonCount is cut into 1 .. 8; the buttons
    // are "Button0" .. with empty captions and modal value 1 until the caller sets them. A defaultIndex naming a
    // button makes it the default button and gives it the focus; any other leaves none.
    ZMessageBox(ZControl& parent, const ZString& title, ZCaption message, int32_t buttonCount, int32_t defaultIndex);

    ZStaticControl& GetMessageControl() const { return *message_; }
    int32_t GetButtonCount() const { return count_; }
    // Null beyond the buttons made.
    ZButton* GetButton(int32_t index) const;
    // Sets a button's caption and the result its click ends the run with.
    void SetButton(int32_t index, const ZCaption& caption, int32_t modalValue);
    // The default button has the focus when the box shows.
    int32_t ExecuteModal() override;

private:
    ZStaticControl* message_ = nullptr;
    std::array<ZButton*, kMaxButtons> buttons_{};
    int32_t count_ = 0;
    ZButton* default_ = nullptr;
};

// An empty title gives the kind's own ("Error", "Information", "Question").
void ShowErrorBox(ZControl& parent, ZCaption message, const ZString& title = ZString());
void ShowInformationBox(ZControl& parent, ZCaption message, const ZString& title = ZString());
// True exactly when "Yes" ended the box; Escape does nothing.
bool ShowQuestionBox(ZControl& parent, ZCaption message, bool defaultYes, const ZString& title = ZString());
// 1, 2 or 3 for the button pressed; 0 when the box ended otherwise. Escape does nothing.
int32_t ShowChoiceBox(ZControl& parent, ZCaption message, const ZCaption& caption1, const ZCaption& caption2,
                      const ZCaption& caption3, int32_t defaultIndex, const ZString& title = ZString());
// A long text, read-only, with "Close" (result 1) or, with twoButtons, "Ok" (1) and "Cancel" (2); non-empty captions
// replace the buttons' own. True exactly when the button with result 1 ended it.
bool ShowInformationViewer(ZControl& parent, ZCaption message, const ZString& title, bool twoButtons,
                           const ZCaption& caption1 = ZCaption(), const ZCaption& caption2 = ZCaption());

// Gives the control of a window not shown yet the focus it keeps when the window shows (a window's first control
// takes it otherwise).
void FocusBeforeShow(ZControl& window, ZControl& control);
// The run of a box or dialog: the forced cursor lifted around the window's modal run (restored on every way out).
int32_t RunModalWindow(ZControl& window);
