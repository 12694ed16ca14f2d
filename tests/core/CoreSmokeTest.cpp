/*
 * Passes once the test binary has been built, linked and started.
 */
#include <gtest/gtest.h>
TEST(CoreSmoke, Links) { SUCCEED(); }
