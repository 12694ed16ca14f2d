// Window state: positions and unscaled sizes in the XML form, the work-area fit, maximised windows, named
// sub-controls, preset states that never move the window, and the state file written at close and read at the
// next open, with damaged files ignored.
#include "library/gui/runtime/ZWindowState.h"

#include "library/core/streams/ZMemoryStream.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <fstream>

using namespace gui_test;

namespace window_state_test
{
std::string Attr(const ZXMLNode& node, const char* name)
{
    return node.GetAttributeText(ZXMLKey(ZString::FromCString(name)), ZString("(absent)")).ToUTF8String();
}

class SubStateBox : public ZTestBox
{
public:
    using ZTestBox::ZTestBox;
    void StoreSubControlState() override { ++missing; }
    int32_t missing = 0;
};

TEST(WindowStateText, WritesCommaPairsAndReadsCommaOrSemicolon)
{
    EXPECT_EQ(ZWindowState({100, -200}).GetText().ToUTF8String(), "100,-200");
    struct Case
    {
        const char* text;
        int32_t x, y;
    };
    const Case cases[] = {{"100,200", 100, 200},
                          {"100;200", 100, 200},
                          {" 7 , 8", 7, 8},
                          {"12", 12, 0},
                          {"12,", 12, 0},
                          {"abc", 0, 0},
                          {"", 0, 0},
                          {"-5;x", -5, 0},
                          {"99999999999999999999,3", 1000000, 3}};
    for (const Case& c : cases)
    {
        const auto [x, y] = ZWindowState::Parse(ZString::FromCString(c.text));
        EXPECT_EQ(x, c.x) << c.text;
        EXPECT_EQ(y, c.y) << c.text;
    }
}

class WindowStateTest : public ZGuiFixture
{
protected:
    ZControl& StateWindow(const char* name)
    {
        ZControl& window = MakeWindow(800, 600);
        window.SetName(ZString::FromCString(name));
        ZWindowStateOptions& o = window.GetWindowStateOptions();
        o.saveWindowPos = true;
        o.saveWindowSize = true;
        o.maximizeButton = true;
        window.SetBounds(100, 200, 800, 600);
        return window;
    }
};

TEST_F(WindowStateTest, SizesAreStoredUnscaledAndLoadedUnderTheNewScale)
{
    ZControl& window = StateWindow("scaled");
    window.GetWindowStateOptions().scale = 2.0;
    ZXMLNode state(ZString("ControlState"));
    EXPECT_TRUE(window.StoreWindowState(state));
    EXPECT_EQ(Attr(state, "WindowPos"), "100,200");
    EXPECT_EQ(Attr(state, "WindowSize"), "400,300");
    EXPECT_EQ(Attr(state, "maximized"), "(absent)");

    ZControl& other = StateWindow("other");
    other.SetBounds(0, 0, 10, 10);
    other.GetWindowStateOptions().scale = 1.5;
    other.LoadWindowState(state);
    EXPECT_EQ(other.GetX(), 100);
    EXPECT_EQ(other.GetY(), 200);
    EXPECT_EQ(other.GetWidth(), 600);
    EXPECT_EQ(other.GetHeight(), 450);
    EXPECT_TRUE(other.GetWindowStateOptions().stateApplied);
}

TEST_F(WindowStateTest, RectanglesAreFittedIntoTheWorkArea)
{
    system_->SetWorkArea(ZRect{0, 0, 999, 699});
    struct Case
    {
        const char* pos;
        const char* size;
        int32_t x, y, w, h;
    };
    const Case cases[] = {
        {"900,650", "300,200", 700, 500, 300, 200},  // moved left and up to fit
        {"-50,10", "2000,100", 0, 10, 1000, 100},  // wider than the area: left edge at the area's, area's width
        {"10,20", "300,200", 10, 20, 300, 200},
    };
    for (const Case& c : cases)
    {
        ZControl& window = StateWindow("fit");
        ZXMLNode state(ZString("ControlState"));
        state.SetAttribute(ZXMLKey("WindowPos"), ZVariant(ZString::FromCString(c.pos)));
        state.SetAttribute(ZXMLKey("WindowSize"), ZVariant(ZString::FromCString(c.size)));
        window.LoadWindowState(state);
        EXPECT_EQ(window.GetX(), c.x) << c.pos;
        EXPECT_EQ(window.GetY(), c.y) << c.pos;
        EXPECT_EQ(window.GetWidth(), c.w) << c.pos;
        EXPECT_EQ(window.GetHeight(), c.h) << c.pos;
    }
}

// A window that saves its size but not its place (an editor embedded in a host's window, whose place the host
// owns) gets its size back where it stands, kept to the work area's size, and is not moved.
TEST_F(WindowStateTest, ASizeSavedWithoutAPlaceComesBackWhereTheWindowStands)
{
    system_->SetWorkArea(ZRect{0, 0, 999, 699});
    const struct
    {
        const char* size;
        int32_t w, h;
    } cases[] = {{"300,200", 300, 200}, {"5000,4000", 1000, 700}, {"950,100", 950, 100}};
    for (const auto& c : cases)
    {
        ZControl& window = StateWindow("embedded");
        window.GetWindowStateOptions().saveWindowPos = false;
        ZXMLNode saved(ZString("ControlState"));
        window.StoreWindowState(saved);
        EXPECT_EQ(Attr(saved, "WindowSize"), "800,600");
        EXPECT_EQ(Attr(saved, "WindowPos"), "(absent)");
        ZXMLNode state(ZString("ControlState"));
        state.SetAttribute(ZXMLKey("WindowSize"), ZVariant(ZString::FromCString(c.size)));
        window.LoadWindowState(state);
        EXPECT_EQ(window.GetX(), 100) << c.size;
        EXPECT_EQ(window.GetY(), 200) << c.size;
        EXPECT_EQ(window.GetWidth(), c.w) << c.size;
        EXPECT_EQ(window.GetHeight(), c.h) << c.size;
        EXPECT_TRUE(window.GetWindowStateOptions().stateApplied);
    }
    // A window that saves neither keeps its size.
    ZControl& plain = StateWindow("plain");
    plain.GetWindowStateOptions().saveWindowPos = false;
    plain.GetWindowStateOptions().saveWindowSize = false;
    ZXMLNode state(ZString("ControlState"));
    state.SetAttribute(ZXMLKey("WindowSize"), ZVariant(ZString("300,200")));
    plain.LoadWindowState(state);
    EXPECT_EQ(plain.GetWidth(), 800);
}

TEST_F(WindowStateTest, MaximisedStateRestoresOnlyOnResizableWindowsWithAMaximizeButton)
{
    system_->SetWorkArea(ZRect{0, 0, 1279, 719});
    ZControl& window = StateWindow("max");
    const uint64_t id = Open(window);
    system_->MaximizeWindow(id);
    ZXMLNode state(ZString("ControlState"));
    window.StoreWindowState(state);
    EXPECT_EQ(Attr(state, "maximized"), "1");
    state.SetAttribute(ZXMLKey("WindowPos"), ZVariant(ZString("30,40")));
    state.SetAttribute(ZXMLKey("WindowSize"), ZVariant(ZString("300,200")));

    ZControl& again = StateWindow("max2");
    const uint64_t againId = Open(again);
    again.LoadWindowState(state);
    EXPECT_TRUE(system_->IsMaximized(againId));
    EXPECT_EQ(again.GetWidth(), 1280);

    ZControl& fixed = StateWindow("fixed");
    fixed.GetWindowStateOptions().resizableY = false;
    const uint64_t fixedId = Open(fixed);
    fixed.LoadWindowState(state);
    EXPECT_FALSE(system_->IsMaximized(fixedId));
    EXPECT_EQ(fixed.GetX(), 30);
    EXPECT_EQ(fixed.GetWidth(), 300);
}

TEST_F(WindowStateTest, NamedSubControlsAndBindingsTravelAndPresetsNeverMoveTheWindow)
{
    ZControl& window = StateWindow("panels");
    window.GetWindowStateOptions().saveSubControlState = true;
    bool expanded = true;
    window.GetWindowStateOptions().bindings.push_back(ZStateBinding{ZString("Expanded"), &expanded});
    auto* named = new SubStateBox(&window, "Graph", ZColor(0xFF000000u));
    named->GetWindowStateOptions().enableSaveState = true;
    named->GetWindowStateOptions().collapsable = true;
    named->SetCollapsed(true, 50, 12);
    auto* unnamed = new SubStateBox(&window, "", ZColor(0xFF000000u));
    unnamed->GetWindowStateOptions().enableSaveState = true;
    unnamed->GetWindowStateOptions().collapsable = true;

    ZXMLNode state(ZString("ControlState"));
    window.StoreWindowState(state);
    EXPECT_EQ(Attr(state, "Expanded"), "1");
    ASSERT_EQ(state.GetChildCount(), 1);  // the unnamed child takes no part
    ZXMLNode* graph = state.FindSubItem(ZString("Graph"));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(Attr(*graph, "collapsed"), "1");

    expanded = false;
    named->SetCollapsed(false, 50, 12);
    window.LoadWindowState(state);
    EXPECT_TRUE(expanded);
    EXPECT_TRUE(named->IsCollapsed());
    EXPECT_EQ(unnamed->missing, 0);

    // A state without the child's element asks the child to keep its own state.
    ZXMLNode bare(ZString("ControlState"));
    window.LoadWindowState(bare);
    EXPECT_EQ(named->missing, 1);

    // A preset's state restores the sub-controls but not the window's place.
    ZXMLNode preset(ZString("preset"));
    window.StoreStateToXML(preset);
    ZXMLNode* stored = preset.FindSubItem(ZString("state"));
    ASSERT_NE(stored, nullptr);
    stored->SetAttribute(ZXMLKey("WindowPos"), ZVariant(ZString("5,6")));
    stored->SetAttribute(ZXMLKey("WindowSize"), ZVariant(ZString("50,60")));
    named->SetCollapsed(false, 50, 12);
    window.LoadStateFromXML(preset);
    EXPECT_EQ(window.GetX(), 100);
    EXPECT_EQ(window.GetWidth(), 800);
    EXPECT_TRUE(named->IsCollapsed());
    EXPECT_TRUE(window.GetWindowStateOptions().saveWindowPos);
}

TEST_F(WindowStateTest, TheStateFileIsWrittenAtCloseAndReadAtTheNextOpen)
{
    system_->SetWorkArea(ZRect{0, 0, 1919, 1079});
    {
        ZControl& window = StateWindow("Editor");
        window.GetWindowStateOptions().autoSaveState = true;
        Open(window);
        window.SetBounds(300, 150, 640, 480);
        system_->DestroyWindowFor(window);
        EXPECT_TRUE(IsExistingFile(window.GetWindowStateFileName()));
        EXPECT_NE(window.GetWindowStateFileName().ToUTF8String().find("Window_Editor.winstate"), std::string::npos);
    }
    ZControl& reopened = StateWindow("Editor");
    reopened.GetWindowStateOptions().autoSaveState = true;
    reopened.SetBounds(0, 0, 100, 100);
    Open(reopened);
    EXPECT_EQ(reopened.GetX(), 300);
    EXPECT_EQ(reopened.GetY(), 150);
    EXPECT_EQ(reopened.GetWidth(), 640);
    EXPECT_EQ(reopened.GetHeight(), 480);
    EXPECT_TRUE(reopened.GetWindowStateOptions().stateApplied);
}

TEST_F(WindowStateTest, DamagedOrForeignStateFilesAreIgnored)
{
    ZControl& probe = StateWindow("Damaged");
    const std::string path = probe.GetWindowStateFileName().ToUTF8String();
    // A real file cut short, random bytes, a foreign text and an empty file.
    ZControl& writer = StateWindow("Damaged");
    writer.SaveControlState();
    std::string whole;
    {
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 8u);
    const std::string contents[] = {whole.substr(0, whole.size() / 2), std::string("\x78\x9c\xff\x00garbage", 11),
                                    "not a document at all", ""};
    for (const std::string& content : contents)
    {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << content;
        }
        ZControl& window = StateWindow("Damaged");
        window.SetBounds(1, 2, 300, 200);
        EXPECT_FALSE(window.LoadWindowStateFile()) << content.size();
        EXPECT_EQ(window.GetX(), 1);
        EXPECT_EQ(window.GetWidth(), 300);
        EXPECT_FALSE(window.GetWindowStateOptions().stateApplied);
    }
    // A name with path characters stays one file in the data folder.
    ZControl& odd = StateWindow("../up/and:away");
    const std::string oddPath = odd.GetWindowStateFileName().ToUTF8String();
    EXPECT_NE(oddPath.find("Window_.._up_and_away.winstate"), std::string::npos) << oddPath;
    EXPECT_EQ(odd.SaveControlState(), 0);
}
TEST(WindowStateDescription, TheDescriptionKeysSetWhatTheStateCovers)
{
    const std::string text = R"(<window id="w" savewindowpos="1" savewindowsize="1" autosavestate="1"
        savesubcontrolstate="1" movetoscreencenter="1" collapsable="1">
  <control id="c" enablesavestate="1"/>
</window>)";
    ZXMLNode description;
    ZMemoryStream source;
    source.AttachMemory(const_cast<char*>(text.data()), int64_t(text.size()));
    ZXMLDocument::Load(description, source);
    ZControl window(nullptr, ZString("w"));
    window.LoadFromXML(description);
    const ZWindowStateOptions& o = window.GetWindowStateOptions();
    EXPECT_TRUE(o.saveWindowPos && o.saveWindowSize && o.autoSaveState && o.saveSubControlState &&
                o.moveToScreenCenter && o.collapsable);
    EXPECT_FALSE(o.enableSaveState);
    ASSERT_NE(window.FindChild(ZString("c")), nullptr);
    EXPECT_TRUE(window.FindChild(ZString("c"))->GetWindowStateOptions().enableSaveState);
}
}  // namespace window_state_test
