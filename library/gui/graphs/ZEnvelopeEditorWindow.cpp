/*
 * Lets the user edit a foreign envelope directly while a private copy, taken at opening, serves as
 * the way back. The item and its graph work on the live envelope, so every edit is heard through
 * its change event and passed on at once. Ok therefore has nothing to apply and just closes, while
 * Cancel copies the backup over the envelope and notifies before closing. LayOut has to run before
 * the window is shown.
 */
#include "library/gui/graphs/ZEnvelopeEditorWindow.h"

#include "library/core/threads/ZLock.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/graphs/ZEnvelopeEditorGraph.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZEditorWindowCaption.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>

namespace
{
constexpr int32_t kGraphMinimum = 400;
}

ZEnvelopeEditorWindow::ZEnvelopeEditorWindow(ZControl* parent, const ZString& name, const ZString& title,
                                             ZEnvelope& envelope)
    : ZControl(nullptr, name), envelope_(envelope)
{
    // The control is created without a parent, so it takes over the parent's root explicitly.
    if (parent != nullptr)
        SetRoot(parent->GetRoot());
    SetTitle(title);
    item_.SetEnvelope(envelope, false);
    BuildContents();
    SetControlType(ZControlType::Window);
    MakeWindow(parent != nullptr ? parent->GetWindow() : nullptr, title, ZPoint{0, 0}, kGraphMinimum + 20,
               kGraphMinimum + 60, ZNativeWindowOptions{});
}

ZEnvelopeEditorWindow::~ZEnvelopeEditorWindow()
{
    // The envelope outlives the window and must not keep a connection to it.
    envelope_.GetChangeEvent().Disconnect(this);
    NotifyDestroyed();
}

void ZEnvelopeEditorWindow::BuildContents()
{
    {
        // The copy is made under the envelope's lock, so it cannot catch a half-finished change
        // from another thread.
        const ZLockGuard guard = ZLockGuard::Wait(envelope_.GetLock());
        backup_.Assign(envelope_);
    }
    envelope_.GetChangeEvent().ConnectUnique(this, &ZEnvelopeEditorWindow::OnEnvelopeChanged);
    auto& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    AddEditorWindowCaption(*this);
    auto& rest = AddLayout<ZOverlayLayout>(true);
    graph_ = new ZGraphEditorControl(this, ZString("EnvelopeEditorGraph"));
    graph_->SetHelp(ZString("<name>Graph editor</name> lets you edit the envelope graph."));
    graph_->SetMinimumSize(kGraphMinimum, kGraphMinimum);
    graph_->AddItem(item_, true);
    MakePercentScales(*graph_, &envelope_, PercentScaleX, PercentScaleY);
    rest.Add(*graph_);
    cancel_ = ZButton::ZButtonOfKind(this, ZString("Cancel"), 1);
    // Closing is left to the click handlers, as Cancel has to restore the envelope first.
    cancel_->SetModalValue(ZButton::kModalNone);
    cancel_->GetClickEvent().Connect(this, &ZEnvelopeEditorWindow::OnCancelClicked);
    ok_ = ZButton::ZButtonOfKind(this, ZString("Ok"), 0);
    ok_->SetModalValue(ZButton::kModalNone);
    ok_->GetClickEvent().Connect(this, &ZEnvelopeEditorWindow::OnOkClicked);
    buttons.Add(*cancel_);
    buttons.Add(*ok_);
    Presets.AttachBar(*this);
}

void ZEnvelopeEditorWindow::LayOut()
{
    SizeEditorWindowCaption(*this);
    ComputeMinimumSizes();
    // The window only grows here: with a minimum width of 450, a width of 420 becomes 450 and 600
    // stays. The minimum sizes must be computed first, and the caption is placed last because it
    // depends on the final width.
    SetSize(std::max(GetWidth(), GetMinimumWidth()), std::max(GetHeight(), GetMinimumHeight()));
    Relayout();
    PlaceEditorWindowCaption(*this);
}

void ZEnvelopeEditorWindow::OnSizeChanged() { PlaceEditorWindowCaption(*this); }

void ZEnvelopeEditorWindow::OnEnvelopeChanged(ZEvent24::PayloadType*)
{
    graph_->Invalidate();
    ExecuteOnChange();
}

// The lock covers just the restore. The counter, the repaint and the change event follow after its
// release, so listeners do not run while it is held, and closing comes last.
void ZEnvelopeEditorWindow::OnCancel()
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(envelope_.GetLock());
        // Assign makes a copy's flags; the owner's envelope keeps its own (exposed as parameters, assignable).
        const uint32_t flags = envelope_.GetFlags();
        envelope_.Assign(backup_);
        envelope_.SetFlags(flags);
        // Runs after both the points and the flags are back, still under the lock, so other
        // threads do not see the envelope in between.
        envelope_.Update();
    }
    envelope_.AdvanceChangeCounter();
    graph_->Invalidate();
    ExecuteOnChange();
    OnClose();
}
