#include "library/params/generator/ZGeneratorPointList.h"

void ZGeneratorPointList::SetSnapshotNormalized(int32_t index, double value)
{
    ZShapePointList::SetSnapshotNormalized(index, value);
    // The curve's shape changed, not its harmonics.
    if (generator_ != nullptr)
        generator_->MarkChanged(false);
}
