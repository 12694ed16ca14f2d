#pragma once
// The questions the file controls put to the user: a Yes/No question, a line of text to edit, an error and an
// information. The modal boxes live in a layer above the controls and install themselves here; until they do, a
// question is answered "No", an edit is cancelled and a message is dropped, so that nothing on disk changes without
// the user having been asked. GUI thread only.
#include "library/core/strings/ZString.h"
#include "library/gui/text/ZCaption.h"

class ZControl;

struct ZFilePrompts
{
    struct Hooks
    {
        // True for "Yes"; the box's default button is "Yes" when defaultYes.
        bool (*askQuestion)(ZControl& parent, const ZCaption& message, bool defaultYes) = nullptr;
        // Edits text under the title; false when cancelled (text is then unchanged).
        bool (*editText)(ZControl& parent, const ZString& title, ZString& text) = nullptr;
        // The "Error" box.
        void (*showError)(ZControl& parent, const ZString& message) = nullptr;
        // The "Information" box.
        void (*showInformation)(ZControl& parent, const ZString& message) = nullptr;
    };

    // The pattern with {0} replaced by value.
    static ZString Format(const char* pattern, const ZString& value);
    // A question's caption: the plain text, shown as the markup where the rich-text engine reads it.
    static ZCaption MakeQuestion(const ZString& markup, const ZString& plainText);

    // Replaces every hook (a null one: the stand-in); returns the hooks it replaced.
    static Hooks Install(const Hooks& hooks);
    static bool AskQuestion(ZControl& parent, const ZCaption& message, bool defaultYes);
    static bool EditText(ZControl& parent, const ZString& title, ZString& text);
    static void ShowError(ZControl& parent, const ZString& message);
    static void ShowInformation(ZControl& parent, const ZString& message);
};
