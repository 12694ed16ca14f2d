/*
 * Connects element names of the window description with functions that construct the matching
 * controls. A builder creates its control under the parent and passes it to PlaceDescribedControl,
 * which puts it into the layout and lets it read its element. InstallStandardElements enters the
 * table's rows into the ZGUIFactory registry, then lets the other control families register
 * theirs, and fills in refusals at the end for pending names still without a builder.
 */
#include "library/gui/controls/elements/ZStandardElements.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/controls/base/ZDescribedControl.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/colour/ZColorEditor.h"
#include "library/gui/controls/edits/ZEditElements.h"
#include "library/gui/controls/files/ZFileElements.h"
#include "library/gui/controls/lists/ZListElements.h"
#include "library/gui/controls/lists/ZTreeControl.h"
#include "library/gui/controls/menus/ZMenuBar.h"
#include "library/gui/controls/progress/ZProgressBar.h"
#include "library/gui/controls/scroll/ZScrollElements.h"
#include "library/gui/controls/selectors/ZItemListControl.h"
#include "library/gui/controls/statics/ZGridControl.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/controls/tabs/ZTabSet.h"
#include "library/gui/controls/values/ZValueElements.h"
#include "library/io/xml/ZXMLNode.h"

#include <array>

namespace
{
// The caption of the captioned controls before their element gives its text.
ZCaption EmptyCaption(ZTextFlags flags = ZStaticControl::kSingleLineFlags) { return ZCaption(ZString(), flags); }

// The type is a template parameter and not an argument, so that each instance is a plain function
// whose address fits into a table row. It serves elements that need no class beyond ZControl.
template <ZControlType type>
void BuildTypedControl(ZControl& parent, const ZXMLNode& element, ZLayout* layout)
{
    auto* control = new ZControl(&parent, ZString());
    control->SetControlType(type);
    PlaceDescribedControl(*control, element, layout);
}

void BuildMultiLineStatic(ZControl& parent, const ZXMLNode& element, ZLayout* layout)
{
    // Wrapping: a single-line caption would keep the text on one line however tall the static grows.
    auto* text = new ZStaticControl(&parent, ZString(), EmptyCaption(ZStaticControl::kMultiLineFlags), true);
    // Set before the element is read; set afterwards, it would overwrite whatever the element says
    // about the cell.
    text->GetCell().stretchY = 100;
    PlaceDescribedControl(*text, element, layout);
}

// The registered element of a control no layer offers yet.
void Refuse(ZControl&, const ZXMLNode& element, ZLayout*)
{
    // Thrown before anything is constructed, so a refused element leaves no half-built control
    // under the parent. For "tabset" the message begins: The element "tabset" cannot be built.
    throw ZException(ZFormatter(ZString("The element \"{0}\" cannot be built: its control is not available."))
                         .AppendString(element.GetName())
                         .GetText());
}

// The lambdas capture nothing and so convert to plain function pointers, which lets the table be
// constexpr; a builder that needs state would not fit. Some rows share a class and differ in a
// constructor argument: "panel" and "container" are both a ZPanel, with true and false. The
// element name need not resemble the class: "splitter" builds a ZGridControl.
constexpr ZStandardElement kStandardElements[] = {
    {"panel",
     [](ZControl& p, const ZXMLNode& e, ZLayout* l) { PlaceDescribedControl(*new ZPanel(&p, ZString(), true), e, l); }},
    {"display", &BuildTypedControl<ZControlType::Display>},
    {"editor", &BuildTypedControl<ZControlType::Editor>},
    {"container", [](ZControl& p, const ZXMLNode& e, ZLayout* l)
     { PlaceDescribedControl(*new ZPanel(&p, ZString(), false), e, l); }},
    {"static", [](ZControl& p, const ZXMLNode& e, ZLayout* l)
     { PlaceDescribedControl(*new ZStaticControl(&p, ZString(), EmptyCaption(), false), e, l); }},
    {"label", [](ZControl& p, const ZXMLNode& e, ZLayout* l)
     { PlaceDescribedControl(*new ZLabelControl(&p, ZString(), EmptyCaption()), e, l); }},
    {"multilinestatic", &BuildMultiLineStatic},
    {"button", [](ZControl& p, const ZXMLNode& e, ZLayout* l)
     { PlaceDescribedControl(*new ZButton(&p, ZString(), ZCaption()), e, l); }},
    {"repeaterbutton", [](ZControl& p, const ZXMLNode& e, ZLayout* l)
     { PlaceDescribedControl(*new ZRepeaterButton(&p, ZString(), EmptyCaption()), e, l); }},
    {"checkbox", [](ZControl& p, const ZXMLNode& e, ZLayout* l)
     { PlaceDescribedControl(*new ZCheckBox(&p, ZString(), EmptyCaption()), e, l); }},
    {"treecontrol",
     [](ZControl& p, const ZXMLNode& e, ZLayout* l) { PlaceDescribedControl(*new ZTreeControl(&p, ZString()), e, l); }},
    {"menubar",
     [](ZControl& p, const ZXMLNode& e, ZLayout* l) { PlaceDescribedControl(*new ZMenuBar(&p, ZString()), e, l); }},
    {"progressbar",
     [](ZControl& p, const ZXMLNode& e, ZLayout* l) { PlaceDescribedControl(*new ZProgressBar(&p, ZString()), e, l); }},
    {"splitter", [](ZControl& p, const ZXMLNode& e, ZLayout* l)
     { PlaceDescribedControl(*new ZGridControl(&p, ZString(), false), e, l); }},
    // No value object: the items come from the element.
    {"selector", [](ZControl& p, const ZXMLNode& e, ZLayout* l)
     { PlaceDescribedControl(*new ZItemListControl(&p, ZString(), nullptr, false, false), e, l); }},
};

// Every standard element has its control now; an element added before its control comes is listed here.
constexpr std::array<const char*, 0> kPendingElements{};
}  // namespace

// The span refers to a table with static storage, so callers may keep it.
std::span<const ZStandardElement> GetStandardElements() { return kStandardElements; }

// The list is a std::array because a built-in array cannot have zero elements; the span is empty
// now and loops over it do nothing.
std::span<const char* const> GetPendingStandardElements() { return kPendingElements; }

int32_t InstallStandardElements()
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    int32_t installed = 0;
    // Counts the rows the registry accepted. The families registered below are not part of the
    // returned number.
    for (const ZStandardElement& row : kStandardElements)
        installed += factory.SetElementBuilder(ZString(row.name), row.build) ? 1 : 0;
    RegisterValueElements();
    RegisterScrollElements();
    RegisterEditElements();
    RegisterTabSetElement();
    RegisterListElements();
    RegisterFileElements();
    ZColorEditor::RegisterElements();
    // Has to come after the registrations above, so that a pending name which a family has just
    // given a builder is recognised as built.
    for (const char* name : kPendingElements)
    {
        const ZString key(name);
        const ZGUIElementCreator* entry = factory.FindElementByName(key);
        // A name the registry does not know is passed over, and an existing builder is kept. On a
        // second call the refusal itself counts as the builder, so nothing is set again.
        if (entry != nullptr && entry->GetBuilder() == nullptr)
            factory.SetElementBuilder(key, &Refuse);
    }
    return installed;
}
