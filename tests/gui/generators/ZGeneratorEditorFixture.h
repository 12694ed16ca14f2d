#pragma once
// The signal generator editor in an offscreen window painted by the built-in style, opened and painted.
#include "library/gui/generators/ZSignalGeneratorEditor.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

namespace generatorview
{
class GeneratorEditorFixture : public controltest::StyledControlFixture
{
protected:
    ZSignalGeneratorEditor& Open()
    {
        ZControl& window = MakeStyledWindow(640, 420);
        window.AddLayout<ZOverlayLayout>(true);
        editor_ = new ZSignalGeneratorEditor(&window);
        window.GetLayouts().back()->Add(*editor_);
        OpenStyled(window);
        Repaint();
        return *editor_;
    }
    void Repaint()
    {
        editor_->Invalidate();
        Tick();
    }

    ZSignalGeneratorEditor* editor_ = nullptr;
};
}  // namespace generatorview
