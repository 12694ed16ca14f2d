#pragma once
// Shared pieces of the signal generator tests: a stand-in for the graph editors' curve store, and saving and
// loading a generator through a document in XML text or ZBX.
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZBXWriter.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLWriter.h"
#include "library/params/generator/ZSignalGenerator.h"

#include <memory>
#include <string>

namespace generatortest
{
// Points as attributes "n", "x<i>", "y<i>", "c<i>": enough to carry a curve through a round trip.
inline void StoreTestEnvelope(ZEnvelope& envelope, const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
    if (context.IsSaving())
    {
        node.SetAttribute(ZXMLKey("n"), ZVariant(envelope.GetPointCount()));
        for (int32_t i = 0; i < envelope.GetPointCount(); ++i)
        {
            const ZEnvelopePoint& p = envelope.GetPoint(i);
            node.SetAttribute(ZXMLKey(ZString("x") + ZString::FromInteger(i)), ZVariant(p.x));
            node.SetAttribute(ZXMLKey(ZString("y") + ZString::FromInteger(i)), ZVariant(p.y));
            node.SetAttribute(ZXMLKey(ZString("c") + ZString::FromInteger(i)), ZVariant(p.c));
        }
        return;
    }
    envelope.ClearPoints();
    const int32_t n = node.HasAttribute(ZXMLKey("n")) ? node.GetCachedAttribute().ToInt32() : 0;
    for (int32_t i = 0; i < n && i < 64; ++i)
    {
        auto* p = new ZEnvelopePoint();
        if (node.HasAttribute(ZXMLKey(ZString("x") + ZString::FromInteger(i))))
            p->x = node.GetCachedAttribute().ToDouble();
        if (node.HasAttribute(ZXMLKey(ZString("y") + ZString::FromInteger(i))))
            p->y = node.GetCachedAttribute().ToDouble();
        if (node.HasAttribute(ZXMLKey(ZString("c") + ZString::FromInteger(i))))
            p->c = node.GetCachedAttribute().ToDouble();
        envelope.AddPoint(p);
    }
    envelope.TakeSnapshot();
    envelope.AdvanceChangeCounter();
}

// Installs the stand-in for the life of a test.
struct EnvelopeStoreScope
{
    EnvelopeStoreScope() { ZSignalGenerator::envelopeStore = &StoreTestEnvelope; }
    ~EnvelopeStoreScope() { ZSignalGenerator::envelopeStore = nullptr; }
};

inline std::string Bytes(ZMemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

// The generator saved into an element "Signal", as ZBX or as compact XML text.
inline std::string Save(ZSignalGenerator& generator, bool zbx)
{
    ZXMLNode root(ZString("Signal"));
    ZStoreContext context{ZStoreContext::kSaving, &root};
    generator.Store(context);
    ZMemoryStream stream;
    if (zbx)
        ZBXWriter::WriteDocument(root, stream);
    else
        SaveXMLDocumentText(root, stream, false, true);
    return Bytes(stream);
}

// Loads the generator from a document's bytes (throws what the document reader or the generator throws).
inline void Load(ZSignalGenerator& generator, const std::string& bytes)
{
    ZXMLNode root;
    ZMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.Seek(0, 0);
    ZXMLDocument::Load(root, stream);
    ZStoreContext context{0, &root};
    generator.Store(context);
}

inline std::unique_ptr<ZSignalGenerator> NewGenerator() { return std::make_unique<ZSignalGenerator>(); }
}  // namespace generatortest
