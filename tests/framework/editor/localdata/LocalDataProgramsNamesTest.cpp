// The program's own names at the top of the settings folder: only the forms it makes are its own,
// left out of a package and of an import, each named; everything else of the user's travels.
#include "framework/editor/localdata/LocalDataPackage.h"
#include "LocalDataTestPlace.h"

#include <gtest/gtest.h>

using namespace localdatatest;

namespace
{
/** The names a package holds, sorted. */
juce::StringArray entriesOf (const juce::File& zipFile)
{
    juce::StringArray names;
    juce::ZipFile zip (zipFile);
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);
    names.sort (false);
    return names;
}

juce::StringArray namesOf (const std::vector<ProgramsOwnEntry>& entries)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.name + " (" + entry.use + ")");
    return names;
}

/** Writes path in the settings folder: a folder where it ends in "/", else a file of text. */
void make (Place& place, const juce::String& path, const juce::String& text)
{
    if (! path.endsWith ("/"))
        return place.write (place.folders.settings, path, text);
    ASSERT_TRUE (place.folders.settings.getChildFile (path.dropLastCharacters (1)).createDirectory());
}
} // namespace

// Each row alone in a settings folder, exported, then imported into a settings folder of its own:
// the program's own forms (with their process and random ids) are left out and named, and what
// only looks like one is the user's and comes back as it was.
TEST (LocalDataProgramsNames, OnlyTheFormsTheProgramMakesAreLeftOutAndEachIsNamed)
{
    struct Row
    {
        const char* path;
        const char* text;
        const char* use; ///< null: the user's
    };
    const Row rows[] = {
        // The program's: its lock (as it keeps it, left out without a word, or anything else at its
        // name), a write's temporary file (this build's, earlier builds' of a settings file), the
        // empty probe earlier builds' write check left.
        { ".settings.lock", "", "" },
        { ".settings.lock/", "", "the settings lock" },
        { ".global.conf.tmp-123-0a1b", "half a write", "a file being written" },
        { "..tmp.tmp-9-f", "", "a file being written" },
        { ".notes.txt.tmp-4242-0123456789abcdef", "x", "a file being written" },
        { ".VLM Kestrum.conf.tmp-0a1b", "<Velmo", "a file being written" },
        { ".tmp", "", "the settings folder's write check" },
        // The user's: names no write of the program's gives (no process id, and not a settings
        // file's), the same names as folders or with contents, and an import's names, which lie
        // beside the folder it replaces, never in it.
        { ".tmp/", "", nullptr },
        { ".tmp", "the user's notes", nullptr },
        { ".notes.tmp-2024", "x", nullptr },
        { ".notes.tmp-0a1b", "x", nullptr },
        { ".global.conf.tmp-123-0a1b/", "", nullptr },
        { "X.temp-1-0123456789abcdef.new/", "", nullptr },
        { "Velmora Labs.temp-12-ab.hold", "x", nullptr },
        { "Velmora Labs.temp-12-ab.previous/global.conf", "x", nullptr },
        { ".settings.lock2", "x", nullptr },
        { ".notes.tmp-1-A", "x", nullptr },
        { ".notes.tmp-x1", "x", nullptr },
        { "notes.tmp-1-a", "x", nullptr },
        { "sub/.settings.lock", "x", nullptr },
        { "sub/.global.conf.tmp-1-a", "x", nullptr },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        Place place;
        place.write (place.folders.settings, "global.conf", settingsText ("g"));
        make (place, row.path, row.text);
        const auto zipFile = place.root.getChildFile ("out.zip");
        const auto exported = exportLocalDataPackage (place.folders, zipFile);
        ASSERT_EQ (exported.outcome, ExportOutcome::exported);

        const juce::String path (row.path);
        const auto top = path.upToFirstOccurrenceOf ("/", false, false);
        juce::StringArray expected { "./", "global.conf" };
        if (row.use == nullptr)
        {
            expected.add (path);
            if (top != path && top + "/" != path)
                expected.add (top + "/");
        }
        expected.sort (false);
        EXPECT_EQ (entriesOf (zipFile), expected);
        EXPECT_EQ (namesOf (exported.programsOwn),
                   row.use == nullptr || *row.use == 0 ? juce::StringArray() : juce::StringArray (top + " (" + row.use + ")"));

        Place other;
        const auto imported = importLocalDataPackage (other.folders, zipFile);
        ASSERT_EQ (imported.outcome, ImportOutcome::imported) << imported.entry << ": " << imported.why;
        EXPECT_TRUE (imported.programsOwn.empty());
        const auto back = other.folders.settings.getChildFile (path);
        EXPECT_EQ (back.exists(), row.use == nullptr);
        if (row.use == nullptr && ! path.endsWith ("/"))
        {
            EXPECT_EQ (back.loadFileAsString(), row.text);
        }
    }
}

// A package an earlier build exported with what a write under way, its lock or its write check
// left at the top of the folder imports: those are left out, each named once, and nothing stands
// at their names after; the user's own files come in whole.
TEST (LocalDataProgramsNames, AnImportLeavesOutTheProgramsLeftoversOfAnEarlierBuildsPackageAndNamesThem)
{
    Place place;
    place.write (place.folders.settings, "global.conf", settingsText ("old"));
    const auto zipFile = makeZip (place.root.getChildFile ("earlier.zip"), {
                                                                               { "global.conf", settingsText ("new") },
                                                                               { ".settings.lock", "" },
                                                                               { ".VLM Kestrum.conf.tmp-0a1b", "<Velmo" },
                                                                               { ".global.conf.tmp-77-00ff", settingsText ("half") },
                                                                               { ".tmp", "" },
                                                                               { "./.settings.lock/x.txt", "x" },
                                                                               { ".notes.tmp-2024", "the user's" },
                                                                               { ".tmp2/inside.txt", "the user's" },
                                                                           });
    const auto result = importLocalDataPackage (place.folders, zipFile);
    ASSERT_EQ (result.outcome, ImportOutcome::imported) << result.entry << ": " << result.why;
    EXPECT_EQ (namesOf (result.programsOwn),
               juce::StringArray ({ ".settings.lock (the settings lock)", ".VLM Kestrum.conf.tmp-0a1b (a file being written)",
                                    ".global.conf.tmp-77-00ff (a file being written)", ".tmp (the settings folder's write check)" }));
    EXPECT_EQ (Place::contents (place.folders.settings), (std::map<juce::String, juce::String> {
                                                             { "global.conf", settingsText ("new") },
                                                             { ".notes.tmp-2024", "the user's" },
                                                             { ".tmp2/inside.txt", "the user's" },
                                                         }));

    // A link entry at a write's temporary name is no leftover of the program's: refused by its kind.
    const auto linked = makeZip (place.root.getChildFile ("linked.zip"), { { "global.conf", settingsText ("g") }, { ".x.tmp-1-a", "t" } });
    setAttributes (linked, ".x.tmp-1-a", (juce::uint32) (S_IFLNK | 0777) << 16);
    const auto refused = importLocalDataPackage (place.folders, linked);
    EXPECT_EQ (refused.outcome, ImportOutcome::unsafePackage);
    EXPECT_EQ (refused.why, "is a link");
}
