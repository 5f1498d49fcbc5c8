#pragma once

// Spectrum analyser: the audio thread copies chunks into a lock-free ring and wakes a background
// thread, which keeps the most recent N samples and, once per hop and only while a reader keeps
// asking, transforms a windowed frame and publishes it.
//
// Spectrum record (readSpectrum): the M = N/2 + 1 bin frequencies, then four doubles per bin: real and
// imaginary part of the left channel, then of the right channel (over double: the one channel twice).
// The values are those of the unnormalised transform of the windowed frame; the window's scaling makes
// a sine of amplitude A on a bin read about 0.816·A there (Hann).
//
// The same record as a var (readRecord), an array of doubles for the editor's data channel, is built
// here on the analyser's thread whenever a frame is published, so that handing it out costs a
// reference count and nothing else: readers may be the audio thread. Ownership: the analyser holds
// its newest record until the next frame replaces it, then drops its reference on its own thread
// (or in a prepare that changes the bins, which never runs on the audio thread). A reader's copy
// keeps a record alive; whoever holds the last copy releases it, and the data channel sees to it
// that this is never the audio thread.

#include "dsp/AlignedBuffer.h"
#include "dsp/DspConstants.h"
#include "dsp/FftSetup.h"
#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The background thread ("FasterFFTAnalyzer") that drains the rings of one or more analysers: one
// per plug-in instance serves all four of its analysers. It sleeps until an analyser's producer
// wakes it, without a time-out, so with nobody asking for spectra (no editor open) or no audio
// arriving it never runs at all.
class FasterFFTAnalyzerThread : public juce::Thread
{
public:
    // An analyser served by the thread: takes what its ring holds.
    struct Client
    {
        virtual ~Client() = default;
        virtual void drainQueued (const juce::Thread& thread) = 0;
    };

    static constexpr int maxClients = 4;
    static constexpr int stopTimeoutMs = 1000;

    FasterFFTAnalyzerThread() : juce::Thread ("FasterFFTAnalyzer") {}
    ~FasterFFTAnalyzerThread() override { stopThread (stopTimeoutMs); }

    // Before the thread starts (the analysers register as they are built).
    void addClient (Client& client) noexcept
    {
        jassert (! isThreadRunning() && numClients < maxClients);
        if (numClients < maxClients)
            clients[numClients++] = &client;
    }

    // How often the thread has woken up to drain; for tests and diagnostics.
    uint64_t getNumWakeUps() const noexcept { return wakeUps.load(); }

    // Waits for the end of the thread's next pass over its analysers, or one that ended since
    // the last wait; false when none ended within timeoutMs. For tests and diagnostics.
    bool waitForPass (int timeoutMs) const { return passEnded.wait (timeoutMs); }

    void run() override
    {
        const juce::ScopedNoDenormals noDenormals;

        while (! threadShouldExit())
        {
            wait (-1);
            if (threadShouldExit())
                break;
            wakeUps.fetch_add (1);
            for (int i = 0; i < numClients; ++i)
                clients[i]->drainQueued (*this);
            passEnded.signal();
        }
    }

private:
    juce::WaitableEvent passEnded; // auto-reset
    Client* clients[maxClients] {};
    int numClients = 0;
    std::atomic<uint64_t> wakeUps { 0 };

    JUCE_DECLARE_NON_COPYABLE (FasterFFTAnalyzerThread)
};

template <typename T>
class FasterFFTAnalyzerProcessor : private FasterFFTAnalyzerThread::Client
{
public:
    // The ring of chunks between the audio thread (the only producer) and the analyser thread (the
    // only consumer). Each position is written by one side only, after the slot it covers is
    // complete.
    //
    // The producer takes chunks only while someone reads the spectrum: from a reader's request
    // on, for as much audio as the ring holds (4,096 chunks of 32 samples). An editor asks many
    // times in that span; once requests stop (the editor closed, the analyser display off) the
    // producer drops chunks without copying them and without waking the thread. The first chunk
    // after such a pause starts the frame collection afresh, so no frame spans the gap.
    class AsyncThread
    {
    public:
        static constexpr int64_t capacity = 4096;
        static constexpr int64_t maxBatch = 128;
        static constexpr int64_t listenSamples = capacity * SampleChunk<T>::maxFrames;

        AsyncThread() { slots.allocate ((size_t) capacity); }

        // Any thread: a reader asked for the spectrum.
        void listen() noexcept { requests.fetch_add (1); }

        // Audio thread: unless nobody listens, copies the chunk unless the ring is full (one slot
        // always stays free) and wakes the consumer. Takes no lock of the analyser and allocates
        // nothing.
        void push (const SampleChunk<T>& chunk, juce::Thread& consumer) noexcept
        {
            const uint32_t seen = requests.load();
            if (seen != requestsSeen)
            {
                requestsSeen = seen;
                samplesSinceRequest = 0;
            }
            else if (samplesSinceRequest >= listenSamples)
            {
                paused = true;
                return;
            }
            samplesSinceRequest += chunk.count;

            const int64_t w = writePosition.load();
            const int64_t next = (w + 1) % capacity;

            if (next != readPosition.load())
            {
                slots[(size_t) w] = chunk;
                restarts[(size_t) w] = paused;
                paused = false;
                writePosition.exchange (next);
            }

            notifications.fetch_add (1);
            consumer.notify();
        }

        int getNumQueued() const noexcept
        {
            const int64_t w = writePosition.load(), r = readPosition.load();
            return (int) ((w - r + capacity) % capacity);
        }

        // How often the producer has woken the consumer.
        uint64_t getNumNotifications() const noexcept { return notifications.load(); }

        // Batches of at most 128 slots, each under the configuration lock, so that preparation and
        // readers are never held off for long. What is queued is taken now rather than at the next
        // wake-up, so no audio waits in the ring once the producer pauses.
        void drain (FasterFFTAnalyzerProcessor& owner, const juce::Thread& consumer)
        {
            while (! consumer.threadShouldExit())
            {
                const int64_t r = readPosition.load();
                const int64_t w = writePosition.load();
                const int64_t available = w >= r ? w - r : capacity - r;
                const int64_t take = std::min (available, maxBatch);

                if (take == 0)
                    return;

                {
                    const juce::ScopedLock lock (owner.configLock);
                    for (int64_t i = 0; i < take; ++i)
                    {
                        if (restarts[(size_t) (r + i)])
                            owner.restartFrames();
                        owner.analyseBlock (slots[(size_t) (r + i)]);
                    }
                }

                readPosition.exchange ((r + take) % capacity);
            }
        }

    private:
        std::atomic<int64_t> writePosition { 0 };
        AlignedBuffer<SampleChunk<T>> slots;
        std::atomic<int64_t> readPosition { 0 };
        // Per slot: the producer paused before it.
        std::vector<uint8_t> restarts = std::vector<uint8_t> ((size_t) capacity, 0);

        std::atomic<uint32_t> requests { 0 };
        std::atomic<uint64_t> notifications { 0 };
        // The producer's own.
        uint32_t requestsSeen = 0;
        int64_t samplesSinceRequest = listenSamples;
        bool paused = false;

        JUCE_DECLARE_NON_COPYABLE (AsyncThread)
    };

    // With a thread of its own, which runs from construction (when startThread is set) until
    // destruction. No chunk may be pushed before the first prepare.
    explicit FasterFFTAnalyzerProcessor (bool startThread)
        : ownThread (std::make_unique<FasterFFTAnalyzerThread>()), consumer (*ownThread)
    {
        ownThread->addClient (*this);
        if (startThread)
            ownThread->startThread();
    }

    // Served by a thread shared with other analysers, which its owner starts once every analyser
    // is registered and stops before any is destroyed.
    explicit FasterFFTAnalyzerProcessor (FasterFFTAnalyzerThread& sharedThread)
        : consumer (sharedThread)
    {
        sharedThread.addClient (*this);
    }

    ~FasterFFTAnalyzerProcessor() override
    {
        if (ownThread != nullptr)
            ownThread->stopThread (FasterFFTAnalyzerThread::stopTimeoutMs);
    }

    // N is the smallest 2^a·3^b·5^d with a ≥ 5 not below sampleRate / resolution (rounded), so the
    // bins lie close to the requested spacing. Preparing again with the same N, overlap and window
    // keeps the collected samples and the plan. The two optional analyses (half size, running mean)
    // are not offered: nothing switches them on.
    void prepare (int newOverlap, int newWindowKind, bool halfSize, bool runningMean,
                  double sampleRate, double resolution)
    {
        juce::ignoreUnused (halfSize, runningMean);
        const juce::ScopedLock configGuard (configLock);

        const uint32_t n = chooseFftSize (targetSize (sampleRate, resolution));
        binWidth = sampleRate / n;
        setupFFT (n, newOverlap, newWindowKind);

        {
            // A quality change prepares again on the audio thread with the same bins: then only
            // the published values return to zero, and nothing is allocated or released here.
            juce::var replacedZeros;
            const juce::ScopedLock publishGuard (publishLock);
            const size_t bins = n / 2 + 1;
            bool binsChanged = binFrequencies.size() != bins;
            binFrequencies.resize (bins);
            for (size_t k = 0; k < bins; ++k)
            {
                const double f = (double) k * sampleRate / n;
                binsChanged = binsChanged || binFrequencies[k] != f;
                binFrequencies[k] = f;
            }
            published.assign (4 * bins, 0.0);
            nextPublished.resize (4 * bins);

            if (binsChanged)
            {
                replacedZeros = buildRecord (false);
                zeroRecord.swapWith (replacedZeros);
            }
            showZeroRecord = true;
        }

        if (spectrum.size() != n)
            spectrum.allocate (n);
    }

    // Audio thread: a copy of the chunk goes into the ring and the analyser thread is woken.
    void pushBlock (const SampleChunk<T>& chunk) noexcept
    {
        ring.push (chunk, consumer);
    }

    // Analyser thread, under the configuration lock: appends one chunk to the frame buffer and
    // transforms the frame that falls due, if a reader asked for one.
    void analyseBlock (const SampleChunk<T>& slot)
    {
        if (fftSetup == nullptr)
            return;

        const uint32_t n = fftSize;
        const uint32_t hop = std::max<uint32_t> (1, n / (uint32_t) overlap);
        const int count = juce::jlimit (0, SampleChunk<T>::maxFrames, (int) slot.count);

        for (int s = 0; s < count; ++s)
        {
            frameBuffer[writeIndex++] = slot.samples[s];

            bool due = false;
            if (writeIndex >= nextFrameAt)
            {
                due = true;
                pendingFrame = (int64_t) writeIndex - n;
                nextFrameAt += hop;
            }

            if (writeIndex >= 2 * n)
            {
                std::memcpy (static_cast<void*> (frameBuffer.data()), frameBuffer.data() + n, sizeof (T) * n);
                writeIndex -= n;
                nextFrameAt -= n;
                if (pendingFrame >= (int64_t) n)
                    pendingFrame -= n;
            }

            uint8_t requested = 1;
            if (due && frameRequested.compare_exchange_strong (requested, 0))
                analysePendingFrame();
        }
    }

    // Any thread. Asks for a new frame, then copies the newest one into destination when it is newer
    // than lastFrame. Only the publish lock is taken, which the analyser holds just while it swaps a
    // finished frame in, so a reader never waits for a running analysis.
    bool readSpectrum (std::vector<double>& destination, uint32_t& lastFrame)
    {
        ring.listen();
        frameRequested.exchange (1);

        if (lastFrame == frameCounter.load())
            return false;

        const juce::ScopedLock publishGuard (publishLock);
        const size_t bins = binFrequencies.size();
        destination.resize (5 * bins);
        std::copy (binFrequencies.begin(), binFrequencies.end(), destination.begin());
        std::copy (published.begin(), published.end(), destination.begin() + (std::ptrdiff_t) bins);
        lastFrame = frameCounter.load();
        return true;
    }

    // Any thread, without allocating or releasing anything: as readSpectrum, but the record comes as
    // a shared copy of the var the analyser built when it published the frame (see the top of this
    // file); void when there is none newer than lastFrame.
    juce::var readRecord (uint32_t& lastFrame)
    {
        ring.listen();
        frameRequested.exchange (1);

        if (lastFrame == frameCounter.load())
            return {};

        const juce::ScopedLock publishGuard (publishLock);
        lastFrame = frameCounter.load();
        return showZeroRecord ? zeroRecord : publishedRecord;
    }

    uint32_t getFftSize() const
    {
        const juce::ScopedLock configGuard (configLock);
        return fftSize;
    }

    double getBinWidth() const
    {
        const juce::ScopedLock configGuard (configLock);
        return binWidth;
    }

    int getNumQueuedChunks() const noexcept    { return ring.getNumQueued(); }

    // Waits until the thread has taken in every chunk pushed so far; false when it took longer
    // than timeoutMs (a thread that stalled). For tests and diagnostics.
    bool waitUntilDrained (int timeoutMs) const
    {
        while (getNumQueuedChunks() > 0)
            if (! consumer.waitForPass (timeoutMs))
                return getNumQueuedChunks() == 0;
        return true;
    }
    uint64_t getNumWakeCalls() const noexcept  { return ring.getNumNotifications(); }
    const FasterFFTAnalyzerThread& getThread() const noexcept { return consumer; }

    // w(x) for x = k/N of a periodic window, before its scaling.
    static double windowValue (int kind, double x)
    {
        constexpr double pi = dspConstants::pi;
        const double c1 = std::cos (2 * pi * x), c2 = std::cos (4 * pi * x), c3 = std::cos (6 * pi * x);

        switch (kind)
        {
            case 1:
                return 0.358750287312166 - 0.4882901074726 * c1 + 0.141279712970519 * c2 - 0.011679892244715 * c3;
            case 2:
                return 0.2712203605850388 - 0.4334446123274422 * c1 + 0.2180041228929303 * c2
                       - 0.06578534329560609 * c3 + 0.01076186730534183 * std::cos (8 * pi * x)
                       - 0.0007700127105808265 * std::cos (10 * pi * x)
                       + 0.00001368088305992921 * std::cos (12 * pi * x);
            case 3:
                return 0.5 * (1.0 - c1);
            case 4:
            {
                const double a = pi * (2 * x - 1);
                return a == 0.0 ? 1.0 : std::sin (a) / a;
            }
            default:
                return 1.0;
        }
    }

    // The smallest 2^a·3^b·5^d with a ≥ 5 that is not below target; below 32, the smallest power of
    // two above target.
    static uint32_t chooseFftSize (uint32_t target)
    {
        if (target == 0)
            return 1;

        int bits = 0;
        while (bits < 32 && (uint64_t (1) << bits) <= target)
            ++bits;

        uint64_t best = uint64_t (1) << bits;
        if (target < 32)
            return (uint32_t) best;

        for (uint64_t p2 = 32; p2 < (uint64_t (1) << bits); p2 *= 2)
            for (uint64_t p3 = p2; p3 < best || p3 == target; p3 *= 3)
                for (uint64_t p = p3; p < best || p == target; p *= 5)
                {
                    if (p == target)
                        return target;
                    if (p > target)
                        best = p;
                }

        return (uint32_t) best;
    }

private:
    static constexpr int64_t noFrame = -1;

    void drainQueued (const juce::Thread& thread) override { ring.drain (*this, thread); }

    // Under the configuration lock: the samples collected so far are dropped, and the next frame
    // falls due once N new samples have arrived.
    void restartFrames() noexcept
    {
        pendingFrame = noFrame;
        writeIndex = 0;
        nextFrameAt = fftSize;
    }

    static uint32_t targetSize (double sampleRate, double resolution)
    {
        // Far beyond any audio rate; keeps a nonsensical resolution from asking for gigabytes.
        constexpr double largest = 1 << 24;
        const double target = std::floor (sampleRate / resolution + 0.5);
        if (! (target >= 0.0))
            return 0;
        return (uint32_t) std::min (target, largest);
    }

    // Nothing happens when N, overlap and window are unchanged, so the collected samples survive a
    // repeated prepare.
    void setupFFT (uint32_t n, int newOverlap, int newWindowKind)
    {
        if (n == fftSize && newOverlap == overlap && newWindowKind == windowKind)
            return;

        fftSize = n;
        overlap = std::max (1, newOverlap);
        windowKind = newWindowKind;

        fftSetup.reset();
        fftSetup = FftSetup<T>::create ((int32_t) n);

        for (auto* buffer : { &windowed, &fftWork, &fftOutput, &window })
            if (buffer->size() != n)
                buffer->allocate (n);
        if (frameBuffer.size() != 2 * (size_t) n)
            frameBuffer.allocate (2 * (size_t) n);

        pendingFrame = noFrame;
        writeIndex = 0;
        nextFrameAt = n;

        computeWindow();
    }

    // The window scaled by 1 / ((N/2)·rms), so that a sine's bin does not depend on N.
    void computeWindow()
    {
        const uint32_t n = fftSize;
        std::vector<double> w (n);
        double sumOfSquares = 0.0;
        for (uint32_t k = 0; k < n; ++k)
        {
            w[k] = windowValue (windowKind, (double) k / n);
            sumOfSquares += w[k] * w[k];
        }

        const double norm = (double) (n / 2) * std::sqrt (sumOfSquares / n);
        const double scale = norm > 0.0 ? 1.0 / norm : 1.0;
        for (uint32_t k = 0; k < n; ++k)
            window[k] = T (w[k] * scale);
    }

    void analysePendingFrame()
    {
        const uint32_t n = fftSize;
        const T* frame = frameBuffer.data() + pendingFrame;
        for (uint32_t i = 0; i < n; ++i)
            windowed[i] = frame[i] * window[i];

        fftSetup->forward (windowed.data(), fftOutput.data(), fftWork.data());
        pendingFrame = noFrame;
        std::memcpy (static_cast<void*> (spectrum.data()), fftOutput.data(), sizeof (T) * n);

        // Both forms are built outside the publish lock and swapped in, so a reader waits only for
        // the swaps. The record replaced is released here, after the lock, unless a reader still
        // holds a copy.
        double* out = nextPublished.data();
        forEachBinValue ([&out] (double v) { *out++ = v; });
        juce::var record = buildRecord (true);

        const juce::ScopedLock publishGuard (publishLock);
        published.swap (nextPublished);
        publishedRecord.swapWith (record);
        showZeroRecord = false;
        frameCounter.fetch_add (1);
    }

    static double lane (double x, int) noexcept             { return x; }
    static double lane (const S_Sample& x, int l) noexcept  { return l == 0 ? x.left : x.right; }

    // The four values of every bin in record order, each passed to write. Bins 0 and N/2 are real
    // and sit in positions 0 and 1 of the ordered transform output.
    template <typename Write>
    void forEachBinValue (Write&& write) const
    {
        const uint32_t bins = fftSize / 2 + 1;

        for (int l = 0; l < 2; ++l)
        {
            write (lane (spectrum[0], l));
            write (0.0);
        }

        for (uint32_t k = 1; k + 1 < bins; ++k)
            for (int l = 0; l < 2; ++l)
            {
                write (lane (spectrum[2 * k], l));
                write (lane (spectrum[2 * k + 1], l));
            }

        if (bins > 1)
            for (int l = 0; l < 2; ++l)
            {
                write (lane (spectrum[1], l));
                write (0.0);
            }
    }

    // The frequencies, then the bins' values of the newest transform (or zeros, as a prepare
    // leaves them), as a var. Allocates: never called by a reader.
    juce::var buildRecord (bool fromTransform) const
    {
        juce::Array<juce::var> record;
        record.ensureStorageAllocated ((int) (5 * binFrequencies.size()));
        for (const double f : binFrequencies)
            record.add (f);

        if (fromTransform)
            forEachBinValue ([&record] (double v) { record.add (v); });
        else
            for (size_t i = 0; i < 4 * binFrequencies.size(); ++i)
                record.add (0.0);

        return juce::var (std::move (record));
    }

    std::unique_ptr<FftSetup<T>> fftSetup;
    AlignedBuffer<T> window;
    int32_t windowKind = 3;
    uint32_t fftSize = 0;
    int32_t overlap = 0;
    AlignedBuffer<T> frameBuffer;
    uint32_t writeIndex = 0;
    uint32_t nextFrameAt = 0;
    AlignedBuffer<T> windowed, fftWork, fftOutput;
    int64_t pendingFrame = noFrame;
    double binWidth = 0.0;
    AlignedBuffer<T> spectrum;
    juce::CriticalSection configLock;
    std::vector<double> binFrequencies;
    std::vector<double> published;
    // The analyser's own: the next frame's values, until they are swapped into published.
    std::vector<double> nextPublished;
    // The published frame as a record, and the record of a freshly prepared analyser (bins at
    // zero): readRecord hands out one of them, under the publish lock.
    juce::var publishedRecord;
    juce::var zeroRecord { juce::Array<juce::var>() };
    bool showZeroRecord = true;
    juce::CriticalSection publishLock;
    std::atomic<uint8_t> frameRequested { 0 };
    std::atomic<uint32_t> frameCounter { 0 };
    std::unique_ptr<FasterFFTAnalyzerThread> ownThread;
    FasterFFTAnalyzerThread& consumer;
    AsyncThread ring;

    JUCE_DECLARE_NON_COPYABLE (FasterFFTAnalyzerProcessor)
};
