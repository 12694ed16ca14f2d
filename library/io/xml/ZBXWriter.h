#pragma once
// ZBX, the compact binary form of an element tree: the magic 00 'Z' 'B' 'X', then one-byte commands
// ('X' open, 'A' attribute, 'V' element value, '/' close, '~' end of the root) with their operands.
// Numbers are little-endian; values are the tagged records of ZVariant::WriteTagged. Names are written
// one byte per character, as the reader reads them; a name outside the rule of ZXMLNode::IsStorableName
// is refused ("Element name '{0}' cannot be written to a document.", code 2) rather than written in a
// form that would not load back.

#include <cstdint>

class ZBufferedWriter;
class ZStream;
class ZXMLNode;

class ZBXWriter
{
public:
    static constexpr uint8_t kMagic[4] = {0x00, 'Z', 'B', 'X'};

    // Writes element and its subtree: 'X' and the name, its attributes, its value when not empty, its
    // children, then '~' when depth is 0 (the root) or '/' otherwise. Walks the tree without recursion.
    static void WriteZBX(const ZXMLNode& element, ZBufferedWriter& output, int32_t depth);

    // A whole document: the magic, the root from depth 0, and the buffered bytes handed to target.
    // The buffer is freed also when target throws.
    static void WriteDocument(const ZXMLNode& root, ZStream& target);
};
