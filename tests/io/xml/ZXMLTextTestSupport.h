#pragma once
// Helpers shared by the XML text reader and writer tests.
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/io/xml/ZXMLParser.h"
#include "library/io/xml/ZXMLWriter.h"
#include "tests/io/ZIoTestSupport.h"
#include "tests/support/ZRunTool.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace xmltext
{
using testsupport::ReadFile;
using testsupport::ToStd;
using testsupport::WriteFile;

// name[attr=value]...(value){child;child}: the whole tree on one line, for table comparisons.
inline std::string Dump(const ZXMLNode& node)
{
    std::string out = ToStd(node.GetName());
    for (const ZXMLAttribute* a = node.GetAttributes().GetFirst(); a != nullptr; a = a->next)
        out += "[" + ToStd(a->key.GetName().ToString()) + "=" + ToStd(a->value.ToString()) + "]";
    if (!node.GetValue().IsEmpty())
        out += "(" + ToStd(node.GetValue().ToString()) + ")";
    if (node.GetChildCount() > 0)
    {
        out += "{";
        for (const ZXMLNode* c = node.GetFirstChild(); c != nullptr; c = c->GetNext())
            out += (c == node.GetFirstChild() ? "" : ";") + Dump(*c);
        out += "}";
    }
    return out;
}

inline void Fill(ZMemoryStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, ZStream::kSeekStart);
}

inline std::string Contents(const ZMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       size_t(const_cast<ZMemoryStream&>(stream).GetSize()));
}

inline void Parse(ZXMLNode& root, const std::string& bytes)
{
    ZMemoryStream stream;
    Fill(stream, bytes);
    ParseXMLStream(root, stream);
}

inline std::string Save(const ZXMLNode& root, bool compress, bool compact)
{
    ZMemoryStream stream;
    SaveXMLText(root, stream, compress, compact);
    return Contents(stream);
}

}
