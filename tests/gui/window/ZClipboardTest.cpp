// The clipboard's text, data and XML forms over the memory store (the X11 selection has its own test beside the
// window tests).
#include "library/gui/window/ZClipboard.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace clipboard_test
{
class ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override { previous_ = ZClipboard::SetStore(&store_); }
    void TearDown() override { ZClipboard::SetStore(previous_); }
    void PutBytes(int32_t format, const void* bytes, size_t size)
    {
        ZBuffer buffer{int64_t(size)};
        std::memcpy(buffer.GetData(), bytes, size);
        ZClipboard::SetData(format, std::move(buffer));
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

    ZMemoryClipboardStore store_;
    ZClipboardStore* previous_ = nullptr;
};

TEST_F(ClipboardTest, TextComesBackCleanedFromEitherTextFormat)
{
    ZClipboard::SetText(ZString(u"caf\u00e9 \u266b"));
    EXPECT_EQ(ZClipboard::GetText().ToUTF8String(), "caf\xc3\xa9 \xe2\x99\xab");

    // Windows line breaks give two line feeds; control characters other than tab and line feed go.
    ZClipboard::SetText(ZString(u"a\r\nb\tc\x01"
                                u"d"));
    EXPECT_EQ(ZClipboard::GetText().ToUTF8String(), "a\n\nb\tcd");

    // Only 8-bit text: each byte is the character of its code, up to the first zero.
    const char latin[] = "gr\xfc\xdf\0tail";
    PutBytes(kClipboardFormatText, latin, sizeof(latin));
    EXPECT_FALSE(store_.Has(kClipboardFormatUnicodeText));
    EXPECT_EQ(ZClipboard::GetText().ToUTF8String(), "gr\xc3\xbc\xc3\x9f");
}

TEST_F(ClipboardTest, EmptyDataLeavesTheClipboardAndMissingDataIsAClearError)
{
    ZClipboard::SetText(ZString("kept"));
    const int32_t puts = store_.GetPutCount();
    ZClipboard::SetData(kClipboardFormatUnicodeText, ZBuffer());
    EXPECT_EQ(store_.GetPutCount(), puts);
    EXPECT_EQ(ZClipboard::GetText().ToUTF8String(), "kept");

    ZBuffer out;
    EXPECT_EQ(MessageOf([&] { ZClipboard::GetData(42, out); }), "No data present in clipboard. ");
    ZMemoryClipboardStore empty;
    ZClipboard::SetStore(&empty);
    EXPECT_EQ(MessageOf([&] { ZClipboard::GetText(); }), "No data present in clipboard. ");
}

TEST_F(ClipboardTest, TreesRoundTripInTextAndBinaryFormAndBadTextFails)
{
    for (const bool binary : {false, true})
    {
        ZXMLNode tree(ZString(u"Pr\u00e9set"));
        tree.SetAttribute(ZXMLKey(ZString(u"n\u00e4me")), ZVariant(ZString(u"\u00c5 value")));
        ZXMLNode& child = tree.AppendChild(ZString("Band"));
        child.SetAttribute(ZXMLKey("gain"), ZVariant(int32_t(-6)));
        ZClipboard::CopyXML(tree, binary);
        const ZString text = ZClipboard::GetText();
        EXPECT_EQ(text.Length() > 0 && text.At(0) == u'$', binary);
        ZXMLNode pasted;
        ZClipboard::PasteXML(pasted);
        EXPECT_EQ(pasted.Compare(tree), 0) << (binary ? "binary" : "text");
        EXPECT_EQ(pasted.GetName().ToUTF8String(), "Pr\xc3\xa9set");
    }

    // XML typed by the user loads too.
    ZClipboard::SetText(ZString("<Root a=\"1\"><Child/></Root>"));
    ZXMLNode typed;
    ZClipboard::PasteXML(typed);
    EXPECT_EQ(typed.GetName().ToUTF8String(), "Root");
    EXPECT_EQ(typed.GetChildCount(), 1);

    // Text that is no document fails with the loader's message; an empty text clears the tree.
    ZClipboard::SetText(ZString("just some words"));
    EXPECT_EQ(MessageOf([&] { ZClipboard::PasteXML(typed); }), "The data is not a document in a known form.");
    ZClipboard::SetText(ZString(""));
    ZClipboard::PasteXML(typed);
    EXPECT_EQ(typed.GetChildCount(), 0);
    EXPECT_EQ(typed.GetAttributeCount(), 0);
}
}  // namespace clipboard_test
