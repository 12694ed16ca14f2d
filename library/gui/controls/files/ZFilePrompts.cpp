/*
 * Keeps one set of function pointers for the whole process and sends the file controls' prompts
 * through it. The pointers are looked up at each prompt, so an Install counts from the next one
 * on, and a null pointer is tested for before it would be called.
 */
#include "library/gui/controls/files/ZFilePrompts.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"

namespace
{
// The local static is constructed on first use, so Install also works while other static objects
// are still being initialised.
ZFilePrompts::Hooks& CurrentHooks()
{
    static ZFilePrompts::Hooks hooks;
    return hooks;
}
}  // namespace

ZString ZFilePrompts::Format(const char* pattern, const ZString& value)
{
    ZFormatter text{ZString::FromCString(pattern)};
    text.AppendString(value);
    return text.GetText();
}

// Values inserted into markup must already be escaped by the caller; plainText takes them raw.
ZCaption ZFilePrompts::MakeQuestion(const ZString& markup, const ZString& plainText)
{
    ZCaption caption(plainText, ZTextFlags::None);
    try
    {
        caption.Edit().SetRichTextFromMarkup(markup);
        // Kept beside the document for whoever reads the question as text.
        caption.Edit().text = plainText;
    }
    catch (const ZException&)
    {
        // No rich-text engine: the plain text.
    }
    return caption;
}

ZFilePrompts::Hooks ZFilePrompts::Install(const Hooks& hooks)
{
    // A copy, since the next line overwrites the hooks; passing it to Install later restores them.
    const Hooks previous = CurrentHooks();
    CurrentHooks() = hooks;
    return previous;
}

bool ZFilePrompts::AskQuestion(ZControl& parent, const ZCaption& message, bool defaultYes)
{
    const Hooks& hooks = CurrentHooks();
    return hooks.askQuestion != nullptr && hooks.askQuestion(parent, message, defaultYes);
}

bool ZFilePrompts::EditText(ZControl& parent, const ZString& title, ZString& text)
{
    const Hooks& hooks = CurrentHooks();
    return hooks.editText != nullptr && hooks.editText(parent, title, text);
}

void ZFilePrompts::ShowError(ZControl& parent, const ZString& message)
{
    if (CurrentHooks().showError != nullptr)
        CurrentHooks().showError(parent, message);
}

void ZFilePrompts::ShowInformation(ZControl& parent, const ZString& message)
{
    if (CurrentHooks().showInformation != nullptr)
        CurrentHooks().showInformation(parent, message);
}
