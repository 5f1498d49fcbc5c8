// What an export writes comes back through an import as it was, and the modes a package brings.
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/editor/localdata/LocalDataPackage.h"
#include "LocalDataTestPlace.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace localdatatest;
using Contents = std::map<juce::String, juce::String>;

namespace
{
/** A file, folder or link as the tree of a folder shows it. */
struct Node
{
    char kind = '?';   ///< 'f' file, 'd' folder, 'l' link, 'o' anything else
    mode_t mode = 0;   ///< the permission bits
    std::string bytes; ///< a file's contents, a link's target

    bool operator== (const Node& other) const { return kind == other.kind && mode == other.mode && bytes == other.bytes; }
};

void PrintTo (const Node& node, std::ostream* out)
{
    *out << node.kind << " " << std::oct << node.mode << std::dec << " \"" << node.bytes.substr (0, 40) << "\"";
}

using Tree = std::map<std::string, Node>;

void addTree (const std::string& folder, const std::string& prefix, Tree& tree)
{
    std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folder.c_str()), ::closedir);
    ASSERT_NE (dir, nullptr) << folder;
    while (auto* entry = ::readdir (dir.get()))
    {
        const std::string name (entry->d_name);
        if (name == "." || name == "..")
            continue;
        const auto path = folder + "/" + name;
        struct stat info;
        ASSERT_EQ (::lstat (path.c_str(), &info), 0) << path;
        Node node;
        node.mode = info.st_mode & 07777;
        if (S_ISREG (info.st_mode))
        {
            node.kind = 'f';
            std::ifstream in (path, std::ios::binary);
            node.bytes.assign (std::istreambuf_iterator<char> (in), {});
        }
        else if (S_ISDIR (info.st_mode))
        {
            node.kind = 'd';
            addTree (path, prefix + name + "/", tree);
        }
        else if (S_ISLNK (info.st_mode))
        {
            node.kind = 'l';
            char target[4096];
            const auto n = ::readlink (path.c_str(), target, sizeof (target));
            node.bytes.assign (target, (size_t) juce::jmax ((ssize_t) 0, n));
            node.mode = 0;
        }
        else
        {
            node.kind = 'o';
        }
        tree[prefix + name] = node;
    }
}

/** Every file, folder and link below folder by its path's bytes, and the folder itself as ".". */
Tree treeOf (const juce::File& folder)
{
    Tree tree;
    struct stat info;
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) == 0)
        tree["."] = Node { 'd', (mode_t) (info.st_mode & 07777), {} };
    addTree (folder.getFullPathName().toStdString(), {}, tree);
    return tree;
}

/** count empty files in a folder "data". */
void makeManyFiles (const std::string& settings, int count)
{
    makeFolder (settings + "/data");
    for (int i = 0; i < count; ++i)
    {
        const int fd = ::open ((settings + "/data/f" + std::to_string (i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
}

/** A path of a folder inside levels nested folders. */
std::string nestedFolder (int levels)
{
    std::string path = "d";
    for (int i = 1; i < levels; ++i)
        path += "/d";
    return path;
}

} // namespace

// What an export writes comes back as it was: its files byte for byte, its folders, empty ones
// too, and every permission bit, the settings folder's own included. Damaged files moved aside
// and a write's leftover are data, an empty settings file is one its readers start afresh,
// folders as deep as the cap are the user's own, and settings and help files their readers would
// not take (a help file with a syntax error, a settings file no product has opened yet) are
// installed as they stand and named. What a package cannot hold as it is, the export names; where
// the folder breaks a cap the import keeps, the export writes nothing.
TEST (LocalDataImport, WhatAnExportWritesImportsAsItWas)
{
    struct Case
    {
        const char* what;
        Contents files;
        std::function<void (const std::string& settings)> make = {}; ///< the rest of the folder
        juce::StringArray damaged = {};
        /** What the export names: the lists of ExportResult one after the other. */
        juce::StringArray named = {};
        /** How the folder that comes back differs from the one exported, where it may. */
        std::function<void (Tree&)> comesBack = {};
        ExportOutcome refused = ExportOutcome::exported;
        juce::String entry = {}; ///< the entry a refusal names
    };
    const auto global = settingsText ("global");
    const Case cases[] = {
        { "readable files",
          { { "global.conf", global },
            { "VLM Kestrum.conf", settingsText ("product") },
            { "Other.conf", "" },
            { "VLM Kestrum.conf.unreadable", "<VelmoraLabs" },
            { ".VLM Kestrum.conf.tmp-draft", "<Velmo" }, // no write's temporary (those are left out)
            { "VLM Kestrum_help.json", "{ \"texts\": { \"gain\": \"Gain\" } }" },
            { nestedName (maxLocalDataDepth), "deep" } } },
        { "a broken help file and a damaged settings file nobody opened",
          { { "global.conf", global },
            { "VLM Kestrum.conf", settingsText ("product") },
            { "VLM Kestrum_help.json", "{ \"help\": { \"gain\": { \"title\": \"Gain\" } }" },
            { "Other Product.conf", "<VelmoraLabs><presets>" },
            { "more/Third.conf", "  \r\n" } },
          {},
          { "Other Product.conf", "VLM Kestrum_help.json", "more/Third.conf" } },
        { "a damaged global.conf", { { "global.conf", "<VelmoraLabs" } }, {}, { "global.conf" } },
        // Names a path would take for a home folder's, were they read as paths.
        { "names beginning with a tilde",
          { { "global.conf", global }, { "~my notes.txt", "notes" }, { "sub/~/x.txt", "x" }, { "~", "t" } } },
        { "empty folders, one as deep as the cap",
          { { "global.conf", global } },
          [] (const std::string& s) {
              makeFolder (s + "/Presets");
              makeFolder (s + "/a/b/c");
              makeFolder (s + "/" + nestedFolder (maxLocalDataDepth));
          } },
        { "private settings and a read-only file",
          { { "global.conf", global } },
          [] (const std::string& s) {
              ASSERT_EQ (::chmod (s.c_str(), 0700), 0);
              makeFolder (s + "/private", 0700);
              makeFile (s + "/private/VLM Kestrum.conf", settingsText ("mine").toStdString(), 0600);
              makeFile (s + "/private/keys.txt", "k", 0600);
              makeFile (s + "/read-only.conf", settingsText ("fixed").toStdString(), 0444);
              makeFile (s + "/group.txt", "g", 0640);
              makeFolder (s + "/shared", 0750);
              makeFile (s + "/shared/run.sh", "#!/bin/sh", 0755);
          } },
        // "\" is a character of a name here, as any other.
        { "backslashes in names",
          { { "global.conf", global }, { "a\\b", "one file" }, { "a/b", "a folder's file" }, { "..\\notes.txt", "notes" },
            { "\\", "a backslash" }, { "c\\d\\", "trailing" } } },
        { "a path as long as the cap", { { "global.conf", global }, { pathOfLength (maxLocalDataPathBytes), "long" } } },
        { "what a package cannot hold as it is",
          { { "global.conf", global } },
          [] (const std::string& s) {
              ASSERT_EQ (::symlink ("nowhere", (s + "/gone.conf").c_str()), 0);
              ASSERT_EQ (::symlink (".", (s + "/here").c_str()), 0);
              makeFile (s + "/caf\xe9.txt", "latin-1 name");
              makeFile (s + "/old\xff/inside.txt", "in a folder of such a name");
              ASSERT_EQ (::mkfifo ((s + "/pipe").c_str(), 0600), 0);
          },
          {},
          { "gone.conf", "here", stringOfBytes ("caf\xe9.txt"), stringOfBytes ("old\xff"), "pipe" },
          [] (Tree& t) {
              for (const char* leftOut : { "gone.conf", "here", "caf\xe9.txt", "old\xff", "old\xff/inside.txt", "pipe" })
                  t.erase (leftOut);
          } },
        { "links go in as what they lead to",
          { { "global.conf", global } },
          [] (const std::string& s) {
              const auto outside = s + "/../outside";
              makeFile (outside + "/file.txt", "linked file", 0640);
              ASSERT_EQ (::chmod (outside.c_str(), 0750), 0);
              makeFile (outside + "/folder/inner.txt", "in the linked folder");
              ASSERT_EQ (::symlink ((outside + "/file.txt").c_str(), (s + "/linked.txt").c_str()), 0);
              ASSERT_EQ (::symlink ("../outside/folder", (s + "/linked folder").c_str()), 0);
          },
          {},
          { "linked folder", "linked.txt" },
          [] (Tree& t) {
              t["linked.txt"] = Node { 'f', 0640, "linked file" };
              t["linked folder"] = Node { 'd', 0755, {} };
              t["linked folder/inner.txt"] = Node { 'f', 0644, "in the linked folder" };
          } },
        { "as many files and folders as the cap",
          { { "global.conf", global } },
          [] (const std::string& s) { makeManyFiles (s, maxLocalDataEntries - 2); } },
        // Caps the import keeps: a package past one could never be brought back.
        { "more files and folders than the cap",
          { { "global.conf", global } },
          [] (const std::string& s) { makeManyFiles (s, maxLocalDataEntries - 1); },
          {}, {}, {}, ExportOutcome::tooManyEntries },
        { "a folder deeper than the cap",
          { { "global.conf", global } },
          [] (const std::string& s) { makeFolder (s + "/" + nestedFolder (maxLocalDataDepth + 1)); },
          {}, {}, {}, ExportOutcome::tooDeep, nestedFolder (maxLocalDataDepth + 1) },
        { "a path longer than the cap",
          { { "global.conf", global }, { pathOfLength (maxLocalDataPathBytes + 1), "long" } },
          {}, {}, {}, {}, ExportOutcome::pathTooLong, pathOfLength (maxLocalDataPathBytes + 1) },
        { "more bytes than the cap",
          { { "global.conf", global } },
          [] (const std::string& s) {
              makeFile (s + "/big.bin", "");
              ASSERT_EQ (::truncate ((s + "/big.bin").c_str(), maxLocalDataBytes), 0);
          },
          {}, {}, {}, ExportOutcome::tooLarge },
    };
    // In the home folder, where a name beginning with a tilde would lead.
    const auto homeFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x.txt");
    const auto homeFileWasThere = homeFile.existsAsFile();
    const auto homeFileText = homeFile.loadFileAsString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        const auto settings = place.folders.settings.getFullPathName().toStdString();
        makeFolder (settings);
        for (const auto& [path, text] : c.files)
            makeFile (settings + "/" + path.toStdString(), text.toStdString());
        if (c.make)
            c.make (settings);
        auto expected = treeOf (place.folders.settings);
        if (c.comesBack)
            c.comesBack (expected);

        // An earlier package at the destination is replaced only by a whole one.
        const auto zipFile = place.root.getChildFile ("out/backup.zip");
        place.write (zipFile.getParentDirectory(), zipFile.getFileName(), "the package before");
        const auto agreed = agreedToReplace (zipFile);
        const auto exported = exportLocalDataPackage (place.folders, zipFile, &agreed);
        if (c.refused != ExportOutcome::exported)
        {
            EXPECT_EQ (exported.outcome, c.refused);
            EXPECT_EQ (exported.entry, c.entry);
            EXPECT_EQ (Place::contents (zipFile.getParentDirectory()), (Contents { { "backup.zip", "the package before" } }));
            continue;
        }
        ASSERT_EQ (exported.outcome, ExportOutcome::exported);
        juce::StringArray named;
        for (const auto* list : { &exported.danglingLinks, &exported.loopingLinks, &exported.changedNames, &exported.otherKinds,
                                  &exported.followedLinks })
            named.addArray (*list);
        EXPECT_EQ (named, c.named);

        // The folder changes, modes too, before the package is brought back.
        place.write (place.folders.settings, "global.conf", settingsText ("changed"));
        place.write (place.folders.settings, "added later.txt", "x");
        ASSERT_EQ (::chmod (settings.c_str(), 0755), 0);
        const auto result = importLocalDataPackage (place.folders, zipFile);
        ASSERT_EQ (result.outcome, ImportOutcome::imported);
        EXPECT_EQ (treeOf (place.folders.settings), expected);
        auto damaged = result.damaged;
        damaged.sort (false);
        EXPECT_EQ (damaged, c.damaged);

        EXPECT_EQ (Place::contents (place.folders.backup).count ("added later.txt"), 1u);

        // Again, so that the backup copies what the first import brought.
        removeTree (place.folders.backup);
        ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
        EXPECT_EQ (treeOf (place.folders.settings), expected);
        EXPECT_EQ (Place::contents (place.folders.backup), Place::contents (place.folders.settings));
    }
    EXPECT_EQ (homeFile.existsAsFile(), homeFileWasThere);
    EXPECT_EQ (homeFile.loadFileAsString(), homeFileText);

    // A settings file a crash left starting with a NUL byte comes back with every byte.
    Place place;
    place.write (place.folders.settings, "global.conf", settingsText ("global"));
    const char nulLed[] = "\0<VelmoraLabs/>";
    place.folders.settings.getChildFile ("VLM Kestrum.conf").replaceWithData (nulLed, sizeof (nulLed) - 1);
    const auto zipFile = place.root.getChildFile ("out.zip");
    ASSERT_EQ (exportLocalDataPackage (place.folders, zipFile).outcome, ExportOutcome::exported);
    place.folders.settings.getChildFile ("VLM Kestrum.conf").deleteFile();
    const auto result = importLocalDataPackage (place.folders, zipFile);
    ASSERT_EQ (result.outcome, ImportOutcome::imported);
    EXPECT_EQ (result.damaged, juce::StringArray ("VLM Kestrum.conf"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (place.folders.settings.getChildFile ("VLM Kestrum.conf").loadFileAsData (bytes));
    EXPECT_EQ (bytes, juce::MemoryBlock (nulLed, sizeof (nulLed) - 1));
}

// Packages of earlier builds hold no modes: what they bring gets the modes of new files and
// folders. A mode from outside brings its permission bits only, never a set-id or sticky bit and
// never the group's or others' writing (no other user may change the settings), and never takes
// the owner's reading.
TEST (LocalDataImport, APackageWithoutModesGetsNewOnesAndOneWithModesOnlyItsPermissionBits)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"),
                                  { { "global.conf", settingsText ("new") }, { "sub/x.txt", "x" }, { "empty/", "" }, { "tool.sh", "t" } });
    ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
    const auto mask = currentUmask();
    const auto file = Node { 'f', (mode_t) (0644 & ~mask), {} }, folder = Node { 'd', (mode_t) (0777 & ~mask), {} };
    const auto withBytes = [] (Node n, std::string bytes) {
        n.bytes = std::move (bytes);
        return n;
    };
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { ".", folder },
                                                         { "global.conf", withBytes (file, settingsText ("new").toStdString()) },
                                                         { "sub", folder },
                                                         { "sub/x.txt", withBytes (file, "x") },
                                                         { "empty", folder },
                                                         { "tool.sh", withBytes (file, "t") } }));

    // The settings can always be read: the owner reads every file and enters every folder.
    setAttributes (zipFile, "tool.sh", (juce::uint32) (S_IFREG | S_ISUID | S_ISGID | 0755) << 16);
    setAttributes (zipFile, "empty/", ((juce::uint32) (S_IFDIR | S_ISVTX | 0777) << 16) | 0x10);
    setAttributes (zipFile, "sub/x.txt", (juce::uint32) S_IFREG << 16);
    setAttributes (zipFile, "global.conf", 0200u << 16); // permission bits alone, as some writers give
    ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
    const auto tree = treeOf (place.folders.settings);
    EXPECT_EQ (tree.at ("tool.sh").mode, 0755u);
    EXPECT_EQ (tree.at ("empty").mode, 0755u);
    EXPECT_EQ (tree.at ("sub/x.txt").mode, 0400u);
    EXPECT_EQ (tree.at ("global.conf").mode, 0600u);

    // A settings folder and files open to everyone's writing come back open to the owner's only.
    const auto open = makeZip (place.root.getChildFile ("open.zip"),
                               { { "./", "" }, { "global.conf", settingsText ("open") }, { "shared/", "" }, { "shared/notes.txt", "n" } });
    setAttributes (open, "./", ((juce::uint32) (S_IFDIR | 0777) << 16) | 0x10);
    setAttributes (open, "global.conf", (juce::uint32) (S_IFREG | 0666) << 16);
    setAttributes (open, "shared/", ((juce::uint32) (S_IFDIR | 0775) << 16) | 0x10);
    setAttributes (open, "shared/notes.txt", (juce::uint32) (S_IFREG | 0662) << 16);
    ASSERT_EQ (importLocalDataPackage (place.folders, open).outcome, ImportOutcome::imported);
    const auto opened = treeOf (place.folders.settings);
    EXPECT_EQ (opened.at (".").mode, 0755u);
    EXPECT_EQ (opened.at ("global.conf").mode, 0644u);
    EXPECT_EQ (opened.at ("shared").mode, 0755u);
    EXPECT_EQ (opened.at ("shared/notes.txt").mode, 0640u);

    // The settings folder itself stays one its owner may write, whatever "./" gives it: settings
    // are saved there, and the settings lock is made in it.
    const struct
    {
        mode_t given, got;
    } folderModes[] = { { 0000, 0700 }, { 0500, 0700 }, { 0550, 0750 }, { 0755, 0755 } };
    for (const auto& m : folderModes)
    {
        setAttributes (open, "./", ((juce::uint32) (S_IFDIR | m.given) << 16) | 0x10);
        ASSERT_EQ (importLocalDataPackage (place.folders, open).outcome, ImportOutcome::imported);
        EXPECT_EQ (treeOf (place.folders.settings).at (".").mode, m.got) << std::oct << m.given;
    }

    // An entry without a mode is no more open than what it replaces: "./" keeps the settings
    // folder's mode, a file its own, and what is new gets a new one's, without the group's and
    // others' writing even where the umask would give it.
    const auto settings = place.folders.settings.getFullPathName().toStdString();
    ASSERT_EQ (::chmod (settings.c_str(), 0700), 0);
    makeFile (settings + "/private.txt", "p", 0600);
    makeFolder (settings + "/closed", 0700);
    // A folder the package names only through its files (as `zip -D` packs) carries no mode either.
    makeFolder (settings + "/keys", 0700);
    makeFile (settings + "/keys/keys.txt", "k", 0600);
    const auto modeless = makeZip (place.root.getChildFile ("modeless.zip"), { { "./", "" },
                                                                                { "global.conf", settingsText ("modeless") },
                                                                                { "private.txt", "p2" },
                                                                                { "closed/", "" },
                                                                                { "keys/keys.txt", "k2" },
                                                                                { "new/", "" },
                                                                                { "fresh/f.txt", "f" },
                                                                                { "new.txt", "n" } });
    const auto saved = ::umask (0);
    const auto outcome = importLocalDataPackage (place.folders, modeless).outcome;
    ::umask (saved);
    ASSERT_EQ (outcome, ImportOutcome::imported);
    const auto kept = treeOf (place.folders.settings);
    EXPECT_EQ (kept.at (".").mode, 0700u);
    EXPECT_EQ (kept.at ("private.txt").mode, 0600u);
    EXPECT_EQ (kept.at ("closed").mode, 0700u);
    EXPECT_EQ (kept.at ("keys").mode, 0700u);
    EXPECT_EQ (kept.at ("keys/keys.txt").mode, 0600u);
    EXPECT_EQ (kept.at ("new").mode, 0755u);
    EXPECT_EQ (kept.at ("fresh").mode, 0755u);
    EXPECT_EQ (kept.at ("new.txt").mode, 0644u);
}
