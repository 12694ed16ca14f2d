// Old-name lookup: a stored name of an older version is converted step by step until a row matches.
#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZStringSearcher.h"
#include "library/params/host/ZAudioPluginBase.h"

namespace
{
bool StartsWith(const ZString& text, const ZString& prefix)
{
    return text.Length() >= prefix.Length() && text.Left(prefix.Length()) == prefix;
}

bool EndsWith(const ZString& text, const ZString& suffix)
{
    return text.Length() >= suffix.Length() && text.Right(suffix.Length()) == suffix;
}

// "Value", "MaxValue" and "Range" of a modulator became "Parameter 1 ..." of its first parameter.
ZString ConvertModulatorRest(const ZString& rest)
{
    if (rest == ZString("Value") || rest == ZString("MaxValue") || rest == ZString("Range"))
        return ZString("Parameter 1 ") + rest;
    return rest;
}

// Moves "(qualifier)" in front of the capitalised word before it: "Low Gain (dB)" -> "Low dB Gain".
void MoveQualifiers(ZString& name)
{
    for (;;)
    {
        const int32_t open = name.Find(u'(');
        if (open < 0)
            return;
        const int32_t close = name.Find(u')', open + 1);
        if (close < 0)
            return;
        const ZString qualifier = name.Mid(open + 1, close - open - 1);
        int32_t wordStart = 0;
        for (int32_t p = open - 1; p >= 1; --p)
            if (name[p] >= u'A' && name[p] <= u'Z' && name[p - 1] <= u' ')
            {
                wordStart = p;
                break;
            }
        // The blank before the bracket goes with it; a bracket at the very start has none.
        const int32_t removeFrom = open > 0 ? open - 1 : open;
        name.Delete(removeFrom, close - removeFrom + 1);
        name.Insert(wordStart, qualifier + ZString(" "));
    }
}
}

int32_t ZAudioPluginBase::FindMostSimilarRow(const ZString& name)
{
    if (!wordCache_.IsBuilt())
    {
        ZArray<const char*> names;
        for (Parameter* record : records_)
            names.Add(record->name);
        wordCache_.Build(names.Items(), names.GetCount());
    }
    const ZStringArray words = ZNameWordCache::SplitWords(name);
    int32_t best = -1;
    int32_t bestScore = 0;
    for (int32_t row = 0; row < wordCache_.GetCount(); ++row)
    {
        const int32_t score = ZNameWordCache::CountCommonWords(words, wordCache_.WordsOf(row));
        if (score > bestScore)
        {
            bestScore = score;
            best = row;
        }
    }
    return best;
}

void ZAudioPluginBase::LogParameterReplacement(const ZString& requested, int32_t row, bool bySimilarity)
{
    ZString line = requested;
    line += ZString("   >>>>   ");
    line += GetParameterFullName(row);
    if (bySimilarity)
        line += ZString("   (similarity!)");
    line += u'\n';
    GetReplacementLog() += line;
}

int32_t ZAudioPluginBase::FindParameter(ZString name, ZString* foundName, ZParameterSearch search)
{
    if (name.IsEmpty() || records_.GetCount() == 0)
        return -1;
    const bool conversionsOnly = search == ZParameterSearch::kConversionsOnly;
    auto found = [&](int32_t row)
    {
        if (foundName != nullptr && row >= 0)
            *foundName = GetParameterFullName(row);
        return row;
    };
    // The conversions alone look up silently: a name they do not find is no fault of the caller's.
    auto indexOf = [&](const ZString& candidate) -> int32_t
    {
        if (!conversionsOnly)
            return FindParameterIndex(candidate);
        if (const int32_t* hit = LookupParameterName(candidate))
            return *hit;
        ZString renamed = candidate;
        if (RenameParameter(renamed))
            if (const int32_t* hit = LookupParameterName(renamed))
                return *hit;
        return -1;
    };

    int32_t row = indexOf(name);
    if (row >= 0)
        return found(row);
    ZString renamed = name;
    if (RenameParameter(renamed) && (row = indexOf(renamed)) >= 0)
        return found(row);
    const ZString regionSelection = "Region selection - ";
    const int32_t region = name.Find(regionSelection);
    if (region >= 0)
    {
        ZString legato = name;
        legato.ReplaceRange(region, regionSelection.Length(), "Legato - ");
        if ((row = indexOf(legato)) >= 0)
            return found(row);
    }

    // From here on the name is rewritten; the original goes to the log.
    const ZString original = name;
    bool bySimilarity = false;
    for (int32_t from = 0;;)
    {
        const int32_t at = name.FindNoCase("Equalizer band", from);
        if (at < 0)
            break;
        name.ReplaceRange(at, 14, "EQ");
        from = at + 2;
    }
    if (EndsWith(name, " - Velocity max"))
        name.ReplaceRange(name.Length() - 12, 12, "Enable");
    MoveQualifiers(name);
    if (StartsWith(name, "MIDI controllers - Controller "))
        name.ReplaceRange(0, 30, "MIDI controllers - ");
    if (StartsWith(name, "MIDI note controllers - Note controller "))
        name.ReplaceRange(0, 40, "MIDI note controllers - ");

    row = indexOf(name);
    if (row < 0)
    {
        // Older multiparameter and modulator names.
        const int32_t multi = name.FindNoCase("MultiParameter ", 0);
        if (multi >= 0)
        {
            name.ReplaceRange(multi, 15, "Param ");
            if (multi == 0 && name.Length() > 9)
                name.Insert(0, "MultiParameters - ");
        }
        int32_t prefixLength = 0;
        if (StartsWith(name, "Modulators - LFO "))
            prefixLength = 17;
        else if (StartsWith(name, "LFO "))
            prefixLength = 4;
        if (prefixLength > 0)
        {
            ZString rest = name.Mid(prefixLength, name.Length());
            int32_t i = 0;
            const bool negative = i < rest.Length() && rest[i] == u'-';
            if (negative)
                ++i;
            int64_t number = 0;
            for (; i < rest.Length() && rest[i] >= u'0' && rest[i] <= u'9' && number < 100000000; ++i)
                number = number * 10 + (rest[i] - u'0');
            if (StartsWith(rest.Mid(i, rest.Length()), " - "))
                i += 3;
            rest = ConvertModulatorRest(rest.Mid(i, rest.Length()));
            name = ZFormatter("Modulators - Mod {0} - {1}")
                       .AppendInteger(negative ? -number : number)
                       .AppendString(rest)
                       .GetText();
        }
        if (const int32_t* hit = LookupParameterName(name))
            row = *hit;
    }
    if (row < 0)
    {
        const ZString multiParam = "MultiParameters - Param ";
        const int32_t at = name.Find(multiParam);
        if (at >= 0)
        {
            int32_t i = at + multiParam.Length();
            while (i < name.Length() && name[i] >= u'0' && name[i] <= u'9')
                ++i;
            i = std::min(i + 3, name.Length());
            const ZString converted = name.Left(i) + ConvertModulatorRest(name.Mid(i, name.Length()));
            if (const int32_t* hit = LookupParameterName(converted))
                row = *hit;
        }
    }
    if (row < 0)
        if (const int32_t* hit = LookupParameterName(ZString("Band 1 - ") + name))
            row = *hit;
    if (row < 0 && StartsWith(name, "Band 1 - "))
        if (const int32_t* hit = LookupParameterName(name.Mid(9, name.Length())))
            row = *hit;
    if (row < 0 && conversionsOnly)
        return -1;
    if (row < 0)
    {
        const ZStringSearcher searcher(name, true);
        for (int32_t i = 0; i < records_.GetCount() && row < 0; ++i)
            if (searcher.Find(ZString::FromCString(records_[i]->name), 0) >= 0)
                row = i;
    }
    if (row < 0)
    {
        row = FindMostSimilarRow(name);
        bySimilarity = row >= 0;
    }

    LogParameterReplacement(original, row, bySimilarity);
    return found(row);
}
