#pragma once
// The system clipboard: raw data of a format, Unicode text and XML trees exchanged as text. The bytes live in a
// store: the X11 CLIPBOARD selection once an X11 window system is running, a store in memory otherwise (tests,
// and a process without a display). GUI thread only.

#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZString.h"

#include <cstdint>
#include <map>
#include <vector>

class ZXMLNode;

// Clipboard formats by their Windows numbers.
constexpr int32_t kClipboardFormatText = 1;  // 8-bit text
constexpr int32_t kClipboardFormatUnicodeText = 13;  // UTF-16 text with a terminating zero

// Where the bytes of the clipboard live. Put replaces every format on the clipboard by the one given.
class ZClipboardStore
{
public:
    enum class Result
    {
        Ok,
        NoData,  // the format is not on the clipboard
        Unavailable,  // the clipboard cannot be reached (the reason says why)
    };
    virtual ~ZClipboardStore() = default;
    virtual Result Put(int32_t format, const uint8_t* bytes, int64_t size, ZString& reason) = 0;
    virtual Result Get(int32_t format, ZBuffer& bytes, ZString& reason) = 0;
};

// A clipboard in memory: one format at a time, as the system's clipboard holds after a copy.
class ZMemoryClipboardStore : public ZClipboardStore
{
public:
    Result Put(int32_t format, const uint8_t* bytes, int64_t size, ZString& reason) override;
    Result Get(int32_t format, ZBuffer& bytes, ZString& reason) override;
    // Tests: every format written so far and how many puts there were.
    bool Has(int32_t format) const { return data_.count(format) != 0; }
    int32_t GetPutCount() const { return puts_; }

private:
    std::map<int32_t, std::vector<uint8_t>> data_;
    int32_t puts_ = 0;
};

class ZClipboard
{
public:
    // The store every call uses; null brings back the process's memory store. Returns the previous one.
    static ZClipboardStore* SetStore(ZClipboardStore* store);
    static ZClipboardStore& GetStore();

    // The bytes under the format; an empty buffer leaves the clipboard as it was. Throws ZException.
    static void SetData(int32_t format, ZBuffer buffer);
    // Replaces the buffer with the clipboard's bytes of the format. Throws ZException ("No data present in
    // clipboard. " when the format is absent).
    static void GetData(int32_t format, ZBuffer& buffer);
    static void SetText(const ZString& text);
    // The Unicode text, else the 8-bit text; carriage returns become line feeds, control characters other than
    // tab and line feed are removed.
    static ZString GetText();
    // The tree as text: the "$" base64 form of the compressed document with binary, XML text otherwise.
    static void CopyXML(const ZXMLNode& tree, bool binary);
    // Replaces the tree with the document in the clipboard's text; an empty text clears it. The loader's errors
    // pass on, and the tree is then left as the loader left it.
    static void PasteXML(ZXMLNode& tree);
};
