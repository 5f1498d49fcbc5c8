// Several processes on one settings folder, as hosts run plug-ins: a file replaced while others
// read it is never taken for a damaged one, and presets saved, renamed and deleted by several
// processes at once all end where their owners left them. The processes are the helper program
// (helper/SettingsRaceHelper.cpp); they meet through pipes and files, never through time.
#include "framework/core/support/TempHome.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** A helper process with a pipe to its stdin and one from its stdout. */
class Helper
{
public:
    explicit Helper (const juce::StringArray& args)
    {
        int in[2], out[2];
        if (::pipe2 (in, O_CLOEXEC) != 0 || ::pipe2 (out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);

        std::vector<std::string> texts { KESTRUM_SETTINGS_RACE_HELPER };
        for (const auto& a : args)
            texts.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& t : texts)
            argv.push_back (t.data());
        argv.push_back (nullptr);

        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (in[0]);
        ::close (out[1]);
        toChild = in[1];
        fromChild = ::fdopen (out[0], "r");
    }

    ~Helper()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            wait();
        }
        if (toChild >= 0)
            ::close (toChild);
        if (fromChild != nullptr)
            ::fclose (fromChild);
    }

    /** The next line the helper writes; empty once it has ended. Blocks until then. */
    juce::String readLine()
    {
        char buffer[512];
        if (fromChild == nullptr || std::fgets (buffer, sizeof (buffer), fromChild) == nullptr)
            return {};
        return juce::String (buffer).trimEnd();
    }

    /** Every line until the helper ends. */
    juce::StringArray readAll()
    {
        juce::StringArray lines;
        for (auto line = readLine(); line.isNotEmpty(); line = readLine())
            lines.add (line);
        return lines;
    }

    void send (const char* line)
    {
        [[maybe_unused]] const auto written = ::write (toChild, line, std::strlen (line));
    }

    /** The exit status; -1 when it did not end normally. */
    int wait()
    {
        int status = 0;
        if (pid <= 0 || ::waitpid (pid, &status, 0) != pid)
            return -1;
        exited = true;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

private:
    pid_t pid = -1;
    bool exited = false;
    int toChild = -1;
    FILE* fromChild = nullptr;
};

/** The live presets of the settings file: name and frequency text per preset number. */
std::map<int, std::pair<juce::String, juce::String>> livePresets (const juce::File& file, int& elementsPerNumber)
{
    std::map<int, std::pair<juce::String, juce::String>> live;
    std::map<int, int> elements;
    elementsPerNumber = 0;
    const auto root = juce::parseXML (file);
    if (root == nullptr)
        return live;
    if (const auto* presets = root->getChildByName ("presets"))
    {
        for (const auto* p : presets->getChildIterator())
        {
            const auto number = p->getIntAttribute ("_No_");
            elementsPerNumber = juce::jmax (elementsPerNumber, ++elements[number]);
            if (! p->getBoolAttribute ("_Deleted_"))
                live[number] = { p->getStringAttribute ("_Name_"), p->getStringAttribute ("freq") };
        }
    }
    return live;
}

juce::StringArray movedAside (const juce::File& folder)
{
    juce::StringArray names;
    Descriptor fd (openFolder (pathBytes (folder), FolderUse::listNames, LinkRule::read));
    std::vector<std::string> all;
    if (fd.fd >= 0 && namesInFolder (fd.fd, all))
        for (const auto& name : all)
            if (name.find (".unreadable") != std::string::npos)
                names.add (juce::String::fromUTF8 (name.data(), (int) name.size()));
    return names;
}
} // namespace

TEST (SettingsRace, FilesReplacedWhileOthersReadThemAreNeverMovedAside)
{
    TempHome home;
    const auto stop = home.folder().getSiblingFile ("stop");
    Helper replacer ({ "replace", stop.getFullPathName() });
    ASSERT_EQ (replacer.readLine(), "ready");

    // Readers in processes of their own, each reading both files afresh many times.
    struct Case { int readers; int rounds; };
    for (const auto& c : { Case { 3, 1000 } })
    {
        std::vector<std::unique_ptr<Helper>> readers;
        for (int i = 0; i < c.readers; ++i)
            readers.push_back (std::make_unique<Helper> (juce::StringArray { "read", juce::String (c.rounds) }));
        for (auto& reader : readers)
        {
            EXPECT_EQ (reader->readLine(), "ok");
            EXPECT_EQ (reader->wait(), 0);
        }
    }
    stop.create();
    EXPECT_EQ (replacer.wait(), 0);

    EXPECT_TRUE (movedAside (home.folder()).isEmpty()) << movedAside (home.folder()).joinIntoString (", ");
    int elements = 0;
    EXPECT_GE (livePresets (home.file ("VLM Kestrum.conf"), elements).size(), 5u);
}

// Eight processes over thirty rounds hold more presets than there are user slots: now and then a
// new preset finds no free slot, and its values stay live as edits of the current preset, which a
// later overwrite of that preset saves (the helper follows that as a user's edits).
TEST (SettingsRace, ProcessesSavingRenamingAndDeletingKeepEveryPresetTheyKept)
{
    // Each case starts on a home without even its configuration folder: processes starting
    // together all make it at once, and none may go on without the folder's lock.
    struct Case { int processes; int rounds; };
    for (const auto& c : { Case { 4, 40 }, Case { 8, 6 }, Case { 8, 30 } })
    {
        SCOPED_TRACE (juce::String (c.processes) + " processes");
        TempHome home;
        std::vector<std::unique_ptr<Helper>> owners;
        for (int owner = 1; owner <= c.processes; ++owner)
            owners.push_back (std::make_unique<Helper> (
                juce::StringArray { "presets", juce::String (owner), juce::String (c.rounds) }));

        std::map<juce::String, juce::String> kept; // name: frequency text
        for (auto& owner : owners)
        {
            const auto lines = owner->readAll();
            EXPECT_EQ (owner->wait(), 0) << lines.joinIntoString ("\n");
            EXPECT_EQ (lines[lines.size() - 1], "done") << lines.joinIntoString ("\n");
            for (const auto& line : lines)
                if (line.startsWith ("kept "))
                    kept[line.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false)]
                        = line.fromLastOccurrenceOf (" ", false, false);
        }

        int elementsPerNumber = 0;
        const auto live = livePresets (home.file ("VLM Kestrum.conf"), elementsPerNumber);
        std::map<juce::String, juce::String> inFile;
        for (const auto& [number, preset] : live)
            inFile[preset.first] = preset.second;
        EXPECT_EQ (inFile, kept) << "every preset kept is there with its values, and nothing else";
        EXPECT_EQ (live.size(), kept.size()) << "no two presets share a slot";
        EXPECT_EQ (elementsPerNumber, 1) << "one element per preset number";
        EXPECT_TRUE (movedAside (home.folder()).isEmpty());
    }
}

TEST (SettingsRace, AConfirmedDeleteOrOverwriteSparesThePresetSavedIntoItsSlotMeanwhile)
{
    struct Case { const char* action; };
    for (const auto& c : { Case { "delete" }, Case { "overwrite" } })
    {
        SCOPED_TRACE (c.action);
        TempHome home;
        {
            Helper save ({ "save", "First", "1000" });
            EXPECT_EQ (save.readLine(), "slot 11");
            ASSERT_EQ (save.wait(), 0);
        }

        // One instance's dialog asks about "First"...
        Helper asking ({ "confirm", "11", c.action });
        ASSERT_EQ (asking.readLine(), "confirmed");

        // ...while another deletes it and saves a new preset, which takes the free slot.
        {
            Helper remove ({ "delete", "11" });
            EXPECT_EQ (remove.readLine(), "deleted");
            ASSERT_EQ (remove.wait(), 0);
            Helper save ({ "save", "Second", "2000" });
            EXPECT_EQ (save.readLine(), "slot 11");
            ASSERT_EQ (save.wait(), 0);
        }

        // The user confirms: nothing happens to the new preset.
        asking.send ("go\n");
        EXPECT_EQ (asking.readLine(), "changed");
        EXPECT_EQ (asking.wait(), 0);

        int elements = 0;
        const auto live = livePresets (home.file ("VLM Kestrum.conf"), elements);
        ASSERT_EQ (live.count (1000), 1u);
        EXPECT_EQ (live.at (1000).first, "Second");
        EXPECT_EQ (live.at (1000).second, "2000");
    }
}
