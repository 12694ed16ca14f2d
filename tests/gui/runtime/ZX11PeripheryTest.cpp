// Cursors and the clipboard on a private Xvfb server: X cursor ids of the standard and image cursors, and text and
// settings documents copied in one window system and pasted in another through the CLIPBOARD selection (two X
// connections, the owner's served by a second thread as another process would). Skipped when Xvfb cannot start.
#include "library/core/ZException.h"
#include "library/gui/window/ZClipboard.h"
#include "library/gui/window/x11/ZX11Clipboard.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "platform/x11/ZX11Connection.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"
#include "tests/gui/runtime/ZX11WindowTestSupport.h"
#include "tests/support/ZX11ServerTest.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace gui_test;

namespace x11_periphery_test
{
class X11PeripheryTest : public testsupport::X11ServerTest
{
protected:
    void SetUp() override
    {
        if (server_ == nullptr)
            GTEST_SKIP() << "no X server for the window tests: " << reason_;
        root_ = &ZWindows::Acquire();
        auto system = std::make_unique<ZX11WindowSystem>();
        std::string error;
        ASSERT_TRUE(system->Open(server_->GetDisplayName(), error)) << error;
        system_ = system.get();
        root_->SetWindowSystem(std::move(system));
        ASSERT_TRUE(other_.Open(server_->GetDisplayName(), error)) << error;
    }
    void TearDown() override
    {
        windows_.clear();
        if (root_ != nullptr)
            ZWindows::Release();
    }
    ZControl& MakeWindow(int32_t widthPx, int32_t heightPx)
    {
        windows_.push_back(std::make_unique<ZControl>(nullptr, ZString("window")));
        ZControl& window = *windows_.back();
        window.SetRoot(root_);
        window.SetBounds(0, 0, widthPx, heightPx);
        return window;
    }
    static std::string MessageOf(const std::function<void()>& body)
    {
        try
        {
            body();
        }
        catch (const ZException& e)
        {
            return e.GetMessage().ToUTF8String();
        }
        return "(no exception)";
    }

    ZWindows* root_ = nullptr;
    ZX11WindowSystem* system_ = nullptr;
    ZX11WindowSystem other_;  // a second editor: its own connection, not the root's
    std::vector<std::unique_ptr<ZControl>> windows_;
};

TEST_F(X11PeripheryTest, CursorsBecomeXCursorsOnTheWindow)
{
    ZControl& window = MakeWindow(120, 80);
    ZNativeWindowOptions options;
    const uint64_t id = system_->CreateWindowFor(window, options);
    platform::ZX11Connection& connection = system_->GetConnection();

    system_->SetCursorShape(id, nullptr, ZCursorKind::Text);
    const uint64_t text = connection.GetDefinedCursor(id);
    EXPECT_NE(text, 0u);
    system_->SetCursorShape(id, nullptr, ZCursorKind::Hand);
    const uint64_t hand = connection.GetDefinedCursor(id);
    EXPECT_NE(hand, 0u);
    EXPECT_NE(hand, text);
    system_->SetCursorShape(id, nullptr, ZCursorKind::Text);
    EXPECT_EQ(connection.GetDefinedCursor(id), text);  // made once per shape
    system_->SetCursorShape(id, nullptr, ZCursorKind::Hidden);
    EXPECT_EQ(connection.GetDefinedCursor(id), connection.GetHiddenCursor());
    system_->SetCursorShape(id, nullptr, ZCursorKind::Pin);  // the built-in picture
    EXPECT_NE(connection.GetDefinedCursor(id), 0u);
    // X has no pin: the picture a style hands with the kind becomes the Xcursor, made once.
    ZCursorImage pin;
    ZCursorImage::DecodeBuiltIn(ZCursorKind::Pin, pin.image, pin.hotX, pin.hotY);
    system_->SetCursorShape(id, &pin, ZCursorKind::Pin);
    const uint64_t pinCursor = connection.GetDefinedCursor(id);
    EXPECT_NE(pinCursor, 0u);
    EXPECT_NE(pin.FindAttached(ZCursorImage::kSystemCursorKey), nullptr);
    system_->SetCursorShape(id, nullptr, ZCursorKind::Text);
    system_->SetCursorShape(id, &pin, ZCursorKind::Pin);
    EXPECT_EQ(connection.GetDefinedCursor(id), pinCursor);

    ZCursorImage image;
    image.image.SetSize(16, 16);
    image.image.Fill(ZColor(0xFF40A0E0u));
    image.hotX = 8;
    image.hotY = 8;
    system_->SetCursorShape(id, &image, ZCursorKind(40));
    const uint64_t made = connection.GetDefinedCursor(id);
    EXPECT_NE(made, 0u);
    EXPECT_NE(image.FindAttached(ZCursorImage::kSystemCursorKey), nullptr);
    system_->SetCursorShape(id, nullptr, ZCursorKind::Arrow);
    system_->SetCursorShape(id, &image, ZCursorKind(40));
    EXPECT_EQ(connection.GetDefinedCursor(id), made);
    // The pointer moves to a point of the window and reads back there.
    system_->ShowNativeWindow(id, true);
    connection.Sync();
    EXPECT_TRUE(system_->SetCursorWindowPos(id, ZPoint{30, 20}));
    connection.Sync();
    EXPECT_EQ(system_->GetCursorWindowPos(id).x, 30);
    EXPECT_EQ(system_->GetCursorWindowPos(id).y, 20);
    connection.Sync();
    EXPECT_EQ(connection.TakeErrors(), 0);
    system_->DestroyWindowFor(window);
}

TEST_F(X11PeripheryTest, TextAndSettingsDocumentsTravelBetweenTwoConnections)
{
    ASSERT_EQ(&ZClipboard::GetStore(), static_cast<ZClipboardStore*>(&system_->GetClipboard()));
    // Copied in the root's editor.
    ZClipboard::SetText(ZString(u"Hall \u2013 large\r\nline two"));
    ZXMLNode settings(ZString("Aurovanesettings"));
    settings.SetAttribute(ZXMLKey("Decay"), ZVariant(ZString("2.5")));
    settings.AppendChild(ZString(u"Band\u00e9")).SetAttribute(ZXMLKey("gain"), ZVariant(int32_t(-3)));

    // Pasted in the other one, while the first serves its connection.
    ZClipboard::SetStore(&other_.GetClipboard());
    WhileServing(system_->GetConnection(),
                 [&] { EXPECT_EQ(ZClipboard::GetText().ToUTF8String(), "Hall \xe2\x80\x93 large\n\nline two"); });
    for (const bool binary : {false, true})
    {
        ZClipboard::SetStore(&system_->GetClipboard());
        ZClipboard::CopyXML(settings, binary);
        ZClipboard::SetStore(&other_.GetClipboard());
        ZXMLNode pasted;
        WhileServing(system_->GetConnection(), [&] { ZClipboard::PasteXML(pasted); });
        EXPECT_EQ(pasted.Compare(settings), 0) << (binary ? "binary" : "text");
    }

    // A large document (beyond the 256 KB of one X request without BIG-REQUESTS) arrives whole.
    ZXMLNode large(ZString("Aurovanesettings"));
    for (int32_t i = 0; i < 12000; ++i)
        large.AppendChild(ZString("Parameter"))
            .SetAttribute(ZXMLKey("value"), ZVariant(ZString::FromInteger(int64_t(i) * 7919)));
    ZClipboard::SetStore(&system_->GetClipboard());
    ZClipboard::CopyXML(large, false);
    ZClipboard::SetStore(&other_.GetClipboard());
    ZXMLNode pastedLarge;
    WhileServing(system_->GetConnection(), [&] { ZClipboard::PasteXML(pastedLarge); });
    EXPECT_EQ(pastedLarge.Compare(large), 0);

    // And back: the other editor copies, the root's editor reads it (now the other one serves).
    ZClipboard::SetText(ZString("from the other"));
    ZClipboard::SetStore(&system_->GetClipboard());
    WhileServing(other_.GetConnection(), [&] { EXPECT_EQ(ZClipboard::GetText().ToUTF8String(), "from the other"); });
    EXPECT_FALSE(system_->GetConnection().OwnsClipboard());
    EXPECT_TRUE(other_.GetConnection().OwnsClipboard());

    // An owner that never answers costs the reader one bounded wait.
    EXPECT_EQ(MessageOf([&] { ZClipboard::GetText(); }),
              "Error accessing system clipboard. The owner of the clipboard did not answer in time.");

    // An owner that goes away takes only its copy with it.
    other_.GetConnection().Close();
    EXPECT_EQ(MessageOf([&] { ZClipboard::GetText(); }), "No data present in clipboard. Nothing was copied.");
    ZClipboard::SetText(ZString("again"));
    EXPECT_EQ(ZClipboard::GetText().ToUTF8String(), "again");
}
}  // namespace x11_periphery_test
