#pragma once

// Drives a DspEngine the way the product's block loop does: chunks of at most 32 frames, the
// band designed on both halves, the gain law set from a range in decibels.

#include "dsp/BandFilterDesign.h"
#include "dsp/DspEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace engineTest
{
    constexpr int chunkFrames = 32;
    constexpr double pi = 3.141592653589793;

    using Signal = std::vector<double>;

    struct StereoSignal
    {
        Signal left, right;
    };

    inline Signal sine (double frequency, double amplitude, double rate, size_t length)
    {
        Signal s (length);
        for (size_t i = 0; i < length; ++i)
            s[i] = amplitude * std::sin (2.0 * pi * frequency * (double) i / rate);
        return s;
    }

    inline Signal impulse (size_t length)
    {
        Signal s (length, 0.0);
        s[0] = 1.0;
        return s;
    }

    inline Signal delayed (const Signal& x, size_t delay)
    {
        Signal y (x.size(), 0.0);
        for (size_t i = delay; i < x.size(); ++i)
            y[i] = x[i - delay];
        return y;
    }

    inline double rms (const Signal& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += x[i] * x[i];
        return std::sqrt (sum / (double) (to - from));
    }

    inline double maxAbsDifference (const Signal& a, const Signal& b, size_t from = 0)
    {
        double worst = 0.0;
        for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
            worst = std::max (worst, std::abs (a[i] - b[i]));
        return worst;
    }

    // Settings that reach only the active half are given once with each half active, as the
    // product's dispatch leaves both halves once each has been active; layout and mode return.
    template <typename Function>
    void onEachHalf (DspEngine& engine, Function&& set)
    {
        const bool layout = engine.isStereoLayout();
        const uint32_t mode = engine.getChannelMode();
        engine.setChannelMode (DspEngine::stereo);
        engine.setStereoLayout (true);
        set();
        engine.setStereoLayout (false);
        set();
        engine.setStereoLayout (layout);
        engine.setChannelMode (mode);
    }

    inline void designBand (DspEngine& engine, int32_t shape, double frequency, double bw, double shelfQ = 0.5)
    {
        onEachHalf (engine, [&] { engine.setBand (shape, frequency, bw, shelfQ); });
    }

    inline void setRange (DspEngine& engine, double rangeDb)
    {
        const double g = std::pow (10.0, rangeDb / 20.0);
        onEachHalf (engine, [&] { engine.setRange (g); });
    }

    // A narrow bell at 20 kHz with the knee from -3 dB: broadband material, steps and impulses
    // put far too little of their energy there to reach the knee, so the core keeps unity gain
    // and passes its input on with its delay only.
    inline void makeIdle (DspEngine& engine)
    {
        designBand (engine, BandShape::bell, 20000.0, 1.0);
        setRange (engine, 0.0);
    }

    inline std::unique_ptr<DspEngine> makeEngine (double rate, uint32_t quality)
    {
        auto engine = std::make_unique<DspEngine>();
        engine->prepare (rate, quality);
        engine->reset();
        return engine;
    }

    // Runs a stereo signal through DspEngine::process in chunks; the detector is the sidechain
    // when one is given, else the main chunk itself.
    inline StereoSignal runStereo (DspEngine& engine, const StereoSignal& input, const StereoSignal* sidechain = nullptr,
                                   bool hostBypassed = false)
    {
        StereoSignal output { Signal (input.left.size()), Signal (input.left.size()) };
        for (size_t start = 0; start < input.left.size(); start += chunkFrames)
        {
            const int n = (int) std::min<size_t> (chunkFrames, input.left.size() - start);
            SampleChunk<S_Sample> main, detector;
            main.count = detector.count = n;
            for (int i = 0; i < n; ++i)
            {
                main.samples[i] = S_Sample (input.left[start + i], input.right[start + i]);
                if (sidechain != nullptr)
                    detector.samples[i] = S_Sample (sidechain->left[start + i], sidechain->right[start + i]);
            }
            engine.process (main, sidechain != nullptr ? detector : main, hostBypassed, true, sidechain != nullptr);
            for (int i = 0; i < n; ++i)
            {
                output.left[start + i] = main.samples[i].left;
                output.right[start + i] = main.samples[i].right;
            }
        }
        return output;
    }

    // Runs one channel through DspEngine::processMono, as the block loop does on a mono bus.
    inline Signal runMono (DspEngine& engine, const Signal& input, bool hostBypassed = false)
    {
        Signal output (input.size());
        for (size_t start = 0; start < input.size(); start += chunkFrames)
        {
            const int n = (int) std::min<size_t> (chunkFrames, input.size() - start);
            SampleChunk<double> main;
            main.count = n;
            std::copy (input.begin() + (long) start, input.begin() + (long) start + n, main.samples);
            engine.processMono (main, main, hostBypassed, true, false);
            std::copy (main.samples, main.samples + n, output.begin() + (long) start);
        }
        return output;
    }
}
