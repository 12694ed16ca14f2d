#pragma once
// The base of the suites that open a plug-in's editor on a private Xvfb as a DAW does: the display the editor
// opens its own connection on ($DISPLAY) and the pinned Roboto as the only face in the sandbox. Skipped, with the
// reason, where no Xvfb starts.
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZX11ServerTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport
{
class EditorDisplayTest : public X11ServerTest
{
protected:
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the editor tests: " << reason_;
        setenv("DISPLAY", server_->GetDisplayName().c_str(), 1);
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
    }
};
}  // namespace testsupport
