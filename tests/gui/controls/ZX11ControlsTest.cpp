// The controls in real X11 windows of a private Xvfb server, painted by the built-in style: a description of the
// value controls, scroll bars and edits in the software and the OpenGL drawers (AUROVANE_SCREENSHOT_DIR=<folder>
// writes both pictures to look at), and an edit typed into with XTest (ASCII and non-ASCII), selected with Shift
// and the mouse, copied to and pasted from another X client (xclip). Skipped, with the reason, when Xvfb cannot
// start (or, for the clipboard, when xclip is missing).
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/window/ZClipboard.h"
#include "tests/gui/controls/ZX11ControlsFixture.h"
#include "tests/support/ZTempFolder.h"

#include <fstream>

namespace
{
using namespace controls_x11;

const char* const kDescription = R"(<window>
  <vertical layoutspace="6">
    <control controltype="nobackground" layoutratioy="0"><horizontal layoutspace="6">
      <knob id="Decay" label="Decay" minclientsizex="90" minclientsizey="56"><value type="double" min="0" max="1" value="0.7"/></knob>
      <rotator id="Size" label="Size" minclientsizex="80" minclientsizey="56"><value type="double" min="0" max="1" value="0.25"/></rotator>
      <vtracker id="Mix" minclientsizex="30" minclientsizey="80"><value type="double" min="0" max="100" value="60"/></vtracker>
    </horizontal></control>
    <tracker id="Width" minclientsizey="22"><value type="double" min="0" max="1" value="0.4"/></tracker>
    <tracker id="Band" minclientsizey="22"><value type="int" min="0" max="100" value="20"/><maxvalue type="int" min="0" max="100" value="70"/></tracker>
    <control controltype="nobackground" layoutratioy="0"><horizontal layoutspace="6">
      <valuebutton id="Pre" minclientsizex="80" minclientsizey="20"><value type="int" min="0" max="500" value="120"/></valuebutton>
      <switcher id="Mode" minclientsizex="80" minclientsizey="20"><value type="int" min="0" max="4" value="2"/></switcher>
    </horizontal></control>
    <edit id="Name" text="Hall  large" minclientsizey="22"/>
    <multilineedit id="Notes" text="A long decay with a dark tail that keeps the room wide while the early reflections stay close." minclientsizey="60"/>
    <scrollbar id="HBar" vertical="0" mmax="99" pagesize="25" position="30" minclientsizey="14"/>
    <zoomer id="Zoom" vertical="0" mmax="10" pagesize="4" position="5" minclientsizey="14"/>
  </vertical>
</window>)";

TEST_F(X11ControlsTest, ADescriptionOfTheControlsShowsTheSamePictureInTheSoftwareAndOpenGLDrawers)
{
    constexpr int32_t kWidth = 360, kHeight = 400;
    OpenSystem(0);
    ZControl& soft = OpenDescribed(kDescription, kWidth, kHeight);
    ASSERT_EQ(system_->GetOpenGLDrawer(soft.GetNativeId()), nullptr);
    const ZBitmap software = Capture(soft.GetNativeId());
    ASSERT_EQ(software.GetWidth(), kWidth);
    SaveShot(software, "controls-software.png");
    // Every control of the description stands out of the window's background.
    for (const char* name : {"Decay", "Size", "Mix", "Width", "Band", "Pre", "Mode", "Name", "Notes", "HBar", "Zoom"})
    {
        ZControl* control = soft.FindChild(ZString(name));
        ASSERT_NE(control, nullptr) << name;
        const ZPoint o = control->GetOriginInWindow();
        int32_t differing = 0;
        for (int32_t y = 0; y < control->GetHeight(); ++y)
            for (int32_t x = 0; x < control->GetWidth(); ++x)
                differing += software.PixelAt(o.x + x, o.y + y) != software.PixelAt(2, 2);
        EXPECT_GT(differing, control->GetWidth() * control->GetHeight() / 20) << name;
    }
    Close();

    OpenSystem(1);
    ZControl& gl = OpenDescribed(kDescription, kWidth, kHeight);
    if (system_->GetOpenGLDrawer(gl.GetNativeId()) == nullptr)
        GTEST_SKIP() << "no GLX on this server: " << system_->GetLastGPUWarning().ToUTF8String();
    const ZBitmap opengl = Capture(gl.GetNativeId());
    SaveShot(opengl, "controls-opengl.png");
    // Smoothed GL edges and text against the software drawer's exact ones.
    EXPECT_LT(CountDiffering(software, opengl, 48), kWidth * kHeight / 25);
}

class X11EditTest : public X11ControlsTest
{
protected:
    ZEdit& OpenEdit()
    {
        OpenSystem(0);
        ZControl& window =
            OpenDescribed(R"(<window><top><edit id="Edit" minclientsizey="24"/></top></window>)", 300, 60);
        auto* edit = dynamic_cast<ZEdit*>(window.FindChild(ZString("Edit")));
        EXPECT_NE(edit, nullptr);
        // The window holds the input focus once the pointer is over it.
        const ZPoint p = ScreenPoint(*edit, 5, 5);
        host_.FakeMotion(p.x, p.y);
        EXPECT_TRUE(RunUntil([&] { return window.IsActiveWindow(); }));
        edit->SetFocus();
        return *edit;
    }
};

TEST_F(X11EditTest, TypedKeysSelectionsAndTheMouseReachTheEditThroughXTest)
{
    ZEdit& edit = OpenEdit();
    for (uint32_t keysym : {0x68u, 0x61u, 0x6Cu, 0x6Cu})  // "hall"
        Key(keysym);
    ASSERT_TRUE(RunUntil([&] { return edit.GetText().Length() == 4; }));
    EXPECT_EQ(edit.GetText().ToUTF8String(), "hall");
    // A non-ASCII letter through the input method's translation.
    ASSERT_TRUE(host_.BindSpareKeycode(kKeysymEacute));
    ASSERT_TRUE(host_.FakeKey(kKeysymEacute, true));
    host_.FakeKey(kKeysymEacute, false);
    ASSERT_TRUE(RunUntil([&] { return edit.GetText().Length() == 5; }));
    EXPECT_EQ(edit.GetText().ToU16String(), u"hall\u00e9");

    // Shift and Left twice select the last two characters.
    host_.FakeKey(kKeysymShift, true);
    Key(kKeysymLeft);
    Key(kKeysymLeft);
    host_.FakeKey(kKeysymShift, false);
    ASSERT_TRUE(RunUntil([&] { return edit.GetCursorPos() == 3; }));
    EXPECT_EQ(edit.GetSelectionAnchor(), 5);
    EXPECT_EQ(edit.GetSelectionEnd(), 3);

    // A drag from the start to the third character selects "hal".
    Key(kKeysymHome);
    ASSERT_TRUE(RunUntil([&] { return edit.GetCursorPos() == 0 && !edit.HasSelection(); }));
    const ZRect area = edit.GetTextRect(edit.GetClientRect());
    const int32_t third = edit.FindFont()->GetTextWidth(ZString("hal"));
    const ZPoint from = ScreenPoint(edit, area.left, area.top + 6);
    host_.FakeMotion(from.x, from.y);
    host_.FakeButton(1, true);
    host_.FakeMotion(from.x + third / 2, from.y);
    host_.FakeMotion(from.x + third + 1, from.y);
    host_.FakeButton(1, false);
    ASSERT_TRUE(RunUntil([&] { return edit.GetSelectionEnd() == 3; }));
    EXPECT_EQ(edit.GetSelectionAnchor(), 0);
    EXPECT_TRUE(RunUntilPainted(*window_));
    SaveShot(Capture(window_->GetNativeId()), "edit-selection.png");
}

TEST_F(X11EditTest, CopyAndPasteGoThroughTheClipboardToAndFromAnotherXClient)
{
    if (testsupport::RunTool({"xclip", "-version"}).exitCode == 127)
        GTEST_SKIP() << "xclip is not installed (scripts/setup test)";
    ZEdit& edit = OpenEdit();
    edit.SetText(ZString(u"Hall \u00e9 large"));
    edit.SetSelection(0, 6);
    WithKey(kKeysymControl, 0x63);  // Ctrl+C
    ASSERT_TRUE(RunUntil([&] { return &ZClipboard::GetStore() == &system_->GetClipboard(); }));
    system_->RunOnce(20);
    const testsupport::ToolRun out = RunServing(
        {"xclip", "-display", server_->GetDisplayName(), "-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
    ASSERT_TRUE(testsupport::Succeeded(out));
    EXPECT_EQ(out.output, "Hall \xc3\xa9");

    // The other client copies; our edit pastes it at the end.
    testsupport::TemporaryFolder folder;
    const std::string file = (folder.Path() / "copied.txt").string();
    std::ofstream(file) << "\xe2\x80\x93 d\xc3\xa9"
                           "cor";
    std::atomic<bool> served{false};
    std::thread other(
        [&]
        {
            testsupport::RunTool({"xclip", "-display", server_->GetDisplayName(), "-selection", "clipboard", "-i",
                                  "-quiet", "-loops", "2", file});
            served.store(true);
        });
    // The first request waits until the other client owns the selection; the edit's paste is the second.
    const bool owned = RunUntil(
        [&]
        {
            try
            {
                return ZClipboard::GetText() == ZString(u"\u2013 d\u00e9cor");
            }
            catch (const ZException&)
            {
                return false;
            }
        });
    EXPECT_TRUE(owned);
    edit.SetCursorPos(edit.GetText().Length());
    edit.SetSelection(edit.GetText().Length(), -1);
    WithKey(kKeysymControl, 0x76);  // Ctrl+V
    EXPECT_TRUE(RunUntil([&] { return edit.GetText().Length() > 12; }));
    EXPECT_EQ(edit.GetText().ToU16String(), u"Hall \u00e9 large\u2013 d\u00e9cor");
    RunUntil([&] { return served.load(); });
    if (!served.load())
        testsupport::RunTool({"xclip", "-display", server_->GetDisplayName(), "-selection", "clipboard", "-o"});
    other.join();
}
}  // namespace
