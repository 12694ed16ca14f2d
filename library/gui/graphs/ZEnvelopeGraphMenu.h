#pragma once
// ZEnvelopeGraphMenu: the popup of controls that a right click on an envelope graph item opens: the envelope's
// drawing and snap settings, locking, inserting and clearing points, distributing, randomising and mirroring them,
// and the curvature and smoothing settings of the points it was opened on. The controls act at once on the
// envelope (under its lock, announced after it) and leave the popup open; "Insert points" and "Clear points" close
// it and act afterwards. One menu per right click, on the caller's stack. GUI thread only.

#include "library/gui/runtime/ZPopupWindow.h"
#include "library/io/envelope/ZEnvelope.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZButton;
class ZCheckBox;
class ZEnvelopePresets;
class ZPresetManager;
class ZEnvelopeGraphItem;
class ZGraphEditorControl;
class ZItemListControl;

class ZEnvelopeGraphMenu : public ZPopupWindow
{
public:
    static constexpr int32_t kModalInsert = 10;
    static constexpr int32_t kModalClear = 12;

    // A file the "Export CSV" and "Import CSV" buttons ask the user for.
    struct FileRequest
    {
        ZString purpose;  // names the window, so that one purpose remembers one folder
        ZString title;
        bool save = false;
        ZString filterName;
        ZString extensions;  // "csv;txt"
        std::function<void(ZControl& area)> addOptions;  // fills the window's option area; may be empty
    };
    // The file selection window lives in a layer above the graphs and installs itself here; without it no file
    // is chosen and the buttons do nothing.
    // The steps "Step sequencer" edits: the graph item's count (1 to 32) and levels, in the envelope's range.
    struct StepRequest
    {
        int32_t* count = nullptr;
        double* levels = nullptr;  // 32
        double minimum = 0, maximum = 1, base = 0;
    };
    struct Services
    {
        // The chosen full path; empty when cancelled.
        ZString (*choosePath)(ZControl& owner, const FileRequest& request) = nullptr;
        // Runs the step sequence editor over the steps modally; true when confirmed. Null: the button is disabled.
        bool (*editSteps)(ZControl& owner, const StepRequest& request) = nullptr;
    };
    static void SetServices(const Services& services);
    static const Services& GetServices();

    // points: indices into the item's envelope; insert: the menu was not opened on a point ("Insert points").
    ZEnvelopeGraphMenu(ZGraphEditorControl& graph, ZEnvelopeGraphItem& item, ZPoint mouse,
                       const std::vector<int32_t>& points, bool insert);
    ~ZEnvelopeGraphMenu() override;

    // Places the popup at the mouse cursor, runs it modally and acts on how it ended.
    void ExecuteMenu();
    // Sizes the popup to its content.
    void LayOut();
    // What ExecuteMenu does after the modal loop, for its result.
    void ActOn(int32_t result);

    // The handlers of the menu's controls.
    void OnGlobalChange();
    // The "SnapX" or "SnapY" button: a popup of the grid divisions ("Disable", 3 to 16), the current one checked.
    void OnSnapButton(bool yAxis);
    // The envelope's unit count of the axis (below 3: none) and the graph's grid that follows it.
    void SetSnapDivisions(bool yAxis, int32_t count);
    void OnLockChange();
    void OnDistribute();
    void OnRandomize();
    void OnInvertX();
    void OnInvertY();
    void OnCurvatureChange();
    void OnClearCurvature();
    void OnIntegralCurvature();
    void OnLockSidesChange();
    void OnProportionalChange();
    void OnSmoothnessCheckChange();
    void OnClearSmoothing();
    // Every point's "x;y" into a chosen file; the envelope does not change.
    void ExportCSV();
    // Points from a chosen file, replacing the old ones while the window's "Replace" box is on; tells how many.
    void ImportCSV();
    // Runs the expression window over the item; the envelope follows it while it is open.
    void OnExpressionEvaluator();
    // Runs the "Convert audio level into graph" window over the item.
    void OnAnalyseAudio();
    // The step sequencer over the item's steps (8 at the envelope's base the first time); once confirmed the
    // envelope becomes their stairs, a point per step and one at the end, the ends keeping their FixedX, and the
    // menu closes with 1.
    void OnStepSequencer();

    int32_t GetPointCount() const { return int32_t(points_.size()); }
    ZCheckBox* GetCheck(const char* name) const;
    ZItemListControl* GetTypeSelector() const { return type_; }
    // The envelope presets (ZEnvelopePresets) with their bar in the header; a loaded preset runs OnGlobalChange.
    ZPresetManager& GetPresetManager() const;

private:
    template <class Change>
    void ChangePoints(Change&& change);
    // Runs a window that rebuilds the item's envelope, modally, then lists the envelope's points again.
    template <class Window>
    void RunEnvelopeWindow();
    void Announce();
    void RebuildPoints();
    void BuildRows(bool insert);
    void BuildPanels();
    bool Flag(const char* name) const;

    ZGraphEditorControl& graph_;
    ZEnvelopeGraphItem& item_;
    ZEnvelope& envelope_;
    ZPoint mouse_;
    std::vector<ZEnvelopePoint*> points_;
    int32_t locked_ = 0;
    ZItemListControl* type_ = nullptr;
    std::vector<ZCheckBox*> checks_;
    uint8_t checkValues_[8] = {};
    std::unique_ptr<ZWatchList> dispatch_;
    std::unique_ptr<ZEnvelopePresets> presets_;
};

// Builds, runs and destroys the menu: the envelope graph item's right-click handler.
void RunEnvelopeGraphMenu(ZEnvelopeGraphItem& item, ZGraphEditorControl& graph, ZPoint mouse,
                          const std::vector<int32_t>& points, bool onPoint);
