// The product editor open in a real window while a host audio thread plays 512-frame blocks at
// 48 kHz in real time (a sine in the band), but nothing on the display changes: Range 0 dB (the
// filter does nothing, so its curves stay put) and both analysers off. Counts the frames the
// display renders in 5 s, and the process's CPU time over the same span. Target: far fewer than
// the 26 frames a second the display used to render in this state (ideally none). For contrast,
// the second run has both analysers on and the sine gliding between 500 Hz and 2 kHz, so the
// spectra move and the display renders.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_EditorAtRestBench

#include "framework/files/DescriptorFiles.h"
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"
#include "tests/gui/product/editor/support/HostAudioThread.h"

// Last: Xlib's macros would break JUCE's headers.
#include "bench/support/GuiBench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void pumpFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1000.0 * (double) t.tv_sec + (double) t.tv_nsec / 1.0e6;
}

void BM_EditorAtRestWithAudio (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        auto processor = std::make_unique<VlmSkyloftAudioProcessor>();
        auto& params = *processor->paramController.params;
        const double analysers = state.range (0) != 0 ? 1.0 : 0.0;
        params.getParameter (ProductParams::analyserIn).setValue (analysers, false);
        params.getParameter (ProductParams::analyserOut).setValue (analysers, false);
        params.getParameter (ProductParams::range).setValue (0.0, false); // 0 dB

        kestrum::test::HostAudioThread audio (*processor, 48000.0, 512, true);
        audio.amplitude = 0.5;
        const bool realtime = audio.startRealtime();

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        auto* product = dynamic_cast<VlmSkyloftAudioProcessorEditor*> (editor.get());
        guiBench::Window window (*editor);
        pumpFor (3000.0); // the context comes up, the curtain lifts, the fades end

        auto& plot = product->display.getPlot();
        constexpr double runMs = 5000.0;
        const int frames0 = plot.getFrameCount(), requests0 = plot.getFrameRequestCount();
        const double cpu0 = processCpuMs();
        if (analysers != 0.0)
            for (double t = 0.0; t < runMs; t += 50.0)
            {
                audio.sineHz = 1000.0 * std::exp2 (std::sin (t / 400.0));
                pumpFor (50.0);
            }
        else
            pumpFor (runMs);
        const double cpu = processCpuMs() - cpu0;
        const int frames = plot.getFrameCount() - frames0, requests = plot.getFrameRequestCount() - requests0;

        audio.stop();
        processor->editorBeingDeleted (editor.get());
        editor.reset();

        state.SetIterationTime (runMs / 1000.0);
        state.counters["frames_per_s"] = frames / (runMs / 1000.0);
        state.counters["plot_requests_per_s"] = requests / (runMs / 1000.0);
        state.counters["process_cpu_cores"] = cpu / runMs;
        state.counters["audio_thread_realtime"] = realtime ? 1 : 0;
    }
}
} // namespace

BENCHMARK (BM_EditorAtRestWithAudio)->ArgName ("analysers")->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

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
