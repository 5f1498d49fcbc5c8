/*
 * Checks how RunFiles::open vets the files named for one run, and how fullPathOf resolves a typed
 * path. The first test fills a temporary folder with files, symbolic and hard links, a named pipe
 * and a subfolder. It then hands open lists of RunFile entries and looks for a phrase in the
 * returned message, where an empty message means the run may go ahead. The second test runs only
 * as root. It plants a link owned by another user in a sticky folder that every user may write,
 * and checks that fullPathOf refuses to follow it while following root's own link.
 */
#include "CommandSupport.h"
#include "RunFiles.h"

#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "support/TestTree.h"

namespace
{
// The temporary file's name is reused as a folder. It is created in the constructor and removed
// with removeTestTree when the object is destroyed.
struct TempFolder
{
    juce::TemporaryFile dir;
    TempFolder() { dir.getFile().createDirectory(); }
    ~TempFolder() { removeTestTree (dir.getFile()); }
    juce::File file (const char* name) const { return dir.getFile().getChildFile (name); }
    // pathBytes gives the folder's path as bytes, so the POSIX calls below get it unchanged.
    std::string path (const std::string& name) const { return pathBytes (dir.getFile()) + "/" + name; }
};
} // namespace

TEST (RunFiles, APathThatNamesAnotherFileOfTheRunIsRefused)
{
    TempFolder temp;
    temp.file ("in.wav").replaceWithText ("audio");
    temp.file ("report.json").replaceWithText ("{}");
    temp.file ("sub").createDirectory();
    // The relative link targets resolve inside the temporary folder. loop1 and loop2 point at each
    // other, and hard.wav shares in.wav's file.
    ASSERT_EQ (::symlink ("in.wav", temp.path ("link.wav").c_str()), 0);
    ASSERT_EQ (::symlink ("nowhere.wav", temp.path ("dangling.wav").c_str()), 0);
    ASSERT_EQ (::symlink ("in.wav", temp.path ("link.png").c_str()), 0);
    ASSERT_EQ (::symlink ("loop2.wav", temp.path ("loop1.wav").c_str()), 0);
    ASSERT_EQ (::symlink ("loop1.wav", temp.path ("loop2.wav").c_str()), 0);
    ASSERT_EQ (::mkfifo (temp.path ("fifo.json").c_str(), 0600), 0);
    ASSERT_EQ (::link (temp.path ("in.wav").c_str(), temp.path ("hard.wav").c_str()), 0);
    // A folder link: "sub/../in.wav" then names the link's parent, not the text's.
    ASSERT_EQ (::symlink (temp.path ("sub").c_str(), temp.path ("jump").c_str()), 0);

    // out sets the third field, which these cases treat as a file the run writes. readFolder sets
    // the last field, which marks a folder the run reads, so writing anything beneath it is
    // refused.
    const auto in = [&] { return RunFile { "the input", temp.path ("in.wav") }; };
    const auto out = [&] (const std::string& path) { return RunFile { "the output", temp.path (path), true }; };
    const auto readFolder = [&] (const std::string& path) { return RunFile { "the settings folder", temp.path (path), false, "", anyKind(), true }; };

    // Sameness is judged by the file a path reaches, whether through .., a file link, a hard link
    // or a linked folder. Two outputs that do not exist yet are still caught by their resolved
    // names. A read and a write that share the "state" tag may name one file. /dev/null passes as
    // a device, but a pipe is refused.
    const struct
    {
        const char* name;
        std::vector<RunFile> files;
        juce::String message; // empty: the run may go ahead
    } cases[] = {
        { "the output is the input", { in(), out ("in.wav") }, "the output ('" },
        { "through ..", { in(), out ("sub/../in.wav") }, "name the same file" },
        { "through a link", { in(), out ("link.wav") }, "name the same file" },
        { "through a hard link", { in(), out ("hard.wav") }, "name the same file" },
        { "through a linked folder", { in(), out ("jump/../in.wav") }, "name the same file" },
        { "two outputs, neither there yet", { in(), out ("new.wav"), { "--report", temp.path ("sub/../new.wav"), true } }, "--report ('" },
        { "the report is the state to restore", { in(), out ("o.wav"), { "--state-in", temp.path ("report.json") }, { "--report", temp.path ("report.json"), true } }, "name the same file" },
        { "a state restored and saved in place", { in(), out ("o.wav"), { "--state-in", temp.path ("report.json"), false, "state" }, { "--state-out", temp.path ("report.json"), true, "state" } }, "" },
        { "the sidechain is the input", { in(), { "the sidechain", temp.path ("link.wav") }, out ("o.wav") }, "" },
        { "a device is written as a stream", { in(), { "--report", "/dev/null", true } }, "" },
        { "a pipe", { in(), { "--report", temp.path ("fifo.json"), true } }, "it is not a regular file" },
        { "a pipe to read", { { "--state-in", temp.path ("fifo.json") } }, "cannot read the state file '" + temp.path ("fifo.json") + "': it is a pipe, and kestrum-host reads only regular files" },
        { "a folder", { in(), out ("sub") }, "it is a folder" },
        { "a link to nothing", { in(), out ("dangling.wav") }, "it is a symbolic link to 'nowhere.wav', which leads to no file" },
        { "a link loop", { in(), out ("loop1.wav") }, "it is a symbolic link to 'loop2.wav', in a loop of links" },
        { "a missing folder", { in(), out ("nowhere/o.wav") }, "its folder does not exist" },
        { "a name longer than a folder takes", { in(), out (std::string (252, 'x') + ".wav") }, "bytes long, and a name in its folder has at most 255" },
        { "inside a folder the run reads", { in(), readFolder ("sub"), { "--report", temp.path ("jump/r.json"), true } }, "it lies in the settings folder" },
        { "distinct files", { in(), out ("o.wav"), { "--report", temp.path ("report.json"), true } }, "" },
        { "a picture named as a recording", { in(), { "--screenshot", temp.path ("shot.wav"), true, "", pngKind() } }, "does not end in .png" },
        { "a picture through a link to a recording", { { "--screenshot", temp.path ("link.png"), true, "", pngKind() } }, "whose name does not end in .png" },
        { "a picture named as one", { in(), { "--screenshot", temp.path ("Shot.PNG"), true, "", pngKind() } }, "" },
    };
    // Each case gets a fresh RunFiles, so nothing opened for one case carries over to the next.
    // For the long name, 252 x's plus ".wav" make 256 bytes, one more than the 255 a name in a
    // folder may have.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RunFiles files;
        const auto error = files.open (c.files).text();
        if (c.message.isEmpty())
            EXPECT_EQ (error, "");
        else
            EXPECT_TRUE (error.contains (c.message)) << error;
    }
}

// A name's folder is followed by the rule every path is, for the path a report or a message names
// it by: another user's link planted in a sticky folder is refused and named with its owner,
// where following it would name whatever folder that user chose.
TEST (RunFiles, ANamesFolderIsFollowedByTheRuleOfLinks)
{
    // Giving a link to another user needs lchown to a foreign owner, which only root may do.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    TempFolder temp;
    // Mode 01777 is sticky and writable by every user. chmod repeats it because mkdir's mode is
    // cut by the umask.
    ASSERT_EQ (::mkdir (temp.path ("shared").c_str(), 01777), 0);
    ASSERT_EQ (::chmod (temp.path ("shared").c_str(), 01777), 0);
    ASSERT_EQ (::mkdir (temp.path ("private").c_str(), 0700), 0);
    ASSERT_EQ (::symlink ("../private", temp.path ("shared/planted").c_str()), 0);
    // This id is the owner the expected message names as 'nobody'. The link named roots stays
    // root's own, and the test runs as root.
    ASSERT_EQ (::lchown (temp.path ("shared/planted").c_str(), 65534, 65534), 0);
    ASSERT_EQ (::symlink ("../private", temp.path ("shared/roots").c_str()), 0);
    const auto planted = "'" + temp.path ("shared/planted") + "' is a symbolic link that belongs to user 'nobody', in a folder every user may write";

    // Each row holds the typed path, the full path expected (empty when refused) and the start of
    // the error. ".." after a followed link resolves from the link's target, so roots/.. gives the
    // temporary folder itself.
    const struct
    {
        std::string typed, full, error;
    } rows[] = {
        { temp.path ("shared/planted/x.wav"), "", "its folder ('" + temp.path ("shared/planted") + "') cannot be followed: " + planted },
        { temp.path ("shared/planted/.."), "", "it cannot be followed: " + planted },
        { temp.path ("shared/roots/x.wav"), temp.path ("private/x.wav"), "" },
        { temp.path ("shared/roots/.."), pathBytes (temp.dir.getFile()), "" },
        { temp.path ("nosuch/x.wav"), "", "its folder does not exist ('" + temp.path ("nosuch") + "')" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.typed);
        const auto saysWhy = [&row] (const ShownText& error)
        { return row.error.empty() ? error.isEmpty() : error.text().startsWith (juce::String (row.error)); };
        std::string full;
        // Both overloads must agree. The one without an error result returns an empty path
        // whenever the other reports an error.
        const auto error = fullPathOf (row.typed, full);
        EXPECT_TRUE (saysWhy (error)) << error.text();
        EXPECT_EQ (full, row.full);
        EXPECT_EQ (fullPathOf (row.typed), row.full);
    }
}
