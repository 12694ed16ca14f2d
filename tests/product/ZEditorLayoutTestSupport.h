#pragma once
// Layouts for the product editor's tests, written inline with apostrophes for quotation marks.
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"

#include <memory>
#include <string>

namespace editortest
{
inline ZString Text(const char* text) { return ZString(text); }

// A layout document parsed from text whose apostrophes stand for quotation marks.
inline std::unique_ptr<ZXMLNode> ParseLayout(std::string text)
{
    for (char& c : text)
        if (c == '\'')
            c = '"';
    auto root = std::make_unique<ZXMLNode>();
    ZMemoryStream source;
    source.AttachMemory(text.data(), int64_t(text.size()));
    ZXMLDocument::Load(*root, source);
    return root;
}
}  // namespace editortest
