#pragma once
// The user's side of ZFilePrompts in the file controls' tests: answers set by the test, and every question, edit
// title, error and information recorded. The fixture installs them for each test and puts the previous hooks back.
#include "library/gui/controls/files/ZFilePrompts.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <string>
#include <vector>

namespace file_prompts_test
{
struct Answers
{
    bool yes = false;
    bool edit = false;
    std::string text;  // what the user types when edit
    std::vector<std::string> questions, titles, errors, informations;
    std::vector<bool> defaultYes;  // of each question
};
inline Answers& Given()
{
    static Answers answers;
    return answers;
}

class PromptsFixture : public controls_test::StyledFixture
{
protected:
    void SetUp() override
    {
        controls_test::StyledFixture::SetUp();
        Given() = Answers();
        ZFilePrompts::Hooks hooks;
        hooks.askQuestion = [](ZControl&, const ZCaption& message, bool defaultYes)
        {
            Given().questions.push_back(message.GetText().ToUTF8String());
            Given().defaultYes.push_back(defaultYes);
            return Given().yes;
        };
        hooks.editText = [](ZControl&, const ZString& title, ZString& text)
        {
            Given().titles.push_back(title.ToUTF8String());
            if (Given().edit)
                text = ZString(Given().text.c_str());
            return Given().edit;
        };
        hooks.showError = [](ZControl&, const ZString& message) { Given().errors.push_back(message.ToUTF8String()); };
        hooks.showInformation = [](ZControl&, const ZString& message)
        { Given().informations.push_back(message.ToUTF8String()); };
        previous_ = ZFilePrompts::Install(hooks);
    }
    void TearDown() override
    {
        ZFilePrompts::Install(previous_);
        controls_test::StyledFixture::TearDown();
    }

private:
    ZFilePrompts::Hooks previous_;
};
}  // namespace file_prompts_test
