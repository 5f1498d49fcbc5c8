#pragma once
// What the local-data tests share: a settings folder with its siblings in a temporary place of its
// own, the listing of a folder through the system's names (JUCE's listing writes past a buffer on
// a name that is not UTF-8), packages as JUCE's writer makes them, and running a step as an
// ordinary user.
#include "framework/core/settings/SettingsFolder.h"
#include "framework/editor/localdata/LocalDataEntryRule.h"
#include "framework/editor/localdata/LocalDataPackage.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <grp.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include "support/TestTree.h"

namespace localdatatest
{
/** Calls visit with every entry below folder (links not followed), by its path relative to folder
    ("/" between names; a name that is not UTF-8 as carriedName carries it) and the bytes of its
    full path, before what a folder holds. */
inline void forEachBelow (const std::string& folder,
                          const std::function<void (const juce::String& path, const std::string& bytes, const struct stat&)>& visit,
                          const juce::String& prefix = {})
{
    Descriptor fd (openFolder (folder, FolderUse::listNames, LinkRule::read));
    std::vector<std::string> names;
    if (fd.fd < 0 || ! namesInFolder (fd.fd, names))
        return;
    for (const auto& name : names)
    {
        const auto text = prefix + carriedName (name);
        const auto bytes = folder + "/" + name;
        struct stat info;
        if (::fstatat (fd.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        visit (text, bytes, info);
        if (S_ISDIR (info.st_mode))
            forEachBelow (bytes, visit, text + "/");
    }
}

inline void forEachBelow (const juce::File& folder,
                          const std::function<void (const juce::String& path, const std::string& bytes, const struct stat&)>& visit)
{
    forEachBelow (pathBytes (folder), visit);
}

/** A file's bytes, read by the bytes of its path. */
inline std::string bytesOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

/** The names directly in folder, as text. */
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    Descriptor fd (openFolder (pathBytes (folder), FolderUse::listNames, LinkRule::read));
    std::vector<std::string> bytes;
    if (fd.fd >= 0 && namesInFolder (fd.fd, bytes))
        for (const auto& name : bytes)
            names.add (juce::String::fromUTF8 (name.data(), (int) name.size()));
    return names;
}

/** A settings folder with its siblings in a temporary place of its own, removed after. */
struct Place
{
    explicit Place (const char* prefix = "localdata")
    {
        root = juce::File::createTempFile (prefix);
        root.createDirectory();
        folders = LocalDataFolders::forSettingsFolder (root.getChildFile ("Velmora Labs"));
    }
    ~Place()
    {
        // What a test planted as another user is its own to remove.
        if (::geteuid() == 0)
            forEachBelow (pathBytes (root), [] (const juce::String&, const std::string& bytes, const struct stat&) {
                [[maybe_unused]] const auto ignored = ::lchown (bytes.c_str(), 0, 0);
            });
        removeTestTree (root);
    }

    void write (const juce::File& folder, const juce::String& path, const juce::String& text) const
    {
        const auto file = childOf (folder, path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    /** Every file below folder, by relative path, with its text (a package of a megabyte or
        more with its size; a pipe or another special file, which a backup keeps, by its kind). */
    static std::map<juce::String, juce::String> contents (const juce::File& folder)
    {
        std::map<juce::String, juce::String> result;
        forEachBelow (folder, [&result] (const juce::String& path, const std::string& bytes, const struct stat& info) {
            if (S_ISDIR (info.st_mode))
                return;
            struct stat followed;
            const bool regular = ::stat (bytes.c_str(), &followed) == 0 && S_ISREG (followed.st_mode);
            if (! regular)
                result[path] = "not a regular file";
            else if (followed.st_size >= 1024 * 1024)
                result[path] = "size " + juce::String ((juce::int64) followed.st_size);
            else
            {
                const auto text = bytesOf (bytes);
                result[path] = juce::String::fromUTF8 (text.data(), (int) text.size());
            }
        });
        return result;
    }

    juce::File root;
    LocalDataFolders folders;
};

/** A zip of name/text entries as juce::ZipFile::Builder writes it. */
/** What stands at file now (itself, a link as the link), as an export is told the user agreed to
    replace it. */
inline struct stat agreedToReplace (const juce::File& file)
{
    struct stat info {};
    EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info;
}

inline juce::File makeZip (const juce::File& zipFile, const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                          juce::Time::getCurrentTime());
    zipFile.deleteFile();
    juce::FileOutputStream out (zipFile);
    builder.writeToStream (out, nullptr);
    return zipFile;
}

/** The user and group "nobody". */
constexpr uid_t nobody = 65534;

/** Runs step in a child process as the ordinary user nobody (root passes every permission, so
    what an ordinary user meets is tried so): its exit status, or -1 when this process cannot
    become another user (it is not root). What step needs must be reachable by nobody. */
inline int runAsNobody (const std::function<int()>& step)
{
    if (::geteuid() != 0)
        return -1;
    const auto child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit (::setgroups (0, nullptr) == 0 && ::setgid (nobody) == 0 && ::setuid (nobody) == 0 ? step() : 125);
    int status = 0;
    if (::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return 126;
    return WEXITSTATUS (status);
}
/** A settings file's text, told apart from others by its id. */
inline juce::String settingsText (const juce::String& id) { return "<VelmoraLabs id=\"" + id + "\"/>"; }


/** A path of a file inside levels nested folders. */
inline juce::String nestedName (int levels) { return juce::String::repeatedString ("d/", levels) + "x.txt"; }

/** Gives an entry of a zip the external attributes given, its "version made by" Unix. */
inline void setAttributes (const juce::File& zipFile, const char* entryName, juce::uint32 attributes)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zipFile.loadFileAsData (bytes));
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    const auto nameLength = std::strlen (entryName);
    bool found = false;
    for (size_t i = 0; i + 46 + nameLength <= bytes.getSize(); ++i)
        if (juce::ByteOrder::littleEndianInt (b + i) == 0x02014b50 && std::memcmp (b + i + 46, entryName, nameLength) == 0
            && juce::ByteOrder::littleEndianShort (b + i + 28) == nameLength)
        {
            b[i + 5] = 3;
            for (int k = 0; k < 4; ++k)
                b[i + 38 + (size_t) k] = (juce::uint8) (attributes >> (8 * k));
            found = true;
        }
    ASSERT_TRUE (found) << entryName;
    zipFile.replaceWithData (bytes.getData(), bytes.getSize());
}
/** A path of a file of exactly bytes UTF-8 bytes, through folders of 200-byte names. */
inline std::string pathOfLength (size_t bytes)
{
    std::string path;
    while (bytes - path.size() > 201)
        path += std::string (200, 'p') + "/";
    return path + std::string (bytes - path.size(), 'n');
}

/** Makes a folder and the folders above it with the mode given, whatever the umask. */
inline void makeFolder (const std::string& path, mode_t mode = 0755)
{
    const auto slash = path.rfind ('/');
    if (slash != std::string::npos && slash > 0 && ::access (path.substr (0, slash).c_str(), F_OK) != 0)
        makeFolder (path.substr (0, slash));
    ASSERT_TRUE (::mkdir (path.c_str(), 0700) == 0 || errno == EEXIST) << path;
    ASSERT_EQ (::chmod (path.c_str(), mode), 0) << path;
}

/** Writes a file of the name's bytes, as they are, with the mode given. */
inline void makeFile (const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    const auto slash = path.rfind ('/');
    if (::access (path.substr (0, slash).c_str(), F_OK) != 0)
        makeFolder (path.substr (0, slash));
    std::ofstream (path, std::ios::binary) << bytes;
    ASSERT_EQ (::chmod (path.c_str(), mode), 0) << path;
}

/** Makes a socket at path (bound, then let go of: the name stays). */
inline void makeSocket (const juce::File& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT (path.getFullPathName().getNumBytesAsUTF8(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, path.getFullPathName().toRawUTF8());
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    ::close (fd);
}

/** The process's umask, as new files and folders get it. */
inline mode_t currentUmask()
{
    const auto mask = ::umask (0);
    ::umask (mask);
    return mask;
}


} // namespace localdatatest
