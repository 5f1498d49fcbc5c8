#pragma once
#include "AudioClip.h"

/** Audio handed out block by block, so a render holds one block of it at a time. */
class SampleSource
{
public:
    virtual ~SampleSource() = default;

    virtual int numChannels() const = 0;
    virtual double sampleRate() const = 0;
    virtual juce::int64 numFrames() const = 0;

    /** The next frames, one pointer per channel; frames past the end are silence. Returns false
        when the audio could not be read (what was not read is silence too). */
    virtual bool read (float* const* channels, int frames) = 0;

    /** Why the first read that returned false failed, as a message says it after what was read
        ("it was cut short while it was read ..."); empty while none has. */
    virtual ShownText whyReadFailed() const { return {}; }
};

/** A clip held in memory, as a source. */
class ClipSource final : public SampleSource
{
public:
    explicit ClipSource (AudioClip c) : clip (std::move (c)) {}

    int numChannels() const override { return clip.numChannels(); }
    double sampleRate() const override { return clip.sampleRate; }
    juce::int64 numFrames() const override { return clip.numFrames(); }

    bool read (float* const* channels, int frames) override
    {
        const int available = (int) std::clamp<juce::int64> (numFrames() - position, 0, frames);
        for (int ch = 0; ch < numChannels(); ++ch)
        {
            if (available > 0)
                std::copy_n (clip.buffer.getReadPointer (ch, (int) position), available, channels[ch]);
            std::fill (channels[ch] + available, channels[ch] + frames, 0.0f);
        }
        position += frames;
        return true;
    }

private:
    AudioClip clip;
    juce::int64 position = 0;
};
