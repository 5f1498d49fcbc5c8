/*
 * Helpers for the host tests: a snapshot of a folder's files, WAV bytes with a chosen header,
 * comparisons of audio clips, and KestrumHost, which runs kestrum-host on files in its folder
 * under a time limit. runCommand starts the child with a watchdog thread that kills it once it
 * outlives the limit. run prepends the executable and, when asked, the setpriv prefix that
 * lockFiles sets up so that root cannot bypass file permissions. render, runReported and
 * writeInput build on run and on the files in the folder.
 */
#include "KestrumHostFixture.h"
#include "WavFileWriting.h"

#include "framework/files/DescriptorFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
/** The bytes of the regular file name in the folder open at folder, none when it cannot be read. */
std::string bytesAt (int folder, const std::string& name)
{
    // O_NOFOLLOW makes a link fail to open, so a link yields no bytes; O_NONBLOCK keeps a FIFO
    // from stalling the open.
    const Descriptor file (::openat (folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::string bytes;
    char buffer[65536];
    for (ssize_t got; file.fd >= 0 && (got = ::read (file.fd, buffer, sizeof (buffer))) != 0;)
    {
        if (got < 0 && errno == EINTR)
            continue;
        // A read error gives empty bytes, the same result as a file that cannot be opened.
        if (got < 0)
            return {};
        bytes.append (buffer, (size_t) got);
    }
    return bytes;
}

void addFiles (const std::string& folder, const std::string& relative, const std::vector<std::string>& aside,
               std::map<std::string, std::string>& files)
{
    const Descriptor open (openFolder (folder, FolderUse::listNames, LinkRule::read));
    std::vector<std::string> names;
    if (open.fd < 0 || ! namesInFolder (open.fd, names))
        return;
    for (const auto& name : names)
    {
        // Only .config and the aside names directly in the root are skipped.
        if (relative.empty() && (name == ".config" || std::find (aside.begin(), aside.end(), name) != aside.end()))
            continue;
        const auto inside = relative.empty() ? name : relative + "/" + name;
        struct stat info {};
        // An entry that vanished or cannot be examined is left out.
        if (::fstatat (open.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Anything not a regular file is recorded with empty bytes. Unlike folderSnapshot, no mode
        // is kept, so only presence and file contents are compared.
        files[inside] = S_ISREG (info.st_mode) ? bytesAt (open.fd, name) : std::string();
        if (S_ISDIR (info.st_mode))
            addFiles (folder + "/" + name, inside, aside, files);
    }
}
} // namespace

std::map<std::string, std::string> snapshot (const juce::File& folder, const juce::StringArray& aside)
{
    std::vector<std::string> asideNames;
    for (const auto& name : aside)
        asideNames.push_back (name.toStdString());
    std::map<std::string, std::string> files;
    addFiles (pathBytes (folder), {}, asideNames, files);
    return files;
}

// claimedData is written as the data chunk's size, apart from the dataBytes of zeros that follow,
// so a header can claim more or less than is there. The RIFF size 36 + dataBytes covers "WAVE"
// (4), the fmt chunk (24) and the data header (8).
juce::MemoryBlock wavBytes (int format, int channels, int bits, juce::uint32 claimedData, size_t dataBytes)
{
    juce::MemoryOutputStream s;
    s.write ("RIFF", 4);
    s.writeInt ((int) (36 + dataBytes));
    s.write ("WAVEfmt ", 8);
    s.writeInt (16);
    s.writeShort ((short) format);
    s.writeShort ((short) channels);
    s.writeInt (48000);
    // For example, 2 channels of 16 bits give a byte rate of 48000 * 2 * 16 / 8 = 192000 and,
    // below, a block align of 4. The long long keeps the product from overflowing int.
    s.writeInt ((int) (juce::uint32) (48000ll * channels * bits / 8));
    s.writeShort ((short) (channels * bits / 8));
    s.writeShort ((short) bits);
    s.write ("data", 4);
    s.writeInt ((int) claimedData);
    s.writeRepeatedByte (0, dataBytes);
    return s.getMemoryBlock();
}

// The root of the mean squared difference over a's channels and frames [from, to): a difference of
// 0.1 at every sample gives 0.1. b must have at least a's channels, and both clips must cover the
// range.
double rmsDifference (const AudioClip& a, const AudioClip& b, int from, int to)
{
    double sum = 0.0;
    for (int ch = 0; ch < a.numChannels(); ++ch)
        for (int i = from; i < to; ++i)
        {
            const double d = a.buffer.getSample (ch, i) - b.buffer.getSample (ch, i);
            sum += d * d;
        }
    return std::sqrt (sum / (a.numChannels() * (double) (to - from)));
}

bool identical (const AudioClip& a, const AudioClip& b)
{
    if (a.numChannels() != b.numChannels() || a.numFrames() != b.numFrames())
        return false;
    // memcmp compares bits, so 0.0 and -0.0 count as different.
    for (int ch = 0; ch < a.numChannels(); ++ch)
        if (std::memcmp (a.buffer.getReadPointer (ch), b.buffer.getReadPointer (ch), sizeof (float) * (size_t) a.numFrames()) != 0)
            return false;
    return true;
}

TimedRun KestrumHost::run (juce::StringArray args, std::chrono::seconds timeLimit, bool withoutOverride) const
{
    args.insert (0, KESTRUM_HOST_EXE);
    // Inserting at 0, 1, 2 and so on keeps the prefix in its order ahead of the executable.
    if (withoutOverride)
        for (int i = 0; i < noOverride.size(); ++i)
            args.insert (i, noOverride[i]);
    return runCommand (args, timeLimit);
}

juce::String KestrumHost::lockFiles (const juce::File& locked)
{
    // Cleared first, so that a run by a user other than root gets no prefix.
    noOverride = {};
    if (::geteuid() != 0)
        return {};
    // setpriv removes the capabilities that override file permissions from the bounding and
    // inheritable sets.
    noOverride = { "setpriv", "--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-dac_override,-dac_read_search", "--" };
    auto probe = noOverride;
    probe.addArray ({ "cat", locked.getFullPathName() });
    const auto r = runCommand (probe, std::chrono::seconds (30));
    // The prefix works only if cat is then refused the unreadable file. An empty result means it
    // can be used, and any other result is the message for the caller.
    if (r.exitCode != 0 && r.output.contains ("Permission denied"))
        return {};
    return "root cannot be kept from reading a file without read permission here: `" + probe.joinIntoString (" ") + "` gave exit code "
         + juce::String (r.exitCode) + (r.output.isNotEmpty() ? ": " + r.output.trim() : juce::String (" and said nothing"));
}

TimedRun KestrumHost::runCommand (const juce::StringArray& args, std::chrono::seconds timeLimit)
{
    juce::ChildProcess process;
    TimedRun result;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // The watchdog waits up to timeLimit for done. On timeout it marks the run and kills the
    // child, which closes its output so that readAllProcessOutput returns.
    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (! finished.wait_for (lock, timeLimit, [&] { return done; }))
        {
            result.timedOut = true;
            process.kill();
        }
    });
    result.output = process.readAllProcessOutput();
    // After the output ends, this waits at most 10 seconds for the exit.
    process.waitForProcessToFinish (10000);
    {
        // done is set under the mutex, so the watchdog's predicate cannot miss the notify.
        std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    finished.notify_one();
    // The thread captures locals by reference, so it must be joined before they go.
    watchdog.join();
    result.exitCode = (int) process.getExitCode();
    return result;
}

std::pair<TimedRun, juce::var> KestrumHost::runReported (const juce::String& in, const juce::StringArray& extra) const
{
    juce::StringArray args { "render", in, path ("out.wav"), "--report", path ("report.json") };
    args.addArray (extra);
    const auto r = run (args);
    // The report is parsed whatever the exit code was; the caller judges both.
    return { r, juce::JSON::parse (folder.getChildFile ("report.json")) };
}

AudioClip KestrumHost::render (juce::StringArray args, const char* outName) const
{
    args.insert (0, "render");
    args.add (path (outName));
    const auto r = run (args);
    // A failed EXPECT does not stop the test, so the clip returned may be empty.
    EXPECT_EQ (r.exitCode, 0) << r.output;
    AudioClip clip;
    EXPECT_EQ (readWavFileAt (folder.getChildFile (outName), clip), "");
    return clip;
}

juce::String KestrumHost::writeInput (const char* name, int channels, bool whistleFirst, double rate, double seconds) const
{
    AudioClip clip;
    clip.sampleRate = rate;
    clip.buffer.setSize (channels, (int) (seconds * rate));
    // The fixed seed gives the same noise on every run.
    juce::Random random (7);
    for (int i = 0; i < clip.numFrames(); ++i)
    {
        const double t = i / rate;
        // The sound alternates every quarter second. With whistleFirst, at t = 0.1 fmod gives 0.1,
        // so the comparison is false, which differs from true, so the whistle sounds.
        const bool whistle = (std::fmod (t, 0.5) >= 0.25) != whistleFirst;
        // Noise of amplitude 0.05 under a 6 kHz tone of amplitude 0.3 during whistle quarters.
        const double s = 0.05 * (random.nextDouble() * 2.0 - 1.0) + (whistle ? 0.3 * std::sin (2.0 * M_PI * 6000.0 * t) : 0.0);
        for (int ch = 0; ch < channels; ++ch)
            clip.buffer.setSample (ch, i, (float) s * (ch == 0 ? 1.0f : 0.8f));
    }
    EXPECT_EQ (writeFloatWavFile (folder.getChildFile (name), clip), "");
    return path (name);
}
