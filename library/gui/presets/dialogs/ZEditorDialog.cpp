/*
 * Builds a text entry window in one of three layouts and brings the typed text back to the caller
 * in one of two ways. The functions at the end create the dialog on the stack, run it modally and
 * copy the fields out only when "Ok" ended it. A dialog shown without waiting instead reports its
 * text from OnClose through an event. A flag set just before showing tells the two apart, so a
 * modal run never fires the event. Enter in a one-line field goes through the "Ok" button and ends
 * the dialog by the same path.
 */
#include "library/gui/presets/dialogs/ZEditorDialog.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/edits/ZOnScreenKeyboard.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr ZTextFlags kButtonFlags = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;

// The monitor's width in unscaled pixels (the primary one).
int32_t MonitorWidth(const ZControl& window)
{
    ZWindowSystem* system = window.GetRoot() != nullptr ? window.GetRoot()->GetWindowSystem() : nullptr;
    // Without a window system the width is 0, and the large dialog then gets no minimum width.
    if (system == nullptr)
        return 0;
    const ZRect area = system->GetPointMonitorRect(nullptr);
    const double scale = system->GetGlobalScale() > 0 ? system->GetGlobalScale() : 1.0;
    // The rectangle's right edge is inclusive, hence the 1: from 0 to 1919 at scale 1.5 gives 1920
    // / 1.5 = 1280, so the large dialog is at least 320 wide. A scale of 0 or less counts as 1,
    // which keeps the division valid.
    return int32_t((area.right - area.left + 1) / scale);
}

ZEdit& MakeField(ZEditorDialog& dialog, const ZString& text)
{
    auto* edit = new ZEdit(&dialog, ZString("Editor"), text, true);
    edit->GetCell().borderX = edit->GetCell().borderY = 5;
    return *edit;
}
}  // namespace

ZEditorDialog::ZEditorDialog(ZControl& parent, const ZString& name, const ZString& title, const ZString& text,
                             bool showCancel, const ZCharFilter& filter, bool masked, Layout layout, bool readOnlyLarge)
    : ZControl(nullptr, name)
{
    // Set before anything that needs the root: MonitorWidth below reads it and would return 0
    // without one.
    SetRoot(parent.GetRoot() != nullptr ? parent.GetRoot() : ZWindows::Get());
    // A control inside a window gives that window as owner. A parent that is its own window and
    // has no parent gives none.
    ZControl* owner = parent.GetWindow() != &parent || parent.GetParent() != nullptr ? parent.GetWindow() : nullptr;
    MakeWindow(owner, title, ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
    PaintWindowWith(*this, ZCustomEditorWindow::StyleForWindowsOver(parent.GetWindow()));
    ZWindowStateOptions& state = GetWindowStateOptions();
    state.autoSaveState = true;
    state.saveWindowPos = true;
    // Only the large read-only dialog can be resized, so only its size is stored; the position is
    // stored for all.
    state.saveWindowSize = readOnlyLarge;
    state.saveSubControlState = false;
    if (readOnlyLarge)
        SetMinimumSize(MonitorWidth(*this) / 4, 0);
    SetResizable(readOnlyLarge, readOnlyLarge);
    SetCentreOnOpen(true);

    auto& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    // The name matters: the value entry looks this panel up as "Panel" to put its entry aid there,
    // and leaves the aid out when it finds none.
    panel_ = new ZPanel(this, ZString("Panel"), false);
    const bool singleLine = layout == Layout::SingleLine;
    main_ = &MakeField(*this, text);
    // Connected after the field got its initial text, so that text does not arrive here as a
    // change.
    main_->GetChangeEvent().Connect(this, &ZEditorDialog::OnFieldChanged);
    if (singleLine)
    {
        main_->SetFilter(filter);
        // Room for a name of some words: the field's own width is its text's.
        main_->SetMinimumSize(200, 0);
        main_->GetEnterEvent().Connect(this, &ZEditorDialog::OnEnter);
        AddLayout<ZSideLayout>(ZSideLayout::kTop).Add(*main_);
        ZOnScreenKeyboard* keyboard = main_->CreateKeyboard(*this);
        // The keyboard typing into the field comes behind the field's key button, as in every edit.
        keyboard->SetVisible(false);
        panel_->GetCell().stretchY = 0;
        AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*panel_);
        AddLayout<ZOverlayLayout>(false).Add(*keyboard);
    }
    else
    {
        auto& column = AddLayout<ZLineLayout>(true);
        // With an information field below, the main field stays one line and only the information
        // takes many.
        main_->SetMultiLine(layout == Layout::MultiLine);
        if (layout == Layout::MultiLine)
        {
            main_->GetCell().stretchY = 100;
            main_->SetMinimumSize(200, 200);
        }
        else
        {
            main_->GetCell().stretchY = 0;
            main_->SetMinimumSize(20, 20);
            // The name field is one line: Enter there confirms, as in the single-line dialog.
            main_->GetEnterEvent().Connect(this, &ZEditorDialog::OnEnter);
        }
        column.Add(*main_);
        if (layout == Layout::WithInformation)
        {
            // Starts empty and without a title; ShowEditDialogWithInfo sets both before the dialog
            // runs.
            information_ = &MakeField(*this, ZString());
            information_->SetMultiLine(true);
            information_->GetCell().stretchY = 100;
            information_->SetMinimumSize(200, 200);
            information_->SetFilter(filter);
            information_->GetChangeEvent().Connect(this, &ZEditorDialog::OnFieldChanged);
            column.Add(*information_);
        }
        if (!readOnlyLarge)
            main_->SetFilter(filter);
        panel_->GetCell().stretchY = 0;
        column.Add(*panel_);
    }
    if (readOnlyLarge)
        main_->SetReadOnly(true);
    else
        main_->SetSelection(0, INT_MAX);
    // Only the main field is masked; an information field stays readable.
    if (masked)
        main_->SetMaskChar(u'#');

    ok_ = new ZButton(this, ZString("Ok"), ZCaption(ZString("Ok"), kButtonFlags));
    // The value RunEditDialog and OnClose compare with. Any other result counts as not confirmed.
    ok_->SetModalValue(ZButton::kModalOk);
    ok_->SetMinimumSize(0, 24);
    ok_->RegisterAsWindowButton();
    buttons.Add(*ok_);
    if (showCancel)
    {
        cancel_ = new ZButton(this, ZString("Cancel"), ZCaption(ZString("Cancel"), kButtonFlags));
        cancel_->SetModalValue(ZButton::kModalCancel);
        cancel_->SetMinimumSize(0, 24);
        buttons.Add(*cancel_);
    }
    // Opened from a control inside a window: right below it, centred on it.
    if (parent.GetWindow() != &parent)
        PlacePopupNear(parent, true);
}

ZEditorDialog::~ZEditorDialog() = default;

int32_t ZEditorDialog::ExecuteModal()
{
    FocusBeforeShow(*this, *main_);
    // Cleared before the run because the window closes within it: OnClose must stay silent, as the
    // caller reads the fields itself.
    waitingForConfirm_ = false;
    return ZControl::ExecuteModal();
}

void ZEditorDialog::ShowModalAsync()
{
    FocusBeforeShow(*this, *main_);
    waitingForConfirm_ = true;
    ZControl::ShowModalAsync();
}

void ZEditorDialog::OnClose()
{
    ZControl::OnClose();
    // Once per closing with "Ok" of a dialog shown without waiting.
    if (!waitingForConfirm_ || GetModalResult() != ZButton::kModalOk)
        return;
    // Cleared before the listeners run, so a further close during the call does not report the
    // text twice.
    waitingForConfirm_ = false;
    ZString text = main_->GetText();
    // The payload carries the address of a local string. That works because the listeners run
    // before this method returns; one that needs the text later has to copy it.
    ZEvent24::PayloadType payload{nullptr, this, {uint64_t(reinterpret_cast<uintptr_t>(&text))}};
    textConfirmed_.ExecuteImmediately(&payload);
}

void ZEditorDialog::OnEnter(ZEvent24::PayloadType*)
{
    // Enter in the field confirms, as the default button does.
    if (IsWindowShown())
        ok_->Click(ok_->GetOriginInWindow());
}

namespace
{
bool RunEditDialog(ZEditorDialog& dialog, ZString& text, ZString* information)
{
    if (RunModalWindow(dialog) != ZButton::kModalOk)
        return false;
    // Read after the window has closed but while the dialog object still exists in the calling
    // function. On any other result the method has already returned, so neither string is touched.
    text = dialog.GetMainField().GetText();
    if (information != nullptr && dialog.GetInformationField() != nullptr)
        *information = dialog.GetInformationField()->GetText();
    return true;
}
}  // namespace

bool ShowEditDialog(ZControl& parent, const ZString& title, ZString& text, bool showCancel, const ZCharFilter& filter,
                    bool masked)
{
    ZEditorDialog dialog(parent, ZString("EditDialog"), title, text, showCancel, filter, masked,
                         ZEditorDialog::Layout::SingleLine, false);
    return RunEditDialog(dialog, text, nullptr);
}

bool ShowEditDialogMultiLineInput(ZControl& parent, const ZString& title, ZString& text, bool showCancel,
                                  const ZCharFilter& filter, bool masked)
{
    // Has the same window name as ShowEditDialogMultiLine, and so the same key for the stored
    // window state.
    ZEditorDialog dialog(parent, ZString("EditDialogMultiLine"), title, text, showCancel, filter, masked,
                         ZEditorDialog::Layout::MultiLine, false);
    return RunEditDialog(dialog, text, nullptr);
}

bool ShowEditDialogWithInfo(ZControl& parent, const ZString& title, ZString& text, const ZString& informationLabel,
                            ZString& informationText, bool showCancel, const ZCharFilter& filter, bool masked)
{
    ZEditorDialog dialog(parent, ZString("EditDialogWithInfo"), title, text, showCancel, filter, masked,
                         ZEditorDialog::Layout::WithInformation, false);
    // Used without a null check because the constructor creates this field whenever the layout is
    // WithInformation.
    dialog.GetInformationField()->SetTitle(informationLabel);
    dialog.GetInformationField()->SetText(informationText);
    return RunEditDialog(dialog, text, &informationText);
}

void ShowEditDialogMultiLine(ZControl& parent, const ZString& title, const ZString& text)
{
    ZEditorDialog dialog(parent, ZString("EditDialogMultiLine"), title, text, false, ZCharFilter::AnyCharacter(), false,
                         ZEditorDialog::Layout::MultiLine, true);
    // The result is dropped: the text is read-only, so there is nothing to hand back.
    RunModalWindow(dialog);
}
