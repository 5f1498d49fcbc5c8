/*
 * Implements the default prompts and the static helpers that UserPrompts::chooseFile relies on.
 * JucePrompts sends message boxes through showBox and sends file choosers to the desktop chooser
 * on a background job, falling back to this process's browser. Both are tied to the editor's
 * DialogOwner through a weak lifetime, so once the editor goes, any answer is dropped. chooseFile
 * wraps askForFile: it adds the pattern's ending and confirms a replace before the caller hears
 * the result. current() returns the replacement installed by ScopedUserPrompts, or else the one
 * static JucePrompts.
 */
#include "framework/editor/preferences/UserPrompts.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/editor/overlays/DialogOwner.h"
#include "framework/editor/preferences/FileBrowserDialog.h"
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
        // none has no match in JUCE's icons and falls through to NoIcon below.
        case UserPrompts::Icon::none: break;
    }
    return juce::MessageBoxIconType::NoIcon;
}

/** A box of the look-and-feel's, held by the owner of the windows near owner and answered
    through answered with the button's number; nothing is shown where no editor is open. */
void showBox (const ShownText& title, const ShownText& text, const std::vector<ShownText>& buttons, UserPrompts::Icon icon,
              juce::Component* owner, std::function<void (int)> answered)
{
    // When no dialog owner is found, nothing is shown and answered never runs.
    auto* dialogs = DialogOwner::of (owner);
    if (dialogs == nullptr)
        return;
    // The box sits near owner only while owner is on screen; otherwise it sits near the dialog
    // owner's component.
    auto* near = owner != nullptr && owner->isShowing() ? owner : &dialogs->component();
    auto& look = owner != nullptr ? owner->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    // buttons must hold at least one entry, and a second is passed only when there is one; the
    // callers here pass one or two.
    std::unique_ptr<juce::AlertWindow> box (look.createAlertWindow (
        title.text(), text.text(), buttons[0].text(), buttons.size() > 1 ? buttons[1].text() : juce::String(), {}, toJuce (icon),
        (int) buttons.size(), near));
    if (box == nullptr)
        return;
    auto* shown = box.get();
    // The dialog owner now owns the box; shown stays a plain pointer, so the callback checks holds
    // (shown) before using it.
    dialogs->keep (std::move (box));
    // The answer comes through the message queue once the box has closed; a box its owner
    // closed, as the editor went, answers nothing.
    dialogs->showModal (*shown, true, juce::ModalCallbackFunction::create ([lifetime = dialogs->lifetime(), shown, answered] (int result) {
                            // lifetime is weak, so the lock fails once the editor and its dialogs
                            // are gone.
                            const auto owning = lifetime.lock();
                            if (owning == nullptr || ! (*owning)->holds (shown))
                                return;
                            (*owning)->close (shown);
                            if (answered)
                                answered (result);
                        }));
}

class JucePrompts final : public UserPrompts
{
public:
    void askForFile (const FileRequest& request, std::function<void (const juce::File&)> chosen) override
    {
        // One chooser of an editor's at a time: the desktop's does not block the editor while it is
        // open (this process's browser does).
        auto* dialogs = DialogOwner::of (request.owner);
        // A second request while a chooser is open returns without ever calling chosen.
        if (dialogs == nullptr || dialogs->isChoosing())
            return;
        auto* top = dialogs->component().getTopLevelComponent();
        // A native window handle goes to the desktop chooser only for a top-level window on the
        // desktop; otherwise 0 is passed.
        const DesktopFileRequest asked { request.forSaving, request.title, startingPoint (request), request.pattern,
                                         top != nullptr && top->isOnDesktop() ? (juce::uint64) (juce::pointer_sized_uint) top->getWindowHandle() : 0 };
        const FileBrowserDialog::Request inProcess { request.forSaving, request.title, asked.start, request.pattern };
        // The desktop's chooser is waited for on a job's thread, its answer handed back through
        // the message queue; where none is installed, or it fails, the browser of this process
        // asks. Both belong to the editor: its going ends the chooser program and drops the answer.
        auto answer = std::make_shared<std::function<void (const juce::File&)>> (std::move (chosen));
        const auto lifetime = dialogs->lifetime();
        // The choosing flag is cleared on the message thread once an answer arrives, or below if
        // the job cannot start.
        dialogs->setChoosing (true);
        const auto inProcessBrowser = [inProcess, lifetime, answer] {
            if (const auto owning = lifetime.lock())
                FileBrowserDialog::show (inProcess, &(*owning)->component(), [answer] (const juce::File& file) {
                    if (*answer)
                        (*answer) (file);
                });
        };
        const bool started = BackgroundJobs::start ("file chooser", [asked, lifetime, answer, inProcessBrowser] {
            const auto gone = [lifetime] { return BackgroundJobs::stopRequested() || lifetime.expired(); };
            // An empty optional means the desktop chooser gave no answer, so the browser of this
            // process asks; an empty file inside it is a cancel.
            const auto file = askDesktopChooser (asked, gone);
            if (gone())
                return;
            // The editor may close between the job ending and this call, so lifetime is locked
            // again here.
            juce::MessageManager::callAsync ([lifetime, answer, file, inProcessBrowser] {
                const auto owning = lifetime.lock();
                if (owning == nullptr)
                    return;
                (*owning)->setChoosing (false);
                if (! file.has_value())
                    inProcessBrowser();
                else if (*answer)
                    (*answer) (*file);
            });
        });
        // If no job could start, the browser of this process asks at once.
        if (! started)
        {
            dialogs->setChoosing (false);
            inProcessBrowser();
        }
    }

    void showMessage (Icon icon, const ShownText& title, const ShownText& text, const ShownText& buttonText,
                      juce::Component* owner, std::function<void()> dismissed) override
    {
        // With an empty buttonText, the one button reads "OK".
        showBox (title, text, { buttonText.isEmpty() ? ShownText ("OK") : buttonText }, icon, owner,
                 [dismissed = std::move (dismissed)] (int) {
                     if (dismissed)
                         dismissed();
                 });
    }

    void askOkCancel (Icon icon, const ShownText& title, const ShownText& text, const ShownText& okText,
                      const ShownText& cancelText, juce::Component* owner, std::function<void (bool)> answered) override
    {
        showBox (title, text, { okText, cancelText }, icon, owner, [answered = std::move (answered)] (int result) {
            // Only the first button counts as yes; any other result, including a box closed
            // otherwise, is false.
            if (answered)
                answered (result == 1);
        });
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
    // Null means no ScopedUserPrompts is active, so current() falls back to JucePrompts.
    static UserPrompts* prompts = nullptr;
    return prompts;
}
} // namespace

void UserPrompts::chooseFile (const FileRequest& request, std::function<void (const juce::File&)> chosen)
{
    // The SafePointer becomes null if the owner is deleted while the chooser is open.
    juce::Component::SafePointer<juce::Component> owner (request.owner);
    // placed separates "no owner given", which still asks about replacing, from "owner since
    // deleted", which drops the answer.
    const bool placed = request.owner != nullptr;
    askForFile (request, [request, owner, placed, chosen = std::move (chosen)] (const juce::File& file) {
        if (! chosen)
            return;
        // The ending is added only when saving and a file was chosen; an empty file (cancel)
        // passes through unchanged.
        const auto named = request.forSaving && file != juce::File() ? withEnding (file, request.pattern) : file;
        // An unchanged name was already checked by the chooser, and a name with nothing to replace
        // needs no question.
        if (named == file || ! replacesAFile (named))
        {
            chosen (named);
            return;
        }
        if (placed && owner == nullptr)
            return;
        // A declined replace answers the empty file, the same as a cancel.
        current().askToReplace (named, owner.getComponent(), [chosen, named] (bool replace) { chosen (replace ? named : juce::File()); });
    });
}

juce::File UserPrompts::withEnding (const juce::File& file, const juce::String& pattern)
{
    // Only a single "*.ext" pattern qualifies; lists, spaces and a bare "*." leave file as it is.
    if (! pattern.startsWith ("*.") || pattern.containsAnyOf (";,| ") || pattern.length() < 3)
        return file;
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    // "a.txt" keeps its name, while ".backup" (dot at 0) and "backup." get the ending.
    if (dot > 0 && dot < name.length() - 1)
        return file;
    // With "*.zip", "backup." drops its trailing dot to become "backup.zip", and ".backup" becomes
    // ".backup.zip".
    const auto stem = dot == name.length() - 1 ? name.dropLastCharacters (1) : name;
    return file.getSiblingFile (stem + pattern.substring (1));
}

bool UserPrompts::replacesAFile (const juce::File& file)
{
    struct stat info {};
    // True only when what lookOnPath reports is a regular file.
    return lookOnPath (pathBytes (file), info) && S_ISREG (info.st_mode);
}

void UserPrompts::askToReplace (const juce::File& file, juce::Component* owner, std::function<void (bool)> answered)
{
    // Paths longer than this are shortened by shownName before they are shown.
    constexpr int maxShownPath = 100;
    askOkCancel (Icon::warning, "File already exists",
                 "There's already a file called \"" + shownName (file.getFullPathName(), maxShownPath) + "\". Do you want to replace it?",
                 "Replace", "Cancel", owner, std::move (answered));
}

juce::File UserPrompts::startingPoint (const FileRequest& request)
{
    // "*.zip" gives ".zip"; a list of patterns gives no extension.
    const auto extension = request.pattern.startsWith ("*.") && ! request.pattern.containsAnyOf (";,|")
                               ? request.pattern.substring (1)
                               : juce::String();
    const bool namesAFile = request.forSaving && extension.isNotEmpty() && request.start.hasFileExtension (extension)
                            && ! isFolder (request.start);
    auto folder = namesAFile ? request.start.getParentDirectory() : request.start;
    // Climbs until an existing folder is found or the root is reached, where getParentDirectory
    // returns the folder itself.
    while (! isFolder (folder) && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();
    if (! isFolder (folder) || folder.isRoot())
        folder = userHomeFolder();
    if (! request.forSaving || extension.isEmpty())
        return folder;
    // Start "/x/a.zip" inside the existing folder /x gives "/x/a.zip"; start "/x/gone/dir" gives
    // "/x/Untitled.zip".
    return childOf (folder, namesAFile ? request.start.getFileName() : "Untitled" + extension);
}

UserPrompts& UserPrompts::current()
{
    static JucePrompts jucePrompts;
    if (auto* r = replacement())
        return *r;
    return jucePrompts;
}

// The previous replacement is restored on destruction, so nested scopes must end in reverse order.
ScopedUserPrompts::ScopedUserPrompts (UserPrompts& r) : previous (replacement()) { replacement() = &r; }

ScopedUserPrompts::~ScopedUserPrompts() { replacement() = previous; }
