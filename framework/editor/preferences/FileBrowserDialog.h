#pragma once
// The file browser of this process, for where the desktop has no chooser program (or it failed): a
// dialog window in the editor's look holding JUCE's file browser with "Cancel" and "Open" or "Save".
// It is held by the editor's DialogOwner like every box the editor opens, so it closes with the
// editor; a save names a file with the pattern's ending and asks before it names a file that exists.
// Only files whose names show as they are can be chosen: the name box shows a name raw.
#include "framework/lookandfeel/LookAndFeelFileBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class FileBrowserDialog : public juce::DocumentWindow, private juce::FileBrowserListener
{
public:
    struct Request
    {
        bool forSaving = false;
        juce::String title;
        juce::File start;      ///< the folder it opens in, or for saving the file it proposes
        juce::String pattern;  ///< wildcards of the files shown ("*.zip")
    };

    /** answered runs once, on the message thread, with the file chosen or the empty file for a
        cancel; never once the window is gone without an answer (its owner closed it). */
    FileBrowserDialog (const Request& request, std::function<void (const juce::File&)> answered);
    ~FileBrowserDialog() override;

    /** Shows request in a new browser held by the owner of the windows near owner, centred over
        that owner's editor and modal; false (and nothing shown) where no editor is open. */
    static bool show (const Request& request, juce::Component* owner, std::function<void (const juce::File&)> answered);

    juce::FileBrowserComponent& getBrowser() noexcept { return browser; }
    juce::Button& getAcceptButton() noexcept { return acceptButton; }
    juce::Button& getCancelButton() noexcept { return cancelButton; }

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override;

    /** The accept button: the file named, after the question a save asks before replacing one. */
    void accept();
    /** Closes the window and answers file; this is gone when it returns. */
    void finish (const juce::File& file);

    struct Content : juce::Component
    {
        explicit Content (FileBrowserDialog& owner);
        void resized() override;
        FileBrowserDialog& dialog;
    };

    /** The pattern's files whose names show as they stand. */
    struct ShownFiles : juce::WildcardFileFilter
    {
        using juce::WildcardFileFilter::WildcardFileFilter;
        bool isFileSuitable (const juce::File&) const override;
    };

    LookAndFeelFileBrowser look;
    const bool forSaving;
    const juce::String pattern;
    ShownFiles filter;
    juce::FileBrowserComponent browser;
    juce::TextButton acceptButton, cancelButton;
    Content content { *this };
    std::function<void (const juce::File&)> answer;

    JUCE_DECLARE_NON_COPYABLE (FileBrowserDialog)
};
