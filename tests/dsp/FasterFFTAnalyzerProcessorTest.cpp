#include "dsp/DspEngine.h"
#include "dsp/FasterFFTAnalyzerProcessor.h"
#include "support/ThreadKillWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{

constexpr double pi = 3.141592653589793;
constexpr double resolution = 5.0;

template <typename T>
using Analyser = FasterFFTAnalyzerProcessor<T>;

// The signal of both channels at sample n (the double variant takes the left one).
using Generator = std::function<S_Sample (int64_t n)>;

inline void setSample (double& s, const S_Sample& v)   { s = v.left; }
inline void setSample (S_Sample& s, const S_Sample& v) { s = v; }

template <typename T>
struct Feeder
{
    Analyser<T>& analyser;
    Generator signal;
    int64_t position = 0;

    // Pushes whole chunks of 32 samples, as the engine does.
    void push (int64_t samples)
    {
        while (samples > 0)
        {
            SampleChunk<T> chunk;
            chunk.count = (int32_t) std::min<int64_t> (32, samples);
            for (int i = 0; i < chunk.count; ++i)
                setSample (chunk.samples[i], signal (position++));
            samples -= chunk.count;
            analyser.pushBlock (chunk);
        }
    }
};

// The analyser thread works on its own time; the bounds only catch one that stalled, so they are
// far beyond what a loaded machine takes.
template <typename T>
bool waitUntilDrained (const Analyser<T>& analyser)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (analyser.getNumQueuedChunks() > 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

template <typename T>
bool waitForFrame (Analyser<T>& analyser, std::vector<double>& record, uint32_t& lastFrame)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! analyser.readSpectrum (record, lastFrame))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// Value `part` (0 re left, 1 im left, 2 re right, 3 im right) of bin k in a record of M bins.
double binValue (const std::vector<double>& record, size_t bins, size_t k, int part)
{
    return record[bins + 4 * k + (size_t) part];
}

TEST (FasterFFTAnalyzerProcessor, ChoosesTheTransformSizeFromTheRate)
{
    struct Case { double rate; uint32_t n; };
    const Case cases[] = {
        { 44100.0, 9216 }, { 48000.0, 9600 }, { 88200.0, 18432 }, { 96000.0, 19200 }, { 192000.0, 38400 },
        { 160.0, 32 },     // a target of 32 is taken as it stands
        { 100.0, 32 },     // below 32: the next power of two above
        { 165.0, 64 },     // 33: nothing of the form 2^a·3^b·5^d with a ≥ 5 lies between 33 and 64
        { 2.0, 1 },        // a target of 0
    };

    Analyser<double> analyser (false);
    for (const auto& c : cases)
    {
        analyser.prepare (4, 3, false, false, c.rate, resolution);
        EXPECT_EQ (analyser.getFftSize(), c.n) << c.rate << " Hz";
        EXPECT_DOUBLE_EQ (analyser.getBinWidth(), c.rate / c.n) << c.rate << " Hz";
    }

    analyser.prepare (4, 3, false, false, 48000.0, resolution);
    EXPECT_EQ (analyser.getBinWidth(), 5.0);  // 48 kHz lands on exactly 5 Hz

    EXPECT_EQ (Analyser<double>::chooseFftSize (8640), 8640u);   // already of the form
    EXPECT_EQ (Analyser<double>::chooseFftSize (9217), 9600u);
    EXPECT_EQ (Analyser<double>::chooseFftSize (31), 32u);
}

// A cosine exactly on a bin reads mean(w) / rms(w) times its amplitude there, whatever N: 0.8164966
// for Hann, a0 / sqrt (a0² + Σ aᵢ² / 2) for the cosine sums, Si(π)/π / sqrt (Si(2π)/π) for the sinc.
TEST (FasterFFTAnalyzerProcessor, WindowScalingGivesTheSameBinLevelForEveryKind)
{
    const auto cosineSum = [] (std::initializer_list<double> a)
    {
        double squares = 0;
        for (const double v : a)
            squares += v * v / 2;
        const double a0 = *a.begin();
        return a0 / std::sqrt (a0 * a0 / 2 + squares);
    };
    const double si1 = 1.851937051982466, si2 = 1.418151576132628;

    struct Case { int kind; double gain; };
    const Case cases[] = {
        { 3, 0.8164966 },
        { 1, cosineSum ({ 0.358750287312166, 0.4882901074726, 0.141279712970519, 0.011679892244715 }) },
        { 2, cosineSum ({ 0.2712203605850388, 0.4334446123274422, 0.2180041228929303, 0.06578534329560609,
                          0.01076186730534183, 0.0007700127105808265, 0.00001368088305992921 }) },
        { 4, si1 / pi / std::sqrt (si2 / pi) },
        { 0, 1.0 },
    };

    constexpr int bin = 120;
    constexpr double amplitude = 0.25;
    for (const auto& c : cases)
    {
        Analyser<double> analyser (true);
        analyser.prepare (4, c.kind, false, false, 48000.0, resolution);
        const int n = (int) analyser.getFftSize();
        Feeder<double> feeder { analyser, [] (int64_t i) { return S_Sample (amplitude * std::cos (2 * pi * bin * (double) i / 9600)); } };

        std::vector<double> record;
        uint32_t last = 0;
        EXPECT_FALSE (analyser.readSpectrum (record, last));
        feeder.push (n);
        ASSERT_TRUE (waitForFrame (analyser, record, last)) << "kind " << c.kind;

        const size_t bins = (size_t) n / 2 + 1;
        const double magnitude = std::hypot (binValue (record, bins, bin, 0), binValue (record, bins, bin, 1));
        EXPECT_NEAR (magnitude, amplitude * c.gain, amplitude * 1e-4) << "kind " << c.kind;
    }
}

// At 44.1 kHz: 4,609 frequencies in steps of 4.78515625 Hz, then four values per bin. The stereo variant
// keeps the channels apart; the mono one repeats its channel.
template <typename T>
class AnalyserRecordTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (AnalyserRecordTest, SampleTypes);

TYPED_TEST (AnalyserRecordTest, RecordHoldsFrequenciesThenBinsPerChannel)
{
    constexpr bool stereo = std::is_same<TypeParam, S_Sample>::value;
    constexpr int leftBin = 300, rightBin = 1000;
    constexpr double a = 0.5, b = 0.125;
    constexpr int n = 9216;

    Analyser<TypeParam> analyser (true);
    analyser.prepare (4, 3, false, false, 44100.0, resolution);
    ASSERT_EQ (analyser.getFftSize(), (uint32_t) n);

    // A cosine on one bin in the left channel and a sine on another in the right.
    Feeder<TypeParam> feeder { analyser, [] (int64_t i)
    {
        return S_Sample (a * std::cos (2 * pi * leftBin * (double) i / n), b * std::sin (2 * pi * rightBin * (double) i / n));
    } };

    std::vector<double> record;
    uint32_t last = 0;
    analyser.readSpectrum (record, last);
    feeder.push (n);
    ASSERT_TRUE (waitForFrame (analyser, record, last));

    constexpr size_t bins = 4609;
    ASSERT_EQ (record.size(), 5 * bins);
    EXPECT_EQ (record[0], 0.0);
    EXPECT_EQ (record[1], 4.78515625);
    EXPECT_EQ (record[bins - 1], 22050.0);
    EXPECT_EQ (binValue (record, bins, 0, 1), 0.0);
    EXPECT_EQ (binValue (record, bins, bins - 1, 1), 0.0);

    const double hann = 0.8164966;
    EXPECT_NEAR (binValue (record, bins, leftBin, 0), a * hann, 1e-6);
    EXPECT_NEAR (binValue (record, bins, leftBin, 1), 0.0, 1e-6);

    if (stereo)
    {
        // sin = cos shifted back a quarter turn: its bin is -i·(b/2) before the window's scaling.
        EXPECT_NEAR (binValue (record, bins, rightBin, 2), 0.0, 1e-6);
        EXPECT_NEAR (binValue (record, bins, rightBin, 3), -b * hann, 1e-6);
        EXPECT_NEAR (binValue (record, bins, leftBin, 2), 0.0, 1e-9) << "left leaked into right";
        EXPECT_NEAR (binValue (record, bins, rightBin, 0), 0.0, 1e-9) << "right leaked into left";
    }
    else
    {
        for (size_t k = 0; k < bins; ++k)
        {
            ASSERT_EQ (binValue (record, bins, k, 2), binValue (record, bins, k, 0)) << "bin " << k;
            ASSERT_EQ (binValue (record, bins, k, 3), binValue (record, bins, k, 1)) << "bin " << k;
        }
    }
}

// Frames are transformed only on request and at most once per hop (N/4 = 2,304 samples at 44.1 kHz,
// 72 chunks).
TEST (FasterFFTAnalyzerProcessor, TransformsOnlyOnRequestAndOncePerHop)
{
    Analyser<S_Sample> analyser (true);
    analyser.prepare (4, 3, false, false, 44100.0, resolution);
    Feeder<S_Sample> feeder { analyser, [] (int64_t i) { return S_Sample (std::sin (0.01 * (double) i)); } };
    std::vector<double> record;
    uint32_t last = 0;

    // Without a reader the audio is not even taken: nothing queued, the thread never woken, nothing
    // published, however much audio arrives.
    feeder.push (20 * 9216);
    EXPECT_EQ (analyser.getNumQueuedChunks(), 0);
    EXPECT_EQ (analyser.getNumWakeCalls(), 0u);
    EXPECT_FALSE (analyser.readSpectrum (record, last));
    EXPECT_TRUE (record.empty());

    // That read asked for a frame: collection starts with the next audio, and the first frame is
    // due once N samples have arrived.
    feeder.push (9216 - 32);
    ASSERT_TRUE (waitUntilDrained (analyser));
    EXPECT_FALSE (analyser.readSpectrum (record, last)) << "a frame before N samples were collected";
    feeder.push (32);
    ASSERT_TRUE (waitForFrame (analyser, record, last));
    EXPECT_EQ (last, 1u);

    // A second read within the same hop finds nothing new and leaves the record alone.
    const auto before = record;
    EXPECT_FALSE (analyser.readSpectrum (record, last));
    EXPECT_EQ (record, before);

    feeder.push (2304 - 32);
    ASSERT_TRUE (waitUntilDrained (analyser));
    EXPECT_FALSE (analyser.readSpectrum (record, last)) << "a frame before the hop was complete";

    feeder.push (32);
    ASSERT_TRUE (waitForFrame (analyser, record, last));
    EXPECT_EQ (last, 2u);
}

std::vector<double> doublesOf (const juce::var& record)
{
    std::vector<double> values;
    if (const auto* array = record.getArray())
        for (const auto& v : *array)
            values.push_back (v.isDouble() ? (double) v : std::nan (""));
    return values;
}

// The record as a var (what the editor's data channel hands out) holds what readSpectrum copies,
// as doubles, with the same freshness: void when nothing is newer than the reader's frame. A
// prepare sets the bins' values to zero for a reader that is behind, as it does for readSpectrum.
TEST (FasterFFTAnalyzerProcessor, RecordVarHoldsTheRecordWithTheSameFreshness)
{
    Analyser<S_Sample> analyser (true);
    analyser.prepare (4, 3, false, false, 48000.0, resolution);
    Feeder<S_Sample> feeder { analyser, [] (int64_t i) { return S_Sample (std::sin (0.01 * (double) i), std::cos (0.3 * (double) i)); } };

    uint32_t varFrame = 0, vectorFrame = 0;
    std::vector<double> record;
    EXPECT_TRUE (analyser.readRecord (varFrame).isVoid());
    feeder.push (9600);
    ASSERT_TRUE (waitForFrame (analyser, record, vectorFrame));
    ASSERT_TRUE (waitUntilDrained (analyser));
    analyser.readSpectrum (record, vectorFrame); // the newest frame, if one more was due

    const auto shared = analyser.readRecord (varFrame);
    EXPECT_EQ (varFrame, vectorFrame);
    EXPECT_EQ (doublesOf (shared), record);
    EXPECT_TRUE (analyser.readRecord (varFrame).isVoid()) << "no newer frame without new audio";

    analyser.prepare (4, 3, false, false, 48000.0, resolution);
    uint32_t behind = 0;
    EXPECT_TRUE (analyser.readRecord (varFrame).isVoid());
    std::vector<double> zeros (record.begin(), record.begin() + 4801);
    zeros.resize (5 * 4801, 0.0);
    EXPECT_EQ (doublesOf (analyser.readRecord (behind)), zeros);
    EXPECT_EQ (doublesOf (shared), record) << "a record handed out never changes";
}

// One slot always stays free: with nobody draining, 4,095 chunks wait and the next is dropped.
TEST (FasterFFTAnalyzerProcessor, StalledConsumerKeeps4095ChunksAndDropsTheNext)
{
    Analyser<S_Sample> analyser (false);
    analyser.prepare (4, 3, false, false, 48000.0, resolution);
    Feeder<S_Sample> feeder { analyser, [] (int64_t) { return S_Sample (1.0); } };
    std::vector<double> record;
    uint32_t last = 0;
    analyser.readSpectrum (record, last);

    feeder.push (4095 * 32);
    EXPECT_EQ (analyser.getNumQueuedChunks(), 4095);
    feeder.push (32);
    EXPECT_EQ (analyser.getNumQueuedChunks(), 4095);
}

TEST (FasterFFTAnalyzerProcessor, ThreadRunsWithItsOwnerAndStopsPromptly)
{
    {
        Analyser<double> idle (false);
        EXPECT_FALSE (idle.getThread().isThreadRunning());
    }

    auto analyser = std::make_unique<Analyser<S_Sample>> (true);
    EXPECT_EQ (analyser->getThread().getThreadName(), juce::String ("FasterFFTAnalyzer"));
    EXPECT_TRUE (analyser->getThread().isThreadRunning());

    // Stopping in the middle of work: a full ring and a reader that keeps asking.
    analyser->prepare (4, 3, false, false, 192000.0, resolution);
    Feeder<S_Sample> feeder { *analyser, [] (int64_t i) { return S_Sample (std::sin (0.1 * (double) i)); } };
    std::vector<double> record;
    uint32_t last = 0;
    analyser->readSpectrum (record, last);
    feeder.push (4095 * 32);

    kestrum::test::ThreadKillWatch watch;
    analyser.reset();
    EXPECT_EQ (watch.kills(), 0) << "the thread did not stop by itself";
}

} // namespace

// Idle: the thread sleeps without a time-out and is woken only for audio that a reader asked for.
// Once requests stop, the audio a full ring holds is still taken (an editor asks many times in
// that span), then nothing more: no copy and no wake-up while audio keeps arriving. The next
// request takes audio again, and its frame holds only audio from after the pause.
TEST (FasterFFTAnalyzerProcessor, WakesItsThreadOnlyWhileAReaderAsks)
{
    Analyser<S_Sample> analyser (true);
    analyser.prepare (4, 3, false, false, 48000.0, resolution);
    Feeder<S_Sample> silence { analyser, [] (int64_t) { return S_Sample (0.0); } };
    const auto& thread = analyser.getThread();
    std::vector<double> record;
    uint32_t last = 0;

    silence.push (100 * 32);
    EXPECT_EQ (analyser.getNumWakeCalls(), 0u);
    EXPECT_EQ (thread.getNumWakeUps(), 0u);

    analyser.readSpectrum (record, last);
    silence.push (9600);
    ASSERT_TRUE (waitForFrame (analyser, record, last));
    const uint64_t wakeCallsWhileAsked = analyser.getNumWakeCalls();
    EXPECT_EQ (wakeCallsWhileAsked, 9600u / 32u);

    // Requests stop: a ring's worth of audio (4,096 chunks) after the last one is still taken,
    // then none.
    silence.push (4096 * 32);
    ASSERT_TRUE (waitUntilDrained (analyser));
    const uint64_t wakeCalls = analyser.getNumWakeCalls();
    EXPECT_EQ (wakeCalls, wakeCallsWhileAsked + 4096u);
    silence.push (1000 * 32);
    EXPECT_EQ (analyser.getNumWakeCalls(), wakeCalls);
    EXPECT_EQ (analyser.getNumQueuedChunks(), 0);
    EXPECT_LE (thread.getNumWakeUps(), wakeCalls) << "a wake-up nobody asked for";

    // Asked again: a frame of the audio after the pause only (a sine, where the earlier audio was
    // silence), due N samples after the request.
    Feeder<S_Sample> tone { analyser, [] (int64_t i) { return S_Sample (std::cos (2 * pi * 480.0 * (double) i / 48000.0)); } };
    analyser.readSpectrum (record, last);
    tone.push (9600 - 32);
    ASSERT_TRUE (waitUntilDrained (analyser));
    EXPECT_FALSE (analyser.readSpectrum (record, last));
    tone.push (32);
    ASSERT_TRUE (waitForFrame (analyser, record, last));
    const size_t bins = 4801;
    EXPECT_NEAR (binValue (record, bins, 96, 0), 0.8164966, 1e-6) << "the frame mixed in audio from before the pause";
}

// One analyser thread serves all four analysers of an engine, and it sleeps while nobody asks,
// whatever audio is processed.
TEST (FasterFFTAnalyzerProcessor, AnEngineHasOneAnalyserThreadThatSleepsWithoutReaders)
{
    DspEngine engine;
    engine.prepare (48000.0, 0);
    engine.reset();
    const auto& thread = engine.getAnalyserThread();
    EXPECT_EQ (thread.getThreadName(), juce::String ("FasterFFTAnalyzer"));
    EXPECT_TRUE (thread.isThreadRunning());
    for (const juce::Thread* t : { (const juce::Thread*) &engine.getStereoHalf().inputAnalyser.getThread(),
                                   (const juce::Thread*) &engine.getStereoHalf().detectorAnalyser.getThread(),
                                   (const juce::Thread*) &engine.getMonoHalf().inputAnalyser.getThread(),
                                   (const juce::Thread*) &engine.getMonoHalf().detectorAnalyser.getThread() })
        EXPECT_EQ (t, (const juce::Thread*) &thread);

    SampleChunk<S_Sample> chunk;
    chunk.count = 32;
    for (int c = 0; c < 2000; ++c)
    {
        for (int i = 0; i < 32; ++i)
            chunk.samples[i] = S_Sample (std::sin (0.01 * (c * 32 + i)));
        engine.process (chunk, chunk, false, false, true);
    }
    EXPECT_EQ (engine.getStereoHalf().inputAnalyser.getNumWakeCalls(), 0u);
    EXPECT_EQ (engine.getStereoHalf().detectorAnalyser.getNumWakeCalls(), 0u);
    EXPECT_EQ (thread.getNumWakeUps(), 0u);

    // An editor's request: the input analyser's audio is taken from then on.
    uint32_t last = 0;
    engine.readInputRecord (last);
    engine.process (chunk, chunk, false, false, false);
    EXPECT_EQ (engine.getStereoHalf().inputAnalyser.getNumWakeCalls(), 1u);
}
