// The product's image table and its once-per-process registration.
#include "product/ZProductImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Registered;
void Record(const ZString& name, const uint8_t* bytes, int64_t size)
{
    EXPECT_EQ(size, ZProductImages::kHeaderBytes);
    EXPECT_EQ(std::memcmp(bytes, "ZIMG", 4), 0);
    Registered.push_back(name.ToUTF8String());
}

uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
}  // namespace

TEST(ZProductImagesTest, HeadersCarryTheTableValues)
{
    uint8_t h[ZProductImages::kHeaderBytes];
    const ZProductImageInfo* knob = ZProductImages::Find(ZString("BlueKnobArcL"));
    ASSERT_NE(knob, nullptr);
    ZProductImages::WriteHeader(*knob, h);
    EXPECT_EQ(U32(h + 4), 224u);
    EXPECT_EQ(U32(h + 8), 224u);
    EXPECT_EQ(U32(h + 12), 0u);
    EXPECT_EQ(U32(h + 16), 0u);
    EXPECT_EQ(U32(h + 20), 14040u - 36u);
    EXPECT_EQ(U32(h + 24), 0u);
    EXPECT_EQ(U32(h + 28), 0xFFFFFFFFu);
    EXPECT_EQ(U32(h + 32), 0xFFFFFFFFu);
    const ZProductImageInfo* background = ZProductImages::Find(ZString("plugin"));
    ASSERT_NE(background, nullptr);
    ZProductImages::WriteHeader(*background, h);
    EXPECT_EQ(U32(h + 4), 2048u);
    EXPECT_EQ(U32(h + 16), 1u);
    EXPECT_EQ(U32(h + 20), 0u);
    EXPECT_EQ(ZProductImages::Find(ZString("Missing")), nullptr);
}

TEST(ZProductImagesTest, RegistersEveryImageInTableOrder)
{
    Registered.clear();
    ZProductImages::RegisterImagesWith(Record);
    ASSERT_EQ(Registered.size(), size_t(ZProductImages::kCount));
    for (int32_t i = 0; i < ZProductImages::kCount; ++i)
        EXPECT_EQ(Registered[size_t(i)], ZProductImages::kImages[i].name);
}

TEST(ZProductImagesTest, RegistersOncePerProcess)
{
    // Another test of this process may have registered already: then nothing more is registered.
    Registered.clear();
    ZProductImages::SetRegistrar(Record);
    ZProductImages::RegisterImages();
    ZProductImages::RegisterImages();
    ZProductImages::SetRegistrar(nullptr);
    EXPECT_TRUE(ZProductImages::AreRegistered());
    EXPECT_TRUE(Registered.empty() || Registered.size() == size_t(ZProductImages::kCount)) << Registered.size();
}
