#pragma once

// The four-lane (AVX) road of the detector bank: the two stereo banks of a core side by side in
// one 256-bit value. The kernel is the bank's own, instantiated in a translation unit built for
// AVX (without FMA, so every result is the same as on the two-lane road); callers check usable()
// first. Nothing here is inline, so no code built for AVX can stand in for baseline code.

#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

template <typename T> struct DetectorBank;

namespace detectorwide
{

// True when the kernel was built for AVX and the processor runs it.
bool usable() noexcept;

// DetectorBank<S_Sample>::bandEnergies for the two banks banks[0] and banks[1].
void bandEnergies (DetectorBank<S_Sample>* const* banks, SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][SampleChunk<S_Sample>::numSlots], int n) noexcept;

} // namespace detectorwide
