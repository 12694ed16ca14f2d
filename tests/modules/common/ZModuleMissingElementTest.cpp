// Loading a module state that lacks one of the child elements its Store reaches: the tree being loaded stays as
// it was, and the module ends as it would after loading that element empty (what such a load used to create).
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/io/xml/ZXMLWriter.h"
#include "library/modules/common/ZModulePlugin.h"
#include "library/modules/dynamiceq/ZDynamicEqPlugin.h"
#include "library/modules/dynamics/ZDynamics.h"
#include "library/modules/thickbox/ZThickbox.h"
#include "library/modules/transient/ZTransient.h"
#include "library/runtime/ZModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace missingelementtest
{
std::string TextOf(const ZXMLNode& root)
{
    ZMemoryStream stream;
    SaveXMLText(root, stream, false, true);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

struct MissingCase
{
    const char* type;
    ZModuleFactoryFunction factory;
    const char* element;
};

const MissingCase kMissingCases[] = {
    {"Transient", CreateTransientModule, "Transformation"},
    {"Dynamics", CreateDynamicsModule, "graph"},
    {"Dynamics", CreateDynamicsModule, "Zoom"},
    {"Dynamics", CreateDynamicsModule, "CustomShapes"},
    {"Thickbox", CreateThickboxModule, "Preprocessor"},
    {"DynamicEq", ZDynamicEqPlugin::CreateDynamicEq, "Analyzer13"},
    {"DynamicEq", ZDynamicEqPlugin::CreateDynamicEq, "Graph"},
    {"DynamicEq", ZDynamicEqPlugin::CreateDynamicEq, "Areas"},
};

// The module's state after loading `state` into a fresh one.
std::string LoadThenSave(const MissingCase& c, ZXMLNode& state)
{
    ZModule module;
    std::unique_ptr<ZAudioPlugin> plugin(c.factory(module));
    ZStoreContext loading{0, &state};
    plugin->Store(loading);
    ZXMLNode saved(ZString("Plugin"));
    ZStoreContext saving{ZStoreContext::kSaving, &saved};
    plugin->Store(saving);
    return TextOf(saved);
}

TEST(ZModuleMissingElementTest, AMissingChildLoadsAsAnEmptyOneAndLeavesTheTree)
{
    for (const MissingCase& c : kMissingCases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.element);
        const ZString name(c.element);
        ZModule module;
        std::unique_ptr<ZAudioPlugin> donor(c.factory(module));
        // A fresh dynamic equaliser's first save lists no band yet: the states come from the saves after it.
        ZXMLNode first(ZString("Plugin"));
        ZXMLNode stripped(ZString("Plugin"));
        ZXMLNode emptied(ZString("Plugin"));
        for (ZXMLNode* state : {&first, &stripped, &emptied})
        {
            ZStoreContext saving{ZStoreContext::kSaving, state};
            donor->Store(saving);
            state->RemoveSubItems(name);
        }
        ASSERT_EQ(TextOf(stripped), TextOf(emptied));
        ASSERT_EQ(stripped.FindSubItem(name), nullptr);
        // The same state with the element as such a load created it: empty, after the others.
        emptied.SubItem(name);

        const std::string before = TextOf(stripped);
        const std::string fromStripped = LoadThenSave(c, stripped);
        EXPECT_EQ(TextOf(stripped), before);
        EXPECT_EQ(fromStripped, LoadThenSave(c, emptied));
    }
}

TEST(ZModuleMissingElementTest, TheChildOfASaveIsMadeAndALoadFindsTheTreesOwn)
{
    ZXMLNode root(ZString("Plugin"));
    SetPresetTree(root, true);
    ZXMLNode missing;
    const ZStoreContext saving{ZStoreContext::kSaving, &root};
    ZXMLNode& made = StoreChildOf(saving, root, ZString("Child"), missing);
    EXPECT_EQ(root.FindSubItem(ZString("Child")), &made);

    const ZStoreContext loading{0, &root};
    EXPECT_EQ(&StoreChildOf(loading, root, ZString("Child"), missing), &made);
    ZXMLNode& standIn = StoreChildOf(loading, made, ZString("Absent"), missing);
    EXPECT_EQ(&standIn, &missing);
    EXPECT_EQ(made.GetChildCount(), 0);
    EXPECT_EQ(standIn.GetName(), ZString("Absent"));
    // A load below a preset tree's missing child still sees a preset tree.
    EXPECT_TRUE(IsPresetTree(standIn));
}
}  // namespace missingelementtest
