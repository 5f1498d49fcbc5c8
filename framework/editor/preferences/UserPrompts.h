#pragma once
// The questions and notices of the preferences page: file choosers and message boxes. Everything
// is asynchronous (modal loops are off): each call returns at once and answers through its
// callback on the message thread. By default the desktop's chooser program (else the browser of
// this process) and the look-and-feel's alert boxes ask; each belongs to the editor it was asked
// from (DialogOwner) and closes with it, its answer then dropped. A test puts scripted answers in
// their place with ScopedUserPrompts. Every word a box shows is a ShownText: a name from outside
// reaches one only escaped.
#include "framework/text/ShownText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class UserPrompts
{
public:
    virtual ~UserPrompts() = default;

    enum class Icon
    {
        none,
        info,
        warning,
        question
    };

    struct FileRequest
    {
        bool forSaving = false; ///< a save dialog that warns before replacing a file; else an open dialog
        juce::String title;
        juce::File start;
        juce::String pattern;
        /** Where it was asked from: the chooser belongs to that editor and goes with it. */
        juce::Component* owner = nullptr;
    };

    /** Where a chooser for request opens: the nearest folder of request.start that exists (the
        home folder when none does), and for saving a file in it named by the pattern's
        extension ("Untitled.zip"), or start itself when it names such a file in a folder that
        exists. A start that does not exist would otherwise be taken for the name to save as. */
    static juce::File startingPoint (const FileRequest& request);

    /** Asks for a file (askForFile); chosen gets the empty file when the user cancels. For saving,
        a name chosen without an ending gets the pattern's (withEnding); where something stands at
        that name, the user is asked first (askToReplace), as the chooser asked only of the name
        typed. */
    void chooseFile (const FileRequest& request, std::function<void (const juce::File&)> chosen);

    /** file with the ending of pattern (a lone "*.zip") where its name has none ("backup",
        "backup.", ".backup"); else file itself. */
    static juce::File withEnding (const juce::File& file, const juce::String& pattern);

    /** Whether a save to file replaces a file the user has: a file, or a link to one, stands there.
        Anything else there (a folder, a pipe, what cannot be looked at) is no file to replace, and
        the save says why it cannot write there. */
    static bool replacesAFile (const juce::File& file);

    /** Asks whether to replace the file at file ("File already exists"); answered gets true for
        "Replace". */
    void askToReplace (const juce::File& file, juce::Component* owner, std::function<void (bool)> answered);

    /** A notice with one button ("OK" when buttonText is empty); dismissed runs once it is
        closed. owner, which may be null, places the box and tells whose it is (DialogOwner::of). */
    virtual void showMessage (Icon icon, const ShownText& title, const ShownText& text, const ShownText& buttonText,
                              juce::Component* owner, std::function<void()> dismissed = {}) = 0;

    /** A question with two buttons; answered gets true when the first was pressed. */
    virtual void askOkCancel (Icon icon, const ShownText& title, const ShownText& text, const ShownText& okText,
                              const ShownText& cancelText, juce::Component* owner, std::function<void (bool)> answered) = 0;

    /** The prompts in use: JUCE's unless a ScopedUserPrompts replaces them. Message thread. */
    static UserPrompts& current();

protected:
    /** The chooser itself: the file picked, or the empty file when the user cancels. */
    virtual void askForFile (const FileRequest& request, std::function<void (const juce::File&)> chosen) = 0;
};

/** Replaces the prompts for its lifetime. */
class ScopedUserPrompts
{
public:
    explicit ScopedUserPrompts (UserPrompts& replacement);
    ~ScopedUserPrompts();

private:
    UserPrompts* previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedUserPrompts)
};
