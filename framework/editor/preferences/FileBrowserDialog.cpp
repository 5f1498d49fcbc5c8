/*
 * Implements a modal file browser window. The constructor builds the filter, browser and buttons,
 * shows them in Content, and sets the accept button's state. Accept, a double click, Cancel,
 * Escape and the close cross all end in finish. finish takes the answer out before closing the
 * window and then runs it once with the chosen file, or the empty file.
 */
#include "framework/editor/preferences/FileBrowserDialog.h"

#include "framework/editor/overlays/DialogOwner.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "framework/files/PathBytes.h"
#include "framework/text/ShownText.h"

namespace
{
constexpr int defaultWidth = 600, defaultHeight = 460;
constexpr int margin = 10, buttonWidth = 90, buttonHeight = 26;

int browserFlags (bool forSaving)
{
    // Only files can be selected, never folders; the mode sets whether the name box may name a new
    // file.
    return (forSaving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
           | juce::FileBrowserComponent::canSelectFiles;
}
} // namespace

// An empty pattern falls back to "*", so every file whose name shows as it is can be listed.
FileBrowserDialog::FileBrowserDialog (const Request& request, std::function<void (const juce::File&)> answered)
    : juce::DocumentWindow (request.title, juce::Colour (0xffeeeeeeu), juce::DocumentWindow::closeButton, true),
      forSaving (request.forSaving),
      pattern (request.pattern),
      filter (request.pattern.isNotEmpty() ? request.pattern : juce::String ("*"), {}, {}),
      browser (browserFlags (request.forSaving), request.start, &filter, nullptr),
      answer (std::move (answered))
{
    setUsingNativeTitleBar (false);
    setTitleBarTextCentred (false);
    setTitleBarHeight (30);
    // Resizable by the user within 420 x 320 and 4096 x 4096; the content's layout follows any
    // size.
    setResizable (true, false);
    setResizeLimits (420, 320, 4096, 4096);
    setDropShadowEnabled (true);
    setAlwaysOnTop (true);

    acceptButton.setButtonText (forSaving ? "Save" : "Open");
    cancelButton.setButtonText ("Cancel");
    acceptButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { finish ({}); };
    browser.addListener (this);

    content.setSize (defaultWidth, defaultHeight);
    // The window takes the content's 600 x 460 as its inner size but never deletes it, since it is
    // a member.
    setContentNonOwned (&content, true);
    // Set once the browser lies in the window, so that it takes the colours and lays itself out.
    setLookAndFeel (&look);
    // Sets the accept button's first state; a save that proposes a start file may start enabled.
    selectionChanged();
}

FileBrowserDialog::~FileBrowserDialog()
{
    browser.removeListener (this);
    // The window stops pointing at content before that member is destroyed.
    clearContentComponent();
    setLookAndFeel (nullptr);
}

bool FileBrowserDialog::show (const Request& request, juce::Component* near, std::function<void (const juce::File&)> answered)
{
    auto* owner = DialogOwner::of (near);
    // Without an owner nothing is built, and the caller learns it from false.
    if (owner == nullptr)
        return false;
    auto dialog = std::make_unique<FileBrowserDialog> (request, std::move (answered));
    // A reference is kept because dialog is empty once moved into the owner.
    auto& window = *dialog;
    owner->keep (std::move (dialog));
    window.centreAroundComponent (&owner->component(), window.getWidth(), window.getHeight());
    window.setVisible (true);
    owner->showModal (window, true, nullptr);
    return true;
}

void FileBrowserDialog::closeButtonPressed() { finish ({}); }

bool FileBrowserDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Escape answers like Cancel, with the empty file.
        finish ({});
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

void FileBrowserDialog::selectionChanged() { acceptButton.setEnabled (browser.currentFileIsValid()); }

void FileBrowserDialog::browserRootChanged (const juce::File&) { selectionChanged(); }

void FileBrowserDialog::fileDoubleClicked (const juce::File&)
{
    // Re-checks the selection, so a double click answers only what Open or Save would.
    selectionChanged();
    if (acceptButton.isEnabled())
        accept();
}

void FileBrowserDialog::accept()
{
    if (! browser.currentFileIsValid())
        return;
    const auto chosen = browser.getSelectedFile (0);
    // A save takes the pattern's ending; opening uses the chosen file as it is.
    const auto file = forSaving ? UserPrompts::withEnding (chosen, pattern) : chosen;
    if (! forSaving || ! UserPrompts::replacesAFile (file))
    {
        finish (file);
        return;
    }
    // The window can be closed while the question is open, so the reply checks it still exists. A
    // "no" leaves the browser open.
    juce::Component::SafePointer<FileBrowserDialog> self (this);
    UserPrompts::current().askToReplace (file, this, [self, file] (bool replace) {
        if (replace && self != nullptr)
            self->finish (file);
    });
}

void FileBrowserDialog::finish (const juce::File& file)
{
    // The answer is moved out first, so it runs at most once, even if finish comes again. It lives
    // in a local because the owner's close can delete this window before the answer runs.
    auto answered = std::move (answer);
    answer = nullptr;
    exitModalState (0);
    // Held by an owner, the window goes now; else whoever made it deletes it.
    if (auto* owner = DialogOwner::of (this); owner != nullptr && owner->holds (this))
        owner->close (this);
    else
        setVisible (false);
    if (answered)
        answered (file);
}

bool FileBrowserDialog::ShownFiles::isFileSuitable (const juce::File& file) const
{
    // A file must match the wildcards and have a name that showsAsItIs accepts.
    return juce::WildcardFileFilter::isFileSuitable (file) && showsAsItIs (file.getFileName().toStdString());
}

// Content is declared after the browser and the buttons, so they are already built when it adds
// them.
FileBrowserDialog::Content::Content (FileBrowserDialog& owner) : dialog (owner)
{
    addAndMakeVisible (dialog.browser);
    addAndMakeVisible (dialog.acceptButton);
    addAndMakeVisible (dialog.cancelButton);
}

void FileBrowserDialog::Content::resized()
{
    // At 600 x 460 the buttons sit at y 424, 90 x 26 each: accept at x 500, cancel at x 400. The
    // browser fills 580 x 404 from (10, 10).
    auto area = getLocalBounds().reduced (margin);
    auto buttons = area.removeFromBottom (buttonHeight);
    area.removeFromBottom (margin);
    dialog.acceptButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (margin);
    dialog.cancelButton.setBounds (buttons.removeFromRight (buttonWidth));
    dialog.browser.setBounds (area);
}
