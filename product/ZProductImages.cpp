#include "product/ZProductImages.h"

#include <atomic>
#include <cstring>

const ZProductImageInfo ZProductImages::kImages[kCount] = {
    {"ArrowBack", 64, 128, 0, 565},
    {"ArrowForward", 64, 128, 0, 557},
    {"BlueKnobArcL", 224, 224, 0, 14040},
    {"BlueKnobArcM", 160, 160, 0, 9015},
    {"BlueKnobBackgroundL", 224, 224, 0, 4080},
    {"BlueKnobBackgroundM", 160, 160, 0, 2440},
    {"BlueSliderBackgroundL", 224, 32, 0, 109},
    {"BlueSliderHighlightL", 224, 32, 0, 855},
    {"BoxToolbar", 128, 64, 0, 161},
    {"CrossPinkL", 800, 800, 0, 8164},
    {"DiceFive", 64, 128, 0, 544},
    {"DiceOne", 64, 128, 0, 364},
    {"DiceThree", 64, 128, 0, 521},
    {"GreenKnobArcM", 160, 160, 0, 8972},
    {"GreenKnobBackgroundM", 160, 160, 0, 2424},
    {"GreenSliderBackgroundXL", 288, 32, 0, 117},
    {"GreenSliderHighlightXL", 288, 32, 0, 882},
    {"OrangeKnobArcL", 224, 224, 0, 14025},
    {"OrangeKnobBackgroundL", 224, 224, 0, 4080},
    {"OrangeSliderBackgroundL", 224, 32, 0, 109},
    {"OrangeSliderHighlightL", 224, 32, 0, 855},
    {"plugin", 2048, 1024, 1, 40707},
    {"SwitchA", 64, 128, 0, 2390},
    {"SwitchAuto", 64, 128, 0, 1833},
    {"SwitchB", 64, 128, 0, 2364},
    {"SwitchBypass", 64, 128, 0, 2156},
    {"SwitchCopy", 64, 128, 0, 1836},
    {"SwitchEco", 64, 128, 0, 3200},
    {"SwitchLimiter", 64, 128, 0, 2067},
    {"SwitchLink", 64, 128, 0, 2110},
    {"SwitchLock", 64, 128, 0, 2733},
    {"SwitchPanic", 64, 128, 0, 2107},
    {"SwitchRedo", 64, 128, 0, 1757},
    {"SwitchSettings", 64, 128, 0, 1993},
    {"SwitchUndo", 64, 128, 0, 1753},
    {"SwitchX2", 64, 128, 0, 3013},
    {"ValueBackground", 96, 32, 0, 74},
};

namespace
{
std::atomic<ZProductImages::Registrar> RegistrarHook{nullptr};
std::atomic<bool> Registered{false};

void PutU32(uint8_t* at, uint32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

// Built once at first registration; lives as long as the module, as the registry expects.
struct HeaderStore
{
    uint8_t bytes[ZProductImages::kCount][ZProductImages::kHeaderBytes];
    HeaderStore()
    {
        for (int32_t i = 0; i < ZProductImages::kCount; ++i)
            ZProductImages::WriteHeader(ZProductImages::kImages[i], bytes[i]);
    }
};
}  // namespace

void ZProductImages::SetRegistrar(Registrar registrar) { RegistrarHook.store(registrar); }

void ZProductImages::RegisterImages()
{
    if (Registered.exchange(true))
        return;
    RegisterImagesWith(RegistrarHook.load());
}

void ZProductImages::RegisterImagesWith(Registrar registrar)
{
    static const HeaderStore headers;
    if (registrar == nullptr)
        return;
    for (int32_t i = 0; i < kCount; ++i)
        registrar(ZString::Literal(kImages[i].name, int32_t(std::strlen(kImages[i].name))), headers.bytes[i],
                  kHeaderBytes);
}

bool ZProductImages::AreRegistered() { return Registered.load(); }

const ZProductImageInfo* ZProductImages::Find(const ZString& name)
{
    for (const ZProductImageInfo& image : kImages)
        if (name == ZString(image.name))
            return &image;
    return nullptr;
}

void ZProductImages::WriteHeader(const ZProductImageInfo& image, uint8_t out[kHeaderBytes])
{
    std::memcpy(out, "ZIMG", 4);
    PutU32(out + 4, uint32_t(image.width));
    PutU32(out + 8, uint32_t(image.height));
    PutU32(out + 12, 0);
    PutU32(out + 16, uint32_t(image.kind));
    PutU32(out + 20, image.kind == 0 ? uint32_t(image.storedBytes - kHeaderBytes) : 0u);
    PutU32(out + 24, 0);
    PutU32(out + 28, 0xFFFFFFFFu);
    PutU32(out + 32, 0xFFFFFFFFu);
}
