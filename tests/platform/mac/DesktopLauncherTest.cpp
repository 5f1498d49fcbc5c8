/*
 * Tests of the desktop launcher. `openWithSystem` must hand a target to xdg-open as a single
 * argument with no shell in between, and must fail when nothing can run. A `ScopedLauncher`
 * overrides `open` for its lifetime and restores the previous one, and `revealInFileManager` opens
 * the folder for a file.
 */
#include "platform/mac/DesktopLauncher.h"

#include "support/FakePrograms.h"

#include <gtest/gtest.h>

// Links and paths go to xdg-open as one argument each, whatever shell characters they hold.
TEST (DesktopLauncher, HandsTheTargetAsOneArgumentWithoutAShell)
{
    // Each target carries shell syntax. Had a shell read it, `touch PWNED` would create a file in
    // the working directory.
    const juce::StringArray targets { "https://example.org/a b?x=1&y=2;touch PWNED",
                                      "mailto:help@example.org?subject=Technical%20support%20for%20VLM%20Kestrum",
                                      "/tmp/it's \"a\" $(touch PWNED) `folder`" };
    for (const auto& target : targets)
    {
        FakePrograms programs;
        programs.add ("xdg-open");
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        // The fakes' folder becomes the working directory, so any stray `touch PWNED` lands where
        // the final check looks. The old directory is restored before the assertions, so a failing
        // ASSERT cannot leave it changed.
        programs.folder.setAsCurrentWorkingDirectory();

        EXPECT_TRUE (desktop::openWithSystem (target));
        const auto call = programs.waitForCall();
        cwd.setAsCurrentWorkingDirectory();

        // The recorded call is the program followed by its arguments. A size of 2 means the whole
        // target arrived as exactly one argument.
        ASSERT_EQ (call.size(), 2) << target;
        // Run from the file judged: a script names it through its descriptor.
        EXPECT_TRUE (call[0].endsWith ("/xdg-open") || call[0].startsWith ("/dev/fd/")) << call[0];
        EXPECT_EQ (call[1], target);
        EXPECT_FALSE (programs.folder.getChildFile ("PWNED").exists()) << target;
    }
}

// With no system programs reachable, both a real URL and an empty target fail, and running an
// unknown program gives a non-zero result.
TEST (DesktopLauncher, ReportsWhenNothingCanBeStarted)
{
    FakePrograms programs;
    programs.hideSystemPrograms();
    EXPECT_FALSE (desktop::openWithSystem ("https://example.org/"));
    EXPECT_FALSE (desktop::openWithSystem ({}));
    EXPECT_NE (desktop::runProgram ({ "no-such-program-here" }), 0);
}

// The inner launcher shadows the outer one only while it lives. `open` returns the active
// launcher's answer, false for "a" and true for "b".
TEST (DesktopLauncher, ScopedLauncherReplacesAndRestores)
{
    juce::StringArray outer, inner;
    desktop::ScopedLauncher first ([&] (const juce::String& t) { outer.add (t); return true; });
    {
        desktop::ScopedLauncher second ([&] (const juce::String& t) { inner.add (t); return false; });
        EXPECT_FALSE (desktop::open ("a"));
    }
    EXPECT_TRUE (desktop::open ("b"));
    EXPECT_EQ (inner, juce::StringArray ("a"));
    EXPECT_EQ (outer, juce::StringArray ("b"));
}

// `createTempFile` only picks an unused name, and `createDirectory` turns it into a folder.
// Revealing the folder and revealing a file inside it must both open that same folder path.
TEST (DesktopLauncher, RevealOpensTheFolderOfAFile)
{
    const auto folder = juce::File::createTempFile ("reveal");
    folder.createDirectory();
    folder.getChildFile ("f.txt").replaceWithText ("x");
    juce::StringArray opened;
    desktop::ScopedLauncher launcher ([&] (const juce::String& t) { opened.add (t); return true; });
    desktop::revealInFileManager (folder);
    desktop::revealInFileManager (folder.getChildFile ("f.txt"));
    EXPECT_EQ (opened, juce::StringArray (folder.getFullPathName(), folder.getFullPathName()));
    removeTree (folder);
}
