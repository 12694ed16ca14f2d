// Hostile but well-formed states: seeded mutations of the product's real saved states (values of other types,
// absurd numbers and texts, attributes and elements deleted, duplicated, reordered, moved and renamed, binary
// values cut or grown) handed to the product as a host hands back a chunk, and to its modules one at a time.
// A load either applies the document, after which the output stays finite and the state saves, loads and saves
// again to the same bytes, or fails with a warning and leaves the previous state exactly as it was.
//
// Rounds: AUROVANE_FUZZ_ROUNDS (default 10 per test); `make fuzz` runs a long budget. Each round is
// reproducible from its number alone (AUROVANE_FUZZ_FIRST starts there): it starts from its base state.
// AUROVANE_FUZZ_LOG lists the rounds.
#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

int64_t Rounds() { return fuzzrounds::Rounds(10); }
using fuzzrounds::FirstRound;

// The length is passed with the bytes, so the decoder is told how long the text is. The mixed
// entry in OddValue's list, for instance, is five bytes that decode to two characters, é and €.
ZString Text(const std::string& utf8)
{
    return DecodeUTF8Text(reinterpret_cast<const uint8_t*>(utf8.data()), int64_t(utf8.size()));
}

// The hook gets nothing but the text, so the list it fills sits at namespace scope, outside the
// fixture. SetUp empties it, and the rounds empty it again just before the mutated load, so what
// it holds afterwards came from that load or the render after it.
std::vector<std::string> Warnings;
void RecordWarning(const ZString& text) { Warnings.push_back(text.ToUTF8String()); }

using Random = fuzzrounds::SplitMix64;

// Gives the tree's saved form as a byte vector of its own, copied out before the local stream goes
// away. Load, LoadModule and the byte-for-byte comparisons work on this form. Difference saves
// with the last argument false instead, to get text it can print.
Bytes Document(const ZXMLNode& root)
{
    ZMemoryStream stream;
    ZXMLDocument::Save(root, stream, true);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
}

// The inverse of Document. The const_cast is there because AttachMemory takes a non-const pointer;
// the stream is used here as the source of a load and ends with this call, before the caller's
// vector can go.
void Parse(const Bytes& bytes, ZXMLNode& root)
{
    ZMemoryStream stream;
    stream.AttachMemory(const_cast<uint8_t*>(bytes.data()), int64_t(bytes.size()));
    ZXMLDocument::Load(root, stream);
}

// The XML text around the first difference of two saved documents, for the failure message.
std::string Difference(const Bytes& a, const Bytes& b)
{
    // The saved bytes are parsed and written out again as text, since their own form is not meant
    // for a failure message.
    auto text = [](const Bytes& bytes)
    {
        ZXMLNode root;
        Parse(bytes, root);
        // A static switch of ZXMLDocument, not a property of this one save. It is set back to 0
        // right after, because the later saves in Document run under the same switch and their
        // bytes are compared with earlier ones.
        ZXMLDocument::SetDisableZBX(1);
        ZMemoryStream stream;
        ZXMLDocument::Save(root, stream, false);
        ZXMLDocument::SetDisableZBX(0);
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
    };
    const std::string x = text(a), y = text(b);
    // If one text is the beginning of the other, the loop stops at the end of the shorter one, so
    // the start handed to substr stays within both strings.
    size_t at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at])
        ++at;
    // Starts 160 characters before the difference, or at the beginning of the text. A difference
    // at 500 shows 340 to 739, that at 100 shows 0 to 399.
    const size_t from = at > 160 ? at - 160 : 0;
    return "\n--- before\n" + x.substr(from, 400) + "\n--- after\n" + y.substr(from, 400) + "\n";
}

// Lists the subtree in document order with the node itself first, so index 0 is the starting node;
// AnyElement relies on that to leave out the root. The pointers go stale once the tree changes,
// which is why the callers collect anew for each pick.
void Collect(ZXMLNode& node, std::vector<ZXMLNode*>& out)
{
    out.push_back(&node);
    for (ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
        Collect(*child, out);
}

// Climbs the parents from node towards the root. A node counts as within itself, so the move in
// ApplyOne also turns down an element as its own target.
bool IsWithin(const ZXMLNode* node, const ZXMLNode* top)
{
    for (; node != nullptr; node = node->GetParent())
        if (node == top)
            return true;
    return false;
}

// Replaces parent's children by copies of the given elements (any of the tree's), in that order.
void Arrange(ZXMLNode& parent, const std::vector<const ZXMLNode*>& order)
{
    // The elements in order may be parent's own children, which ClearSubItems is about to remove.
    // They are first copied into a holder outside the tree, and the new children are made from
    // those copies. An element listed twice is simply copied twice.
    ZXMLNode holder;
    for (const ZXMLNode* element : order)
        holder.AppendChild(element->GetName()).Assign(*element);
    parent.ClearSubItems();
    for (ZXMLNode* element = holder.GetFirstChild(); element != nullptr; element = element->GetNext())
        parent.AppendChild(element->GetName()).Assign(*element);
}

// Seeded structural mutations of a document tree; log says what was done.
class Mutator
{
public:
    // The root is held by reference and changed in place, so the tree has to outlive the Mutator.
    // The same seed on the same starting tree leads to the same picks.
    Mutator(uint64_t seed, ZXMLNode& root) : random_{seed}, root_(root) {}

    // Makes up to count changes. ApplyOne may draw a change that the tree has no place for and
    // return without logging, so a log of unchanged length means try again, at most eight times.
    // For count 3 that is 3 to 24 calls. A new kind of change must therefore write to the log, or
    // it would be repeated.
    void Apply(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            for (int32_t attempt = 0; attempt < 8; ++attempt)
            {
                const size_t logged = log_.size();
                ApplyOne();
                if (log_.size() != logged)
                    break;
            }
    }
    const std::string& Log() const { return log_; }

private:
    // Makes a replacement for an attribute's or element's value, often of another type than the
    // old one. Two of the nine cases start from the old value and stay related to it; the other
    // seven ignore it.
    ZVariant OddValue(const ZVariant& old)
    {
        static const int64_t integers[] = {0,
                                           -1,
                                           1,
                                           2,
                                           3,
                                           7,
                                           64,
                                           255,
                                           256,
                                           65535,
                                           1000000,
                                           std::numeric_limits<int32_t>::max(),
                                           std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int64_t>::max(),
                                           std::numeric_limits<int64_t>::min()};
        static const double reals[] = {0.5,
                                       -0.0,
                                       1e308,
                                       -1e308,
                                       1e-310,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity()};
        static const char* const texts[] = {"",           "nan",
                                            "inf",        "-inf",
                                            "1e999",      "-1e999",
                                            "0x7fffffff", "99999999999999999999",
                                            " 1",         "1,5",
                                            "abc",        "-",
                                            "1.5.2",      "\xC3\xA9\xE2\x82\xAC",
                                            "\t\n",       "-2147483648",
                                            "4294967296", "1;2;3",
                                            "0,0",        ",",
                                            "1e-400"};
        switch (random_.Below(9))
        {
        case 0:
        {
            // Scales the old number: 0.5 becomes 500 with the factor 1000, -0.5 with -1 and 0 with
            // 0.
            const double factors[] = {-1, 2, 10, 1000, 0.5, 0, 1e9};
            return ZVariant(old.ToDouble() * factors[random_.Below(7)]);
        }
        case 1:
            // Moves the old integer by -2 to 2, so 10 becomes 8 to 12. The sum is done unsigned
            // because it may wrap: at the largest int64_t a signed addition would overflow, which
            // is undefined.
            return ZVariant(int64_t(uint64_t(old.ToInt64()) + uint64_t(random_.Below(5)) - 2u));
        case 2:
        {
            const int64_t v = integers[random_.Below(int32_t(std::size(integers)))];
            // The 32-bit form keeps the low half of the number: the largest int64_t turns into -1
            // and the smallest into 0, while 65535 stays as it is.
            return random_.OneIn(2) ? ZVariant(int32_t(v)) : ZVariant(v);
        }
        case 3:
            return ZVariant(reals[random_.Below(int32_t(std::size(reals)))]);
        case 4:
            // The same list in single precision: 1e-310 is below the smallest float and becomes 0,
            // and 1e308 is beyond the largest and becomes infinity in IEEE arithmetic.
            return ZVariant(float(reals[random_.Below(int32_t(std::size(reals)))]));
        case 5:
            return ZVariant(Text(texts[random_.Below(int32_t(std::size(texts)))]));
        case 6:
        {
            // A text of 1000 to 6999 equal characters. All nines it reads as a number far past the
            // range of a double, which ends near 1.8e308; all x it is no number at all.
            std::string longText(size_t(1000 + random_.Below(6000)), random_.OneIn(2) ? '9' : 'x');
            return ZVariant(Text(longText));
        }
        case 7:
        {
            // One to 64 random bytes, so this case does not yield an empty binary. The last
            // argument of SetBinary is the compressed flag, drawn at random here; ApplyOne passes
            // the old value's IsCompressed in the same place.
            Bytes bytes(size_t(1 + random_.Below(64)));
            for (uint8_t& b : bytes)
                b = uint8_t(random_.Next());
            ZVariant v;
            v.SetBinary(bytes.data(), int64_t(bytes.size()), random_.OneIn(2));
            return v;
        }
        default:
            return ZVariant(int8_t(random_.Below(3) - 1));
        }
    }

    // A binary value's bytes cut, grown, with bits flipped or with 8-byte numbers made absurd.
    Bytes Mutated(const ZVariant& value)
    {
        // Works on a copy of the bytes and leaves the value alone. The caller logs the new size
        // and writes the bytes back with the value's own compressed flag.
        ZMemoryStream stream;
        value.WriteBinaryTo(stream, true, true, std::numeric_limits<int64_t>::max());
        Bytes bytes(stream.GetData(), stream.GetData() + stream.GetSize());
        switch (random_.Below(4))
        {
        case 0:
            // Below(size + 1) runs from 0 to size, so ten bytes may be cut to none or keep all
            // ten.
            bytes.resize(size_t(random_.Below(int32_t(bytes.size()) + 1)));
            break;
        case 1:
            // Appends 1 to 16 bytes or 1 to 4096, all holding one random byte. The short growth
            // leaves a size slightly off, the long one a size far off.
            bytes.resize(bytes.size() + size_t(1 + random_.Below(random_.OneIn(2) ? 16 : 4096)),
                         uint8_t(random_.Next()));
            break;
        case 2:
            // The limit is drawn again on each pass. A value that has bytes gets its first flip
            // for certain, a second with a chance of 3 in 4, a third after that with 2 in 4, a
            // fourth with 1 in 4, and no fifth. The emptiness test comes before the body, where
            // Below would otherwise be asked for 0.
            for (int32_t k = 0; k < 1 + random_.Below(4) && !bytes.empty(); ++k)
                bytes[size_t(random_.Below(int32_t(bytes.size())))] ^= uint8_t(1 << random_.Below(8));
            break;
        default:
            // Redraws its limit in the same way, and leaves values shorter than eight bytes as
            // they are, since they hold no whole slot.
            for (int32_t k = 0; k < 1 + random_.Below(4) && bytes.size() >= 8; ++k)
            {
                // An 8-byte value (a double or a pair of integers) made absurd.
                const uint64_t odd[] = {0x7FF8000000000000ull, 0x7FF0000000000000ull, 0xFFFFFFFFFFFFFFFFull,
                                        0x000000007FFFFFFFull, 0x8000000080000000ull, 0};
                // Read as a double, the first two patterns are NaN and infinity. Read as two
                // 32-bit integers, the third is -1 twice and the fifth the smallest integer twice.
                const uint64_t bits = odd[random_.Below(6)];
                // Picks a slot aligned to eight bytes, counted from the start: 20 bytes have slots
                // at 0 and 8, and the last four bytes stay untouched.
                const size_t at = size_t(random_.Below(int32_t(bytes.size() / 8))) * 8;
                // Writes the low byte first, so the pattern is laid down in little-endian order on
                // whatever machine the test runs.
                for (int32_t b = 0; b < 8; ++b)
                    bytes[at + size_t(b)] = uint8_t(bits >> (8 * b));
            }
            break;
        }
        return bytes;
    }

    // A late generator's algorithm text: processors with odd parameters, repeat counts and nested groups.
    std::string AlgorithmText(int32_t depth)
    {
        // The text is one to three items joined by semicolons. An item is an optional repeat
        // prefix, a name, an optional argument list in parentheses and an optional nested text in
        // square brackets. One name is "unknown", and the arguments mix plain numbers with extreme
        // ones, references and broken expressions.
        static const char* const names[] = {"comb",   "allpass",   "reverb",  "fdn4",        "delay",    "level",
                                            "filter", "vibrato",   "pitch",   "spectral",    "noise",    "freqshift",
                                            "cc",     "crossover", "xcomb",   "serialtapfb", "parallel", "serial",
                                            "mono",   "swap",      "tremolo", "unknown"};
        static const char* const arguments[] = {"0",           "1",  "-1", "0.5",      "1e308", "-1e308",    "nan",
                                                "inf",         "$1", "$3", "{$2*100}", "{1+}",  "",          "0,02",
                                                "99999999999", "-5", "64", "1024",     "20000", "2147483647"};
        std::string text;
        const int32_t items = 1 + random_.Below(3);
        for (int32_t i = 0; i < items; ++i)
        {
            if (i > 0)
                text += ";";
            // One item in four gets a prefix: "#" half the time, otherwise 3 or 100000 with equal
            // chance.
            if (random_.OneIn(4))
                text += random_.OneIn(2) ? "#" : std::to_string(random_.Below(2) == 0 ? 3 : 100000);
            text += names[random_.Below(int32_t(std::size(names)))];
            if (random_.OneIn(2))
            {
                text += "(";
                const int32_t count = random_.Below(4);
                for (int32_t k = 0; k < count; ++k)
                    text += std::string(k > 0 ? ";" : "") + arguments[random_.Below(int32_t(std::size(arguments)))];
                // One argument list in eight stays open, and one bracket group in eight below, so
                // the text is also tried with its pairs unbalanced.
                if (!random_.OneIn(8))
                    text += ")";
            }
            // The depth test ends the recursion: texts at depth 0, 1 and 2 may open a group, those
            // at depth 3 may not, so brackets nest at most three deep.
            if (depth < 3 && random_.OneIn(3))
                text += "[" + AlgorithmText(depth + 1) + (random_.OneIn(8) ? "" : "]");
        }
        return text;
    }

    // With allowRoot false the root at index 0 is skipped as long as the tree has another element.
    // When the root is alone it is returned all the same, so a caller that needs a parent must
    // check for it, as ApplyOne does.
    ZXMLNode& AnyElement(bool allowRoot)
    {
        std::vector<ZXMLNode*> all;
        Collect(root_, all);
        if (!allowRoot && all.size() > 1)
            return *all[size_t(1 + random_.Below(int32_t(all.size() - 1)))];
        return *all[size_t(random_.Below(int32_t(all.size())))];
    }

    // The element must have at least one attribute, or there is nothing to draw from; the callers
    // take theirs from ElementWithAttributes. A pick of 2 follows next twice and ends on the third
    // attribute.
    ZXMLAttribute* AnyAttribute(ZXMLNode& element)
    {
        int32_t pick = random_.Below(element.GetAttributeCount());
        ZXMLAttribute* a = element.GetAttributes().GetFirst();
        while (a != nullptr && pick-- > 0)
            a = a->next;
        return a;
    }

    // An element that holds attributes, when the tree has one.
    ZXMLNode* ElementWithAttributes()
    {
        std::vector<ZXMLNode*> all, with;
        Collect(root_, all);
        for (ZXMLNode* e : all)
            if (e->GetAttributeCount() > 0)
                with.push_back(e);
        return with.empty() ? nullptr : with[size_t(random_.Below(int32_t(with.size())))];
    }

    // Names an element for the log. The root's own name is left out: it reads "/", and an element
    // b in a child a reads "/a/b". Siblings of the same name share one path.
    static std::string Path(const ZXMLNode& e)
    {
        std::string path;
        for (const ZXMLNode* n = &e; n != nullptr && n->GetParent() != nullptr; n = n->GetParent())
            path = "/" + n->GetName().ToUTF8String() + path;
        return path.empty() ? "/" : path;
    }

    // Draws one of sixteen kinds: 0 to 5 change attributes, 6 to 14 elements, and 15 goes half to
    // the algorithm texts and half to a new child. A draw that finds no place returns before it
    // logs, which tells Apply to draw again.
    void ApplyOne()
    {
        const int32_t kind = random_.Below(16);
        if (kind < 6)
        {
            ZXMLNode* e = ElementWithAttributes();
            if (e == nullptr)
                return;
            ZXMLAttribute* a = AnyAttribute(*e);
            // Key and name are taken out before the branches below replace or release the
            // attribute that a points to.
            const ZXMLKey key = a->key.Get();
            const std::string name = key.GetName().ToString().ToUTF8String();
            // For kinds 0 to 3, a binary value has its bytes changed half the time. Otherwise it
            // falls through to the branches below and is replaced as a whole, like other values.
            if (kind < 4 && a->value.IsBinary() && random_.OneIn(2))
            {
                ZVariant v = a->value;
                Bytes bytes = Mutated(v);
                log_ += "bytes of " + Path(*e) + "@" + name + " (" + std::to_string(bytes.size()) + ")\n";
                v.SetBinary(bytes.data(), int64_t(bytes.size()), a->value.IsCompressed());
                e->SetAttribute(key, v);
            }
            else if (kind == 3)
            {
                // Another attribute's value: a text where a number is read, a number where a name is.
                ZXMLNode* other = ElementWithAttributes();
                // No null check is needed for other: e was found a moment ago and the tree has not
                // changed since. The value is copied into v before SetAttribute touches the tree.
                // The pick may fall on the same attribute again, which is still logged as a
                // change.
                const ZVariant v = AnyAttribute(*other)->value;
                log_ += "set " + Path(*e) + "@" + name + " = " + v.ToString().ToUTF8String().substr(0, 40) + "\n";
                e->SetAttribute(key, v);
            }
            else if (kind < 4)
            {
                ZVariant v = OddValue(a->value);
                log_ += "set " + Path(*e) + "@" + name + " = " + v.ToString().ToUTF8String().substr(0, 40) + "\n";
                e->SetAttribute(key, v);
            }
            else if (kind == 4)
            {
                log_ += "delete " + Path(*e) + "@" + name + "\n";
                e->ReleaseAttributeNode(a, false);
            }
            else if (random_.OneIn(3))
            {
                // A key that only states away from the default hold, with an odd value.
                static const char* const keys[] = {"HighPassF",
                                                   "LowPassF",
                                                   "AutoListenEnabled",
                                                   "Order",
                                                   "Harmonics.Depth",
                                                   "Harmonics.Semitones",
                                                   "Dynamics.Depth",
                                                   "Dynamics.Attack",
                                                   "Dynamics.Threshold",
                                                   "Dynamics.RMSLength",
                                                   "LinkGrid00",
                                                   "Enabled",
                                                   "q",
                                                   "Y",
                                                   "Mute"};
                ZXMLNode& target = AnyElement(true);
                const char* name = keys[random_.Below(int32_t(std::size(keys)))];
                // There is no old value to start from, so 0.5 stands in for it: the scaling case
                // gives 500 for the factor 1000, the cases that ignore the old value are not
                // affected.
                ZVariant v = OddValue(ZVariant(0.5));
                log_ += std::string("add ") + Path(target) + "@" + name + " = " +
                        v.ToString().ToUTF8String().substr(0, 40) + "\n";
                target.SetAttribute(ZXMLKey(Text(name)), v);
            }
            else
            {
                // Another element's attribute name with an odd value.
                ZXMLNode& target = AnyElement(true);
                ZVariant v = OddValue(a->value);
                log_ += "add " + Path(target) + "@" + name + " = " + v.ToString().ToUTF8String().substr(0, 40) + "\n";
                target.SetAttribute(key, v);
            }
            return;
        }
        if (kind == 15 && random_.OneIn(2))
        {
            // The reverb module's texts, where its state holds one.
            std::vector<ZXMLNode*> all, reverbs;
            // The elements are recognised by an attribute they hold, not by their name or place,
            // so they are still found after earlier changes moved or renamed them.
            Collect(root_, all);
            for (ZXMLNode* e : all)
                if (e->HasAttribute("#ComplexityL1"))
                    reverbs.push_back(e);
            if (reverbs.empty())
                return;
            ZXMLNode& e = *reverbs[size_t(random_.Below(int32_t(reverbs.size())))];
            // Below(3) gives 0 to 2, so the key ends in L1, L2 or L3.
            const std::string key = "#AlgorithmL" + std::to_string(1 + random_.Below(3));
            const std::string text = AlgorithmText(0);
            log_ += "set " + Path(e) + "@" + key + " = " + text + "\n";
            e.SetAttribute(ZXMLKey(Text(key)), ZVariant(Text(text)));
            return;
        }
        ZXMLNode& e = AnyElement(false);
        // After deletions the root may be the last element left. It has no parent for the lines
        // below to work on, so the try ends unlogged.
        if (&e == &root_)
            return;
        ZXMLNode& parent = *e.GetParent();
        const std::string path = Path(e);
        switch (kind)
        {
        case 6:
            log_ += "delete " + path + "\n";
            // The element is gone after this line, so the method returns at once; its path was put
            // into the log before.
            e.Delete();
            return;
        case 7:
        {
            log_ += "duplicate " + path + "\n";
            std::vector<const ZXMLNode*> order;
            for (ZXMLNode* c = parent.GetFirstChild(); c != nullptr; c = c->GetNext())
            {
                order.push_back(c);
                // The copy lands right behind its original: the children a, b, c with b picked
                // become a, b, b, c. Arrange replaces the children, so e must not be used after
                // it.
                if (c == &e)
                    order.push_back(c);
            }
            Arrange(parent, order);
            return;
        }
        case 8:
        {
            log_ += "reorder the children of " + Path(parent) + "\n";
            std::vector<const ZXMLNode*> order;
            for (ZXMLNode* c = parent.GetFirstChild(); c != nullptr; c = c->GetNext())
                order.push_back(c);
            // A Fisher-Yates shuffle from the end. With three children, index 2 is swapped with
            // one of 0 to 2, then index 1 with one of 0 to 1. A lone child stays where it is, yet
            // the change counts as made.
            for (size_t i = order.size(); i > 1; --i)
                std::swap(order[i - 1], order[size_t(random_.Below(int32_t(i)))]);
            Arrange(parent, order);
            return;
        }
        case 9:
        {
            ZXMLNode& target = AnyElement(true);
            // Inside its own subtree the copy would be deleted together with the original, and the
            // move would be a plain delete. The parent is allowed as a target and puts the element
            // last among its children.
            if (IsWithin(&target, &e))
                return;
            log_ += "move " + path + " into " + Path(target) + "\n";
            // The copy has to come first, since the original is its source until Delete.
            target.AppendChild(e.GetName()).Assign(e);
            e.Delete();
            return;
        }
        case 10:
        {
            // Another element's copy grafted anywhere: a subtree where a different one is expected.
            ZXMLNode& target = AnyElement(true);
            log_ += "graft " + path + " into " + Path(target) + "\n";
            // The target may be the element itself or lie inside it. Copying by way of a separate
            // node keeps the source from growing while it is being copied.
            ZXMLNode copy;
            copy.Assign(e);
            target.AppendChild(copy.GetName()).Assign(copy);
            return;
        }
        case 11:
        {
            ZString name;
            switch (random_.Below(3))
            {
            case 0:
                // This may pick the element itself, in which case the name stays the same and the
                // change is logged all the same.
                name = AnyElement(false).GetName();
                break;
            case 1:
                name = e.GetName() + ZString("x");
                break;
            default:
                name = ZString("a");
                break;
            }
            log_ += "rename " + path + " to " + name.ToUTF8String() + "\n";
            e.SetName(name);
            return;
        }
        case 12:
        case 13:
        {
            // A reference into the tree, so the assignment below changes the element directly. Two
            // kinds lead here, which makes a changed element value twice as likely as a deletion.
            ZVariant& value = e.GetValue();
            if (!value.IsBinary())
            {
                log_ += "value of " + path + "\n";
                value = OddValue(value);
                return;
            }
            Bytes bytes = Mutated(value);
            // The flag is read before the bytes are replaced, so that the new bytes are stored in
            // the same form as the old ones.
            const bool compress = value.IsCompressed();
            log_ += "bytes of " + path + " (" + std::to_string(bytes.size()) + ")\n";
            e.SetValueBytes(bytes.data(), int64_t(bytes.size()), compress);
            return;
        }
        case 14:
            log_ += "empty " + path + "\n";
            e.Clear();
            return;
        default:
        {
            // A child of another element's name.
            const ZString name = AnyElement(false).GetName();
            log_ += "append " + name.ToUTF8String() + " to " + path + "\n";
            ZXMLNode& child = e.AppendChild(name);
            // Half of the new children get no value of their own; the others get one made from an
            // empty variant.
            if (random_.OneIn(2))
                child.GetValue() = OddValue(ZVariant());
            return;
        }
        }
    }

    // The single source of the choices made here. Adding, dropping or reordering a draw changes
    // what the later draws give, and a round number then stands for other mutations than before.
    Random random_;
    ZXMLNode& root_;
    // Serves two ends: the failure messages print it, and Apply reads its length to tell whether a
    // try changed something.
    std::string log_;
};

// With AUROVANE_FUZZ_LOG set, every round says what it loads before it loads it (a hang names its round), then
// how the load ended.
using fuzzrounds::Logging;

void Announce(int64_t round, const std::string& what, const Mutator& mutator)
{
    // Written to stderr, which the C standard does not fully buffer, so the round is visible even
    // when the load that follows does not return. The log's entries bring their own line ends.
    if (Logging())
        std::fprintf(stderr, "round %lld %s\n%s", static_cast<long long>(round), what.c_str(), mutator.Log().c_str());
}

void Outcome(const std::string& error)
{
    // The joined text is a temporary that lives until the end of the whole statement, so the
    // pointer taken from it is good for the call.
    if (Logging())
        std::fprintf(stderr, "-> %s\n", error.empty() ? "loaded" : ("failed: " + error).c_str());
}

// Empty when the parameter's value lies within its range (NaN does not), else what it holds.
std::string OutOfRange(const ZValueParameter& p, const std::string& name)
{
    const ZBoundDouble& value = p.GetValue();
    const double v = value.Get();
    return v >= value.GetMinimum() && v <= value.GetMaximum() ? std::string() : name + " = " + std::to_string(v);
}

// The first value parameter of the module outside its range, or empty.
std::string OutOfRange(ZAudioPlugin& module)
{
    // Parameters that are not a ZValueParameter have no range to compare with and are passed over.
    // The text names the key and the value, for example "q = 12.000000".
    for (int32_t i = 0; i < module.GetDefinedCount(); ++i)
    {
        const auto* p = dynamic_cast<const ZValueParameter*>(&module.GetDefined(i));
        if (p == nullptr)
            continue;
        const std::string text = OutOfRange(*p, p->GetKey().ToString().ToUTF8String());
        if (!text.empty())
            return text;
    }
    return std::string();
}

// Used after failed loads too, as the state kept from before must still play.
bool AllFinite(const producttest::Channels& out)
{
    for (const auto& channel : out)
        for (float y : channel)
            if (!std::isfinite(y))
                return false;
    return true;
}

// googletest builds a new fixture for each test, so the two tests do not share a product. The
// product is made before SetUp and destroyed after TearDown, hence outside the time in which
// warnings are recorded.
struct CustomPluginStateFuzz : ::testing::Test
{
    void SetUp() override
    {
        Warnings.clear();
        SetWarningBoxHook(RecordWarning);
    }
    // The hook does not belong to the fixture and would stay in place for tests that run later in
    // the same process, so it is taken back here.
    void TearDown() override { SetWarningBoxHook(nullptr); }

    Bytes Save()
    {
        ZBuffer chunk;
        // EXPECT and not ASSERT, because googletest's fatal assertions need a function that
        // returns void.
        EXPECT_TRUE(product.adapter.SaveState(chunk)) << product.adapter.GetLastErrorText().ToUTF8String();
        return Bytes(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    }
    bool Load(const Bytes& bytes) { return product.adapter.LoadState(bytes.data(), int64_t(bytes.size())); }

    // An impulse, a block of noise and two of silence, 512 frames each.
    producttest::Channels Render(uint32_t seed)
    {
        // The 2048 frames make four blocks: the impulse at frame 0, noise in 512 to 1023 and
        // silence from 1024 on, where what the product still gives out is its own tail.
        producttest::Channels in(2, std::vector<float>(2048, 0.0f));
        producttest::Channels out(2, std::vector<float>(2048, 0.0f));
        in[0][0] = in[1][0] = 1.0f;
        const auto noise = testsupport::Noise(2, 512, seed);
        for (size_t c = 0; c < 2; ++c)
            std::copy(noise[c].begin(), noise[c].end(), in[c].begin() + 512);
        for (size_t at = 0; at < 2048; at += 512)
        {
            float* ip[2] = {in[0].data() + at, in[1].data() + at};
            float* op[2] = {out[0].data() + at, out[1].data() + at};
            product.adapter.ProcessAudio(ip, op, 512);
        }
        return out;
    }

    // The default state and a few with controls moved, slot B active or oversampling on.
    std::vector<Bytes> Bases()
    {
        // Returns four states, the default one first. The generator has a fixed seed, so the list
        // is the same in every run and a round number keeps its base.
        std::vector<Bytes> bases{Save()};
        Random random{77};
        ZMultiParameterHost& controls = product.plugin->GetProductMultiParameters();
        for (int32_t k = 0; k < 3; ++k)
        {
            for (int32_t i = 0; i < product.plugin->GetPublicMultiCount(); ++i)
                if (random.OneIn(2))
                {
                    ZMultiParameter& mp = controls.Get(i);
                    // Below(1001) gives 0 to 1000, so both ends of the range can come up: 0 gives
                    // 0.0 and 1000 gives 1.0.
                    mp.GetValueParameter().SetNormalized(double(random.Below(1001)) / 1000.0);
                    mp.UpdateTargets(false, true);
                }
            ZXMLNode tree;
            // These two settings are made in the saved document and not through a control: the
            // state is saved, the root's attribute set, and the result loaded back.
            Parse(Save(), tree);
            if (k == 1)
                tree.SetAttribute("AB", ZVariant(int32_t(1)));
            if (k == 2)
                tree.SetAttribute("Oversampling", ZVariant(int32_t(1)));
            EXPECT_TRUE(Load(Document(tree)));
            // The audio runs before the save, so the base is the state of a product that has
            // processed blocks since its load.
            Render(uint32_t(k));
            bases.push_back(Save());
        }
        return bases;
    }

    // Every module of the graph, the nested host's included, with its path of instance names.
    std::vector<std::pair<std::string, ZAudioPlugin*>> Modules() { return producttest::GraphModules(*product.plugin); }

    // One product for the whole test: a round inherits it from the one before, which is why rounds
    // begin by loading a start state.
    producttest::Product product{48000};
};

// Saves one module without the rest of the product. StoreLock serves both directions, and the
// context's flag decides: kSaving fills the root here, 0 reads from it in LoadModule.
Bytes SaveModule(ZAudioPlugin& module)
{
    ZXMLNode root(ZString("Modulesettings"));
    ZStoreContext context{ZStoreContext::kSaving, &root};
    module.StoreLock(context);
    return Document(root);
}

// Empty when the module loaded the document, else the exception's text.
std::string LoadModule(ZAudioPlugin& module, const Bytes& bytes)
{
    ZXMLNode root;
    Parse(bytes, root);
    ZStoreContext context{0, &root};
    try
    {
        // A module reports a refused document by throwing, where the adapter's LoadState returns
        // false. Exceptions of other types are not caught and fail the test.
        module.StoreLock(context);
        return std::string();
    }
    catch (const ZException& e)
    {
        const std::string text = e.GetMessage().ToUTF8String();
        // An exception without text must not come back as the empty string, which stands for
        // success.
        return text.empty() ? std::string("(no message)") : text;
    }
}
}  // namespace

// A round loads its base, checks that it saves back to the same bytes, mutates a parsed copy,
// loads that and plays audio. After a refused load the saved bytes must equal those from before;
// after an accepted one the controls must lie in range and the new state must survive a second
// load.
TEST_F(CustomPluginStateFuzz, MutatedProductStatesLoadWholeOrNotAtAll)
{
    const std::vector<Bytes> bases = Bases();
    const int64_t first = FirstRound();
    for (int64_t round = first; round < first + Rounds(); ++round)
    {
        // Round 6 takes base 6 % 4 = 2, the seed 6 * 7919 + 1 = 47515 and 1 + 6 % 4 = 3 mutations.
        const Bytes& base = bases[size_t(round) % bases.size()];
        ASSERT_TRUE(Load(base)) << round;
        const Bytes before = Save();
        // The comparison after a refused load is only meaningful if the base reproduces itself to
        // begin with. ASSERT_TRUE on == keeps googletest from printing both byte vectors;
        // Difference runs only when the check fails.
        ASSERT_TRUE(before == base) << "round " << round << ": the base state does not load back as itself"
                                    << Difference(base, before);
        ZXMLNode tree;
        Parse(base, tree);
        Mutator mutator(uint64_t(round) * 7919 + 1, tree);
        mutator.Apply(1 + int32_t(round % 4));
        Announce(round, "product", mutator);
        // Cleared after the base is loaded, so that a warning from there cannot pass for one about
        // the mutated state.
        Warnings.clear();
        const bool loaded = Load(Document(tree));
        Outcome(loaded ? std::string() : product.adapter.GetLastErrorText().ToUTF8String());
        // Audio runs whether or not the load succeeded, and before the state is saved again, so
        // the later comparison also covers what processing might change.
        const producttest::Channels out = Render(uint32_t(round));
        ASSERT_TRUE(AllFinite(out)) << "round " << round << ", loaded " << loaded << "\n" << mutator.Log();
        if (!loaded)
        {
            // Must stay ahead of the next check, whose message reads Warnings.back() and needs an
            // entry to be there.
            ASSERT_FALSE(Warnings.empty()) << round;
            const Bytes after = Save();
            ASSERT_TRUE(after == before) << "round " << round << ": a failed load changed the state\n"
                                         << mutator.Log() << Warnings.back() << Difference(before, after);
            continue;
        }
        ZMultiParameterHost& controls = product.plugin->GetProductMultiParameters();
        // Goes through the host's full count, not just the public controls that Bases moves.
        // Comparing with an empty text makes a failure print the control's name and value.
        for (int32_t i = 0; i < controls.GetCount(); ++i)
            ASSERT_EQ(OutOfRange(controls.Get(i).GetValueParameter(), controls.Get(i).Name.ToUTF8String()), "")
                << "round " << round << "\n"
                << mutator.Log();
        // This name hides the round number of the same name inside the loop body; the loop's own
        // condition still reads the outer one.
        const Bytes first = Save();
        // Over the base again: the very bytes the product runs would load as no change at all.
        ASSERT_TRUE(Load(base)) << round;
        ASSERT_TRUE(Load(first)) << "round " << round << "\n"
                                 << mutator.Log() << product.adapter.GetLastErrorText().ToUTF8String();
        const Bytes second = Save();
        ASSERT_TRUE(second == first) << "round " << round << ": the loaded state does not save the same twice\n"
                                     << mutator.Log() << Difference(first, second);
    }
}

TEST_F(CustomPluginStateFuzz, MutatedModuleStatesLoadWholeOrNotAtAll)
{
    // A load of the nested host rebuilds its modules: they are looked up by path in every round, and every
    // round ends with its module back in its first state.
    std::vector<std::string> paths;
    // Runs parallel to paths: bases[k] is the first state of the module at paths[k], saved before
    // the test has loaded anything.
    std::vector<Bytes> bases;
    for (const auto& [path, module] : Modules())
    {
        paths.push_back(path);
        bases.push_back(SaveModule(*module));
    }
    // Guards the test against a walk of the graph that finds next to nothing, with which the
    // rounds would pass without testing much.
    ASSERT_GT(paths.size(), size_t(16));
    // Walks the graph anew on each call, so the pointer is current when it is returned. It should
    // not be kept across a load of the nested host.
    auto find = [this](const std::string& path) -> ZAudioPlugin*
    {
        for (const auto& [p, m] : Modules())
            if (p == path)
                return m;
        return nullptr;
    };
    // Every other round starts from a state with about a third of the module's stored parameters moved: the keys
    // that a default state leaves out.
    std::vector<Bytes> moved;
    // A fixed seed again, so the moved states do not differ between runs.
    Random random{99};
    for (size_t k = 0; k < paths.size(); ++k)
    {
        ZAudioPlugin* module = find(paths[k]);
        ASSERT_NE(module, nullptr) << paths[k];
        for (int32_t i = 0; i < module->GetDefinedCount(); ++i)
        {
            ZParameter& p = module->GetDefined(i);
            // The flag is tested first, so parameters that are not stored take no draw from the
            // generator and keep their value.
            if (p.HasFlag(ZParameter::kFlagStored) && random.OneIn(3))
                p.SetNormalized(double(random.Below(1001)) / 1000.0);
        }
        moved.push_back(SaveModule(*module));
        // Put back at once, so the next module is saved while this one is in its first state. That
        // matters for the nested host, whose state holds modules of its own.
        ASSERT_EQ(LoadModule(*module, bases[k]), "") << paths[k];
    }
    // The large states (the nested host's graph, the reverb engines) get more of the rounds.
    std::vector<size_t> schedule;
    // A module gets one entry plus one for each full 1000 bytes of its first state, at most eight:
    // 500 bytes give 1, 3500 give 4, 7000 and more give 8.
    for (size_t k = 0; k < paths.size(); ++k)
        for (size_t n = 0; n < 1 + std::min<size_t>(bases[k].size() / 1000, 7); ++n)
            schedule.push_back(k);
    const int64_t first = FirstRound();
    for (int64_t round = first; round < first + Rounds(); ++round)
    {
        const size_t k = schedule[size_t(round) % schedule.size()];
        const std::string& path = paths[k];
        ZAudioPlugin* found = find(path);
        ASSERT_NE(found, nullptr) << "round " << round << " " << path;
        ZAudioPlugin& module = *found;
        // Even rounds start from the first state, odd ones from the moved one.
        const Bytes& start = round % 2 == 0 ? bases[k] : moved[k];
        ASSERT_EQ(LoadModule(module, start), "") << "round " << round << " " << path;
        const Bytes before = SaveModule(module);
        ASSERT_TRUE(before == start) << "round " << round << " " << path
                                     << ": the start state does not load back as itself" << Difference(start, before);
        ZXMLNode tree;
        Parse(start, tree);
        // Another multiplier and offset than in the product test, so the same round number draws
        // differently: round 6 has the seed 6 * 104729 + 3 = 628377.
        Mutator mutator(uint64_t(round) * 104729 + 3, tree);
        mutator.Apply(1 + int32_t(round % 4));
        Announce(round, path, mutator);
        Warnings.clear();
        const std::string error = LoadModule(module, Document(tree));
        Outcome(error);
        // The audio goes through the whole product, so a module's odd state is also heard by the
        // modules around it.
        const producttest::Channels out = Render(uint32_t(round));
        ASSERT_TRUE(AllFinite(out)) << "round " << round << " " << path << ": " << error << "\n" << mutator.Log();
        // Success is told by the empty text alone here; the module is loaded directly, and no
        // warning is asked for.
        if (!error.empty())
        {
            const Bytes after = SaveModule(module);
            ASSERT_TRUE(after == before) << "round " << round << " " << path << ": a failed load changed the state\n"
                                         << mutator.Log() << error << Difference(before, after);
        }
        else
        {
            // Checks the module's own value parameters, where the product test checks the
            // controls.
            ASSERT_EQ(OutOfRange(module), "") << "round " << round << " " << path << "\n" << mutator.Log();
            const Bytes saved = SaveModule(module);
            ASSERT_EQ(LoadModule(module, saved), "") << "round " << round << " " << path << "\n" << mutator.Log();
            const Bytes again = SaveModule(module);
            ASSERT_TRUE(again == saved) << "round " << round << " " << path
                                        << ": the loaded state does not save the same twice\n"
                                        << mutator.Log() << Difference(saved, again);
        }
        // Runs after both outcomes, since a refused load leaves the round's start state, which in
        // odd rounds is the moved one.
        ASSERT_EQ(LoadModule(module, bases[k]), "") << "round " << round << " " << path;
        const Bytes restored = SaveModule(module);
        ASSERT_TRUE(restored == bases[k])
            << "round " << round << " " << path << ": the first state does not load back as itself\n"
            << mutator.Log() << Difference(bases[k], restored);
    }
}
