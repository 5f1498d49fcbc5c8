#pragma once

// The product's signal-processing object. It holds two complete chains, a stereo half over
// S_Sample and a mono half over double, both always built and prepared alike; the channel mode
// and the bus layout pick the one that processes, so switching modes never rebuilds anything.
// The processor drives it through the settings below; its state is its own.

#include "dsp/BandFilterDesign.h"
#include "dsp/DelayLine.h"
#include "dsp/EngineHalf.h"
#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

#include <cstdint>
#include <utility>
#include <vector>

class DspEngine
{
public:
    enum StereoMode : uint32_t
    {
        mono = 0,
        stereo = 1,
        sumDiff = 2,
        sum = 3,
        diff = 4,
        left = 5,
        right = 6,
        dualMono = 7
    };

    // Starts the one thread that serves the four analysers; the destructor stops it before
    // the analysers go.
    DspEngine();
    ~DspEngine();

    DspEngine (const DspEngine&) = delete;
    DspEngine& operator= (const DspEngine&) = delete;

    //==============================================================================
    // Preparing
    // Prepares both halves for the host rate (first the stereo one, then the mono one) and sizes
    // the untouched channel's delay; keeps delay contents and filter states. Delays get room for
    // every quality at the rate, so preparing again at the same rate with another quality
    // allocates nothing.
    void prepare (double sampleRate);

    // The same after both halves take the quality ("Eco" 0, "Precise" 1, "Insane" 2).
    void prepare (double sampleRate, uint32_t quality);

    // Clears both halves' running state and the untouched channel's delay.
    void reset();

    // The active half's latency in host-rate samples.
    int getLatencySamples() const;

    // The host rate of the last prepare.
    double getSampleRate() const noexcept { return sampleRate; }

    //==============================================================================
    // Settings, written between chunks (under the processor's callback lock). The band, its
    // target slope, range, timing and exciter go to the active half only: a change of the
    // active half is followed by every setting again. The rest goes to both halves.

    // The band: shape (BandShape), frequency in Hz, width in ERB multiples (bell and flat top),
    // Q (shelves). The display curves are marked changed.
    void setBand (int32_t shape, double frequency, double width, double shelfQ);

    // The detector's target slope, a "Target Slope" choice (0 for 3.0 dB per octave).
    void setTargetSlope (int slopeIndex);

    // The deepest band gain, linear.
    void setRange (double ceilingGain);

    // The smoothers' speed, 0 slow to 1 fast.
    void setTiming (double timing);

    // Which harmonics the exciter adds, and its drive.
    void setExciter (bool evenHarmonics, bool oddHarmonics, double drive);

    // The bypass parameter (the host's bypass comes with each chunk). Switching it on captures
    // the output gain for the equal-loudness bypass.
    void setBypass (bool bypass);

    // Solo plays the band alone, delta what the processing takes away; delta wins.
    void setSoloAndDelta (bool solo, bool delta);

    // Linear; the display's dynamic curve includes it, so the curves are marked changed.
    void setOutputGain (double gain);

    // The gain modulates the whole signal ("Wideband") instead of the band.
    void setWideband (bool wideband);

    void setEqualLoudnessBypass (bool equalLoudnessBypass);

    // Weighting of the exciter's harmonics, which states from 1.0.5 on switch on.
    void setWeightHarmonics (bool weightHarmonics);

    // Both halves take the quality; when it changed, the engine is prepared again at its rate
    // and reset, and the result is true. Designs that depend on the internal rate must then be
    // made again.
    bool setQuality (uint32_t quality);

    // The active half's quality.
    uint32_t getQuality() const noexcept;

    // The channel mode, 0 to 7 (StereoMode). True when the mode moved into or out of the modes
    // the stereo half serves: the active half may have changed and needs every setting again.
    bool setChannelMode (uint32_t mode);
    uint32_t getChannelMode() const noexcept { return stereoMode; }

    // Whether the main bus is stereo (not the mono layout). True when it changed: the active
    // half may have changed and needs every setting again.
    bool setStereoLayout (bool isStereo);
    bool isStereoLayout() const noexcept { return stereoLayout != 0; }

    // The stereo half processes when the bus is stereo and the mode keeps both channels.
    bool isStereoHalfActive() const noexcept;

    //==============================================================================
    // Processing
    // One chunk of a stereo main bus, routed by the channel mode; main is replaced in place.
    // detector is the sidechain chunk, or main itself when the block carries no sidechain.
    void process (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                  bool skipAnalysers, bool externalSidechain);

    void processStereo (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                        bool skipAnalysers, bool externalSidechain);

    void processMono (SampleChunk<double>& main, const SampleChunk<double>& detector, bool bypassed,
                      bool skipAnalysers, bool externalSidechain);

    //==============================================================================
    // Readings of the active half, between chunks
    // The band gain applied after the last chunk (1 is no reduction).
    double getAppliedBandGain() const noexcept;
    // The smoothed ratio of band to whole signal, 0 to 1.
    double getBandRatio() const noexcept;
    // The smoothed loudness of the processed signal over the dry one.
    double getLoudnessRatio() const noexcept;

    // The newest spectrum of the input, or of the external sidechain, as the analyser's record;
    // false when there is none newer than lastFrame. Also asks the analyser for a new frame.
    bool readInputSpectrum (std::vector<double>& record, uint32_t& lastFrame);
    bool readDetectorSpectrum (std::vector<double>& record, uint32_t& lastFrame);
    // The same records as shared vars, void when there is none newer than lastFrame: a reference
    // count and no allocation, so the audio thread may ask. Also asks for a new frame.
    juce::var readInputRecord (uint32_t& lastFrame);
    juce::var readDetectorRecord (uint32_t& lastFrame);

    // Makes the next takeChangedCurves of either half report the curves.
    void markCurvesChanged() noexcept;

    // When the active half's display curves changed since the last call, calls
    // f (band filter set, display band gain, wideband, output gain) and returns true.
    template <typename Function>
    bool takeChangedCurves (Function&& f)
    {
        return onActiveHalf ([&] (auto& half)
        {
            auto& core = half.core;
            if (! core.curvesChanged)
                return false;
            core.curvesChanged = 0;
            f (std::as_const (core.filters), core.getDisplayBandGain(), core.wideband != 0, half.outputGain);
            return true;
        });
    }

    //==============================================================================
    // Read-only views, for inspection.
    const EngineHalf<S_Sample>& getStereoHalf() const noexcept { return stereoHalf; }
    const EngineHalf<double>& getMonoHalf() const noexcept { return monoHalf; }
    const FasterFFTAnalyzerThread& getAnalyserThread() const noexcept { return analyserThread; }

    // Calls f with the half that processes.
    template <typename Function>
    decltype (auto) withActiveHalf (Function&& f) const
    {
        return isStereoHalfActive() ? f (stereoHalf) : f (monoHalf);
    }

private:
    template <typename Function>
    decltype (auto) onActiveHalf (Function&& f)
    {
        return isStereoHalfActive() ? f (stereoHalf) : f (monoHalf);
    }

    template <typename Function>
    void onBothHalves (Function&& f)
    {
        f (stereoHalf);
        f (monoHalf);
    }

    // Designs the band of a half again from the last band settings when its design lies above
    // what the half's internal rate carries.
    template <typename Half>
    void keepBandWithinRate (Half& half);

    void processCoded (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                       bool skipAnalysers, bool externalSidechain);
    void processPicked (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                        bool skipAnalysers, bool externalSidechain);

    double sampleRate = 44100.0;
    uint8_t stereoLayout = true;
    uint8_t solo = false;
    uint8_t delta = false;
    uint32_t stereoMode = stereo;

    // The last band setBand was given, in Hz: a new internal rate meets the design made for the
    // old one, and must not wait for the band's parameters to come round again.
    struct BandSettings
    {
        bool given = false;
        int32_t shape = 0;
        double frequency = 1000.0, width = 1.0, shelfQ = 1.0;
    };
    BandSettings band;

    // Built before the halves, whose analysers it serves.
    FasterFFTAnalyzerThread analyserThread;
    EngineHalf<S_Sample> stereoHalf { analyserThread };
    EngineHalf<double> monoHalf { analyserThread };

    // The channel that the mono half does not process in "Sum", "Diff", "Left" and "Right",
    // kept in step with the processed one.
    DelayLine<double> untouchedDelay;
};
