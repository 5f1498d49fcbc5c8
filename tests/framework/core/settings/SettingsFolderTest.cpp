// The settings folders a real user can end up with (a crash mid-write elsewhere, a sync tool, a
// hand edit, a link to a synced folder, a read-only file): an instance opens on each of them, its
// saves work or say that they failed, and the user's bytes stay where they were or beside them.
#include "framework/core/settings/SettingsFile.h"
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"

#include "support/HeldByAnotherProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <sys/acl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/TestTree.h"

using kestrum::test::TestProcessor;

namespace
{
const juce::String confName ("VLM Kestrum.conf");
const juce::String ours ("<VelmoraLabs><editor scale=\"120\"/></VelmoraLabs>");

/** The names in folder that a file moved aside has, -1 when it cannot be read (JUCE's listing
    writes past a buffer on a name that is not UTF-8). */
int countMovedAside (const juce::File& folder)
{
    Descriptor fd (openFolder (pathBytes (folder), FolderUse::listNames, LinkRule::read));
    std::vector<std::string> names;
    if (fd.fd < 0 || ! namesInFolder (fd.fd, names))
        return -1;
    return (int) std::count_if (names.begin(), names.end(),
                                [] (const std::string& name) { return name.find (".unreadable") != std::string::npos; });
}

juce::String nested (int depth)
{
    juce::String open, close;
    for (int i = 0; i < depth; ++i)
    {
        open << "<a>";
        close << "</a>";
    }
    return open + close;
}

/** Writes the bytes as they are (a NUL among them too) as the named file of the settings folder. */
void writeBytes (const TempHome& h, const juce::String& name, const std::string& bytes)
{
    h.folder().createDirectory();
    h.file (name).replaceWithData (bytes.data(), bytes.size());
}

/** ours as a crash can leave it: its first bytes, or all of them, zeroed. */
std::string zeroed (size_t count)
{
    auto bytes = ours.toStdString();
    std::fill_n (bytes.begin(), std::min (count, bytes.size()), '\0');
    return bytes;
}

juce::File syncedFile (const TempHome& home) { return home.folder().getSiblingFile ("Synced").getChildFile (confName); }

void linkTo (const TempHome& home, const juce::File& target, bool relative = false)
{
    home.folder().createDirectory();
    target.getParentDirectory().createDirectory();
    const auto path = relative ? target.getRelativePathFrom (home.folder()) : target.getFullPathName();
    ASSERT_EQ (::symlink (path.toRawUTF8(), home.file (confName).getFullPathName().toRawUTF8()), 0);
}

int modeOf (const juce::File& f)
{
    struct stat info;
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock bytes;
    if (! f.existsAsFile() || ! f.loadFileAsData (bytes) || bytes.isEmpty())
        return {};
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

juce::String keyIn (const juce::File& f, const juce::String& section, const juce::String& key)
{
    const auto root = readXmlFile (f);
    juce::String value ("<none>");
    if (root != nullptr)
        getChildAttribute (root->getFirstChildElement(), section, key, {}, value);
    return value;
}

enum class Bytes
{
    stayInPlace,  // the file is not touched
    movedAside,   // renamed with ".unreadable", a new file in its place
    renewed,      // nothing of the user's to keep: the file is simply written
    throughLink,  // the link stays a link, its target holds what was saved
};

struct Fixture
{
    const char* name;
    std::function<void (const TempHome&)> make;
    Bytes bytes;
    bool keyRead;   // the file's own key is seen
    bool savesWork; // a key and a preset reach the file; otherwise both report failure
    bool othersFolder = false; // the settings folder is another user's: nothing is made in it
};
} // namespace

TEST (SettingsFolder, EveryFolderAUserCanHaveOpensAnInstanceAndKeepsTheirBytes)
{
    std::vector<Fixture> fixtures = {
        { "empty", [] (const TempHome& h) { h.write (confName, {}); }, Bytes::renewed, false, true },
        { "garbage", [] (const TempHome& h) { h.write (confName, "\x01\x02 <<not xml"); }, Bytes::movedAside, false, true },
        // Only zero bytes are empty: whatever the first bytes, a file that does not parse is kept.
        { "NUL as first byte", [] (const TempHome& h) { writeBytes (h, confName, zeroed (1)); }, Bytes::movedAside, false, true },
        { "zero-filled", [] (const TempHome& h) { writeBytes (h, confName, zeroed (ours.length())); }, Bytes::movedAside, false, true },
        // Earlier builds read UTF-16 with a byte-order mark; the framework writes UTF-8 only, and
        // such a file, which no build of it wrote, is kept aside as any other it cannot read.
        { "UTF-16 with a byte-order mark", [] (const TempHome& h)
          {
              std::string bytes = "\xff\xfe";
              for (const auto c : ours.toStdString())
                  bytes += std::string { c, '\0' };
              writeBytes (h, confName, bytes);
          },
          Bytes::movedAside, false, true },
        { "white space only", [] (const TempHome& h) { h.write (confName, " \r\n\t"); }, Bytes::movedAside, false, true },
        { "foreign root", [] (const TempHome& h) { h.write (confName, "<Other><editor scale=\"120\"/></Other>"); },
          Bytes::movedAside, false, true },
        // A file is read whole or not at all: JUCE's reader stopped at the first close tag that
        // ended the root and dropped the rest, which the next write then left out.
        { "a stray close tag", [] (const TempHome& h)
          { h.write (confName, "<VelmoraLabs><rendering always_highest_quality=\"no\"/>\r\n</rendering>\r\n<editor scale=\"120\"/></VelmoraLabs>"); },
          Bytes::movedAside, false, true },
        { "a second root", [] (const TempHome& h) { h.write (confName, ours + "\r\n<VelmoraLabs><presets/></VelmoraLabs>"); },
          Bytes::movedAside, false, true },
        { "written twice", [] (const TempHome& h)
          { h.write (confName, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + ours + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + ours); },
          Bytes::movedAside, false, true },
        { "text after the root", [] (const TempHome& h) { h.write (confName, ours + "\r\nresolution=2"); }, Bytes::movedAside, false, true },
        { "a close tag of another name", [] (const TempHome& h) { h.write (confName, "<VelmoraLabs><editor scale=\"120\"></rendering></VelmoraLabs>"); },
          Bytes::movedAside, false, true },
        { "white space, comments and instructions after the root", [] (const TempHome& h)
          { h.write (confName, ours + "\r\n<!-- kept by hand -->\r\n<?tool done?>\r\n\t "); },
          Bytes::renewed, true, true },
        { "deep nesting", [] (const TempHome& h) { h.write (confName, "<VelmoraLabs><editor scale=\"120\"/>" + nested (40000) + "</VelmoraLabs>"); },
          Bytes::movedAside, false, true },
        { "symlink", [] (const TempHome& h) { linkTo (h, syncedFile (h)); syncedFile (h).replaceWithText (ours); },
          Bytes::throughLink, true, true },
        { "relative symlink", [] (const TempHome& h) { linkTo (h, syncedFile (h), true); syncedFile (h).replaceWithText (ours); },
          Bytes::throughLink, true, true },
        { "dangling symlink", [] (const TempHome& h) { linkTo (h, syncedFile (h)); }, Bytes::throughLink, false, true },
        // A name juce::File cannot keep whole: its own methods would lead the write elsewhere.
        { "symlink to a folder whose name is not UTF-8", [] (const TempHome& h)
          {
              h.folder().createDirectory();
              const auto folder = pathBytes (h.folder().getParentDirectory()) + "/caf\xe9";
              ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
              ASSERT_EQ (::symlink ((folder + "/" + confName.toStdString()).c_str(), h.file (confName).getFullPathName().toRawUTF8()), 0);
              const Descriptor fd (::open ((folder + "/" + confName.toStdString()).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
              ASSERT_EQ (::write (fd.fd, ours.toRawUTF8(), ours.getNumBytesAsUTF8()), (ssize_t) ours.getNumBytesAsUTF8());
          },
          Bytes::stayInPlace, false, false },
        { "read-only file", [] (const TempHome& h) { h.write (confName, ours); h.file (confName).setReadOnly (true); },
          Bytes::stayInPlace, true, false },
        { "read-only folder", [] (const TempHome& h) { h.write (confName, ours); ::chmod (h.folder().getFullPathName().toRawUTF8(), 0555); },
          Bytes::stayInPlace, true, false },
        { "directory in the file's place", [] (const TempHome& h) { h.file (confName).createDirectory(); },
          Bytes::stayInPlace, false, false },
        // What stands at the settings lock's name holds no other process off: no write goes on
        // without it, where another instance's read-modify-write could undo it or be undone.
        { "a pipe at the settings lock's name", [] (const TempHome& h)
          { h.write (confName, ours); ASSERT_EQ (::mkfifo (h.file (settingsLockFileName).getFullPathName().toRawUTF8(), 0600), 0); },
          Bytes::stayInPlace, true, false },
        { "a socket at the settings lock's name", [] (const TempHome& h)
          {
              h.write (confName, ours);
              sockaddr_un address {};
              address.sun_family = AF_UNIX;
              const auto path = h.file (settingsLockFileName).getFullPathName().toStdString();
              ASSERT_LT (path.size(), sizeof (address.sun_path));
              std::copy (path.begin(), path.end(), address.sun_path);
              const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
              ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
              ::close (fd);
          },
          Bytes::stayInPlace, true, false },
        { "a link at the settings lock's name", [] (const TempHome& h)
          {
              h.write (confName, ours);
              h.folder().getSiblingFile ("elsewhere.lock").create();
              ASSERT_EQ (::symlink (h.folder().getSiblingFile ("elsewhere.lock").getFullPathName().toRawUTF8(),
                                    h.file (settingsLockFileName).getFullPathName().toRawUTF8()), 0);
          },
          Bytes::stayInPlace, true, false },
        { "90 MB file", [] (const TempHome& h)
          {
              h.folder().createDirectory();
              juce::FileOutputStream out (h.file (confName));
              out << "<VelmoraLabs><editor scale=\"120\"/><!--";
              const juce::String padding = juce::String::repeatedString ("x", 1 << 20);
              for (int i = 0; i < 90; ++i)
                  out << padding;
              out << "--></VelmoraLabs>";
          },
          Bytes::movedAside, false, true },
    };
    // Another user's settings folder (as a root run with that user's HOME meets it) is theirs:
    // neither read as the runner's settings nor changed, not even a lock file of ours made in it.
    if (::geteuid() == 0)
        fixtures.push_back ({ "another user's settings folder", [] (const TempHome& h)
                              {
                                  h.write (confName, ours);
                                  for (const auto& owned : { h.folder(), h.file (confName) })
                                      ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), 65534, 65534), 0);
                              },
                              Bytes::stayInPlace, false, false, true });
    // ...and a damaged file in it is theirs to deal with: it stays where it is, not moved aside.
    if (::geteuid() == 0)
        fixtures.push_back ({ "another user's damaged settings file", [] (const TempHome& h)
                              {
                                  h.write (confName, "\x01\x02 <<not xml");
                                  for (const auto& owned : { h.folder(), h.file (confName) })
                                      ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), 65534, 65534), 0);
                              },
                              Bytes::stayInPlace, false, false, true });

    // The user's own link to another user's file, in a folder every user may write: theirs to
    // change at any moment, so neither read as the user's settings (well-formed or not) nor moved
    // aside or replaced.
    for (const auto* text : { "<VelmoraLabs><editor scale=\"120\"/></VelmoraLabs>", "\x01\x02 <<not xml" })
        if (::geteuid() == 0)
            fixtures.push_back ({ juce::String (text).startsWith ("<") ? "a link to another user's settings file" : "a link to another user's damaged settings file",
                                  [text] (const TempHome& h)
                                  {
                                      const auto shared = h.folder().getParentDirectory().getSiblingFile ("pub");
                                      ASSERT_TRUE (shared.createDirectory());
                                      ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
                                      const auto theirs = shared.getChildFile ("theirs.conf");
                                      ASSERT_TRUE (theirs.replaceWithText (text));
                                      ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
                                      h.folder().createDirectory();
                                      ASSERT_EQ (::symlink (theirs.getFullPathName().toRawUTF8(), h.file (confName).getFullPathName().toRawUTF8()), 0);
                                  },
                                  Bytes::stayInPlace, false, false });

    for (const auto& f : fixtures)
    {
        SCOPED_TRACE (f.name);
        TempHome home;
        f.make (home);
        const auto file = home.file (confName);
        const auto before = bytesOf (file);
        const auto modeBefore = modeOf (file);

        // Built as the product builds an instance: the user presets first, then the processor.
        auto params = testset::make();
        params->loadUserPresetsFromFile (confName);
        TestProcessor p (std::move (params));
        auto& c = p.paramController;

        juce::String scale;
        EXPECT_EQ (c.getSettingsValue ("editor", "scale", {}, scale) && scale == "120", f.keyRead);

        EXPECT_EQ (c.setSettingsValue ("editor", "theme", "dark"), f.savesWork);
        c.selectPreset (11);
        p.setParameterFromEditor (testset::freq, 0.3f);
        EXPECT_EQ (c.saveCurrentPreset(), f.savesWork);
        EXPECT_EQ (c.params->findFreeUserPresetSlot (confName), f.savesWork ? 12 : 11);

        // Still an instance the host can save and restore.
        const auto frequency = p.parameter (testset::freq).getValue();
        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.parameter (testset::freq).setValue (20.0, true);
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (p.parameter (testset::freq).getValue(), frequency, 1.0); // kept as its value text

        const auto aside = home.file (confName + ".unreadable");
        EXPECT_EQ (aside.exists(), f.bytes == Bytes::movedAside);
        switch (f.bytes)
        {
            case Bytes::stayInPlace:
                EXPECT_EQ (bytesOf (file), before);
                EXPECT_EQ (modeOf (file), modeBefore);
                break;
            case Bytes::movedAside:
                EXPECT_EQ (bytesOf (aside), before);
                break;
            case Bytes::throughLink:
                EXPECT_TRUE (file.isSymbolicLink());
                EXPECT_EQ (keyIn (syncedFile (home), "editor", "theme"), "dark");
                EXPECT_EQ (keyIn (syncedFile (home), "editor", "scale"), f.keyRead ? "120" : "<none>");
                break;
            case Bytes::renewed:
                break;
        }

        // What was saved is there for the next instance to read.
        SettingsFile::releaseDocument();
        EXPECT_EQ (keyIn (file, "editor", "theme"), f.savesWork ? "dark" : "<none>");
        auto next = testset::make();
        EXPECT_EQ (next->loadUserPresetsFromFile (confName), f.savesWork ? 1 : 0);

        ::chmod (home.folder().getFullPathName().toRawUTF8(), 0755);
        if (f.othersFolder)
        {
            const std::vector<std::string> made { confName.toStdString() };
            EXPECT_EQ (home.names(), made) << "nothing made in it";
            for (const auto& name : home.names())
                ::lchown (home.file (stringOfBytes (name)).getFullPathName().toRawUTF8(), 0, 0);
            ::chown (home.folder().getFullPathName().toRawUTF8(), 0, 0);
        }
    }
}

TEST (SettingsFolder, AnUnreadableFileIsNeverOverwrittenByLaterMovesAside)
{
    TempHome home;
    home.write (confName, "first damaged");
    home.write (confName + ".unreadable", "kept from before");
    SettingsFile settings (confName);
    EXPECT_TRUE (settings.setValue ("editor", "scale", "100"));

    EXPECT_EQ (home.file (confName + ".unreadable").loadFileAsString(), "kept from before");
    EXPECT_EQ (home.file (confName + ".unreadable-2").loadFileAsString(), "first damaged");
    EXPECT_EQ (keyIn (home.file (confName), "editor", "scale"), "100");
}

// A damaged file that cannot be moved aside is used by nobody: nothing is read from it or written
// to it. The user is told so, once for each version of it, where a file moved aside is told.
TEST (SettingsFolder, ADamagedFileThatCannotBeMovedAsideIsLeftAloneAndTheUserIsToldOnce)
{
    const struct
    {
        const char* name;
        std::function<void (const TempHome&)> make;
    } cases[] = {
        { "read-only file", [] (const TempHome& h) { h.file (confName).setReadOnly (true); } },
        { "read-only folder", [] (const TempHome& h) { ::chmod (h.folder().getFullPathName().toRawUTF8(), 0555); } },
        { "every name beside it taken", [] (const TempHome& h)
          {
              for (int n = 1; n <= 100; ++n)
                  h.write (confName + ".unreadable" + (n > 1 ? "-" + juce::String (n) : juce::String()), "kept " + juce::String (n));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MovedAsideNotice notice;
        while (takeMovedAsideNotice (notice)) // those of earlier tests in this process
            ;
        TempHome home;
        const auto file = home.file (confName);
        home.write (confName, "<Other/>");
        c.make (home);
        const auto asideBefore = countMovedAside (home.folder());

        SettingsFile settings (confName);
        juce::String value;
        EXPECT_FALSE (settings.getValue ("editor", "scale", {}, value));
        EXPECT_FALSE (settings.setValue ("editor", "scale", "100"));
        EXPECT_FALSE (settings.getValue ("editor", "scale", {}, value));
        EXPECT_EQ (file.loadFileAsString(), "<Other/>");
        EXPECT_EQ (countMovedAside (home.folder()), asideBefore);

        ASSERT_TRUE (takeMovedAsideNotice (notice)) << "the user is told";
        EXPECT_EQ (notice.original, file);
        EXPECT_FALSE (notice.wasMovedAside());
        EXPECT_FALSE (takeMovedAsideNotice (notice)) << "once, however often the file is read";

        // Damaged again by another program: that version is told as well.
        const auto mode = modeOf (file);
        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.setPosition (0);
            out.truncate();
            out << "<Other>changed</Other>";
        }
        ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode);
        home.touchLater (confName);
        EXPECT_FALSE (settings.getValue ("editor", "scale", {}, value));
        ASSERT_TRUE (takeMovedAsideNotice (notice));
        EXPECT_FALSE (notice.wasMovedAside());
        EXPECT_FALSE (takeMovedAsideNotice (notice));

        ::chmod (home.folder().getFullPathName().toRawUTF8(), 0755);
    }
}

// Another process holding the settings lock past its limit (stopped while it held it) keeps a
// waiter no longer than that: the write is given up, nothing written, and with nobody told of
// waits the user gets a notice, as of a lock file that cannot be taken. Once the lock is let go,
// writes take it again.
TEST (SettingsFolder, ASettingsLockHeldPastItsLimitIsGivenUpAndNothingIsWritten)
{
    MovedAsideNotice notice;
    while (takeMovedAsideNotice (notice)) // those of earlier tests in this process
        ;
    TempHome home;
    home.write (confName, ours);
    const auto lock = home.file (settingsLockFileName);
    ASSERT_TRUE (lock.create());
    kestrum::test::HeldByAnotherProcess holder (lock.getFullPathName().toStdString());
    ASSERT_TRUE (holder.holding);

    SettingsFile settings (confName);
    EXPECT_FALSE (settings.setValue ("editor", "scale", "100"));
    EXPECT_EQ (home.file (confName).loadFileAsString(), ours);
    ASSERT_TRUE (takeMovedAsideNotice (notice));
    EXPECT_EQ (notice.original, lock);
    EXPECT_EQ (notice.lockRefusal, "was held by another process for more than 10 seconds");
    EXPECT_FALSE (settings.setValue ("editor", "scale", "110")) << "given up again while the hold goes on";
    EXPECT_FALSE (takeMovedAsideNotice (notice)) << "told once";

    EXPECT_TRUE (holder.letGo());
    EXPECT_TRUE (settings.setValue ("editor", "scale", "90"));
    EXPECT_TRUE (home.file (confName).loadFileAsString().contains ("scale=\"90\"")) << home.file (confName).loadFileAsString();
}

// What stands at the settings file's name may be no file at all: it is left as it is, nothing is
// read from it or written to it, and the user is told, once, naming the file and what it is.
TEST (SettingsFolder, SomethingElseThanAFileAtTheNameIsLeftAloneAndTheUserIsToldWhatItIs)
{
    const auto socketAt = [] (const juce::File& file)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName().toStdString();
        ASSERT_LT (path.size(), sizeof (address.sun_path));
        std::copy (path.begin(), path.end(), address.sun_path);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    };
    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* damage;
    } cases[] = {
        { "a pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); },
          "is a pipe, not a regular file" },
        { "a socket", socketAt, "is a socket, not a regular file" },
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }, "is a folder, not a regular file" },
        { "a link to a device", [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); },
          "is a link to a device, not to a regular file" },
        { "a link to a folder", [] (const juce::File& f) { ASSERT_EQ (::symlink (f.getParentDirectory().getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0); },
          "is a link to a folder, not to a regular file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MovedAsideNotice notice;
        while (takeMovedAsideNotice (notice)) // those of earlier tests in this process
            ;
        TempHome home;
        home.folder().createDirectory();
        const auto file = home.file (confName);
        c.make (file);
        const auto kind = kindAt (file);

        SettingsFile settings (confName);
        juce::String value;
        EXPECT_FALSE (settings.getValue ("editor", "scale", {}, value));
        EXPECT_FALSE (settings.setValue ("editor", "scale", "100"));
        auto params = testset::make();
        EXPECT_EQ (params->loadUserPresetsFromFile (confName), 0);
        EXPECT_EQ (kindAt (file), kind) << "left as it is";
        EXPECT_EQ (countMovedAside (home.folder()), 0);

        ASSERT_TRUE (takeMovedAsideNotice (notice)) << "the user is told";
        EXPECT_EQ (notice.original, file);
        EXPECT_FALSE (notice.wasMovedAside());
        EXPECT_FALSE (notice.judged);
        EXPECT_EQ (notice.damage, c.damage);
        EXPECT_FALSE (takeMovedAsideNotice (notice)) << "once, however often it is looked at";
    }
}

// A damaged file is told of with why: what the reader refused, and a limit of the reader by name.
TEST (SettingsFolder, AFileMovedAsideIsToldWithWhyAndALimitByName)
{
    const auto repeated = [] (const juce::String& piece, int times) { return juce::String::repeatedString (piece, times); };
    const struct
    {
        const char* name;
        std::string bytes;
        const char* damage;
    } cases[] = {
        { "past the elements and attributes", ("<VelmoraLabs>" + repeated ("<preset _No_=\"1\"/>", 25000) + "</VelmoraLabs>").toStdString(),
          "holds more than 50,000 elements and attributes, the reader's limit" },
        { "nested too deep", ("<VelmoraLabs>" + nested (16) + "</VelmoraLabs>").toStdString(),
          "nests elements more than 16 levels deep, the reader's limit" },
        { "attributes on one element", [&]
          {
              juce::String element ("<VelmoraLabs><snap");
              for (int i = 0; i < 1001; ++i)
                  element << " a" << i << "=\"1\"";
              return (element + "/></VelmoraLabs>").toStdString();
          }(),
          "holds an element of more than 1,000 attributes, the reader's limit" },
        { "cut off", "<VelmoraLabs><rendering", "is not XML that the reader takes" },
        { "another root", "<Other/>", "is not a settings file: its root element is not VelmoraLabs" },
        { "a NUL", zeroed (1), "is not text: it holds a NUL byte or bytes that are not UTF-8" },
        { "Latin-1", "<VelmoraLabs><editor name=\"caf\xe9\"/></VelmoraLabs>", "is not text: it holds a NUL byte or bytes that are not UTF-8" },
        { "larger than 16 MiB", "<VelmoraLabs><!--" + std::string (16 << 20, 'x') + "--></VelmoraLabs>",
          "is larger than 16 MiB, the most a settings file may hold" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MovedAsideNotice notice;
        while (takeMovedAsideNotice (notice))
            ;
        TempHome home;
        writeBytes (home, confName, c.bytes);
        const auto read = readSettingsXml (home.file (confName));
        EXPECT_TRUE (read.isNew);
        EXPECT_EQ (bytesOf (read.movedTo), c.bytes);
        ASSERT_TRUE (takeMovedAsideNotice (notice));
        EXPECT_TRUE (notice.wasMovedAside());
        EXPECT_TRUE (notice.judged);
        EXPECT_EQ (notice.damage, c.damage);
    }

    // At the limits, the same shapes read: 50,000 names in all, 16 levels.
    TempHome home;
    home.write (confName, "<VelmoraLabs>" + repeated ("<preset _No_=\"1\"/>", 24992) + nested (15) + "</VelmoraLabs>");
    EXPECT_FALSE (readSettingsXml (home.file (confName)).isNew);
}

TEST (SettingsFolder, ARewriteKeepsTheFilesPermissions)
{
    TempHome home;
    home.write (confName, ours);
    ::chmod (home.file (confName).getFullPathName().toRawUTF8(), 0600);
    SettingsFile settings (confName);
    EXPECT_TRUE (settings.setValue ("editor", "scale", "150"));
    EXPECT_EQ (modeOf (home.file (confName)), 0600);
    EXPECT_EQ (keyIn (home.file (confName), "editor", "scale"), "150");
}

// A process killed between writing its temporary file and renaming it leaves the file behind. A
// write removes those of the file it wrote that no writer holds, whatever process has the id in
// their names now, and never one a writer still holds: in this process, in another, or in a
// container sharing the folder. Nothing else in the folder is its to remove: another file's
// temporary files go with that file's next write, and another program's names stay. A file
// written through a link has its temporary files beside the target, named after the target.
TEST (SettingsFolder, AWriteRemovesOnlyItsFilesTemporaryFilesThatNoWriterHolds)
{
    const auto deadPid = juce::String ([]
    {
        const auto child = ::fork();
        if (child == 0)
            ::_exit (0);
        ::waitpid (child, nullptr, 0);
        return (int) child;
    }());

    enum class Kind
    {
        file,
        folder,
        heldByAnotherProcess,
        heldByThisProcess
    };
    struct Case
    {
        juce::String name;
        Kind kind;
        bool removed;
    };
    const auto casesFor = [&deadPid] (const juce::String& written)
    {
        const auto tmp = "." + written + ".tmp-";
        return std::vector<Case> {
            { tmp + deadPid + "-1f2e3d4c5b6a7980", Kind::file, true },
            { tmp + juce::String ((int) ::getppid()) + "-88", Kind::file, true }, // the id is another process's now
            { tmp + "1a2b3c", Kind::file, true },                                 // an earlier build's
            { tmp + deadPid + "-99", Kind::heldByAnotherProcess, false },
            { tmp + juce::String ((int) ::getpid()) + "-77", Kind::heldByThisProcess, false },
            { tmp + deadPid + "-abc", Kind::folder, false },
            { tmp + "backup", Kind::file, false },
            { tmp + deadPid + "-", Kind::file, false },
            { tmp + "-1f", Kind::file, false },
            { tmp + deadPid + "-1F", Kind::file, false },
            { tmp + deadPid + "-1f2e3d4c5b6a79801", Kind::file, false },
            { tmp + "1234567890-1f", Kind::file, false },
            { tmp + deadPid + "-1f.bak", Kind::file, false },
            { tmp, Kind::file, false },
            { written + ".tmp-" + deadPid + "-1f", Kind::file, false },           // not hidden
            { "." + written.toUpperCase() + ".tmp-" + deadPid + "-1f", Kind::file, false },
            { ".global.conf.tmp-" + deadPid + "-0a", Kind::file, false },         // goes with global.conf's write
            { ".global.conf.tmp-1a2b", Kind::file, false },
            { ".notes.txt.tmp-" + deadPid + "-cafe", Kind::file, false },         // another program's
            { "notes.tmp-cafe", Kind::file, false },
            { ".photos.tmp-2024", Kind::folder, false },
        };
    };

    struct Where
    {
        const char* name;
        bool throughLink;
        const char* targetName; // of the file written
    };
    for (const auto& where : { Where { "in the settings folder", false, "VLM Kestrum.conf" },
                               Where { "through a link, beside its target", true, "kestrum.xml" } })
    {
        SCOPED_TRACE (where.name);
        TempHome home;
        const auto target = where.throughLink ? home.folder().getSiblingFile ("Synced").getChildFile (where.targetName)
                                              : home.file (confName);
        if (where.throughLink)
            linkTo (home, target);
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (target.replaceWithText (ours));
        const auto folder = target.getParentDirectory();

        // The target's folder gets every case named after the target; the settings folder, which
        // the link lies in, those named after the link, none of which are the write's.
        std::vector<std::pair<juce::File, Case>> made;
        for (const auto& c : casesFor (where.targetName))
            made.push_back ({ folder.getChildFile (c.name), c });
        if (where.throughLink)
            for (auto c : casesFor (confName))
                made.push_back ({ home.folder().getChildFile (c.name), (c.removed = false, c) });

        std::vector<std::unique_ptr<kestrum::test::HeldByAnotherProcess>> otherWriters;
        std::vector<int> ownHolds;
        for (const auto& [file, c] : made)
        {
            if (c.kind == Kind::folder)
            {
                ASSERT_TRUE (file.createDirectory()) << c.name;
                file.getChildFile ("kept.txt").replaceWithText ("kept");
                continue;
            }
            ASSERT_TRUE (file.replaceWithText ("<VelmoraLabs/>")) << c.name;
            if (c.kind == Kind::heldByAnotherProcess)
            {
                otherWriters.push_back (std::make_unique<kestrum::test::HeldByAnotherProcess> (file.getFullPathName().toStdString()));
                ASSERT_TRUE (otherWriters.back()->holding) << c.name;
            }
            else if (c.kind == Kind::heldByThisProcess)
            {
                ownHolds.push_back (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC));
                ASSERT_TRUE (holdNewFile (ownHolds.back())) << c.name; // another thread's write under way
            }
        }

        SettingsFile settings (confName);
        EXPECT_TRUE (settings.setValue ("editor", "scale", "150"));
        EXPECT_EQ (keyIn (target, "editor", "scale"), "150");
        for (const auto& [file, c] : made)
        {
            EXPECT_EQ (! file.exists(), c.removed) << file.getFullPathName();
            if (c.kind == Kind::folder)
            {
                EXPECT_EQ (file.getChildFile ("kept.txt").loadFileAsString(), "kept") << file.getFullPathName();
            }
        }

        // Let go of, the held ones of the file written are leftovers as well.
        for (auto& writer : otherWriters)
            EXPECT_TRUE (writer->letGo());
        for (const auto fd : ownHolds)
            ::close (fd);
        EXPECT_TRUE (settings.setValue ("editor", "scale", "125"));
        for (const auto& [file, c] : made)
        {
            const bool ofTheWrite = file.getParentDirectory() == folder && c.name.startsWith ("." + juce::String (where.targetName));
            const bool leftOver = c.removed || (ofTheWrite && (c.kind == Kind::heldByAnotherProcess || c.kind == Kind::heldByThisProcess));
            EXPECT_EQ (! file.exists(), leftOver) << file.getFullPathName();
        }
    }
}

// A path to write is followed by the rule of a written file: another user's link leads no write,
// even in a folder of that user's where the rule of a read would follow it; the runner's and
// root's links lead where they say.
TEST (SettingsFolder, APathToWriteFollowsOnlyTheRunnersAndRootsLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to plant another user's link";
    constexpr uid_t nobody = 65534;
    const auto root = juce::File::createTempFile ("written-links");
    ASSERT_TRUE (root.createDirectory());
    const auto at = pathBytes (root);
    const auto theirs = at + "/theirs";
    ASSERT_EQ (::mkdir (theirs.c_str(), 0755), 0);
    ASSERT_EQ (::chown (theirs.c_str(), nobody, nobody), 0);
    ASSERT_TRUE (root.getChildFile ("target.conf").replaceWithText ("mine"));
    ASSERT_EQ (::symlink ((at + "/target.conf").c_str(), (theirs + "/their.conf").c_str()), 0);
    ASSERT_EQ (::lchown ((theirs + "/their.conf").c_str(), nobody, nobody), 0);
    ASSERT_EQ (::symlink ((at + "/target.conf").c_str(), (theirs + "/root's.conf").c_str()), 0);

    juce::String why;
    RefusedLink refused;
    EXPECT_EQ (followLinksToWrite (juce::File (theirs + "/their.conf"), &why, &refused), juce::File());
    EXPECT_EQ (refused.why, RefusedLink::anotherUsersToWrite);
    EXPECT_EQ (refused.owner, nobody);
    EXPECT_TRUE (why.contains ("belongs to user 'nobody'")) << why;
    EXPECT_EQ (followLinksToWrite (juce::File (theirs + "/root's.conf")), root.getChildFile ("target.conf"));

    ASSERT_EQ (::lchown ((theirs + "/their.conf").c_str(), 0, 0), 0);
    ASSERT_EQ (::chown (theirs.c_str(), 0, 0), 0);
    removeTestTree (root);
}

// A settings folder that someone besides the user and root may change (its bits, a group with
// another member, its ACL; a folder on the way others may write or that is another user's) is
// judged as OpenSSH judges a key file: refused whole, named with who may change it and what to
// change. Nothing of it is read as the user's settings, moved aside or written: another user's
// damaged settings file and well-formed "global.conf" in it stay as they were, unread. A folder on
// the way with the sticky bit of root's (as /tmp) lets nobody else rename what is the user's in
// it, and passes.
TEST (SettingsFolder, AFolderOthersMayChangeIsRefusedWholeWithWhatToChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone gives folders and files to another user";
    constexpr uid_t nobody = 65534;
    const auto setAcl = [] (const juce::File& folder, const char* text) {
        acl_t acl = ::acl_from_text (text);
        ASSERT_NE (acl, nullptr);
        EXPECT_EQ (::acl_set_file (folder.getFullPathName().toRawUTF8(), ACL_TYPE_ACCESS, acl), 0);
        ::acl_free (acl);
    };
    const auto mode = [] (const juce::File& folder, mode_t bits) { ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), bits), 0); };
    const auto owner = [] (const juce::File& folder, uid_t user, gid_t group) { ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), user, group), 0); };
    const struct
    {
        const char* what;
        std::function<void (const juce::File& settings, const juce::File& above)> share;
        bool inside;      ///< another user may put files in the settings folder itself
        const char* told; ///< in the refusal, after the folder's path; nullptr: the folder is used
        const char* mend;
    } rows[] = {
        { "every user may write it", [&] (const juce::File& s, const juce::File&) { mode (s, 0777); }, true,
          ", the settings folder, may be written by every user", "(chmod go-w " },
        { "every user may write it, with the sticky bit", [&] (const juce::File& s, const juce::File&) { mode (s, 01777); }, true,
          ", the settings folder, may be written by every user", "(chmod go-w " },
        { "a named user's ACL entry", [&] (const juce::File& s, const juce::File&) { setAcl (s, "u::rwx,g::r-x,o::r-x,u:nobody:rwx,m::rwx"); },
          true, ", the settings folder, may be written by user 'nobody' by its ACL", "(setfacl -b " },
        { "its group, which has another member", [&] (const juce::File& s, const juce::File&) { owner (s, 0, nobody); mode (s, 0775); }, true,
          ", the settings folder, may be written by group 'nogroup'", "(chmod go-w " },
        { "the folder above it every user may write", [&] (const juce::File&, const juce::File& a) { mode (a, 0777); }, false,
          ", on the way to the settings folder, may be written by every user", "(chmod go-w " },
        { "the folder above it another user's", [&] (const juce::File&, const juce::File& a) { owner (a, nobody, nobody); }, false,
          ", on the way to the settings folder, belongs to user 'nobody'", "(set XDG_CONFIG_HOME)" },
        { "not made yet, in a folder every user may write", [&] (const juce::File& s, const juce::File& a) { removeTestTree (s); mode (a, 0777); },
          false, ", on the way to the settings folder, may be written by every user", "(chmod go-w " },
        { "the folder above it root's with the sticky bit, as /tmp", [&] (const juce::File&, const juce::File& a) { mode (a, 01777); }, false,
          nullptr, nullptr },
        { "only its owner may write it", [&] (const juce::File& s, const juce::File&) { mode (s, 0700); }, false, nullptr, nullptr },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        MovedAsideNotice notice;
        while (takeMovedAsideNotice (notice)) // those of earlier tests in this process
            ;
        TempHome home;
        const auto settings = home.folder(), above = settings.getParentDirectory();
        home.write (confName, ours);
        row.share (settings, above);
        const auto refused = row.told != nullptr;
        // What another user put in it: a settings file that does not parse, and preferences.
        if (row.inside)
        {
            home.write (confName, "\x01\x02 <<not xml");
            home.write ("global.conf", "<VelmoraLabs><PARAM id=\"sliderMode\" value=\"1\"/></VelmoraLabs>");
            for (const auto* name : { "VLM Kestrum.conf", "global.conf" })
                owner (home.file (name), nobody, nobody);
        }
        const auto before = bytesOf (home.file (confName));

        auto params = testset::make();
        params->loadUserPresetsFromFile (confName);
        TestProcessor p (std::move (params));
        auto& c = p.paramController;
        juce::String scale;
        EXPECT_EQ (c.getSettingsValue ("editor", "scale", {}, scale) && scale == "120", ! refused);
        EXPECT_EQ (c.setSettingsValue ("editor", "theme", "dark"), ! refused);
        if (! refused)
        {
            EXPECT_EQ (makerDataFolderFault(), juce::String());
            continue;
        }
        EXPECT_EQ (getMakerDataFolder ({}), juce::String());
        EXPECT_EQ (bytesOf (home.file (confName)), before) << "read, moved or written";
        EXPECT_EQ (countMovedAside (settings), settings.isDirectory() ? 0 : -1);
        const auto fault = makerDataFolderFault();
        EXPECT_TRUE (fault.contains (row.told) && fault.contains (row.mend)) << fault;
        ASSERT_TRUE (takeMovedAsideNotice (notice)) << "the user is told";
        EXPECT_EQ (notice.original, juce::File());
        EXPECT_EQ (notice.lockRefusal, fault);
        owner (above, 0, 0);
        mode (above, 0755);
    }
}
