/*
 * Carries raw bytes, text and XML trees to and from a replaceable clipboard store. On the way out
 * a tree becomes text, the text becomes UTF-16 bytes, and SetData hands them to the store's Put;
 * on the way in PasteXML goes through GetText and ReadClipboardFormat to the store's Get. The
 * stores only report a Result and a reason, and the functions here turn a failure into a
 * ZException. Which store is used hangs on one pointer shared by the process, and while it is null
 * a static store in memory serves.
 */
#include "library/gui/window/ZClipboard.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/io/xml/ZXMLWriter.h"

#include <algorithm>
#include <cstring>

namespace
{
// Borrowed, not owned: SetStore hands back the old pointer and deletes nothing, so a store has to
// be taken out before it is destroyed.
ZClipboardStore* clipboardStore = nullptr;

ZMemoryClipboardStore& ProcessClipboardStore()
{
    static ZMemoryClipboardStore store;
    return store;
}

[[noreturn]] void ThrowClipboardError(const char* fixedText, const ZString& reason)
{
    ZString message = ZString::FromCString(fixedText);
    message += reason;
    throw ZException(message);
}
}  // namespace

ZClipboardStore::Result ZMemoryClipboardStore::Put(int32_t format, const uint8_t* bytes, int64_t size, ZString&)
{
    // Clearing the whole map keeps one format at a time: after a Put of format 13 and then of
    // format 1, a Get of 13 answers NoData.
    data_.clear();
    data_[format].assign(bytes, bytes + size);
    ++puts_;
    return Result::Ok;
}

ZClipboardStore::Result ZMemoryClipboardStore::Get(int32_t format, ZBuffer& bytes, ZString&)
{
    const auto found = data_.find(format);
    if (found == data_.end())
        return Result::NoData;
    bytes.Resize(int64_t(found->second.size()));
    // An empty vector may return a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!found->second.empty())
        std::memcpy(bytes.GetData(), found->second.data(), found->second.size());
    return Result::Ok;
}

ZClipboardStore* ZClipboard::SetStore(ZClipboardStore* store)
{
    ZClipboardStore* previous = clipboardStore;
    clipboardStore = store;
    return previous;
}

ZClipboardStore& ZClipboard::GetStore()
{
    return clipboardStore != nullptr ? *clipboardStore : static_cast<ZClipboardStore&>(ProcessClipboardStore());
}

void ZClipboard::SetData(int32_t format, ZBuffer buffer)
{
    // SetText does not end here even for an empty string, since its buffer still holds the two
    // bytes of the terminator; copying empty text therefore replaces the clipboard.
    if (buffer.GetSize() < 1)
        return;
    ZString reason;
    if (GetStore().Put(format, buffer.GetData(), buffer.GetSize(), reason) != ZClipboardStore::Result::Ok)
        ThrowClipboardError("Error opening system clipboard. ", reason);
}

namespace
{
// The store's read; throws as GetData says unless the caller takes the failure itself.
ZClipboardStore::Result ReadClipboardFormat(int32_t format, ZBuffer& buffer, bool throwing, ZString& reason)
{
    // Reading into a local buffer leaves the caller's buffer untouched when the store fails,
    // whatever the store wrote before that.
    ZBuffer read;
    const ZClipboardStore::Result result = ZClipboard::GetStore().Get(format, read, reason);
    if (result == ZClipboardStore::Result::Ok)
        buffer = std::move(read);
    else if (throwing && result == ZClipboardStore::Result::NoData)
        ThrowClipboardError("No data present in clipboard. ", reason);
    else if (throwing)
        ThrowClipboardError("Error accessing system clipboard. ", reason);
    return result;
}
}  // namespace

void ZClipboard::GetData(int32_t format, ZBuffer& buffer)
{
    ZString reason;
    ReadClipboardFormat(format, buffer, true, reason);
}

void ZClipboard::SetText(const ZString& text)
{
    const ZBuffer wide = text.ToWide(true);
    // Room for the text and its terminating zero: "abc" takes (3 + 1) * 2 = 8 bytes. The smaller
    // of the two sizes bounds the copy, so neither buffer is overrun if they differ.
    ZBuffer copy(int64_t(text.Length() + 1) * 2);
    std::memcpy(copy.GetData(), wide.GetData(), size_t(std::min(copy.GetSize(), wide.GetSize())));
    SetData(kClipboardFormatUnicodeText, std::move(copy));
}

ZString ZClipboard::GetText()
{
    ZString text;
    ZBuffer buffer;
    ZString reason;
    // Read without throwing, because a missing Unicode format is no failure yet: it leads to the
    // 8-bit text below.
    const ZClipboardStore::Result unicode = ReadClipboardFormat(kClipboardFormatUnicodeText, buffer, false, reason);
    // A clipboard that cannot be reached fails at once: asking it again for 8-bit text would only wait again.
    if (unicode == ZClipboardStore::Result::Unavailable)
        ThrowClipboardError("Error accessing system clipboard. ", reason);
    if (unicode == ZClipboardStore::Result::Ok)
    {
        // Whole units only, so 7 bytes give 3 units and the odd last byte is dropped.
        const int64_t units = buffer.GetSize() / 2;
        std::u16string wide(size_t(units), u'\0');
        if (units > 0)
            std::memcpy(wide.data(), buffer.GetData(), size_t(units) * 2);
        // The text ends at the first zero, and bytes behind it are ignored; with no zero the whole
        // buffer is text.
        const size_t end = wide.find(u'\0');
        text = ZString(wide.data(), int32_t(end == std::u16string::npos ? wide.size() : end));
    }
    else
    {
        // The last format tried, so this read throws: with neither format present the caller gets
        // the "No data present" error.
        ReadClipboardFormat(kClipboardFormatText, buffer, true, reason);
        const char* bytes = reinterpret_cast<const char*>(buffer.GetData());
        const int64_t size = buffer.GetSize();
        int64_t length = 0;
        while (length < size && bytes[length] != 0)
            ++length;
        // Each byte is the character of the same code.
        for (int64_t i = 0; i < length; ++i)
            text += char16_t(uint8_t(bytes[i]));
    }
    // Has to run before the control characters go, or a lone carriage return would be removed and
    // the two lines around it joined.
    text.ReplaceChar(u'\r', u'\n');
    text.RemoveControlChars();
    return text;
}

void ZClipboard::CopyXML(const ZXMLNode& tree, bool binary)
{
    ZString text;
    if (binary)
        text = ZXMLDocument::SaveToBinaryText(tree);
    else
    {
        ZMemoryStream stream;
        SaveXMLDocumentText(tree, stream, false, false);
        text = DecodeUTF8Text(stream.GetData(), stream.GetSize());
        text.RemoveControlChars();
    }
    SetText(text);
}

void ZClipboard::PasteXML(ZXMLNode& tree)
{
    // Read before the tree is touched: if the clipboard fails, the exception leaves the tree as it
    // was.
    const ZString text = GetText();
    if (text.Length() == 0)
    {
        tree.Clear();
        return;
    }
    const ZBuffer utf8 = text.ToUTF8(false);
    ZMemoryStream stream;
    stream.Write(utf8.GetData(), utf8.GetSize());
    // Writing leaves the position at the end of the stream, where the loader would find nothing to
    // read.
    stream.Seek(0, ZStream::kSeekStart);
    ZXMLDocument::Load(tree, stream);
}
