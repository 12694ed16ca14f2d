#pragma once
// An envelope of four points at most in an editing graph that fills an offscreen window painted by the built-in
// style: what the envelope item's and the envelope menu's tests edit.
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/graphs/ZGraphPictures.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <functional>

#include <initializer_list>
#include <utility>

namespace graphstest
{
class EnvelopeEditingFixture : public PictureFixture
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

    // Clicks the button of the menu (or window) through its click event; false when there is none.
    static bool ClickButton(ZControl& parent, const char* name)
    {
        auto* button = dynamic_cast<ZButton*>(parent.FindChild(controls_test::Text(name)));
        if (button == nullptr)
            return false;
        ZEvent32::PayloadType click{nullptr, button, {0, 0}};
        button->GetClickEvent().ExecuteImmediately(&click);
        return true;
    }
    // Clicks the button and, inside the modal run it starts, hands the open window of the type to inside, which
    // ends the run; false when no such window opened.
    template <class Window>
    bool RunFromButton(ZControl& parent, const char* name, const std::function<void(Window&)>& inside)
    {
        gui_test::ZTickScript script(*root_);
        bool shown = false;
        script.Add(
            [&]
            {
                for (ZControl* window : root_->GetOpenWindows())
                    if (auto* opened = dynamic_cast<Window*>(window))
                    {
                        shown = true;
                        inside(*opened);
                    }
            });
        return ClickButton(parent, name) && shown;
    }

    ZEnvelope envelope_;
    ZEnvelopeGraphItem item_;
    ZGraphEditorControl* editor_ = nullptr;
    uint64_t id_ = 0;
};
}  // namespace graphstest
