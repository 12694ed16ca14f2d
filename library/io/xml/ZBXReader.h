#pragma once
// Reads ZBX documents (see ZBXWriter.h for the format). The input is untrusted: every command, name,
// value and count is checked against the bytes collected, and every fault ends the read with a
// ZException. The reader builds the tree in place without recursion, within the limits of a document
// (ZXMLLimits: elements, nesting, texts and values, resident size). Names follow the one rule of
// ZXMLNode::IsStorableName (an attribute name loses its white space first when it holds a space); any
// other name is refused with "Invalid element name in ZBX data." / "Invalid attribute name in ZBX
// data.". Names are read byte by byte as 8-bit (Latin-1) text.

#include "library/io/xml/ZXMLLimits.h"

#include "library/core/streams/ZStream.h"

#include <cstdint>

class ZBuffer;
class ZMemoryStream;
class ZStream;
class ZXMLNode;

class ZBXReader
{
public:
    // Deeper nesting fails with "ZBX elements are nested too deeply."; real documents stay far below.
    static constexpr int32_t kMaxDepth = ZXMLLimits::kMaxDepth;

    // Tries the document as a zlib stream holding ZBX, then (from the same position) as plain ZBX.
    // When the inflated bytes carried the ZBX magic, their error is the one reported: the plain attempt
    // cannot succeed then and would only hide it.
    static void ReadBinaryZBX(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits = ZXMLLimits());

    // Clears root, checks the magic, collects the rest of source (65536-byte reads, at most the input
    // share of the limits) and interprets it.
    static void ParseZBX(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits = ZXMLLimits());

    // The command interpreter over data from offset (just past the magic). The first 'X' names root;
    // stops at the '~' that closes it. On failure root keeps what was built so far.
    static void ParseZBXCommands(ZXMLNode& root, const ZBuffer& data, int64_t offset);
    static void ParseZBXCommands(ZXMLNode& root, const ZBuffer& data, int64_t offset, ZXMLBuildBudget& budget);

    // Clears root and parses a whole document held in memory (magic included), without copying it.
    static void ParseDocument(ZXMLNode& root, const uint8_t* bytes, int64_t count,
                              const ZXMLLimits& limits = ZXMLLimits());
    static void ParseDocument(ZXMLNode& root, const uint8_t* bytes, int64_t count, ZXMLBuildBudget& budget);

    static bool HasMagic(const uint8_t* bytes, int64_t count);
};
