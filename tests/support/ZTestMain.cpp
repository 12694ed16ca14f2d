// The one main of every test program: the system folders point into a fresh temporary root before any
// test runs, so no test reads or writes the real home or data folders.
#include "tests/support/ZSystemRootSandbox.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testsupport::Sandbox::Instance();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
