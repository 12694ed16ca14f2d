#include "library/io/xml/ZBXWriter.h"

#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZBufferedWriter.h"
#include "library/io/xml/ZXMLNode.h"

namespace
{
// An element name as UTF-8 with its zero byte; ASCII and 8-bit literals go byte for byte.
void PutElementName(ZBufferedWriter& output, const ZString& name)
{
    const int32_t length = name.Length();
    if (name.IsLiteral())
    {
        output.PutPayload(name.LiteralText(), length);
        output.PutByte(0);
        return;
    }
    char local[128];
    if (length <= int32_t(sizeof(local)))
    {
        const char16_t* units = name.WideText();
        bool ascii = true;
        for (int32_t i = 0; i < length && ascii; ++i)
        {
            ascii = units[i] < 0x80;
            local[i] = char(units[i]);
        }
        if (ascii)
        {
            output.PutPayload(local, length);
            output.PutByte(0);
            return;
        }
    }
    const ZBuffer utf8 = name.ToUTF8(false);
    output.PutPayload(utf8.GetData(), utf8.GetSize());
    output.PutByte(0);
}

// An attribute name as 8-bit text with its zero byte (characters above 255 folded to their base letter).
void PutAttributeName(ZBufferedWriter& output, const ZShortString& name)
{
    const int32_t length = name.Length();
    if (name.IsLiteral())
    {
        output.PutPayload(name.LiteralText(), length);
        output.PutByte(0);
        return;
    }
    char local[128];
    if (length <= int32_t(sizeof(local)))
    {
        bool narrow = true;
        for (int32_t i = 0; i < length && narrow; ++i)
        {
            const char16_t c = name.At(i);
            narrow = c <= 255;
            local[i] = char(uint8_t(c));
        }
        if (narrow)
        {
            output.PutPayload(local, length);
            output.PutByte(0);
            return;
        }
    }
    const ZBuffer ansi = name.ToString().ToAnsi(false);
    output.PutPayload(ansi.GetData(), ansi.GetSize());
    output.PutByte(0);
}

void PutOpening(ZBufferedWriter& output, const ZXMLNode& element)
{
    output.PutByte('X');
    PutElementName(output, element.GetName());
    for (const ZXMLAttribute* attribute = element.GetAttributes().GetFirst(); attribute != nullptr;
         attribute = attribute->next)
    {
        output.PutByte('A');
        PutAttributeName(output, attribute->key.GetName());
        attribute->value.WriteTagged(output);
    }
    if (!element.GetValue().IsEmpty())
    {
        output.PutByte('V');
        element.GetValue().WriteTagged(output);
    }
}
}  // namespace

void ZBXWriter::WriteZBX(const ZXMLNode& element, ZBufferedWriter& output, int32_t depth)
{
    // Pre-order walk over the parent and sibling links; every element is closed once its last child is.
    const ZXMLNode* current = &element;
    for (;;)
    {
        PutOpening(output, *current);
        if (current->GetFirstChild() != nullptr)
        {
            current = current->GetFirstChild();
            continue;
        }
        for (;;)
        {
            if (current == &element)
            {
                output.PutByte(depth == 0 ? '~' : '/');
                return;
            }
            output.PutByte('/');
            if (current->GetNext() != nullptr)
            {
                current = current->GetNext();
                break;
            }
            current = current->GetParent();
        }
    }
}

void ZBXWriter::WriteDocument(const ZXMLNode& root, ZStream& target)
{
    ZBufferedWriter output(target, ZBufferedWriter::kDefaultCapacity);
    output.Put(kMagic, sizeof(kMagic));
    WriteZBX(root, output, 0);
    output.Flush();
}
