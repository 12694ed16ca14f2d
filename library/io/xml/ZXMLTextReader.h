#pragma once
// Builds a tree from a document in XML text held in memory. It reads the document as ZXMLParser::Parse
// with the tree builder does (the same tokens, white space rules, entities and error messages), but
// straight from the bytes in one pass, without a string per token:
// - The text is UTF-8 (a leading byte-order mark is skipped) until a processing instruction names
//   another encoding, which applies from right after that instruction on. A UTF-16 byte-order mark
//   (FF FE or FE FF) makes the whole document UTF-16. CR is dropped wherever it stands.
// - UTF-8 is decoded losslessly (ZUTF8): a byte outside a well-formed sequence is kept as itself and
//   never swallows the byte after it, so a quotation mark or '<' behind it stays markup.
// - Element and attribute names must follow ZXMLNode::IsStorableName; other names are refused
//   ("Invalid file contents. Invalid element name '{0}'." / "... Invalid attribute name '{0}'.").
// - A tag that names an attribute twice (letter case included, as XML compares names) is refused once the tag
//   is read: "Invalid file contents. Repeated attribute name '{0}'.".
// - What is built counts against the budget, which throws as soon as a limit would be passed.

#include <cstdint>

class ZAttributeList;
class ZXMLBuildBudget;
class ZXMLNode;

class ZXMLTextReader
{
public:
    // root must have no value, attributes or children; it receives the document's root name. Throws as
    // ParseXMLStream does; root then holds what was built so far.
    static void ParseDocument(ZXMLNode& root, const uint8_t* bytes, int64_t count, ZXMLBuildBudget& budget);
    // The refusal of a repeated attribute name, which the event parser shares.
    static void RefuseRepeatedAttributes(const ZAttributeList& attributes);
};
