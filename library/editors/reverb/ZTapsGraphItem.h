#pragma once
// ZTapsGraphItem: an early-reflection generator's taps on its graph, one point per tap, the time (0 .. 1 of the
// generator's length) across and the level (-1 .. 1) up, each drawn as a stem from the zero line like an impulse
// response. Points 0 .. 63 are the first tap set, 64 .. 127 the second; the generator's visibility flags say which
// taps are in use. The user presses, drags (Ctrl fine, Shift only the level, Alt only the time), rubber-band
// selects and moves several taps at once; every drag is one gesture per parameter the host sees. GUI thread only.

#include "library/editors/reverb/ZPointGraphItem.h"
#include "library/modules/reverb/ZEarlyReflections.h"

#include <memory>

class ZScale;

class ZTapsGraphItem : public ZPointGraphItem, public ZTapsGraphView
{
public:
    static constexpr uint32_t kFirstSetColor = 0xFF000080;
    static constexpr uint32_t kSecondSetColor = 0xFF008000;

    ZTapsGraphItem();
    ~ZTapsGraphItem() override;

    // The editor's axes for the taps: the time of the item's span across (rebuilt when the span changes), the level
    // in percent up, and the same texts for the values the editor shows. The scales are the item's.
    void SetUpAxes(ZGraphEditorControl& editor);

    // Binds the 128 points to the generator's tap times and levels (null: none).
    void Bind(ZEarlyReflections* generator);
    ZEarlyReflections* GetGenerator() const { return generator_; }

    // ZTapsGraphView
    void SetTimeSpan(double startSeconds, double endSeconds) override;
    void Invalidate() override;
    double GetTimeSpanStart() const { return spanStart_; }
    double GetTimeSpanEnd() const { return spanEnd_; }

protected:
    bool IsPointVisible(int32_t index) const override;
    // The stem from the point to the zero line.
    void DrawPointMark(ZDrawer& drawer, const Point& point, ZPoint pixel, ZColor color) override;

private:
    ZEarlyReflections* generator_ = nullptr;
    double spanStart_ = 0.0;
    double spanEnd_ = 1.0;
    std::unique_ptr<ZScale> timeScale_;
    std::unique_ptr<ZScale> levelScale_;
};
