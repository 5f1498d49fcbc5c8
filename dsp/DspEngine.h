#pragma once

// The product's signal-processing object. It holds two complete chains, a stereo half over
// S_Sample and a mono half over double, both always built and prepared alike; the channel mode
// and the bus layout pick the one that processes, so switching modes never rebuilds anything.

#include "dsp/BandFilterDesign.h"
#include "dsp/DelayLine.h"
#include "dsp/EngineHalf.h"
#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

#include <cstdint>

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

    DspEngine() = default;

    DspEngine (const DspEngine&) = delete;
    DspEngine& operator= (const DspEngine&) = delete;

    // Prepares both halves for the host rate (first the stereo one, then the mono one) and sizes
    // the untouched channel's delay; keeps delay contents and filter states. Delays get room for
    // every quality at the rate, so preparing again at the same rate with another quality
    // allocates nothing.
    void prepare (double sampleRate);

    // Clears both halves' running state and the untouched channel's delay.
    void reset();

    // The active half's latency in host-rate samples.
    int getLatencySamples() const;

    // One chunk of a stereo main bus, routed by the channel mode; main is replaced in place.
    // detector is the sidechain chunk, or main itself when the block carries no sidechain.
    void process (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                  bool skipAnalysers, bool externalSidechain);

    void processStereo (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                        bool skipAnalysers, bool externalSidechain);

    void processMono (SampleChunk<double>& main, const SampleChunk<double>& detector, bool bypassed,
                      bool skipAnalysers, bool externalSidechain);

    // Redesigns the band of the active half; fBase is the band frequency over the host rate.
    void designBandFilters (int32_t shape, double fBase, double bw, double shelfQ);

    // Redesigns the target-slope weighting of the active half.
    void designSlopeWeighting (int slopeIndex);

    // The stereo half processes when the bus is stereo and the mode keeps both channels.
    bool isStereoHalfActive() const noexcept;

    // Calls f with the half that processes.
    template <typename Function>
    decltype (auto) withActiveHalf (Function&& f)
    {
        return isStereoHalfActive() ? f (stereoHalf) : f (monoHalf);
    }

    //==============================================================================
    uint8_t stereoLayout = true;
    uint8_t solo = false;
    uint8_t delta = false;
    uint32_t stereoMode = stereo;

    EngineHalf<S_Sample> stereoHalf;
    EngineHalf<double> monoHalf;

    // The channel that the mono half does not process in "Sum", "Diff", "Left" and "Right",
    // kept in step with the processed one.
    DelayLine<double> untouchedDelay;

private:
    void processCoded (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                       bool skipAnalysers, bool externalSidechain);
    void processPicked (SampleChunk<S_Sample>& main, const SampleChunk<S_Sample>& detector, bool bypassed,
                        bool skipAnalysers, bool externalSidechain);
};
