// Quality switches and rate changes at every host rate from 1 kHz to 768 kHz, with the band at the
// top of its range: a band design made for one internal rate must never run at another that
// cannot carry its frequency, so the output stays finite and within twice the input peak times
// the output gain, whichever way the quality moves and whether it was set before the first block
// or switched while audio runs.
#include "product/processor/support/ProductFixture.h"

#include <cmath>
#include <vector>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

constexpr int blockSize = 64;

class QualitySwitch : public ProductFixture
{
protected:
    /** Prepares a new processor at rate with the band of shape at 20 kHz, a range of −18 dB and
        the quality from. */
    void start (double rate, int bandShape, int quality)
    {
        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        set (shape, bandShape);
        set (range, -18.0);
        set (freq, 20000.0);
        set (precision, quality);
        prepare (rate, blockSize);
        clock = 0;
        outputPeak = 0.0;
    }

    /** Renders frames of a −1 dBFS sine at 0.11 of the rate (so every rate carries it), keeping
        the output peak; a sample that is not finite makes the peak infinite. */
    void render (int frames)
    {
        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        juce::AudioBuffer<double> block (channels, blockSize);
        for (int done = 0; done < frames; done += blockSize)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, inputPeak * std::sin (2.0 * M_PI * 0.11 * (double) (clock + i)));
            clock += blockSize;
            process (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const double y = block.getSample (ch, i);
                    outputPeak = std::isfinite (y) ? std::max (outputPeak, std::abs (y)) : HUGE_VAL;
                }
        }
    }

    static constexpr double inputPeak = 0.8912509381337456; // −1 dBFS
    // Long enough for every parameter to be dispatched again after a switch (23 of them, one per
    // 32 frames) and for a filter run unstable to show it many times over.
    static constexpr int framesPerPart = 2048;

    long clock = 0;
    double outputPeak = 0.0;
};

const char* const shapeNames[] = { "Bell", "Low Shelf", "High Shelf", "Flat Top" };
const char* const qualityNames[] = { "Eco", "Precise", "Insane" };
const double rates[] = { 1000.0, 2000.0, 2500.0, 3000.0, 8000.0, 11025.0, 16000.0, 22050.0,
                         44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 };
} // namespace

TEST_F (QualitySwitch, EverySwitchAtEveryRateStaysFiniteAndBounded)
{
    // From "Precise", the default, through every switch in both directions: Eco, Insane, Eco,
    // Precise, Insane, Precise.
    const int qualities[] = { 0, 2, 0, 1, 2, 1 };

    for (const double rate : rates)
        for (int s = 0; s < 4; ++s)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + shapeNames[s]);
            start (rate, s, 1);
            render (framesPerPart);
            EXPECT_LE (outputPeak, 2.0 * inputPeak) << "before any switch";

            int from = 1;
            for (const int to : qualities)
            {
                // As a host's automation: the value changes and the processor dispatches it itself.
                param (precision).setValue (to, false);
                outputPeak = 0.0;
                render (framesPerPart);
                EXPECT_LE (outputPeak, 2.0 * inputPeak) << qualityNames[from] << " > " << qualityNames[to];
                from = to;
            }
        }
}

TEST_F (QualitySwitch, RateChangesBetweenTheExtremesStayFiniteAndBounded)
{
    // Prepared again at another rate with the band and the quality as they are, as a host does
    // when its rate changes; Eco halves the internal rate most at the low end.
    for (int s = 0; s < 4; ++s)
        for (int quality = 0; quality < 3; ++quality)
        {
            SCOPED_TRACE (juce::String (shapeNames[s]) + ", " + qualityNames[quality]);
            start (768000.0, s, quality);
            render (framesPerPart);
            for (const double rate : { 1000.0, 768000.0, 2500.0, 44100.0 })
            {
                prepare (rate, blockSize);
                outputPeak = 0.0;
                render (framesPerPart);
                EXPECT_LE (outputPeak, 2.0 * inputPeak) << "at " << rate << " Hz";
            }
        }
}
