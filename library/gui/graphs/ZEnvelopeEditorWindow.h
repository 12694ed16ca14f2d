#pragma once
// ZEnvelopeEditorWindow: a window that edits an envelope someone else owns, live, with Ok and Cancel: Ok keeps the
// edits, Cancel puts the envelope back as it was when the window opened (every point, range and setting), raises its
// change counter and runs the window's change event. The envelope's changes are passed on as the window's change
// event. Its axes are percent scales of the envelope's ranges at opening; Markers, vertical lines at positions the
// owner sets, is the owner's to add to the graph; Presets, its envelope presets, carries its bar in the caption bar at
// the window's top. The owner keeps the window. GUI thread only.

#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZGraphMarkersItem.h"
#include "library/gui/runtime/ZControl.h"

class ZButton;

class ZEnvelopeEditorWindow : public ZControl
{
public:
    // A window owned by the parent's window (parent may be null); the envelope must outlive the window.
    ZEnvelopeEditorWindow(ZControl* parent, const ZString& name, const ZString& title, ZEnvelope& envelope);
    ~ZEnvelopeEditorWindow() override;

    void OnCancel();
    // At least its minimum size, laid out, the caption bar with the preset bar's buttons in place: before it shows
    // and after its style changed.
    void LayOut();
    // The caption bar follows the window's width.
    void OnSizeChanged() override;
    ZEnvelopeGraphItem& GetItem() { return item_; }
    ZGraphEditorControl& GetGraphEditor() const { return *graph_; }
    ZButton& GetOkButton() const { return *ok_; }
    ZButton& GetCancelButton() const { return *cancel_; }
    const ZEnvelope& GetBackup() const { return backup_; }

    ZScale PercentScaleX, PercentScaleY;
    ZGraphMarkersItem Markers;
    ZEnvelopePresets Presets{item_};

private:
    void BuildContents();
    void OnEnvelopeChanged(ZEvent24::PayloadType* payload);
    void OnCancelClicked(ZEvent32::PayloadType*) { OnCancel(); }
    void OnOkClicked(ZEvent32::PayloadType*) { OnClose(); }

    ZEnvelope& envelope_;
    ZEnvelope backup_;
    ZEnvelopeGraphItem item_;
    ZGraphEditorControl* graph_ = nullptr;
    ZButton* ok_ = nullptr;
    ZButton* cancel_ = nullptr;
};
