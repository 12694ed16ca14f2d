#include "library/io/xml/ZBXReader.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/core/text/ZUTF8.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZBXWriter.h"
#include "library/io/xml/ZXMLNameCache.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace
{
// Names and texts longer than a string can hold are damage, not data.
constexpr int64_t kMaxTextChars = (int64_t(1) << 29) - 64;

[[noreturn]] void Fail(const char* message) { throw ZException(ZString::FromCString(message), kErrorInvalidData); }
// The messages of the buffer and value checks, as ZBuffer and ZVariant give them.
[[noreturn]] void FailPlain(const char* message) { throw ZException(ZString::FromCString(message)); }
[[noreturn]] void FailRange() { FailPlain("Data range not available."); }

constexpr std::array<bool, 256> MakeNameBytes()
{
    std::array<bool, 256> table{};
    for (uint32_t c = 0; c < 256; ++c)
        table[c] = ZXMLNode::IsNameChar(c);
    return table;
}
constexpr std::array<bool, 256> kNameByte = MakeNameBytes();

bool IsStorableName(const uint8_t* name, int64_t length)
{
    if (length == 0 || name[0] == '?')
        return false;
    for (int64_t i = 0; i < length; ++i)
    {
        if (!kNameByte[name[i]])
            return false;
    }
    return true;
}

// Names in ZBX end at a zero byte.
bool IsEnd(uint8_t c) { return c == 0; }
constexpr std::string_view kZBXNameEnd("\0", 1);

template <class T>
T LoadLittleEndian(const uint8_t* p)
{
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    if constexpr (std::endian::native == std::endian::little)
    {
        std::memcpy(&bits, p, sizeof(U));
        return T(bits);
    }
    for (size_t i = sizeof(T); i-- > 0;)
        bits = U(U(bits << 8) | p[i]);
    return T(bits);
}

// The number records: the variant type of each kind byte and the mask of its payload's bytes in a
// little-endian word (0 for the kinds that are not numbers).
struct NumberForm
{
    uint64_t mask;
    int32_t type;
    int32_t bytes;
};
constexpr std::array<NumberForm, 256> MakeNumberForms()
{
    std::array<NumberForm, 256> forms{};
    const auto set = [&](char kind, int32_t type, int32_t bytes) {
        forms[uint8_t(kind)] = {bytes == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1, type, bytes};
    };
    set('1', ZVariant::kInt8, 1);
    set('2', ZVariant::kInt16, 2);
    set('4', ZVariant::kInt32, 4);
    set('8', ZVariant::kInt64, 8);
    set('f', ZVariant::kFloat, 4);
    set('d', ZVariant::kDouble, 8);
    return forms;
}
constexpr std::array<NumberForm, 256> kNumberForms = MakeNumberForms();

// Builds a tree from ZBX commands held in memory. Elements and attributes come from pool stocks.
class CommandReader
{
public:
    CommandReader(const uint8_t* bytes, int64_t size, ZXMLBuildBudget& budget)
        : bytes_(bytes), size_(size), budget_(budget), nodes_(ZXMLNodePool::Instance()),
          attributes_(ZAttributeNodePool::Instance()), names_(kZBXNameEnd, kZBXNameEnd)
    {
    }

    void Run(ZXMLNode& root, int64_t offset);

private:
    // The zero-terminated name at p_, checked as ZBuffer::GetStringLength checks it; p_ moves past it.
    const uint8_t* Name(int64_t& length);
    // A name met for the first time (at name in the data), kept for the next time.
    const ZXMLElementName& NewElementName(const uint8_t* name, int64_t length)
    {
        ZString text;
        text.AssignLatin1(reinterpret_cast<const char*>(name), int32_t(length));
        ZXMLElementName made(text);
        if (const ZXMLElementName* kept = names_.KeepElementName(name, bytes_ + size_, int32_t(length), made))
            return *kept;
        // Too long to keep: the reader holds it for this element.
        longName_ = std::move(made);
        return longName_;
    }
    // Fixed-size payload at p inside the data.
    void Need(int64_t p, int64_t count) const
    {
        if (p < 0 || count < 0 || p > size_ || count > size_ - p)
            FailRange();
    }
    // The number record at p (p moves past it): its type and its payload's bytes (see InitNumberBits);
    // false, with p unchanged, when the record there is not a number lying wholly inside the data (bytes
    // and size: the data, from the caller's locals).
    static bool NumberRecord(const uint8_t* bytes, int64_t size, int64_t& p, int32_t& type, uint64_t& bits)
    {
        // Room for the largest number record: every payload word below lies inside the data.
        if (p < 0 || size - p < 9)
            return false;
        const NumberForm& form = kNumberForms[bytes[p]];
        if (form.bytes == 0)
            return false;
        type = form.type;
        bits = LoadLittleEndian<uint64_t>(bytes + p + 1) & form.mask;
        p += 1 + form.bytes;
        return true;
    }
    // Appends to element a new attribute holding key and the number record at p (as NumberRecord).
    bool NumberAttribute(ZXMLNode* element, const ZXMLAttributeKey& key, const uint8_t* bytes, int64_t size, int64_t& p)
    {
        int32_t type = 0;
        uint64_t bits = 0;
        if (!NumberRecord(bytes, size, p, type, bits))
            return false;
        // Default-initialised (nothing zeroed first), filled and linked; a number cannot fail. The key
        // comes last: taking a counted key's reference is a call, before which every store to the entry
        // would have to stand, the default ones that the value and the links replace as well.
        auto* attribute = ::new (attributes_.Allocate()) ZXMLAttribute;
        attribute->value.InitNumberBits(type, bits);
        element->AppendAttribute(attribute);
        attribute->key.InitFrom(key);
        return true;
    }
    // From p (at a command) in element current, depth deep: the usual commands, each done in place. They
    // are 'A' with a name met before and a number (made whole as NumberAttribute makes it), '/' below the
    // root and 'X' with a name met before; current and depth follow them. Returns where the first other
    // command starts. The offset, the data's bounds, the stock's cursor, the key run and the budget's
    // count stay in locals: the entries' stores would make them be read again each time. The entries are
    // neighbouring slots of the stock's run, each linked to its neighbours as it is made; the chain is
    // linked to its element once, and before any step that may throw.
    int64_t KnownCommands(int64_t p, ZXMLNode*& current, int32_t& depth, ZXMLPendingAttributes& pending)
    {
        // The form match needs its reach of input after the name's place.
        if (p >= size_ - 1 - ZXMLNameCache::kFormReach)
            return p;
        const uint8_t command = bytes_[p];
        if (command != 'A' && command != '/' && command != 'X')
            return p;
        return KnownCommandRun(p, current, depth, pending);
    }
    // KnownCommands from one of its commands in reach. Apart, so that the loop has the registers to itself.
    [[gnu::noinline]] int64_t KnownCommandRun(int64_t p, ZXMLNode*& currentOut, int32_t& depthOut,
                                              ZXMLPendingAttributes& pending)
    {
        const uint8_t* const bytes = bytes_;
        const int64_t size = size_;
        // Near the end of the data the general steps take over: before it, both the form match's reach and
        // the largest number record after the longest kept name lie inside the data.
        const int64_t reach = size - std::max<int64_t>(1 + ZXMLNameCache::kFormReach, 2 + ZXMLNameCache::kMaxBytes + 9);
        // Slots that are not whole entries apart are left to the general steps as well.
        if (p >= reach || attributes_.GetSlotBytes() != sizeof(ZXMLAttribute))
            return p;
        ZXMLNode* current = currentOut;
        int32_t depth = depthOut;
        ZXMLNameCache::KeyRun run = keyRun_;
        auto* next = reinterpret_cast<ZXMLAttribute*>(attributes_.GetNext());
        ZXMLAttribute* end = next + attributes_.GetLeft();
        // The chain: the entries from first to the one before next.
        ZXMLAttribute* first = next;
        // Attributes the pending charge takes before it charges, and the names' characters.
        int64_t room = ZXMLPendingAttributes::kMaxPending - pending.GetCount();
        int64_t batch = room;
        int64_t chars = 0;
        for (;;)
        {
            // Here p < reach.
            while (bytes[p] == 'A')
            {
                int32_t keptLength = 0;
                const ZXMLAttributeKey* key = names_.MatchKeyFormAfter(bytes + p + 1, run, keptLength);
                if (key == nullptr)
                    goto done;
                // The record's payload word lies inside the data (see reach).
                const int64_t record = p + keptLength + 2;
                const NumberForm& form = kNumberForms[bytes[record]];
                // A counted key is left to the general steps: its copy is a call, which would keep this
                // loop's values out of registers.
                if (form.bytes == 0 || key->IsCounted())
                    goto done;
                const int32_t type = form.type;
                const int32_t payload = form.bytes;
                const uint64_t bits = LoadLittleEndian<uint64_t>(bytes + record + 1) & form.mask;
                if (next == end) [[unlikely]]
                {
                    // The refill may throw, and its slots need not follow the last.
                    LinkChain(current, first, next);
                    attributes_.SetCursor(reinterpret_cast<uint8_t*>(next), 0);
                    next = static_cast<ZXMLAttribute*>(attributes_.Allocate());
                    end = next + 1 + attributes_.GetLeft();
                    first = next;
                }
                // The first one's previous and the last one's next are set when the chain is linked.
                ::new (next) ZXMLAttribute(next - 1, next + 1, ZXMLAttributeKey::UncountedCopy{*key}, type, bits);
                ++next;
                p = record + 1 + payload;
                // A remembered name is held inline, and a number has no text.
                chars += keptLength;
                if (--room == 0) [[unlikely]]
                {
                    // The charge may throw: the chain and the cursor are handed over first.
                    LinkChain(current, first, next);
                    first = next;
                    attributes_.SetCursor(reinterpret_cast<uint8_t*>(next), size_t(end - next));
                    pending.Add(batch, chars);
                    room = ZXMLPendingAttributes::kMaxPending;
                    batch = room;
                    chars = 0;
                }
                if (p >= reach)
                    goto done;
            }
            {
                // The root's end, a nesting too deep and anything else are the general steps' to judge.
                const uint8_t command = bytes[p];
                if (command == '/' ? depth == 1 : command != 'X' || depth >= ZBXReader::kMaxDepth)
                    goto done;
                // Any command but 'A' first charges the attributes before it, as the general steps do;
                // the chain and the cursor are handed over before the charge. A full room means none
                // since the last charge (every entry takes one, and the room is refilled only where the
                // chain and the cursor are handed over): an element's close after its last child's, or
                // an open after a close, has nothing to hand over.
                if (room != ZXMLPendingAttributes::kMaxPending)
                {
                    LinkChain(current, first, next);
                    first = next;
                    attributes_.SetCursor(reinterpret_cast<uint8_t*>(next), size_t(end - next));
                    if (batch > room)
                        pending.Add(batch - room, chars);
                    pending.Charge();
                    room = ZXMLPendingAttributes::kMaxPending;
                    batch = room;
                    chars = 0;
                }
                if (command == '/')
                {
                    current = current->GetParent();
                    --depth;
                    ++p;
                }
                else
                {
                    int32_t keptLength = 0;
                    const ZXMLElementName* name =
                        names_.MatchElementNameFormAfter(bytes + p + 1, bytes + size, nameRun_, keptLength);
                    if (name == nullptr)
                        goto done;
                    budget_.AddElement(keptLength);
                    current = &current->AppendChild(*name, nodes_);
                    ++depth;
                    p += keptLength + 2;
                }
                if (p >= reach)
                    goto done;
            }
        }
    done:
        LinkChain(current, first, next);
        attributes_.SetCursor(reinterpret_cast<uint8_t*>(next), size_t(end - next));
        if (batch > room)
            pending.Add(batch - room, chars);
        keyRun_ = run;
        currentOut = current;
        depthOut = depth;
        return p;
    }
    // Links the entries from first to the one before end, chained as KnownCommands chains them,
    // to element.
    static void LinkChain(ZXMLNode* element, ZXMLAttribute* first, ZXMLAttribute* end) noexcept
    {
        if (end == first)
            return;
        end[-1].next = nullptr;
        element->AppendAttributeRun(first, end - 1);
    }
    // Reads the value record at p_ into value (unchanged on failure); chars and binary receive its size.
    void ReadValue(ZVariant& value, int64_t& chars, int64_t& binary);

    const uint8_t* bytes_;
    int64_t size_;
    int64_t p_ = 0;
    ZXMLBuildBudget& budget_;
    ZObjectPoolStock nodes_;
    ZObjectPoolStock attributes_;
    ZXMLNameCache names_;
    // The keys of the usual attributes as they come, across elements.
    ZXMLNameCache::KeyRun keyRun_;
    ZXMLNameCache::NameRun nameRun_;
    ZXMLElementName longName_;
};

const uint8_t* CommandReader::Name(int64_t& length)
{
    if (p_ < 0 || p_ >= size_)
        FailPlain("Invalid buffer GetStringLength call.");
    const uint8_t* name = bytes_ + p_;
    const uint8_t* end = bytes_ + size_;
    const uint8_t* q = name;
    // Eight bytes at a time while they lie inside the data: the zero byte is usually in the first word.
    for (; q + 8 <= end; q += 8)
    {
        uint64_t word;
        std::memcpy(&word, q, sizeof(word));
        const uint64_t zero = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
        if (zero != 0)
        {
            q += std::countr_zero(zero) / 8;
            break;
        }
    }
    while (q < end && *q != 0)
        ++q;
    if (q == end)
        FailPlain("Not a terminated string for GetStringLength.");
    length = q - name;
    if (length > kMaxTextChars)
        Fail("Data range not available.");
    p_ += length + 1;
    return name;
}

void CommandReader::ReadValue(ZVariant& value, int64_t& chars, int64_t& binary)
{
    chars = 0;
    binary = 0;
    Need(p_, 1);
    const uint8_t kind = bytes_[p_];
    const int64_t p = p_ + 1;
    const uint8_t* payload = bytes_ + p;
    switch (kind)
    {
    case '1':
        Need(p, 1);
        value.SetInt8(int8_t(payload[0]));
        p_ = p + 1;
        return;
    case '2':
        Need(p, 2);
        value.SetInt16(LoadLittleEndian<int16_t>(payload));
        p_ = p + 2;
        return;
    case '4':
        Need(p, 4);
        value.SetInt32(LoadLittleEndian<int32_t>(payload));
        p_ = p + 4;
        return;
    case '8':
        Need(p, 8);
        value.SetInt64(LoadLittleEndian<int64_t>(payload));
        p_ = p + 8;
        return;
    case 'f':
        Need(p, 4);
        value.SetFloat(std::bit_cast<float>(LoadLittleEndian<uint32_t>(payload)));
        p_ = p + 4;
        return;
    case 'd':
        Need(p, 8);
        value.SetDouble(std::bit_cast<double>(LoadLittleEndian<uint64_t>(payload)));
        p_ = p + 8;
        return;
    case 's':
    {
        // The scan stays inside the data; a text without its 0 byte is an error.
        if (p >= size_)
            FailPlain("Not a terminated string for GetStringLength.");
        const void* zero = std::memchr(payload, 0, size_t(size_ - p));
        if (zero == nullptr)
            FailPlain("Not a terminated string for GetStringLength.");
        const int64_t length = static_cast<const uint8_t*>(zero) - payload;
        if (length > kMaxTextChars)
            FailRange();
        budget_.CheckContent(2 * length);
        value.SetTextLatin1(reinterpret_cast<const char*>(payload), int32_t(length));
        chars = length;
        p_ = p + length + 1;
        return;
    }
    case 'u':
    {
        Need(p, 4);
        const int32_t n = LoadLittleEndian<int32_t>(payload);
        Need(p + 4, n);
        const int64_t units = ZUTF8::CountUnits(payload + 4, n);
        budget_.CheckContent(2 * units);
        value.SetText(DecodeUTF8Text(payload + 4, n));
        chars = units;
        p_ = p + 4 + n;
        return;
    }
    case 'b':
    case 'z':
    {
        Need(p, 4);
        const int32_t n = LoadLittleEndian<int32_t>(payload);
        Need(p + 4, n);
        budget_.CheckContent(n);
        value.SetBinaryStored(payload + 4, n, kind == 'z');
        binary = n;
        p_ = p + 4 + n;
        return;
    }
    case 'B':
    case 'Z':
    {
        Need(p, 8);
        const int64_t n = LoadLittleEndian<int64_t>(payload);
        Need(p + 8, n);
        budget_.CheckContent(n);
        value.SetBinaryStored(payload + 8, n, kind == 'Z');
        binary = n;
        p_ = p + 8 + n;
        return;
    }
    default:
        FailPlain("Unknown variant type.");
    }
}

void CommandReader::Run(ZXMLNode& root, int64_t offset)
{
    ZXMLNode* current = nullptr;  // null until the first 'X'
    int32_t depth = 0;
    p_ = offset;
    if (p_ < 0)
        Fail("Data range not available.");
    std::string filtered;
    // Number attributes under remembered names, charged before any other command.
    ZXMLPendingAttributes pending(budget_);
    for (;;)
    {
        if (current != nullptr)
            p_ = KnownCommands(p_, current, depth, pending);
        if (p_ >= size_)
        {
            pending.Charge();
            Fail("ZBX data ended before the end command.");
        }
        const uint8_t command = bytes_[p_++];
        if (command != 'A')
            pending.Charge();
        switch (command)
        {
        case 'X':
        {
            int64_t length = 0;
            int32_t keptLength = 0;
            const ZXMLElementName* text =
                names_.MatchElementNameFormAfter(bytes_ + p_, bytes_ + size_, nameRun_, keptLength);
            if (text == nullptr)
                text = names_.MatchElementName(bytes_ + p_, bytes_ + size_, keptLength, IsEnd);
            const uint8_t* name = bytes_ + p_;
            if (text != nullptr)
            {
                length = keptLength;
                p_ += length + 1;
            }
            else
            {
                name = Name(length);
                if (!IsStorableName(name, length))
                    Fail("Invalid element name in ZBX data.");
            }
            if (current != nullptr && depth >= ZBXReader::kMaxDepth)
                Fail("ZBX elements are nested too deeply.");
            budget_.AddElement(length);
            if (text == nullptr)
                text = &NewElementName(name, length);
            if (current == nullptr)
            {
                root.SetName(*text);
                current = &root;
                depth = 1;
            }
            else
            {
                current = &current->AppendChild(*text, nodes_);
                ++depth;
            }
            break;
        }
        case 'A':
        {
            if (current == nullptr)
                Fail("ZBX command outside of any element.");
            int64_t length = 0;
            int32_t keptLength = 0;
            const ZXMLAttributeKey* key = names_.MatchKeyForm(bytes_ + p_, bytes_ + size_, keptLength);
            if (key == nullptr)
                key = names_.MatchKey(bytes_ + p_, bytes_ + size_, keptLength, IsEnd);
            const uint8_t* name = bytes_ + p_;
            const uint8_t* const nameInData = name;
            if (key != nullptr)
            {
                length = keptLength;
                p_ += length + 1;
                // A known name and a number, made whole in place.
                if (NumberAttribute(current, *key, bytes_, size_, p_))
                {
                    // A remembered name is held inline, and a number has no text.
                    pending.Add(length);
                    break;
                }
            }
            // Anything else may fail or charge the budget itself: the attributes before it are charged first.
            pending.Charge();
            if (key == nullptr)
                name = Name(length);
            if (key == nullptr && std::memchr(name, ' ', size_t(length)) != nullptr)
            {
                // A name with a space loses all its white space.
                filtered.clear();
                for (int64_t i = 0; i < length; ++i)
                {
                    if (name[i] > 32)
                        filtered.push_back(char(name[i]));
                }
                name = reinterpret_cast<const uint8_t*>(filtered.data());
                length = int64_t(filtered.size());
            }
            if (key == nullptr && !IsStorableName(name, length))
                Fail("Invalid attribute name in ZBX data.");
            auto* attribute = ::new (attributes_.Allocate()) ZXMLAttribute;
            // Linked first: a failure further on leaves it to the tree, which the caller drops.
            current->AppendAttribute(attribute);
            if (key != nullptr)
            {
                attribute->key = *key;
            }
            else
            {
                attribute->key.SetLatin1(reinterpret_cast<const char*>(name), int32_t(length));
                // A name that lost white space is not the bytes that stand in the data: not kept.
                if (name == nameInData)
                    names_.KeepKey(name, bytes_ + size_, int32_t(length), attribute->key);
            }
            int64_t chars = 0;
            int64_t binary = 0;
            ReadValue(attribute->value, chars, binary);
            budget_.AddAttribute(length, chars, binary);
            break;
        }
        case 'V':
        {
            if (current == nullptr)
                Fail("ZBX command outside of any element.");
            int64_t chars = 0;
            int64_t binary = 0;
            ZVariant& value = current->GetValue();
            ReadValue(value, chars, binary);
            // An empty binary value is written as no value at all: it reads as the empty text, which
            // saves and loads back the same in every form.
            if (value.IsBinary() && value.IsEmpty())
                value.Clear();
            budget_.AddValue(chars, binary);
            break;
        }
        case '/':
            if (current == nullptr)
                Fail("ZBX command outside of any element.");
            if (current == &root)
                Fail("Incorrect ZBX ending.");
            current = current->GetParent();
            --depth;
            break;
        case '~':
            if (current != &root)
                Fail("Unexpected ZBX end.");
            return;
        default:
            Fail("Incorrect ZBX command identifier.");
        }
    }
}

// ParseZBX, telling the caller whether the magic was there (so that its failure is final).
void ParseStream(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits, bool& magicSeen)
{
    magicSeen = false;
    root.Clear();
    uint8_t magic[4];
    int64_t got = 0;
    while (got < 4)
    {
        const int64_t n = source.Read(magic + got, 4 - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (!ZBXReader::HasMagic(magic, got))
        Fail("Not an ZBX file.");
    magicSeen = true;
    ZMemoryStream collected;
    ZXMLCollectInput(source, collected, limits);
    ZBuffer data;
    data.Attach(collected.GetData(), collected.GetSize());
    ZXMLBuildBudget budget(limits);
    ZBXReader::ParseZBXCommands(root, data, 0, budget);
}
}  // namespace

bool ZBXReader::HasMagic(const uint8_t* bytes, int64_t count)
{
    return count >= 4 && std::memcmp(bytes, ZBXWriter::kMagic, 4) == 0;
}

void ZBXReader::ReadBinaryZBX(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits)
{
    ZXMLReadGuard(
        [&]
        {
            int64_t start = 0;
            try
            {
                start = source.GetPosition();
            }
            catch (const ZException&)
            {
                start = 0;
            }
            bool magicSeen = false;
            try
            {
                ZZlibStream inflater;
                inflater.Attach(&source, false, 0);
                ParseStream(root, inflater, limits, magicSeen);
                inflater.Terminate();
                return;
            }
            catch (const ZException&)
            {
                if (magicSeen)
                    throw;
            }
            source.Seek(start, ZStream::kSeekStart);
            ParseStream(root, source, limits, magicSeen);
        });
}

void ZBXReader::ParseZBX(ZXMLNode& root, ZStream& source, const ZXMLLimits& limits)
{
    ZXMLReadGuard(
        [&]
        {
            bool magicSeen = false;
            ParseStream(root, source, limits, magicSeen);
        });
}

void ZBXReader::ParseDocument(ZXMLNode& root, const uint8_t* bytes, int64_t count, const ZXMLLimits& limits)
{
    ZXMLReadGuard(
        [&]
        {
            ZXMLBuildBudget budget(limits);
            ParseDocument(root, bytes, count, budget);
        });
}

void ZBXReader::ParseDocument(ZXMLNode& root, const uint8_t* bytes, int64_t count, ZXMLBuildBudget& budget)
{
    root.Clear();
    if (!HasMagic(bytes, count))
        Fail("Not an ZBX file.");
    ZXMLCheckInputSize(count, budget.GetLimits());
    CommandReader reader(bytes, count, budget);
    reader.Run(root, 4);
}

void ZBXReader::ParseZBXCommands(ZXMLNode& root, const ZBuffer& data, int64_t offset)
{
    ZXMLReadGuard(
        [&]
        {
            ZXMLBuildBudget budget{ZXMLLimits()};
            ParseZBXCommands(root, data, offset, budget);
        });
}

void ZBXReader::ParseZBXCommands(ZXMLNode& root, const ZBuffer& data, int64_t offset, ZXMLBuildBudget& budget)
{
    CommandReader reader(data.GetData(), data.GetSize(), budget);
    reader.Run(root, offset);
}
