/*
 * Tests of OutputFile, which writes into a temporary beside its target and changes the target only
 * when putInPlace is called. TempFolder makes a temporary directory, lists its names through a
 * folder descriptor and removes the whole tree when it is destroyed. createFor opens the target's
 * folder with O_PATH and passes createIn that descriptor, the bare name and a quoted, escaped name
 * for its messages. Each test then checks the folder's names and the target's bytes after create,
 * write, finish and putInPlace, or after an OutputFile is destroyed without putInPlace.
 */
#include "OutputFile.h"

#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <csignal>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/TestTree.h"

namespace
{
struct TempFolder
{
    juce::TemporaryFile dir;
    TempFolder() { dir.getFile().createDirectory(); }
    ~TempFolder() { removeTestTree (dir.getFile()); }
    juce::File file (const char* name) const { return dir.getFile().getChildFile (name); }
    // If listing fails, the single name "(unreadable)" is returned, so count() is then 1 rather
    // than 0.
    std::vector<std::string> names() const
    {
        Descriptor folder (openFolder (pathBytes (dir.getFile()), FolderUse::listNames, LinkRule::read));
        std::vector<std::string> listed;
        return namesInFolder (folder.fd, listed) ? listed : std::vector<std::string> { "(unreadable)" };
    }
    int count() const { return (int) names().size(); }
};

/** Creates out's temporary for target, in its folder held open, as kestrum-host makes every output. */
juce::String createFor (OutputFile& out, const juce::File& target)
{
    const auto [folderPath, name] = splitAtLastSlash (pathBytes (target));
    const Descriptor folder (::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The last argument tells createIn whether the target exists now; the quoted path is the one
    // the error checks below look for after "cannot write ".
    return out.createIn (folder.fd, name, "'" + shownPath (pathBytes (target)) + "'", target.exists()).text();
}
} // namespace

TEST (OutputFile, NothingReplacesTheTargetUntilCommitAndAnUncommittedFileLeavesNoTrace)
{
    TempFolder temp;
    const auto target = temp.file ("out.txt");
    target.replaceWithText ("old");
    ::chmod (target.getFullPathName().toRawUTF8(), 0640);
    // Where the file system keeps ACLs: one entry more than its bits, and a group entry with less than the mask.
    acl_t given = ::acl_from_text ("u::rw-,u:65534:r--,g::---,m::r--,o::---");
    // withAcl is false where the file system refuses the ACL, and the ACL comparison after
    // putInPlace is then skipped.
    const bool withAcl = ::acl_set_file (target.getFullPathName().toRawUTF8(), ACL_TYPE_ACCESS, given) == 0;
    ::acl_free (given);

    {
        // This OutputFile is destroyed at the end of the block without putInPlace; the count of 1
        // after the block shows that its temporary went with it.
        OutputFile out;
        ASSERT_EQ (createFor (out, target), "");
        const auto names = temp.names();
        ASSERT_EQ (names.size(), 2u) << "a temporary beside the target";
        // The temporary's name begins with '.', the target's name and another '.', so ".out.txt."
        // here.
        EXPECT_EQ (names.front().rfind (".out.txt.", 0), 0u) << names.front();
        ASSERT_EQ (writeText (out, "new"), "");
        EXPECT_EQ (target.loadFileAsString(), "old");
    }
    EXPECT_EQ (temp.count(), 1) << "the temporary is gone";
    EXPECT_EQ (target.loadFileAsString(), "old");

    OutputFile out;
    ASSERT_EQ (createFor (out, target), "");
    ASSERT_EQ (writeText (out, "new"), "");
    ASSERT_EQ (out.putInPlace(), "");
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (temp.count(), 1);
    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u) << "the replaced file's mode is kept";
    if (withAcl)
    {
        acl_t kept = ::acl_get_file (target.getFullPathName().toRawUTF8(), ACL_TYPE_ACCESS);
        char* text = kept != nullptr ? ::acl_to_any_text (kept, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS) : nullptr;
        EXPECT_STREQ (text, "u::rw-,u:65534:r--,g::---,m::r--,o::---") << "and so is its ACL";
        ::acl_free (text);
        ::acl_free (kept);
    }
}

TEST (OutputFile, AFailedWriteIsReportedAndLeavesNothingBehind)
{
    TempFolder temp;
    const auto target = temp.file ("out.bin");
    target.replaceWithText ("old");

    // A file size limit makes writes fail as a full disk would.
    ::signal (SIGXFSZ, SIG_IGN);
    struct rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    struct rlimit small = previous;
    // A limit of 100000 bytes falls below the 300000 that the ten 30000-byte writes need. With
    // SIGXFSZ ignored, a write past the limit fails with an error instead of ending the process.
    small.rlim_cur = 100000;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

    juce::String error;
    {
        OutputFile out;
        ASSERT_EQ (createFor (out, target), "");
        const std::vector<char> block (30000, 'x');
        bool written = true;
        for (int i = 0; i < 10; ++i)
            written = out.write (block.data(), block.size()) && written;
        error = out.finish().text();
        EXPECT_FALSE (written && error.isEmpty());
        EXPECT_NE (out.putInPlace(), "") << "a failed file is never put in place";
    }
    ::setrlimit (RLIMIT_FSIZE, &previous);

    EXPECT_TRUE (error.startsWith ("cannot write '" + target.getFullPathName() + "'")) << error;
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (temp.count(), 1);
}

TEST (OutputFile, AFolderThatCannotTakeAFileIsNamed)
{
    OutputFile out;
    // /proc takes no new files, so createIn fails and its error names the shown path.
    const auto error = createFor (out, juce::File ("/proc/kestrum-out.wav"));
    EXPECT_TRUE (error.startsWith ("cannot write '/proc/kestrum-out.wav'")) << error;
}
