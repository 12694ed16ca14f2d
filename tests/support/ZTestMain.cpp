// The one main of every test program: the system folders point into a fresh temporary root before any
// test runs, so no test reads or writes the real home or data folders.
#include "tests/support/ZSystemRootSandbox.h"

#include <gtest/gtest.h>

// AddressSanitizer's leak check misreads glibc's dynamic TLS blocks now and then (its tracer crashes at exit,
// depending on where a block lands). No pointer of ours lives only there, so that part of the scan is left out;
// ASAN_OPTIONS from the environment still win.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv)
{
    testsupport::Sandbox::Instance();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
