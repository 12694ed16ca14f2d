// Folder nodes taken out of their parent: deleted with their subtree or handed over whole, the storage fitted to
// the children left, a bad index refused before anything changes.
#include "library/gui/controls/lists/ZDirectoryNode.h"

#include "library/core/ZException.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

class DirectoryNodeTest : public ::testing::Test
{
protected:
    // A listed root over folders f1 .. fn, each holding one sub-folder "inner".
    std::unique_ptr<ZDirectoryNode> Root(int32_t n)
    {
        for (int32_t i = 1; i <= n; ++i)
            fs::create_directories(folder_.Path() / ("f" + std::to_string(i)) / "inner");
        auto root = ZDirectoryNode::MakeRoot(ZString(folder_.Path().string().c_str()), false);
        root->EnsureChildren();
        return root;
    }
    static std::string Names(const ZDirectoryNode& node)
    {
        std::string s;
        for (int32_t i = 0; i < node.GetChildCount(); ++i)
            s += node.GetChild(i)->GetId().ToUTF8String() + " ";
        return s;
    }

    testsupport::TemporaryFolder folder_;
};

TEST_F(DirectoryNodeTest, RemovingWithShrinkFitsTheStorageToTheChildrenLeft)
{
    struct Case
    {
        int32_t children;
        int32_t index;
        int32_t capacity;
    };
    for (const Case c : {Case{5, 4, 4}, Case{3, 0, 2}, Case{2, 1, 1}, Case{1, 0, 0}, Case{7, 2, 8}})
    {
        fs::remove_all(folder_.Path());
        auto root = Root(c.children);
        ASSERT_EQ(root->GetChildCount(), c.children);
        EXPECT_EQ(root->RemoveChildAt(c.index, false, true), nullptr);
        EXPECT_EQ(root->GetChildCount(), c.children - 1);
        EXPECT_EQ(root->GetChildCapacity(), c.capacity) << c.children;
    }
    // Without shrink the storage stays.
    fs::remove_all(folder_.Path());
    auto root = Root(5);
    const int32_t capacity = root->GetChildCapacity();
    root->RemoveChildAt(0, false, false);
    EXPECT_EQ(root->GetChildCapacity(), capacity);
}

TEST_F(DirectoryNodeTest, ABadIndexIsRefusedAndTheChildrenStayAsTheyWere)
{
    auto root = Root(3);
    for (const int32_t index : {-1, 3})
    {
        try
        {
            root->RemoveChildAt(index, false, true);
            ADD_FAILURE() << index;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), "Index out of range.");
        }
        EXPECT_EQ(Names(*root), "f1 f2 f3 ");
    }
}

TEST_F(DirectoryNodeTest, ADetachedNodeKeepsItsSubtreeAndTheSiblingsCloseUp)
{
    auto root = Root(3);
    root->GetChild(1)->EnsureChildren();
    std::unique_ptr<ZDirectoryNode> taken = root->RemoveChildAt(1, true, false);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetParent(), nullptr);
    EXPECT_EQ(taken->GetId().ToUTF8String(), "f2");
    ASSERT_EQ(taken->GetChildCount(), 1);
    EXPECT_EQ(taken->GetChild(0)->GetId().ToUTF8String(), "inner");
    EXPECT_EQ(Names(*root), "f1 f3 ");
    // The next sibling after the gap is the one that followed.
    EXPECT_EQ(root->GetChild(0)->GetNext(), root->GetChild(1));
    EXPECT_EQ(root->GetChild(1)->GetNext(), nullptr);
}
}  // namespace
