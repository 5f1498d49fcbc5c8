// The local-data operations without a window, as the preferences page's buttons start them: the
// import's busy reports, its outcome with and without an owner, and its end with its page, and
// what the export's and the import's messages name, and how.
#include "LocalDataTestPlace.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/editor/localdata/LocalDataOperations.h"
#include "framework/editor/overlays/DialogOwner.h"
#include "framework/editor/preferences/support/ScriptedPrompts.h"
#include "framework/files/DescriptorFiles.h"
#include "support/HeldByAnotherProcess.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <optional>
#include <string>
#include <cstdio>
#include <unistd.h>
#include <vector>

using kestrum::test::pumpMessagesUntil;

namespace
{
// A message box takes its words only as shown text: a raw name handed to one does not compile.
template <typename Text, typename = void>
struct ShowsAsMessage : std::false_type
{
};
template <typename Text>
struct ShowsAsMessage<Text, std::void_t<decltype (UserPrompts::current().showMessage (UserPrompts::Icon::none, "t",
                                                                                      std::declval<Text>(), "Ok", nullptr))>>
    : std::true_type
{
};
static_assert (ShowsAsMessage<ShownText>::value && ShowsAsMessage<const char (&)[3]>::value);
static_assert (! ShowsAsMessage<juce::String>::value && ! ShowsAsMessage<std::string>::value);

class LocalDataFlows : public ::testing::Test
{
protected:
    LocalDataFlows()
    {
        home.write ("global.conf", "<VelmoraLabs/>");
        home.write ("VLM Kestrum.conf", "<VelmoraLabs/>");
    }

    /** The settings folder exported as a package beside it. */
    juce::File exported()
    {
        const auto zip = home.folder().getSiblingFile ("data.zip");
        prompts.files.push_back (zip);
        LocalDataOperations (&owner, {}).exportPackage();
        EXPECT_EQ (prompts.prompts.back().title, "Local data export complete");
        return zip;
    }

    /** Imports a package of name/text entries through operations, as the user chooses it, and
        waits for its outcome. */
    bool importEntries (LocalDataOperations& operations, const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                              juce::Time::getCurrentTime());
        const auto zip = home.folder().getSiblingFile ("package.zip");
        zip.deleteFile();
        {
            juce::FileOutputStream out (zip);
            builder.writeToStream (out, nullptr);
        }
        busy.clear();
        prompts.files.push_back (zip);
        operations.importPackage();
        return pumpMessagesUntil ([this] { return busy.size() == 2; }, 60000);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    ScriptedPrompts prompts;
    /** The page (owner) lies in its editor, which owns what opens from it. */
    juce::Component editor, owner;
    DialogOwner dialogs { editor };
    const bool placed = (editor.addChildComponent (owner), true);
    std::vector<bool> busy;
};

/** Keeps the file chooser open: the test answers it later. */
struct HeldChooser final : UserPrompts
{
    HeldChooser() : scope (*this) {}
    void askForFile (const FileRequest&, std::function<void (const juce::File&)> c) override { chosen = std::move (c); }
    void showMessage (Icon, const ShownText& title, const ShownText&, const ShownText&, juce::Component* owner,
                      std::function<void()>) override
    {
        titles.add (title.text());
        owners.push_back (owner);
    }
    void askOkCancel (Icon, const ShownText&, const ShownText&, const ShownText&, const ShownText&, juce::Component*,
                      std::function<void (bool)>) override
    {
    }

    std::function<void (const juce::File&)> chosen;
    juce::StringArray titles;
    std::vector<juce::Component*> owners;
    ScopedUserPrompts scope;
};
} // namespace

TEST_F (LocalDataFlows, AnImportKeepsItsButtonBusyUntilItReportsToItsOwner)
{
    const auto zip = exported();
    home.write ("global.conf", "changed");

    LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
    prompts.files.push_back (zip);
    operations.importPackage();
    EXPECT_EQ (busy, std::vector<bool> { true });

    ASSERT_TRUE (pumpMessagesUntil ([this] { return busy.size() == 2; }, 60000));
    EXPECT_EQ (busy, (std::vector<bool> { true, false }));
    EXPECT_EQ (prompts.prompts.back().title, "Local data import complete");
    EXPECT_TRUE (prompts.prompts.back().hasOwner);
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "<VelmoraLabs/>");
}

// The page closes with the import under way, without waiting for it: the import is finished,
// never left half done, and reported over the editor the page belonged to; the page hears nothing
// more. Once the editor has closed too, the outcome is shown nowhere: nothing of the editor's
// outlives it.
TEST_F (LocalDataFlows, AnImportUnderWayWhenThePageClosesIsFinishedAndReportedOverItsEditor)
{
    const auto zip = exported();
    for (const bool editorCloses : { false, true })
    {
        SCOPED_TRACE (editorCloses ? "the editor closed too" : "the editor open");
        home.write ("global.conf", "changed");
        prompts.prompts.clear();
        busy.clear();
        auto otherEditor = std::make_unique<juce::Component>();
        auto otherDialogs = std::make_unique<DialogOwner> (*otherEditor);
        juce::Component page;
        otherEditor->addChildComponent (page);
        {
            LocalDataOperations operations (&page, [this] (bool b) { busy.push_back (b); });
            prompts.files.push_back (zip);
            operations.importPackage();
        }
        otherEditor->removeChildComponent (&page);
        if (editorCloses)
        {
            otherDialogs.reset();
            otherEditor.reset();
        }
        // The job hands its outcome to the message queue before it ends: once a message posted
        // after that has run, so has the outcome's.
        ASSERT_TRUE (pumpMessagesUntil ([] { return BackgroundJobs::numRunning() == 0; }, 60000));
        bool drained = false;
        juce::MessageManager::callAsync ([&drained] { drained = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&drained] { return drained; }, 60000));
        EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "<VelmoraLabs/>");
        EXPECT_EQ (busy, std::vector<bool> { true });
        EXPECT_EQ (prompts.prompts.back().kind, editorCloses ? "open" : "message") << prompts.titles().joinIntoString ("|");
        if (! editorCloses)
        {
            EXPECT_EQ (prompts.prompts.back().title, "Local data import complete");
            EXPECT_TRUE (prompts.prompts.back().hasOwner);
        }
    }
}

// One import at a time in the process, whichever page started it: a page closed and opened again
// while its import waits for another process's settings lock starts none, and says why.
TEST_F (LocalDataFlows, AnImportIsRefusedWhileOneOfAnyPageRuns)
{
    const auto zip = exported();
    home.write ("global.conf", "changed");
    home.file (settingsLockFileName).create();
    kestrum::test::HeldByAnotherProcess otherInstance (home.file (settingsLockFileName).getFullPathName().toStdString());
    ASSERT_TRUE (otherInstance.holding);
    {
        LocalDataOperations closed (&owner, [this] (bool b) { busy.push_back (b); });
        prompts.files.push_back (zip);
        closed.importPackage();
    }

    LocalDataOperations reopened (&owner, [this] (bool b) { busy.push_back (b); });
    prompts.files.push_back (zip);
    const auto asked = prompts.prompts.size();
    reopened.importPackage();
    ASSERT_EQ (prompts.prompts.size(), asked + 1);
    EXPECT_EQ (prompts.prompts.back().kind, "message") << "no file was asked for";
    EXPECT_EQ (prompts.prompts.back().title, "Local data import not started");
    EXPECT_EQ (prompts.prompts.back().text, "Another local data import is still running. Wait for it to finish, then try again.");
    EXPECT_EQ (busy, std::vector<bool> { true });

    EXPECT_TRUE (otherInstance.letGo());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return prompts.prompts.back().title == "Local data import complete"; }, 60000));
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "<VelmoraLabs/>");
    EXPECT_EQ (home.folder().getSiblingFile (home.folder().getFileName() + ".old").getChildFile ("global.conf").loadFileAsString(),
               "changed");

    // Once it has ended, the next starts.
    reopened.importPackage();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return busy.size() == 3; }, 60000));
    EXPECT_EQ (busy, (std::vector<bool> { true, true, false }));
    EXPECT_EQ (prompts.prompts.back().title, "Local data import complete");
}

TEST_F (LocalDataFlows, APackageChosenAfterThePageClosedIsNotImported)
{
    const auto zip = exported();
    home.write ("global.conf", "changed");

    HeldChooser chooser;
    {
        LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
        operations.importPackage();
    }
    ASSERT_TRUE (chooser.chosen != nullptr);
    chooser.chosen (zip);
    EXPECT_TRUE (busy.empty());
    EXPECT_TRUE (chooser.titles.isEmpty());
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "changed");
}

// An export's package named after its page closed is told over the editor the page was opened
// from, not over whichever editor the user is in now; after that editor closed, nothing is written.
TEST_F (LocalDataFlows, AnExportAnsweredAfterThePageClosedIsToldOverItsOwnEditor)
{
    for (const bool editorCloses : { false, true })
    {
        SCOPED_TRACE (editorCloses ? "its editor closed too" : "its editor open");
        auto editorA = std::make_unique<juce::Component>();
        auto dialogsA = std::make_unique<DialogOwner> (*editorA);
        auto page = std::make_unique<juce::Component>();
        editorA->addChildComponent (*page);
        const auto zip = home.folder().getSiblingFile ("late.zip");
        zip.deleteFile();

        HeldChooser chooser;
        LocalDataOperations (page.get(), {}).exportPackage();
        ASSERT_TRUE (chooser.chosen != nullptr);
        page.reset();
        if (editorCloses)
        {
            dialogsA.reset();
            editorA.reset();
        }
        chooser.chosen (zip);
        if (editorCloses)
        {
            EXPECT_TRUE (chooser.titles.isEmpty());
            EXPECT_FALSE (zip.exists());
            continue;
        }
        EXPECT_EQ (chooser.titles, juce::StringArray ("Local data export complete"));
        ASSERT_EQ (chooser.owners.size(), 1u);
        EXPECT_EQ (chooser.owners[0], editorA.get()) << "the fixture's editor, or none, is not the one asked from";
    }
}

// Each refusal names what is wrong with the package, and the settings folder stays as it was.
TEST_F (LocalDataFlows, RefusedPackagesAreReportedWithWhatIsWrong)
{
    struct Case
    {
        std::vector<std::pair<juce::String, juce::String>> entries;
        juce::String title, text;
    };
    const juce::String global ("<VelmoraLabs/>");
    const std::vector<Case> cases {
        { { { "global.conf", global }, { "global.conf", "<VelmoraLabs" } },
          "Invalid local data package",
          "The local data package holds \"global.conf\" more than once, so nothing was imported. The local data has been "
          "left as it was." },
        { { { "global.conf", global }, { juce::String::repeatedString ("d/", 40) + "x", "x" } },
          "Invalid local data package",
          "The local data package holds folders nested more than 32 deep, far deeper than local data goes, so nothing "
          "was imported. The local data has been left as it was." },
        { { { "global.conf", global }, { juce::String::repeatedString ("p", 200) + "/" + juce::String::repeatedString ("n", 824), "x" } },
          "Invalid local data package",
          "The local data package holds \"" + juce::String::repeatedString ("p", 56) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6#hhhhhh\xe2\x80\xa6"))
              + juce::String::repeatedString ("n", 55) + "\", a path longer than 1,024 bytes, so "
          "nothing was imported. The local data has been left as it was." },
    };
    // A cut name's tag (six hex digits of its hash) as "hhhhhh", so that a row can say where it stands.
    const auto withTagHidden = [] (const juce::String& text)
    {
        const auto at = text.indexOf (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6#")));
        return at < 0 ? text : text.substring (0, at + 2) + "hhhhhh" + text.substring (at + 8);
    };

    LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
    for (const auto& c : cases)
    {
        ASSERT_TRUE (importEntries (operations, c.entries));
        EXPECT_EQ (prompts.prompts.back().title, c.title);
        EXPECT_EQ (withTagHidden (prompts.prompts.back().text), c.text);
        EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "<VelmoraLabs/>");
        EXPECT_EQ (home.file ("VLM Kestrum.conf").loadFileAsString(), "<VelmoraLabs/>");
    }
}

// A package changed on its way is refused, naming the entry whose checksum it broke.
TEST_F (LocalDataFlows, ADamagedPackageIsReportedWithTheEntryAtFault)
{
    const auto zip = exported();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zip.loadFileAsData (bytes));
    std::string data (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto at = data.find ("VLM Kestrum.conf<VelmoraLabs/>");
    ASSERT_NE (at, std::string::npos);
    data[at + 17] = 'X';
    ASSERT_TRUE (zip.replaceWithData (data.data(), data.size()));
    home.write ("global.conf", "changed");

    LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
    prompts.files.push_back (zip);
    operations.importPackage();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return busy.size() == 2; }, 60000));
    EXPECT_EQ (prompts.prompts.back().title, "Damaged local data package");
    EXPECT_EQ (prompts.prompts.back().text, "The local data package is damaged at \"VLM Kestrum.conf\": it does not read back as an "
                                            "export writes one, so nothing was imported. The local data has been left as it was.");
    EXPECT_EQ (home.file ("global.conf").loadFileAsString(), "changed");
}

// Settings and help files their readers would not take are what the exported folder held: they
// come back as they were, and the message names each.
TEST_F (LocalDataFlows, DamagedFilesAreImportedAsTheyWereAndNamed)
{
    struct Case
    {
        std::vector<std::pair<juce::String, juce::String>> entries;
        juce::String said;
    };
    const juce::String global ("<VelmoraLabs/>");
    const std::vector<Case> cases {
        { { { "global.conf", global }, { "VLM Kestrum.conf", "not XML" } },
          "\n\nThe settings file \"VLM Kestrum.conf\" is not readable and was imported as it was. A plug-in that reads "
          "it keeps its bytes aside, with \".unreadable\" added to its name, and starts it afresh." },
        { { { "global.conf", global }, { "VLM Kestrum_help.json", "{" }, { "Other_help.json", "[" }, { "a/Other.conf", "" } },
          "\n\nThe help files \"VLM Kestrum_help.json\" and \"Other_help.json\" are not readable and were imported as they "
          "were; help mode says what is wrong with each." },
        { { { "global.conf", "<VelmoraLabs" }, { "1.conf", "x" }, { "2.conf", "x" }, { "3.conf", "x" }, { "4.conf", "x" },
            { "5.conf", "x" }, { "6.conf", "x" }, { "Mine_help.json", "{" } },
          "\n\nThe settings files \"global.conf\", \"1.conf\", \"2.conf\", \"3.conf\", \"4.conf\", and 2 more are not "
          "readable and were imported as they were. A plug-in that reads one keeps its bytes aside, with \".unreadable\" "
          "added to its name, and starts it afresh."
          "\n\nThe help file \"Mine_help.json\" is not readable and was imported as it was; help mode says what is wrong "
          "with it." },
    };

    LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
    for (const auto& c : cases)
    {
        ASSERT_TRUE (importEntries (operations, c.entries));
        EXPECT_EQ (prompts.prompts.back().title, "Local data import complete");
        EXPECT_TRUE (prompts.prompts.back().text.endsWith (c.said)) << prompts.prompts.back().text;
        for (const auto& [name, text] : c.entries)
            EXPECT_EQ (home.file (name).loadFileAsString(), text) << name;
    }
}

// The export names what its package holds otherwise than the folder did, or not at all; where
// the folder could never come back from a package, it writes nothing and says why.
TEST_F (LocalDataFlows, AnExportNamesWhatThePackageCannotHoldAndRefusesWhatCouldNotComeBack)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& settings)> make;
        juce::String title, text;
    };
    const auto link = [] (const juce::File& settings, const juce::String& name, const juce::String& target) {
        ASSERT_EQ (::symlink (target.toRawUTF8(), settings.getChildFile (name).getFullPathName().toRawUTF8()), 0);
    };
    std::vector<Case> cases {
        { "a dangling link and a linked file",
          [&link] (const juce::File& s) {
              link (s, "gone.conf", "nowhere");
              link (s, "linked.txt", "VLM Kestrum.conf");
          },
          "Local data export complete",
          "The local data package has been exported.\n\nThe link \"gone.conf\" leads nowhere and was left out.\n\nThe link "
          "\"linked.txt\" was exported as the file or folder it leads to: an import brings it back as a copy, not as a link." },
        { "seven dangling links and a pipe",
          [&link] (const juce::File& s) {
              for (int i = 1; i <= 7; ++i)
                  link (s, "gone" + juce::String (i), "nowhere");
              ASSERT_EQ (::mkfifo (s.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
          },
          "Local data export complete",
          "The local data package has been exported.\n\nThe links \"gone1\", \"gone2\", \"gone3\", \"gone4\", \"gone5\", and 2 more "
          "lead nowhere and were left out.\n\n\"pipe\" is neither a file nor a folder (a pipe, socket or device) and was left out." },
        { "more files and folders than a package brings back",
          [] (const juce::File& s) {
              const auto data = s.getChildFile ("data");
              ASSERT_TRUE (data.createDirectory());
              for (int i = 0; i < maxLocalDataEntries; ++i)
                  ::close (::open (data.getChildFile (juce::String (i)).getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
          },
          "Local data not exported",
          "The settings folder holds more than 20,000 files and folders, more than a package can bring back; nothing was "
          "exported." },
        { "two writes under way and the user's own folder of a name like the write check's",
          [] (const juce::File& s) {
              ASSERT_TRUE (s.getChildFile (".global.conf.tmp-77-00ff").replaceWithText ("half"));
              ASSERT_TRUE (s.getChildFile (".VLM Kestrum.conf.tmp-0a1b").replaceWithText ("half"));
              ASSERT_TRUE (s.getChildFile (".tmp").createDirectory());
          },
          "Local data export complete",
          "The local data package has been exported.\n\n\".VLM Kestrum.conf.tmp-0a1b\" (a file being written) and "
          "\".global.conf.tmp-77-00ff\" (a file being written) are the program's own files and were left out." },
        { "a folder nested too deep",
          [] (const juce::File& s) { ASSERT_TRUE (s.getChildFile (juce::String::repeatedString ("d/", 33)).createDirectory()); },
          "Local data not exported",
          "The settings folder holds \"" + juce::String::repeatedString ("d/", 32) + "d\", a folder nested more than 32 deep, "
          "deeper than a package can bring back; nothing was exported." },
    };
    // Another user's link, which the rule of a written file does not follow, inside the settings
    // folder and in the settings folder's place: named with its owner, never said as an entry of
    // no name that could not be read.
    const auto nobodysLink = [] (const juce::File& at, const juce::String& target) {
        ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::lchown (at.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    };
    const juce::String rule ("a symbolic link that belongs to user 'nobody': a file is written through a link only where it belongs to the "
                             "user who runs the plug-in or to root");
    if (::geteuid() == 0)
    {
        cases.push_back ({ "another user's link in the settings folder",
                           [&] (const juce::File& s) { nobodysLink (s.getChildFile ("theirs.conf"), "VLM Kestrum.conf"); },
                           "Local data export complete",
                           "The local data package has been exported.\n\nLeft out: \"theirs.conf\", " + rule + "." });
        const auto aside = home.folder().getSiblingFile ("aside");
        cases.push_back ({ "the settings folder another user's link",
                           [&, aside] (const juce::File& s) {
                               removeTree (aside);
                               ASSERT_EQ (::rename (s.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()), 0);
                               nobodysLink (s, aside.getFullPathName());
                           },
                           "Local data export failed",
                           "The settings folder could not be read (it is reached through \"" + home.folder().getFullPathName() + "\", "
                               + rule + "), so nothing was exported." });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        removeTree (home.folder());
        home.write ("global.conf", "<VelmoraLabs/>");
        home.write ("VLM Kestrum.conf", "<VelmoraLabs/>");
        c.make (home.folder());

        const auto zip = home.folder().getSiblingFile ("data.zip");
        zip.deleteFile();
        prompts.files.push_back (zip);
        LocalDataOperations (&owner, {}).exportPackage();
        EXPECT_EQ (prompts.prompts.back().title, c.title);
        // An export that was written says where the package is.
        EXPECT_EQ (prompts.prompts.back().text,
                   juce::String (c.text).replace ("has been exported.", "has been exported. It was saved as \"" + zip.getFullPathName() + "\"."));
        EXPECT_EQ (zip.existsAsFile(), c.title == "Local data export complete");
    }
}

// Names from a package or the settings folder that would drive the screen, break the message's
// line or turn its text round are shown escaped, each as no other name is, wherever a message
// names them; what the user is told is otherwise as for any name.
TEST_F (LocalDataFlows, HostileNamesAreShownEscapedInTheExportsAndImportsMessages)
{
    const auto bytesIn = [this] (const std::string& name) { return pathBytes (home.folder()) + "/" + name; };
    struct Row
    {
        const char* what;
        std::function<void()> make;
        bool export_; ///< else an import of entries
        std::vector<std::pair<juce::String, juce::String>> entries;
        juce::String title, shown;
    };
    const std::vector<Row> rows {
        { "a link leading nowhere",
          [&] { ASSERT_EQ (::symlink ("nowhere", bytesIn ("l\033[2Jink\n").c_str()), 0); },
          true, {}, "Local data export complete",
          R"(The link "l\033[2Jink\n" leads nowhere and was left out.)" },
        { "a pipe",
          [&] { ASSERT_EQ (::mkfifo (bytesIn ("pipe\033]0;x\007\nname").c_str(), 0600), 0); },
          true, {}, "Local data export complete",
          R"("pipe\033]0;x\a\nname" is neither a file nor a folder)" },
        { "a name not UTF-8",
          [&] { ASSERT_EQ (::mkdir (bytesIn ("caf\xe9\033[0m").c_str(), 0700), 0); },
          true, {}, "Local data export complete",
          R"(The name "caf\351\033[0m" is not valid UTF-8)" },
        { "a package entry given twice",
          {}, false, { { "global.conf", "<VelmoraLabs/>" }, { "e\033]0;pwned\007", "a" }, { "e\033]0;pwned\007", "b" } },
          "Invalid local data package",
          R"(The local data package holds "e\033]0;pwned\a" more than once)" },
        { "a damaged settings file whose name turns round",
          {}, false, { { "global.conf", "<VelmoraLabs/>" }, { juce::String::fromUTF8 ("evil\xe2\x80\xaegnp.conf"), "not XML" } },
          "Local data import complete",
          R"(The settings file "evil\342\200\256gnp.conf" is not readable)" },
    };

    LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        removeTree (home.folder());
        home.write ("global.conf", "<VelmoraLabs/>");
        if (row.make)
            row.make();
        if (row.export_)
        {
            const auto zip = home.folder().getSiblingFile ("data.zip");
            zip.deleteFile();
            prompts.files.push_back (zip);
            LocalDataOperations (&owner, {}).exportPackage();
        }
        else
            ASSERT_TRUE (importEntries (operations, row.entries));

        const auto& said = prompts.prompts.back();
        EXPECT_EQ (said.title, row.title);
        EXPECT_TRUE (said.text.contains (row.shown)) << said.text;
        // Nothing but the message's own paragraph breaks: no name adds a line or a control.
        for (const juce::juce_wchar c : { 0x1b, 0x07, 0x202e, 0xfffd })
            EXPECT_FALSE (said.text.containsChar (c)) << said.text;
        EXPECT_FALSE (said.text.replace ("\n\n", "").containsChar ('\n')) << said.text;
    }
}

// A file an ordinary user may not read (0000) stops the export, named as any name is, with the
// system's reason; so does the settings folder itself, which is not said to hold no local data.
TEST_F (LocalDataFlows, AnUnreadableFileIsNamedEscapedAsAnOrdinaryUserMeetsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to drop to an ordinary user; as one, there is no other to try";
    using localdatatest::nobody;
    const auto unreadable = pathBytes (home.folder()) + "/unread\033[31m";
    const Descriptor made (::open (unreadable.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0000));
    ASSERT_GE (made.fd, 0);
    const auto told = home.folder().getSiblingFile ("told.txt");
    ASSERT_TRUE (told.create());
    for (const auto& path : { pathBytes (home.folder().getParentDirectory()), pathBytes (home.folder()),
                              pathBytes (home.file ("global.conf")), pathBytes (home.file ("VLM Kestrum.conf")), unreadable,
                              pathBytes (told) })
        ASSERT_EQ (::chown (path.c_str(), nobody, nobody), 0);

    const auto exportAsNobody = [&] {
        return localdatatest::runAsNobody ([&] {
            prompts.files.push_back (home.folder().getSiblingFile ("data.zip"));
            LocalDataOperations (&owner, {}).exportPackage();
            return told.replaceWithText (prompts.prompts.back().title + "|" + prompts.prompts.back().text) ? 0 : 1;
        });
    };
    ASSERT_EQ (exportAsNobody(), 0);
    EXPECT_EQ (told.loadFileAsString(), "Local data export failed|\"unread\\033[31m\" in the settings folder could not be read "
                                        "(Permission denied), so nothing was exported.");

    ASSERT_EQ (::chmod (pathBytes (home.folder()).c_str(), 0000), 0);
    const auto status = exportAsNobody();
    ::chmod (pathBytes (home.folder()).c_str(), 0755);
    ASSERT_EQ (status, 0);
    EXPECT_EQ (told.loadFileAsString(), "Local data export failed|The settings folder could not be read (Permission denied), so "
                                        "nothing was exported.");
}

// A settings folder that may not be used at all (its variable is not UTF-8; others may write it)
// is said as a settings read says it, by every operation of the page, and not as local data that
// is missing, a package that failed to unzip, or a folder deleted in part.
TEST_F (LocalDataFlows, ASettingsFolderThatMayNotBeUsedIsSaidByEveryOperation)
{
    const struct
    {
        const char* what;
        std::function<void (const juce::File& settings)> make;
        const char* told;
    } rows[] = {
        { "XDG_CONFIG_HOME is not UTF-8", [] (const juce::File& settings)
          { ::setenv ("XDG_CONFIG_HOME", (settings.getParentDirectory().getFullPathName() + "\xff").toRawUTF8(), 1); },
          "XDG_CONFIG_HOME is not UTF-8 text: no settings are saved" },
        // Said whole between the two names it quotes, with nothing marked as an end space.
        { "every user may write it", [] (const juce::File& settings) { ::chmod (settings.getFullPathName().toRawUTF8(), 0777); },
          ", the settings folder, may be written by every user, who may put files there that would be taken for yours: no settings are read or "
          "saved until only you may write it (chmod go-w \"" },
    };
    const auto zip = exported();
    const auto settings = home.folder();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.make (settings);
        prompts.prompts.clear();
        prompts.files.push_back (settings.getSiblingFile ("again.zip"));
        LocalDataOperations (&owner, {}).exportPackage();
        LocalDataOperations operations (&owner, [this] (bool b) { busy.push_back (b); });
        busy.clear();
        prompts.files.push_back (zip);
        operations.importPackage();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return busy.size() == 2; }, 60000));
        prompts.answers = { true, true };
        operations.deleteAll();

        const std::vector<juce::String> titles { "Local data not exported", "Local data import failed", "Local data not deleted" };
        std::vector<juce::String> shown;
        for (const auto& prompt : prompts.prompts)
            if (prompt.kind == "message")
            {
                shown.push_back (prompt.title);
                EXPECT_TRUE (prompt.text.contains (row.told)) << prompt.text;
            }
        EXPECT_EQ (shown, titles);
        EXPECT_FALSE (settings.getSiblingFile ("again.zip").exists());
        EXPECT_EQ (settings.getChildFile ("global.conf").loadFileAsString(), "<VelmoraLabs/>");
        ::chmod (settings.getFullPathName().toRawUTF8(), 0755);
        ::setenv ("XDG_CONFIG_HOME", settings.getParentDirectory().getFullPathName().toRawUTF8(), 1);
    }
}

// A reason is cut only in the paths it names: a link under a long shared path keeps its owner and
// the rule it was refused by whole on the page, however long the path, by the export and by the
// delete, whose reason names two paths; the words between them are shown as they are.
TEST_F (LocalDataFlows, AReasonIsCutInItsPathsNeverInWhatItSaysOfThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to plant another user's link";
    const auto settings = home.folder();
    auto shared = settings.getParentDirectory().getSiblingFile ("shared");
    for (int i = 0; i < 3; ++i)
        shared = shared.getChildFile (juce::String::repeatedString ("s", 90));
    ASSERT_TRUE (shared.createDirectory());
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto link = shared.getChildFile ("config");
    ASSERT_EQ (::symlink (settings.getParentDirectory().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::lchown (link.getFullPathName().toRawUTF8(), localdatatest::nobody, localdatatest::nobody), 0);
    ::setenv ("XDG_CONFIG_HOME", link.getFullPathName().toRawUTF8(), 1);

    prompts.files.push_back (settings.getSiblingFile ("out.zip"));
    LocalDataOperations (&owner, {}).exportPackage();
    prompts.answers = { true, true };
    LocalDataOperations (&owner, {}).deleteAll();
    std::vector<juce::String> titles;
    for (const auto& prompt : prompts.prompts)
    {
        if (prompt.kind != "message")
            continue;
        const auto& text = prompt.text;
        titles.push_back (prompt.title);
        EXPECT_TRUE (text.contains ("\", a symbolic link that belongs to user 'nobody', in a folder every user may write that has the sticky bit (as "
                                    "/tmp has): a link there is followed only where it belongs to the user who runs the plug-in or to the "
                                    "folder's owner, as the kernel does under fs.protected_symlinks"))
            << text;
        EXPECT_FALSE (text.contains ("\\040")) << text;
        EXPECT_LT (text.length(), 800) << "the path is cut";
    }
    EXPECT_EQ (titles, (std::vector<juce::String> { "Local data export failed", "Local data not deleted" }));
    EXPECT_EQ (settings.getChildFile ("global.conf").loadFileAsString(), "<VelmoraLabs/>");
    ::setenv ("XDG_CONFIG_HOME", settings.getParentDirectory().getFullPathName().toRawUTF8(), 1);
}

// A chooser program takes the name as typed: one without an ending is written with the package's
// (which the import's chooser lists), after asking where that name is taken; the message says
// where the package went.
TEST_F (LocalDataFlows, AnExportNamedWithoutAnEndingIsWrittenAsAZipWhereTheMessageSays)
{
    struct Row
    {
        const char* name;
        const char* typed;
        const char* written;
        bool zipThere;
        std::optional<bool> replace; ///< the answer to "File already exists", where it is asked
    };
    const Row rows[] = {
        { "no ending", "backup", "backup.zip", false, std::nullopt },
        { "a dot alone at the end", "backup.", "backup.zip", false, std::nullopt },
        { "a hidden name", ".backup", ".backup.zip", false, std::nullopt },
        { "the package's ending", "backup.zip", "backup.zip", false, std::nullopt },
        { "another ending", "backup.mine", "backup.mine", false, std::nullopt },
        { "no ending, the zip there, replaced", "backup", "backup.zip", true, true },
        { "no ending, the zip there, kept", "backup", nullptr, true, false },
    };
    const auto folder = home.folder().getParentDirectory();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        for (const auto* name : { "backup", "backup.zip", "backup.mine", ".backup.zip" })
            folder.getChildFile (name).deleteFile();
        if (row.zipThere)
        {
            ASSERT_TRUE (folder.getChildFile ("backup.zip").replaceWithText ("mine"));
        }
        prompts.prompts.clear();
        prompts.files.push_back (folder.getChildFile (row.typed));
        if (row.replace)
            prompts.answers.push_back (*row.replace);

        LocalDataOperations (&owner, {}).exportPackage();

        std::vector<juce::String> asked;
        for (const auto& p : prompts.prompts)
            asked.push_back (p.title);
        if (row.replace)
        {
            ASSERT_GE (asked.size(), 2u);
            EXPECT_EQ (asked[1], "File already exists");
            EXPECT_TRUE (prompts.prompts[1].text.contains (folder.getChildFile ("backup.zip").getFullPathName()));
        }
        if (row.written == nullptr)
        {
            EXPECT_EQ (asked.back(), "File already exists");
            EXPECT_EQ (folder.getChildFile ("backup.zip").loadFileAsString(), "mine");
            continue;
        }
        const auto package = folder.getChildFile (row.written);
        EXPECT_EQ (asked.back(), "Local data export complete");
        EXPECT_TRUE (prompts.prompts.back().text.startsWith ("The local data package has been exported. It was saved as \""
                                                             + package.getFullPathName() + "\"."))
            << prompts.prompts.back().text;
        EXPECT_EQ (juce::ZipFile (package).getNumEntries(), 3) << "global.conf, VLM Kestrum.conf and the folder's own mode";
        if (juce::String (row.typed) != row.written)
        {
            EXPECT_FALSE (folder.getChildFile (row.typed).exists());
        }
    }
}
