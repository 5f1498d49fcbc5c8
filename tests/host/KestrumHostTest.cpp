// kestrum-host driving the real plug-in bundle, as a user runs it.
#include "AudioClip.h"
#include "framework/core/settings/SafeJson.h"
#include "product/processor/ProductParameters.h"
#include "support/ManyJsonKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Integration tests that run the built host program as a child process against the real plug-in
// bundle and check its exit codes, messages, WAV outputs, JSON reports and saved states. Each test
// gets a fresh temporary folder from the fixture, which is also HOME and the settings home, so the
// plug-in's preference file can be written there and whatever a run leaves behind is visible to
// snapshot. run and runCommand start the program under a watchdog and collect a HostRun; render
// and runReported build on run and read the WAV or the report back. Tests that need a render in
// the background, or one that is interrupted, use startQuietly and waitInFolder instead. Outputs
// are compared through rmsDifference, for near equality, or identical, for bit-for-bit equality.
struct HostRun
{
    // Stays -1 when the process could not be started at all, since runCommand returns before it
    // ever reads an exit code.
    int exitCode = -1;
    juce::String output; ///< stdout and stderr together
    // Written by runCommand's watchdog thread when the time limit passed and it killed the
    // process; it is read only after that thread has been joined.
    bool timedOut = false;
};

/** Every file of a folder with its bytes, hidden ones too, to see that a run left nothing
    behind; the plug-in's settings folder and the folders named aside. */
std::map<juce::String, std::string> snapshot (const juce::File& folder, const juce::StringArray& aside = {})
{
    // Keys are paths relative to folder, such as "sub" or "link.wav", so two snapshots of the same
    // folder compare entry by entry through std::map's ==.
    std::map<juce::String, std::string> files;
    // The walk is recursive but does not follow symbolic links, so a link is recorded as an entry
    // of its own rather than as the file or folder it points to, and the self-pointing gone.json
    // link is listed once.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto name = entry.getFile().getRelativePathFrom (folder);
        // The settings home under .config is skipped, since the plug-in may write its settings
        // there on any run. An aside name drops a top-level entry and everything under it, because
        // only the first path component is compared.
        if (name.startsWith (".config") || aside.contains (name.upToFirstOccurrenceOf ("/", false, false)))
            continue;
        juce::MemoryBlock bytes;
        // Only regular files contribute bytes. Folders and links map to an empty string, so their
        // presence and names are still compared but not their contents or targets; an empty file
        // shows the same way.
        if (! entry.isDirectory() && ! entry.getFile().isSymbolicLink())
            entry.getFile().loadFileAsData (bytes);
        // An empty block gives an empty string without its data pointer being read; otherwise
        // every byte is copied, zero bytes included, so binary WAV data compares exactly.
        files[name] = bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    return files;
}

/** A WAV header with the given fields, followed by dataBytes of silence. */
juce::MemoryBlock wavBytes (int format, int channels, int bits, juce::uint32 claimedData, size_t dataBytes)
{
    // Builds a 44-byte header by hand: the RIFF chunk, a 16-byte fmt chunk and the data chunk's
    // header. JUCE's output streams write these integers little-endian, as WAV files expect.
    juce::MemoryOutputStream s;
    s.write ("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: "WAVE" (4), the fmt chunk (8 + 16)
    // and the data header (8) make 36, plus the real data. It follows dataBytes even when the
    // claimed data size does not.
    s.writeInt ((int) (36 + dataBytes));
    s.write ("WAVEfmt ", 8);
    s.writeInt (16);
    s.writeShort ((short) format);
    s.writeShort ((short) channels);
    s.writeInt (48000);
    // Byte rate = sample rate × channels × bytes per sample, worked out in 64 bits: for 2,000
    // channels of 32 bits that is 48,000 × 2,000 × 4 = 384,000,000, which still fits the 32-bit
    // field.
    s.writeInt ((int) (juce::uint32) (48000ll * channels * bits / 8));
    // Block align, the bytes of one frame: 2,000 × 32 / 8 = 8,000, which is why 8,000 data bytes
    // make exactly one frame in the hostile-files test; 2 × 16 / 8 = 4 for the lying-header files.
    s.writeShort ((short) (channels * bits / 8));
    s.writeShort ((short) bits);
    s.write ("data", 4);
    // The data size the header claims is written apart from dataBytes, so a test can build a file
    // whose header promises more audio than actually follows.
    s.writeInt ((int) claimedData);
    // The body is all zero bytes, so every frame is silence whatever format and bit depth the
    // header names.
    s.writeRepeatedByte (0, dataBytes);
    return s.getMemoryBlock();
}

/** A folder of its own, also the home of the plug-in's settings files. */
class KestrumHost : public ::testing::Test
{
protected:
    // createTempFile only yields an unused name; createDirectory turns it into this test's own
    // folder. HOME and XDG_CONFIG_HOME are overwritten for the whole test process, and child
    // processes inherit the environment, so the host and plug-in look for their settings under
    // this folder.
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrum-host");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    // Removes the folder with everything a test left in it, settings and links included; gtest
    // calls it after every test, also when an ASSERT ended the test early.
    void TearDown() override { folder.deleteRecursively(); }

    // Absolute path of a child of folder, used wherever the host is given a file name, so each
    // argument names a file inside the test's own folder.
    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    /** Runs kestrum-host, killed after timeLimit; withoutOverride as lockFiles readied it. */
    HostRun run (juce::StringArray args, std::chrono::seconds timeLimit = std::chrono::seconds (120), bool withoutOverride = false) const
    {
        // The program path goes first; when asked, the privilege-dropping words are then put in
        // front of it, so the command becomes the setpriv words, "--", the program and its
        // arguments.
        args.insert (0, KESTRUM_HOST_EXE);
        // Inserting word i at index i keeps the words in their order and pushes the program path
        // to just after the last one, "--".
        if (withoutOverride)
            for (int i = 0; i < noOverride.size(); ++i)
                args.insert (i, noOverride[i]);
        return runCommand (args, timeLimit);
    }

    /** Readies run's withoutOverride, for files that their permissions close to this user. Root
        reads them all the same, by its capabilities to override permissions; as root, such runs
        drop them (setpriv, of util-linux), which works wherever root may drop its capabilities,
        also where it is the only user there is (a user namespace that maps root alone).
        Returns why this cannot be done here, after trying it on locked, else an empty string. */
    juce::String lockFiles (const juce::File& locked)
    {
        // Cleared first so that an ordinary user's runs get no prefix: such a user is already kept
        // from the locked files by their permissions alone.
        noOverride = {};
        if (::geteuid() != 0)
            return {};
        // Drops from both the bounding and the inheritable capability sets the two capabilities
        // that let root pass over read and search permissions; "--" hands the rest of the line to
        // the program setpriv then runs.
        noOverride = { "setpriv", "--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-dac_override,-dac_read_search", "--" };
        auto probe = noOverride;
        // The probe reads the locked file with cat under the same prefix, which shows whether
        // dropping the capabilities works in this environment at all.
        probe.addArray ({ "cat", locked.getFullPathName() });
        // A short limit of 30 s: the probe only reads a tiny file.
        const auto r = runCommand (probe, std::chrono::seconds (30));
        // Success means cat failed for lack of permission. A zero exit, or any other failure such
        // as setpriv not being installed, falls through to the explanation below, which makes the
        // caller skip the locked cases.
        if (r.exitCode != 0 && r.output.contains ("Permission denied"))
            return {};
        // The reason names the exact command tried and what it gave, so the skip message tells why
        // the locked cases could not run here.
        return "root cannot be kept from reading a file without read permission here: `" + probe.joinIntoString (" ") + "` gave exit code "
             + juce::String (r.exitCode) + (r.output.isNotEmpty() ? ": " + r.output.trim() : juce::String (" and said nothing"));
    }

    // Starts args[0] with the rest as its arguments, gathers stdout and stderr together into one
    // string and kills the child if it outlives timeLimit.
    static HostRun runCommand (const juce::StringArray& args, std::chrono::seconds timeLimit)
    {
        juce::ChildProcess process;
        HostRun result;
        // If the program cannot be started, the result keeps exitCode -1, empty output and
        // timedOut false.
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;

        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        // The watchdog waits on the condition variable with a predicate, so a notify that comes
        // before it starts waiting is not lost: it then finds done already true and returns at
        // once.
        std::thread watchdog ([&]
        {
            std::unique_lock<std::mutex> lock (mutex);
            // wait_for with a predicate returns false only when timeLimit ran out with done still
            // false; the kill then ends the child so that the blocked read below can return.
            if (! finished.wait_for (lock, timeLimit, [&] { return done; }))
            {
                result.timedOut = true;
                process.kill();
            }
        });
        // Blocks until the child closes its output, normally when it exits; the main thread waits
        // here, and only the watchdog can cut that wait short.
        result.output = process.readAllProcessOutput();
        // A further wait of at most 10 s for the exit itself once the output has closed, so
        // getExitCode below reads a finished process.
        process.waitForProcessToFinish (10000);
        {
            std::lock_guard<std::mutex> lock (mutex);
            // done is set under the mutex, so the watchdog's predicate cannot read it half-written
            // or check it just before the notify and then sleep through it.
            done = true;
        }
        finished.notify_one();
        // Joined before result is read or returned, since the watchdog writes timedOut and holds
        // references to locals of this function.
        watchdog.join();
        result.exitCode = (int) process.getExitCode();
        return result;
    }

    /** A render into out.wav with a report, the arguments after the input added: the run and
        its report. */
    std::pair<HostRun, juce::var> runReported (const juce::String& in, const juce::StringArray& extra) const
    {
        // The input, the output and the report come first, so the extra arguments always follow
        // both file names.
        juce::StringArray args { "render", in, path ("out.wav"), "--report", path ("report.json") };
        args.addArray (extra);
        const auto r = run (args);
        // The report is parsed whether or not the run succeeded, so callers check the run's exit
        // code before relying on the report's contents.
        return { r, juce::JSON::parse (folder.getChildFile ("report.json")) };
    }

    /** Renders and reads the output back; fails the test on an error. */
    AudioClip render (juce::StringArray args, const char* outName) const
    {
        // Forms "render ARGS... OUT": the output path is always the last argument, after any
        // options the caller gave.
        args.insert (0, "render");
        args.add (path (outName));
        const auto r = run (args);
        // EXPECT rather than ASSERT, so the clip is still read and returned; a failed run then
        // also fails the later comparisons, with the host's output shown here.
        EXPECT_EQ (r.exitCode, 0) << r.output;
        AudioClip clip;
        // readWavFile reports a problem as a message string, empty on success.
        EXPECT_EQ (readWavFile (folder.getChildFile (outName), clip), "");
        return clip;
    }

    /** 3 s (or seconds) of quiet noise with a 6 kHz whistle in the second half of every half
        second (the first half with whistleFirst). */
    juce::String writeInput (const char* name, int channels, bool whistleFirst = false, double rate = 48000.0,
                             double seconds = 3.0) const
    {
        AudioClip clip;
        clip.sampleRate = rate;
        // The frame count is seconds × rate, truncated: 3 s at 48 kHz gives 144,000 frames, 0.5 s
        // gives 24,000 and 0.1 s gives 4,800.
        clip.buffer.setSize (channels, (int) (seconds * rate));
        // A fixed seed makes the noise the same on every run and in every call, so two inputs
        // written with the same arguments are equal sample for sample.
        juce::Random random (7);
        for (int i = 0; i < clip.numFrames(); ++i)
        {
            const double t = i / rate;
            // fmod(t, 0.5) ≥ 0.25 picks the second quarter second of each half second: t = 1.3 s
            // gives 0.3, a whistle; t = 1.1 s gives 0.1, noise only. whistleFirst inverts the
            // choice, so a key written with it whistles exactly where the input is quiet.
            const bool whistle = (std::fmod (t, 0.5) >= 0.25) != whistleFirst;
            // The noise stays within ±0.05, about -26 dBFS, and the 6 kHz tone peaks at 0.3, about
            // -10 dBFS, so the whistle stands well above the noise floor.
            const double s = 0.05 * (random.nextDouble() * 2.0 - 1.0) + (whistle ? 0.3 * std::sin (2.0 * M_PI * 6000.0 * t) : 0.0);
            for (int ch = 0; ch < channels; ++ch)
                clip.buffer.setSample (ch, i, (float) s * (ch == 0 ? 1.0f : 0.8f));
        }
        // Written as float WAV, so the host reads back exactly the samples computed here.
        EXPECT_EQ (writeFloatWavFile (folder.getChildFile (name), clip), "");
        return path (name);
    }

    // The test's own temporary folder, made in SetUp and removed in TearDown; every file the tests
    // name lives in it.
    juce::File folder;
    // Empty unless lockFiles ran as root; then it holds the setpriv words ending in "--".
    juce::StringArray noOverride; ///< what run's withoutOverride puts before kestrum-host
};

/** Waits on folder's change notices (files made, written, renamed in) until ready() holds; false
    when limitMs pass without it. ready is asked once the notices are watched, so none is missed. */
bool waitInFolder (const juce::File& folder, const std::function<bool()>& ready, juce::uint32 limitMs)
{
    // A close-on-exec descriptor, so programs started while the watch is open do not inherit it.
    const int fd = ::inotify_init1 (IN_CLOEXEC);
    // Watches only the folder itself, not its subfolders. Any failure to set up the watch returns
    // false at once, without ready ever being asked.
    if (fd < 0 || ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
    {
        if (fd >= 0)
            ::close (fd);
        return false;
    }
    // The deadline is taken once; each turn recomputes now, so poll never waits past the deadline.
    const auto deadline = juce::Time::getMillisecondCounter() + limitMs;
    // Asked only after the watch is in place: a file made between this check and the first poll
    // still raises a notice, which wakes poll, and ready is asked again.
    bool done = ready();
    for (auto now = juce::Time::getMillisecondCounter(); ! done && now < deadline; now = juce::Time::getMillisecondCounter())
    {
        pollfd notices { fd, POLLIN, 0 };
        // Waits for at least one notice or the deadline; a timeout or a poll error just leads to
        // one more ready() check before the loop condition ends it.
        if (::poll (&notices, 1, (int) (deadline - now)) > 0)
        {
            char buffer[4096];
            // The notices are read and thrown away, since they only say that something changed and
            // ready() looks at the folder itself; reading them keeps poll from returning at once
            // on the same notices next turn.
            [[maybe_unused]] const auto n = ::read (fd, buffer, sizeof (buffer));
        }
        // Asked after every wake-up, so the loop ends as soon as the awaited file is there, even
        // when several notices came together.
        done = ready();
    }
    ::close (fd);
    return done;
}

/** Starts kestrum-host with words (after the program) in the background, its output thrown away:
    its process id, or 0. */
pid_t startQuietly (const std::vector<std::string>& words)
{
    // Kept in a local so that its c_str pointer stays valid until posix_spawn has used the
    // argument list.
    const std::string exe = KESTRUM_HOST_EXE;
    // An argument vector in exec form: the program path first, then each word, ended by a null
    // pointer; the pointers refer into words, which outlive the spawn.
    std::vector<const char*> args { exe.c_str() };
    for (auto& word : words)
        args.push_back (word.c_str());
    args.push_back (nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    // Both output streams are opened onto /dev/null in the child only, so a render that prints a
    // lot never fills a pipe nobody reads.
    posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The path is used as given, with no PATH search. The environment passed is the test process's
    // own, so the HOME and XDG_CONFIG_HOME set in SetUp reach the background render too.
    if (posix_spawn (&pid, exe.c_str(), &quiet, nullptr, const_cast<char* const*> (args.data()), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy (&quiet);
    return pid;
}

// Root mean square of a − b over a's channels and the frames from "from" up to but not including
// "to"; b must hold at least as many. One frame off by 1.0 on one of two channels, among 4,800
// frames, gives sqrt(1 / 9,600) ≈ 0.0102.
double rmsDifference (const AudioClip& a, const AudioClip& b, int from, int to)
{
    double sum = 0.0;
    for (int ch = 0; ch < a.numChannels(); ++ch)
        for (int i = from; i < to; ++i)
        {
            // Differences are squared and summed in double, so many small float differences are
            // not lost to rounding.
            const double d = a.buffer.getSample (ch, i) - b.buffer.getSample (ch, i);
            sum += d * d;
        }
    return std::sqrt (sum / (a.numChannels() * (double) (to - from)));
}

// Bit-for-bit equality of two clips: the same channel count, the same length and byte-equal
// samples; the sample rates are not compared.
bool identical (const AudioClip& a, const AudioClip& b)
{
    if (a.numChannels() != b.numChannels() || a.numFrames() != b.numFrames())
        return false;
    for (int ch = 0; ch < a.numChannels(); ++ch)
        if (std::memcmp (a.buffer.getReadPointer (ch), b.buffer.getReadPointer (ch), sizeof (float) * (size_t) a.numFrames()) != 0)
            return false;
    return true;
}
} // namespace

TEST_F (KestrumHost, TheBundleIsLaidOutWithItsPageTable)
{
    const juce::File bundle (KESTRUM_BUNDLE_DIR);
    // The platform folder's name comes from the build, so the check follows whatever platform the
    // bundle was built for.
    EXPECT_TRUE (bundle.getChildFile ("Contents").getChildFile (KESTRUM_BUNDLE_PLATFORM).getChildFile ("VLM Kestrum.so").existsAsFile());
    EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/VLM Kestrum.xml").existsAsFile());
    // parseXML returns null for text that is not well-formed XML, so a resource that exists but is
    // broken fails here.
    EXPECT_NE (juce::parseXML (bundle.getChildFile ("Contents/Resources/VLM Kestrum.xml")), nullptr);
}

TEST_F (KestrumHost, DescribeShowsTheEffectItsComponentsMeterAndHostParameters)
{
    // describe writes its JSON to the output; stderr is gathered into the same string, so any
    // stray message there would spoil the parse.
    const auto r = run ({ "describe" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto description = juce::JSON::parse (r.output);
    // A non-object means the output was empty or not JSON; the ASSERT stops here and shows the
    // output.
    ASSERT_TRUE (description.isObject()) << r.output;

    EXPECT_EQ (description["manufacturer"].toString(), "Velmora Labs");
    EXPECT_EQ ((int) description["packageVersion"], 65544);
    // The remaining checks all look at the first effect entry.
    const auto effect = description["effects"][0];
    EXPECT_EQ (effect["names"].size(), 1);
    EXPECT_EQ (effect["names"][0].toString(), "VLM Kestrum");
    EXPECT_EQ ((int) effect["category"], 0x2001);
    EXPECT_EQ (effect["resources"][0]["file"].toString(), "VLM Kestrum.xml");

    const auto components = effect["components"];
    ASSERT_EQ (components.size(), 2);
    // For each component, in the order describe lists them: the channel layout used for both input
    // and output, then its two identifier strings.
    const char* expected[][3] = { { "Mono", "jcbb", "jybb" }, { "Stereo", "jccc", "jycc" } };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (components[i]["input"].toString(), expected[i][0]);
        EXPECT_EQ (components[i]["output"].toString(), expected[i][0]);
        EXPECT_EQ (components[i]["nativeId"].toString(), expected[i][1]);
        EXPECT_EQ (components[i]["audioSuiteId"].toString(), expected[i][2]);
        // Both components accept a sidechain, which the render tests feed through --sidechain.
        EXPECT_TRUE ((bool) components[i]["sidechain"]);
    }

    ASSERT_EQ (effect["meters"].size(), 1);
    EXPECT_EQ (effect["meters"][0]["id"].toString(), "Metr");
    EXPECT_EQ ((int) effect["meters"][0]["properties"][0]["value"], 2) << "gain reduction";

    const auto parameters = effect["parameters"];
    // One host parameter per product parameter: ProductParams::count entries, the master bypass
    // among them.
    ASSERT_EQ (parameters.size(), ProductParams::count);
    // Every parameter before masterBypass has its own index as its id, so "0" is Frequency and
    // "12" is Precision, as the params table lists them.
    for (int i = 0; i < ProductParams::masterBypass; ++i)
        EXPECT_EQ (parameters[i]["id"].toString(), juce::String (i));
    EXPECT_EQ (parameters[ProductParams::masterBypass]["id"].toString(), "MasterBypassID");

    EXPECT_EQ (parameters[0]["name"].toString(), "Frequency");
    // Frequency's 2,048 steps make it continuous, while Shape's 4 steps make it discrete; the type
    // string must agree with each.
    EXPECT_EQ ((int) parameters[0]["steps"], 2048);
    EXPECT_EQ (parameters[0]["type"].toString(), "continuous");
    EXPECT_EQ (parameters[9]["name"].toString(), "Shape");
    EXPECT_EQ ((int) parameters[9]["steps"], 4);
    EXPECT_EQ (parameters[9]["type"].toString(), "discrete");
    EXPECT_FALSE ((bool) parameters[2]["automatable"]) << "the analyser switches are not automatable";

    // The preset list holds "Smooth DeEsser", the preset most other tests render with.
    EXPECT_TRUE (effect["programs"].getArray()->contains ("Smooth DeEsser"));
}

TEST_F (KestrumHost, RendersMonoAndStereoThroughTheMatchingComponent)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        // Each pass overwrites in.wav with that pass's channel count, so mono and stereo run under
        // the same file name.
        const auto in = writeInput ("in.wav", channels);
        AudioClip input;
        ASSERT_EQ (readWavFile (juce::File (in), input), "");

        // The preset is named by its text; presetNumber below checks that it resolved to preset 1.
        const auto out = render ({ in, "--preset", "Smooth DeEsser", "--report", path ("report.json") }, "out.wav");
        ASSERT_EQ (out.numChannels(), channels);
        ASSERT_EQ (out.numFrames(), input.numFrames());
        EXPECT_EQ (out.sampleRate, 48000.0);

        const auto reportText = folder.getChildFile ("report.json").loadFileAsString();
        // Read as raw text before parsing, since parsing would accept either line ending and hide
        // a carriage return.
        EXPECT_FALSE (reportText.containsChar ('\r')) << "LF line ends";
        const auto report = juce::JSON::parse (reportText);
        // Every top-level key the report promises; hasProperty checks only that each is there, not
        // its type.
        for (auto* key : { "sampleRate", "quality", "latencySamples", "tailSeconds", "meter", "gainReductionDb", "input", "output",
                           "wallSeconds", "processSeconds", "realTimeFactor", "plugin", "preset", "parameters", "warnings", "notes" })
            EXPECT_TRUE (report.hasProperty (key)) << key;
        EXPECT_EQ (report["quality"].toString(), "Precise");
        EXPECT_EQ (report["plugin"]["name"].toString(), "VLM Kestrum");
        EXPECT_EQ (report["plugin"]["version"].toString(), "1.0.8");
        EXPECT_EQ (report["preset"].toString(), "Smooth DeEsser");
        EXPECT_EQ ((int) report["presetNumber"], 1);
        EXPECT_EQ (report["parameters"]["Range"].toString(), "-8.0 dB") << "the preset's value, in plain words";
        EXPECT_EQ (report["input"]["file"].toString(), in);
        EXPECT_EQ (report["output"]["file"].toString(), path ("out.wav"));
        EXPECT_GT ((double) report["processSeconds"], 0.0);
        EXPECT_LE ((double) report["processSeconds"], (double) report["wallSeconds"]);
        // peakDbfs must be 20·log10(peak) to within 1e-9; a peak of 0.5, for example, gives about
        // -6.02 dB.
        EXPECT_NEAR ((double) report["output"]["peakDbfs"], 20.0 * std::log10 ((double) report["output"]["peak"]), 1e-9);
        EXPECT_GT ((double) report["gainReductionDb"]["max"], 3.0) << "on the whistle";
        EXPECT_EQ (report["warnings"].size(), 0) << reportText;
        EXPECT_GT ((double) report["meter"]["max"], 0.1) << "gain reduction on the whistle";
        const int latency = (int) report["latencySamples"];
        // 938 frames of latency at Precise and 48 kHz; the same figure recurs in the block,
        // quality and state tests.
        EXPECT_EQ (latency, 938) << "\"Precise\" at 48 kHz";
        // The tail is asserted to be exactly the latency in seconds: 938 / 48,000 ≈ 0.01954 s.
        EXPECT_NEAR ((double) report["tailSeconds"], latency / 48000.0, 1e-9);

        // Lined up by the latency: the whistle comes out turned down by most of the preset's
        // range (-8 dB), the noise between whistles hardly.
        const auto levelChange = [&] (double from, double to)
        {
            // Energy of channel 0 over the chosen stretch of each of three sections, the input
            // against the output shifted later by the latency, as a ratio in dB.
            double in = 0.0, outSum = 0.0;
            // Sections start at 1.0, 1.5 and 2.0 s, since 2.5 fails the < 2.4 test; the last
            // window ends at 2.5 s, frame 120,000, so i + 938 stays inside the 144,000-frame
            // output.
            for (double section = 1.0; section < 2.4; section += 0.5)
                for (int i = (int) ((section + from) * 48000.0); i < (int) ((section + to) * 48000.0); ++i)
                {
                    in += juce::square ((double) input.buffer.getSample (0, i));
                    outSum += juce::square ((double) out.buffer.getSample (0, i + latency));
                }
            return 10.0 * std::log10 (outSum / in);
        };
        // 0.3 to 0.5 s into each section lies inside the whistle, which runs from 0.25 to 0.5,
        // leaving out its first 0.05 s; 0.05 to 0.25 s lies between whistles. The first whistle
        // window runs from frame 62,400 to 72,000.
        const double whistle = levelChange (0.3, 0.5), between = levelChange (0.05, 0.25);
        EXPECT_LT (whistle, -5.0) << "the whistle is turned down";
        // The preset's range is -8 dB, so a drop of more than 8.5 dB would mean more reduction
        // than the range allows.
        EXPECT_GT (whistle, -8.5) << "by no more than the range";
        EXPECT_GT (between, -2.0) << "the noise between whistles passes nearly unchanged";
    }
}

TEST_F (KestrumHost, AutomationChangesTheOutputFromItsTimeOn)
{
    const auto in = writeInput ("in.wav", 2);
    // The same input and preset without automation is the reference.
    const auto steady = render ({ in, "--preset", "Smooth DeEsser" }, "steady.wav");
    // At 1.5 s the range goes from −8 dB to 0 dB: no more reduction.
    const auto automated = render ({ in, "--preset", "Smooth DeEsser", "--automate", "8=0.0@1.5" }, "automated.wav");

    // 1.5 s is frame 72,000, where the automation write falls.
    const int at = (int) (1.5 * 48000.0);
    // Exactly zero: every frame before the write must match bit for bit, not just closely.
    EXPECT_EQ (rmsDifference (steady, automated, 0, at), 0.0) << "identical before the write";
    // 4,800 frames, 0.1 s, after the write are skipped before comparing, leaving time for the
    // change to show; from there to the end the RMS difference must exceed 0.001.
    EXPECT_GT (rmsDifference (steady, automated, at + 4800, steady.numFrames()), 0.001);
}

TEST_F (KestrumHost, SidechainAndHostBypassChangeTheOutput)
{
    const auto in = writeInput ("in.wav", 2);
    // The key whistles while the input does not: the band is turned down at other times.
    const auto key = writeInput ("key.wav", 1, true);
    const auto plain = render ({ in, "--preset", "Smooth DeEsser" }, "plain.wav");
    // 14 is Sidechain Source's host id; "Ext" makes the detector listen to the key given by
    // --sidechain, which whistles while the input does not.
    const auto keyed = render ({ in, "--preset", "Smooth DeEsser", "--set", "14=Ext", "--sidechain", key }, "keyed.wav");
    EXPECT_GT (rmsDifference (plain, keyed, 0, plain.numFrames()), 0.001);

    // --compensate drops the latency, so the bypassed output lines up with the input frame for
    // frame.
    const auto bypassed = render ({ in, "--preset", "Smooth DeEsser", "--bypass", "--compensate" }, "bypassed.wav");
    AudioClip input;
    ASSERT_EQ (readWavFile (juce::File (in), input), "");
    // Bypassed and with the latency dropped, the output is the input again.
    EXPECT_LT (rmsDifference (input, bypassed, 4800, input.numFrames() - 4800), 1e-4);
}

TEST_F (KestrumHost, AStateSavedAndRestoredGivesTheSameOutput)
{
    const auto in = writeInput ("in.wav", 2);
    // Frequency (id 0) and Timing (id 10) are set on top of the preset before --state-out saves
    // the whole state after the render.
    const auto first = render ({ in, "--preset", "Fast DeEsser", "--set", "0=6500", "--set", "10=0.9", "--state-out",
                                 path ("state.json") },
                               "first.wav");
    ASSERT_TRUE (folder.getChildFile ("state.json").existsAsFile());

    // No preset and no --set here, so every setting has to come from the state file for the output
    // to match bit for bit.
    const auto restored = render ({ in, "--state-in", path ("state.json") }, "restored.wav");
    EXPECT_TRUE (identical (first, restored));

    // The default settings render differently, which shows that the state was applied and not just
    // matched by chance.
    const auto fresh = render ({ in }, "fresh.wav");
    EXPECT_FALSE (identical (first, fresh)) << "the state carried the settings";
}

TEST_F (KestrumHost, TheHostsControlsFollowAProgramChangeAndAChunkRestore)
{
    const auto in = writeInput ("in.wav", 2);
    const auto report = [this] { return juce::JSON::parse (folder.getChildFile ("report.json")); };
    // The inverse of a log mapping from 20 Hz to 20 kHz: log(hz / 20) / log(1000), so 20 Hz gives
    // 0, 20,000 Hz gives 1 and 680 Hz gives log(34) / log(1000) ≈ 0.5105.
    const auto normalisedFrequency = [] (double hz) { return std::log (hz / 20.0) / std::log (1000.0); };

    // "Smile" sets 680 Hz: the host's frequency control (id 0) reads it.
    render ({ in, "--preset", "4", "--report", path ("report.json"), "--state-out", path ("state.json") }, "out.wav");
    const auto afterPreset = report()["hostControls"];
    ASSERT_TRUE (afterPreset.isObject());
    // A tolerance of 1e-6 allows for the normalised value being stored as a float.
    EXPECT_NEAR ((double) afterPreset["0"], normalisedFrequency (680.0), 1e-6);

    // Every control as the plug-in has it, the way the saved state's controls read them.
    auto state = juce::JSON::parse (folder.getChildFile ("state.json"));
    const juce::var savedControls = state["controls"]; // kept alive past the state's change below
    auto* saved = savedControls.getDynamicObject();
    ASSERT_NE (saved, nullptr);
    // The same number of controls in the report as in the saved state; together with the per-name
    // checks below, neither can hold a control the other lacks.
    EXPECT_EQ (afterPreset.getDynamicObject()->getProperties().size(), saved->getProperties().size());
    for (const auto& control : saved->getProperties())
        EXPECT_EQ ((double) afterPreset[control.name], (double) control.value) << control.name.toString();

    // The chunk alone, without the host's own controls: the plug-in tells the host what it restored.
    state.getDynamicObject()->setProperty ("controls", new juce::DynamicObject());
    ASSERT_TRUE (folder.getChildFile ("chunk-only.json").replaceWithText (juce::JSON::toString (state)));
    render ({ in, "--state-in", path ("chunk-only.json"), "--report", path ("report.json") }, "restored.wav");
    const auto afterRestore = report()["hostControls"];
    for (const auto& control : saved->getProperties())
        EXPECT_EQ ((double) afterRestore[control.name], (double) control.value) << control.name.toString();
}

TEST_F (KestrumHost, EveryErrorIsNamedAndLeavesNoOutput)
{
    const auto in = writeInput ("in.wav", 2);
    // Text in a .wav file: present, but not audio, for the "cannot read" case.
    folder.getChildFile ("text.wav").replaceWithText ("not audio");
    AudioClip three;
    three.sampleRate = 48000.0;
    // Three channels of 480 silent frames; the cases expect this channel count refused both as
    // input and as sidechain.
    three.buffer.setSize (3, 480);
    three.buffer.clear();
    ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("three.wav"), three), "");

    // Each case holds the arguments between "render" and the output path, and a piece of text the
    // error must contain.
    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] = {
        { { path ("missing.wav") }, "cannot find" },
        { { path ("text.wav") }, "cannot read" },
        { { path ("three.wav") }, "unsupported channel count" },
        { { in, "--sidechain", path ("three.wav") }, "unsupported channel count" },
        { { in, "--sidechain", path ("missing.wav") }, "cannot find" },
        { { in, "--set", "99=1" }, "unknown parameter '99'" },
        { { in, "--set", "0=loud" }, "Frequency cannot take the value 'loud'" },
        { { in, "--automate", "Z=1@1" }, "unknown parameter 'Z'" },
        { { in, "--preset", "No Such Preset" }, "unknown preset" },
        { { in, "--state-in", path ("missing.json") }, "cannot find the state file" },
        { { in, "--state-in", path ("text.wav") }, "cannot read the state file" },
        { { in, "--bundle", path ("nowhere.aaxplugin") }, "cannot find the plug-in bundle" },
        { { in, "--block", "0" }, "--block wants a size" },
    };
    for (auto& c : cases)
    {
        auto args = c.args;
        // "render" goes in front and out.wav at the end, so the output is always named last, as a
        // user would.
        args.insert (0, "render");
        args.add (path ("out.wav"));
        const auto r = run (args);
        SCOPED_TRACE (args.joinIntoString (" "));
        // Any non-zero exit code passes here; the other tests pin the codes 1 and 2.
        EXPECT_NE (r.exitCode, 0);
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        // Neither the output nor a file named like its partial form may exist after a failure.
        EXPECT_FALSE (folder.getChildFile ("out.wav.partial").exists());
    }
}

TEST_F (KestrumHost, DeeplyNestedStateFilesAreRefusedBeforeTheyAreParsed)
{
    // JUCE's parser takes strings in either quote kind and recurses once per level: a bracket
    // after a string of the other kind is still a level, and tens of thousands of them overflowed
    // the stack of render and editor alike.
    const auto in = writeInput ("in.wav", 2);
    const struct
    {
        const char* name;
        juce::String text;
        const char* message;
    } files[] = {
        { "arrays.json", "[\"'\"," + juce::String::repeatedString ("[", 80000), "nests more than 64 levels deep" },
        { "quotes.json", "['\"'," + juce::String::repeatedString ("[", 80000), "is not JSON: a value should stand here (line 1, column 2)" },
        { "objects.json", "{\"a\":\"'\",\"b\":" + juce::String::repeatedString ("{\"a\":", 100000),
          "nests more than 64 levels deep" },
        { "minus.json", "[-", "ends in a minus sign" },
    };
    for (const auto& f : files)
    {
        folder.getChildFile (f.name).replaceWithText (f.text);
        // Both the render and the editor command read state files, and each must refuse every file
        // with the same message and exit code 1.
        for (const auto& command : { juce::StringArray { "render", in, "--state-in", path (f.name), path ("out.wav") },
                                     juce::StringArray { "editor", "--state-in", path (f.name) } })
        {
            SCOPED_TRACE (command.joinIntoString (" "));
            const auto r = run (command);
            EXPECT_EQ (r.exitCode, 1) << r.output;
            // The whole message is checked: the file's path in quotes, then ": it " and the case's
            // reason.
            EXPECT_TRUE (r.output.contains ("cannot read the state file '" + path (f.name) + "': it " + f.message)) << r.output;
            EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
        }
    }
}

TEST_F (KestrumHost, AStateFileOfTooManyKeysIsRefusedInTimeProportionalToItsSize)
{
    const auto in = writeInput ("in.wav", 2);
    const auto saved = render ({ in, "--preset", "Fast DeEsser", "--state-out", path ("state.json") }, "saved.wav");
    const auto state = folder.getChildFile ("state.json").loadFileAsString();
    const auto controls = state.indexOf ("\"controls\"");
    ASSERT_GE (controls, 0) << state;
    // intoControls is the index just after the "{" that opens the controls object; the extra keys
    // go in there, followed by a comma before the saved keys.
    const auto intoControls = state.indexOfChar (controls, '{') + 1;
    // Its keys are counted by their colons; the saved state has none in its strings.
    const auto keysSaved = state.length() - state.removeCharacters (":").length();
    const auto withExtraControls = [&] (const char* name, int count)
    {
        // The extra keys come first inside controls, ahead of the saved ones, so the file is still
        // one valid JSON object.
        EXPECT_TRUE (folder.getChildFile (name).replaceWithText (state.substring (0, intoControls) + kestrum::test::manyJsonKeys (count)
                                                                 + "," + state.substring (intoControls)));
        return path (name);
    };

    // Up to the cap the state is taken, the controls this plug-in does not know left out.
    const auto atTheCap = render ({ in, "--state-in", withExtraControls ("cap.json", maxJsonKeys - keysSaved) }, "cap.wav");
    // Control ids the plug-in does not know are left out, so the render matches the saved one bit
    // for bit.
    EXPECT_TRUE (identical (saved, atTheCap));
    const auto over = run ({ "render", in, "--state-in", withExtraControls ("over.json", maxJsonKeys - keysSaved + 1), path ("out.wav") });
    EXPECT_EQ (over.exitCode, 1) << over.output;
    EXPECT_TRUE (over.output.contains ("cannot read the state file '" + path ("over.json") + "': it holds more than 2000 keys"))
        << over.output;

    // 200,000 keys took 24 s to read; the same size in one string, what a reader proportional to
    // the size takes, is refused as no state after it was read through.
    const auto manyKeys = withExtraControls ("keys.json", 200000);
    const auto bytes = (int) folder.getChildFile ("keys.json").getSize();
    // One JSON string of the same byte count as keys.json: the brackets and quotes take 4 bytes
    // and the rest is "x". Reading it through is the yardstick for a time proportional to the
    // size.
    ASSERT_TRUE (folder.getChildFile ("string.json").replaceWithText ("[\"" + juce::String::repeatedString ("x", bytes - 4) + "\"]"));
    HostRun refused, notAState;
    // Each timing wraps a whole run, process start and refusal included, so both measures carry
    // the same overhead.
    const auto linear = kestrum::test::secondsTaken ([&] { notAState = run ({ "render", in, "--state-in", path ("string.json"), path ("out.wav") }); });
    const auto refusing = kestrum::test::secondsTaken ([&] { refused = run ({ "render", in, "--state-in", manyKeys, path ("out.wav") }); });
    EXPECT_TRUE (notAState.output.contains ("it is not a kestrum-host state")) << notAState.output;
    EXPECT_TRUE (refused.output.contains ("it holds more than 2000 keys")) << refused.output;
    // Far beyond what a reader proportional to the size takes, even on a loaded machine.
    EXPECT_LT (refusing, std::max (5.0, 20.0 * linear)) << "the one string took " << linear << " s";
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}

TEST_F (KestrumHost, TheBuiltInSignalRendersWithoutAnInput)
{
    // random:300 asks for blocks of varying size up to 300 frames and --offline for an offline
    // bounce; only the output file is given, no input.
    const auto out = render ({ "--test-signal", "--preset", "Smooth DeEsser", "--block", "random:300", "--offline" }, "out.wav");
    EXPECT_EQ (out.numChannels(), 2);
    // 480,000 frames is 10 s at 48 kHz, the built-in signal's length as this test pins it.
    EXPECT_EQ (out.numFrames(), 480000);
    EXPECT_EQ (out.sampleRate, 48000.0);
}

TEST_F (KestrumHost, HostileFilesAndPathsAreRefusedQuicklyAndLeaveEverythingAsItWas)
{
    const auto in = writeInput ("in.wav", 2);
    // 2,000 channels × 4 bytes give 8,000 bytes per frame, so the 8,000 data bytes hold exactly
    // one frame.
    const auto bytes = wavBytes (3, 2000, 32, 8000, 8000); // one frame of 2,000 channels
    folder.getChildFile ("wide.wav").replaceWithData (bytes.getData(), bytes.getSize());
    folder.getChildFile ("precious.txt").replaceWithText ("keep me");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("folder.wav").createDirectory();
    // A link to a character device that refuses every write; the host must refuse it as an output
    // without writing to it.
    ASSERT_EQ (::symlink ("/dev/full", path ("device.wav").toRawUTF8()), 0);
    // A relative link target resolves against the link's own folder, so link.wav leads to in.wav.
    ASSERT_EQ (::symlink ("in.wav", path ("link.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("precious.txt", path ("link.json").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere.wav", path ("gone.wav").toRawUTF8()), 0);
    // A link whose target is itself: resolving it never reaches a file.
    ASSERT_EQ (::symlink ("gone.json", path ("gone.json").toRawUTF8()), 0); // a loop
    // Without read permission.
    writeInput ("locked.wav", 1);
    folder.getChildFile ("locked.json").replaceWithText ("{}");
    // Mode 0 grants no one read permission; only a process with the override capabilities can
    // still open these files.
    ASSERT_EQ (::chmod (path ("locked.wav").toRawUTF8(), 0), 0);
    ASSERT_EQ (::chmod (path ("locked.json").toRawUTF8(), 0), 0);
    // Empty when the locked cases can run as this user; otherwise the reason they are skipped.
    const auto cannotLock = lockFiles (folder.getChildFile ("locked.json"));

    const auto out = path ("out.wav");
    const struct
    {
        const char* name;
        juce::StringArray args;
        juce::String message;
        // Defaults to false, so the cases that leave it out run the command plainly.
        bool locked = false;
    } cases[] = {
        { "unreadable input", { path ("locked.wav"), out }, "locked.wav': Permission denied", true },
        { "unreadable sidechain", { in, out, "--sidechain", path ("locked.wav") }, "locked.wav': Permission denied", true },
        { "unreadable state", { in, out, "--state-in", path ("locked.json") }, "cannot read the state file '" + path ("locked.json") + "': Permission denied", true },
        { "large frame", { path ("wide.wav"), out }, "has 2000 channels" },
        { "output is the input", { in, in }, "name the same file" },
        { "output is the input through ..", { in, path ("sub/../in.wav") }, "name the same file" },
        { "output is the input through a link", { in, path ("link.wav") }, "name the same file" },
        { "report is the input", { in, out, "--report", in }, "name the same file" },
        { "report is the output", { in, out, "--report", out }, "name the same file" },
        { "state is the output", { in, out, "--state-out", out }, "name the same file" },
        { "report is the state restored", { in, out, "--state-in", path ("precious.txt"), "--report", path ("link.json") }, "name the same file" },
        { "a device as output", { in, path ("device.wav") }, "not a regular file" },
        { "a device that takes nothing as report", { in, out, "--report", "/dev/full" }, "cannot write '/dev/full': No space left on device" },
        { "a folder as output", { in, path ("folder.wav") }, "it is a folder" },
        { "a link to nothing as output", { in, path ("gone.wav") }, "it is a symbolic link to 'nowhere.wav', which leads to no file" },
        { "a link to nothing as report", { in, out, "--report", path ("gone.json") }, "it is a symbolic link to 'gone.json'" },
        { "a report that cannot be made", { in, out, "--state-out", path ("state.json"), "--report", "/proc/kestrum-report.json" }, "cannot write '/proc/kestrum-report.json'" },
        { "a state that cannot be made", { in, out, "--report", path ("report.json"), "--state-out", "/proc/kestrum-state.json" }, "cannot write '/proc/kestrum-state.json'" },
    };
    juce::StringArray notRun;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Locked cases that cannot run here are collected and named in a skip at the end instead
        // of failing.
        if (c.locked && cannotLock.isNotEmpty())
        {
            notRun.add (c.name);
            continue;
        }
        // A fresh snapshot before every case, so each one is judged only by what it changed
        // itself.
        const auto before = snapshot (folder);
        auto args = c.args;
        args.insert (0, "render");
        // 30 s is ample for a refusal; a case that times out fails on timedOut.
        const auto r = run (args, std::chrono::seconds (30), c.locked);
        EXPECT_FALSE (r.timedOut);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_FALSE (r.output.contains ("usage:")) << "a clear error, not the usage";
        // Byte-for-byte equality of every file and link, so an overwrite, a new temporary or a
        // removed file all fail the case.
        EXPECT_TRUE (snapshot (folder) == before) << "nothing written, replaced or left behind";
    }
    struct stat device {};
    ASSERT_EQ (::stat ("/dev/full", &device), 0);
    // After all cases /dev/full must still be a character device, not a regular file that replaced
    // it.
    EXPECT_TRUE (S_ISCHR (device.st_mode)) << "the device is still a device";
    if (! notRun.isEmpty())
        GTEST_SKIP() << "every case ran but " << notRun.joinIntoString (", ") << ", since " << cannotLock;
}

TEST_F (KestrumHost, AHeaderThatClaimsMoreThanTheFileHoldsRendersWhatItHoldsAndSaysSo)
{
    const struct
    {
        const char* name;
        juce::uint32 claimed;
    } cases[] = {
        { "0xFFFFFFF0 bytes", 0xFFFFFFF0u },
        { "10 M frames", 40000000u },
        { "ten times its length", 40960u },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 2 channels of 16 bits make 4 bytes per frame, so 4,096 data bytes hold 1,024 frames, the
        // count the warning and the output must show.
        const auto bytes = wavBytes (1, 2, 16, c.claimed, 4096);
        folder.getChildFile ("lying.wav").replaceWithData (bytes.getData(), bytes.getSize());
        // A limit of 30 s: a render that believed the claim would have far more audio to read than
        // the file holds.
        const auto r = run ({ "render", path ("lying.wav"), path ("out.wav"), "--report", path ("report.json") }, std::chrono::seconds (30));
        EXPECT_FALSE (r.timedOut);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("warning: '" + path ("lying.wav") + "' claims")) << r.output;
        EXPECT_TRUE (r.output.contains ("holds 1024")) << r.output;

        AudioClip out;
        ASSERT_EQ (readWavFile (folder.getChildFile ("out.wav"), out), "");
        EXPECT_EQ (out.numFrames(), 1024);
        // Exactly one warning in the report, the one about the header's claim.
        EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("report.json"))["warnings"].size(), 1);
    }
}

TEST_F (KestrumHost, ParametersAreSetByNameStateIdOrHostId)
{
    const auto in = writeInput ("in.wav", 2);
    // By display name: with a space, in mixed case, and an automation value without a unit.
    const auto byName = render ({ in, "--set", "Precision=Insane", "--set", "stereo mode=Sum/Diff", "--automate",
                                  "Output Gain=-6@1.5", "--report", path ("report.json") },
                                "name.wav");
    EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("report.json"))["quality"].toString(), "Insane");
    // The same settings by state id: lower case, a space after "=" and a unit in the automation
    // value, all of which must be read alike.
    const auto byStateId = render ({ in, "--set", "precision= insane", "--set", "stereoMode=sum/diff", "--automate",
                                     "outputgain=-6 dB@1.5" },
                                   "state.wav");
    // By host id: 12, 13 and 17 name the same three parameters as above, as the params table
    // numbers them.
    const auto byHostId = render ({ in, "--set", "12=Insane", "--set", "13=Sum/Diff", "--automate", "17=-6.0@1.5" }, "host.wav");
    EXPECT_TRUE (identical (byName, byStateId));
    EXPECT_TRUE (identical (byName, byHostId));
    // Precision alone must render differently, which shows the stereo mode and the gain automation
    // took effect in the three identical renders.
    const auto plain = render ({ in, "--set", "Precision=Insane" }, "plain.wav");
    EXPECT_FALSE (identical (byName, plain));

    const auto clamped = run ({ "render", in, path ("clamped.wav"), "--set", "Frequency=50000" });
    EXPECT_EQ (clamped.exitCode, 0) << clamped.output;
    // A value beyond the range is clamped to 20,000 with a warning, and the render still succeeds.
    EXPECT_TRUE (clamped.output.contains ("warning: Frequency 50000 is beyond its range 20 .. 20000; it was set to 20000"))
        << clamped.output;

    const struct
    {
        const char* set;
        const char* message;
    } errors[] = {
        { "Loudness=1", "unknown parameter 'Loudness'; the parameters are Frequency, Bypass," },
        { "Output Gain=0x10", "Output Gain cannot take the value '0x10'; it takes a number from -12.0 dB to 12.0 dB" },
        { "Range=-6 Hz", "Range cannot take the value '-6 Hz'" },
        { "Precision=2", "Precision cannot take the value '2'; it takes one of Eco, Precise, Insane" },
        { "Precision=Ultra", "it takes one of Eco, Precise, Insane" },
    };
    for (auto& e : errors)
    {
        const auto r = run ({ "render", in, path ("bad.wav"), "--set", e.set });
        EXPECT_EQ (r.exitCode, 1) << e.set;
        EXPECT_TRUE (r.output.contains (e.message)) << r.output;
        // Every refused value leaves no output file behind.
        EXPECT_FALSE (folder.getChildFile ("bad.wav").exists());
    }

    // 100,000 digits as a value: the error quotes it shortened, keeping the whole output under 400
    // characters.
    const auto huge = run ({ "render", in, path ("bad.wav"), "--set", "Range=" + juce::String::repeatedString ("7", 100000) });
    EXPECT_EQ (huge.exitCode, 1);
    EXPECT_LT (huge.output.length(), 400) << "the value is shortened in the error";
}

TEST_F (KestrumHost, ParamsPrintsATableAPersonReads)
{
    const auto r = run ({ "params" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::StringArray lines;
    lines.addLines (r.output.trimEnd());
    // 24 lines: a heading and 23 parameter rows, ids 0 to 21 and then the master bypass.
    ASSERT_EQ (lines.size(), 24) << r.output;

    // Columns are apart by two spaces or more; a cell holds single ones.
    auto columns = [] (const juce::String& line)
    {
        // Each pair of spaces becomes a tab, and empty or blank pieces are dropped, so
        // single-spaced words like "State id" stay in one cell while wider gaps split cells.
        juce::StringArray cells;
        for (auto& cell : juce::StringArray::fromTokens (line.replace ("  ", "\t"), "\t", ""))
            if (cell.trim().isNotEmpty())
                cells.add (cell.trim());
        return cells;
    };
    EXPECT_EQ (columns (lines[0]), juce::StringArray ({ "Id", "Name", "State id", "Unit", "Range or choices", "Default", "Editor label" }));
    EXPECT_EQ (columns (lines[1]), juce::StringArray ({ "0", "Frequency", "freq", "Hz", "20 .. 20000", "4000", "Freq" }));
    EXPECT_EQ (columns (lines[13]), juce::StringArray ({ "12", "Precision", "precision", "-", "Eco, Precise, Insane", "Precise", "-" }));
    EXPECT_EQ (columns (lines[23]), juce::StringArray ({ "MasterBypassID", "MasterBypass", "-", "-", "Off, On", "Off", "-" }));
    // The editor's labels that differ from the names, as its controls show them.
    const struct
    {
        int line;
        const char* name;
        const char* unit;
        const char* label;
    } labelled[] = {
        { 5, "Even", "-", "x\xc2\xb2" }, { 6, "Odd", "-", "x\xc2\xb3" }, { 7, "BW", "-", "ERB" }, { 8, "Shelf Q", "-", "Q" },
        { 9, "Range", "dB", "Range" }, { 11, "Timing", "-", "Speed" }, { 12, "Target Slope", "dB/Oct", "-" },
        { 15, "Sidechain Source", "-", "Int SC / Ext SC" }, { 18, "Output Gain", "dB", "Out Gain" },
        { 19, "Modulation Target", "-", "Wb / Wideband" }, { 21, "Filtered Energy Factor", "%", "-" },
    };
    for (auto& l : labelled)
    {
        const auto cells = columns (lines[l.line]);
        // Seven cells, so a label with spaces and a slash, like "Int SC / Ext SC", must stay one
        // cell.
        ASSERT_EQ (cells.size(), 7) << lines[l.line];
        EXPECT_EQ (cells[1], l.name);
        EXPECT_EQ (cells[3], l.unit) << l.name;
        // The labels are given as UTF-8 bytes and turned into a String before they are compared.
        EXPECT_EQ (cells[6], juce::String::fromUTF8 (l.label)) << l.name;
    }
}

TEST_F (KestrumHost, AWriteThatFailsOrAnInterruptLeavesNothingBehind)
{
    // A minute of stereo silence, long enough at "Insane" to be interrupted while it renders.
    const auto bytes = wavBytes (3, 2, 32, 60 * 48000 * 8, 60 * 48000 * 8);
    folder.getChildFile ("long.wav").replaceWithData (bytes.getData(), bytes.getSize());
    // An old output that neither failed run may touch.
    folder.getChildFile ("out.wav").replaceWithText ("the user's old output");
    const auto before = snapshot (folder);

    // A file size limit fails the output's writes as a full disk would.
    juce::ChildProcess limited;
    // prlimit caps any file the host writes at 200,000 bytes, far below the render's output, so
    // the writes fail partway and the run must end with code 1.
    ASSERT_TRUE (limited.start (juce::StringArray { "prlimit", "--fsize=200000", "--", KESTRUM_HOST_EXE, "render", path ("long.wav"),
                                                    path ("out.wav"), "--state-out", path ("state.json") },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = limited.readAllProcessOutput();
    // All output is read first, then the exit is waited for up to 60 s.
    limited.waitForProcessToFinish (60000);
    EXPECT_EQ (limited.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.contains ("cannot write '" + path ("out.wav") + "': File too large")) << output;
    // Compared with the snapshot taken before: the old out.wav unchanged, and no state file or
    // temporary left.
    EXPECT_TRUE (snapshot (folder) == before) << "the old output stays, no state file, no temporary";

    // Interrupted once its temporary output exists.
    const auto pid = startQuietly ({ "render", path ("long.wav").toStdString(), path ("out.wav").toStdString(), "--report",
                                     path ("report.json").toStdString(), "--set", "Precision=Insane" });
    ASSERT_GT (pid, 0);
    const bool rendering = waitInFolder (folder, [&] {
        // Temporaries are matched by the pattern ".out.wav.*" in the folder itself; only one that
        // holds bytes counts, so the render has begun writing audio.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".out.wav.*", juce::File::findFiles))
            if (entry.getFile().getSize() > 0)
                return true;
        return false;
    }, 30000);
    // Without a temporary there is nothing to interrupt, so the test stops here.
    ASSERT_TRUE (rendering) << "no temporary output appeared";
    ::kill (pid, SIGINT);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    // The process must end as killed by SIGINT, not by exiting with a code, and so before the
    // render could finish.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT) << "ended by the interrupt, before the render finished";
    // Still the snapshot from before the prlimit run: the temporary output and the report must
    // both be gone.
    EXPECT_TRUE (snapshot (folder) == before) << "the temporary output and report are gone";
}

TEST_F (KestrumHost, OneFileNameIsRefusedAndEveryFileIsAsItWasBeforeOrAsTheCommandMeant)
{
    // Half-second inputs keep every run short.
    writeInput ("vocal.wav", 2, false, 48000.0, 0.5);
    writeInput ("vocal-copy.wav", 1, false, 48000.0, 0.5);
    // 0444: read-only for everyone, so a run that tried to write over the copy would be refused by
    // its permissions.
    ASSERT_EQ (::chmod (path ("vocal-copy.wav").toRawUTF8(), 0444), 0);
    const auto vocal = path ("vocal.wav"), copy = path ("vocal-copy.wav"), out = path ("out.wav");

    const struct
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        const char* message;     ///< in stdout or stderr
        const char* written;     ///< the one file the run adds, or none
    } cases[] = {
        { "the recording alone", { "render", vocal }, 2, "got only '" , nullptr },
        // Its hint never proposes to write over it.
        { "the recording and a preset", { "render", vocal, "--preset", "Smooth DeEsser" }, 2, "Name an output file: kestrum-host render ", nullptr },
        { "a read-only recording", { "render", copy, "--block", "64" }, 2, "nothing was written", nullptr },
        { "the test signal and two files", { "render", "--test-signal", vocal, out }, 2, "takes only an output file", nullptr },
        { "render --help", { "render", vocal, "--help" }, 0, "usage: kestrum-host render IN.wav OUT.wav", nullptr },
        { "an input and an output", { "render", vocal, out }, 0, "Output: " , "out.wav" },
        { "the test signal", { "render", "--test-signal", out }, 0, "Input:  the built-in test signal", "out.wav" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // out.wav is removed before each snapshot, so every case starts from the same folder.
        folder.getChildFile ("out.wav").deleteFile();
        const auto before = snapshot (folder);
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        // No case may suggest adding --test-signal, which would make the recording the output.
        EXPECT_FALSE (r.output.contains ("add --test-signal")) << "no hint to write over the recording";

        auto after = snapshot (folder);
        if (c.written != nullptr)
        {
            EXPECT_EQ (after.count (c.written), 1u);
            // The one file a case should write is checked present and then dropped, so the rest
            // must match the earlier snapshot exactly.
            after.erase (c.written);
        }
        EXPECT_TRUE (after == before) << "the recordings byte for byte, and nothing else written";
    }
}

TEST_F (KestrumHost, TheSidechainSourceAndTheKeyAgreeOrTheUserIsTold)
{
    const auto in = writeInput ("in.wav", 2);
    const auto key = writeInput ("key.wav", 1, true);
    // A 1 s key against a 3 s input, for the shorter-key warning.
    const auto shortKey = writeInput ("short.wav", 1, true, 48000.0, 1.0);
    const auto plain = render ({ in, "--preset", "Smooth DeEsser" }, "plain.wav");
    // The reference for "the key is heard": the source set to Ext and the key given.
    const auto keyed = render ({ in, "--preset", "Smooth DeEsser", "--set", "Sidechain Source=Ext", "--sidechain", key }, "keyed.wav");
    ASSERT_FALSE (identical (plain, keyed));

    const struct
    {
        const char* name;
        juce::StringArray args;
        juce::String warning; ///< on stderr and in the report; empty for none
        juce::String note;
        const AudioClip* sameAs;
    } cases[] = {
        { "a key while nobody chose the source", { "--sidechain", key }, "",
          "Sidechain Source was Int; it was set to Ext, since a --sidechain file is given", &keyed },
        { "a key while the source is set to Int", { "--sidechain", key, "--set", "sidechain source=Int" },
          "the sidechain '" + key + "' is not heard: Sidechain Source is Int for the whole render", "", &plain },
        { "Ext without a key", { "--set", "Sidechain Source=Ext" },
          "Sidechain Source is Ext but no --sidechain file is given: the detector hears silence", "", nullptr },
        { "Ext from a time on without a key", { "--automate", "14=Ext@1" }, "Sidechain Source is Ext but no --sidechain file", "", nullptr },
        { "a key shorter than the input", { "--sidechain", shortKey },
          "the sidechain '" + shortKey + "' (1.00 s) is shorter than the input (3.00 s): after its end the detector hears silence",
          "Sidechain Source was Int; it was set to Ext", nullptr },
        { "an output beyond full scale", { "--set", "Output Gain=12 dB", "--set", "Range=0" }, "the output passes 0 dBFS: ", "", nullptr },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts from the preset and writes a report, with the case's own options
        // after.
        juce::StringArray args { "render", in, path ("out.wav"), "--preset", "Smooth DeEsser", "--report", path ("report.json") };
        args.addArray (c.args);
        const auto r = run (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto report = juce::JSON::parse (folder.getChildFile ("report.json"));
        const auto& warning = c.warning;
        const auto& note = c.note;

        // The warning prefix must appear exactly when a warning is expected, and never otherwise.
        EXPECT_EQ (r.output.contains ("kestrum-host: warning: "), warning.isNotEmpty()) << r.output;
        EXPECT_EQ (report["warnings"].size(), warning.isNotEmpty() ? 1 : 0) << r.output;
        if (warning.isNotEmpty())
        {
            EXPECT_TRUE (r.output.contains ("kestrum-host: warning: " + warning)) << r.output;
            // startsWith lets the report's warning go on after the expected part.
            EXPECT_TRUE (report["warnings"][0].toString().startsWith (warning)) << report["warnings"][0].toString();
        }
        EXPECT_EQ (report["notes"].size(), note.isNotEmpty() ? 1 : 0) << r.output;
        if (note.isNotEmpty())
        {
            EXPECT_TRUE (r.output.contains ("kestrum-host: note: " + note)) << r.output;
            EXPECT_TRUE (report["notes"][0].toString().startsWith (note));
        }
        if (c.sameAs != nullptr)
        {
            AudioClip out;
            ASSERT_EQ (readWavFile (folder.getChildFile ("out.wav"), out), "");
            // Cases with a reference must match it bit for bit.
            EXPECT_TRUE (identical (out, *c.sameAs)) << "the key is used exactly when the warning or note says so";
        }
    }
}

TEST_F (KestrumHost, ValuesAreReadAsTheEditorsTextBoxesReadThem)
{
    // A 0.1 s mono input: each run only has to succeed and report its values.
    const auto in = writeInput ("in.wav", 1, false, 48000.0, 0.1);
    const struct
    {
        const char* set;
        const char* parameter;
        const char* shown; ///< in the report's parameters
    } cases[] = {
        { "Frequency=5k", "Frequency", "5000 Hz" },
        { "Frequency=5 kHz", "Frequency", "5000 Hz" },
        { "freq=6,5K", "Frequency", "6500 Hz" },
        { "Frequency=250 Hz", "Frequency", "250 Hz" },
        { "Range=-6 dB", "Range", "-6.0 dB" },
        { "Output Gain=+1.5dB", "Output Gain", "1.5 dB" },
        { "Target Slope=5.5 dB/Oct", "Target Slope", "5.5 dB/Oct" },
        { "Filtered Energy Factor=150 %", "Filtered Energy Factor", "150 %" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        const auto r = run ({ "render", in, path ("out.wav"), "--set", c.set, "--report", path ("report.json") });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        // No warning at all, so none of these values was clamped or misread.
        EXPECT_FALSE (r.output.contains ("warning")) << r.output;
        // The report shows each value in the same plain form whatever way it was typed: "5k", "5
        // kHz" and "6,5K" all read as Hertz values.
        EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("report.json"))["parameters"][c.parameter].toString(), c.shown);
    }
}

TEST_F (KestrumHost, HelpOfEachCommandAndTheVersion)
{
    const struct
    {
        juce::StringArray args;
        const char* first;
        const char* absent;
    } cases[] = {
        { { "render", "--help" }, "usage: kestrum-host render IN.wav OUT.wav [options]", "--screenshot" },
        { { "editor", "--help" }, "usage: kestrum-host editor [options]", "--automate" },
        { { "presets", "--help" }, "usage: kestrum-host presets", "--automate" },
        { { "--help" }, "usage:", "" },
        { { "--version" }, "VLM Kestrum 1.0.8 (kestrum-host)", "usage" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.startsWith (c.first)) << r.output;
        // An empty absent text is contained in every output, so it is checked only when a case
        // gives one.
        if (juce::String (c.absent).isNotEmpty())
        {
            EXPECT_FALSE (r.output.contains (c.absent)) << r.output;
        }
    }

    const auto describe = run ({ "describe" });
    ASSERT_EQ (describe.exitCode, 0);
    // describe's output too must use LF line ends, like the report.
    EXPECT_FALSE (describe.output.containsChar ('\r')) << "LF line ends";
}

TEST_F (KestrumHost, PresetsAreListedWithNumbersAndNamedInAnyCase)
{
    const auto r = run ({ "presets" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::StringArray lines;
    lines.addLines (r.output.trimEnd());
    // Twelve lines: the heading and presets 0 to 10.
    ASSERT_EQ (lines.size(), 12) << "a heading and the 11 factory presets; no empty user slot\n" << r.output;
    EXPECT_EQ (lines[0], "No  Preset");
    // Numbers are right-aligned to two places, followed by two spaces and the name.
    EXPECT_EQ (lines[1], " 0  Default");
    EXPECT_EQ (lines[2], " 1  Smooth DeEsser");
    EXPECT_EQ (lines[11], "10  Smooth HF");

    const auto in = writeInput ("in.wav", 1, false, 48000.0, 0.1);
    // Lower case without the space, upper case, the number and a leading space all name preset 1.
    for (auto* key : { "smoothdeesser", "SMOOTH DEESSER", "1", " Smooth DeEsser" })
    {
        SCOPED_TRACE (key);
        const auto named = run ({ "render", in, path ("out.wav"), "--preset", key, "--report", path ("report.json") });
        ASSERT_EQ (named.exitCode, 0) << named.output;
        EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("report.json"))["preset"].toString(), "Smooth DeEsser");
    }

    // "Smooth" is no full preset name, so it is refused with the list of every preset.
    const auto unknown = run ({ "render", in, path ("out.wav"), "--preset", "Smooth" });
    EXPECT_EQ (unknown.exitCode, 1);
    EXPECT_TRUE (unknown.output.contains ("unknown preset 'Smooth'; the presets are Default, Smooth DeEsser, Fast DeEsser,"))
        << unknown.output;
    EXPECT_TRUE (unknown.output.contains ("Smooth HF (kestrum-host presets lists them with their numbers)")) << unknown.output;
    EXPECT_FALSE (unknown.output.contains ("USER0")) << "empty user slots are no presets";
}

TEST_F (KestrumHost, BlockChoicesRenderAlikeAndTheReportSaysHowItWasMade)
{
    // A plug-in that prepares itself again in the middle of a render drops what its delays hold:
    // the output fell silent for the latency (938 frames) wherever a block larger than every one
    // before it came. A hole differs by the signal itself. The plug-in cuts every block into
    // chunks of 32 frames, and its core sets the gain's speed anew for each piece of a chunk from
    // the loudest moment in it, which counts while the level lies between -60 and -30 dB: blocks
    // of a multiple of 32 frames render bit for bit alike, others let a de-esser lower its band at
    // slightly other moments. How far that goes depends on how long the level stays there; the
    // noise here sits near -30 dB. With Range at 0 dB ("Default") nothing is lowered and every
    // block choice renders alike. Printed: each render's difference from blocks of 512 frames.
    const auto in = writeInput ("in.wav", 2);
    // Infinity as the margin: only a largest difference of 0 gives -20·log10(0) = +∞, which meets
    // ≥ ∞; any real difference fails.
    const double bitForBit = INFINITY;
    struct Choice
    {
        const char* block;
        double belowPeakDb;   // the largest difference allowed, in dB below the peak
    };
    const struct
    {
        const char* signal;
        juce::StringArray input;
        const char* preset;
        std::vector<Choice> choices;
    } renders[] = {
        { "noise with a whistle", { in }, "Default",
          { { "1", bitForBit }, { "31", bitForBit }, { "441", bitForBit }, { "65536", bitForBit }, { "random:2048", bitForBit },
            { "random:4096", bitForBit } } },
        { "noise with a whistle", { in }, "Smooth DeEsser",
          { { "32", bitForBit }, { "96", bitForBit }, { "4096", bitForBit }, { "65536", bitForBit }, { "1", 25.0 }, { "16", 25.0 },
            { "31", 40.0 }, { "100", 40.0 }, { "441", 40.0 }, { "random:64", 40.0 }, { "random:2048", 40.0 }, { "random:4096", 40.0 } } },
        { "the built-in test signal", { "--test-signal" }, "Smooth DeEsser",
          { { "32", bitForBit }, { "4096", bitForBit }, { "1", 70.0 }, { "31", 70.0 }, { "441", 70.0 }, { "random:4096", 70.0 } } },
    };
    for (const auto& r : renders)
    {
        SCOPED_TRACE (juce::String (r.signal) + ", " + r.preset);
        // Each render takes the signal, the case's preset, --compensate and the block choice, so
        // every render lines up frame for frame with the reference of 512.
        auto renderIn = [&] (const char* block, const char* outName) {
            auto args = r.input;
            args.addArray (juce::StringArray { "--preset", r.preset, "--compensate", "--block", block });
            return render (args, outName);
        };
        const auto reference = renderIn ("512", "512.wav");
        float peak = 0.0f;
        for (int ch = 0; ch < reference.numChannels(); ++ch)
            peak = std::max (peak, reference.buffer.getMagnitude (ch, 0, reference.numFrames()));
        ASSERT_GT (peak, 0.1f);

        for (const auto& choice : r.choices)
        {
            SCOPED_TRACE (choice.block);
            const auto out = renderIn (choice.block, "out.wav");
            ASSERT_EQ (out.numFrames(), reference.numFrames());
            float largest = 0.0f;
            int hole = 0, longestHole = 0;
            for (int i = 0; i < out.numFrames(); ++i)
            {
                bool silent = true;
                for (int ch = 0; ch < out.numChannels(); ++ch)
                {
                    largest = std::max (largest, std::abs (out.buffer.getSample (ch, i) - reference.buffer.getSample (ch, i)));
                    // A frame counts as a hole only when every channel is zero in this render
                    // while the reference has sound on each of them.
                    silent = silent && out.buffer.getSample (ch, i) == 0.0f && reference.buffer.getSample (ch, i) != 0.0f;
                }
                // Consecutive hole frames are counted; any other frame resets the run.
                hole = silent ? hole + 1 : 0;
                longestHole = std::max (longestHole, hole);
            }
            // The difference in dB below the peak: a largest difference of 0.001 against a peak of
            // 0.5 gives -20·log10(0.002) ≈ 54 dB.
            const double belowPeakDb = -20.0 * std::log10 (largest / peak);
            std::printf ("%s, \"%s\", --block %s: %s\n", r.signal, r.preset, choice.block,
                         largest == 0.0f ? "bit for bit" : (juce::String (belowPeakDb, 1) + " dB below the peak").toRawUTF8());
            // A hole as long as the latency, 938 frames, fails this by far.
            EXPECT_LT (longestHole, 32) << "frames of sound missing in a row";
            EXPECT_GE (belowPeakDb, choice.belowPeakDb);
        }
    }

    const struct
    {
        juce::StringArray args;
        int blockSize;
        bool random, offline, compensate;
        const char* words;
    } reports[] = {
        { {}, 512, false, false, false, "Blocks of 512 frames, in real time, latency kept in the output." },
        { { "--block", "random:4096", "--offline", "--compensate" }, 4096, true, true, true,
          "Blocks of 1 to 4096 frames, an offline bounce, latency dropped and the tail rendered." },
    };
    for (auto& r : reports)
    {
        SCOPED_TRACE (r.args.joinIntoString (" "));
        const auto [result, report] = runReported (in, r.args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (r.words)) << result.output;
        EXPECT_EQ ((int) report["blockSize"], r.blockSize);
        EXPECT_EQ ((bool) report["randomBlocks"], r.random);
        EXPECT_EQ ((bool) report["offline"], r.offline);
        EXPECT_EQ ((bool) report["compensate"], r.compensate);
        EXPECT_EQ (report["renderedHow"].toString(), r.words) << "the plain words in the report too";
        // What an offline bounce changes is the plug-in's to decide; the report says what that is.
        EXPECT_EQ (report["notes"].size(), r.offline ? 1 : 0);
        EXPECT_EQ (result.output.contains ("kestrum-host: note: rendered as an offline bounce: with its preference \"Highest quality "
                                           "rendering\" on, the plug-in begins one at Insane rather than at the quality Precision shows, Precise"),
                   r.offline) << result.output;
    }
}

TEST_F (KestrumHost, TheReportNamesTheQualityThatRendered)
{
    // The plug-in's preference "Highest quality rendering" makes an offline bounce render at
    // Insane, whatever Precision shows; Insane's latency tells which one rendered.
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.5);
    // The plug-in's settings file inside the .config folder that SetUp made the settings home;
    // snapshot skips that folder.
    const auto settings = folder.getChildFile (".config/Velmora Labs/VLM Kestrum.conf");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const struct
    {
        const char* preference;
        juce::StringArray args;
        const char* quality;
        int latency;
        juce::String note; ///< empty for none
    } cases[] = {
        { "yes", { "--offline" }, "Insane", 941,
          "rendered as an offline bounce at Insane, not at the quality Precision shows, Precise: the plug-in's preference "
          "\"Highest quality rendering\" is on" },
        { "yes", { "--offline", "--set", "Precision=Eco" }, "Insane", 941, "rendered as an offline bounce at Insane, not at the quality Precision shows, Eco" },
        { "yes", {}, "Precise", 938, "" },
        { "no", { "--offline" }, "Precise", 938, "rendered as an offline bounce: with its preference \"Highest quality rendering\" on" },
    };
    for (auto& c : cases)
    {
        juce::StringArray args { "render", in, path ("out.wav"), "--report", path ("report.json") };
        args.addArray (c.args);
        SCOPED_TRACE (juce::String (c.preference) + ": " + args.joinIntoString (" "));
        // Rewritten before every case, so each run reads the preference its case names.
        ASSERT_TRUE (settings.replaceWithText (juce::String ("<VelmoraLabs><rendering always_highest_quality=\"") + c.preference
                                               + "\"/></VelmoraLabs>"));
        const auto r = run (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains (juce::String ("at 48000 Hz in quality ") + c.quality + " with")) << r.output;
        const auto report = juce::JSON::parse (folder.getChildFile ("report.json"));
        EXPECT_EQ (report["quality"].toString(), c.quality);
        // The latency tells which quality really rendered: 941 for Insane, 938 for Precise.
        EXPECT_EQ ((int) report["latencySamples"], c.latency);
        EXPECT_EQ (report["notes"].size(), c.note.isNotEmpty() ? 1 : 0);
        // Checked only when a note is expected; startsWith lets the note go on after the given
        // text.
        EXPECT_TRUE (c.note.isEmpty() || report["notes"][0].toString().startsWith (c.note)) << report["notes"][0].toString();
    }
}

TEST_F (KestrumHost, AStateChunkThePlugInCannotReadIsReportedAndTheRenderGoesOn)
{
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.5);
    const auto saved = render ({ in, "--preset", "Fast DeEsser", "--set", "0=6500", "--state-out", path ("state.json") }, "saved.wav");
    const auto fresh = render ({ in }, "fresh.wav");
    ASSERT_FALSE (identical (saved, fresh));

    const auto state = juce::JSON::parse (folder.getChildFile ("state.json"));
    juce::MemoryOutputStream decoded;
    // The first chunk's data is Base64 in the state file, and decoding it must succeed.
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, state["chunks"][0]["data"].toString()));
    const auto blob = decoded.getMemoryBlock();
    // More than 9 bytes: 4 of signature, 4 of length and the final zero byte leave at least one
    // byte of text.
    ASSERT_GT (blob.getSize(), 9u);

    // The plug-in's blob: "VC2!", the text's length, the text and a zero byte.
    const auto blobOf = [] (const juce::String& text, int lengthChange = 0)
    {
        juce::MemoryOutputStream b;
        b.write ("VC2!", 4);
        // The length is written after the signature; lengthChange lets a case claim more or fewer
        // bytes than actually follow.
        b.writeInt ((int) text.getNumBytesAsUTF8() + lengthChange);
        b.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        b.writeByte (0);
        return b.getMemoryBlock();
    };
    // Skips the 8 header bytes and leaves off the final zero: size − 9 bytes of text.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    juce::MemoryBlock garbage (300);
    // Seed 3 makes the 300 bytes the same on every run.
    juce::Random (3).fillBitsRandomly (garbage.getData(), garbage.getSize());
    // Entities defined one through another, each referring ten times to the one before; the root's
    // attribute uses the last of them.
    const auto laughs = juce::String ("<?xml version=\"1.0\"?><!DOCTYPE VLMKestrum [<!ENTITY a \"aaaaaaaaaa\">")
                      + "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                      + "<VLMKestrum version=\"&c;\"/>";

    // The chunk alone (a state without the host's controls), but for the last case.
    const struct
    {
        const char* name;
        juce::MemoryBlock chunk;
        const AudioClip* sounds; ///< what the render sounds like
        bool applied;
        // Only the last case keeps the saved controls beside the garbage chunk.
        bool withControls = false;
    } cases[] = {
        { "the saved chunk", blob, &saved, true },
        { "the first preset's empty element", blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VLMKestrum/>"), &fresh, true },
        { "garbage", garbage, &fresh, false },
        { "no bytes", {}, &fresh, false },
        { "cut short", juce::MemoryBlock (blob.getData(), blob.getSize() / 2), &fresh, false },
        { "a length beyond its end", blobOf (text, 1000), &fresh, false },
        { "a length short of its end", blobOf (text, -10), &fresh, false },
        { "another plug-in's state", blobOf (text.replace ("VLMKestrum", "OtherPlugin")), &fresh, false },
        { "XML nested 10,000 deep", blobOf ("<VLMKestrum>" + juce::String::repeatedString ("<a>", 10000)
                                            + juce::String::repeatedString ("</a>", 10000) + "</VLMKestrum>"), &fresh, false },
        { "entities that expand a billion times", blobOf (laughs), &fresh, false },
        { "garbage beside the host's controls", garbage, &saved, false, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto edited = juce::JSON::parse (folder.getChildFile ("state.json"));
        // Each case edits a fresh parse of the saved state and replaces only the first chunk's
        // data.
        edited["chunks"][0].getDynamicObject()->setProperty ("data", juce::Base64::toBase64 (c.chunk.getData(), c.chunk.getSize()));
        if (! c.withControls)
            edited.getDynamicObject()->setProperty ("controls", new juce::DynamicObject());
        ASSERT_TRUE (folder.getChildFile ("edited.json").replaceWithText (juce::JSON::toString (edited)));

        // A limit of 60 s, so a restore that hangs on nesting or entities ends as a timeout
        // instead of blocking the suite.
        const auto r = run ({ "render", in, path ("out.wav"), "--state-in", path ("edited.json"), "--report", path ("report.json") },
                            std::chrono::seconds (60));
        EXPECT_FALSE (r.timedOut);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        // The expected warning, built from the chunk's byte count; "in full" appears only when the
        // controls were kept.
        const auto warning = "the state in '" + path ("edited.json") + "' was not applied" + (c.withControls ? " in full" : "")
                           + ": the plug-in refused its chunk 'juce' (" + juce::String ((int) c.chunk.getSize()) + " bytes, error ";
        EXPECT_EQ (r.output.contains ("kestrum-host: warning: " + warning), ! c.applied) << r.output;
        // A refused chunk must be followed by the plug-in falling back to its "Default" preset.
        EXPECT_TRUE (c.applied || r.output.contains (") and went back to its preset \"Default\"")) << r.output;
        EXPECT_EQ (r.output.contains ("only the parameter values of the host's controls saved beside it were restored"), c.withControls);
        const auto warnings = juce::JSON::parse (folder.getChildFile ("report.json"))["warnings"];
        EXPECT_EQ (warnings.size(), c.applied ? 0 : 1);
        EXPECT_TRUE (c.applied || (warnings.size() == 1 && warnings[0].toString().startsWith (warning))) << r.output;

        AudioClip out;
        ASSERT_EQ (readWavFile (folder.getChildFile ("out.wav"), out), "");
        // An applied chunk sounds like the saved render, a refused one like the fresh render,
        // unless the kept controls bring the saved values back.
        EXPECT_TRUE (identical (out, *c.sounds));
    }
}

TEST_F (KestrumHost, MessagesSayWhatWentWrongAndWhatToDo)
{
    const auto in = writeInput ("in.wav", 1, false, 48000.0, 0.5);
    AudioClip silence;
    silence.sampleRate = 48000.0;
    silence.buffer.setSize (1, 24000);
    silence.buffer.clear();
    ASSERT_EQ (writeFloatWavFile (folder.getChildFile ("silence.wav"), silence), "");
    const struct
    {
        const char* name;
        const char* bytes;
        int size;
    } others[] = {
        { "song.flac", "fLaC\0\0\0\x22\x10\0\x10\0", 12 },
        { "song.mp3", "ID3\x04\0\0\0\0\0\0\xff\xfb", 12 },
        { "frames.mp3", "\xff\xfb\x90\x64\0\0\0\0\0\0\0\0", 12 },
        { "song.aiff", "FORM\0\0\0\x04" "AIFF", 12 },
    };
    for (auto& o : others)
        ASSERT_TRUE (folder.getChildFile (o.name).replaceWithData (o.bytes, (size_t) o.size));

    // scripts/run as a user runs it, over a build folder whose programs are these.
    const juce::File script (juce::String (KESTRUM_SOURCE_DIR) + "/scripts/run");
    const auto built = folder.getChildFile ("built");
    built.getChildFile ("host").createDirectory();
    ASSERT_EQ (::symlink (KESTRUM_HOST_EXE, built.getChildFile ("host/kestrum-host").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (juce::File (KESTRUM_BUNDLE_DIR).getParentDirectory().getFullPathName().toRawUTF8(),
                          built.getChildFile ("plugin").getFullPathName().toRawUTF8()), 0);
    // Marker files that make the folder look configured and set up already.
    built.getChildFile ("build.ninja").create();
    built.getChildFile ("CMakeCache.txt").replaceWithText ("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nCMAKE_GENERATOR:INTERNAL=Ninja\n");
    built.getChildFile (".scripts-setup-done").create();
    // Nothing to set up or build: a cmake that only says it was run stands in for the real one, so
    // a mistake found before the build is seen never to reach it.
    const auto tools = folder.getChildFile ("tools");
    tools.createDirectory();
    tools.getChildFile ("cmake").replaceWithText ("#!/bin/sh\necho \"cmake was run\" >&2\n", false, false, "\n");
    ASSERT_EQ (::chmod (tools.getChildFile ("cmake").getFullPathName().toRawUTF8(), 0755), 0);

    const juce::String runScript = script.getFullPathName();
    const auto throughScript = [&] (juce::StringArray args)
    {
        // The first word "scripts/run" is replaced by the script's full path, and bash is put in
        // front.
        args.set (0, runScript);
        args.insert (0, "bash");
        ::setenv ("BUILD_DIR", built.getFullPathName().toRawUTF8(), 1);
        const juce::String searchPath = ::getenv ("PATH");
        ::setenv ("PATH", (tools.getFullPathName() + ":" + searchPath).toRawUTF8(), 1);
        // BUILD_DIR and PATH are changed in this process so the child inherits them, then put back
        // right after, so direct runs see the test's own environment.
        const auto r = runCommand (args, std::chrono::seconds (120));
        ::setenv ("PATH", searchPath.toRawUTF8(), 1);
        ::unsetenv ("BUILD_DIR");
        return r;
    };

    const juce::String key = path ("silence.wav");
    // A header with no data at all: zero frames.
    const auto empty = wavBytes (3, 1, 32, 0, 0);
    ASSERT_TRUE (folder.getChildFile ("empty.wav").replaceWithData (empty.getData(), empty.getSize()));
    // An 8 kHz input: the highest frequency it holds is 4,000 Hz, below the band the preset and
    // the automation choose.
    const auto low = writeInput ("low.wav", 1, false, 8000.0, 0.5);
    // States whose host controls are no normalised values of the plug-in's parameters.
    const auto stateWith = [this] (const char* name, const char* controls)
    {
        EXPECT_TRUE (folder.getChildFile (name).replaceWithText (juce::String ("{\"chunks\": [], \"controls\": ") + controls + "}"));
        return path (name);
    };
    const auto notANumber = stateWith ("text.json", "{\"0\": \"abc\"}"), beyond = stateWith ("beyond.json", "{\"0\": 7.5}"),
               byName = stateWith ("name.json", "{\"Frequency\": 0.1}");
    // The two files a successful render with a report adds.
    const juce::StringArray rendered { "out.wav", "report.json" };

    const struct
    {
        const char* name;
        juce::StringArray args; ///< of kestrum-host, or of scripts/run after "scripts/run"
        int exitCode;
        juce::StringArray said; ///< each on stdout or stderr; with a report, warnings are in it too
        juce::StringArray written = {}; ///< the files the run adds; every other file stays as it was
        // Text no case's output may hold; by default the usage, since each error is meant to be
        // its own short message.
        const char* absent = "usage:";
    } cases[] = {
        { "a mistyped command", { "prams" }, 2,
          { "kestrum-host: unknown command 'prams'; did you mean 'params'?\n"
            "Try 'kestrum-host --help' for the commands and their usage.\n" } },
        { "a mistyped option", { "render", in, path ("out.wav"), "--blok", "64" }, 2,
          { "kestrum-host: unknown option '--blok'; did you mean '--block'?\nTry 'kestrum-host render --help' for its usage.\n" } },
        { "a one-letter option after the input", { "render", in, "-o" }, 2,
          { "kestrum-host: unknown option '-o' (a file whose name begins with '-' is given as './-o')\n" } },
        { "a one-letter option between the files", { "render", in, "-o", path ("out.wav") }, 2, { "unknown option '-o' (" } },
        { "a one-letter option before the files", { "render", "-i", in, path ("out.wav") }, 2, { "unknown option '-i' (" } },
        { "a one-letter option after the files", { "render", in, path ("out.wav"), "-v" }, 2, { "unknown option '-v' (" } },
        { "a misspelt option", { "render", in, path ("out.wav"), "--prset", "Smooth DeEsser" }, 2,
          { "unknown option '--prset'; did you mean '--preset'?" } },
        { "a preset name unquoted", { "render", in, path ("out.wav"), "--preset", "Smooth", "DeEsser" }, 2,
          { "a value with a space needs quotes: kestrum-host render " + in + " " + path ("out.wav") + " --preset 'Smooth DeEsser'\n" } },
        { "a parameter name unquoted", { "render", in, path ("out.wav"), "--set", "Stereo", "Mode=Sum/Diff" }, 2,
          { "--set wants NAME=VALUE, got 'Stereo'; a name with a space needs quotes: kestrum-host render " + in + " " + path ("out.wav")
            + " --set 'Stereo Mode=Sum/Diff'\n" } },
        { "the recording alone", { "render", in }, 2,
          { "got only '" + in + "', which exists; nothing was written. Name an output file: kestrum-host render " + in + " "
            + path ("in-kestrum.wav") + "\n" },
          {}, "--test-signal" },
        { "a preset given twice", { "render", in, path ("out.wav"), "--preset", "Smile", "--preset", "Smooth DeEsser", "--report", path ("report.json") }, 0,
          { "--preset is given two values ('Smile', then 'Smooth DeEsser'): the last one, 'Smooth DeEsser', is used", "preset \"Smooth DeEsser\" (1)" },
          rendered },
        { "a block size given twice", { "render", in, path ("out.wav"), "--block", "64", "--block", "128", "--report", path ("report.json") }, 0,
          { "--block is given two values ('64', then '128'): the last one, '128', is used", "Blocks of 128 frames" }, rendered },
        { "a control that is no number", { "render", in, path ("out.wav"), "--state-in", notANumber, "--report", path ("report.json") }, 0,
          { "the state in '" + notANumber + "': control 0 (Frequency) holds 'abc', which is no value from 0 to 1; it was left out" }, rendered },
        { "a control beyond 0 to 1", { "render", in, path ("out.wav"), "--state-in", beyond, "--report", path ("report.json") }, 0,
          { "the state in '" + beyond + "': control 0 (Frequency) holds 7.5, beyond 0 to 1; it was set to 1 (20000 Hz)" }, rendered },
        { "a control by a name", { "render", in, path ("out.wav"), "--state-in", byName, "--report", path ("report.json") }, 0,
          { "the state in '" + byName + "' has a control that names no parameter of the plug-in, left out: 'Frequency' "
            "(kestrum-host params lists their ids)" }, rendered },
        { "an input of no frames", { "render", path ("empty.wav"), path ("out.wav"), "--report", path ("report.json") }, 0,
          { "the input '" + path ("empty.wav") + "' holds no audio (0 frames): the output holds none either" }, rendered },
        { "an output named as an MP3", { "render", in, path ("out.mp3"), "--report", path ("report.json") }, 2,
          { "the output '" + path ("out.mp3") + "' does not end in .wav or .wave; nothing was written" } },
        { "an output named as an AIFF", { "render", in, path ("out.AIFF"), "--report", path ("report.json") }, 2,
          { "the output '" + path ("out.AIFF") + "' does not end in .wav or .wave; nothing was written" } },
        { "a band above the input's frequencies", { "render", low, path ("out.wav"), "--preset", "Smooth DeEsser", "--report", path ("report.json") }, 0,
          { "Frequency is 5000 Hz, above 4000 Hz, the highest frequency the input holds (half its sample rate): "
            "it lies beyond all of the input's sound" }, rendered },
        { "a band automated above them", { "render", low, path ("out.wav"), "--automate", "Frequency=6k@0.2", "--report", path ("report.json") }, 0,
          { "Frequency is set to 6000 Hz at times, above 4000 Hz" }, rendered },
        { "a preset number that does not exist", { "render", in, path ("out.wav"), "--preset", "11" }, 1,
          { "there is no preset number 11; the presets are numbered 0 to 10 (kestrum-host presets lists them)" } },
        { "a preset number far beyond", { "render", in, path ("out.wav"), "--preset", "123456" }, 1,
          { "there is no preset number 123456; the presets are numbered 0 to 10" } },
        { "a value with a space, unquoted", { "render", in, path ("out.wav"), "--set", "Frequency=5", "kHz" }, 2,
          { "got 'kHz' as well; a value with a space needs quotes: kestrum-host render " + in + " " + path ("out.wav")
            + " --set 'Frequency=5 kHz'\n" } },
        { "an unquoted value before the files", { "render", "--set", "Frequency=5", "kHz", in, path ("out.wav") }, 2,
          { "got 'kHz' as well; a value with a space needs quotes: kestrum-host render --set 'Frequency=5 kHz' " + in + " "
            + path ("out.wav") + "\n" } },
        { "a FLAC file", { "render", path ("song.flac"), path ("out.wav") }, 1,
          { "cannot read '" + path ("song.flac") + "': it is a FLAC file; kestrum-host reads only WAV files" } },
        { "an MP3 file with a tag", { "render", path ("song.mp3"), path ("out.wav") }, 1, { "it is an MP3 file; kestrum-host reads only WAV files" } },
        { "an MP3 file without one", { "render", path ("frames.mp3"), path ("out.wav") }, 1, { "it is an MP3 file" } },
        { "an AIFF sidechain", { "render", in, path ("out.wav"), "--sidechain", path ("song.aiff") }, 1,
          { "cannot read '" + path ("song.aiff") + "': it is an AIFF file; kestrum-host reads only WAV files" } },
        { "a parameter set twice", { "render", in, path ("out.wav"), "--set", "Frequency=5k", "--set", "freq= 6000", "--report", path ("report.json") }, 0,
          { "Frequency is given two values ('5k', then '6000'): the last one, 6000 Hz, is used" }, rendered },
        { "a silent sidechain", { "render", in, path ("out.wav"), "--sidechain", key, "--report", path ("report.json") }, 0,
          { "the sidechain '" + key + "' is silent throughout: the detector hears nothing, so the band is not lowered" }, rendered },
        { "scripts/run with a mistyped command", { "scripts/run", "prams" }, 2,
          { "scripts/run: unknown command 'prams'; did you mean 'params'? the commands are describe, params, presets, help, --version and --editor" },
          {}, "cmake" },
        { "scripts/run with a mistyped long option", { "scripts/run", "--verison" }, 2,
          { "scripts/run: unknown option '--verison'; did you mean '--version'? the commands are" }, {}, "cmake" },
        { "scripts/run with an option and its value in one word", { "scripts/run", "--preset=Smooth DeEsser", in, path ("out.wav") }, 0,
          { "preset \"Smooth DeEsser\"" }, { "out.wav" } },
        { "scripts/run with a dash look-alike", { "scripts/run", juce::String::fromUTF8 ("\xe2\x80\x94" "bypass"), in, path ("out.wav") }, 2,
          { juce::String::fromUTF8 ("unknown option '\xe2\x80\x94" "bypass'; did you mean '--bypass'?") } },
        { "scripts/run with a mistyped command that has an extension", { "scripts/run", "prams.wav" }, 2,
          { "scripts/run: cannot find 'prams.wav', so it is neither an input nor a command; the commands are describe, params," }, {}, "cmake" },
        { "scripts/run with a mistyped option", { "scripts/run", "--loud" }, 2,
          { "scripts/run: unknown option '--loud'; the commands are describe, params," }, {}, "cmake" },
        { "scripts/run with the recording alone", { "scripts/run", in }, 2,
          { "Name an output file: " + runScript + " render " + in + " " + path ("in-kestrum.wav") + "\nTry '" + runScript
            + " render --help' for its usage.\n" },
          {}, "--test-signal" },
        { "scripts/run with a mistyped option after the files", { "scripts/run", in, path ("out.wav"), "--blok", "64" }, 2,
          { "Try '" + runScript + " render --help' for its usage.\n" } },
        { "scripts/run with an unknown preset", { "scripts/run", in, path ("out.wav"), "--preset", "Smoothe" }, 1,
          { "(" + runScript + " presets lists them with their numbers)" } },
        { "scripts/run", { "scripts/run" }, 0, { "Output: " + built.getChildFile ("kestrum-render.wav").getFullPathName() + ": peak" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Leftovers of earlier cases are removed first, so a report.json found afterwards was
        // written by this case.
        folder.getChildFile ("report.json").deleteFile();
        for (auto& file : c.written)
            folder.getChildFile (file).deleteFile();
        // The build and tools folders stay out of the snapshots; the last case writes its output
        // into the build folder.
        const juce::StringArray scaffolding { "built", "tools" };
        const auto before = snapshot (folder, scaffolding);
        // Script cases go through bash with the changed environment, all others straight to the
        // host.
        const auto r = c.args[0] == "scripts/run" ? throughScript (c.args) : run (c.args);

        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        for (auto& said : c.said)
            EXPECT_TRUE (r.output.contains (said)) << r.output;
        EXPECT_FALSE (r.output.contains (c.absent)) << r.output;
        // indexOf equals lastIndexOf when "Output: " occurs at most once, both being -1 when it is
        // absent.
        EXPECT_EQ (r.output.indexOf ("Output: "), r.output.lastIndexOf ("Output: ")) << "the output is named once";
        auto after = snapshot (folder, scaffolding);
        for (auto& file : c.written)
        {
            EXPECT_EQ (after.count (file), 1u) << file;
            after.erase (file);
        }
        EXPECT_TRUE (after == before) << "every other file byte for byte as it was, and nothing else written";
        // Usage errors, code 2, from the host itself are two lines: the message and the pointer to
        // --help; the script's may be longer.
        if (c.exitCode == 2 && c.args[0] != "scripts/run")
        {
            EXPECT_EQ (juce::StringArray::fromLines (r.output.trimEnd()).size(), 2) << "one line and a pointer to --help";
        }
        // Any report written must hold exactly one warning, also printed on the output and
        // beginning with the case's first expected text.
        if (folder.getChildFile ("report.json").existsAsFile())
        {
            const auto warnings = juce::JSON::parse (folder.getChildFile ("report.json"))["warnings"];
            EXPECT_EQ (warnings.size(), 1) << r.output;
            if (warnings.size() == 1)
            {
                EXPECT_TRUE (r.output.contains ("kestrum-host: warning: " + warnings[0].toString()));
                EXPECT_TRUE (warnings[0].toString().startsWith (c.said[0]));
            }
        }
    }

    // scripts/run's look at the first word knows every option of render.
    for (auto& line : juce::StringArray::fromLines (run ({ "render", "--help" }).output))
        if (line.startsWith ("  --"))
        {
            // Each option line of render's help, indented by two spaces, yields its option word;
            // the script must accept each one as a first word.
            const auto option = line.trim().upToFirstOccurrenceOf (" ", false, false);
            EXPECT_FALSE (throughScript ({ "scripts/run", option }).output.contains ("scripts/run: unknown option")) << option;
        }
}

TEST_F (KestrumHost, AnOfflineBounceBeginsAtItsPreferredQualityAndTheReportNamesEachQuality)
{
    // With "Highest quality rendering" on, an offline bounce is prepared at Insane whatever
    // Precision shows; Precision automated during it takes effect from then on. Either way the
    // report names each quality with the time it took over, and its latency.
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.5);
    const auto settings = folder.getChildFile (".config/Velmora Labs/VLM Kestrum.conf");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    const auto prefer = [&] (const char* preference) {
        return settings.replaceWithText (juce::String ("<VelmoraLabs><rendering always_highest_quality=\"") + preference + "\"/></VelmoraLabs>");
    };
    // Precision automated to Eco at 0.25 s in an offline bounce; the same command runs once with
    // the preference on and once with it off.
    const juce::StringArray automated { "render", in, path ("automated.wav"), "--offline", "--automate", "Precision=Eco@0.25",
                                        "--report", path ("report.json") };
    // The write at 0.25 s takes over in the block it falls in: blocks of 512 frames at 48 kHz.
    const auto expectTakenOver = [] (const juce::var& span) {
        const double from = span["fromSeconds"];
        EXPECT_GE (from, 0.25);
        EXPECT_LE (from, 0.25 + 512.0 * 4 / 48000.0);
        return juce::String (from, 2) + " s";
    };

    ASSERT_TRUE (prefer ("yes"));
    auto r = run ({ "render", in, path ("still.wav"), "--offline", "--report", path ("report.json") });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto report = juce::JSON::parse (folder.getChildFile ("report.json"));
    EXPECT_EQ (report["quality"].toString(), "Insane");
    EXPECT_EQ ((int) report["latencySamples"], 941);
    // A render without automation keeps one quality throughout.
    ASSERT_EQ (report["qualities"].size(), 1) << juce::JSON::toString (report["qualities"]);
    ASSERT_EQ (report["notes"].size(), 1);
    EXPECT_EQ (report["notes"][0].toString(), "rendered as an offline bounce at Insane, not at the quality Precision shows, Precise: "
                                              "the plug-in's preference \"Highest quality rendering\" is on");

    r = run (automated);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    report = juce::JSON::parse (folder.getChildFile ("report.json"));
    EXPECT_EQ (report["quality"].toString(), "Insane") << "as the render began";
    EXPECT_EQ ((int) report["latencySamples"], 941);
    auto qualities = report["qualities"];
    ASSERT_EQ (qualities.size(), 2) << juce::JSON::toString (qualities);
    EXPECT_EQ (qualities[0]["quality"].toString(), "Insane");
    EXPECT_EQ ((int) qualities[0]["latencySamples"], 941);
    EXPECT_EQ (qualities[1]["quality"].toString(), "Eco");
    // Eco's latency, 925 frames, is reported for its span, from the switch on.
    EXPECT_EQ ((int) qualities[1]["latencySamples"], 925);
    auto at = expectTakenOver (qualities[1]);
    EXPECT_TRUE (r.output.contains ("at 48000 Hz in quality Insane, then Eco from " + at + ", with")) << r.output;
    ASSERT_EQ (report["notes"].size(), 1);
    EXPECT_EQ (report["notes"][0].toString(), "rendered as an offline bounce that began at Insane, not at the quality Precision showed, "
                                              "Precise, as the plug-in's preference \"Highest quality rendering\" is on; Precision's "
                                              "changes during it took effect: Insane, then Eco from " + at);

    ASSERT_TRUE (prefer ("no"));
    r = run (automated);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    report = juce::JSON::parse (folder.getChildFile ("report.json"));
    EXPECT_EQ (report["quality"].toString(), "Precise") << "as the render began";
    EXPECT_EQ ((int) report["latencySamples"], 938);
    qualities = report["qualities"];
    ASSERT_EQ (qualities.size(), 2) << juce::JSON::toString (qualities);
    EXPECT_EQ (qualities[0]["quality"].toString(), "Precise");
    // With the preference off the render starts at Precise, from time 0.
    EXPECT_EQ ((double) qualities[0]["fromSeconds"], 0.0);
    EXPECT_EQ ((int) qualities[0]["latencySamples"], 938);
    EXPECT_EQ (qualities[1]["quality"].toString(), "Eco");
    EXPECT_EQ ((int) qualities[1]["latencySamples"], 925);
    at = expectTakenOver (qualities[1]);
    EXPECT_TRUE (r.output.contains ("at 48000 Hz in quality Precise, then Eco from " + at + ", with")) << r.output;
    EXPECT_TRUE (r.output.contains ("Latency: 938 samples, 925 from " + at + "; tail")) << r.output;
    // The note names the preference even though it is off, and ends with the switch to Eco at
    // "0.25 s".
    EXPECT_TRUE (r.output.contains ("the plug-in begins one at Insane rather than at the quality Precision shows, Precise, then Eco from 0.25 s"))
        << r.output;
}

TEST_F (KestrumHost, TheReportShowsThePresetAndValuesTheFirstSampleRenderedWith)
{
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.5);
    // Preset 3 with Range at -3 dB, saved as a state; the restored state must report that preset's
    // name and number.
    ASSERT_EQ (run ({ "render", in, path ("out.wav"), "--preset", "3", "--set", "Range=-3", "--state-out", path ("state.json") }).exitCode, 0);
    // The shared start of the warning for a write at 0.50 s, the very end of a 0.5 s input.
    const auto never = juce::String ("--automate Range at 0.50 s comes at or after the end of the input (0.50 s): ");
    const struct
    {
        juce::StringArray args;
        const char* range;
        const char* preset;
        int presetNumber;
        juce::String warning; ///< empty for none
    } cases[] = {
        { {}, "0.0 dB", "Default", 0, "" },
        { { "--automate", "Range=-6@0" }, "-6.0 dB", "Default", 0, "" },
        { { "--state-in", path ("state.json") }, "-3.0 dB", "Sunset", 3, "" },
        { { "--automate", "Range=-6@0.5" }, "0.0 dB", "Default", 0, never + "the render ends before it, so it is never applied" },
        { { "--compensate", "--automate", "Range=-6@0.5" }, "0.0 dB", "Default", 0,
          never + "it reaches only the output's last 938 frames, still in the plug-in as the input ends (--compensate)" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto [r, report] = runReported (in, c.args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (report["parameters"]["Range"].toString(), juce::String (c.range));
        EXPECT_EQ (report["preset"].toString(), juce::String (c.preset));
        EXPECT_EQ ((int) report["presetNumber"], c.presetNumber);
        // The printed summary must show the preset's name in quotes and its number in parentheses,
        // followed by a full stop.
        EXPECT_TRUE (r.output.contains (juce::String (", preset \"") + c.preset + "\" (" + juce::String (c.presetNumber) + ").")) << r.output;
        // ASSERT, so a case with the wrong number of warnings never indexes a warning that is not
        // there.
        ASSERT_EQ (report["warnings"].size(), c.warning.isEmpty() ? 0 : 1) << r.output;
        if (c.warning.isNotEmpty())
        {
            EXPECT_EQ (report["warnings"][0].toString(), c.warning);
            EXPECT_TRUE (r.output.contains ("kestrum-host: warning: " + c.warning)) << r.output;
        }
    }
}

TEST_F (KestrumHost, TheNextRenderRemovesWhatAKilledOneLeftButNotWhatALiveOneWrites)
{
    // A minute of stereo silence in blocks of one frame renders for many seconds: each render is
    // stopped or killed long before it could end.
    const auto bytes = wavBytes (3, 2, 32, 60 * 48000 * 8, 60 * 48000 * 8);
    folder.getChildFile ("long.wav").replaceWithData (bytes.getData(), bytes.getSize());
    const auto in = writeInput ("in.wav", 2, false, 48000.0, 0.2);
    // Another program's temporary of the same pattern, of a file kestrum-host never writes.
    folder.getChildFile (".notes.txt.tmp-123-abcdef").replaceWithText ("not ours");

    const auto start = [&] (const char* output) {
        // A background render of long.wav to the given output in blocks of 1 frame; EXPECT only,
        // as the caller's ASSERT on the temporary catches a failed start.
        const auto pid = startQuietly ({ "render", path ("long.wav").toStdString(), path (output).toStdString(), "--block", "1" });
        EXPECT_GT (pid, 0);
        return pid;
    };
    // The render's temporary, once it holds audio: held by then, as it is from its making.
    const auto temporaryOf = [&] (const char* output) {
        // Waits up to 30 s for a ".OUTPUT.*" file that holds bytes; an empty File means none
        // appeared, and the last match wins if there are several.
        juce::File found;
        waitInFolder (folder, [&] {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String (".") + output + ".*", juce::File::findFiles))
                if (entry.getFile().getSize() > 0)
                    found = entry.getFile();
            return found != juce::File();
        }, 30000);
        return found;
    };
    const auto end = [] (pid_t& pid) {
        ::kill (pid, SIGKILL);
        int status = 0;
        // True only when the child is reaped and died of SIGKILL; pid is zeroed either way, so
        // Ender does not signal it again.
        const bool killed = ::waitpid (pid, &status, 0) == pid && WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
        pid = 0;
        return killed;
    };
    pid_t live = 0, killed = 0;
    // Whatever fails, no render is left running or stopped.
    struct Ender
    {
        pid_t& a;
        pid_t& b;
        // Runs on every way out of the test, failed ASSERTs included, killing and reaping
        // whichever render is still set; SIGKILL also ends a stopped process.
        ~Ender()
        {
            for (auto pid : { a, b })
                if (pid > 0 && ::kill (pid, SIGKILL) == 0)
                    ::waitpid (pid, nullptr, 0);
        }
    } const ender { live, killed };

    live = start ("live.wav");
    const auto liveTemporary = temporaryOf ("live.wav");
    ASSERT_NE (liveTemporary, juce::File()) << "no temporary output appeared";
    ::kill (live, SIGSTOP); // a writer that takes its time: alive, and holding its temporary

    killed = start ("killed.wav");
    const auto killedTemporary = temporaryOf ("killed.wav");
    ASSERT_NE (killedTemporary, juce::File()) << "no temporary output appeared";
    ASSERT_TRUE (end (killed));
    // SIGKILL gives the render no chance to clean up, so its temporary is still there.
    ASSERT_TRUE (killedTemporary.existsAsFile()) << "SIGKILL leaves the temporary behind";

    // This next render must remove the killed render's leftover but keep the temporary of the
    // stopped render, whose process still lives.
    ASSERT_EQ (run ({ "render", in, path ("next.wav") }).exitCode, 0);
    EXPECT_FALSE (killedTemporary.exists()) << "the killed render's leftover is gone";
    EXPECT_TRUE (liveTemporary.existsAsFile()) << "the live render's temporary stays";

    ASSERT_TRUE (end (live));
    // Once the stopped render is killed, its temporary is a leftover like any other, and the next
    // render removes it.
    ASSERT_EQ (run ({ "render", in, path ("next.wav") }).exitCode, 0);
    EXPECT_FALSE (liveTemporary.exists()) << "once its render ended, it is a leftover too";
    auto after = snapshot (folder);
    // Only the two inputs, the last output and the foreign file may remain; erase returns 1 for
    // each one that was there.
    for (auto* name : { "long.wav", "in.wav", "next.wav", ".notes.txt.tmp-123-abcdef" })
        EXPECT_EQ (after.erase (name), 1u) << name;
    EXPECT_TRUE (after.empty()) << "nothing else: " << after.begin()->first;
}
