// Where a file chooser opens: a folder that exists, and for saving a name with the pattern's
// extension. A save dialog told to start in a folder that is missing (no ~/Desktop) would take
// the folder's name for the file to write, and write a zip named "Desktop".
#include "framework/core/support/TempHome.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "framework/files/UserFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

TEST (UserPrompts, AChooserStartsInAFolderThatExistsOnANameWithTheExtension)
{
    TempHome home;
    const auto root = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    const auto existing = root.getChildFile ("exports");
    ASSERT_TRUE (existing.createDirectory());
    struct Row
    {
        const char* name;
        bool saving;
        juce::File start;
        juce::File opens;
    };
    const Row rows[] = {
        { "saving, no Desktop", true, root.getChildFile ("Desktop"), root.getChildFile ("Untitled.zip") },
        { "saving, a folder that exists", true, existing, existing.getChildFile ("Untitled.zip") },
        { "saving, deep in missing folders", true, existing.getChildFile ("a/b/c"), existing.getChildFile ("Untitled.zip") },
        { "saving, a zip named in a folder that exists", true, existing.getChildFile ("mine.zip"), existing.getChildFile ("mine.zip") },
        { "saving, a zip named in a missing folder", true, root.getChildFile ("gone/mine.zip"), root.getChildFile ("mine.zip") },
        { "opening, no Desktop", false, root.getChildFile ("Desktop"), root },
        { "opening, a folder that exists", false, existing, existing },
    };
    for (const auto& row : rows)
    {
        const UserPrompts::FileRequest request { row.saving, "title", row.start, "*.zip" };
        EXPECT_EQ (UserPrompts::startingPoint (request).getFullPathName(), row.opens.getFullPathName()) << row.name;
    }
}

// A chooser starts in the desktop folder the desktop's list names in the application-data folder
// (XDG_CONFIG_HOME's, not ~/.config's where that is set), where it names a folder that is there;
// else in ~/Desktop. The list is read as the program reads what it only reads: never through
// another user's link in a shared folder, nor when another user may change it or it is too long.
TEST (UserPrompts, TheDesktopFolderIsTheOneTheDesktopsListNames)
{
    TempHome home;
    const auto root = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    const auto config = root.getChildFile (".config"), elsewhere = root.getChildFile ("cfg");
    for (const auto* name : { "Bureau", "Other", "cfg" })
        ASSERT_TRUE (root.getChildFile (name).createDirectory());
    const auto nobodys = [] (const juce::File& file) { return ::lchown (file.getFullPathName().toRawUTF8(), 65534, 65534) == 0; };
    struct Row
    {
        const char* name;
        std::function<bool (const juce::File& list)> make; ///< makes the list of config
        juce::File opens;
        bool root = false; ///< needs root, to act as another user
    };
    const auto text = [] (const juce::String& lines) { return [lines] (const juce::File& list) { return list.replaceWithText (lines); }; };
    const Row rows[] = {
        { "no list", [] (const juce::File&) { return true; }, root.getChildFile ("Desktop") },
        { "a folder of the home", text ("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"), root.getChildFile ("Bureau") },
        { "the home itself", text ("XDG_DESKTOP_DIR=\"$HOME\"\n"), root },
        { "a path from the root, the last line", text ("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n  XDG_DESKTOP_DIR = \"" + root.getFullPathName() + "/Other/\"\n"),
          root.getChildFile ("Other") },
        { "another folder's key", text ("XDG_DOCUMENTS_DIR=\"$HOME/Bureau\"\n"), root.getChildFile ("Desktop") },
        { "a folder that is not there", text ("XDG_DESKTOP_DIR=\"$HOME/Gone\"\n"), root.getChildFile ("Desktop") },
        { "a relative path", text ("XDG_DESKTOP_DIR=\"Bureau\"\n"), root.getChildFile ("Desktop") },
        { "no closing quote", text ("XDG_DESKTOP_DIR=\"$HOME/Bureau\n"), root.getChildFile ("Desktop") },
        { "too long", text ("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n" + juce::String::repeatedString ("#", (int) maxUserDirsBytes)),
          root.getChildFile ("Desktop") },
        { "the list of XDG_CONFIG_HOME, not of ~/.config",
          [&] (const juce::File& list) {
              ::setenv ("XDG_CONFIG_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
              return list.replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Other\"\n")
                  && elsewhere.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
          },
          root.getChildFile ("Bureau") },
        { "another user's link to the list, in a folder every user may write",
          [&] (const juce::File& list) {
              const auto kept = root.getChildFile ("Other/dirs");
              return kept.replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n") && ::chmod (config.getFullPathName().toRawUTF8(), 01777) == 0
                  && kept.createSymbolicLink (list, true) && nobodys (list);
          },
          root.getChildFile ("Desktop"), true },
        { "another user's list", [&] (const juce::File& list) { return list.replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n") && nobodys (list); },
          root.getChildFile ("Desktop"), true },
        { "a list every user may write",
          [&] (const juce::File& list) {
              return list.replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n") && ::chmod (list.getFullPathName().toRawUTF8(), 0666) == 0;
          },
          root.getChildFile ("Desktop") },
    };
    for (const auto& row : rows)
    {
        if (row.root && ::geteuid() != 0)
            continue;
        SCOPED_TRACE (row.name);
        ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        removeTestTree (config);
        ASSERT_TRUE (config.createDirectory());
        ASSERT_TRUE (row.make (config.getChildFile ("user-dirs.dirs")));
        EXPECT_EQ (userDesktopFolder().getFullPathName(), row.opens.getFullPathName());
    }
}
