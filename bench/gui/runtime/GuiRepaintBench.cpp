// One GUI tick of a 1200 x 800 window holding 200 small controls: a tenth of them invalidated and repainted
// through the software drawer, beside the same tick when the whole window is repainted.
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
class Cell : public ZControl
{
public:
    Cell(ZControl* parent, ZColor color) : ZControl(parent, ZString("cell")), color_(color) {}
    void Paint(ZDrawer& drawer, const ZRect& clip) const override
    {
        drawer.FillRectangle(clip, color_, ZBlendMode::Copy);
        drawer.FillRoundRectangle(ZRect{4, 4, GetWidth() - 5, GetHeight() - 5}, 6, ZColor(0xC0E0E8F0u),
                                  ZBlendMode::AlphaBlend);
    }

private:
    ZColor color_;
};

struct Scene
{
    ZWindows* root = nullptr;
    ZOffscreenWindowSystem* system = nullptr;
    std::unique_ptr<ZControl> window;
    std::vector<Cell*> cells;

    Scene()
    {
        root = &ZWindows::Acquire();
        root->SetWindowSystem(std::make_unique<ZOffscreenWindowSystem>());
        system = static_cast<ZOffscreenWindowSystem*>(root->GetWindowSystem());
        window = std::make_unique<ZControl>(nullptr, ZString("window"));
        window->SetRoot(root);
        window->SetBounds(0, 0, 1200, 800);
        auto* background = new Cell(window.get(), ZColor(0xFF181C24u));
        background->SetBounds(0, 0, 1200, 800);
        // 20 columns by 10 rows of 56 x 72 controls.
        for (int32_t i = 0; i < 200; ++i)
        {
            cells.push_back(new Cell(background, ZColor(0xFF000000u | uint32_t(0x203040 + i * 0x010101))));
            cells.back()->SetBounds(4 + (i % 20) * 60, 4 + (i / 20) * 80, 56, 72);
        }
        const uint64_t id = system->CreateWindowFor(*window, ZNativeWindowOptions{});
        system->ShowNativeWindow(id, true);
        system->AdvanceClock(root->GetIntervalMs());
    }
    ~Scene()
    {
        window.reset();
        ZWindows::Release();
    }
};

void BM_PartialRepaint(benchmark::State& state)
{
    Scene scene;
    int32_t start = 0;
    // Every tenth cell, shifted by one each tick: scattered over the whole window.
    for (auto _ : state)
    {
        for (int32_t i = 0; i < 20; ++i)
            scene.cells[size_t((start + i * 10) % 200)]->Invalidate();
        start = (start + 1) % 10;
        scene.system->AdvanceClock(scene.root->GetIntervalMs());
    }
}
BENCHMARK(BM_PartialRepaint)->Unit(benchmark::kMicrosecond);

// The same tenth as one row: the dirty area is a union rectangle, so neighbours cost less than scattered cells.
void BM_PartialRepaintOneRow(benchmark::State& state)
{
    Scene scene;
    int32_t row = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < 20; ++i)
            scene.cells[size_t(row * 20 + i)]->Invalidate();
        row = (row + 1) % 10;
        scene.system->AdvanceClock(scene.root->GetIntervalMs());
    }
}
BENCHMARK(BM_PartialRepaintOneRow)->Unit(benchmark::kMicrosecond);

void BM_WholeRepaint(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        scene.window->Invalidate();
        scene.system->AdvanceClock(scene.root->GetIntervalMs());
    }
}
BENCHMARK(BM_WholeRepaint)->Unit(benchmark::kMicrosecond);
}  // namespace
