// Where a file chooser opens: a folder that exists, and for saving a name with the pattern's
// extension. A save dialog told to start in a folder that is missing (no ~/Desktop) would take
// the folder's name for the file to write, and write a zip named "Desktop".
#include "framework/core/support/TempHome.h"
#include "framework/editor/preferences/UserPrompts.h"

#include <gtest/gtest.h>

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
