#pragma once
// The preset browser's search query built from its search text: alternatives separated by '|', each a set of
// terms separated by '&' that must all occur, in any letter case.

#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringSearcher.h"
#include "library/io/xml/ZXMLSearch.h"

#include <memory>
#include <vector>

// A query that owns its searchers.
class ZSearchFilter
{
public:
    ZSearchFilter() = default;
    ZSearchFilter(const ZSearchFilter&) = delete;
    ZSearchFilter& operator=(const ZSearchFilter&) = delete;

    // Empties the query, then adds one alternative per '|'-separated part that holds at least one term, with
    // a case-insensitive searcher per '&'-separated term.
    void Build(const ZString& text);
    void Clear();

    const ZSearchQuery& Query() const { return query_; }
    bool Matches(const ZString& text) const { return query_.Matches(text); }
    int32_t GetAlternativeCount() const { return query_.GetAlternativeCount(); }

private:
    ZSearchQuery query_;
    std::vector<std::unique_ptr<ZStringSearcher>> searchers_;
};

// The same as a free operation on a query object.
inline void BuildSearchFilter(ZSearchFilter& filter, const ZString& text) { filter.Build(text); }
