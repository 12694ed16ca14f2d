#pragma once
// ZEnvelopePresets: the envelope presets of an envelope graph item ("zenvelope": the envelope with its ranges) and
// their preset bar. The bar (Presets, Previous, Next, Random) and the randomizer's "Random" button (a setting mixed
// from the presets) live in the presets layer above the graphs and install their factories here; until they do an
// owner keeps its presets without a bar. The bar's buttons are the owner's header items: the object goes before
// them. GUI thread only.

#include "library/core/threads/ZWatchList.h"

#include <memory>

class ZControl;
class ZEnvelopeGraphItem;
class ZPresetManager;
class ZPresetable;

class ZEnvelopePresets
{
public:
    // The bar over the manager, its buttons attached to the owner.
    using BarFactory = std::unique_ptr<ZWatchList> (*)(ZPresetManager& manager, ZControl& owner);
    static void SetBarFactory(BarFactory factory);
    static BarFactory GetBarFactory();
    // Adds the owner's "Random" header item that loads a setting mixed from the manager's presets, its caption the
    // text when withText, else the icon.
    using RandomizerFactory = void (*)(ZPresetManager& manager, ZControl& owner, bool withText);
    static void SetRandomizerFactory(RandomizerFactory factory);
    static RandomizerFactory GetRandomizerFactory();

    // The item must outlive the presets.
    explicit ZEnvelopePresets(ZEnvelopeGraphItem& item);
    ~ZEnvelopePresets();
    ZEnvelopePresets(const ZEnvelopePresets&) = delete;
    ZEnvelopePresets& operator=(const ZEnvelopePresets&) = delete;

    // The bar on the owner, through the installed factory (none: no bar); with the randomizer, its button first.
    void AttachBar(ZControl& owner, bool withRandomizer = false);
    // The bar goes (before its owner's header items).
    void DetachBar() { bar_.reset(); }
    ZPresetManager& GetManager() const { return *manager_; }

private:
    std::unique_ptr<ZPresetable> target_;
    std::unique_ptr<ZPresetManager> manager_;
    std::unique_ptr<ZWatchList> bar_;
};
