// kestrum-host's file handling against the plug-in's processing: a 60 s stereo 48 kHz file
// (24-bit PCM) rendered through the bundle in host bypass and at "Eco", in this process, with
// the time inside the plug-in's process calls taken apart from the host's own work:
//   process_s  inside the plug-in's process calls
//   loop_s     the host's work in the render loop: reading, writing, levels, block handling
//   setup_s    everything else: checking files, loading the bundle, making the instance, closing
//   host_s     loop_s + setup_s, and host_per_eco the share of that in the Eco processing time
// BM_PeakMemory runs the kestrum-host program on files of 10, 60 and 240 s in bypass and
// reports its peak resident memory (peak_MB): it must not grow with the file's length.

#include "AudioClip.h"
#include "HostCommands.h"
#include "RunFiles.h"
#include "WavFileReader.h"
#include "framework/files/DescriptorFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int sampleRate = 48000;

/** A folder of its own for the files and the plug-in's settings, removed at exit. */
struct Scratch
{
    juce::File folder;

    Scratch()
    {
        folder = juce::File::createTempFile ("kestrum-host-bench");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }
    ~Scratch() { removeTree (folder); }

    /** Stereo noise of this length as 24-bit PCM, made once. */
    juce::File input (int seconds)
    {
        const auto file = folder.getChildFile ("in-" + juce::String (seconds) + ".wav");
        if (file.existsAsFile())
            return file;

        juce::FileOutputStream out (file);
        const juce::int64 frames = (juce::int64) seconds * sampleRate;
        const auto dataBytes = (int) (frames * 6);
        out.write ("RIFF", 4);
        out.writeInt (36 + dataBytes);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (2);
        out.writeInt (sampleRate);
        out.writeInt (sampleRate * 6);
        out.writeShort (6);
        out.writeShort (24);
        out.write ("data", 4);
        out.writeInt (dataBytes);

        std::mt19937 random (1);
        std::uniform_int_distribution<int> sample (-2000000, 2000000);
        std::vector<char> block (6 * 4800);
        for (juce::int64 done = 0; done < frames; done += 4800)
        {
            for (size_t i = 0; i < block.size(); i += 3)
            {
                const int s = sample (random);
                block[i] = (char) s;
                block[i + 1] = (char) (s >> 8);
                block[i + 2] = (char) (s >> 16);
            }
            out.write (block.data(), block.size());
        }
        return file;
    }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

HostOptions renderOptions (bool bypass)
{
    HostOptions o;
    o.command = HostOptions::Command::render;
    o.bundlePath = KESTRUM_BUNDLE_DIR;
    o.input = scratch().input (60).getFullPathName();
    o.output = scratch().folder.getChildFile ("out.wav").getFullPathName();
    if (bypass)
        o.bypass = true;
    else
        o.sets.add ({ "Precision", "Eco" });
    return o;
}

double ecoProcessSeconds = 0.0;

void render (benchmark::State& state, bool bypass)
{
    const auto options = renderOptions (bypass);
    double process = 0.0, loop = 0.0, setup = 0.0;
    for (auto _ : state)
    {
        // A run as kestrum-host makes it: its files judged and held, rendered, put in place.
        RunFiles files;
        RenderReport report;
        // Each run opens its files with options of its own, as open adds the warnings it finds.
        auto run = options;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto error = files.open (run);
        // renderAudio puts the files in place itself once they are complete.
        if (error.isEmpty())
            error = renderAudio (run, files, report);
        const auto total = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        if (error.isNotEmpty())
        {
            state.SkipWithError (error.text().toRawUTF8());
            return;
        }
        process += report.processSeconds;
        loop += report.wallSeconds - report.processSeconds;
        setup += total - report.wallSeconds;
    }
    const auto n = (double) state.iterations();
    if (! bypass)
        ecoProcessSeconds = process / n;
    state.counters["process_s"] = process / n;
    state.counters["loop_s"] = loop / n;
    state.counters["setup_s"] = setup / n;
    state.counters["host_s"] = (loop + setup) / n;
    if (ecoProcessSeconds > 0.0)
        state.counters["host_per_eco"] = benchmark::Counter ((loop + setup) / n / ecoProcessSeconds, benchmark::Counter::kDefaults,
                                                             benchmark::Counter::kIs1000);
}

void BM_RenderEco (benchmark::State& state) { render (state, false); }
void BM_RenderBypass (benchmark::State& state) { render (state, true); }

/** The peak resident memory of one kestrum-host render, in megabytes; negative on a failure. */
double peakMegabytes (const juce::File& input)
{
    const auto in = input.getFullPathName().toStdString();
    const auto out = scratch().folder.getChildFile ("peak.wav").getFullPathName().toStdString();
    const pid_t child = ::fork();
    if (child == 0)
    {
        const char* args[] = { KESTRUM_HOST_EXE, "render", in.c_str(), out.c_str(), "--bypass", nullptr };
        const int quiet = ::open ("/dev/null", O_WRONLY);
        ::dup2 (quiet, STDOUT_FILENO);
        ::execv (args[0], const_cast<char* const*> (args));
        ::_exit (127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1.0;
    return usage.ru_maxrss / 1024.0;
}

void BM_PeakMemory (benchmark::State& state)
{
    const auto input = scratch().input ((int) state.range (0));
    double peak = 0.0;
    for (auto _ : state)
    {
        peak = peakMegabytes (input);
        if (peak < 0.0)
        {
            state.SkipWithError ("kestrum-host failed");
            return;
        }
    }
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = input.getSize() / (1024.0 * 1024.0);
}
} // namespace

// Eco first: the bypass run reports its host work as a share of the Eco processing time.
BENCHMARK (BM_RenderEco)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_RenderBypass)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_PeakMemory)->Arg (10)->Arg (60)->Arg (240)->Unit (benchmark::kMillisecond)->Iterations (1);
