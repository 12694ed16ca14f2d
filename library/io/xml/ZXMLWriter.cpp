#include "library/io/xml/ZXMLWriter.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZStream.h"
#include "library/core/text/ZTextCodec.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLEntityTable.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
constexpr uint32_t kMaxIndent = 32;
constexpr int32_t kValueLineChars = 60;
constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
static_assert(sizeof(kTabs) - 1 == kMaxIndent + 1);

ZString Tabs(uint32_t count) { return ZString::Literal(kTabs, static_cast<int32_t>(std::min(count, kMaxIndent + 1))); }

bool HasEmptyContent(const ZXMLNode& element) { return element.GetChildCount() == 0 && element.GetValue().IsEmpty(); }

void WriteAttributes(const ZXMLNode& element, ZXMLTextSink& writer, const ZXMLEntityTable& table)
{
    for (const ZXMLAttribute* attribute = element.GetAttributes().GetFirst(); attribute != nullptr;
         attribute = attribute->next)
    {
        writer.WriteText(" ");
        writer.WriteText(attribute->key.GetName().ToString());
        writer.WriteText("=\"");
        writer.WriteText(table.Escape(attribute->value.ToString()));
        writer.WriteText("\"");
    }
}
}

ZXMLTextSink::ZXMLTextSink(ZStream& target, const ZTextCodec& codec) : bytes_(target, kBufferBytes), codec_(&codec) {}

void ZXMLTextSink::WriteText(const ZString& text) { codec_->WriteText(bytes_, text); }

void ZXMLTextSink::WriteLine(const ZString& text) { codec_->WriteLine(bytes_, text); }

void SaveXMLText(const ZXMLNode& root, ZStream& target, bool compress, bool compact)
{
    if (compress)
    {
        ZZlibStream zlib;
        zlib.Attach(&target, true, 100);
        SaveXMLText(root, zlib, false, true);
        zlib.Finish();
        zlib.Terminate();
        return;
    }
    const ZTextCodec& codec = *ZTextCodec::GetByName("utf-8");
    ZXMLTextSink writer(target, codec);
    codec.WriteHeader(target);
    writer.WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    ZXMLEntityTable table;
    table.BuildLookup();
    if (compact)
        WriteXMLCompact(root, writer, table, 0);
    else
        WriteXMLIndented(root, writer, table, 0);
    writer.Flush();
}

void WriteXMLIndented(const ZXMLNode& element, ZXMLTextSink& writer, const ZXMLEntityTable& table, uint32_t depth)
{
    const ZString indent = Tabs(depth);
    writer.WriteText(indent);
    writer.WriteText("<");
    writer.WriteText(element.GetName());
    WriteAttributes(element, writer, table);
    if (HasEmptyContent(element))
    {
        writer.WriteLine("/>");
        return;
    }
    writer.WriteLine(">");

    const ZString text = table.Escape(element.GetValue().ToString());
    const ZString inner = Tabs(depth + 1);
    const int32_t length = text.Length();
    int32_t v = 0;
    while (v < length)
    {
        writer.WriteText(inner);
        if (length < v + kValueLineChars)
        {
            writer.WriteLine(text.Mid(v, length - v));
            break;
        }
        const int32_t space = text.Find(u' ', v + kValueLineChars);
        if (space < 0)
        {
            writer.WriteLine(text.Mid(v, length - v));
            break;
        }
        writer.WriteLine(text.Mid(v, space - v));
        v = space + 1;
    }

    const uint32_t childDepth = std::min(depth + 1, kMaxIndent);
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
        WriteXMLIndented(*child, writer, table, childDepth);

    writer.WriteText(indent);
    writer.WriteText("</");
    writer.WriteText(element.GetName());
    writer.WriteLine(">");
}

void WriteXMLCompact(const ZXMLNode& element, ZXMLTextSink& writer, const ZXMLEntityTable& table, uint32_t depth)
{
    if (element.GetName().IsEmpty())
        throw ZException("XML entity cannot have empty name.", kErrorGeneral);
    writer.WriteText("<");
    writer.WriteText(element.GetName());
    WriteAttributes(element, writer, table);
    if (HasEmptyContent(element))
    {
        writer.WriteText("/>");
    }
    else
    {
        writer.WriteText(">");
        const ZString text = table.Escape(element.GetValue().ToString());
        if (!text.IsEmpty())
            writer.WriteText(text);
        for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
            WriteXMLCompact(*child, writer, table, depth + 1);
        writer.WriteText("</");
        writer.WriteText(element.GetName());
        writer.WriteText(">");
    }
    if (depth <= 1)
        writer.WriteLine("");
}

void WriteUTF8To(const ZString& text, ZByteWriter& writer, bool terminate)
{
    ZBuffer encoded;
    const uint8_t* bytes;
    int64_t count = text.Length() + (terminate ? 1 : 0);
    if (text.IsLiteral())
    {
        // A literal's own bytes, its terminating zero included when asked for.
        bytes = reinterpret_cast<const uint8_t*>(text.LiteralText());
    }
    else
    {
        encoded = text.ToUTF8(terminate);
        bytes = encoded.GetData();
        count = encoded.GetSize();
    }
    if (writer.GetPosition() + count < writer.GetCapacity())
    {
        writer.WriteBytes(bytes, count);
        return;
    }
    writer.Flush();
    writer.GetTarget().Write(bytes, count);
}
