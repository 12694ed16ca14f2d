#pragma once
// The golden-picture check of the drawing and text tests: a picture, shown opaque (the pictures are about colour;
// alpha is checked elsewhere) and scaled up so that single pixels show, compared pixel for pixel with the PNG in a
// folder a reviewer can look at. AUROVANE_UPDATE_GOLDEN=1 writes the PNG from the picture instead.

#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport
{
inline void ExpectGoldenPicture(TestPicture picture, int32_t scale, const std::string& folder, const char* name)
{
    for (uint32_t& p : picture.pixels)
        p |= 0xFF000000u;
    const TestPicture scaled = ScalePicture(picture, scale);
    const std::string path = folder + "/" + name;
    const char* update = std::getenv("AUROVANE_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1")
    {
        ASSERT_TRUE(WritePng(path, scaled)) << path;
        return;
    }
    TestPicture golden;
    ASSERT_TRUE(ReadPng(path, golden)) << path << " is missing or not ours";
    ASSERT_EQ(golden.width, scaled.width);
    ASSERT_EQ(golden.height, scaled.height);
    int32_t differing = 0;
    for (size_t i = 0; i < scaled.pixels.size(); ++i)
        differing += scaled.pixels[i] != golden.pixels[i];
    EXPECT_EQ(differing, 0) << name << ": pixels differ from the golden picture";
}
}  // namespace testsupport
