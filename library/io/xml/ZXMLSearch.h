#pragma once
#include "library/core/ZRandomState.h"
// Search queries over preset trees and the process-wide random state behind every random feature.
// The tree operations themselves (CountMatchingSubItems, SortSubItems, RandomMerge) are ZXMLNode's.

#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringSearcher.h"

#include <cstdint>
#include <vector>

// Alternatives OR-ed, the terms of one alternative AND-ed. The searchers belong to the query's user.
class ZSearchQuery
{
public:
    using Alternative = std::vector<const ZStringSearcher*>;

    // Appends an alternative and returns it for its terms to be added.
    Alternative& AddAlternative() { return alternatives_.emplace_back(); }
    int32_t GetAlternativeCount() const { return static_cast<int32_t>(alternatives_.size()); }

    // No alternatives: true. Otherwise true when some alternative has no terms or finds every term.
    bool Matches(const ZString& text) const;

private:
    std::vector<Alternative> alternatives_;
};
