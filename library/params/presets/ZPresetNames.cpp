/*
 * Builds random two-word names from word list files and counts a folder's presets per author. A
 * name takes one word from each of two lists, each word costing one draw of the shared generator
 * and a full read of its file, and is then recased. The report walks the tree once, gathers
 * authors in order of first appearance and sorts only the finished lines.
 */
#include "library/params/presets/ZPresetNames.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/containers/ZNamedRegistry.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZStringArray.h"
#include "library/io/streams/ZFileStream.h"
#include "library/params/presets/ZPresetDocument.h"
#include "library/runtime/ZModule.h"

#include <deque>
#include <vector>

namespace
{
bool EndsLine(uint8_t byte) { return byte == '\n' || byte == 0; }

// Bytes become characters of the same code; carriage returns are skipped.
ZString LineFrom(const std::vector<uint8_t>& bytes, size_t& position)
{
    ZString line;
    for (; position < bytes.size() && !EndsLine(bytes[position]); ++position)
    {
        if (bytes[position] != '\r')
            line += char16_t(bytes[position]);
    }
    // Steps over the terminator too, so after an unterminated last line position is size + 1;
    // hence the caller's test with >= rather than ==.
    ++position;
    return line;
}

struct AuthorCount
{
    ZString author;
    int32_t count = 0;
};
}  // namespace

ZString LoadWordList(int32_t n)
{
    ZFormatter fileName("WORDLIST{0}.txt");
    fileName.AppendInteger(n);
    const ZString path = ZModule::GetDataPath_File_UserShared(fileName.GetText(), false);
    ZFileStream file(path, ZFileStream::kRead);
    const int64_t size = file.GetSize();
    if (size <= 0)
    {
        ZFormatter message("The word list \"{0}\" is empty.");
        message.AppendString(path);
        throw ZException(message.GetText());
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file.Read(bytes.data(), size) != size)
        throw ZException("Could not read the required data from stream.");
    uint32_t drawn = uint32_t(ZRandomState::Draw() >> 16);
    // The cast loses nothing here: drawn is below 2^32, so a size it reaches is as well.
    if (drawn >= uint64_t(size))
        drawn %= uint32_t(size);
    size_t position = drawn;
    // In "ab\ncd\nef" bytes 0 to 2 lead to "cd", 3 to 5 to "ef", and 6 or 7 to the error below.
    LineFrom(bytes, position);  // the rest of the line the byte lies in
    if (position >= bytes.size())
        throw ZException("Could not load a line from stream.");
    ZString word = LineFrom(bytes, position);
    word.Trim();
    return word;
}

ZString MakeRandomPresetName()
{
    // The order of the two calls decides which draw goes to which list; swapping them changes the
    // name a given generator state yields.
    const ZString second = LoadWordList(2);
    const ZString first = LoadWordList(1);
    ZString name = first + ZString(" ") + second;
    ZString result;
    for (int32_t i = 0; i < name.Length(); ++i)
    {
        char16_t c = name.At(i);
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        // Only the very first character is raised: "DARK" and "Rain" give "Dark rain".
        if (i == 0 && c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        result += c;
    }
    return result;
}

ZString BuildPresetAuthorsReport(ZXMLNode& folder)
{
    int64_t total = 0;
    int64_t undefined = 0;
    // A deque, because table keeps pointers to the entries and push_back on a deque does not move
    // existing ones.
    std::deque<AuthorCount> authors;
    ZNamedRegistry<AuthorCount> table;
    const ZString marker("Author: ");
    std::vector<ZXMLNode*> pending{&folder};
    // Depth first, document order (the folder itself included).
    while (!pending.empty())
    {
        ZXMLNode* element = pending.back();
        pending.pop_back();
        // Pushed last to first, so the first child is popped next.
        for (ZXMLNode* child = element->GetLastChild(); child != nullptr; child = child->GetPrevious())
            pending.push_back(child);
        if (!IsPresetElement(*element))
            continue;
        ++total;
        const ZString info = element->GetAttributeText(ZPresetKeys::kInfo, ZString());
        const int32_t found = info.FindNoCase(marker, 0);
        if (found < 0)
        {
            ++undefined;
            continue;
        }
        const int32_t start = found + marker.Length();
        // For "Author: Ann\nSoft" start is 8 and end 11, giving "Ann".
        int32_t end = info.Find(u'\n', start);
        if (end < 0)
            end = info.Length();
        const ZString author = info.Mid(start, end - start);
        if (AuthorCount* entry = table.FindEntry(author))
        {
            ++entry->count;
            continue;
        }
        authors.push_back(AuthorCount{author, 1});
        table.Add(author, &authors.back());
    }
    ZFormatter head("Total: {0}\nUndefined: {1}\n");
    head.AppendInteger(total);
    head.AppendInteger(undefined);
    ZStringArray lines;
    for (const AuthorCount& entry : authors)
        lines.Add(entry.author + ZString(": ") + ZString::FromInteger(entry.count));
    lines.Sort();
    return head.GetText() + ZString("\n") + lines.Join(ZString("\n"));
}
