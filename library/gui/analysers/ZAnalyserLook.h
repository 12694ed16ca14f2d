#pragma once
// The look the analysers' controls paint with in a window that has no style (the skinned product editor): light
// text colours and Roboto faces sized for a plot's labels. Each control keeps one (its fonts go with it); a paint
// lends it to the drawer only while the drawer has no style of its own (ZAnalyserLook::Lend). GUI thread only.

#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/text/ZFont.h"

#include <array>

class ZDrawer;

class ZAnalyserLook final : public ZStyleQueries
{
public:
    // Hands the look to the drawer while it lives, unless the drawer has a style.
    class Lend
    {
    public:
        Lend(ZDrawer& drawer, ZAnalyserLook& look, const ZControl* control);
        ~Lend();
        Lend(const Lend&) = delete;
        Lend& operator=(const Lend&) = delete;

    private:
        ZDrawer& drawer_;
        bool lent_ = false;
    };

    ZAnalyserLook() = default;
    ZAnalyserLook(const ZAnalyserLook&) = delete;
    ZAnalyserLook& operator=(const ZAnalyserLook&) = delete;

    const ZAlphaMask* GetStdIcon(int32_t, const ZControl*, ZControlState) override { return nullptr; }
    const ZBitmap* GetStdBitmap(int32_t, const ZControl*, ZControlState) override { return nullptr; }
    const ZGlyphLayout* GetFont(ZFontSlot slot, const ZControl* control, ZControlState state) override;
    // 0 text, 1 curves and read-outs, 2 grid.
    ZColor GetColor(int32_t index, const ZControl* control, ZControlState state) override;
    ZColor GetContrastColor(ZColor color, const ZControl*, ZControlState) override { return color; }
    int32_t GetMetric(int32_t) override { return 0; }
    double ScaleX(double value) override { return value; }
    double ScaleY(double value) override { return value; }
    uint8_t GetTextShadowAlpha(const ZControl*) override { return 0; }

private:
    // Normal and the small and large slots by their pixel sizes.
    std::array<ZFont, 3> fonts_;
    bool fontsChosen_ = false;
};
