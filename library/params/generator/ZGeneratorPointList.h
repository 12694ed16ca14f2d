#pragma once
// ZGeneratorPointList: the point parameters of one of a signal generator's curves (the custom shape and the two
// transformations). Besides the group's own work, an effective write marks the generator changed, so that its
// owner renders the curve again, and queues its SettingsChanged event.

#include "library/params/generator/ZSignalGenerator.h"
#include "library/params/parameters/ZShapePointList.h"

class ZGeneratorPointList : public ZShapePointList
{
public:
    ZGeneratorPointList() = default;
    // The generator whose curve the group exposes; not owned, it must outlive the group.
    void SetGenerator(ZSignalGenerator* generator) { generator_ = generator; }
    ZSignalGenerator* GetGenerator() const { return generator_; }

    void SetSnapshotNormalized(int32_t index, double value) override;

private:
    ZSignalGenerator* generator_ = nullptr;
};
