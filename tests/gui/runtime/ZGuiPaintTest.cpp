/*
 * Builds small scenes of coloured boxes, lets the clock tick and checks which boxes painted, in
 * which order, and what colour ended up on the offscreen screen. An invalidation only notes an
 * area; the painting follows on a tick, so the tests clear the log, change something, tick and
 * then compare. Most of them share one scene, in which the overlap of two boxes tells a repaint of
 * the right boxes from a repaint of everything. One test does without the fixture and lets several
 * threads invalidate while the main thread ticks.
 */
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <algorithm>
#include <thread>

using namespace gui_test;

namespace
{
constexpr ZColor kBack(0xFF202020u);
constexpr ZColor kRed(0xFFC03030u);
constexpr ZColor kBlue(0xFF3050C0u);
constexpr ZColor kGreen(0xFF30A050u);

// Three boxes under a window-filling background; the blue one overlaps the red one.
struct Scene
{
    ZTestBox* background;
    ZTestBox* red;
    ZTestBox* blue;
    ZTestBox* green;
};

// The window needs its size before this call, since the background copies it. A null log is
// allowed when only the pixels or the window matter.
Scene Build(ZControl& window, std::vector<std::string>* log)
{
    Scene s{};
    s.background = new ZTestBox(&window, "background", kBack, log);
    s.background->SetBounds(0, 0, window.GetWidth(), window.GetHeight());
    s.red = new ZTestBox(s.background, "red", kRed, log);
    s.red->SetBounds(10, 10, 40, 30);
    s.blue = new ZTestBox(s.background, "blue", kBlue, log);
    s.blue->SetBounds(30, 20, 40, 30);
    s.green = new ZTestBox(s.blue, "green", kGreen, log);
    // In window coordinates green starts at (30 + 30, 20 + 20) = (60, 40) and would reach (90,
    // 70). Only the part up to (70, 50) shows.
    s.green->SetBounds(30, 20, 30, 30);  // cut off by blue at (70, 50)
    return s;
}

uint32_t At(const ZBitmap& b, int32_t x, int32_t y) { return b.PixelAt(x, y); }
}  // namespace

using GuiPaintTest = ZGuiFixture;

TEST_F(GuiPaintTest, TheFirstPaintDrawsTheTreeParentsFirstLaterChildrenOnTop)
{
    std::vector<std::string> log;
    ZControl& window = MakeWindow(100, 70);
    const Scene s = Build(window, &log);
    const uint64_t id = Open(window);
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"paint background", "paint red", "paint blue", "paint green"}));
    const ZBitmap& screen = *system_->GetScreen(id);
    EXPECT_EQ(At(screen, 0, 0), kBack.GetARGB());
    EXPECT_EQ(At(screen, 15, 15), kRed.GetARGB());
    EXPECT_EQ(At(screen, 35, 25), kBlue.GetARGB());  // blue covers red
    EXPECT_EQ(At(screen, 65, 45), kGreen.GetARGB());
    EXPECT_EQ(At(screen, 75, 45), kBack.GetARGB());  // green beyond blue is cut off
    (void)s;
}

TEST_F(GuiPaintTest, AnInvalidatedControlRepaintsWhatLiesUnderAndOverIt)
{
    std::vector<std::string> log;
    ZControl& window = MakeWindow(100, 70);
    const Scene s = Build(window, &log);
    const uint64_t id = Open(window);
    Tick();
    log.clear();
    s.red->InvalidateRect(ZRect{0, 0, 5, 5});  // (10, 10)-(15, 15): only background and red lie there
    EXPECT_TRUE(window.HasPendingFlush());
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"paint background", "paint red"}));
    EXPECT_EQ(system_->GetLastPresentedArea(id), (ZRect{10, 10, 15, 15}));
    log.clear();
    // Red ends at (50, 40) and green starts at (60, 40), so green stays out of the log although
    // its parent blue is repainted.
    s.red->Invalidate();  // blue overlaps red's lower right part
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"paint background", "paint red", "paint blue"}));
    log.clear();
    // The tick before used up the invalid area, so this one has nothing to paint.
    Tick();
    EXPECT_TRUE(log.empty());
}

TEST_F(GuiPaintTest, HiddenAndZeroSizedControlsNeitherInvalidateNorPaint)
{
    std::vector<std::string> log;
    ZControl& window = MakeWindow(100, 70);
    const Scene s = Build(window, &log);
    const uint64_t id = Open(window);
    Tick();
    EXPECT_TRUE(s.blue->SetVisible(false));
    // SetVisible tells whether anything changed, so hiding twice gives false the second time.
    EXPECT_FALSE(s.blue->SetVisible(false));
    Tick();
    log.clear();
    // Green itself is still visible, but its parent is hidden, so not even a flush is asked for.
    s.green->Invalidate();
    EXPECT_FALSE(window.HasPendingFlush());
    s.red->Invalidate();
    Tick();
    EXPECT_EQ(log, (std::vector<std::string>{"paint background", "paint red"}));
    EXPECT_EQ(At(*system_->GetScreen(id), 45, 35), kRed.GetARGB());  // where blue was
    // This bars the control from being shown: the later SetVisible(true) changes nothing and
    // returns false.
    s.blue->SetMayBeShown(false);
    EXPECT_FALSE(s.blue->SetVisible(true));
}

TEST_F(GuiPaintTest, WholeWindowModePaintsEverythingOnEveryPass)
{
    std::vector<std::string> log;
    ZControl& window = MakeWindow(100, 70);
    const Scene s = Build(window, &log);
    window.SetWholeWindowMode(true);
    Open(window);
    Tick();
    log.clear();
    // One pixel of red is enough to paint all four boxes, green included, which does not touch it.
    s.red->InvalidateRect(ZRect{0, 0, 1, 1});
    Tick();
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(GuiPaintTest, AnEmbeddedWindowKeepsItsHostParent)
{
    ZControl& window = MakeWindow(40, 30);
    Build(window, nullptr);
    const uint64_t id = Open(window, 0x5A5A);
    EXPECT_EQ(system_->GetParentOf(id), 0x5A5Au);
}

TEST(GuiInvalidationRace, EightThreadsInvalidateAtOnceAndNothingIsLost)
{
    ZWindows& root = ZWindows::Acquire();
    auto owned = std::make_unique<ZOffscreenWindowSystem>();
    // The root takes over the window system; the plain pointer kept here is good only as long as
    // the root holds it.
    ZOffscreenWindowSystem* system = owned.get();
    root.SetWindowSystem(std::move(owned));
    auto window = std::make_unique<ZControl>(nullptr, ZString("window"));
    window->SetRoot(&root);
    window->SetBounds(0, 0, 160, 80);
    std::vector<ZTestBox*> boxes;
    for (int32_t i = 0; i < 64; ++i)
    {
        // The 64 cells form 4 rows of 16 and fill the 160 x 80 window without overlapping, so no
        // cell is painted on account of a neighbour. The colours differ, as the largest factor,
        // 63, carries no byte into the next.
        boxes.push_back(new ZTestBox(window.get(), "cell", ZColor(0xFF000000u | uint32_t(i * 0x030201))));
        boxes.back()->SetBounds((i % 16) * 10, (i / 16) * 20, 10, 20);
    }
    const uint64_t id = system->CreateWindowFor(*window, ZNativeWindowOptions{});
    system->ShowNativeWindow(id, true);
    system->AdvanceClock(25);
    // The first paint is over; the counts start from zero so that only the threads' invalidations
    // are seen.
    for (ZTestBox* box : boxes)
        box->paints = 0;

    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int32_t round = 0; round < 200; ++round)
                    for (int32_t i = t; i < 64; i += 8)
                        if (round % 2 == 0)
                            boxes[size_t(i)]->Invalidate();
                        else
                            root.DeferInvalidation(boxes[size_t(i)]);
            });
    // The GUI thread ticks meanwhile.
    for (int32_t i = 0; i < 20; ++i)
        system->AdvanceClock(25);
    // After the join no invalidation can come in, so one more tick has to paint whatever is left.
    // The number of paints depends on timing, hence at least one and no exact count.
    for (std::thread& thread : threads)
        thread.join();
    system->AdvanceClock(25);
    for (ZTestBox* box : boxes)
        EXPECT_GE(box->paints, 1);
    EXPECT_GT(system->GetWakeCount(), 0);
    for (ZTestBox* box : boxes)
        box->paints = 0;
    // A further tick paints nothing, so no request was left behind either.
    system->AdvanceClock(25);
    for (ZTestBox* box : boxes)
        EXPECT_EQ(box->paints, 0);
    // The window goes before the root it was given, and Release ends what Acquire began.
    window.reset();
    ZWindows::Release();
}

TEST_F(GuiPaintTest, ShowingFromAnotherThreadWaitsForTheTick)
{
    std::vector<std::string> log;
    ZControl& window = MakeWindow(100, 70);
    const Scene s = Build(window, &log);
    const uint64_t id = Open(window);
    Tick();
    std::thread other([&] { s.blue->ShowFromAnyThread(false); });
    other.join();
    // The thread has finished, but its call only left a request; the control changes on the tick,
    // on the GUI thread.
    EXPECT_TRUE(s.blue->IsVisible());
    Tick();
    EXPECT_FALSE(s.blue->IsVisible());
    EXPECT_EQ(At(*system_->GetScreen(id), 45, 35), kRed.GetARGB());
}

TEST_F(GuiPaintTest, ACollapsedControlKeepsItsCollapsedSizeAndPaintsOnlyItsChildren)
{
    std::vector<std::string> log;
    ZControl& window = MakeWindow(100, 70);
    const Scene s = Build(window, &log);
    s.blue->SetCollapsed(true, 20, 10);
    // The width stays 40 and only the height shrinks to 10, so blue now covers y 20 to 29 and the
    // point (40, 35) shows red.
    EXPECT_EQ(s.blue->GetEffectiveWidth(), 40);
    EXPECT_EQ(s.blue->GetEffectiveHeight(), 10);
    const uint64_t id = Open(window);
    Tick();
    // Blue's own paint is left out; red shows where blue's full height would have been.
    EXPECT_EQ(std::count(log.begin(), log.end(), "paint blue"), 0);
    EXPECT_EQ(At(*system_->GetScreen(id), 40, 35), kRed.GetARGB());
}
