// The preferences page's operations as the user meets them, on the settings folder of this HOME
// or XDG_CONFIG_HOME, for the file sweep to run as a program: under strace, and again with another
// user's links, files and programs planted. Each runs through the page's own code
// (LocalDataOperations, the settings folder check), the questions answered yes, and prints every
// box the page would show, title and text as the page words them: what the user would read is
// what the sweep judges.
//   kestrum_localdata_driver export|import PACKAGE   the chooser answers PACKAGE (an absolute path)
//   kestrum_localdata_driver delete                  both questions answered yes
//   kestrum_localdata_driver choose                  an export whose file the desktop's chooser asks for
//   kestrum_localdata_driver reveal                  the folder button: the file manager shows the folder
//   kestrum_localdata_driver hand-over               the check the page runs as it opens, its warning
//                                                    answered, the privilege helper run where offered
// Exit status 0 where the page said the operation was done (export, import, delete, choose), or
// once the page is idle (reveal, hand-over); 1 where it said otherwise; 2 for a wrong command line.
#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/editor/localdata/LocalDataOperations.h"
#include "framework/editor/overlays/DialogOwner.h"
#include "framework/editor/preferences/SettingsFolderCheck.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "framework/files/DesktopFileChooser.h"
#include "support/MessagePump.h"

#include <iostream>
#include <map>

namespace
{
/** The page's boxes, printed as they would show; the file choosers answer the package given, or,
    for "choose", the desktop's chooser program asks as the editor's prompts run it (where none
    may run, the editor would show a browser of its own: said, and cancelled). */
class PrintedPrompts final : public UserPrompts
{
public:
    explicit PrintedPrompts (juce::File answerToUse) : answer (std::move (answerToUse)) {}

    void askForFile (const FileRequest& request, std::function<void (const juce::File&)> chosen) override
    {
        if (answer != juce::File())
        {
            chosen (answer);
            return;
        }
        // Waited for here, the message thread having nothing else to do.
        const auto file = askDesktopChooser ({ request.forSaving, request.title, startingPoint (request), request.pattern, 0 }, {});
        if (! file.has_value())
            std::cout << "browser: no chooser program could run\n";
        chosen (file.value_or (juce::File()));
    }

    void showMessage (Icon, const ShownText& title, const ShownText& text, const ShownText&, juce::Component*,
                      std::function<void()> dismissed) override
    {
        print ("message", title, text);
        lastTitle = title.text();
        if (dismissed)
            dismissed();
    }

    void askOkCancel (Icon, const ShownText& title, const ShownText& text, const ShownText&, const ShownText&, juce::Component*,
                      std::function<void (bool)> answered) override
    {
        print ("question", title, text);
        answered (true);
    }

    juce::String lastTitle;

private:
    static void print (const char* kind, const ShownText& title, const ShownText& text)
    {
        std::cout << kind << ": " << title.text() << "\n" << text.text() << "\n" << std::flush;
    }

    const juce::File answer;
    ScopedUserPrompts scope { *this };
};

/** Dispatches messages until nothing is left to do: no job, no import, no message for a while. */
void pumpUntilIdle()
{
    int quiet = 0;
    kestrum::test::pumpMessagesUntil (
        [&quiet] {
            const bool busy = BackgroundJobs::numRunning() > 0 || LocalDataImportJob::isAnyRunning();
            quiet = busy ? 0 : quiet + 1;
            return quiet > 50;
        },
        120000);
}
} // namespace

int main (int argc, char** argv)
{
    // What the page says when the operation was done.
    const std::map<juce::String, juce::String> done { { "export", "Local data export complete" },
                                                      { "import", "Local data import complete" },
                                                      { "delete", "Local data deleted" },
                                                      { "choose", "Local data export complete" },
                                                      { "reveal", {} },
                                                      { "hand-over", {} } };
    const juce::String command (argc >= 2 ? argv[1] : "");
    const bool takesPackage = command == "export" || command == "import";
    if (done.count (command) == 0 || argc != (takesPackage ? 3 : 2))
    {
        std::cerr << "usage: kestrum_localdata_driver export|import PACKAGE | delete | choose | reveal | hand-over\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    int status = 0;
    {
        juce::Component page;
        DialogOwner dialogs (page);
        PrintedPrompts prompts (takesPackage ? juce::File (juce::String::fromUTF8 (argv[2])) : juce::File());
        LocalDataOperations operations (&page, {});
        if (command == "export" || command == "choose")
            operations.exportPackage();
        else if (command == "import")
            operations.importPackage();
        else if (command == "delete")
            operations.deleteAll();
        else if (command == "reveal")
            operations.reveal();
        else
            checkSettingsFolderAccess (&page);
        pumpUntilIdle();
        const auto& expected = done.at (command);
        status = expected.isEmpty() || prompts.lastTitle == expected ? 0 : 1;
    }
    BackgroundJobs::waitForAll();
    return status;
}
