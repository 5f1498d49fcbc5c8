// The local-data export and import as the preferences page runs them, on the settings folder of
// this HOME or XDG_CONFIG_HOME, for the file sweep to run as a program: under strace, and again
// with another user's links and files planted. It prints every field the page's message is made
// of, so that a refusal shows what the user would read.
//   kestrum_localdata_driver export|import <absolute path of the package>
#include "framework/core/settings/SettingsFolder.h"
#include "framework/editor/localdata/LocalDataPackage.h"

#include <iostream>

namespace
{
void printList (const char* what, const juce::StringArray& names)
{
    for (const auto& name : names)
        std::cout << what << ": " << name << "\n";
}

void printOwn (const std::vector<ProgramsOwnEntry>& entries)
{
    for (const auto& entry : entries)
        std::cout << "program's own: " << entry.name << " (" << entry.use << ")\n";
}

void printRefused (const std::vector<RefusedLink>& links)
{
    for (const auto& link : links)
        std::cout << "refused link: " << link.path << " (user " << link.owner << ")\n";
}

void printKept (const KeptPrevious& kept)
{
    if (kept.folder != juce::File())
        std::cout << "kept previous: " << kept.folder.getFullPathName() << " (" << kept.why << ")\n";
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String command (argc == 3 ? argv[1] : "");
    if (command != "export" && command != "import")
    {
        std::cerr << "usage: kestrum_localdata_driver export|import PACKAGE\n";
        return 2;
    }
    const juce::File package (juce::String::fromUTF8 (argv[2]));
    const auto folders = LocalDataFolders::standard();
    // A settings folder that may not be used at all, as the page says it.
    if (folders.settings == juce::File())
        std::cout << "unusable: " << makerDataFolderFault() << "\n";
    if (command == "export")
    {
        const auto result = exportLocalDataPackage (folders, package);
        std::cout << "export outcome " << (int) result.outcome << "\nentry: " << result.entry << "\nwhy: " << result.why << "\n";
        printList ("dangling link", result.danglingLinks);
        printList ("looping link", result.loopingLinks);
        printList ("changed name", result.changedNames);
        printList ("other kind", result.otherKinds);
        printList ("followed link", result.followedLinks);
        printList ("another user's", result.othersEntries);
        printRefused (result.refusedLinks);
        printOwn (result.programsOwn);
        printKept (result.keptPrevious);
        return result.outcome == ExportOutcome::exported ? 0 : 1;
    }
    const auto result = importLocalDataPackage (folders, package);
    std::cout << "import outcome " << (int) result.outcome << "\nentry: " << result.entry << "\nwhy: " << result.why << "\n";
    printList ("damaged", result.damaged);
    printOwn (result.programsOwn);
    printKept (result.keptPrevious);
    return result.outcome == ImportOutcome::imported ? 0 : 1;
}
