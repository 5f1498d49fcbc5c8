#include "RunFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
struct TempFolder
{
    juce::TemporaryFile dir;
    TempFolder() { dir.getFile().createDirectory(); }
    ~TempFolder() { dir.getFile().deleteRecursively(); }
    juce::File file (const char* name) const { return dir.getFile().getChildFile (name); }
};
} // namespace

TEST (RunFiles, APathThatNamesAnotherFileOfTheRunIsRefused)
{
    TempFolder temp;
    temp.file ("in.wav").replaceWithText ("audio");
    temp.file ("report.json").replaceWithText ("{}");
    temp.file ("sub").createDirectory();
    ASSERT_EQ (::symlink ("in.wav", temp.file ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere.wav", temp.file ("dangling.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("in.wav", temp.file ("link.png").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::link (temp.file ("in.wav").getFullPathName().toRawUTF8(), temp.file ("hard.wav").getFullPathName().toRawUTF8()), 0);
    // A folder link: "sub/../in.wav" then names the link's parent, not the text's.
    ASSERT_EQ (::symlink (temp.file ("sub").getFullPathName().toRawUTF8(), temp.file ("jump").getFullPathName().toRawUTF8()), 0);

    const auto in = [&] { return RunFile { "the input", temp.file ("in.wav") }; };
    const auto out = [&] (const juce::String& path) { return RunFile { "the output", juce::File (temp.file ("x").getParentDirectory().getFullPathName() + "/" + path), true }; };

    const struct
    {
        const char* name;
        std::vector<RunFile> files;
        const char* message; // empty: the run may go ahead
    } cases[] = {
        { "the output is the input", { in(), out ("in.wav") }, "the output ('" },
        { "through ..", { in(), out ("sub/../in.wav") }, "name the same file" },
        { "through a link", { in(), out ("link.wav") }, "name the same file" },
        { "through a hard link", { in(), out ("hard.wav") }, "name the same file" },
        { "through a linked folder", { in(), out ("jump/../in.wav") }, "name the same file" },
        { "two outputs, neither there yet", { in(), out ("new.wav"), { "--report", temp.file ("sub/../new.wav"), true } }, "--report ('" },
        { "the report is the state to restore", { in(), out ("o.wav"), { "--state-in", temp.file ("report.json") }, { "--report", temp.file ("report.json"), true } }, "name the same file" },
        { "a state restored and saved in place", { in(), out ("o.wav"), { "--state-in", temp.file ("report.json"), false, "state" }, { "--state-out", temp.file ("report.json"), true, "state" } }, "" },
        { "the sidechain is the input", { in(), { "the sidechain", temp.file ("link.wav") }, out ("o.wav") }, "" },
        { "a device", { in(), { "the output", juce::File ("/dev/full"), true } }, "it is not a regular file" },
        { "a folder", { in(), out ("sub") }, "it is a folder" },
        { "a link to nothing", { in(), out ("dangling.wav") }, "it is a symbolic link to 'nowhere.wav', which leads to no file" },
        { "a missing folder", { in(), out ("nowhere/o.wav") }, "its folder does not exist" },
        { "distinct files", { in(), out ("o.wav"), { "--report", temp.file ("report.json"), true } }, "" },
        { "a picture named as a recording", { in(), { "--screenshot", temp.file ("shot.wav"), true, "", pngKind() } }, "does not end in .png" },
        { "a picture through a link to a recording", { { "--screenshot", temp.file ("link.png"), true, "", pngKind() } }, "whose name does not end in .png" },
        { "a picture named as one", { in(), { "--screenshot", temp.file ("Shot.PNG"), true, "", pngKind() } }, "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto error = checkRunFiles (c.files);
        if (juce::String (c.message).isEmpty())
            EXPECT_EQ (error, "");
        else
            EXPECT_TRUE (error.contains (c.message)) << error;
    }
}
