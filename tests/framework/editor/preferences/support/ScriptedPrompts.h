#pragma once
// Stands in for the preferences page's file choosers and message boxes: records every prompt and
// answers from a script, at once or when the test says so.
#include "framework/editor/preferences/UserPrompts.h"

#include <deque>

class ScriptedPrompts final : public UserPrompts
{
public:
    struct Prompt
    {
        juce::String kind; ///< "save", "open", "message" or "question"
        Icon icon = Icon::none;
        juce::String title, text, buttons;
        juce::File start;
        juce::String pattern;
        bool hasOwner = false;
        juce::Component* owner = nullptr;
    };

    ScriptedPrompts() : scope (*this) {}

    /** Files the choosers return, in turn (the empty file cancels); answers for the questions. */
    std::deque<juce::File> files;
    std::deque<bool> answers;
    /** When false, message boxes stay open until dismissNext(). */
    bool dismissAtOnce = true;

    std::vector<Prompt> prompts;

    void askForFile (const FileRequest& request, std::function<void (const juce::File&)> chosen) override
    {
        prompts.push_back ({ request.forSaving ? "save" : "open", Icon::none, request.title, {}, {}, request.start, request.pattern });
        auto file = files.empty() ? juce::File() : files.front();
        if (! files.empty())
            files.pop_front();
        chosen (file);
    }

    void showMessage (Icon icon, const ShownText& title, const ShownText& text, const ShownText& buttonText,
                      juce::Component* owner, std::function<void()> dismissed) override
    {
        prompts.push_back ({ "message", icon, title.text(), text.text(), buttonText.text(), {}, {}, owner != nullptr, owner });
        if (dismissAtOnce)
        {
            if (dismissed)
                dismissed();
        }
        else
            pending.push_back (std::move (dismissed));
    }

    void askOkCancel (Icon icon, const ShownText& title, const ShownText& text, const ShownText& okText,
                      const ShownText& cancelText, juce::Component* owner, std::function<void (bool)> answered) override
    {
        prompts.push_back ({ "question", icon, title.text(), text.text(), okText.text() + "|" + cancelText.text(), {}, {}, owner != nullptr, owner });
        const bool yes = ! answers.empty() && answers.front();
        if (! answers.empty())
            answers.pop_front();
        answered (yes);
    }

    /** Closes the oldest open message box. */
    void dismissNext()
    {
        auto next = std::move (pending.front());
        pending.pop_front();
        if (next)
            next();
    }

    juce::StringArray titles() const
    {
        juce::StringArray t;
        for (const auto& p : prompts)
            t.add (p.title);
        return t;
    }

    std::deque<std::function<void()>> pending;

private:
    ScopedUserPrompts scope;
};
