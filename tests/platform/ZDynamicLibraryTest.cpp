/*
 * Checks opening a shared library, looking up symbols, and moving the handle from one owner to
 * another, along with the error text each failure must leave.
 */
#include "platform/ZDynamicLibrary.h"
#include "tests/support/ZTempFolder.h"

#include <gtest/gtest.h>

using platform::ZDynamicLibrary;

TEST(ZDynamicLibrary, MissingAndForeignFilesFailWithTheLoadersText)
{
    testsupport::TemporaryFolder folder;
    testsupport::WriteFile(folder.File("text.so"), "no object here");
    for (const std::string& path : {folder.File("missing.so"), folder.File("text.so"), std::string("relative.so")})
    {
        // A fresh object for each path, so an error text left by the previous failure cannot
        // satisfy the check.
        ZDynamicLibrary library;
        EXPECT_FALSE(library.Open(path)) << path;
        EXPECT_FALSE(library.IsOpen());
        EXPECT_FALSE(library.GetError().empty()) << path;
        EXPECT_EQ(library.FindSymbol("anything"), nullptr);
    }
}

TEST(ZDynamicLibrary, FindsExportedSymbolsAndMovesItsHandle)
{
    // The C runtime is loaded in every process; opening it again only counts a reference.
    ZDynamicLibrary library;
    ASSERT_TRUE(library.Open("libc.so.6") || library.Open("/lib/x86_64-linux-gnu/libc.so.6")) << library.GetError();
    EXPECT_NE(library.FindSymbol("strlen"), nullptr);
    EXPECT_EQ(library.FindSymbol("no_such_symbol_anywhere"), nullptr);
    EXPECT_FALSE(library.GetError().empty());
    ZDynamicLibrary moved(std::move(library));
    EXPECT_TRUE(moved.IsOpen());
    // The moved-from object must report itself closed: the handle has one owner, and two would
    // both release it.
    EXPECT_FALSE(library.IsOpen());
    EXPECT_NE(moved.FindSymbol("strlen"), nullptr);
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
}
