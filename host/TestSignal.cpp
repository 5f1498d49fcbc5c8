#include "TestSignal.h"

#include <cmath>

namespace
{
/** Pink noise: white noise through a sum of first-order low-passes whose poles are spread so the
    sum falls by 3 dB per octave, within a fraction of a decibel, over the audio band. */
class PinkNoise
{
public:
    explicit PinkNoise (juce::int64 seed) : random (seed) {}

    float next()
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
        return (float) pink;
    }

private:
    juce::Random random;
    double b[7] {};
};

/** A second-order band-pass with constant peak gain, designed by the bilinear transform. */
class BandPass
{
public:
    BandPass (double centre, double q, double rate)
    {
        const double w0 = juce::MathConstants<double>::twoPi * centre / rate;
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w0) / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const double y = b0 * x + s1;
        s1 = -a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

private:
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
};

double rms (const std::vector<double>& v)
{
    double sum = 0.0;
    for (auto x : v)
        sum += x * x;
    return std::sqrt (sum / (double) v.size());
}
} // namespace

AudioClip makeTestSignal()
{
    using namespace TestSignal;
    const int frames = (int) (seconds * sampleRate);

    AudioClip clip;
    clip.sampleRate = sampleRate;
    clip.buffer.setSize (2, frames);

    // Pink noise, independent per channel, at −24 dBFS RMS before the final scaling.
    const double noiseRms = std::pow (10.0, -24.0 / 20.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        PinkNoise pink (1234 + ch);
        std::vector<double> v ((size_t) frames);
        for (auto& x : v)
            x = pink.next();
        const double gain = noiseRms / rms (v);
        auto* out = clip.buffer.getWritePointer (ch);
        for (int i = 0; i < frames; ++i)
            out[i] = (float) (v[(size_t) i] * gain);
    }

    // Sibilance: white noise through two band-passes (5.5 and 7.5 kHz) under a raised cosine that
    // peaks 12 dB above the noise.
    juce::Random random (4321);
    BandPass low (5500.0, 2.0, sampleRate), high (7500.0, 2.0, sampleRate);
    std::vector<double> hiss ((size_t) frames);
    for (auto& x : hiss)
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        x = low.process (white) + high.process (white);
    }
    const double hissGain = noiseRms * std::pow (10.0, 12.0 / 20.0) / rms (hiss);

    const int length = (int) (burstLength * sampleRate);
    for (double start = firstBurst; start + burstLength <= seconds; start += burstPeriod)
    {
        const int first = (int) std::lround (start * sampleRate);
        for (int i = 0; i < length; ++i)
        {
            const double envelope = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / length);
            const float s = (float) (hiss[(size_t) (first + i)] * hissGain * envelope);
            clip.buffer.addSample (0, first + i, s);
            clip.buffer.addSample (1, first + i, s);
        }
    }

    // Leave a decibel of headroom whatever the noise's peaks were.
    const float peak = clip.buffer.getMagnitude (0, frames);
    clip.buffer.applyGain (std::pow (10.0f, -1.0f / 20.0f) / peak);
    return clip;
}
