#pragma once

#include "framework/display/RunningAverage.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/**
    One analyser's spectrum frames as a display curve: a level in dB on a frequency grid that is
    linear in 5 Hz steps at the bottom and logarithmic above, with attack and release ballistics
    that follow how often frames arrive, optional fractional-octave or ERB smoothing, and a
    spectral tilt added last.

    Message thread only; the frames arrive as private copies, so no analyser thread ever touches
    a curve. Nothing here allocates once the grid is built and the first frame of a given size has
    been taken.
*/
class AnalyzerCurve
{
public:
    /** A first-order recursive filter on levels in dB: y = b0·x + b1·x1 + a1·y1. */
    struct BallisticsState
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
        double x1 = 0.0, y1 = 0.0;

        /** The output that a constant input settles to. */
        double steadyOutput (double level) const noexcept { return (b0 + b1) * level / (1.0 - a1); }
        void setCoefficients (const BallisticsState& c) noexcept { b0 = c.b0; b1 = c.b1; a1 = c.a1; }
    };

    static constexpr double floorDb = -210.0;
    static constexpr double powerThreshold = 1.0e-21;  // the power of floorDb
    static constexpr double residueLimit = 1.0e-19;    // running sums below this are rounding residue

    AnalyzerCurve();

    /** Builds the grid up to maxFrequency (Hz) and puts every point back to the floor. A range
        that is not a finite number above 4 Hz leaves the grid empty. */
    void setFrequencyRange (double maxFrequency);
    /** The per-point states stay at the floor that setFrequencyRange established. */
    void reset();
    /** Mode 0 is a straight line of slopeDbPerOctave through 0 dB at pivotHz; slope 0 is off. */
    void setWeighting (int mode, double slopeDbPerOctave, double pivotHz);
    /** Release time constant of 0.65 s at the caller's tick rate. */
    void setTimeConstants (double ticksPerSecond);
    /** 0 raw, 1 to 4 one octave down to 1/12 octave, 5 one ERB. */
    void setSmoothingMode (int mode);

    /** Takes one spectrum record: M bin frequencies, then four doubles per bin (real and imaginary
        part of each channel). A last bin at 0 Hz is a level record and is left out. */
    void addFrame (const std::vector<double>& record);
    /** Advances every point's ballistics by one tick. */
    void applyBallistics();
    /** The display levels in dB, one per grid point. */
    void renderCurve (std::vector<double>& out);

    /** Maps per-bin values onto the grid: as many bins as binValues holds, their frequencies
        being the first entries of binFrequencies. */
    void setSpectrum (const std::vector<double>& binFrequencies, const std::vector<double>& binValues);

    /** Fills the tilt in dB for the current grid from the weighting settings. */
    void computeWeighting();

    const std::vector<double>& getFrequencies() const noexcept                      { return frequencies; }
    const std::vector<std::pair<double, double>>& getBandEdges() const noexcept     { return bandEdges; }
    const std::vector<double>& getPointWidths() const noexcept                      { return pointWidths; }
    const std::vector<double>& getErbWidths() const noexcept                        { return erbWidths; }
    const std::vector<double>& getGridPower() const noexcept                        { return gridPower; }
    const std::vector<double>& getGridLevels() const noexcept                       { return gridLevelDb; }
    const std::vector<BallisticsState>& getBallistics() const noexcept              { return ballistics; }
    const BallisticsState& getAttackCoefficients() const noexcept                   { return attackCoefficients; }
    const BallisticsState& getReleaseCoefficients() const noexcept                  { return releaseCoefficients; }
    const std::vector<double>& getWeighting() const noexcept                        { return weightingDb; }
    bool isWeightingEnabled() const noexcept                                        { return weightingEnabled; }
    double getAverageFrameInterval() const noexcept                                 { return frameInterval.getAverage(); }
    int64_t getTickCount() const noexcept                                           { return tickCount; }
    int getSmoothingMode() const noexcept                                           { return smoothingMode; }

    /** Coefficients of the one-pole low-pass for a cut-off in cycles per tick; from 0.5 on the
        input passes through. */
    static BallisticsState onePole (double cyclesPerTick) noexcept;

private:
    void mapOntoGrid (const double* binFrequencies, std::size_t numFrequencies, const double* binValues, std::size_t numValues);
    void updateErbWidths();
    double smoothingWidth (std::size_t point) const noexcept;
    void smoothingPass (const std::vector<double>& in, std::vector<double>& out, bool forward) const noexcept;

    std::vector<double> frequencies;
    std::vector<std::pair<double, double>> bandEdges;
    std::vector<double> pointWidths;
    std::vector<double> erbWidths;
    bool erbWidthsStale = true;
    std::vector<double> binPower;
    std::vector<double> gridPower;
    std::vector<double> gridLevelDb;
    std::vector<BallisticsState> ballistics;
    BallisticsState releaseCoefficients;
    BallisticsState attackCoefficients;
    int64_t tickCount = 0;
    int64_t lastFrameTick = 0;
    RunningAverage frameInterval;
    bool weightingEnabled = false;
    int weightingMode = 0;
    double weightingSlope = 0.0;
    double weightingPivot = 1000.0;
    std::vector<double> weightingDb;
    int smoothingMode = 0;

    // Scratch of the smoothing passes, kept so that rendering does not allocate.
    std::vector<double> smoothingPower, smoothingPassOut;
};
