// The product editor open in a real window at 100 ticks per second for 5 s while a host audio
// thread plays 512-frame blocks at 48 kHz in real time: a loud sine in the band, so the band
// moves and the filter curves are re-sent and evaluated on every tick, with both analysers on.
// Reports the message thread's tick (mean, 99th percentile, longest) and the longest time the
// audio thread waited for the callback lock, which only the editor takes besides it, beside the
// longest time the editor spent producing answers under that lock in one tick (wall clock and
// the message thread's own CPU time: the difference is time the thread was not running).
// Targets: a tick under 2 ms on average; the audio thread never blocked for longer than one
// 32-frame chunk at 48 kHz (0.67 ms).
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_ProductEditorTickBench

#include "framework/files/DescriptorFiles.h"
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"
#include "tests/gui/product/editor/support/HostAudioThread.h"

// Last: Xlib's macros would break JUCE's headers.
#include "bench/support/GuiBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using guiBench::Window;

/** Runs the message loop until endMs, sleeping only until the next message (the tick thread
    posts one every 10 ms), so ticks are handled as soon as they arrive. */
void pumpUntil (double endMs)
{
    while (juce::Time::getMillisecondCounterHiRes() < endMs)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * (double) t.tv_sec + (double) t.tv_nsec / 1.0e6;
}

/** The product, measuring the answers the editor has produced on the message thread: the work
    the editor does while it holds the callback lock. Wall time above the thread's own CPU time
    is time the thread was not running. */
struct MeasuredProcessor : VlmSkyloftAudioProcessor
{
    juce::var getData (int id) override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return VlmSkyloftAudioProcessor::getData (id);
        const double wall0 = juce::Time::getMillisecondCounterHiRes(), cpu0 = threadCpuMs();
        auto value = VlmSkyloftAudioProcessor::getData (id);
        servedWallMs += juce::Time::getMillisecondCounterHiRes() - wall0;
        servedCpuMs += threadCpuMs() - cpu0;
        return value;
    }
    double servedWallMs = 0.0, servedCpuMs = 0.0;

    juce::AudioProcessorEditor* createEditor() override;
};

/** The product editor, its ticks (posted by its own tick thread) timed. */
struct MeasuredEditor : VlmSkyloftAudioProcessorEditor
{
    explicit MeasuredEditor (MeasuredProcessor& p) : VlmSkyloftAudioProcessorEditor (p), product (p) {}

    void timerThreadCallback() override
    {
        product.servedWallMs = product.servedCpuMs = 0.0;
        const double before = juce::Time::getMillisecondCounterHiRes();
        VlmSkyloftAudioProcessorEditor::timerThreadCallback();
        if (! measuring)
            return;
        tickDurations.push_back (juce::Time::getMillisecondCounterHiRes() - before);
        longestServeWall = std::max (longestServeWall, product.servedWallMs);
        longestServeCpu = std::max (longestServeCpu, product.servedCpuMs);
    }

    MeasuredProcessor& product;
    bool measuring = false;
    std::vector<double> tickDurations;
    double longestServeWall = 0.0, longestServeCpu = 0.0;
};

juce::AudioProcessorEditor* MeasuredProcessor::createEditor()
{
    auto* editor = new MeasuredEditor (*this);
    editorOpen = true;
    return editor;
}

void BM_ProductEditorTickWithAudio (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        auto processor = std::make_unique<MeasuredProcessor>();
        auto& params = *processor->paramController.params;
        params.getParameter (ProductParams::analyserOut).setValue (1.0, false); // the "Out" analyser too
        params.getParameter (ProductParams::range).setValue (-18.0, false);

        kestrum::test::HostAudioThread audio (*processor, 48000.0, 512, true);
        audio.amplitude = 0.7;
        const bool realtime = audio.startRealtime();

        std::unique_ptr<MeasuredEditor> editor (dynamic_cast<MeasuredEditor*> (processor->createEditorIfNeeded()));
        Window window (*editor);
        pumpUntil (juce::Time::getMillisecondCounterHiRes() + 1000.0); // the context comes up
        audio.longestLockWaitMs = 0.0;
        audio.waitsLongerThanAChunk = 0;
        const int blocksBefore = audio.blocks.load();

        // The editor's own tick thread posts its 100 ticks a second; the message thread runs them.
        constexpr double runMs = 5000.0;
        editor->tickDurations.reserve (1000);
        editor->measuring = true;
        pumpUntil (juce::Time::getMillisecondCounterHiRes() + runMs);
        editor->measuring = false;
        auto tickDurations = editor->tickDurations;
        const double longestServeWall = editor->longestServeWall, longestServeCpu = editor->longestServeCpu;
        const double longestWait = audio.longestLockWaitMs.load();
        audio.stop();
        processor->editorBeingDeleted (editor.get());
        editor.reset();

        std::sort (tickDurations.begin(), tickDurations.end());
        const auto n = (double) tickDurations.size();
        const double mean = std::accumulate (tickDurations.begin(), tickDurations.end(), 0.0) / n;
        const double p99 = tickDurations[(size_t) std::min (n - 1.0, std::ceil (0.99 * n) - 1.0)];

        state.SetIterationTime (runMs / 1000.0);
        state.counters["ticks"] = n;
        state.counters["tick_mean_ms"] = mean;
        state.counters["tick_p99_ms"] = p99;
        state.counters["tick_max_ms"] = tickDurations.back();
        state.counters["audio_lock_wait_max_ms"] = longestWait;
        state.counters["editor_serve_wall_max_ms"] = longestServeWall;
        state.counters["editor_serve_cpu_max_ms"] = longestServeCpu;
        state.counters["audio_blocks"] = audio.blocks.load() - blocksBefore;
        state.counters["audio_waits_over_chunk"] = audio.waitsLongerThanAChunk.load();
        state.counters["audio_thread_realtime"] = realtime ? 1 : 0;
    }
}
} // namespace

BENCHMARK (BM_ProductEditorTickWithAudio)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The editor writes its settings: a home of its own keeps the user's untouched.
    const auto home = juce::File::createTempFile ("bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    guiBench::initialiseX();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeTree (home);
    return 0;
}
