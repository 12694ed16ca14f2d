#pragma once
// An envelope of four points at most in an editing graph that fills an offscreen window painted by the built-in
// style: what the envelope item's and the envelope menu's tests edit.
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <initializer_list>
#include <utility>

namespace graphstest
{
class EnvelopeEditingFixture : public controls_test::StyledFixture
{
protected:
    // The points (x, y) in order, then the editor in a window of the size, opened.
    void OpenEditor(std::initializer_list<std::pair<double, double>> points, int32_t widthPx, int32_t heightPx)
    {
        for (const auto& [x, y] : points)
            envelope_.AddPoint(new ZEnvelopePoint(x, y, 0.0));
        envelope_.Update();
        ZControl& window = StyledWindow(widthPx, heightPx);
        window.AddLayout<ZOverlayLayout>(true);
        editor_ = new ZGraphEditorControl(&window, controls_test::Text("graph"));
        window.GetLayouts().back()->Add(*editor_);
        item_.SetEnvelope(envelope_, false);
        editor_->AddItem(item_, true);
        id_ = OpenStyled(window);
        editor_->Layout();
    }

    ZEnvelope envelope_;
    ZEnvelopeGraphItem item_;
    ZGraphEditorControl* editor_ = nullptr;
    uint64_t id_ = 0;
};
}  // namespace graphstest
