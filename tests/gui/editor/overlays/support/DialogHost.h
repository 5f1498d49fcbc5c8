#pragma once
// Stands in for the base editor where it shows dialogs and banners: it opens a dialog in a
// VLMDialog with its scale, listens to the overlay and the window, records every message in the
// order it arrives, and deletes the window on a close request or the close button.
#include "framework/editor/overlays/InfoBanner.h"
#include "framework/editor/overlays/VLMDialog.h"

#include <functional>
#include <memory>
#include <vector>

namespace kestrum::test
{
class DialogHost : public juce::Component,
                   public juce::ChangeListener,
                   public juce::ActionListener,
                   public VLMDialog::Listener
{
public:
    DialogHost();
    ~DialogHost() override;

    void paint (juce::Graphics&) override;

    /** The editor's interface scale: into its default look-and-feel (which draws the dialog's
        title bar), then the open window and its overlay, and the banner. */
    void setScale (float newScale);
    /** Opens overlay the way the editor does, after deleting a window already open. */
    void openDialogWindow (std::unique_ptr<WindowOverlay> overlay);
    /** Lays banner over the top strip, replacing one already shown. */
    void showInfoBanner (std::unique_ptr<InfoBanner> banner, int stripHeight = 30);

    void dialogClosed (VLMDialog*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String&) override;

    /** "action:<message>" and "close" in arrival order. */
    std::vector<juce::String> events;
    /** Called on each action message while the dialog still exists. */
    std::function<void (const juce::String&)> onAction;

    std::unique_ptr<VLMDialog> dialog;
    std::unique_ptr<InfoBanner> banner;
    float scale = 1.0f;

private:
    LookAndFeelOverlay defaultLookAndFeel;
};

/** Dispatches messages until everything posted before the call (action and change messages,
    text-editor notifications) has been handled: the wait for what an input has set off, and the
    proof that it set off nothing else. */
void handlePostedMessages();

/** Dispatches messages until the X server shows window, so that input reaches it. */
void waitUntilViewable (juce::Component& window);

/** Presses and releases the key that gives keysym (Latin-1), mapping it onto a spare key first
    when the keyboard has none: for characters typeText cannot type. */
void typeKeysym (unsigned long keysym);
} // namespace kestrum::test
