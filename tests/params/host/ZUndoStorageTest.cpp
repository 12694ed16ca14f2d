// The undo history's storage: clearing with and without its steps and storage, removing one step, cutting it to a
// length, each leaving the storage fitted as the arrays of the plug-in are.
#include "library/params/host/ZUndoHistory.h"

#include "library/core/ZException.h"
#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class ZUndoStorageTest : public testsupport::LoggedLibraryTest
{
protected:
    // n value steps, step i holding row i; their addresses in order.
    std::vector<ZUndoStep*> Fill(int32_t n)
    {
        std::vector<ZUndoStep*> steps;
        for (int32_t i = 0; i < n; ++i)
        {
            auto step = std::make_unique<ZUndoStep>(ZUndoStep::kValues);
            step->Add(i, 0.5);
            steps.push_back(step.get());
            history.Push(std::move(step), false);
        }
        return steps;
    }
    std::vector<int32_t> Rows()
    {
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < history.GetCount(); ++i)
            rows.push_back(history.GetStep(i)[0].row);
        return rows;
    }

    ZUndoHistory history;
};
}  // namespace

TEST_F(ZUndoStorageTest, ClearingKeepsTheStepsOrTheStorageWhenAsked)
{
    std::vector<ZUndoStep*> kept = Fill(3);
    history.Clear(true, false);
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(history.GetCapacity(), 4) << "the storage stays";
    EXPECT_FALSE(history.CanUndo());
    // The steps were left to the caller (deleting them here twice would be reported).
    for (ZUndoStep* step : kept)
        delete step;
    Fill(2);
    history.Clear(false, true);
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(history.GetCapacity(), 0);
}

TEST_F(ZUndoStorageTest, RemovingAStepFitsTheStorageWhenAsked)
{
    Fill(5);
    history.RemoveAt(4, false, true);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(history.GetCapacity(), 4);
    EXPECT_EQ(history.GetPosition(), 4);
    history.RemoveAt(1, false, false);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(history.GetCapacity(), 4);
    history.RemoveAt(0, false, true);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(history.GetCapacity(), 2);
    // A bad index changes nothing.
    for (int32_t index : {-1, 2, 7})
    {
        try
        {
            history.RemoveAt(index, false, true);
            ADD_FAILURE() << index;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(std::string(e.what()), "Index out of range.") << index;
        }
    }
    EXPECT_EQ(Rows(), (std::vector<int32_t>{2, 3}));
    ZUndoStep& kept = history.GetStep(0);
    history.RemoveAt(0, true, false);
    delete &kept;
    EXPECT_EQ(Rows(), (std::vector<int32_t>{3}));
}

TEST_F(ZUndoStorageTest, TruncatingCutsToTheLengthAndNeverGrows)
{
    Fill(5);
    history.Truncate(7, false);
    EXPECT_EQ(history.GetCount(), 5);
    EXPECT_EQ(history.GetCapacity(), 8);
    history.Truncate(5, false);
    EXPECT_EQ(history.GetCapacity(), 8) << "a cut to its own length fits the storage: 5 take 8";
    history.Truncate(3, false);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(history.GetCapacity(), 4);
    EXPECT_EQ(history.GetPosition(), 3);
    history.Truncate(-1, false);
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(history.GetCapacity(), 0);
    EXPECT_FALSE(history.CanUndo());
}
