// The envelope menu: its title by the points it was opened on, the rows and panels it shows, and what its
// controls do to the envelope: locking, distributing, randomising, mirroring, point types, curvature and smoothing
// settings, clearing and inserting points; each change announced once, after the lock; CSV export and import
// through the buttons, read and written by Python's csv module.
#include "library/gui/graphs/ZEnvelopeGraphMenu.h"
#include "library/core/ZRandomState.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/params/presets/ZPresetManager.h"
#include "tests/gui/graphs/ZEnvelopeEditingFixture.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZRunTool.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using controls_test::Text;

// Opens an editor on an envelope of four points with the default range 0 to 1: the ends at x 0 and
// 1 are fixed in X, the two inner points are free. Tests build menus over it, call their handlers
// directly and read the results back from envelope_, with changes_ counting the announcements.
class EnvelopeGraphMenuTest : public graphstest::EnvelopeEditingFixture
{
protected:
    void SetUp() override
    {
        EnvelopeEditingFixture::SetUp();
        OpenEditor({{0.0, 0.0}, {0.2, 0.6}, {0.7, 0.3}, {1.0, 1.0}}, 400, 260);
        // Several tests lean on these two flags: clearing has to keep exactly the ends, and
        // mirroring in X has to swap their levels instead of moving them.
        envelope_.GetPoint(0).FlagsB |= ZEnvelopePoint::kFixedX;
        envelope_.GetPoint(3).FlagsB |= ZEnvelopePoint::kFixedX;
        // Created last, so what opening the editor announces is not counted and every test starts
        // from zero.
        changes_ = std::make_unique<controls_test::EventCounter<ZEvent24>>(envelope_.GetChangeEvent());
    }
    // The menu is built but not run modally, so a test can call its handlers and ActOn without a
    // message loop. The list holds point indexes; insert asks for the row that adds a point at the
    // mouse.
    std::unique_ptr<ZEnvelopeGraphMenu> Menu(std::vector<int32_t> points, bool insert = false)
    {
        return std::make_unique<ZEnvelopeGraphMenu>(*editor_, item_, ZPoint{200, 100}, points, insert);
    }
    static void Toggle(ZCheckBox& box)
    {
        // The state is written before the event runs, because the handler has to find the new
        // value. Whatever is not 0 turns into 0, and 0 turns into 1.
        box.GetBoundState().Set(box.GetState() != 0 ? 0 : 1);
        box.ExecuteOnChange();
    }

    std::unique_ptr<controls_test::EventCounter<ZEvent24>> changes_;
};

TEST_F(EnvelopeGraphMenuTest, TheTitleAndTheRowsFollowThePointsItWasOpenedOn)
{
    struct Case
    {
        std::vector<int32_t> points;
        const char* title;
    };
    // The same list length gives different titles depending on the envelope: four of four points
    // are "all", two of four are counted, a single one has its own wording.
    const Case cases[] = {
        {{0, 1, 2, 3}, "Properties of all points"}, {{2}, "Point properties"}, {{1, 2}, "Properties of 2 points"}};
    for (const Case& c : cases)
        EXPECT_EQ(Menu(c.points)->GetTitle(), Text(c.title));
    // Two points are listed and the insert flag is set as well, which shows that the Insert row
    // depends on the flag and not on an empty list.
    auto two = Menu({1, 2}, true);
    EXPECT_NE(two->FindChild(Text("Insert")), nullptr);
    EXPECT_EQ(two->FindChild(Text("Distribute")), nullptr) << "two points cannot be distributed";
    EXPECT_NE(two->FindChild(Text("Curvature")), nullptr);
    auto onPoint = Menu({0, 1, 2, 3});
    EXPECT_EQ(onPoint->FindChild(Text("Insert")), nullptr);
    EXPECT_NE(onPoint->FindChild(Text("Distribute")), nullptr);

    // With no points in the envelope an empty list is still "all points": zero listed out of zero.
    // The rows that need a point to work on disappear, while Locked stays and reads as set.
    ZEnvelope empty;
    item_.SetEnvelope(empty, false);
    auto none = Menu({});
    EXPECT_EQ(none->GetTitle(), Text("Properties of all points"));
    EXPECT_EQ(none->FindChild(Text("Curvature")), nullptr);
    EXPECT_EQ(none->FindChild(Text("Randomize")), nullptr);
    ASSERT_NE(none->GetCheck("Locked"), nullptr);
    EXPECT_EQ(none->GetCheck("Locked")->GetState(), 1) << "no points: all of them locked";
    // The item gets the fixture's envelope back before the local one goes out of scope.
    item_.SetEnvelope(envelope_, false);
}

TEST_F(EnvelopeGraphMenuTest, DistributeKeepsTheEndsAndMirrorXSwapsFixedEnds)
{
    auto menu = Menu({0, 1, 2, 3});
    // Spreads the X positions evenly between the ends: 0, 0.2, 0.7, 1 become 0, 1/3, 2/3, 1. Two
    // points moved, yet the change is announced once.
    menu->OnDistribute();
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).x, 1.0 / 3);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(2).x, 2.0 / 3);
    EXPECT_EQ(changes_->count, 1);
    // The free points trade places, 1/3 going to 2/3 and back, and are in X order again
    // afterwards, so index 1 now holds the level 0.3 that index 2 had. The ends stay at 0 and 1
    // and exchange the levels 0 and 1.
    menu->OnInvertX();
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).x, 0.0);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).y, 1.0) << "fixed ends swap their levels: a rising line falls";
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(3).y, 0.0);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.3);
    // Each level becomes its mirror image in the range 0 to 1, here 1 - 0.3 = 0.7.
    menu->OnInvertY();
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.7);
}

TEST_F(EnvelopeGraphMenuTest, RandomizeMovesOnlyFreeLevelsByAtMostATenthAndStaysInRange)
{
    envelope_.GetPoint(1).FlagsB |= ZEnvelopePoint::kFixedY;
    // A set seed gives the same random levels on every run, so the check that something moved
    // cannot fail by chance.
    ZRandomState::Set(12345);
    std::vector<double> before;
    for (int32_t i = 0; i < 4; ++i)
        before.push_back(envelope_.GetPoint(i).y);
    Menu({2})->OnRandomize();
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.6);
    bool moved = false;
    for (int32_t i = 0; i < 4; ++i)
    {
        // The small extra allowance covers the rounding of the subtraction, which may put a full
        // step of a tenth just above 0.1.
        EXPECT_LE(std::fabs(envelope_.GetPoint(i).y - before[size_t(i)]), 0.1 + 1e-12);
        EXPECT_GE(envelope_.GetPoint(i).y, 0.0);
        EXPECT_LE(envelope_.GetPoint(i).y, 1.0);
        moved = moved || envelope_.GetPoint(i).y != before[size_t(i)];
    }
    EXPECT_TRUE(moved);
}

TEST_F(EnvelopeGraphMenuTest, ThePanelsSetTypeCurvatureAndSmoothingOfTheListedPoints)
{
    // Curvature and smoothing start away from zero, otherwise the two clearing calls below would
    // pass without doing anything.
    envelope_.GetPoint(1).c = 0.5;
    envelope_.GetPoint(1).SmoothX1 = envelope_.GetPoint(1).SmoothX2 = 0.4;
    auto menu = Menu({1, 2});
    // The type is picked in the selector before the handler is called, since OnCurvatureChange
    // hands on what is selected there. Point 0 is not in the list and has to keep the default
    // type.
    menu->GetTypeSelector()->Select(8, false);
    menu->OnCurvatureChange();
    EXPECT_EQ(envelope_.GetPoint(1).Type, 8);
    EXPECT_EQ(envelope_.GetPoint(2).Type, 8);
    EXPECT_EQ(envelope_.GetPoint(0).Type, ZEnvelopePoint::kDefaultType);
    menu->OnClearCurvature();
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).c, 0.0);
    menu->OnClearSmoothing();
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).SmoothX2, 0.0);
    // The check boxes run their handlers through their change events.
    Toggle(*menu->GetCheck("FasterSmoothness"));
    EXPECT_EQ(envelope_.GetPoint(2).SmoothingType, 1);
    // The points start with this flag set, so the first toggle switches the box off and clears it.
    // Locked starts off, and its toggle sets the flag.
    Toggle(*menu->GetCheck("LockSides"));
    EXPECT_EQ(envelope_.GetPoint(1).FlagsB & ZEnvelopePoint::kLockSides, 0u);
    Toggle(*menu->GetCheck("Locked"));
    EXPECT_NE(envelope_.GetPoint(2).FlagsB & ZEnvelopePoint::kLocked, 0u);
    EXPECT_EQ(envelope_.GetPoint(0).FlagsB & ZEnvelopePoint::kLocked, 0u);
    Toggle(*menu->GetCheck("SnaptogridY"));
    EXPECT_TRUE(envelope_.SnapToGridY);
    // The six are the type, clearing curvature, clearing smoothing, FasterSmoothness, LockSides
    // and Locked. Each one touched two points but counts once; SnaptogridY came seventh and adds
    // nothing.
    EXPECT_EQ(changes_->count, 6) << "every point change announced once; the snap setting is not";
}

TEST_F(EnvelopeGraphMenuTest, ClearPointsKeepsFixedOnesAndInsertAddsAtTheMouse)
{
    auto menu = Menu({0, 1, 2, 3});
    // ActOn carries out a modal result directly, as if the menu had been closed with it. The two
    // free points go, so the right end moves from index 3 to index 1.
    menu->ActOn(ZEnvelopeGraphMenu::kModalClear);
    ASSERT_EQ(envelope_.GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).x, 1.0);
    // The middle of the plot stands for x 0.5 and y 0.5 of the envelope. The position is in whole
    // pixels, hence the tolerance of 0.01 on the inserted point.
    const ZRect plot = editor_->GetPlotRect();
    auto insert = std::make_unique<ZEnvelopeGraphMenu>(
        *editor_, item_, ZPoint{(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2}, std::vector<int32_t>{},
        true);
    insert->ActOn(ZEnvelopeGraphMenu::kModalInsert);
    // The new point lands between the two ends at index 1, because the envelope keeps its points
    // in X order.
    ASSERT_EQ(envelope_.GetPointCount(), 3);
    EXPECT_NEAR(envelope_.GetPoint(1).x, 0.5, 0.01);
    EXPECT_NEAR(envelope_.GetPoint(1).y, 0.5, 0.01);
    // A negative index means no point is being dragged: inserting from the menu must not leave the
    // new point hanging on the mouse.
    EXPECT_LT(item_.GetDragState(0).Index, 0);
}

// The step sequence editor's stand-in: records the request, and when it confirms sets 8 steps of 0, 0.1, ... 0.7.
namespace fake_steps
{
// Kept at namespace scope because the service is a free function with no object of its own to hold
// the answer or the record.
bool confirm = false;
int32_t calls = 0;
ZEnvelopeGraphMenu::StepRequest seen;
bool Edit(ZControl&, const ZEnvelopeGraphMenu::StepRequest& request)
{
    ++calls;
    // Recorded whether or not the steps are confirmed, so the cancelled run can be examined too.
    // The levels in the copy still point at the item's own StepValues, which outlive the call.
    seen = request;
    // Count and levels are written through the request only on confirmation; a cancelled edit
    // leaves the item's steps as they were prepared.
    if (confirm)
    {
        *request.count = 8;
        for (int32_t i = 0; i < 8; ++i)
            request.levels[i] = 0.1 * i;
    }
    return confirm;
}
}  // namespace fake_steps

TEST_F(EnvelopeGraphMenuTest, TheStepSequencerTurnsConfirmedStepsIntoStairsKeepingTheFixedEnds)
{
    // The services are shared by all menus of the program, so the present ones are noted here and
    // put back as the last step.
    const ZEnvelopeGraphMenu::Services before = ZEnvelopeGraphMenu::GetServices();
    {
        auto bare = Menu({1});
        auto* button = dynamic_cast<ZButton*>(bare->FindChild(Text("StepSequencer")));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->IsEnabled()) << "no step sequence editor installed";
    }
    // Only the step editor is replaced, the path chooser is passed on unchanged. A second menu is
    // then built, so its button state is not one left from before the editor was installed.
    ZEnvelopeGraphMenu::SetServices({before.choosePath, &fake_steps::Edit});
    // A base other than 0 shows that the prepared steps come from BaseY and not from plain zero
    // initialisation.
    envelope_.BaseY = 0.1;
    auto menu = Menu({1});
    auto* button = dynamic_cast<ZButton*>(menu->FindChild(Text("StepSequencer")));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsEnabled());

    // Cancelled: the steps start as 8 at the base, the envelope stays.
    fake_steps::confirm = false;
    const int32_t changes = changes_->count;
    menu->OnStepSequencer();
    EXPECT_EQ(fake_steps::calls, 1);
    EXPECT_EQ(item_.StepCount, 8);
    // The prepared levels have passed through float, so they equal double(0.1f), which is slightly
    // more than 0.1, while the request's base is still the exact double. Entry 31 lies well past
    // the 8 steps in use and is filled too.
    EXPECT_EQ(item_.StepValues[31], double(0.1f));
    EXPECT_EQ(fake_steps::seen.levels, item_.StepValues);
    EXPECT_EQ(fake_steps::seen.minimum, envelope_.MinY);
    EXPECT_EQ(fake_steps::seen.maximum, envelope_.MaxY);
    EXPECT_EQ(fake_steps::seen.base, 0.1);
    EXPECT_EQ(envelope_.GetPointCount(), 4);
    EXPECT_EQ(changes_->count, changes);

    // Confirmed: a point per step and one at the end, stairs, the ends' FixedX kept.
    fake_steps::confirm = true;
    menu->OnStepSequencer();
    // Eight steps need nine points: one at the start of each step, 0.125 apart, and a closing one
    // at x 1 that repeats the last level. For i = 8 the level is 0.1 * min(8, 7) = 0.7.
    ASSERT_EQ(envelope_.GetPointCount(), 9);
    for (int32_t i = 0; i <= 8; ++i)
    {
        const ZEnvelopePoint& p = envelope_.GetPoint(i);
        EXPECT_DOUBLE_EQ(p.x, i * 0.125) << i;
        EXPECT_DOUBLE_EQ(p.y, 0.1 * std::min(i, 7)) << i;
        EXPECT_EQ(p.Type, 8) << i;
        EXPECT_EQ((p.FlagsB & ZEnvelopePoint::kFixedX) != 0, i == 0 || i == 8) << i;
    }
    // Four points were replaced by nine, and listeners still hear of it once.
    EXPECT_EQ(changes_->count, changes + 1);
    ZEnvelopeGraphMenu::SetServices(before);
}

TEST_F(EnvelopeGraphMenuTest, ARightClickOnAPointOpensTheMenuModallyForThatPoint)
{
    const ZPoint origin = editor_->GetOriginInWindow();
    // The item gives pixels relative to the editor, while injected mouse events use window
    // coordinates, so the editor's origin is added. The position is that of point 1.
    const ZPoint at{origin.x + int32_t(std::lround(item_.XToPixel(0.2))),
                    origin.y + int32_t(std::lround(item_.YToPixel(0.6)))};
    ZControl* window = editor_->GetWindow();
    ZEnvelopeGraphMenu* shown = nullptr;
    ZString title;
    // Handling the click does not return until the modal menu is closed. The script's step
    // therefore runs from the ticks inside the menu's loop, and has to be added before the click
    // is injected.
    gui_test::ZTickScript script(*root_);
    script.Add(
        [&]
        {
            for (ZControl* owned : window->GetOwnedWindows())
                if (auto* menu = dynamic_cast<ZEnvelopeGraphMenu*>(owned))
                    shown = menu;
            // Leaves the step without a result when no menu is among the owned windows; the check
            // on shown after the loop reports it.
            if (shown == nullptr)
                return;
            title = shown->GetTitle();
            auto* mirror = dynamic_cast<ZButton*>(shown->FindChild(Text("MirrorY")));
            ASSERT_NE(mirror, nullptr);
            ZEvent32::PayloadType click{nullptr, mirror, {0, 0}};
            mirror->GetClickEvent().ExecuteImmediately(&click);
            // Ends the modal loop, without which the call that processes the click would go on
            // waiting. The mirror click was executed immediately, so it is already done.
            shown->EndModal(1);
        });
    system_->InjectMouse(id_, ZNativeEventKind::MouseMove, at.x, at.y);
    system_->InjectMouse(id_, ZNativeEventKind::ButtonDown, at.x, at.y, ZMouseButton::Right, kModifierRight);
    system_->InjectMouse(id_, ZNativeEventKind::ButtonUp, at.x, at.y, ZMouseButton::Right);
    system_->ProcessPendingMessages();
    // Only the pointer's value is tested here. The title was copied while the menu was open, so
    // the menu itself is not needed any more.
    ASSERT_NE(shown, nullptr) << "the menu ran modally";
    EXPECT_EQ(title, Text("Point properties"));
    // Point 1 goes from 0.6 to 0.4. Had the menu listed all points, point 2 would have moved from
    // 0.3 to 0.7.
    EXPECT_NEAR(envelope_.GetPoint(1).y, 0.4, 1e-12) << "mirrored in Y, the point alone";
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(2).y, 0.3);
}

TEST_F(EnvelopeGraphMenuTest, TheMenuLooksLikeAPanelOfSettings)
{
    auto menu = Menu({1, 2}, true);
    // The menu is a window of its own and gets the fixture's style as a bare pointer, which is
    // taken off again at the end.
    menu->GetPaintHook().SetStyle(style_.get());
    menu->LayOut();
    menu->Show();
    Tick();
    // The screen is looked up by the menu's native id, not the editor's, and after a tick so that
    // the menu has been painted.
    const ZBitmap* screen = system_->GetScreen(menu->GetNativeId());
    ASSERT_NE(screen, nullptr);
    controls_test::SaveScreenshot(*screen, "envelope_graph_menu");
    EXPECT_GT(screen->GetHeight(), 100);
    menu->GetPaintHook().SetStyle(nullptr);
}

TEST_F(EnvelopeGraphMenuTest, TheSnapButtonsChooseTheGridDivisionsTheGraphSnapsTo)
{
    auto menu = Menu({0, 1, 2, 3});
    std::vector<uint64_t> values;
    // Opens the popup from the SnapX button, records the value of every row and then picks the
    // given row, or closes the popup with result 2 when the row is negative. The list is emptied
    // first, so it describes the latest opening only.
    const auto choose = [&](int32_t row)
    {
        return RunFromButton<ZPopupMenu>(*menu, "SnapX",
                                         [&](ZPopupMenu& popup)
                                         {
                                             values.clear();
                                             for (int32_t i = 0; i < popup.GetItems().ItemCount(); ++i)
                                                 values.push_back(popup.GetItems().ItemAt(i)->GetValue());
                                             if (row >= 0)
                                                 popup.Choose(row);
                                             else
                                                 popup.EndModal(2);
                                         });
    };
    // A row number is not the number of divisions: the 15 rows reach up to 16, and row 2 sets 4.
    ASSERT_TRUE(choose(2));
    ASSERT_EQ(values.size(), 15u);
    EXPECT_EQ(values.front(), 0u) << "Disable";
    EXPECT_EQ(values.back(), 16u);
    EXPECT_EQ(envelope_.OverrideUnitsX, 4);
    EXPECT_EQ(editor_->ScaleXOverride, &item_.UnitsScaleX);
    ASSERT_TRUE(choose(-1));
    EXPECT_EQ(envelope_.OverrideUnitsX, 4) << "cancelled: unchanged";
    ASSERT_TRUE(choose(0));
    EXPECT_EQ(envelope_.OverrideUnitsX, 0);
    // With 0 divisions the override is taken away entirely, so the editor goes back to its
    // ordinary scale.
    EXPECT_EQ(editor_->ScaleXOverride, nullptr);
    // True selects the Y axis: the left scale is overridden, with the item's Y units.
    menu->SetSnapDivisions(true, 8);
    EXPECT_EQ(editor_->ScaleLeftOverride, &item_.UnitsScaleY);
    EXPECT_EQ(changes_->count, 0) << "a setting, not a point change";
}

TEST_F(EnvelopeGraphMenuTest, TheMenusPresetsKeepTheEnvelopeAndALoadedOneIsListedAgain)
{
    auto menu = Menu({0, 1, 2, 3});
    ZPresetManager& presets = menu->GetPresetManager();
    EXPECT_TRUE(presets.IsActive());
    EXPECT_EQ(presets.GetPresetFilePath(), Text("zenvelope.presets"));
    // Other tests of the program share the preset file: start from none.
    std::filesystem::remove(presets.GetDocumentPath().ToUTF8String());
    // The preset holds the four points as they are now. As the file was just removed, it is the
    // only one that stepping to the next preset can load.
    ASSERT_FALSE(presets.CreatePreset(nullptr, Text("Four points")).IsEmpty());
    // Levels and point count are both changed before loading, so finding four points with 0.6 and
    // 1.0 again shows that both came from the preset.
    menu->OnInvertY();
    envelope_.RemoveAt(1, false, true);
    envelope_.Update();
    ASSERT_TRUE(presets.LoadAdjacentPreset(nullptr, 1));
    ASSERT_EQ(envelope_.GetPointCount(), 4);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(1).y, 0.6);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(3).y, 1.0);
    // The loaded points are the menu's: mirroring reaches them.
    menu->OnInvertY();
    EXPECT_NEAR(envelope_.GetPoint(1).y, 0.4, 1e-12);
}

// The file the CSV buttons are given, and what the menu told the user, in place of the file window and the boxes.
class EnvelopeMenuCsvTest : public EnvelopeGraphMenuTest
{
protected:
    // The texts are static and live on between tests, so they are emptied here. The earlier prompt
    // hooks are kept for TearDown to put back.
    void SetUp() override
    {
        EnvelopeGraphMenuTest::SetUp();
        chosen_ = folder_.File("points.csv");
        asked_.clear();
        told_.clear();
        ZEnvelopeGraphMenu::SetServices({&Choose});
        prompts_ = ZFilePrompts::Install({nullptr, nullptr, &Tell, &Tell});
    }
    // Undoes the set-up in reverse order: the prompts and services are put back before the base
    // fixture goes.
    void TearDown() override
    {
        ZFilePrompts::Install(prompts_);
        ZEnvelopeGraphMenu::SetServices({});
        EnvelopeGraphMenuTest::TearDown();
    }
    // Answers with chosen_ and logs the title. If the request brings options, they are built into
    // a throwaway panel, and Replace is switched off there when keepOld_ is set. That panel is
    // gone by the time the path is returned.
    static ZString Choose(ZControl&, const ZEnvelopeGraphMenu::FileRequest& request)
    {
        asked_ += request.title.ToUTF8String() + "|";
        if (request.addOptions)
        {
            ZPanel area(nullptr, ZString("options"), false);
            request.addOptions(area);
            auto* replace = dynamic_cast<ZCheckBox*>(area.FindChild(ZString("Replace")));
            if (replace != nullptr && keepOld_)
            {
                replace->GetBoundState().Set(0);
                replace->ExecuteOnChange();
            }
        }
        return Text(chosen_.c_str());
    }
    // Serves two of the prompt hooks, so both kinds of message end up in one string. The bar
    // closes each message, which makes a second or missing one visible in a comparison.
    static void Tell(ZControl&, const ZString& message) { told_ += message.ToUTF8String() + "|"; }
    void Click(ZEnvelopeGraphMenu& menu, const char* name) { ASSERT_TRUE(ClickButton(menu, name)) << name; }
    // Binary mode keeps CR LF as it is in the file, so the line ends can be compared too.
    static std::string Contents(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    testsupport::TemporaryFolder folder_;
    ZFilePrompts::Hooks prompts_;
    // Static because Choose and Tell are static functions and cannot reach the fixture object.
    static inline std::string chosen_, asked_, told_;
    static inline bool keepOld_ = false;
};

TEST_F(EnvelopeMenuCsvTest, ExportedPointsReadBackInPythonAndPythonsFileImportsTheSame)
{
    envelope_.GetPoint(1).y = -0.0000004;  // clamped into the range on import: written without a sign
    auto menu = Menu({1});
    Click(*menu, "ExportCSV");
    // The menu was opened on point 1 alone, yet all four points are exported. With six decimals
    // the tiny negative level would round to a zero with a minus sign; the file has a plain zero.
    EXPECT_EQ(Contents(chosen_),
              "0.000000;0.000000\r\n0.200000;0.000000\r\n0.700000;0.300000\r\n1.000000;1.000000\r\n");
    EXPECT_EQ(changes_->count, 0) << "exporting changes nothing";

    // Python's csv module reads our file and writes its own of the same points plus one, CR LF ended.
    const std::string script =
        "import csv,sys\n"
        "rows=[(float(x),float(y)) for x,y in csv.reader(open(sys.argv[1],newline=''),delimiter=';')]\n"
        "rows.append((0.45,0.55))\n"
        "w=csv.writer(open(sys.argv[2],'w',newline=''),delimiter=';',lineterminator='\\r\\n')\n"
        "w.writerows(rows)\n"
        "print(len(rows),rows[2][0],rows[2][1])\n";
    const std::string copy = folder_.File("python.csv");
    const testsupport::ToolRun python = testsupport::RunTool({"python3", "-c", script, chosen_, copy});
    ASSERT_TRUE(testsupport::Succeeded(python)) << python.errors;
    // Four rows read plus the added one make 5, and the third row is the point at 0.7 with level
    // 0.3.
    EXPECT_EQ(python.output, "5 0.7 0.3\n");

    chosen_ = copy;
    Click(*menu, "ImportCSV");
    EXPECT_EQ(asked_, "Export a CSV file|Import a CSV file|");
    EXPECT_EQ(told_, "5 points have been imported.|");
    EXPECT_EQ(changes_->count, 1);
    // Python wrote the extra point after the one at x 1; the import sorts it in by X, so 0.45
    // appears at index 2.
    const double expected[5][2] = {{0, 0}, {0.2, 0}, {0.45, 0.55}, {0.7, 0.3}, {1, 1}};
    ASSERT_EQ(envelope_.GetPointCount(), 5) << "replaced, not added";
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_DOUBLE_EQ(envelope_.GetPoint(i).x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(envelope_.GetPoint(i).y, expected[i][1]) << i;
        EXPECT_EQ(envelope_.GetPoint(i).FlagsB & 0xFF, 0x8C) << "the defaults of a new point";
    }
    // The menu's points are the envelope's again: a point change after the import reaches live points only.
    menu->OnInvertY();
    // The menu was opened on point 1 only, but point 2 goes from 0.55 to 0.45: after an import the
    // menu works on the imported points.
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(2).y, 0.45);
}

TEST_F(EnvelopeMenuCsvTest, ImportWithoutReplaceMergesAndABadLineIsToldWithTheEnvelopeKept)
{
    {
        // The inner block closes the stream, so the text is on disk before the menu reads it.
        std::ofstream file(chosen_, std::ios::binary);
        file << "0.5;0.25\n0.9;0.75";  // LF ends, the last line without one
    }
    keepOld_ = true;
    auto menu = Menu({0, 1, 2, 3});
    Click(*menu, "ImportCSV");
    // Switched back at once, because the flag is static and would carry over into later imports.
    keepOld_ = false;
    EXPECT_EQ(told_, "2 points have been imported.|");
    // Four old points and two new ones, merged by X: 0, 0.2, 0.5, 0.7, 0.9, 1.
    ASSERT_EQ(envelope_.GetPointCount(), 6);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(3).x, 0.7);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(4).x, 0.9);

    {
        std::ofstream file(chosen_, std::ios::binary);
        // The first line is a valid point and the second is not. Nothing of the file may be taken,
        // not even the good line, so count and announcements stay as they were.
        file << "0.1;0.1\r\nx;y\r\n";
    }
    told_.clear();
    Click(*menu, "ImportCSV");
    EXPECT_EQ(told_, "Line 2 is not a point \"x;y\": 'x;y'.|");
    EXPECT_EQ(envelope_.GetPointCount(), 6) << "a refused file leaves the points as they were";
    EXPECT_EQ(changes_->count, 1);

    // The folder does not exist, so the file cannot be created. Only the file name is looked for
    // in the message.
    chosen_ = folder_.File("missing/none.csv");
    told_.clear();
    Click(*menu, "ExportCSV");
    EXPECT_NE(told_.find("none.csv"), std::string::npos) << told_;
}
}  // namespace
