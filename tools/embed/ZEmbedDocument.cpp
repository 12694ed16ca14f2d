// Build-time converter: reads an XML text document with the library's own loader, writes it as compressed ZBX
// with the library's own writer and emits a C++ source holding those bytes as a constant array.
//
//   aurovane_embed_document <input.xml> <output.cpp> <symbol>
//
// The output defines `extern const unsigned char <symbol>[]` and `extern const long long <symbol>Size`.
// Any error (unreadable or damaged document, unwritable output) is printed and exits with 1.

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tools/embed/ZEmbedArray.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <input.xml> <output.cpp> <symbol>\n", argv[0]);
        return 1;
    }
    try
    {
        ZXMLNode root;
        ZXMLDocument::LoadFromFile(root, ZString(argv[1]));
        ZXMLDocument::SetDisableZBX(0);
        ZMemoryStream packed;
        ZXMLDocument::Save(root, packed, true);
        const uint8_t* bytes = packed.GetData();
        const int64_t size = packed.GetSize();

        std::string text;
        text += "// Generated from " + std::string(argv[1]) + " by aurovane_embed_document. Do not edit.\n";
        text += "extern const unsigned char " + std::string(argv[3]) + "[];\n";
        text += "extern const long long " + std::string(argv[3]) + "Size;\n";
        text += EmbedArrayText("", argv[3], bytes, size);
        text += "const long long " + std::string(argv[3]) + "Size = " + std::to_string(size) + ";\n";
        if (!WriteEmbedFile(argv[2], text))
            return 1;
        return 0;
    }
    catch (const ZException& e)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.GetMessage().ToUTF8String().c_str());
        return 1;
    }
}
