// Every document the loader accepts saves in every form (ZBX, compressed ZBX, XML text) and loads back
// equal. The documents are seeded mutations of states and presets in all the forms the loader reads.
//
// Rounds: AUROVANE_FUZZ_ROUNDS (default 2000); the long run of the fuzz job sets 100000. Each round is
// reproducible from its number alone.
#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/io/streams/ZZlibStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLWriter.h"
#include "tests/io/xml/ZXMLTextTestSupport.h"
#include "tests/support/ZFuzzRounds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
int64_t Rounds() { return fuzzrounds::Rounds(2000); }

// Writes root with the given setting of the static switch (0 gives ZBX, 1 gives XML text) and
// returns the bytes. The switch outlives the call, so it goes back to 0 before returning; a later
// save in ZBX form depends on that.
std::string Saved(const ZXMLNode& root, bool compress, uint8_t disableZBX)
{
    ZXMLDocument::SetDisableZBX(disableZBX);
    ZMemoryStream out;
    ZXMLDocument::Save(root, out, compress);
    ZXMLDocument::SetDisableZBX(0);
    return xmltext::Contents(out);
}

std::string CompactText(const ZXMLNode& root)
{
    ZMemoryStream out;
    SaveXMLDocumentText(root, out, false, true);
    return xmltext::Contents(out);
}

void Load(ZXMLNode& root, const std::string& bytes)
{
    ZMemoryStream source;
    // The cast only fits AttachMemory's parameter type. The stream is local, so bytes has to stay
    // alive and unchanged just for this call. Exceptions of the loader pass on to the caller,
    // which decides whether a refusal is allowed.
    source.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
    ZXMLDocument::Load(root, source);
}

std::string Deflated(const std::string& plain)
{
    ZMemoryStream out;
    ZZlibStream deflater;
    deflater.Attach(&out, true, 100);
    deflater.Write(plain.data(), int64_t(plain.size()));
    // The end of the compressed data is written when the deflater finishes, so out may be read
    // only after this.
    deflater.Finish();
    deflater.Terminate();
    return xmltext::Contents(out);
}

// Passes the length explicitly, so a zero unit inside text does not end the string.
ZString Units(const std::u16string& text) { return ZString(text.data(), int32_t(text.size())); }

// ---- Seeds: the kinds of documents the system keeps ----

void BuildState(ZXMLNode& root)
{
    static const uint8_t kBytes[] = {0, 1, 2, 250, 255, 60, 38, 34, 10, 13};
    root.SetName("Aurovanesettings");
    root.SetAttribute("version", ZVariant(int32_t(13)));
    root.SetAttribute("i64", ZVariant(std::numeric_limits<int64_t>::min()));
    root.SetAttribute("huge", ZVariant(1e300));
    root.SetAttribute("tiny", ZVariant(-0.0f));
    // NaN differs from itself under ==, and the -0.0f above equals 0.0f. SameValue therefore
    // compares bit patterns, which makes both of these attributes meaningful.
    root.SetAttribute("nan", ZVariant(std::numeric_limits<double>::quiet_NaN()));
    root.SetAttribute("inf", ZVariant(-std::numeric_limits<float>::infinity()));
    ZVariant plain;
    plain.SetBinary(kBytes, sizeof(kBytes), false);
    root.SetAttribute("blob", plain);
    ZVariant packed;
    packed.SetBinary(kBytes, sizeof(kBytes), true);
    root.SetAttribute("packed", packed);
    // A binary value without bytes. It takes the branch of SameValue that compares sizes and
    // leaves the contents alone.
    ZVariant none;
    none.SetBinaryStored(kBytes, 0, false);
    root.SetAttribute("none", none);
    ZXMLNode& modules = root.AppendChild("Modules");
    for (int m = 0; m < 3; ++m)
    {
        ZXMLNode& plugin = modules.AppendChild("Plugin");
        plugin.SetAttribute("type", ZVariant("Deepverb"));
        plugin.SetAttribute("name", ZVariant(Units(u"Hall \u00E9\u4E2D #" + std::u16string(1, char16_t('0' + m)))));
        for (int p = 0; p < 4; ++p)
        {
            ZXMLNode& param = plugin.AppendChild("Param");
            param.SetAttribute("id", ZVariant(int32_t(p * 1000 - 1500)));
            // Gives values such as 0.131 (m 2, p 3), which have no exact binary form. A writer
            // that rounds the double would change its bits and be noticed.
            param.SetAttribute("value", ZVariant(0.001 * (m * 64 + p)));
            param.SetAttribute("smooth", ZVariant(float(p) * 0.5f));
        }
        plugin.AppendChild("Algorithm")
            .GetValue()
            .SetText("serial(comb(23.1, 0.7) allpass(5.3, 0.5) fdn(8, 41.2, 0.83) filter(lowpass, 8000))");
        plugin.AppendChild("Blob").GetValue() = packed;
    }
    // Builds a chain of eight nested elements and puts the value at its far end, so the recursion
    // of both writer and loader is used beyond the shallow plugin list.
    ZXMLNode* deep = &root;
    for (int i = 0; i < 8; ++i)
        deep = &deep->AppendChild("Deep");
    // 1099511627776 does not fit in 32 bits, so an integer cut to int32 shows up as a difference.
    deep->GetValue().SetInt64(int64_t(1) << 40);
    root.AppendChild("Empty");
}

void BuildPreset(ZXMLNode& root)
{
    root.SetName("Preset");
    root.SetAttribute("author", ZVariant(Units(u"A & B <ab@example.com> \"q\" 'a'")));
    // An attribute keeps its leading, doubled and trailing spaces and its tabs in XML text too.
    // TextFormOf collapses white space in element values only.
    root.SetAttribute("spaces", ZVariant(ZString("  two  spaces\tand\ttabs  ")));
    // XML text is expected to give back "one\ntwo\nthree": the CR goes, both line feeds stay. The
    // binary forms must keep the CR.
    root.SetAttribute("lines", ZVariant(ZString("one\ntwo\r\nthree")));
    // The length 3 keeps the zero unit inside the text. TextFormOf expects "ab" from the XML text
    // forms, while ZBX must return all three units.
    root.SetAttribute("zero", ZVariant(ZString(u"a\0b", 3)));
    root.SetAttribute("mark", ZVariant(Units(u"x\uFEFFy")));
    root.SetAttribute("emoji", ZVariant(Units(u"\U0001F3B5 \U0010FFFF")));
    // Bytes that no UTF-8 sequence holds, kept as themselves.
    const uint8_t raw[] = {'r', 0xE9, 0xC3, '"', 0xF5, 0x80};
    root.SetAttribute("raw", ZVariant(DecodeUTF8Text(raw, sizeof(raw))));
    // Two more attributes of the same name, as ZBX may hold them (XML text refuses them).
    for (const char* text : {"duplicate name", "second of the same name"})
    {
        // Each attribute enters through a list of its own. The two equal names make
        // NamesAnAttributeTwice true for this seed, so RoundTripFault demands that its text forms
        // are refused and its binary forms still load.
        ZAttributeList one;
        one.Append(ZXMLAttribute::Create(ZXMLKey("Raw"), ZVariant(ZString(text))));
        root.AdoptAttributes(one);
    }
    ZXMLNode& notes = root.AppendChild("Notes");
    notes.GetValue().SetText(
        Units(u"  A long note with several words, enough to be broken into lines of sixty characters at spaces, "
              u"and a line feed\nhere, entities & < > \" ' and caf\u00E9.  "));
    root.AppendChild("Raw").GetValue().SetText(DecodeUTF8Text(raw, sizeof(raw)));
    // Runs of mixed white space around a line feed. In the text form "a\t\tb \r\n c" becomes "a b
    // \n c": each run shrinks to one space, the CR vanishes and the line feed stays between two
    // spaces.
    root.AppendChild("Tabs").GetValue().SetText(ZString("a\t\tb \r\n c\0d"));
    root.AppendChild("Latin").GetValue().SetText(Units(u"\u00E0\u00FF\u0080 ok"));
    ZXMLNode& keys = root.AppendChild("Keys");
    keys.SetAttribute(ZXMLKey(ZString(u"caf\u00E9")), ZVariant(int8_t(-1)));
    keys.SetAttribute("x-y.z:w_1", ZVariant(int16_t(300)));
    keys.SetAttribute("a'b&c;d", ZVariant(ZString("q")));
}

void BuildIndex(ZXMLNode& root)
{
    root.SetName("resources");
    ZXMLNode& list = root.AppendChild("resources");
    for (int i = 0; i < 3; ++i)
    {
        ZXMLNode& entry = list.AppendChild("resource");
        entry.SetAttribute("id", ZVariant(ZString(("image" + std::to_string(i)).c_str())));
        entry.SetAttribute("offset", ZVariant(int64_t(i) * 40000));
        entry.SetAttribute("size", ZVariant(int64_t(31489)));
        entry.SetAttribute("compressed", ZVariant(int32_t(i % 2)));
    }
}

// Documents written by other tools, in the forms they come in.
const char kForeign[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<!DOCTYPE presets SYSTEM \"presets.dtd\">\n<!-- exported -->\n"
                        "<presets version=\"2\" author=\"A &amp; B\">\r\n  <preset name=\"Hall &quot;L&quot;\" id=7>\n"
                        "    <param\n id=\"decay\"\n value=\"2.5\"/>\n"
                        "    <note><![CDATA[Uses <b>bold</b> & \"quotes\"]]></note>\n"
                        "    <text>Line one\n      line two &#233; &apos;q&apos;</text><empty></empty>\n"
                        "  </preset>\n</presets>\n";
// The e after \xDF is written as \x65 because a plain e would be read as one more hex digit of the
// escape.
const char kLatin1[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><preset name=\"Caf\xE9\" v=\"\x80\">"
                       "Gr\xFC\xDF\x65<p a=\"\xA0\"/></preset>";
// In windows-1252 the bytes 0x80, 0x93 and 0x85 are the euro sign, a curly quote and the ellipsis;
// ISO-8859-1 has control characters there. The result thus depends on the declared encoding.
const char kWindows[] = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<p v=\"\x80\x93\">\x85</p>";

std::string UTF16Document()
{
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<r v=\"\u4E2D\U0001F600\">t\u20AC</r>";
    // The byte order mark of little-endian UTF-16, which fixes the byte order used in the loop.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text)
    {
        // Low byte first: U+4E2D becomes 2D 4E. U+1F600 is already two surrogate units in the
        // literal, D83D and DE00, and becomes 3D D8 00 DE.
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

// ---- Equality ----

bool IsInteger(const ZVariant& v) { return v.GetType() >= ZVariant::kInt64 && v.GetType() <= ZVariant::kInt8; }

// The same value: equal texts unit for unit, equal bytes and flags, equal numbers bit for bit (ZBX
// stores integers in the smallest kind, so integers compare by value).
bool SameValue(const ZVariant& a, const ZVariant& b)
{
    // Comes before the comparison of kinds, so the int32 13 of "version" may come back as a
    // smaller kind. IsInteger tests a range from kInt64 to kInt8, so it relies on the integer
    // kinds standing together in the enumeration.
    if (IsInteger(a) && IsInteger(b))
        return a.ToInt64() == b.ToInt64();
    // Apart from integers the kind itself must survive: 0.5 saved as a float and loaded as a
    // double is a difference.
    if (a.GetType() != b.GetType())
        return false;
    switch (a.GetType())
    {
    case ZVariant::kFloat:
        return std::bit_cast<uint32_t>(a.ToFloat()) == std::bit_cast<uint32_t>(b.ToFloat());
    case ZVariant::kDouble:
        return std::bit_cast<uint64_t>(a.ToDouble()) == std::bit_cast<uint64_t>(b.ToDouble());
    case ZVariant::kText:
        return a.GetText().ToString() == b.GetText().ToString();
    case ZVariant::kBinary:
        // The compression flag is compared as well as the stored bytes. Size 0 skips memcmp, which
        // must not be given a null pointer even for a length of zero.
        return a.IsCompressed() == b.IsCompressed() && a.GetBuffer()->GetSize() == b.GetBuffer()->GetSize() &&
               (a.GetBuffer()->GetSize() == 0 ||
                std::memcmp(a.GetBuffer()->GetData(), b.GetBuffer()->GetData(), size_t(a.GetBuffer()->GetSize())) == 0);
    // Integers have returned above, so a kind that gets here has no comparison and counts as
    // different even from itself. A new kind of ZVariant needs a case of its own.
    default:
        return false;
    }
}

// Exactly the same tree: names unit for unit, attributes in their order, values as SameValue.
std::string Difference(const ZXMLNode& a, const ZXMLNode& b, const std::string& path = "")
{
    // The path grows with the recursion and leads the message, so a fault reads like
    // "/Preset/Keys@x-y.z:w_1: 'a' vs 'b'".
    const std::string here = path + "/" + a.GetName().ToUTF8String();
    if (!(a.GetName() == b.GetName()))
        return here + ": name " + b.GetName().ToUTF8String();
    if (!SameValue(a.GetValue(), b.GetValue()))
        return here + ": value '" + a.GetValue().ToString().ToUTF8String() + "' vs '" +
               b.GetValue().ToString().ToUTF8String() + "'";
    // Equal counts are what lets the two loops below walk both lists in step: they test only the
    // pointer of a for null and use that of b unchecked.
    if (a.GetAttributeCount() != b.GetAttributeCount() || a.GetChildCount() != b.GetChildCount())
        return here + ": counts";
    const ZXMLAttribute* y = b.GetAttributes().GetFirst();
    for (const ZXMLAttribute* x = a.GetAttributes().GetFirst(); x != nullptr; x = x->next, y = y->next)
    {
        // The hash is compared beside the name, so a key that comes back with the right letters
        // and another hash is a difference too.
        if (!(x->key.GetName().ToString() == y->key.GetName().ToString()) || x->key.GetHash() != y->key.GetHash())
            return here + ": attribute name " + y->key.GetName().ToString().ToUTF8String();
        if (!SameValue(x->value, y->value))
            return here + "@" + x->key.GetName().ToString().ToUTF8String() + ": '" +
                   x->value.ToString().ToUTF8String() + "' vs '" + y->value.ToString().ToUTF8String() + "'";
    }
    const ZXMLNode* d = b.GetFirstChild();
    for (const ZXMLNode* c = a.GetFirstChild(); c != nullptr; c = c->GetNext(), d = d->GetNext())
    {
        // The first difference in document order ends the search and is handed up unchanged, since
        // it already holds the whole path.
        const std::string difference = Difference(*c, *d, here);
        if (!difference.empty())
            return difference;
    }
    return {};
}

// What XML text keeps of a value: its text form, read back the way the reader reads the written
// bytes. Attribute values lose CR and zero characters; element values lose CR, their white space
// runs become single spaces (line feeds are written as entities and stay), and the ends are trimmed.
ZString TextFormOf(const ZVariant& value, bool element)
{
    const std::string bytes = value.ToString().ToUTF8String();
    std::string kept;
    bool space = false;
    for (const char c : bytes)
    {
        // char may be signed; without the cast bytes from 0x80 up would be negative, pass the test
        // for 32 or less and be taken for white space.
        const auto b = static_cast<unsigned char>(c);
        // A CR is dropped without counting as white space, so "a\rb" gives "ab" and not "a b". A
        // zero byte is dropped only from attributes; in an element value it falls through to the
        // next test, so a, zero, b gives "a b".
        if (b == '\r' || (!element && b == 0))
            continue;
        if (element && b <= 32 && b != '\n')
        {
            // Only notes that a space is due, and not even that while nothing is kept yet, which
            // removes leading white space. A run at the end stays pending and is not written.
            space = !kept.empty();
            continue;
        }
        if (space)
            kept.push_back(' ');
        space = false;
        kept.push_back(c);
    }
    // Decoding has to follow the removal. If bytes holds 0xC3, CR, 0xA9, dropping the CR joins the
    // other two into one UTF-8 sequence, which the reader would also see as one character.
    ZString text = DecodeUTF8Text(reinterpret_cast<const uint8_t*>(kept.data()), int64_t(kept.size()));
    if (element)
        text.Trim();
    return text;
}

// The tree that XML text gives back for root.
void TextForm(ZXMLNode& target, const ZXMLNode& root)
{
    // Expects a fresh target, since attributes and children are added to what is there.
    target.SetName(root.GetName());
    // XML text carries no kinds, so each expected value is text: the integer 13 is expected back
    // as "13". SameValue would otherwise reject the loaded text for its kind.
    target.GetValue().SetText(TextFormOf(root.GetValue(), true));
    for (const ZXMLAttribute* a = root.GetAttributes().GetFirst(); a != nullptr; a = a->next)
    {
        ZXMLAttribute* copy = ZXMLAttribute::Create(a->key, ZVariant(TextFormOf(a->value, false)));
        ZAttributeList one;
        one.Append(copy);
        target.AdoptAttributes(one);
    }
    for (const ZXMLNode* child = root.GetFirstChild(); child != nullptr; child = child->GetNext())
        TextForm(target.AppendChild(""), *child);
}

// ---- Mutation ----

const std::vector<std::string>& Tokens()
{
    // Built once, on the first call. Tokens with zero bytes are given a length, because a string
    // made from a plain literal ends at its first zero.
    static const std::vector<std::string> tokens = {"<",
                                                    ">",
                                                    "</",
                                                    "/>",
                                                    "=",
                                                    "\"",
                                                    "'",
                                                    "&amp;",
                                                    "&lt;",
                                                    "&#10;",
                                                    "&",
                                                    ";",
                                                    "&amp",
                                                    "<![CDATA[",
                                                    "]]>",
                                                    "<!--",
                                                    "-->",
                                                    "<!X>",
                                                    "<?x?>",
                                                    "?>",
                                                    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
                                                    " encoding=\"ISO-8859-1\"",
                                                    " encoding=\"UTF-16\"",
                                                    " encoding=\"\"",
                                                    "\xEF\xBB\xBF",
                                                    "\xFF\xFE",
                                                    "\r\n",
                                                    "\r",
                                                    "\t",
                                                    " ",
                                                    "  ",
                                                    std::string(1, '\0'),
                                                    "\xC3",
                                                    "\xA9",
                                                    "\xC3\xA9",
                                                    "\xE2\x82",
                                                    "\xF0\x9F\x98",
                                                    "\xF0\x9F\x98\x80",
                                                    "\xF5",
                                                    "\xF4\x90\x80\x80",
                                                    "\xFF",
                                                    "\xED\xA0\x80",
                                                    "\x80",
                                                    "?",
                                                    "!",
                                                    "x",
                                                    "Param",
                                                    "value",
                                                    "X",
                                                    "A",
                                                    "V",
                                                    "/",
                                                    "~",
                                                    "s",
                                                    "u",
                                                    "b",
                                                    "z",
                                                    "1",
                                                    "2",
                                                    "4",
                                                    "8",
                                                    "f",
                                                    "d",
                                                    "B",
                                                    "Z",
                                                    std::string("\x05\0\0\0", 4),
                                                    std::string("\0\0\0\0", 4),
                                                    "\xFF\xFF\xFF\xFF"};
    return tokens;
}

// Makes one to four edits and then perhaps wraps the result. Every choice comes from random, so an
// added, removed or reordered draw changes the input that a given round number stands for.
std::string Mutated(const std::string& seed, std::mt19937& random)
{
    std::string bytes = seed;
    // Gives a number from 0 to n - 1. For n 0 it returns 0 and takes no draw, which avoids a
    // remainder by zero when the edits have emptied the bytes.
    auto below = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
    const int edits = 1 + int(below(4));
    for (int e = 0; e < edits; ++e)
    {
        // May equal the size, so that a token can also be put behind the last byte. The edits that
        // overwrite bytes check for that position.
        const size_t at = below(bytes.size() + 1);
        const std::string& token = Tokens()[below(Tokens().size())];
        switch (below(7))
        {
        case 0:
            if (at < bytes.size())
                bytes[at] = char(random());
            break;
        case 1:
            // Overwrites as many bytes as the token has, or those that remain, so near the end the
            // input grows: "abc" at 2 with "/>" becomes "ab/>".
            if (at < bytes.size())
                bytes.replace(at, std::min(token.size(), bytes.size() - at), token);
            break;
        // Insertion has two of the seven choices and is thus twice as likely as each other kind of
        // edit.
        case 2:
        case 3:
            bytes.insert(at, token);
            break;
        case 4:
            bytes.erase(std::min(at, bytes.size()), 1 + below(12));
            break;
        case 5:
            // Repeats up to 23 bytes of the input at another place. substr returns a copy, so the
            // insertion does not read from the string it is changing.
            bytes.insert(at, bytes.substr(below(bytes.size()), below(24)));
            break;
        default:
            // One time in four this cuts the input off at the position; otherwise it flips a
            // single bit, with the position pulled back onto the last byte if it lies behind the
            // end.
            if (below(4) == 0)
                bytes.resize(std::min(at, bytes.size()));
            else if (!bytes.empty())
                bytes[std::min(at, bytes.size() - 1)] ^= char(1 << below(8));
            break;
        }
    }
    // The loader's wrappings around any form.
    switch (below(10))
    {
    // Two inputs in ten are compressed, one in ten becomes Base64 text with another line after it,
    // and the other seven stay as they are.
    case 0:
    case 1:
        return Deflated(bytes);
    case 2:
        return EncodeBase64Text(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), true)
                   .ToUTF8String() +
               "\r\nnext line";
    default:
        return bytes;
    }
}

// Empty when root saves in every form and loads back equal; otherwise what went wrong.
// Whether an element of the tree names an attribute twice: its XML text is not well-formed.
bool NamesAnAttributeTwice(const ZXMLNode& node)
{
    // Names are compared within one element. The same name on a parent and its child, or on two
    // siblings, is no repetition.
    if (node.GetAttributes().FindRepeated() != nullptr)
        return true;
    for (const ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
        if (NamesAnAttributeTwice(*child))
            return true;
    return false;
}

// Saves root in all six forms before loading any, then returns the first fault with the name of
// its form. Binary forms are compared with root itself, text forms with the tree that TextForm
// predicts.
std::string RoundTripFault(const ZXMLNode& root)
{
    const bool repeated = NamesAnAttributeTwice(root);
    struct Form
    {
        const char* name;
        std::string bytes;
        bool text;
    };
    const Form forms[] = {
        {"ZBX", Saved(root, false, 0), false},
        {"compressed ZBX", Saved(root, true, 0), false},
        {"binary text", ZXMLDocument::SaveToBinaryText(root).ToUTF8String(), false},
        {"XML text", Saved(root, false, 1), true},
        {"compressed XML text", Saved(root, true, 1), true},
        {"compact XML text", CompactText(root), true},
    };
    ZXMLNode textForm;
    TextForm(textForm, root);
    for (const Form& form : forms)
    {
        ZXMLNode loaded;
        try
        {
            Load(loaded, form.bytes);
        }
        catch (const ZException& e)
        {
            const std::string message = e.GetMessage().ToUTF8String();
            // The one refusal a text form meets: the tree's repeated name, which every binary form keeps.
            if (form.text && repeated && message.find("Repeated attribute name") != std::string::npos)
                continue;
            return std::string(form.name) + " does not load: " + message;
        }
        // Needed beside Difference: textForm holds the repeated attributes too, so a loader that
        // kept both would give an equal tree and pass unnoticed.
        if (form.text && repeated)
            return std::string(form.name) + " loads although an element names an attribute twice";
        std::string difference = Difference(form.text ? textForm : root, loaded);
        if (!difference.empty())
            return std::string(form.name) + ": " + difference;
        if (form.text)
        {
            // What XML text gave back stays the same through XML text again.
            ZXMLNode again;
            Load(again, Saved(loaded, false, 1));
            // Compares with loaded itself and not with a new TextForm of it. A value that loses a
            // little more on each save would otherwise go unseen.
            difference = Difference(loaded, again);
            if (!difference.empty())
                return std::string(form.name) + " again: " + difference;
        }
    }
    return {};
}

// Shows the first 600 bytes at most. A longer input is rebuilt from its round number, not from
// this text.
std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes.substr(0, 600))
    {
        // The mask makes this right for a signed char too: 0xE9 may be -23, shifted to -2, and -2
        // & 15 is 14, so the digits are "E9".
        out.push_back(kDigits[(c >> 4) & 15]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}
}  // namespace

// Runs the documents without mutation, so a fault in a seed appears here by itself and not as the
// fault of some random round.
TEST(ZXMLRoundTrip, TheSeedsRoundTrip)
{
    for (auto build : {BuildState, BuildPreset, BuildIndex})
    {
        ZXMLNode root;
        build(root);
        EXPECT_EQ(RoundTripFault(root), "");
    }
    // Inputs no writer produces, as damaged or foreign data may hold them: an element value of zero
    // binary bytes (written as no value at all), a 'u' text of plain Latin-1 characters.
    const std::string head = std::string("\0ZBX", 4) + "Xr" + std::string(1, '\0');
    const std::string zeroBinary = head + "Vb" + std::string(4, '\0') + "~";
    const std::string latinAsUTF8 =
        head + "Au" + std::string(1, '\0') + "u" + std::string("\x02\0\0\0\xC3\xA9", 6) + "~";
    for (const std::string& text :
         {std::string(kForeign), std::string(kLatin1), std::string(kWindows), UTF16Document(), zeroBinary, latinAsUTF8})
    {
        // There is no try here: these inputs have to load, and an exception fails the test.
        ZXMLNode root;
        Load(root, text);
        EXPECT_EQ(RoundTripFault(root), "");
    }
}

TEST(ZXMLRoundTrip, EveryAcceptedMutationRoundTrips)
{
    // Holds 13 inputs: each of the three built documents as ZBX, XML text and compact XML text,
    // and the four foreign ones. The two text forms of BuildPreset repeat an attribute name, so
    // they are refused unless a mutation changes that.
    std::vector<std::string> seeds;
    for (auto build : {BuildState, BuildPreset, BuildIndex})
    {
        ZXMLNode root;
        build(root);
        seeds.push_back(Saved(root, false, 0));
        seeds.push_back(Saved(root, false, 1));
        seeds.push_back(CompactText(root));
    }
    seeds.insert(seeds.end(), {kForeign, kLatin1, kWindows, UTF16Document()});

    const int64_t rounds = Rounds();
    // Guards against a test that passes because nearly everything is refused: with 2000 rounds at
    // least 201 inputs must load.
    int64_t accepted = 0;
    for (int64_t round = 0; round < rounds; ++round)
    {
        // Unsigned arithmetic wraps by definition, and the multiplier is odd, so rounds below 2^32
        // all get different seeds. Round 0 starts from 17, round 1 from 2654435778.
        std::mt19937 random(uint32_t(round) * 2654435761u + 17u);
        const std::string input = Mutated(seeds[random() % seeds.size()], random);
        // The name marks a root that has not been loaded into, for the check after a refusal.
        ZXMLNode root("target");
        try
        {
            Load(root, input);
        }
        catch (const ZException&)
        {
            // A refused load must leave the node as it was, with its name and without any children
            // or attributes of the part already read.
            ASSERT_EQ(root.GetName(), ZString("target"));
            ASSERT_EQ(root.GetChildCount() + root.GetAttributeCount(), 0);
            continue;
        }
        catch (...)
        {
            // Damaged input may end in a ZException only. Anything else, such as std::bad_alloc or
            // std::length_error from a damaged size, is a fault of the loader.
            FAIL() << "foreign exception in round " << round << ": " << Hex(input);
        }
        ++accepted;
        const std::string fault = RoundTripFault(root);
        // Stops at the first fault; the round number in the message is enough to make the same
        // input again.
        ASSERT_EQ(fault, "") << "round " << round << ": " << Hex(input);
    }
    // A fair share of the mutations still loads.
    EXPECT_GT(accepted * 10, rounds);
}
