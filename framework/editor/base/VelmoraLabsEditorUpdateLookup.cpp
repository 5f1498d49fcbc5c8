// The editor's update lookup: starting it, what its answers change, and the notice banner.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/editor/update/UpdateLookup.h"
#include "framework/editor/update/UpdateStatusView.h"

// The tick calls this at its thirtieth count when update checks are on; the answer or the failure
// comes back through urlTextReceived or urlFailed.
void VelmoraLabsEditor::startVersionRequest()
{
    UpdateLookup::start (asyncUrl, *controller);
}

// An invalid answer leaves updateAvailable as it was and only shows its error; whatever the
// outcome, the marker is refreshed afterwards.
void VelmoraLabsEditor::urlTextReceived (AsyncUrl*, const juce::String&)
{
    // The answer is judged on its bytes, not on their conversion to text.
    switch (UpdateLookup::storeReply (*controller, asyncUrl.resultBytes, UpdateLookup::nowMs()))
    {
        case UpdateLookup::Reply::noVersion:
            updateAvailable = false;
            break;
        case UpdateLookup::Reply::invalid:
            refreshOpenUpdateStatus (UpdateLookup::invalidAnswerText());
            break;
        case UpdateLookup::Reply::stored:
            updateVersionStatus();
            refreshOpenUpdateStatus ({});
            break;
    }
    showOpenUpdateMarker();
}

void VelmoraLabsEditor::urlFailed (AsyncUrl*, const juce::String&)
{
    // A failure leaves updateAvailable untouched and only shows its text on a status page, if one
    // is open.
    refreshOpenUpdateStatus (UpdateLookup::failureText (asyncUrl));
    showOpenUpdateMarker();
}

void VelmoraLabsEditor::refreshOpenUpdateStatus (const juce::String& errorText)
{
    // Nothing happens unless the open dialog's content is an update status view; with no dialog
    // open, the text is dropped.
    if (auto* view = dynamic_cast<UpdateStatusView*> (dialogContent))
        view->refreshUpdateStatus (errorText);
}

void VelmoraLabsEditor::showOpenUpdateMarker()
{
    // The page's badge would otherwise keep the state it had when the page opened.
    if (auto* view = dynamic_cast<UpdateStatusView*> (dialogContent))
        view->showUpdateMarker (updateAvailable);
}

void VelmoraLabsEditor::showInfoBanner (juce::Colour colour, const ShownText& text, const juce::String& actionMessage,
                                        int durationMs)
{
    // The flag is cleared for every banner; showLockBanner sets it again right after this call
    // when the banner is a lock notice.
    auto banner = std::make_unique<InfoBanner> (colour, text, actionMessage, durationMs);
    infoBannerIsLockBanner = false;
    banner->setBounds (infoBannerBounds());

    if (infoBanner != nullptr)
    {
        // One banner at a time: a shown one is replaced without waiting for it to finish, and its
        // look-and-feel is detached before it is destroyed.
        removeChildComponent (infoBanner.get());
        infoBanner->setLookAndFeel (nullptr);
        infoBanner.reset();
    }

    infoBanner = std::move (banner);
    // As a change listener, the editor removes the banner once it reports it is finished; the
    // scale is set before the layout so the text is placed at the current size.
    infoBanner->addChangeListener (this);
    infoBanner->addActionListener (this);
    infoBanner->setScale (scale);
    infoBanner->resized();
    addAndMakeVisible (infoBanner.get());
}
