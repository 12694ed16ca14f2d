#include "library/io/xml/ZBXWriter.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZBufferedWriter.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/xml/ZXMLNode.h"

#include <bit>
#include <limits>
#include <memory>

namespace
{
// Room for a command, a name of up to this many characters and a small value record, staged together.
constexpr int32_t kStageNameChars = 200;
constexpr int32_t kStageBytes = 2 * (kStageNameChars + 2) + 64;

[[noreturn]] void ThrowName(const char* pattern, const ZString& name)
{
    ZFormatter message(ZString::Literal(pattern, zstring_detail::LiteralLength(pattern)));
    message.AppendString(name);
    throw ZExceptionFromFormatter(ZString(), message, kErrorInvalidArgument);
}

ZString NameText(const ZString& name) { return name; }
ZString NameText(const ZShortString& name) { return name.ToString(); }

// A command byte and a name (8-bit, one byte per character, as the reader reads it) with its zero byte,
// checked against the name rule. Returns the bytes staged, or -1 for a name too long to stage.
template <class Name>
int32_t StageName(uint8_t* stage, uint8_t command, const Name& name, bool element)
{
    if (!ZXMLNode::IsStorableName(name))
        ThrowName(element ? "Element name '{0}' cannot be written to a document."
                          : "Attribute name '{0}' cannot be written to a document.",
                  NameText(name));
    const int32_t length = name.Length();
    if (length > kStageNameChars)
        return -1;
    stage[0] = command;
    if (name.IsLiteral())
    {
        std::memcpy(stage + 1, name.LiteralText(), size_t(length));
    }
    else
    {
        const char16_t* units = name.WideText();
        for (int32_t i = 0; i < length; ++i)
            stage[1 + i] = uint8_t(units[i]);
    }
    stage[1 + length] = 0;
    return length + 2;
}

// The same for names too long to stage: written piece by piece.
template <class Name>
void PutLongName(ZBufferedWriter& output, uint8_t command, const Name& name)
{
    output.PutByte(command);
    const int32_t length = name.Length();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(length) + 1]);
    for (int32_t i = 0; i < length; ++i)
        bytes[size_t(i)] = uint8_t(name.At(i));
    bytes[size_t(length)] = 0;
    output.PutPayload(bytes.get(), length + 1);
}

template <class T>
int32_t StageLittleEndian(uint8_t* stage, uint8_t kind, T value)
{
    using U = std::make_unsigned_t<T>;
    U bits = U(value);
    stage[0] = kind;
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        stage[1 + i] = uint8_t(bits & 0xFF);
        bits = U(bits >> 8);
    }
    return int32_t(1 + sizeof(T));
}

// An integer in the smallest kind that holds it.
int32_t StageInteger(uint8_t* stage, int64_t value)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return StageLittleEndian<int64_t>(stage, '8', value);
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        return StageLittleEndian<int32_t>(stage, '4', int32_t(value));
    if (value < std::numeric_limits<int8_t>::min() || value > std::numeric_limits<int8_t>::max())
        return StageLittleEndian<int16_t>(stage, '2', int16_t(value));
    return StageLittleEndian<int8_t>(stage, '1', int8_t(value));
}

// A value record appended to what is staged: numbers and short 8-bit texts join the stage; anything
// else goes out after it through ZVariant::WriteTagged. The stage is put in either way.
void PutValue(ZBufferedWriter& output, uint8_t* stage, int32_t staged, const ZVariant& value)
{
    uint8_t* at = stage + staged;
    switch (value.GetType())
    {
    case ZVariant::kInt64:
    case ZVariant::kInt32:
    case ZVariant::kInt16:
    case ZVariant::kInt8:
        output.Put(stage, staged + StageInteger(at, value.ToInt64()));
        return;
    case ZVariant::kFloat:
        output.Put(stage, staged + StageLittleEndian<uint32_t>(at, 'f', std::bit_cast<uint32_t>(value.ToFloat())));
        return;
    case ZVariant::kDouble:
        output.Put(stage, staged + StageLittleEndian<uint64_t>(at, 'd', std::bit_cast<uint64_t>(value.ToDouble())));
        return;
    case ZVariant::kText:
    {
        const ZShortString& text = value.GetText();
        const int32_t length = text.Length();
        if (length <= 48)
        {
            bool narrow = true;
            if (text.IsLiteral())
            {
                std::memcpy(at + 1, text.LiteralText(), size_t(length));
            }
            else
            {
                const char16_t* units = text.WideText();
                for (int32_t i = 0; i < length; ++i)
                {
                    // A character 0 would end an 's' text early: such texts go through 'u'.
                    narrow = narrow && units[i] != 0 && units[i] <= 255;
                    at[1 + i] = uint8_t(units[i]);
                }
            }
            if (narrow)
            {
                at[0] = 's';
                at[1 + length] = 0;
                output.Put(stage, staged + length + 2);
                return;
            }
        }
        break;
    }
    default:
        break;
    }
    output.Put(stage, staged);
    value.WriteTagged(output);
}

void PutOpening(ZBufferedWriter& output, const ZXMLNode& element)
{
    uint8_t stage[kStageBytes];
    int32_t staged = StageName(stage, 'X', element.GetName(), true);
    if (staged < 0)
    {
        PutLongName(output, 'X', element.GetName());
        staged = 0;
    }
    for (const ZXMLAttribute* attribute = element.GetAttributes().GetFirst(); attribute != nullptr;
         attribute = attribute->next)
    {
        // One command per attribute: the stage holds the element's opening before the first one.
        int32_t name = StageName(stage + staged, 'A', attribute->key.GetName(), false);
        if (name < 0)
        {
            output.Put(stage, staged);
            PutLongName(output, 'A', attribute->key.GetName());
            staged = 0;
            name = 0;
        }
        PutValue(output, stage, staged + name, attribute->value);
        staged = 0;
    }
    if (!element.GetValue().IsEmpty())
    {
        stage[staged++] = 'V';
        PutValue(output, stage, staged, element.GetValue());
        return;
    }
    output.Put(stage, staged);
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
