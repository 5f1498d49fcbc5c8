#include "framework/editor/preferences/UserPrompts.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/files/DesktopFileChooser.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/UserFolders.h"

namespace
{
juce::MessageBoxIconType toJuce (UserPrompts::Icon icon)
{
    switch (icon)
    {
        case UserPrompts::Icon::info: return juce::MessageBoxIconType::InfoIcon;
        case UserPrompts::Icon::warning: return juce::MessageBoxIconType::WarningIcon;
        case UserPrompts::Icon::question: return juce::MessageBoxIconType::QuestionIcon;
        case UserPrompts::Icon::none: break;
    }
    return juce::MessageBoxIconType::NoIcon;
}

class JucePrompts final : public UserPrompts
{
public:
    void chooseFile (const FileRequest& request, std::function<void (const juce::File&)> chosen) override
    {
        auto* top = juce::TopLevelWindow::getActiveTopLevelWindow();
        const DesktopFileRequest asked { request.forSaving, request.title, startingPoint (request), request.pattern,
                                         top != nullptr ? (juce::uint64) (juce::pointer_sized_uint) top->getWindowHandle() : 0 };
        // The desktop's chooser is waited for on a job's thread, its answer handed back through
        // the message queue; where none is installed, or it fails, JUCE's own browser asks.
        auto answer = std::make_shared<std::function<void (const juce::File&)>> (std::move (chosen));
        const bool started = BackgroundJobs::start ("file chooser", [asked, answer] {
            const auto file = askDesktopChooser (asked, [] { return BackgroundJobs::stopRequested(); });
            // Stopped: the plug-in is going, and nobody waits for the answer.
            if (BackgroundJobs::stopRequested())
                return;
            juce::MessageManager::callAsync ([asked, answer, file] {
                if (! file.has_value())
                    chooseInProcess (asked, std::move (*answer));
                else if (*answer)
                    (*answer) (*file);
            });
        });
        if (! started)
            chooseInProcess (asked, std::move (*answer));
    }

    void showMessage (Icon icon, const ShownText& title, const ShownText& text, const ShownText& buttonText,
                      juce::Component* owner, std::function<void()> dismissed) override
    {
        juce::AlertWindow::showMessageBoxAsync (toJuce (icon), title.text(), text.text(), buttonText.text(), owner,
                                                juce::ModalCallbackFunction::create ([dismissed = std::move (dismissed)] (int) {
                                                    if (dismissed)
                                                        dismissed();
                                                }));
    }

    void askOkCancel (Icon icon, const ShownText& title, const ShownText& text, const ShownText& okText,
                      const ShownText& cancelText, juce::Component* owner, std::function<void (bool)> answered) override
    {
        juce::AlertWindow::showOkCancelBox (toJuce (icon), title.text(), text.text(), okText.text(), cancelText.text(), owner,
                                            juce::ModalCallbackFunction::create ([answered = std::move (answered)] (int result) {
                                                if (answered)
                                                    answered (result == 1);
                                            }));
    }
};

/** Whether path leads to a folder, its links followed by the unit's rule. */
bool isFolder (const juce::File& path)
{
    struct stat info {};
    return lookOnPath (pathBytes (path), info) && S_ISDIR (info.st_mode);
}

UserPrompts*& replacement()
{
    static UserPrompts* prompts = nullptr;
    return prompts;
}
} // namespace

juce::File UserPrompts::startingPoint (const FileRequest& request)
{
    const auto extension = request.pattern.startsWith ("*.") && ! request.pattern.containsAnyOf (";,|")
                               ? request.pattern.substring (1)
                               : juce::String();
    const bool namesAFile = request.forSaving && extension.isNotEmpty() && request.start.hasFileExtension (extension)
                            && ! isFolder (request.start);
    auto folder = namesAFile ? request.start.getParentDirectory() : request.start;
    while (! isFolder (folder) && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();
    if (! isFolder (folder) || folder.isRoot())
        folder = userHomeFolder();
    if (! request.forSaving || extension.isEmpty())
        return folder;
    return childOf (folder, namesAFile ? request.start.getFileName() : "Untitled" + extension);
}

UserPrompts& UserPrompts::current()
{
    static JucePrompts jucePrompts;
    if (auto* r = replacement())
        return *r;
    return jucePrompts;
}

ScopedUserPrompts::ScopedUserPrompts (UserPrompts& r) : previous (replacement()) { replacement() = &r; }

ScopedUserPrompts::~ScopedUserPrompts() { replacement() = previous; }
