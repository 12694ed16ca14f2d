#pragma once
// The two documents embedded in the product: the product definition (root "plugin") and the default state
// (root "Rudadizozivadiruz"), each a zlib stream of a ZBX document that the build converts from the XML
// sources beside this file (AurovaneDefinition.xml, AurovaneDefaultState.xml).
//
// Threads: any; the arrays are constant and read in place.

#include <cstdint>

class ZXMLNode;

class ZProductDocuments
{
public:
    // Replaces root's content with the document (ZXMLDocument::Load; its errors pass on).
    static void LoadDefinition(ZXMLNode& root);
    static void LoadDefaultState(ZXMLNode& root);

    static const uint8_t* GetDefinitionBytes();
    static int64_t GetDefinitionSize();
    static const uint8_t* GetDefaultStateBytes();
    static int64_t GetDefaultStateSize();
};
