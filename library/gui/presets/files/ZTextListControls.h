#pragma once
// The editor controls of a text list parameter, one per kind: a file selector over its library folder with a
// "Custom path" switch and a Favourites button, a folder field with its select button, or a text edit (a titled
// one five lines high). Each writes what the user chooses or types into the parameter at once and shows the
// parameter's value again when it changes elsewhere (the parameter's refresh, on the GUI thread). GUI thread only.
//
//   int32_t hint = 0;
//   ZControl* control = CreateTextListControl(panel, convolutionFile, &hint);
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/presets/files/ZFileDialogs.h"

#include <cstdint>

class ZButton;
class ZCheckBox;
class ZFileSelector;
class ZTextListParameter;

class ZTextListFileSelector : public ZControl
{
public:
    ZTextListFileSelector(ZControl* parent, const ZString& name, ZTextListParameter& parameter);

    ZFileSelector& GetSelector() const { return *selector_; }
    ZCheckBox& GetCustomPathBox() const { return *customPath_; }
    ZButton& GetFavouritesButton() const { return *favourites_; }
    // The selector's folder and file into the parameter: relative to its root, or in full with a custom path.
    void WriteSelection();
    // A file dropped on it from the desktop (the first of them) becomes the value when it exists and the
    // parameter's filter lists it: relative to the library folder, or in full as a custom path outside it. The drop
    // is never counted as taken.
    bool AcceptFiles(const std::vector<ZString>& paths) override;

private:
    void OnSelectorChanged(ZEvent24::PayloadType*) { WriteSelection(); }
    void OnCustomPathChanged(ZEvent24::PayloadType*);
    void OnFavouritesClicked(ZEvent32::PayloadType*);
    void OnParameterRefresh(ZEvent24::PayloadType*) { Invalidate(); }

    ZTextListParameter& parameter_;
    ZFileSelector* selector_ = nullptr;
    ZCheckBox* customPath_ = nullptr;
    ZButton* favourites_ = nullptr;
};

class ZTextListPathEdit : public ZPathEdit
{
public:
    ZTextListPathEdit(ZControl* parent, const ZString& name, ZTextListParameter& parameter);

private:
    void OnTextChanged(ZEvent24::PayloadType*);
    void OnParameterRefresh(ZEvent24::PayloadType*);

    ZTextListParameter& parameter_;
};

class ZTextListEdit : public ZEdit
{
public:
    ZTextListEdit(ZControl* parent, const ZString& name, ZTextListParameter& parameter);

private:
    void OnTextChanged(ZEvent24::PayloadType*);
    void OnParameterRefresh(ZEvent24::PayloadType*);

    ZTextListParameter& parameter_;
};

// The control of the parameter's kind in parent, named after its key, with its help. layoutHint (when given): 3
// for a file selector, 0 for a titled edit, else 2 when the parameter's display flags ask for it and 0 otherwise.
// A titled edit fills parent and becomes its default control; it is not returned (null).
ZControl* CreateTextListControl(ZControl& parent, ZTextListParameter& parameter, int32_t* layoutHint,
                                bool titled = false);
