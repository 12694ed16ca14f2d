/*
 * Passes whenever the test program links and starts; calls no kernel.
 */
#include <gtest/gtest.h>
TEST(KernelsSmoke, Links) { SUCCEED(); }
