// The embedded product documents: they decode, hold the structure the product relies on, and the build's
// conversion is the library's own compressed ZBX (checked with zlib itself).
#include "product/ZProductDocuments.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "product/ZProductImages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Looks at direct children only and keeps their order in the document; a match deeper down is not
// found. The pointers are borrowed from the tree, so they must not be used after the node or its
// children are gone.
std::vector<ZXMLNode*> Children(const ZXMLNode& node, const char* name)
{
    std::vector<ZXMLNode*> out;
    for (ZXMLNode* c = node.GetFirstChild(); c != nullptr; c = c->GetNext())
        if (c->GetName() == ZString(name))
            out.push_back(c);
    return out;
}

// The fallback is an empty string, so a comparison with "" holds for an absent attribute as well
// as an empty one. Numbers come back as text too, which is why the tests compare with "45" and not
// 45.
std::string Text(const ZXMLNode& node, const char* key)
{
    return node.GetAttributeText(ZXMLKey(key), ZString()).ToUTF8String();
}
}  // namespace

TEST(ZProductDocumentsTest, EmbeddedFormIsZlibDeflatedZBX)
{
    for (auto [bytes, size] :
         {std::pair{ZProductDocuments::GetDefinitionBytes(), ZProductDocuments::GetDefinitionSize()},
          std::pair{ZProductDocuments::GetDefaultStateBytes(), ZProductDocuments::GetDefaultStateSize()}})
    {
        // 1 MiB (1048576 bytes) is the most a document may inflate to here: uncompress returns
        // Z_BUF_ERROR for anything larger, and the assertion below fails. The length goes in as
        // the buffer's capacity and comes out as the inflated size.
        std::vector<uint8_t> plain(1 << 20);
        uLongf length = uLongf(plain.size());
        ASSERT_EQ(uncompress(plain.data(), &length, bytes, uLong(size)), Z_OK);
        // The buffer starts zeroed, so a first byte of 0 would match even with nothing inflated;
        // the length has to be checked before the four bytes mean anything.
        ASSERT_GE(length, 4u);
        EXPECT_EQ(plain[0], 0);
        EXPECT_EQ(plain[1], 'Z');
        EXPECT_EQ(plain[2], 'B');
        EXPECT_EQ(plain[3], 'X');
    }
}

// Loads copy one tree parsed once: a loaded copy changed (or a root that held something else) leaves the next
// loads as the embedded bytes read, into a root of any flags and content as Load of those bytes fills it.
TEST(ZProductDocumentsTest, ChangingALoadedDocumentLeavesTheNextLoads)
{
    for (int32_t which = 0; which < 2; ++which)
    {
        const auto load = [which](ZXMLNode& root)
        {
            if (which == 0)
                ZProductDocuments::LoadDefinition(root);
            else
                ZProductDocuments::LoadDefaultState(root);
        };
        ZXMLNode first;
        load(first);
        // The edits touch the root, a child and the child list. If a load handed out shared nodes
        // instead of copies, at least one of them would show up in the bytes saved from the later
        // loads.
        first.SetAttribute("Changed", ZVariant(true));
        ASSERT_NE(first.GetFirstChild(), nullptr);
        first.GetFirstChild()->SetAttribute("Changed", ZVariant(1));
        first.GetFirstChild()->Delete();
        const uint8_t* bytes =
            which == 0 ? ZProductDocuments::GetDefinitionBytes() : ZProductDocuments::GetDefaultStateBytes();
        const int64_t size =
            which == 0 ? ZProductDocuments::GetDefinitionSize() : ZProductDocuments::GetDefaultStateSize();
        // Four flag values, each with a bare and a filled root, make eight cases per document.
        // Both roots are built anew for each case, so nothing carries over from one to the next.
        for (const uint8_t flags : {uint8_t(0), uint8_t(1), uint8_t(4), uint8_t(7)})
            for (const bool stale : {false, true})
            {
                // The reference: the bytes loaded as they are into the same root.
                ZXMLNode second("Other");
                // Both roots start with the same name, flags and content, so any difference after
                // loading comes from the way they were filled: one through the product's load, the
                // other straight from the embedded bytes.
                ZXMLNode reference("Other");
                for (ZXMLNode* root : {&second, &reference})
                {
                    root->SetFlags(flags);
                    if (stale)
                    {
                        root->SetAttribute("Stale", ZVariant(2));
                        root->SubItem(ZString("Stale"));
                    }
                }
                load(second);
                ZMemoryStream embedded;
                // The cast only satisfies the signature of AttachMemory. The stream covers the
                // embedded bytes themselves, so it must be read from and not written to.
                embedded.AttachMemory(const_cast<uint8_t*>(bytes), size);
                ZXMLDocument::Load(reference, embedded);
                // The flags are printed as an int because a uint8_t would be streamed as a
                // character.
                EXPECT_EQ(second.GetFlags(), reference.GetFlags()) << int(flags) << stale;
                EXPECT_EQ(second.GetName(), reference.GetName());
                // Only the stale attribute is looked for by name. The stale child is caught by the
                // comparison of bytes below, since a leftover node would change what is saved.
                EXPECT_FALSE(second.HasAttribute("Stale"));
                ZMemoryStream again;
                ZXMLDocument::Save(second, again, true);
                // Sizes must match before memcmp reads that many bytes from both buffers. Equal
                // bytes also need the same deflate output as the build's conversion, so a change
                // of zlib's version or compression settings can fail this with the tree unchanged.
                ASSERT_EQ(again.GetSize(), size);
                EXPECT_EQ(std::memcmp(again.GetData(), bytes, size_t(size)), 0);
            }
    }
}

// Instances made on several threads at once copy the shared trees side by side.
TEST(ZProductDocumentsTest, LoadsOnSeveralThreadsGiveTheEmbeddedBytes)
{
    std::vector<std::thread> threads;
    // One slot per thread, sized before the first thread starts and not resized afterwards, so the
    // threads need no lock. The thread's number is captured by value because the loop variable
    // moves on while the threads run.
    std::vector<int32_t> matches(4, 0);
    for (size_t t = 0; t < matches.size(); ++t)
        threads.emplace_back(
            [&matches, t]
            {
                for (int32_t round = 0; round < 3; ++round)
                {
                    ZXMLNode definition;
                    // The definition is loaded so that both documents are being copied while other
                    // threads do the same; only the state is saved and compared.
                    ZProductDocuments::LoadDefinition(definition);
                    ZXMLNode state;
                    ZProductDocuments::LoadDefaultState(state);
                    ZMemoryStream saved;
                    ZXMLDocument::Save(state, saved, true);
                    // Adds 1 for a round whose bytes match and 0 otherwise, so three good rounds
                    // leave 3. The size is compared first, which keeps memcmp from running over
                    // buffers of different lengths.
                    matches[t] += saved.GetSize() == ZProductDocuments::GetDefaultStateSize() &&
                                  std::memcmp(saved.GetData(), ZProductDocuments::GetDefaultStateBytes(),
                                              size_t(saved.GetSize())) == 0;
                }
            });
    // The slots may be read only after the joins, which make the threads' writes visible here.
    for (std::thread& thread : threads)
        thread.join();
    for (const int32_t m : matches)
        EXPECT_EQ(m, 3);
}

// The plain round trip, from a root with nothing set on it. Names, values and the order of
// attributes and children must all survive loading and saving, as one differing byte fails it.
TEST(ZProductDocumentsTest, SavingTheLoadedDocumentsGivesTheEmbeddedBytes)
{
    for (int32_t which = 0; which < 2; ++which)
    {
        ZXMLNode root;
        if (which == 0)
            ZProductDocuments::LoadDefinition(root);
        else
            ZProductDocuments::LoadDefaultState(root);
        ZMemoryStream again;
        ZXMLDocument::Save(root, again, true);
        const uint8_t* bytes =
            which == 0 ? ZProductDocuments::GetDefinitionBytes() : ZProductDocuments::GetDefaultStateBytes();
        const int64_t size =
            which == 0 ? ZProductDocuments::GetDefinitionSize() : ZProductDocuments::GetDefaultStateSize();
        ASSERT_EQ(again.GetSize(), size);
        EXPECT_EQ(std::memcmp(again.GetData(), bytes, size_t(size)), 0);
    }
}

TEST(ZProductDocumentsTest, DefinitionHasTheProductKeysAndLayout)
{
    ZXMLNode d;
    ZProductDocuments::LoadDefinition(d);
    EXPECT_EQ(d.GetName(), ZString("plugin"));
    EXPECT_EQ(Text(d, "name"), "Aurovane");
    EXPECT_EQ(Text(d, "company"), "Tallowby");
    // The public ones are numbers 0 to 40, "Wet" to "Eco" in the default state. The four after
    // them, 41 to 44, bring the total to the 45 checked below.
    EXPECT_EQ(Text(d, "publicmulti"), "41");
    // 45, not 43: the meter multiparameters "I" and "O" of the default state must load.
    EXPECT_EQ(Text(d, "multi"), "45");
    EXPECT_EQ(Text(d, "CeilingParam"), "Limiter 1 - Ceiling");
    EXPECT_EQ(Text(d, "smartinterpolation"), "256");
    EXPECT_EQ(Text(d, "DeepverbAutomateTaps"), "1");
    EXPECT_EQ(Text(d, "resizable"), "");
    // The project's own addresses, the same the VST 3 factory reports; no documentation address yet.
    EXPECT_EQ(Text(d, "www"), ZVST3ProductDescription().url);
    EXPECT_EQ(Text(d, "email"), ZVST3ProductDescription().email);
    // The literal is pinned as well, because the comparison with the factory's description alone
    // would still pass if both changed together.
    EXPECT_EQ(Text(d, "www"), "https://c-seed-1fe83d00.example/");
    EXPECT_EQ(Text(d, "wwwhelp"), "");
    EXPECT_EQ(Text(d, "color3"), "999999FF");
    // Counts direct children of the root only, so a control nested in another element would not be
    // included.
    EXPECT_EQ(Children(d, "control").size(), 95u);
    EXPECT_EQ(Children(d, "menu").size(), 4u);
    EXPECT_TRUE(Children(d, "storemodule").empty());
    EXPECT_TRUE(Children(d, "presetid").empty());
}

TEST(ZProductDocumentsTest, EveryImageOfTheDefinitionIsRegistered)
{
    ZXMLNode d;
    ZProductDocuments::LoadDefinition(d);
    int32_t named = 0;
    for (ZXMLNode* c : Children(d, "control"))
        for (const char* key : {"image", "imagearc", "imagehighlight"})
        {
            const std::string name = Text(*c, key);
            if (name.empty())
                continue;
            ++named;
            EXPECT_NE(ZProductImages::Find(ZString(name.c_str())), nullptr) << name;
        }
    // Guards against a loop that checks nothing: if the image attributes were renamed, every name
    // would be empty and skipped, and the test would otherwise pass.
    EXPECT_GT(named, 80);
}

TEST(ZProductDocumentsTest, DefaultStateHasTheModuleGraph)
{
    ZXMLNode s;
    ZProductDocuments::LoadDefaultState(s);
    EXPECT_EQ(s.GetName(), ZString("Rudadizozivadiruz"));
    EXPECT_EQ(Text(s, "#"), "1");
    EXPECT_EQ(Text(s, "EditorSize"), "1368,829");
    EXPECT_EQ(Text(s, "SelectedPlugin"), "0,3");
    EXPECT_EQ(Text(s, "Version"), "983552");
    // These must be the first six children, in this order with nothing between them. Children
    // after "Meters2" are not looked at.
    const char* order[] = {"Plugins", "MultiParameters", "Controllers", "ActivePreset", "Arp", "Meters2"};
    ZXMLNode* child = s.GetFirstChild();
    for (const char* name : order)
    {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetName(), ZString(name));
        child = child->GetNext();
    }
    EXPECT_EQ(Text(*s.FindSubItem(ZString("Arp")), "Rate"), "2");

    std::map<std::string, int> top, nested;
    std::set<std::pair<int, int>> cells;
    ZXMLNode* modular = nullptr;
    for (ZXMLNode* p : Children(*s.FindSubItem(ZString("Plugins")), "Plugin"))
    {
        ++top[Text(*p, "Name")];
        // std::stoi throws on an empty text, so a module without X or Y fails the test instead of
        // passing as cell 0.
        const int x = std::stoi(Text(*p, "X")), y = std::stoi(Text(*p, "Y"));
        EXPECT_TRUE(x >= 0 && x < 6 && y >= 0 && y < 16);
        // The set's insert reports false when the pair is already there, which is how two modules
        // on one cell are noticed.
        EXPECT_TRUE(cells.insert({x, y}).second) << "two modules on one cell";
        // This has to stop the test, since the settings of the "Modular" module are dereferenced
        // further down without another check.
        ASSERT_NE(p->FindSubItem(ZString("PluginSettings")), nullptr);
        if (Text(*p, "Name") == "Modular")
            modular = p;
    }
    // Comparing whole maps catches a missing module, an extra one and a wrong count alike. The
    // counts add up to 16 modules, and exactly one "Modular" means the pointer kept above is
    // unambiguous.
    EXPECT_EQ(top, (std::map<std::string, int>{{"VolPan", 3},
                                               {"Crossover", 1},
                                               {"Transient", 2},
                                               {"Ratio", 4},
                                               {"Dynamics", 1},
                                               {"Modular", 1},
                                               {"Thickbox", 1},
                                               {"Mixer", 1},
                                               {"AGC", 1},
                                               {"Limiter", 1}}));
    ASSERT_NE(modular, nullptr);
    // The module's settings hold a "Plugins" node of the same shape as the top-level one, so the
    // nested modules are counted in the same way.
    ZXMLNode* inner = modular->FindSubItem(ZString("PluginSettings"))->FindSubItem(ZString("Plugins"));
    ASSERT_NE(inner, nullptr);
    for (ZXMLNode* p : Children(*inner, "Plugin"))
        ++nested[Text(*p, "Name")];
    EXPECT_EQ(nested, (std::map<std::string, int>{{"Mixer", 1}, {"Deepverb", 5}, {"Ratio", 3}, {"DynamicsEq", 1}}));
}

TEST(ZProductDocumentsTest, DefaultStateHasTheMultiparametersInOrderWithLinksToItsModules)
{
    ZXMLNode s;
    ZProductDocuments::LoadDefaultState(s);
    // The position in this list is the multiparameter's number. Names repeat ("X" and "Y" stand at
    // 11 and 12 and again at 13 and 14), so a lookup by name would not do.
    const char* names[] = {
        "Wet",   "Link D/W",     "Dry",          "In",         "Link I/O", "Out",       "Auto",     "One",
        "Three", "Five",         "Mode",         "X",          "Y",        "X",         "Y",        "Time",
        "Size",  "Damp",         "Density",      "Early/Late", "Par/Ser",  "Predelay",  "Filter",   "Modulation",
        "Tilt",  "Distance",     "Width",        "Multiply",   "Space",    "Resonate",  "Form",     "Shimmer",
        "Pitch", "Inertia",      "Tone",         "Focus",      "Follow",   "Transient", "Dynamics", "Limiter",
        "Eco",   "Dry response", "Out response", "I",          "O"};
    // Full names of the graph's modules (nested ones behind their host's name).
    std::set<std::string> modules;
    for (ZXMLNode* p : Children(*s.FindSubItem(ZString("Plugins")), "Plugin"))
    {
        modules.insert(Text(*p, "FullName"));
        if (ZXMLNode* inner = p->FindSubItem(ZString("PluginSettings"))->FindSubItem(ZString("Plugins")))
            for (ZXMLNode* q : Children(*inner, "Plugin"))
                modules.insert(Text(*p, "FullName") + " - " + Text(*q, "FullName"));
    }
    ZXMLNode* mps = s.FindSubItem(ZString("MultiParameters"));
    ASSERT_EQ(mps->GetChildCount(), 45);
    int32_t links = 0;
    for (int32_t i = 0; i < 45; ++i)
    {
        // Found by the number in the node's name, "MultiParameter0" to "MultiParameter44", not by
        // its place among the children.
        ZXMLNode* mp = mps->FindSubItem(ZString("MultiParameter") + ZString::FromInteger(i));
        ASSERT_NE(mp, nullptr) << i;
        EXPECT_EQ(Text(*mp, "Name"), names[i]);
        const std::string mode = Text(*mp, "Mode");
        // Checked in both directions: 43 and 44 ("I" and "O") must be meters, and no other may be
        // one.
        EXPECT_EQ(mode == "Meter", i >= 43) << names[i];
        const auto parameters = Children(*mp, "Parameter");
        // rfind from position 0 is a test for a prefix. It holds for "Link D/W" and "Link I/O"
        // only, which leaves 39 of the first 41 that must control at least one parameter.
        const bool linksPair = std::string(names[i]).rfind("Link", 0) == 0;
        if (i < 41 && !linksPair)
        {
            EXPECT_FALSE(parameters.empty()) << names[i] << " controls nothing";
        }
        for (ZXMLNode* link : parameters)
        {
            ++links;
            const std::string target = Text(*link, "ParameterName");
            // The target is a module's name, " - ", then the parameter's name within the module's panel
            // groups ("Modular 1 - Deepverb 2 - Late reflections 1 - Length").
            bool known = false;
            // Module names can contain " - " themselves, so each cut is tried from the left until
            // the text before it is a known module. With "Modular 1" in the set, the example above
            // matches at its first cut. A target without " - " stays unknown.
            for (size_t cut = target.find(" - "); cut != std::string::npos && !known; cut = target.find(" - ", cut + 1))
                known = modules.count(target.substr(0, cut)) != 0;
            EXPECT_TRUE(known) << target;
        }
    }
    // Keeps the check above from passing on too few links: at least 121 must have been looked at.
    EXPECT_GT(links, 120);
}
