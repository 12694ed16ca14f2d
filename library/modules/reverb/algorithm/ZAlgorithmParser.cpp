#include "library/modules/reverb/algorithm/ZAlgorithmParser.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZKeptList.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/modules/reverb/algorithm/ZAlgorithmAllpass.h"
#include "library/modules/reverb/algorithm/ZAlgorithmChannelUtility.h"
#include "library/modules/reverb/algorithm/ZAlgorithmCircular.h"
#include "library/modules/reverb/algorithm/ZAlgorithmCombChain.h"
#include "library/modules/reverb/algorithm/ZAlgorithmCrossover.h"
#include "library/modules/reverb/algorithm/ZAlgorithmCrossoverLP.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFdn.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFilter.h"
#include "library/modules/reverb/algorithm/ZAlgorithmFreqShift.h"
#include "library/modules/reverb/algorithm/ZAlgorithmLevel.h"
#include "library/modules/reverb/algorithm/ZAlgorithmModulation.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNoise.h"
#include "library/modules/reverb/algorithm/ZAlgorithmParallel.h"
#include "library/modules/reverb/algorithm/ZAlgorithmPitch.h"
#include "library/modules/reverb/algorithm/ZAlgorithmReverb.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSerialTapFB.h"
#include "library/modules/reverb/algorithm/ZAlgorithmSpectral.h"
#include "library/modules/reverb/algorithm/ZAlgorithmStereo.h"
#include "library/modules/reverb/algorithm/ZAlgorithmTransient.h"
#include "library/modules/reverb/algorithm/ZAlgorithmVibrato.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using Factory = std::unique_ptr<ZAlgorithmNode> (*)();

template <class T>
std::unique_ptr<ZAlgorithmNode> Make()
{
    return std::make_unique<T>();
}

// Every keyword and alias with its class; null: a processor whose class is not part of this build yet.
struct Keyword
{
    const char* name;
    Factory make;
};

constexpr Keyword kKeywords[] = {
    {"serial", Make<ZAlgorithmSerial>},
    {"s", Make<ZAlgorithmSerial>},
    {"bypass", Make<ZAlgorithmBypass>},
    {"b", Make<ZAlgorithmBypass>},
    {"parallel", Make<ZAlgorithmParallel>},
    {"p", Make<ZAlgorithmParallel>},
    {"serialtap", Make<ZAlgorithmSerialTap>},
    {"st", Make<ZAlgorithmSerialTap>},
    {"parallelw", Make<ZAlgorithmParallelW>},
    {"pw", Make<ZAlgorithmParallelW>},
    {"serialtapw", Make<ZAlgorithmSerialTapW>},
    {"stw", Make<ZAlgorithmSerialTapW>},
    {"serialtapfb", Make<ZAlgorithmSerialTapFB>},
    {"stfb", Make<ZAlgorithmSerialTapFB>},
    {"level", Make<ZAlgorithmLevel>},
    {"l", Make<ZAlgorithmLevel>},
    {"levelc", Make<ZAlgorithmLevelC>},
    {"lc", Make<ZAlgorithmLevelC>},
    {"delay", Make<ZAlgorithmDelay>},
    {"d", Make<ZAlgorithmDelay>},
    {"comb", Make<ZAlgorithmComb>},
    {"c", Make<ZAlgorithmComb>},
    {"combb", Make<ZAlgorithmCombB>},
    {"cb", Make<ZAlgorithmCombB>},
    {"xcomba", Make<ZAlgorithmXCombA>},
    {"x", Make<ZAlgorithmXCombA>},
    {"xcombb", Make<ZAlgorithmXCombB>},
    {"xb", Make<ZAlgorithmXCombB>},
    {"combn", Make<ZAlgorithmCombN>},
    {"cn", Make<ZAlgorithmCombN>},
    {"combnb", Make<ZAlgorithmCombNB>},
    {"cnb", Make<ZAlgorithmCombNB>},
    {"xcombn", Make<ZAlgorithmXCombN>},
    {"xn", Make<ZAlgorithmXCombN>},
    {"xcombnb", Make<ZAlgorithmXCombNB>},
    {"xnb", Make<ZAlgorithmXCombNB>},
    {"combni", Make<ZAlgorithmCombNI>},
    {"cni", Make<ZAlgorithmCombNI>},
    {"xcombni", Make<ZAlgorithmXCombNI>},
    {"xni", Make<ZAlgorithmXCombNI>},
    {"allpass", Make<ZAlgorithmAllpass>},
    {"a", Make<ZAlgorithmAllpass>},
    {"allpassn", Make<ZAlgorithmAllpassN>},
    {"an", Make<ZAlgorithmAllpassN>},
    {"vibrato", Make<ZAlgorithmVibrato>},
    {"v", Make<ZAlgorithmVibrato>},
    {"circularcomb", Make<ZAlgorithmCircularComb>},
    {"cc", Make<ZAlgorithmCircularComb>},
    {"xcircularcomb", Make<ZAlgorithmXCircularComb>},
    {"xc", Make<ZAlgorithmXCircularComb>},
    {"circularallpass", Make<ZAlgorithmCircularAllpass>},
    {"ca", Make<ZAlgorithmCircularAllpass>},
    {"reverb", Make<ZAlgorithmReverb>},
    {"r", Make<ZAlgorithmReverb>},
    {"reverbd", Make<ZAlgorithmReverbD>},
    {"rd", Make<ZAlgorithmReverbD>},
    {"reverbp", Make<ZAlgorithmReverbP>},
    {"rp", Make<ZAlgorithmReverbP>},
    {"reverbpd", Make<ZAlgorithmReverbPD>},
    {"rpd", Make<ZAlgorithmReverbPD>},
    {"fdn4", Make<ZAlgorithmFdn4>},
    {"fdn4d", Make<ZAlgorithmFdn4D>},
    {"xfdn4", Make<ZAlgorithmXFdn4>},
    {"xfdn4d", Make<ZAlgorithmXFdn4D>},
    {"fdn", Make<ZAlgorithmFdn>},
    {"xfdn", Make<ZAlgorithmXFdn>},
    {"filter", Make<ZAlgorithmFilter>},
    {"f", Make<ZAlgorithmFilter>},
    {"filterl", Make<ZAlgorithmFilterL>},
    {"fl", Make<ZAlgorithmFilterL>},
    {"filterh", Make<ZAlgorithmFilterH>},
    {"fh", Make<ZAlgorithmFilterH>},
    {"filtera", Make<ZAlgorithmFilterA>},
    {"fa", Make<ZAlgorithmFilterA>},
    {"filteramod", Make<ZAlgorithmFilterAMod>},
    {"fam", Make<ZAlgorithmFilterAMod>},
    {"swap", Make<ZAlgorithmSwap>},
    {"mono", Make<ZAlgorithmMono>},
    {"saturation", Make<ZAlgorithmSaturation>},
    {"sat", Make<ZAlgorithmSaturation>},
    {"crossover", Make<ZAlgorithmCrossover>},
    {"cross", Make<ZAlgorithmCrossover>},
    {"crossoverlp", Make<ZAlgorithmCrossoverLP>},
    {"crosslp", Make<ZAlgorithmCrossoverLP>},
    {"tremolo", Make<ZAlgorithmTremolo>},
    {"autopan", Make<ZAlgorithmAutopan>},
    {"pitch", Make<ZAlgorithmPitch>},
    {"freqshift", Make<ZAlgorithmFreqShift>},
    {"widening", Make<ZAlgorithmWidening>},
    {"lrtoms", Make<ZAlgorithmLRToMS>},
    {"mstolr", Make<ZAlgorithmMSToLR>},
    {"mul", Make<ZAlgorithmMul>},
    {"noise", Make<ZAlgorithmNoise>},
    {"convonoise", Make<ZAlgorithmConvoNoise>},
    {"spectral", Make<ZAlgorithmSpectral>},
    {"transient", Make<ZAlgorithmTransient>},
};
constexpr int32_t kKeywordCount = int32_t(std::size(kKeywords));

struct KeywordNames
{
    const char* names[kKeywordCount];
    constexpr KeywordNames() : names()
    {
        for (int32_t i = 0; i < kKeywordCount; ++i)
            names[i] = kKeywords[i].name;
    }
};
constexpr KeywordNames kNames;

ZKeywordTable<kKeywordCount>& Table()
{
    static ZKeywordTable<kKeywordCount> table(kNames.names);
    return table;
}

[[noreturn]] void Fail(const ZString& message) { throw ZException(ZString(), message, 0); }

[[noreturn]] void FailUnknown(const ZString& name) { Fail("Unknown processor '"_zs + name + "'."_zs); }

// The index of a keyword or alias with a class; throws the "unknown processor" error for any other name.
int32_t FindKeyword(const ZString& name)
{
    const int32_t index = Table().Find(name);
    if (index < 0 || kKeywords[index].make == nullptr)
        FailUnknown(name);
    return index;
}

// The node of a keyword index; -1 the unnamed group.
std::unique_ptr<ZAlgorithmNode> MakeNode(int32_t keyword)
{
    return keyword < 0 ? std::make_unique<ZAlgorithmSerial>() : kKeywords[keyword].make();
}

// How a text's tree is built, node by node in the order the parser makes them: the keyword's class (-1: the
// unnamed group, a serial), its parameter text and the step of its parent (-1: the root). Replayed, the same calls
// in the same order build the same tree without reading the text again.
struct PlanStep
{
    int32_t keyword = -1;
    int32_t parent = -1;
    ZString parameters;
};
using Plan = std::vector<PlanStep>;

// The limits, kept apart from the text's own errors so that those keep their order.
struct LimitExceeded
{
    bool depth;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// What a text may hold between and inside its items: blanks, tabs and line ends.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// A cursor over the text; building and the limit pre-count share the grammar.
class Reader
{
public:
    Reader(const ZString& text, int32_t count, Plan* plan = nullptr) : text_(text), count_(count), plan_(plan) {}

    int32_t Position() const { return pos_; }

    // One item head: the count, the name and the parameter text. False at the end of the group (consumed "]"
    // or end of text).
    struct Head
    {
        int32_t count = 1;
        ZString name;
        ZString parameters;
    };
    bool ReadHead(Head& head, bool hasParent)
    {
        while (Peek() == u';')
            ++pos_;
        if (AtEnd())
            return false;
        if (Peek() == u']')
        {
            ++pos_;
            return false;
        }
        head = Head();
        bool hasCount = false;
        if (IsDigit(Peek()))
        {
            int64_t value = 0;
            while (IsDigit(Peek()))
            {
                value = std::min<int64_t>(value * 10 + (Peek() - u'0'), 1000000000);
                ++pos_;
            }
            head.count = int32_t(value);
            hasCount = true;
        }
        else if (Peek() == u'#')
        {
            ++pos_;
            head.count = count_;
            hasCount = true;
        }
        if (hasCount)
        {
            if (!hasParent && head.count >= 2)
                Fail("Incorrect algorithm - multiply without parent processor.");
            if (head.count > 100)
                Fail("Count above 100 cannot be accepted.");
            if (AtEnd())
                Fail("Unexpected end of the algorithm.");
        }
        if (Peek() != u'[')
        {
            if (!IsLetter(Peek()))
                Fail("Incorrect algorithm definition at '"_zs + text_.Mid(pos_, text_.Length() - pos_) + "'."_zs);
            const int32_t start = pos_;
            while (IsLetter(Peek()) || IsDigit(Peek()))
                ++pos_;
            head.name = text_.Mid(start, pos_ - start);
        }
        if (Peek() == u'(')
        {
            ++pos_;
            const int32_t start = pos_;
            int32_t depth = 1;
            int32_t end = -1;
            for (int32_t i = pos_; i < text_.Length(); ++i)
            {
                if (text_[i] == u'(')
                    ++depth;
                else if (text_[i] == u')' && --depth == 0)
                {
                    end = i;
                    break;
                }
            }
            if (end < 0)
            {
                head.parameters = text_.Mid(start, text_.Length() - start);
                pos_ = text_.Length();
            }
            else
            {
                head.parameters = text_.Mid(start, end - start);
                pos_ = end + 1;
            }
        }
        return true;
    }

    // Nodes the items up to the end of the current group would build (saturating), groups nested at most
    // kAlgorithmMaxDepth deep.
    int64_t CountGroup(int32_t depth, bool hasParent)
    {
        if (depth > kAlgorithmMaxDepth)
            throw LimitExceeded{true};
        int64_t nodes = 0;
        Head head;
        while (ReadHead(head, hasParent))
        {
            int64_t each = 1;
            if (head.count > 0 && Peek() == u'[')
            {
                ++pos_;
                each += CountGroup(depth + 1, true);
            }
            nodes = std::min<int64_t>(nodes + int64_t(head.count) * each, int64_t(1) << 40);
            if (nodes > kAlgorithmMaxNodes)
                throw LimitExceeded{false};
            if (!hasParent)
                break;
        }
        return nodes;
    }

    // The building walk of ParseAlgorithm; with a plan, each node's step is written down (parentStep: the
    // parent's).
    std::unique_ptr<ZAlgorithmNode> Items(ZAlgorithmNode* parent, int32_t parentStep = -1)
    {
        Head head;
        while (ReadHead(head, parent != nullptr))
        {
            for (int32_t copy = 0; copy < head.count; ++copy)
            {
                const int32_t keyword = head.name.Length() == 0 ? -1 : FindKeyword(head.name);
                std::unique_ptr<ZAlgorithmNode> node = MakeNode(keyword);
                if (head.parameters.Length() > 0)
                    node->SetParameters(head.parameters);
                const int32_t step = plan_ != nullptr ? int32_t(plan_->size()) : -1;
                if (plan_ != nullptr)
                    plan_->push_back(PlanStep{keyword, parentStep, head.parameters.Owned()});
                ZAlgorithmNode* const built = node.get();
                if (parent != nullptr && !parent->AddChild(node))
                    Fail("Could not add '"_zs + head.name + "', parent doesn't accept subprocessors."_zs);
                if (Peek() == u'[')
                {
                    const int32_t start = pos_;
                    ++pos_;
                    Items(built, step);
                    // Every copy but the last reads the same group text again.
                    if (copy + 1 < head.count)
                        pos_ = start;
                }
                if (parent == nullptr)
                    return node;
            }
            if (parent == nullptr)
                return nullptr;
        }
        return nullptr;
    }

private:
    bool AtEnd() const { return pos_ >= text_.Length(); }
    char16_t Peek() const { return AtEnd() ? char16_t(0) : text_[pos_]; }

    const ZString& text_;
    const int32_t count_;
    Plan* const plan_;
    int32_t pos_ = 0;
};

// Refuses a text whose groups nest too deeply or that would build too many nodes, before anything is built.
// The text's own errors are left to the building walk, which meets them in the same order as without limits.
void CheckLimits(const ZString& text, int32_t count, bool hasParent)
{
    try
    {
        Reader reader(text, count);
        reader.CountGroup(0, hasParent);
    }
    catch (const LimitExceeded& limit)
    {
        if (limit.depth)
            Fail("Algorithm groups nested more than 64 deep cannot be accepted.");
        Fail("Algorithm with more than 100000 processors cannot be accepted.");
    }
    catch (const ZException&)
    {
    }
}
}

namespace
{
// ParseAlgorithm writing each node's step down when plan is set (parentStep: the step of parent).
std::unique_ptr<ZAlgorithmNode> ParseInto(ZString& text, int32_t count, ZAlgorithmNode* parent, Plan* plan,
                                          int32_t parentStep)
{
    CheckLimits(text, count, parent != nullptr);
    Reader reader(text, count, plan);
    std::unique_ptr<ZAlgorithmNode> node;
    try
    {
        node = reader.Items(parent, parentStep);
    }
    catch (...)
    {
        text.Delete(0, std::min(reader.Position(), text.Length()));
        throw;
    }
    text.Delete(0, std::min(reader.Position(), text.Length()));
    return node;
}

// The top-level serial that ParseAlgorithmText wraps a text in, as the plan's step 0.
std::unique_ptr<ZAlgorithmNode> TopSerial(Plan& plan)
{
    plan.push_back(PlanStep{});
    return std::make_unique<ZAlgorithmSerial>();
}

// The parse itself: the text's tree, its steps written to plan.
std::unique_ptr<ZAlgorithmNode> ParseText(ZString text, int32_t count, Plan& plan)
{
    // Blanks, tabs and line ends may stand anywhere; any other control character is no part of a text ("45transie
    // \x12nt" read as a transient): refused where it stands.
    for (int32_t i = 0; i < text.Length(); ++i)
        if (text[i] <= 32 && !IsBlank(text[i]))
        {
            ZString rest;
            for (int32_t j = i; j < text.Length(); ++j)
                if (!IsBlank(text[j]))
                    rest += text[j];
            Fail("Incorrect algorithm definition at '"_zs + rest + "'."_zs);
        }
    text.RemoveWhitespace();
    if (text.Length() == 0)
        return nullptr;
    CheckLimits(text, count, true);
    if (IsDigit(text[0]) || text[0] == u'#')
    {
        std::unique_ptr<ZAlgorithmNode> serial = TopSerial(plan);
        ParseInto(text, count, serial.get(), &plan, 0);
        return serial;
    }
    // Parsed on a plan of its own: a wrapping serial, if one comes, stands before it.
    Plan firstPlan;
    std::unique_ptr<ZAlgorithmNode> first = ParseInto(text, count, nullptr, &firstPlan, -1);
    if (text.Length() == 0)
    {
        plan = std::move(firstPlan);
        return first;
    }
    std::unique_ptr<ZAlgorithmNode> serial = TopSerial(plan);
    if (first != nullptr)
    {
        serial->AddChild(first);
        for (PlanStep& step : firstPlan)
        {
            step.parent += 1;  // -1, the root, becomes the serial's step 0
            plan.push_back(std::move(step));
        }
    }
    ParseInto(text, count, serial.get(), &plan, 0);
    return serial;
}

// The same tree again from a plan: the same nodes made, given the same parameters and added in the same order.
std::unique_ptr<ZAlgorithmNode> Replay(const Plan& plan)
{
    std::unique_ptr<ZAlgorithmNode> root;
    std::vector<ZAlgorithmNode*> built(plan.size(), nullptr);
    for (size_t i = 0; i < plan.size(); ++i)
    {
        const PlanStep& step = plan[i];
        std::unique_ptr<ZAlgorithmNode> node = MakeNode(step.keyword);
        if (step.parameters.Length() > 0)
            node->SetParameters(step.parameters);
        built[i] = node.get();
        if (step.parent < 0)
            root = std::move(node);
        else if (!built[size_t(step.parent)]->AddChild(node))
            Fail("Could not add '"_zs +
                 (step.keyword < 0 ? ZString() : ZString::FromCString(kKeywords[step.keyword].name)) +
                 "', parent doesn't accept subprocessors."_zs);
    }
    return root;
}

// Plans by their text and count: every instance's late generators parse the same few texts. Plans of larger trees
// are not kept (the limit would hold megabytes for the process's life).
constexpr size_t kKeptPlanMaxSteps = 4096;

struct KeptPlan
{
    ZString text;
    int32_t count = 0;
    std::shared_ptr<const Plan> plan;
};
}

std::unique_ptr<ZAlgorithmNode> CreateAlgorithmNode(const ZString& name) { return MakeNode(FindKeyword(name)); }

std::unique_ptr<ZAlgorithmNode> ParseAlgorithm(ZString& text, int32_t count, ZAlgorithmNode* parent)
{
    return ParseInto(text, count, parent, nullptr, -1);
}

std::unique_ptr<ZAlgorithmNode> ParseAlgorithmText(ZString text, int32_t count)
{
    ZKeptList<KeptPlan, 32>& kept = ZKeptList<KeptPlan, 32>::ForProcess();
    const auto matches = [&](const KeptPlan& k) { return k.count == count && k.text == text; };
    std::shared_ptr<const Plan> plan;
    if (kept.FindAndUse(matches, [&](const KeptPlan& k) { plan = k.plan; }))
        return Replay(*plan);
    // A text that fails throws here, before anything is kept.
    auto fresh = std::make_shared<Plan>();
    std::unique_ptr<ZAlgorithmNode> tree = ParseText(text, count, *fresh);
    if (fresh->size() <= kKeptPlanMaxSteps)
        kept.Keep(matches, [&] { return KeptPlan{text.Owned(), count, std::move(fresh)}; });
    return tree;
}
