#pragma once
// Choice values of GUI descriptions: the index of one name of a fixed list (a standard icon, a cursor, a language,
// ...), its texts the names, matched without regard to case through the list's keyword table. A text that names
// nothing, and an empty one, selects the list's fallback entry: choices never refuse a text. The 14 classes differ
// only in their list and fallback. GUI thread only.
//
//   ZBoundLanguage language;          // index 0 ("Default"), default 31 ("English")
//   language.ParseValue("english");   // 31
#include "library/core/strings/ZKeywordTable.h"
#include "library/gui/runtime/ZControlKinds.h"
#include "library/params/values/ZBoundList.h"

#include <cstdint>

// A fixed name list and the lookup of its keyword table.
struct ZChoiceList
{
    const char* const* names;
    int32_t count;
    int32_t (*find)(const ZString& text);
};

// The list of a shared keyword table (ZKeywords::Language and the like).
template <auto Table>
ZChoiceList ChoiceListOf()
{
    return ZChoiceList{Table().GetNames(), Table().GetCount(), [](const ZString& text) { return Table().Find(text); }};
}

class ZBoundChoice : public ZBoundList
{
public:
    // Index 0 in the value's own storage (set), default the fallback.
    ZBoundChoice(const ZChoiceList& list, int32_t fallback);

    // The index a text names: the fallback for an empty text or one not in the list.
    int32_t IndexOf(const ZString& text) const;
    int32_t GetFallback() const { return fallback_; }

    // "id"; "default" (a name) sets default and value; "value" sets the value, and the default without "default".
    void LoadDescription(ZXMLNode& node) override;
    // Any text selects an entry (IndexOf); true when the index changed.
    bool ParseValue(const ZString& text) override;
    // The index of the named entry, as a number (not a position).
    double ParsePosition(const ZString& text) const override { return IndexOf(text); }

private:
    int32_t (*find_)(const ZString& text);
    int32_t fallback_;
};

class ZBoundStdIcon : public ZBoundChoice
{
public:
    ZBoundStdIcon() : ZBoundChoice(ChoiceListOf<ZKeywords::StdIcon>(), 0) {}
};

class ZBoundStdBitmap : public ZBoundChoice
{
public:
    ZBoundStdBitmap() : ZBoundChoice(ChoiceListOf<ZKeywords::MessageIcon>(), 0) {}
};

// Kinds 14 and 15 have no name: their text is empty.
class ZBoundStdCursor : public ZBoundChoice
{
public:
    ZBoundStdCursor() : ZBoundChoice(ChoiceListOf<ZKeywords::StdCursor>(), 0) {}
};

class ZBoundStdFont : public ZBoundChoice
{
public:
    ZBoundStdFont() : ZBoundChoice(ChoiceListOf<ZKeywords::FontStyle>(), 0) {}
};

class ZBoundStdColor : public ZBoundChoice
{
public:
    ZBoundStdColor() : ZBoundChoice(ChoiceListOf<ZKeywords::RichTextColor>(), 1) {}
};

class ZBoundHorizontalLayout : public ZBoundChoice
{
public:
    ZBoundHorizontalLayout() : ZBoundChoice(ChoiceListOf<ZKeywords::HorizontalAlign>(), 1) {}
};

class ZBoundVerticalLayout : public ZBoundChoice
{
public:
    ZBoundVerticalLayout() : ZBoundChoice(ChoiceListOf<ZKeywords::VerticalAlign>(), 1) {}
};

class ZBoundLanguage : public ZBoundChoice
{
public:
    ZBoundLanguage() : ZBoundChoice(ChoiceListOf<ZKeywords::Language>(), 31) {}
};

class ZBoundCountry : public ZBoundChoice
{
public:
    ZBoundCountry() : ZBoundChoice(ChoiceListOf<ZKeywords::Country>(), 0) {}
};

class ZBoundThreadPriority : public ZBoundChoice
{
public:
    ZBoundThreadPriority() : ZBoundChoice(ChoiceListOf<ZKeywords::ThreadPriority>(), 3) {}
};

// The keyword table over the control types' names (ZControlKinds.h).
ZKeywordTable<kControlTypeCount>& ControlTypeKeywords();

class ZBoundControlType : public ZBoundChoice
{
public:
    ZBoundControlType() : ZBoundChoice(ChoiceListOf<ControlTypeKeywords>(), 2) {}
};

class ZBoundCaptionType : public ZBoundChoice
{
public:
    ZBoundCaptionType() : ZBoundChoice(ChoiceListOf<ZKeywords::CaptionType>(), 0) {}
};

class ZBoundModalValue : public ZBoundChoice
{
public:
    ZBoundModalValue() : ZBoundChoice(ChoiceListOf<ZKeywords::ModalValue>(), 0) {}
};

class ZBoundCheckboxState : public ZBoundChoice
{
public:
    ZBoundCheckboxState() : ZBoundChoice(ChoiceListOf<ZKeywords::CheckState>(), 0) {}
};
