/*
 * Builds and runs the right-click menu of an envelope graph, whose controls edit the points behind
 * it. RunEnvelopeGraphMenu creates the menu for one modal run: the constructor gathers pointers to
 * the affected points, then builds the rows and panels. Control events reach ZMenuDispatch, which
 * picks a handler by the control's name; point edits mostly go through ChangePoints, which takes
 * the envelope's lock and then announces the change. Commands that replace the points must call
 * RebuildPoints, because points_ holds raw pointers into the envelope. Clearing and inserting wait
 * until the menu has closed and ActOn reads its modal result.
 */
#include "library/gui/graphs/ZEnvelopeGraphMenu.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/threads/ZLock.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZEnvelopePresets.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZGraphExpressionWindow.h"
#include "library/gui/graphs/ZSampleLevelAnalyzer.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZEditorWindowCaption.h"
#include "library/gui/styles/ZFrameInsetLayout.h"
#include "library/gui/styles/ZStyle.h"
#include "library/io/envelope/ZEnvelopeCSV.h"
#include "library/io/streams/ZFileStream.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/runtime/ZResourceRegistry.h"

#include <algorithm>
#include <iterator>

namespace
{
// The position in this array is the value stored in a point's Type, since the list in BuildPanels
// is filled in this order and its selection is written back unchanged. Reordering the names would
// relabel existing envelopes; "Stairs" must stay at index 8, which OnStepSequencer writes as a
// number.
const char* const kTypeNames[ZEnvelopePointTypeInfo::kTypeCount] = {
    "Mode 1",   "Mode 2", "Mode 3", "Free 1", "Double 1",  "Double 2", "Smooth 1",
    "Smooth 2", "Stairs", "Pulses", "Saw",    "Triangles", "Sines"};

// The check boxes and the flag byte each is bound to.
enum CheckIndex : int32_t
{
    // Each value indexes both kCheckNames and the menu's checkValues_, so a new entry needs a name
    // at the same position and must stand before kChecks, which sizes the name array.
    kDrawing,
    kLocked,
    kSnapX,
    kSnapY,
    kIntegral,
    kLockSides,
    kProportional,
    kFaster,
    kChecks,
};
// These control names double as keys: ZMenuDispatch::Run compares them to choose a handler, and
// Flag looks boxes up by them. A name changed here must change in those places too, or the box
// silently stops working.
const char* const kCheckNames[kChecks] = {"DrawingMode",       "Locked",    "SnaptogridX",  "SnaptogridY",
                                          "IntegralCurvature", "LockSides", "Proportional", "FasterSmoothness"};

// Prefers the windows root the control belongs to and falls back to the global one. It is called
// while the base class is being constructed, so with neither root the exception leaves the
// constructor before any menu exists.
ZWindows& RootOf(ZControl& control)
{
    ZWindows* root = control.GetRoot() != nullptr ? control.GetRoot() : ZWindows::Get();
    if (root == nullptr)
        throw ZException(ZString("No windows to show the envelope menu in."));
    return *root;
}

// One set of callbacks shared by all menus and installed through SetServices. A callback may be
// null, so its users test it first: the CSV commands return at once, and the step sequencer button
// is built disabled.
ZEnvelopeGraphMenu::Services gServices;

// The standard icons of the snap buttons and of the division popup's unchecked and checked entries.
constexpr int32_t kIconSnapX = 56, kIconSnapY = 57, kIconUnchecked = 92, kIconChecked = 93;

// Changes only the given bit and keeps the rest. With FlagsB 0b0101 and bit 0b0100, on leaves
// 0b0101 and off gives 0b0001.
void SetFlag(ZEnvelopePoint& p, uint32_t bit, bool on) { p.FlagsB = on ? (p.FlagsB | bit) : (p.FlagsB & ~bit); }

// A row of controls side by side under the window's rows.
ZPanel& AddRow(ZControl& window, ZLayout& rows)
{
    // The row is created as a child of the window and is not deleted here; the menu's destructor
    // removes it through DeleteContents.
    auto* row = new ZPanel(&window, ZString(), false);
    row->AddLayout<ZLineLayout>(false);
    // No vertical stretch, so spare height in the window does not pull the row apart.
    row->GetCell().stretchY = 0;
    rows.Add(*row);
    return *row;
}

// The menu's handlers, reached from its controls' events by the control that fired.
class ZMenuDispatch : public ZWatchList
{
public:
    explicit ZMenuDispatch(ZEnvelopeGraphMenu& menu) : menu_(menu) {}
    // Announces the end from this destructor, while the object is still a complete ZMenuDispatch;
    // by the time a base destructor runs, the derived part is gone.
    ~ZMenuDispatch() override { NotifyDestroyed(); }
    void OnChanged(ZEvent24::PayloadType* payload) { Run(static_cast<ZControl*>(payload->sender)); }
    void OnClicked(ZEvent32::PayloadType* payload) { Run(static_cast<ZControl*>(payload->sender)); }
    // OnGlobalChange ends in RebuildPoints, so after a preset has been loaded points_ is gathered
    // afresh from the envelope.
    void OnPresetLoaded(ZEvent24::PayloadType*) { menu_.OnGlobalChange(); }

private:
    // Matches the sender's name against the known controls and calls one handler at most. "Insert"
    // and "Clear" are connected as well but match nothing here: they carry modal values, and ActOn
    // handles them once the menu has closed.
    void Run(ZControl* control)
    {
        if (control == nullptr)
            return;
        const ZString& name = control->GetName();
        const auto is = [&name](const char* text) { return name == ZString(text); };
        if (is("DrawingMode") || is("SnaptogridX") || is("SnaptogridY"))
            menu_.OnGlobalChange();
        else if (is("SnapX") || is("SnapY"))
            menu_.OnSnapButton(is("SnapY"));
        else if (is("Locked"))
            menu_.OnLockChange();
        else if (is("Distribute"))
            menu_.OnDistribute();
        else if (is("Randomize"))
            menu_.OnRandomize();
        else if (is("MirrorX"))
            menu_.OnInvertX();
        else if (is("MirrorY"))
            menu_.OnInvertY();
        else if (is("Value"))
            menu_.OnCurvatureChange();
        else if (is("ClearCurvature"))
            menu_.OnClearCurvature();
        else if (is("IntegralCurvature"))
            menu_.OnIntegralCurvature();
        else if (is("LockSides"))
            menu_.OnLockSidesChange();
        else if (is("Proportional"))
            menu_.OnProportionalChange();
        else if (is("FasterSmoothness"))
            menu_.OnSmoothnessCheckChange();
        else if (is("ClearSmoothing"))
            menu_.OnClearSmoothing();
        else if (is("ExportCSV"))
            menu_.ExportCSV();
        else if (is("ImportCSV"))
            menu_.ImportCSV();
        else if (is("Expression"))
            menu_.OnExpressionEvaluator();
        else if (is("AnalyseAudio"))
            menu_.OnAnalyseAudio();
        else if (is("StepSequencer"))
            menu_.OnStepSequencer();
    }
    ZEnvelopeGraphMenu& menu_;
};
}  // namespace

// Order matters here: points_ and locked_ are filled first because BuildRows decides from them
// which buttons exist and how the Locked box starts. BuildRows also creates dispatch_, which the
// preset connection needs, and BuildPanels may run only with a non-empty list because it reads
// points_.front().
ZEnvelopeGraphMenu::ZEnvelopeGraphMenu(ZGraphEditorControl& graph, ZEnvelopeGraphItem& item, ZPoint mouse,
                                       const std::vector<int32_t>& points, bool insert)
    : ZPopupWindow(RootOf(graph), &graph), graph_(graph), item_(item), envelope_(item.GetEnvelope()), mouse_(mouse)
{
    SetName(ZString("EnvelopeMenu"));
    SetHelp(ZString("<name>Envelope graph menu</name> provides additional features which are used to edit the graph. "
                    "Open the menu using right mouse button in the graph. Please note that if you select some points "
                    "in the graph, or click on a point for example, the menu will be different and will cover only "
                    "those features related to the selected set of points."));
    {
        // Held while the indices are turned into pointers, so the range check and the GetPoint
        // that follows see the same set of points. Indices outside the envelope are dropped
        // without an error.
        const ZLockGuard guard = ZLockGuard::Wait(envelope_.GetLock());
        for (int32_t index : points)
            if (index >= 0 && index < envelope_.GetPointCount())
                points_.push_back(&envelope_.GetPoint(index));
        for (const ZEnvelopePoint* p : points_)
            locked_ += (p->FlagsB & ZEnvelopePoint::kLocked) != 0 ? 1 : 0;
    }
    // The title depends on how many indices survived the range check. The test for all points
    // comes first, so the only point of a one-point envelope is titled as all points; 3 listed out
    // of 5 gives "Properties of 3 points".
    const int32_t listed = int32_t(points_.size());
    if (listed == envelope_.GetPointCount())
        SetTitle(ZString("Properties of all points"));
    else if (listed == 1)
        SetTitle(ZString("Point properties"));
    else
    {
        ZFormatter title(ZString("Properties of {0} points"));
        title.AppendInteger(listed);
        SetTitle(title.GetText());
    }
    SetControlType(ZControlType::Window);
    BuildRows(insert);
    presets_ = std::make_unique<ZEnvelopePresets>(item_);
    presets_->GetManager().OnSettingsLoaded().Connect(static_cast<ZMenuDispatch*>(dispatch_.get()),
                                                      &ZMenuDispatch::OnPresetLoaded);
    presets_->AttachBar(*this, true);
    if (!points_.empty())
        BuildPanels();
}

// The teardown is spelled out because members are destroyed only after this body has run, in
// reverse order of declaration, which would tie these dependencies to the layout of the class.
ZEnvelopeGraphMenu::~ZEnvelopeGraphMenu()
{
    // The bar before the buttons it attached, the controls before the handlers they call.
    presets_->DetachBar();
    DeleteContents();
    dispatch_.reset();
}

ZPresetManager& ZEnvelopeGraphMenu::GetPresetManager() const { return presets_->GetManager(); }

// Searches only the boxes built so far. Those of the Curvature and Smoothing panels exist only
// when the menu was opened with points, so null is a normal answer.
ZCheckBox* ZEnvelopeGraphMenu::GetCheck(const char* name) const
{
    for (ZCheckBox* box : checks_)
        if (box->GetName() == ZString(name))
            return box;
    return nullptr;
}

bool ZEnvelopeGraphMenu::Flag(const char* name) const
{
    // A box that was not built reads as off. Callers that must tell a missing box from an
    // unchecked one ask GetCheck first, as OnGlobalChange does for the snap settings.
    const ZCheckBox* box = GetCheck(name);
    return box != nullptr && box->GetState() != 0;
}

// Builds the part of the menu that is present for any list of points. Controls that make no sense
// for the current list are left out, while those that are only unavailable at the moment are built
// disabled.
void ZEnvelopeGraphMenu::BuildRows(bool insert)
{
    dispatch_ = std::make_unique<ZMenuDispatch>(*this);
    // dispatch_ is held through a more general type; the cast is valid because the line above is
    // the only place that fills it, and with a ZMenuDispatch.
    auto* dispatch = static_cast<ZMenuDispatch*>(dispatch_.get());
    // The caption bar carries the title and the preset bar's buttons.
    GetLook().captionSize = 2;
    AddLayout<ZFrameInsetLayout>();
    auto& bottom = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    ZButton* close = ZButton::ZButtonOfKind(this, ZString("Close"), 2);
    close->SetModalValue(ZButton::kModalOk);
    bottom.Add(*close);
    // This vertical layout has to be the last one added to the window: BuildPanels finds it again
    // as GetLayouts().back().
    auto& rows = AddLayout<ZLineLayout>(true);
    const auto check = [&](ZPanel& row, int32_t index, const char* caption, const char* description, bool on)
    {
        // The box is bound to this element of checkValues_, so the starting state is written
        // before the box is created, and the element has to live as long as the box does.
        checkValues_[index] = on ? 1 : 0;
        ZCheckBox* box = ZCheckBox::ZCheckBoxWithDescription(&row, ZString(kCheckNames[index]), ZString(caption),
                                                             ZString(description),
                                                             ZCheckBoxBinding{&checkValues_[index], std::nullopt});
        row.GetLayouts().back()->Add(*box);
        // Handlers learn of a change only through this event and then read the state back with
        // Flag, which needs the box in checks_; the two steps belong together.
        box->GetChangeEvent().Connect(dispatch, &ZMenuDispatch::OnChanged);
        checks_.push_back(box);
        return box;
    };
    const auto button = [&](ZPanel& row, const char* name, const char* caption, const auto& help)
    {
        auto* b = new ZButton(&row, ZString(name), ZCaption(ZString(caption), ZTextFlags::Centre));
        b->SetHelp(ZString(help));
        row.GetLayouts().back()->Add(*b);
        b->GetClickEvent().Connect(dispatch, &ZMenuDispatch::OnClicked);
        return b;
    };
    ZPanel& first = AddRow(*this, rows);
    check(first, kDrawing, "Drawing mode", "Drawing mode hides smoothing and curvatures and lets you draw the shape.",
          envelope_.DrawingMode);
    // Starts checked only if each listed point is locked: with 3 listed and 2 locked the box is
    // unchecked, and checking it then locks all 3.
    check(first, kLocked, "Locked", "Locked points cannot be moved or changed.", locked_ == int32_t(points_.size()));
    ZPanel& second = AddRow(*this, rows);
    const char* snapText = "In snap to grid mode most operations are moved to the nearest grid.";
    // The division buttons stand inside their check boxes, at the right.
    const auto divisions = [&](ZCheckBox& box, const char* name, int32_t icon)
    {
        // The button is a child of the check box but has its own name: "SnapX" opens the division
        // popup, whereas "SnaptogridX" switches snapping itself. Run tells them apart by these
        // names alone.
        auto* b = new ZButton(&box, ZString(name), ZCaption::ZCaptionFromStdIcon(icon, 0));
        box.AddLayout<ZSideLayout>(ZSideLayout::kRight).Add(*b);
        b->GetClickEvent().Connect(dispatch, &ZMenuDispatch::OnClicked);
        return b;
    };
    ZCheckBox* snapX = check(second, kSnapX, "Snap to grid X", snapText, envelope_.SnapToGridX);
    snapX->SetHelp(ZString("<name>Snap to grid X</name> activates the snap to grid feature. Alternatively you can "
                           "press <control>Alt</control> while dragging a point or selection."));
    divisions(*snapX, "SnapX", kIconSnapX);
    ZCheckBox* snapY = check(second, kSnapY, "Snap to grid Y", snapText, envelope_.SnapToGridY);
    snapY->SetHelp(ZString("<name>Snap to grid Y</name> activates the snap to grid feature. Alternatively you can "
                           "press <control>Alt</control> while dragging a point or selection."));
    divisions(*snapY, "SnapY", kIconSnapY)
        ->SetHelp(ZString("<name>Snap</name> button activates the snap to grid feature. Alternatively you can press "
                          "<control>Alt</control> while dragging a point or selection."));
    ZPanel& third = AddRow(*this, rows);
    if (insert)
    {
        ZButton* b = button(third, "Insert", "Insert points",
                            "<name>Insert point</name> button creates a point at "
                            "mouse position.");
        // The modal value ends the menu with this result instead of inserting at once; ActOn
        // inserts afterwards at the mouse position saved in the constructor.
        b->SetModalValue(kModalInsert);
        // Offered only while there is room for one more point: with MaxPoints at 100, the button
        // is enabled at 99 points and disabled at 100.
        b->SetEnabled(envelope_.GetPointCount() < item_.MaxPoints);
    }
    // Availability is decided once, when the menu is built; a callback installed later shows only
    // in the next menu.
    button(third, "StepSequencer", "Step sequencer",
           "<name>Step sequencer</name> button generates the envelope from step sequencer.")
        ->SetEnabled(GetServices().editSteps != nullptr);
    if (!points_.empty())
    {
        ZButton* b = button(third, "Clear", "Clear points", "<name>Clear points</name> button deletes all points.");
        b->SetModalValue(kModalClear);
        // Disabled once the envelope is down to its minimum number of points, so a menu opened at
        // MinPoints cannot start a clear.
        b->SetEnabled(envelope_.GetPointCount() > item_.MinPoints);
    }
    ZPanel& fourth = AddRow(*this, rows);
    // The two outer points stay where they are, so at least one point between them is needed;
    // OnDistribute repeats the limit because the list can shrink while the menu is open.
    if (points_.size() >= 3)
        button(fourth, "Distribute", "Distribute points",
               "<name>Distribute points</name> button makes all points equally spaced.");
    if (!points_.empty())
    {
        button(fourth, "Randomize", "Randomize", "<name>Randomize</name> button slightly modifies the Y coordinates.");
        button(fourth, "MirrorX", "Mirror X", "<name>Mirror X</name> button inverts the X coordinates of all points.");
        button(fourth, "MirrorY", "Mirror Y", "<name>Mirror Y</name> button inverts the Y coordinates of all points.");
    }
    const char* csvExample = " CSV file is a simple text format, which has multiple lines with X and Y coordinates "
                             "delimited by ';'. For example: <p>0.275;0.2<p>0.438;0.5<p>0.775;0.67";
    button(fourth, "ExportCSV", "Export CSV",
           (ZString("<name>Export CSV</name> feature lets you export the graph to a CSV file.") + ZString(csvExample)));
    button(
        fourth, "ImportCSV", "Import CSV",
        (ZString("<name>Import CSV</name> feature lets you select a CSV file and imports the graph points from it.") +
         ZString(csvExample)));
    button(fourth, "Expression", "Expression evaluator",
           ZString("<name>Expression evaluator</name> lets you generate points based on a mathematic formula. The only "
                   "input variable is 'x', so as an example you may write 'ln(x^3 + 1) - sin(x*x)'.<p><p>") +
               ExpandTextResource(ZString("F_Expressions")));
    button(fourth, "AnalyseAudio", "Analyse audio",
           "<name>Analyse audio</name> lets you analyse a portion of an audio file at specified intervals, extract its "
           "level envelope and use those levels to construct the graph's curve.");
}

// Adds the Curvature and Smoothing panels. Their controls start with the values of the first
// listed point; where the others differ this is not shown, and a point keeps its own value until
// the control is changed, which then writes to all listed points.
void ZEnvelopeGraphMenu::BuildPanels()
{
    auto* dispatch = static_cast<ZMenuDispatch*>(dispatch_.get());
    // The vertical row layout that BuildRows added last. Another layout added to the window after
    // it would receive the panels instead.
    ZLayout& rows = *GetLayouts().back();
    const ZEnvelopePoint& first = *points_.front();
    const auto panel = [&](const char* name)
    {
        auto* p = new ZPanel(this, ZString(name), true);
        p->SetTitle(ZString(name));
        p->GetCell().stretchY = 0;
        p->AddLayout<ZLineLayout>(true);
        rows.Add(*p);
        // The title as the panel's first line: the style draws no caption bar on a plain panel.
        auto* title = new ZStaticControl(p, ZString(), ZCaption(ZString(name), ZTextFlags::None), false);
        title->SetFontIndex(ZFontSlot::Bold);
        title->GetCell().stretchY = 0;
        p->GetLayouts().back()->Add(*title);
        return p;
    };
    const auto check = [&](ZPanel& parent, int32_t index, const char* caption, const char* help, bool on)
    {
        checkValues_[index] = on ? 1 : 0;
        auto* box = new ZCheckBox(&parent, ZString(kCheckNames[index]), ZCaption(ZString(caption), ZTextFlags::None),
                                  ZCheckBoxBinding{&checkValues_[index], std::nullopt});
        box->SetHelp(ZString(help));
        box->GetCell().stretchY = 0;
        parent.GetLayouts().back()->Add(*box);
        box->GetChangeEvent().Connect(dispatch, &ZMenuDispatch::OnChanged);
        checks_.push_back(box);
    };
    const auto clear = [&](ZPanel& parent, const char* name, const char* caption)
    {
        auto* b = new ZButton(&parent, ZString(name), ZCaption(ZString(caption), ZTextFlags::Centre));
        b->GetCell().stretchY = 0;
        parent.GetLayouts().back()->Add(*b);
        b->GetClickEvent().Connect(dispatch, &ZMenuDispatch::OnClicked);
    };
    ZPanel* curvature = panel("Curvature");
    type_ = new ZItemListControl(curvature, ZString("Value"), nullptr, false, false);
    for (const char* name : kTypeNames)
        type_->AddItem(ZCaption(ZString(name), ZTextFlags::Centre));
    type_->SetListFlags(ZItemListControl::kVertical);
    type_->SetColumns(7);
    // The selection is set before the change event is connected below, so building the menu cannot
    // run OnCurvatureChange and give all listed points the first one's type.
    type_->Select(first.Type, false);
    type_->GetCell().stretchY = 0;
    curvature->GetLayouts().back()->Add(*type_);
    type_->GetChangeEvent().Connect(dispatch, &ZMenuDispatch::OnChanged);
    clear(*curvature, "ClearCurvature", "Clear curvature");
    check(*curvature, kIntegral, "Integral curvature",
          "<name>Integral curvature</name> makes the multi-curvature modes such as rectangles always have an integral "
          "number of items, e.g. 1, 2, 3, ... rectangles. If you disable this, it will be also possible to have for "
          "example 2.3 rectangles, which will however cause a discontinuity.",
          (first.FlagsB & ZEnvelopePoint::kIntegralCurvature) != 0);
    ZPanel* smoothing = panel("Smoothing");
    check(*smoothing, kLockSides, "Lock sides",
          "<name>Lock sides</name> makes the smoothing factor equal on both sides.",
          (first.FlagsB & ZEnvelopePoint::kLockSides) != 0);
    check(*smoothing, kProportional, "Proportional",
          "<name>Proportional</name> makes the smoothing area size defined by the smaller side.",
          (first.FlagsB & ZEnvelopePoint::kProportional) != 0);
    // Unlike its neighbours this box does not mirror a bit of FlagsB but the number SmoothingType:
    // any value other than 0 shows as checked, and OnSmoothnessCheckChange writes back 1 or 0.
    check(*smoothing, kFaster, "Faster smoothing",
          "<name>Faster smoothing</name> enables slightly faster algorithm, which can however often cause "
          "unnecessary curving.",
          first.SmoothingType != 0);
    clear(*smoothing, "ClearSmoothing", "Clear smoothing");
}

// Tells the rest of the program that the envelope has changed. The counter moves first, so a
// listener called by the event already sees the new count. Callers release the envelope's lock
// beforehand, so listeners do not run under it.
void ZEnvelopeGraphMenu::Announce()
{
    envelope_.AdvanceChangeCounter();
    ZEvent24::PayloadType payload{nullptr, &item_, {uint64_t(int64_t(-1))}};
    envelope_.GetChangeEvent().ExecuteImmediately(&payload);
    graph_.Invalidate();
}

// Common frame for edits to the listed points. The change runs under the lock and only with a
// non-empty list, so it may use points_.front() freely. A ZException ends it partway without
// undoing what was done, and the announcement is sent in either case.
template <class Change>
void ZEnvelopeGraphMenu::ChangePoints(Change&& change)
{
    try
    {
        // The guard lives only inside the try block, so the lock is released before Announce calls
        // the listeners.
        const ZLockGuard guard = ZLockGuard::Wait(envelope_.GetLock());
        if (!points_.empty())
            change();
    }
    catch (const ZException&)
    {
    }
    Announce();
}

// Gathers the pointers again after the envelope's points were replaced or reordered. Selected
// points win; with none selected the whole envelope is listed. With points 1 and 3 of 5 selected
// the list has 2 entries, with no selection 5. The result follows the envelope's order, which need
// not match the indices the menu was opened with.
void ZEnvelopeGraphMenu::RebuildPoints()
{
    points_.clear();
    for (int32_t i = 0; i < envelope_.GetPointCount(); ++i)
        if ((envelope_.GetPoint(i).FlagsB & ZEnvelopePoint::kSelected) != 0)
            points_.push_back(&envelope_.GetPoint(i));
    if (points_.empty())
        for (int32_t i = 0; i < envelope_.GetPointCount(); ++i)
            points_.push_back(&envelope_.GetPoint(i));
}

// Copies the drawing and snap boxes into the envelope. It also serves as the refresh after a
// preset load and after OnInvertX, because it ends by rebuilding points_.
void ZEnvelopeGraphMenu::OnGlobalChange()
{
    envelope_.DrawingMode = Flag("DrawingMode");
    // Flag would report a missing box as off, so without this test the setting would be cleared
    // instead of kept.
    if (GetCheck("SnaptogridX") != nullptr)
        envelope_.SnapToGridX = Flag("SnaptogridX");
    if (GetCheck("SnaptogridY") != nullptr)
        envelope_.SnapToGridY = Flag("SnaptogridY");
    graph_.Invalidate();
    RebuildPoints();
}

// Offers 0 for no override and 3 to 16 divisions, with the value in force marked by the checked
// icon. The popup runs modally, and the choice comes back as the entry's value.
void ZEnvelopeGraphMenu::OnSnapButton(bool yAxis)
{
    const int32_t current = yAxis ? envelope_.OverrideUnitsY : envelope_.OverrideUnitsX;
    ZPopupMenu menu(this, ZString("SnapMenu"));
    const auto add = [&](const ZString& text, int32_t value)
    { menu.AddItem(text, ZString(), value == current ? kIconChecked : kIconUnchecked, uint64_t(value)); };
    add(ZString("Disable"), 0);
    for (int32_t n = 3; n <= 16; ++n)
        add(ZString::FromInteger(n), n);
    menu.MeasureRows();
    // Zero is a real choice, "Disable", so only values that are negative when read as signed are
    // turned away, along with a popup that ended without a pick.
    if (menu.ExecuteAtCursor() != 1 || int64_t(menu.GetResultValue()) < 0)
        return;
    SetSnapDivisions(yAxis, int32_t(menu.GetResultValue()));
}

// Counts below 3 are stored as 0, the value of "Disable": 2 becomes 0, while 8 stays 8. The item's
// units are updated before the graph is asked to repaint, so the new grid is ready by then.
void ZEnvelopeGraphMenu::SetSnapDivisions(bool yAxis, int32_t count)
{
    (yAxis ? envelope_.OverrideUnitsY : envelope_.OverrideUnitsX) = count < 3 ? 0 : count;
    item_.UpdateUnits(graph_);
    graph_.Invalidate();
}

void ZEnvelopeGraphMenu::OnLockChange()
{
    // The box is read once, before the lock is taken, so all listed points get the same state.
    const bool on = Flag("Locked");
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                SetFlag(*p, ZEnvelopePoint::kLocked, on);
        });
}

// Spaces the points between the first and last listed ones evenly and leaves those two in place.
// It takes the list to be in x order, as RebuildPoints delivers it from a sorted envelope.
void ZEnvelopeGraphMenu::OnDistribute()
{
    ChangePoints(
        [&]
        {
            const size_t n = points_.size();
            if (n <= 2)
                return;
            const double x0 = points_.front()->x, x1 = points_.back()->x;
            // With 5 points from x0 = 0.2 to x1 = 1.0 the step is 0.8 / 4 = 0.2, so the inner
            // three land on 0.4, 0.6 and 0.8.
            for (size_t i = 1; i + 1 < n; ++i)
                points_[i]->x = double(i) * (x1 - x0) * (1.0 / double(n - 1)) + x0;
            // Points that are not listed may lie between the listed ones and be overtaken by them,
            // so the envelope's order has to be restored.
            envelope_.SortPoints();
        });
}

void ZEnvelopeGraphMenu::OnRandomize()
{
    ChangePoints(
        [&]
        {
            for (int32_t i = 0; i < envelope_.GetPointCount(); ++i)
            {
                ZEnvelopePoint& p = envelope_.GetPoint(i);
                if ((p.FlagsB & ZEnvelopePoint::kFixedY) != 0)
                    continue;
                // The top value of the 32-bit draw would map to exactly 1.0 and is sent to -1.0
                // instead, which keeps r at or above -1 and below 1. With a Y range of 0 to 1, a
                // point therefore moves by at most 0.1 either way.
                const uint32_t u = uint32_t(ZRandomState::Draw() >> 16);
                const double r = u == 4294967295u ? -1.0 : u * (2.0 / 4294967295.0) - 1.0;
                p.y += (envelope_.MaxY - envelope_.MinY) * 0.1 * r;
            }
            envelope_.SortPoints();
            envelope_.Update();
        });
}

// Mirrors x about the middle of the range: with MinX 0 and MaxX 1, a point at 0.2 goes to 0.8.
// Points with a fixed x stay put.
void ZEnvelopeGraphMenu::OnInvertX()
{
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                if ((p->FlagsB & ZEnvelopePoint::kFixedX) == 0)
                    p->x = envelope_.MaxX - p->x + envelope_.MinX;
            // When both outer points are fixed in x they cannot trade places, so they trade
            // heights instead and the curve's ends are mirrored too. The size test ensures that
            // these are two different points.
            ZEnvelopePoint& a = *points_.front();
            ZEnvelopePoint& b = *points_.back();
            if (points_.size() >= 2 && (a.FlagsB & ZEnvelopePoint::kFixedX) != 0 &&
                (b.FlagsB & ZEnvelopePoint::kFixedX) != 0)
                std::swap(a.y, b.y);
            // Mirroring reverses the order of the points that moved, so they are sorted before the
            // envelope is updated.
            envelope_.SortPoints();
            envelope_.Update();
        });
    // The sort changed the order of the points, so points_ is rebuilt here; OnDistribute and a
    // second mirroring depend on its first and last entries.
    OnGlobalChange();
}

// Mirrors y about the middle of the range and skips points with a fixed y: between -1 and 1, a
// height of 0.3 becomes -0.3. The x values do not change, so no sort is needed.
void ZEnvelopeGraphMenu::OnInvertY()
{
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                if ((p->FlagsB & ZEnvelopePoint::kFixedY) == 0)
                    p->y = envelope_.MaxY - p->y + envelope_.MinY;
        });
}

void ZEnvelopeGraphMenu::OnCurvatureChange()
{
    // The selection becomes an index into the curve types, so it is forced into range: a negative
    // selection or a missing list gives type 0.
    const int32_t type =
        std::clamp(type_ != nullptr ? type_->GetSelection() : 0, 0, ZEnvelopePointTypeInfo::kTypeCount - 1);
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                p->Type = type;
        });
}

void ZEnvelopeGraphMenu::OnClearCurvature()
{
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                p->c = p->cx = 0;
        });
}

void ZEnvelopeGraphMenu::OnIntegralCurvature()
{
    const bool on = Flag("IntegralCurvature");
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                SetFlag(*p, ZEnvelopePoint::kIntegralCurvature, on);
        });
}

void ZEnvelopeGraphMenu::OnLockSidesChange()
{
    const bool on = Flag("LockSides");
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                SetFlag(*p, ZEnvelopePoint::kLockSides, on);
        });
}

void ZEnvelopeGraphMenu::OnProportionalChange()
{
    const bool on = Flag("Proportional");
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                SetFlag(*p, ZEnvelopePoint::kProportional, on);
        });
}

void ZEnvelopeGraphMenu::OnSmoothnessCheckChange()
{
    const int32_t type = Flag("FasterSmoothness") ? 1 : 0;
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                p->SmoothingType = type;
        });
}

void ZEnvelopeGraphMenu::OnClearSmoothing()
{
    ChangePoints(
        [&]
        {
            for (ZEnvelopePoint* p : points_)
                p->SmoothX1 = p->SmoothX2 = 0;
        });
}

// Stores a copy for all menus, so the caller's structure itself need not stay alive after the
// call.
void ZEnvelopeGraphMenu::SetServices(const Services& services) { gServices = services; }
const ZEnvelopeGraphMenu::Services& ZEnvelopeGraphMenu::GetServices() { return gServices; }

void ZEnvelopeGraphMenu::ExportCSV()
{
    if (gServices.choosePath == nullptr)
        return;
    FileRequest request{
        ZString("ImportCSV"), ZString("Export a CSV file"), true, ZString("CSV files"), ZString("csv"), {}};
    const ZString path = gServices.choosePath(*this, request);
    // An empty path means nothing was chosen; the export ends without a message and before any
    // file is opened.
    if (path.IsEmpty())
        return;
    try
    {
        ZFileStream file(path, ZFileStream::kWrite | ZFileStream::kCreate);
        ZEnvelopeCSV::Write(envelope_, file);
    }
    catch (const ZException& e)
    {
        ZFilePrompts::ShowError(*this, e.GetMessage());
    }
}

// Asks for a file, reads its points into the envelope and reports how many were added. A read
// error is shown and ends the command, so the count is told only after a complete read.
void ZEnvelopeGraphMenu::ImportCSV()
{
    if (gServices.choosePath == nullptr)
        return;
    // Bound by reference to a check box that the callback below adds to the file window, and read
    // again after the choice. It lives on this stack frame, so that box must be gone by the time
    // this function returns. It starts at 1, so existing points are replaced unless the user
    // unchecks the box.
    uint8_t replace = 1;
    FileRequest request{ZString("ImportCSV"),
                        ZString("Import a CSV file"),
                        false,
                        ZString("CSV files"),
                        ZString("csv;txt"),
                        [&replace](ZControl& area)
                        {
                            auto& options = area.AddLayout<ZSideLayout>(ZSideLayout::kTop);
                            auto* box =
                                new ZCheckBox(&area, ZString("Replace"),
                                              ZCaption(ZString("Replace existing points"), ZTextFlags::VerticalCentre),
                                              ZCheckBoxBinding{&replace, std::nullopt});
                            box->SetHelp(ZString("<name>Replace existing points</name> option makes the import "
                                                 "replace the existing points. If you switch this off, the new "
                                                 "points will be added to the current set of points."));
                            options.Add(*box);
                        }};
    const ZString path = gServices.choosePath(*this, request);
    if (path.IsEmpty())
        return;
    int32_t added = 0;
    try
    {
        ZFileStream file(path, ZFileStream::kRead);
        added = ZEnvelopeCSV::Read(envelope_, file, replace != 0);
    }
    catch (const ZException& e)
    {
        ZFilePrompts::ShowError(*this, e.GetMessage());
        return;
    }
    // The listed points may be gone with the old ones.
    RebuildPoints();
    // Sent after points_ has been rebuilt, so a listener that leads back into this menu does not
    // meet pointers from before the import.
    Announce();
    ZFormatter told(ZString("{0} points have been imported."));
    told.AppendInteger(added);
    ZFilePrompts::ShowInformation(*this, told.GetText());
}

// Runs a modal tool window that works on the item; Window needs a constructor taking this menu and
// the item. An error is shown but does not skip the refresh below, since the points may have
// changed before it was raised.
template <class Window>
void ZEnvelopeGraphMenu::RunEnvelopeWindow()
{
    try
    {
        Window window(*this, item_);
        window.ExecuteModal();
    }
    catch (const ZException& e)
    {
        ZFilePrompts::ShowError(*this, e.GetMessage());
    }
    // The window replaced the points: the listed ones went with the old set.
    RebuildPoints();
    graph_.Invalidate();
}

void ZEnvelopeGraphMenu::OnExpressionEvaluator() { RunEnvelopeWindow<ZGraphExpressionWindow>(); }
void ZEnvelopeGraphMenu::OnAnalyseAudio() { RunEnvelopeWindow<ZSampleLevelAnalyzer>(); }

// Lets the user edit step levels and turns them into a staircase of points, replacing the old
// ones. Unlike the other edits it closes the menu when it succeeds; a cancelled or failed editor
// leaves points and menu as they were.
void ZEnvelopeGraphMenu::OnStepSequencer()
{
    if (GetServices().editSteps == nullptr)
        return;
    // A negative StepCount marks an item whose steps were never set up. It gets 8 steps, and the
    // whole level array is filled with the base line, so raising the count later finds usable
    // levels.
    if (item_.StepCount < 0)
    {
        item_.StepCount = 8;
        for (double& level : item_.StepValues)
            level = double(float(envelope_.BaseY));
    }
    // The count is passed by address, so the editor's change lands in the item itself and is read
    // back from there below.
    const StepRequest request{&item_.StepCount, item_.StepValues, envelope_.MinY, envelope_.MaxY, envelope_.BaseY};
    try
    {
        if (!GetServices().editSteps(*this, request))
            return;
    }
    catch (const ZException& e)
    {
        ZFilePrompts::ShowError(*this, e.GetMessage());
        return;
    }
    {
        const ZLockGuard guard = ZLockGuard::Wait(envelope_.GetLock());
        const int32_t count = envelope_.GetPointCount();
        // Whether the ends are fixed in x is a property of the graph, not of the steps, so it is
        // saved before the points are cleared. A single old point counts as the first only.
        const uint32_t firstFixed = count > 0 ? envelope_.GetPoint(0).FlagsB & ZEnvelopePoint::kFixedX : 0;
        const uint32_t lastFixed = count > 1 ? envelope_.GetPoint(count - 1).FlagsB & ZEnvelopePoint::kFixedX : 0;
        envelope_.ClearPoints();
        envelope_.AdvanceChangeCounter();
        // At least 1, because n divides below, and at most the size of StepValues, because it
        // bounds the index into it.
        const int32_t n = std::clamp(item_.StepCount, 1, int32_t(std::size(item_.StepValues)));
        // n steps need n + 1 points, and the closing one repeats the last level. With 4 steps over
        // 0 to 1, the points stand at 0, 0.25, 0.5, 0.75 and 1, and the fifth reads StepValues[3].
        for (int32_t i = 0; i <= n; ++i)
        {
            auto* point = new ZEnvelopePoint(i * (envelope_.MaxX - envelope_.MinX) / n + envelope_.MinX,
                                             item_.StepValues[std::min(i, n - 1)], 0.0);
            point->Type = 8;  // "Stairs"
            envelope_.AddPoint(point);
        }
        ZEnvelopePoint& first = envelope_.GetPoint(0);
        ZEnvelopePoint& last = envelope_.GetPoint(n);
        // Clears the new point's own fixed-x bit before putting in the saved one, so the end is
        // fixed exactly if the old one was; other flags are kept.
        first.FlagsB = (first.FlagsB & ~ZEnvelopePoint::kFixedX) | firstFixed;
        last.FlagsB = (last.FlagsB & ~ZEnvelopePoint::kFixedX) | lastFixed;
        envelope_.Update();
    }
    // The listed points went with the old set.
    RebuildPoints();
    Announce();
    // This result is neither the clear nor the insert value, so ActOn does nothing more once the
    // menu has closed.
    EndModal(ZButton::kModalOk);
}

// Carries out the commands that had to wait for the menu to close. Other results, such as that of
// the Close button, change nothing.
void ZEnvelopeGraphMenu::ActOn(int32_t result)
{
    if (result == kModalClear)
    {
        {
            const ZLockGuard guard = ZLockGuard::Wait(envelope_.GetLock());
            constexpr uint32_t fixed = ZEnvelopePoint::kFixedX | ZEnvelopePoint::kFixedY;
            for (ZEnvelopePoint* p : points_)
            {
                // A point fixed in either coordinate survives, so clearing the whole list still
                // leaves the anchored ends of the graph.
                if ((p->FlagsB & fixed) != 0)
                    continue;
                // Each removal shifts the indices behind it: once point 2 is gone, the former
                // point 3 is found at 2. The index is therefore looked up again by address for
                // each point, and the search stops at the match.
                for (int32_t i = 0; i < envelope_.GetPointCount(); ++i)
                    if (&envelope_.GetPoint(i) == p)
                    {
                        envelope_.RemoveAt(i, false, true);
                        break;
                    }
            }
            // Some of these pointers now refer to removed points, so the list is dropped before
            // the lock is released.
            points_.clear();
            envelope_.Update();
        }
        Announce();
    }
    else if (result == kModalInsert)
        item_.InsertPointAtMouse(graph_, mouse_);
}

// Sizes the window to its contents and places them. The required size is computed first, since the
// next line reads it, and the window only grows: a menu 300 wide that needs 420 becomes 420, while
// one already 500 wide stays so.
void ZEnvelopeGraphMenu::LayOut()
{
    ComputeMinimumSizes();
    SetSize(std::max(GetWidth(), GetRequiredWidth()), std::max(GetHeight(), GetRequiredHeight()));
    Relayout();
    // Done after the final size is set, and only if the current style is a ZStyle; under another
    // kind of style the caption is left alone.
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        style->InitialiseCaption(*this);
}

void ZEnvelopeGraphMenu::ExecuteMenu()
{
    // Laid out in the style it will paint in: without it its caption bar would have no title and no buttons.
    TakeOwnersStyle(*this);
    LayOut();
    // PlaceNearCursor delivers the result the menu was closed with, and ActOn runs while the menu
    // object and its list of points still exist.
    ActOn(PlaceNearCursor());
}

// Opens the menu and returns when it has closed and its command is done. A click on a point turns
// the Insert button off, since the menu is then about that point; the graph, the item and the
// envelope must outlive the call because the menu keeps references to them.
void RunEnvelopeGraphMenu(ZEnvelopeGraphItem& item, ZGraphEditorControl& graph, ZPoint mouse,
                          const std::vector<int32_t>& points, bool onPoint)
{
    ZEnvelopeGraphMenu menu(graph, item, mouse, points, !onPoint);
    menu.ExecuteMenu();
}
