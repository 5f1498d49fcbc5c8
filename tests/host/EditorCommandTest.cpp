// kestrum-host editor: the command line, and the editor opened through the bundle's editor view
// in a real window, pictured at each interface scale.
#include "HostOptions.h"

#include "support/HeldByAnotherProcess.h"
#include "support/SparseWav.h"
#include "support/TestHome.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <unistd.h>

namespace
{
/** The names in folder, sorted. */
std::vector<std::string> namesIn (const juce::File& folder)
{
    const Descriptor listing (openFolder (pathBytes (folder), FolderUse::listNames, LinkRule::read));
    std::vector<std::string> names;
    if (listing.fd >= 0)
        namesInFolder (listing.fd, names);
    std::sort (names.begin(), names.end());
    return names;
}

TEST (EditorOptions, AreReadAndChecked)
{
    auto ok = parseCommandLine ({ "editor", "--scale", "1.25", "--size", "900x700", "--screenshot", "a.png", "--after",
                                  "0.5", "--test-signal", "--preset", "1", "--set", "freq=1000" });
    ASSERT_TRUE (ok.error.isEmpty()) << ok.error;
    EXPECT_EQ (ok.options.command, HostOptions::Command::editor);
    EXPECT_EQ (ok.options.scale, 1.25f);
    EXPECT_EQ (ok.options.width, 900);
    EXPECT_EQ (ok.options.height, 700);
    EXPECT_EQ (ok.options.screenshot, "a.png");
    EXPECT_EQ (ok.options.afterSeconds, 0.5);
    EXPECT_TRUE (ok.options.playInput);
    EXPECT_TRUE (parseCommandLine ({ "editor", "--input", "in.wav" }).options.playInput);

    for (auto bad : { juce::StringArray { "editor", "--scale", "2" }, { "editor", "--size", "0x10" },
                      { "editor", "--size", "wide" }, { "editor", "--after", "1" },
                      { "editor", "--input", "a.wav", "--test-signal" }, { "editor", "file.wav" },
                      { "editor", "--offline" }, { "render", "out.wav", "--screenshot", "a.png" } })
        EXPECT_TRUE (parseCommandLine (bad).error.isNotEmpty()) << bad.joinIntoString (" ");
}

/** Runs kestrum-host on a display of its own, in a home of its own. */
class EditorCommand : public ::testing::Test
{
protected:
    /** Runs kestrum-host with args; seen, when given, is called with the output so far each time
        more of it comes. */
    int run (juce::StringArray args, juce::String& output, const std::function<void (const juce::String&)>& seen = {}) const
    {
        args.insert (0, KESTRUM_HOST_EXE);
        args.insert (0, KESTRUM_WITH_OWN_DISPLAY);
        juce::ChildProcess process;
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        output.clear();
        // A byte at a time: the reader waits for as many bytes as it is asked for.
        std::string bytes;
        for (char c; process.readProcessOutput (&c, 1) == 1;)
        {
            bytes += c;
            if (seen && c == '\n')
                seen (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
        }
        output = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        if (! process.waitForProcessToFinish (120000))
        {
            process.kill();
            return -1;
        }
        return (int) process.getExitCode();
    }

    /** The settings lock file, made, for another process to hold. */
    std::string settingsLock() const
    {
        const auto lock = folder.getChildFile (".config/Velmora Labs/.settings.lock");
        lock.getParentDirectory().createDirectory();
        lock.create();
        return lock.getFullPathName().toStdString();
    }

    TestHome home { "kestrum-editor" };
    const juce::File& folder = home.folder;
};

TEST_F (EditorCommand, ScreenshotShowsTheEditorAtEachScale)
{
    const juce::File pictures (KESTRUM_TEST_IMAGE_DIR);
    pictures.createDirectory();
    struct Case { const char* scale; int width, height; float s; };
    for (auto c : { Case { "1", 700, 554, 1.0f }, Case { "1.25", 875, 692, 1.25f }, Case { "1.5", 1050, 831, 1.5f } })
    {
        const auto shot = pictures.getChildFile (juce::String ("EditorCommand.Screenshot-scale-") + c.scale + ".png");
        shot.deleteFile();
        juce::String output;
        ASSERT_EQ (run ({ "editor", "--test-signal", "--scale", c.scale, "--screenshot", shot.getFullPathName(), "--after", "1.5" },
                        output),
                   0)
            << output;
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid()) << c.scale;
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);

        const auto r = [&] (float k) { return (int) (k * c.s + 0.5f); };
        const int toolbar = c.height - r (525);
        // The plot's background, drawn by OpenGL, in an empty stretch of the grid.
        const auto background = juce::Colour (0xff232527).withMultipliedBrightness (1.2f);
        std::map<juce::uint32, int> counts;
        for (int y = toolbar + r (130); y < toolbar + r (170); ++y)
            for (int x = r (280); x < r (320); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];
        const auto probe = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) {
                                             return a.second < b.second;
                                         })->first);
        EXPECT_NEAR (probe.getRed(), background.getRed(), 14) << c.scale;
        EXPECT_NEAR (probe.getBlue(), background.getBlue(), 14) << c.scale;
        // The frequency knob's orange ring, left of its centre.
        const int knobTop = c.height - r (146);
        int bright = 0;
        for (int y = knobTop; y < knobTop + 2 * r (55); ++y)
            for (int x = r (255); x < r (255) + 2 * r (55); ++x)
                if (image.getPixelAt (x, y).getRed() > 150)
                    ++bright;
        EXPECT_GT (bright, r (300)) << c.scale;
    }
}

TEST_F (EditorCommand, PlaysAMonoFileInALoopWhileTheEditorIsOpen)
{
    // Half a second of a 1 kHz tone, shorter than the time the editor stays open.
    const auto input = folder.getChildFile ("tone.wav");
    {
        juce::AudioBuffer<float> tone (1, 22050);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 44100.0));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (input), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    const auto shot = folder.getChildFile ("playing.png");
    juce::String output;
    EXPECT_EQ (run ({ "editor", "--input", input.getFullPathName(), "--set", "Range=-12", "--screenshot",
                      shot.getFullPathName(), "--after", "1.5" },
                    output),
               0)
        << output;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (shot).isValid());
}

TEST_F (EditorCommand, ADamagedSettingsFileIsLeftToTheEditorsBanner)
{
    const auto settings = folder.getChildFile (".config/Velmora Labs/VLM Kestrum.conf");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("<VelmoraLabs><rendering");
    const auto shot = folder.getChildFile ("banner.png");
    juce::String output;
    ASSERT_EQ (run ({ "editor", "--screenshot", shot.getFullPathName(), "--after", "1" }, output), 0) << output;
    EXPECT_EQ (settings.getSiblingFile ("VLM Kestrum.conf.unreadable").loadFileAsString(), "<VelmoraLabs><rendering");
    EXPECT_FALSE (output.contains ("moved it aside")) << "the editor tells it, not the host: " << output;

    // The banner's amber bar across the top of the window.
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid());
    const auto bar = image.getPixelAt (image.getWidth() - 60, 2);
    EXPECT_NEAR (bar.getRed(), 247, 6);
    EXPECT_NEAR (bar.getGreen(), 224, 6);
    EXPECT_NEAR (bar.getBlue(), 189, 6);
}

TEST_F (EditorCommand, SizeIsKeptWithinTheLimitsAndFailuresAreReported)
{
    const auto shot = folder.getChildFile ("small.png");
    juce::String output;
    ASSERT_EQ (run ({ "editor", "--size", "300x200", "--screenshot", shot.getFullPathName(), "--after", "0.5" }, output), 0)
        << output;
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    EXPECT_EQ (image.getWidth(), 690);
    EXPECT_EQ (image.getHeight(), 429);

    // No picture, no success.
    EXPECT_NE (run ({ "editor", "--screenshot", folder.getChildFile ("missing/x.png").getFullPathName() }, output), 0);
    EXPECT_TRUE (output.contains ("folder does not exist")) << output;
    EXPECT_NE (run ({ "editor", "--input", folder.getChildFile ("none.wav").getFullPathName() }, output), 0);
}

// The editor holds its input whole, to play it in a loop: within a bound, with memory for it, or
// refused by name; never ended by an allocation that failed, however little memory it is given.
// An address-space limit (ulimit -v) that leaves the editor too little room refuses it by name
// before it opens; one that leaves room runs it, with an input at the bound and its audio thread.
// Either way nothing is left behind: no picture, no temporary.
TEST_F (EditorCommand, AnInputIsHeldInMemoryOnlyWithinItsBound)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow before main: under any
    // of these bounds a sanitized build ends at once, and the bounds are what is tested.
    GTEST_SKIP() << "each row runs under a bound of address space in which AddressSanitizer cannot start: "
                    "the rows hold in a build without it";
#endif
    writeSparseWav (folder.getChildFile ("long.wav"), 600000000, 1);
    writeSparseWav (folder.getChildFile ("bound.wav"), 134217728, 1);
    writeSparseWav (folder.getChildFile ("empty.wav"), 0, 2);
    const struct
    {
        const char* name;
        const char* limitKiB;
        juce::StringArray input;
        int status;
        juce::String said;
    } cases[] = {
        { "600 M frames of mono, in 3 GB of address space", "3000000", { "--input", folder.getChildFile ("long.wav").getFullPathName() }, 1,
          "kestrum-host: '" + folder.getChildFile ("long.wav").getFullPathName() + "' is too long to hold in memory (600000000 frames of 1 channel" },
        { "no frames", "3000000", { "--input", folder.getChildFile ("empty.wav").getFullPathName() }, 1,
          "kestrum-host: cannot play '" + folder.getChildFile ("empty.wav").getFullPathName() + "': it holds no audio" },
        { "the bound's 134,217,728 frames of mono, in 2 GB", "2000000", { "--input", folder.getChildFile ("bound.wav").getFullPathName() }, 0, {} },
        { "the test signal, in 1.5 GB", "1500000", { "--test-signal" }, 0, {} },
        { "the test signal, in 600 MB", "600000", { "--test-signal" }, 1,
          "kestrum-host: cannot open the editor: the address space this program may take (ulimit -v 600000) leaves less than the 768 MiB" },
        { "no input, in 400 MB", "400000", {}, 1, "kestrum-host: cannot open the editor: the address space this program may take (ulimit -v 400000)" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shot = folder.getChildFile ("x.png");
        shot.deleteFile();
        juce::StringArray args { KESTRUM_WITH_OWN_DISPLAY, "sh", "-c", juce::String ("ulimit -v ") + c.limitKiB + "; exec \"$0\" \"$@\"",
                                 KESTRUM_HOST_EXE, "editor" };
        args.addArray (c.input);
        args.addArray ({ "--screenshot", shot.getFullPathName(), "--after", "0" });
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (120000)) << output;
        EXPECT_EQ (process.getExitCode(), (juce::uint32) c.status) << output;
        EXPECT_TRUE (output.contains (c.said)) << output;
        EXPECT_EQ (shot.existsAsFile(), c.status == 0);
        for (const auto& name : namesIn (folder))
            EXPECT_NE (name.rfind (".x.png.tmp-", 0), 0u) << "a temporary left behind: " << name;
    }
}
// Another process's hold of the settings lock holds up neither the plug-in nor its editor: the
// picture comes about as soon as without the hold, far within the wait's 10 s limit, and nothing
// is said lost. With no change waiting for it, nothing is left to wait for once the window
// closes, and nothing of the kind is said: with the user's settings files, and on a first run.
TEST_F (EditorCommand, AScreenshotIsNotHeldUpByAnotherProcesssHoldOfTheSettingsLock)
{
    using clock = std::chrono::steady_clock;
    const auto timedRun = [this] (const juce::String& name, juce::String& output)
    {
        const auto start = clock::now();
        const auto status = run ({ "editor", "--screenshot", folder.getChildFile (name).getFullPathName(), "--after", "0" }, output);
        return std::pair { status, std::chrono::duration<double> (clock::now() - start).count() };
    };
    const auto lock = settingsLock();
    juce::String output;
    const auto [freeStatus, freeSeconds] = timedRun ("free.png", output);
    ASSERT_EQ (freeStatus, 0) << output;
    ASSERT_TRUE (home.settings().existsAsFile());

    for (const bool firstRun : { false, true })
    {
        SCOPED_TRACE (firstRun ? "a first run" : "the settings files there");
        if (firstRun)
        {
            home.settings().deleteFile();
            home.settings().getSiblingFile ("global.conf").deleteFile();
        }
        const auto shot = folder.getChildFile ("held.png");
        shot.deleteFile();
        kestrum::test::HeldByAnotherProcess holder (lock);
        ASSERT_TRUE (holder.holding);
        const auto [heldStatus, heldSeconds] = timedRun (shot.getFileName(), output);
        // The bound leaves room for a loaded machine's spread between two runs, and none for a
        // wait of the lock's 10 s limit where the free run is quick.
        EXPECT_LT (heldSeconds, freeSeconds * 1.25 + 5.0) << "without the hold: " << freeSeconds << " s";
        EXPECT_EQ (heldStatus, 0) << output;
        EXPECT_FALSE (output.contains ("settings lock")) << output;
        EXPECT_FALSE (output.contains ("work in progress")) << output;
        EXPECT_TRUE (shot.existsAsFile());
        EXPECT_TRUE (holder.letGo()) << "held all along";
    }
}

// A thread the editor's display cannot start (the user's count of processes spent) leaves no
// editor, said, and never ends the program: nothing thrown in the plug-in crosses into the host.
// The limit binds an ordinary user only: root runs the program as nobody.
TEST_F (EditorCommand, AThreadTheEditorCannotHaveIsANamedError)
{
    juce::StringArray args { KESTRUM_WITH_OWN_DISPLAY };
    if (::geteuid() == 0)
        args.addArray ({ "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
    // No picture to end it: an editor that opened would stay open, and fail the test at the bound.
    args.addArray ({ "prlimit", "--nproc=1", KESTRUM_HOST_EXE, "editor" });
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const bool ended = process.waitForProcessToFinish (120000);
    if (! ended)
        process.kill();
    const auto status = process.getExitCode();
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (ended) << output;
    EXPECT_EQ (status, 1u) << output;
    EXPECT_TRUE (output.contains ("kestrum-host: the plug-in could not open its editor")) << output;
}

// An import in another process stopped between its two renames (its settings folder set aside,
// its hold and the lock file that went with the folder held) holds up no command on the message
// thread, which never waits for it; nothing is made in the folder's place meanwhile, and the
// folder set aside stays as it was, for the import to put its data in place.
TEST_F (EditorCommand, AnImportStoppedBetweenItsRenamesHoldsUpNothing)
{
    const auto config = folder.getChildFile (".config");
    const auto settings = config.getChildFile ("Velmora Labs");
    const auto previous = config.getChildFile ("Velmora Labs.temp-4242-abc.previous");
    const auto hold = config.getChildFile ("Velmora Labs.temp-4242-abc.hold");
    juce::String output;
    for (const auto& args : { juce::StringArray { "presets" },
                                          juce::StringArray { "editor", "--screenshot", folder.getChildFile ("aside.png").getFullPathName(), "--after", "0" } })
    {
        SCOPED_TRACE (args[0]);
        removeTree (previous);
        removeTree (settings);
        ASSERT_EQ (run ({ "presets" }, output), 0) << output;
        ASSERT_TRUE (settings.moveFileTo (previous));
        ASSERT_TRUE (hold.create());
        const auto lockFile = previous.getChildFile (".settings.lock");
        ASSERT_TRUE (lockFile.create());
        const auto before = namesIn (previous);
        kestrum::test::HeldByAnotherProcess holdHolder (hold.getFullPathName().toStdString());
        kestrum::test::HeldByAnotherProcess lockHolder (lockFile.getFullPathName().toStdString());
        ASSERT_TRUE (holdHolder.holding && lockHolder.holding);

        EXPECT_EQ (run (args, output), 0) << output;
        EXPECT_FALSE (settings.exists()) << "made in the place of the folder set aside";
        EXPECT_EQ (namesIn (previous), before);
        EXPECT_TRUE (lockHolder.letGo()) << "the command waited for the import";
        EXPECT_TRUE (holdHolder.letGo()) << "the command waited for the import";
        hold.deleteFile();
    }
}

// A change made while another process holds the settings lock, and still waiting for it when the
// editor closes, is written once the hold ends; a hold that outlasts the wait's limit loses it, and
// that is said and fails the command.
TEST_F (EditorCommand, AChangeWaitingForTheSettingsLockAtCloseIsWrittenOrSaidLost)
{
    const auto lock = settingsLock();
    const auto shot = folder.getChildFile ("scaled.png");
    const juce::StringArray args { "editor", "--scale", "1.25", "--screenshot", shot.getFullPathName(), "--after", "0" };
    const auto storedScale = [this]
    {
        const auto settings = juce::parseXML (home.settings());
        const auto* scale = settings != nullptr ? settings->getChildByName ("ui_scale") : nullptr;
        return scale != nullptr ? scale->getStringAttribute ("scale") : juce::String ("(none)");
    };
    juce::String output;
    {
        SCOPED_TRACE ("the hold ends after the editor closed");
        kestrum::test::HeldByAnotherProcess holder (lock);
        ASSERT_TRUE (holder.holding);
        bool heldAllAlong = false;
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        auto closed = start;
        // Let go once the editor has closed and the program waits for the plug-in's work.
        const auto status = run (args, output, [&] (const juce::String& so) {
            if (so.contains ("waiting for the plug-in's work in progress") && ! heldAllAlong)
            {
                closed = clock::now();
                heldAllAlong = holder.letGo();
            }
        });
        // An editor open near the lock's 10 s limit (a machine that slow) may have given the
        // change up before it closed, rightly, or kept it to write: either way it is never lost
        // without a word.
        if (! heldAllAlong || closed - start >= std::chrono::seconds (10))
        {
            const bool written = status == 0 && storedScale() == "1.25";
            const bool saidLost = status != 0 && output.contains ("could not take its settings lock");
            EXPECT_TRUE (written || saidLost) << output;
        }
        else
        {
            EXPECT_EQ (status, 0) << output;
            EXPECT_EQ (storedScale(), "1.25");
            EXPECT_TRUE (shot.existsAsFile());
        }
    }
    home.settings().deleteFile();
    shot.deleteFile();
    {
        SCOPED_TRACE ("the hold outlasts the wait");
        kestrum::test::HeldByAnotherProcess holder (lock);
        ASSERT_TRUE (holder.holding);
        EXPECT_EQ (run (args, output), 1) << output;
        EXPECT_TRUE (output.contains ("kestrum-host: the plug-in could not take its settings lock")) << output;
        // What was lost: the change the editor left waiting as it closed, no more.
        EXPECT_TRUE (output.contains ("held it for more than 10 seconds, so the settings changed in the editor while it held it were not saved"))
            << output;
        EXPECT_EQ (storedScale(), "(none)");
        EXPECT_FALSE (shot.existsAsFile()) << "a failed command puts nothing in place";
        EXPECT_TRUE (holder.letGo());
    }
}
} // namespace
