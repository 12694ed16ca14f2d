/*
 * Tidies preset texts: one function evens out the capitals of a name, the other reduces rich text
 * to plain text in steps whose order matters.
 */
#include "library/multiparams/presets/ZPresetTexts.h"

#include "library/io/xml/ZXMLEntityTable.h"

namespace
{
bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Replaces every occurrence of needle (ignoring case) by replacement.
void ReplaceAllNoCase(ZString& text, const ZString& needle, const ZString& replacement)
{
    // Searching on behind the replacement keeps one that contains needle from being matched again.
    for (int32_t at = text.FindNoCase(needle, 0); at >= 0; at = text.FindNoCase(needle, at + replacement.Length()))
        text.ReplaceRange(at, needle.Length(), replacement);
}
}

ZString NormalizePresetName(const ZString& text)
{
    ZString name = text;
    name.Trim();
    if (name.IsEmpty())
        return name;
    ZString result;
    const char16_t first = name[0];
    result.Append(IsLower(first) ? char16_t(first - 32) : first);
    // The first ASCII letter or digit after the first character decides. Lower case keeps the
    // rest, so "warm PAD" gives "Warm PAD"; otherwise capitals are lowered, so "WARM Pad" gives
    // "Warm pad".
    bool keep = false;
    for (int32_t i = 1; i < name.Length(); ++i)
    {
        const char16_t c = name[i];
        if (IsDigit(c) || IsUpper(c) || IsLower(c))
        {
            keep = IsLower(c);
            break;
        }
    }
    for (int32_t i = 1; i < name.Length(); ++i)
    {
        const char16_t c = name[i];
        result.Append(!keep && IsUpper(c) ? char16_t(c + 32) : c);
    }
    return result;
}

void RichTextToPlainText(ZString& text)
{
    // Line breaks are converted first, or the tag loop would delete them.
    for (const char* tag : {"<br />", "<br/>", "<br>"})
        ReplaceAllNoCase(text, ZString::FromCString(tag), ZString("\n"));
    for (int32_t from = 0;;)
    {
        const int32_t open = text.Find(u'<', from);
        if (open < 0)
            break;
        const int32_t close = text.Find(u'>', open);
        // An opening bracket that is never closed stays in the text.
        if (close < 0)
            break;
        text.Delete(open, close - open + 1);
        from = open;
    }
    for (int32_t at = text.Find(u'>'); at >= 0; at = text.Find(u'>', at))
        text.Delete(at, 1);
    // Unescaping after the tags are gone keeps brackets that were written as entities.
    text = ZXMLEntityTable::Shared().Unescape(text);
    ReplaceAllNoCase(text, ZString("&nbsp;"), ZString(" "));
}
