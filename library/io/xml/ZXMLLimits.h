#pragma once
// What one loaded document may become. Every figure follows from one memory budget that the caller
// gives; the default holds the largest real states and presets with room to spare:
//
//   budget (default 64 MiB)         what it bounds
//   budget / 4   (16 MiB)           the document's bytes held for parsing (raw, inflated or decoded)
//   budget * 3/4 (48 MiB)           the resident size of the tree being built
//   budget / 512 (131072)           elements
//   budget / 4   (16 MiB)           texts and values: names, texts (2 bytes a character), binary bytes
//   1024 (fixed)                    nesting depth
//
// The readers check these while they build, so a small hostile input is refused long before it costs
// memory or time; the target of the load is left as it was. The largest plug-in state of the
// benchmarks (300 modules: 19802 elements, 77101 attributes, 1.06 MB as ZBX) needs 19.5 MB of the
// tree share, 15% of the elements, 5% of the texts and values and 6% of the input share.

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"

#include <cstdint>
#include <exception>

class ZXMLLimits
{
public:
    static constexpr int64_t kDefaultBudgetBytes = int64_t(64) << 20;
    static constexpr int32_t kMaxDepth = 1024;

    // Budgets below 64 KiB are raised to it.
    constexpr explicit ZXMLLimits(int64_t budgetBytes = kDefaultBudgetBytes)
        : budget_(budgetBytes < kMinBudgetBytes ? kMinBudgetBytes : budgetBytes)
    {
    }

    constexpr int64_t GetBudgetBytes() const { return budget_; }
    constexpr int64_t GetMaxInputBytes() const { return budget_ / 4; }
    constexpr int64_t GetMaxTreeBytes() const { return budget_ - budget_ / 4; }
    constexpr int64_t GetMaxElements() const { return budget_ / 512; }
    constexpr int64_t GetMaxContentBytes() const { return budget_ / 4; }

private:
    static constexpr int64_t kMinBudgetBytes = int64_t(64) << 10;

    int64_t budget_;
};

// Counts what one load builds against its limits and throws ZException (code 256) as soon as a limit
// would be passed: "The document has more than {0} elements.", "The texts and values of the document
// exceed {0} bytes.", "The document needs more than {0} bytes of memory.". One reader, one thread.
class ZXMLBuildBudget
{
public:
    explicit ZXMLBuildBudget(const ZXMLLimits& limits);

    const ZXMLLimits& GetLimits() const { return limits_; }

    // One element with a name of nameChars characters.
    void AddElement(int64_t nameChars)
    {
        if (++elements_ > maxElements_)
            ThrowElements();
        Charge(elementBytes_ + NameRecordBytes(nameChars, kNameRecordBytes, kStringInline), 2 * nameChars);
    }
    // One attribute with a name of nameChars characters and a value of the given size.
    void AddAttribute(int64_t nameChars, int64_t valueChars, int64_t binaryBytes)
    {
        int64_t tree = attributeBytes_ + NameRecordBytes(nameChars, kKeyRecordBytes, kShortInline) +
                       HeapBytes(valueChars, kShortInline);
        if (binaryBytes > 0)
            tree += kBufferBytes + binaryBytes;
        Charge(tree, 2 * (nameChars + valueChars) + binaryBytes);
    }
    // AddAttribute for a name and a text value that both fit ZShortString's inline storage: neither has
    // heap bytes, so only the fixed share is charged (the readers' usual attribute).
    void AddInlineAttribute(int64_t nameChars, int64_t valueChars) { AddInlineAttributes(1, nameChars + valueChars); }
    // count such attributes at once, chars the sum of their names' and values' characters.
    void AddInlineAttributes(int64_t count, int64_t chars) { Charge(count * attributeBytes_, 2 * chars); }
    // Characters appended to an element's text value (the value grows by doubling).
    void AddText(int64_t chars);
    // An element value read whole: a text of valueChars characters or binaryBytes of binary data.
    void AddValue(int64_t valueChars, int64_t binaryBytes);
    // Checks ahead that content of this many bytes could still be held, before it is decoded.
    void CheckContent(int64_t bytes) const;

    int64_t GetElements() const { return elements_; }
    int64_t GetContentBytes() const { return content_; }
    int64_t GetTreeBytes() const { return tree_; }

    // Resident bytes of a string of n characters beyond its inline storage (inlineLimit characters).
    static int64_t HeapBytes(int64_t n, int64_t inlineLimit) { return n <= inlineLimit ? 0 : HeapBlockBytes(n); }

private:
    static constexpr int64_t kStringInline = 59;
    static constexpr int64_t kShortInline = 23;
    // Element names and attribute keys longer than kShortInline are not kept process-wide: each has a
    // record of its own (the text object and a count) beside any text block.
    static constexpr int64_t kNameRecordBytes = int64_t(sizeof(ZString)) + 8;
    static constexpr int64_t kKeyRecordBytes = int64_t(sizeof(ZShortString)) + 16;
    static int64_t NameRecordBytes(int64_t n, int64_t recordBytes, int64_t inlineLimit)
    {
        return n <= kShortInline ? 0 : recordBytes + HeapBytes(n, inlineLimit);
    }
    static constexpr int64_t kBufferBytes = 32;

    static int64_t HeapBlockBytes(int64_t n);
    void Charge(int64_t treeBytes, int64_t contentBytes)
    {
        content_ += contentBytes;
        tree_ += treeBytes;
        if (content_ > maxContent_ || tree_ > maxTree_)
            ThrowCharge();
    }
    [[noreturn]] void ThrowCharge() const;
    [[noreturn]] void ThrowElements() const;
    [[noreturn]] void ThrowContent() const;

    ZXMLLimits limits_;
    int64_t elementBytes_;
    int64_t attributeBytes_;
    // Each count beside its limit's figure, worked out once for the checks made per entry. The content
    // and tree counts are not neighbours: as neighbours the compiler adds them as one vector, which takes
    // twice the instructions of two plain adds.
    int64_t maxElements_;
    int64_t elements_ = 0;
    int64_t maxContent_;
    int64_t content_ = 0;
    int64_t maxTree_;
    int64_t tree_ = 0;
};

// A reader's inline attributes (ZXMLBuildBudget::AddInlineAttribute) made but not charged yet: charged together,
// at the latest every kMaxPending, and by Charge before the reader's next step that may fail or charge the budget
// itself, so that the limits answer as if each had been charged when made.
class ZXMLPendingAttributes
{
public:
    static constexpr int64_t kMaxPending = 64;

    explicit ZXMLPendingAttributes(ZXMLBuildBudget& budget) : budget_(budget) {}
    // One more, chars the sum of its name's and value's characters.
    void Add(int64_t chars)
    {
        ++count_;
        chars_ += chars;
        if (count_ == kMaxPending)
            Charge();
    }
    // count more at once (count at most kMaxPending), chars the sum of their names' and values' characters.
    void Add(int64_t count, int64_t chars)
    {
        count_ += count;
        chars_ += chars;
        if (count_ >= kMaxPending)
            Charge();
    }
    // Attributes added and not charged yet.
    int64_t GetCount() const { return count_; }
    void Charge()
    {
        if (count_ == 0)
            return;
        budget_.AddInlineAttributes(count_, chars_);
        count_ = 0;
        chars_ = 0;
    }

private:
    ZXMLBuildBudget& budget_;
    int64_t count_ = 0;
    int64_t chars_ = 0;
};

// "Not enough memory to read the document." for std::bad_alloc, "The document could not be read." for
// any other standard exception (both ZException code 256).
[[noreturn]] void ZXMLThrowForeign(const std::exception& error);

// Runs body, the work of a document reader, so that no foreign exception leaves it: a ZException passes
// unchanged, a standard exception becomes a ZException (ZXMLThrowForeign).
template <class Body>
void ZXMLReadGuard(Body&& body)
{
    try
    {
        body();
    }
    catch (const ZException&)
    {
        throw;
    }
    catch (const std::exception& error)
    {
        ZXMLThrowForeign(error);
    }
}

// Reads the rest of source into collected (65536-byte reads until a short one) while it stays within the
// input share of limits. Longer input is refused with "The document exceeds the limit of {0} bytes.":
// at once when its first bytes have the form of a document, otherwise only after the rest has been read
// and dropped (input beyond kMaxInflatedBytes is refused as too large with that limit in the message).
void ZXMLCollectInput(ZStream& source, ZMemoryStream& collected, const ZXMLLimits& limits);
// Refuses count bytes of a document held elsewhere when they exceed the input share, in the same words.
void ZXMLCheckInputSize(int64_t count, const ZXMLLimits& limits);
// The first bytes have one of the forms the document loader reads (ZBX, zlib, XML text, '$' text).
bool ZXMLLooksLikeDocument(const uint8_t* bytes, int64_t count);

// The rest of a stream as bytes in memory for a reader: read in place from a memory stream (which is
// left at its end) or collected with ZXMLCollectInput; either way within the input share of limits.
class ZXMLInputBytes
{
public:
    ZXMLInputBytes(ZStream& source, const ZXMLLimits& limits);
    ZXMLInputBytes(const ZXMLInputBytes&) = delete;
    ZXMLInputBytes& operator=(const ZXMLInputBytes&) = delete;

    const uint8_t* GetData() const { return data_; }
    int64_t GetSize() const { return size_; }

private:
    ZMemoryStream collected_;
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
};
