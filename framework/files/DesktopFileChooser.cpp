#include "framework/files/DesktopFileChooser.h"

void chooseWithDesktop (const DesktopFileRequest& request, std::function<void (const juce::File&)> chosen)
{
    // The chooser must live until it answers: the callback owns it.
    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.start, request.pattern, true);
    const int flags = (request.forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                         : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags, [chooser, chosen = std::move (chosen)] (const juce::FileChooser& fc) {
        if (chosen)
            chosen (fc.getResult());
    });
}
