#pragma once
// The render host's editor steps as the editor tests script them, where their screens go, and the fixture of the
// editor sessions in a private Xvfb.
#include "tests/support/ZEditorDisplayTest.h"
#include "tools/host/ZEditorSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace editorsteps
{
inline ZEditorStep Step(ZEditorStep::Kind kind, int32_t x = 0, int32_t y = 0, int32_t dx = 0, int32_t dy = 0)
{
    ZEditorStep step;
    step.kind = kind;
    step.x = x;
    step.y = y;
    step.dx = dx;
    step.dy = dy;
    return step;
}

inline ZEditorStep Press(uint32_t keysym)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Press;
    step.keysym = keysym;
    return step;
}

// The text typed on the display's keyboard ("\r": Return, tapped).
inline ZEditorStep Type(const std::string& text)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Type;
    step.path = text;
    return step;
}

inline ZEditorStep Screen(const std::string& path)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Screen;
    step.path = path;
    return step;
}

// Until the display holds more top-level windows than before the steps by the count (a menu open: 1), 5 s at most.
inline ZEditorStep Settle(int32_t more)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Settle;
    step.dx = more;
    step.ms = 5000;
    return step;
}

inline ZEditorStep Wait(int32_t ms)
{
    ZEditorStep step;
    step.kind = ZEditorStep::Kind::Wait;
    step.ms = ms;
    return step;
}

constexpr uint32_t kKeyDown = 0xff54, kKeyReturn = 0xff0d, kKeyShift = 0xffe1, kKeyF1 = 0xffbe, kKeyEscape = 0xff1b,
                   kKeyTab = 0xff09;

// Where the screens of a test go: the folder the pictures are looked at in, else the temporary folder.
inline std::string ScreenPath(const std::string& name)
{
    const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR");
    const std::filesystem::path base =
        folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    return (base / (name + ".png")).string();
}

class EditorSessionTest : public testsupport::EditorDisplayTest
{
protected:
    ZEditorOptions Options() const
    {
        ZEditorOptions options;
        options.display = server_->GetDisplayName();
        options.openMs = 50;
        return options;
    }
};
}  // namespace editorsteps
