// Renders 10 s of pink noise through the whole engine at 48 kHz in host blocks of 512 frames
// (chunks of 32, as the block loop hands them over), analysers off, and reports the real-time
// factor: seconds of audio per second of CPU time.
//
// Arguments: quality (0 "Eco", 1 "Precise", 2 "Insane"), bus (1 stereo, 0 mono), shape (0 a bell,
// 3 a flat top with both exciter branches on).

#include "dsp/BandFilterDesign.h"
#include "dsp/DspEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr size_t seconds = 10;
    constexpr size_t length = seconds * (size_t) sampleRate;
    constexpr size_t blockSize = 512;
    constexpr int chunkFrames = 32;
    static_assert (length % chunkFrames == 0, "whole chunks only");

    // White noise through Paul Kellet's pink filter (within 0.05 dB of -3 dB/octave above 10 Hz).
    std::vector<double> pinkNoise (unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> white (-1.0, 1.0);
        std::vector<double> out (length);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (auto& v : out)
        {
            const double w = white (rng);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            v = 0.11 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
            b6 = w * 0.115926;
        }
        return out;
    }

    const std::vector<double>& noise (int channel)
    {
        static const std::vector<double> left = pinkNoise (1), right = pinkNoise (2);
        return channel == 0 ? left : right;
    }

    // The active half, through the settings the product's dispatch uses.
    void configure (DspEngine& engine, int shape)
    {
        const double frequency = shape == BandShape::bell ? 5000.0 : 3000.0;
        engine.setBand (shape, frequency, 7.0, 0.5);
        engine.setTargetSlope (3);
        engine.setRange (std::pow (10.0, -8.0 / 20.0));
        engine.setTiming (0.5);
        engine.setExciter (shape != BandShape::bell, shape != BandShape::bell, 1.0);
    }

    void engineRealTimeFactor (benchmark::State& state)
    {
        const auto quality = (uint32_t) state.range (0);
        const bool stereo = state.range (1) != 0;
        const int shape = (int) state.range (2);

        auto engine = std::make_unique<DspEngine>();
        engine->prepare (sampleRate, quality);
        engine->reset();
        engine->setStereoLayout (stereo);
        configure (*engine, shape);

        const auto& left = noise (0);
        const auto& right = noise (1);
        SampleChunk<S_Sample> chunk;
        SampleChunk<double> monoChunk;

        for (auto _ : state)
        {
            for (size_t block = 0; block < length; block += blockSize)
            {
                // 10 s is 937.5 blocks: the last one is half a block (16 whole chunks).
                const size_t blockEnd = std::min (block + blockSize, length);
                for (size_t start = block; start < blockEnd; start += chunkFrames)
                {
                    if (stereo)
                    {
                        chunk.count = chunkFrames;
                        for (int i = 0; i < chunkFrames; ++i)
                            chunk.samples[i] = S_Sample (left[start + (size_t) i], right[start + (size_t) i]);
                        engine->process (chunk, chunk, false, true, false);
                        benchmark::DoNotOptimize (chunk);
                    }
                    else
                    {
                        monoChunk.count = chunkFrames;
                        for (int i = 0; i < chunkFrames; ++i)
                            monoChunk.samples[i] = left[start + (size_t) i];
                        engine->processMono (monoChunk, monoChunk, false, true, false);
                        benchmark::DoNotOptimize (monoChunk);
                    }
                }
            }
        }

        state.counters["realtime"] = benchmark::Counter ((double) seconds * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate);
    }
}

BENCHMARK (engineRealTimeFactor)
    ->ArgNames ({ "quality", "stereo", "shape" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 1, 0 }, { BandShape::bell, BandShape::flatTop } })
    ->Unit (benchmark::kMillisecond);
