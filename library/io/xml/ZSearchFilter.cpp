/*
 * Turns a search text into a query by splitting on '|' and then on '&', so "a&b|c" gives the
 * alternatives {a, b} and {c}.
 */
#include "library/io/xml/ZSearchFilter.h"

#include "library/core/strings/ZStringArray.h"

void ZSearchFilter::Clear()
{
    query_ = ZSearchQuery();
    searchers_.clear();
}

void ZSearchFilter::Build(const ZString& text)
{
    Clear();
    ZStringArray alternatives;
    alternatives.Split(text, u'|');
    for (int32_t a = 0; a < alternatives.GetCount(); ++a)
    {
        ZStringArray terms;
        terms.Split(alternatives[a], u'&');
        if (terms.GetCount() == 0)
            continue;
        ZSearchQuery::Alternative& alternative = query_.AddAlternative();
        for (int32_t t = 0; t < terms.GetCount(); ++t)
        {
            // Held through unique_ptr, so growth of searchers_ leaves the bare addresses stored in
            // the query valid.
            searchers_.push_back(std::make_unique<ZStringSearcher>(terms[t], false));
            alternative.push_back(searchers_.back().get());
        }
    }
}
