#include "library/gui/graphs/ZEnvelopePresets.h"

#include "library/gui/graphs/ZEnvelopeGraphItem.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetManager.h"

namespace
{
ZEnvelopePresets::BarFactory gBarFactory = nullptr;
ZEnvelopePresets::RandomizerFactory gRandomizerFactory = nullptr;

// The item's envelope with its ranges, named as every preset is.
class ZEnvelopePresetTarget : public ZPresetable
{
public:
    explicit ZEnvelopePresetTarget(ZEnvelopeGraphItem& item) : item_(item) {}
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override
    {
        return ZPresetable::StorePreset(element, presetIndex, parent, silent, proposedName) &&
               item_.StorePreset(element);
    }
    bool LoadPreset(ZXMLNode& element) override { return item_.LoadPreset(element); }

private:
    ZEnvelopeGraphItem& item_;
};
}  // namespace

void ZEnvelopePresets::SetBarFactory(BarFactory factory) { gBarFactory = factory; }
ZEnvelopePresets::BarFactory ZEnvelopePresets::GetBarFactory() { return gBarFactory; }
void ZEnvelopePresets::SetRandomizerFactory(RandomizerFactory factory) { gRandomizerFactory = factory; }
ZEnvelopePresets::RandomizerFactory ZEnvelopePresets::GetRandomizerFactory() { return gRandomizerFactory; }

ZEnvelopePresets::ZEnvelopePresets(ZEnvelopeGraphItem& item)
    : target_(std::make_unique<ZEnvelopePresetTarget>(item)), manager_(std::make_unique<ZPresetManager>())
{
    manager_->SetTarget(target_.get(), ZString("zenvelope"), ZString());
}

ZEnvelopePresets::~ZEnvelopePresets()
{
    // The bar before the manager it names.
    bar_.reset();
}

void ZEnvelopePresets::AttachBar(ZControl& owner, bool withRandomizer)
{
    bar_.reset();
    if (withRandomizer && gRandomizerFactory != nullptr && gBarFactory != nullptr)
        gRandomizerFactory(*manager_, owner, true);
    if (gBarFactory != nullptr)
        bar_ = gBarFactory(*manager_, owner);
}
