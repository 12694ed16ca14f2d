#pragma once
// ZEditorDialog: the editor's text entry. A small top-level window with an edit field, "Ok" and optionally "Cancel":
// one line, many lines, or one line with a multi-line information field below; the multi-line layout read-only
// and large shows a long text. Four functions run it modally and return whether "Ok" ended it; ShowEditDialogAsync
// opens it without waiting and reports the confirmed text through the text-confirmed event. The texts come back as
// typed (callers check names themselves). GUI thread only: the modal runs nest a message loop.
//
//   ZString name = current;
//   if (ShowEditDialog(*button, ZString("Preset name"), name, true, ZCharFilter::AnyCharacter(), false))
//       Rename(name);

#include "library/core/threads/ZEvent.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>
#include <memory>

class ZButton;
class ZCharFilter;
class ZEdit;
class ZPanel;

class ZEditorDialog : public ZControl
{
public:
    enum class Layout : int32_t
    {
        SingleLine = 0,
        MultiLine = 1,
        WithInformation = 2,
    };

    // Owned by parent's window (none when parent is a parentless root); hidden until shown. name keys the window's
    // stored state. An empty title gives a dialog without a title bar.
    ZEditorDialog(ZControl& parent, const ZString& name, const ZString& title, const ZString& text, bool showCancel,
                  const ZCharFilter& filter, bool masked, Layout layout, bool readOnlyLarge);
    ~ZEditorDialog() override;

    ZEdit& GetMainField() const { return *main_; }
    // Null outside the layout with information field.
    ZEdit* GetInformationField() const { return information_; }
    ZButton& GetOkButton() const { return *ok_; }
    ZButton* GetCancelButton() const { return cancel_; }
    // {dispatcher, dialog, words[0]: the confirmed text (a ZString*, valid during the call)}: run at once when the
    // dialog, shown without waiting, closes with "Ok".
    ZEvent24& GetTextConfirmedEvent() { return textConfirmed_; }

    // The main field has the focus when the dialog shows.
    int32_t ExecuteModal() override;
    void ShowModalAsync() override;
    // After the window's own closing: a close with "Ok" tells the text-confirmed event's listeners.
    void OnClose() override;

private:
    void OnFieldChanged(ZEvent24::PayloadType*) { QueueChange(); }
    void OnEnter(ZEvent24::PayloadType*);

    ZButton* ok_ = nullptr;
    ZButton* cancel_ = nullptr;
    ZPanel* panel_ = nullptr;
    ZEdit* main_ = nullptr;
    ZEdit* information_ = nullptr;
    bool waitingForConfirm_ = false;
    // Declared last: destroyed first.
    ZEvent24 textConfirmed_;
};

// "EditDialog", one line. True when "Ok" ended it; text then holds the field's text, else it is unchanged.
bool ShowEditDialog(ZControl& parent, const ZString& title, ZString& text, bool showCancel, const ZCharFilter& filter,
                    bool masked);
// "EditDialogMultiLine", many lines; as ShowEditDialog.
bool ShowEditDialogMultiLineInput(ZControl& parent, const ZString& title, ZString& text, bool showCancel,
                                  const ZCharFilter& filter, bool masked);
// "EditDialogWithInfo": a name and, below it under the label, an information text. Confirmed: both texts hold the
// fields' texts; otherwise both are unchanged.
bool ShowEditDialogWithInfo(ZControl& parent, const ZString& title, ZString& text, const ZString& informationLabel,
                            ZString& informationText, bool showCancel, const ZCharFilter& filter, bool masked);
// "EditDialogMultiLine" read-only and large (at least a quarter of the monitor wide; its size is remembered), with
// "Ok" only; returns when it was closed.
void ShowEditDialogMultiLine(ZControl& parent, const ZString& title, const ZString& text);
// "EditDialog" opened without waiting: the listener method hears the confirmed text. The caller owns the dialog
// (one opening a new one deletes the previous one); closing the window does not delete it.
template <class Listener, class Method>
std::unique_ptr<ZEditorDialog> ShowEditDialogAsync(ZControl& parent, const ZString& title, const ZString& text,
                                                   Listener* listener, Method method, bool showCancel,
                                                   const ZCharFilter& filter, bool masked)
{
    auto dialog = std::make_unique<ZEditorDialog>(parent, ZString("EditDialog"), title, text, showCancel, filter,
                                                  masked, ZEditorDialog::Layout::SingleLine, false);
    dialog->GetTextConfirmedEvent().Connect(listener, method);
    dialog->ShowModalAsync();
    return dialog;
}
