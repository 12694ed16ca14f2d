/*
 * Translates clipboard data between the program's numeric formats and the named targets of an X
 * selection. Put turns the bytes into a list of target names with their data and hands the list to
 * the connection; Get asks for a single target, waits for the owner's answer and rebuilds the
 * layout that readers of the format expect. Both directions must use the same target name for a
 * format, or data put here could not be read back.
 */
#include "library/gui/window/x11/ZX11Clipboard.h"

#include "library/core/strings/ZBinaryText.h"
#include "platform/x11/ZX11Connection.h"

#include <cstring>
#include <string>

namespace
{
// A format without a fixed name gets one built from its number, so format 700 ends in "_700" and
// two such formats never share a target.
std::string X11TargetOfFormat(int32_t format)
{
    switch (format)
    {
    case kClipboardFormatUnicodeText:
        return "UTF8_STRING";
    case kClipboardFormatText:
        return "STRING";
    default:
        return "AUROVANE_FORMAT_" + std::to_string(format);
    }
}

const char* X11SelectionReason(platform::ZX11SelectionResult result)
{
    switch (result)
    {
    case platform::ZX11SelectionResult::NoOwner:
        return "Nothing was copied.";
    case platform::ZX11SelectionResult::Refused:
        return "The owner of the clipboard has no data of this kind.";
    case platform::ZX11SelectionResult::TimedOut:
        return "The owner of the clipboard did not answer in time.";
    case platform::ZX11SelectionResult::TooLarge:
        return "The clipboard's data is too large.";
    case platform::ZX11SelectionResult::Failed:
        return "The connection to the X server is closed.";
    case platform::ZX11SelectionResult::Ok:
        break;
    }
    return "";
}
}  // namespace

ZClipboardStore::Result ZX11Clipboard::Put(int32_t format, const uint8_t* bytes, int64_t size, ZString& reason)
{
    std::string data(reinterpret_cast<const char*>(bytes), size_t(size));
    std::vector<std::pair<std::string, std::string>> targets;
    if (format == kClipboardFormatUnicodeText)
    {
        // UTF-16 up to its terminating zero, offered as UTF-8 under the names text clients ask for.
        std::u16string wide(size_t(size / 2), u'\0');
        if (!wide.empty())
            std::memcpy(wide.data(), bytes, wide.size() * 2);
        // Text ends at the first zero even when the buffer goes on: six bytes holding 'A', 'B', 0
        // give three units, end is 2 and two bytes of UTF-8 are offered. Without a zero the whole
        // buffer counts.
        const size_t end = wide.find(u'\0');
        const ZString text(wide.data(), int32_t(end == std::u16string::npos ? wide.size() : end));
        data = text.ToUTF8String();
        targets.emplace_back("UTF8_STRING", data);
        targets.emplace_back("text/plain;charset=utf-8", data);
    }
    else
        targets.emplace_back(X11TargetOfFormat(format), data);
    if (!connection_.SetClipboard(targets))
    {
        reason = ZString::FromCString("The X server did not give the clipboard.");
        return Result::Unavailable;
    }
    return Result::Ok;
}

ZClipboardStore::Result ZX11Clipboard::Get(int32_t format, ZBuffer& bytes, ZString& reason)
{
    std::string data;
    const platform::ZX11SelectionResult result =
        connection_.ReadClipboard(X11TargetOfFormat(format), data, kReadTimeoutMs);
    if (result != platform::ZX11SelectionResult::Ok)
    {
        reason = ZString::FromCString(X11SelectionReason(result));
        // A lost connection or a silent owner says nothing about the contents, so it is kept apart
        // from an answer that there is nothing usable.
        return result == platform::ZX11SelectionResult::Failed || result == platform::ZX11SelectionResult::TimedOut
                   ? Result::Unavailable
                   : Result::NoData;
    }
    if (format == kClipboardFormatUnicodeText)
    {
        const ZString text = DecodeUTF8Text(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()));
        const ZBuffer wide = text.ToWide(true);
        // Two bytes for each UTF-16 unit plus two for the terminating zero: "Hi" takes (2 + 1) * 2
        // = 6 bytes.
        bytes.Resize(int64_t(text.Length() + 1) * 2);
        std::memcpy(bytes.GetData(), wide.GetData(), size_t(bytes.GetSize()));
        return Result::Ok;
    }
    // 8-bit text keeps its terminating zero, as the readers expect.
    const bool text = format == kClipboardFormatText;
    bytes.Resize(int64_t(data.size()) + (text ? 1 : 0));
    if (!data.empty())
        std::memcpy(bytes.GetData(), data.data(), data.size());
    if (text)
        bytes.GetData()[data.size()] = 0;
    return Result::Ok;
}
