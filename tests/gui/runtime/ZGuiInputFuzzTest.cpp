// Seeded rounds of window-system events in odd orders (mouse, wheel, keys, characters, focus, paints, resizes and
// closes, for the windows and for ids nobody made, at points far outside) mixed with changes of the control tree
// between them: controls made, deleted (with whatever they hold: hover, focus, capture), hidden, disabled, moved
// and sized, a modal window set and cleared; the windows move and size under drags within odd limits. After every
// step each window has a size of at least zero and its hover, focus and capture control is null or one of its own
// live controls, and each round ends with the windows painting on the clock.
//
// Rounds: AUROVANE_FUZZ_ROUNDS (default 60); AUROVANE_FUZZ_FIRST replays a round alone.
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace gui_test;

namespace
{
constexpr ZColor kBoxGrey(0xFF808080u);

class GuiInputFuzz : public ZGuiFixture
{
protected:
    // An entry stays in boxes_ after its control is deleted and only its control turns null,
    // because parent holds an index into that vector: erasing an entry would shift the parents of
    // the later ones.
    struct Box
    {
        ZTestBox* control;
        int32_t parent;  // index of the parent box, -1 for the window's panel
        int32_t window;  // 0 or 1
    };

    // Plays one round: two windows with their boxes, up to 80 random steps with a check after
    // each, then a quiet ending. Windows, panels and ids are set anew each time, so nothing
    // carries over from the round before.
    void Round(uint64_t round)
    {
        // The seed depends on the round number alone, so a round replayed by itself draws the same
        // numbers. Adding or removing a draw anywhere shifts what follows it in every round.
        fuzzrounds::SplitMix64 dice{round * 0x9E3779B97F4A7C15ull + 7};
        boxes_.clear();
        log_.clear();
        for (int32_t w = 0; w < 2; ++w)
        {
            ZControl& window = MakeWindow(1 + dice.Below(400), 1 + dice.Below(300));
            windowControls_[w] = &window;
            // Dragged by its background or its borders, within odd limits, or not.
            window.SetMovableByDrag(dice.OneIn(2));
            window.SetResizable(dice.OneIn(2), dice.OneIn(2));
            window.SetResizeBorderWidth(dice.Below(12));
            // Both limits are drawn from -100 to 399 and independently of each other, so a limit
            // can be negative and the minimum can exceed the maximum.
            if (dice.OneIn(3))
                window.SetMinimumSize(dice.Below(500) - 100, dice.Below(500) - 100);
            if (dice.OneIn(3))
                window.SetMaximumSize(dice.Below(500) - 100, dice.Below(500) - 100);
            panels_[w] = new ZTestBox(&window, "panel", kBoxGrey);
            panels_[w]->SetBounds(0, 0, 400, 300);
            // The panel refuses input, so a press that no box takes goes on to the window behind
            // it.
            panels_[w]->SetHandles(false);
        }
        // The bound is drawn again before each pass. The first four always pass, i = 8 passes only
        // on a draw of 5 and i = 9 never does, so a round starts with 4 to 9 boxes.
        for (int32_t i = 0; i < 4 + dice.Below(6); ++i)
            AddBox(dice);
        ids_[0] = Open(*windowControls_[0]);
        // In about half the rounds the second window is never opened and its id stays 0. Its
        // controls still exist and take part in the tree changes and checks.
        ids_[1] = dice.OneIn(2) ? Open(*windowControls_[1]) : 0;
        Tick();
        // A failed ASSERT in CheckLinks returns from that method only, so the loop asks
        // HasFatalFailure itself before it goes on.
        for (int32_t step = 0; step < 80 && !HasFatalFailure(); ++step)
        {
            Step(dice);
            // Injected events are delivered here, before the check, so CheckLinks sees the state
            // they leave behind.
            system_->ProcessPendingMessages();
            CheckLinks(step);
        }
        root_->SetModalWindow(nullptr);
        // A random Resize may have left a window with no area, so the open ones get 200 x 100
        // again before the last two ticks.
        for (int32_t w = 0; w < 2; ++w)
            if (ids_[w] != 0)
                system_->InjectEvent(Event(ZNativeEventKind::Resize, ids_[w], 0, 0, 200, 100));
        system_->ProcessPendingMessages();
        Tick();
        Tick();
        // Step -1 marks the check at the end of the round in a failure message. It reads the
        // windows, so it comes before windows_ is emptied.
        CheckLinks(-1);
        windows_.clear();
    }

    void AddBox(fuzzrounds::SplitMix64& dice)
    {
        const int32_t window = int32_t(dice.Below(2));
        // Under the panel, or under a live box of the same window.
        std::vector<int32_t> parents{-1};
        for (int32_t i = 0; i < int32_t(boxes_.size()); ++i)
            if (boxes_[size_t(i)].control != nullptr && boxes_[size_t(i)].window == window)
                parents.push_back(i);
        // The list starts with -1, so there is always a parent to draw. With box 0 live in window
        // 0, box 1 in window 1 and box 2 deleted, a new box for window 0 draws from {-1, 0}.
        const int32_t parent = parents[size_t(dice.Below(int32_t(parents.size())))];
        ZControl* owner = parent < 0 ? panels_[window] : boxes_[size_t(parent)].control;
        auto* box = new ZTestBox(owner, "box", kBoxGrey, &log_);
        Place(*box, dice);
        box->SetFocusable(dice.OneIn(2));
        box->SetHandles(!dice.OneIn(4));
        box->SetHoverTint(dice.OneIn(3));
        boxes_.push_back(Box{box, parent, window});
    }

    static void Place(ZControl& control, fuzzrounds::SplitMix64& dice)
    {
        // One coordinate in five lies between -1000 and 1000, the others between 0 and 299. One
        // extent in six is -1, 0 or 1, the others run from 1 to 200. Boxes may thus be empty or
        // lie partly or wholly outside their parent.
        const auto coordinate = [&] { return dice.OneIn(5) ? int32_t(dice.Below(2001)) - 1000 : dice.Below(300); };
        const auto extent = [&] { return dice.OneIn(6) ? int32_t(dice.Below(3)) - 1 : 1 + dice.Below(200); };
        control.SetBounds(coordinate(), coordinate(), extent(), extent());
    }

    // Deletes a box and forgets the boxes it held.
    void DeleteBox(int32_t index)
    {
        // The control takes its child controls with it, so from here on the entries below it are
        // stale until the loop sets them to null. They are only compared until then, not followed.
        delete boxes_[size_t(index)].control;
        std::vector<int32_t> gone{index};
        // The list grows while it is walked, hence the index instead of an iterator. If box 2 lies
        // in box 0 and box 5 in box 2, deleting box 0 makes it {0}, {0, 2} and {0, 2, 5}. Entries
        // that are already null are skipped, as they keep their old parent index.
        for (size_t k = 0; k < gone.size(); ++k)
        {
            boxes_[size_t(gone[k])].control = nullptr;
            for (int32_t i = 0; i < int32_t(boxes_.size()); ++i)
                if (boxes_[size_t(i)].parent == gone[k] && boxes_[size_t(i)].control != nullptr)
                    gone.push_back(i);
        }
    }

    // Gives the index of a random live box, or -1 when there is none; callers must test for that
    // before they index boxes_.
    int32_t AnyLiveBox(fuzzrounds::SplitMix64& dice) const
    {
        std::vector<int32_t> live;
        for (int32_t i = 0; i < int32_t(boxes_.size()); ++i)
            if (boxes_[size_t(i)].control != nullptr)
                live.push_back(i);
        return live.empty() ? -1 : live[size_t(dice.Below(int32_t(live.size())))];
    }

    static ZNativeEvent Event(ZNativeEventKind kind, uint64_t id, int32_t x, int32_t y, int32_t width = 0,
                              int32_t height = 0)
    {
        return ZNativeEvent{.kind = kind, .windowId = id, .x = x, .y = y, .width = width, .height = height};
    }

    uint64_t AnyId(fuzzrounds::SplitMix64& dice) const
    {
        if (!dice.OneIn(8))
            return ids_[dice.Below(2)] != 0 ? ids_[dice.Below(2)] : ids_[0];
        return dice.OneIn(2) ? 0 : 0xDEAD;
    }

    // Does one of sixteen equally likely things; repeated case labels give mouse events three
    // shares and keys two. Injected events wait for Round to have them processed, while changes to
    // the controls are made directly.
    void Step(fuzzrounds::SplitMix64& dice)
    {
        // Far points within what a screen holds: a border dragged there sizes the window to it, and each step of
        // such a drag makes its back buffer again.
        const auto point = [&]
        { return dice.OneIn(6) ? int32_t(dice.Below(6001)) - 3000 : int32_t(dice.Below(420)) - 10; };
        switch (dice.Below(16))
        {
        case 0:
        case 1:
        case 2:
        {
            static constexpr ZNativeEventKind kinds[] = {ZNativeEventKind::MouseMove,  ZNativeEventKind::ButtonDown,
                                                         ZNativeEventKind::ButtonUp,   ZNativeEventKind::DoubleClick,
                                                         ZNativeEventKind::MouseLeave, ZNativeEventKind::MouseMove};
            const ZNativeEventKind kind = kinds[dice.Below(6)];
            const uint64_t id = AnyId(dice);
            // Each declarator is complete before the next begins, so x is drawn before y.
            const int32_t x = point(), y = point();
            // Button and modifiers are drawn apart from each other and from the kind, so they may
            // contradict one another, and a release may come without a press.
            system_->InjectMouse(id, kind, x, y, ZMouseButton(dice.Below(4)), uint32_t(dice.Next()) & 0x77u);
            break;
        }
        case 3:
        {
            ZNativeEvent event = Event(ZNativeEventKind::Wheel, AnyId(dice), point(), point());
            // On Windows 120 is one notch of the wheel. The list adds fractions of a notch, zero
            // and both ends of the range; INT32_MIN has no positive counterpart in int32_t.
            const int32_t deltas[] = {120, -120, 1, -1, 1200, INT32_MIN, INT32_MAX, 0};
            event.wheelDelta = deltas[dice.Below(8)];
            event.modifiers = uint32_t(dice.Next()) & 0x77u;
            system_->InjectEvent(event);
            break;
        }
        case 4:
        case 5:
        {
            // 255 is the last value that fits in a byte; -1, 256 and 0x10000 do not fit, which
            // matters to code that looks keys up in a table.
            const int32_t keys[] = {'A',  0x09, 0x0D, 0x1B, 0x20, 0x25, 0x26, 0x27,
                                    0x28, 0x2E, 0x70, 0,    -1,   255,  256,  0x10000};
            ZNativeEvent event =
                Event(dice.OneIn(3) ? ZNativeEventKind::KeyUp : ZNativeEventKind::KeyDown, AnyId(dice), 0, 0);
            event.virtualKey = keys[dice.Below(16)];
            event.modifiers = uint32_t(dice.Next()) & 0x70u;
            system_->InjectEvent(event);
            break;
        }
        case 6:
        {
            // 0xD800 and 0xDC00 are halves of a UTF-16 surrogate pair, sent here one at a time, so
            // neither forms a character by itself.
            const char16_t characters[] = {u'a', u'\t', u'\r', 0x1B, 0, 0xD800, 0xDC00, 0xFFFF, 0x00E4};
            system_->InjectCharacter(AnyId(dice), characters[dice.Below(9)]);
            break;
        }
        case 7:
        {
            const bool gained = dice.OneIn(2);
            ZNativeEvent event =
                Event(gained ? ZNativeEventKind::FocusGained : ZNativeEventKind::FocusLost, AnyId(dice), 0, 0);
            // The other window is drawn separately, so focus may seem to pass from a window to
            // itself or to an unknown id.
            event.relatedWindowId = AnyId(dice);
            system_->InjectEvent(event);
            break;
        }
        case 8:
        {
            const int32_t sizes[] = {0, -1, 1, 50, 800, 2000};
            const ZNativeEventKind kind = dice.OneIn(2) ? ZNativeEventKind::Paint : ZNativeEventKind::Resize;
            // Width and height are drawn separately, so an area such as 0 x 2000 can occur, at a
            // point that may lie outside the window.
            system_->InjectEvent(
                Event(kind, AnyId(dice), point(), point(), sizes[dice.Below(6)], sizes[dice.Below(6)]));
            break;
        }
        case 9:
            // A Close leaves ids_ as it is, so later steps keep sending events to the same id.
            if (dice.OneIn(4))
                system_->InjectEvent(Event(ZNativeEventKind::Close, AnyId(dice), 0, 0));
            else
                system_->AdvanceClock(int32_t(dice.Below(300)));
            break;
        case 10:
            AddBox(dice);
            break;
        case 11:
            if (const int32_t i = AnyLiveBox(dice); i >= 0)
                DeleteBox(i);
            break;
        case 12:
            if (const int32_t i = AnyLiveBox(dice); i >= 0)
            {
                ZTestBox& box = *boxes_[size_t(i)].control;
                switch (dice.Below(4))
                {
                case 0:
                    box.SetVisible(!box.IsVisible());
                    break;
                case 1:
                    box.SetEnabled(!box.IsEnabled());
                    break;
                case 2:
                    Place(box, dice);
                    break;
                default:
                    // The box may be hidden, disabled or not focusable, or belong to the window
                    // that was never opened.
                    box.SetFocus();
                    break;
                }
            }
            break;
        case 13:
            // Only an opened second window becomes modal, and the next such step clears it again.
            // The other branch starts the short time in which mouse buttons are ignored.
            if (ids_[1] != 0 && dice.OneIn(2))
                root_->SetModalWindow(root_->GetModalWindow() == nullptr ? windowControls_[1] : nullptr);
            else
                root_->NoteWindowHidden();
            break;
        case 14:
            windowControls_[dice.Below(2)]->FocusNext(dice.OneIn(2));
            break;
        default:
            Tick();
            break;
        }
    }

    // Each window's links name nothing but its own live controls.
    void CheckLinks(int32_t step)
    {
        for (int32_t w = 0; w < 2; ++w)
        {
            const ZControl& window = *windowControls_[w];
            // The link is only compared with known pointers and never followed, so one that still
            // names a deleted control fails the check without its memory being read. Deleted boxes
            // cannot match, as their entries are null, and a live box of the other window is
            // refused too.
            const auto own = [&](const ZControl* c)
            {
                if (c == nullptr || c == &window || c == panels_[w])
                    return true;
                return std::any_of(boxes_.begin(), boxes_.end(),
                                   [&](const Box& b) { return b.control == c && b.window == w; });
            };
            ASSERT_TRUE(window.GetWidth() >= 0 && window.GetHeight() >= 0)
                << "window " << w << " " << window.GetWidth() << " x " << window.GetHeight() << " after step " << step;
            ASSERT_TRUE(own(window.GetHoverControl())) << "window " << w << " hover after step " << step;
            ASSERT_TRUE(own(window.GetFocusControl())) << "window " << w << " focus after step " << step;
            ASSERT_TRUE(own(window.GetCaptureControl())) << "window " << w << " capture after step " << step;
        }
    }

    std::vector<Box> boxes_;
    std::vector<std::string> log_;
    ZControl* windowControls_[2] = {};
    ZTestBox* panels_[2] = {};
    // Native ids of the two windows; 0 means not opened in this round.
    uint64_t ids_[2] = {};
};
}  // namespace

TEST_F(GuiInputFuzz, OddEventsAndTreeChangesLeaveEveryLinkOnALiveControl)
{
    const int64_t rounds = fuzzrounds::Rounds(60);
    const int64_t first = fuzzrounds::FirstRound();
    for (int64_t round = first; round < first + rounds && !HasFatalFailure(); ++round)
    {
        // Adds the round number to a failure message, which is the number needed to replay it.
        SCOPED_TRACE("round " + std::to_string(round));
        Round(uint64_t(round));
    }
}
