#pragma once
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

// One 48-bit value S shared by the whole process, seeded once from the millisecond counter. A draw
// replaces S by (S * 25214903917 + 11) mod 2^48 and returns the new S. Any thread: each draw is one
// atomic step, so concurrent draws never lose or repeat a step.
class ZRandomState
{
public:
    static constexpr uint64_t kMask = (uint64_t(1) << 48) - 1;

    static uint64_t Draw() noexcept;
    static uint64_t Get() noexcept;
    // Sets S (masked to 48 bits); tests fix the sequence this way.
    static void Set(uint64_t state) noexcept;

    static constexpr uint64_t Step(uint64_t state) noexcept { return (state * 25214903917ull + 11) & kMask; }
};
